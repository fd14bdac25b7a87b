#pragma once

#include "platform/vcl/WinControl.h"

class QLineEdit;

namespace qv {

class TypingLimit;

// An edit for a whole number with up and down buttons. The text is the
// user's own: what is typed stays until the value is read.
class QV_VCL_EXPORT TSpinEdit : public TWinControl
{
    Q_OBJECT
    Q_PROPERTY(int Value READ Value WRITE SetValue)
    Q_PROPERTY(int MinValue READ MinValue WRITE SetMinValue)
    Q_PROPERTY(int MaxValue READ MaxValue WRITE SetMaxValue)
    Q_PROPERTY(int Increment READ Increment WRITE SetIncrement)
    Q_PROPERTY(QString Text READ Text WRITE SetText)
    Q_PROPERTY(int MaxLength READ MaxLength WRITE SetMaxLength)

public:
    explicit TSpinEdit(TComponent* owner);

    // The number in the text, 0 when it is none, within the limits when
    // they are set.
    int Value() const;
    void SetValue(int value);
    int MinValue() const { return m_min; }
    void SetMinValue(int value) { m_min = value; }
    int MaxValue() const { return m_max; }
    void SetMaxValue(int value) { m_max = value; }
    int Increment() const { return m_increment; }
    void SetIncrement(int value) { m_increment = value; }
    // Limits typing, not text set by code; 0: no limit.
    int MaxLength() const;
    void SetMaxLength(int length);
    QString Text() const { return GetText(); }
    QString GetText() const override;
    void SetText(const QString& text) override;
    void StepUp() { SetValue(Value() + m_increment); }
    void StepDown() { SetValue(Value() - m_increment); }

    TNotifyEvent OnChange;

protected:
    // The text changed (typed or set).
    virtual void Change();
    QWidget* KeyTarget() const override;
    void BoundsChanged() override;
    QLineEdit* Editor() const { return m_editor; }

private:
    int CheckValue(int value) const;
    QLineEdit* m_editor;
    TypingLimit* m_typingLimit;
    QWidget* m_up;
    QWidget* m_down;
    int m_min = 0;
    int m_max = 0;
    int m_increment = 1;
};

} // namespace qv
