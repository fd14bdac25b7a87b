#pragma once

#include "platform/vcl/Control.h"

namespace qv {

// A control that can hold other controls and take the keyboard focus.
class QV_VCL_EXPORT TWinControl : public TControl
{
    Q_OBJECT
    Q_PROPERTY(int TabOrder READ TabOrder WRITE SetTabOrder)
    Q_PROPERTY(bool TabStop READ TabStop WRITE SetTabStop)

public:
    explicit TWinControl(TComponent* owner);
    ~TWinControl() override;

    // The widget children are placed on (the page area of a tab sheet).
    virtual QWidget* ClientWidget() const { return Widget(); }

    int ControlCount() const { return int(m_controls.size()); }
    TControl* Controls(int index) const { return m_controls.at(std::size_t(index)); }
    const std::vector<TControl*>& ControlList() const { return m_controls; }
    bool ContainsControl(const TControl* control) const;

    // The windowed children in tab order.
    const std::vector<TWinControl*>& TabOrderList() const { return m_tabList; }
    int TabOrder() const;
    void SetTabOrder(int order);
    bool TabStop() const { return m_tabStop; }
    void SetTabStop(bool tabStop);

    // Visible and enabled, as are all its parents.
    virtual bool CanFocus() const;
    // Focuses the control when it can take the focus; does nothing otherwise.
    virtual void SetFocus();
    bool Focused() const;

    // Lays out the children that have an alignment.
    void Realign();

    TNotifyEvent OnEnter;
    TNotifyEvent OnExit;

    // Called by the form when the focus moves into or out of this control
    // (a container counts as left only when the focus leaves all its children).
    virtual void DoEnter();
    virtual void DoExit();

protected:
    void BoundsChanged() override;
    void FontChanged() override;
    void EnabledChanged() override;
    void ShowHintChanged() override;
    // The widget that takes the focus for this control.
    virtual QWidget* FocusWidget() const { return KeyTarget(); }

private:
    friend class TControl;
    void InsertControl(TControl* control);
    void RemoveControl(TControl* control);
    void ApplyTabOrder();

    std::vector<TControl*> m_controls;
    std::vector<TWinControl*> m_tabList;
    bool m_tabStop = true;
    bool m_realigning = false;
};

} // namespace qv
