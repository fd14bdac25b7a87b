#pragma once

#include "platform/vcl/Label.h"

namespace qv {

// A label that attaches itself to a control: placed Gap pixels above,
// below, left or right of it, and captioned from the control's data field.
class TDBLabel : public TLabel
{
    Q_OBJECT
    Q_PROPERTY(bool AutoAlign READ AutoAlign WRITE SetAutoAlign)
    Q_PROPERTY(bool AutoCaption READ AutoCaption WRITE SetAutoCaption)
    Q_PROPERTY(int Gap READ Gap WRITE SetGap)
    Q_PROPERTY(TPos Pos READ Pos WRITE SetPos)

public:
    enum TPos { psTop, psLeft, psRight, psBottom };
    Q_ENUM(TPos)

    explicit TDBLabel(TComponent* owner);

    // Refused, with a message, when another such label among those the
    // label's parent owns already points to the control.
    void SetFocusControl(TWinControl* control) override;
    bool AutoAlign() const { return m_autoAlign; }
    void SetAutoAlign(bool autoAlign);
    bool AutoCaption() const { return m_autoCaption; }
    void SetAutoCaption(bool autoCaption);
    int Gap() const { return m_gap; }
    void SetGap(int gap);
    TPos Pos() const { return m_pos; }
    void SetPos(TPos pos);
    void UpdateCaption();
    void UpdatePosition();

private:
    bool m_autoAlign = true;
    bool m_autoCaption = true;
    std::uint8_t m_gap = 4;
    TPos m_pos = psLeft;
};

} // namespace qv
