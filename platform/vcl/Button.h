#pragma once

#include "platform/vcl/WinControl.h"

class QPushButton;

namespace qv {

// A push button. A click first gives the form the button's modal result;
// Esc clicks the cancel button and Enter the default one.
class QV_VCL_EXPORT TButton : public TWinControl
{
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(int ModalResult READ ModalResult WRITE SetModalResult)
    Q_PROPERTY(bool Default READ Default WRITE SetDefault)
    Q_PROPERTY(bool Cancel READ Cancel WRITE SetCancel)

public:
    explicit TButton(TComponent* owner);

    QString GetText() const override;
    void SetText(const QString& text) override;
    int ModalResult() const { return m_modalResult; }
    void SetModalResult(int result) { m_modalResult = result; }
    bool Default() const { return m_default; }
    void SetDefault(bool isDefault);
    bool Cancel() const { return m_cancel; }
    void SetCancel(bool cancel) { m_cancel = cancel; }

    void Click() override;
    bool WantsDialogKey(Word key, const TControl* from) const override;

protected:
    QPushButton* PushButton() const;

private:
    int m_modalResult = 0;
    bool m_default = false;
    bool m_cancel = false;
};

} // namespace qv
