#include "platform/vcl/GroupBox.h"

#include <QGroupBox>
#include <QFontInfo>
#include <QPainter>

namespace qv {

namespace {

// A group box drawn as the class library drew it: the frame starts half a
// caption below the top and the caption sits on its top line, so that
// controls placed from the top (at 12 or so) clear the caption.
class GroupBoxWidget : public QGroupBox
{
public:
    using QGroupBox::QGroupBox;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // The caption takes its font's pixel size, not the taller line
        // height of the font metrics, as the class library's caption did.
        const int size = QFontInfo(font()).pixelSize();
        // An etched frame: a dark line with a light one inside it.
        const QRect frame = rect().adjusted(0, size / 2, -2, -2);
        painter.setPen(palette().color(QPalette::Mid));
        painter.drawRect(frame);
        painter.setPen(palette().color(QPalette::Light));
        painter.drawRect(frame.translated(1, 1));
        if (title().isEmpty())
            return;
        const QString caption = QLatin1Char(' ') + title() + QLatin1Char(' ');
        const int width = fontMetrics().horizontalAdvance(caption);
        painter.fillRect(QRect(6, 0, width, size + 1), palette().brush(backgroundRole()));
        painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
        painter.drawText(QPoint(6, size * 7 / 8), caption);
    }
};

} // namespace

TGroupBox::TGroupBox(TComponent* owner) : TWinControl(owner)
{
    auto* box = new GroupBoxWidget(BirthParent());
    SetWidget(box);
    SetBounds(0, 0, 185, 105);
}

QString TGroupBox::GetText() const
{
    return static_cast<QGroupBox*>(Widget())->title();
}

void TGroupBox::SetText(const QString& text)
{
    static_cast<QGroupBox*>(Widget())->setTitle(text);
    TextChanged();
}

} // namespace qv
