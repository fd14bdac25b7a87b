// The controller as a host drives it, with the plug-in's units linked into
// the test program and a small test form.
#include "plugin/DLLFunc.h"
#include "plugin/DLLRPCtrller.h"
#include "tests/plugin/PluginTestSetup.h"
#include "tests/plugin/TestForm.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <unistd.h>

using namespace qv;
using plugintest::TfrmCtrlTest;

namespace {

// What the form's own handlers and the controller's events did, in order.
std::vector<std::string> g_trail;

// The test's form class. The program code comes from the file that holds the
// controller, here the test program plugin_controller_test: code "PLUGIN...",
// so the form is named frmPlu... to belong to it. The form's own show, hide
// and destroy handlers leave their mark in the trail.
TfrmBaseGene* CreateTestForm()
{
    // Created with no owner under a name that starts frmPlu, the prefix the comment above ties to
    // the program code.
    auto* form = CreateForm<TfrmCtrlTest>(nullptr, QStringLiteral("frmPluTest"));
    // mark wraps the form's existing handler: that handler runs first and the trail entry follows,
    // so the form's own behaviour is kept.
    const auto mark = [](TNotifyEvent own, std::string what) {
        return [own = std::move(own), what = std::move(what)](TObject* sender) {
            if (own)
                own(sender);
            g_trail.push_back(what);
        };
    };
    form->OnShow = mark(form->OnShow, "form shown");
    form->OnHide = mark(form->OnHide, "form hidden");
    form->OnDestroy = mark(form->OnDestroy, "form destroyed");
    return form;
}

class Controller : public ::testing::Test
{
protected:
    // Each test clears the shared trail, registers CreateTestForm as the form factory and records
    // every controller event in the trail as its decimal code.
    Controller()
    {
        g_trail.clear();
        frmBaseGeneClass = &CreateTestForm;
        controller.reset(GetController());
        controller->Manager = host.ManagerVariant();
        controller->OnEvent = [](int code, TDLLBaseController*) {
            g_trail.push_back(std::to_string(code));
        };
    }
    // Tears down in the reverse of the constructor's order: the controller is freed first, then
    // the factory is cleared.
    ~Controller() override
    {
        controller.reset();
        frmBaseGeneClass = nullptr;
    }

    // GetController gives a TDLLRPCtrller, as the GetController test checks, so the cast reaches
    // its Form.
    TDLLRPCtrller& rp() { return static_cast<TDLLRPCtrller&>(*controller); }

    // Members are built in declaration order, so these exist before the constructor body gets the
    // controller.
    plugintest::FormSurroundings surroundings;
    plugintest::LocalReportServer server;
    testhost::FakeHost host;
    std::unique_ptr<TDLLBaseController> controller;
};

using Trail = std::vector<std::string>;

} // namespace

TEST(GetController, RaisesWithoutAControllerClassAndOtherwiseGivesANewControllerEachCall)
{
    // The registered class is saved and restored so that later calls still get controllers.
    const TDLLControllerClass registered = DLLControllerClass;
    ASSERT_NE(registered, nullptr);
    DLLControllerClass = nullptr;
    try {
        // delete keeps any controller that is returned from leaking before ADD_FAILURE reports
        // that no exception came.
        delete GetController();
        ADD_FAILURE() << "no exception";
    } catch (const EDLLInternalError& error) {
        EXPECT_STREQ(error.what(),
                     "QVR DLL Internal Error :\rNot Assign \"DLLControllerClass\" varible");
    }
    DLLControllerClass = registered;

    std::unique_ptr<TDLLBaseController> first(GetController());
    std::unique_ptr<TDLLBaseController> second(GetController());
    EXPECT_NE(first.get(), second.get());
    EXPECT_NE(dynamic_cast<TDLLRPCtrller*>(first.get()), nullptr);
    EXPECT_TRUE(first->IsEmpty());
    EXPECT_EQ(first->ResultCode, 0);
    EXPECT_TRUE(first->ResultValue.IsEmpty());
}

TEST_F(Controller, WithoutAFormAnswersForTheMissingFormAndFiresNothing)
{
    // The command is well formed, so the -1 results below come from the missing form, not from the
    // command's shape.
    const Variant command = Variant::ArrayOf({0, Variant::ArrayOf({true, Variant()})});
    Variant out = "untouched";
    QString version = "untouched";

    EXPECT_TRUE(controller->IsEmpty());
    EXPECT_EQ(controller->GetInfo(out), -1);
    EXPECT_EQ(out, Variant("untouched"));
    controller->GetVersion(version);
    EXPECT_EQ(version, "untouched");
    // With no form, ShowModal still writes 2 into out.
    controller->ShowModal(out);
    EXPECT_EQ(out, Variant(2));
    EXPECT_FALSE(controller->GetVisible());
    EXPECT_EQ(controller->GetHandle(), 0u);
    EXPECT_EQ(controller->Execute(command), -1);
    EXPECT_EQ(controller->Notify(5, command), -1);
    controller->SetVisible(true);
    controller->FreeForm();
    EXPECT_TRUE(g_trail.empty());
}

TEST_F(Controller, InitializeWithoutAFormClassRaisesAndCreatesNothing)
{
    // Clearing the factory that the fixture set makes Initialize throw before any form or event
    // exists.
    frmBaseGeneClass = nullptr;
    try {
        controller->Initialize(plugintest::HostParams());
        ADD_FAILURE() << "no exception";
    } catch (const EDLLInternalError& error) {
        EXPECT_STREQ(error.what(),
                     "QVR DLL Internal Error :\rNot Assign \"frmBaseGeneClass\" varible");
    }
    EXPECT_TRUE(controller->IsEmpty());
    EXPECT_TRUE(g_trail.empty());
}

TEST_F(Controller, ReportsTheFormsLifeAfterTheFormsOwnHandlersAndKeepsItsOutcome)
{
    // The program code comes from the file holding the controller.
    char self[4096] = {};
    // readlink writes no terminator, so the buffer is zeroed and one byte is kept free.
    ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
    const std::string programCode = TfrmBaseGene::ProgramCodeOf(self).toUpper().toStdString();
    // The fake host learns the program under that code, and GetInfo later returns the name given
    // here.
    host.Programs[programCode] = Variant::ArrayOf({"Controller test", "", "", "", "N"});

    ASSERT_EQ(controller->Initialize(plugintest::HostParams()), 0);
    // Initialize fires one controller event straight away, before the form is shown.
    EXPECT_EQ(g_trail, Trail({"256"}));
    ASSERT_FALSE(controller->IsEmpty());
    EXPECT_FALSE(controller->GetVisible());
    EXPECT_EQ(rp().Form->ModuleFileName.toStdString(), self);
    EXPECT_EQ(rp().Form->Manager, controller->Manager);

    Variant info;
    ASSERT_EQ(controller->GetInfo(info), 0);
    EXPECT_EQ(info, Variant::ArrayOf({"U01", "C01", programCode, "Controller test"}));
    QString version;
    controller->GetVersion(version);
    EXPECT_EQ(version, TfrmCtrlTest::kVersionStamp);

    controller->SetVisible(true);
    EXPECT_TRUE(controller->GetVisible());
    EXPECT_NE(controller->GetHandle(), 0u);
    controller->SetVisible(false);
    EXPECT_FALSE(controller->GetVisible());

    // These form fields are the outcome that FreeForm copies into ResultCode and ResultValue.
    rp().Form->JobSubmitted = 1;
    rp().Form->JobResult = "J0001";
    controller->FreeForm();

    // Each controller code comes after the matching mark from the form's own handler: shown,
    // hidden, destroyed.
    EXPECT_EQ(g_trail,
              Trail({"256", "form shown", "272", "form hidden", "288", "form destroyed", "304"}));
    EXPECT_TRUE(controller->IsEmpty());
    EXPECT_EQ(controller->ResultCode, 1);
    EXPECT_EQ(controller->ResultValue, Variant("J0001"));
    Variant out = "untouched";
    EXPECT_EQ(controller->GetInfo(out), -1);
    EXPECT_EQ(out, Variant("untouched"));

    // A new Initialize makes a fresh form, hooked again.
    ASSERT_EQ(controller->Initialize(plugintest::HostParams()), 0);
    controller->SetVisible(true);
    // The fresh form's show again ends with the controller's code, so the second form is hooked
    // too.
    EXPECT_EQ(g_trail.back(), "272");
}

TEST_F(Controller, ASecondInitializeFailsAndLeavesTheHooksChainedOnce)
{
    ASSERT_EQ(controller->Initialize(plugintest::HostParams()), 0);
    // A second Initialize on a live form returns -1; the trail below holds a single "form shown"
    // mark and one code, so the hooks were not chained twice.
    EXPECT_EQ(controller->Initialize(plugintest::HostParams()), -1);
    controller->SetVisible(true);
    EXPECT_EQ(g_trail, Trail({"256", "form shown", "272"}));
}

TEST_F(Controller, AFormThatClosesItselfIsForgotten)
{
    ASSERT_EQ(controller->Initialize(plugintest::HostParams()), 0);
    controller->SetVisible(true);
    // The form closes itself; the controller notices only as events are processed, hence the
    // polling wait.
    rp().Form->Close();
    ASSERT_TRUE(plugintest::ProcessEventsUntil([&] { return controller->IsEmpty(); }));
    EXPECT_EQ(g_trail,
              Trail({"256", "form shown", "272", "form hidden", "288", "form destroyed", "304"}));
    // No job was submitted, so the result code stays 0.
    EXPECT_EQ(controller->ResultCode, 0);
}

TEST_F(Controller, AFormThatCannotOpenItsServerSaysSoAndClosesItself)
{
    // With the server's class unregistered, Initialize returns -1 after a dialog whose text
    // carries the expected error code.
    qv::UnregisterOleClass(plugintest::LocalReportServer::kProgId);
    EXPECT_EQ(controller->Initialize(plugintest::HostParams()), -1);
    ASSERT_FALSE(surroundings.dialogs->Shown().empty());
    EXPECT_TRUE(surroundings.dialogs->Shown().back().Message.Text.contains("E;000006"))
        << surroundings.dialogs->Shown().back().Message.Text.toStdString();
    ASSERT_TRUE(plugintest::ProcessEventsUntil([&] { return controller->IsEmpty(); }));
    EXPECT_EQ(g_trail.back(), "304");
}

TEST_F(Controller, HostCommandsReachTheFormAndNothingRaisedReachesTheHost)
{
    ASSERT_EQ(controller->Initialize(plugintest::HostParams()), 0);
    // Builds a host command: 0, then an array of false and the conditions.
    const auto command = [](Variant conditions) {
        return Variant::ArrayOf({0, Variant::ArrayOf({false, std::move(conditions)})});
    };
    const Variant job = command(Variant::ArrayOf({1, "J0001"}));
    const Variant raising = command(Variant::ArrayOf({"raise"}));

    struct Case
    {
        const char* name;
        std::function<std::int32_t()> call;
        std::int32_t result;
        Variant hostCommand; // what the form received, Null for nothing
    };
    // Execute passes element 1 of its array; Notify passes its argument whole only for kinds 5 and
    // 9. Null, non-arrays, short arrays and other kinds return -1 and reach no form. For the
    // raising cases, the form still recorded the command while the call returned -1, so what it
    // raised stayed inside the controller.
    const Case cases[] = {
        {"Execute unwraps one level",
         [&] {
             return controller->Execute(Variant::ArrayOf({"x", job}));
         },
         0, job},
        {"Notify 5 passes it whole", [&] { return controller->Notify(5, job); }, 0, job},
        {"Notify 9 passes it whole", [&] { return controller->Notify(9, job); }, 0, job},
        {"Notify of another kind", [&] { return controller->Notify(4, job); }, -1, Variant::Null()},
        {"Execute with Null", [&] { return controller->Execute(Variant::Null()); }, -1,
         Variant::Null()},
        {"Execute with a non-array", [&] { return controller->Execute("text"); }, -1,
         Variant::Null()},
        {"Execute without element 1", [&] { return controller->Execute(Variant::ArrayOf({job})); },
         -1, Variant::Null()},
        {"Execute into a raising form",
         [&] {
             return controller->Execute(Variant::ArrayOf({0, raising}));
         },
         -1, raising},
        {"Notify into a raising form", [&] { return controller->Notify(9, raising); }, -1, raising},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Reset before each case so that a command left from the previous case cannot satisfy this
        // check.
        rp().Form->HostCommand = Variant::Null();
        EXPECT_EQ(c.call(), c.result);
        EXPECT_EQ(rp().Form->HostCommand, c.hostCommand);
    }
    EXPECT_EQ(rp().Form->JobResult, Variant("J0001"));
}

TEST_F(Controller, ShowingRestoresAMinimisedFormAndModalRunsAnswerTheModalResult)
{
    ASSERT_EQ(controller->Initialize(plugintest::HostParams()), 0);
    controller->SetVisible(true);
    rp().Form->SetWindowState(wsMinimized);
    ASSERT_EQ(rp().Form->WindowState(), wsMinimized);
    // Showing a minimised form again brings it back to the normal state.
    controller->SetVisible(true);
    EXPECT_EQ(rp().Form->WindowState(), wsNormal);
    EXPECT_TRUE(controller->GetVisible());

    controller->SetVisible(false);
    // The fake dialog layer answers the modal run with mrOk, which ShowModal reports as 1.
    surroundings.dialogs->AnswerModal([](TForm&) { return mrOk; });
    Variant out;
    controller->ShowModal(out);
    EXPECT_EQ(out, Variant(1));
}

TEST_F(Controller, FreeingTheControllerFreesItsFormAndTheHostMayFreeItOnDestroy)
{
    ASSERT_EQ(controller->Initialize(plugintest::HostParams()), 0);
    // QPointer turns null once the form is deleted, so it shows whether freeing the controller
    // freed the form.
    QPointer<TfrmBaseGene> form = rp().Form.data();
    controller.reset();
    EXPECT_TRUE(form.isNull());
    EXPECT_EQ(g_trail.back(), "304");

    // A host that frees the controller when told the form is going away.
    controller.reset(GetController());
    controller->Manager = host.ManagerVariant();
    // The host frees the controller from inside its own form-destroyed event; the test waits for
    // the form to vanish and then finds the pointer reset.
    controller->OnEvent = [this](int code, TDLLBaseController*) {
        if (code == kEventFormDestroyed)
            controller.reset();
    };
    ASSERT_EQ(controller->Initialize(plugintest::HostParams()), 0);
    form = rp().Form.data();
    form->Close();
    ASSERT_TRUE(plugintest::ProcessEventsUntil([&] { return form.isNull(); }));
    EXPECT_EQ(controller, nullptr);
}
