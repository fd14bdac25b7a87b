#include "plugin/DLLRPCtrller.h"

#include "env/AlertLog.h"
#include "platform/core/Library.h"
#include "plugin/DLLFunc.h"

#include <QWidget>

namespace qv {

// Both class references are constant-initialised, so they hold their values
// before any code of the library runs. The controller class is defined here
// rather than beside GetController: linking GetController then brings this
// unit, and with it the registration, into every plug-in.
TfrmBaseGeneClass frmBaseGeneClass = nullptr;
TDLLControllerClass DLLControllerClass = &TDLLRPCtrller::Create;

TDLLBaseController* TDLLRPCtrller::Create()
{
    return new TDLLRPCtrller;
}

TDLLRPCtrller::~TDLLRPCtrller()
{
    FreeForm();
    // Still here: the form is in the middle of its own destruction. Its
    // remaining hooks must not reach this controller once it is gone.
    if (Form)
        UnchainHooks();
}

void TDLLRPCtrller::GetVersion(QString& out)
{
    if (Form)
        out = Form->VersionStamp;
}

bool TDLLRPCtrller::GetVisible()
{
    return Form && Form->Visible();
}

void TDLLRPCtrller::SetVisible(bool visible)
{
    if (!Form)
        return;
    Form->SetVisible(visible);
    // The show reached the host (272), which may have freed the form.
    if (!visible || !Form)
        return;
    if (Form->WindowState() == wsMinimized)
        Form->SetWindowState(wsNormal);
    Form->Widget()->raise();
    Form->Widget()->activateWindow();
}

std::uintptr_t TDLLRPCtrller::GetHandle()
{
    // winId() creates the native window when there is none yet.
    return Form ? std::uintptr_t(Form->Widget()->winId()) : 0;
}

std::int32_t TDLLRPCtrller::Initialize(const Variant& params)
{
    // The host's array may change while the form works on it (a host event
    // handler); the form reads its own copy.
    const Variant copy = params;
    std::int32_t result = -1;
    if (!Form) {
        if (!frmBaseGeneClass)
            throw EDLLInternalError(
                "QVR DLL Internal Error :\rNot Assign \"frmBaseGeneClass\" varible");
        try {
            Form = frmBaseGeneClass();
        } catch (const std::exception& e) {
            // A form that cannot be made (its code converter cannot bind the
            // conversion library) leaves the host without a form, not without
            // its process.
            ReportException(&e, "TDLLRPCtrller.Initialize", "creating the report form");
            return result;
        }
        // The program code derives from the file name of the library this
        // controller lives in; any address inside it names it.
        Form->ModuleFileName = QString::fromStdString(qv::ModuleFileName(&frmBaseGeneClass));
        Form->Manager = Manager;
        DoCreated();
        // The host's handler of 256 may have freed the form again.
        if (!Form)
            return result;
    }
    ChainHooks();
    if (Form->InitParams(copy))
        result = 0;
    return result;
}

std::int32_t TDLLRPCtrller::Execute(const Variant& params)
{
    if (!Form || params.IsNull() || !params.IsArray())
        return -1;
    // The host is told by the result; nothing raised here may reach it.
    try {
        Form->ExecuteHostCommand(params[1]);
        return 0;
    } catch (...) {
        return -1;
    }
}

std::int32_t TDLLRPCtrller::Notify(std::int32_t kind, const Variant& params)
{
    if (!Form || (kind != 5 && kind != 9))
        return -1;
    try {
        Form->ExecuteHostCommand(params);
        return 0;
    } catch (...) {
        return -1;
    }
}

void TDLLRPCtrller::ShowModal(Variant& out)
{
    out = Form ? Variant(Form->ShowModal()) : Variant(mrCancel);
}

void TDLLRPCtrller::FreeForm()
{
    // The form's destroy hook (DoDestroy) clears Form.
    if (Form && !Form->IsDestroying())
        delete Form.data();
}

std::int32_t TDLLRPCtrller::GetInfo(Variant& out)
{
    if (!Form)
        return -1;
    Variant info = Variant::Array(0, 3);
    info[0] = Form->UserCode.toStdString();
    info[1] = Form->CompanyCode.toStdString();
    info[2] = Form->ProgramCode.toStdString();
    info[3] = Form->ProgramName.toStdString();
    out = std::move(info);
    return 0;
}

bool TDLLRPCtrller::IsEmpty()
{
    return !Form;
}

void TDLLRPCtrller::DoShow(QObject* sender)
{
    if (SavedOnShow)
        SavedOnShow(sender);
    TDLLBaseController::DoShow(sender);
}

void TDLLRPCtrller::DoHide(QObject* sender)
{
    if (SavedOnHide)
        SavedOnHide(sender);
    TDLLBaseController::DoHide(sender);
}

void TDLLRPCtrller::DoDestroy(QObject* sender)
{
    if (!Form)
        return;
    ResultCode = Form->JobSubmitted;
    ResultValue = Form->JobResult;
    const TNotifyEvent savedOnDestroy = std::move(SavedOnDestroy);
    // Forgotten before anything else runs: whatever the form's own handler
    // raises, and whatever the host does on 304 (freeing this controller
    // included), the controller holds no form that is going away. The form's
    // handler being run right now is left in place.
    Form = nullptr;
    m_hookedForm = nullptr;
    SavedOnShow = nullptr;
    SavedOnHide = nullptr;
    if (savedOnDestroy)
        savedOnDestroy(sender);
    TDLLBaseController::DoDestroy(sender);
}

void TDLLRPCtrller::ChainHooks()
{
    // A second Initialize finds its hooks in place: saving the form's handlers
    // again would save the hooks themselves, and the next show would recurse.
    if (m_hookedForm == Form)
        return;
    SavedOnShow = Form->OnShow;
    SavedOnHide = Form->OnHide;
    SavedOnDestroy = Form->OnDestroy;
    Form->OnShow = [this](TObject* sender) { DoShow(sender); };
    Form->OnHide = [this](TObject* sender) { DoHide(sender); };
    Form->OnDestroy = [this](TObject* sender) { DoDestroy(sender); };
    m_hookedForm = Form;
}

void TDLLRPCtrller::UnchainHooks()
{
    if (m_hookedForm == Form) {
        Form->OnShow = SavedOnShow;
        Form->OnHide = SavedOnHide;
        Form->OnDestroy = SavedOnDestroy;
    }
    Form = nullptr;
    m_hookedForm = nullptr;
}

} // namespace qv
