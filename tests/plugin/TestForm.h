#pragma once

#include "forms/base/BaseGene.h"

namespace plugintest {

// A condition form for the controller's tests. It belongs to the program its
// component name says, names the report server object so that InitParams can
// open it, and takes a host command's conditions [job submitted, job result]
// as the outcome of a job; conditions ["raise"] make it raise.
class TfrmCtrlTest : public qv::TfrmBaseGene
{
    Q_OBJECT

public:
    static constexpr const char* kVersionStamp = "990101-0.00.07";

    TfrmCtrlTest(qv::TComponent* owner, const QString& name);
    ~TfrmCtrlTest() override;

    bool ApplyHostConditions(const qv::Variant& conditions) override;
    void ConfigureConnection(qv::TSocketConnection& connection) override;
};

} // namespace plugintest
