/*
 * Runs one private PostgreSQL server for a test program's tests. The first Available() call looks
 * for the binaries and starts the server. Starting makes or reuses an initdb template folder,
 * copies it into a fresh folder, binds a free loopback port and polls until a connection succeeds.
 * Any failure there is kept as Why() and cleaned up by Stop(). A gtest global environment calls
 * Stop() after all tests, and NewDatabase hands out databases named test1, test2 and so on.
 */
#include "tests/server/PostgresTestServer.h"

#include <gtest/gtest.h>
#include <pqxx/pqxx>

#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace servertest {

namespace {

// The user the server runs as when the tests run as root.
struct RunAs
{
    // Switch false means the server runs as the current user and Uid and Gid are unused.
    bool Switch = false;
    uid_t Uid = 0;
    gid_t Gid = 0;
};

// The server switches to "nobody" only when the effective uid is 0. Otherwise the returned RunAs
// does not switch.
RunAs ServerUser()
{
    RunAs user;
    if (geteuid() != 0)
        return user;
    const passwd* pw = getpwnam("nobody");
    if (!pw)
        throw std::runtime_error("the tests run as root and there is no user \"nobody\" to run "
                                 "PostgreSQL as");
    user.Switch = true;
    user.Uid = pw->pw_uid;
    user.Gid = pw->pw_gid;
    return user;
}

void GiveTo(const RunAs& user, const fs::path& path)
{
    // Does nothing unless the server runs as another user.
    if (user.Switch && chown(path.c_str(), user.Uid, user.Gid) != 0)
        throw std::runtime_error("cannot hand " + path.string() + " to the server's user");
}

std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Starts a program as the server's user, its output into `log`. A server
// (`dieWithUs`) is stopped by the kernel when this process ends, however it
// ends, so that a crashed test leaves no server behind.
pid_t Spawn(const std::vector<std::string>& args, const RunAs& user, const fs::path& log, bool dieWithUs)
{
    // argv points into the strings of `args`, which outlive the execv in the child.
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // O_CLOEXEC closes this descriptor at execv, while the copies dup2 makes on 1 and 2 stay open.
    // O_APPEND keeps every writer's output in the one log.
    const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (out < 0)
        throw std::runtime_error("cannot write " + log.string());
    // The parent's pid is taken before fork. If the parent dies before prctl takes effect, getppid
    // no longer matches, and the child exits instead of running on unwatched.
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        // setgroups and setgid must come before setuid, because after setuid the process may no
        // longer change its groups. 126 marks a failed setup and 127 a failed execv.
        if (user.Switch && (setgroups(0, nullptr) != 0 || setgid(user.Gid) != 0 || setuid(user.Uid) != 0))
            _exit(126);
        if (dieWithUs && (prctl(PR_SET_PDEATHSIG, SIGINT) != 0 || getppid() != parent))
            _exit(126);
        dup2(out, 1);
        dup2(out, 2);
        execv(argv[0], argv.data());
        _exit(127);
    }
    // The parent closes its copy of the log descriptor whether or not fork succeeded.
    close(out);
    if (pid < 0)
        throw std::runtime_error("cannot start " + args[0]);
    return pid;
}

int WaitExit(pid_t pid)
{
    int status = 0;
    // Waits again when interrupted. A normal exit gives its code, and a signal gives 128 plus its
    // number, so SIGKILL (9) gives 137.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string FindBinaries()
{
    // A non-empty HALVEX_PG_BIN is the only place looked at. Without a postgres binary in it the
    // answer is "", as if PostgreSQL were not installed.
    if (const char* bin = std::getenv("HALVEX_PG_BIN"); bin && *bin)
        return fs::exists(fs::path(bin) / "postgres") ? bin : "";
    std::vector<int> versions;
    std::error_code ignored;
    // A missing directory leaves the list empty through the error code. Folder names are read with
    // atoi, so "16" counts as version 16, the highest number wins, and a non-numeric name counts
    // as 0.
    for (const auto& entry : fs::directory_iterator("/usr/lib/postgresql", ignored))
        if (fs::exists(entry.path() / "bin" / "initdb"))
            versions.push_back(std::atoi(entry.path().filename().c_str()));
    if (versions.empty())
        return "";
    return "/usr/lib/postgresql/" + std::to_string(*std::max_element(versions.begin(), versions.end())) +
           "/bin";
}

int FreePort()
{
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    // Port 0, left by the value-initialised address, lets the kernel pick a free loopback port,
    // which getsockname then reads back.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        getsockname(s, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        close(s);
        throw std::runtime_error("no free port for PostgreSQL");
    }
    close(s);
    return ntohs(address.sin_port);
}

fs::path MakeFolder(const std::string& prefix)
{
    std::string pattern = (fs::temp_directory_path() / (prefix + "XXXXXX")).string();
    // mkdtemp replaces the six X's in place, so `pattern` becomes the folder's name.
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    // The server's user must reach into it.
    fs::permissions(pattern, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    return pattern;
}

// The data folder initdb makes, once per version and user, shared by every
// test program: made under another name and renamed when complete.
fs::path TemplateFolder(const std::string& bin, const RunAs& user)
{
    // The name carries the version folder and the server user's uid. With bin
    // "/usr/lib/postgresql/16/bin" and uid 1000 it is halvex-pg-template-16-1000.
    const fs::path folder = fs::temp_directory_path() /
                            ("halvex-pg-template-" + fs::path(bin).parent_path().filename().string() + "-" +
                             std::to_string(user.Switch ? user.Uid : geteuid()));
    // PG_VERSION appears in `folder` only after the rename, that is, after initdb has succeeded.
    if (fs::exists(folder / "PG_VERSION"))
        return folder;
    const fs::path work = MakeFolder("halvex-pg-initdb-");
    GiveTo(user, work);
    const fs::path log = work / "initdb.log";
    // Trust authentication and superuser postgres let Address connect with no password. --no-sync
    // skips flushing to disk.
    const int rc = WaitExit(Spawn({bin + "/initdb", "-D", (work / "data").string(), "-U", "postgres",
                                   "--auth=trust", "--no-locale", "--encoding=UTF8", "--no-sync"},
                                  user, log, false));
    if (rc != 0) {
        const std::string output = ReadFile(log);
        fs::remove_all(work);
        throw std::runtime_error("initdb failed (" + std::to_string(rc) + "): " + output);
    }
    std::error_code lost; // another test program was quicker: its folder is as good
    fs::rename(work / "data", folder, lost);
    fs::remove_all(work);
    return folder;
}

class StopAtEnd : public ::testing::Environment
{
public:
    void TearDown() override { PostgresTestServer::Instance().Stop(); }
};

// The environment is registered during static initialisation, so its TearDown runs after every
// test of the program.
const auto* const g_environment = ::testing::AddGlobalTestEnvironment(new StopAtEnd);

} // namespace

PostgresTestServer& PostgresTestServer::Instance()
{
    static PostgresTestServer server;
    return server;
}

bool PostgresTestServer::Available()
{
    // Only the first call searches and starts. If the binaries were found but the server is not
    // running, every call raises with Why().
    if (!m_tried) {
        m_tried = true;
        m_bin = FindBinaries();
        if (m_bin.empty())
            m_why = "PostgreSQL's server binaries are not installed (package postgresql; "
                    "bash scripts/setup.sh installs it), or HALVEX_PG_BIN names no folder with them";
        else
            Start();
    }
    if (!m_bin.empty() && !m_running)
        throw std::runtime_error("the test PostgreSQL server did not start: " + m_why);
    return m_running;
}

void PostgresTestServer::Start()
{
    try {
        const RunAs user = ServerUser();
        const fs::path source = TemplateFolder(m_bin, user);
        const fs::path folder = MakeFolder("halvex-pg-");
        m_folder = folder.string();
        GiveTo(user, folder);
        const fs::path data = folder / "data";
        // cp runs as the current user (an empty RunAs). With -a the copy keeps the template's
        // owner and permissions.
        if (WaitExit(Spawn({"/bin/cp", "-a", source.string(), data.string()}, {}, folder / "cp.log", false)) != 0)
            throw std::runtime_error("cannot copy " + source.string() + ": " + ReadFile(folder / "cp.log"));
        fs::create_directory(folder / "socket");
        GiveTo(user, folder / "socket");
        m_port = FreePort();
        const fs::path log = folder / "server.log";
        // The socket folder is given with -k so the server does not need the default socket
        // location. fsync, synchronous commit and full page writes are off for speed, and
        // dieWithUs makes the kernel stop the server when this process ends.
        m_pid = Spawn({m_bin + "/postgres", "-D", data.string(), "-p", std::to_string(m_port), "-k",
                       (folder / "socket").string(), "-c", "listen_addresses=127.0.0.1", "-c", "fsync=off",
                       "-c", "synchronous_commit=off", "-c", "full_page_writes=off", "-c",
                       "max_connections=200"},
                      user, log, true);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        for (;;) {
            try {
                // A connection that opens means the server accepts sessions.
                pqxx::connection probe(Address("postgres"));
                break;
            } catch (const std::exception&) {
            }
            int status = 0;
            // WNOHANG checks for an early exit without blocking. m_pid is cleared so Stop does not
            // signal or wait for a process that has already been reaped.
            if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_pid = 0;
                throw std::runtime_error("postgres ended at start: " + ReadFile(log));
            }
            if (std::chrono::steady_clock::now() > deadline)
                throw std::runtime_error("postgres did not accept connections within a minute: " + ReadFile(log));
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        m_running = true;
    } catch (const std::exception& e) {
        m_why = e.what();
        // Stop removes the folder, and m_why keeps the reason that Available later raises with.
        Stop();
    }
}

std::string PostgresTestServer::Address(const std::string& database) const
{
    return "postgresql://postgres@127.0.0.1:" + std::to_string(m_port) + "/" + database;
}

std::string PostgresTestServer::NewDatabase()
{
    // Databases are numbered per server: test1, test2 and so on.
    const std::string name = "test" + std::to_string(++m_databases);
    pqxx::connection admin(Address("postgres"));
    // CREATE DATABASE cannot run inside a transaction, hence nontransaction.
    pqxx::nontransaction(admin).exec("CREATE DATABASE " + name);
    return Address(name);
}

void PostgresTestServer::DropConnections(const std::string& database)
{
    pqxx::connection admin(Address("postgres"));
    // pg_backend_pid() excludes the admin connection making the call.
    pqxx::nontransaction(admin).exec_params(
        "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = $1 AND pid <> "
        "pg_backend_pid()",
        database);
}

void PostgresTestServer::Stop()
{
    if (m_pid > 0) {
        kill(m_pid, SIGINT); // a fast shutdown
        // The folder is removed only after the server has exited.
        WaitExit(m_pid);
        m_pid = 0;
    }
    m_running = false;
    if (!m_folder.empty()) {
        std::error_code ignored;
        fs::remove_all(m_folder, ignored);
        m_folder.clear();
    }
}

} // namespace servertest
