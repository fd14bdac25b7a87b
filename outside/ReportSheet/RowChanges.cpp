/*
 * Compares a report's rows with those of an earlier run, keyed by each row's third cell.
 * ReadKeptRows reduces the earlier CSV to a digest and a nonconforming flag per key; RowComparison
 * then takes the current rows one by one through Add, counting records, nonconforming rows and
 * new, altered and gone keys, and Result gives the totals. CompareKeptRows joins the two for a
 * pair of CSV files, skipping each file's header row.
 */
#include "outside/ReportSheet/RowChanges.h"

#include "outside/ReportSheet/ReportSheet.h"

namespace reportsheet {

namespace {

constexpr std::size_t kNumberColumn = 2;

// FNV-1a: the same digest in every process that reads the rows.
std::uint64_t DigestOf(const std::vector<std::string>& cells)
{
    // FNV-1a's 64-bit offset basis and prime.
    std::uint64_t h = 14695981039346656037ULL;
    for (const std::string& cell : cells) {
        for (const char c : cell) {
            h ^= static_cast<unsigned char>(c);
            h *= 1099511628211ULL;
        }
        h ^= 0x1f; // between cells, so that "a","bc" differs from "ab","c"
        h *= 1099511628211ULL;
    }
    return h;
}

KeptRow RowOf(const std::vector<std::string>& cells)
{
    // A row is nonconforming when its last cell is the rejected result; an empty row never is.
    return {!cells.empty() && IsNonconformingResult(cells.back()), DigestOf(cells)};
}

} // namespace

bool IsNonconformingResult(std::string_view result)
{
    // The rejected result as the report writes it in simplified and
    // traditional Chinese (the same characters) and in English.
    return result == "不合格" || result == "Rejected";
}

KeptRows ReadKeptRows(const std::string& csvPath)
{
    CsvReader reader(csvPath);
    KeptRows rows;
    std::vector<std::string> cells;
    bool header = true;
    while (reader.Next(cells)) {
        if (header) {
            header = false;
            continue;
        }
        // Rows with no third cell have no key and are left out of the kept rows.
        if (cells.size() > kNumberColumn)
            rows.emplace(cells[kNumberColumn], RowOf(cells));
    }
    return rows;
}

RowComparison::RowComparison(ChangeBasis basis, KeptRows previous)
    : m_basis(basis), m_previous(std::move(previous))
{
    m_changes.Basis = basis;
}

bool RowComparison::Add(const std::vector<std::string>& cells)
{
    const KeptRow row = RowOf(cells);
    ++m_changes.Records;
    if (row.Nonconforming)
        ++m_changes.Nonconforming;
    // Records and Nonconforming count every row; only the Compared basis looks further, and rows
    // without a key are not compared.
    if (m_basis != ChangeBasis::Compared || cells.size() <= kNumberColumn)
        return false;
    const auto before = m_previous.find(cells[kNumberColumn]);
    if (before == m_previous.end()) {
        ++m_changes.New;
        if (row.Nonconforming)
            ++m_changes.NewNonconforming;
        // True only for a key the earlier rows lack.
        return true;
    }
    ++m_seenBefore;
    if (before->second.Digest != row.Digest)
        ++m_changes.Altered;
    // A row that was already nonconforming before is not counted again as newly nonconforming.
    if (row.Nonconforming && !before->second.Nonconforming)
        ++m_changes.NewNonconforming;
    return false;
}

RowChanges RowComparison::Result() const
{
    RowChanges result = m_changes;
    // Gone counts the earlier keys no current row matched: 10 earlier keys of which 8 were matched
    // give 2.
    if (m_basis == ChangeBasis::Compared)
        result.Gone = static_cast<long long>(m_previous.size()) - m_seenBefore;
    return result;
}

RowChanges CompareKeptRows(ChangeBasis basis, const std::string& previousCsv,
                           const std::string& currentCsv)
{
    // The earlier file is read only for Compared; for any other basis previousCsv is never opened.
    RowComparison comparison(basis, basis == ChangeBasis::Compared ? ReadKeptRows(previousCsv)
                                                                   : KeptRows{});
    CsvReader reader(currentCsv);
    std::vector<std::string> cells;
    bool header = true;
    while (reader.Next(cells)) {
        if (!header)
            comparison.Add(cells);
        // Cleared after the first row, so only that row is skipped as the header.
        header = false;
    }
    return comparison.Result();
}

} // namespace reportsheet
