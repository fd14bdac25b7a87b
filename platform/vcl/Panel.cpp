/*
 * Paints a panel: a fill in the control's colour, an outer and an inner bevel, then the caption in
 * the space left inside them. The Qt widget only forwards its paint events to TPanel::Paint, and
 * each setter stores its value and asks for a repaint, so every paint rebuilds the look from the
 * fields.
 */
#include "platform/vcl/Panel.h"

#include "platform/vcl/Graphics.h"

#include <QPainter>

namespace qv {

namespace {
class PanelWidget : public QWidget
{
public:
    PanelWidget(TPanel* panel, QWidget* parent) : QWidget(parent), m_panel(panel) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        if (m_panel)
            m_panel->Paint(painter);
    }

private:
    // A guarded pointer, so a paint event after the panel is destroyed draws nothing instead of
    // calling into a deleted object.
    QPointer<TPanel> m_panel;
};

// Each of the width passes draws one ring and insets rect by a pixel on every side, so the
// caller's rect shrinks by twice the width in each dimension: width 2 turns 100×40 into 96×36.
// bvSpace insets without drawing, and bvNone leaves rect unchanged.
void DrawBevel(QPainter& painter, QRect& rect, TBevelCut cut, int width)
{
    if (cut == bvNone)
        return;
    const QColor light = ColorToQColor(clBtnHighlight);
    const QColor dark = ColorToQColor(clBtnShadow);
    const QColor topLeft = cut == bvLowered ? dark : light;
    const QColor bottomRight = cut == bvLowered ? light : dark;
    for (int i = 0; i < width; ++i) {
        if (cut != bvSpace) {
            painter.setPen(topLeft);
            painter.drawLine(rect.topLeft(), rect.topRight());
            painter.drawLine(rect.topLeft(), rect.bottomLeft());
            painter.setPen(bottomRight);
            painter.drawLine(rect.bottomLeft(), rect.bottomRight());
            painter.drawLine(rect.topRight(), rect.bottomRight());
        }
        rect.adjust(1, 1, -1, -1);
    }
}
} // namespace

TPanel::TPanel(TComponent* owner) : TWinControl(owner)
{
    SetWidget(new PanelWidget(this, BirthParent()));
    SetBounds(0, 0, 185, 41);
}

void TPanel::Paint(QPainter& painter)
{
    // rect is narrowed by both bevels in turn, so the inner bevel sits inside the outer one and
    // the caption is laid out inside both.
    QRect rect = Widget()->rect();
    painter.fillRect(rect, ColorToQColor(Color()));
    DrawBevel(painter, rect, m_bevelOuter, m_bevelWidth);
    DrawBevel(painter, rect, m_bevelInner, m_bevelWidth);
    const QString caption = StripAccelerator(Caption());
    if (caption.trimmed().isEmpty())
        return;
    painter.setPen(ColorToQColor(Font()->Color()));
    painter.setFont(Font()->ToQFont());
    const Qt::Alignment horizontal = m_alignment == taCenter         ? Qt::AlignHCenter
                                     : m_alignment == taRightJustify ? Qt::AlignRight
                                                                     : Qt::AlignLeft;
    painter.drawText(rect, int(horizontal | Qt::AlignVCenter | Qt::TextSingleLine), caption);
}

void TPanel::SetBevelOuter(TBevelCut cut)
{
    m_bevelOuter = cut;
    Repaint();
}

void TPanel::SetBevelInner(TBevelCut cut)
{
    m_bevelInner = cut;
    Repaint();
}

void TPanel::SetBevelWidth(int width)
{
    // Kept at least 1, so a width of 0 or less still draws one ring.
    m_bevelWidth = qMax(1, width);
    Repaint();
}

void TPanel::SetAlignment(TAlignment alignment)
{
    m_alignment = alignment;
    Repaint();
}

} // namespace qv
