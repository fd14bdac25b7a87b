/*
 * Implements a tabbed page control on plain widgets: a tab bar on top, with a page area beneath
 * that holds each page's widget. The control keeps its pages in order in m_pages, but the bar
 * shows only pages whose tab is visible, so tab numbers and page numbers can differ; PageOfTab and
 * TTabSheet::TabIndex convert between them. A page joins and leaves through
 * TTabSheet::SetPageControl, InsertPage and RemovePage, and only the active page's widget is
 * visible. User changes go through ChangeTo, which asks OnChanging first and reports OnChange
 * after; SetActivePage switches without asking.
 */
#include "platform/vcl/PageControl.h"

#include "platform/vcl/Application.h"

#include "platform/vcl/Graphics.h"
#include "platform/vcl/TabSheet.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionTab>
#include <QStylePainter>
#include <QTabBar>

#include <algorithm>

namespace qv {

// The tab row: asks the page control before a click changes the page, and
// lets it draw the tabs when they are owner-drawn.
class PageTabBar : public QTabBar
{
public:
    explicit PageTabBar(TPageControl* owner) : m_owner(owner)
    {
        setDrawBase(true);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        // A left click on another tab becomes ChangeTo, so OnChanging can refuse it; QTabBar never
        // sees the click, so its index moves only with the active page.
        const int tab = tabAt(event->position().toPoint());
        if (m_owner && event->button() == Qt::LeftButton && tab >= 0 && tab != currentIndex()) {
            Guarded(m_owner, [&] { m_owner->ChangeTo(m_owner->PageOfTab(tab)); });
            return;
        }
        QTabBar::mousePressEvent(event);
    }

    void paintEvent(QPaintEvent* event) override
    {
        // When owner-drawn, the bar paints nothing of its own; DrawTab draws each tab in turn.
        if (!m_owner || !m_owner->OwnerDraw()) {
            QTabBar::paintEvent(event);
            return;
        }
        QPainter painter(this);
        Guarded(m_owner, [&] {
            for (int i = 0; i < count(); ++i)
                m_owner->DrawTab(painter, i, tabRect(i), i == currentIndex());
        });
    }

private:
    QPointer<TPageControl> m_owner;
};

TPageControl::TPageControl(TComponent* owner) : TWinControl(owner)
{
    auto* widget = new QWidget(BirthParent());
    m_tabBar = new PageTabBar(this);
    m_tabBar->setParent(widget);
    m_pageArea = new QWidget(widget);
    SetWidget(widget);
    widget->setFocusPolicy(Qt::StrongFocus);
    SetBounds(0, 0, 289, 193);
}

TPageControl::~TPageControl()
{
    // Marking destruction first makes RemovePage, called by each page destroyed here, skip
    // rebuilding the tabs.
    MarkDestroying();
    DestroyComponents();
    // Pages that outlive the control lose their link, so their destructors do not call back into
    // it.
    for (TTabSheet* page : m_pages)
        page->m_pageControl = nullptr;
    m_pages.clear();
}

void TPageControl::InsertPage(TTabSheet* page)
{
    m_pages.push_back(page);
    UpdateTabs();
    // The first page with a visible tab becomes active; otherwise ShowActive runs, which also
    // hides the new page's widget.
    if (!m_activePage && page->TabVisible())
        SetActivePage(page);
    else
        ShowActive();
    LayoutPages();
}

void TPageControl::RemovePage(TTabSheet* page)
{
    m_pages.erase(std::remove(m_pages.begin(), m_pages.end(), page), m_pages.end());
    // Removing the active page leaves none active; no other page is picked.
    if (m_activePage == page)
        m_activePage = nullptr;
    if (!IsDestroying()) {
        UpdateTabs();
        ShowActive();
    }
}

void TPageControl::MovePage(TTabSheet* page, int index)
{
    auto found = std::find(m_pages.begin(), m_pages.end(), page);
    if (found == m_pages.end())
        return;
    m_pages.erase(found);
    // The index is clamped after the page is taken out, so any index past the end puts it last.
    index = qBound(0, index, int(m_pages.size()));
    m_pages.insert(m_pages.begin() + index, page);
    UpdateTabs();
}

TTabSheet* TPageControl::PageOfTab(int tabIndex) const
{
    int visible = 0;
    for (TTabSheet* page : m_pages)
        if (page->TabVisible() && visible++ == tabIndex)
            return page;
    return nullptr;
}

QRect TPageControl::TabRect(int tabIndex) const
{
    return m_tabBar->tabRect(tabIndex);
}

void TPageControl::UpdateTabs()
{
    m_updating = true;
    while (m_tabBar->count() > 0)
        m_tabBar->removeTab(0);
    for (TTabSheet* page : m_pages)
        if (page->TabVisible())
            m_tabBar->addTab(StripAccelerator(page->Caption()));
    m_tabBar->setCurrentIndex(TabIndex());
    m_updating = false;
    LayoutPages();
}

void TPageControl::LayoutPages()
{
    if (!Widget())
        return;
    // With no tabs the bar takes no height and the page area fills the control.
    const int tabHeight = m_tabBar->count() > 0 ? m_tabBar->sizeHint().height() : 0;
    m_tabBar->setGeometry(0, 0, Width(), tabHeight);
    m_pageArea->setGeometry(0, tabHeight, Width(), qMax(0, Height() - tabHeight));
    for (TTabSheet* page : m_pages)
        page->SetBounds(4, 4, qMax(0, Width() - 8), qMax(0, Height() - tabHeight - 8));
}

void TPageControl::BoundsChanged()
{
    LayoutPages();
    TWinControl::BoundsChanged();
}

void TPageControl::ShowActive()
{
    for (TTabSheet* page : m_pages) {
        const bool active = page == m_activePage;
        if (page->Widget())
            page->Widget()->setVisible(active);
    }
    m_updating = true;
    m_tabBar->setCurrentIndex(TabIndex());
    m_updating = false;
}

void TPageControl::SetActivePage(TTabSheet* page)
{
    if (page && page->PageControl() != this)
        return;
    if (page == m_activePage)
        return;
    TTabSheet* old = m_activePage;
    m_activePage = page;
    ShowActive();
    // OnHide of the old page runs after the new page is shown, then OnShow of the new one;
    // OnChanging is not asked here.
    if (old && old->OnHide)
        old->OnHide(old);
    if (page && page->OnShow)
        page->OnShow(page);
}

int TPageControl::ActivePageIndex() const
{
    const auto found = std::find(m_pages.begin(), m_pages.end(), m_activePage);
    return found == m_pages.end() ? -1 : int(found - m_pages.begin());
}

void TPageControl::SetActivePageIndex(int index)
{
    // An index out of range leaves no page active.
    SetActivePage(index >= 0 && index < PageCount() ? m_pages.at(std::size_t(index)) : nullptr);
}

int TPageControl::TabIndex() const
{
    return m_activePage ? m_activePage->TabIndex() : -1;
}

void TPageControl::SetTabIndex(int index)
{
    if (TTabSheet* page = PageOfTab(index))
        SetActivePage(page);
}

void TPageControl::SetOwnerDraw(bool ownerDraw)
{
    m_ownerDraw = ownerDraw;
    m_tabBar->update();
}

TTabSheet* TPageControl::FindNextPage(TTabSheet* current, bool goForward, bool checkTabVisible) const
{
    if (m_pages.empty())
        return nullptr;
    const int count = PageCount();
    auto found = std::find(m_pages.begin(), m_pages.end(), current);
    // Without a current page, the search starts as if from the last page going forward or the
    // first going back, so the first page tried is the first or the last.
    int start = found == m_pages.end() ? (goForward ? count - 1 : 0) : int(found - m_pages.begin());
    int i = start;
    // After count steps the search is back at the current page, which is tried last and so comes
    // back when no other page fits.
    for (int step = 0; step < count; ++step) {
        i = goForward ? (i + 1) % count : (i + count - 1) % count;
        TTabSheet* page = m_pages.at(std::size_t(i));
        if (!checkTabVisible || page->TabVisible())
            return page;
    }
    return nullptr;
}

void TPageControl::SelectNextPage(bool goForward, bool checkTabVisible)
{
    TTabSheet* next = FindNextPage(m_activePage, goForward, checkTabVisible);
    if (next && next != m_activePage)
        ChangeTo(next);
}

bool TPageControl::ChangeTo(TTabSheet* page)
{
    if (!page || page == m_activePage)
        return false;
    if (!CanChange())
        return false;
    SetActivePage(page);
    Change();
    return true;
}

bool TPageControl::CanChange()
{
    bool allow = true;
    // allow starts true, so with no handler every change goes through.
    if (OnChanging)
        OnChanging(this, allow);
    return allow;
}

void TPageControl::Change()
{
    if (OnChange)
        OnChange(this);
}

void TPageControl::DrawTab(QPainter& painter, int tabIndex, const QRect& rect, bool active)
{
    QStyleOptionTab option;
    option.rect = rect;
    option.text = m_tabBar->tabText(tabIndex);
    option.state = QStyle::State_Enabled | (active ? QStyle::State_Selected : QStyle::State_None);
    m_tabBar->style()->drawControl(QStyle::CE_TabBarTab, &option, &painter, m_tabBar);
}

TTabSheet::TTabSheet(TComponent* owner) : TWinControl(owner)
{
    SetWidget(new QWidget(BirthParent()));
}

TTabSheet::~TTabSheet()
{
    MarkDestroying();
    DestroyComponents();
    if (m_pageControl)
        m_pageControl->RemovePage(this);
}

void TTabSheet::SetPageControl(TPageControl* pageControl)
{
    if (pageControl == m_pageControl)
        return;
    if (m_pageControl)
        m_pageControl->RemovePage(this);
    m_pageControl = pageControl;
    SetParent(pageControl);
    if (pageControl) {
        // Pages live on the page area below the tabs.
        Widget()->setParent(pageControl->m_pageArea);
        pageControl->InsertPage(this);
    }
}

void TTabSheet::SetTabVisible(bool visible)
{
    if (visible == m_tabVisible)
        return;
    m_tabVisible = visible;
    // Hiding or showing one tab renumbers the tabs after it, so the whole bar is rebuilt.
    if (m_pageControl)
        m_pageControl->UpdateTabs();
}

int TTabSheet::PageIndex() const
{
    if (!m_pageControl)
        return -1;
    const auto& pages = m_pageControl->m_pages;
    const auto found = std::find(pages.begin(), pages.end(), this);
    return found == pages.end() ? -1 : int(found - pages.begin());
}

void TTabSheet::SetPageIndex(int index)
{
    if (m_pageControl)
        m_pageControl->MovePage(this, index);
}

int TTabSheet::TabIndex() const
{
    // A page with a hidden tab has no tab number.
    if (!m_pageControl || !m_tabVisible)
        return -1;
    int visible = 0;
    for (TTabSheet* page : m_pageControl->m_pages) {
        if (page == this)
            return visible;
        if (page->TabVisible())
            ++visible;
    }
    return -1;
}

void TTabSheet::TextChanged()
{
    if (m_pageControl)
        m_pageControl->UpdateTabs();
}

} // namespace qv
