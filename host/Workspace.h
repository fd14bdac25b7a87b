#pragma once

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

namespace halvex::host {

// A workspace that cannot be used; the text names the file at fault.
class EWorkspaceError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The embedded default installation of one client: a folder holding the
// registry file, the class registry, the client and server configurations,
// the sample ERP database, the report server's store, the folders of
// plug-ins and server libraries, the alert logs and the help pages.
//
//   registry.ini       ClientPath and ServerPath: this folder
//   classes.ini        ReportCounterS.dmReportCounter -> ReportCounterS.so
//   HalvexC.ini        server 0 is 127.0.0.1, the interface code page, [Halvex]
//   HalvexS.ini        [ReportServer] Database=reportcounter.db, Port, HttpPort
//   erp.db             the sample ERP database
//   reportcounter.db   the report server's schemes and jobs
//   C_PKG/             plug-ins (INSP12C.so)
//   S_PKG/             report programs' server libraries
//   Update/            the update source: the server libraries published
//   reports/           the user's reports: a folder per job, direct/ for direct queries
//   Log/, Help/
//
// halvex init is the one place that writes it; everything else reads it.
class Workspace
{
public:
    // $HALVEX_HOME, else ~/.local/share/halvex.
    static std::filesystem::path DefaultHome();

    explicit Workspace(std::filesystem::path home);

    const std::filesystem::path& Home() const { return m_home; }
    std::filesystem::path File(const char* name) const { return m_home / name; }
    std::filesystem::path RegistryFile() const { return File("registry.ini"); }
    std::filesystem::path ClassesFile() const { return File("classes.ini"); }
    std::filesystem::path ClientIni() const { return File("HalvexC.ini"); }
    std::filesystem::path ServerIni() const { return File("HalvexS.ini"); }
    std::filesystem::path PluginFolder() const { return File("C_PKG"); }
    std::filesystem::path ServerLibraryFolder() const { return File("S_PKG"); }
    std::filesystem::path HelpFolder() const { return File("Help"); }
    std::filesystem::path UpdateFolder() const { return File("Update"); }
    // The user's reports: the jobs' outputs a folder per job, and the direct
    // queries' in "direct" (qv::ReportsFolder for the programs it loads).
    std::filesystem::path ReportsFolder() const { return File("reports"); }
    // The files named by the configuration.
    std::filesystem::path ErpDatabaseFile() const;
    std::filesystem::path ReportDatabaseFile() const;

    // True when the folder holds a workspace, or part of one.
    bool Exists() const;

    struct InitOptions
    {
        bool Force = false;
        // The interface code page written to HalvexC.ini: 936, 950 or 437.
        std::string UICodePage = "936";
        // Where the installation keeps INSP12C.so and ReportCounterS.so;
        // empty: beside the platform library.
        std::filesystem::path LibraryFolder;
        // The loopback port of the web report view the shell serves while it
        // runs; the sample database's web report site (CMSMA) points there.
        int HttpPort = 8211;
    };
    enum class InitOutcome { Created, Recreated, LeftAlone };
    // Creates the workspace. An existing one is left alone unless Force is
    // set: then the configuration, the sample ERP database and the help pages
    // are written anew, while the report server's store and the logs stay (a
    // store that is no database is moved aside, not deleted). A broken
    // existing workspace raises (Check's error) unless Force is set.
    InitOutcome Init(const InitOptions& options);

    // Raises EWorkspaceError naming the first file that is missing or broken.
    void Check() const;

    // Points this process at the workspace: HALVEX_HOME, HALVEX_REGISTRY,
    // HALVEX_CLASSES and HALVEX_SERVER_INI. With a code page other than the workspace's,
    // the client configuration seen by this process (and the plug-ins it
    // loads) carries that interface code page instead, through a private
    // copy of the registry and client files that lives as long as the
    // returned object; the workspace itself is not changed.
    class Session;
    std::unique_ptr<Session> Use(const std::string& uiCodePage = {}) const;

    // The interface code page of HalvexC.ini.
    std::string UICodePage() const;
    // A value of HalvexC.ini's [Halvex] section.
    std::string HostSetting(const char* key, const std::string& fallback = {}) const;

private:
    void WriteConfiguration(const InitOptions& options) const;
    void WriteHelpPages() const;
    void LinkLibraries(const std::filesystem::path& libraryFolder) const;
    void PublishUpdates(const std::filesystem::path& libraryFolder) const;

    std::filesystem::path m_home;
};

class Workspace::Session
{
public:
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

private:
    friend class Workspace;
    Session() = default;
    std::filesystem::path m_overlay;
};

// Writes a file readable by its owner only (0600), replacing what was there.
void WritePrivateFile(const std::filesystem::path& path, const std::string& content);

} // namespace halvex::host
