// The product INSP12C.so loaded by path, as the host shell loads it, with the
// host's Manager doubled and the real report server created in this process:
// the inspection form is created, filled through its widgets as a user fills
// it, and submits its job. The host reaches the form's controls by name and
// through the widget layer only, as a scripted host does.
#include "platform/vcl/BitBtn.h"
#include "platform/vcl/MaskEdit.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/SpeedButton.h"
#include "platform/vcl/TypInfo.h"
#include "plugin/DLLFunc.h"
#include "server/SqliteReportStore.h"
#include "tests/plugin/PluginTestSetup.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>
#include <QWidget>

#include <memory>
#include <optional>

#include <dlfcn.h>

namespace {

using qv::Variant;

// A client whose server is 127.0.0.1, a server configuration with its
// database, and a class registry naming the report server library.
struct Installation
{
    Installation()
    {
        dir.Write("registry.ini", "[HKEY_LOCAL_MACHINE\\Software\\QVR\\Halvex]\nClientPath=" +
                                      dir.Path() + "\nServerPath=" + dir.Path() + "\n");
        dir.Write("HalvexC.ini", "[Server Information]\nComputerName=127.0.0.1\nServerPort=211\n");
        registry.emplace("HALVEX_REGISTRY", (dir / "registry.ini").c_str());
        serverIni.emplace(
            "HALVEX_SERVER_INI",
            dir.Write("ReportServer.ini", "[ReportServer]\nDatabase=" + (dir / "reports.db") + "\n")
                .c_str());
        classes.emplace("HALVEX_CLASSES",
                        dir.Write("classes.ini", "[ReportCounterS.dmReportCounter]\nLibrary=" +
                                                     std::string(REPORTCOUNTERS_PATH) + "\n")
                            .c_str());
    }

    qvtest::TempFolder dir;
    std::optional<qvtest::ScopedEnv> registry, serverIni, classes;
};

class ProductPlugin : public ::testing::Test
{
protected:
    ProductPlugin() : m_handle(dlopen(HALVEX_PRODUCT_PLUGIN, RTLD_NOW | RTLD_LOCAL))
    {
        if (!m_handle)
            ADD_FAILURE() << dlerror();
        host.SysInfo = {{"Sys001", "1"}, {"Sys002", "/"}};
        const auto getController =
            m_handle ? reinterpret_cast<GetControllerFunc>(dlsym(m_handle, "GetController"))
                     : nullptr;
        if (getController)
            controller.reset(getController());
    }
    ~ProductPlugin() override
    {
        controller.reset();
        plugintest::ProcessEventsUntil([] { return false; });
        if (m_handle)
            dlclose(m_handle);
    }

    // The form's component of that name, reached through the form's window.
    qv::TComponent* Component(const char* name) const
    {
        auto* form = qv::TControl::FromWidget(QWidget::find(WId(controller->GetHandle())));
        return form ? form->FindComponent(QString::fromLatin1(name)) : nullptr;
    }

    // The owned components of a panel of the kind T, in creation order.
    template <typename T> static std::vector<T*> Parts(qv::TComponent* panel)
    {
        std::vector<T*> parts;
        for (qv::TComponent* component : panel->ComponentList())
            if (auto* part = qobject_cast<T*>(component))
                parts.push_back(part);
        return parts;
    }

    Variant StoredRequest(const std::string& jobId)
    {
        halvex::server::SqliteReportStore store({(install.dir / "reports.db")});
        const auto job = store.FindJob(jobId);
        return job ? Variant::FromJson(job->RequestJson) : Variant();
    }

    Installation install;
    qvtest::ScopedEnv acp{"HALVEX_ACP", "936"};
    std::shared_ptr<qv::ScriptedDialogService> dialogs =
        std::make_shared<qv::ScriptedDialogService>();
    qv::ScopedDialogService scopedDialogs{dialogs};
    testhost::FakeHost host;
    std::unique_ptr<qv::TDLLBaseController> controller;

private:
    void* m_handle;
};

// The request with its two moments (elements 7 and 11) taken out.
std::string WithoutMoments(Variant request)
{
    Variant env = request[0];
    env[7] = Variant();
    env[11] = Variant();
    request[0] = env;
    return request.ToJson();
}

Variant Request(const Variant& sp01, const Variant& sp02, const Variant& sp03)
{
    auto pair = [](const char* caption, const char* name) {
        return Variant::ArrayOf({caption, name});
    };
    auto group = [](const char* everyPage) {
        return Variant::ArrayOf({everyPage, false, "", "", "", ""});
    };
    return Variant::ArrayOf(
        {Variant::ArrayOf({"INSP12", 14, 7, "C01", "U01", "DB01", Variant(), "INSP12S.Class1", "R",
                           0, Variant(), "", 1, ""},
                          1),
         Variant::ArrayOf({pair("选择品管类别", "sp01"), pair("选择品号", "sp02"),
                           pair("选择检验编号", "sp03"), pair("签核", "grpSignIn"),
                           pair("页脚", "grpNote"), pair("日期类型", "cboDateType"),
                           pair("制表日期", "edPrintDate")},
                          1),
         Variant::ArrayOf({sp01, sp02, sp03, group("每页打印签核"), group("每页打印页脚"),
                           Variant::ArrayOf({1, "公历 YYYYMMDD"}), ""},
                          1)});
}

TEST_F(ProductPlugin, CreatesTheInspectionFormAndSubmitsItsJob)
{
    ASSERT_NE(controller, nullptr);
    controller->Manager = host.ManagerVariant();
    ASSERT_EQ(controller->Initialize(plugintest::HostParams()), 0);
    QString version;
    controller->GetVersion(version);
    EXPECT_EQ(version, "880827-0.00.01");
    controller->SetVisible(true);
    ASSERT_NE(Component("sp01"), nullptr);
    EXPECT_EQ(qv::TControl::FromWidget(QWidget::find(WId(controller->GetHandle())))->Name(),
              "frmInsp12");

    // Nothing entered: the panels send their empty values.
    auto* ok = qobject_cast<qv::TBitBtn*>(Component("btnOk"));
    ASSERT_NE(ok, nullptr);
    ok->Click();
    ASSERT_TRUE(plugintest::ProcessEventsUntil([&] { return controller->IsEmpty(); }))
        << "OK closes the form after a successful submission";
    ASSERT_EQ(controller->ResultCode, 1);
    const Variant empty = Variant::ArrayOf({"\x04", "", ""});
    EXPECT_EQ(WithoutMoments(StoredRequest(controller->ResultValue.ToString())),
              Request(Variant::ArrayOf({"\x05"}), empty, empty).ToJson());

    // sp01 as a range typed by the user, sp02 as a list of two rows chosen in
    // its lookup.
    ASSERT_EQ(controller->Initialize(plugintest::HostParams()), 0);
    controller->SetVisible(true);
    qv::TComponent* sp01 = Component("sp01");
    qv::TComponent* sp02 = Component("sp02");
    qv::SetPropValue(sp01, "UserChoice", "True");
    qv::SetPropValue(sp02, "UserChoice", "False");
    const std::vector<qv::TMaskEdit*> range = Parts<qv::TMaskEdit>(sp01);
    ASSERT_EQ(range.size(), 2u);
    for (auto [box, typed] : {std::pair{range[0], "QC1"}, std::pair{range[1], "QC9999"}}) {
        box->SetFocus();
        QTest::keyClicks(box->Widget(), typed);
    }
    QTest::keyClick(range[1]->Widget(), Qt::Key_0);
    EXPECT_EQ(range[1]->GetText(), "QC9999") << "a seventh character is refused";

    host.Lookup->Returns("F2GetData", Variant::ArrayOf({Variant::ArrayOf({"A01", "Bolt", "M6"}),
                                                        Variant::ArrayOf({"A02", "Nut", "M8"})}));
    const std::vector<qv::TSpeedButton*> buttons = Parts<qv::TSpeedButton>(sp02);
    ASSERT_GE(buttons.size(), 3u);
    buttons[2]->Click(); // the list's F2 button
    ASSERT_EQ(host.Lookup->CountOf("F2GetData"), 1);
    const Variant lookup = host.Lookup->CallsTo("F2GetData")[0].Args[0];
    EXPECT_EQ(lookup[0].ToString(), "INVMB");
    EXPECT_TRUE(lookup[3].ToBool()) << "the list takes several rows";

    qobject_cast<qv::TBitBtn*>(Component("btnOk"))->Click();
    ASSERT_TRUE(plugintest::ProcessEventsUntil([&] { return controller->IsEmpty(); }));
    ASSERT_EQ(controller->ResultCode, 1)
        << (dialogs->Shown().empty() ? "" : dialogs->Shown().back().Message.Text.toStdString());
    EXPECT_EQ(WithoutMoments(StoredRequest(controller->ResultValue.ToString())),
              Request(Variant::ArrayOf({"\x04", "QC1", "QC9999"}),
                      Variant::ArrayOf({"\x05", Variant::ArrayOf({"A01", "Bolt", "M6"}),
                                        Variant::ArrayOf({"A02", "Nut", "M8"})}),
                      empty)
                  .ToJson());
}

// What the host reads after the form is gone: a plain Cancel is a form
// closed without a job; Cancel after an OK that kept the form open still
// reports the job the server holds.
TEST_F(ProductPlugin, CancelReportsTheJobAnOkThatStayedOpenSubmitted)
{
    ASSERT_NE(controller, nullptr);
    controller->Manager = host.ManagerVariant();
    ASSERT_EQ(controller->Initialize(plugintest::HostParams()), 0);
    controller->SetVisible(true);
    qobject_cast<qv::TBitBtn*>(Component("btnCancel"))->Click();
    ASSERT_TRUE(plugintest::ProcessEventsUntil([&] { return controller->IsEmpty(); }));
    EXPECT_EQ(controller->ResultCode, 2);
    EXPECT_TRUE(controller->ResultValue.IsEmpty());

    ASSERT_EQ(controller->Initialize(plugintest::HostParams()), 0);
    controller->SetVisible(true);
    auto* stay = qobject_cast<qv::TMenuItem*>(Component("miOKNoExit"));
    if (!stay)
        GTEST_SKIP() << "this build has no OK menu";
    stay->Click();
    ASSERT_FALSE(controller->IsEmpty()) << "the form stays open";
    qobject_cast<qv::TBitBtn*>(Component("btnCancel"))->Click();
    ASSERT_TRUE(plugintest::ProcessEventsUntil([&] { return controller->IsEmpty(); }));
    EXPECT_EQ(controller->ResultCode, 1)
        << (dialogs->Shown().empty() ? "" : dialogs->Shown().back().Message.Text.toStdString());
    EXPECT_TRUE(StoredRequest(controller->ResultValue.ToString()).IsArray())
        << "the id the host reads names the stored job";
}

// The reduced 7.0 build lacks the hourly cycle, the completion notice, the web
// report and the extra OK buttons; the full build has them all.
TEST_F(ProductPlugin, HasTheControlsOfItsBuild)
{
#ifdef HALVEX_EXPECT_REDUCED
    const bool reduced = true;
#else
    const bool reduced = false;
#endif
    ASSERT_NE(controller, nullptr);
    controller->Manager = host.ManagerVariant();
    ASSERT_EQ(controller->Initialize(plugintest::HostParams()), 0);
    controller->SetVisible(true);
    for (const char* name :
         {"rbEveryHour", "pnEveryHour", "edEveryHour", "chkNotify", "btnNotify", "btnWebDesign",
          "btnSpd", "pmOKExit", "miOKExit", "miOKNoExit", "btnOK02"})
        EXPECT_EQ(Component(name) == nullptr, reduced) << name;
    EXPECT_NE(Component("btnQuery"), nullptr);
    EXPECT_NE(Component("rdoEveryMonth"), nullptr);
    controller->FreeForm();
}

} // namespace
