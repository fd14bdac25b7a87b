// The lookup window on 100,000 items: opening it, and filtering by a typed
// prefix one keystroke at a time, side by side with the bare SQLite query
// (the same statement, the same first batch of rows read into texts) and a
// bare Qt table view over the same rows. Each keystroke of the window and of
// the baseline ends with the table painted.
//
//   build/release/bin/bench_host
//
// Goal: the window within 1.5 times the two bare parts together, and under
// 100 ms a keystroke.
#include "host/ErpDatabase.h"
#include "host/LookupModel.h"
#include "host/LookupWindow.h"

#include <benchmark/benchmark.h>

#include <QAbstractTableModel>
#include <QApplication>
#include <QTableView>

#include <cstdlib>
#include <filesystem>

using namespace halvex::host;

namespace {

constexpr int kItems = 100'000;
// The keystrokes typed for "G0050": each a new filter.
const char* const kTyped[] = {"G", "G0", "G00", "G005", "G0050"};

// The sample database with 100,000 more items, made once for the run.
struct Items
{
    Items()
    {
        folder =
            std::filesystem::temp_directory_path() / ("halvex-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        ErpDatabase::Create((folder / "erp.db").string());
        erp = ErpDatabase::Open((folder / "erp.db").string());
        erp->Generate(kItems, 0);
    }
    ~Items()
    {
        erp.reset();
        std::error_code error;
        std::filesystem::remove_all(folder, error);
    }
    std::filesystem::path folder;
    std::unique_ptr<ErpDatabase> erp;
};

Items& TheItems()
{
    static Items items;
    return items;
}

const LookupQuery& ItemQuery()
{
    return *FindLookupQuery("INVMB", "01");
}

LookupRequest Request()
{
    LookupRequest request;
    request.Table = "INVMB";
    request.Number = "01";
    request.Params = {""};
    return request;
}

// The same query with the same bindings, its first batch read into texts,
// as the model reads it.
std::vector<QString> BareQuery(const std::string& sql, const std::string& filter,
                               int rows = LookupModel::kBatch)
{
    ErpStatement s(TheItems().erp->Db(), sql);
    s.Bind(1, PrefixPattern(""));
    s.Bind(98, filter);
    s.Bind(99, PrefixPattern(filter));
    std::vector<QString> cells;
    const int columns = s.ColumnCount();
    for (int row = 0; row < rows && s.Step(); ++row)
        for (int c = 0; c < columns; ++c)
            cells.push_back(QString::fromStdString(s.Text(c)));
    return cells;
}

// A plain table model over rows already read.
class PlainModel : public QAbstractTableModel
{
public:
    int rowCount(const QModelIndex& parent) const override
    {
        return parent.isValid() ? 0 : int(cells.size()) / columns;
    }
    int columnCount(const QModelIndex& parent) const override
    {
        return parent.isValid() ? 0 : columns;
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        return role == Qt::DisplayRole
                   ? QVariant(cells[std::size_t(index.row() * columns + index.column())])
                   : QVariant();
    }
    void Fill(std::vector<QString> rows)
    {
        beginResetModel();
        cells = std::move(rows);
        endResetModel();
    }
    std::vector<QString> cells;
    int columns = 5;
};

std::string TheSql()
{
    LookupModel model(TheItems().erp->Db(), ItemQuery(), {""}, {}, Language::Simplified);
    return model.Sql();
}

void BM_LookupWindowOpen(benchmark::State& state)
{
    TheItems();
    const LookupRequest request = Request();
    for (auto _ : state) {
        LookupModel model(TheItems().erp->Db(), ItemQuery(), request.Params, {},
                          Language::Simplified);
        LookupWindow window(model, request, Language::Simplified);
        window.show();
        window.View()->viewport()->repaint();
        benchmark::DoNotOptimize(model.rowCount());
    }
}

void BM_BareOpen(benchmark::State& state)
{
    const std::string sql = TheSql();
    for (auto _ : state) {
        PlainModel model;
        QTableView view;
        view.setModel(&model);
        view.resize(640, 360);
        view.show();
        model.Fill(BareQuery(sql, ""));
        view.viewport()->repaint();
        benchmark::DoNotOptimize(model.rowCount({}));
    }
}

// For comparison, what reading every row up front would cost: the query
// read to its end into a bare view.
void BM_BareOpenAllRows(benchmark::State& state)
{
    const std::string sql = TheSql();
    for (auto _ : state) {
        PlainModel model;
        QTableView view;
        view.setModel(&model);
        view.resize(640, 360);
        view.show();
        model.Fill(BareQuery(sql, "", kItems + 1000));
        view.viewport()->repaint();
        benchmark::DoNotOptimize(model.rowCount({}));
    }
}

void BM_LookupWindowKeystroke(benchmark::State& state)
{
    TheItems();
    const LookupRequest request = Request();
    LookupModel model(TheItems().erp->Db(), ItemQuery(), request.Params, {}, Language::Simplified);
    LookupWindow window(model, request, Language::Simplified);
    window.show();
    std::size_t typed = 0;
    for (auto _ : state) {
        window.TypeFilter(QString::fromLatin1(kTyped[typed++ % std::size(kTyped)]));
        window.View()->viewport()->repaint();
        benchmark::DoNotOptimize(model.rowCount());
    }
}

void BM_BareSqliteKeystroke(benchmark::State& state)
{
    const std::string sql = TheSql();
    std::size_t typed = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(BareQuery(sql, kTyped[typed++ % std::size(kTyped)]));
}

void BM_BareViewKeystroke(benchmark::State& state)
{
    const std::string sql = TheSql();
    std::vector<std::vector<QString>> batches;
    for (const char* typed : kTyped)
        batches.push_back(BareQuery(sql, typed));
    PlainModel model;
    QTableView view;
    view.setModel(&model);
    view.resize(640, 360);
    view.show();
    std::size_t typed = 0;
    for (auto _ : state) {
        model.Fill(batches[typed++ % batches.size()]);
        view.viewport()->repaint();
    }
}

// What a user does: open the window and type "G0050".
void BM_LookupWindowOpenAndType(benchmark::State& state)
{
    TheItems();
    const LookupRequest request = Request();
    for (auto _ : state) {
        LookupModel model(TheItems().erp->Db(), ItemQuery(), request.Params, {},
                          Language::Simplified);
        LookupWindow window(model, request, Language::Simplified);
        window.show();
        window.View()->viewport()->repaint();
        for (const char* typed : kTyped) {
            window.TypeFilter(QString::fromLatin1(typed));
            window.View()->viewport()->repaint();
        }
        benchmark::DoNotOptimize(model.rowCount());
    }
}

void BM_BareOpenAndType(benchmark::State& state)
{
    const std::string sql = TheSql();
    for (auto _ : state) {
        PlainModel model;
        QTableView view;
        view.setModel(&model);
        view.resize(640, 360);
        view.show();
        model.Fill(BareQuery(sql, ""));
        view.viewport()->repaint();
        for (const char* typed : kTyped) {
            model.Fill(BareQuery(sql, typed));
            view.viewport()->repaint();
        }
        benchmark::DoNotOptimize(model.rowCount({}));
    }
}

// The worst keystroke: text that no row has, so the whole table is read.
void BM_LookupWindowKeystrokeNoMatch(benchmark::State& state)
{
    TheItems();
    const LookupRequest request = Request();
    LookupModel model(TheItems().erp->Db(), ItemQuery(), request.Params, {}, Language::Simplified);
    LookupWindow window(model, request, Language::Simplified);
    window.show();
    bool odd = false;
    for (auto _ : state) {
        window.TypeFilter(QString::fromLatin1((odd = !odd) ? "ZQ" : "ZQX"));
        window.View()->viewport()->repaint();
    }
}

void BM_BareSqliteKeystrokeNoMatch(benchmark::State& state)
{
    const std::string sql = TheSql();
    bool odd = false;
    for (auto _ : state)
        benchmark::DoNotOptimize(BareQuery(sql, (odd = !odd) ? "ZQ" : "ZQX"));
}

} // namespace

BENCHMARK(BM_LookupWindowOpen)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareOpen)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareOpenAllRows)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LookupWindowOpenAndType)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareOpenAndType)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LookupWindowKeystroke)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareSqliteKeystroke)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareViewKeystroke)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LookupWindowKeystrokeNoMatch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareSqliteKeystrokeNoMatch)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
