// The inspection report as a user reads it: the PDF read back with
// pdftotext and the web page, written from a small company database.
#include "outside/INSP12S/InspectionReport.h"

#include "platform/core/DateTime.h"

#include "tests/server/CompanyFixture.h"
#include "tests/server/ServerTestSupport.h"

#include <sqlite3.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <set>

using qv::Variant;

namespace {

// Builds a condition as the form sends a range: a marker element, then the begin and the end. An
// empty begin or end leaves that side open, so Range("", "") allows every record, and
// Range("E004", "") allows E004 and what follows it in the cases below.
Variant Range(const std::string& b, const std::string& e)
{
    return Variant::ArrayOf({"\x04", b, e});
}

// Builds a list condition: the marker element first, then one [key, "caption"] pair for each key,
// with the same caption text for every key. List({}) yields the marker alone, and the first test
// expects that to allow every record, just as an empty range does.
Variant List(std::initializer_list<const char*> keys)
{
    std::vector<Variant> rows{"\x05"};
    for (const char* k : keys)
        rows.push_back(Variant::ArrayOf({k, "caption"}));
    return Variant::ArrayOf(rows);
}

// The condition values as the form sends them: category, item, inspection,
// sign-in, note, date type, print date.
Variant Values(Variant category, Variant item, Variant inspection, int dateType = 1,
               const std::string& printDate = "20261212", Variant signIn = {}, Variant note = {})
{
    // The array runs 1..7, one slot for each of the seven condition values named above. These are
    // the bounds the request check demands of sOptionInf, and index 0 stays unused.
    Variant v = Variant::Array(1, 7);
    v[1] = category;
    v[2] = item;
    v[3] = inspection;
    // An empty signIn or note is replaced by a six-element box whose second element is false and
    // whose texts are empty. A case that does not care about these boxes therefore still sends the
    // full shape.
    v[4] = signIn.IsEmpty() ? Variant::ArrayOf({"每页打印签核", false, "", "", "", ""}) : signIn;
    v[5] = note.IsEmpty() ? Variant::ArrayOf({"每页打印页脚", false, "", "", "", ""}) : note;
    v[6] = Variant::ArrayOf({dateType, "type"});
    v[7] = printDate;
    return v;
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The inspection numbers a text shows.
std::set<std::string> Numbers(const std::string& text)
{
    // A set drops duplicates and ignores order, so a number printed twice, for example in a group
    // and again elsewhere, counts once.
    std::set<std::string> found;
    // The \b anchors keep a longer word, such as E0012, from counting as E001. The X form exists
    // because the page-break test needs a matching number for each of its 150 extra records.
    const std::regex number("\\b(E00[0-9]|X[0-9]{4})\\b");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), number);
         it != std::sregex_iterator(); ++it)
        found.insert((*it)[1]);
    return found;
}

// Each word of the PDF with its box, as pdftotext's -bbox writes them.
std::string Words(const std::string& pdf)
{
    // The path goes to the shell in single quotes. 2>&1 folds pdftotext's own messages into the
    // returned text, so a failure shows up in the assertion output.
    const std::string command = "pdftotext -bbox '" + pdf + "' - 2>&1";
    std::string text;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        // Reads in 4096-byte blocks until fread returns 0, which happens at the end of the
        // command's output. If popen fails, the text stays empty and the caller's search finds
        // nothing.
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;)
            text.append(buffer, n);
        // pclose returns the command's exit status. Anything other than 0 fails the test and
        // prints the collected output with pdftotext's messages.
        EXPECT_EQ(::pclose(p), 0) << text;
    }
    return text;
}

// The company and Now are fixed, with Now set to 2026-12-12, so an empty print date never depends
// on the day the test runs. Code page 936 is this helper's default, and the later test passes 437
// to get English texts.
insp12s::ReportInput Input(const std::string& db, Variant values,
                           const std::string& codePage = "936")
{
    insp12s::ReportInput in;
    in.ErpDatabase = db;
    in.CompanyCode = "HX01";
    in.UICodePage = codePage;
    in.OptionValues = std::move(values);
    in.Now = qv::EncodeDate(2026, 12, 12);
    return in;
}

} // namespace

TEST(InspectionReport, HoldsExactlyTheRecordsTheConditionsAllow)
{
    servertest::TempDir dir;
    const std::string db = servertest::MakeCompanyDatabase(dir);
    const Variant none = Range("", "");
    struct Case
    {
        const char* Name;
        Variant Values;
        std::set<std::string> Expected;
    };
    // Each expected set follows from the fixture's data. For example, categories A1..B1 keep E001
    // to E004, and items open at the start up to R-100 keep E005, E001 and E004. The quoted key
    // matches no record, so that case expects nothing.
    const Case cases[] = {
        {"nothing entered",
         Values(none, none, none),
         {"E001", "E002", "E003", "E004", "E005", "E006"}},
        {"an empty list",
         Values(List({}), none, none),
         {"E001", "E002", "E003", "E004", "E005", "E006"}},
        {"a category range",
         Values(Range("A1", "B1"), none, none),
         {"E001", "E002", "E003", "E004"}},
        {"a range open at its end",
         Values(none, none, Range("E004", "")),
         {"E004", "E005", "E006"}},
        {"a range open at its beginning",
         Values(none, Range("", "R-100"), none),
         {"E005", "E001", "E004"}},
        {"an item list", Values(none, List({"S-300", "R-200"}), none), {"E002", "E003", "E006"}},
        {"a list and a range together",
         Values(Range("B1", "C1"), List({"S-300"}), none),
         {"E003", "E006"}},
        {"nothing allowed", Values(none, List({"NONE"}), none), {}},
        {"a list keeps its quote", Values(none, none, List({"Z' OR '1'='1"})), {}},
    };
    // Every case writes to the same two files, replacing the previous case's output. The record
    // count and the numbers found in both the PDF text and the page must all match the expected
    // set.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string pdf = dir.File("r.pdf"), html = dir.File("r.html");
        const auto counts = insp12s::WriteInspectionReport(Input(db, c.Values), pdf, html);
        // Records counts records, not pages or lines, so it must equal the number of distinct
        // inspection numbers.
        EXPECT_EQ(counts.Records, static_cast<long long>(c.Expected.size()));
        const std::string text = servertest::PdfText(pdf);
        EXPECT_EQ(Numbers(text), c.Expected) << text;
        EXPECT_EQ(Numbers(ReadFile(html)), c.Expected);
    }
}

TEST(InspectionReport, GroupsByCategoryWithSubtotalsAndShowsTheConditions)
{
    servertest::TempDir dir;
    const std::string pdf = dir.File("r.pdf"), html = dir.File("r.html");
    insp12s::WriteInspectionReport(
        Input(servertest::MakeCompanyDatabase(dir),
              Values(Range("A1", "A1"), List({"R-100", "R-200"}), Range("", ""))),
        pdf, html);
    // Both the totals and the pass rate are checked: 138 of 150 gives 0.92, printed as 92.00%. 12
    // is the 150 less 138.
    const std::string text = servertest::PdfText(pdf);
    for (const char* expected :
         {"检验记录表", "恒信精密", "A1 ~ A1", "R-100, R-200", "全部", "A1 进货检验", "钢板",
          "不合格", "小计", "合计", "150", "138", "12", "92.00%"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
    // Category B1's group heading must be absent, because the category range stops at A1.
    EXPECT_EQ(text.find("B1 制程检验"), std::string::npos);

    // The web page: the same records, its texts escaped.
    const std::string page = ReadFile(html);
    // Records are expected as plain td cells holding the bare number.
    EXPECT_NE(page.find("<td>E001</td>"), std::string::npos);
    EXPECT_NE(page.find("92.00%"), std::string::npos);

    // English texts for code page 437, the company's English name.
    insp12s::WriteInspectionReport(
        Input(dir.File("erp.db"), Values(Range("", ""), Range("", ""), Range("", "")), "437"), pdf,
        "");
    const std::string english = servertest::PdfText(pdf);
    EXPECT_NE(english.find("Inspection Records"), std::string::npos) << english;
    EXPECT_NE(english.find("Hengxin Precision"), std::string::npos);

    // The longest English result stays inside the page's right margin.
    const std::string words = Words(pdf);
    // The regex takes the right edge of the word Concession from the bbox output. 595 points is
    // the width of an A4 page, and less a 36-point margin the word must end by 559.
    const std::regex concession(R"re(xMax="([0-9.]+)"[^>]*>Concession<)re");
    std::smatch found;
    ASSERT_TRUE(std::regex_search(words, found, concession)) << words;
    EXPECT_LE(std::stod(found[1]), 595.0 - 36.0);
}

TEST(InspectionReport, WebPageEscapesWhatTheDatabaseHolds)
{
    servertest::TempDir dir;
    const std::string db = servertest::MakeCompanyDatabase(dir);
    // The item name is changed directly in SQLite so that it holds markup and an ampersand. If the
    // update did not take effect, the escaped text would be missing and the last expectation would
    // fail.
    sqlite3* h = nullptr;
    sqlite3_open(db.c_str(), &h);
    sqlite3_exec(h, "UPDATE INVMB SET MB002 = '<script>alert(1)</script>&' WHERE MB001 = 'R-100'",
                 nullptr, nullptr, nullptr);
    sqlite3_close(h);
    const std::string html = dir.File("r.html");
    insp12s::WriteInspectionReport(Input(db, Values(Range("", ""), Range("", ""), Range("", ""))),
                                   "", html);
    const std::string page = ReadFile(html);
    // The raw tag must not survive anywhere. Each of <, > and & must appear as its entity, in the
    // order the name has them.
    EXPECT_EQ(page.find("<script>"), std::string::npos);
    EXPECT_NE(page.find("&lt;script&gt;alert(1)&lt;/script&gt;&amp;"), std::string::npos);
}

TEST(InspectionReport, PrintsTheDateInTheChosenType)
{
    servertest::TempDir dir;
    const std::string db = servertest::MakeCompanyDatabase(dir);
    const std::string pdf = dir.File("r.pdf");
    // Types 4 and 5 print 1995 as 84 and 084, the year less 1911, padded to three digits in type
    // 5. The last case has an empty print date, which falls back to Now, 2026-12-12, shown in type
    // 1.
    const struct
    {
        int Type;
        const char* PrintDate;
        const char* Expected;
    } cases[] = {
        {1, "19950915", "1995/09/15"}, {2, "19950915", "09/15/1995"}, {3, "19950915", "15/09/1995"},
        {4, "19950915", "84/09/15"},   {5, "19950915", "084/09/15"},  {1, "", "2026/12/12"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Type);
        insp12s::WriteInspectionReport(
            Input(db, Values(Range("", ""), Range("", ""), Range("", ""), c.Type, c.PrintDate)),
            pdf, "");
        // Only page 1 is read, since that is where the date label is looked for.
        EXPECT_NE(servertest::PdfText(pdf, 1).find(std::string("制表日期: ") + c.Expected),
                  std::string::npos)
            << servertest::PdfText(pdf, 1);
    }
}

TEST(InspectionReport, NotesAndSignInGoWhereTheirBoxesPutThem)
{
    servertest::TempDir dir;
    // 150 extra records push the report onto several pages, hence the check for at least 3. The
    // six base records plus these 150 give the 156 distinct numbers expected.
    const std::string db = servertest::MakeCompanyDatabase(dir, 150);
    const std::string pdf = dir.File("r.pdf");
    const Variant signInEveryPage =
        Variant::ArrayOf({"每页打印签核", true, "S01", "检验员：王五", "", "审核：赵六"});
    const Variant noteLastPage =
        Variant::ArrayOf({"每页打印页脚", false, "N01", "本报表仅供内部使用", "", ""});
    const auto counts = insp12s::WriteInspectionReport(
        Input(db, Values(Range("", ""), Range("", ""), Range("", ""), 1, "20261212",
                         signInEveryPage, noteLastPage)),
        pdf, "");
    ASSERT_GE(counts.Pages, 3);
    EXPECT_EQ(Numbers(servertest::PdfText(pdf)).size(), 156u)
        << "no record is lost at a page break";
    for (int page = 1; page <= counts.Pages; ++page) {
        SCOPED_TRACE(page);
        const std::string text = servertest::PdfText(pdf, page);
        EXPECT_NE(text.find("检验员：王五"), std::string::npos);
        EXPECT_NE(text.find("审核：赵六"), std::string::npos);
        EXPECT_EQ(text.find("本报表仅供内部使用") != std::string::npos, page == counts.Pages);
        // Spaces are removed first, so the page label matches whether or not the PDF text puts
        // spaces around the number between 第 and 页.
        EXPECT_NE(
            std::regex_replace(text, std::regex(" "), "").find("第" + std::to_string(page) + "页"),
            std::string::npos);
    }
}

TEST(InspectionReport, AMissingDatabaseIsAClearError)
{
    servertest::TempDir dir;
    // The report must fail with EReportError, and the message must name the missing database file.
    try {
        insp12s::WriteInspectionReport(Input(dir.File("none.db"), Values({}, {}, {})),
                                       dir.File("r.pdf"), "");
        ADD_FAILURE() << "wrote a report without a database";
    } catch (const insp12s::EReportError& e) {
        EXPECT_NE(std::string(e.what()).find("none.db"), std::string::npos) << e.what();
    }
    // No PDF may be left behind, not even a partly written one, when the database cannot be
    // opened.
    EXPECT_FALSE(std::filesystem::exists(dir.File("r.pdf")));
}
