/*
 * Resizes the neighbour that shares the splitter's alignment and touches its inner edge, then asks
 * the parent to realign, which moves the splitter along with it. A press records the pointer's
 * coordinate along the resize axis, and each move with the left button held applies the pointer's
 * offset from that point.
 */
#include "platform/vcl/Splitter.h"

#include "platform/vcl/WinControl.h"

namespace qv {

TSplitter::TSplitter(TComponent* owner) : TControl(owner)
{
    SetWidget(new QWidget(BirthParent()));
    SetBounds(0, 0, 3, 100);
    // Left alignment by default, so the splitter resizes the control whose right edge meets it.
    SetAlign(alLeft);
    Widget()->setCursor(Qt::SplitHCursor);
}

TControl* TSplitter::ResizedControl() const
{
    if (!Parent())
        return nullptr;
    for (TControl* control : Parent()->ControlList()) {
        // Only visible controls with the same alignment count, and the first one whose edge meets
        // the splitter's is returned.
        if (control == this || control->Align() != Align() || !control->Visible())
            continue;
        if ((Align() == alLeft && control->Left() + control->Width() == Left()) ||
            (Align() == alRight && control->Left() == Left() + Width()) ||
            (Align() == alTop && control->Top() + control->Height() == Top()) ||
            (Align() == alBottom && control->Top() == Top() + Height()))
            return control;
    }
    return nullptr;
}

void TSplitter::MoveBy(int delta)
{
    TControl* control = ResizedControl();
    if (!control)
        return;
    switch (Align()) {
    case alLeft: control->SetWidth(qMax(m_minSize, control->Width() + delta)); break;
    // For right and bottom alignment the control lies past the splitter, so a positive delta
    // shrinks it: width 100 with delta 20 becomes 80, and never less than MinSize.
    case alRight: control->SetWidth(qMax(m_minSize, control->Width() - delta)); break;
    case alTop: control->SetHeight(qMax(m_minSize, control->Height() + delta)); break;
    case alBottom: control->SetHeight(qMax(m_minSize, control->Height() - delta)); break;
    default: break;
    }
    if (Parent())
        Parent()->Realign();
}

void TSplitter::MouseDown(TMouseButton button, TShiftState shift, int x, int y)
{
    m_dragStart = Align() == alTop || Align() == alBottom ? y : x;
    TControl::MouseDown(button, shift, x, y);
}

void TSplitter::MouseMove(TShiftState shift, int x, int y)
{
    if (m_dragStart >= 0 && (shift & ssLeft))
        MoveBy((Align() == alTop || Align() == alBottom ? y : x) - m_dragStart);
    TControl::MouseMove(shift, x, y);
}

void TSplitter::MouseUp(TMouseButton button, TShiftState shift, int x, int y)
{
    // -1 marks no drag, so moves without a press do nothing.
    m_dragStart = -1;
    TControl::MouseUp(button, shift, x, y);
}

} // namespace qv
