// The library main of the host's test plug-in: registers the test form of
// the inspection report.
#include "plugin/DLLRPCtrller.h"
#include "tests/host/HostTestForm.h"

namespace {

qv::TfrmBaseGene* CreateForm()
{
    return qv::CreateForm<hosttest::TfrmInsp12>(nullptr);
}

__attribute__((constructor)) void LibraryLoaded()
{
    qv::frmBaseGeneClass = &CreateForm;
}

} // namespace
