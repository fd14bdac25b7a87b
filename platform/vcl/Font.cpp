/*
 * Keeps a font as name, signed pixel height, character set, colour and style, and calls OnChange
 * for each call that alters a value. The size in points is derived from the height at 96 pixels
 * per inch, not stored. ToQFont builds a Qt font with a fallback family list, and AssignQFont
 * reads one back, holding m_updating up while it writes so Changed fires once at the end.
 */
#include "platform/vcl/Font.h"

#include <QtMath>

namespace qv {

namespace {
// The class library measures fonts at 96 pixels to the inch.
constexpr int kPixelsPerInch = 96;
} // namespace

TFont::TFont(QObject* parent) : QObject(parent) {}

void TFont::SetName(const QString& name)
{
    if (name == m_name)
        return;
    m_name = name;
    Changed();
}

int TFont::Size() const
{
    // Height -11 gives -round(-8.25), that is 8 points; a positive height gives a negative size.
    return -qRound(double(m_height) * 72 / kPixelsPerInch);
}

void TFont::SetSize(int points)
{
    // 8 points gives -round(10.67), that is -11, so the default height round-trips.
    SetHeight(-qRound(double(points) * kPixelsPerInch / 72));
}

void TFont::SetHeight(int height)
{
    if (height == m_height)
        return;
    m_height = height;
    Changed();
}

void TFont::SetCharset(int charset)
{
    if (charset == m_charset)
        return;
    m_charset = charset;
    Changed();
}

void TFont::SetColor(TColor color)
{
    if (color == m_color)
        return;
    m_color = color;
    Changed();
}

void TFont::SetStyle(TFontStyles style)
{
    if (style == m_style)
        return;
    m_style = style;
    Changed();
}

void TFont::Assign(const TFont& other)
{
    if (&other == this)
        return;
    // Compared before copying so listeners hear one change, or none when nothing differs.
    const bool same = m_name == other.m_name && m_height == other.m_height && m_charset == other.m_charset &&
                      m_color == other.m_color && m_style == other.m_style;
    m_name = other.m_name;
    m_height = other.m_height;
    m_charset = other.m_charset;
    m_color = other.m_color;
    m_style = other.m_style;
    if (!same)
        Changed();
}

QFont TFont::ToQFont() const
{
    QFont font;
    QStringList families{m_name};
    // The Windows names of the Chinese fonts have no equal here; the Noto CJK
    // families stand in, in the variant the character set asks for.
    if (m_charset == CHINESEBIG5_CHARSET)
        families << QStringLiteral("Noto Sans CJK TC") << QStringLiteral("Noto Serif CJK TC");
    families << QStringLiteral("Noto Sans CJK SC") << QStringLiteral("Noto Serif CJK SC")
             << QStringLiteral("WenQuanYi Zen Hei") << QStringLiteral("DejaVu Sans");
    font.setFamilies(families);
    // A zero height leaves Qt's default size.
    if (m_height < 0)
        font.setPixelSize(-m_height);
    else if (m_height > 0)
        font.setPixelSize(qMax(1, m_height * 3 / 4)); // a cell height includes the internal leading
    font.setBold(m_style.testFlag(fsBold));
    font.setItalic(m_style.testFlag(fsItalic));
    font.setUnderline(m_style.testFlag(fsUnderline));
    font.setStrikeOut(m_style.testFlag(fsStrikeOut));
    // The colour has no place in QFont and stays only in TFont.
    return font;
}

void TFont::AssignQFont(const QFont& font)
{
    ++m_updating;
    m_name = font.family();
    if (font.pixelSize() > 0)
        m_height = -font.pixelSize();
    else
        m_height = -qRound(font.pointSizeF() * kPixelsPerInch / 72);
    TFontStyles style;
    if (font.bold())
        style |= fsBold;
    if (font.italic())
        style |= fsItalic;
    if (font.underline())
        style |= fsUnderline;
    if (font.strikeOut())
        style |= fsStrikeOut;
    // Character set and colour keep their values.
    m_style = style;
    --m_updating;
    // Called even when nothing differed.
    Changed();
}

void TFont::Changed()
{
    if (m_updating == 0 && OnChange)
        OnChange();
}

} // namespace qv
