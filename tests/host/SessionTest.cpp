// Scripted sessions of the real halvex: a fresh workspace with the sample
// database, a test plug-in in its plug-in folder, a script, the transcript.
#include "host/Sqlite.h"
#include "tests/host/RunHalvex.h"

#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;
using hosttest::Event;
using hosttest::OfKind;
using hosttest::RunResult;

namespace {

// Each test gets a new temporary folder whose home subfolder is made by halvex init, with the host
// test plug-in linked in as INSP12C.so; tests run scripts against that workspace and read the
// transcript and the report server's store the run leaves.
class Sessions : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const RunResult init = hosttest::Run({HALVEX_PATH, "init", "--home", home});
        ASSERT_EQ(init.Status, 0) << init.Err;
        Install(HOST_TEST_PLUGIN);
    }

    void Install(const std::string& plugin)
    {
        // create_symlink fails when the link path exists, so the old link is removed first; this
        // lets a test swap in another plug-in after SetUp.
        const fs::path link = fs::path(home) / "C_PKG/INSP12C.so";
        fs::remove(link);
        fs::create_symlink(plugin, link);
    }

    // Runs the script; the transcript's events, with the exit status kept.
    std::vector<Event> Script(const std::string& lines, std::vector<std::string> extra = {})
    {
        // Every call overwrites the same script.jsonl and last, so after two runs last holds only
        // the second.
        const std::string file = folder.Write("script.jsonl", lines);
        std::vector<std::string> args{HALVEX_PATH, "--home", home, "--script", file};
        args.insert(args.end(), extra.begin(), extra.end());
        last = hosttest::Run(args);
        // Even a run that ends in an error must close its transcript with an end event; an empty
        // or cut-short transcript fails here with standard error shown.
        std::vector<Event> events = hosttest::Events(last.Out);
        EXPECT_FALSE(events.empty()) << last.Err;
        if (!events.empty()) {
            EXPECT_EQ(events.back().Kind(), "\"end\"") << last.Out;
        }
        return events;
    }

    // The jobs the report server stored: (periodic, request) per job.
    std::vector<std::pair<long long, std::string>> StoredJobs()
    {
        // Opened read-only after the run has exited; rows come sorted by job_id, so index 0 has
        // the lowest id.
        halvex::host::SqliteDb store(home + "/reportcounter.db",
                                     halvex::host::SqliteDb::Mode::ReadOnly);
        halvex::host::SqliteStatement s(store,
                                        "SELECT periodic, request_json FROM jobs ORDER BY job_id");
        std::vector<std::pair<long long, std::string>> jobs;
        while (s.Step())
            jobs.emplace_back(s.Integer(0), s.Text(1));
        return jobs;
    }

    static std::string ReadValue(const std::vector<Event>& events, const std::string& path)
    {
        for (const Event& e : OfKind(events, "read"))
            if (e["path"] == "\"" + path + "\"")
                return e["value"];
        return "<not read>";
    }

    qvtest::TempFolder folder;
    // Must stay declared after folder: members are initialised in declaration order, and home is
    // built from folder's path.
    std::string home = folder / "home";
    RunResult last;
};

bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

} // namespace

TEST_F(Sessions, TheControllerOfAPlugInIsDrivenFromOpenToClose)
{
    // The controller plug-in replaces the host test plug-in for this test only, since each test
    // gets a fresh fixture and SetUp.
    Install(CONTROLLER_TEST_PLUGIN);
    // The open command's value and the nested params arrays go to the controller as given; execute
    // and notify each yield one result event.
    const auto events = Script(R"({"do":"open","program":"INSP12","value":"from the script"}
{"do":"read","path":"frmInsTest.Caption"}
{"do":"execute","params":[0,[0,[false,[1,"J0001"]]]]}
{"do":"notify","kind":3,"params":[0,[false,[1,"J0002"]]]}
{"do":"close"}
)");
    EXPECT_EQ(last.Status, 0) << last.Out << last.Err;
    // Host events are told apart by their code member, so the expected list checks which host
    // event came between the others.
    std::vector<std::string> kinds;
    for (const Event& e : events)
        kinds.push_back(e.Kind() == "\"host\"" ? "host " + e["code"] : e.Kind());
    // Showing the form lists its schemes: LoadTable, then the provider's records.
    EXPECT_EQ(kinds, (std::vector<std::string>{"host 256", "\"loaded\"", "\"server\"", "\"server\"", "host 272",
                                               "\"read\"", "\"result\"", "\"result\"", "host 304", "\"end\""}));
    const auto listed = OfKind(events, "server");
    EXPECT_EQ(listed[0]["method"], "\"LoadTable\"");
    EXPECT_EQ(OfKind(events, "loaded")[0]["version"], "\"990101-0.00.07\"");
    EXPECT_EQ(OfKind(events, "result")[0]["value"], "0");
    EXPECT_EQ(OfKind(events, "result")[1]["value"], "-1");
    // The event before end, which the expected order makes the host 304 event; its value is the
    // job given in execute, not the one in notify.
    const Event closed = events[events.size() - 2];
    EXPECT_EQ(closed["result"], "1");
    EXPECT_EQ(closed["value"], "\"J0001\"");
    // The form caption shows the program's name from the program table.
    EXPECT_TRUE(Contains(ReadValue(events, "frmInsTest.Caption"), "检验记录表"))
        << ReadValue(events, "frmInsTest.Caption");
}

TEST_F(Sessions, PanelsFilledByLookupsGoIntoTheStoredJob)
{
    // The run ends with status 0 although its first line starts with #. Each lookup line prepares
    // the answer for the next lookup the form opens, so it comes before the key that opens it; the
    // F2 with no in member goes to where the typing left the focus, which is why the second lookup
    // reports the text S206.
    const auto events = Script(R"(# the note and sign-in the program starts with
{"do":"open","program":"INSP12"}
{"do":"read","path":"edNoteID.Text"}
{"do":"read","path":"edSignInID.Text"}
{"do":"read","path":"edSignIn1.Text"}
{"do":"lookup","pick":["IQC02","IQC04"]}
{"do":"key","key":"F2","in":"sp01:list"}
{"do":"type","into":"sp02:begin","text":"S206"}
{"do":"lookup","pick":"first"}
{"do":"key","key":"F2"}
{"do":"click","on":"sp03:type"}
{"do":"lookup","pick":["Q00012","Q00015"]}
{"do":"key","key":"F2","in":"sp03:list"}
{"do":"read","path":"sp02:begin.Text"}
{"do":"click","on":"btnOk"}
)");
    EXPECT_EQ(last.Status, 0) << last.Out << last.Err;
    EXPECT_EQ(ReadValue(events, "edNoteID.Text"), "\"N01\"");
    EXPECT_EQ(ReadValue(events, "edSignInID.Text"), "\"S02\"");
    EXPECT_EQ(ReadValue(events, "edSignIn1.Text"), "\"检验员：\"");

    // The lookups the script answered.
    std::vector<Event> lookups;
    // Lookups whose rows are the empty marker are dropped; the three kept are those the pick lines
    // answered, in the order their F2 keys opened them.
    for (const Event& e : OfKind(events, "lookup"))
        if (e["rows"] != "{\"empty\":true}")
            lookups.push_back(e);
    ASSERT_EQ(lookups.size(), 3u) << last.Out;
    EXPECT_EQ(lookups[0]["table"], "\"QMSMD\"");
    EXPECT_EQ(lookups[0]["multi"], "true");
    EXPECT_EQ(lookups[0]["rows"].substr(0, 10), "[[\"IQC02\",");
    EXPECT_EQ(lookups[1]["table"], "\"INVMB\"");
    EXPECT_EQ(lookups[1]["text"], "\"S206\"");
    EXPECT_EQ(lookups[1]["params"], "[\"\"]");
    EXPECT_EQ(lookups[2]["table"], "\"QMSME\"");
    EXPECT_EQ(lookups[2]["multi"], "true");
    EXPECT_TRUE(Contains(lookups[2]["rows"], "[[\"Q00012\",")) << lookups[2]["rows"];
    // The picked first row replaces the typed S206 with the full item code.
    EXPECT_EQ(ReadValue(events, "sp02:begin.Text"), "\"S206-011\"");

    // OK: the request went to the report server and its answer was shown.
    const auto calls = OfKind(events, "server");
    const auto request = std::find_if(calls.begin(), calls.end(),
                                      [](const Event& e) { return e["method"] == "\"Request\""; });
    ASSERT_NE(request, calls.end()) << last.Out;
    // Raw JSON with its quotes: 14 characters of job number plus 2 quotes make 16, and substr(1,
    // 14) strips the quotes before searching the message text.
    const std::string jobId = (*request)["result"];
    EXPECT_EQ(jobId.size(), 16u) << jobId; // "YYYYMMDDnnnnnn"
    const auto messages = OfKind(events, "message");
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back()["kind"], "\"information\"");
    EXPECT_TRUE(Contains(messages.back()["text"], jobId.substr(1, 14))) << messages.back()["text"];
    // The last host event is the form's close; its value carries the same raw job number the
    // Request call answered.
    const Event closed = OfKind(events, "host").back();
    EXPECT_EQ(closed["code"], "304");
    EXPECT_EQ(closed["result"], "1");
    EXPECT_EQ(closed["value"], jobId);

    const auto jobs = StoredJobs();
    ASSERT_EQ(jobs.size(), 1u);
    // 0 in the periodic column marks a one-time job.
    EXPECT_EQ(jobs[0].first, 0);
    // Besides the picked and completed codes, the request holds QC001, HX01 and HXJM, which no
    // script line supplies.
    for (const char* held :
         {"IQC02", "IQC04", "S206-011", "Q00012", "Q00015", "QC001", "HX01", "HXJM"})
        EXPECT_TRUE(Contains(jobs[0].second, held)) << held << " in " << jobs[0].second;
}

// The product's form re-encodes the request's texts for the report server
// through the system code page. The run names no language and the tests'
// locale is not Chinese: the shell takes the workspace's interface language
// as the system's, and the texts arrive whole.
TEST_F(Sessions, TheProductsJobKeepsItsChineseTexts)
{
    Install(PRODUCT_PLUGIN);
    // The answer line readies OK for a box raised later, so the click on btnOk runs to the stored
    // job.
    const auto events = Script(R"({"do":"open","program":"INSP12"}
{"do":"lookup","pick":"first"}
{"do":"key","key":"F2","in":"sp01:list"}
{"do":"type","into":"sp02:begin","text":"S201-011"}
{"do":"answer","button":"OK"}
{"do":"click","on":"btnOk"}
)");
    EXPECT_EQ(last.Status, 0) << last.Out << last.Err;
    const auto jobs = StoredJobs();
    ASSERT_EQ(jobs.size(), 1u) << last.Out;
    for (const char* text : {"选择品管类别", "选择品号", "选择检验编号", "S201-011"})
        EXPECT_TRUE(Contains(jobs[0].second, text)) << text << " in " << jobs[0].second;
}

// The main job's demo session runs to its end on the product's form: it
// saves a scheme, and leaves its one-time and weekly jobs in the report server.
TEST_F(Sessions, TheMainJobsDemoSessionSubmitsItsTwoJobs)
{
    Install(PRODUCT_PLUGIN);
    std::ifstream file(DEMO_SCRIPT);
    ASSERT_TRUE(file) << DEMO_SCRIPT;
    // The extra parentheses around the first iterator keep this from parsing as a function
    // declaration; the whole file, newlines included, becomes one script.
    const std::string script((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const auto events = Script(script);
    EXPECT_EQ(last.Status, 0) << last.Out << last.Err;
    // Status 0 is not all: the transcript must also hold no error event.
    EXPECT_TRUE(OfKind(events, "error").empty()) << last.Out;
    const auto jobs = StoredJobs();
    ASSERT_EQ(jobs.size(), 2u) << last.Out;
    // Sorted by job_id: the one-time job, then the weekly one, which must still hold the codes
    // chosen before the scheme was saved.
    EXPECT_EQ(jobs[0].first, 0);
    EXPECT_TRUE(Contains(jobs[0].second, "\"IQC03\"")) << jobs[0].second;
    EXPECT_EQ(jobs[1].first, 1);
    // The weekly job starts from the scheme the first part saved.
    for (const char* restored : {"\"IQC03\"", "\"F601-011\""})
        EXPECT_TRUE(Contains(jobs[1].second, restored)) << restored << " in " << jobs[1].second;
}

// F2 pressed in a control whose widget leaves the key (a list in report
// view, an edit) travels on to the panel's containers; it opens one lookup.
TEST_F(Sessions, OneF2OpensOneLookup)
{
    const auto events = Script(R"({"do":"open","program":"INSP12"}
{"do":"key","key":"F2","in":"sp01:list"}
{"do":"key","key":"F2","in":"sp02:begin"}
)");
    // Two presses, two lookups: a key passed on from the widget to its containers must not open a
    // second lookup on the way.
    EXPECT_EQ(OfKind(events, "lookup").size(), 2u) << last.Out;
}

TEST_F(Sessions, KeysMenusTabsAndListsWorkAsForAUser)
{
    const auto events = Script(R"({"do":"open","program":"INSP12"}
{"do":"lookup","pick":["IQC01","IQC02","IQC03"]}
{"do":"key","key":"F2","in":"sp01:list"}
{"do":"select","on":"sp01:list","index":1}
{"do":"click","on":"sp01:delete"}
{"do":"key","key":"Ctrl+PgDown","in":"sp01:list"}
{"do":"read","path":"pgOption.ActivePageIndex"}
{"do":"select","on":"cboDateType","index":2}
{"do":"read","path":"cboDateType.ItemIndex"}
{"do":"read","path":"cboDateType.Tag"}
{"do":"click","on":"tsOption1"}
{"do":"read","path":"pgOption.ActivePageIndex"}
{"do":"menu","item":"N10"}
{"do":"read","path":"lstCondition.ViewStyle"}
{"do":"click","on":"btnOk"}
)");
    EXPECT_EQ(last.Status, 0) << last.Out << last.Err;
    // All reads in script order: page 1 after Ctrl+PgDown, ItemIndex 2 and Tag 1 after selecting
    // index 2, page 0 after clicking tsOption1, then the list's view style after the N10 menu
    // item; every value, numbers included, is a JSON string.
    std::vector<std::string> reads;
    for (const Event& e : OfKind(events, "read"))
        reads.push_back(e["value"]);
    EXPECT_EQ(reads,
              (std::vector<std::string>{"\"1\"", "\"2\"", "\"1\"", "\"0\"", "\"vsReport\""}));
    const auto jobs = StoredJobs();
    ASSERT_EQ(jobs.size(), 1u) << last.Out;
    EXPECT_TRUE(Contains(jobs[0].second, "\"IQC01\""));
    EXPECT_FALSE(Contains(jobs[0].second, "\"IQC02\"")) << jobs[0].second;
    EXPECT_TRUE(Contains(jobs[0].second, "\"IQC03\""));
}

TEST_F(Sessions, TheCalendarAndThePhrasesAnswerFromTheScript)
{
    // The path goes into the script without JSON escaping, so it must hold no quote or backslash.
    const std::string picture = folder / "form.png";
    const auto events = Script(R"({"do":"open","program":"INSP12"}
{"do":"click","on":"tsOption2"}
{"do":"date","value":"20250315"}
{"do":"key","key":"F2","in":"edPrintDate"}
{"do":"read","path":"edPrintDate.Text"}
{"do":"phrase","value":"请于本周五前完成复检"}
{"do":"key","key":"F2","in":"edNote1"}
{"do":"read","path":"edNote1.Text"}
{"do":"screenshot","file":")" + picture +
                               R"("}
)");
    EXPECT_EQ(last.Status, 0) << last.Out << last.Err;
    EXPECT_EQ(ReadValue(events, "edPrintDate.Text"), "\"2025/03/15\"");
    EXPECT_EQ(ReadValue(events, "edNote1.Text"), "\"请于本周五前完成复检\"");
    // Over 1000 bytes shows a picture was written, not just an empty file.
    EXPECT_GT(fs::file_size(picture), 1000u);

    // A phrase the list lacks ends the run with status 1, yet Script still requires the closing
    // end event.
    Script(R"({"do":"open","program":"INSP12"}
{"do":"phrase","value":"no such phrase"}
{"do":"key","key":"F2","in":"edNote1"}
)");
    EXPECT_EQ(last.Status, 1);
    EXPECT_TRUE(Contains(last.Out, "no common phrase")) << last.Out;
}

TEST_F(Sessions, APeriodicJobCarriesItsSchedule)
{
    // Hour 7 and minute 30 set through the spin values become 07:30 in the stored schedule, next
    // to the typed start date.
    const auto events = Script(R"({"do":"open","program":"INSP12"}
{"do":"click","on":"btnPeriod"}
{"do":"set","path":"sePeriodHour.Value","value":7}
{"do":"set","path":"sePeriodMin.Value","value":30}
{"do":"type","into":"meStartDate","text":"20250701"}
{"do":"click","on":"btnOk"}
)");
    EXPECT_EQ(last.Status, 0) << last.Out << last.Err;
    const auto jobs = StoredJobs();
    ASSERT_EQ(jobs.size(), 1u) << last.Out;
    // 1 in the periodic column.
    EXPECT_EQ(jobs[0].first, 1);
    EXPECT_TRUE(Contains(jobs[0].second, "[\"Y\",\"07:30\",[0,\"1\"],[\"20250701\",0]]"))
        << jobs[0].second;
}

TEST_F(Sessions, CancelAndACancelledLookupSubmitNothing)
{
    // cancel true answers the lookup the F2 opens with a cancel: its rows are the empty marker,
    // the edit stays empty, btnCancel closes with result 2, and nothing reaches the store.
    const auto events = Script(R"({"do":"open","program":"INSP12"}
{"do":"lookup","cancel":true}
{"do":"key","key":"F2","in":"sp02:begin"}
{"do":"read","path":"sp02:begin.Text"}
{"do":"click","on":"btnCancel"}
)");
    EXPECT_EQ(last.Status, 0) << last.Out << last.Err;
    const auto lookups = OfKind(events, "lookup");
    ASSERT_FALSE(lookups.empty());
    EXPECT_EQ(lookups[0]["rows"], "{\"empty\":true}");
    EXPECT_EQ(ReadValue(events, "sp02:begin.Text"), "\"\"");
    const Event closed = OfKind(events, "host").back();
    EXPECT_EQ(closed["code"], "304");
    EXPECT_EQ(closed["result"], "2");
    EXPECT_TRUE(OfKind(events, "server").empty() ||
                std::none_of(events.begin(), events.end(),
                             [](const Event& e) { return e["method"] == "\"Request\""; }));
    EXPECT_TRUE(StoredJobs().empty());
}

TEST_F(Sessions, AModalFormIsFilledAndAConfirmationAnsweredNo)
{
    // The scheme is saved once; saving it again under the same name asks
    // whether to replace it, and No keeps the first.
    const std::string save =
        R"({"do":"dialog","steps":[{"do":"type","into":"edConName","text":"月度进货"},{"do":"click","on":"btnOK"}]}
{"do":"click","on":"btnInsert"}
)";
    // The No answer sits between the two saves, so it goes to the confirmation the second save
    // raises; one InsertConTable call means the first scheme stayed.
    const auto events = Script("{\"do\":\"open\",\"program\":\"INSP12\"}\n" + save +
                               "{\"do\":\"answer\",\"button\":\"No\"}\n" + save);
    EXPECT_EQ(last.Status, 0) << last.Out << last.Err;
    const auto dialogs = OfKind(events, "dialog");
    ASSERT_EQ(dialogs.size(), 2u) << last.Out;
    EXPECT_EQ(dialogs[0]["form"], "\"TfrmSchemeName\"");
    EXPECT_EQ(dialogs[0]["caption"], "\"条件方案\"");
    EXPECT_EQ(dialogs[0]["result"], "1");
    const auto messages = OfKind(events, "message");
    ASSERT_EQ(messages.size(), 1u) << last.Out;
    EXPECT_EQ(messages[0]["kind"], "\"confirmation\"");
    EXPECT_EQ(messages[0]["buttons"], "[\"Yes\",\"No\"]");
    EXPECT_EQ(messages[0]["answer"], "\"No\"");
    int inserts = 0;
    for (const Event& e : OfKind(events, "server"))
        inserts += e["method"] == "\"InsertConTable\"";
    EXPECT_EQ(inserts, 1);
}

TEST_F(Sessions, AnUnansweredBoxTakesItsDefaultButton)
{
    // The same scheme twice, no answer prepared: Yes is the default of a
    // Yes/No box, so the second save replaces the first.
    const std::string save =
        R"({"do":"dialog","steps":[{"do":"type","into":"edConName","text":"A"},{"do":"click","on":"btnOK"}]}
{"do":"click","on":"btnInsert"}
)";
    // With no answer line the Yes/No box takes Yes, and its one message event records that.
    const auto events = Script("{\"do\":\"open\",\"program\":\"INSP12\"}\n" + save + save);
    EXPECT_EQ(last.Status, 0) << last.Out << last.Err;
    const auto messages = OfKind(events, "message");
    ASSERT_EQ(messages.size(), 1u) << last.Out;
    EXPECT_EQ(messages[0]["answer"], "\"Yes\"");
}

TEST_F(Sessions, ARunInEnglishGetsEnglishMessagesAndLeavesTheWorkspaceAlone)
{
    // The settings file is read before the run so the comparison afterwards shows --lang and
    // --user hold for this run only.
    const std::string before = qvtest::TempFolder::Read(home + "/HalvexC.ini");
    const auto events = Script(R"({"do":"open","program":"INSP12"}
{"do":"click","on":"btnOk"}
)",
                               {"--lang", "437", "--user", "QC003"});
    EXPECT_EQ(last.Status, 0) << last.Out << last.Err;
    const auto messages = OfKind(events, "message");
    ASSERT_FALSE(messages.empty()) << last.Out;
    EXPECT_TRUE(Contains(messages.back()["text"], "The report job was submitted as job"))
        << messages.back()["text"];
    // The job carries the user named on the command line, not the workspace's.
    EXPECT_TRUE(Contains(StoredJobs().at(0).second, "QC003"));
    EXPECT_EQ(qvtest::TempFolder::Read(home + "/HalvexC.ini"), before);
}

TEST_F(Sessions, BadInputEndsTheRunWithAnErrorEvent)
{
    struct Case
    {
        const char* name;
        std::string script;
        int line;
        const char* says;
    };
    const std::string open = "{\"do\":\"open\",\"program\":\"INSP12\"}\n";
    const Case cases[] = {
        {"not JSON", "{\"do\":\"open\",\n", 1, "not a JSON object"},
        {"unknown command", open + "{\"do\":\"jump\"}\n", 2, "no command \\\"jump\\\""},
        {"unknown member", open + "{\"do\":\"click\",\"on\":\"btnOk\",\"twice\":true}\n", 2,
         "takes no \\\"twice\\\""},
        {"unknown control", open + "{\"do\":\"click\",\"on\":\"btnNothing\"}\n", 2,
         "no control btnNothing"},
        {"unknown panel part", open + "{\"do\":\"focus\",\"on\":\"sp01:middle\"}\n", 2,
         "no part middle"},
        {"cannot take the focus",
         open + "{\"do\":\"set\",\"path\":\"edNote1.Enabled\",\"value\":false}\n{\"do\":\"type\","
                "\"into\":\"edNote1\",\"text\":\"x\"}\n",
         3, "cannot take the focus"},
        {"no such key", open + "{\"do\":\"key\",\"key\":\"Hyper+Q\"}\n", 2, "no key Hyper+Q"},
        {"missing library", "{\"do\":\"open\",\"program\":\"INVR05\"}\n", 1, "INVR05C.so"},
        {"no form open", "{\"do\":\"click\",\"on\":\"btnOk\"}\n", 1, "no program's form is open"},
        {"key not in the lookup",
         open + "{\"do\":\"lookup\",\"pick\":[\"NOPE\"]}\n{\"do\":\"key\",\"key\":\"F2\",\"in\":"
                "\"sp02:begin\"}\n",
         2, "has no row NOPE"},
        {"answer never asked for", open + "{\"do\":\"answer\",\"button\":\"No\"}\n", 2,
         "never asked for"},
        {"bad answer", open + "{\"do\":\"answer\",\"button\":\"Maybe\"}\n", 2, "not Maybe"},
        {"bad date", "{\"do\":\"date\",\"value\":\"20251340\"}\n", 1, "YYYYMMDD"},
        {"bad params", open + "{\"do\":\"execute\",\"params\":{\"x\":1}}\n", 2, "canonical JSON"},
    };
    for (const Case& c : cases) {
        const auto events = Script(c.script);
        // Every bad input must end the run with status 1 and exactly one error event whose line
        // member is the 1-based script line.
        EXPECT_EQ(last.Status, 1) << c.name << "\n" << last.Out;
        const auto errors = OfKind(events, "error");
        ASSERT_EQ(errors.size(), 1u) << c.name << "\n" << last.Out;
        EXPECT_EQ(errors[0]["line"], std::to_string(c.line)) << c.name;
        EXPECT_TRUE(Contains(errors[0]["text"], c.says)) << c.name << ": " << errors[0]["text"];
        // A run ending with status 1 must not show terminate on standard error.
        EXPECT_EQ(last.Status == 1 && Contains(last.Err, "terminate"), false) << c.name;
    }

    // A database file that is not a database: the run says which file.
    folder.Write("home/erp.db", "this is not a database, just some words in a file\n");
    const auto events = Script("{\"do\":\"open\",\"program\":\"INSP12\"}\n");
    EXPECT_EQ(last.Status, 1);
    ASSERT_EQ(OfKind(events, "error").size(), 1u) << last.Out;
    EXPECT_EQ(OfKind(events, "error")[0]["line"], "0");
    EXPECT_TRUE(Contains(OfKind(events, "error")[0]["text"], "erp.db")) << last.Out;
}

TEST_F(Sessions, InitMakesOneWorkspaceAndLeavesItAlone)
{
    // A second init on the same home succeeds and says it left the workspace alone; init with
    // --lang 1252 ends with status 2.
    const RunResult again = hosttest::Run({HALVEX_PATH, "init", "--home", home});
    EXPECT_EQ(again.Status, 0);
    EXPECT_TRUE(Contains(again.Out, "left alone")) << again.Out;
    const RunResult bad = hosttest::Run({HALVEX_PATH, "init", "--home", home, "--lang", "1252"});
    EXPECT_EQ(bad.Status, 2) << bad.Err;
    const RunResult generate = hosttest::Run(
        {HALVEX_PATH, "db", "generate", "--home", home, "--items", "50", "--inspections", "20"});
    EXPECT_EQ(generate.Status, 0) << generate.Err;
    EXPECT_TRUE(Contains(generate.Out, "added 50 items and 20 inspections")) << generate.Out;
}

TEST_F(Sessions, HalvexctlListsAndShowsTheStoredJobs)
{
    // Before any session the store lists nothing at all, not even a header.
    const RunResult empty = hosttest::Run({HALVEXCTL_PATH, "jobs", "list", "--home", home});
    EXPECT_EQ(empty.Status, 0) << empty.Err;
    EXPECT_EQ(empty.Out, "");

    // One script, two sessions: the first, after btnPeriod, stores a periodic job, the second a
    // one-time job with S201-011; list shows them in that order.
    Script(R"({"do":"open","program":"INSP12"}
{"do":"click","on":"btnPeriod"}
{"do":"type","into":"meStartDate","text":"20250701"}
{"do":"click","on":"btnOk"}
{"do":"open","program":"INSP12"}
{"do":"type","into":"sp02:begin","text":"S201-011"}
{"do":"click","on":"btnOk"}
)");
    ASSERT_EQ(last.Status, 0) << last.Out;
    const RunResult list = hosttest::Run({HALVEXCTL_PATH, "jobs", "list", "--home", home});
    ASSERT_EQ(list.Status, 0) << list.Err;
    const auto jobs = hosttest::Events(list.Out);
    ASSERT_EQ(jobs.size(), 2u) << list.Out;
    EXPECT_EQ(jobs[0]["periodic"], "true");
    // No hour or minute was set, so the periodic job's time is 00:00.
    EXPECT_EQ(jobs[0]["time"], "\"00:00\"");
    EXPECT_EQ(jobs[1]["periodic"], "false");
    EXPECT_EQ(jobs[1]["user"], "\"QC001\"");
    EXPECT_TRUE(Contains(jobs[1]["request"], "\"S201-011\"")) << jobs[1]["request"];
    // The request is the canonical JSON of the variant the form sent.
    EXPECT_EQ(jobs[1]["request"].substr(0, 18), "[{\"low\":1,\"items\":");

    // The job member is a JSON string; dropping its first and last characters removes the quotes.
    const std::string id = jobs[1]["job"].substr(1, jobs[1]["job"].size() - 2);
    const RunResult show =
        hosttest::Run({HALVEXCTL_PATH, "jobs", "show", "--db", home + "/reportcounter.db", id});
    EXPECT_EQ(show.Status, 0) << show.Err;
    // The job's own line first; its runs and statuses follow, if any.
    EXPECT_EQ(show.Out.substr(0, show.Out.find('\n') + 1), jobs[1].Line + "\n");

    struct Case
    {
        std::vector<std::string> args;
        int status;
        const char* says;
    };
    const std::string text =
        folder.Write("text.db", "no database here, only words that fill a page of text");
    // Every failure is reported on standard error: status 1 for a job, store or workspace that
    // cannot be used, 2 for a call missing its arguments.
    for (const Case& c :
         {Case{{"jobs", "show", "--home", home, "20990101000001"}, 1, "no job 20990101000001"},
          Case{{"jobs", "list", "--db", text}, 1, "not an SQLite database"},
          Case{{"jobs", "list", "--db", folder / "none.db"}, 1, "no report server store"},
          Case{{"jobs", "list", "--home", folder.Path()}, 1, "not a workspace"},
          Case{{"jobs", "show"}, 2, "usage"}}) {
        std::vector<std::string> args{HALVEXCTL_PATH};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const RunResult r = hosttest::Run(args);
        EXPECT_EQ(r.Status, c.status) << c.says << r.Err;
        EXPECT_TRUE(Contains(r.Err, c.says)) << r.Err;
    }
}
