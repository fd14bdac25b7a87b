#pragma once

#include "platform/vcl/ListView.h"

#include <cstdint>
#include <functional>
#include <string_view>

namespace qv {

// The order of the rows of a selection list, and the adding of rows that
// keeps it.
//
// Two rows compare by the text of the sort column (case-insensitive, by the
// locale's collation); ties go to column 1 and 2 (for sort column 1: column
// 2; for column 2: column 1; for column 3 and on: column 1, then 2).
// Duplicates are rows whose captions are equal, exactly or without regard to
// case; only neighbours are compared, which is why duplicate removal turns
// sorting on.
struct RowOrder
{
    enum Duplicates { None, CheckCase, CaseInsensitive };
    int SortColumn = 0; // counted from 0
    bool Ascending = true;
    bool Sorted = false;
    Duplicates CheckDuplicate = None;
};

// Case-insensitive, locale-aware comparison of two texts.
int CompareTexts(const QString& a, const QString& b);
int CompareRows(const TListItem& a, const TListItem& b, int sortColumn, bool ascending);
bool SameCaption(const TListItem& a, const TListItem& b, RowOrder::Duplicates check);

// Sorts stably by the order.
void SortRows(std::vector<TListItemPtr>& rows, const RowOrder& order);
// Walks from the last row to the second and drops each row whose caption
// equals that of the row before it.
void RemoveDuplicates(std::vector<TListItemPtr>& rows, RowOrder::Duplicates check);

// Adds the rows one after the other as a single row is added: appended,
// moved to its place when the list is sorted (after the rows that compare
// equal), and then the duplicates walk. The result is that of adding them
// one by one, in O((n + m) log(n + m)).
void AddRowsInOrder(std::vector<TListItemPtr>& list, std::vector<TListItemPtr> rows, const RowOrder& order);

} // namespace qv

namespace qv {

// A row to be placed by its caption alone, before any list item is made
// for it: the first sixteen bytes of the caption folded to lower case (most
// codes end there, and then the row's own memory is not touched while
// sorting), the caption's length and the row's arrival number (rows already
// in the list first). The captions themselves stay with the caller, by
// arrival number.
struct PlacedRow
{
    std::uint64_t Prefix = 0;
    std::uint64_t Prefix2 = 0;
    std::uint32_t Length = 0;
    std::uint32_t Seq = 0;
};

// Whether a caption is plain (see CompareTexts) and can be placed by bytes.
bool IsPlainCaption(std::string_view caption);
PlacedRow PlaceRow(std::string_view caption, std::uint32_t seq);

// The order in which rows sorted by the caption (sort column 1) end up when
// added one at a time, as arrival numbers; with dropDuplicates (duplicates
// without regard to case) only the first of each group stays. column2 gives
// the second column of a row by arrival number; it is asked only for rows
// whose captions tie.
std::vector<std::uint32_t> PlainCaptionOrder(std::vector<PlacedRow>& rows, const std::vector<const char*>& captions,
                                             bool ascending, bool dropDuplicates,
                                             const std::function<QString(std::uint32_t seq)>& column2);

} // namespace qv
