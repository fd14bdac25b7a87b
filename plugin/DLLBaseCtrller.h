#pragma once

#include "platform/core/Variant.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <stdexcept>

class QObject;

namespace qv {

class TDLLBaseController;

// The object a host drives a report plug-in through. The host obtains it from
// the plug-in's only export, GetController (DLLFunc.h), owns it and deletes it.
//
// The class crosses the dlopen boundary as a C++ object: the host calls its
// virtual operations through the vtable and reads its fields in place. Host
// and plug-in must therefore be built against this same header and the same
// shared libraries (libqvplatform, libqvvcl, Qt, the C++ run-time); the
// run-time libraries carry versioned SONAMEs, so a mismatch fails at load time
// rather than at the first call. The order of the fields and of the virtual
// operations below is part of that contract: new operations go at the end.
//
// This header is shared with hosts and includes no widget headers. Every
// operation the base implements is defined here, so the class has no key
// function: a host gets the class's type information from this header alone,
// without linking any unit of the plug-in.

// The codes passed to OnEvent.
inline constexpr int kEventFormCreated = 0x100;   // 256: Initialize created the form
inline constexpr int kEventFormShown = 0x110;     // 272: the form was shown
inline constexpr int kEventFormHidden = 0x120;    // 288: the form was hidden
inline constexpr int kEventFormDestroyed = 0x130; // 304: the form is going away
inline constexpr int kEventCustom = 0x140;        // 320: DoCustomEvent

// The two errors a plug-in raises to its host: no controller class or no form
// class registered. Hosts catch it (or std::runtime_error); its what() is the
// text shown to the user.
class EDLLInternalError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The host's event handler: (code, the controller that fires it).
using TDLLEvent = std::function<void(int code, TDLLBaseController* sender)>;

class TDLLBaseController
{
public:
    TDLLBaseController() = default;
    virtual ~TDLLBaseController() = default;
    TDLLBaseController(const TDLLBaseController&) = delete;
    TDLLBaseController& operator=(const TDLLBaseController&) = delete;

    // The host's automation object; set before Initialize, copied into the form.
    Variant Manager;
    // After the form is gone: 1 when it submitted a report job, else 0.
    std::int32_t ResultCode = 0;
    // After the form is gone: the application server's answer to the job.
    Variant ResultValue;
    // May be left empty.
    TDLLEvent OnEvent;

    // ---- operations, in slot order -----------------------------------------
    // 0: the form's version stamp; out is left alone without a form.
    virtual void GetVersion(QString& out) = 0;
    // 1: true when the form exists and is visible.
    virtual bool GetVisible() = 0;
    // 2: shows (restoring a minimised window, in front) or hides the form.
    virtual void SetVisible(bool visible) = 0;
    // 3: the form's native window id, 0 without a form.
    virtual std::uintptr_t GetHandle() = 0;
    // 4: creates the form and initialises it with the host's parameters
    // [user, company, company database, host window, host value]; 0 or -1.
    virtual std::int32_t Initialize(const Variant& params) = 0;
    // 5: a host command: params[1] goes to the form; 0 or -1, never raises.
    virtual std::int32_t Execute(const Variant& params) = 0;
    // 6: kinds 5 and 9 pass params to the form as a host command; 0 or -1,
    // never raises.
    virtual std::int32_t Notify(std::int32_t kind, const Variant& params) = 0;
    // 7: the form's modal result as an integer; 2 (cancel) without a form.
    virtual void ShowModal(Variant& out) = 0;
    // 8: frees the form unless it is already going away.
    virtual void FreeForm() = 0;
    // 9: [UserCode, CompanyCode, ProgramCode, ProgramName] with bounds 0..3;
    // -1 and out left alone without a form.
    virtual std::int32_t GetInfo(Variant& out) = 0;
    // 10: true when there is no form.
    virtual bool IsEmpty() = 0;
    // 11..15: the events, each fired through FireEvent.
    virtual void DoCreated() { FireEvent(kEventFormCreated); }
    virtual void DoShow(QObject*) { FireEvent(kEventFormShown); }
    virtual void DoHide(QObject*) { FireEvent(kEventFormHidden); }
    virtual void DoDestroy(QObject*) { FireEvent(kEventFormDestroyed); }
    virtual void DoCustomEvent() { FireEvent(kEventCustom); }
    // 16: calls OnEvent when it is set.
    virtual void FireEvent(std::int32_t code)
    {
        if (OnEvent)
            OnEvent(code, this);
    }
    // 17: keeps the slot; does nothing.
    virtual void Reserved17() {}
};

} // namespace qv
