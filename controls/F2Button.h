#pragma once

#include "controls/GSpeedButton.h"

namespace qv {

// The lookup button beside an edit: square, as high as the edit, Gap pixels
// to its right; a click focuses the edit and asks the form for its lookup.
class TF2Button : public TGSpeedButton
{
    Q_OBJECT
    Q_PROPERTY(qv::TWinControl* F2Control READ F2Control WRITE SetF2Control)
    Q_PROPERTY(bool AutoAlign READ AutoAlign WRITE SetAutoAlign)
    Q_PROPERTY(int Gap READ Gap WRITE SetGap)

public:
    explicit TF2Button(TComponent* owner);

    TWinControl* F2Control() const { return m_f2Control; }
    // Refused, with a message, when another F2 button among those the
    // button's parent owns already points to the control.
    void SetF2Control(TWinControl* control);
    bool AutoAlign() const { return m_autoAlign; }
    void SetAutoAlign(bool autoAlign);
    int Gap() const { return m_gap; }
    void SetGap(int gap);
    void Align();

    void Click() override;

private:
    QPointer<TWinControl> m_f2Control;
    bool m_autoAlign = true;
    std::uint8_t m_gap = 2;
};

} // namespace qv
