#pragma once

#include "platform/vcl/TabSheet.h"

class QPainter;

namespace qv {


// Pages with tabs. OnChanging may refuse a change the user asks for;
// OnChange follows an accepted one. Setting ActivePage raises neither.
class QV_VCL_EXPORT TPageControl : public TWinControl
{
    Q_OBJECT
    Q_PROPERTY(qv::TTabSheet* ActivePage READ ActivePage WRITE SetActivePage)
    Q_PROPERTY(int ActivePageIndex READ ActivePageIndex WRITE SetActivePageIndex)
    Q_PROPERTY(int TabIndex READ TabIndex WRITE SetTabIndex)
    Q_PROPERTY(int PageCount READ PageCount)
    Q_PROPERTY(bool OwnerDraw READ OwnerDraw WRITE SetOwnerDraw)

public:
    explicit TPageControl(TComponent* owner);
    ~TPageControl() override;

    int PageCount() const { return int(m_pages.size()); }
    TTabSheet* Pages(int index) const { return m_pages.at(std::size_t(index)); }
    TTabSheet* ActivePage() const { return m_activePage; }
    void SetActivePage(TTabSheet* page);
    int ActivePageIndex() const;
    void SetActivePageIndex(int index);
    // The active page's position among the visible tabs.
    int TabIndex() const;
    void SetTabIndex(int index);
    bool OwnerDraw() const { return m_ownerDraw; }
    void SetOwnerDraw(bool ownerDraw);
    // The page of the index-th visible tab.
    TTabSheet* PageOfTab(int tabIndex) const;
    QRect TabRect(int tabIndex) const;

    // The next (or previous) page after the current one, wrapping around;
    // with checkTabVisible only pages whose tab shows count.
    TTabSheet* FindNextPage(TTabSheet* current, bool goForward, bool checkTabVisible) const;
    // Selects it as a user's change would: OnChanging, then OnChange.
    void SelectNextPage(bool goForward, bool checkTabVisible = true);
    // A user's change to the page (a click on its tab).
    bool ChangeTo(TTabSheet* page);

    TNotifyEvent OnChange;
    std::function<void(TObject* sender, bool& allowChange)> OnChanging;

    // Draws one tab when OwnerDraw is on.
    virtual void DrawTab(QPainter& painter, int tabIndex, const QRect& rect, bool active);

protected:
    virtual bool CanChange();
    virtual void Change();
    void BoundsChanged() override;
    bool HandlesKeys() const override { return true; }

private:
    friend class TTabSheet;
    friend class PageTabBar;
    void InsertPage(TTabSheet* page);
    void RemovePage(TTabSheet* page);
    void MovePage(TTabSheet* page, int index);
    void UpdateTabs();
    void LayoutPages();
    void ShowActive();

    std::vector<TTabSheet*> m_pages;
    TTabSheet* m_activePage = nullptr;
    bool m_ownerDraw = false;
    class PageTabBar* m_tabBar = nullptr;
    QWidget* m_pageArea = nullptr;
    bool m_updating = false;
};

} // namespace qv
