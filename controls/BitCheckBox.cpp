/*
 * Draws a check box from three bitmaps, one per state, inside a plain QWidget whose paintEvent
 * hands the painter to Paint. The constructor gives each state a TBitmap whose OnChange calls
 * GlyphChanged; that fills an empty glyph with the built-in picture and works out how many images
 * the strip holds. Setters store the value and repaint. Click, the space key and the accelerator
 * all reach Toggle. Paint, TextRect and GlyphPos share one layout of glyph and caption.
 */
#include "controls/BitCheckBox.h"

#include "controls/GlyphLibrary.h"

#include <QFontMetrics>
#include <QPainter>
#include <QWidget>

namespace qv {

namespace {
class BitCheckBoxWidget : public QWidget
{
public:
    BitCheckBoxWidget(TBitCheckBox* owner, QWidget* parent) : QWidget(parent), m_owner(owner)
    {
        setFocusPolicy(Qt::StrongFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // The QPointer becomes null once the check box is destroyed, so a late paint event draws
        // only nothing.
        if (m_owner)
            m_owner->Paint(painter);
    }

private:
    QPointer<TBitCheckBox> m_owner;
};

// Indexed by the state value, from cbUnchecked to cbGrayed, the same range the constructor walks.
const char* const kResourceNames[] = {"UNCHECKED", "CHECKED", "GRAYED"};
} // namespace

TBitCheckBox::TBitCheckBox(TComponent* owner) : TWinControl(owner)
{
    SetWidget(new BitCheckBoxWidget(this, BirthParent()));
    SetBounds(0, 0, 97, 17);
    for (int state = cbUnchecked; state <= cbGrayed; ++state) {
        m_glyphs[state] = new TBitmap(this);
        m_glyphs[state]->OnChange = [this, state] { GlyphChanged(TCheckBoxState(state)); };
        // A new bitmap is empty, so this call loads the built-in picture of the state.
        GlyphChanged(TCheckBoxState(state));
    }
}

void TBitCheckBox::GlyphChanged(TCheckBoxState state)
{
    // SetImage below raises OnChange again; this flag stops that nested call.
    if (m_loadingDefault)
        return;
    TBitmap* glyph = m_glyphs[state];
    if (glyph->Empty()) {
        m_loadingDefault = true;
        glyph->SetImage(CheckBoxImage(QString::fromLatin1(kResourceNames[state])));
        m_loadingDefault = false;
    }
    // Height 0 would divide by zero. A 32 x 16 strip gives 2 images; 48 x 16 gives 3, clamped to
    // 2. The default 19 x 14 picture is not a multiple, so its count stays as it was (1).
    if (glyph->Height() > 0 && glyph->Width() % glyph->Height() == 0)
        m_numGlyphs[state] = qBound(1, glyph->Width() / glyph->Height(), 2);
    Repaint();
}

void TBitCheckBox::SetNumGlyphs(TCheckBoxState state, int n)
{
    m_numGlyphs[state] = qBound(1, n, 2);
    Repaint();
}

void TBitCheckBox::SetAlignment(TAlignment alignment)
{
    m_alignment = alignment;
    Repaint();
}

void TBitCheckBox::SetState(TCheckBoxState state)
{
    if (state == m_state)
        return;
    m_state = state;
    Repaint();
}

void TBitCheckBox::SetCtl3D(bool ctl3D)
{
    m_ctl3D = ctl3D;
    Repaint();
}

void TBitCheckBox::Toggle()
{
    switch (m_state) {
    case cbUnchecked: SetState(m_allowGrayed ? cbGrayed : cbChecked); break;
    case cbChecked: SetState(cbUnchecked); break;
    case cbGrayed: SetState(cbChecked); break;
    }
}

void TBitCheckBox::Click()
{
    // The OnClick handler may destroy the check box; focus is taken only if it still exists.
    QPointer<TBitCheckBox> guard(this);
    Toggle();
    TWinControl::Click();
    if (guard && CanFocus())
        SetFocus();
}

void TBitCheckBox::KeyPress(QChar& key)
{
    TWinControl::KeyPress(key);
    if (key == QLatin1Char(' ')) {
        Click();
        // Clearing the key stops the space from being handled again.
        key = QChar();
    }
}

bool TBitCheckBox::DialogChar(QChar c)
{
    if (AcceleratorOf(Caption()) != c.toUpper() || !Enabled() || !CanFocus())
        return false;
    SetFocus();
    // The state changes only if the focus really moved here. The character counts as used either
    // way.
    if (Focused())
        Toggle();
    return true;
}

QRect TBitCheckBox::TextRect() const
{
    const QFontMetrics metrics(Font()->ToQFont());
    const int imageWidth = m_glyphs[m_state]->Width() / m_numGlyphs[m_state];
    const int textHeight = metrics.height();
    const int textWidth = metrics.horizontalAdvance(StripAccelerator(Caption()));
    // For taRightJustify the text starts 4 pixels after one image. Otherwise it starts at 1 and
    // the glyph sits at the right edge (see GlyphPos).
    const int left = m_alignment == taRightJustify ? imageWidth + 4 : 1;
    // Example: height 17 and text height 13 give top (17-13)/2-2 = 0 and height 16.
    return QRect(left, (Height() - textHeight) / 2 - 2, textWidth, textHeight + 3);
}

QPoint TBitCheckBox::GlyphPos() const
{
    const TBitmap* glyph = m_glyphs[m_state];
    const int imageWidth = glyph->Width() / m_numGlyphs[m_state];
    return QPoint(m_alignment == taRightJustify ? 0 : Width() - imageWidth, (Height() - glyph->Height()) / 2);
}

void TBitCheckBox::Paint(QPainter& painter)
{
    painter.fillRect(Widget()->rect(), ColorToQColor(Color()));
    const TBitmap* glyph = m_glyphs[m_state];
    const int count = m_numGlyphs[m_state];
    const int imageWidth = glyph->Width() / count;
    // Only a strip of two images has a disabled look: the second image.
    const int image = !Enabled() && count == 2 ? 1 : 0;
    painter.drawPixmap(GlyphPos(), glyph->TransparentPixmap(QRect(image * imageWidth, 0, imageWidth, glyph->Height())));

    const QRect text = TextRect();
    painter.setFont(Font()->ToQFont());
    const int flags = int(Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextShowMnemonic);
    const QRect drawArea(text.left(), text.top(), Width() - text.left(), text.height());
    if (!Enabled()) {
        // When disabled with Ctl3D, a highlight copy shifted one pixel down and right is drawn
        // first, and the gray text goes over it, which gives an etched look.
        if (m_ctl3D) {
            painter.setPen(ColorToQColor(clBtnHighlight));
            painter.drawText(drawArea.translated(1, 1), flags, Caption());
        }
        painter.setPen(ColorToQColor(clGrayText));
    } else {
        painter.setPen(ColorToQColor(Font()->Color()));
    }
    painter.drawText(drawArea, flags, Caption());
    if (Widget()->hasFocus() || Focused()) {
        painter.setPen(QPen(ColorToQColor(clWindowText), 1, Qt::DotLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(text.adjusted(-1, -1, 0, 0));
    }
}

} // namespace qv
