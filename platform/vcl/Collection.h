#pragma once

#include "platform/vcl/VclExport.h"

#include <QObject>

namespace qv {

// An item of a collection: a plain object whose published properties are
// set by name like a component's.
class QV_VCL_EXPORT TCollectionItem : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
};

// An indexed list of items owned by a component (status panels, ...); what
// language files and other by-name writers reach as Items_n.
class QV_VCL_EXPORT TCollection : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int Count READ Count)

public:
    using QObject::QObject;

    virtual int Count() const = 0;
    // The item at index, or nullptr outside 0..Count-1.
    virtual TCollectionItem* Item(int index) const = 0;
};

} // namespace qv
