#pragma once

#include "controls/BitCheckBox.h"

namespace qv {

// The type box of the selection panel: a bitmap check box as it is.
class TVeskCheckBox : public TBitCheckBox
{
    Q_OBJECT

public:
    explicit TVeskCheckBox(TComponent* owner) : TBitCheckBox(owner) {}
};

} // namespace qv
