#include "controls/ListRowOrder.h"

#include <QCollator>

#include <algorithm>
#include <set>

namespace qv {

namespace {

// Letters, digits, blank, "-" and "." sort the same by the collation and by
// their folded codes (the collation puts blank and punctuation before digits
// and digits before letters, as the codes do); texts made of these alone
// skip the collator, which is where the time of a large sort would go.
bool IsPlain(const QString& text)
{
    for (QChar c : text) {
        const char16_t u = c.unicode();
        const bool plain = (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') ||
                           u == u' ' || u == u'-' || u == u'.';
        if (!plain)
            return false;
    }
    return true;
}

QCollator& Collator()
{
    thread_local QCollator collator = [] {
        QCollator c{QLocale()};
        c.setCaseSensitivity(Qt::CaseInsensitive);
        return c;
    }();
    return collator;
}

int Sign(int value)
{
    return value < 0 ? -1 : value > 0 ? 1 : 0;
}

} // namespace

int CompareTexts(const QString& a, const QString& b)
{
    if (IsPlain(a) && IsPlain(b))
        return Sign(QString::compare(a, b, Qt::CaseInsensitive));
    return Sign(Collator().compare(a, b));
}

int CompareRows(const TListItem& a, const TListItem& b, int sortColumn, bool ascending)
{
    int result = CompareTexts(a.ColumnRef(sortColumn), b.ColumnRef(sortColumn));
    if (result == 0) {
        if (sortColumn == 0) {
            result = CompareTexts(a.ColumnRef(1), b.ColumnRef(1));
        } else if (sortColumn == 1) {
            result = CompareTexts(a.ColumnRef(0), b.ColumnRef(0));
        } else {
            result = CompareTexts(a.ColumnRef(0), b.ColumnRef(0));
            if (result == 0)
                result = CompareTexts(a.ColumnRef(1), b.ColumnRef(1));
        }
    }
    return ascending ? result : -result;
}

bool SameCaption(const TListItem& a, const TListItem& b, RowOrder::Duplicates check)
{
    switch (check) {
    case RowOrder::CheckCase: return a.ColumnRef(0) == b.ColumnRef(0);
    case RowOrder::CaseInsensitive: return a.ColumnRef(0).toUpper() == b.ColumnRef(0).toUpper();
    case RowOrder::None: return false;
    }
    return false;
}

void SortRows(std::vector<TListItemPtr>& rows, const RowOrder& order)
{
    std::stable_sort(rows.begin(), rows.end(), [&](const TListItemPtr& a, const TListItemPtr& b) {
        return CompareRows(*a, *b, order.SortColumn, order.Ascending) < 0;
    });
}

void RemoveDuplicates(std::vector<TListItemPtr>& rows, RowOrder::Duplicates check)
{
    if (check == RowOrder::None || rows.size() < 2)
        return;
    // Deleting while walking down never moves the rows still to be
    // compared, so every pair compared is a pair of the list as it was.
    std::vector<bool> removed(rows.size(), false);
    for (std::size_t i = rows.size() - 1; i >= 1; --i) {
        std::size_t previous = i - 1;
        if (SameCaption(*rows[i], *rows[previous], check))
            removed[i] = true;
    }
    std::size_t kept = 0;
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (!removed[i])
            rows[kept++] = std::move(rows[i]);
    rows.resize(kept);
}

void AddRowsInOrder(std::vector<TListItemPtr>& list, std::vector<TListItemPtr> rows, const RowOrder& order)
{
    const RowOrder::Duplicates check = order.CheckDuplicate;
    // The first single add would walk the whole list once.
    if (!rows.empty())
        RemoveDuplicates(list, check);
    if (!order.Sorted) {
        list.reserve(list.size() + rows.size());
        for (TListItemPtr& row : rows) {
            if (!list.empty() && SameCaption(*list.back(), *row, check))
                continue;
            list.push_back(std::move(row));
        }
        return;
    }
    // A sorted list takes each row after the rows equal to it; before the
    // add the list holds no neighbouring duplicates, so only the new row's
    // two neighbours can be its duplicates.
    auto less = [&order](const TListItem* a, const TListItem* b) {
        return CompareRows(*a, *b, order.SortColumn, order.Ascending) < 0;
    };
    std::multiset<TListItem*, decltype(less)> sorted(less);
    for (TListItemPtr& row : list)
        sorted.insert(sorted.end(), row.release());
    list.clear();
    for (TListItemPtr& incoming : rows) {
        TListItem* row = incoming.release();
        auto at = sorted.insert(row);
        if (check == RowOrder::None)
            continue;
        auto next = std::next(at);
        if (next != sorted.end() && SameCaption(**next, *row, check)) {
            delete *next;
            sorted.erase(next);
        }
        if (at != sorted.begin() && SameCaption(**std::prev(at), *row, check)) {
            delete row;
            sorted.erase(at);
        }
    }
    list.reserve(sorted.size());
    for (TListItem* row : sorted)
        list.emplace_back(row);
}

} // namespace qv
