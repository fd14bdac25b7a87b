// The runner's executor that runs each report in a child process (reportrun),
// so that a report program that crashes or aborts ends its own run only.
#include "server/JobRunner.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <stdexcept>

// The process environment, passed to posix_spawn so the child inherits the daemon's variables.
extern char** environ;

namespace halvex::server {

namespace {

// What the child said: its error text comes on standard output, anything
// else it logs on standard error, of which the end is kept.
constexpr std::size_t kKeptOutputBytes = 16 * 1024;
// The tail of standard error may grow to twice this size while reading, so it is trimmed in chunks
// rather than on every read.
constexpr std::size_t kKeptErrorBytes = 1500;

// Owns one descriptor, -1 when empty; Close can be called again, so an end closed early is not
// closed a second time by the destructor.
class FileDescriptor
{
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    ~FileDescriptor() { Close(); }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int Get() const { return m_fd; }
    void Reset(int fd)
    {
        Close();
        m_fd = fd;
    }
    void Close()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

private:
    int m_fd = -1;
};

struct ChildOutcome
{
    // Decoded by the WIF macros in ChildProcessExecutor.
    int Status = 0; // as waitpid gives it
    std::string Output;
    std::string ErrorTail;
    bool TimedOut = false;
};

// Takes the error number as a parameter because posix_spawn returns its error instead of setting
// errno.
[[noreturn]] void Raise(const std::string& what, int error)
{
    throw std::runtime_error(what + ": " + std::strerror(error));
}

// Runs the program with `input` on its standard input and waits for its end;
// a child still running after `limit` (0: no limit) is killed.
ChildOutcome RunChild(const std::vector<std::string>& args, const std::string& input,
                      std::chrono::milliseconds limit)
{
    using Clock = std::chrono::steady_clock;
    // With a limit of 0 the deadline is never read, since it is checked only when the limit is
    // positive.
    const Clock::time_point deadline = Clock::now() + limit;
    int in[2], out[2], err[2];
    // The input is a socket so that writing to a child that is gone answers
    // EPIPE instead of raising SIGPIPE in the daemon. Every end is closed on
    // exec, so that children started at once by other runners never hold
    // this child's pipes open.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, in) != 0)
        Raise("No channel to the report runner", errno);
    // Each end is wrapped as soon as it exists, so a later Raise still closes the ends already
    // opened.
    FileDescriptor inParent(in[0]), inChild(in[1]);
    if (::pipe2(out, O_CLOEXEC) != 0)
        Raise("No channel to the report runner", errno);
    FileDescriptor outParent(out[0]), outChild(out[1]);
    if (::pipe2(err, O_CLOEXEC) != 0)
        Raise("No channel to the report runner", errno);
    FileDescriptor errParent(err[0]), errChild(err[1]);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The duplicates on 0, 1 and 2 do not carry close-on-exec, so they survive the exec while the
    // original ends close.
    posix_spawn_file_actions_adddup2(&actions, inChild.Get(), 0);
    posix_spawn_file_actions_adddup2(&actions, outChild.Get(), 1);
    posix_spawn_file_actions_adddup2(&actions, errChild.Get(), 2);
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    // argv[0] is used as a path, not searched for; posix_spawn returns its error number.
    const int spawned = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent drops the child's ends at once; its own copies of the write ends would otherwise
    // keep reads from ever seeing end of file.
    inChild.Close();
    outChild.Close();
    errChild.Close();
    if (spawned != 0)
        Raise("The report runner " + args[0] + " cannot be started", spawned);

    ChildOutcome outcome;
    std::size_t sent = 0;
    // With no input, the child reads end of file straight away.
    if (input.empty())
        inParent.Close();
    char buffer[8192];
    // Runs until all three ends are closed; a closed end is -1, which poll skips with revents 0.
    while (inParent.Get() >= 0 || outParent.Get() >= 0 || errParent.Get() >= 0) {
        pollfd fds[3] = {{inParent.Get(), POLLOUT, 0},
                         {outParent.Get(), POLLIN, 0},
                         {errParent.Get(), POLLIN, 0}};
        int wait = -1;
        if (limit.count() > 0) {
            const auto left =
                std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0) {
                // The child's own children may hold its pipes: they are not
                // waited for once the child is gone.
                ::kill(pid, SIGKILL);
                outcome.TimedOut = true;
                break;
            }
            // Waits at most a minute per turn and checks the deadline again each time: with 90000
            // ms left it waits 60000, then 30000.
            wait = static_cast<int>(std::min<long long>(left, 60 * 1000));
        }
        const int ready = ::poll(fds, 3, wait);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        // A timeout with nothing ready goes back to the deadline check.
        if (ready == 0)
            continue;
        // Any event on the input, hang-up or error included, leads to a send attempt, and a failed
        // send closes the input.
        if (fds[0].revents != 0) {
            const ssize_t n =
                ::send(inParent.Get(), input.data() + sent, input.size() - sent, MSG_NOSIGNAL);
            if (n > 0)
                sent += static_cast<std::size_t>(n);
            // A child that stops reading has ended or will: its status tells.
            if ((n < 0 && errno != EINTR && errno != EAGAIN) || sent == input.size())
                inParent.Close();
        }
        for (int i : {1, 2}) {
            if (fds[i].revents == 0)
                continue;
            FileDescriptor& from = i == 1 ? outParent : errParent;
            // A read of 0 means every holder of the write end has closed it.
            const ssize_t n = ::read(from.Get(), buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                from.Close();
                continue;
            }
            std::string& kept = i == 1 ? outcome.Output : outcome.ErrorTail;
            kept.append(buffer, static_cast<std::size_t>(n));
            // Standard output keeps its first 16 KiB, while standard error keeps its last bytes:
            // at 3001 bytes it is cut to the last 1500.
            if (i == 1 && kept.size() > kKeptOutputBytes)
                kept.resize(kKeptOutputBytes);
            if (i == 2 && kept.size() > 2 * kKeptErrorBytes)
                kept.erase(0, kept.size() - kKeptErrorBytes);
        }
    }
    // Retried on EINTR; this also reaps a child killed at the deadline.
    while (::waitpid(pid, &outcome.Status, 0) < 0)
        if (errno != EINTR)
            Raise("The report runner's end cannot be read", errno);
    // The final cut to exactly kKeptErrorBytes.
    if (outcome.ErrorTail.size() > kKeptErrorBytes)
        outcome.ErrorTail.erase(0, outcome.ErrorTail.size() - kKeptErrorBytes);
    return outcome;
}

std::string Trimmed(std::string text)
{
    const auto end = text.find_last_not_of(" \t\r\n");
    text.erase(end == std::string::npos ? 0 : end + 1);
    // Text that is all whitespace becomes empty: erase(0) leaves "", find_first_not_of gives npos,
    // and the minimum is 0.
    return text.substr(std::min(text.size(), text.find_first_not_of(" \t\r\n")));
}

std::string DurationText(std::chrono::milliseconds limit)
{
    const long long ms = limit.count();
    // Uses the largest whole unit: 120000 gives "2 minutes", 90000 gives "90 seconds" and 1500
    // gives "1500 milliseconds".
    if (ms % 60000 == 0)
        return std::to_string(ms / 60000) + (ms == 60000 ? " minute" : " minutes");
    if (ms % 1000 == 0)
        return std::to_string(ms / 1000) + (ms == 1000 ? " second" : " seconds");
    return std::to_string(ms) + " milliseconds";
}

std::string WithTail(std::string text, const std::string& tail)
{
    const std::string trimmed = Trimmed(tail);
    // The child's trimmed standard error is appended only when it is not empty.
    return trimmed.empty() ? text : text + "; it wrote: " + trimmed;
}

} // namespace

std::string ReportRunBesideThisProgram()
{
    std::error_code error;
    // On failure self is empty, and the result is the relative path "reportrun".
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    return (self.parent_path() / "reportrun").string();
}

JobExecutor ChildProcessExecutor(ProgramFolders folders, std::string runProgram,
                                 std::chrono::milliseconds runTimeout)
{
    // Each call resolves the report library, then runs the runner with the library path and this
    // daemon's pid as arguments and the parameters as JSON on its standard input.
    return [folders = std::move(folders), runProgram = std::move(runProgram),
            runTimeout](const ClaimedRun& run, const qv::Variant& params) {
        const std::string library = ResolveReportProgram(run.Job.ProgramCode, folders);
        const ChildOutcome child = RunChild({runProgram, library, std::to_string(::getpid())},
                                            params.ToJson(), runTimeout);
        // The outcome is checked in this order: timeout, clean exit 0, signal, then a non-zero
        // exit.
        if (child.TimedOut)
            throw std::runtime_error("The report program ran longer than " +
                                     DurationText(runTimeout) + " and was stopped");
        if (WIFEXITED(child.Status) && WEXITSTATUS(child.Status) == 0)
            return;
        if (WIFSIGNALED(child.Status)) {
            const int signal = WTERMSIG(child.Status);
            // sigdescr_np gives null for a number it does not know.
            const char* name = ::sigdescr_np(signal);
            throw std::runtime_error(WithTail("The report program ended by signal " +
                                                  std::to_string(signal) + " (" +
                                                  (name ? name : "unknown signal") + ")",
                                              child.ErrorTail));
        }
        // Text on standard output is the child's own error message and wins over the bare exit
        // code.
        const std::string error = Trimmed(child.Output);
        if (!error.empty())
            throw std::runtime_error(error);
        throw std::runtime_error(WithTail("The report program ended with exit code " +
                                              std::to_string(WEXITSTATUS(child.Status)),
                                          child.ErrorTail));
    };
}

} // namespace halvex::server
