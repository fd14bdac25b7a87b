/*
 * Splits and builds the scheme texts on string_view views of the input and returns owned
 * std::string copies. Property lists are cut at ';', entries at their first '.', value texts at CR
 * LF. Item lists use a column separator and a row end byte. JoinItemList writes back the format
 * ParseItemList reads.
 */
#include "forms/base/SchemeText.h"

namespace qv {

namespace {

constexpr char kColumnSeparator = '\x01';
constexpr char kRowEnd = '\x04';
constexpr std::string_view kLineEnd = "\r\n";

std::string_view Trimmed(std::string_view text)
{
    // Blanks are the space and the characters from tab through carriage return, the set isspace
    // accepts in the C locale.
    const auto blank = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

} // namespace

std::vector<std::string> SplitPropertyList(std::string_view properties)
{
    std::vector<std::string> entries;
    // The loop tests the trimmed rest, so blanks after the last ';' end the list. An empty entry
    // between two semicolons still gives an empty string: "a.text; ;b.text; " gives "a.text", ""
    // and "b.text".
    while (!Trimmed(properties).empty()) {
        // With no ';' left, npos makes substr take the whole rest as the last entry and the next
        // round stops.
        const std::size_t end = properties.find(';');
        entries.emplace_back(Trimmed(properties.substr(0, end)));
        properties =
            end == std::string_view::npos ? std::string_view() : properties.substr(end + 1);
    }
    return entries;
}

bool SplitPropertyEntry(std::string_view entry, std::string& component, std::string& property)
{
    const std::size_t dot = entry.find('.');
    // ".text", "edDate." and "edDate" are refused. A later dot stays with the property: "a.b.c"
    // gives "a" and "b.c".
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == entry.size())
        return false;
    component = entry.substr(0, dot);
    property = entry.substr(dot + 1);
    return true;
}

std::vector<std::string> SplitValueLines(std::string_view text)
{
    std::vector<std::string> lines;
    // Each CR LF ends one line, so "x\r\n\r\ny" gives "x", "" and "y", while "x\r\n" gives only
    // "x".
    for (std::size_t end; (end = text.find(kLineEnd)) != std::string_view::npos;
         text.remove_prefix(end + kLineEnd.size()))
        lines.emplace_back(text.substr(0, end));
    if (!text.empty())
        lines.emplace_back(text);
    return lines;
}

std::vector<ItemRow> ParseItemList(std::string_view text)
{
    std::vector<ItemRow> rows;
    while (!text.empty()) {
        const std::size_t end = text.find(kRowEnd);
        std::string_view row = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        // Two row ends in a row, or one at the very start, make an empty row, which is skipped.
        if (row.empty())
            continue;
        ItemRow cells;
        // A row without a separator is one cell. A separator at the end adds an empty last cell,
        // so "A" followed by the separator gives "A" and "".
        for (std::size_t at; (at = row.find(kColumnSeparator)) != std::string_view::npos;
             row.remove_prefix(at + 1))
            cells.emplace_back(row.substr(0, at));
        cells.emplace_back(row);
        rows.push_back(std::move(cells));
    }
    return rows;
}

std::string JoinItemList(const std::vector<ItemRow>& rows)
{
    std::string text;
    for (const ItemRow& row : rows) {
        std::string line;
        for (std::size_t i = 0; i < row.size(); ++i) {
            if (i > 0)
                line += kColumnSeparator;
            line += row[i];
        }
        // Only a row whose joined text is empty is dropped, such as a single empty cell. Two empty
        // cells join to a lone separator and are kept, and they read back as two empty cells.
        if (line.empty())
            continue;
        text += line;
        // Every row, the last one too, is closed by the row end.
        text += kRowEnd;
    }
    return text;
}

} // namespace qv
