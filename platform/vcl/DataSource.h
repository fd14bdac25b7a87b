#pragma once

#include "platform/vcl/Component.h"

namespace qv {

class TClientDataSet;

// What data-aware controls are bound to: the dataset whose fields they show.
// The dataset is not owned; it must outlive the binding.
class QV_VCL_EXPORT TDataSource : public TComponent
{
    Q_OBJECT

public:
    explicit TDataSource(TComponent* owner) : TComponent(owner) {}

    TClientDataSet* DataSet() const { return m_dataSet; }
    void SetDataSet(TClientDataSet* dataSet) { m_dataSet = dataSet; }

private:
    TClientDataSet* m_dataSet = nullptr;
};

} // namespace qv
