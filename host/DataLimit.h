#pragma once

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace halvex::host {

// A user's data limit as the rights record gives it and the forms send it
// (BaseLimited, element 14 of a lookup request, element 12 of a report's
// run parameters): "<limited table>\3<n>\3<item 1>\3...<item n>\3". Only the
// quality-control categories (QMSMD) limit data in this ERP: items,
// inspections and categories outside the listed ones are not shown. An empty
// limit, or one of another table, limits nothing. A QMSMD limit whose count
// cannot be read, or that counts items but lists none, allows nothing: a
// damaged limit must not show everything.
struct DataLimit
{
    std::vector<std::string> Categories; // empty: no limit, unless Unreadable
    bool Unreadable = false;
    static DataLimit Parse(std::string_view text);
    bool Allows(const std::string& category) const
    {
        return !Unreadable && (Categories.empty() || std::find(Categories.begin(), Categories.end(),
                                                               category) != Categories.end());
    }
};

} // namespace halvex::host
