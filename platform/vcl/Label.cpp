/*
 * Implements the label on a plain-text QLabel: the caption is shown without its accelerator marks,
 * and with AutoSize on and no word wrap the bounds follow the text measured in the label's font.
 */
#include "platform/vcl/Label.h"

#include "platform/vcl/Graphics.h"
#include "platform/vcl/WinControl.h"

#include <QLabel>

namespace qv {

TLabel::TLabel(TComponent* owner) : TControl(owner)
{
    auto* label = new QLabel(BirthParent());
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    SetWidget(label);
    SetBounds(0, 0, 65, 13);
}

QLabel* TLabel::LabelWidget() const
{
    return static_cast<QLabel*>(Widget());
}

void TLabel::TextChanged()
{
    if (Widget())
        LabelWidget()->setText(StripAccelerator(Caption()));
    AdjustBounds();
}

void TLabel::FontChanged()
{
    AdjustBounds();
}

void TLabel::AdjustBounds()
{
    // A word-wrapped label keeps its set size, since TextWidth measures a single line.
    if (!m_autoSize || !Widget() || m_wordWrap)
        return;
    const QFont font = Font()->ToQFont();
    const QString shown = StripAccelerator(Caption());
    // A caption "&Name" is measured as "Name"; Left and Top stay as they are.
    SetBounds(Left(), Top(), TextWidth(font, shown), TextHeight(font, shown));
}

void TLabel::SetAutoSize(bool autoSize)
{
    m_autoSize = autoSize;
    AdjustBounds();
}

void TLabel::SetAlignment(TAlignment alignment)
{
    m_alignment = alignment;
    // The text always stays at the top vertically.
    const Qt::Alignment horizontal = alignment == taCenter         ? Qt::AlignHCenter
                                     : alignment == taRightJustify ? Qt::AlignRight
                                                                   : Qt::AlignLeft;
    LabelWidget()->setAlignment(horizontal | Qt::AlignTop);
}

void TLabel::SetTransparent(bool transparent)
{
    m_transparent = transparent;
    // The background is filled only when the label is opaque and a colour was set; otherwise the
    // parent shows through.
    Widget()->setAutoFillBackground(!transparent && m_colorSet);
}

void TLabel::SetWordWrap(bool wordWrap)
{
    m_wordWrap = wordWrap;
    LabelWidget()->setWordWrap(wordWrap);
}

void TLabel::SetFocusControl(TWinControl* control)
{
    // The control is only stored; nothing here moves the focus.
    m_focusControl = control;
}

} // namespace qv
