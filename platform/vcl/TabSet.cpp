/*
 * Shows the lines of Tabs as tabs of a QTabBar drawn along the bottom. Any change to Tabs rebuilds
 * every tab. m_updating keeps rebuilds and SetTabIndex from reaching OnChange, so only other
 * changes of the current tab report.
 */
#include "platform/vcl/TabSet.h"

#include "platform/vcl/Application.h"

#include "platform/vcl/Graphics.h"

#include <QTabBar>

namespace qv {

TTabSet::TTabSet(TComponent* owner) : TWinControl(owner), m_tabs(new TStrings(this))
{
    auto* bar = new QTabBar;
    bar->setShape(QTabBar::RoundedSouth);
    SetWidget(bar);
    SetBounds(0, 0, 185, 21);
    m_tabs->OnChange = [this] { TabsChanged(); };
    QObject::connect(bar, &QTabBar::currentChanged, this, [this] {
        Guarded(this, [&] {
            if (!m_updating && OnChange)
                OnChange(this);
        });
    });
}

QTabBar* TTabSet::Bar() const
{
    return static_cast<QTabBar*>(Widget());
}

void TTabSet::TabsChanged()
{
    m_updating = true;
    // Rebuilding removes each old tab; current-index changes during this are not reported.
    while (Bar()->count() > 0)
        Bar()->removeTab(0);
    for (const QString& tab : m_tabs->List())
        Bar()->addTab(StripAccelerator(tab));
    // After a rebuild no tab is selected.
    Bar()->setCurrentIndex(-1);
    m_updating = false;
}

int TTabSet::TabIndex() const
{
    return Bar()->currentIndex();
}

void TTabSet::SetTabIndex(int index)
{
    m_updating = true;
    Bar()->setCurrentIndex(index);
    m_updating = false;
}

} // namespace qv
