/*
 * Sets up a report-style list once in the constructor and shows a pointing-hand cursor over it.
 * The event filter watches left presses on the viewport and swallows a press when the list could
 * not take the focus. Every other event goes on to TListView.
 */
#include "controls/VeskListView.h"

#include <QAbstractItemView>
#include <QMouseEvent>

namespace qv {

TVeskListView::TVeskListView(TComponent* owner) : TListView(owner)
{
    SetViewStyle(vsReport);
    SetMultiSelect(true);
    SetRowSelect(true);
    SetReadOnly(true);
    SetShowColumnHeaders(false);
    SetSortType(stNone);
    SetHideSelection(false);
    Widget()->setCursor(Qt::PointingHandCursor);
}

bool TVeskListView::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress && watched == View()->viewport() &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        SetFocus();
        if (!Focused())
            return true;
    }
    return TListView::eventFilter(watched, event);
}

} // namespace qv
