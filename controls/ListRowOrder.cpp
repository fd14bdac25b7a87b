#include "controls/ListRowOrder.h"

#include <QCollator>
#include <QHash>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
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

// Rows are ordered on the interface's thread only. Not thread storage: this
// code is also linked into plug-ins that are unloaded, and thread storage of
// an unloaded module is left dangling in every thread that touched it.
QCollator& Collator()
{
    static QCollator collator = [] {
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

namespace {

// The caption folded to lower case, when every caption is plain: then two
// captions compare as their keys do and are duplicates without regard to
// case exactly when their keys are equal.
bool PlainCaptionKeys(const std::vector<TListItemPtr>& list, const std::vector<TListItemPtr>& rows,
                      std::vector<std::string>& keys)
{
    keys.clear();
    keys.reserve(list.size() + rows.size());
    for (const auto* part : {&list, &rows})
        for (const TListItemPtr& row : *part) {
            const QString& caption = row->ColumnRef(0);
            std::string key;
            key.resize(std::size_t(caption.size()));
            for (qsizetype i = 0; i < caption.size(); ++i) {
                const char16_t u = caption.at(i).unicode();
                const bool plain = (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'z') ||
                                   (u >= u'A' && u <= u'Z') || u == u' ' || u == u'-' || u == u'.';
                if (!plain)
                    return false;
                key[std::size_t(i)] = char(u >= u'A' && u <= u'Z' ? u + 32 : u);
            }
            keys.push_back(std::move(key));
        }
    return true;
}

} // namespace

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
    // Sorted by the caption with duplicates that ignore case (or none), every
    // group of duplicates lies together, and adding one row at a time leaves
    // of each group its least row, the earliest of equal ones: a stable sort
    // of all rows that keeps the first of each group gives the same list.
    std::vector<std::string> keys;
    if (order.SortColumn == 0 && (check == RowOrder::None || check == RowOrder::CaseInsensitive) &&
        PlainCaptionKeys(list, rows, keys)) {
        std::vector<TListItemPtr> all;
        all.reserve(list.size() + rows.size());
        for (auto* part : {&list, &rows})
            for (TListItemPtr& row : *part)
                all.push_back(std::move(row));
        std::vector<std::uint32_t> index(all.size());
        for (std::uint32_t i = 0; i < index.size(); ++i)
            index[i] = i;
        std::stable_sort(index.begin(), index.end(), [&](std::uint32_t a, std::uint32_t b) {
            int result = keys[a].compare(keys[b]);
            result = result < 0 ? -1 : result > 0 ? 1 : CompareTexts(all[a]->ColumnRef(1), all[b]->ColumnRef(1));
            return order.Ascending ? result < 0 : result > 0;
        });
        list.clear();
        list.reserve(all.size());
        const std::string* previous = nullptr;
        for (std::uint32_t i : index) {
            if (check == RowOrder::CaseInsensitive && previous && *previous == keys[i])
                continue;
            previous = &keys[i];
            list.push_back(std::move(all[i]));
        }
        return;
    }
    // Otherwise each row is put after the rows equal to it; before the add
    // the list holds no neighbouring duplicates, so only the new row's two
    // neighbours can be its duplicates.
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
            TListItemDeleter()(*next);
            sorted.erase(next);
        }
        if (at != sorted.begin() && SameCaption(**std::prev(at), *row, check)) {
            TListItemDeleter()(row);
            sorted.erase(at);
        }
    }
    list.reserve(sorted.size());
    for (TListItem* row : sorted)
        list.emplace_back(row);
}

} // namespace qv

namespace qv {

namespace {

// The bytes a plain caption is made of.
constexpr std::array<bool, 256> kPlainBytes = [] {
    std::array<bool, 256> plain{};
    for (int c = 0; c < 256; ++c)
        plain[std::size_t(c)] = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                                c == ' ' || c == '-' || c == '.';
    return plain;
}();

char Fold(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c + 32) : c;
}

int CompareKeys(const PlacedRow& a, const PlacedRow& b, const std::vector<const char*>& captions)
{
    if (a.Prefix != b.Prefix)
        return a.Prefix < b.Prefix ? -1 : 1;
    if (a.Prefix2 != b.Prefix2)
        return a.Prefix2 < b.Prefix2 ? -1 : 1;
    const std::uint32_t length = std::min(a.Length, b.Length);
    for (std::uint32_t i = 16; i < length; ++i) {
        const char x = Fold(captions[a.Seq][i]);
        const char y = Fold(captions[b.Seq][i]);
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a.Length == b.Length ? 0 : a.Length < b.Length ? -1 : 1;
}

// The texts of the given rows replaced by their ranks in the collation
// order, equal texts (also without regard to case) sharing a rank. A list's
// second column repeats a few names, many of them not plain: each distinct
// text goes through the collator a few times instead of each tied row.
std::vector<int> TextRanks(const std::vector<std::uint32_t>& seqs,
                           const std::function<QString(std::uint32_t seq)>& text)
{
    QHash<QString, int> distinctIds;
    std::vector<QString> distinct;
    std::vector<int> ids(seqs.size());
    for (std::size_t i = 0; i < seqs.size(); ++i) {
        QString value = text(seqs[i]);
        const auto at = distinctIds.constFind(value);
        if (at != distinctIds.cend()) {
            ids[i] = *at;
            continue;
        }
        ids[i] = int(distinct.size());
        distinctIds.insert(value, ids[i]);
        distinct.push_back(std::move(value));
    }
    std::vector<int> byOrder(distinct.size());
    for (std::size_t i = 0; i < byOrder.size(); ++i)
        byOrder[i] = int(i);
    std::sort(byOrder.begin(), byOrder.end(), [&distinct](int a, int b) {
        return CompareTexts(distinct[std::size_t(a)], distinct[std::size_t(b)]) < 0;
    });
    std::vector<int> rankOf(distinct.size());
    int rank = 0;
    for (std::size_t i = 0; i < byOrder.size(); ++i) {
        if (i > 0 && CompareTexts(distinct[std::size_t(byOrder[i - 1])], distinct[std::size_t(byOrder[i])]) != 0)
            ++rank;
        rankOf[std::size_t(byOrder[i])] = rank;
    }
    for (int& id : ids)
        id = rankOf[std::size_t(id)];
    return ids;
}

// Sorts by the two prefixes (descending: the largest first), rows with equal
// prefixes in arrival order. A stable radix sort by bytes, from the last byte
// of the second prefix to the first of the first; a byte that is the same in
// every row (the head letter of the codes, the padding of short ones) costs
// no pass.
void SortByPrefixes(std::vector<PlacedRow>& rows, bool ascending)
{
    const auto bySeq = [](const PlacedRow& a, const PlacedRow& b) { return a.Seq < b.Seq; };
    if (!std::is_sorted(rows.begin(), rows.end(), bySeq))
        std::sort(rows.begin(), rows.end(), bySeq);
    if (rows.empty())
        return;
    // Only the bytes that differ between some rows need a pass.
    std::uint64_t varies = 0;
    std::uint64_t varies2 = 0;
    for (const PlacedRow& row : rows) {
        varies |= row.Prefix ^ rows.front().Prefix;
        varies2 |= row.Prefix2 ^ rows.front().Prefix2;
    }
    std::vector<int> passes; // from the last byte of the second prefix on
    for (int pass = 0; pass < 16; ++pass)
        if (((pass < 8 ? varies2 : varies) >> (8 * (pass % 8))) & 0xffu)
            passes.push_back(pass);
    std::vector<PlacedRow> buffer(rows.size());
    std::array<std::size_t, 256> count;
    const unsigned flip = ascending ? 0u : 0xffu; // descending: 255 - byte
    for (int pass : passes) {
        const std::uint64_t PlacedRow::*word = pass < 8 ? &PlacedRow::Prefix2 : &PlacedRow::Prefix;
        const int shift = 8 * (pass % 8);
        auto digit = [word, shift, flip](const PlacedRow& row, int) {
            return (unsigned(row.*word >> shift) & 0xffu) ^ flip;
        };
        count.fill(0);
        for (const PlacedRow& row : rows)
            ++count[digit(row, pass)];
        std::size_t at = 0;
        for (std::size_t& c : count) {
            const std::size_t n = c;
            c = at;
            at += n;
        }
        for (const PlacedRow& row : rows)
            buffer[count[digit(row, pass)]++] = row;
        rows.swap(buffer);
    }
}

} // namespace

bool IsPlainCaption(std::string_view caption)
{
    for (char c : caption)
        if (!kPlainBytes[std::uint8_t(c)])
            return false;
    return true;
}

PlacedRow PlaceRow(std::string_view caption, std::uint32_t seq)
{
    PlacedRow row;
    row.Length = std::uint32_t(caption.size());
    row.Seq = seq;
    // The first sixteen bytes, zero-padded, read as two big-endian words so
    // that the words compare as the bytes do; upper-case letters are folded
    // eight at a time (plain captions hold no byte above 0x7f).
    unsigned char bytes[16] = {};
    std::memcpy(bytes, caption.data(), std::min<std::size_t>(caption.size(), 16));
    auto word = [&bytes](int at) {
        std::uint64_t w = 0;
        std::memcpy(&w, bytes + at, 8);
        if constexpr (std::endian::native == std::endian::little)
            w = __builtin_bswap64(w);
        constexpr std::uint64_t ones = 0x0101010101010101ull;
        // Bit 7 of each byte: set where the byte is 'A'..'Z'.
        const std::uint64_t upper = ((w + ones * (0x80 - 'A')) & ~(w + ones * (0x80 - 'Z' - 1))) & ones * 0x80;
        return w | (upper >> 2);
    };
    row.Prefix = word(0);
    row.Prefix2 = word(8);
    return row;
}

std::vector<std::uint32_t> PlainCaptionOrder(std::vector<PlacedRow>& rows, const std::vector<const char*>& captions,
                                             bool ascending, bool dropDuplicates,
                                             const std::function<QString(std::uint32_t seq)>& column2)
{
    // Sorted by the prefixes, then by arrival; only captions longer than the
    // prefixes need their bytes, in the rare groups whose prefixes tie.
    SortByPrefixes(rows, ascending);
    for (std::size_t start = 0; start < rows.size();) {
        std::size_t end = start + 1;
        bool longCaption = rows[start].Length > 16;
        while (end < rows.size() && rows[end].Prefix == rows[start].Prefix && rows[end].Prefix2 == rows[start].Prefix2) {
            longCaption = longCaption || rows[end].Length > 16;
            ++end;
        }
        if (longCaption && end - start > 1)
            std::stable_sort(rows.begin() + std::ptrdiff_t(start), rows.begin() + std::ptrdiff_t(end),
                             [&](const PlacedRow& a, const PlacedRow& b) {
                                 const int order = CompareKeys(a, b, captions);
                                 return ascending ? order < 0 : order > 0;
                             });
        start = end;
    }
    auto sameCaption = [&captions](const PlacedRow& a, const PlacedRow& b) {
        if (a.Prefix != b.Prefix || a.Prefix2 != b.Prefix2)
            return false;
        if (a.Length <= 16 && b.Length <= 16)
            return true;
        return CompareKeys(a, b, captions) == 0;
    };

    // The second columns of the rows whose captions tie, fetched in arrival
    // order: going by position would touch the rows in random order.
    // Marks by arrival number give that order without a sort, and the ranks
    // are found by number.
    std::uint32_t seqs = 0;
    for (const PlacedRow& row : rows)
        seqs = std::max(seqs, row.Seq + 1);
    std::vector<char> isTied(seqs, 0);
    for (std::size_t start = 0; start < rows.size();) {
        std::size_t end = start + 1;
        while (end < rows.size() && sameCaption(rows[start], rows[end]))
            ++end;
        if (end - start > 1)
            for (std::size_t i = start; i < end; ++i)
                isTied[rows[i].Seq] = 1;
        start = end;
    }
    std::vector<std::uint32_t> tied;
    for (std::uint32_t seq = 0; seq < isTied.size(); ++seq)
        if (isTied[seq])
            tied.push_back(seq);
    std::vector<int> rankOfSeq(seqs, 0);
    {
        const std::vector<int> secondRank = TextRanks(tied, column2);
        for (std::size_t i = 0; i < tied.size(); ++i)
            rankOfSeq[tied[i]] = secondRank[i];
    }
    auto secondOf = [&rankOfSeq](std::uint32_t seq) { return rankOfSeq[seq]; };

    std::vector<std::uint32_t> result;
    result.reserve(rows.size());
    // Equal captions go by the second column, then by arrival. Most groups
    // are pairs: they are sorted in place, without the buffer a stable sort
    // allocates, and each row's rank is looked up once.
    std::vector<std::pair<int, std::uint32_t>> tie;
    for (std::size_t start = 0; start < rows.size();) {
        std::size_t end = start + 1;
        while (end < rows.size() && sameCaption(rows[start], rows[end]))
            ++end;
        if (end - start == 1) {
            result.push_back(rows[start].Seq);
        } else {
            tie.clear();
            for (std::size_t i = start; i < end; ++i)
                tie.emplace_back(secondOf(rows[i].Seq), rows[i].Seq);
            const auto before = [ascending](const std::pair<int, std::uint32_t>& a,
                                            const std::pair<int, std::uint32_t>& b) {
                return ascending ? a.first < b.first : a.first > b.first;
            };
            if (tie.size() > 16) {
                std::stable_sort(tie.begin(), tie.end(), before);
            } else {
                for (std::size_t i = 1; i < tie.size(); ++i)
                    for (std::size_t j = i; j > 0 && before(tie[j], tie[j - 1]); --j)
                        std::swap(tie[j], tie[j - 1]);
            }
            if (dropDuplicates)
                result.push_back(tie.front().second);
            else
                for (const auto& [rank, seq] : tie)
                    result.push_back(seq);
        }
        start = end;
    }
    return result;
}

} // namespace qv
