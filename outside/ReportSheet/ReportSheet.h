#pragma once

// A report's rows as a spreadsheet: the report program writes them as CSV in
// UTF-8 beside its PDF (a header row, then one row per record), and the
// viewers turn that file into an XLSX workbook for the user.
//
// The CSV starts with the UTF-8 byte-order mark, so that spreadsheet programs
// read it as UTF-8; fields are separated by ',', lines end with CR LF, and a
// field holding ',', '"', CR or LF is quoted with its quotes doubled.

#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace reportsheet {

// A sheet that cannot be written or read; the text says which file and why.
class ESheetError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Writes rows one at a time, so that memory does not grow with the report.
class CsvWriter
{
public:
    explicit CsvWriter(const std::string& path);
    void Row(const std::vector<std::string>& cells);
    // Flushes the file; raises when not all of it reached the disk.
    void Finish();

private:
    std::string m_path;
    std::ofstream m_out;
    std::string m_line;
};

// Reads the rows of a CSV file one at a time. Raises ESheetError naming the
// line for a quote that is never closed, text after a closing quote, or
// bytes that are not UTF-8.
class CsvReader
{
public:
    explicit CsvReader(const std::string& path);
    // The next row; false at the end of the file.
    bool Next(std::vector<std::string>& row);

private:
    int Get();
    [[noreturn]] void Fail(const std::string& why, long long line) const;

    std::string m_path;
    std::ifstream m_in;
    long long m_line = 1;
};

std::vector<std::vector<std::string>> ReadCsv(const std::string& path);

// True for a cell a sheet keeps as a number without changing what it shows:
// an optional '-', digits without leading zeros, an optional fraction, at most
// 15 digits in all. Codes such as "00123", "1e5" or "12.50" stay text.
bool IsPlainNumber(std::string_view text);

// Writes the rows of a CSV file as an XLSX workbook of one sheet (its header
// row bold and frozen); plain numbers become numbers, every other cell stays
// text. The number of rows written, header included. On failure nothing is
// left at xlsxPath and ESheetError says why.
long long CsvToXlsx(const std::string& csvPath, const std::string& xlsxPath,
                    const std::string& sheetName);

} // namespace reportsheet
