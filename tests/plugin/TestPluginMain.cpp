// The library main of the test plug-in: registers the test form, named for
// the program INSP12 this library's file name gives.
#include "plugin/DLLRPCtrller.h"
#include "tests/plugin/TestForm.h"

namespace {

qv::TfrmBaseGene* CreateTestForm()
{
    return qv::CreateForm<plugintest::TfrmCtrlTest>(nullptr, QStringLiteral("frmInsTest"));
}

__attribute__((constructor)) void LibraryLoaded()
{
    qv::frmBaseGeneClass = &CreateTestForm;
}

} // namespace
