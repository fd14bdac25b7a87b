// The library main of INSP12C: runs once when the host loads the library,
// before the host can call GetController.
#include "env/AlertLog.h"
#include "env/XmlKit.h"
#include "platform/vcl/DialogService.h"
#include "platform/core/PlatformLog.h"
#include "plugin/DLLRPCtrller.h"

namespace {

qv::LogWriter previousLogWriter = nullptr;
qv::LogWriter ownLogWriter = nullptr;

__attribute__((constructor)) void LibraryLoaded()
{
    // The report form's class registration goes here once the form exists,
    // before anything else:
    //   qv::frmBaseGeneClass = &CreateInsp12Form;
    // with CreateInsp12Form returning qv::CreateForm<TfrmInsp12>(nullptr).
    // Until then no form class is registered, and Initialize raises
    // EDLLInternalError naming frmBaseGeneClass.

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
