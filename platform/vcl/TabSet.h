/*
 * Declares a tab row whose tabs mirror an owned string list. m_updating is set while the tabs or
 * the index are changed from code.
 */
#pragma once

#include "platform/vcl/Strings.h"
#include "platform/vcl/WinControl.h"

class QTabBar;

namespace qv {

// A row of tabs without pages.
class QV_VCL_EXPORT TTabSet : public TWinControl
{
    Q_OBJECT
    Q_PROPERTY(qv::TStrings* Tabs READ Tabs)
    Q_PROPERTY(int TabIndex READ TabIndex WRITE SetTabIndex)

public:
    explicit TTabSet(TComponent* owner);

    TStrings* Tabs() const { return m_tabs; }
    int TabIndex() const;
    void SetTabIndex(int index);

    TNotifyEvent OnChange;

private:
    QTabBar* Bar() const;
    void TabsChanged();
    TStrings* m_tabs;
    bool m_updating = false;
};

} // namespace qv
