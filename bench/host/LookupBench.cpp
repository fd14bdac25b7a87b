// The lookup window on 100,000 items: opening it, and filtering by a typed
// prefix one keystroke at a time, side by side with the bare SQLite query
// (the same statement, the same first batch of rows read into texts) and a
// bare Qt table view over the same rows. Each opening ends with the window
// painted whole, each keystroke with the table painted again.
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
#include <QCryptographicHash>
#include <QDirIterator>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QTableView>
#include <QVBoxLayout>
#include <QWindow>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include <unistd.h>

using namespace halvex::host;

namespace {

constexpr int kItems = 100'000;
// The keystrokes typed for "G0050": each a new filter.
const char* const kTyped[] = {"G", "G0", "G00", "G005", "G0050"};

// The sample database with 100,000 more items. Generating them takes longer
// than the whole run of a benchmark (and far longer under a profiler), so the
// database is built once and kept in the temporary folder under a name made
// of the item count and a digest of the sample SQL: a change of the sample
// data makes a new one. It is built under a private name and renamed when
// complete, so a run that is cut short leaves no half-made file behind.
std::filesystem::path CachedDatabase()
{
    QCryptographicHash digest(QCryptographicHash::Sha1);
    QDirIterator sql(QStringLiteral(":/erpdb"), {QStringLiteral("*.sql")}, QDir::Files);
    QStringList files;
    while (sql.hasNext())
        files << sql.next();
    files.sort();
    for (const QString& name : files) {
        QFile file(name);
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error("cannot read " + name.toStdString());
        digest.addData(name.toUtf8());
        digest.addData(file.readAll());
    }
    digest.addData(QByteArray::number(ErpDatabase::kSchemaVersion));
    const std::string key =
        std::to_string(kItems) + "-" + digest.result().toHex().left(16).toStdString();
    const auto path =
        std::filesystem::temp_directory_path() / ("halvex-bench-items-" + key + ".db");
    if (std::filesystem::exists(path))
        return path;
    const auto building = path.string() + "." + std::to_string(::getpid());
    ErpDatabase::Create(building);
    ErpDatabase::Open(building)->Generate(kItems, 0);
    std::filesystem::rename(building, path);
    return path;
}

struct Items
{
    Items() : erp(ErpDatabase::Open(CachedDatabase().string(), SqliteDb::Mode::ReadOnly)) {}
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

// A plain table model over rows already read, with the query's column
// captions: the bare view shows the same header as the window.
class PlainModel : public QAbstractTableModel
{
public:
    PlainModel()
    {
        for (const LookupColumn& column : ItemQuery().Columns)
            captions << column.Caption.Q(Language::Simplified);
        columns = int(captions.size());
    }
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
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (role != Qt::DisplayRole || orientation != Qt::Horizontal)
            return QAbstractTableModel::headerData(section, orientation, role);
        return captions.value(section);
    }
    void Fill(std::vector<QString> rows)
    {
        beginResetModel();
        cells = std::move(rows);
        endResetModel();
    }
    std::vector<QString> cells;
    int columns = 0;
    QStringList captions;
};

std::string TheSql()
{
    LookupModel model(TheItems().erp->Db(), ItemQuery(), {""}, {}, Language::Simplified);
    return model.Sql();
}

// Paints a window just shown, as a user first sees it. A window is painted
// once the window system has exposed it (until then repaint() paints
// nothing): the events are handled, the exposure and what the widgets posted
// on their way, which paints the window whole.
void Paint(benchmark::State& state, QWidget& window)
{
    QCoreApplication::processEvents();
    if (!window.windowHandle() || !window.windowHandle()->isExposed())
        state.SkipWithError("the window was not exposed, so nothing was painted");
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
        Paint(state, window);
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
        Paint(state, view);
        benchmark::DoNotOptimize(model.rowCount({}));
    }
}

// The bare parts as a user meets them: a line to type the filter into above
// the same view (without row numbers, as the window shows it), in a layout
// of a window of the same size.
void BM_BareOpenWithFilterLine(benchmark::State& state)
{
    const std::string sql = TheSql();
    for (auto _ : state) {
        PlainModel model;
        QWidget window;
        auto* filter = new QLineEdit(&window);
        auto* view = new QTableView(&window);
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(filter);
        layout->addWidget(view, 1);
        view->verticalHeader()->hide();
        view->setModel(&model);
        window.resize(640, 420);
        window.show();
        model.Fill(BareQuery(sql, ""));
        Paint(state, window);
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
        Paint(state, view);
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
    Paint(state, window);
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
    Paint(state, view);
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
        Paint(state, window);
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
        Paint(state, view);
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
    Paint(state, window);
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
BENCHMARK(BM_BareOpenWithFilterLine)->Unit(benchmark::kMillisecond);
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
