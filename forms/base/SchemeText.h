#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qv {

// The texts a condition scheme is kept in, without any form around them.
//
// Property list: entries "component.property", each followed by ';'
// ("edDate.text;cboKind.itemindex;sp01.style;").
// Value text: one line per entry of the property list, in the same order,
// every line (the last one too) ended by CR LF.
// Item list (the rows of a selection panel's list): per row the caption,
// then #1 and each sub-item, and #4 after the row ("A\1x\1y\4B\4").

// The entries of a property list: cut at ';' and trimmed, while any text
// remains ("a.text;;b.text;" gives "a.text", "", "b.text").
std::vector<std::string> SplitPropertyList(std::string_view properties);

// The component and property names of one entry, cut at its first '.';
// false for an entry without '.' or with an empty side.
bool SplitPropertyEntry(std::string_view entry, std::string& component, std::string& property);

// The lines of a value text, cut at CR LF; the text after the last CR LF is
// a line of its own when it is not empty. Lines a caller asks for beyond
// these read as empty.
std::vector<std::string> SplitValueLines(std::string_view text);

using ItemRow = std::vector<std::string>;

// The rows of an item list; an empty text has none and empty rows add
// nothing. The last row may lack its closing #4 (a text edited by hand or
// written by an older form): it is read as a row all the same.
std::vector<ItemRow> ParseItemList(std::string_view text);

// The item list of the rows (rows without any text are left out).
std::string JoinItemList(const std::vector<ItemRow>& rows);

} // namespace qv
