/*
 * Builds an inspection-records report from the company database and writes it in up to three forms
 * at once: a PDF, an HTML page and a CSV of plain rows. WriteInspectionReport turns the option
 * values into a Heading and a parameterised WHERE clause, then runs one query ordered by category.
 * It feeds each row to every chosen Writer through the same calls: Group when the category
 * changes, Row for each record, Subtotal when a group ends, and Finish once with the grand total.
 * The writers keep references to the shared Heading and Texts, so those must outlive them. When a
 * comparison with a previous run is supplied, each record's cells go to it to mark new rows, and
 * its result closes the PDF and HTML reports.
 */
#include "outside/INSP12S/InspectionReport.h"

#include "env/DateStyle.h"
#include "host/ErpStore.h"
#include "outside/ReportSheet/ReportSheet.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>

namespace insp12s {

using qv::Variant;

namespace {

// ---- texts in the three languages --------------------------------------------------

enum TextId {
    tTitle,
    tPrintDate,
    tPage,
    tConditions,
    tAll,
    tCategory,
    tItem,
    tInspection,
    tNo,
    tDate,
    tItemNo,
    tItemName,
    tInspected,
    tAccepted,
    tRejected,
    tResult,
    tSubtotal,
    tTotal,
    tRate,
    tAcceptedResult,
    tRejectedResult,
    tConcession,
    tRecords,
    tCategoryName,
    tChanges,
    tNewRecords,
    tGoneRecords,
    tNewNonconforming,
    tFirstRun,
    tPreviousGone,
    tNewMark,
    // Not a text: the number of ids, which sizes each row of kTexts. A new id goes before it and
    // needs a text in the same place in all three rows.
    tCount
};

// One row per language, picked by Texts: row 0 simplified Chinese, row 1 traditional Chinese, row
// 2 English. Within a row the entries follow TextId order, so reordering one side alone shifts
// every text.
const char* const kTexts[3][tCount] = {
    {"检验记录表",
     "制表日期",
     "第 %1 页",
     "选择条件",
     "全部",
     "品管类别",
     "品号",
     "检验编号",
     "检验编号",
     "检验日期",
     "品号",
     "品名",
     "检验数量",
     "合格数量",
     "不合格数量",
     "结果",
     "小计",
     "合计",
     "合格率",
     "合格",
     "不合格",
     "特采",
     "笔数",
     "类别名称",
     "与上次运行相比",
     "新增记录",
     "消失记录",
     "新增不合格记录",
     "首次运行，没有可比较的上次运行",
     "上次运行保留的记录已被清除，无法比较",
     "新增"},
    {"檢驗記錄表",
     "製表日期",
     "第 %1 頁",
     "選擇條件",
     "全部",
     "品管類別",
     "品號",
     "檢驗編號",
     "檢驗編號",
     "檢驗日期",
     "品號",
     "品名",
     "檢驗數量",
     "合格數量",
     "不合格數量",
     "結果",
     "小計",
     "合計",
     "合格率",
     "合格",
     "不合格",
     "特採",
     "筆數",
     "類別名稱",
     "與上次運行相比",
     "新增記錄",
     "消失記錄",
     "新增不合格記錄",
     "首次運行，沒有可比較的上次運行",
     "上次運行保留的記錄已被清除，無法比較",
     "新增"},
    {"Inspection Records",
     "Print date",
     "Page %1",
     "Conditions",
     "All",
     "QC category",
     "Item",
     "Inspection no.",
     "Inspection",
     "Date",
     "Item",
     "Item name",
     "Inspected",
     "Accepted",
     "Rejected",
     "Result",
     "Subtotal",
     "Total",
     "Acceptance",
     "Accepted",
     "Rejected",
     "Concession",
     "Records",
     "Category name",
     "Compared with the previous run",
     "New records",
     "Records gone",
     "New nonconforming records",
     "First run: there is no previous run to compare with",
     "The rows kept by the previous run are gone: nothing to compare with",
     "New"},
};

class Texts
{
public:
    // Code page "437" picks the English row and "950" the traditional Chinese row. Any other
    // value, empty included, picks the simplified Chinese row.
    explicit Texts(const std::string& codePage)
        : m_row(codePage == "437"   ? 2
                : codePage == "950" ? 1
                                    : 0)
    {
    }
    // The literals are UTF-8. Texts such as tPage keep a %1 placeholder for the caller to fill
    // with arg.
    QString operator()(TextId id) const { return QString::fromUtf8(kTexts[m_row][id]); }
    // Latin letters and digits from a Latin font: drawn with a CJK font
    // they come out of the PDF without their text. Chinese from a font that
    // gives the radicals glyphs of their own: where a radical shares its
    // glyph with the character (the Noto fonts), the PDF's text of 日 reads
    // as the radical ⽇, and a search in the file does not find the word.
    // The names are copied to the heap: Qt's font cache keeps them as keys
    // after the report is written, and this library is unloaded then, taking
    // the text of any literal with it.
    QStringList FontFamilies() const
    {
        return {QString::fromLatin1("DejaVu Sans"), QString::fromLatin1("WenQuanYi Micro Hei"),
                QString::fromLatin1(m_row == 1 ? "Noto Sans CJK TC" : "Noto Sans CJK SC")};
    }

private:
    int m_row;
};

// ---- reading the conditions --------------------------------------------------------

bool IsRange(const Variant& v)
{
    // A range is a one-dimensional array of exactly three elements: the marker string, then the
    // begin and end values. LowBound is used because the array need not start at zero.
    return v.IsArray() && v.DimCount() == 1 && v.ElementCount() == 3 &&
           v[v.LowBound()].IsString() && v[v.LowBound()].ToString() == "\x04";
}

bool IsList(const Variant& v)
{
    // A list is a one-dimensional array led by its marker string, with the chosen keys in the rows
    // after it. A list holding only the marker yields no keys.
    return v.IsArray() && v.DimCount() == 1 && v.ElementCount() >= 1 &&
           v[v.LowBound()].IsString() && v[v.LowBound()].ToString() == "\x05";
}

std::string Trimmed(const std::string& text)
{
    // Only spaces and tabs are trimmed, so "  A01\t" gives "A01". A text of nothing but blanks
    // gives an empty string, which callers read as no value.
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The first column of every row of a list value.
std::vector<std::string> ListKeys(const Variant& v)
{
    std::vector<std::string> keys;
    // Starts one past LowBound to skip the marker. An array row gives its first element, an empty
    // array row is skipped, and a scalar row gives its whole text.
    for (int i = v.LowBound() + 1; i <= v.HighBound(); ++i) {
        const Variant& row = v[i];
        if (row.IsArray() && row.ElementCount() > 0)
            keys.push_back(row[row.LowBound()].ToString());
        else if (!row.IsArray())
            keys.push_back(row.ToString());
    }
    return keys;
}

const Variant& ValueAt(const Variant& values, int index)
{
    // Returning a reference to a static empty value keeps the result valid for callers that hold
    // on to it, such as the option references in WriteInspectionReport.
    static const Variant empty;
    // Anything that is not a one-dimensional array, or an index outside its bounds, gives the
    // empty value rather than failing, so a missing option reads as no condition.
    if (!values.IsArray() || values.DimCount() != 1 || index < values.LowBound() ||
        index > values.HighBound())
        return empty;
    return values[index];
}

std::string Num(double v)
{
    char text[64];
    // Whole numbers print without decimals and others with two: 12.0 gives "12" and 2.5 gives
    // "2.50". The 1e-9 tolerance lets 3.0000000001 print as "3".
    if (std::fabs(v - std::round(v)) < 1e-9)
        std::snprintf(text, sizeof text, "%.0f", v);
    else
        std::snprintf(text, sizeof text, "%.2f", v);
    return text;
}

std::string Rate(double accepted, double inspected)
{
    // An inspected quantity of zero or less shows "-" instead of being divided by.
    if (inspected <= 0)
        return "-";
    char text[32];
    // For example, 45 accepted of 50 inspected gives "90.00%".
    std::snprintf(text, sizeof text, "%.2f%%", accepted * 100.0 / inspected);
    return text;
}

QString Q(const std::string& s)
{
    // Every text from the database and the options is taken as UTF-8.
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// ---- the database ------------------------------------------------------------------

// The company database, an SQLite file or a PostgreSQL database, read only.
class Database
{
public:
    // An empty address and any failure to open both become EReportError, so callers see one
    // exception type.
    explicit Database(const std::string& address)
    {
        if (address.empty())
            throw EReportError("No company database is configured for the report");
        try {
            m_store =
                halvex::host::ErpStore::Open(address, halvex::host::ErpStore::Access::ReadOnly);
        } catch (const std::exception& e) {
            throw EReportError("The company database cannot be opened: " + std::string(e.what()));
        }
    }
    const halvex::host::ErpStore& Store() const { return *m_store; }

private:
    // Query works on the reference that Store hands out, so the Database must outlive its queries.
    std::unique_ptr<halvex::host::ErpStore> m_store;
};

class Query
{
public:
    // Any failure in preparing, binding or stepping is rethrown as EReportError, carrying the
    // store's message.
    Query(const Database& db, const std::string& sql)
    {
        try {
            m_statement = std::make_unique<halvex::host::ErpStatement>(db.Store(), sql);
        } catch (const std::exception& e) {
            Fail(e);
        }
    }
    void Bind(int i, const std::string& text)
    {
        try {
            m_statement->Bind(i, text);
        } catch (const std::exception& e) {
            Fail(e);
        }
    }
    // Bind positions count from 1, matching ?1..?N in the SQL, while Text and Real columns count
    // from 0, as the callers use them.
    bool Step()
    {
        try {
            return m_statement->Step();
        } catch (const std::exception& e) {
            Fail(e);
        }
    }
    std::string Text(int c) const { return m_statement->Text(c); }
    double Real(int c) const { return m_statement->Real(c); }

private:
    // Declared noreturn, so Step needs no return statement after its catch.
    [[noreturn]] static void Fail(const std::exception& e)
    {
        throw EReportError("The company database cannot be read: " + std::string(e.what()));
    }

    std::unique_ptr<halvex::host::ErpStatement> m_statement;
};

// ---- what the writers receive --------------------------------------------------------

struct Record
{
    // When a writer sees a record, Date is already formatted in the report's style and Result
    // already translated.
    std::string Number, Date, Item, ItemName, Result;
    double Inspected = 0, Accepted = 0, Rejected = 0;
    bool New = false; // the previous run of a periodic job did not have it
};

struct Sums
{
    // Add counts the record and adds its three quantities. The acceptance rate is derived only at
    // printing time, from Accepted and Inspected.
    long long Records = 0;
    double Inspected = 0, Accepted = 0, Rejected = 0;
    void Add(const Record& r)
    {
        ++Records;
        Inspected += r.Inspected;
        Accepted += r.Accepted;
        Rejected += r.Rejected;
    }
};

// Footer lines (notes or sign-in) and whether they go on every page.
struct FooterLines
{
    std::vector<std::string> Lines;
    bool EveryPage = false;
};

FooterLines FooterOf(const Variant& settings)
{
    // [caption of the every-page box, its state, number, line 1, line 2, line 3]
    FooterLines f;
    // Settings that are not a one-dimensional array, or that have fewer than six elements, give no
    // lines and EveryPage false.
    if (!settings.IsArray() || settings.DimCount() != 1 || settings.ElementCount() < 6)
        return f;
    const int low = settings.LowBound();
    try {
        // A state that cannot be read as a boolean counts as unchecked.
        f.EveryPage = settings[low + 1].ToBool();
    } catch (const std::exception&) {
        f.EveryPage = false;
    }
    // Array entries and blank lines are dropped, so Lines holds zero to three lines in their
    // original order.
    for (int i = low + 3; i <= low + 5; ++i) {
        const std::string line =
            settings[i].IsArray() ? std::string() : Trimmed(settings[i].ToString());
        if (!line.empty())
            f.Lines.push_back(line);
    }
    return f;
}

struct Heading
{
    // Filled once by WriteInspectionReport and shared by reference with the PDF and HTML writers.
    QString Title, Company, PrintDate;
    std::vector<std::pair<QString, QString>> Conditions;
    FooterLines SignIn, Note;
};

// Each writer receives the calls in this order: Group before the first Row of each category,
// Subtotal after its last Row, and Finish once at the end. When the query returns no rows, only
// Finish is called.
class Writer
{
public:
    virtual ~Writer() = default;
    virtual void Group(const std::string& code, const std::string& name) = 0;
    virtual void Row(const Record& r) = 0;
    virtual void Subtotal(const Sums& s) = 0;
    // `changes`: what a periodic run found changed, else none.
    virtual void Finish(const Sums& total, const reportsheet::RowChanges* changes) = 0;
};

// The lines of the section that ends a periodic run's report.
QStringList ChangeLines(const reportsheet::RowChanges& c, const Texts& t)
{
    // Only a compared run has counts to show. The other two bases each give a single explanatory
    // line.
    switch (c.Basis) {
    case reportsheet::ChangeBasis::FirstRun:
        return {t(tFirstRun)};
    case reportsheet::ChangeBasis::PreviousGone:
        return {t(tPreviousGone)};
    case reportsheet::ChangeBasis::Compared:
        break;
    }
    // For example, New 3, Gone 1 and NewNonconforming 0 in English give "New records: 3", "Records
    // gone: 1" and "New nonconforming records: 0".
    return {t(tNewRecords) + QStringLiteral(": %1").arg(c.New),
            t(tGoneRecords) + QStringLiteral(": %1").arg(c.Gone),
            t(tNewNonconforming) + QStringLiteral(": %1").arg(c.NewNonconforming)};
}

// ---- HTML ---------------------------------------------------------------------------

std::string Escape(const std::string& text)
{
    // Replaces the four characters that would break element text or a double-quoted attribute. All
    // other bytes, UTF-8 sequences included, pass through unchanged.
    std::string out;
    out.reserve(text.size());
    for (const char c : text)
        switch (c) {
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '&':
            out += "&amp;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    return out;
}
std::string Escape(const QString& text)
{
    return Escape(text.toStdString());
}

class HtmlWriter final : public Writer
{
public:
    // The construction writes the page head, the conditions table and the records table's header
    // row. Group, Row and the sum rows then only append table rows, and Finish closes the table
    // and the document.
    HtmlWriter(const std::string& path, const Heading& h, const Texts& t) : m_h(h), m_t(t)
    {
        m_out.open(path, std::ios::binary | std::ios::trunc);
        // Only the opening is checked here. A later write failure is caught by the stream check in
        // Finish.
        if (!m_out)
            throw EReportError("The web page " + path + " cannot be written");
        m_out
            << "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" << Escape(h.Title)
            << "</title>\n<style>body{font-family:'Noto Sans CJK "
               "SC',sans-serif;font-size:13px;margin:24px}"
               "h1{font-size:20px;text-align:center;margin:0}.company{text-align:center}"
               "table{border-collapse:collapse;width:100%;margin-top:8px}th,td{border:1px solid "
               "#999;"
               "padding:2px 6px}td.n{text-align:right}tr.group td{background:#eef;font-weight:bold}"
               "tr.sum "
               "td{background:#f6f6f6;font-weight:bold}.foot{margin-top:12px}"
               "tr.new td{background:#fff4c2}tr.new td:first-child{border-left:3px solid #d08b00}"
               ".changes h2{font-size:15px;margin:12px 0 4px}</style></"
               "head><body>\n"
            << "<h1>" << Escape(h.Title) << "</h1>\n<p class=\"company\">" << Escape(h.Company)
            << "</p>\n"
            << "<p>" << Escape(t(tPrintDate)) << ": <span class=\"printdate\">"
            << Escape(h.PrintDate)
            << "</span></p>\n<table class=\"conditions\"><tr><th colspan=\"2\">"
            << Escape(t(tConditions)) << "</th></tr>\n";
        for (const auto& [label, value] : h.Conditions)
            m_out << "<tr><td>" << Escape(label) << "</td><td>" << Escape(value) << "</td></tr>\n";
        m_out << "</table>\n<table class=\"records\"><tr>";
        // These are the same eight column heads as the PDF, so every data row has eight cells and
        // the group row spans eight.
        for (TextId id :
             {tNo, tDate, tItemNo, tItemName, tInspected, tAccepted, tRejected, tResult})
            m_out << "<th>" << Escape(t(id)) << "</th>";
        m_out << "</tr>\n";
    }
    void Group(const std::string& code, const std::string& name) override
    {
        m_out << "<tr class=\"group\"><td colspan=\"8\">" << Escape(code) << " " << Escape(name)
              << "</td></tr>\n";
    }
    void Row(const Record& r) override
    {
        // New rows get the highlighting class and a tooltip holding the New text.
        if (r.New)
            m_out << "<tr class=\"new\" title=\"" << Escape(m_t(tNewMark)) << "\">";
        else
            m_out << "<tr>";
        m_out << "<td>" << Escape(r.Number) << "</td><td>" << Escape(r.Date) << "</td><td>"
              << Escape(r.Item) << "</td><td>" << Escape(r.ItemName) << "</td><td class=\"n\">"
              << Num(r.Inspected) << "</td><td class=\"n\">" << Num(r.Accepted)
              << "</td><td class=\"n\">" << Num(r.Rejected) << "</td><td>" << Escape(r.Result)
              << "</td></tr>\n";
    }
    void Subtotal(const Sums& s) override { SumRow(m_t(tSubtotal), s); }
    void Finish(const Sums& total, const reportsheet::RowChanges* changes) override
    {
        // The grand total row follows the last group's subtotal and is written before the table is
        // closed.
        SumRow(m_t(tTotal), total);
        m_out << "</table>\n";
        // Only a periodic run passes changes; otherwise the page has no changes section.
        if (changes) {
            m_out << "<div class=\"changes\"><h2>" << Escape(m_t(tChanges)) << "</h2><ul>";
            for (const QString& line : ChangeLines(*changes, m_t))
                m_out << "<li>" << Escape(line) << "</li>";
            m_out << "</ul></div>\n";
        }
        // Sign-in lines come before the notes. A web page has no page breaks, so EveryPage plays
        // no part here.
        for (const FooterLines* f : {&m_h.SignIn, &m_h.Note})
            if (!f->Lines.empty()) {
                m_out << "<div class=\"foot\">";
                for (const std::string& line : f->Lines)
                    m_out << "<p>" << Escape(line) << "</p>";
                m_out << "</div>\n";
            }
        m_out << "</body></html>\n";
        m_out.flush();
        // Any write that failed since opening leaves the stream failed, so this one check covers
        // the whole page.
        if (!m_out)
            throw EReportError("The web page cannot be written completely");
    }

private:
    // The label and the record count span the four text columns, and the rate fills the result
    // column.
    void SumRow(const QString& label, const Sums& s)
    {
        m_out << "<tr class=\"sum\"><td colspan=\"4\">" << Escape(label) << " ("
              << Escape(m_t(tRecords)) << " " << s.Records << ")</td><td class=\"n\">"
              << Num(s.Inspected) << "</td><td class=\"n\">" << Num(s.Accepted)
              << "</td><td class=\"n\">" << Num(s.Rejected) << "</td><td>" << Escape(m_t(tRate))
              << " " << Rate(s.Accepted, s.Inspected) << "</td></tr>\n";
    }

    // m_h and m_t are references: the Heading and Texts passed in must outlive the writer.
    std::ofstream m_out;
    const Heading& m_h;
    const Texts& m_t;
};

// ---- the rows for spreadsheets ------------------------------------------------------

// A record's cells as the kept rows have them.
void RowCells(const std::string& code, const std::string& name, const Record& r,
              std::vector<std::string>& cells)
{
    // Ten cells: the category code and name, then the record's fields with the quantities
    // formatted by Num. The CSV rows and the comparison both use this layout, so a change here
    // also changes what the comparison receives.
    cells = {code,
             name,
             r.Number,
             r.Date,
             r.Item,
             r.ItemName,
             Num(r.Inspected),
             Num(r.Accepted),
             Num(r.Rejected),
             r.Result};
}

// One row per record with its category, without groups or sums: a sheet
// sums and groups for itself.
class CsvRowsWriter final : public Writer
{
public:
    // A function-try-block: a sheet error from opening the file or from writing the header row
    // leaves as EReportError. The header names the ten columns that RowCells fills.
    CsvRowsWriter(const std::string& path, const Texts& t)
    try : m_out(path) {
        m_cells = {t(tCategory).toStdString(),  t(tCategoryName).toStdString(),
                   t(tNo).toStdString(),        t(tDate).toStdString(),
                   t(tItemNo).toStdString(),    t(tItemName).toStdString(),
                   t(tInspected).toStdString(), t(tAccepted).toStdString(),
                   t(tRejected).toStdString(),  t(tResult).toStdString()};
        m_out.Row(m_cells);
    } catch (const reportsheet::ESheetError& e) {
        throw EReportError(e.what());
    }
    // Writes no row of its own; the category is only remembered for the cells of the rows that
    // follow.
    void Group(const std::string& code, const std::string& name) override
    {
        m_code = code;
        m_name = name;
    }
    void Row(const Record& r) override
    {
        // m_cells is reused for every row rather than building a new vector each time.
        RowCells(m_code, m_name, r, m_cells);
        m_out.Row(m_cells);
    }
    // Sums are left out, since a sheet computes them for itself.
    void Subtotal(const Sums&) override {}
    void Finish(const Sums&, const reportsheet::RowChanges*) override
    {
        try {
            m_out.Finish();
        } catch (const reportsheet::ESheetError& e) {
            throw EReportError(e.what());
        }
    }

private:
    reportsheet::CsvWriter m_out;
    std::string m_code, m_name;
    std::vector<std::string> m_cells;
};

// ---- PDF ----------------------------------------------------------------------------

// Every page: title, company, print date and page number, the column heads;
// the first page also the conditions. Notes and sign-in lines go to the
// bottom of every page when their box says so, else of the last page only.
class PdfWriter final : public Writer
{
public:
    // Fonts and page setup come before begin. The first page, with its header, is started at once,
    // so Group and Row can draw straight away.
    PdfWriter(const std::string& path, const Heading& h, const Texts& t)
        : m_writer(Q(path)), m_h(h), m_t(t)
    {
        m_writer.setPageSize(QPageSize(QPageSize::A4));
        // With no page margins the drawing area is the whole sheet; kLeft and kTop make the
        // margins by hand.
        m_writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        m_writer.setResolution(72); // one unit is one point
        m_writer.setTitle(h.Title);
        m_writer.setCreator(QStringLiteral("INSP12S"));
        m_text.setFamilies(t.FontFamilies());
        m_text.setPixelSize(8);
        m_bold = m_text;
        m_bold.setBold(true);
        m_title.setFamilies(t.FontFamilies());
        m_title.setPixelSize(14);
        m_title.setBold(true);
        if (!m_painter.begin(&m_writer))
            throw EReportError("The report file " + path + " cannot be written");
        // These sizes are in points because of the 72 resolution, and all layout below is computed
        // from them.
        m_pageHeight = m_writer.height();
        m_pageWidth = m_writer.width();
        FitResultColumn();
        StartPage();
    }
    // Ends the painter if Finish did not, for example when an exception leaves the report
    // unfinished.
    ~PdfWriter() override
    {
        if (m_painter.isActive())
            m_painter.end();
    }
    // Counts the pages started; WriteInspectionReport returns this number.
    int Pages() const { return m_page; }

    void Group(const std::string& code, const std::string& name) override
    {
        // Makes room for the group line and at least one record, so a group heading is not left
        // alone at the bottom of a page.
        Room(2 * kLine);
        UseFont(m_bold);
        Cell(kLeft, m_pageWidth - 2 * kLeft, Q(code + " " + name), Qt::AlignLeft);
        m_y += kLine;
    }
    void Row(const Record& r) override
    {
        Room(kLine);
        UseFont(m_text);
        // DrawColumns right-aligns the three quantity columns, indexes 4 to 6.
        const QString cells[] = {Q(r.Number),        Q(r.Date),           Q(r.Item),
                                 Q(r.ItemName),      Q(Num(r.Inspected)), Q(Num(r.Accepted)),
                                 Q(Num(r.Rejected)), Q(r.Result)};
        DrawColumns(cells);
        m_y += kLine;
    }
    void Subtotal(const Sums& s) override { SumRow(m_t(tSubtotal), s); }
    void Finish(const Sums& total, const reportsheet::RowChanges* changes) override
    {
        SumRow(m_t(tTotal), total);
        if (changes) {
            const QStringList lines = ChangeLines(*changes, m_t);
            // Keeps the changes heading, its lines and the spacing together on one page.
            Room(kLine * (lines.size() + 2));
            m_y += 4;
            UseFont(m_bold);
            Cell(kLeft, m_pageWidth - 2 * kLeft, m_t(tChanges), Qt::AlignLeft);
            m_y += kLine;
            UseFont(m_text);
            for (const QString& line : lines) {
                Cell(kLeft + 8, m_pageWidth - 2 * kLeft - 8, line, Qt::AlignLeft);
                m_y += kLine;
            }
        }
        // The last page also carries the lines meant for it alone.
        if (m_y > Bottom(true)) {
            // The current page still gets its every-page lines; only the new page gets the lines
            // meant for the last page alone.
            FinishPage(false);
            StartPage();
        }
        // Draws both the footers marked for every page and those for the last page only.
        FinishPage(true);
        // end completes the PDF file; a failure here means the file is incomplete.
        if (!m_painter.end())
            throw EReportError("The report file cannot be written completely");
    }

private:
    // Values in points: the left and top margins and the height of one text line.
    static constexpr double kLeft = 36, kTop = 36, kLine = 12;
    // The columns' widths fill the width between the margins.
    static constexpr double kWidths[8] = {60, 56, 86, 131, 52, 52, 52, 34};
    // Indexes into the widths for the item name column and the result column.
    static constexpr int kItemName = 3, kResult = 7;

    // The result column is as wide as its widest text in this language needs
    // (the English words are longer than the Chinese ones); the item name's
    // column gives up the difference.
    void FitResultColumn()
    {
        std::copy(std::begin(kWidths), std::end(kWidths), m_widths);
        // The width is measured in the bold font, the heavier of the two fonts the column uses,
        // against the PDF device.
        const QFontMetricsF metrics(m_bold, &m_writer);
        double needed = 0;
        for (TextId id : {tResult, tAcceptedResult, tRejectedResult, tConcession})
            needed = std::max(needed, std::ceil(metrics.horizontalAdvance(m_t(id))) + 6);
        // For example, if the widest result text needs 60 points including its 6 of padding, 26
        // points are added to the result column's 34 and the item name column drops from 131 to
        // 105. If 34 points or fewer are needed, nothing changes.
        const double extra = std::max(0.0, needed - m_widths[kResult]);
        m_widths[kResult] += extra;
        m_widths[kItemName] -= extra;
    }

    // Setting the painter's font costs more than a line of text: only when
    // it changes.
    void UseFont(const QFont& font)
    {
        if (m_current != &font) {
            m_painter.setFont(font);
            m_current = &font;
        }
    }
    double FooterHeight(const FooterLines& f) const
    {
        // The lines plus 4 points of spacing above them, so two lines take 28 points and no lines
        // take none.
        return f.Lines.empty() ? 0 : kLine * f.Lines.size() + 4;
    }
    // The lowest line a record may take on this page.
    double Bottom(bool lastPage) const
    {
        // Every-page footers are always reserved, and last-page ones only when asked for. On a
        // page 842 points high with a two-line every-page note, this gives 842 - 36 - 12 - 28 =
        // 766.
        double reserved = 0;
        for (const FooterLines* f : {&m_h.SignIn, &m_h.Note})
            if (f->EveryPage || lastPage)
                reserved += FooterHeight(*f);
        return m_pageHeight - kTop - kLine - reserved;
    }
    void Room(double height)
    {
        // Records are placed against the every-page reserve only. Whether the last-page footers
        // fit is settled once, in Finish.
        if (m_y + height > Bottom(false)) {
            FinishPage(false);
            StartPage();
        }
    }
    void Cell(double x, double w, const QString& text, Qt::Alignment align)
    {
        // Draws one line of text, never wrapped, vertically centred in a box one line tall at m_y.
        m_painter.drawText(QRectF(x, m_y, w, kLine),
                           int(align | Qt::AlignVCenter) | Qt::TextSingleLine, text);
    }
    void DrawColumns(const QString (&cells)[8])
    {
        // Columns run left to right from kLeft using the fitted widths, with 2 points of padding
        // on each side inside each column.
        double x = kLeft;
        for (int i = 0; i < 8; ++i) {
            const bool number = i >= 4 && i <= 6;
            Cell(x + 2, m_widths[i] - 4, cells[i], number ? Qt::AlignRight : Qt::AlignLeft);
            x += m_widths[i];
        }
    }
    void SumRow(const QString& label, const Sums& s)
    {
        // Draws two lines: the columns line, then the rate right-aligned on the next, advancing 2
        // * kLine + 2 points in all.
        Room(kLine + 2);
        UseFont(m_bold);
        const QString cells[] = {label,
                                 QString(),
                                 QStringLiteral("%1 %2").arg(m_t(tRecords)).arg(s.Records),
                                 QString(),
                                 Q(Num(s.Inspected)),
                                 Q(Num(s.Accepted)),
                                 Q(Num(s.Rejected)),
                                 QString()};
        DrawColumns(cells);
        // The acceptance rate under the result column would not fit: it
        // closes the line on the right.
        m_y += kLine;
        Cell(kLeft, m_pageWidth - 2 * kLeft,
             m_t(tRate) + QStringLiteral(" ") + Q(Rate(s.Accepted, s.Inspected)), Qt::AlignRight);
        m_y += kLine + 2;
    }
    void StartPage()
    {
        // The first page already exists when the painter begins, so only later pages need newPage.
        // m_current is cleared so the next UseFont sets the font again on the new page.
        if (m_page > 0) {
            m_writer.newPage();
            m_current = nullptr;
        }
        ++m_page;
        m_y = kTop;
        UseFont(m_title);
        // The title takes 20 points, followed by the company name. The next line has the print
        // date on the left and the page number on the right.
        Cell(kLeft, m_pageWidth - 2 * kLeft, m_h.Title, Qt::AlignHCenter);
        m_y += 20;
        UseFont(m_text);
        Cell(kLeft, m_pageWidth - 2 * kLeft, m_h.Company, Qt::AlignHCenter);
        m_y += kLine + 2;
        Cell(kLeft, 300, m_t(tPrintDate) + QStringLiteral(": ") + m_h.PrintDate, Qt::AlignLeft);
        Cell(kLeft, m_pageWidth - 2 * kLeft, m_t(tPage).arg(m_page), Qt::AlignRight);
        m_y += kLine + 2;
        // The conditions appear on the first page only.
        if (m_page == 1) {
            UseFont(m_bold);
            Cell(kLeft, 300, m_t(tConditions), Qt::AlignLeft);
            m_y += kLine;
            UseFont(m_text);
            for (const auto& [label, value] : m_h.Conditions) {
                Cell(kLeft + 8, 100, label, Qt::AlignLeft);
                Cell(kLeft + 110, m_pageWidth - 2 * kLeft - 110, value, Qt::AlignLeft);
                m_y += kLine;
            }
            m_y += 4;
        }
        UseFont(m_bold);
        const QString heads[] = {m_t(tNo),        m_t(tDate),     m_t(tItemNo),   m_t(tItemName),
                                 m_t(tInspected), m_t(tAccepted), m_t(tRejected), m_t(tResult)};
        DrawColumns(heads);
        m_y += kLine;
        // A rule under the column heads, then 2 points of space before the first row.
        m_painter.drawLine(QPointF(kLeft, m_y), QPointF(m_pageWidth - kLeft, m_y));
        m_y += 2;
    }
    void FinishPage(bool lastPage)
    {
        UseFont(m_text);
        // Footers stack upward from the bottom margin, with the notes lowest and the sign-in lines
        // above them.
        double y = m_pageHeight - kTop;
        for (const FooterLines* f : {&m_h.Note, &m_h.SignIn}) {
            if (!(f->EveryPage || lastPage) || f->Lines.empty())
                continue;
            y -= FooterHeight(*f);
            // m_y is borrowed for Cell and then restored, so the body's position is unchanged.
            const double keep = m_y;
            m_y = y;
            for (const std::string& line : f->Lines) {
                Cell(kLeft, m_pageWidth - 2 * kLeft, Q(line), Qt::AlignLeft);
                m_y += kLine;
            }
            m_y = keep;
        }
    }

    QPdfWriter m_writer;
    QPainter m_painter;
    const Heading& m_h;
    const Texts& m_t;
    // m_current points at one of these three fonts, so it is valid only while the writer lives.
    QFont m_text, m_bold, m_title;
    const QFont* m_current = nullptr;
    double m_pageHeight = 0, m_pageWidth = 0, m_y = 0;
    // Copied from kWidths and adjusted by FitResultColumn at construction.
    double m_widths[8] = {};
    int m_page = 0;
};

QString ConditionText(const Variant& v, const Texts& t)
{
    // Mirrors SelectionOf: a range with both ends blank, an empty list or any other value sets no
    // filter and shows All. A range with one blank end shows as, for example, "A01 ~ ".
    if (IsRange(v)) {
        const int low = v.LowBound();
        const std::string b = Trimmed(v[low + 1].ToString()), e = Trimmed(v[low + 2].ToString());
        if (b.empty() && e.empty())
            return t(tAll);
        return Q(b) + QStringLiteral(" ~ ") + Q(e);
    }
    if (IsList(v)) {
        const std::vector<std::string> keys = ListKeys(v);
        if (keys.empty())
            return t(tAll);
        QStringList items;
        for (const std::string& k : keys)
            items << Q(k);
        return items.join(QStringLiteral(", "));
    }
    return t(tAll);
}

} // namespace

// Option values 1 to 3 filter ME003, ME004 and ME001, in that order. Placeholders are numbered
// from the growing Params, so the numbers stay correct across conditions and for conditions
// appended later. For example, a range with only a begin of A followed by a list of K1 and K2
// gives " AND ME003 >= ?1 AND ME004 IN (?2, ?3)".
Selection SelectionOf(const Variant& values)
{
    static const char* const kColumns[] = {"ME003", "ME004", "ME001"};
    Selection s;
    for (int i = 0; i < 3; ++i) {
        const Variant& v = ValueAt(values, i + 1);
        const std::string column = kColumns[i];
        if (IsRange(v)) {
            const int low = v.LowBound();
            const std::string b = Trimmed(v[low + 1].ToString()),
                              e = Trimmed(v[low + 2].ToString());
            // A blank end leaves that side of the range open.
            if (!b.empty()) {
                s.Params.push_back(b);
                s.Where += " AND " + column + " >= ?" + std::to_string(s.Params.size());
            }
            if (!e.empty()) {
                s.Params.push_back(e);
                s.Where += " AND " + column + " <= ?" + std::to_string(s.Params.size());
            }
        } else if (IsList(v)) {
            const std::vector<std::string> keys = ListKeys(v);
            if (keys.empty())
                continue;
            std::string in;
            for (const std::string& k : keys) {
                s.Params.push_back(k);
                in += (in.empty() ? "?" : ", ?") + std::to_string(s.Params.size());
            }
            s.Where += " AND " + column + " IN (" + in + ")";
        }
    }
    return s;
}

std::string FormatPrintDate(const std::string& date8, int dateType, double now)
{
    // An empty date8 means today, taken as the whole part of now; otherwise date8 is converted by
    // Date8ToDate.
    const double date = date8.empty() ? std::floor(now) : qv::Date8ToDate(date8);
    if (date == 0)
        return date8; // not a date: shown as sent
    // Styles outside 1 to 5 fall back to style 1, and the separator is always "/".
    return qv::FormatDateStyle(dateType >= 1 && dateType <= 5 ? dateType : 1, "/", date);
}

ReportCounts WriteInspectionReport(const ReportInput& input, const std::string& pdfPath,
                                   const std::string& htmlPath, const std::string& csvPath)
{
    // Texts and the database come first, so a bad configuration fails before any output file is
    // created.
    const Texts t(input.UICodePage);
    Database db(input.ErpDatabase);

    Heading h;
    h.Title = t(tTitle);
    {
        // The company name column follows the same code-page choice as Texts. When no row matches,
        // the company code itself is shown.
        const char* column = input.UICodePage == "437"   ? "MB004"
                             : input.UICodePage == "950" ? "MB003"
                                                         : "MB002";
        Query q(db, std::string("SELECT ") + column + " FROM QVRMB WHERE MB001 = ?1");
        q.Bind(1, input.CompanyCode);
        h.Company = q.Step() ? Q(q.Text(0)) : Q(input.CompanyCode);
    }
    // Option 6 holds the date style as the first element of an array. A missing or unreadable
    // style gives 1, and the same style also formats every record's date.
    const Variant& dateType = ValueAt(input.OptionValues, 6);
    int style = 1;
    if (dateType.IsArray() && dateType.ElementCount() > 0) {
        try {
            style = dateType[dateType.LowBound()].ToInt();
        } catch (const std::exception&) {
            style = 1;
        }
    }
    // Option 7: an array or a blank value prints today's date.
    const Variant& printDate = ValueAt(input.OptionValues, 7);
    h.PrintDate = Q(FormatPrintDate(
        printDate.IsArray() ? std::string() : Trimmed(printDate.ToString()), style, input.Now));
    const TextId captions[] = {tCategory, tItem, tInspection};
    // A label from the options replaces the default caption when its first element is a scalar.
    for (int i = 1; i <= 3; ++i) {
        QString label = t(captions[i - 1]);
        const Variant& l = ValueAt(input.OptionLabels, i);
        if (l.IsArray() && l.ElementCount() > 0 && !l[l.LowBound()].IsArray())
            label = Q(l[l.LowBound()].ToString());
        h.Conditions.emplace_back(label, ConditionText(ValueAt(input.OptionValues, i), t));
    }
    // Options 4 and 5 supply the sign-in lines and the note lines.
    h.SignIn = FooterOf(ValueAt(input.OptionValues, 4));
    h.Note = FooterOf(ValueAt(input.OptionValues, 5));

    Selection selection = SelectionOf(input.OptionValues);
    // When the category limit could not be read, 1 = 0 matches no rows, giving an empty report
    // with totals of zero. Otherwise its categories are appended after the selection's parameters,
    // continuing their numbering.
    if (input.Limit.Unreadable) {
        selection.Where += " AND 1 = 0";
    } else if (!input.Limit.Categories.empty()) {
        std::string in;
        for (const std::string& category : input.Limit.Categories) {
            selection.Params.push_back(category);
            in += (in.empty() ? "?" : ", ?") + std::to_string(selection.Params.size());
        }
        selection.Where += " AND ME003 IN (" + in + ")";
    }
    // The rows are ordered by ME003 first, so each category's rows arrive together; the group
    // break below relies on this.
    Query q(db, "SELECT ME003, COALESCE(MD002, ''), ME001, ME002, ME004, COALESCE(MB002, ''), "
                "ME006, ME007, ME008, "
                "ME009 FROM QMSME LEFT JOIN QMSMD ON MD001 = ME003 LEFT JOIN INVMB ON MB001 = "
                "ME004 WHERE 1 = 1" +
                    selection.Where + " ORDER BY ME003, ME002, ME001");
    // Params[i] binds to ?(i+1), the number it was given when it was added.
    for (std::size_t i = 0; i < selection.Params.size(); ++i)
        q.Bind(static_cast<int>(i) + 1, selection.Params[i]);

    // These are declared after h and t, so the writers, which keep references to both, are
    // destroyed before them. If a later writer's constructor throws, the earlier ones are
    // destroyed and the PDF painter is ended.
    std::unique_ptr<PdfWriter> pdf;
    std::unique_ptr<HtmlWriter> html;
    std::unique_ptr<CsvRowsWriter> csv;
    // Plain pointers in creation order; every writer gets each call in this order.
    std::vector<Writer*> writers;
    if (!pdfPath.empty()) {
        pdf = std::make_unique<PdfWriter>(pdfPath, h, t);
        writers.push_back(pdf.get());
    }
    if (!htmlPath.empty()) {
        html = std::make_unique<HtmlWriter>(htmlPath, h, t);
        writers.push_back(html.get());
    }
    if (!csvPath.empty()) {
        csv = std::make_unique<CsvRowsWriter>(csvPath, t);
        writers.push_back(csv.get());
    }

    Sums total, group;
    std::string category, categoryName;
    // first marks the first row's group, which has no previous group to close.
    bool first = true;
    Record r;
    std::vector<std::string> cells;
    while (q.Step()) {
        const std::string code = q.Text(0);
        // A new code closes the previous group with its subtotal, resets the group sums and opens
        // the next group with this row's category name.
        if (first || code != category) {
            if (!first)
                for (Writer* w : writers)
                    w->Subtotal(group);
            group = {};
            category = code;
            first = false;
            categoryName = q.Text(1);
            for (Writer* w : writers)
                w->Group(code, categoryName);
        }
        r.Number = q.Text(2);
        // Record dates use the same style as the print date.
        r.Date = FormatPrintDate(q.Text(3), style, input.Now);
        r.Item = q.Text(4);
        r.ItemName = q.Text(5);
        r.Inspected = q.Real(6);
        r.Accepted = q.Real(7);
        r.Rejected = q.Real(8);
        const std::string result = q.Text(9);
        // Result codes 1, 2 and 3 become the accepted, rejected and concession texts; any other
        // code is shown as stored.
        r.Result = (result == "1"   ? t(tAcceptedResult)
                    : result == "2" ? t(tRejectedResult)
                    : result == "3" ? t(tConcession)
                                    : Q(result))
                       .toStdString();
        // The cells are built exactly as the CSV rows are, and Add reports whether the previous
        // run lacked this row.
        if (input.Comparison) {
            RowCells(category, categoryName, r, cells);
            r.New = input.Comparison->Add(cells);
        }
        group.Add(r);
        total.Add(r);
        for (Writer* w : writers)
            w->Row(r);
    }
    // The last group's subtotal, skipped when the query returned no rows.
    if (!first)
        for (Writer* w : writers)
            w->Subtotal(group);
    // Result is read only after every row has been added. Without a comparison the writers get a
    // null pointer and show no changes section.
    const reportsheet::RowChanges changes =
        input.Comparison ? input.Comparison->Result() : reportsheet::RowChanges{};
    for (Writer* w : writers)
        w->Finish(total, input.Comparison ? &changes : nullptr);
    // Returns the record count and the PDF page count, which is 0 when no PDF was asked for.
    return {total.Records, pdf ? pdf->Pages() : 0};
}

} // namespace insp12s
