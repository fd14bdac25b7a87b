// Creating and first showing the inspection form offscreen, against a form
// written by hand in plain Qt with the same number and kinds of widgets; and
// the resident memory that create/show/free cycles leave behind.
#include "forms/report/Insp12CF.h"
#include "platform/vcl/Control.h"

#include <benchmark/benchmark.h>

#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QWidget>

#include <cstdlib>
#include <fstream>
#include <malloc.h>
#include <functional>
#include <map>
#include <unistd.h>

using namespace qv;

namespace {

// The first class of Qt's own in the widget's class chain.
QString QtKind(const QWidget* widget)
{
    for (const QMetaObject* meta = widget->metaObject(); meta; meta = meta->superClass()) {
        const QString name = QString::fromLatin1(meta->className());
        if (name.startsWith(QLatin1Char('Q')) && !name.contains(QLatin1String("::")))
            return name;
    }
    return QStringLiteral("QWidget");
}

// The Qt widget a control works as. Most controls are one: their widget's
// class says it. A list view, a spin edit and the picture check boxes are a
// plain container holding the Qt parts they are made of; a hand-written form
// uses the one Qt widget that does the same work.
QString KindOf(const TControl& control)
{
    static const std::pair<const char*, const char*> composites[] = {
        {"qv::TListView", "QTreeView"},
        {"qv::TSpinEdit", "QSpinBox"},
        {"qv::TBitCheckBox", "QCheckBox"},
    };
    for (const auto& [className, kind] : composites)
        if (control.inherits(className))
            return QString::fromLatin1(kind);
    return QtKind(control.Widget());
}

// How many widgets of each kind the form's own controls are (the parts Qt
// makes inside a combo box, a list or a tab widget are not counted: the
// hand-written form gets them the same way).
std::map<QString, int> KindsOf(TForm& form)
{
    std::map<QString, int> kinds;
    for (QWidget* widget : form.Widget()->findChildren<QWidget*>())
        if (TControl* control = TControl::FromWidget(widget);
            control && control->Widget() == widget)
            ++kinds[KindOf(*control)];
    return kinds;
}

QWidget* MakeKind(const QString& kind, QWidget* parent)
{
    static const std::map<QString, std::function<QWidget*(QWidget*)>> makers = {
        {"QLineEdit", [](QWidget* p) { return new QLineEdit(p); }},
        {"QPushButton", [](QWidget* p) { return new QPushButton(QStringLiteral("按钮"), p); }},
        {"QToolButton", [](QWidget* p) { return new QToolButton(p); }},
        {"QCheckBox", [](QWidget* p) { return new QCheckBox(QStringLiteral("选项"), p); }},
        {"QRadioButton", [](QWidget* p) { return new QRadioButton(QStringLiteral("选项"), p); }},
        {"QComboBox",
         [](QWidget* p) {
             auto* c = new QComboBox(p);
             c->addItems({"一", "二", "三"});
             return c;
         }},
        {"QSpinBox", [](QWidget* p) { return new QSpinBox(p); }},
        {"QAbstractSpinBox", [](QWidget* p) { return new QSpinBox(p); }},
        {"QGroupBox", [](QWidget* p) { return new QGroupBox(QStringLiteral("分组"), p); }},
        {"QLabel", [](QWidget* p) { return new QLabel(QStringLiteral("标签"), p); }},
        {"QTabWidget", [](QWidget* p) { return new QTabWidget(p); }},
        {"QToolBar", [](QWidget* p) { return new QToolBar(p); }},
        {"QTreeView", [](QWidget* p) { return new QTreeView(p); }},
        {"QMenu", [](QWidget* p) { return new QMenu(p); }},
    };
    const auto it = makers.find(kind);
    return it != makers.end() ? it->second(parent) : new QWidget(parent);
}

// A form written by hand: the same kinds in the same numbers, placed on two
// pages of a tab widget.
QWidget* HandWrittenForm(const std::map<QString, int>& kinds)
{
    auto* form = new QWidget;
    form->resize(628, 460);
    auto* pages = new QTabWidget(form);
    pages->setGeometry(151, 0, 477, 417);
    QWidget* page[2] = {new QWidget, new QWidget};
    pages->addTab(page[0], QStringLiteral("基本选项"));
    pages->addTab(page[1], QStringLiteral("系统选项"));
    int n = 0;
    for (const auto& [kind, count] : kinds)
        for (int i = 0; i < count; ++i, ++n) {
            QWidget* widget = MakeKind(kind, page[n % 2]);
            if (widget->parentWidget() == page[n % 2] && !qobject_cast<QMenu*>(widget))
                widget->setGeometry(8 + (n / 2 % 5) * 90, 8 + (n / 10 % 18) * 22, 85, 21);
        }
    return form;
}

void Settle()
{
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void BM_Insp12CreateAndShow(benchmark::State& state)
{
    for (auto _ : state) {
        TfrmInsp12* form = CreateForm<TfrmInsp12>(nullptr);
        form->Show();
        QCoreApplication::processEvents();
        state.PauseTiming();
        delete form;
        Settle();
        state.ResumeTiming();
    }
}

void BM_HandWrittenCreateAndShow(benchmark::State& state)
{
    TfrmInsp12* model = CreateForm<TfrmInsp12>(nullptr);
    const std::map<QString, int> kinds = KindsOf(*model);
    delete model;
    int widgets = 0;
    for (const auto& [kind, count] : kinds)
        widgets += count;
    for (auto _ : state) {
        QWidget* form = HandWrittenForm(kinds);
        form->show();
        QCoreApplication::processEvents();
        state.PauseTiming();
        delete form;
        Settle();
        state.ResumeTiming();
    }
    state.counters["widgets"] = widgets;
}

// The heap in use, which the resident set hides while freed memory is reused.
long HeapInUseKiB()
{
    return long(mallinfo2().uordblks / 1024);
}

long ResidentKiB()
{
    long pages = 0, resident = 0;
    std::ifstream("/proc/self/statm") >> pages >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// Not timed: what the given number of create/show/free cycles add to the
// resident set after a few cycles of warm-up (fonts, glyphs and caches made
// once); 200 is the figure to watch, 600 tells a steady leak from a one-off.
void BM_Insp12ResidentGrowth(benchmark::State& state)
{
    auto cycle = [] {
        TfrmInsp12* form = CreateForm<TfrmInsp12>(nullptr);
        form->Show();
        QCoreApplication::processEvents();
        delete form;
        Settle();
    };
    long growth = 0, heapGrowth = 0;
    for (auto _ : state) {
        for (int i = 0; i < 10; ++i)
            cycle();
        const long before = ResidentKiB();
        const long heapBefore = HeapInUseKiB();
        for (int i = 0; i < state.range(0); ++i)
            cycle();
        growth = ResidentKiB() - before;
        heapGrowth = HeapInUseKiB() - heapBefore;
    }
    state.counters["growth_KiB"] = double(growth);
    state.counters["heap_growth_KiB"] = double(heapGrowth);
}

} // namespace

BENCHMARK(BM_Insp12CreateAndShow)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HandWrittenCreateAndShow)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Insp12ResidentGrowth)
    ->Arg(200)
    ->Arg(600)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
