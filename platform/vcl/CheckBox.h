/*
 * Declares the check box's properties. Checked is a two-valued view of State, and AllowGrayed
 * decides whether the box offers the third state.
 */
#pragma once

#include "platform/vcl/WinControl.h"

class QCheckBox;

namespace qv {

// A check box; a change of state, by the user or by setting Checked, clicks.
class QV_VCL_EXPORT TCheckBox : public TWinControl
{
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(bool Checked READ Checked WRITE SetChecked)
    Q_PROPERTY(qv::Vcl::TCheckBoxState State READ State WRITE SetState)
    Q_PROPERTY(bool AllowGrayed READ AllowGrayed WRITE SetAllowGrayed)

public:
    explicit TCheckBox(TComponent* owner);

    QString GetText() const override;
    void SetText(const QString& text) override;
    // A grayed box counts as not checked.
    bool Checked() const { return State() == cbChecked; }
    // Clearing Checked always gives cbUnchecked, never cbGrayed.
    void SetChecked(bool checked) { SetState(checked ? cbChecked : cbUnchecked); }
    TCheckBoxState State() const;
    void SetState(TCheckBoxState state);
    bool AllowGrayed() const;
    void SetAllowGrayed(bool allowGrayed);

private:
    QCheckBox* Box() const;
};

} // namespace qv
