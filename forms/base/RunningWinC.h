#pragma once

#include "forms/base/QVForm.h"
#include "platform/vcl/Animate.h"
#include "platform/vcl/Label.h"

namespace qv {

// The busy window shown while a report opens: a small borderless aqua
// window centred on its owner, a red notice and a search animation.
class TfrmRunningWinC : public TQVForm
{
    Q_OBJECT

public:
    explicit TfrmRunningWinC(TComponent* owner);

    // Starts or stops the animation.
    void SetRunning(bool running);
    bool Running() const { return Animate1->Active(); }

    TLabel* Label1;
    TAnimate* Animate1;
};

} // namespace qv
