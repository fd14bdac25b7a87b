/*
 * Runs a program with posix_spawn, its standard output and error joined on one pipe that a reader
 * thread drains into a mutex-guarded string. Wait reaps the child and joins the reader, so
 * afterwards Output holds everything the program wrote; the destructor kills and reaps a child
 * still running. ListeningPort polls Output until the daemon's listening line appears.
 */
#pragma once

#include "tests/server/ServerTestSupport.h"

#include <signal.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace servertest {

// A program run with its standard output and error gathered by a thread, so
// that a chatty child never blocks on a full pipe.
class ChildProcess
{
public:
    explicit ChildProcess(const std::vector<std::string>& args)
    {
        int out[2];
        // O_CLOEXEC keeps both ends out of other programs; the dup2 actions give the child fresh
        // descriptors 1 and 2 without that flag.
        if (pipe2(out, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe failed");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_adddup2(&actions, out[1], 2);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        std::vector<char*> argv;
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        // posix_spawn does no PATH search, so args[0] must be a path to the program.
        const int rc = posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        // The parent's write end must close here, or read never sees end-of-file after the child
        // exits.
        close(out[1]);
        if (rc != 0) {
            close(out[0]);
            throw std::runtime_error("cannot start " + args[0]);
        }
        m_reader = std::thread([this, fd = out[0]] {
            char buffer[4096];
            // Read returns 0 only once every copy of the write end is closed, which ends the
            // thread.
            for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) {
                std::lock_guard lock(m_lock);
                m_output.append(buffer, static_cast<std::size_t>(n));
            }
            close(fd);
        });
    }
    ~ChildProcess()
    {
        // m_exited keeps the child from being reaped twice; killing and reaping a running child
        // lets the reader thread finish before the join.
        if (m_pid > 0 && !m_exited) {
            kill(m_pid, SIGKILL);
            Wait();
        }
        if (m_reader.joinable())
            m_reader.join();
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    void Signal(int signal) { kill(m_pid, signal); }
    pid_t Pid() const { return m_pid; }
    // The exit status (or 128 + signal), once the program has ended and its
    // output is all read.
    int Wait()
    {
        if (!m_exited) {
            int status = 0;
            waitpid(m_pid, &status, 0);
            // A child ended by SIGKILL (9), for example, gives 128 + 9 = 137.
            m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            m_exited = true;
            if (m_reader.joinable())
                m_reader.join();
        }
        return m_status;
    }
    std::string Output()
    {
        std::lock_guard lock(m_lock);
        return m_output;
    }
    // The port of the daemon's "listening on 127.0.0.1:PORT" line, once it is there.
    int ListeningPort()
    {
        int port = 0;
        const std::regex pattern("listening on 127\\.0\\.0\\.1:([0-9]+)");
        WaitFor([&] {
            std::smatch m;
            const std::string text = Output();
            if (!std::regex_search(text, m, pattern))
                return false;
            port = std::stoi(m[1]);
            return true;
        });
        return port;
    }

private:
    pid_t m_pid = -1;
    bool m_exited = false;
    int m_status = -1;
    std::mutex m_lock;
    std::string m_output;
    std::thread m_reader;
};

} // namespace servertest
