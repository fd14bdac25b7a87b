// The daemon as a process: killed while clients save, stopped by a signal,
// and driven by the administrator's command.
#include "server/SqliteReportStore.h"

#include "platform/core/SocketConnection.h"

#include "tests/server/ChildProcess.h"

#include <atomic>
#include <cstdlib>
#include <set>

using qv::Variant;
using servertest::ChildProcess;

namespace {

qv::TSocketConnection* Connect(qv::TSocketConnection& c, int port)
{
    c.Address = "127.0.0.1";
    c.Port = port;
    c.ServerName = "ReportCounterS.dmReportCounter";
    c.Open();
    return &c;
}

Variant Scheme(const std::string& name, const std::string& user)
{
    return Variant::ArrayOf({name, user, "20261212", "INSP12", "sp01.Value", "A01", false});
}

int CrashLoops()
{
    const char* loops = std::getenv("HALVEX_CRASH_LOOPS");
    return loops && *loops ? std::atoi(loops) : 20;
}

} // namespace

// However often the daemon is killed while clients save, a scheme it
// acknowledged is in the database afterwards.
TEST(Daemon, SigkillWhileSavingLosesNoAcknowledgedScheme)
{
    servertest::TempDir dir;
    const std::string db = dir.File("reports.db");
    constexpr int kClients = 4;
    std::set<std::string> acknowledged[kClients];
    for (int loop = 0; loop < CrashLoops(); ++loop) {
        ChildProcess daemon({REPORTCOUNTERD_PATH, "--port", "0", "--db", db});
        const int port = daemon.ListeningPort();
        ASSERT_GT(port, 0) << daemon.Output();
        std::atomic<int> saved{0};
        std::vector<std::thread> clients;
        for (int c = 0; c < kClients; ++c)
            clients.emplace_back([&, c] {
                try {
                    qv::TSocketConnection connection;
                    Connect(connection, port);
                    for (int i = 0;; ++i) {
                        const std::string name = "L" + std::to_string(loop) + "-" + std::to_string(i);
                        const Variant answer =
                            connection.AppServer()->Call("InsertConTable", {Scheme(name, "U" + std::to_string(c))});
                        if (answer.ToString().empty()) {
                            acknowledged[c].insert(name);
                            ++saved;
                        }
                    }
                } catch (const qv::ESocketError&) {
                    // The daemon is gone; what it acknowledged is checked below.
                }
            });
        // Vary the moment of death from one round to the next.
        ASSERT_TRUE(servertest::WaitFor([&] { return saved >= 4 + (loop % 5) * 7; }));
        daemon.Signal(SIGKILL);
        EXPECT_EQ(daemon.Wait(), 128 + SIGKILL);
        for (auto& t : clients)
            t.join();

        halvex::server::SqliteReportStore store({db});
        for (int c = 0; c < kClients; ++c) {
            std::set<std::string> stored;
            for (const auto& s : store.LoadSchemes("U" + std::to_string(c), "INSP12"))
                stored.insert(s.Name);
            for (const std::string& name : acknowledged[c])
                ASSERT_TRUE(stored.count(name)) << "round " << loop << ": scheme " << name << " of client " << c
                                                << " was acknowledged but is lost";
        }
    }
}

TEST(Daemon, SigtermClosesConnectionsAndKeepsWhatWasSaved)
{
    servertest::TempDir dir;
    const std::string db = dir.File("sub/reports.db"); // the folder is created too
    ChildProcess daemon({REPORTCOUNTERD_PATH, "--port", "0", "--db", db});
    const int port = daemon.ListeningPort();
    ASSERT_GT(port, 0) << daemon.Output();
    qv::TSocketConnection connection;
    Connect(connection, port);
    ASSERT_EQ(connection.AppServer()->Call("InsertConTable", {Scheme("终", "DS")}).ToString(), "");

    daemon.Signal(SIGTERM);
    EXPECT_EQ(daemon.Wait(), 0) << daemon.Output();
    const std::string log = daemon.Output();
    EXPECT_NE(log.find("received SIGTERM"), std::string::npos) << log;
    EXPECT_NE(log.find("connection 1: server shutting down"), std::string::npos) << log;
    EXPECT_NE(log.find("stopped"), std::string::npos) << log;
    EXPECT_THROW(connection.AppServer()->Call("SQLType"), qv::ESocketError);
    EXPECT_EQ(halvex::server::SqliteReportStore({db}).LoadSchemes("DS", "INSP12").size(), 1u);
}

TEST(Daemon, RefusesBadFlagsAndUnusableDatabases)
{
    servertest::TempDir dir;
    ChildProcess badFlag({REPORTCOUNTERD_PATH, "--port", "70000"});
    EXPECT_EQ(badFlag.Wait(), 2);
    EXPECT_NE(badFlag.Output().find("--port needs a number from 0 to 65535"), std::string::npos);

    dir.Write("not-a-db", std::string(4096, 'x'));
    ChildProcess badDb({REPORTCOUNTERD_PATH, "--port", "0", "--db", dir.File("not-a-db")});
    EXPECT_EQ(badDb.Wait(), 1);
    EXPECT_NE(badDb.Output().find("fatal"), std::string::npos) << badDb.Output();
}

TEST(Daemon, TakesItsPortFromTheReportServerSection)
{
    servertest::TempDir dir;
    const std::string database = "Database=" + dir.File("reports.db") + "\n";
    // Port 0 lets the system choose; port 1 is the password-control service's.
    const std::string config =
        dir.Write("HalvexS.ini", "[ReportServer]\nPort=0\n" + database + "[DBPasswordCtrl]\nServerPort=1\n");
    ChildProcess daemon({REPORTCOUNTERD_PATH, "--config", config});
    const int port = daemon.ListeningPort();
    EXPECT_GT(port, 1) << daemon.Output();
    EXPECT_NE(port, 211) << daemon.Output();
    daemon.Signal(SIGTERM);
    EXPECT_EQ(daemon.Wait(), 0) << daemon.Output();

    const std::string bad = dir.Write("bad.ini", "[ReportServer]\nPort=70000\n" + database);
    ChildProcess badPort({REPORTCOUNTERD_PATH, "--config", bad});
    ASSERT_TRUE(servertest::WaitFor([&] { return badPort.Output().find("needs a number") != std::string::npos; }))
        << badPort.Output();
    EXPECT_EQ(badPort.Wait(), 2);
    EXPECT_NE(badPort.Output().find("Port in [ReportServer] of " + bad + " needs a number from 0 to 65535, not 70000"),
              std::string::npos)
        << badPort.Output();
}

TEST(Daemon, HalvexctlCallsAMethodAndListsSchemes)
{
    servertest::TempDir dir;
    ChildProcess daemon({REPORTCOUNTERD_PATH, "--port", "0", "--db", dir.File("reports.db")});
    const int port = daemon.ListeningPort();
    const std::string where = "127.0.0.1:" + std::to_string(port);

    ChildProcess save({HALVEXCTL_PATH, "server", "call", where, "InsertConTable",
                       R"([["方案一","DS","20261212","INSP12","sp01.Value","A\r\nB",false]])"});
    EXPECT_EQ(save.Wait(), 0);
    EXPECT_EQ(save.Output(), "\"\"\n[[\"方案一\",\"DS\",\"20261212\",\"INSP12\",\"sp01.Value\",\"A\\r\\nB\",false]]\n");

    ChildProcess list({HALVEXCTL_PATH, "server", "schemes", where, "DS", "INSP12"});
    EXPECT_EQ(list.Wait(), 0);
    EXPECT_EQ(list.Output(), "{\"NCONDITION\":\"方案一\",\"CREATOR\":\"DS\",\"PROGRAMME\":\"INSP12\","
                             "\"SCONDITION\":\"sp01.Value\",\"VCONDITION\":\"A\\r\\nB\",\"CREATE_DATE\":\"20261212\"}\n");

    ChildProcess raise({HALVEXCTL_PATH, "server", "call", where, "GetPower", "[1]"});
    EXPECT_EQ(raise.Wait(), 1);
    EXPECT_NE(raise.Output().find("GetPower expects an array"), std::string::npos) << raise.Output();

    ChildProcess badArgs({HALVEXCTL_PATH, "server", "call", where, "SQLType", "{}"});
    EXPECT_EQ(badArgs.Wait(), 2);
}
