#pragma once

// What changed between two runs of a periodic report, told from the rows each
// run keeps (its CSV, see ReportSheet.h): records that are new, records that
// are gone, and nonconforming records new since the previous run.
//
// A row is known by its record number (the third column) and read as
// nonconforming when its result (the last column) is the rejected result in
// any of the report's languages.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace reportsheet {

struct KeptRow
{
    bool Nonconforming = false;
    std::uint64_t Digest = 0; // of all its cells: a record whose values changed
};

// The rows of one run by record number.
using KeptRows = std::unordered_map<std::string, KeptRow>;

bool IsNonconformingResult(std::string_view result);

// The rows of a CSV the report kept, its header row skipped. Raises
// ESheetError for a file that cannot be read.
KeptRows ReadKeptRows(const std::string& csvPath);

// What a run can be compared with.
enum class ChangeBasis {
    FirstRun,     // no earlier run of the job was produced
    PreviousGone, // the previous run's kept rows are no longer there
    Compared,
};

struct RowChanges
{
    ChangeBasis Basis = ChangeBasis::FirstRun;
    long long Records = 0;
    long long Nonconforming = 0;
    long long New = 0;
    long long Gone = 0;
    long long NewNonconforming = 0; // new rows, or rows whose result turned nonconforming
    long long Altered = 0;          // rows of both runs whose values differ
    // Only a comparison can tell that nothing changed.
    bool Differs() const { return Basis != ChangeBasis::Compared || New || Gone || Altered; }
};

// Compares the rows of a run, given one at a time as the report writes them,
// with those of the previous run.
class RowComparison
{
public:
    explicit RowComparison(ChangeBasis basis, KeptRows previous = {});
    // Adds a row of this run (its cells as the CSV has them); true when the
    // previous run had no record of its number.
    bool Add(const std::vector<std::string>& cells);
    RowChanges Result() const;

private:
    ChangeBasis m_basis;
    KeptRows m_previous;
    RowChanges m_changes;
    long long m_seenBefore = 0; // rows of this run the previous run had
};

// The changes between two kept CSV files; an empty previous path compares
// with nothing (the basis says why).
RowChanges CompareKeptRows(ChangeBasis basis, const std::string& previousCsv,
                           const std::string& currentCsv);

} // namespace reportsheet
