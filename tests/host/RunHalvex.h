/*
 * Starts a program with posix_spawn, drains its standard output and error through two pipes until
 * both close, then waits for it and folds how it ended into one status. Events splits what a run
 * printed into JSON-line events keyed by member name, and OfKind picks out those of one kind.
 * Member values stay raw JSON text, so tests compare them with quotes and escapes as written.
 */
#pragma once

#include "host/ScriptJson.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace hosttest {

// What a program run left: its exit status and what it wrote.
struct RunResult
{
    int Status = -1;
    std::string Out;
    std::string Err;
};

// Runs a program with standard input from a file (or nothing), gathering
// standard output and error apart.
inline RunResult Run(const std::vector<std::string>& args,
                     const std::string& stdinFile = "/dev/null")
{
    int out[2], err[2];
    // O_CLOEXEC keeps every pipe end out of the child; only the copies that dup2 makes onto
    // standard output and error survive the exec, because dup2 clears the flag on its copy.
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, stdinFile.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawn does no PATH search, so args[0] must be a path to the program.
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's write ends must be closed before reading, or read never sees end of file and
    // the loop below waits forever.
    close(out[1]);
    close(err[1]);
    RunResult result;
    if (rc != 0) {
        close(out[0]);
        close(err[0]);
        throw std::runtime_error("cannot start " + args[0]);
    }
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* sinks[2] = {&result.Out, &result.Err};
    int open = 2;
    // Both pipes are polled so a child filling one pipe cannot block while the other is read; a
    // stream leaves on end of file or error.
    while (open > 0) {
        if (poll(fds, 2, -1) < 0)
            break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            char buffer[4096];
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, std::size_t(n));
            } else {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // A program killed by a signal reports 128 plus its number, so SIGKILL (9) gives 137.
    result.Status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

// One transcript event: its members as written (raw JSON).
struct Event
{
    std::map<std::string, std::string> Members;
    std::string Line;
    // A missing member gives an empty string, so comparing it with a quoted value fails instead of
    // throwing.
    std::string operator[](const std::string& name) const
    {
        const auto it = Members.find(name);
        return it == Members.end() ? std::string() : it->second;
    }
    std::string Kind() const { return (*this)["event"]; }
};

inline std::vector<Event> Events(const std::string& transcript)
{
    std::vector<Event> events;
    std::size_t start = 0;
    // Only text ended by a newline becomes an event; a line that is not a JSON object makes
    // ParseJsonObject throw EScriptSyntax.
    for (std::size_t end; (end = transcript.find('\n', start)) != std::string::npos;
         start = end + 1) {
        Event e;
        e.Line = transcript.substr(start, end - start);
        for (auto& m : halvex::host::ParseJsonObject(e.Line))
            e.Members[m.Name] = m.Raw;
        events.push_back(e);
    }
    return events;
}

// The events of one kind ("\"lookup\"", with the quotes as written).
inline std::vector<Event> OfKind(const std::vector<Event>& events, const std::string& kind)
{
    std::vector<Event> found;
    for (const Event& e : events)
        if (e.Kind() == "\"" + kind + "\"")
            found.push_back(e);
    return found;
}

} // namespace hosttest
