#pragma once

#include "platform/vcl/WinControl.h"

class QRadioButton;

namespace qv {

// A radio button: checking it unchecks the radio buttons beside it (same
// parent) and clicks.
class QV_VCL_EXPORT TRadioButton : public TWinControl
{
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(bool Checked READ Checked WRITE SetChecked)

public:
    explicit TRadioButton(TComponent* owner);

    QString GetText() const override;
    void SetText(const QString& text) override;
    bool Checked() const;
    virtual void SetChecked(bool checked);

protected:
    QRadioButton* Button() const;
    bool m_settingChecked = false;
};

} // namespace qv
