#pragma once

#include "controls/QvEdit.h"
#include "platform/vcl/DataSource.h"

#include <QPointer>

namespace qv {

// The data-aware edit with its own label; it names the data source and the
// field it shows.
class TQvDBEdit : public TQvEdit
{
    Q_OBJECT
    Q_PROPERTY(qv::TDataSource* DataSource READ DataSource WRITE SetDataSource)
    Q_PROPERTY(QString DataField READ DataField WRITE SetDataField)

public:
    explicit TQvDBEdit(TComponent* owner) : TQvEdit(owner) {}
    TDataSource* DataSource() const { return m_dataSource; }
    void SetDataSource(TDataSource* source) { m_dataSource = source; }
    QString DataField() const { return m_dataField; }
    void SetDataField(const QString& field) { m_dataField = field; }

private:
    QPointer<TDataSource> m_dataSource;
    QString m_dataField;
};

} // namespace qv
