// The design button end to end: the product's form in a scripted halvex
// session registers the run, INSP12S.so writes the report in the shell's
// process, and the job-queue viewer the workspace registers opens it. The
// picture of the viewer goes to HALVEX_SCREENSHOTS when that names a folder.
#include "tests/host/RunHalvex.h"

#include "tests/support/ScopedEnv.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>

namespace fs = std::filesystem;
using hosttest::RunResult;

TEST(ViewerSession, TheDesignButtonOpensTheReportInTheJobQueueViewer)
{
    qvtest::TempFolder folder;
    const std::string home = folder / "home";
    const qvtest::ScopedEnv cache("XDG_CACHE_HOME", (folder / "cache").c_str());
    for (const char* codePage : {"936", "437"}) {
        SCOPED_TRACE(codePage);
        const RunResult init =
            hosttest::Run({HALVEX_PATH, "init", "--force", "--home", home, "--lang", codePage});
        ASSERT_EQ(init.Status, 0) << init.Err;
        const fs::path link = fs::path(home) / "C_PKG/INSP12C.so";
        fs::remove(link);
        fs::create_symlink(PRODUCT_PLUGIN, link);

        const char* pictures = std::getenv("HALVEX_SCREENSHOTS");
        const std::string picture = (pictures ? std::string(pictures) : folder.Path()) +
                                    "/design-viewer-" + codePage + ".png";
        const std::string script = folder.Write("design.jsonl", R"({"do":"open","program":"INSP12"}
{"do":"type","into":"sp02:begin","text":"S201-000"}
{"do":"type","into":"sp02:end","text":"S202-999"}
{"do":"click","on":"btnDesign"}
{"do":"wait","ms":1500}
{"do":"screenshot","window":"QueueManagerC","file":")" + picture + R"("}
)");
        const RunResult run = hosttest::Run({HALVEX_PATH, "--home", home, "--script", script});
        EXPECT_EQ(run.Status, 0) << run.Out << run.Err;
        // No error box: neither the report program nor the viewer failed.
        EXPECT_EQ(run.Out.find("\"event\":\"message\""), std::string::npos) << run.Out;
        EXPECT_EQ(run.Out.find("\"event\":\"error\""), std::string::npos) << run.Out;

        std::smatch registered;
        ASSERT_TRUE(std::regex_search(
            run.Out, registered, std::regex("\"method\":\"Request1\".*\"result\":\"([0-9]{14})\"")))
            << run.Out;
        const std::string job = registered[1];
        // The viewer read the job's outputs through the session's report
        // server and copied the report for the user.
        EXPECT_NE(run.Out.find("\"method\":\"ReadOutput\""), std::string::npos) << run.Out;
        const std::string key = "INSP12" + job + job.substr(0, 8) + "0001";
        EXPECT_TRUE(fs::exists(home + "/reports/" + job + "/" + key + ".pdf"));
        EXPECT_TRUE(fs::exists(home + "/reports/" + job + "/" + key + ".csv"));
        EXPECT_GT(fs::file_size(picture), 10'000u);
    }
}
