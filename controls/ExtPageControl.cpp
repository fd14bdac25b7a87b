/*
 * An owner-drawn page control. DrawTab either passes each tab to OnDrawTab, making the painter
 * reachable through Canvas() only for that call, or draws the tab itself: bold on the
 * active-caption colours when active, plain on the inactive ones otherwise.
 */
#include "controls/ExtPageControl.h"

#include "platform/vcl/Graphics.h"

#include <QPainter>

namespace qv {

TExtPageControl::TExtPageControl(TComponent* owner) : TPageControl(owner)
{
    SetOwnerDraw(true);
}

void TExtPageControl::DrawTab(QPainter& painter, int tabIndex, const QRect& rect, bool active)
{
    if (OnDrawTab) {
        m_canvas = &painter;
        OnDrawTab(this, tabIndex, rect, active);
        // Reset so Canvas() is null outside the callback, when the painter no longer exists.
        m_canvas = nullptr;
        return;
    }
    TTabSheet* page = PageOfTab(tabIndex);
    QFont font = Font()->ToQFont();
    font.setBold(active);
    painter.setFont(font);
    QRect area = rect.adjusted(2, 2, -2, -2);
    if (active) {
        painter.fillRect(area, ColorToQColor(clActiveCaption));
        painter.setPen(ColorToQColor(clCaptionText));
    } else {
        painter.fillRect(area, ColorToQColor(clInactiveCaption));
        painter.setPen(ColorToQColor(clInactiveCaptionText));
        // Inactive captions sit 2 pixels lower than the active one.
        area.translate(0, 2);
    }
    painter.drawText(area, int(Qt::AlignCenter | Qt::TextSingleLine), page ? StripAccelerator(page->Caption()) : QString());
}

} // namespace qv
