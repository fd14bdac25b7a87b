/*
 * Checks the row-ordering helpers. A batch added by AddRowsInOrder must give exactly the list made
 * by appending rows one at a time, with SortRows and RemoveDuplicates after each. CompareTexts
 * must agree in sign with a case-insensitive QCollator on plain texts. Equal sort keys fall back
 * to the other columns. Row and Texts build rows from text lists and flatten rows back to
 * "caption|sub|sub" strings, so that lists compare as strings.
 */
#include "controls/ListRowOrder.h"

#include <gtest/gtest.h>

#include <QCollator>

#include <random>

using namespace qv;

namespace {

// The first text becomes the caption and the rest become sub-items. The list must not be empty,
// because takeFirst needs an element.
TListItemPtr Row(QStringList texts)
{
    auto item = std::make_unique<TListItem>();
    item->RawCaption() = texts.takeFirst();
    item->RawSubItems() = texts;
    return item;
}

QStringList Texts(const std::vector<TListItemPtr>& rows)
{
    QStringList out;
    for (const auto& row : rows)
        out << row->Caption() + QLatin1Char('|') + row->SubItems().join(QLatin1Char('|'));
    return out;
}

// The reference: each row appended, the list sorted stably, and the whole
// list walked for duplicates, one row at a time.
void AddOneByOne(std::vector<TListItemPtr>& list, std::vector<TListItemPtr> rows, const RowOrder& order)
{
    for (auto& row : rows) {
        list.push_back(std::move(row));
        if (order.Sorted)
            SortRows(list, order);
        RemoveDuplicates(list, order.CheckDuplicate);
    }
}

QString RandomText(std::mt19937& random, const QString& alphabet, int maxLength)
{
    // The length runs from 1 to maxLength. For maxLength 2 it is 1 or 2, so texts are short and
    // repeat often.
    const int length = 1 + int(random() % unsigned(maxLength));
    QString text;
    for (int i = 0; i < length; ++i)
        text += alphabet.at(int(random() % unsigned(alphabet.size())));
    return text;
}

} // namespace

TEST(ListRowOrder, BatchAddEqualsAddingRowsOneByOne)
{
    // Few distinct texts, mixed case (and Chinese, where captions are not
    // plain), so that ties and duplicates are frequent.
    std::mt19937 random(7);
    for (const QString& alphabet : {QStringLiteral("aAbB1-品号"), QStringLiteral("aAbB1-")})
    for (int sortColumn : {0, 1, 2})
        for (bool ascending : {true, false})
            for (bool sorted : {true, false})
                for (auto check : {RowOrder::None, RowOrder::CheckCase, RowOrder::CaseInsensitive}) {
                    RowOrder order{sortColumn, ascending, sorted, check};
                    std::vector<TListItemPtr> a, b, initial, batch1, batch2;
                    for (int i = 0; i < 8; ++i)
                        initial.push_back(Row({RandomText(random, alphabet, 2), RandomText(random, alphabet, 2)}));
                    // The initial rows go only through the reference path. b then receives copies
                    // of the result, so both paths start from the same list.
                    AddOneByOne(a, std::move(initial), order);
                    for (const auto& row : a)
                        b.push_back(Row(QStringList{row->Caption()} + row->SubItems()));
                    for (int i = 0; i < 120; ++i) {
                        QStringList texts{RandomText(random, alphabet, 2)};
                        // Zero to two extra texts, so each row has one to three cells and rows
                        // differ in sub-item count.
                        for (int k = int(random() % 3); k > 0; --k)
                            texts << RandomText(random, alphabet, 2);
                        batch1.push_back(Row(texts));
                        batch2.push_back(Row(texts));
                    }
                    AddOneByOne(a, std::move(batch1), order);
                    // The same 120 texts go one at a time into a and as one batch into b.
                    AddRowsInOrder(b, std::move(batch2), order);
                    ASSERT_EQ(Texts(a), Texts(b)) << "column " << sortColumn << " ascending " << ascending
                                                  << " sorted " << sorted << " check " << check;
                }
}

TEST(ListRowOrder, PlainTextsCompareAsTheCollatorDoes)
{
    QCollator collator{QLocale()};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    const QString alphabet = QStringLiteral("aZ09 -.mQ");
    std::mt19937 random(11);
    for (int i = 0; i < 5000; ++i) {
        const QString a = RandomText(random, alphabet, 4);
        const QString b = RandomText(random, alphabet, 4);
        // Only the sign of the collator's result is compared, mapped to -1, 0 or 1.
        const int expected = collator.compare(a, b);
        EXPECT_EQ(CompareTexts(a, b), expected < 0 ? -1 : expected > 0 ? 1 : 0) << a.toStdString() << " / "
                                                                                 << b.toStdString();
    }
}

TEST(ListRowOrder, TiesGoToTheOtherColumns)
{
    std::vector<TListItemPtr> rows;
    rows.push_back(Row({"b", "1", "x"}));
    rows.push_back(Row({"a", "1", "x"}));
    rows.push_back(Row({"a", "0", "y"}));
    // By column 0, the two "a" rows tie and are ordered by the other columns, so "a|0|y" comes
    // before "a|1|x".
    SortRows(rows, RowOrder{0, true, true, RowOrder::None});
    EXPECT_EQ(Texts(rows), (QStringList{"a|0|y", "a|1|x", "b|1|x"}));
    // By column 1, the two "1" rows tie and are ordered by caption, so "a|1|x" comes before
    // "b|1|x".
    SortRows(rows, RowOrder{1, true, true, RowOrder::None});
    EXPECT_EQ(Texts(rows), (QStringList{"a|0|y", "a|1|x", "b|1|x"}));
    SortRows(rows, RowOrder{2, false, true, RowOrder::None});
    // Descending by column 2, "y" comes first. The tied "x" rows are reversed too, so "b|1|x"
    // comes before "a|1|x".
    EXPECT_EQ(Texts(rows), (QStringList{"a|0|y", "b|1|x", "a|1|x"}));
}
