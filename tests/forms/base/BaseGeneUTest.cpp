/*
 * Checks the free date and field-list helpers of the base form. Dates: the masks and blank shapes
 * for each format type, and how shown date and year-month text becomes stored digits. Field lists:
 * matching a control name in a list, and parsing a required-field list into items. Each helper
 * takes the format type and separator as arguments, so every table row is run through all of them
 * in one loop.
 */
#include "forms/base/BaseGeneU.h"

#include <gtest/gtest.h>

using namespace qv;

namespace {

// One row per format type and separator: the masks and blank shapes for a full date and a
// year-month, and a shown text with the stored digits it must normalise to.
struct DateFormatCase
{
    // The rows show type 1 as year first, 2 as month first, 3 as day first, and 4 and 5 with
    // shorter years.
    int Type;
    const char* Separator;
    const char* DateMask;
    const char* BlankDate;
    const char* YearMonthMask;
    const char* BlankYearMonth;
    const char* ShownDate;
    const char* StoredDate;
    const char* ShownYearMonth;
    const char* StoredYearMonth;
};

// Types 4 and 5 store the shown year plus 1911, so 99 becomes 2010 and 100 becomes 2011. The
// dotted row shows that one-digit month and day parts are padded to two digits.
const DateFormatCase kFormats[] = {
    {1, "/", "9999/99/99;1; ", "    /  /  ", "9999/99;1; ", "    /  ", "2011/05/06", "20110506", "2011/05", "201105"},
    {2, "/", "99/99/9999;1; ", "  /  /    ", "99/9999;1; ", "  /    ", "05/06/2011", "20110506", "05/2011", "201105"},
    {2, "-", "99-99-9999;1; ", "  -  -    ", "99-9999;1; ", "  -    ", "05-06-2011", "20110506", "05-2011", "201105"},
    {3, "/", "99/99/9999;1; ", "  /  /    ", "99/9999;1; ", "  /    ", "06/05/2011", "20110506", "05/2011", "201105"},
    {4, "/", "99/99/99;1; ", "  /  /  ", "99/99;1; ", "  /  ", "99/05/06", "20100506", "99/05", "201005"},
    {5, "/", "999/99/99;1; ", "   /  /  ", "999/99;1; ", "   /  ", "100/05/06", "20110506", "100/05", "201105"},
    {5, ".", "999.99.99;1; ", "   .  .  ", "999.99;1; ", "   .  ", "100.5.6", "20110506", "100.5", "201105"},
};

} // namespace

TEST(DateFormats, MasksBlanksAndStoredFormsFollowTheFormatType)
{
    for (const DateFormatCase& c : kFormats) {
        // Names the row in any failure, since all rows share one loop.
        SCOPED_TRACE(testing::Message() << "type " << c.Type << " separator " << c.Separator);
        const QString sep = QString::fromLatin1(c.Separator);
        EXPECT_EQ(DateMaskOf(c.Type, sep), QString::fromLatin1(c.DateMask));
        EXPECT_EQ(BlankDateOf(c.Type, sep), QString::fromLatin1(c.BlankDate));
        EXPECT_EQ(YearMonthMaskOf(c.Type, sep), QString::fromLatin1(c.YearMonthMask));
        EXPECT_EQ(BlankYearMonthOf(c.Type, sep), QString::fromLatin1(c.BlankYearMonth));
        EXPECT_EQ(NormaliseDateText(QString::fromLatin1(c.ShownDate), c.Type, sep), QString::fromLatin1(c.StoredDate));
        EXPECT_EQ(NormaliseYearMonthText(QString::fromLatin1(c.ShownYearMonth), c.Type, sep),
                  QString::fromLatin1(c.StoredYearMonth));
        // What an empty field shows reads as no value at all.
        EXPECT_EQ(NormaliseDateText(QString::fromLatin1(c.BlankDate), c.Type, sep), QString());
        EXPECT_EQ(NormaliseYearMonthText(QString::fromLatin1(c.BlankYearMonth), c.Type, sep), QString());
    }
}

// For types 0 and 6 the mask has no year places, so it starts with the separator, and normalising
// gives an empty result.
TEST(DateFormats, ATypeOutsideTheFiveHasNoYearPlacesAndNoStoredForm)
{
    EXPECT_EQ(DateMaskOf(0, "/"), "/99/99;1; ");
    EXPECT_EQ(BlankYearMonthOf(6, "/"), "/  ");
    EXPECT_EQ(NormaliseDateText("2011/05/06", 6, "/"), "");
    EXPECT_EQ(NormaliseYearMonthText("2011/05", 0, "/"), "");
}

// Only text that the separator splits into the right number of numeric parts becomes digits. Any
// other text comes back unchanged, so the later date check can refuse it.
TEST(DateFormats, NormalisingKeepsWhatIsNotADateForTheCheckToRefuse)
{
    struct Case
    {
        const char* Text;
        const char* Expected;
    };
    // Type 1, separator "/".
    const Case dates[] = {
        {"2011/13/40", "20111340"},   // numbers are not range-checked here
        {" 2011/5/6 ", "20110506"},   // blanks around the text and the parts
        {"0099/05/06", "990506"},     // the year keeps no leading zeros
        {"2011/05", "2011/05"},       // two parts
        {"2011/05/06/07", "2011/05/06/07"},
        {"2011/ab/06", "2011/ab/06"}, // not a number
        {"2011-05-06", "2011-05-06"}, // another separator
        {"   ", ""},
    };
    for (const Case& c : dates)
        EXPECT_EQ(NormaliseDateText(c.Text, 1, "/"), c.Expected) << c.Text;

    // Unlike a full date, a year-month with a zero part is left unconverted, and a one-digit month
    // is padded, so "7" becomes "07".
    const Case yearMonths[] = {
        {"2011/00", "2011/00"}, // a part that is 0
        {"2011/xx", "2011/xx"}, // or no number
        {"2011", "2011"},
        {" 2011/7 ", "201107"},
    };
    for (const Case& c : yearMonths)
        EXPECT_EQ(NormaliseYearMonthText(c.Text, 1, "/"), c.Expected) << c.Text;

    // With an empty separator nothing is split, and the text is returned as it is.
    EXPECT_EQ(NormaliseDateText("2011/05/06", 1, ""), "2011/05/06");
}

// Matching is a plain substring test, so "edDate" is found inside "edDateTo"; an empty name is
// never found.
TEST(FieldLists, AControlBelongsWhenItsNameOccursAnywhereInTheList)
{
    EXPECT_TRUE(NameInFieldList("edDate,meStartDate", "meStartDate"));
    EXPECT_TRUE(NameInFieldList("edDateTo", "edDate"));
    EXPECT_FALSE(NameInFieldList("edDate,meStartDate", "meEndDate"));
    EXPECT_FALSE(NameInFieldList("edDate", ""));
}

// Items are comma-separated "name;flag;part" triples. Blanks are trimmed and empty items skipped.
// An empty flag, "Y", "y" and "Maybe" count as tested, while "n" and "12" do not. Part 1 is the
// begin edit, 2 the end edit and 3 the list; 7 or no part means all parts.
TEST(FieldLists, RequiredItemsCarryTheirFlagAndPanelPart)
{
    struct Expected
    {
        const char* Name;
        bool Tested;
        RequiredItem::Part Part;
    };
    const std::vector<RequiredItem> items =
        ParseRequiredFields(" sp01 ; Y ; 1 ,edX;n,,sp02;;3,edY;12,sp03;y;7,edZ;Maybe;2");
    const Expected expected[] = {
        {"sp01", true, RequiredItem::BeginEdit}, {"edX", false, RequiredItem::AllParts},
        {"sp02", true, RequiredItem::ListPart},  {"edY", false, RequiredItem::AllParts},
        {"sp03", true, RequiredItem::AllParts},  {"edZ", true, RequiredItem::EndEdit},
    };
    ASSERT_EQ(items.size(), std::size(expected));
    for (std::size_t i = 0; i < items.size(); ++i) {
        SCOPED_TRACE(expected[i].Name);
        EXPECT_EQ(items[i].Name, expected[i].Name);
        EXPECT_EQ(items[i].Tested, expected[i].Tested);
        EXPECT_EQ(items[i].PanelPart, expected[i].Part);
    }
    EXPECT_TRUE(ParseRequiredFields("").empty());
}
