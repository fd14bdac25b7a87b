#pragma once

#include "platform/vcl/PageControl.h"

namespace qv {

// A page control whose tabs are drawn by the owner: OnDrawTab when it is
// set, otherwise the active tab in the active-caption colours, bold.
class TExtPageControl : public TPageControl
{
    Q_OBJECT

public:
    explicit TExtPageControl(TComponent* owner);

    // Draws with the painter, which Canvas() returns during the call.
    std::function<void(TObject* control, int tabIndex, const QRect& rect, bool active)> OnDrawTab;
    QPainter* Canvas() const { return m_canvas; }

    void DrawTab(QPainter& painter, int tabIndex, const QRect& rect, bool active) override;

private:
    QPainter* m_canvas = nullptr;
};

} // namespace qv
