#include "platform/vcl/Graphics.h"

#include <QApplication>
#include <QBitmap>
#include <QFontMetrics>
#include <QHash>
#include <QPalette>

namespace qv {

QColor ColorToQColor(TColor color)
{
    if ((color & clSystemColor) == clSystemColor) {
        const QPalette palette = QApplication::palette();
        switch (color & 0xFF) {
        case 2: return palette.color(QPalette::Active, QPalette::Highlight);
        case 3: return palette.color(QPalette::Inactive, QPalette::Mid);
        case 5: return palette.color(QPalette::Base);
        case 8: return palette.color(QPalette::WindowText);
        case 9: return palette.color(QPalette::HighlightedText);
        case 13: return palette.color(QPalette::Highlight);
        case 14: return palette.color(QPalette::HighlightedText);
        case 15: return palette.color(QPalette::Button);
        case 16: return palette.color(QPalette::Dark);
        case 17: return palette.color(QPalette::Disabled, QPalette::Text);
        case 18: return palette.color(QPalette::ButtonText);
        case 19: return palette.color(QPalette::Inactive, QPalette::WindowText);
        case 20: return palette.color(QPalette::Light);
        case 24: return palette.color(QPalette::ToolTipBase);
        default: return palette.color(QPalette::Window);
        }
    }
    return QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
}

TColor QColorToColor(const QColor& color)
{
    return color.red() | (color.green() << 8) | (color.blue() << 16);
}

TBitmap::TBitmap(QObject* parent) : QObject(parent) {}

void TBitmap::SetImage(const QImage& image)
{
    m_image = image.isNull() ? QImage() : image.convertToFormat(QImage::Format_RGB32);
    if (OnChange)
        OnChange();
}

TColor TBitmap::TransparentColor() const
{
    if (m_image.isNull())
        return clBlack;
    return QColorToColor(QColor(m_image.pixel(0, m_image.height() - 1)));
}

QPixmap TBitmap::TransparentPixmap(const QRect& part) const
{
    if (m_image.isNull())
        return {};
    const QImage piece = part.isNull() ? m_image : m_image.copy(part);
    QPixmap pixmap = QPixmap::fromImage(piece);
    const QColor transparent(m_image.pixel(0, m_image.height() - 1));
    pixmap.setMask(QBitmap::fromImage(piece.createMaskFromColor(transparent.rgb(), Qt::MaskInColor)));
    return pixmap;
}

namespace {

// Metrics made from a fresh QFont look its font engine up again each time,
// which made measuring labels the largest cost of building a form. The
// fonts of a program are few: their metrics are kept.
QFontMetrics MetricsOf(const QFont& font)
{
    static QHash<QFont, QFontMetrics> metrics;
    if (const auto it = metrics.constFind(font); it != metrics.constEnd())
        return *it;
    constexpr qsizetype kMostFonts = 64;
    if (metrics.size() >= kMostFonts)
        metrics.clear();
    return *metrics.insert(font, QFontMetrics(font));
}

} // namespace

int TextWidth(const QFont& font, const QString& text)
{
    // Measuring a text shapes it; the captions of a form are measured again
    // at every form made, so their widths are kept too.
    static QHash<std::pair<QFont, QString>, int> widths;
    const std::pair<QFont, QString> key(font, text);
    if (const auto it = widths.constFind(key); it != widths.constEnd())
        return *it;
    constexpr qsizetype kMostWidths = 4096;
    if (widths.size() >= kMostWidths)
        widths.clear();
    return *widths.insert(key, MetricsOf(font).horizontalAdvance(text));
}

int TextHeight(const QFont& font, const QString& text)
{
    Q_UNUSED(text);
    return MetricsOf(font).height();
}

} // namespace qv

namespace qv {

QString StripAccelerator(const QString& caption)
{
    QString shown;
    shown.reserve(caption.size());
    for (int i = 0; i < caption.size(); ++i) {
        if (caption.at(i) == QLatin1Char('&')) {
            if (i + 1 < caption.size() && caption.at(i + 1) == QLatin1Char('&')) {
                shown += QLatin1Char('&');
                ++i;
            }
            continue;
        }
        shown += caption.at(i);
    }
    return shown;
}

QChar AcceleratorOf(const QString& caption)
{
    for (int i = 0; i + 1 < caption.size(); ++i) {
        if (caption.at(i) != QLatin1Char('&'))
            continue;
        if (caption.at(i + 1) == QLatin1Char('&')) {
            ++i;
            continue;
        }
        return caption.at(i + 1).toUpper();
    }
    return QChar();
}

} // namespace qv

namespace qv {

namespace {

QIcon MakeGlyphIcon(const TBitmap& glyph, int count)
{
    const int width = glyph.Width() / count;
    QIcon icon;
    icon.addPixmap(glyph.TransparentPixmap(QRect(0, 0, width, glyph.Height())), QIcon::Normal);
    if (count >= 2)
        icon.addPixmap(glyph.TransparentPixmap(QRect(width, 0, width, glyph.Height())), QIcon::Disabled);
    return icon;
}

} // namespace

QIcon GlyphIcon(const TBitmap& glyph, int numGlyphs)
{
    if (glyph.Empty())
        return {};
    const int count = qMax(1, numGlyphs);
    // Every form loads its glyphs afresh, but the pictures are few. One icon
    // per picture keeps the pixmaps that Qt's pixmap cache derives from an
    // icon (scaled, disabled) to one set per picture: with a new icon per
    // button and form, each form shown added entries that stayed until the
    // cache's limit pushed them out.
    const QImage& image = glyph.Image();
    QByteArray key(reinterpret_cast<const char*>(image.constBits()), qsizetype(image.sizeInBytes()));
    key += QByteArray::number(image.width()) + 'x' + QByteArray::number(image.height()) + '/' +
           QByteArray::number(count);
    static QHash<QByteArray, QIcon> icons;
    if (const auto it = icons.constFind(key); it != icons.constEnd())
        return *it;
    // Pictures set at run time could be many: the cache stays small.
    constexpr qsizetype kMostIcons = 512;
    if (icons.size() >= kMostIcons)
        icons.clear();
    const QIcon icon = MakeGlyphIcon(glyph, count);
    icons.insert(key, icon);
    return icon;
}

} // namespace qv
