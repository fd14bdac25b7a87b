/*
 * Rewrites SQLite-dialect statements and CREATE TABLE texts into PostgreSQL text.
 * TranslateStatement scans once, copying quoted texts and comments untouched while rewriting
 * parameters and the word LIKE outside them. IsQuery looks only at the first word.
 * TranslateCreateTable works line by line on the text stripped of its -- comments and carries the
 * caseless set from call to call, so a table must be translated after any table its columns refer
 * to for CITEXT to follow the reference.
 */
#include "host/PostgresDialect.h"

#include <algorithm>
#include <cctype>
#include <regex>

namespace halvex::host {

namespace {

// Letters, digits and underscore make up the words the scanners treat as identifiers and keywords.
bool IsWordChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

std::string Upper(std::string text)
{
    // The cast to unsigned char keeps std::toupper defined for bytes above 127.
    for (char& c : text)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// The text without its -- comments (quoted texts kept whole).
std::string WithoutComments(std::string_view sql)
{
    std::string out;
    for (std::size_t i = 0; i < sql.size(); ++i) {
        const char c = sql[i];
        if (c == '\'' || c == '"') {
            const std::size_t end = sql.find(c, i + 1);
            // An unclosed quote copies the rest of the text as quoted.
            const std::size_t stop = end == std::string_view::npos ? sql.size() : end + 1;
            out.append(sql.substr(i, stop - i));
            i = stop - 1;
        } else if (c == '-' && i + 1 < sql.size() && sql[i + 1] == '-') {
            // One newline stands for the comment and its end of line, keeping the lines
            // TranslateCreateTable splits on; a comment at the very end still leaves a newline.
            while (i < sql.size() && sql[i] != '\n')
                ++i;
            out += '\n';
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace

PostgresStatementText TranslateStatement(std::string_view sql)
{
    PostgresStatementText t;
    // Copies from i through the first end found after i, or to the end of the text, and leaves i
    // on the last copied character so the loop's ++i resumes after it; searching from i + 1 keeps
    // an opening quote from matching itself.
    auto copyUntil = [&](std::size_t& i, std::string_view end) {
        const std::size_t stop = sql.find(end, i + 1);
        const std::size_t last = stop == std::string_view::npos ? sql.size() : stop + end.size();
        t.Sql.append(sql.substr(i, last - i));
        i = last - 1;
    };
    for (std::size_t i = 0; i < sql.size(); ++i) {
        const char c = sql[i];
        if (c == '\'' || c == '"') {
            copyUntil(i, std::string_view(&sql[i], 1));
        } else if (c == '-' && i + 1 < sql.size() && sql[i + 1] == '-') {
            copyUntil(i, "\n");
        } else if (c == '/' && i + 1 < sql.size() && sql[i + 1] == '*') {
            copyUntil(i, "*/");
        } else if (c == '?') {
            int number = 0;
            std::size_t j = i + 1;
            // The number is capped at 1,000,000 so a long run of digits cannot overflow int.
            for (; j < sql.size() && std::isdigit(static_cast<unsigned char>(sql[j])); ++j)
                number = std::min(number * 10 + (sql[j] - '0'), 1'000'000);
            // A bare ? takes one more than the largest number seen so far, as SQLite numbers it:
            // in "?2 AND ?" the bare one is ?3.
            if (j == i + 1)
                number = t.MaxNumber + 1;
            t.MaxNumber = std::max(t.MaxNumber, number);
            // Repeated numbers share one slot: "?2 OR ?1 OR ?2" becomes "$1 OR $2 OR $1" with
            // SqliteNumbers {2, 1}.
            auto at = std::find(t.SqliteNumbers.begin(), t.SqliteNumbers.end(), number);
            if (at == t.SqliteNumbers.end())
                at = t.SqliteNumbers.insert(at, number);
            t.Sql += '$' + std::to_string(at - t.SqliteNumbers.begin() + 1);
            i = j - 1;
        } else if (IsWordChar(c) && (i == 0 || !IsWordChar(sql[i - 1]))) {
            std::size_t j = i;
            while (j < sql.size() && IsWordChar(sql[j]))
                ++j;
            const std::string word(sql.substr(i, j - i));
            const std::string upper = Upper(word);
            t.Sql += upper == "LIKE" ? "ILIKE" : word;
            // Returning is set when the word appears anywhere outside quotes and comments.
            t.Returning = t.Returning || upper == "RETURNING";
            i = j - 1;
        } else {
            t.Sql += c;
        }
    }
    return t;
}

bool IsQuery(std::string_view sql)
{
    std::size_t i = 0;
    // Leading blanks and opening parentheses are skipped, so "(SELECT ...) UNION ..." counts as a
    // query.
    while (i < sql.size() && (std::isspace(static_cast<unsigned char>(sql[i])) || sql[i] == '('))
        ++i;
    std::size_t j = i;
    while (j < sql.size() && IsWordChar(sql[j]))
        ++j;
    // A text starting with no word gives an empty word and so false.
    const std::string word = Upper(std::string(sql.substr(i, j - i)));
    return word == "SELECT" || word == "WITH" || word == "VALUES";
}

std::string TranslateCreateTable(std::string_view sql, std::set<std::string>& caseless)
{
    // kHeader captures the table name; kColumn splits a column line into indentation, name, SQLite
    // type and the rest; kNocase and kReference find the collation and a REFERENCES target in that
    // rest.
    static const std::regex kHeader(R"(CREATE\s+TABLE\s+(IF\s+NOT\s+EXISTS\s+)?(\w+))",
                                    std::regex::icase);
    static const std::regex kColumn(R"(^(\s*)(\w+)\s+(TEXT|INTEGER|REAL)\b(.*)$)",
                                    std::regex::icase);
    static const std::regex kNocase(R"(\s*COLLATE\s+NOCASE)", std::regex::icase);
    static const std::regex kReference(R"(REFERENCES\s+(\w+)\s*\(\s*(\w+)\s*\))",
                                       std::regex::icase);

    // Comments go first so a COLLATE NOCASE or REFERENCES inside one does not count.
    const std::string text = WithoutComments(sql);
    std::smatch match;
    std::string table;
    if (std::regex_search(text, match, kHeader))
        table = Upper(match[2]);

    std::string out;
    std::size_t start = 0;
    // The <= also visits the text after the last newline, even when empty; start passes
    // text.size() only after that final line.
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        // Lines that hold the CREATE TABLE header are never rewritten as columns.
        if (std::regex_match(line, match, kColumn) && !std::regex_search(line, kHeader)) {
            const std::string column = Upper(match[2]);
            std::string rest = match[4];
            const std::string type = Upper(match[3]);
            bool nocase = std::regex_search(rest, kNocase);
            rest = std::regex_replace(rest, kNocase, "");
            std::smatch reference;
            // A column referring to a caseless column becomes caseless too, so both sides of the
            // key compare alike; the referred table must already have added its columns to
            // caseless.
            if (std::regex_search(rest, reference, kReference) &&
                caseless.count(Upper(reference[1]) + "." + Upper(reference[2])))
                nocase = true;
            if (nocase)
                caseless.insert(table + "." + column);
            // Example: "  MB001 TEXT COLLATE NOCASE NOT NULL," in table INVMB becomes "  MB001
            // CITEXT COLLATE "C" NOT NULL," and adds "INVMB.MB001"; the name keeps its written
            // case in the output.
            const std::string pgType = type == "INTEGER" ? "BIGINT"
                                       : type == "REAL"  ? "DOUBLE PRECISION"
                                       : nocase          ? "CITEXT COLLATE \"C\""
                                                         : "TEXT COLLATE \"C\"";
            line = std::string(match[1]) + std::string(match[2]) + " " + pgType + rest;
        }
        // Trailing blanks left where a comment was.
        while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back())))
            line.pop_back();
        out += line;
        // No newline follows the last line, so the output ends as the input does.
        if (start <= text.size())
            out += '\n';
    }
    return out;
}

} // namespace halvex::host
