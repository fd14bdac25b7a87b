#include "host/LookupWindow.h"

#include "host/LookupModel.h"
#include "host/Sqlite.h"

#include <QApplication>
#include <QClipboard>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>
#include <QtMath>

#include <algorithm>
#include <array>
#include <functional>

namespace halvex::host {

namespace {

const Texts kFind{"查找", "查找", "Find"};
const Texts kOk{"确定", "確定", "OK"};
const Texts kCancel{"取消", "取消", "Cancel"};
const Texts kCopy{"复制", "複製", "Copy"};
const Texts kRows{"共 %1 笔", "共 %1 筆", "%1 rows"};
const Texts kMoreRows{"已读 %1 笔，向下滚动读取更多", "已讀 %1 筆，向下捲動讀取更多",
                      "%1 rows read, scroll for more"};
const Texts kFilterHint{"输入编号开头或名称中的文字", "輸入編號開頭或名稱中的文字",
                        "Start of the number, or text of the name"};

// A label of one line of plain text. QLabel lays its text out three times to
// find its sizes (for any width, the widest and the narrowest), and again
// each time a layout asks; one line has one size, measured once per text.
class LineLabel : public QLabel
{
public:
    using QLabel::QLabel;

    QSize sizeHint() const override
    {
        if (text().contains(QLatin1Char('\n')))
            return QLabel::sizeHint();
        ensurePolished();
        if (!m_size.isValid() || m_measured != text()) {
            const QFontMetricsF metrics(font());
            m_size = QSize(qCeil(metrics.horizontalAdvance(text())), qCeil(metrics.height()));
            m_measured = text();
        }
        return m_size.grownBy(contentsMargins() +
                              QMargins(margin(), margin(), margin(), margin()));
    }
    QSize minimumSizeHint() const override
    {
        return text().contains(QLatin1Char('\n')) ? QLabel::minimumSizeHint() : sizeHint();
    }

protected:
    void changeEvent(QEvent* event) override
    {
        if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
            m_size = QSize();
        QLabel::changeEvent(event);
    }

private:
    mutable QString m_measured;
    mutable QSize m_size;
};

} // namespace

LookupWindow::LookupWindow(LookupModel& model, const LookupRequest& request, Language language,
                           QWidget* parent)
    : QDialog(parent), m_model(model), m_request(request), m_language(language)
{
    setObjectName(QStringLiteral("LookupWindow"));
    setWindowTitle(model.Query().Title.Q(language) + QStringLiteral(" — ") +
                   QString::fromLatin1(model.Query().Table));
    resize(640, 420);

    auto* findLabel = new LineLabel(kFind.Q(language) + QLatin1Char(':'), this);
    m_filter = new QLineEdit(this);
    m_filter->setObjectName(QStringLiteral("filter"));
    m_filter->setPlaceholderText(kFilterHint.Q(language));
    if (!model.Filter().isEmpty())
        m_filter->setText(model.Filter());
    m_filter->installEventFilter(this);
    findLabel->setBuddy(m_filter);

    m_view = new QTableView(this);
    m_view->setObjectName(QStringLiteral("rows"));
    // The row numbers are hidden and the row height fixed before the model
    // arrives: a visible vertical header would measure the number of every
    // row read when the model is set.
    m_view->verticalHeader()->hide();
    m_view->verticalHeader()->setDefaultSectionSize(m_view->fontMetrics().height() + 6);
    m_view->horizontalHeader()->setStretchLastSection(true);
    m_view->setWordWrap(false); // lays out the headers' sections again: before they are many
    m_view->setModel(&model);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setSelectionMode(request.Multi ? QAbstractItemView::ExtendedSelection
                                           : QAbstractItemView::SingleSelection);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setAlternatingRowColors(true);
    m_view->installEventFilter(this);
    if (!request.MaySeeAllColumns)
        for (int c = 4; c < model.columnCount(); ++c)
            m_view->setColumnHidden(c, true);
    FitColumns();

    m_count = new LineLabel(this);
    m_ok = new QPushButton(kOk.Q(language), this);
    m_ok->setObjectName(QStringLiteral("ok"));
    m_ok->setDefault(true);
    auto* cancel = new QPushButton(kCancel.Q(language), this);
    cancel->setObjectName(QStringLiteral("cancel"));

    auto* top = new QHBoxLayout;
    top->addWidget(findLabel);
    top->addWidget(m_filter, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(m_count, 1);
    if (request.MayCopyRows) {
        auto* copy = new QPushButton(kCopy.Q(language), this);
        copy->setObjectName(QStringLiteral("copy"));
        copy->setAutoDefault(false);
        connect(copy, &QPushButton::clicked, this, [this] { CopyRows(); });
        bottom->addWidget(copy);
    }
    bottom->addWidget(m_ok);
    bottom->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_view, 1);
    layout->addLayout(bottom);

    connect(m_filter, &QLineEdit::textEdited, this, &LookupWindow::FilterChanged);
    connect(m_view, &QAbstractItemView::doubleClicked, this, [this] { accept(); });
    connect(m_ok, &QPushButton::clicked, this, [this] { accept(); });
    connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
    connect(&model, &QAbstractItemModel::rowsInserted, this, [this] { UpdateCount(); });
    connect(&model, &QAbstractItemModel::modelReset, this, [this] { UpdateCount(); });

    if (model.rowCount() > 0)
        m_view->setCurrentIndex(model.index(0, 0));
    UpdateCount();
    m_filter->setFocus();
}

namespace {

// A rough width of a text in units of a Latin letter: CJK and other wide
// characters count twice. Cheap enough to run over every cell of a screen,
// which measuring with the font (shaping each text) is not.
int RoughWidth(const QString& text)
{
    int width = 0;
    for (const QChar c : text)
        width += c.unicode() >= 0x1100 ? 2 : 1;
    return width;
}

// The width of a text as the sum of the advances of its characters. For
// item numbers and names that is what laying the text out gives, at a
// fraction of the cost of shaping it; a text with characters that combine
// or join (marks, the scripts from Greek to Ethiopic, surrogates) is laid
// out in full.
int TextWidth(const QFontMetricsF& metrics, const QString& text)
{
    qreal width = 0;
    for (const QChar c : text) {
        if (c.isSurrogate() || (c.unicode() >= 0x0300 && c.unicode() < 0x1100))
            return qCeil(metrics.horizontalAdvance(text));
        width += metrics.horizontalAdvance(c);
    }
    return qCeil(width);
}

} // namespace

void LookupWindow::FitColumns()
{
    // The first screen of rows decides the widths, and of those only the few
    // texts that look widest are measured with the font: measuring every cell
    // (what resizeColumnsToContents does) costs more than opening the window.
    constexpr int kMeasuredRows = 32;
    constexpr int kCandidates = 3;
    constexpr int kPadding = 16;
    constexpr int kWidest = 320;
    const QFontMetricsF metrics(m_view->font());
    const QFontMetricsF headerMetrics(m_view->horizontalHeader()->font());
    const int rows = std::min(m_model.rowCount(), kMeasuredRows);
    for (int c = 0; c < m_model.columnCount(); ++c) {
        if (m_view->isColumnHidden(c))
            continue;
        int width =
            TextWidth(headerMetrics, m_model.headerData(c, Qt::Horizontal).toString()) +
            2 * kPadding;
        // The rows of the widest-looking texts, widest first.
        std::array<std::pair<int, int>, kCandidates> widest{}; // rough width, row
        widest.fill({-1, -1});
        for (int row = 0; row < rows; ++row) {
            const int rough = RoughWidth(m_model.Cell(row, c));
            if (rough <= widest.back().first)
                continue;
            widest.back() = {rough, row};
            std::sort(widest.begin(), widest.end(), std::greater<>());
        }
        for (const auto& [rough, row] : widest)
            if (row >= 0)
                width = std::max(width, TextWidth(metrics, m_model.Cell(row, c)) + kPadding);
        m_view->setColumnWidth(c, std::min(width, kWidest));
    }
}

void LookupWindow::FilterChanged(const QString& text)
{
    try {
        m_model.SetFilter(text);
    } catch (const std::exception& e) {
        m_count->setText(QString::fromUtf8(e.what()));
        return;
    }
    if (m_model.rowCount() > 0)
        m_view->setCurrentIndex(m_model.index(0, 0));
}

void LookupWindow::TypeFilter(const QString& text)
{
    m_filter->setText(text);
    FilterChanged(text);
}

void LookupWindow::UpdateCount()
{
    const int rows = m_model.rowCount();
    m_count->setText(m_model.AllRead() ? kRows.Q(m_language).arg(rows)
                                       : kMoreRows.Q(m_language).arg(rows));
    m_ok->setEnabled(rows > 0);
}

bool LookupWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    switch (key->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        if (watched == m_filter) {
            // The filter keeps the focus while the arrows move in the table.
            QApplication::sendEvent(m_view, key);
            return true;
        }
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (m_model.rowCount() > 0)
            accept();
        return true;
    case Qt::Key_C:
        if (watched == m_view && key->modifiers() == Qt::ControlModifier && m_request.MayCopyRows) {
            CopyRows();
            return true;
        }
        break;
    default:
        break;
    }
    return QDialog::eventFilter(watched, event);
}

std::vector<int> LookupWindow::PickedRows() const
{
    std::vector<int> rows;
    for (const QModelIndex& index : m_view->selectionModel()->selectedRows())
        rows.push_back(index.row());
    std::sort(rows.begin(), rows.end());
    if (rows.empty() && m_view->currentIndex().isValid())
        rows.push_back(m_view->currentIndex().row());
    return rows;
}

qv::Variant LookupWindow::Answer() const
{
    const std::vector<int> rows = PickedRows();
    if (rows.empty())
        return qv::Variant();
    if (!m_request.Multi)
        return m_model.RowValue(rows.front());
    std::vector<qv::Variant> values;
    for (const int row : rows)
        values.push_back(m_model.RowValue(row));
    return qv::Variant::ArrayOf(std::move(values));
}

bool LookupWindow::SelectKeys(const QStringList& keys, QString& missing)
{
    m_view->clearSelection();
    if (!m_request.Multi && keys.size() > 1) {
        missing = keys.value(1);
        return false;
    }
    for (const QString& key : keys) {
        const int row = m_model.FindKey(key);
        if (row < 0) {
            missing = key;
            m_view->clearSelection();
            return false;
        }
        m_view->selectionModel()->select(m_model.index(row, 0),
                                         QItemSelectionModel::Select | QItemSelectionModel::Rows);
        m_view->selectionModel()->setCurrentIndex(m_model.index(row, 0),
                                                  QItemSelectionModel::NoUpdate);
    }
    return true;
}

bool LookupWindow::SelectFirst()
{
    m_view->clearSelection();
    if (m_model.rowCount() == 0)
        return false;
    m_view->selectRow(0);
    return true;
}

void LookupWindow::CopyRows() const
{
    QString text;
    for (const int row : PickedRows()) {
        QStringList cells;
        for (int c = 0; c < m_model.columnCount(); ++c)
            if (!m_view->isColumnHidden(c))
                cells << m_model.Cell(row, c);
        text += cells.join(QLatin1Char('\t')) + QLatin1Char('\n');
    }
    QApplication::clipboard()->setText(text);
}

} // namespace halvex::host
