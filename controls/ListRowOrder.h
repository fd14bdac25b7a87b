#pragma once

#include "platform/vcl/ListView.h"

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
