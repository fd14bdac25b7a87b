#pragma once

#include "platform/core/OleObjects.h"
#include "platform/vcl/DialogService.h"
#include "plugin/DLLBaseCtrller.h"
#include "tests/support/FakeHost.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempFolder.h"

#include <QCoreApplication>
#include <QEvent>

#include <functional>
#include <memory>
#include <vector>

namespace plugintest {

// What a condition form finds around it in these tests: a client
// configuration whose server is the local address 127.0.0.1 (the report
// server object is then created in this process, no socket is opened), no
// class registry file, and message boxes answered by script.
struct FormSurroundings
{
    FormSurroundings()
        : registry("HALVEX_REGISTRY",
                   install
                       .Write("registry.ini",
                              "[HKEY_LOCAL_MACHINE\\Software\\QVR\\Halvex]\nClientPath=" +
                                  install.Path() + "\n")
                       .c_str()),
          classes("HALVEX_CLASSES", (install / "no-classes.ini").c_str())
    {
        install.Write("HalvexC.ini",
                      "[Server Information]\nComputerName=127.0.0.1\nServerPort=211\n");
    }

    qvtest::TempFolder install;
    qvtest::ScopedEnv registry;
    qvtest::ScopedEnv classes;
    std::shared_ptr<qv::ScriptedDialogService> dialogs =
        std::make_shared<qv::ScriptedDialogService>();
    qv::ScopedDialogService scopedDialogs{dialogs};
};

// The report server object, registered in this process for the life of the
// object; without it the form cannot open its server ("E;000006").
struct LocalReportServer
{
    LocalReportServer()
    {
        qv::RegisterOleClass(kProgId, [object = object] { return qv::DispatchPtr(object); });
    }
    ~LocalReportServer() { qv::UnregisterOleClass(kProgId); }

    static constexpr const char* kProgId = "ReportCounterS.dmReportCounter";
    std::shared_ptr<testhost::RecordingObject> object =
        std::make_shared<testhost::RecordingObject>("dmReportCounter");
};

// The codes a controller fired, in order.
struct EventLog
{
    std::vector<int> codes;
    qv::TDLLEvent Handler()
    {
        return [this](int code, qv::TDLLBaseController*) { codes.push_back(code); };
    }
};

// Runs the posted calls (a form's close request, its release) until done()
// holds, for a bounded number of rounds.
inline bool ProcessEventsUntil(const std::function<bool()>& done)
{
    for (int round = 0; round < 20 && !done(); ++round) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
    return done();
}

// The host's parameter array [user, company, company database, host window,
// host value].
inline qv::Variant HostParams()
{
    return qv::Variant::ArrayOf({"U01", "C01", "DB01", 0, "host value"});
}

} // namespace plugintest
