// Texts beyond ASCII from each client language, end to end: the product's
// form in a scripted halvex session takes notes and sign-in names the user
// types, categories picked from the look-up and a scheme name, keeps the
// conditions as a scheme and submits the job in the background (the fields
// start with the company's note and sign-in lines: they are emptied first,
// as a user would); the shell's
// report server produces it. What was typed must come back unchanged from the
// stored request, the scheme store, the scheme restored into the form, the
// PDF and the web page, and the report's own texts must be in the client's
// language.
#include "host/Sqlite.h"
#include "tests/host/RunHalvex.h"
#include "tests/server/CompanyFixture.h"

#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>

namespace fs = std::filesystem;
using hosttest::RunResult;

namespace {

struct Language
{
    const char* CodePage;
    std::string Note1, Note2, SignIn1, Scheme;
    // The report's title as the report program writes it in this language.
    std::string Title;
};

// The JSON text of a string, as the transcript and the job lines write it.
std::string Json(const std::string& text)
{
    return qv::Variant(text).ToJson();
}

bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string ReadValue(const std::vector<hosttest::Event>& events, const std::string& path)
{
    for (const hosttest::Event& e : hosttest::OfKind(events, "read"))
        if (e["path"] == Json(path))
            return e["value"];
    return "<not read>";
}

} // namespace

TEST(LanguageRoundTrip, TypedAndPickedTextsComeBackUnchangedFromEveryClientLanguage)
{
    const Language languages[] = {
        {"936", "来料批次：合格，准予入库", "检验依据 GB/T 2828.1", "黄晓燕", "进货检验（简体）",
         "检验记录表"},
        // Traditional characters that simplified Chinese lacks.
        {"950", "來料批次：合格，準予入庫", "檢驗依據 GB/T 2828.1", "黃曉燕", "進貨檢驗（繁體）",
         "檢驗記錄表"},
        // Accented Latin, and the sample company's Chinese name, which the
        // client's code page cannot hold.
        {"437", "Lieferant Müller Søn, Zürich", "苏州恒信精密机械有限公司", "José Núñez",
         "Prüfung Ærø", "Inspection Records"},
    };
    for (const Language& l : languages) {
        SCOPED_TRACE(l.CodePage);
        qvtest::TempFolder folder;
        const std::string home = folder / "home";
        const RunResult init =
            hosttest::Run({HALVEX_PATH, "init", "--home", home, "--lang", l.CodePage});
        ASSERT_EQ(init.Status, 0) << init.Err;
        const fs::path link = fs::path(home) / "C_PKG/INSP12C.so";
        fs::remove(link);
        fs::create_symlink(PRODUCT_PLUGIN, link);

        const std::string script = folder.Write("session.jsonl", R"({"do":"open","program":"INSP12"}
{"do":"lookup","pick":["IQC01","IQC03"]}
{"do":"key","key":"F2","in":"sp01:list"}
{"do":"type","into":"sp02:begin","text":"S201-000"}
{"do":"type","into":"sp02:end","text":"S202-999"}
{"do":"click","on":"tsOption2"}
{"do":"set","path":"edNote1.Text","value":""}
{"do":"set","path":"edNote2.Text","value":""}
{"do":"set","path":"edSignIn1.Text","value":""}
{"do":"type","into":"edNote1","text":)" + Json(l.Note1) + R"(}
{"do":"type","into":"edNote2","text":)" + Json(l.Note2) + R"(}
{"do":"type","into":"edSignIn1","text":)" + Json(l.SignIn1) + R"(}
{"do":"dialog","steps":[{"do":"type","into":"edConName","text":)" + Json(l.Scheme) + R"(},{"do":"click","on":"btnOk"}]}
{"do":"click","on":"btnInsert"}
{"do":"click","on":"chkHTML"}
{"do":"answer","button":"OK"}
{"do":"click","on":"btnOk"}
{"do":"wait","until":"jobs done","ms":120000}
{"do":"open","program":"INSP12"}
{"do":"select","on":"lstCondition","index":0}
{"do":"click","on":"btnOpen"}
{"do":"read","path":"edNote1.Text"}
{"do":"read","path":"edNote2.Text"}
{"do":"read","path":"edSignIn1.Text"}
)");
        const RunResult run = hosttest::Run({HALVEX_PATH, "--home", home, "--script", script});
        ASSERT_EQ(run.Status, 0) << run.Out << run.Err;
        EXPECT_FALSE(Contains(run.Out, "\"event\":\"error\"")) << run.Out;
        const auto events = hosttest::Events(run.Out);

        // The job, as the report server keeps it.
        std::smatch submitted;
        ASSERT_TRUE(std::regex_search(
            run.Out, submitted, std::regex("\"method\":\"Request\".*\"result\":\"([0-9]{14})\"")))
            << run.Out;
        const std::string job = submitted[1];
        const RunResult shown = hosttest::Run({HALVEXCTL_PATH, "jobs", "show", "--home", home, job});
        ASSERT_EQ(shown.Status, 0) << shown.Err;
        EXPECT_TRUE(Contains(shown.Out, "\"state\":\"done\"")) << shown.Out;
        EXPECT_TRUE(Contains(shown.Out, std::string("\"codePage\":\"") + l.CodePage + "\""))
            << shown.Out;
        for (const std::string& text : {l.Note1, l.Note2, l.SignIn1})
            EXPECT_TRUE(Contains(shown.Out, Json(text))) << text << "\n" << shown.Out;
        // The categories picked from the look-up.
        EXPECT_TRUE(Contains(shown.Out, "IQC01") && Contains(shown.Out, "IQC03")) << shown.Out;

        // The scheme store, and the scheme restored into a new form.
        {
            halvex::host::SqliteDb store(home + "/reportcounter.db",
                                         halvex::host::SqliteDb::Mode::ReadOnly);
            halvex::host::SqliteStatement s(store, "SELECT ncondition, vcondition FROM schemes");
            ASSERT_TRUE(s.Step());
            EXPECT_EQ(s.Text(0), l.Scheme);
            for (const std::string& text : {l.Note1, l.Note2, l.SignIn1})
                EXPECT_TRUE(Contains(s.Text(1), text)) << text << "\n" << s.Text(1);
        }
        EXPECT_EQ(ReadValue(events, "edNote1.Text"), Json(l.Note1));
        EXPECT_EQ(ReadValue(events, "edNote2.Text"), Json(l.Note2));
        EXPECT_EQ(ReadValue(events, "edSignIn1.Text"), Json(l.SignIn1));

        // The report's PDF and web page: the typed texts as typed, the
        // report's own title in the client's language.
        const std::string key =
            home + "/reports/" + job + "/INSP12" + job + job.substr(0, 8) + "0001";
        const std::string pdf = servertest::PdfText(key + ".pdf");
        const std::string html = ReadFile(key + ".html");
        for (const std::string& text : {l.Note1, l.Note2, l.SignIn1, l.Title}) {
            EXPECT_TRUE(Contains(pdf, text)) << text << "\n" << pdf;
            EXPECT_TRUE(Contains(html, text)) << text;
        }
    }
}

// The README's main job, run headless in each language, reports the same
// inspection records.
TEST(LanguageRoundTrip, TheMainJobReportsTheSameRecordsInEveryLanguage)
{
    std::ifstream demo(DEMO_SCRIPT);
    ASSERT_TRUE(demo) << DEMO_SCRIPT;
    const std::string script = std::string(std::istreambuf_iterator<char>(demo), {}) +
                               R"({"do":"wait","until":"jobs done","ms":120000}
)";
    const auto numbers = [](const std::string& text) {
        std::set<std::string> found;
        const std::regex number("\\b(Q[0-9]{5})\\b");
        for (auto it = std::sregex_iterator(text.begin(), text.end(), number);
             it != std::sregex_iterator(); ++it)
            found.insert((*it)[1]);
        return found;
    };
    std::map<std::string, std::set<std::string>> reported;
    for (const char* codePage : {"936", "950", "437"}) {
        SCOPED_TRACE(codePage);
        qvtest::TempFolder folder;
        const std::string home = folder / "home";
        const RunResult init =
            hosttest::Run({HALVEX_PATH, "init", "--home", home, "--lang", codePage});
        ASSERT_EQ(init.Status, 0) << init.Err;
        const fs::path link = fs::path(home) / "C_PKG/INSP12C.so";
        fs::remove(link);
        fs::create_symlink(PRODUCT_PLUGIN, link);
        const RunResult run = hosttest::Run(
            {HALVEX_PATH, "--home", home, "--script", folder.Write("demo.jsonl", script)});
        ASSERT_EQ(run.Status, 0) << run.Out << run.Err;
        EXPECT_FALSE(Contains(run.Out, "\"event\":\"error\"")) << run.Out;
        std::smatch first;
        ASSERT_TRUE(std::regex_search(
            run.Out, first, std::regex("\"method\":\"Request\".*?\"result\":\"([0-9]{14})\"")))
            << run.Out;
        const std::string job = first[1];
        const std::string key =
            home + "/reports/" + job + "/INSP12" + job + job.substr(0, 8) + "0001";
        reported[codePage] = numbers(servertest::PdfText(key + ".pdf"));
        // The rows for spreadsheets too (the demo asks for no web page).
        EXPECT_EQ(numbers(ReadFile(key + ".csv")), reported[codePage]);
    }
    EXPECT_FALSE(reported["936"].empty());
    EXPECT_EQ(reported["950"], reported["936"]);
    EXPECT_EQ(reported["437"], reported["936"]);
}
