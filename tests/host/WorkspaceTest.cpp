/*
 * Tests of a Workspace made in a temporary folder: Init writes the configuration files, the two
 * databases and the folders with owner-only modes, Check throws EWorkspaceError naming the file at
 * fault, and Use sets the process environment for one session. FreshWorkspace builds and
 * initialises a workspace for each test, and the tests then read or damage the files under Home()
 * before calling Init or Check again. A second Init returns LeftAlone, while Init with Force
 * returns Recreated, rewrites the configuration and keeps the report store's contents. Use with a
 * code page points the environment at an overlay folder, which the test expects to be gone once
 * the returned session ends.
 */
#include "host/Workspace.h"
#include "host/ErpDatabase.h"

#include "env/HalvexIni.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include <sys/stat.h>

namespace fs = std::filesystem;
using halvex::host::EWorkspaceError;
using halvex::host::Workspace;

namespace {

// Only the permission bits are kept, so 0600 compares equal whatever the file type bits are. lstat
// reads a symbolic link's own mode, not its target's. If lstat fails, info stays zeroed and the
// result is 0, so a missing file fails the expectation instead of passing.
unsigned ModeOf(const fs::path& path)
{
    struct stat info
    {
    };
    ::lstat(path.c_str(), &info);
    return info.st_mode & 0777;
}

// A workspace in a fresh folder, made with the libraries of this build.
struct FreshWorkspace
{
    // folder is declared before workspace, so it is built first and folder / "home" is valid here.
    // Init runs in the body, so every FreshWorkspace starts initialised, and options keeps
    // LibraryFolder for any later Init call a test makes.
    FreshWorkspace() : workspace(folder / "home")
    {
        options.LibraryFolder = HALVEX_LIBRARY_FOLDER;
        workspace.Init(options);
    }
    qvtest::TempFolder folder;
    Workspace workspace;
    Workspace::InitOptions options;
};

// Turns Check's exception into its message text, or "no error" when Check returns. Exceptions of
// any other type pass through to the test.
std::string CheckError(const Workspace& workspace)
{
    try {
        workspace.Check();
    } catch (const EWorkspaceError& e) {
        return e.what();
    }
    return "no error";
}

} // namespace

TEST(Workspace, InitWritesEveryFileForItsOwnerOnly)
{
    FreshWorkspace w;
    const fs::path home = w.workspace.Home();
    for (const char* file : {"registry.ini", "classes.ini", "HalvexC.ini", "HalvexS.ini", "erp.db",
                             "reportcounter.db"})
        EXPECT_EQ(ModeOf(home / file), 0600u) << file;
    // The empty name checks the home folder itself, because home / "" names that folder.
    for (const char* folder : {"", "C_PKG", "S_PKG", "Log", "Help"})
        EXPECT_EQ(ModeOf(home / folder), 0700u) << folder;
    // The product plug-in in C_PKG is a symbolic link, not a copy.
    EXPECT_TRUE(fs::is_symlink(home / "C_PKG/INSP12C.so"));
    EXPECT_EQ(w.workspace.ReportDatabaseFile(), home / "reportcounter.db");
    EXPECT_NO_THROW(w.workspace.Check());
}

// Each language's help page shows the form: every picture it refers to is
// written into the workspace beside it.
TEST(Workspace, TheHelpPagesFindTheirPictures)
{
    FreshWorkspace w;
    const fs::path help = w.workspace.Home() / "Help";
    for (const char* language : {"zh-CN", "zh-TW", "en"}) {
        const fs::path page = help / language / "INSP12.html";
        const std::string html = qvtest::TempFolder::Read(page.string());
        int pictures = 0;
        for (std::size_t at = html.find("<img src=\""); at != std::string::npos;
             at = html.find("<img src=\"", at + 1)) {
            // Adding 10 skips the ten characters of <img src=", so begin is the first character of
            // the path, and the path ends at the next quote. For <img src="a.png"> found at 0,
            // begin is 10, the quote is at 15, and the substring is "a.png".
            const std::size_t begin = at + 10;
            const fs::path picture = page.parent_path() / html.substr(begin, html.find('"', begin) - begin);
            // A missing picture counts as size 0, so the expectation fails instead of file_size
            // throwing. Each picture must be larger than 1000 bytes.
            EXPECT_GT(fs::exists(picture) ? fs::file_size(picture) : 0u, 1000u) << picture;
            ++pictures;
        }
        // Each language's page must refer to exactly three pictures.
        EXPECT_EQ(pictures, 3) << page;
    }
}

TEST(Workspace, AnExistingWorkspaceIsLeftAloneAndForceKeepsTheReportStore)
{
    FreshWorkspace w;
    const fs::path home = w.workspace.Home();
    qvtest::TempFolder::Read((home / "HalvexC.ini").string());
    // The appended "; edited" line is the marker that shows whether Init rewrote HalvexC.ini.
    w.folder.Write("home/HalvexC.ini",
                   qvtest::TempFolder::Read((home / "HalvexC.ini").string()) + "; edited\n");
    w.folder.Write("home/reportcounter.db", "");

    // Without Force, an existing workspace is not touched, and the edit survives.
    EXPECT_EQ(w.workspace.Init(w.options), Workspace::InitOutcome::LeftAlone);
    EXPECT_NE(qvtest::TempFolder::Read((home / "HalvexC.ini").string()).find("; edited"),
              std::string::npos);

    // The report server's jobs and schemes are the user's: --force keeps them.
    {
        halvex::host::SqliteDb store((home / "reportcounter.db").string(),
                                     halvex::host::SqliteDb::Mode::ReadWrite);
        // This table is the user data that the Force run below must keep.
        store.Exec("CREATE TABLE kept (x); INSERT INTO kept VALUES (1);");
    }
    w.options.Force = true;
    // Force rewrites the configuration, so the edit marker is gone, yet the store still holds the
    // kept table: Exec would throw if the table were missing.
    EXPECT_EQ(w.workspace.Init(w.options), Workspace::InitOutcome::Recreated);
    EXPECT_EQ(qvtest::TempFolder::Read((home / "HalvexC.ini").string()).find("; edited"),
              std::string::npos);
    halvex::host::SqliteDb store((home / "reportcounter.db").string(),
                                 halvex::host::SqliteDb::Mode::ReadOnly);
    EXPECT_NO_THROW(store.Exec("SELECT x FROM kept"));
}

TEST(Workspace, ABrokenWorkspaceNamesTheFileAtFault)
{
    struct Case
    {
        const char* name;
        std::function<void(const qvtest::TempFolder&)> breakIt;
        const char* fileNamed;
    };
    // Each case damages one file and names the file that Check's message must mention.
    const Case cases[] = {
        {"no registry", [](auto& f) { fs::remove(f / "home/registry.ini"); }, "registry.ini"},
        {"registry of another folder",
         [](auto& f) {
             // The registry is readable, but it points ClientPath and ServerPath to /tmp instead
             // of the workspace.
             f.Write("home/registry.ini", "[HKEY_LOCAL_MACHINE\\Software\\QVR\\Halvex]\nClientPath="
                                          "/tmp/\nServerPath=/tmp/\n");
         },
         "registry.ini"},
        {"no client file", [](auto& f) { fs::remove(f / "home/HalvexC.ini"); }, "HalvexC.ini"},
        {"class library gone",
         [](auto& f) {
             f.Write("home/classes.ini",
                     "[ReportCounterS.dmReportCounter]\nLibrary=/nowhere/R.so\n");
         },
         "classes.ini"},
        {"database of text",
         [](auto& f) { f.Write("home/erp.db", "these are not the tables you are looking for\n"); },
         "erp.db"},
        {"empty database", [](auto& f) { f.Write("home/erp.db", ""); }, "erp.db"},
        {"store of text",
         [](auto& f) { f.Write("home/reportcounter.db", "not a database at all"); },
         "reportcounter.db"},
    };
    for (const Case& c : cases) {
        // Each case gets its own fresh workspace, so one case's damage never carries into the
        // next.
        FreshWorkspace w;
        c.breakIt(w.folder);
        const std::string error = CheckError(w.workspace);
        EXPECT_NE(error.find(c.fileNamed), std::string::npos) << c.name << ": " << error;
        // init leaves a broken workspace alone and says what is wrong ...
        EXPECT_THROW(w.workspace.Init(w.options), EWorkspaceError) << c.name;
        // ... and --force repairs it.
        w.options.Force = true;
        EXPECT_NO_THROW(w.workspace.Init(w.options)) << c.name;
        EXPECT_EQ(CheckError(w.workspace), "no error") << c.name;
        // What was in the way is kept.
        if (std::string(c.fileNamed) == "reportcounter.db") {
            // The damaged store is expected to be set aside under a name starting with
            // "reportcounter.db.broken-". rfind(prefix, 0) == 0 is a starts-with test, and the
            // bool adds 1 for each match, so exactly one such file must exist.
            int kept = 0;
            for (const auto& entry : fs::directory_iterator(w.workspace.Home()))
                kept += entry.path().filename().string().rfind("reportcounter.db.broken-", 0) == 0;
            EXPECT_EQ(kept, 1);
        }
    }
}

TEST(Workspace, ARunInAnotherLanguageSeesItsCodePageWithoutChangingTheWorkspace)
{
    FreshWorkspace w;
    // The four variables that Use sets are held by ScopedEnv guards with a null value, so the
    // values read below are the ones Use put there.
    qvtest::ScopedEnv registry("HALVEX_REGISTRY", nullptr);
    qvtest::ScopedEnv classes("HALVEX_CLASSES", nullptr);
    qvtest::ScopedEnv server("HALVEX_SERVER_INI", nullptr);
    qvtest::ScopedEnv acp("HALVEX_ACP", nullptr);
    const std::string before = qvtest::TempFolder::Read(w.workspace.ClientIni().string());
    std::string overlay;
    {
        // The session object keeps the code-page overlay in force only while it lives, which is
        // why the checks stay inside this block.
        const auto session = w.workspace.Use("950");
        const qv::THalvexIniC client;
        EXPECT_EQ(client.UICodePage, "950");
        EXPECT_EQ(client.SystemCodePage, "950");
        // Everything else is the workspace's: its plug-in folder, its logs.
        ASSERT_EQ(client.WorkDLLPaths.size(), 1u);
        // equivalent compares the folders the paths name, so a different spelling of the same
        // folder still passes.
        EXPECT_TRUE(fs::equivalent(client.WorkDLLPaths[0], w.workspace.PluginFolder()));
        EXPECT_EQ(std::string(std::getenv("HALVEX_CLASSES")), w.workspace.ClassesFile().string());
        // The overlay is the folder holding the session's own registry file. After the session
        // ends, it must be removed and the workspace's HalvexC.ini must be unchanged byte for
        // byte.
        overlay = fs::path(std::getenv("HALVEX_REGISTRY")).parent_path().string();
    }
    EXPECT_FALSE(fs::exists(overlay));
    EXPECT_EQ(qvtest::TempFolder::Read(w.workspace.ClientIni().string()), before);

    // Use without a code page uses the workspace's own settings: code page 936 and the workspace's
    // registry file.
    const auto session = w.workspace.Use();
    EXPECT_EQ(qv::THalvexIniC().UICodePage, "936");
    EXPECT_EQ(std::string(std::getenv("HALVEX_REGISTRY")), w.workspace.RegistryFile().string());
}
