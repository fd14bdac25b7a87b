/*
 * Builds the lookup's SQL once and runs it again on each SetFilter, binding the query's
 * parameters, the data limit and the filter text. Rows are kept row by row in one flat vector of
 * cells, read kBatch at a time: SetFilter reads the first batch and fetchMore appends the next one
 * as the view scrolls. A null statement marks that no more rows will come.
 */
#include "host/LookupModel.h"

namespace halvex::host {

LookupModel::LookupModel(const ErpStore& db, const LookupQuery& query,
                         std::vector<std::string> params, DataLimit limit, Language language,
                         QObject* parent)
    : QAbstractTableModel(parent), m_db(db), m_query(query), m_params(std::move(params)),
      m_limit(std::move(limit)), m_language(language), m_columns(int(query.Columns.size()))
{
    // SELECT key, ... FROM ... WHERE (the query's own condition) AND
    // (the data limit) AND (the filter, ?F and ?G) ORDER BY key
    std::string select;
    for (const LookupColumn& column : query.Columns)
        select += (select.empty() ? "" : ", ") + std::string(column.Expr);
    m_sql = "SELECT " + select + " FROM " + query.From + " WHERE (" + query.Where + ")";
    // A damaged limit shows nothing, as CheckValue accepts nothing under it.
    if (*query.LimitColumn && m_limit.Unreadable)
        m_sql += " AND 1 = 0";
    else if (*query.LimitColumn && !m_limit.Categories.empty()) {
        // Each limit category gets its own parameter from ?100 upward, clear of the query's own
        // ?1.. and of ?98 and ?99. Three categories give "IN (?100, ?101, ?102)".
        m_sql += " AND " + std::string(query.LimitColumn) + " IN (";
        for (std::size_t i = 0; i < m_limit.Categories.size(); ++i)
            m_sql += (i ? ", ?" : "?") + std::to_string(100 + i);
        m_sql += ")";
    }
    // An empty filter (?98) lets every row through. Otherwise the key column must match the prefix
    // pattern in ?99, with backslash as its escape character, or the second column must contain
    // the text.
    m_sql += " AND (?98 = '' OR " + std::string(query.Columns[0].Expr) + " LIKE ?99 ESCAPE '\\'";
    if (query.Columns.size() > 1)
        m_sql += " OR " + std::string(query.Columns[1].Expr) + " LIKE '%' || ?98 || '%'";
    m_sql += ") ORDER BY " + std::string(query.Columns[0].Expr);
    // The constructor runs the query once with no filter, so it can raise what SetFilter raises.
    SetFilter(QString());
}

LookupModel::~LookupModel() = default;

void LookupModel::SetFilter(const QString& text)
{
    // The reset is begun before any state changes and ended on the error path too, so begin and
    // end stay paired even when the exception is rethrown.
    beginResetModel();
    m_filter = text;
    m_rows = 0;
    m_cells.clear();
    m_readError.clear();
    try {
        // Too few parameters is reported as an error before any statement is prepared.
        if (m_params.size() < std::size_t(m_query.ParamCount))
            throw ESqliteError("the lookup " + std::string(m_query.Number) + " on table " +
                               m_query.Table + " expects " + std::to_string(m_query.ParamCount) +
                               " parameter(s)");
        auto statement = std::make_unique<ErpStatement>(m_db, m_sql);
        for (int i = 0; i < m_query.ParamCount; ++i) {
            const std::string& param = m_params[std::size_t(i)];
            statement->Bind(i + 1, m_query.PrefixParam ? PrefixPattern(param) : param);
        }
        for (std::size_t i = 0; i < m_limit.Categories.size(); ++i)
            statement->Bind(int(100 + i), m_limit.Categories[i]);
        const std::string filter = text.toStdString();
        statement->Bind(98, filter);
        statement->Bind(99, PrefixPattern(filter));
        m_statement = std::move(statement);
        // Only the first batch is read here; the rest waits for fetchMore.
        m_rows = ReadBatch(kBatch, m_cells);
    } catch (...) {
        m_statement.reset();
        endResetModel();
        throw;
    }
    endResetModel();
}

int LookupModel::ReadBatch(int count, std::vector<QString>& cells)
{
    int read = 0;
    // Stops after count rows or once the statement is gone. A failed step leaves more false, so it
    // ends reading just as the last row does, with the reason kept in m_readError.
    for (; m_statement && read < count; ++read) {
        bool more = false;
        try {
            more = m_statement->Step();
        } catch (const std::exception& e) {
            // The view reads on from Qt's event loop, where nothing may be
            // raised: the rows read so far stay, the reason is kept.
            m_readError = QString::fromUtf8(e.what());
        }
        if (!more) {
            m_statement.reset();
            break;
        }
        for (int c = 0; c < m_columns; ++c)
            cells.push_back(QString::fromStdString(m_statement->Text(c)));
    }
    return read;
}

// A flat table: no index has children.
int LookupModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

int LookupModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_columns;
}

QVariant LookupModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::ToolTipRole))
        return {};
    return Cell(index.row(), index.column());
}

QVariant LookupModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Vertical)
        return section + 1;
    return m_query.Columns[std::size_t(section)].Caption.Q(m_language);
}

bool LookupModel::canFetchMore(const QModelIndex& parent) const
{
    // More rows can come only while the statement is still open.
    return !parent.isValid() && m_statement != nullptr;
}

void LookupModel::fetchMore(const QModelIndex& parent)
{
    if (parent.isValid() || !m_statement)
        return;
    // The rows are read aside and added between the announcements, as the
    // model's contract asks.
    std::vector<QString> cells;
    const int read = ReadBatch(kBatch, cells);
    // A batch of zero rows (the query ended) announces nothing, since an insert of no rows has no
    // valid range.
    if (read == 0)
        return;
    // For example, with 256 rows held and 256 read, rows 256 to 511 are announced.
    beginInsertRows({}, m_rows, m_rows + read - 1);
    m_cells.insert(m_cells.end(), std::make_move_iterator(cells.begin()),
                   std::make_move_iterator(cells.end()));
    m_rows += read;
    endInsertRows();
}

int LookupModel::FindKey(const QString& key)
{
    // Scans the rows in order, fetching further batches as needed, so a missing key reads the
    // whole query. Column 0 is compared exactly, case included.
    for (int row = 0;; ++row) {
        if (row == m_rows) {
            if (!m_statement)
                return -1;
            fetchMore({});
            if (row == m_rows)
                return -1;
        }
        if (Cell(row, 0) == key)
            return row;
    }
}

// Each cell becomes a string Variant, including the columns the window hides.
qv::Variant LookupModel::RowValue(int row) const
{
    std::vector<qv::Variant> values;
    values.reserve(std::size_t(m_columns));
    for (int c = 0; c < m_columns; ++c)
        values.emplace_back(Cell(row, c).toStdString());
    return qv::Variant::ArrayOf(std::move(values));
}

} // namespace halvex::host
