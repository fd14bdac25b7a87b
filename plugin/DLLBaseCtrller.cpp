/*
 * Event operations of the base controller: each Do method maps to one event code and hands it to
 * FireEvent, which calls the host's OnEvent only when one is set.
 */
#include "plugin/DLLBaseCtrller.h"

namespace qv {

TDLLBaseController::~TDLLBaseController() = default;

void TDLLBaseController::DoCreated()
{
    FireEvent(kEventFormCreated);
}

void TDLLBaseController::DoShow(QObject*)
{
    FireEvent(kEventFormShown);
}

void TDLLBaseController::DoHide(QObject*)
{
    FireEvent(kEventFormHidden);
}

void TDLLBaseController::DoDestroy(QObject*)
{
    FireEvent(kEventFormDestroyed);
}

void TDLLBaseController::DoCustomEvent()
{
    FireEvent(kEventCustom);
}

void TDLLBaseController::FireEvent(std::int32_t code)
{
    // An empty OnEvent makes every event a no-op.
    if (OnEvent)
        OnEvent(code, this);
}

void TDLLBaseController::Reserved17() {}

} // namespace qv
