/*
 * Draws and steps a looping search animation. A 120 ms timer advances the current frame and
 * repaints, and the private widget's paint event calls back into TAnimate::Paint. Paint draws a
 * lined page and places the magnifier on an elliptic path according to the frame number.
 */
#include "platform/vcl/Animate.h"

#include "platform/vcl/Graphics.h"

#include <QPainter>
#include <QTimer>

namespace qv {

namespace {
class AnimateWidget : public QWidget
{
public:
    explicit AnimateWidget(TAnimate* owner) : m_owner(owner) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        if (m_owner)
            m_owner->Paint(painter);
    }

private:
    // A guarded pointer, so a paint that arrives after the component is gone draws nothing.
    QPointer<TAnimate> m_owner;
};
} // namespace

TAnimate::TAnimate(TComponent* owner) : TWinControl(owner), m_timer(new QTimer(this))
{
    SetWidget(new AnimateWidget(this));
    SetBounds(0, 0, 16, 16);
    m_timer->setInterval(120);
    QObject::connect(m_timer, &QTimer::timeout, this, [this] {
        // The last frame is StopFrame capped by FrameCount. With start 1 and stop 8 the frames go
        // 1 to 8 and then back to 1.
        const int last = qMin(m_stopFrame, qMax(1, FrameCount()));
        m_frame = m_frame >= last ? m_startFrame : m_frame + 1;
        Repaint();
    });
}

void TAnimate::SetActive(bool active)
{
    // Without an animation the control never becomes active.
    m_active = active && m_commonAvi != aviNone;
    if (m_active) {
        m_frame = m_startFrame;
        m_timer->start();
    } else {
        m_timer->stop();
        // When stopped, the control rests on the last frame.
        m_frame = qMin(m_stopFrame, qMax(1, FrameCount()));
    }
    Repaint();
}

void TAnimate::SetCommonAVI(TCommonAVI avi)
{
    m_commonAvi = avi;
    Repaint();
}

void TAnimate::Paint(QPainter& painter)
{
    const QRectF area = Widget()->rect();
    painter.fillRect(area, ColorToQColor(Color()));
    if (m_commonAvi == aviNone)
        return;
    painter.setRenderHint(QPainter::Antialiasing);
    // The drawing is laid out on a 16 by 16 grid, so the default 16 by 16 bounds give a unit of
    // one pixel.
    const qreal unit = qMin(area.width(), area.height()) / 16.0;
    // A sheet of paper with lines, and a magnifier that circles over it.
    const QRectF page(area.left() + 3 * unit, area.top() + 1 * unit, 9 * unit, 12 * unit);
    painter.setPen(QPen(Qt::darkGray, qMax<qreal>(1, unit * 0.7)));
    painter.setBrush(Qt::white);
    painter.drawRect(page);
    painter.setPen(QPen(QColor(120, 120, 160), qMax<qreal>(1, unit * 0.6)));
    for (int line = 0; line < 4; ++line)
        painter.drawLine(QPointF(page.left() + unit * 1.5, page.top() + unit * (2.5 + 2.3 * line)),
                         QPointF(page.right() - unit * 1.5, page.top() + unit * (2.5 + 2.3 * line)));
    // Each frame turns the magnifier by 45 degrees, so 8 frames make one full circle.
    const double angle = (m_frame - 1) * 3.14159265 / 4;
    // The lens moves on an ellipse 3 units wide and 2 units high around the centre.
    const QPointF lens(area.center().x() + std::cos(angle) * 3 * unit, area.center().y() + std::sin(angle) * 2 * unit);
    painter.setPen(QPen(QColor(60, 60, 60), qMax<qreal>(1, unit * 1.2)));
    painter.drawLine(lens + QPointF(2.2 * unit, 2.2 * unit), lens + QPointF(4.5 * unit, 4.5 * unit));
    painter.setBrush(QColor(170, 210, 255, 200));
    painter.drawEllipse(lens, 3 * unit, 3 * unit);
}

} // namespace qv
