#pragma once

#include <QString>

#include <vector>

namespace qv {

// Routines of the condition forms that need no form: the texts of date and
// year-month fields in the user's date format, and the lists of field names
// the forms keep.
//
// A date format type says how a date is shown: 1 year, month, day; 2 month,
// day, year; 3 day, month, year (all with four-digit years); 4 and 5 year,
// month, day with the era year (Gregorian year - 1911) of two and of three
// digits. The parts are joined by the separator. A date is stored as
// YYYYMMDD, a year-month as YYYYMM.

// The edit mask of a date field ("9999/99/99;1; " for type 1 and "/"); a
// type outside 1..5 has no year places.
QString DateMaskOf(int formatType, const QString& separator);
QString YearMonthMaskOf(int formatType, const QString& separator);
// The text of an empty date field: the mask's shape with spaces for digits.
QString BlankDateOf(int formatType, const QString& separator);
QString BlankYearMonthOf(int formatType, const QString& separator);

// The stored YYYYMMDD form of a shown date. A blank text gives "", a text
// that is not three numbers comes back trimmed, and a type outside 1..5
// gives "". Numbers are not range-checked: 2011/13/40 gives 20111340, which
// the date check then refuses.
QString NormaliseDateText(const QString& text, int formatType, const QString& separator);
// The stored YYYYMM form of a shown year-month; a text that is not two
// numbers other than 0 comes back trimmed.
QString NormaliseYearMonthText(const QString& text, int formatType, const QString& separator);

// Whether a control belongs to a comma list of names. The test is whether
// the name occurs anywhere in the list text, so "edDate" also belongs to a
// list naming "edDateTo"; an empty name belongs to no list.
bool NameInFieldList(const QString& list, const QString& name);

// One item of a required-field list "name[;flag[;part]]".
struct RequiredItem
{
    // The parts of a selection panel that are marked.
    enum Part { AllParts = 0, BeginEdit = 1, EndEdit = 2, ListPart = 3 };

    QString Name;
    // Marked and also checked before the action buttons run; a flag "N"
    // (any case) or a number marks the control only.
    bool Tested = true;
    Part PanelPart = AllParts;
};

// The items of a comma list, blanks around every part ignored; a part
// number outside 0..3 (or none) means all parts. Empty items are dropped.
std::vector<RequiredItem> ParseRequiredFields(const QString& list);

} // namespace qv
