// The inspection report of 100,000 records into a PDF and a web page,
// beside writing the same rows through the same PDF writer (and to an HTML
// file) without the database and the report's layout; and the peak resident
// memory of the process after the report (it streams: it must not grow with
// the records).
#include "outside/INSP12S/InspectionReport.h"

#include "platform/core/DateTime.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <sqlite3.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int kRecords = 100'000;

// Creates one unique folder per process and returns the same path afterwards; main removes it
// after the benchmarks have run.
std::filesystem::path Folder()
{
    static const std::filesystem::path folder = [] {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "bench-production-XXXXXX").string();
        // mkdtemp replaces the trailing XXXXXX in the buffer itself, which is why pattern is
        // passed by its data and then reused as the path; with no folder nothing else can run, so
        // the process aborts.
        if (!::mkdtemp(pattern.data()))
            std::abort();
        return std::filesystem::path(pattern);
    }();
    return folder;
}

// Every field is held as text; BM_BareRows draws all of them except Category.
struct Row
{
    std::string Category, Number, Date, Item, Name, Inspected, Accepted, Rejected, Result;
};

// The row depends only on i, so the database and the bare rows hold identical values. For i = 13:
// number Q000013, date 20260214 (1 + 13 % 12 = 2, 1 + 13 % 28 = 14), item S013-013, inspected 23,
// rejected 6, accepted 17, result 不合格.
Row MakeRow(int i)
{
    char number[16], date[16], item[24];
    std::snprintf(number, sizeof number, "Q%06d", i);
    std::snprintf(date, sizeof date, "2026%02d%02d", 1 + i % 12, 1 + i % 28);
    std::snprintf(item, sizeof item, "S%03d-%03d", i % 50, i % 997);
    // rejected is zero exactly when i is a multiple of 7; only those rows get 合格.
    const int inspected = 10 + i % 500, rejected = i % 7;
    return {"C" + std::to_string(i % 10),
            number,
            date,
            item,
            "标准件" + std::to_string(i % 50),
            std::to_string(inspected),
            std::to_string(inspected - rejected),
            std::to_string(rejected),
            rejected ? "不合格" : "合格"};
}

// A company database with 10 categories, 50,000 items and the records.
std::string Database()
{
    // Built once per process; the first call comes from BM_InspectionReport's setup, before its
    // timed loop, so seeding is never timed.
    static const std::string path = [] {
        const std::string file = (Folder() / "erp.db").string();
        sqlite3* db = nullptr;
        sqlite3_open(file.c_str(), &db);
        // The script ends with BEGIN, so every insert below shares one transaction, closed by the
        // COMMIT further down instead of committing row by row.
        sqlite3_exec(
            db,
            "CREATE TABLE QVRMB (MB001 TEXT, MB002 TEXT, MB003 TEXT, MB004 TEXT, MB005 TEXT);"
            "INSERT INTO QVRMB VALUES ('HX01', '恒信精密', '恆信精密', 'Hengxin', 'HXJM');"
            "CREATE TABLE QMSMD (MD001 TEXT PRIMARY KEY, MD002 TEXT);"
            "CREATE TABLE INVMB (MB001 TEXT PRIMARY KEY COLLATE NOCASE, MB002 TEXT);"
            "CREATE TABLE QMSME (ME001 TEXT PRIMARY KEY COLLATE NOCASE, ME002 TEXT, ME003 TEXT, "
            "ME004 TEXT, "
            "ME006 REAL, ME007 REAL, ME008 REAL, ME009 TEXT);"
            "BEGIN;",
            nullptr, nullptr, nullptr);
        sqlite3_stmt* s = nullptr;
        for (int c = 0; c < 10; ++c) {
            const std::string sql = "INSERT INTO QMSMD VALUES ('C" + std::to_string(c) +
                                    "', '类别" + std::to_string(c) + "')";
            sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
        }
        // Item codes repeat across records and the code is the primary key, so OR IGNORE keeps the
        // first row for each code; a repeated code always comes with the same name, since both
        // derive from i % 50.
        sqlite3_prepare_v2(db, "INSERT OR IGNORE INTO INVMB VALUES (?1, ?2)", -1, &s, nullptr);
        for (int i = 0; i < kRecords; ++i) {
            const Row r = MakeRow(i);
            // SQLITE_TRANSIENT makes SQLite copy the text, because r and its strings are destroyed
            // at the end of each iteration.
            sqlite3_bind_text(s, 1, r.Item.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(s, 2, r.Name.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_step(s);
            // Reset lets the same prepared statement be stepped again with the next row's
            // bindings.
            sqlite3_reset(s);
        }
        sqlite3_finalize(s);
        sqlite3_prepare_v2(db, "INSERT INTO QMSME VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)", -1, &s,
                           nullptr);
        for (int i = 0; i < kRecords; ++i) {
            const Row r = MakeRow(i);
            sqlite3_bind_text(s, 1, r.Number.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(s, 2, r.Date.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(s, 3, r.Category.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(s, 4, r.Item.c_str(), -1, SQLITE_TRANSIENT);
            // The counts are parsed back from text so they are stored as REAL columns.
            sqlite3_bind_double(s, 5, std::atof(r.Inspected.c_str()));
            sqlite3_bind_double(s, 6, std::atof(r.Accepted.c_str()));
            sqlite3_bind_double(s, 7, std::atof(r.Rejected.c_str()));
            // The literals live for the whole program, so SQLITE_STATIC needs no copy.
            sqlite3_bind_text(s, 8, r.Rejected == "0" ? "1" : "2", -1, SQLITE_STATIC);
            sqlite3_step(s);
            sqlite3_reset(s);
        }
        sqlite3_finalize(s);
        // The index is built after the bulk load rather than kept up to date during it.
        sqlite3_exec(db, "COMMIT; CREATE INDEX QMSME_cat ON QMSME (ME003, ME002, ME001);", nullptr,
                     nullptr, nullptr);
        sqlite3_close(db);
        return file;
    }();
    return path;
}

// ru_maxrss is the process's high-water mark, so it only ever rises; reading it before and after
// shows whether the report added to the peak.
double PeakRssMb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0; // kilobytes on Linux
}

void BM_InspectionReport(benchmark::State& state)
{
    insp12s::ReportInput input;
    input.ErpDatabase = Database();
    input.CompanyCode = "HX01";
    // Indices 1 to 7 are filled below; elements 1 to 3 share the same three-element array.
    qv::Variant values = qv::Variant::Array(1, 7);
    for (int i = 1; i <= 3; ++i)
        values[i] = qv::Variant::ArrayOf({"\x04", "", ""});
    values[4] = qv::Variant::ArrayOf({"每页打印签核", true, "S01", "检验员：", "", "审核："});
    values[5] = qv::Variant::ArrayOf({"每页打印页脚", false, "N01", "内部资料", "", ""});
    values[6] = qv::Variant::ArrayOf({1, "YYYYMMDD"});
    values[7] = "20261212";
    input.OptionValues = values;
    input.Now = qv::Now();
    // Taken after the database is built, so this figure already includes the seeding.
    const double before = PeakRssMb();
    insp12s::ReportCounts counts;
    // Registered with one iteration, so counts holds the result of that single report.
    for (auto _ : state)
        counts = insp12s::WriteInspectionReport(input, (Folder() / "report.pdf").string(),
                                                (Folder() / "report.html").string());
    state.counters["records"] = static_cast<double>(counts.Records);
    state.counters["pages"] = counts.Pages;
    state.counters["peak_rss_MB"] = PeakRssMb();
    state.counters["rss_before_MB"] = before;
    state.counters["pdf_MB"] = std::filesystem::file_size(Folder() / "report.pdf") / 1048576.0;
}

// The same rows, already in memory, drawn line by line into the same PDF
// writer and written to an HTML table: no query, no grouping, no page heads.
void BM_BareRows(benchmark::State& state)
{
    std::vector<Row> rows;
    rows.reserve(kRecords);
    for (int i = 0; i < kRecords; ++i)
        rows.push_back(MakeRow(i));
    for (auto _ : state) {
        // The writer and the HTML stream live inside the loop, so each iteration writes both files
        // afresh.
        QPdfWriter writer(QString::fromStdString((Folder() / "bare.pdf").string()));
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        // At 72 dots per inch one unit is one point, so an A4 page is 595 by 842.
        writer.setResolution(72);
        QFont font;
        font.setFamilies({QStringLiteral("DejaVu Sans"), QStringLiteral("WenQuanYi Micro Hei")});
        font.setPixelSize(8);
        QPainter painter(&writer);
        painter.setFont(font);
        std::ofstream html(Folder() / "bare.html");
        html << "<table>\n";
        double y = 36;
        // The widths add up to 523, so from x = 36 a row ends at 559, leaving the same 36 margin
        // on the right of 595.
        const double widths[8] = {60, 56, 86, 131, 52, 52, 52, 34};
        for (const Row& r : rows) {
            // Rows start at 36 and advance 12, and a new page begins once y passes 794: rows sit
            // at 36, 48, ... 792, which makes 64 rows per page and 1,563 pages for 100,000 rows.
            if (y > 842 - 48) {
                writer.newPage();
                y = 36;
            }
            // Pointers into the row avoid copying its strings per cell.
            const std::string* cells[8] = {&r.Number,    &r.Date,     &r.Item,     &r.Name,
                                           &r.Inspected, &r.Accepted, &r.Rejected, &r.Result};
            double x = 36;
            html << "<tr>";
            for (int i = 0; i < 8; ++i) {
                painter.drawText(QRectF(x, y, widths[i], 12), Qt::AlignLeft | Qt::AlignVCenter,
                                 QString::fromStdString(*cells[i]));
                html << "<td>" << *cells[i] << "</td>";
                x += widths[i];
            }
            html << "</tr>\n";
            y += 12;
        }
        html << "</table>\n";
        // Ending the painter finishes the PDF; the HTML stream is flushed and closed when it
        // leaves scope.
        painter.end();
    }
    state.counters["records"] = kRecords;
}

} // namespace

// One iteration each: the report takes long, and the peak-memory counter cannot be reset between
// iterations.
BENCHMARK(BM_InspectionReport)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareRows)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // The last argument 0 keeps a platform already set by the caller; offscreen lets
    // QGuiApplication, which the PDF writer and fonts need, start without a display.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing at exit.
    std::filesystem::remove_all(Folder(), ignored);
    return 0;
}
