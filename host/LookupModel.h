#pragma once

#include "host/ErpStore.h"
#include "host/Language.h"
#include "host/NumberedQueries.h"
#include "host/Sqlite.h"

#include <QAbstractTableModel>

#include <memory>

namespace halvex::host {

// The rows of a lookup query as a table model, read from SQLite as the view
// asks for them: a new filter runs the query again and reads the first batch
// only, scrolling reads the next ones. So a lookup over a hundred thousand
// items opens and filters as fast as its first screen of rows.
//
// The filter keeps the rows whose key (first column) starts with the text or
// whose second column contains it, letter case aside; the key index serves
// the first part.
class LookupModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    static constexpr int kBatch = 256;

    LookupModel(const ErpStore& db, const LookupQuery& query, std::vector<std::string> params,
                DataLimit limit, Language language, QObject* parent = nullptr);
    ~LookupModel() override;

    const LookupQuery& Query() const { return m_query; }
    // The query run for a filter; its parameters: ?1.. the query's own, ?98
    // the filter text, ?99 its prefix pattern, ?100.. the data limit.
    const std::string& Sql() const { return m_sql; }
    QString Filter() const { return m_filter; }
    // Runs the query again with the filter; raises ESqliteError.
    void SetFilter(const QString& text);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

    // Whether every row of the query has been read.
    bool AllRead() const { return !m_statement; }
    // Why reading stopped before the end, empty when it did not.
    QString ReadError() const { return m_readError; }
    // The row of that key, reading on until it is found; -1 when none.
    int FindKey(const QString& key);
    QString Cell(int row, int column) const
    {
        return m_cells[std::size_t(row * m_columns + column)];
    }
    // The row as the lookup answers it: an array 0..n-1 of its texts.
    qv::Variant RowValue(int row) const;

private:
    // Steps on over at most count rows, their cells into cells; the number read.
    int ReadBatch(int count, std::vector<QString>& cells);

    const ErpStore& m_db;
    const LookupQuery& m_query;
    std::vector<std::string> m_params;
    DataLimit m_limit;
    Language m_language;
    QString m_filter;
    std::string m_sql;
    std::unique_ptr<ErpStatement> m_statement; // null once every row is read
    int m_columns;
    int m_rows = 0;
    std::vector<QString> m_cells;
    QString m_readError;
};

} // namespace halvex::host
