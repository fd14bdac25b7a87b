#pragma once

#include "platform/vcl/WinControl.h"

namespace qv {

class TPageControl;

// One page of a page control; its tab shows while TabVisible is on.
class QV_VCL_EXPORT TTabSheet : public TWinControl
{
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(bool TabVisible READ TabVisible WRITE SetTabVisible)
    Q_PROPERTY(int PageIndex READ PageIndex WRITE SetPageIndex)

public:
    explicit TTabSheet(TComponent* owner);
    ~TTabSheet() override;

    TPageControl* PageControl() const { return m_pageControl; }
    void SetPageControl(TPageControl* pageControl);
    bool TabVisible() const { return m_tabVisible; }
    void SetTabVisible(bool visible);
    int PageIndex() const;
    void SetPageIndex(int index);
    // The position of its tab among the visible tabs, -1 when hidden.
    int TabIndex() const;

    TNotifyEvent OnShow;
    TNotifyEvent OnHide;

protected:
    void TextChanged() override;
    bool HandlesKeys() const override { return false; }
    bool ClicksOnMouseRelease() const override { return true; }
    QWidget* FocusWidget() const override { return nullptr; }

private:
    friend class TPageControl;
    TPageControl* m_pageControl = nullptr;
    bool m_tabVisible = true;
};

} // namespace qv
