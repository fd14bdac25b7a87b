/*
 * Names the form and sets its version stamp, turns a host command's conditions into the job
 * outcome (or a thrown error for "raise"), and names the report server object on its connection.
 */
#include "tests/plugin/TestForm.h"

#include <stdexcept>

namespace plugintest {

TfrmCtrlTest::TfrmCtrlTest(qv::TComponent* owner, const QString& name) : TfrmBaseGene(owner)
{
    SetName(name);
    VersionStamp = kVersionStamp;
}

TfrmCtrlTest::~TfrmCtrlTest() = default;

bool TfrmCtrlTest::ApplyHostConditions(const qv::Variant& conditions)
{
    if (conditions[0].ToString() == "raise")
        throw std::runtime_error("raised by the test form");
    JobSubmitted = conditions[0].ToInt();
    JobResult = conditions[1];
    // Not accepted: the host command does not go on to press OK.
    return false;
}

void TfrmCtrlTest::ConfigureConnection(qv::TSocketConnection& connection)
{
    // The base setup runs first, so the server name set next wins over any the base sets.
    TfrmBaseGene::ConfigureConnection(connection);
    connection.ServerName = "ReportCounterS.dmReportCounter";
}

} // namespace plugintest
