// A report's rows for spreadsheets: the CSV read back exactly as written, an
// XLSX workbook opened back (unzip and its sheet's XML), and the rows the
// inspection report writes beside its PDF.
#include "outside/INSP12S/InspectionReport.h"
#include "outside/ReportSheet/ReportSheet.h"

#include "tests/server/CompanyFixture.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <cstdio>
#include <filesystem>
#include <map>

using reportsheet::CsvToXlsx;
using reportsheet::ESheetError;
using reportsheet::ReadCsv;
using Rows = std::vector<std::vector<std::string>>;

namespace {

// Reads in binary, so a byte-order mark and CRLF pairs arrive unchanged. A file that cannot be
// opened yields an empty string.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Finish is called once after the last row, before any test reads the file back.
void WriteCsv(const std::string& path, const Rows& rows)
{
    reportsheet::CsvWriter out(path);
    for (const auto& row : rows)
        out.Row(row);
    out.Finish();
}

// One entry of an XLSX file, through unzip.
std::string ZipEntry(const std::string& zip, const std::string& entry)
{
    // Paths are single-quoted for the shell, and stderr is discarded. A missing archive or entry
    // therefore yields empty text, which the XML load in SheetCells then reports as a failure.
    const std::string command = "unzip -p '" + zip + "' '" + entry + "' 2>/dev/null";
    std::string text;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        std::size_t n;
        // Reads in 4096-byte chunks until fread returns 0.
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
            text.append(buffer, n);
        ::pclose(pipe);
    }
    return text;
}

struct Cell
{
    std::string Type; // "n" a number, "inlineStr" or "s" text
    std::string Text;
};

// The cells of the workbook's first sheet by reference ("A1").
std::map<std::string, Cell> SheetCells(const std::string& xlsx)
{
    const std::string xml = ZipEntry(xlsx, "xl/worksheets/sheet1.xml");
    pugi::xml_document doc;
    EXPECT_TRUE(doc.load_string(xml.c_str())) << xml;
    std::map<std::string, Cell> cells;
    // Matching on local-name() finds the c elements whatever namespace the sheet XML declares.
    for (const pugi::xpath_node& n : doc.select_nodes("//*[local-name()='c']")) {
        const pugi::xml_node c = n.node();
        // A cell with no t attribute counts as "n", so numbers can be told from text cells.
        Cell cell{c.attribute("t").as_string("n"), {}};
        // A value in v is taken as it stands, and inline text is read from is/t instead.
        if (const pugi::xml_node v = c.child("v"))
            cell.Text = v.text().as_string();
        else
            cell.Text = c.child("is").child("t").text().as_string();
        cells[c.attribute("r").as_string()] = cell;
    }
    return cells;
}

} // namespace

TEST(ReportSheet, CsvRowsComeBackExactlyAsWritten)
{
    qvtest::TempFolder folder;
    // The rows cover a comma, doubled quotes, LF and CRLF inside fields, leading zeros, empty
    // fields, a row holding one empty field and trailing empty fields. Each must come back
    // unchanged.
    const Rows rows = {
        {"品管类别", "Name, with comma", "say \"hi\"", "two\nlines", "cr\r\nlf"},
        {"IQC01", "", "00123", "檢驗記錄", "\"\""},
        {""},
        {"last", "", ""},
    };
    const std::string csv = folder / "rows.csv";
    WriteCsv(csv, rows);
    EXPECT_EQ(ReadCsv(csv), rows);
    const std::string text = ReadFile(csv);
    // The written file begins with a byte-order mark, which the plain.csv case below lacks.
    EXPECT_EQ(text.substr(0, 3), "\xEF\xBB\xBF");
    // An embedded quote is written doubled inside a quoted field.
    EXPECT_NE(text.find("\"say \"\"hi\"\"\""), std::string::npos) << text;

    // What others write: no byte-order mark, LF line ends, no end at the end.
    const std::string plain = folder.Write("plain.csv", "a,\"b\nc\"\n1,2");
    EXPECT_EQ(ReadCsv(plain), (Rows{{"a", "b\nc"}, {"1", "2"}}));
}

TEST(ReportSheet, MalformedCsvIsRefusedNamingTheLine)
{
    qvtest::TempFolder folder;
    struct Case
    {
        const char* Text;
        const char* Expected;
    };
    const Case cases[] = {
        {"a,b\r\nc,\"open\r\nstill open", "line 2: a quoted field is never closed"},
        {"a\n\"x\"y,z\n", "line 2: text follows a closing quote"},
        {"a\nb\nc\"d\n", "line 3: a quote inside a field"},
        {"ok\n\xC4\xE3\xBA\xC3\n", "line 2: a field is not UTF-8 text"}, // GBK bytes
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text);
        const std::string csv = folder.Write("bad.csv", c.Text);
        try {
            ReadCsv(csv);
            ADD_FAILURE() << "read without an error";
        } catch (const ESheetError& e) {
            EXPECT_NE(std::string(e.what()).find(c.Expected), std::string::npos) << e.what();
        }
        // A workbook of it is refused and leaves nothing behind.
        const std::string xlsx = folder / "bad.xlsx";
        // Conversion fails on the same input, and no partial bad.xlsx may remain.
        EXPECT_THROW(CsvToXlsx(csv, xlsx, "rows"), ESheetError);
        EXPECT_FALSE(std::filesystem::exists(xlsx));
    }
    EXPECT_THROW(ReadCsv(folder / "missing.csv"), ESheetError);
}

TEST(ReportSheet, OnlyPlainNumbersBecomeNumbers)
{
    // Up to 15 digits count as a number. Leading zeros, a trailing zero after the point, a bare
    // point, exponents, separators, spaces, a plus sign, 16 digits, hex and NaN are all refused.
    for (const char* number : {"0", "100", "-7", "98.5", "0.25", "123456789012345"})
        EXPECT_TRUE(reportsheet::IsPlainNumber(number)) << number;
    for (const char* text : {"", "-", "00123", "01", "12.50", "1.", ".5", "1e5", "1,000", " 1",
                             "+1", "1234567890123456", "0x10", "NaN"})
        EXPECT_FALSE(reportsheet::IsPlainNumber(text)) << text;
}

TEST(ReportSheet, AWorkbookHoldsTheRowsWithTextKeptAsText)
{
    qvtest::TempFolder folder;
    const std::string csv = folder / "rows.csv";
    WriteCsv(csv, {{"检验编号", "品号", "检验数量", "备注"},
                   {"Q00001", "00123", "100", "a, \"b\"\nc"},
                   {"Q00002", "1e5", "12.5", "合格"}});
    const std::string xlsx = folder / "rows.xlsx";
    // The return value counts every row, header included, so three rows give 3.
    EXPECT_EQ(CsvToXlsx(csv, xlsx, "INSP12: 检验记录 [2026/12]"), 3);

    const auto cells = SheetCells(xlsx);
    ASSERT_FALSE(cells.empty());
    // cells is const, so operator[] is unavailable; a missing reference yields a placeholder cell
    // instead.
    const auto at = [&](const char* ref) {
        const auto it = cells.find(ref);
        return it == cells.end() ? Cell{"missing", ""} : it->second;
    };
    EXPECT_EQ(at("A1").Text, "检验编号");
    EXPECT_EQ(at("B2").Text, "00123");
    // 00123 and 1e5 fail IsPlainNumber, so they stay text, while 100 becomes a number.
    EXPECT_NE(at("B2").Type, "n");
    EXPECT_EQ(at("B3").Text, "1e5");
    EXPECT_NE(at("B3").Type, "n");
    EXPECT_EQ(at("C2").Type, "n");
    EXPECT_EQ(at("C2").Text, "100");
    EXPECT_EQ(at("C3").Text, "12.5");
    EXPECT_EQ(at("D2").Text, "a, \"b\"\nc");
    EXPECT_EQ(at("D3").Text, "合格");
    // A header that says what the columns are stays text, numbers or not.
    WriteCsv(csv, {{"2026", "name"}, {"1", "x"}});
    CsvToXlsx(csv, xlsx, "");
    // The first row stays text even when it is all digits.
    EXPECT_NE(SheetCells(xlsx)["A1"].Type, "n");
    // The sheet's name lost the characters a workbook refuses.
    EXPECT_NE(ZipEntry(xlsx, "xl/workbook.xml").find("name=\"Sheet1\""), std::string::npos);
}

TEST(ReportSheet, TheInspectionReportWritesOneRowPerRecord)
{
    servertest::TempDir dir;
    insp12s::ReportInput input;
    input.ErpDatabase = servertest::MakeCompanyDatabase(dir);
    input.CompanyCode = "HX01";
    input.UICodePage = "437";
    qv::Variant values = qv::Variant::Array(1, 7);
    values[1] = qv::Variant::ArrayOf({"\x05", qv::Variant::ArrayOf({"A1", "x"}),
                                      qv::Variant::ArrayOf({"C1", "y"})});
    // Only slots 1 and 6 of the 1..7 option array are filled. The codes A1 and C1 given in slot 1
    // reappear as the first column of the rows.
    values[6] = qv::Variant::ArrayOf({1, "type"});
    input.OptionValues = values;
    const std::string csv = dir.File("report.csv");
    insp12s::WriteInspectionReport(input, dir.File("report.pdf"), "", csv);

    const Rows rows = ReadCsv(csv);
    // Five rows: the header plus four records from the fixture database, the last being E006 under
    // C1.
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"QC category", "Category name", "Inspection",
                                                 "Date", "Item", "Item name", "Inspected",
                                                 "Accepted", "Rejected", "Result"}));
    EXPECT_EQ(rows[1], (std::vector<std::string>{"A1", "进货检验", "E001", "2026/12/01", "R-100",
                                                 "钢板", "100", "98", "2", "Accepted"}));
    EXPECT_EQ(rows[4][2], "E006");
    EXPECT_EQ(rows[4][0], "C1");
}
