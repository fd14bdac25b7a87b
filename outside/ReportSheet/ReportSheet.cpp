/*
 * Writes and reads a report's rows as CSV and turns such a CSV into an XLSX workbook with
 * libxlsxwriter. CsvWriter starts the file with the byte-order mark, quotes fields only where
 * needed and ends every row with CR LF; CsvReader skips that mark, splits rows on ',' and line
 * ends, keeps the physical line number for its messages and checks each field for well-formed
 * UTF-8. CsvToXlsx pulls rows from a CsvReader one at a time and streams them into one sheet, so
 * neither side holds the whole report; a failure closes the workbook, deletes the partial file and
 * raises ESheetError.
 */
#include "outside/ReportSheet/ReportSheet.h"

#include <xlsxwriter.h>

#include <cstdlib>
#include <filesystem>

namespace reportsheet {

namespace {

// The UTF-8 byte-order mark: written first by CsvWriter and skipped by CsvReader when a file
// starts with it.
constexpr std::string_view kBom = "\xEF\xBB\xBF";
// The most characters a cell of a sheet holds.
constexpr std::size_t kCellMax = 32767;

bool NeedsQuotes(const std::string& cell)
{
    // Only these four characters force quoting; leading or trailing spaces are written unquoted.
    return cell.find_first_of(",\"\r\n") != std::string::npos;
}

// The length of the UTF-8 sequence at text[i], 0 when it is not one.
std::size_t Utf8Length(const std::string& text, std::size_t i)
{
    // The lead byte gives the length, each following byte must be 10xxxxxx, and the decoded value
    // must reach the smallest value for that length (so overlong forms fail), stay at most
    // 0x10FFFF and not be a surrogate. E.g. C3 A9 gives (0x03 << 6) | 0x29 = 0xE9, at least 0x80,
    // so 2; C0 80 decodes to 0, below 0x80, so 0.
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char c = byte(i);
    std::size_t n = 0;
    unsigned min = 0;
    if (c < 0x80)
        return 1;
    if ((c & 0xE0) == 0xC0)
        n = 2, min = 0x80;
    else if ((c & 0xF0) == 0xE0)
        n = 3, min = 0x800;
    else if ((c & 0xF8) == 0xF0)
        n = 4, min = 0x10000;
    else
        return 0;
    // A sequence cut off by the end of the text is invalid rather than read past the end.
    if (i + n > text.size())
        return 0;
    // 0x7F >> n keeps the lead byte's payload bits: 5 of them for n = 2, 4 for n = 3, 3 for n = 4.
    unsigned code = c & (0x7F >> n);
    for (std::size_t k = 1; k < n; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80)
            return 0;
        code = (code << 6) | (byte(i + k) & 0x3F);
    }
    if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return n;
}

bool IsUtf8(const std::string& text)
{
    // The empty text counts as UTF-8.
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t n = Utf8Length(text, i);
        if (n == 0)
            return false;
        i += n;
    }
    return true;
}

std::size_t CharacterCount(const std::string& text)
{
    std::size_t count = 0;
    // Counts every byte that is not 10xxxxxx, i.e. the lead bytes; for valid UTF-8 that is the
    // number of code points.
    for (const char c : text)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80)
            ++count;
    return count;
}

// A sheet name a workbook accepts: at most 31 characters, none of []:*?/\ .
std::string SheetNameOf(const std::string& wanted)
{
    std::string name;
    std::size_t count = 0;
    // The limit counts characters, not bytes; a byte that starts no valid sequence is taken as one
    // character of its own, so the loop always advances.
    for (std::size_t i = 0; i < wanted.size() && count < LXW_SHEETNAME_MAX;) {
        const std::size_t n = std::max<std::size_t>(Utf8Length(wanted, i), 1);
        const std::string piece = wanted.substr(i, n);
        // Besides the characters named above, the apostrophe is replaced too; each rejected
        // character becomes a single '_'.
        name += piece.find_first_of("[]:*?/\\'") == std::string::npos ? piece : "_";
        i += n;
        ++count;
    }
    // An empty wanted name gives "Sheet1".
    return name.empty() ? "Sheet1" : name;
}

} // namespace

// ---- writing -----------------------------------------------------------------------

CsvWriter::CsvWriter(const std::string& path) : m_path(path)
{
    // Binary, so the "\r\n" that Row writes reaches the file unchanged; trunc replaces any earlier
    // file.
    m_out.open(path, std::ios::binary | std::ios::trunc);
    if (!m_out)
        throw ESheetError("The report's rows cannot be written to " + path);
    m_out << kBom;
}

void CsvWriter::Row(const std::vector<std::string>& cells)
{
    // m_line is reused for every row so its buffer is not allocated anew each time.
    m_line.clear();
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (i)
            m_line += ',';
        if (!NeedsQuotes(cells[i])) {
            m_line += cells[i];
            continue;
        }
        m_line += '"';
        for (const char c : cells[i]) {
            // Inside quotes a '"' is doubled: a"b is written as "a""b".
            if (c == '"')
                m_line += '"';
            m_line += c;
        }
        m_line += '"';
    }
    m_line += "\r\n";
    m_out << m_line;
}

void CsvWriter::Finish()
{
    m_out.flush();
    // close flushes and sets failbit when writing or closing fails, so the check below covers
    // both.
    m_out.close();
    if (m_out.fail())
        throw ESheetError("The report's rows cannot be written completely to " + m_path);
}

// ---- reading -----------------------------------------------------------------------

CsvReader::CsvReader(const std::string& path) : m_path(path)
{
    m_in.open(path, std::ios::binary);
    if (!m_in)
        throw ESheetError("The report's rows cannot be read from " + path);
    char head[3] = {};
    m_in.read(head, 3);
    // A file shorter than three bytes, or one without the mark, must be read from its first byte;
    // clear resets the flags a short read leaves so seekg(0) works.
    if (m_in.gcount() != 3 || std::string_view(head, 3) != kBom) {
        m_in.clear();
        m_in.seekg(0);
    }
}

int CsvReader::Get()
{
    return m_in.get();
}

void CsvReader::Fail(const std::string& why, long long line) const
{
    throw ESheetError(m_path + ", line " + std::to_string(line) + ": " + why);
}

bool CsvReader::Next(std::vector<std::string>& row)
{
    row.clear();
    int c = Get();
    if (c == EOF)
        return false;
    // The row's first line is named for a UTF-8 error in any of its fields, even when a quoted
    // field carries the row over several lines.
    const long long rowLine = m_line;
    std::string cell;
    auto endCell = [&] {
        if (!IsUtf8(cell))
            Fail("a field is not UTF-8 text", rowLine);
        row.push_back(std::move(cell));
        cell.clear();
    };
    for (;;) {
        if (c == '"') {
            // The line where the quote opened, so an unclosed quote is reported there rather than
            // at the end of the file.
            const long long quoteLine = m_line;
            for (;;) {
                c = Get();
                if (c == EOF)
                    Fail("a quoted field is never closed", quoteLine);
                if (c == '\n')
                    ++m_line;
                // A '"' followed by another '"' is one literal quote; followed by anything else it
                // closes the field, and c then holds that next character.
                if (c == '"') {
                    c = Get();
                    if (c != '"')
                        break;
                }
                cell += static_cast<char>(c);
            }
            if (c != ',' && c != '\r' && c != '\n' && c != EOF)
                Fail("text follows a closing quote", m_line);
        } else {
            // An unquoted field runs to the next comma, line end or end of file.
            while (c != ',' && c != '\r' && c != '\n' && c != EOF) {
                if (c == '"')
                    Fail("a quote inside a field that does not start with one", m_line);
                cell += static_cast<char>(c);
                c = Get();
            }
        }
        endCell();
        // A comma is always followed by another field, so "a," at the end of a line gives the row
        // "a", "".
        if (c == ',') {
            c = Get();
            continue;
        }
        // CR LF, a lone CR and a lone LF each end the row and count as one line; a blank line
        // gives a row of one empty cell.
        if (c == '\r' && m_in.peek() == '\n')
            c = Get();
        if (c == '\n' || c == '\r')
            ++m_line;
        return true;
    }
}

std::vector<std::vector<std::string>> ReadCsv(const std::string& path)
{
    CsvReader reader(path);
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> row;
    // row is copied into rows; Next clears it before refilling it.
    while (reader.Next(row))
        rows.push_back(row);
    return rows;
}

// ---- XLSX --------------------------------------------------------------------------

bool IsPlainNumber(std::string_view text)
{
    std::size_t i = 0, digits = 0;
    // E.g. "-0.25": sign, one integer digit 0, fraction ending in 5, three digits in all, so true;
    // "0.50" fails on its trailing zero, "-" and ".5" on having no integer digit, "12." on an
    // empty fraction.
    if (i < text.size() && text[i] == '-')
        ++i;
    const std::size_t integerStart = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9')
        ++i, ++digits;
    const std::size_t integerDigits = i - integerStart;
    if (integerDigits == 0 || (integerDigits > 1 && text[integerStart] == '0'))
        return false;
    if (i < text.size() && text[i] == '.') {
        ++i;
        const std::size_t fractionStart = i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9')
            ++i, ++digits;
        // "12.50" would show as 12.5.
        if (i == fractionStart || text[i - 1] == '0')
            return false;
    }
    // A double holds any 15 digits exactly, so the number shows as written.
    return i == text.size() && digits <= 15;
}

long long CsvToXlsx(const std::string& csvPath, const std::string& xlsxPath,
                    const std::string& sheetName)
{
    CsvReader reader(csvPath);
    lxw_workbook_options options{};
    // In this mode a row is written out once a later one begins, so cells must go in row order,
    // which the loop below keeps.
    options.constant_memory = LXW_TRUE; // rows go to disk as they are written
    lxw_workbook* book = workbook_new_opt(xlsxPath.c_str(), &options);
    if (!book)
        throw ESheetError("The workbook " + xlsxPath + " cannot be made");
    bool closed = false;
    // Closes the workbook once, deletes the partial file and raises; closed stays true so the
    // catch below neither closes nor deletes it again.
    auto fail = [&](const std::string& why) {
        if (!closed)
            workbook_close(book);
        closed = true;
        std::error_code ignored;
        std::filesystem::remove(xlsxPath, ignored);
        throw ESheetError("The workbook " + xlsxPath + " cannot be written: " + why);
    };
    try {
        lxw_worksheet* sheet = workbook_add_worksheet(book, SheetNameOf(sheetName).c_str());
        lxw_format* bold = workbook_add_format(book);
        if (!sheet || !bold)
            fail("no sheet can be added");
        format_set_bold(bold);
        std::vector<std::string> row;
        long long rows = 0;
        while (reader.Next(row)) {
            // rows counts the rows written so far, so the row that would go past LXW_ROW_MAX fails
            // before any of it is written.
            if (rows >= LXW_ROW_MAX)
                fail("the report has more rows than a sheet holds (" +
                     std::to_string(LXW_ROW_MAX) + ")");
            if (row.size() > LXW_COL_MAX)
                fail("row " + std::to_string(rows + 1) + " has more columns than a sheet holds");
            // The first row, the header, freezes the top row and gives its columns a width of 14.
            if (rows == 0) {
                worksheet_freeze_panes(sheet, 1, 0);
                worksheet_set_column(sheet, 0, static_cast<lxw_col_t>(row.size()), 14, nullptr);
            }
            for (std::size_t col = 0; col < row.size(); ++col) {
                const std::string& cell = row[col];
                const auto r = static_cast<lxw_row_t>(rows);
                const auto c = static_cast<lxw_col_t>(col);
                lxw_error error = LXW_NO_ERROR;
                // Empty cells are not written, leaving the sheet's cell blank.
                if (cell.empty())
                    continue;
                // Header cells stay text, and bold, even when they look like numbers.
                if (rows > 0 && IsPlainNumber(cell))
                    error = worksheet_write_number(sheet, r, c, std::strtod(cell.c_str(), nullptr),
                                                   nullptr);
                else if (CharacterCount(cell) > kCellMax)
                    fail("the cell in row " + std::to_string(rows + 1) + ", column " +
                         std::to_string(col + 1) + " is longer than a sheet's cell holds (" +
                         std::to_string(kCellMax) + " characters)");
                else
                    error = worksheet_write_string(sheet, r, c, cell.c_str(),
                                                   rows == 0 ? bold : nullptr);
                if (error != LXW_NO_ERROR)
                    fail(lxw_strerror(error));
            }
            ++rows;
        }
        // Set before closing so the catch below does not close a workbook whose close has already
        // failed.
        closed = true;
        if (const lxw_error error = workbook_close(book); error != LXW_NO_ERROR) {
            std::error_code ignored;
            std::filesystem::remove(xlsxPath, ignored);
            throw ESheetError("The workbook " + xlsxPath +
                              " cannot be written: " + lxw_strerror(error));
        }
        return rows;
    } catch (const ESheetError&) {
        // Errors raised by the reader, such as a field that is not UTF-8, arrive with closed still
        // false and are cleaned up here; those from fail have been already.
        if (!closed) {
            workbook_close(book);
            std::error_code ignored;
            std::filesystem::remove(xlsxPath, ignored);
        }
        throw;
    }
}

} // namespace reportsheet
