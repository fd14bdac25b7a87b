#pragma once

#include "controls/QvRadioButton.h"

namespace qv {

// A button of a radio group; its keys go to the group.
class TQvGroupButton : public TQvRadioButton
{
    Q_OBJECT

public:
    explicit TQvGroupButton(TComponent* owner) : TQvRadioButton(owner) {}

protected:
    void KeyDown(Word& key, TShiftState shift) override;
    void KeyPress(QChar& key) override;
    void KeyUp(Word& key, TShiftState shift) override;
};

} // namespace qv
