/*
 * Reads a limit by cutting the text at each \3; text after the last \3 is never a field. A count
 * with a non-digit, or above 100000, marks the limit unreadable.
 */
#include "host/DataLimit.h"

#include "platform/core/AsciiCase.h"

namespace halvex::host {

DataLimit DataLimit::Parse(std::string_view text)
{
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (std::size_t at; (at = text.find('\x03', start)) != std::string_view::npos; start = at + 1)
        fields.emplace_back(text.substr(start, at - start));
    DataLimit limit;
    if (fields.size() < 2 || !qv::SameTextAscii(fields[0], "QMSMD"))
        return limit;
    std::size_t count = 0;
    limit.Unreadable = fields[1].empty();
    for (const char c : fields[1]) {
        if (c < '0' || c > '9' || (count = count * 10 + std::size_t(c - '0')) > 100000) {
            limit.Unreadable = true;
            return limit;
        }
    }
    // Empty items and items past the count are skipped: "QMSMD\32\3A\3" yields the one category A.
    for (std::size_t i = 0; i < count && i + 2 < fields.size(); ++i)
        if (!fields[i + 2].empty())
            limit.Categories.push_back(fields[i + 2]);
    if (count > 0 && limit.Categories.empty())
        limit.Unreadable = true;
    return limit;
}

} // namespace halvex::host
