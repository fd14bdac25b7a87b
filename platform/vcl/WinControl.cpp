/*
 * Keeps a container control's children in two lists: every child in m_controls, and the windowed
 * ones again in m_tabList, whose order ApplyTabOrder copies into Qt's focus chain whenever it
 * changes. Children join and leave through InsertControl and RemoveControl, which TControl calls
 * as a friend, and TabOrder and SetTabOrder read and move a control's place in its parent's tab
 * list. A focus request passes CanFocus, then the focus widget, then the parent form's tracking.
 * Realign docks aligned children against the client area's edges in the order top, bottom, left,
 * right, client, and font and hint changes reach the children that follow their parent.
 */
#include "platform/vcl/WinControl.h"

#include "platform/vcl/Form.h"

#include <QApplication>

#include <algorithm>

namespace qv {

TWinControl::TWinControl(TComponent* owner) : TControl(owner) {}

TWinControl::~TWinControl()
{
    // Marked first so that DoEnter, DoExit and Realign, which all check IsDestroying, do nothing
    // while the children are torn down.
    MarkDestroying();
    // Owned children go first, while this is still whole; children owned
    // elsewhere are only detached.
    DestroyComponents();
    // Clearing each remaining child's m_parent keeps a child that outlives this container from
    // reaching back into it.
    for (TControl* control : m_controls)
        control->m_parent = nullptr;
    m_controls.clear();
    m_tabList.clear();
}

bool TWinControl::ContainsControl(const TControl* control) const
{
    // Starts at the control itself, so a control contains itself, and walks the whole parent
    // chain, so descendants at any depth count, not only direct children.
    for (const TControl* c = control; c; c = c->Parent())
        if (c == this)
            return true;
    return false;
}

void TWinControl::InsertControl(TControl* control)
{
    // A new windowed child takes the last tab position, and the whole chain is applied again so
    // Qt's focus order matches m_tabList.
    m_controls.push_back(control);
    if (auto* win = qobject_cast<TWinControl*>(control)) {
        m_tabList.push_back(win);
        ApplyTabOrder();
    }
}

void TWinControl::RemoveControl(TControl* control)
{
    // Erase-remove drops every occurrence from both lists; a control that is not there changes
    // nothing, and the Qt focus chain is left as it is.
    m_controls.erase(std::remove(m_controls.begin(), m_controls.end(), control), m_controls.end());
    m_tabList.erase(std::remove(m_tabList.begin(), m_tabList.end(), control), m_tabList.end());
}

int TWinControl::TabOrder() const
{
    if (!Parent())
        return -1;
    const auto& list = Parent()->m_tabList;
    const auto found = std::find(list.begin(), list.end(), this);
    // The place in the parent's tab list, or -1 without a parent or when this control is not in
    // that list.
    return found == list.end() ? -1 : int(found - list.begin());
}

void TWinControl::SetTabOrder(int order)
{
    if (!Parent())
        return;
    auto& list = Parent()->m_tabList;
    const auto found = std::find(list.begin(), list.end(), this);
    if (found == list.end())
        return;
    list.erase(found);
    // Clamped after the erase, so the range is 0 to the number of other siblings; with three
    // entries, SetTabOrder(10) on the first leaves two and inserts at index 2, the end, and a
    // negative order becomes 0.
    order = qBound(0, order, int(list.size()));
    list.insert(list.begin() + order, this);
    Parent()->ApplyTabOrder();
}

void TWinControl::ApplyTabOrder()
{
    QWidget* previous = nullptr;
    // Consecutive focus widgets are linked pairwise; a child without a focus widget is skipped, so
    // its neighbours are linked directly to each other.
    for (TWinControl* control : m_tabList) {
        QWidget* widget = control->FocusWidget();
        if (!widget)
            continue;
        if (previous)
            QWidget::setTabOrder(previous, widget);
        previous = widget;
    }
}

void TWinControl::SetTabStop(bool tabStop)
{
    m_tabStop = tabStop;
    // Only a widget that takes the focus at all is changed: StrongFocus keeps it on the Tab path,
    // ClickFocus takes it off that path but leaves it focusable by click, and a NoFocus widget
    // stays NoFocus.
    if (QWidget* widget = FocusWidget())
        if (widget->focusPolicy() != Qt::NoFocus)
            widget->setFocusPolicy(tabStop ? Qt::StrongFocus : Qt::ClickFocus);
}

bool TWinControl::CanFocus() const
{
    // Checks this control, then each parent, stopping at the first form without checking the form
    // itself; a control with no form above it is checked up to the top.
    for (const TControl* control = this; control; control = control->Parent()) {
        if (qobject_cast<const TForm*>(control))
            break;
        if (!control->Visible() || !control->Enabled())
            return false;
    }
    return FocusWidget() != nullptr;
}

void TWinControl::SetFocus()
{
    if (!CanFocus())
        return;
    const QPointer<TForm> form(ParentForm());
    // The form's count of focus moves before the focus is set; an unchanged count afterwards means
    // the platform reported no move. The QPointer becomes null if the form is deleted by a handler
    // during setFocus.
    const unsigned moves = form ? form->FocusMoves() : 0;
    // In an active window the platform reports the move, and the form
    // tracks it then; tracking it again here would run the exit checks of
    // a control that one of them sent the focus back to.
    if (QWidget* widget = FocusWidget())
        widget->setFocus(Qt::OtherFocusReason);
    // The form itself is never tracked as its own active control.
    if (form && form != this && form->FocusMoves() == moves)
        form->TrackFocus(this);
}

bool TWinControl::Focused() const
{
    const TForm* form = ParentForm();
    // Compares with the form's ActiveControl rather than the widget Qt holds the focus on.
    return form && form->ActiveControl() == this;
}

void TWinControl::DoEnter()
{
    if (OnEnter && !IsDestroying())
        OnEnter(this);
}

void TWinControl::DoExit()
{
    if (OnExit && !IsDestroying())
        OnExit(this);
}

void TWinControl::Realign()
{
    // A call made while a pass is running returns at once, so no layout runs nested inside
    // another.
    if (m_realigning || IsDestroying())
        return;
    m_realigning = true;
    // The free rectangle starts as the client widget's whole area at the origin, or as an empty
    // rectangle when there is no client widget.
    QRect rest(QPoint(0, 0), ClientWidget() ? ClientWidget()->size() : QSize());
    auto byPosition = [this](TAlign align, auto less) {
        std::vector<TControl*> list;
        for (TControl* c : m_controls)
            if (c->Align() == align && c->Visible())
                list.push_back(c);
        // stable_sort keeps children with equal positions in their insertion order.
        std::stable_sort(list.begin(), list.end(), less);
        return list;
    };
    // Top children stack downward by their current Top, full width, each keeping its own height:
    // in a 200x100 area, heights 20 and 30 land at y 0 and y 20, and the free area then starts at
    // y 50.
    for (TControl* c : byPosition(alTop, [](TControl* a, TControl* b) { return a->Top() < b->Top(); })) {
        c->SetBounds(rest.left(), rest.top(), rest.width(), c->Height());
        rest.setTop(rest.top() + c->Height());
    }
    for (TControl* c : byPosition(alBottom, [](TControl* a, TControl* b) { return a->Top() > b->Top(); })) {
        // QRect's bottom() is top + height - 1, hence the + 1: with the free area ending at 99, a
        // height of 10 is placed at y 90 and the free area then ends at 89. The sort puts the
        // lowest child nearest the edge.
        c->SetBounds(rest.left(), rest.bottom() + 1 - c->Height(), rest.width(), c->Height());
        rest.setBottom(rest.bottom() - c->Height());
    }
    for (TControl* c : byPosition(alLeft, [](TControl* a, TControl* b) { return a->Left() < b->Left(); })) {
        c->SetBounds(rest.left(), rest.top(), c->Width(), rest.height());
        rest.setLeft(rest.left() + c->Width());
    }
    for (TControl* c : byPosition(alRight, [](TControl* a, TControl* b) { return a->Left() > b->Left(); })) {
        // Same arithmetic as the bottom edge, using right(), which is left + width - 1.
        c->SetBounds(rest.right() + 1 - c->Width(), rest.top(), c->Width(), rest.height());
        rest.setRight(rest.right() - c->Width());
    }
    // The comparator keeps list order, and every visible client child gets the same remaining
    // rectangle.
    for (TControl* c : byPosition(alClient, [](TControl*, TControl*) { return false; }))
        c->SetBounds(rest.left(), rest.top(), rest.width(), rest.height());
    m_realigning = false;
}

void TWinControl::BoundsChanged()
{
    // Every change of this control's bounds lays out its aligned children again.
    Realign();
}

void TWinControl::FontChanged()
{
    // Only children that follow their parent's font take the new one.
    for (TControl* control : m_controls)
        if (control->ParentFont())
            control->TakeParentFont();
}

void TWinControl::EnabledChanged() {}

void TWinControl::ShowHintChanged()
{
    // The base handling runs first, then each child that follows its parent's hint setting runs
    // its own handler, so windowed children pass the change further down.
    TControl::ShowHintChanged();
    for (TControl* control : m_controls)
        if (control->ParentShowHint())
            control->ShowHintChanged();
}

} // namespace qv
