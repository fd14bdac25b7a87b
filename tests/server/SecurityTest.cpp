// The report server beyond one machine: a real TLS listener on loopback, as
// the daemon sets it up, and clients that sign in as ERP users.
#include "server/ClientAuthentication.h"
#include "server/ListenerSecurity.h"
#include "server/ReportCounterFactory.h"
#include "server/WireServer.h"

#include "platform/core/SocketConnection.h"

#include "tests/server/ChildProcess.h"
#include "tests/server/ServerTestSupport.h"
#include "tests/support/ScopedEnv.h"

#include <sqlite3.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <thread>

using qv::Variant;

namespace {

// A self-signed certificate for 127.0.0.1 and its key, made by the openssl
// command; the certificate is also the authority the clients trust.
void MakeCertificate(const servertest::TempDir& dir, const std::string& name)
{
    servertest::ChildProcess openssl({"/usr/bin/openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
                                      "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", dir.File(name + ".key"),
                                      "-out", dir.File(name + ".crt"), "-days", "2", "-subj", "/CN=127.0.0.1",
                                      "-addext", "subjectAltName=IP:127.0.0.1"});
    // ASSERT_EQ inside a void helper ends only this helper, not the calling SetUp; the openssl
    // output is shown so a failing certificate request can be diagnosed.
    ASSERT_EQ(openssl.Wait(), 0) << openssl.Output();
}

// Builds the smallest ERP database that sign-in needs: one table of users and one table of
// password hashes. The tests below show that the last QVRMA column decides whether a user may sign
// in ('N' makes OLD inactive), and that MA006 is the user's company ('01').
void MakeUsers(const std::string& path)
{
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    // Each hash comes from HashPassword with a salt of its own, so the rows can only be checked
    // through PasswordMatches and never by comparing strings.
    const std::string sql =
        "CREATE TABLE QVRMA (MA001 TEXT PRIMARY KEY, MA002 TEXT, MA006 TEXT, MA007 TEXT);"
        "INSERT INTO QVRMA VALUES ('DS', '丁山', '01', 'Y'), ('MK', '马可', '01', 'Y'), ('OLD', "
        "'旧人', '01', 'N');"
        "CREATE TABLE QVRPW (PW001 TEXT PRIMARY KEY, PW002 TEXT);"
        "INSERT INTO QVRPW VALUES ('DS', '" +
        halvex::server::HashPassword("丁的密码") + "'), ('MK', '" +
        halvex::server::HashPassword("mk-pass") + "'), ('OLD', '" +
        halvex::server::HashPassword("old") + "');";
    // sqlite3_exec runs every statement in the string in order; the first error stops it, and its
    // message goes into the failure output.
    ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
}

// Each test gets a fresh folder, certificate, user database and configuration, and a TLS listener
// started on a free loopback port. Derived fixtures change only the listener options, through
// Adjust.
class SecureServerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // These files must exist before the settings are loaded, because the configuration names
        // them by bare file names next to HalvexS.ini.
        MakeCertificate(dir, "server");
        MakeUsers(dir.File("erp.db"));
        // The clients of this test run as the test's own account: another
        // account administers the listener.
        configPath =
            dir.Write("HalvexS.ini", "[ReportServer]\nDatabase=reports.db\nCertificate=server.crt\n"
                                     "PrivateKey=server.key\nAdministrator=nobody\n"
                                     "[Databases]\nQVDB=erp.db\n");
        settings = halvex::server::LoadServerSettings(configPath);
        halvex::server::WireServerOptions options;
        // Port 0 lets the system pick a free port; Prepare reads the actual port back from
        // listener->Port().
        options.Port = 0;
        options.Threads = 2;
        // The listener calls this from its own threads while Logged reads the text from the test
        // thread, so both take logLock.
        options.Log = [this](const std::string& line) {
            std::lock_guard lock(logLock);
            log += line + "\n";
        };
        // Any object request that reaches this plain factory fails. The signed-in clients below
        // still get objects, so they come by way of what ApplyListenerSecurity sets up (see
        // CreateObjectForHello in the ListenerSecurity test).
        options.CreateObject = [](const std::string&) -> qv::DispatchPtr {
            throw qv::EOleError("a TLS listener creates objects only for signed-in users");
        };
        halvex::server::ApplyListenerSecurity(options, settings, configPath);
        // Adjust runs after the security settings are applied, so a derived fixture's Threads or
        // MaxConnections take effect over what ApplyListenerSecurity chose.
        Adjust(options);
        // The optional defers construction until the options are complete and ties the listener's
        // lifetime to the fixture.
        listener.emplace(options);
        listener->Start();
    }

    virtual void Adjust(halvex::server::WireServerOptions&) {}

    // Polls until the text appears in the log, because log lines come from listener threads some
    // time after the event they report.
    bool Logged(const std::string& text)
    {
        return servertest::WaitFor([&] {
            std::lock_guard lock(logLock);
            return log.find(text) != std::string::npos;
        });
    }

    // A client as TSocketConnection makes it, with the given credentials.
    void Prepare(qv::TSocketConnection& c, const std::string& user, const std::string& password, bool tls = true)
    {
        c.Address = "127.0.0.1";
        // The port is read from the running listener, so Prepare may only be called after SetUp
        // has started it.
        c.Port = listener->Port();
        c.ServerName = "ReportCounterS.dmReportCounter";
        c.User = user;
        c.Password = password;
        c.Tls = tls;
        // The server's self-signed certificate is the only authority the client trusts, so the TLS
        // handshake succeeds only against this listener's key.
        c.TlsCaFile = dir.File("server.crt");
        // A connect or handshake that cannot finish fails after five seconds instead of hanging
        // the test.
        c.ConnectTimeoutMs = 5000;
    }

    // The seven-element array InsertConTable takes; only the scheme name and its user vary between
    // calls, and every other element is fixed.
    static Variant Scheme(const std::string& name, const std::string& user)
    {
        return Variant::ArrayOf({name, user, "20261212", "INSP12", "sp01.Value", "A01", false});
    }

    // Members are destroyed in reverse order, so listener goes first: the server stops before the
    // log and lock its Log callback uses are gone, and before the temporary folder is removed.
    servertest::TempDir dir;
    std::string configPath;
    halvex::server::ServerSettings settings;
    std::mutex logLock;
    std::string log;
    std::optional<halvex::server::WireServer> listener;
};

} // namespace

TEST_F(SecureServerTest, ASignedInUserActsOnlyForHimself)
{
    // MK's scheme and job, stored by MK's own connection.
    const auto store = halvex::server::OpenReportStore(settings);
    // Written straight into the store, without going through the listener, so MK's scheme exists
    // without any sign-in.
    store->SaveScheme({"马的方案", "MK", "INSP12", "sp01.Value", "B", "20261212"}, false);
    Variant mkRequest = servertest::SampleRequest();
    // Element 5 of the first row carries the requesting user; the sample request is DS's own, as
    // its use by DS below shows.
    mkRequest[0][5] = "MK";
    qv::TSocketConnection mk;
    Prepare(mk, "MK", "mk-pass");
    mk.Open();
    const std::string mkJob = mk.AppServer()->Call("Request", {mkRequest}).ToString();
    // A job number is 14 characters; any other answer, such as an error text, fails here before
    // the rest of the test runs.
    ASSERT_EQ(mkJob.size(), 14u) << mkJob;

    // DS signs in with the credentials of the client configuration.
    dir.Write("HalvexC.ini", "[ReportServer]\nUser=DS\nPassword=丁的密码\nTLS=1\nCAFile=" +
                                 dir.File("server.crt") + "\n");
    // The registry file points ClientPath at the test folder, so an empty user and password make
    // TSocketConnection read HalvexC.ini from that folder and take the user, password, TLS switch
    // and CA file from it.
    qvtest::ScopedEnv registry(
        "HALVEX_REGISTRY",
        dir.Write("registry.ini", "[HKEY_LOCAL_MACHINE\\Software\\QVR\\Halvex]\nClientPath=" + dir.File("") + "\n")
            .c_str());
    qv::TSocketConnection ds;
    Prepare(ds, "", "", false);
    // Clearing the CA file and turning TLS off locally means the connection can only succeed if
    // those values come from the client configuration.
    ds.TlsCaFile.clear();
    ds.Open();
    EXPECT_EQ(ds.User, "DS");
    const qv::DispatchPtr server = ds.AppServer();
    // An empty string is the success answer of the scheme methods.
    EXPECT_EQ(server->Call("InsertConTable", {Scheme("丁的方案", "DS")}).ToString(), "");
    EXPECT_EQ(server->Call("LoadTable", {Variant::ArrayOf({"DS", "INSP12"})}).ToString(), "");
    const std::string dsJob = server->Call("Request", {servertest::SampleRequest()}).ToString();
    EXPECT_EQ(dsJob.size(), 14u) << dsJob;
    // Not even his own job may name a library in its output folder.
    Variant libraryRequest = servertest::SampleRequest();
    // A path that climbs out of the report library into DS's own job output folder is refused with
    // ERROR, even though the job belongs to DS.
    libraryRequest[0][1] = "../reports/" + dsJob + "/EVIL01";
    EXPECT_EQ(server->Call("Request", {libraryRequest}).ToString(), "ERROR");

    // The scheme methods return their refusal as a result string; the job and rights methods below
    // throw EOleError instead.
    const std::string refused = "User DS may not use the schemes of another user";
    EXPECT_EQ(server->Call("LoadTable", {Variant::ArrayOf({"MK", "INSP12"})}).ToString(), refused);
    EXPECT_EQ(server->Call("InsertConTable", {Scheme("冒名", "MK")}).ToString(), refused);
    EXPECT_EQ(server->Call("DeleteConTable", {Variant::ArrayOf({"马的方案", "MK", "INSP12"})}).ToString(), refused);
    EXPECT_EQ(server->Call("ChangeConName", {Variant::ArrayOf({"马的方案", "MK", "INSP12"}),
                                             Variant::ArrayOf({"改名", "MK", "INSP12"})})
                  .ToString(),
              refused);
    // The store is read directly, to prove that none of the refused calls changed a scheme. DS has
    // exactly the one scheme inserted above.
    EXPECT_EQ(store->LoadSchemes("MK", "INSP12").size(), 1u) << "MK's scheme is untouched";
    EXPECT_EQ(store->LoadSchemes("DS", "INSP12").size(), 1u);

    struct Case
    {
        const char* Method;
        std::vector<Variant> Args;
        std::string Answer;
    };
    // Each of these must throw, and the exception text must match exactly. StoreOutput is refused
    // as a method for any signed-in client, whatever the job or file name.
    const Case raising[] = {
        {"Request", {mkRequest}, "User DS may not use the jobs of another user"},
        {"UpdateStatus1",
         {mkJob, "完成", Variant::FromDate(qv::Now())},
         "User DS may not use the job " + mkJob + " of another user"},
        {"JobRequest", {mkJob}, "User DS may not use the job " + mkJob + " of another user"},
        {"GetPower",
         {Variant::ArrayOf({"HXJM", "MK", "INSP12", ""})},
         "User DS may not use the rights of another user"},
        {"CancelJob", {mkJob}, "User DS may not use the job " + mkJob + " of another user"},
        // Outputs come from the server's own report programs only.
        {"StoreOutput",
         {dsJob, "EVIL01S.so",
          Variant::FromBytes("\x7f"
                             "ELF"),
          false, true},
         "User DS may not call StoreOutput on this server"},
    };
    for (const Case& c : raising) {
        SCOPED_TRACE(c.Method);
        try {
            server->Call(c.Method, c.Args);
            // Reached only when the call returns normally, which would mean another user's data
            // was served.
            ADD_FAILURE() << "served";
        } catch (const qv::EOleError& e) {
            EXPECT_EQ(std::string(e.what()), c.Answer);
        }
    }
    // Checks for side effects as well as the exceptions: no status row, no output folder for DS's
    // job, and MK's job still in the due state.
    EXPECT_TRUE(store->StatusHistory(mkJob).empty()) << "no status was written to MK's job";
    EXPECT_FALSE(std::filesystem::exists(settings.OutputFolder + "/" + dsJob))
        << "no output was stored";
    EXPECT_EQ(store->ListJobs(&mkJob)[0].State, "due");
}

TEST_F(SecureServerTest, ClientsWithoutValidCredentialsOrTlsAreRefused)
{
    // SocketFailure sorts transport failures (ESocketError, thrown before the sign-in exchange)
    // from sign-in refusals (EOleError, sent by the server).
    struct Case
    {
        const char* Why;
        std::string User;
        std::string Password;
        bool Tls;
        std::string CaFile;
        bool SocketFailure; // refused before the greeting
        const char* Text;
    };
    const Case cases[] = {
        {"no credentials", "", "", true, "", false, "needs the user's name and password"},
        {"wrong password", "DS", "guess", true, "", false, "The user name or password is not valid"},
        {"unknown user", "NOBODY", "x", true, "", false, "The user name or password is not valid"},
        {"inactive user", "OLD", "old", true, "", false, "The user name or password is not valid"},
        {"plain text", "DS", "丁的密码", false, "", true, "the server closed the connection"},
        {"untrusted server", "DS", "丁的密码", true, "other.crt", true, "TLS handshake failed"},
    };
    // A second certificate that did not sign the server's certificate, for the untrusted-server
    // case.
    MakeCertificate(dir, "other");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        qv::TSocketConnection connection;
        Prepare(connection, c.User, c.Password, c.Tls);
        // An empty CaFile keeps the server's own certificate that Prepare set.
        if (!c.CaFile.empty())
            connection.TlsCaFile = dir.File(c.CaFile);
        try {
            connection.Open();
            ADD_FAILURE() << "signed in";
        } catch (const qv::ESocketError& e) {
            EXPECT_TRUE(c.SocketFailure) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.Text), std::string::npos) << e.what();
        } catch (const qv::EOleError& e) {
            EXPECT_FALSE(c.SocketFailure) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.Text), std::string::npos) << e.what();
        }
        // Whatever kind of failure happened, the connection must not be left half open.
        EXPECT_FALSE(connection.Connected());
    }
}

// erp.db is configured under the name QVDB, so that is the database DS signs in to.
TEST_F(SecureServerTest, ASignedInUserStaysInItsCompanyDatabaseAndCompany)
{
    qv::TSocketConnection ds;
    Prepare(ds, "DS", "丁的密码");
    ds.Open();
    const qv::DispatchPtr server = ds.AppServer();
    EXPECT_EQ(server->Call("Request", {servertest::SampleRequest()}).ToString().size(), 14u);
    // A lowercase "qvdb" is accepted, while another database name is refused in the cases below.
    EXPECT_TRUE(
        server->Call("GetPower", {Variant::ArrayOf({"qvdb", "DS", "INSP12", ""})}).IsArray())
        << "database names are compared without case";

    Variant otherDb = servertest::SampleRequest();
    // Element 6 of the first row names the company database and element 4 the company.
    otherDb[0][6] = "HXJM";
    Variant otherCompany = servertest::SampleRequest();
    otherCompany[0][4] = "02";
    struct Case
    {
        const char* Method;
        std::vector<Variant> Args;
        std::string Answer;
    };
    const Case cases[] = {
        {"Request", {otherDb}, "User DS may not use the company database HXJM; signed in to QVDB"},
        {"Request1",
         {otherDb, "PC1"},
         "User DS may not use the company database HXJM; signed in to QVDB"},
        {"Request", {otherCompany}, "User DS may not use the company 02; the user's company is 01"},
        {"GetPower",
         {Variant::ArrayOf({"HXJM", "DS", "INSP12", ""})},
         "User DS may not use the company database HXJM; signed in to QVDB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Answer);
        try {
            server->Call(c.Method, c.Args);
            ADD_FAILURE() << "served";
        } catch (const qv::EOleError& e) {
            EXPECT_EQ(std::string(e.what()), c.Answer);
        }
    }
    // Only the one request made before the cases is stored; none of the refused requests left a
    // job behind.
    EXPECT_EQ(halvex::server::OpenReportStore(settings)->ListJobs().size(), 1u)
        << "only the allowed job is stored";
}

TEST_F(SecureServerTest, AUserSeesAndReadsOnlyItsOwnJobsAndOutputs)
{
    // Two jobs with an output each, as the runner stores them.
    const qv::DispatchPtr admin = halvex::server::CreateReportCounter(settings);
    Variant mkRequest = servertest::SampleRequest();
    mkRequest[0][5] = "MK";
    const std::string mkJob = admin->Call("Request", {mkRequest}).ToString();
    const std::string dsJob = admin->Call("Request", {servertest::SampleRequest()}).ToString();
    ASSERT_EQ(
        admin->Call("StoreOutput", {mkJob, "r.pdf", Variant::FromBytes("MK's report")}).ToString(),
        "");
    ASSERT_EQ(
        admin->Call("StoreOutput", {dsJob, "r.pdf", Variant::FromBytes("DS's report")}).ToString(),
        "");

    qv::TSocketConnection ds;
    Prepare(ds, "DS", "丁的密码");
    ds.Open();
    const qv::DispatchPtr server = ds.AppServer();
    // UserJobLines for DS returns one line, which holds DS's job number and not MK's.
    const Variant own = server->Call("UserJobLines", {"DS"});
    ASSERT_EQ(own.ElementCount(), 1) << own.ToJson();
    EXPECT_NE(own[own.LowBound()].ToString().find(dsJob), std::string::npos);
    EXPECT_GT(server->Call("JobLines", {dsJob}).ElementCount(), 0);
    EXPECT_EQ(server->Call("JobOutputs", {dsJob}).ElementCount(), 1);
    EXPECT_EQ(server->Call("ReadOutput", {dsJob, "r.pdf", 0}).ByteData(), "DS's report");
    // What the form asks before it submits and when it opens the web view.
    EXPECT_EQ(server->Call("TextEncoding", {"950"}).ToString(), "UNICODE");
    // Both tokens are issued for DS's own job and for DS's own user, company and database.
    EXPECT_FALSE(server->Call("ReportViewToken", {dsJob}).ToString().empty());
    EXPECT_FALSE(server->Call("CalendarFeedToken", {"DS", "01", "QVDB"}).ToString().empty());

    struct Case
    {
        const char* Method;
        std::vector<Variant> Args;
        std::string Answer;
    };
    const std::string otherJob = "User DS may not use the job " + mkJob + " of another user";
    // JobLines with no argument or an empty job number is refused as a method, while a named job
    // is checked for its owner. CalendarFeedToken checks the user first and then the database.
    const Case cases[] = {
        {"UserJobLines", {"MK"}, "User DS may not use the jobs of another user"},
        {"JobLines", {}, "User DS may not call JobLines on this server"},
        {"JobLines", {""}, "User DS may not call JobLines on this server"},
        {"JobLines", {mkJob}, otherJob},
        {"JobOutputs", {mkJob}, otherJob},
        {"ReadOutput", {mkJob, "r.pdf", 0}, otherJob},
        {"StoreOutput",
         {mkJob, "r.pdf", Variant::FromBytes("overwritten")},
         "User DS may not call StoreOutput on this server"},
        {"CancelJob", {mkJob}, otherJob},
        {"RerunJob", {mkJob}, otherJob},
        {"ReportViewToken", {mkJob}, otherJob},
        {"CalendarFeedToken", {"MK", "01", "QVDB"}, "User DS may not use the jobs of another user"},
        {"CalendarFeedToken",
         {"DS", "01", "HXJM"},
         "User DS may not use the company database HXJM; signed in to QVDB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Method) + " " + (c.Args.empty() ? "" : c.Args[0].ToString()));
        try {
            server->Call(c.Method, c.Args);
            ADD_FAILURE() << "served";
        } catch (const qv::EOleError& e) {
            EXPECT_EQ(std::string(e.what()), c.Answer);
        }
    }
    // Read through the in-process object to show that the refused StoreOutput did not overwrite
    // MK's file.
    EXPECT_EQ(admin->Call("ReadOutput", {mkJob, "r.pdf", 0}).ByteData(), "MK's report")
        << "MK's output is untouched";
    EXPECT_EQ(server->Call("CancelJob", {dsJob}).ToString(), "") << "DS cancels a job of its own";
    // JobLines answers with JSON lines; MK's job is still due after DS's own cancel.
    EXPECT_NE(admin->Call("JobLines", {mkJob})[0].ToString().find("\"state\":\"due\""),
              std::string::npos)
        << "MK's job goes on";
}

TEST_F(SecureServerTest, PasswordGuessesSlowDownPerUserAndAddress)
{
    // Returns an empty string on success and the server's refusal text otherwise; each attempt is
    // a new TLS connection from 127.0.0.1.
    const auto signIn = [&](const std::string& user, const std::string& password) -> std::string {
        qv::TSocketConnection c;
        Prepare(c, user, password);
        try {
            c.Open();
            return "";
        } catch (const qv::EOleError& e) {
            return e.what();
        }
    };
    // Three wrong passwords get the ordinary refusal; no waiting is imposed yet.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(signIn("DS", "guess" + std::to_string(i)),
                  "The user name or password is not valid")
            << i;
    const std::string slowed =
        "Too many failed sign-ins of user DS from this address; try again in 1 second";
    // The fourth failure is still checked, and after it DS must wait one second, so the fifth
    // attempt is refused without a check.
    EXPECT_EQ(signIn("DS", "guess3"), "The user name or password is not valid")
        << "the fourth is still checked";
    EXPECT_EQ(signIn("DS", "guess4"), slowed);
    EXPECT_EQ(signIn("DS", "丁的密码"), slowed)
        << "not even the right password is checked while DS waits";
    // MK signs in from the same address at once, so the counter belongs to the user as well as the
    // address.
    EXPECT_EQ(signIn("MK", "mk-pass"), "") << "another user is not slowed";
    // The wait ends; the right password then signs in and forgets the failures.
    EXPECT_TRUE(servertest::WaitFor([&] { return signIn("DS", "丁的密码").empty(); }));
    // Answered with the ordinary refusal, not the slow-down text, which shows that the successful
    // sign-in reset DS's failure count.
    EXPECT_EQ(signIn("DS", "guess"), "The user name or password is not valid");
}

namespace {

// One serving thread, so any password check run on it would delay every other client's calls.
class SingleThreadSecureServerTest : public SecureServerTest
{
protected:
    void Adjust(halvex::server::WireServerOptions& options) override { options.Threads = 1; }
};

} // namespace

// Checking a password takes long on purpose; it must not hold up the calls of
// clients that have signed in, even with one thread serving them all.
TEST_F(SingleThreadSecureServerTest, SignInsDoNotHoldUpOtherClientsCalls)
{
    // One failed check against a real hash is timed, as the yardstick for the calls measured
    // below; a mismatch costs as much as a match.
    const std::string stored = halvex::server::HashPassword("x");
    const auto started = std::chrono::steady_clock::now();
    halvex::server::PasswordMatches("y", stored);
    const auto hashTime = std::chrono::steady_clock::now() - started;

    qv::TSocketConnection ds;
    Prepare(ds, "DS", "丁的密码");
    ds.Open();
    const qv::DispatchPtr server = ds.AppServer();
    std::atomic<bool> done{false};
    std::atomic<int> attempts{0};
    std::vector<std::thread> guessers;
    // Three threads sign in over and over while the calls are timed; each thread stops when done
    // is set.
    for (int t = 0; t < 3; ++t)
        guessers.emplace_back([&, t] {
            // A new unknown user each time: none of them is slowed down.
            for (int i = 0; !done; ++i) {
                qv::TSocketConnection c;
                Prepare(c, "NOBODY" + std::to_string(t) + "-" + std::to_string(i), "x");
                try {
                    c.Open();
                } catch (const std::exception&) {
                }
                ++attempts;
            }
        });
    // The measuring starts only when sign-ins are under way, so the calls overlap with password
    // checks.
    ASSERT_TRUE(servertest::WaitFor([&] { return attempts >= 3; }));
    std::vector<std::chrono::steady_clock::duration> times;
    // Thirty calls of a cheap method; the median of thirty sorted times is element 15, which
    // ignores a few slow outliers.
    for (int i = 0; i < 30; ++i) {
        const auto before = std::chrono::steady_clock::now();
        server->Call("SQLType");
        times.push_back(std::chrono::steady_clock::now() - before);
    }
    done = true;
    for (auto& t : guessers)
        t.join();
    std::sort(times.begin(), times.end());
    const auto median = times[times.size() / 2];
    // If the single thread ran the password checks itself, a typical call would wait behind one
    // check, so its median could not stay under half of hashTime.
    EXPECT_LT(median, hashTime / 2)
        << "median call " << std::chrono::duration_cast<std::chrono::microseconds>(median).count()
        << " us, one password check "
        << std::chrono::duration_cast<std::chrono::microseconds>(hashTime).count()
        << " us, sign-ins meanwhile " << attempts;
}

namespace {

class SmallSecureServerTest : public SecureServerTest
{
protected:
    // Eight connections fill this listener. The long frame timeout keeps the silent connections
    // open for the whole test, so only eviction can make room for the ninth.
    void Adjust(halvex::server::WireServerOptions& options) override
    {
        options.MaxConnections = 8;
        options.FrameTimeoutMs = 60'000; // the silent ones are not closed by their deadline here
    }
};

} // namespace

// Clients that connect and never complete the TLS handshake do not lock out
// a user: the oldest of them makes room.
TEST_F(SmallSecureServerTest, SilentConnectionsMakeRoomForAUserWhoSignsIn)
{
    std::vector<int> silent;
    for (int i = 0; i < 8; ++i) {
        // Plain TCP connections that never start a TLS handshake.
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(listener->Port()));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        silent.push_back(fd);
    }
    // The listener must have counted all eight before DS connects, otherwise DS might just take a
    // free slot.
    ASSERT_TRUE(servertest::WaitFor([&] { return listener->ConnectionCount() == 8; }));
    qv::TSocketConnection ds;
    Prepare(ds, "DS", "丁的密码");
    // The ninth connection succeeds, and the call after it shows DS is fully signed in.
    ASSERT_NO_THROW(ds.Open());
    EXPECT_EQ(ds.AppServer()->Call("LoadTable", {Variant::ArrayOf({"DS", "INSP12"})}).ToString(),
              "");
    EXPECT_TRUE(Logged("closed to make room for a new connection"));
    // After an eviction the count drops back under the limit; the timing is polled because closing
    // happens on listener threads.
    EXPECT_TRUE(servertest::WaitFor([&] { return listener->ConnectionCount() <= 8; }));
    for (const int fd : silent)
        ::close(fd);
}

namespace {

class FullSecureServerTest : public SecureServerTest
{
protected:
    // A single slot, which DS takes, so every further client is refused as soon as it connects.
    void Adjust(halvex::server::WireServerOptions& options) override { options.MaxConnections = 1; }
};

} // namespace

// A listener that hangs up on a TLS client at once (it is full) is an error
// of that connection, not the end of the client's program.
TEST_F(FullSecureServerTest, AClientRefusedAtOnceGetsAnErrorAndGoesOn)
{
    qv::TSocketConnection ds;
    Prepare(ds, "DS", "丁的密码");
    ds.Open();
    // Five refusals in a row, each an ESocketError the client can catch, show that a refusal ends
    // only that connection.
    for (int i = 0; i < 5; ++i) {
        qv::TSocketConnection mk;
        Prepare(mk, "MK", "mk-pass");
        EXPECT_THROW(mk.Open(), qv::ESocketError);
    }
    // The log records the refusal; the number counts the one connection DS holds.
    EXPECT_TRUE(Logged("refused, 1 connections already open"));
    // DS's connection still works after the refusals.
    EXPECT_EQ(ds.AppServer()->Call("LoadTable", {Variant::ArrayOf({"DS", "INSP12"})}).ToString(),
              "");
}

TEST(ClientCredentials, APasswordGoesWithoutTlsOnlyToThisMachine)
{
    qv::TSocketConnection c;
    // TLS is never turned on here, and the refusal must come before any connection attempt.
    c.Address = "192.0.2.10"; // an address of another machine; nothing is sent there
    c.Port = 211;
    c.ServerName = "ReportCounterS.dmReportCounter";
    c.User = "DS";
    c.Password = "丁的密码";
    c.ConnectTimeoutMs = 5000;
    const auto started = std::chrono::steady_clock::now();
    try {
        c.Open();
        ADD_FAILURE() << "connected";
    } catch (const qv::ESocketError& e) {
        // An ESocketError would mean a connection was attempted, so it counts as a failure just
        // like success does.
        ADD_FAILURE() << "tried to connect: " << e.what();
    } catch (const qv::EOleError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "The password is not sent to 192.0.2.10:211 without TLS: set TLS=1 in "
                  "[ReportServer] of the client configuration");
    }
    // Two seconds is well under the 5000 ms connect timeout, so a quick answer shows the client
    // never waited on the network.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2))
        << "refused before connecting";
}

TEST(ListenerSecurity, AListenerBeyondLoopbackNeedsTls)
{
    servertest::TempDir dir;
    halvex::server::ServerSettings settings;
    struct Case
    {
        const char* Address;
        bool Allowed;
    } cases[] = {{"127.0.0.1", true}, {"127.0.0.2", true}, {"::1", true}, {"0.0.0.0", false}, {"192.168.1.20", false}};
    for (const Case& c : cases) {
        halvex::server::WireServerOptions options;
        options.Address = c.Address;
        if (c.Allowed)
            EXPECT_NO_THROW(halvex::server::ApplyListenerSecurity(options, settings, "HalvexS.ini")) << c.Address;
        else
            EXPECT_THROW(halvex::server::ApplyListenerSecurity(options, settings, "HalvexS.ini"), std::runtime_error)
                << c.Address;
        // Even a listener allowed without TLS turns on CreateObjectForHello, so every client still
        // says who it is.
        if (c.Allowed)
            EXPECT_TRUE(options.CreateObjectForHello)
                << "a plain listener also asks every client who it is";
    }
    // Setting a certificate without a private key is refused as well.
    settings.TlsCertificate = "server.crt";
    halvex::server::WireServerOptions options;
    EXPECT_THROW(halvex::server::ApplyListenerSecurity(options, settings, "HalvexS.ini"), std::runtime_error)
        << "a certificate without its key";
}

TEST(ClientAuthentication, PasswordsAreKeptSaltedAndCheckedWhole)
{
    const std::string stored = halvex::server::HashPassword("丁的密码");
    // The stored form starts with the algorithm name and never contains the password itself.
    EXPECT_EQ(stored.rfind("pbkdf2-sha256$", 0), 0u);
    EXPECT_EQ(stored.find("丁的密码"), std::string::npos);
    EXPECT_NE(halvex::server::HashPassword("丁的密码"), stored) << "a salt of its own";
    EXPECT_TRUE(halvex::server::PasswordMatches("丁的密码", stored));
    // Only the exact password matches: an empty string, a shorter prefix and a trailing space all
    // fail.
    for (const char* wrong : {"", "丁的密", "丁的密码 "})
        EXPECT_FALSE(halvex::server::PasswordMatches(wrong, stored)) << wrong;
    // Malformed or foreign stored values give false instead of throwing, since EXPECT_FALSE would
    // fail on an exception.
    for (const char* broken : {"", "plain", "pbkdf2-sha256$x$00$00", "md5$1$00$00", "pbkdf2-sha256$1$zz$00"})
        EXPECT_FALSE(halvex::server::PasswordMatches("", broken)) << broken;
}

TEST(ClientAuthentication, TheSampleCompanysUsersSignInWithTheirSamplePasswords)
{
    servertest::TempDir dir;
    const std::string path = dir.File("erp.db");
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    std::vector<std::filesystem::path> files;
    // The directory order is unspecified, so the .sql files are sorted by path to run them in the
    // same order on every system.
    for (const auto& entry : std::filesystem::directory_iterator(HALVEX_ERPDB_DIR))
        if (entry.path().extension() == ".sql")
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    for (const auto& file : files) {
        std::ifstream in(file);
        const std::string sql((std::istreambuf_iterator<char>(in)), {});
        ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
            << file << ": " << sqlite3_errmsg(db);
    }
    sqlite3_close(db);
    EXPECT_NO_THROW(halvex::server::CheckUserPassword(path, "QC001", "halvex-qc001"));
    EXPECT_NO_THROW(halvex::server::CheckUserPassword(path, "ADMIN", "halvex-admin"));
    // CheckUserPassword signals a refusal by throwing EOleError; it has no return value to test.
    EXPECT_THROW(halvex::server::CheckUserPassword(path, "QC001", "halvex-qc002"), qv::EOleError);
    // QC009 is refused even with an empty password, because the sample data marks that user
    // inactive.
    EXPECT_THROW(halvex::server::CheckUserPassword(path, "QC009", ""), qv::EOleError) << "an inactive user";
}
