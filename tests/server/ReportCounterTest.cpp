// The report server object through the client's own code, once created in
// this process by ProgID (address 127.0.0.1) and once over a real socket to
// the listener, each on SQLite and on PostgreSQL: every test runs in the four.
#include "server/PostgresReportStore.h"
#include "server/ReportCounterFactory.h"
#include "server/SqliteReportStore.h"
#include "server/WireServer.h"
#include "server/dmReportCounter.h"

#include "platform/core/ClientDataSet.h"
#include "platform/core/OleObjects.h"
#include "platform/core/SocketConnection.h"

#include "tests/server/PostgresTestServer.h"
#include "tests/server/ServerTestSupport.h"
#include "tests/support/ScopedEnv.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>

using halvex::server::PostgresReportStore;
using halvex::server::SqliteReportStore;
using qv::Variant;
using servertest::StoreKind;

namespace {

enum class Mode { Local, Remote };

class ReportCounterTest : public ::testing::TestWithParam<std::tuple<Mode, StoreKind>>
{
protected:
    Mode GetMode() const { return std::get<0>(GetParam()); }
    StoreKind Store() const { return std::get<1>(GetParam()); }

    void SetUp() override
    {
        if (Store() == StoreKind::Postgres) {
            SKIP_WITHOUT_POSTGRES();
            dbPath = servertest::PostgresTestServer::Instance().NewDatabase();
        } else {
            dbPath = dir.File("reports.db");
        }
        ini.emplace("HALVEX_SERVER_INI",
                    dir.Write("HalvexS.ini", "[ReportServer]\nDatabase=" + dbPath + "\n").c_str());
        classes.emplace("HALVEX_CLASSES", dir.Write("classes.ini", "[ReportCounterS.dmReportCounter]\nLibrary=" +
                                                                       std::string(REPORTCOUNTERS_PATH) + "\n")
                                              .c_str());
        connection.ServerName = "ReportCounterS.dmReportCounter";
        if (GetMode() == Mode::Local) {
            connection.Address = "127.0.0.1";
        } else {
            halvex::server::WireServerOptions options;
            options.Port = 0;
            options.Threads = 2;
            options.Log = [](const std::string&) {};
            const auto settings = halvex::server::LoadServerSettings(halvex::server::ServerConfigPath());
            options.CreateObject = [settings](const std::string&) {
                return halvex::server::CreateReportCounter(settings);
            };
            listener.emplace(options);
            listener->Start();
            connection.Port = listener->Port();
        }
        bool isLocal = false;
        if (GetMode() == Mode::Local) {
            server = qv::OpenAppServer(connection, isLocal);
            EXPECT_TRUE(isLocal);
            EXPECT_FALSE(connection.Connected()) << "a local server opens no socket";
        } else {
            // OpenAppServer would create the object locally for 127.0.0.1, the
            // only address the tests use, so the socket is opened directly.
            connection.Address = "127.0.0.1";
            connection.Open();
            server = connection.AppServer();
            EXPECT_TRUE(connection.Connected());
        }
        ASSERT_TRUE(server);
    }

    Variant Call(const char* method, std::vector<Variant> args = {}) { return server->Call(method, std::move(args)); }

    // Another connection to the test's store, as the administrator's.
    std::unique_ptr<halvex::server::ReportStore> OpenStore() const
    {
        return halvex::server::OpenReportStore(
            halvex::server::LoadServerSettings(halvex::server::ServerConfigPath()));
    }

    static Variant Scheme(const std::string& name, const std::string& user, const std::string& program,
                          std::optional<bool> replace = std::nullopt, const std::string& values = "v")
    {
        Variant s = Variant::ArrayOf({name, user, "20261212", program, "sp01.Value;edPrintDate.Text", values});
        if (replace) {
            s.RedimHigh(6);
            s[6] = *replace;
        }
        return s;
    }

    // The scheme list as the form reads it: LoadTable, then the provider.
    std::vector<std::string> Schemes(const std::string& user, const std::string& program)
    {
        EXPECT_EQ(Call("LoadTable", {Variant::ArrayOf({user, program})}).ToString(), "");
        return Provided();
    }

    // What the provider serves now, as "name|values".
    std::vector<std::string> Provided()
    {
        qv::TClientDataSet data;
        data.ProviderName = "pvdConSave";
        data.RemoteServer = &connection;
        data.Open();
        std::vector<std::string> rows;
        for (data.First(); !data.Eof(); data.Next())
            rows.push_back(data.FieldByName("NCONDITION").AsString() + "|" + data.FieldByName("VCONDITION").AsString());
        return rows;
    }

    servertest::TempDir dir;
    std::string dbPath;
    std::optional<qvtest::ScopedEnv> ini;
    std::optional<qvtest::ScopedEnv> classes;
    std::optional<halvex::server::WireServer> listener;
    qv::TSocketConnection connection;
    qv::DispatchPtr server;
};

} // namespace

TEST_P(ReportCounterTest, ProviderServesTheSixFieldsOfThePreparedUserAndProgram)
{
    ASSERT_EQ(Call("InsertConTable", {Scheme("月报", "DS", "INSP12", false, "A\r\nB")}).ToString(), "");
    ASSERT_EQ(Call("LoadTable", {Variant::ArrayOf({"DS", "INSP12"})}).ToString(), "");
    qv::TClientDataSet data;
    data.ProviderName = "pvdConSave";
    data.RemoteServer = &connection;
    data.AddIndex("Index1", "NCONDITION;CREATOR;PROGRAMME");
    data.IndexName = "Index1";
    data.Open();
    EXPECT_EQ(data.FieldNames(), (std::vector<std::string>{"NCONDITION", "CREATOR", "PROGRAMME", "SCONDITION",
                                                           "VCONDITION", "CREATE_DATE"}));
    ASSERT_TRUE(data.FindKey({"月报", "DS", "INSP12"}));
    EXPECT_EQ(data.FieldByName("SCONDITION").AsString(), "sp01.Value;edPrintDate.Text");
    EXPECT_EQ(data.FieldByName("VCONDITION").AsString(), "A\r\nB");
    EXPECT_EQ(data.FieldByName("CREATE_DATE").AsString(), "20261212");
}

TEST_P(ReportCounterTest, SavingNeverOverwritesWithoutTheReplaceDecision)
{
    EXPECT_EQ(Call("InsertConTable", {Scheme("方案一", "DS", "INSP12", std::nullopt, "first")}).ToString(), "");
    // Without element 6, and with it false, an existing scheme stays.
    EXPECT_EQ(Call("InsertConTable", {Scheme("方案一", "DS", "INSP12", std::nullopt, "second")}).ToString(),
              "The scheme \"方案一\" of user DS and program INSP12 already exists");
    EXPECT_NE(Call("InsertConTable", {Scheme("方案一", "DS", "INSP12", false, "second")}).ToString(), "");
    EXPECT_EQ(Schemes("DS", "INSP12"), (std::vector<std::string>{"方案一|first"}));
    EXPECT_EQ(Call("InsertConTable", {Scheme("方案一", "DS", "INSP12", true, "third")}).ToString(), "");
    EXPECT_EQ(Schemes("DS", "INSP12"), (std::vector<std::string>{"方案一|third"}));
}

TEST_P(ReportCounterTest, SchemesAreKeptApartByUserAndProgram)
{
    for (const auto& [user, program] : {std::pair{"DS", "INSP12"}, {"MK", "INSP12"}, {"DS", "INSP13"}})
        ASSERT_EQ(Call("InsertConTable", {Scheme("同名", user, program, false, std::string(user) + program)}).ToString(),
                  "");
    EXPECT_EQ(Schemes("DS", "INSP12"), (std::vector<std::string>{"同名|DSINSP12"}));
    EXPECT_EQ(Schemes("MK", "INSP12"), (std::vector<std::string>{"同名|MKINSP12"}));
    EXPECT_EQ(Schemes("DS", "INSP13"), (std::vector<std::string>{"同名|DSINSP13"}));
    EXPECT_TRUE(Schemes("ds", "INSP12").empty()) << "user codes compare exactly";
    EXPECT_EQ(Call("DeleteConTable", {Variant::ArrayOf({"同名", "MK", "INSP12"})}).ToString(), "");
    EXPECT_TRUE(Schemes("MK", "INSP12").empty());
    EXPECT_EQ(Schemes("DS", "INSP12").size(), 1u);
}

TEST_P(ReportCounterTest, AFailedLoadTableLeavesNothingPrepared)
{
    ASSERT_EQ(Call("InsertConTable", {Scheme("甲", "DS", "INSP12")}).ToString(), "");
    ASSERT_EQ(Call("InsertConTable", {Scheme("乙", "MK", "INSP12")}).ToString(), "");
    const Variant badKeys[] = {Variant("MK"), Variant::ArrayOf({"MK"}), Variant::ArrayOf({"MK", 12}),
                               Variant::ArrayOf({5, "INSP12"})};
    for (const Variant& keys : badKeys) {
        ASSERT_EQ(Schemes("DS", "INSP12"), (std::vector<std::string>{"甲|v"}));
        EXPECT_NE(Call("LoadTable", {keys}).ToString(), "") << keys.ToJson();
        EXPECT_TRUE(Provided().empty()) << keys.ToJson();
    }
}

TEST_P(ReportCounterTest, RenameAndDeleteAnswerErrorTexts)
{
    ASSERT_EQ(Call("InsertConTable", {Scheme("甲", "DS", "INSP12")}).ToString(), "");
    ASSERT_EQ(Call("InsertConTable", {Scheme("乙", "DS", "INSP12")}).ToString(), "");
    const auto key = [](const char* name) { return Variant::ArrayOf({name, "DS", "INSP12"}); };

    EXPECT_EQ(Call("ChangeConName", {key("甲"), key("乙")}).ToString(),
              "The scheme \"乙\" of user DS and program INSP12 already exists");
    EXPECT_EQ(Call("ChangeConName", {key("丙"), key("丁")}).ToString(),
              "There is no scheme \"丙\" of user DS and program INSP12");
    EXPECT_EQ(Call("ChangeConName", {key("甲"), Variant::ArrayOf({"甲", "MK", "INSP12"})}).ToString(),
              "A new name keeps the scheme's user and program");
    EXPECT_EQ(Call("ChangeConName", {key("甲"), key("甲")}).ToString(), "");
    EXPECT_EQ(Call("ChangeConName", {key("甲"), key("Ａ方案 ä")}).ToString(), "");
    EXPECT_EQ(Schemes("DS", "INSP12"), (std::vector<std::string>{"乙|v", "Ａ方案 ä|v"}));

    EXPECT_EQ(Call("DeleteConTable", {key("甲")}).ToString(), "There is no scheme \"甲\" of user DS and program INSP12");
    EXPECT_EQ(Call("DeleteConTable", {key("乙")}).ToString(), "");
    EXPECT_EQ(Schemes("DS", "INSP12"), (std::vector<std::string>{"Ａ方案 ä|v"}));
}

TEST_P(ReportCounterTest, SchemeCallsOfTheWrongShapeAnswerWhatIsWrong)
{
    struct Case
    {
        const char* method;
        std::vector<Variant> args;
        const char* answer;
    };
    Variant badDate = Scheme("x", "DS", "P");
    badDate[2] = "2026-12-12";
    Variant stringFlag = Scheme("x", "DS", "P", true);
    stringFlag[6] = "Y";
    const Case cases[] = {
        {"LoadTable", {Variant("DS")}, "LoadTable expects an array 0..1 [user, program], found the string \"DS\""},
        {"InsertConTable", {Variant::ArrayOf({"x", "DS"})},
         "InsertConTable expects an array 0..6 [name, user, date, program, properties, values, replace], found an "
         "array 0..1"},
        {"InsertConTable", {Scheme("  ", "DS", "P")}, "The scheme name is empty"},
        {"InsertConTable", {badDate}, "The creation date (element 2) must be YYYYMMDD, found \"2026-12-12\""},
        {"InsertConTable", {stringFlag}, "The replace decision (element 6) must be a Boolean, found the string \"Y\""},
        {"DeleteConTable", {Variant::ArrayOf({"x", "DS"})},
         "The scheme key must be an array 0..2 [name, user, program], found an array 0..1"},
        {"DeleteConTable", {Variant::ArrayOf({"x", 5, "P"})},
         "The user code (element 1) must be a string, found an integer (5)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Call(c.method, c.args).ToString(), c.answer) << c.method;
        EXPECT_EQ(Call("ErrorDescript").ToString(), c.answer);
    }
    EXPECT_THROW(Call("InsertConTable"), qv::EOleError) << "a wrong argument count raises";
    EXPECT_THROW(Call("NoSuchMethod"), qv::EOleError);
}

TEST_P(ReportCounterTest, RequestAnswersADatedJobIdentificationOrError)
{
    const Variant first = Call("Request", {servertest::SampleRequest(false)});
    const Variant second = Call("Request", {servertest::SampleRequest(true)});
    const qv::DateParts today = qv::DecodeDate(qv::Now());
    char date[16];
    std::snprintf(date, sizeof date, "%04d%02d%02d", today.Year, today.Month, today.Day);
    ASSERT_EQ(first.ToString().size(), 14u) << first.ToString();
    EXPECT_EQ(first.ToString().substr(0, 8), date);
    EXPECT_GT(second.ToString(), first.ToString());
    EXPECT_EQ(Call("ErrorDescript").ToString(), "");

    Variant wrong = servertest::SampleRequest();
    wrong[0][7] = "now";
    EXPECT_EQ(Call("Request", {wrong}).ToString(), "ERROR");
    EXPECT_EQ(Call("ErrorDescript").ToString(), "sEnvSetting[7]: expected a date-time, found the string \"now\"");

    const Variant direct = Call("Request1", {servertest::SampleRequest(), "WS-07"});
    EXPECT_EQ(direct.ToString().substr(0, 8), date);
    const double moment = qv::EncodeDate(2026, 12, 12) + 0.75;
    std::vector<Variant> args{direct, "完成", Variant::FromDate(moment)};
    server->Invoke("UpdateStatus1", args);
    EXPECT_EQ(args[0].ToString(), direct.ToString());

    const auto opened = OpenStore();
    auto& store = *opened;
    const auto stored = store.FindJob(second.ToString());
    ASSERT_TRUE(stored);
    EXPECT_TRUE(stored->Periodic);
    EXPECT_EQ(stored->DailyTime, "08:05");
    EXPECT_EQ(stored->GenerationMode, 2);
    EXPECT_EQ(Variant::FromJson(stored->RequestJson).ToJson(), servertest::SampleRequest(true).ToJson());
    EXPECT_EQ(store.FindJob(direct.ToString())->Computer, "WS-07");
    EXPECT_FALSE(store.FindJob("20000101000001"));
}

// A client that asks how texts are stored hears UNICODE and states its code
// page, which the server keeps with each job the connection requests; the
// texts are stored exactly as sent, whatever the client's language.
TEST_P(ReportCounterTest, TheClientsCodePageIsKeptWithItsJobsAndTextsAsSent)
{
    const Variant before = Call("Request", {servertest::SampleRequest()});
    EXPECT_EQ(Call("TextEncoding", {Variant("950")}).ToString(), "UNICODE");
    Variant request = servertest::SampleRequest();
    request[2][5][4] = "來料批次：合格";
    request[2][4][3] = "José Núñez · 苏州恒信精密机械有限公司";
    const Variant traditional = Call("Request", {request});
    EXPECT_EQ(Call("TextEncoding").ToString(), "UNICODE") << "asking again changes nothing";
    EXPECT_THROW(Call("TextEncoding", {Variant("1252")}), qv::EOleError);

    const auto opened = OpenStore();
    EXPECT_EQ(opened->FindJob(before.ToString())->ClientCodePage, "") << "not stated: unknown";
    const auto stored = opened->FindJob(traditional.ToString());
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->ClientCodePage, "950");
    EXPECT_EQ(Variant::FromJson(stored->RequestJson), request);
}

TEST_P(ReportCounterTest, GetPowerAnswersTheRightsRecordOrADefault)
{
    const Variant keys = Variant::ArrayOf({"QVDB", "DS", "INSP12", ""});
    const Variant none = Call("GetPower", {keys});
    EXPECT_EQ(none.ToJson(), "[\"N\",\",N,N,,,\",\"\",\"\",\"\",[0]]");

    OpenStore()->WriteRights("QVDB", "DS", "INSP12",
                                            {"R1,Y,N,YYYYYYNN,i5,i6", "t2", "t3", "X", {"A", "B"}});
    const Variant rights = Call("GetPower", {keys});
    EXPECT_EQ(rights.ToJson(), "[\"Y\",\"R1,Y,N,YYYYYYNN,i5,i6\",\"t2\",\"t3\",\"X\",[2,\"A\",\"B\"]]");
    EXPECT_EQ(Call("GetPower", {Variant::ArrayOf({"QVDB", "MK", "INSP12", ""})})[0].ToString(), "N");
    EXPECT_THROW(Call("GetPower", {Variant("DS")}), qv::EOleError);
    EXPECT_EQ(Call("SQLType").ToInt(), Store() == StoreKind::Sqlite ? SqliteReportStore::kSqlType
                                                                     : PostgresReportStore::kSqlType);
}

TEST_P(ReportCounterTest, AJobsOutputsAreStoredWholeUnderTheirNamesOnly)
{
    const std::string job = Call("Request", {servertest::SampleRequest()}).ToString();
    EXPECT_EQ(Call("JobRequest", {job}).ToJson(), servertest::SampleRequest().ToJson());
    EXPECT_THROW(Call("JobRequest", {"20000101000001"}), std::exception);

    const std::string folder = dir.File("reports/" + job);
    const Variant first = Variant::FromBytes(std::string("%PDF-1.4\n\0part one", 18));
    EXPECT_EQ(Call("StoreOutput", {job, "INSP12.pdf", first, false, false}).ToString(), "");
    EXPECT_FALSE(std::filesystem::exists(folder + "/INSP12.pdf")) << "a part is not the output yet";
    EXPECT_EQ(Call("StoreOutput", {job, "INSP12.pdf", Variant::FromBytes(" and two"), true, true})
                  .ToString(),
              "");
    std::ifstream stored(folder + "/INSP12.pdf", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(stored), {}),
              std::string("%PDF-1.4\n\0part one and two", 26));
    EXPECT_EQ(std::filesystem::directory_iterator(folder)->path().filename(), "INSP12.pdf")
        << "no part is left";

    // Names that would leave the job's folder, and jobs that do not exist.
    for (const char* name : {"../x.pdf", "a/b.pdf", ".hidden", "", "x\\y"}) {
        SCOPED_TRACE(name);
        EXPECT_NE(Call("StoreOutput", {job, name, Variant::FromBytes("x")}).ToString(), "");
    }
    EXPECT_NE(Call("StoreOutput", {"20000101000001", "a.pdf", Variant::FromBytes("x")}).ToString(),
              "");
    EXPECT_NE(Call("StoreOutput", {"../..", "a.pdf", Variant::FromBytes("x")}).ToString(), "");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.File("reports")), {}), 1);
}

INSTANTIATE_TEST_SUITE_P(BothModesAndStores, ReportCounterTest,
                         ::testing::Combine(::testing::Values(Mode::Local, Mode::Remote),
                                            ::testing::Values(StoreKind::Sqlite, StoreKind::Postgres)),
                         [](const auto& param) {
                             return std::string(std::get<0>(param.param) == Mode::Local ? "Local" : "Remote") +
                                    servertest::StoreKindName(std::get<1>(param.param));
                         });

TEST(OpenAppServer, OnlyTheExactLocalAddressCreatesTheObjectInProcess)
{
    qv::TSocketConnection connection;
    connection.ServerName = "ReportCounterS.dmReportCounter";
    bool isLocal = true;
    // Any other address takes the socket; an empty one fails before the network.
    connection.Address = "";
    EXPECT_THROW(qv::OpenAppServer(connection, isLocal), qv::ESocketError);
    EXPECT_FALSE(isLocal);
    EXPECT_FALSE(connection.AppServer());

    connection.Address = "127.0.0.1";
    connection.ServerName = "";
    EXPECT_THROW(qv::OpenAppServer(connection, isLocal), qv::EOleError) << "no server name";
}

TEST(ServerSettings, ThePortIsTheReportServersOwn)
{
    servertest::TempDir dir;
    struct Case
    {
        const char* Ini;
        long long Port;
    } cases[] = {
        {"[ReportServer]\nPort=4711\n[DBPasswordCtrl]\nServerPort=999\n", 4711},
        {"[DBPasswordCtrl]\nServerPort=999\n", 211}, // the password-control service's port
        {"", 211},
    };
    for (const Case& c : cases)
        EXPECT_EQ(halvex::server::LoadServerSettings(dir.Write("HalvexS.ini", c.Ini)).Port, c.Port) << c.Ini;
}

TEST(ServerSettings, APostgresAddressIsTakenAsWrittenAndOutputsGoBesideTheConfiguration)
{
    servertest::TempDir dir;
    const auto settings = halvex::server::LoadServerSettings(
        dir.Write("HalvexS.ini", "[ReportServer]\nDatabase=postgresql://halvex@db.example:5432/reports\n"));
    EXPECT_EQ(settings.Database.Path, "postgresql://halvex@db.example:5432/reports");
    EXPECT_EQ(settings.OutputFolder, dir.File("reports"));
    const auto sqlite =
        halvex::server::LoadServerSettings(dir.Write("HalvexS.ini", "[ReportServer]\nDatabase=data/r.db\n"));
    EXPECT_EQ(sqlite.Database.Path, dir.File("data/r.db"));
    EXPECT_EQ(sqlite.OutputFolder, dir.File("data/reports"));
}

TEST(LocalReportServer, AStoreThatCannotOpenIsNamedInTheError)
{
    servertest::TempDir dir;
    qvtest::ScopedEnv ini("HALVEX_SERVER_INI",
                          dir.Write("HalvexS.ini", "[ReportServer]\nDatabase=/proc/no-such-folder/reports.db\n").c_str());
    qvtest::ScopedEnv classes("HALVEX_CLASSES", dir.Write("classes.ini", "[ReportCounterS.dmReportCounter]\nLibrary=" +
                                                                             std::string(REPORTCOUNTERS_PATH) + "\n")
                                                    .c_str());
    try {
        qv::CreateOleObject("ReportCounterS.dmReportCounter");
        FAIL() << "a store that cannot open must not give an object";
    } catch (const qv::EOleError& error) {
        EXPECT_NE(std::string(error.what()).find("store cannot be opened"), std::string::npos) << error.what();
    }
}

// StoreOutput on objects made with their own rules: a client's over the wire
// stores nothing, the runner's stays within the job's quota.
TEST(StoreOutput, IsRefusedToWireClientsAndKeepsEachJobWithinItsQuota)
{
    namespace fs = std::filesystem;
    servertest::TempDir dir;
    const std::string db = dir.File("reports.db");
    const auto object = [&](bool mayStore) {
        halvex::server::OutputRules rules;
        rules.MayStore = mayStore;
        rules.JobQuotaBytes = 100;
        return std::make_shared<halvex::server::dmReportCounter>(
            std::make_unique<SqliteReportStore>(halvex::server::SqliteSettings{db}),
            dir.File("out"), rules);
    };
    const auto runner = object(true);
    const auto wire = object(false);
    const std::string job = runner->Call("Request", {servertest::SampleRequest()}).ToString();
    const std::string other = runner->Call("Request", {servertest::SampleRequest()}).ToString();
    const auto store = [&](const std::shared_ptr<halvex::server::dmReportCounter>& server,
                           const std::string& id, const std::string& name, std::size_t bytes,
                           bool append, bool complete) {
        return server
            ->Call("StoreOutput",
                   {id, name, Variant::FromBytes(std::string(bytes, 'x')), append, complete})
            .ToString();
    };

    EXPECT_NE(store(wire, job, "page.html", 10, false, true).find("own report programs only"),
              std::string::npos);
    EXPECT_FALSE(fs::exists(dir.File("out/" + job)));

    EXPECT_EQ(store(runner, job, "a.pdf", 60, false, true), "");
    EXPECT_EQ(store(runner, job, "b.pdf", 30, false, false), "");
    const std::string over = store(runner, job, "b.pdf", 20, true, true);
    EXPECT_NE(over.find("would exceed its quota of 100 bytes"), std::string::npos) << over;
    EXPECT_FALSE(fs::exists(dir.File("out/" + job + "/.b.pdf.part"))) << "the cut output is gone";
    EXPECT_FALSE(fs::exists(dir.File("out/" + job + "/b.pdf")));
    EXPECT_EQ(fs::file_size(dir.File("out/" + job + "/a.pdf")), 60u) << "what was stored stays";
    EXPECT_EQ(store(runner, job, "b.pdf", 40, false, true), "") << "up to the quota fits";
    EXPECT_EQ(store(runner, other, "a.pdf", 100, false, true), "") << "each job has its own";
    EXPECT_NE(store(runner, job, "c.pdf", 1, false, true), "");
}
