// The item list of a selection panel's scheme line, as the condition form
// reads it back.
#include "forms/base/SchemeText.h"

#include <gtest/gtest.h>

using qv::ItemRow;
using qv::ParseItemList;

// Each case is parsed and compared with its rows, then written out with JoinItemList and parsed
// again. The round trip must return the same rows, so whatever JoinItemList writes has to be
// readable by ParseItemList. That includes a row that ends in an empty sub-item, such as {"C",
// ""}.
TEST(ItemList, RowsAreReadWithOrWithoutTheLastRowEnd)
{
    using Rows = std::vector<ItemRow>;
    const struct
    {
        const char* Case;
        std::string Text;
        Rows Expected;
    } cases[] = {
        {"empty", "", {}},
        {"rows with sub-items", "A\x01x\x01y\x04" "B\x04", {{"A", "x", "y"}, {"B"}}},
        {"the last row without its #4", "A\x01x\x04" "B\x01u", {{"A", "x"}, {"B", "u"}}},
        {"one row without any #4", "K1\x01\xe9\x92\xa2", {{"K1", "\xe9\x92\xa2"}}},
        {"empty rows add nothing", "\x04\x04" "C\x01\x04\x04", {{"C", ""}}},
        {"an empty sub-item in the middle", "A\x01\x01z\x04", {{"A", "", "z"}}},
    };
    for (const auto& c : cases) {
        const Rows rows = ParseItemList(c.Text);
        EXPECT_EQ(rows, c.Expected) << c.Case;
        // A second mismatch here, with the first check passing, points at JoinItemList rather than
        // at the parser.
        EXPECT_EQ(ParseItemList(qv::JoinItemList(rows)), rows) << c.Case << ": written out and read again";
    }
}
