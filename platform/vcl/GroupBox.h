/*
 * Declares the group box control, whose caption lives on the Qt group box; the box itself takes no
 * keys and no focus, and it clicks on mouse release.
 */
#pragma once

#include "platform/vcl/WinControl.h"

namespace qv {

// A captioned frame around other controls.
class QV_VCL_EXPORT TGroupBox : public TWinControl
{
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)

public:
    explicit TGroupBox(TComponent* owner);
    QString GetText() const override;
    void SetText(const QString& text) override;

protected:
    bool HandlesKeys() const override { return false; }
    bool ClicksOnMouseRelease() const override { return true; }
    QWidget* FocusWidget() const override { return nullptr; }
};

} // namespace qv
