/*
 * Tests the item look-up on a sample database enlarged with 20,000 generated items. The model is
 * read in batches, filtered and searched by key; the window is driven by keys and mouse and
 * answers one or several rows; rights hide columns and the copy button; column and label sizes are
 * checked; and the calendar and phrase pickers are covered. The fixture builds the database once
 * per suite. Each test gets its model from Items(), and each call destroys the model made by the
 * previous call.
 */
#include "host/LookupWindow.h"
#include "host/ErpDatabase.h"
#include "host/LookupModel.h"
#include "host/PickerWindows.h"
#include "host/SqliteErpStore.h"

#include "tests/support/TempFolder.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>

#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <sqlite3.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string_view>

using halvex::host::Language;
using halvex::host::LookupModel;
using halvex::host::LookupRequest;
using halvex::host::LookupWindow;
using qv::Variant;

namespace {

// The sample database with 20,000 more items, shared by the tests.
class LookupWindows : public ::testing::Test
{
protected:
    // Runs once for the whole suite, so every test reads the same extra items; the raw pointers
    // are freed in TearDownTestSuite.
    static void SetUpTestSuite()
    {
        folder = new qvtest::TempFolder;
        halvex::host::ErpDatabase::Create(*folder / "erp.db");
        erp = halvex::host::ErpDatabase::Open(*folder / "erp.db").release();
        erp->Generate(20'000, 0);
    }
    static void TearDownTestSuite()
    {
        // The database is closed before its temporary folder is deleted.
        delete erp;
        delete folder;
    }

    // Builds the model on look-up query "01" of INVMB with these parameters (by default one empty
    // string) and assigns it to the fixture's unique_ptr, which destroys the model from the
    // previous call.
    LookupModel& Items(std::vector<std::string> params = {""})
    {
        model = std::make_unique<LookupModel>(
            erp->Db(), *halvex::host::FindLookupQuery("INVMB", "01"), std::move(params),
            halvex::host::DataLimit{}, Language::Simplified);
        return *model;
    }
    // Only Multi differs between callers: false for a single choice, true for several rows.
    LookupRequest Request(bool multi)
    {
        LookupRequest r;
        r.Table = "INVMB";
        r.Number = "01";
        r.Multi = multi;
        return r;
    }

    static qvtest::TempFolder* folder;
    static halvex::host::ErpDatabase* erp;
    std::unique_ptr<LookupModel> model;
};
qvtest::TempFolder* LookupWindows::folder = nullptr;
halvex::host::ErpDatabase* LookupWindows::erp = nullptr;

} // namespace

TEST_F(LookupWindows, TheModelReadsAScreenfulAtATimeAndFiltersByKeyOrName)
{
    LookupModel& items = Items();
    // A new model holds exactly one batch, and each fetchMore adds exactly one more.
    EXPECT_EQ(items.rowCount(), LookupModel::kBatch);
    EXPECT_FALSE(items.AllRead());
    items.fetchMore({});
    EXPECT_EQ(items.rowCount(), 2 * LookupModel::kBatch);

    // A lowercase filter still matches uppercase keys. "G00123" plus two digits gives G0012300 to
    // G0012399, so 100 rows, all of them read.
    items.SetFilter(QStringLiteral("g00123"));
    EXPECT_EQ(items.rowCount(), 100);
    EXPECT_TRUE(items.AllRead());
    for (int row = 0; row < items.rowCount(); ++row)
        EXPECT_TRUE(items.Cell(row, 0).startsWith(QStringLiteral("G00123"))) << row;

    // A name filter matches column 1, and rows still come in key order.
    items.SetFilter(QStringLiteral("深沟球"));
    ASSERT_GT(items.rowCount(), 0);
    EXPECT_LT(items.Cell(0, 0), items.Cell(1, 0)); // in the order of the keys
    for (int row = 0; row < std::min(items.rowCount(), 50); ++row)
        EXPECT_TRUE(items.Cell(row, 1).contains(QStringLiteral("深沟球"))) << row;

    // Pattern characters are taken literally.
    items.SetFilter(QStringLiteral("S2%"));
    // '%' and '_' would be LIKE wildcards; zero rows shows they are matched as plain characters.
    EXPECT_EQ(items.rowCount(), 0);
    items.SetFilter(QStringLiteral("S20_"));
    EXPECT_EQ(items.rowCount(), 0);

    // A key beyond the first screen is read on to.
    items.SetFilter(QString());
    // G0019999 lies beyond the first batch, so FindKey must read on to return its row; an unknown
    // key gives -1.
    EXPECT_GT(items.FindKey(QStringLiteral("G0019999")), LookupModel::kBatch);
    EXPECT_EQ(items.FindKey(QStringLiteral("NOSUCH")), -1);
}

TEST_F(LookupWindows, AReadThatFailsWhileScrollingEndsTheRowsWithoutRaising)
{
    // The view asks for more rows from Qt's event loop: a failure there must
    // not leave the model as an exception.
    LookupModel& items = Items();
    // Interrupting the connection makes the next read fail. The model keeps its one batch, marks
    // itself fully read and records the error; a new filter clears the error.
    sqlite3_interrupt(static_cast<halvex::host::SqliteErpStore&>(erp->Db()).Db().Handle());
    EXPECT_NO_THROW(items.fetchMore({}));
    EXPECT_TRUE(items.AllRead());
    EXPECT_EQ(items.rowCount(), LookupModel::kBatch);
    EXPECT_FALSE(items.ReadError().isEmpty());
    items.SetFilter(QStringLiteral("S2"));
    EXPECT_TRUE(items.ReadError().isEmpty());
}

TEST_F(LookupWindows, TheUserFiltersMovesAndPicksWithTheKeyboard)
{
    LookupModel& items = Items();
    const LookupRequest request = Request(false);
    LookupWindow window(items, request, Language::Simplified);
    window.show();
    // Typing in the filter edit filters the model at once. Down moves to the second of the two
    // matches, and Return accepts it.
    QTest::keyClicks(window.FilterEdit(), "S206-01");
    EXPECT_EQ(items.Filter(), QStringLiteral("S206-01"));
    ASSERT_EQ(items.rowCount(), 2);
    QTest::keyClick(window.FilterEdit(), Qt::Key_Down);
    QTest::keyClick(window.FilterEdit(), Qt::Key_Return);
    EXPECT_EQ(window.result(), QDialog::Accepted);
    const Variant row = window.Answer();
    EXPECT_EQ(row[0], Variant("S206-012"));
    EXPECT_EQ(row[1], Variant("深沟球轴承"));

    LookupWindow cancelled(items, request, Language::Simplified);
    cancelled.show();
    QTest::keyClick(cancelled.FilterEdit(), Qt::Key_Escape);
    EXPECT_EQ(cancelled.result(), QDialog::Rejected);

    // Nothing matches: nothing to pick.
    LookupWindow empty(items, request, Language::Simplified);
    // TypeFilter filters without showing the window; with no rows, OK is disabled and the answer
    // is empty.
    empty.TypeFilter(QStringLiteral("ZZZ"));
    EXPECT_FALSE(empty.findChild<QPushButton*>(QStringLiteral("ok"))->isEnabled());
    EXPECT_TRUE(empty.Answer().IsEmpty());
}

TEST_F(LookupWindows, AMultipleChoiceAnswersTheChosenRowsInOrder)
{
    LookupModel& items = Items();
    const LookupRequest request = Request(true);
    LookupWindow window(items, request, Language::English);
    QString missing;
    // The keys are asked for out of order, and the answer lists them in key order: G, R, S.
    ASSERT_TRUE(window.SelectKeys(
        {QStringLiteral("S203-031"), QStringLiteral("G0015000"), QStringLiteral("R101-011")},
        missing));
    const Variant rows = window.Answer();
    ASSERT_EQ(rows.ElementCount(), 3u);
    EXPECT_EQ(rows[0][0], Variant("G0015000"));
    EXPECT_EQ(rows[1][0], Variant("R101-011"));
    EXPECT_EQ(rows[2][0], Variant("S203-031"));
    // If any key is unknown, SelectKeys returns false and puts that key in missing.
    EXPECT_FALSE(
        window.SelectKeys({QStringLiteral("R101-011"), QStringLiteral("NOSUCH")}, missing));
    EXPECT_EQ(missing, QStringLiteral("NOSUCH"));

    // Ctrl adds to the choice as a user's click does.
    LookupWindow clicked(items, request, Language::English);
    clicked.show();
    QTableView* view = clicked.View();
    // A plain click on row 0 and then a Ctrl-click on row 2 leave two rows chosen.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                      view->visualRect(items.index(0, 0)).center());
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ControlModifier,
                      view->visualRect(items.index(2, 0)).center());
    EXPECT_EQ(clicked.Answer().ElementCount(), 2u);
    // The header keeps the query's Chinese text even in an English window.
    EXPECT_EQ(view->horizontalHeader()->model()->headerData(0, Qt::Horizontal).toString(),
              QStringLiteral("品号"));

    // A single choice takes one key only.
    const LookupRequest single = Request(false);
    LookupWindow one(items, single, Language::English);
    // A single-choice window refuses two keys.
    EXPECT_FALSE(one.SelectKeys({QStringLiteral("R101-011"), QStringLiteral("R101-021")}, missing));
}

TEST_F(LookupWindows, RightsDecideTheColumnsShown)
{
    LookupModel& items = Items();
    LookupRequest request = Request(false);
    // Without the right to see all columns, column 4 is hidden while column 3 stays shown; without
    // the copy right, the window has no "copy" button.
    request.MaySeeAllColumns = false;
    request.MayCopyRows = false;
    LookupWindow window(items, request, Language::Simplified);
    EXPECT_TRUE(window.View()->isColumnHidden(4));
    EXPECT_FALSE(window.View()->isColumnHidden(3));
    EXPECT_EQ(window.findChild<QPushButton*>(QStringLiteral("copy")), nullptr);
}

TEST_F(LookupWindows, ColumnsFitTheWidestTextOfTheFirstScreen)
{
    // Only the texts that look widest are measured: whatever the mix of
    // short and long, Latin and Chinese texts, none of the first screen is
    // cut (up to the widest a column gets).
    constexpr int kMeasuredRows = 32;
    // Each column must be at least min(text width, 320): a text 400 pixels wide passes at 320, and
    // one 90 pixels wide needs 90.
    constexpr int kWidest = 320;
    for (const char* filter : {"", "轴承", "S2", "G00123"}) {
        LookupModel& items = Items();
        items.SetFilter(QString::fromUtf8(filter));
        LookupWindow window(items, Request(false), Language::Simplified);
        const QFontMetrics metrics(window.View()->font());
        for (int c = 0; c < items.columnCount(); ++c)
            for (int row = 0; row < std::min(items.rowCount(), kMeasuredRows); ++row)
                EXPECT_GE(window.View()->columnWidth(c),
                          std::min(metrics.horizontalAdvance(items.Cell(row, c)), kWidest))
                    << "filter " << filter << ", column " << c << ", row " << row;
        // The picture of the window in the documentation.
        if (const char* pictures = std::getenv("HALVEX_SCREENSHOTS");
            pictures && std::string_view(filter) == "S2") {
            window.show();
            QApplication::processEvents();
            EXPECT_TRUE(window.grab().save(QString::fromUtf8(pictures) + "/halvex-lookup.png"));
        }
    }
}

TEST_F(LookupWindows, TheLabelsAskForTheirWholeTextAsItChanges)
{
    // The row count goes from short to long and back as the user types.
    LookupModel& items = Items();
    items.SetFilter(QStringLiteral("S206-01"));
    LookupWindow window(items, Request(false), Language::English);
    window.show();
    // These filters swing the row-count text from short to long and back. After each change, every
    // label's size hint must still fit its text and one line's height.
    for (const char* filter : {"S206-01", "", "ZZZ", "G"}) {
        window.TypeFilter(QString::fromUtf8(filter));
        for (const QLabel* label : window.findChildren<QLabel*>()) {
            const QFontMetrics metrics(label->font());
            EXPECT_GE(label->sizeHint().width(), metrics.horizontalAdvance(label->text()))
                << filter << ": " << label->text().toStdString();
            EXPECT_GE(label->minimumSizeHint().height(), metrics.height()) << filter;
        }
    }
}

TEST(PickerWindows, TheCalendarShowsEraYearsAndPhrasesAreChosenByText)
{
    // The Minguo era counts from 1912, so 2025 is year 114 (2025 − 1911).
    halvex::host::CalendarWindow calendar(true, halvex::host::DateFrom8("20250315"),
                                          Language::Traditional);
    EXPECT_EQ(calendar.EraText(), QStringLiteral("民國114年03月15日"));
    EXPECT_EQ(halvex::host::DateTo8(calendar.Date()), "20250315");
    // Month 13 makes the date invalid.
    EXPECT_FALSE(halvex::host::DateFrom8("20251340").isValid());

    // The window starts on the first phrase, and Choose fails for a text that is not in the list.
    halvex::host::PhraseWindow phrases({"甲", "乙"}, Language::Simplified);
    EXPECT_EQ(phrases.Phrase(), "甲");
    EXPECT_TRUE(phrases.Choose(QStringLiteral("乙")));
    EXPECT_EQ(phrases.Phrase(), "乙");
    EXPECT_FALSE(phrases.Choose(QStringLiteral("丙")));
}
