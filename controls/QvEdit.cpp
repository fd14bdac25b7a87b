/*
 * Keeps the edit's label beside it. The label is made with the edit and named as its focus
 * control, and it follows the edit's parent, visibility and enabled state. PlaceLabel runs again
 * whenever the caption, position, spacing, parent or bounds change.
 */
#include "controls/QvEdit.h"

namespace qv {

TQvEdit::TQvEdit(TComponent* owner) : TEdit(owner), m_label(new TLabel(this))
{
    m_label->SetName(QStringLiteral("EditLabel"));
    m_label->SetCaption(QString());
    m_label->SetFocusControl(this);
}

TQvEdit::~TQvEdit() = default;

void TQvEdit::SetCaption(const QString& caption)
{
    if (!m_label)
        return;
    m_label->SetCaption(caption);
    PlaceLabel();
}

void TQvEdit::SetLabelPosition(TLabelPosition position)
{
    m_labelPosition = position;
    PlaceLabel();
}

void TQvEdit::SetLabelSpacing(int spacing)
{
    // A negative spacing is ignored, and the old value stays in force.
    if (spacing < 0)
        return;
    m_labelSpacing = spacing;
    PlaceLabel();
}

void TQvEdit::SetVisible(bool visible)
{
    TEdit::SetVisible(visible);
    if (m_label)
        m_label->SetVisible(visible);
}

void TQvEdit::SetEnabled(bool enabled)
{
    TEdit::SetEnabled(enabled);
    if (m_label)
        m_label->SetEnabled(enabled);
}

void TQvEdit::SetParent(TWinControl* parent)
{
    TEdit::SetParent(parent);
    if (m_label) {
        m_label->SetParent(parent);
        PlaceLabel();
    }
}

void TQvEdit::BoundsChanged()
{
    TEdit::BoundsChanged();
    PlaceLabel();
}

void TQvEdit::PlaceLabel()
{
    if (!m_label)
        return;
    // The label keeps its own size; only its position follows the edit. Left and right centre it
    // vertically by integer division: an edit at top 100 and height 21 with a label 13 high puts
    // the label at top 104.
    const int s = m_labelSpacing;
    switch (m_labelPosition) {
    // The label's bottom edge ends s pixels above the edit's top.
    case lpAbove: m_label->SetBounds(Left(), Top() - m_label->Height() - s, m_label->Width(), m_label->Height()); break;
    case lpBelow: m_label->SetBounds(Left(), Top() + Height() + s, m_label->Width(), m_label->Height()); break;
    case lpLeft:
        m_label->SetBounds(Left() - m_label->Width() - s, Top() + (Height() - m_label->Height()) / 2, m_label->Width(),
                           m_label->Height());
        break;
    case lpRight:
        m_label->SetBounds(Left() + Width() + s, Top() + (Height() - m_label->Height()) / 2, m_label->Width(),
                           m_label->Height());
        break;
    }
}

} // namespace qv
