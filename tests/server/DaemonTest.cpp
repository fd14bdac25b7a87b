// The daemon as a process: killed while clients save, stopped by a signal,
// and driven by the administrator's command.
#include "server/ClientAuthentication.h"
#include "server/SqliteReportStore.h"

#include "platform/core/SocketConnection.h"
#include "platform/core/WireFrames.h"

#include "server/JobRequest.h"

#include "tests/server/ChildProcess.h"
#include "tests/server/CompanyFixture.h"
#include "tests/server/ServerTestSupport.h"
#include "tests/support/ScopedEnv.h"

#include <sqlite3.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

using qv::Variant;
using servertest::ChildProcess;

namespace {

// Fills in the address, port and server name, opens the connection, and returns the same object so
// a caller can chain AppServer() onto it.
qv::TSocketConnection* Connect(qv::TSocketConnection& c, int port)
{
    c.Address = "127.0.0.1";
    c.Port = port;
    c.ServerName = "ReportCounterS.dmReportCounter";
    c.Open();
    return &c;
}

// The seven elements come back from halvexctl as NCONDITION, CREATOR, CREATE_DATE, PROGRAMME,
// SCONDITION and VCONDITION, in the order name, user, date, program, condition, value. The
// trailing false is passed through as it stands.
Variant Scheme(const std::string& name, const std::string& user)
{
    return Variant::ArrayOf({name, user, "20261212", "INSP12", "sp01.Value", "A01", false});
}

// A company database with two users who sign in with a password.
std::string MakeUsers(const servertest::TempDir& dir)
{
    const std::string path = dir.File("erp.db");
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    // QVRMA holds the two user codes, DS and MK. QVRPW holds a HashPassword hash for each, so
    // "ds-pass" and "mk-pass" are the passwords a client must send for those users.
    const std::string sql =
        "CREATE TABLE QVRMA (MA001 TEXT PRIMARY KEY, MA002 TEXT, MA006 TEXT, MA007 TEXT);"
        "INSERT INTO QVRMA VALUES ('DS', '丁山', '01', 'Y'), ('MK', '马可', '01', 'Y');"
        "CREATE TABLE QVRPW (PW001 TEXT PRIMARY KEY, PW002 TEXT);"
        "INSERT INTO QVRPW VALUES ('DS', '" +
        halvex::server::HashPassword("ds-pass") + "'), ('MK', '" +
        halvex::server::HashPassword("mk-pass") + "');";
    // Return codes of open and exec are not looked at. The tests that sign in against this file
    // are where a setup problem would show.
    sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return path;
}

// A TCP connection to the daemon that sends only what it is told to.
int RawConnect(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    timeval timeout{10, 0};
    // A ten-second receive timeout keeps ClosedByServer and the welcome read from blocking
    // forever. When it expires, recv returns -1 with EAGAIN.
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Throws on failure so the test stops at the connect instead of sending on an unconnected
    // socket.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        throw std::runtime_error("connect failed");
    return fd;
}

bool SendAll(int fd, const std::string& bytes)
{
    // MSG_NOSIGNAL turns a send to a closed peer into an EPIPE result instead of a SIGPIPE that
    // would end the test process. A partial send counts as failure and is not retried.
    return ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
           static_cast<ssize_t>(bytes.size());
}

// Whether the server closes the connection (after a fault, perhaps) in time.
bool ClosedByServer(int fd)
{
    char buffer[4096];
    for (;;) {
        // Any bytes the server still sends are read and dropped. Only the end of the stream
        // decides the answer.
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        // An orderly close (0) or a reset both count as the server closing.
        if (n == 0 || (n < 0 && errno == ECONNRESET))
            return true;
        // Any other error, including the receive timeout set in RawConnect, means the server kept
        // the connection open too long.
        if (n < 0)
            return false;
    }
}

long long ResidentKb(pid_t pid)
{
    // Reads the kernel's status file for the process. A line such as "VmRSS:   51234 kB" yields
    // 51234, because stoll skips the spaces after "VmRSS:" and stops at " kB".
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stoll(line.substr(6));
    // -1 when the process is gone or the file has no VmRSS line.
    return -1;
}

// Rounds of the kill tests: a few by default, many from scripts/crash-loop.sh.
int CrashLoops(int fallback = 20)
{
    const char* loops = std::getenv("HALVEX_CRASH_LOOPS");
    // An unset or empty variable gives the fallback. A value that is not a number makes atoi
    // return 0, so the loops run no rounds.
    return loops && *loops ? std::atoi(loops) : fallback;
}

// A job of the crashing test program; its extension name says what its run
// does.
std::string AddCrashJob(halvex::server::SqliteReportStore& store, const std::string& action,
                        const std::string& program = "CRASH1")
{
    Variant r = servertest::SampleRequest();
    // Element [0][1] names the program to load, and [0][14] carries the action that the crashing
    // program reads.
    r[0][1] = program;
    r[0][10] = 0;
    r[0][14] = action;
    // CheckJobRequest turns the request into what AddJob stores. AddJob returns the new job's id.
    return store.AddJob(halvex::server::CheckJobRequest(r), false);
}

std::string Folder(const char* file)
{
    // The folder holding a built library, used as a WorkDLLPath entry so the daemon can find that
    // library by its program code.
    return std::filesystem::path(file).parent_path().string();
}

// True for an empty list. Otherwise true only when each job is done or failed.
bool Ended(halvex::server::SqliteReportStore& store, const std::vector<std::string>& jobs)
{
    for (const std::string& id : jobs) {
        // Indexing [0] assumes each id names a job that exists.
        const std::string state = store.ListJobs(&id)[0].State;
        if (state != "done" && state != "failed")
            return false;
    }
    return true;
}

} // namespace

// However often the daemon is killed while clients save, a scheme it
// acknowledged is in the database afterwards.
TEST(Daemon, SigkillWhileSavingLosesNoAcknowledgedScheme)
{
    servertest::TempDir dir;
    // One database file serves every round, so schemes from all earlier rounds stay in it. Each
    // round checks everything acknowledged so far, not only its own saves.
    const std::string db = dir.File("reports.db");
    constexpr int kClients = 4;
    // Each set is written only by its own client thread and read after the join, so no lock guards
    // it.
    std::set<std::string> acknowledged[kClients];
    for (int loop = 0; loop < CrashLoops(); ++loop) {
        // Port 0 lets the system choose. ListeningPort gives the port the daemon actually took,
        // and the assert shows the daemon's output when there is none.
        ChildProcess daemon({REPORTCOUNTERD_PATH, "--port", "0", "--db", db});
        const int port = daemon.ListeningPort();
        ASSERT_GT(port, 0) << daemon.Output();
        // Counts acknowledgements across all client threads; the wait below reads it.
        std::atomic<int> saved{0};
        std::vector<std::thread> clients;
        for (int c = 0; c < kClients; ++c)
            clients.emplace_back([&, c] {
                try {
                    qv::TSocketConnection connection;
                    Connect(connection, port);
                    // Saves without end. Only the ESocketError thrown after the kill stops a
                    // client.
                    for (int i = 0;; ++i) {
                        // Names such as "L3-17" are unique within one client. The clients are told
                        // apart by their users, U0 to U3.
                        const std::string name = "L" + std::to_string(loop) + "-" + std::to_string(i);
                        const Variant answer =
                            connection.AppServer()->Call("InsertConTable", {Scheme(name, "U" + std::to_string(c))});
                        // An empty answer is the acknowledgement. A scheme whose answer never
                        // arrived may or may not be stored, and it is not checked.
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
        // The kill comes after at least 4, 11, 18, 25 or 32 acknowledged saves, cycling every five
        // rounds: for round 7, 4 + (7 % 5) * 7 = 18.
        daemon.Signal(SIGKILL);
        // Wait reports death by a signal as 128 plus its number.
        EXPECT_EQ(daemon.Wait(), 128 + SIGKILL);
        // The threads end on their own once their next call fails against the dead daemon.
        for (auto& t : clients)
            t.join();

        // A fresh store on the same file sees only what the killed daemon got into the database.
        halvex::server::SqliteReportStore store({db});
        for (int c = 0; c < kClients; ++c) {
            std::set<std::string> stored;
            for (const auto& s : store.LoadSchemes("U" + std::to_string(c), "INSP12"))
                stored.insert(s.Name);
            // Every acknowledged name must be stored; extra stored names that were never
            // acknowledged are allowed.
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
    // The empty answer means the scheme was saved before the signal.
    ASSERT_EQ(connection.AppServer()->Call("InsertConTable", {Scheme("终", "DS")}).ToString(), "");

    // SIGTERM asks for an orderly stop, unlike the SIGKILL above: exit status 0 and log lines for
    // the signal, each open connection and the end.
    daemon.Signal(SIGTERM);
    EXPECT_EQ(daemon.Wait(), 0) << daemon.Output();
    const std::string log = daemon.Output();
    EXPECT_NE(log.find("received SIGTERM"), std::string::npos) << log;
    // The one client opened is the daemon's first connection, hence "connection 1".
    EXPECT_NE(log.find("connection 1: server shutting down"), std::string::npos) << log;
    EXPECT_NE(log.find("stopped"), std::string::npos) << log;
    // The connection the daemon closed on shutdown now fails on its next call.
    EXPECT_THROW(connection.AppServer()->Call("SQLType"), qv::ESocketError);
    // The saved scheme survives the shutdown: exactly one for DS.
    EXPECT_EQ(halvex::server::SqliteReportStore({db}).LoadSchemes("DS", "INSP12").size(), 1u);
}

TEST(Daemon, RefusesBadFlagsAndUnusableDatabases)
{
    servertest::TempDir dir;
    // 70000 is over the largest port, 65535. Bad flags end with status 2.
    ChildProcess badFlag({REPORTCOUNTERD_PATH, "--port", "70000"});
    EXPECT_EQ(badFlag.Wait(), 2);
    EXPECT_NE(badFlag.Output().find("--port needs a number from 0 to 65535"), std::string::npos);

    // A file of 4096 'x' bytes is not an SQLite database, so the daemon fails at start with status
    // 1 and a fatal line.
    dir.Write("not-a-db", std::string(4096, 'x'));
    ChildProcess badDb({REPORTCOUNTERD_PATH, "--port", "0", "--db", dir.File("not-a-db")});
    EXPECT_EQ(badDb.Wait(), 1);
    EXPECT_NE(badDb.Output().find("fatal"), std::string::npos) << badDb.Output();

    // Listening on every address is refused at start, with status 1, without TLS and signed-in
    // users.
    ChildProcess open({REPORTCOUNTERD_PATH, "--port", "0", "--listen", "0.0.0.0", "--db", dir.File("r.db")});
    EXPECT_EQ(open.Wait(), 1);
    EXPECT_NE(open.Output().find("Listening on 0.0.0.0 needs TLS and signed-in users"), std::string::npos)
        << open.Output();
}

TEST(Daemon, TakesItsPortFromTheReportServerSection)
{
    servertest::TempDir dir;
    // The same Database line goes into both configuration files below.
    const std::string database = "Database=" + dir.File("reports.db") + "\n";
    // Port 0 lets the system choose; port 1 is the password-control service's.
    const std::string config =
        dir.Write("HalvexS.ini", "[ReportServer]\nPort=0\n" + database + "[DBPasswordCtrl]\nServerPort=1\n");
    ChildProcess daemon({REPORTCOUNTERD_PATH, "--config", config});
    const int port = daemon.ListeningPort();
    // A port above 1 shows that ServerPort in [DBPasswordCtrl] was not taken for the report
    // server.
    EXPECT_GT(port, 1) << daemon.Output();
    EXPECT_NE(port, 211) << daemon.Output();
    daemon.Signal(SIGTERM);
    EXPECT_EQ(daemon.Wait(), 0) << daemon.Output();

    // Same check as the --port flag, but read from the file.
    const std::string bad = dir.Write("bad.ini", "[ReportServer]\nPort=70000\n" + database);
    ChildProcess badPort({REPORTCOUNTERD_PATH, "--config", bad});
    ASSERT_TRUE(servertest::WaitFor([&] { return badPort.Output().find("needs a number") != std::string::npos; }))
        << badPort.Output();
    EXPECT_EQ(badPort.Wait(), 2);
    // The message names the configuration file and the rejected value.
    EXPECT_NE(badPort.Output().find("Port in [ReportServer] of " + bad + " needs a number from 0 to 65535, not 70000"),
              std::string::npos)
        << badPort.Output();
}

TEST(Daemon, HalvexctlCallsAMethodAndListsSchemes)
{
    servertest::TempDir dir;
    ChildProcess daemon({REPORTCOUNTERD_PATH, "--port", "0", "--db", dir.File("reports.db")});
    const int port = daemon.ListeningPort();
    // halvexctl takes the daemon as "host:port".
    const std::string where = "127.0.0.1:" + std::to_string(port);

    // The arguments are a JSON array holding the scheme's array. In the raw string, \r\n is a JSON
    // escape, so the value sent is A, carriage return, line feed, B.
    ChildProcess save({HALVEXCTL_PATH, "server", "call", where, "InsertConTable",
                       R"([["方案一","DS","20261212","INSP12","sp01.Value","A\r\nB",false]])"});
    EXPECT_EQ(save.Wait(), 0);
    // Two lines come out: the answer, an empty string, then the argument array as printed back.
    EXPECT_EQ(save.Output(), "\"\"\n[[\"方案一\",\"DS\",\"20261212\",\"INSP12\",\"sp01.Value\",\"A\\r\\nB\",false]]\n");

    // Lists the schemes of user DS for program INSP12, one JSON object per line.
    ChildProcess list({HALVEXCTL_PATH, "server", "schemes", where, "DS", "INSP12"});
    EXPECT_EQ(list.Wait(), 0);
    EXPECT_EQ(list.Output(), "{\"NCONDITION\":\"方案一\",\"CREATOR\":\"DS\",\"PROGRAMME\":\"INSP12\","
                             "\"SCONDITION\":\"sp01.Value\",\"VCONDITION\":\"A\\r\\nB\",\"CREATE_DATE\":\"20261212\"}\n");

    ChildProcess raise({HALVEXCTL_PATH, "server", "call", where, "GetPower", "[1]"});
    // A method that raises on the server makes halvexctl exit with 1 and print the server's
    // message.
    EXPECT_EQ(raise.Wait(), 1);
    EXPECT_NE(raise.Output().find("GetPower expects an array"), std::string::npos) << raise.Output();

    ChildProcess badArgs({HALVEXCTL_PATH, "server", "call", where, "SQLType", "{}"});
    // "{}" is not an argument array, so halvexctl refuses it as a usage error with status 2.
    EXPECT_EQ(badArgs.Wait(), 2);
}

// However often the daemon is killed while its runner produces reports,
// every job ends done exactly once with its outputs whole, and a second
// daemon on the same database never runs a job that the first one runs.
TEST(Daemon, SigkillWhileJobsRunEndsEveryJobDoneOnceWithWholeOutputs)
{
    servertest::TempDir dir;
    const std::string db = dir.File("reports.db");
    // A company database from the shared fixture, passed 400.
    servertest::MakeCompanyDatabase(dir, 400);
    // The daemon is killed here, not its runs: however often a run is cut
    // short, it is taken up again.
    const std::string config =
        dir.Write("HalvexS.ini",
                  "[ReportServer]\nDatabase=reports.db\nOutput=out\nPort=0\nMaxAttempts=1000\n"
                  "[Databases]\nQVDB=erp.db\n"
                  "[WorkDLLPath]\nPath1=" +
                      std::filesystem::path(INSP12S_PATH).parent_path().string() + "\n");
    // Enough jobs that every round finds some to kill.
    const int kJobs = std::max(8, CrashLoops(6) * 4);
    std::vector<std::string> jobs;
    {
        halvex::server::SqliteReportStore store({db});
        // A scheme saved before the jobs, checked at the end to show the kills leave schemes
        // alone.
        store.SaveScheme({"保留", "DS", "INSP12", "sp01.Value", "A", "20261212"}, false);
        for (int i = 0; i < kJobs; ++i) {
            Variant r = servertest::SampleRequest();
            r[0][10] = 0;
            r[0][13] = 3; // PDF and web page
            r[2][1] = Variant::ArrayOf({"\x04", "", ""});
            r[2][2] = Variant::ArrayOf({"\x04", "", ""});
            jobs.push_back(store.AddJob(halvex::server::CheckJobRequest(r), false));
        }
    }
    // Opens a new store on each call, so each count reads what is in the file now.
    const auto doneCount = [&] {
        int done = 0;
        halvex::server::SqliteReportStore store({db});
        for (const auto& job : store.ListJobs())
            done += job.State == "done";
        return done;
    };
    const std::vector<std::string> daemonArgs{
        REPORTCOUNTERD_PATH, "--config", config, "--runners", "2", "--lease", "1", "--poll", "20"};
    // Stops early once every job is done; otherwise it kills CrashLoops(6) daemons in a row.
    for (int loop = 0; loop < CrashLoops(6) && doneCount() < kJobs; ++loop) {
        ChildProcess daemon(daemonArgs);
        ASSERT_GT(daemon.ListeningPort(), 0) << daemon.Output();
        // Die at a different moment of a run each round.
        std::this_thread::sleep_for(std::chrono::milliseconds(150 + (loop % 7) * 90));
        daemon.Signal(SIGKILL);
        EXPECT_EQ(daemon.Wait(), 128 + SIGKILL);
    }
    {
        // Two daemons on one database finish what is left.
        ChildProcess first(daemonArgs);
        // Both daemons share the database and the output folder; each job must still end done
        // exactly once.
        ChildProcess second(daemonArgs);
        ASSERT_GT(first.ListeningPort(), 0) << first.Output();
        ASSERT_GT(second.ListeningPort(), 0) << second.Output();
        // Up to 120 seconds for the jobs left over from the killed rounds.
        ASSERT_TRUE(
            servertest::WaitFor([&] { return doneCount() == kJobs; }, std::chrono::seconds(120)))
            << first.Output() << second.Output();
        first.Signal(SIGTERM);
        second.Signal(SIGTERM);
        EXPECT_EQ(first.Wait(), 0) << first.Output();
        EXPECT_EQ(second.Wait(), 0) << second.Output();
    }

    halvex::server::SqliteReportStore store({db});
    EXPECT_EQ(store.LoadSchemes("DS", "INSP12").size(), 1u) << "the scheme is kept";
    for (const std::string& id : jobs) {
        SCOPED_TRACE(id);
        // Each start of a job is one run. Kills leave abandoned runs, and only one may be done.
        const auto runs = store.RunsOf(id);
        int done = 0;
        for (const auto& run : runs) {
            done += run.State == "done";
            EXPECT_TRUE(run.State == "done" || run.State == "abandoned")
                << run.State << ": " << run.Error;
        }
        EXPECT_EQ(done, 1);
        // The output name is "INSP12", the job id, the id's first 8 characters and "0001". For an
        // id 20261212093000 that gives INSP1220261212093000202612120001.
        const std::string key = "INSP12" + id + id.substr(0, 8) + "0001";
        const std::string folder = dir.File("out/" + id);
        // Only the three outputs, or names starting with a dot, may lie in the job's folder.
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            const std::string name = entry.path().filename().string();
            EXPECT_TRUE(name == key + ".pdf" || name == key + ".html" || name == key + ".csv" ||
                        name.front() == '.')
                << name;
        }
        // Finding X0399 here, in the page and in the rows is what the test takes as an output
        // written to its end, not cut off by a kill.
        EXPECT_NE(servertest::PdfText(folder + "/" + key + ".pdf").find("X0399"), std::string::npos)
            << "the PDF is whole";
        std::ifstream html(folder + "/" + key + ".html");
        const std::string page((std::istreambuf_iterator<char>(html)), {});
        EXPECT_NE(page.find("X0399"), std::string::npos);
        // The last 15 characters are the closing tags and a line feed. substr would throw on a
        // page shorter than that.
        EXPECT_EQ(page.substr(page.size() - 15), "</body></html>\n") << "the web page is whole";
        std::ifstream csv(folder + "/" + key + ".csv");
        const std::string rows((std::istreambuf_iterator<char>(csv)), {});
        EXPECT_NE(rows.find("X0399"), std::string::npos) << "the rows are whole";
    }
    sqlite3* raw = nullptr;
    sqlite3_open(db.c_str(), &raw);
    std::string integrity;
    // Each row's first column is appended to the string. A sound database returns the single row
    // "ok".
    sqlite3_exec(
        raw, "PRAGMA integrity_check",
        [](void* out, int, char** values, char**) {
            *static_cast<std::string*>(out) += values[0];
            return 0;
        },
        &integrity, nullptr);
    sqlite3_close(raw);
    EXPECT_EQ(integrity, "ok");
}

TEST(Daemon, HalvexctlListsShowsCancelsAndRerunsJobs)
{
    servertest::TempDir dir;
    const std::string db = dir.File("reports.db");
    std::string first, second;
    {
        halvex::server::SqliteReportStore store({db});
        // A one-time job. The periodic one below is built by SampleRequest(true).
        first = store.AddJob(halvex::server::CheckJobRequest(servertest::SampleRequest()), false);
        qv::Variant periodic = servertest::SampleRequest(true);
        // [0][12] holds the notification rule, which "jobs show" later gives back as notifyRule
        // "changed".
        periodic[0][12] = R"(<?xml version="1.0" encoding="GB2312"?><Root Rule="changed">)"
                          R"(<R1 ID="DS" Name="" Msg="YNN"/></Root>)";
        second = store.AddJob(halvex::server::CheckJobRequest(periodic), false);
    }
    // No runners, so no job runs and the states stay as they were added.
    ChildProcess daemon({REPORTCOUNTERD_PATH, "--port", "0", "--db", db, "--runners", "0"});
    const std::string server = "127.0.0.1:" + std::to_string(daemon.ListeningPort());

    // Runs halvexctl with the given arguments and returns its exit status and output.
    const auto run = [](std::vector<std::string> args) {
        args.insert(args.begin(), HALVEXCTL_PATH);
        ChildProcess p(args);
        const int status = p.Wait();
        return std::make_pair(status, p.Output());
    };
    const auto [listed, lines] = run({"jobs", "list", "--server", server});
    EXPECT_EQ(listed, 0) << lines;
    EXPECT_NE(lines.find("{\"job\":\"" + first + "\""), std::string::npos) << lines;
    // The one-time job is listed as due, the periodic one as periodic.
    EXPECT_NE(lines.find("\"state\":\"due\""), std::string::npos) << lines;
    EXPECT_NE(lines.find("\"state\":\"periodic\""), std::string::npos) << lines;

    struct Case
    {
        std::vector<std::string> Args;
        int Status;
        std::string Says;
    };
    // The cases run in order and depend on one another. After the first cancel, a second cancel
    // through the database finds the job ended. Rerun is refused for the periodic job, which has
    // not ended, but accepted for the cancelled one. --server and --db reach the same jobs.
    const Case cases[] = {
        {{"jobs", "cancel", "--server", server, first}, 0, "cancelled " + first},
        {{"jobs", "cancel", "--db", db, first}, 1, "has ended already"},
        {{"jobs", "rerun", "--server", server, second}, 1, "has not ended yet"},
        {{"jobs", "rerun", "--db", db, first}, 0, "queued " + first + " again"},
        {{"jobs", "show", "--server", server, second}, 0, "\"notifyRule\":\"changed\""},
        {{"jobs", "show", "--server", server, "20000101000001"},
         1,
         "there is no job 20000101000001"},
        {{"jobs", "cancel", "--server", "127.0.0.1:0", first}, 2, "port must be a number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Says);
        const auto [status, output] = run(c.Args);
        EXPECT_EQ(status, c.Status) << output;
        EXPECT_NE(output.find(c.Says), std::string::npos) << output;
    }
    // After the rerun the job is queued again. Its history lists the cancel before the requeue,
    // each entry with an "at" field.
    const auto [shown, show] = run({"jobs", "show", "--db", db, first});
    EXPECT_EQ(shown, 0) << show;
    EXPECT_NE(show.find("\"state\":\"queued\""), std::string::npos) << show;
    EXPECT_NE(show.find("{\"at\":"), std::string::npos);
    EXPECT_LT(show.find("\"status\":\"cancelled\""), show.find("\"status\":\"queued again\""))
        << show;
    daemon.Signal(SIGTERM);
    EXPECT_EQ(daemon.Wait(), 0);
}

// Each report runs in a process of its own: one that crashes fails its own
// run with the signal, and the daemon goes on with the other jobs.
TEST(Daemon, AReportThatCrashesFailsItsRunAndTheDaemonGoesOn)
{
    // Under the address sanitizer the report's child would catch its own
    // SIGSEGV and exit with 1; here it must die by the signal, as it does in
    // a build without the sanitizer.
    const char* asan = std::getenv("ASAN_OPTIONS");
    // Appends handle_segv=0 with a colon only when options are already set: "detect_leaks=0"
    // becomes "detect_leaks=0:handle_segv=0", and an unset variable becomes "handle_segv=0".
    const std::string asanOptions = std::string(asan ? asan : "") + (asan && *asan ? ":" : "") +
                                    "handle_segv=0";
    // Set for this test's scope only; the daemon and its children inherit it.
    const qvtest::ScopedEnv dieBySignal("ASAN_OPTIONS", asanOptions.c_str());
    servertest::TempDir dir;
    const std::string db = dir.File("reports.db");
    servertest::MakeCompanyDatabase(dir);
    // Both program folders are listed, so the daemon can load CRASH1 and INSP12.
    const std::string config = dir.Write(
        "HalvexS.ini", "[ReportServer]\nDatabase=reports.db\nOutput=out\nPort=0\n"
                       "[Databases]\nQVDB=erp.db\n[WorkDLLPath]\nPath1=" +
                           Folder(CRASH1S_PATH) + "\nPath2=" + Folder(INSP12S_PATH) + "\n");
    const struct
    {
        const char* Action;
        const char* State;
        const char* Error;
    } cases[] = {
        {"segv", "failed", "The report program ended by signal 11 (Segmentation fault)"},
        {"abort", "failed", "The report program ended by signal 6 (Aborted)"},
        {"fail", "failed", "the test report failed on purpose"},
        {"ok", "done", ""},
    };
    // jobs[i] matches cases[i]; the inspection report is added after them, as the last job.
    halvex::server::SqliteReportStore store({db});
    std::vector<std::string> jobs;
    for (const auto& c : cases)
        jobs.push_back(AddCrashJob(store, c.Action));
    Variant inspection = servertest::SampleRequest();
    inspection[0][10] = 0;
    inspection[0][13] = 1;
    const std::string report = store.AddJob(halvex::server::CheckJobRequest(inspection), false);
    jobs.push_back(report);

    // The default number of runners, with a short poll.
    ChildProcess daemon({REPORTCOUNTERD_PATH, "--config", config, "--poll", "20"});
    const int port = daemon.ListeningPort();
    ASSERT_GT(port, 0) << daemon.Output();
    // Waits until all five jobs are done or failed, at most 60 seconds.
    ASSERT_TRUE(servertest::WaitFor([&] { return Ended(store, jobs); }, std::chrono::seconds(60)))
        << daemon.Output();
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].Action);
        EXPECT_EQ(store.ListJobs(&jobs[i])[0].State, cases[i].State);
        const auto runs = store.RunsOf(jobs[i]);
        // A crash ends the job at once, without a second run.
        ASSERT_EQ(runs.size(), 1u) << "a crashed run is not started again";
        // Position 0 means the error starts with the expected text. For "ok" the expected text is
        // empty, which is found at 0 in any error.
        EXPECT_EQ(runs[0].Error.find(cases[i].Error), 0u) << runs[0].Error;
    }
    const auto reportRuns = store.RunsOf(report);
    ASSERT_EQ(reportRuns.size(), 1u);
    EXPECT_EQ(reportRuns[0].State, "done") << reportRuns[0].Error;
    // Two outputs stored for the inspection report after the crashes.
    EXPECT_EQ(reportRuns[0].Outputs.size(), 2u) << "the report program still stores its outputs";

    qv::TSocketConnection connection;
    // An answer equal to kSqlType shows the daemon still answers after its reports crashed.
    EXPECT_EQ(Connect(connection, port)->AppServer()->Call("SQLType").ToInt(),
              halvex::server::SqliteReportStore::kSqlType)
        << "the daemon still serves";
    daemon.Signal(SIGTERM);
    EXPECT_EQ(daemon.Wait(), 0) << daemon.Output();
}

// A report that brings the daemon down each time it runs (here it kills the
// daemon; in life it may exhaust the memory) is started MaxAttempts times.
TEST(Daemon, AReportThatKillsTheDaemonIsGivenUpAfterItsAttempts)
{
    servertest::TempDir dir;
    const std::string db = dir.File("reports.db");
    // MaxAttempts=2: a job is started at most twice before it is given up.
    const std::string config = dir.Write(
        "HalvexS.ini", "[ReportServer]\nDatabase=reports.db\nOutput=out\nPort=0\nMaxAttempts=2\n"
                       "[WorkDLLPath]\nPath1=" +
                           Folder(CRASH1S_PATH) + "\n");
    halvex::server::SqliteReportStore store({db});
    // This job kills the process that started it, which brings the daemon down; the other job must
    // still finish.
    const std::string killer = AddCrashJob(store, "killrunner");
    const std::string other = AddCrashJob(store, "ok");

    int killed = 0;
    // At most five daemon starts, stopping once both jobs have ended.
    for (int start = 0; start < 5 && !Ended(store, {killer, other}); ++start) {
        ChildProcess daemon(
            {REPORTCOUNTERD_PATH, "--config", config, "--lease", "1", "--poll", "20"});
        ASSERT_GT(daemon.ListeningPort(), 0) << daemon.Output();
        // Whether the daemon has ended, without taking its status.
        const auto exited = [&] {
            siginfo_t info{};
            // WNOWAIT leaves the child unreaped, so daemon.Wait below can still take its status.
            return ::waitid(P_PID, static_cast<id_t>(daemon.Pid()), &info,
                            WEXITED | WNOHANG | WNOWAIT) == 0 &&
                   info.si_pid == daemon.Pid();
        };
        ASSERT_TRUE(servertest::WaitFor(
            [&] {
                return Ended(store, {killer, other}) || exited();
            },
            std::chrono::seconds(30)))
            << daemon.Output();
        // Only starts that ended by the kill are counted; a start that saw both jobs end is not.
        if (exited()) {
            EXPECT_EQ(daemon.Wait(), 128 + SIGKILL) << daemon.Output();
            ++killed;
        }
    }
    // One killed start per allowed attempt.
    EXPECT_EQ(killed, 2);
    EXPECT_EQ(store.ListJobs(&killer)[0].State, "failed");
    EXPECT_EQ(store.ListJobs(&other)[0].State, "done") << "the other job still runs";
    const auto runs = store.RunsOf(killer);
    // Two runs abandoned by the killed daemons, then a third that fails the job without running
    // it.
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[0].State, "abandoned");
    EXPECT_EQ(runs[1].State, "abandoned");
    EXPECT_EQ(runs[2].State, "failed");
    EXPECT_NE(runs[2].Error.find("started 2 times and never ended"), std::string::npos)
        << runs[2].Error;
}

// A client names programs by code only and reads outputs but stores none;
// the daemon loads report programs from its program folders only, and never
// from the reports' output folder.
TEST(Daemon, WireClientsNameNoLibraryAndStoreNoOutputs)
{
    namespace fs = std::filesystem;
    servertest::TempDir dir;
    const std::string db = dir.File("reports.db");
    fs::create_directories(dir.File("foreign"));
    // A folder under the output folder, listed below as a program folder.
    fs::create_directories(dir.File("out/planted"));
    // Copies of the crashing library, one outside every program folder and one inside the output
    // folder.
    fs::copy_file(CRASH1S_PATH, dir.File("foreign/FOREIGNS.so"));
    fs::copy_file(CRASH1S_PATH, dir.File("out/planted/PLANTEDS.so"));
    // The output folder wrongly listed among the program folders.
    const std::string config =
        dir.Write("HalvexS.ini", "[ReportServer]\nDatabase=reports.db\nOutput=out\nPort=0\n"
                                 "[WorkDLLPath]\nPath1=" +
                                     Folder(CRASH1S_PATH) + "\nPath2=out/planted\n");
    // Each copy that gets loaded appends its path to loaded.txt, so the file shows which libraries
    // the daemon loaded.
    const qvtest::ScopedEnv marker("HALVEX_TEST_LOAD_MARKER", dir.File("loaded.txt").c_str());
    ChildProcess daemon({REPORTCOUNTERD_PATH, "--config", config, "--poll", "20"});
    const int port = daemon.ListeningPort();
    ASSERT_GT(port, 0) << daemon.Output();
    qv::TSocketConnection connection;
    const qv::DispatchPtr server = Connect(connection, port)->AppServer();

    // An absolute path, a relative path, a path that climbs out of its folder, and an empty code.
    // Each must be refused as not a program code.
    for (const std::string& code : {dir.File("foreign/FOREIGN"), std::string("../foreign/FOREIGN"),
                                    std::string("CRASH1/../../foreign/FOREIGN"), std::string("")}) {
        SCOPED_TRACE(code);
        Variant r = servertest::SampleRequest();
        r[0][1] = code;
        r[0][10] = 1;
        // Refusal is the answer "ERROR", with the reason fetched by the ErrorDescript call.
        EXPECT_EQ(server->Call("Request", {r}).ToString(), "ERROR");
        EXPECT_NE(server->Call("ErrorDescript")
                      .ToString()
                      .find("sEnvSetting[1]: expected a program code"),
                  std::string::npos);
    }
    Variant planted = servertest::SampleRequest();
    planted[0][1] = "PLANTED";
    planted[0][10] = 1;
    // Accepted as a request, because PLANTED is a plain code; its run fails later because the
    // library lies in the output folder.
    const std::string plantedJob = server->Call("Request", {planted}).ToString();
    Variant ok = planted;
    ok[0][1] = "CRASH1";
    ok[0][14] = "ok";
    // A job of the known library, which must end done.
    const std::string okJob = server->Call("Request", {ok}).ToString();

    halvex::server::SqliteReportStore store({db});
    ASSERT_TRUE(servertest::WaitFor(
        [&] {
            return Ended(store, {plantedJob, okJob});
        },
        std::chrono::seconds(30)))
        << daemon.Output();
    EXPECT_EQ(store.ListJobs(&okJob)[0].State, "done");
    const auto runs = store.RunsOf(plantedJob);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_NE(runs[0].Error.find("lies in the reports' output folder"), std::string::npos)
        << runs[0].Error;

    // A wire client asking to store an output is refused, and no file appears.
    const std::string refusal =
        server
            ->Call("StoreOutput",
                   {okJob, "page.html", Variant::FromBytes("<script>x()</script>"), false, true})
            .ToString();
    EXPECT_NE(refusal.find("own report programs only"), std::string::npos) << refusal;
    EXPECT_FALSE(fs::exists(dir.File("out/" + okJob + "/page.html")));

    std::ifstream loadedFile(dir.File("loaded.txt"));
    std::vector<std::string> loaded;
    for (std::string line; std::getline(loadedFile, line);)
        loaded.push_back(line);
    // dladdr reports the path the library was loaded from. Comparing with the canonical path
    // assumes the program folder resolves to the same file. A single line means no copy of the
    // library was loaded.
    EXPECT_EQ(loaded, std::vector<std::string>{fs::canonical(CRASH1S_PATH).string()})
        << "only the known program was loaded";
    daemon.Signal(SIGTERM);
    EXPECT_EQ(daemon.Wait(), 0) << daemon.Output();
}

// On loopback too, every connection proves who it is: the daemon's own
// account (here root) administers it, another local account must sign in,
// and a signed-in user sees only its own jobs.
TEST(Daemon, OnLoopbackEveryConnectionProvesWhoItIs)
{
    // Starting a client as another account needs root.
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to run a client as another local account";
    servertest::TempDir dir;
    MakeUsers(dir);
    const std::string config = dir.Write(
        "HalvexS.ini", "[ReportServer]\nDatabase=reports.db\nPort=0\n[Databases]\nQVDB=erp.db\n");
    std::string mkJob;
    {
        halvex::server::SqliteReportStore store({dir.File("reports.db")});
        Variant request = servertest::SampleRequest();
        // The job belongs to MK; DS, signed in below, must not see it.
        request[0][5] = "MK";
        mkJob = store.AddJob(halvex::server::CheckJobRequest(request), false);
    }
    // No runners, so the job stays as added.
    ChildProcess daemon({REPORTCOUNTERD_PATH, "--config", config, "--runners", "0"});
    const std::string server = "127.0.0.1:" + std::to_string(daemon.ListeningPort());
    // The build folder must be readable by the other account.
    const auto run = [](std::vector<std::string> args, bool asNobody) {
        args.insert(args.begin(), HALVEXCTL_PATH);
        // Runs halvexctl under the other account, with the user and group ids given and no
        // supplementary groups.
        if (asNobody)
            args.insert(args.begin(),
                        {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
        ChildProcess p(args);
        const int status = p.Wait();
        return std::make_pair(status, p.Output());
    };
    // Run as this account, the same one as the daemon's, the listing works without a password and
    // includes MK's job.
    const auto [adminStatus, adminLines] = run({"jobs", "list", "--server", server}, false);
    EXPECT_EQ(adminStatus, 0) << adminLines;
    EXPECT_NE(adminLines.find(mkJob), std::string::npos) << adminLines;
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"jobs", "list", "--server", server},
             {"server", "call", server, "ReadOutput", "[\"" + mkJob + "\",\"r.pdf\",0]"}}) {
        const auto [status, output] = run(args, true);
        EXPECT_NE(status, 0) << output;
        EXPECT_NE(output.find("This report server needs the user's name and password"),
                  std::string::npos)
            << output;
        // The refusal must not leak MK's job id.
        EXPECT_EQ(output.find(mkJob + "\""), std::string::npos) << output;
    }

    // A password may go without TLS to this machine.
    qv::TSocketConnection ds;
    ds.User = "DS";
    ds.Password = "ds-pass";
    Connect(ds, std::stoi(server.substr(10)));
    const qv::DispatchPtr signedIn = ds.AppServer();
    // A 14-character answer is a new job id, so the signed-in user may submit.
    EXPECT_EQ(signedIn->Call("Request", {servertest::SampleRequest()}).ToString().size(), 14u);
    // DS sees one job, the one just submitted, and not MK's.
    EXPECT_EQ(signedIn->Call("UserJobLines", {"DS"}).ElementCount(), 1);
    // The listing of all jobs and storing an output are refused to a signed-in user.
    EXPECT_THROW(signedIn->Call("JobLines"), qv::EOleError);
    EXPECT_THROW(signedIn->Call("StoreOutput", {mkJob, "r.pdf", Variant::FromBytes("x")}),
                 qv::EOleError);
    daemon.Signal(SIGTERM);
    EXPECT_EQ(daemon.Wait(), 0) << daemon.Output();
}

// A frame's announced length reserves nothing: memory grows with the bytes
// that arrive, and a client that has not been welcomed may announce little.
TEST(Daemon, AnnouncedFramesTakeNoMemoryBeforeTheirBytesCome)
{
    servertest::TempDir dir;
    // One thread, so a call on the probe connection is handled only after the bytes sent before
    // it.
    ChildProcess daemon({REPORTCOUNTERD_PATH, "--port", "0", "--db", dir.File("reports.db"),
                         "--runners", "0", "--threads", "1"});
    const int port = daemon.ListeningPort();
    ASSERT_GT(port, 0) << daemon.Output();
    qv::TSocketConnection probe;
    Connect(probe, port);
    // A first call, so the baseline memory already includes a served connection.
    probe.AppServer()->Call("SQLType");
    const long long before = ResidentKb(daemon.Pid());

    constexpr int kSockets = 30;
    const std::string header("\x00\x00\x00\x01", 4); // 16 MiB announced
    std::vector<int> strangers, welcomed;
    for (int i = 0; i < kSockets; ++i) {
        // Strangers send a frame header without the opening hello.
        strangers.push_back(RawConnect(port));
        ASSERT_TRUE(SendAll(strangers.back(), header));
    }
    for (int i = 0; i < kSockets; ++i) {
        // The administrator's connection (this account), welcomed, then a
        // large frame begun.
        welcomed.push_back(RawConnect(port));
        // The hello names the wire version and the server, with an empty user and password.
        ASSERT_TRUE(SendAll(welcomed.back(),
                            qv::EncodeFrame(qv::HelloFrame{
                                qv::kWireVersion, "ReportCounterS.dmReportCounter", "", ""})));
        char welcome[64];
        // Waits for the welcome before beginning the large frame, so the daemon treats this
        // connection as welcomed.
        ASSERT_GT(::recv(welcomed.back(), welcome, sizeof welcome, 0), 0);
        // A frame begun but far from complete: 1000 bytes of the announced length.
        ASSERT_TRUE(SendAll(welcomed.back(), header + std::string(1000, 'x')));
    }
    for (const int fd : strangers)
        EXPECT_TRUE(ClosedByServer(fd)) << "a stranger announcing 16 MiB is closed";
    // A round trip through the one thread: the headers before it were read.
    probe.AppServer()->Call("SQLType");
    const long long after = ResidentKb(daemon.Pid());
    // If each of the 30 welcomed frames reserved its 16 MiB, growth would be near 480 MiB. The
    // limit is 30 * 1024 kB, that is 30 MiB.
    EXPECT_LT(after - before, 30 * 1024) << "grew from " << before << " kB to " << after << " kB";
    for (const int fd : strangers)
        ::close(fd);
    for (const int fd : welcomed)
        ::close(fd);
    const std::string log = daemon.Output();
    // The log names the announced length in bytes: 16 MiB is 16777216.
    EXPECT_NE(log.find("frame of 16777216 bytes"), std::string::npos) << log.substr(0, 2000);
}
