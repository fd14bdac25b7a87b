// A host that loads report plug-ins by path, as the host shell does: it
// reaches the controller through the export GetController only, and shares
// nothing with the plug-in but the controller's header and the run-time
// libraries.
#include "platform/core/PlatformLog.h"
#include "plugin/DLLFunc.h"
#include "tests/plugin/PluginTestSetup.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include <dlfcn.h>

namespace {

using Codes = std::vector<int>;

// A plug-in loaded for the life of the object.
class LoadedPlugin
{
public:
    explicit LoadedPlugin(const char* path) : m_handle(dlopen(path, RTLD_NOW | RTLD_LOCAL))
    {
        if (!m_handle)
            ADD_FAILURE() << dlerror();
    }
    ~LoadedPlugin()
    {
        if (m_handle)
            dlclose(m_handle);
    }
    LoadedPlugin(const LoadedPlugin&) = delete;
    LoadedPlugin& operator=(const LoadedPlugin&) = delete;

    // A new controller; null when the library did not load or has no export.
    std::unique_ptr<qv::TDLLBaseController> NewController() const
    {
        if (!m_handle)
            return nullptr;
        const auto getController =
            reinterpret_cast<GetControllerFunc>(dlsym(m_handle, "GetController"));
        if (!getController)
            return nullptr;
        return std::unique_ptr<qv::TDLLBaseController>(getController());
    }

private:
    void* m_handle;
};

// [mode, [flag off, conditions]]: the test form takes the conditions
// [job submitted, job result] as its outcome.
qv::Variant JobCommand(int submitted, const char* result)
{
    return qv::Variant::ArrayOf(
        {0, qv::Variant::ArrayOf({false, qv::Variant::ArrayOf({submitted, result})})});
}

} // namespace

TEST(ReportPlugin, IsDrivenThroughItsExportFromInitializeToTheFormsEnd)
{
    plugintest::FormSurroundings surroundings;
    plugintest::LocalReportServer server;
    testhost::FakeHost host;
    host.Programs["INSP12"] = qv::Variant::ArrayOf({"Inspection records", "", "", "", "N"});
    const LoadedPlugin plugin(HALVEX_TEST_PLUGIN);
    const auto controller = plugin.NewController();
    ASSERT_NE(controller, nullptr);
    plugintest::EventLog events;
    controller->Manager = host.ManagerVariant();
    controller->OnEvent = events.Handler();

    ASSERT_EQ(controller->Initialize(plugintest::HostParams()), 0);
    EXPECT_EQ(events.codes, Codes({qv::kEventFormCreated}));
    // The form asked the host's Manager, and took its program code from the
    // plug-in's own file name.
    EXPECT_EQ(host.Manager->CountOf("ProductID"), 1);
    qv::Variant info;
    ASSERT_EQ(controller->GetInfo(info), 0);
    EXPECT_EQ(info, qv::Variant::ArrayOf({"U01", "C01", "INSP12", "Inspection records"}));
    QString version;
    controller->GetVersion(version);
    EXPECT_EQ(version, "990101-0.00.07");

    controller->SetVisible(true);
    EXPECT_TRUE(controller->GetVisible());
    EXPECT_NE(controller->GetHandle(), 0u);
    controller->SetVisible(false);
    EXPECT_FALSE(controller->GetVisible());

    EXPECT_EQ(controller->Execute(qv::Variant::ArrayOf({0, JobCommand(1, "J0001")})), 0);
    EXPECT_EQ(controller->Notify(5, JobCommand(1, "J0002")), 0);
    EXPECT_EQ(controller->Notify(3, JobCommand(0, "not taken")), -1);
    // What the form raises stays inside the plug-in.
    EXPECT_EQ(controller->Notify(
                  9, qv::Variant::ArrayOf(
                         {0, qv::Variant::ArrayOf({false, qv::Variant::ArrayOf({"raise"})})})),
              -1);

    controller->FreeForm();
    EXPECT_TRUE(controller->IsEmpty());
    EXPECT_EQ(events.codes, Codes({qv::kEventFormCreated, qv::kEventFormShown, qv::kEventFormHidden,
                                   qv::kEventFormDestroyed}));
    EXPECT_EQ(controller->ResultCode, 1);
    EXPECT_EQ(controller->ResultValue, qv::Variant("J0002"));
}

TEST(ReportPlugin, AFormWithoutItsServerSaysSoAndEndsItself)
{
    plugintest::FormSurroundings surroundings;
    testhost::FakeHost host;
    const LoadedPlugin plugin(HALVEX_TEST_PLUGIN);
    const auto controller = plugin.NewController();
    ASSERT_NE(controller, nullptr);
    plugintest::EventLog events;
    controller->Manager = host.ManagerVariant();
    controller->OnEvent = events.Handler();

    EXPECT_EQ(controller->Initialize(plugintest::HostParams()), -1);
    ASSERT_EQ(surroundings.dialogs->Shown().size(), 1u);
    EXPECT_TRUE(surroundings.dialogs->Shown()[0].Message.Text.contains("E;000006"))
        << surroundings.dialogs->Shown()[0].Message.Text.toStdString();
    EXPECT_FALSE(controller->IsEmpty());

    // The form posted its close request; once the host's call has returned
    // and the queue runs, it frees itself.
    EXPECT_TRUE(plugintest::ProcessEventsUntil([&] { return controller->IsEmpty(); }));
    EXPECT_EQ(events.codes, Codes({qv::kEventFormCreated, qv::kEventFormDestroyed}));
    EXPECT_EQ(controller->ResultCode, 0);
}

TEST(ReportPlugin, TheProductRestoresTheLogWriterWhenUnloaded)
{
    const qv::LogWriter hostWriter = qv::CurrentLogWriter();
    {
        const LoadedPlugin plugin(HALVEX_PRODUCT_PLUGIN);
        const auto controller = plugin.NewController();
        ASSERT_NE(controller, nullptr);
        // The library main routed the platform's failure lines to its alert logs.
        EXPECT_NE(qv::CurrentLogWriter(), hostWriter);
    }
    EXPECT_EQ(qv::CurrentLogWriter(), hostWriter);
}
