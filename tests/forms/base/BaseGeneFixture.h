#pragma once

// An installation around a condition form: the registry and client
// configuration naming the application server, the server's own
// configuration and class registry (so that the report server can be
// created in this process), the host's recording Manager, and a dialog
// service that answers every message box.
#include "forms/base/BaseGene.h"
#include "platform/vcl/DialogService.h"

#include "tests/support/FakeHost.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempFolder.h"

#include <QCoreApplication>

#include <memory>
#include <optional>

namespace formtest {

// A form of program "INSP12" (its component name must share the program's
// first three letters) that names the report server on its connection.
class TfrmInsTest : public qv::TfrmBaseGene
{
public:
    TfrmInsTest() : TfrmBaseGene(nullptr)
    {
        SetName(QStringLiteral("frmInsTest"));
        ModuleFileName = QStringLiteral("/opt/halvex/lib/INSP12C.so");
    }

    std::string ServerName = "ReportCounterS.dmReportCounter";
    int ConnectTimeoutMs = 2000;

    void ConfigureConnection(qv::TSocketConnection& connection) override
    {
        connection.ServerName = ServerName;
        connection.ConnectTimeoutMs = ConnectTimeoutMs;
    }
};

struct Installation
{
    explicit Installation(const std::string& computerName = "127.0.0.1", int port = 211)
    {
        dir.Write("registry.ini", "[HKEY_LOCAL_MACHINE\\Software\\QVR\\Halvex]\nClientPath=" + dir.Path() +
                                      "\nServerPath=" + dir.Path() + "\n");
        dir.Write("HalvexC.ini", "[Server Information]\nComputerName=" + computerName +
                                     "\nServerPort=" + std::to_string(port) + "\n");
        registry.emplace("HALVEX_REGISTRY", (dir / "registry.ini").c_str());
        serverIni.emplace("HALVEX_SERVER_INI",
                          dir.Write("ReportServer.ini", "[ReportServer]\nDatabase=" + (dir / "reports.db") + "\n")
                              .c_str());
        classes.emplace("HALVEX_CLASSES", dir.Write("classes.ini", "[ReportCounterS.dmReportCounter]\nLibrary=" +
                                                                       std::string(REPORTCOUNTERS_PATH) + "\n")
                                              .c_str());
    }

    qvtest::TempFolder dir;
    std::optional<qvtest::ScopedEnv> registry, serverIni, classes;
};

inline qv::Variant HostParams(bool withHostValue = true)
{
    qv::Variant p = qv::Variant::ArrayOf({"U01", "C01", "DB01", 0});
    if (withHostValue) {
        p.RedimHigh(4);
        p[4] = qv::Variant("host value");
    }
    return p;
}

// Runs posted requests (a posted close) and deferred deletions.
inline void ProcessPosted()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// The texts of the message boxes shown so far.
inline QStringList ShownTexts(const qv::ScriptedDialogService& dialogs)
{
    QStringList texts;
    for (const auto& record : dialogs.Shown())
        texts << record.Message.Text;
    return texts;
}

} // namespace formtest
