#pragma once

#include "platform/vcl/WinControl.h"

class QLineEdit;

namespace qv {

class TypingLimit;

// A one-line edit.
class QV_VCL_EXPORT TEdit : public TWinControl
{
    Q_OBJECT
    Q_PROPERTY(QString Text READ Text WRITE SetText)
    Q_PROPERTY(int MaxLength READ MaxLength WRITE SetMaxLength)
    Q_PROPERTY(bool ReadOnly READ ReadOnly WRITE SetReadOnly)
    Q_PROPERTY(QChar PasswordChar READ PasswordChar WRITE SetPasswordChar)
    Q_PROPERTY(bool AutoSelect READ AutoSelect WRITE SetAutoSelect)

public:
    explicit TEdit(TComponent* owner);

    QString Text() const { return GetText(); }
    QString GetText() const override;
    void SetText(const QString& text) override;
    // Limits typing, not text set by code; 0: no limit.
    int MaxLength() const;
    void SetMaxLength(int length);
    bool ReadOnly() const;
    void SetReadOnly(bool readOnly);
    QChar PasswordChar() const { return m_passwordChar; }
    void SetPasswordChar(QChar c);
    bool AutoSelect() const { return m_autoSelect; }
    void SetAutoSelect(bool autoSelect) { m_autoSelect = autoSelect; }
    void SelectAll();
    void Clear() { SetText(QString()); }

    TNotifyEvent OnChange;

protected:
    // Hands a line edit of a derived kind to the control (a mask edit's).
    TEdit(TComponent* owner, QLineEdit* widget);
    virtual void Change();
    QLineEdit* LineEdit() const;
    bool m_changeSuppressed = false;

private:
    void Init(QLineEdit* widget);
    TypingLimit* m_typingLimit = nullptr;
    QChar m_passwordChar;
    bool m_autoSelect = true;
};

} // namespace qv
