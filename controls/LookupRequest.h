#pragma once

#include "platform/vcl/WinControl.h"

namespace qv {

// Asks the control's form to open its lookup window for the control, as F2
// pressed in it would (user message 1034, delivered synchronously).
void SendLookupRequest(TWinControl* control);

} // namespace qv
