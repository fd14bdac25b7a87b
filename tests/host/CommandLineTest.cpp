// The three programs as an administrator first meets them: --help and
// --version answer and exit 0, and options may come before or after the
// other words.
#include "tests/host/RunHalvex.h"

#include "tests/support/ScopedEnv.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

using hosttest::RunResult;

TEST(CommandLine, HelpAndVersionAnswerOnStandardOutputAndExitZero)
{
    // No configuration anywhere: the daemon answers all the same.
    qvtest::TempFolder folder;
    const qvtest::ScopedEnv ini("HALVEX_SERVER_INI", (folder / "missing/HalvexS.ini").c_str());
    const qvtest::ScopedEnv registry("HALVEX_REGISTRY", (folder / "missing/registry.ini").c_str());
    const struct
    {
        const char* Program;
        const char* Name;
        const char* UsageMentions;
    } programs[] = {
        {HALVEX_PATH, "halvex", "halvex init"},
        {REPORTCOUNTERD_PATH, "reportcounterd", "--listen ADDRESS"},
        {HALVEXCTL_PATH, "halvexctl", "halvexctl jobs show"},
    };
    for (const auto& p : programs) {
        SCOPED_TRACE(p.Name);
        for (const char* help : {"--help", "-h"}) {
            const RunResult run = hosttest::Run({p.Program, help});
            EXPECT_EQ(run.Status, 0) << run.Err;
            EXPECT_NE(run.Out.find(p.UsageMentions), std::string::npos) << run.Out;
        }
        const RunResult version = hosttest::Run({p.Program, "--version"});
        EXPECT_EQ(version.Status, 0) << version.Err;
        EXPECT_EQ(version.Out, std::string(p.Name) + " " + HALVEX_VERSION + "\n");
        // A mistake still gets the usage on the error stream and status 2.
        const RunResult wrong = hosttest::Run({p.Program, "--no-such-option"});
        EXPECT_EQ(wrong.Status, 2) << wrong.Out;
        EXPECT_NE(wrong.Err.find("usage"), std::string::npos) << wrong.Err;
        EXPECT_EQ(wrong.Out, "");
    }
}

TEST(CommandLine, OptionsComeBeforeOrAfterTheOtherWords)
{
    qvtest::TempFolder folder;
    const std::string home = folder / "home";
    RunResult run = hosttest::Run({HALVEX_PATH, "--home", home, "init"});
    ASSERT_EQ(run.Status, 0) << run.Err;
    EXPECT_TRUE(fs::exists(fs::path(home) / "HalvexC.ini"));
    run = hosttest::Run(
        {HALVEX_PATH, "--home", home, "db", "generate", "--items", "2", "--inspections", "3"});
    EXPECT_EQ(run.Status, 0) << run.Err;
    EXPECT_NE(run.Out.find("added 2 items and 3 inspections"), std::string::npos) << run.Out;

    // The store of a fresh workspace holds no jobs: each order is understood
    // and ends in that answer, not in the usage.
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"jobs", "show", "--home", home, "20261213000001"},
             {"jobs", "show", "20261213000001", "--home", home},
             {"--home", home, "jobs", "show", "20261213000001"},
         }) {
        std::vector<std::string> command{HALVEXCTL_PATH};
        command.insert(command.end(), args.begin(), args.end());
        run = hosttest::Run(command);
        EXPECT_EQ(run.Status, 1) << args[2] << "\n" << run.Err;
        EXPECT_NE(run.Err.find("there is no job 20261213000001"), std::string::npos) << run.Err;
    }
    run = hosttest::Run({HALVEXCTL_PATH, "jobs", "list", "--home", home});
    EXPECT_EQ(run.Status, 0) << run.Err;
    // An option given twice, or one the command does not take, is refused.
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"jobs", "show", "1", "--home", home, "--home", home},
             {"jobs", "show", "1", "--home"},
             {"jobs", "show", "1", "2", "--home", home},
             {"date", "valid", "20260101", "--home", home},
         }) {
        std::vector<std::string> command{HALVEXCTL_PATH};
        command.insert(command.end(), args.begin(), args.end());
        run = hosttest::Run(command);
        EXPECT_EQ(run.Status, 2) << args[2] << "\n" << run.Out;
    }
}
