#pragma once

#include "host/DataLimit.h"
#include "outside/ReportSheet/RowChanges.h"
#include "platform/core/Variant.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace insp12s {

// A report that cannot be written; the text says why, for the user.
class EReportError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// What the inspection report is written from.
struct ReportInput
{
    std::string ErpDatabase; // the company database: SQLite file or PostgreSQL address
    std::string CompanyCode;
    // The language of the report's texts: "936" simplified Chinese, "950"
    // traditional Chinese, "437" English.
    std::string UICodePage = "936";
    // The request's condition labels (1..7 [caption, control name]); empty
    // when the run has no stored request: the design captions are used.
    qv::Variant OptionLabels;
    // The condition values 1..7: category, item and inspection number (a
    // range ["\x04", begin, end], a list ["\x05", row...] or nothing), then
    // sign-in, note, date type and print date as the form sends them.
    qv::Variant OptionValues;
    // The user's data limit: only records of the categories it allows are
    // read, whatever the conditions select.
    halvex::host::DataLimit Limit;
    // The moment whose date is printed when the print date is empty.
    double Now = 0;
    // A periodic run's comparison with the previous run: the report marks
    // the new rows of its web page and ends with what changed. None for
    // other runs.
    std::shared_ptr<reportsheet::RowComparison> Comparison;
};

// The SQL condition and its parameters for the three conditions: a range
// with an empty bound is open on that side, a list holds exactly its rows'
// first columns, and nothing entered (also an empty list) allows everything.
struct Selection
{
    std::string Where; // " AND ..." clauses, empty for everything
    std::vector<std::string> Params;
};
Selection SelectionOf(const qv::Variant& optionValues);

// The print date in a date type 1..5 (the form's cboDateType item + 1).
std::string FormatPrintDate(const std::string& date8, int dateType, double now);

struct ReportCounts
{
    long long Records = 0;
    int Pages = 0;
};

// Writes the report into the files named (an empty name: not that output),
// streaming: records are read and written one at a time, pages are finished
// as they fill, so that memory does not grow with the number of records.
// The CSV file holds the report's rows for spreadsheets (reportsheet's
// format): a header row, then category, its name, inspection number, date,
// item, item name, inspected, accepted and rejected quantities and the result
// of each record. Raises EReportError.
ReportCounts WriteInspectionReport(const ReportInput& input, const std::string& pdfPath,
                                   const std::string& htmlPath, const std::string& csvPath = {});

} // namespace insp12s
