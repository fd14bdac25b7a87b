#include "host/HostServices.h"
#include "host/ErpDatabase.h"
#include "host/LookupModel.h"
#include "host/ReportServer.h"

#include "server/ClientAuthentication.h"

#include "platform/core/SocketConnection.h"
#include "tests/server/ChildProcess.h"
#include "tests/server/PostgresTestServer.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

using halvex::host::HostContext;
using halvex::host::LookupModel;
using halvex::host::LookupRequest;
using qv::Variant;
using servertest::StoreKind;

namespace {

// The sample ERP data in the store of that kind: the SQLite file made anew
// for each test, the PostgreSQL database loaded once per test program (the
// services only read it).
std::string SampleAddress(StoreKind kind, const std::string& folder)
{
    if (kind == StoreKind::Sqlite) {
        const std::string path = folder + "/erp.db";
        halvex::host::ErpDatabase::Create(path);
        return path;
    }
    static const std::string address = [] {
        const std::string a = servertest::PostgresTestServer::Instance().NewDatabase();
        halvex::host::ErpDatabase::CreatePostgres(a);
        return a;
    }();
    return address;
}

// Answers the service windows as a test says and keeps what they were asked.
struct RecordingUi : halvex::host::HostUi
{
    Variant Lookup(LookupModel& model, const LookupRequest& request) override
    {
        requests.push_back(request);
        filters.push_back(model.Filter().toStdString());
        rowsSeen = model.rowCount();
        if (model.rowCount() == 0)
            return Variant();
        keysSeen.clear();
        for (int row = 0; row < model.rowCount(); ++row)
            keysSeen.push_back(model.Cell(row, 0).toStdString());
        return request.Multi ? Variant::ArrayOf({model.RowValue(0)}) : model.RowValue(0);
    }
    std::string PickDate(bool era, const std::string& start) override
    {
        dates.push_back((era ? "era " : "") + start);
        return "20250315";
    }
    std::string PickPhrase(const std::vector<std::string>& offered) override
    {
        phrases = offered;
        return offered.empty() ? "" : offered.back();
    }
    void OpenHelp(const std::string& url) override { help.push_back(url); }

    std::vector<LookupRequest> requests;
    std::vector<std::string> filters;
    std::vector<std::string> keysSeen;
    int rowsSeen = 0;
    std::vector<std::string> dates;
    std::vector<std::string> phrases;
    std::vector<std::string> help;
};

// The services answer the same from either store of the ERP data.
class HostServices : public ::testing::TestWithParam<StoreKind>
{
protected:
    void SetUp() override
    {
        if (GetParam() == StoreKind::Postgres)
            SKIP_WITHOUT_POSTGRES();
        address = SampleAddress(GetParam(), folder.Path());
        erp = halvex::host::ErpDatabase::Open(address);
        context.Erp = erp.get();
        context.UserCode = "QC001";
        context.CompanyCode = "HX01";
        context.CompanyDb = "HXJM";
        context.HelpFolder = folder / "Help";
        context.Ui = &ui;
        context.FindScheme = [this](const std::string& name, const std::string& user,
                                    const std::string& program) {
            schemeAsked = name + "/" + user + "/" + program;
            return name == "月报";
        };
        manager = halvex::host::CreateManager(context);
    }

    Variant Service(const char* name) { return manager->Call(name); }

    // CheckValue or QueryData: (found, result).
    std::pair<bool, Variant> Look(const char* method, const char* table, const char* number,
                                  Variant params, const char* db = "HXJM")
    {
        std::vector<Variant> args{table, number, db, std::move(params), Variant()};
        const bool found = Service("Com_Validator").ToDispatch()->Invoke(method, args).ToBool();
        return {found, args[4]};
    }

    Variant SimpleSql(const std::string& sql, const char* column = "")
    {
        std::vector<Variant> args{"SIMPLESQL", Variant::ArrayOf({sql, column}),
                                  Variant::ArrayOf({"HX01", "HXJM"})};
        return Service("Com_Counter").ToDispatch()->Invoke("GetCounter", args);
    }

    Variant LookupRequestFor(const char* table, const char* number, Variant params, bool multi,
                             const char* text)
    {
        Variant r = Variant::Array(0, 18);
        const Variant values[] = {
            table, number, params, multi, text, "HX01", "HXJM",           0,      1, false, 3,
            "",    "",     "",     "",    true, true,   Variant(manager), "QC001"};
        for (int i = 0; i <= 18; ++i)
            r[i] = values[i];
        return r;
    }

    qvtest::TempFolder folder;
    std::string address;
    std::unique_ptr<halvex::host::ErpDatabase> erp;
    RecordingUi ui;
    HostContext context;
    qv::DispatchPtr manager;
    std::string schemeAsked;
};

} // namespace

TEST_P(HostServices, ManagerAnswersItsIdentityServicesAndMessagesInTheUsersLanguage)
{
    EXPECT_FALSE(Service("VersionType").ToString().empty());
    EXPECT_EQ(Service("ProductID"), Variant(3));
    for (const char* name : {"Com_Counter", "Com_Validator", "Com_F2Window"}) {
        EXPECT_EQ(Service(name).Type(), qv::VarType::Dispatch) << name;
        EXPECT_EQ(Service(name).ToDispatch(), Service(name).ToDispatch()) << name;
    }
    EXPECT_EQ(manager->Call("GetFileList", {Variant::ArrayOf({"insp12s.so"})}), Variant(""));

    const struct
    {
        const char* codePage;
        const char* text;
    } languages[] = {{"936", "报表作业已提交，作业编号：%s"},
                     {"950", "報表作業已提交，作業編號：%s"},
                     {"437", "The report job was submitted as job %s."}};
    for (const auto& l : languages) {
        context.UICodePage = l.codePage;
        EXPECT_EQ(manager->Call("GetMessage", {"I", "000004"}).ToString(), l.text) << l.codePage;
    }
    EXPECT_NE(manager->Call("GetMessage", {"E", "999999"}).ToString().find("E;999999"),
              std::string::npos);
    EXPECT_THROW(manager->Call("GetMessage", {"E"}), qv::EOleError);
}

TEST_P(HostServices, SystemParametersComeAsATwoRowArrayPerCompany)
{
    std::vector<Variant> args{"HX01"};
    const Variant info = Service("Com_Counter").ToDispatch()->Invoke("GetSysInfo", args);
    ASSERT_EQ(info.DimCount(), 2);
    EXPECT_EQ(info.Bounds(1), (qv::ArrayBounds{0, 1}));
    std::map<std::string, std::string> values;
    for (int i = info.LowBound(2); i <= info.HighBound(2); ++i)
        values[info.At(0, i).ToString()] = info.At(1, i).ToString();
    for (const char* name :
         {"Sys001", "Sys002", "QVR002", "SYS007", "SYS008", "SYS009", "SYS010", "SYS026", "SYS181"})
        EXPECT_FALSE(values[name].empty()) << name;
    EXPECT_EQ(values["Sys002"], "/");

    std::vector<Variant> unknown{"XX99"};
    EXPECT_TRUE(Service("Com_Counter").ToDispatch()->Invoke("GetSysInfo", unknown).IsEmpty());
}

TEST_P(HostServices, NumberedLookUpsAnswerTheShapesTheFormsRead)
{
    auto [found, program] = Look("CheckValue", "ADMMB", "01", Variant::ArrayOf({"INSP12"}));
    ASSERT_TRUE(found);
    EXPECT_EQ(program[0], Variant("检验记录表"));
    EXPECT_EQ(program[4], Variant("Y"));
    EXPECT_EQ(program[7], Variant("Inspection Records Report"));

    auto [barred, upper] = Look("CheckValue", "ADMMB", "11", Variant::ArrayOf({"INVR11"}));
    EXPECT_TRUE(barred);
    EXPECT_EQ(upper[3], Variant("Y"));

    auto [hasNotes, notes] = Look("CheckValue", "CMSMT", "01", Variant::ArrayOf({"INSP12"}));
    ASSERT_TRUE(hasNotes);
    ASSERT_EQ(notes.HighBound(), 11);
    EXPECT_EQ(notes[0], Variant("N01"));
    EXPECT_EQ(notes[1], Variant("Y"));
    EXPECT_EQ(notes[3], Variant("本报表仅供公司内部使用，未经许可不得外传。"));
    EXPECT_EQ(notes[6], Variant("S02"));
    EXPECT_EQ(notes[7], Variant("Y"));
    EXPECT_EQ(notes[9], Variant("检验员："));

    auto [hasSignIn, signIn] = Look("CheckValue", "CMSMS", "01", Variant::ArrayOf({"2", "S01"}));
    EXPECT_TRUE(hasSignIn);
    EXPECT_EQ(signIn, Variant::ArrayOf({"S01", "制表：", "审核：", "核准："}));

    auto [hasSite, site] = Look("CheckValue", "CMSMA", "02", Variant::ArrayOf({""}));
    EXPECT_TRUE(hasSite);
    EXPECT_EQ(site[0].ToString().rfind("http://127.0.0.1:", 0), 0u);

    auto [lines, all] = Look("QueryData", "QMSMF", "01", Variant::ArrayOf({"Q00007"}));
    EXPECT_TRUE(lines);
    EXPECT_EQ(all.ElementCount(), 3u);

    auto [none, empty] = Look("CheckValue", "CMSMS", "01", Variant::ArrayOf({"1", "N99"}));
    EXPECT_FALSE(none);
    EXPECT_TRUE(empty.IsEmpty());

    // The scheme store of the report server answers GENES.
    EXPECT_TRUE(
        Look("CheckValue", "GENES", "01", Variant::ArrayOf({"月报", "QC001", "INSP12"})).first);
    EXPECT_EQ(schemeAsked, "月报/QC001/INSP12");
    EXPECT_FALSE(
        Look("CheckValue", "GENES", "01", Variant::ArrayOf({"周报", "QC001", "INSP12"})).first);

    // What the host does not serve is an error, not a silent "not found".
    EXPECT_THROW(Look("CheckValue", "ADMMB", "77", Variant::ArrayOf({"INSP12"})), qv::EOleError);
    EXPECT_THROW(Look("CheckValue", "ADMMB", "01", Variant::ArrayOf({"INSP12"}), "OTHERDB"),
                 qv::EOleError);
    EXPECT_THROW(Look("CheckValue", "CMSMS", "01", Variant::ArrayOf({"1"})), qv::EOleError);
}

TEST_P(HostServices, TheDataLimitHidesOtherCategories)
{
    const auto validator = Service("Com_Validator").ToDispatch();
    EXPECT_TRUE(Look("CheckValue", "INVMB", "01", Variant::ArrayOf({"S201-011"})).first);
    validator->PutProperty("BaseLimited", Variant("QMSMD\x03"
                                                  "1\x03IQC01\x03"));
    EXPECT_FALSE(Look("CheckValue", "INVMB", "01", Variant::ArrayOf({"S201-011"})).first);
    EXPECT_TRUE(Look("CheckValue", "INVMB", "01", Variant::ArrayOf({"R101-011"})).first);
    validator->PutProperty("BaseLimited", Variant("\x03"
                                                  "0\x03"));
    EXPECT_TRUE(Look("CheckValue", "INVMB", "01", Variant::ArrayOf({"S201-011"})).first);
    // A limit whose count cannot be read hides everything, not nothing.
    validator->PutProperty("BaseLimited", Variant("QMSMD\x03"
                                                  "one\x03IQC01\x03"));
    EXPECT_FALSE(Look("CheckValue", "INVMB", "01", Variant::ArrayOf({"R101-011"})).first);
    EXPECT_FALSE(Look("CheckValue", "INVMB", "01", Variant::ArrayOf({"S201-011"})).first);
}

TEST_P(HostServices, SimpleSqlReadsTheAllowedTablesOnly)
{
    EXPECT_EQ(SimpleSql("SELECT MA003 FROM QVRINTMA WHERE MA001='StartupPortal' ", "MA003"),
              Variant::ArrayOf({Variant::ArrayOf({"N"})}));
    EXPECT_EQ(SimpleSql("SELECT MA001, MA003 FROM QVRINTMA WHERE MA001 = 'Portal WS'"),
              Variant::ArrayOf({Variant::ArrayOf({"Portal WS", ""})}));
    EXPECT_EQ(
        SimpleSql("SELECT COUNT(*) AS n FROM QMSME WHERE ME009 = '1' -- accepted lots", "N")[0][0]
            .Type(),
        qv::VarType::Integer);

    const char* const refused[] = {
        "INSERT INTO QVRINTMA VALUES ('x', '', '')",
        "UPDATE QVRINTMA SET MA003 = 'Y'",
        "DELETE FROM QVRINTMA",
        "DROP TABLE QVRINTMA",
        "CREATE TABLE t (x)",
        "CREATE TEMP VIEW v AS SELECT * FROM QVRMA",
        "ATTACH DATABASE '/tmp/other.db' AS other",
        "PRAGMA writable_schema = 1",
        "PRAGMA table_info(QVRMA)",
        "SELECT MA003, MA004 FROM QVRMA",
        "SELECT name FROM sqlite_master",
        "SELECT * FROM QVRINTMA WHERE MA001 IN (SELECT MG001 FROM ADMMG)",
        "WITH u AS (SELECT MA004 FROM QVRMA) SELECT * FROM u",
        "SELECT MA003 FROM QVRINTMA; DELETE FROM QVRINTMA",
        "SELECT MA003 FROM QVRINTMA; SELECT MA003 FROM QVRMA",
        "BEGIN",
        "VACUUM",
        "REINDEX",
        "",
        "SELECT nonsense FROM",
        // Ways out of a read-only role on PostgreSQL (unknown functions on SQLite).
        "SELECT set_config('role', 'none', true), query_to_xml('SELECT * FROM QVRPW', true, "
        "true, '')",
        "SELECT table_to_xml('qvrpw', true, true, '')",
        "SELECT pg_read_file('/etc/passwd')",
        "SELECT MA003 FROM QVRINTMA) q, QVRPW p --",
        "SELECT 1) q; DELETE FROM QVRINTMA; SELECT (1",
        "WITH d AS (DELETE FROM QVRINTMA RETURNING *) SELECT * FROM d",
        "SELECT * FROM QVRINTMA FOR UPDATE",
    };
    for (const char* sql : refused)
        EXPECT_THROW(SimpleSql(sql), qv::EOleError) << sql;
    EXPECT_EQ(SimpleSql("SELECT COUNT(*) FROM QVRINTMA")[0][0], Variant(2LL));
    // Quantities stay numbers with a fraction, whatever their value; a
    // trailing semicolon is allowed.
    const Variant lot = SimpleSql("SELECT ME006, ME001 FROM QMSME WHERE ME001 = 'Q00007';")[0];
    EXPECT_EQ(lot[0].Type(), qv::VarType::Float);
    EXPECT_EQ(lot[1], Variant("Q00007"));
    // Nothing was written by the refused queries.
    EXPECT_EQ(SimpleSql("SELECT COUNT(*) FROM QVRINTMA")[0][0], Variant(2LL));
    EXPECT_THROW(SimpleSql("SELECT MA003 FROM QVRINTMA", "NOSUCH"), qv::EOleError);
    std::vector<Variant> args{"NEXTNUMBER", Variant(), Variant::ArrayOf({"HX01", "HXJM"})};
    EXPECT_THROW(Service("Com_Counter").ToDispatch()->Invoke("GetCounter", args), qv::EOleError);
}

TEST_P(HostServices, LookupsRunTheirQueryForTheWindowAndAnswerItsChoice)
{
    const auto f2 = Service("Com_F2Window").ToDispatch();
    // sp02: the items, the typed text as the window's filter.
    const Variant row = f2->Call(
        "F2GetData", {LookupRequestFor("INVMB", "01", Variant::ArrayOf({""}), false, "S2")});
    ASSERT_EQ(ui.requests.size(), 1u);
    EXPECT_EQ(ui.filters[0], "S2");
    for (const std::string& key : ui.keysSeen)
        EXPECT_EQ(key.rfind("S2", 0), 0u) << key;
    EXPECT_EQ(row[0], Variant("S201-011"));
    EXPECT_EQ(row.HighBound(), 4);

    // sp03: the inspections, the typed text as the parameter; a list asks for several rows.
    const Variant rows = f2->Call(
        "F2GetData", {LookupRequestFor("QMSME", "01", Variant::ArrayOf({"Q001"}), true, "")});
    EXPECT_TRUE(ui.requests.back().Multi);
    EXPECT_EQ(ui.rowsSeen, 100);
    EXPECT_EQ(rows[0][0], Variant("Q00100"));

    // The users, active ones only.
    f2->Call("F2GetData", {LookupRequestFor("QVRMA", "04", Variant::ArrayOf({""}), false, "")});
    EXPECT_EQ(std::count(ui.keysSeen.begin(), ui.keysSeen.end(), "QC009"), 0);

    // Element 14, the data limit, restricts the rows.
    Variant limited = LookupRequestFor("QMSMD", "01", Variant::ArrayOf({""}), true, "");
    limited[14] = "QMSMD\x03"
                  "2\x03IQC01\x03IQC02\x03";
    f2->Call("F2GetData", {limited});
    EXPECT_EQ(ui.keysSeen, (std::vector<std::string>{"IQC01", "IQC02"}));
    // A limit whose count cannot be read lists nothing, as CheckValue accepts nothing.
    limited[14] = "QMSMD\x03"
                  "two\x03IQC01\x03";
    f2->Call("F2GetData", {limited});
    EXPECT_EQ(ui.rowsSeen, 0);

    // A request of another shape, or from another host, is refused.
    Variant shortRequest = Variant::Array(0, 17);
    EXPECT_THROW(f2->Call("F2GetData", {shortRequest}), qv::EOleError);
    Variant foreign = LookupRequestFor("QMSMD", "01", Variant::ArrayOf({""}), true, "");
    foreign[17] = Variant();
    EXPECT_THROW(f2->Call("F2GetData", {foreign}), qv::EOleError);
    EXPECT_THROW(
        f2->Call("F2GetData", {LookupRequestFor("QMSMD", "09", Variant::ArrayOf({""}), true, "")}),
        qv::EOleError);
}

TEST_P(HostServices, TheCalendarPhrasesAndHelpGoToTheWindows)
{
    const auto f2 = Service("Com_F2Window").ToDispatch();
    EXPECT_EQ(f2->Call("ShowInputDay", {Variant::ArrayOf({true, "20250301", "HXJM"})}),
              Variant("20250315"));
    EXPECT_EQ(ui.dates, (std::vector<std::string>{"era 20250301"}));

    EXPECT_EQ(f2->Call("GetPhrase", {"QC001", "HXJM", 0}), Variant("客户投诉追踪"));
    ASSERT_EQ(ui.phrases.size(), 6u);
    EXPECT_EQ(ui.phrases[0], "进货检验日报"); // the user's own first

    context.UICodePage = "950";
    manager->Call("CallHelp", {Variant::ArrayOf({"INS", "12120000"})});
    ASSERT_EQ(ui.help.size(), 1u);
    EXPECT_NE(ui.help[0].find("/Help/zh-TW/"), std::string::npos) << ui.help[0];
    EXPECT_NE(ui.help[0].find("#12120000"), std::string::npos) << ui.help[0];
}

TEST_P(HostServices, ItemAndInspectionNumbersIgnoreTheCaseOfLetters)
{
    // Item and inspection numbers are typed in either case.
    auto [item, row] = Look("CheckValue", "INVMB", "01", Variant::ArrayOf({"s201-011"}));
    EXPECT_TRUE(item);
    EXPECT_EQ(row[0], Variant("S201-011"));
    EXPECT_TRUE(Look("CheckValue", "QMSME", "01", Variant::ArrayOf({"q00007"})).first);
    // Codes elsewhere are compared exactly.
    EXPECT_FALSE(Look("CheckValue", "QMSMD", "01", Variant::ArrayOf({"iqc01"})).first);

    const auto f2 = Service("Com_F2Window").ToDispatch();
    f2->Call("F2GetData", {LookupRequestFor("QMSMD", "01", Variant::ArrayOf({""}), true, "ipqc")});
    EXPECT_EQ(ui.keysSeen, (std::vector<std::string>{"IPQC1", "IPQC2", "IPQC3"}));
}

TEST_P(HostServices, SignInChecksThePasswordsOfTheCompanyDatabase)
{
    EXPECT_NO_THROW(halvex::server::CheckUserPassword(address, "QC001", "halvex-qc001"));
    const struct
    {
        const char* user;
        const char* password;
    } refused[] = {{"QC001", "halvex-qc002"},   {"QC001", ""},
                   {"NOBODY", "halvex-nobody"}, {"QC009", "halvex-qc009"},
                   {"qc001", "halvex-qc001"},   {"", ""}};
    for (const auto& r : refused)
        EXPECT_THROW(halvex::server::CheckUserPassword(address, r.user, r.password), qv::EOleError)
            << r.user;
}

INSTANTIATE_TEST_SUITE_P(Stores, HostServices,
                         ::testing::Values(StoreKind::Sqlite, StoreKind::Postgres),
                         [](const auto& info) { return servertest::StoreKindName(info.param); });

TEST(TracingReportServer, AnObserverThatFailsLeavesTheCallAsItWas)
{
    struct Server : qv::DispatchObject
    {
        Server()
        {
            AddMethod("Request", [](std::vector<Variant>&) { return Variant("20250101000001"); });
        }
    };
    halvex::host::TracingReportServer traced(
        std::make_shared<Server>(), [](const halvex::host::ServerCall&) {
            throw std::runtime_error("the transcript cannot be written");
        });
    std::vector<Variant> args{Variant::ArrayOf({})};
    EXPECT_EQ(traced.Invoke("Request", args), Variant("20250101000001"));
}

TEST(RemoteReportServer, TheSchemeLookUpAsksTheDaemonThroughTheSocketAndItsProvider)
{
    qvtest::TempFolder folder;
    servertest::ChildProcess daemon(
        {REPORTCOUNTERD_PATH, "--port", "0", "--db", folder / "reports.db"});
    const int port = daemon.ListeningPort();
    ASSERT_GT(port, 0) << daemon.Output();
    {
        qv::TSocketConnection connection;
        connection.Address = "127.0.0.1";
        connection.Port = port;
        connection.ServerName = halvex::host::kReportServerProgId;
        connection.Open();
        EXPECT_EQ(connection.AppServer()->Call(
                      "InsertConTable", {Variant::ArrayOf({"月报", "QC001", "20250301", "INSP12",
                                                           "sp01.style;", "sp_Range", false})}),
                  Variant(""));
    }
    // Server 0 by a name other than 127.0.0.1 is remote, and nothing is
    // registered to make the server in this process.
    folder.Write("HalvexC.ini", "[Server Information]\nComputerName=localhost\nServerPort=" +
                                    std::to_string(port) + "\n");
    const qvtest::ScopedEnv registry(
        "HALVEX_REGISTRY",
        folder
            .Write("registry.ini", "[HKEY_LOCAL_MACHINE\\Software\\QVR\\Halvex]\nClientPath=" +
                                       folder.Path() + "\n")
            .c_str());
    const qvtest::ScopedEnv classes("HALVEX_CLASSES", (folder / "no-classes.ini").c_str());
    EXPECT_TRUE(halvex::host::ReportServerHasScheme("月报", "QC001", "INSP12"));
    EXPECT_FALSE(halvex::host::ReportServerHasScheme("月报", "QC002", "INSP12"));
    EXPECT_FALSE(halvex::host::ReportServerHasScheme("周报", "QC001", "INSP12"));

    daemon.Signal(SIGTERM);
    daemon.Wait();
    EXPECT_THROW(halvex::host::ReportServerHasScheme("月报", "QC001", "INSP12"), qv::EOleError);
}
