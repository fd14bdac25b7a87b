#pragma once

#include "forms/base/BaseGene.h"
#include "plugin/DLLBaseCtrller.h"

#include <QPointer>

namespace qv {

// A class reference to condition forms: creates a new, ownerless form of the
// report program with its creation hooks run (CreateForm).
using TfrmBaseGeneClass = TfrmBaseGene* (*)();

// The report's form class. The library main sets it when the library is
// loaded; null until then, and Initialize raises EDLLInternalError.
extern TfrmBaseGeneClass frmBaseGeneClass;

// The controller of a report program: it creates the condition form, passes
// the host's calls to it, and reports the form's show, hide and destroy to
// the host. The form frees itself when it closes; its destroy hook hands the
// outcome (JobSubmitted, JobResult) to ResultCode and ResultValue and makes
// the controller forget it.
class TDLLRPCtrller : public TDLLBaseController
{
public:
    TDLLRPCtrller() = default;
    // Frees the form first; a form already going away is unhooked instead.
    ~TDLLRPCtrller() override;

    // The creator DLLControllerClass refers to.
    static TDLLBaseController* Create();

    // The condition form, null when there is none. A QPointer, so that a form
    // freed by any route (its own Release after a close, a parent, a test)
    // never leaves a dangling pointer here.
    QPointer<TfrmBaseGene> Form;
    // The form's own handlers, called first by the hooks that replace them.
    TNotifyEvent SavedOnShow;
    TNotifyEvent SavedOnHide;
    TNotifyEvent SavedOnDestroy;

    void GetVersion(QString& out) override;
    bool GetVisible() override;
    void SetVisible(bool visible) override;
    std::uintptr_t GetHandle() override;
    std::int32_t Initialize(const Variant& params) override;
    std::int32_t Execute(const Variant& params) override;
    std::int32_t Notify(std::int32_t kind, const Variant& params) override;
    void ShowModal(Variant& out) override;
    void FreeForm() override;
    std::int32_t GetInfo(Variant& out) override;
    bool IsEmpty() override;
    void DoShow(QObject* sender) override;
    void DoHide(QObject* sender) override;
    void DoDestroy(QObject* sender) override;

private:
    void ChainHooks();
    void UnchainHooks();

    // The form whose handlers are chained to this controller.
    QPointer<TfrmBaseGene> m_hookedForm;
};

} // namespace qv
