// The library main of INSP12C: runs once when the host loads the library,
// before the host can call GetController.
#include "env/AlertLog.h"
#include "env/XmlKit.h"
#include "forms/report/Insp12CF.h"
#include "platform/core/PlatformLog.h"
#include "platform/vcl/DialogService.h"
#include "plugin/DLLRPCtrller.h"

namespace {

qv::TfrmBaseGene* CreateInsp12Form()
{
    return qv::CreateForm<qv::TfrmInsp12>(nullptr);
}

qv::LogWriter previousLogWriter = nullptr;
qv::LogWriter ownLogWriter = nullptr;

__attribute__((constructor)) void LibraryLoaded()
{
    // The report form's class, before anything else.
    qv::frmBaseGeneClass = &CreateInsp12Form;

    // The platform's failure lines go to the alert logs from now on.
    previousLogWriter = qv::CurrentLogWriter();
    qv::InstallAlertLog();
    ownLogWriter = qv::CurrentLogWriter();

    // A host started for tracing pauses before each web-service call with a
    // message box, which waits for the developer's OK.
    qv::SetTracePause([](const std::string& message) {
        qv::MessageDlg(QString::fromStdString(message), qv::mtInformation, qv::Buttons({qv::mbOK}));
    });
}

__attribute__((destructor)) void LibraryUnloaded()
{
    // The writer installed above is code of this library: give the shared
    // platform layer its previous writer back before the code is unmapped.
    if (qv::CurrentLogWriter() == ownLogWriter)
        qv::SetLogWriter(previousLogWriter);
}

} // namespace
