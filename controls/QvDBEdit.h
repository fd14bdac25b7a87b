#pragma once

#include "controls/QvEdit.h"

namespace qv {

// The data-aware edit with its own label; it names the data field it shows.
class TQvDBEdit : public TQvEdit
{
    Q_OBJECT
    Q_PROPERTY(QString DataField READ DataField WRITE SetDataField)

public:
    explicit TQvDBEdit(TComponent* owner) : TQvEdit(owner) {}
    QString DataField() const { return m_dataField; }
    void SetDataField(const QString& field) { m_dataField = field; }

private:
    QString m_dataField;
};

} // namespace qv
