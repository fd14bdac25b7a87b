/*
 * Builds a status bar as a horizontal layout of sunken labels followed by a stretch. Each panel
 * item holds the label it reads and writes its text and width through.
 */
#include "platform/vcl/StatusBar.h"

#include <QHBoxLayout>
#include <QLabel>

namespace qv {

TStatusPanel::TStatusPanel(QObject* parent, QLabel* label) : TCollectionItem(parent), m_label(label) {}

QString TStatusPanel::Text() const
{
    return m_label->text();
}

void TStatusPanel::SetText(const QString& text)
{
    m_label->setText(text);
}

int TStatusPanel::Width() const
{
    // setFixedWidth sets both the minimum and the maximum width, so the minimum reads back the
    // width that was set.
    return m_label->minimumWidth();
}

void TStatusPanel::SetWidth(int width)
{
    m_label->setFixedWidth(width);
}

TStatusPanels::TStatusPanels(TStatusBar* bar) : TCollection(bar), m_bar(bar) {}

TCollectionItem* TStatusPanels::Item(int index) const
{
    // An out-of-range index gives null.
    return index >= 0 && index < Count() ? m_panels[std::size_t(index)] : nullptr;
}

TStatusPanel* TStatusPanels::Add()
{
    auto* label = new QLabel(m_bar->Widget());
    label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    auto* layout = static_cast<QHBoxLayout*>(m_bar->Widget()->layout());
    // Inserted just before the trailing stretch, so panels keep their order from the left and the
    // free space stays at the right.
    layout->insertWidget(layout->count() - 1, label);
    auto* panel = new TStatusPanel(this, label);
    // New panels start 50 pixels wide.
    panel->SetWidth(50);
    m_panels.push_back(panel);
    return panel;
}

TStatusBar::TStatusBar(TComponent* owner) : TWinControl(owner)
{
    auto* widget = new QWidget;
    auto* layout = new QHBoxLayout(widget);
    layout->setContentsMargins(0, 2, 0, 0);
    layout->setSpacing(2);
    layout->addStretch();
    SetWidget(widget);
    SetBounds(0, 0, 200, 19);
    m_panels = new TStatusPanels(this);
}

} // namespace qv
