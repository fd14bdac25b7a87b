// A lookup answer of four-column rows added to a sorted, duplicate-removing
// selection panel, against a bare QTreeView over a plain model filled with
// the same rows in one batch.
#include "controls/SelectPanel.h"
#include "platform/vcl/Form.h"

#include <benchmark/benchmark.h>

#include <QAbstractTableModel>
#include <QApplication>
#include <QTreeView>

#include <array>
#include <cstdlib>
#include <random>

using namespace qv;

namespace {

// Item numbers with about one duplicate (often in other case) in ten, a name,
// a size and a unit, in the shape the lookup service answers.
Variant LookupAnswer(int rows)
{
    std::mt19937 random(42);
    const char* const names[] = {"螺栓", "螺母", "垫圈", "外壳", "弹簧", "Bolt M8", "Nut M6", "Washer"};
    std::vector<Variant> answer;
    answer.reserve(std::size_t(rows));
    for (int i = 0; i < rows; ++i) {
        // Codes in random order; one row in ten repeats an earlier code.
        const int code = i > 0 && random() % 10 == 0 ? int(random() % unsigned(i)) : i;
        const unsigned scrambled = unsigned(std::uint64_t(code) * 2654435761u % 1000003u);
        char caption[16];
        std::snprintf(caption, sizeof caption, random() % 2 ? "A%07u-x" : "a%07u-X", scrambled);
        answer.push_back(Variant::ArrayOf({Variant(caption), Variant(names[random() % 8]),
                                           Variant("规格 " + std::to_string(random() % 500)), Variant("PCS")}));
    }
    return Variant::ArrayOf(std::move(answer));
}

class RowModel : public QAbstractTableModel
{
public:
    int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : int(rows.size()); }
    int columnCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : 4; }
    QVariant data(const QModelIndex& index, int role) const override
    {
        return role == Qt::DisplayRole ? QVariant(rows[std::size_t(index.row())][std::size_t(index.column())])
                                       : QVariant();
    }
    // Not inlined, so that a profiler can single it out.
    [[gnu::noinline]] void Fill(const Variant& answer)
    {
        beginResetModel();
        rows.clear();
        rows.reserve(answer.ElementCount());
        for (const Variant& row : answer.Elements()) {
            std::array<QString, 4> texts;
            for (std::size_t c = 0; c < 4; ++c)
                texts[c] = QString::fromStdString(row.Elements()[c].ToString());
            rows.push_back(std::move(texts));
        }
        endResetModel();
    }
    std::vector<std::array<QString, 4>> rows;
};

TSelectPanel* NewListPanel(TForm& form)
{
    auto* panel = new TSelectPanel(&form);
    panel->SetParent(&form);
    panel->SetStyle(TSelectPanel::sp_Discrete);
    panel->SetCheckDuplicate(TSelectPanel::cd_CaseInsensitive);
    return panel;
}

void BM_SelectPanelAddLookupAnswer(benchmark::State& state)
{
    const Variant answer = LookupAnswer(int(state.range(0)));
    int kept = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto* form = new TForm(nullptr);
        TSelectPanel* panel = NewListPanel(*form);
        state.ResumeTiming();
        panel->AddRowValues(answer);
        state.PauseTiming();
        kept = panel->Items()->Count();
        delete form;
        state.ResumeTiming();
    }
    state.counters["rows_kept"] = kept;
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_BareTreeViewFill(benchmark::State& state)
{
    const Variant answer = LookupAnswer(int(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        auto* view = new QTreeView;
        auto* model = new RowModel;
        view->setUniformRowHeights(true);
        view->setModel(model);
        state.ResumeTiming();
        model->Fill(answer);
        state.PauseTiming();
        delete view;
        delete model;
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Not timed: the batch gives the list that adding the rows one at a time
// gives (each appended, the list sorted, the duplicates walked).
void BM_SameListAsOneByOne(benchmark::State& state)
{
    const Variant answer = LookupAnswer(int(state.range(0)));
    bool same = false;
    for (auto _ : state) {
        TForm form(nullptr);
        TSelectPanel* batch = NewListPanel(form);
        batch->AddRowValues(answer);
        RowOrder order{0, true, true, RowOrder::CaseInsensitive};
        std::vector<TListItemPtr> list;
        for (const Variant& row : answer.Elements()) {
            auto item = std::make_unique<TListItem>();
            item->RawCaption() = QString::fromStdString(row[0].ToString());
            for (int c = 1; c < 4; ++c)
                item->RawSubItems() << QString::fromStdString(row[c].ToString());
            list.push_back(std::move(item));
            SortRows(list, order);
            RemoveDuplicates(list, order.CheckDuplicate);
        }
        same = int(list.size()) == batch->Items()->Count();
        for (std::size_t i = 0; same && i < list.size(); ++i)
            same = list[i]->Caption() == batch->Items()->Item(int(i))->Caption() &&
                   list[i]->SubItems() == batch->Items()->Item(int(i))->SubItems();
    }
    state.counters["identical"] = same ? 1 : 0;
}

// The making of the list controls of a condition form: a list view and a
// selection panel each put on a form, as the form's build does, against a
// bare QTreeView with its model. Nothing is shown.
void BM_ListViewCreate(benchmark::State& state)
{
    TForm form(nullptr);
    for (auto _ : state) {
        auto* list = new TVeskListView(&form);
        list->SetParent(&form);
        state.PauseTiming();
        delete list;
        state.ResumeTiming();
    }
}

void BM_SelectPanelCreate(benchmark::State& state)
{
    TForm form(nullptr);
    for (auto _ : state) {
        TSelectPanel* panel = NewListPanel(form);
        state.PauseTiming();
        delete panel;
        state.ResumeTiming();
    }
}

void BM_BareTreeViewCreate(benchmark::State& state)
{
    QWidget parent;
    for (auto _ : state) {
        auto* view = new QTreeView(&parent);
        auto* model = new RowModel;
        model->setParent(view);
        view->setModel(model);
        state.PauseTiming();
        delete view;
        state.ResumeTiming();
    }
}

} // namespace

BENCHMARK(BM_ListViewCreate)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SelectPanelCreate)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareTreeViewCreate)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SelectPanelAddLookupAnswer)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareTreeViewFill)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SameListAsOneByOne)->Arg(2000)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
