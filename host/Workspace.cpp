/*
 * Creates, checks and opens a Halvex workspace: a private folder holding a registry file, a
 * classes file, client and server ini files, the ERP database and the report store. Init validates
 * its options, makes the folders, writes the configuration, links the installed libraries,
 * publishes them as signed updates, writes help pages and language packs, and only then creates
 * the databases; PublishUpdates must follow WriteConfiguration because it edits files that call
 * writes. Check verifies the same pieces in order and raises on the first broken one. Use points
 * the loaded programs at the workspace through environment variables, optionally via a temporary
 * overlay its Session removes.
 */
#include "host/Workspace.h"

#include "host/ErpDatabase.h"

#include "outside/QVDownLoad/UpdateList.h"
#include "outside/QVDownLoad/UpdateSource.h"

#include "platform/core/IniFile.h"
#include "platform/core/Library.h"
#include "platform/core/Registry.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include <ctime>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace halvex::host {

namespace {

constexpr const char* kRegistryKey = "Software\\QVR\\Halvex";
constexpr const char* kUpdateSwitchKey = "Software\\KELM\\Tarnwick";
constexpr const char* kReportServerProgId = "ReportCounterS.dmReportCounter";
constexpr const char* kHelpLanguages[] = {"zh-CN", "zh-TW", "en"};

std::string WithSlash(const fs::path& folder)
{
    // Example: "/home/u/ws" becomes "/home/u/ws/", and an empty path becomes "/".
    std::string text = folder.string();
    if (text.empty() || text.back() != '/')
        text += '/';
    return text;
}

bool SameFolder(const std::string& a, const fs::path& b)
{
    std::error_code error;
    // equivalent compares the actual files, so two spellings of one folder match; a missing path
    // or any error gives false through the error code instead of an exception.
    return !a.empty() && fs::equivalent(fs::path(a), b, error);
}

void MakePrivateFolder(const fs::path& folder)
{
    std::error_code error;
    // A folder that already exists is no error; only a failure to create raises.
    fs::create_directories(folder, error);
    if (error)
        throw EWorkspaceError(folder.string() + ": cannot be created: " + error.message());
    // The mode becomes owner-only (0700) even for a folder that already existed; a failure to set
    // it is ignored.
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace, error);
}

bool Readable(const fs::path& file)
{
    // Opening for reading is the whole test; the stream closes the file again as it goes out of
    // scope.
    std::ifstream in(file);
    return in.good();
}

std::string ReadText(const fs::path& file)
{
    // A missing file gives an empty text, not an error.
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The folder the project installs its run-time libraries to, where
// INSP12C.so and ReportCounterS.so are found.
fs::path InstalledLibraryFolder()
{
    // The parent folder of the file that qv::ModuleFileName names for the address of that same
    // function.
    return fs::path(qv::ModuleFileName(reinterpret_cast<const void*>(&qv::ModuleFileName)))
        .parent_path();
}

// The language packs installed beside the library folder
// (share/halvex/MultiLanguage) become the workspace's, below its client path.
void CopyLanguagePacks(const fs::path& libraryFolder, const fs::path& home)
{
    // Example: libraries in /opt/halvex/lib give /opt/halvex/share/halvex/MultiLanguage. Missing
    // packs are skipped; present ones are copied over any earlier copy.
    const fs::path packs = libraryFolder.parent_path() / "share/halvex/MultiLanguage";
    std::error_code error;
    if (!fs::is_directory(packs, error))
        return;
    fs::copy(packs, home / "MultiLanguage",
             fs::copy_options::recursive | fs::copy_options::overwrite_existing, error);
    if (error)
        throw EWorkspaceError(packs.string() + ": the language packs cannot be copied: " + error.message());
}

// A file whose first bytes are those of an SQLite database, or an empty one.
bool LooksLikeSqlite(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    char header[16] = {};
    in.read(header, sizeof header);
    // The header is the 16 bytes of "SQLite format 3" including its final NUL, which the 16-byte
    // comparison covers. An empty file passes, while a file of 1 to 15 bytes fails.
    return in.gcount() == 0 ||
           (in.gcount() == 16 && std::memcmp(header, "SQLite format 3", 16) == 0);
}

// Replaces the value of key in section of an ini text, adding it when missing.
std::string SetIniValue(const std::string& text, const std::string& section, const std::string& key,
                        const std::string& value)
{
    std::istringstream in(text);
    std::ostringstream out;
    bool inSection = false;
    bool done = false;
    // Section and key names match without regard to ASCII case.
    auto sameText = [](std::string a, std::string b) {
        auto lower = [](std::string s) {
            for (char& c : s)
                c = char(std::tolower(static_cast<unsigned char>(c)));
            return s;
        };
        return lower(std::move(a)) == lower(std::move(b));
    };
    for (std::string line; std::getline(in, line);) {
        // Only trailing blanks and carriage returns are cut, so a section header counts only when
        // '[' is its first character.
        const std::string trimmed = line.substr(0, line.find_last_not_of(" \t\r") + 1);
        if (!trimmed.empty() && trimmed.front() == '[') {
            // Leaving the wanted section without having met the key: the key is added as its last
            // line, just before the next header.
            if (inSection && !done) {
                out << key << '=' << value << '\n';
                done = true;
            }
            inSection = sameText(trimmed, "[" + section + "]");
        } else if (inSection && !done) {
            const std::size_t equals = line.find('=');
            // A line without '=' gets an empty name and so never matches a non-empty key.
            std::string name = equals == std::string::npos ? std::string() : line.substr(0, equals);
            name.erase(0, name.find_first_not_of(" \t"));
            name.erase(name.find_last_not_of(" \t") + 1);
            // Only the first matching key line is replaced; done keeps any later duplicate from
            // being touched, so those are copied as they stand.
            if (sameText(name, key)) {
                out << key << '=' << value << '\n';
                done = true;
                continue;
            }
        }
        out << line << '\n';
    }
    // Reached when the key was never written: inSection is true only if the wanted section was the
    // last one, so it just gets the line; otherwise a new header and the line go at the end, e.g.
    // "[Update]" then "Source=...".
    if (!done) {
        if (!inSection)
            out << '[' << section << "]\n";
        out << key << '=' << value << '\n';
    }
    return out.str();
}

} // namespace

void WritePrivateFile(const fs::path& path, const std::string& content)
{
    // Mode 0600 applies only when the file is created, and then less the umask.
    const int fd = ::open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0)
        throw EWorkspaceError(path.string() + ": cannot be written: " + std::strerror(errno));
    // An existing file keeps its mode through O_TRUNC; data files are private.
    ::fchmod(fd, 0600);
    std::size_t written = 0;
    // write may take fewer bytes than asked or be interrupted; the loop resumes where it stopped
    // and retries on EINTR.
    while (written < content.size()) {
        const ssize_t n = ::write(fd, content.data() + written, content.size() - written);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            const std::string reason = std::strerror(errno);
            ::close(fd);
            throw EWorkspaceError(path.string() + ": cannot be written: " + reason);
        }
        written += std::size_t(n);
    }
    // close can report a deferred write error, so its result is checked as well.
    if (::close(fd) != 0)
        throw EWorkspaceError(path.string() + ": cannot be written: " + std::strerror(errno));
}

fs::path Workspace::DefaultHome()
{
    // A non-empty HALVEX_HOME wins; otherwise $HOME/.local/share/halvex, or ./.local/share/halvex
    // when HOME is unset or empty.
    if (const char* home = std::getenv("HALVEX_HOME"); home && *home)
        return fs::path(home);
    const char* user = std::getenv("HOME");
    return fs::path(user && *user ? user : ".") / ".local/share/halvex";
}

Workspace::Workspace(fs::path home)
{
    std::error_code error;
    // On failure absolute yields an empty path, which Check then reports as no workspace.
    m_home = fs::absolute(home, error).lexically_normal();
    // lexically_normal keeps a trailing separator, so "/home/u/ws/" has an empty filename; taking
    // the parent gives "/home/u/ws", one spelling for later joins and comparisons.
    if (!m_home.empty() && m_home.filename().empty())
        m_home = m_home.parent_path();
}

bool Workspace::Exists() const
{
    // A workspace left half-written is still one: init does not overwrite it
    // without --force.
    std::error_code error;
    for (const fs::path& file :
         {RegistryFile(), ClassesFile(), ClientIni(), ServerIni(), File("erp.db")})
        if (fs::exists(file, error))
            return true;
    return false;
}

fs::path Workspace::ErpDatabaseFile() const
{
    // The setting is [Halvex] ErpDatabase in the client ini, default erp.db; a file name is taken
    // inside the workspace.
    const std::string setting = HostSetting("ErpDatabase", "erp.db");
    // A PostgreSQL database is named by its address, as it stands.
    if (ErpStore::IsPostgresAddress(setting))
        return setting;
    return m_home / setting;
}

fs::path Workspace::ReportDatabaseFile() const
{
    const qv::IniFile ini = qv::IniFile::Load(ServerIni().string());
    // The value is joined to the workspace path; an absolute value, as WriteConfiguration writes,
    // replaces the workspace part under path-joining rules.
    return m_home / ini.ReadString("ReportServer", "Database", "reportcounter.db");
}

std::string Workspace::UICodePage() const
{
    // Falls back to 936 when the file or the key is missing.
    return qv::IniFile::Load(ClientIni().string()).ReadString("CodePage", "UICodePage", "936");
}

std::string Workspace::HostSetting(const char* key, const std::string& fallback) const
{
    return qv::IniFile::Load(ClientIni().string()).ReadString("Halvex", key, fallback);
}

Workspace::InitOutcome Workspace::Init(const InitOptions& options)
{
    // Validated before anything is touched, so a bad code page leaves an existing workspace as it
    // is.
    if (options.UICodePage != "936" && options.UICodePage != "950" && options.UICodePage != "437")
        throw EWorkspaceError("the interface code page must be 936, 950 or 437, not " +
                              options.UICodePage);
    const bool existed = Exists();
    // Without Force an existing workspace is only checked; Check raises when it is broken, so
    // LeftAlone means it passed.
    if (existed && !options.Force) {
        Check();
        return InitOutcome::LeftAlone;
    }
    MakePrivateFolder(m_home);
    for (const fs::path& folder :
         {PluginFolder(), ServerLibraryFolder(), File("Log"), HelpFolder(), ReportsFolder()})
        MakePrivateFolder(folder);

    // An empty LibraryFolder means the folder this program's libraries are installed in.
    const fs::path libraries =
        options.LibraryFolder.empty() ? InstalledLibraryFolder() : options.LibraryFolder;
    if (options.HttpPort < 1 || options.HttpPort > 65535)
        throw EWorkspaceError("the web report view's port must be from 1 to 65535, not " +
                              std::to_string(options.HttpPort));
    // The options are passed on with the resolved library folder, so the classes file names the
    // actual libraries.
    WriteConfiguration({options.Force, options.UICodePage, libraries, options.HttpPort});
    LinkLibraries(libraries);
    // Must follow WriteConfiguration: it appends to the registry file and edits the client ini
    // that were just written.
    PublishUpdates(libraries);
    WriteHelpPages();
    CopyLanguagePacks(libraries, m_home);

    try {
        const fs::path erp = ErpDatabaseFile();
        std::error_code error;
        // Any earlier database is removed first; a missing file is no error.
        fs::remove(erp, error);
        ErpDatabase::Create(erp.string());
        {
            // The form's web report button opens the view this shell serves.
            SqliteDb db(erp.string(), SqliteDb::Mode::ReadWrite);
            const std::string address = "http://127.0.0.1:" + std::to_string(options.HttpPort);
            SqliteStatement site(db, "UPDATE CMSMA SET MA002 = ? WHERE MA001 = 'WebReportSiteUrl'");
            site.Bind(1, address);
            // A single Step runs the update; when no row has MA001 'WebReportSiteUrl' nothing
            // changes and no error is raised.
            site.Step();
        }
        // The report server creates its tables on first use; the empty file
        // only fixes the mode it is created with.
        const fs::path store = ReportDatabaseFile();
        if (fs::exists(store, error) && !LooksLikeSqlite(store)) {
            // Not a database, but perhaps somebody's data: kept beside.
            fs::rename(store, store.string() + ".broken-" + std::to_string(::time(nullptr)), error);
            if (error)
                throw EWorkspaceError(
                    store.string() +
                    ": is not an SQLite database and cannot be moved aside: " + error.message());
        }
        // Also true right after a successful move aside.
        if (!fs::exists(store, error))
            WritePrivateFile(store, {});
    } catch (const ESqliteError& e) {
        // Callers of Init see only EWorkspaceError, never the SQLite error type.
        throw EWorkspaceError(e.what());
    }
    return existed ? InitOutcome::Recreated : InitOutcome::Created;
}

void Workspace::WriteConfiguration(const InitOptions& options) const
{
    // ClientPath and ServerPath both end in a slash, e.g. "/home/u/ws/".
    const std::string home = WithSlash(m_home);
    WritePrivateFile(RegistryFile(),
                     "; The registry of this Halvex workspace, read-only for the programs.\n"
                     "[HKEY_LOCAL_MACHINE\\Software\\QVR\\Halvex]\n"
                     "ClientPath=" +
                         home +
                         "\n"
                         "ServerPath=" +
                         home +
                         "\n"
                         "ProfileType=0\n");
    // Check later requires the ReportCounterS library named here to exist.
    WritePrivateFile(ClassesFile(),
                     "; Automation classes by ProgID and the libraries that create them.\n"
                     "[" +
                         std::string(kReportServerProgId) +
                         "]\n"
                         "Library=" +
                         (options.LibraryFolder / "ReportCounterS.so").string() +
                         "\n"
                         "; The job-queue viewer the report forms open their reports in.\n"
                         "[QueueManagerC.Class1]\n"
                         "Library=" +
                         (options.LibraryFolder / "QueueManagerC.so").string() + "\n");
    // [Halvex] ErpDatabase=erp.db is the setting ErpDatabaseFile reads back.
    WritePrivateFile(
        ClientIni(),
        "; The client configuration of this workspace.\n"
        "[Server Information]\n"
        "; Server 0 is this computer: the report server runs in the client's process.\n"
        "ComputerName=127.0.0.1\n"
        "ServerPort=211\n"
        "[CodePage]\n"
        "UICodePage=" +
            options.UICodePage +
            "\n"
            "DBCodePage=936\n"
            "[WorkDLLPath]\n"
            "Path1=C_PKG\n"
            "[Halvex]\n"
            "; The host shell: its ERP database, product code and sign-in defaults.\n"
            "ErpDatabase=erp.db\n"
            "ProductID=3\n"
            "User=QC001\n"
            "Company=HX01\n");
    // Database is written as an absolute path, and HttpPort is the port validated in Init and also
    // put into WebReportSiteUrl.
    WritePrivateFile(ServerIni(), "; The report server of this workspace.\n"
                                  "[ReportServer]\n"
                                  "Database=" +
                                      (m_home / "reportcounter.db").string() +
                                      "\n"
                                      "Listen=127.0.0.1\n"
                                      "Port=211\n"
                                      "; The web report view, while the shell runs.\n"
                                      "HttpListen=127.0.0.1\n"
                                      "HttpPort=" +
                                      std::to_string(options.HttpPort) +
                                      "\n"
                                      "UpdateFolder=Update\n"
                                      "BusyTimeout=10000\n"
                                      "Synchronous=FULL\n"
                                      "; The jobs' reports, a folder per job.\n"
                                      "Output=" +
                                      ReportsFolder().string() +
                                      "\n"
                                      "[Databases]\n"
                                      "; The company databases the report programs read.\n"
                                      "HXJM=" +
                                      (m_home / "erp.db").string() +
                                      "\n"
                                      "[WorkDLLPath]\n"
                                      "Path1=S_PKG\n");
}

void Workspace::LinkLibraries(const fs::path& libraryFolder) const
{
    // The plug-in folder refers to the installed product, so that a rebuilt
    // or updated plug-in is the one opened.
    const fs::path plugin = libraryFolder / "INSP12C.so";
    // Removing first lets create_symlink succeed over an earlier link; its errors are ignored, and
    // when the installed plug-in is missing no link remains.
    const fs::path link = PluginFolder() / "INSP12C.so";
    std::error_code error;
    fs::remove(link, error);
    if (fs::exists(plugin, error))
        fs::create_symlink(plugin, link, error);
    // So does the report program's server library, which the report server
    // and the form's direct query load from S_PKG.
    const fs::path program = libraryFolder / "INSP12S.so";
    const fs::path programLink = ServerLibraryFolder() / "INSP12S.so";
    fs::remove(programLink, error);
    if (fs::exists(program, error))
        fs::create_symlink(program, programLink, error);
}

namespace {

// The update switch of a registry file as a registry section, for a private
// copy of the registry; empty when it has none.
std::string UpdateSwitch(const fs::path& registryFile)
{
    const auto key = qv::RegistryKey::OpenLocalMachine(qv::IniFile::Load(registryFile.string()),
                                                       kUpdateSwitchKey);
    // A registry without the key or without GoAhead gives an empty text, so the private copy then
    // has no switch section.
    if (!key || !key->ValueExists("GoAhead"))
        return {};
    return std::string("[HKEY_LOCAL_MACHINE\\") + kUpdateSwitchKey + "]\nGoAhead=" +
           key->ReadString("GoAhead") + "\n";
}

} // namespace

void Workspace::PublishUpdates(const fs::path& libraryFolder) const
{
    // Updating is switched on and the client's source is the workspace's own
    // update folder, where the installed server libraries are published: the
    // downloader brings them into S_PKG when the local copy is missing or
    // older.
    WritePrivateFile(RegistryFile(),
                     ReadText(RegistryFile()) + "[HKEY_LOCAL_MACHINE\\" + kUpdateSwitchKey +
                         "]\n"
                         "; 1: server libraries are kept current from the update source.\n"
                         "GoAhead=1\n");
    // Each SetIniValue call reads the file as it stands, so the second edit keeps the first.
    WritePrivateFile(ClientIni(), SetIniValue(ReadText(ClientIni()), "Update", "Source",
                                              "file://" + WithSlash(UpdateFolder())));
    MakePrivateFolder(UpdateFolder());
    // The workspace is its own administrator: its signing key stays in the
    // workspace, the client trusts the public half.
    const fs::path signingKey = File("update-signing.key");
    const fs::path publicKey = File("update.pub");
    WritePrivateFile(ClientIni(),
                     SetIniValue(ReadText(ClientIni()), "Update", "PublicKey", publicKey.string()));
    try {
        std::error_code error;
        // A new pair is made only when the signing key is missing; a leftover public key is
        // removed first so the two halves always match.
        if (!fs::exists(signingKey, error)) {
            fs::remove(publicKey, error); // half of a pair is of no use
            qv::update::GenerateKeyPair(signingKey, publicKey);
        }
        // A library that is not installed is simply not published.
        for (const char* library : {"INSP12S.so"})
            if (fs::exists(libraryFolder / library, error))
                qv::update::Publish(libraryFolder / library, UpdateFolder(),
                                    std::string("S_PKG/") + library);
        // Signing comes after publishing so the signature covers what was just added.
        qv::update::SignFolder(UpdateFolder(), signingKey);
    } catch (const qv::update::UpdateError& e) {
        throw EWorkspaceError(e.what());
    }
}

void Workspace::WriteHelpPages() const
{
    // One folder per language, and the pictures of the form they share.
    QStringList folders{QStringLiteral("images")};
    for (const char* language : kHelpLanguages)
        folders << QLatin1String(language);
    for (const QString& folderName : folders) {
        const fs::path folder = HelpFolder() / folderName.toStdString();
        MakePrivateFolder(folder);
        const QDir pages(QStringLiteral(":/help/") + folderName);
        for (const QString& name : pages.entryList(QDir::Files)) {
            QFile page(pages.filePath(name));
            // A resource that cannot be opened is skipped without error.
            if (page.open(QIODevice::ReadOnly))
                WritePrivateFile(folder / name.toStdString(), page.readAll().toStdString());
        }
    }
}

void Workspace::Check() const
{
    auto broken = [](const fs::path& file, const std::string& why) {
        return EWorkspaceError("the workspace is broken: " + file.string() + ": " + why +
                               " (halvex init --force writes it anew)");
    };
    std::error_code error;
    // Checks run in a fixed order, and the first failure raises.
    if (!fs::is_directory(m_home, error))
        throw EWorkspaceError(m_home.string() +
                              ": there is no workspace here (halvex init creates one)");

    const fs::path registry = RegistryFile();
    if (!Readable(registry))
        throw broken(registry, "missing or unreadable");
    const auto key =
        qv::RegistryKey::OpenLocalMachine(qv::IniFile::Load(registry.string()), kRegistryKey);
    if (!key)
        throw broken(registry, std::string("no key HKEY_LOCAL_MACHINE\\") + kRegistryKey);
    // Both paths must name this workspace folder in any spelling, since SameFolder compares the
    // files themselves.
    for (const char* name : {"ClientPath", "ServerPath"})
        if (!SameFolder(key->ReadString(name), m_home))
            throw broken(registry, std::string(name) + " is \"" + key->ReadString(name) +
                                       "\", not this workspace");

    const fs::path classes = ClassesFile();
    if (!Readable(classes))
        throw broken(classes, "missing or unreadable");
    const std::string server =
        qv::IniFile::Load(classes.string()).ReadString(kReportServerProgId, "Library", "");
    if (server.empty())
        throw broken(classes, std::string("no library for ") + kReportServerProgId);
    // The library path is tested as it stands in the classes file.
    if (!fs::exists(server, error))
        throw broken(classes, "the library " + server + " does not exist");

    for (const fs::path& ini : {ClientIni(), ServerIni()})
        if (!Readable(ini))
            throw broken(ini, "missing or unreadable");

    try {
        // Only whether opening read-only raises is checked; the result is discarded.
        ErpDatabase::Open(ErpDatabaseFile().string(), SqliteDb::Mode::ReadOnly);
    } catch (const ESqliteError& e) {
        throw EWorkspaceError(std::string("the workspace is broken: ") + e.what() +
                              " (halvex init --force writes it anew)");
    }
    const fs::path store = ReportDatabaseFile();
    // A missing report store is accepted; only a file that is present but not SQLite fails.
    if (fs::exists(store, error) && !LooksLikeSqlite(store))
        throw broken(store, "is not an SQLite database");
}

std::unique_ptr<Workspace::Session> Workspace::Use(const std::string& uiCodePage) const
{
    std::unique_ptr<Session> session(new Session);
    fs::path registry = RegistryFile();
    // An overlay is made only when the run names a code page different from the workspace's;
    // otherwise the workspace's own registry file is used.
    if (!uiCodePage.empty() && uiCodePage != UICodePage()) {
        // A private client folder: the client file with the run's code page,
        // everything else of the workspace reached through links.
        std::string pattern = (fs::temp_directory_path() / "halvex-run-XXXXXX").string();
        // mkdtemp replaces the XXXXXX in place and creates the folder with mode 0700.
        if (!::mkdtemp(pattern.data()))
            throw EWorkspaceError("cannot create a folder for this run's settings: " +
                                  std::string(std::strerror(errno)));
        session->m_overlay = pattern;
        for (const fs::directory_entry& entry : fs::directory_iterator(m_home)) {
            const std::string name = entry.path().filename().string();
            // Every other entry of the workspace is linked, so the overlay sees the same files;
            // the two written next are real files of their own.
            if (name != "HalvexC.ini" && name != "registry.ini")
                fs::create_symlink(entry.path(), session->m_overlay / name);
        }
        WritePrivateFile(session->m_overlay / "HalvexC.ini",
                         SetIniValue(ReadText(ClientIni()), "CodePage", "UICodePage", uiCodePage));
        registry = session->m_overlay / "registry.ini";
        // ClientPath is the overlay and ServerPath the workspace itself; the update switch is
        // copied so updating behaves as in the workspace.
        WritePrivateFile(registry, "[HKEY_LOCAL_MACHINE\\Software\\QVR\\Halvex]\n"
                                   "ClientPath=" +
                                       WithSlash(session->m_overlay) +
                                       "\n"
                                       "ServerPath=" +
                                       WithSlash(m_home) +
                                       "\n"
                                       "ProfileType=0\n" +
                                       UpdateSwitch(RegistryFile()));
    }
    // The reports folder of the programs it loads is the workspace's.
    std::error_code error;
    // The settings go into the process environment, where programs loaded later in this process
    // and any child process read them.
    setenv("HALVEX_HOME", fs::absolute(m_home, error).c_str(), 1);
    setenv("HALVEX_REGISTRY", registry.c_str(), 1);
    setenv("HALVEX_CLASSES", ClassesFile().c_str(), 1);
    setenv("HALVEX_SERVER_INI", ServerIni().c_str(), 1);
    // The shell stands in for the desktop the client ran on, whose system
    // code page matched the interface language: the ANSI code page of the
    // alert logs and of the byte conversions toward a report server that
    // stores code-page bytes. A system code page the user set explicitly is
    // kept unless the run names a language.
    const char* configured = std::getenv("HALVEX_ACP");
    // A named code page always wins; otherwise a non-empty HALVEX_ACP set beforehand is kept, and
    // only when it is unset or empty does the workspace's code page fill it.
    if (!uiCodePage.empty())
        setenv("HALVEX_ACP", uiCodePage.c_str(), 1);
    else if (!configured || !*configured)
        setenv("HALVEX_ACP", UICodePage().c_str(), 1);
    return session;
}

Workspace::Session::~Session()
{
    std::error_code error;
    // remove_all deletes the links in the overlay, not the workspace files they point to.
    if (!m_overlay.empty())
        fs::remove_all(m_overlay, error);
}

} // namespace halvex::host
