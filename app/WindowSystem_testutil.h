#pragma once

// Helpers for the window-system tests that run other programs (a private X server, xclip,
// this test binary in another role): posix_spawnp with argument vectors, pipes, time-outs.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/PrivateXServer_testutil.h"

extern char** environ;

namespace qorv::testing {

using qorv::test::privateXServerAvailable;

// The full path of a program on PATH, or empty.
inline std::string findProgram(const char* name)
{
    const char* path = std::getenv("PATH");
    std::string all = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= all.size()) {
        const size_t end = all.find(':', start);
        const std::string folder = all.substr(start, end == std::string::npos ? std::string::npos : end - start);
        const std::string candidate = (folder.empty() ? "." : folder) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0)
            return candidate;
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return std::string();
}

inline std::string selfExecutable()
{
    char buffer[4096];
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
    return n > 0 ? std::string(buffer, (size_t)n) : std::string();
}

struct Child {
    pid_t pid = -1;
    int input = -1;   // write end of the child's standard input, when piped
    int output = -1;  // read end of the child's standard output, when piped
};

struct SpawnOptions {
    bool pipeInput = false;
    bool pipeOutput = false;
    // Where output goes when not piped, and standard error: a file, or /dev/null when empty.
    std::string outputFile;
    bool quietErrors = false;  // standard error to /dev/null instead of inherited
    std::vector<std::string> environment;  // extra NAME=value entries
    // A process group of its own, so that waitExit can end everything it started.
    bool ownGroup = false;
};

inline bool spawn(const std::vector<std::string>& argv, const SpawnOptions& options, Child& child)
{
    int in[2] = {-1, -1}, out[2] = {-1, -1};
    if (options.pipeInput && pipe2(in, O_CLOEXEC) != 0)
        return false;
    if (options.pipeOutput && pipe2(out, O_CLOEXEC) != 0)
        return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (options.pipeInput)
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    else
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (options.pipeOutput)
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    else if (!options.outputFile.empty())
        posix_spawn_file_actions_addopen(&actions, 1, options.outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    else
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    if (!options.outputFile.empty() && !options.pipeOutput)
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
    else if (options.quietErrors)
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);

    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e)
        environment.push_back(*e);
    for (const std::string& extra : options.environment) {
        const std::string name = extra.substr(0, extra.find('=') + 1);
        std::erase_if(environment, [&](const std::string& e) { return e.compare(0, name.size(), name) == 0; });
        environment.push_back(extra);
    }
    std::vector<char*> args, envp;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const std::string& e : environment)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    if (options.ownGroup) {
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attributes, 0);
    }
    const int result = posix_spawnp(&child.pid, args[0], &actions, &attributes, args.data(), envp.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (options.pipeInput) {
        close(in[0]);
        child.input = in[1];
    }
    if (options.pipeOutput) {
        close(out[1]);
        child.output = out[0];
    }
    return result == 0;
}

// Reads until end of file or the time-out.
inline std::string readAll(int fd, int timeoutMs)
{
    std::string text;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0)
            break;
        pollfd p = {fd, POLLIN, 0};
        if (poll(&p, 1, (int)left) <= 0)
            break;
        char buffer[65536];
        const ssize_t n = read(fd, buffer, sizeof(buffer));
        if (n <= 0)
            break;
        text.append(buffer, (size_t)n);
    }
    return text;
}

// Reads one line (without its newline), or what came before the time-out.
inline std::string readLine(int fd, int timeoutMs)
{
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd p = {fd, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0)
            continue;
        char c;
        if (read(fd, &c, 1) != 1 || c == '\n')
            break;
        line.push_back(c);
    }
    return line;
}

// The exit status, -1 for a signal, -2 when it had to be killed after the time-out
// (with its whole process group when group is set).
inline int waitExit(pid_t pid, int timeoutMs, bool group = false)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        int status = 0;
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (done < 0)
            return -1;
        if (std::chrono::steady_clock::now() >= deadline) {
            kill(group ? -pid : pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -2;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// Runs the tests of this binary matching filter inside a private X server (a 640 x 480
// screen on a display of its own), with envFlag=1 set so they know they are inside.
// Returns the exit status as waitExit does, with the run's output in log; -3 when Xvfb is
// missing or the run could not start.
inline int runUnderXvfb(const char* filter, const char* envFlag, int timeoutMs, std::string& log)
{
    log.clear();
    char logName[] = "/tmp/lantrix-xvfb-XXXXXX";
    const int fd = privateXServerAvailable() ? mkstemp(logName) : -1;
    if (fd < 0)
        return -3;
    close(fd);
    SpawnOptions options;
    options.outputFile = logName;
    options.environment = {std::string(envFlag) + "=1"};
    options.ownGroup = true;
    Child child;
    int status = -3;
    if (spawn(qorv::test::underPrivateXServer("640x480x24", "",
                                              {selfExecutable(), std::string("--gtest_filter=") + filter}),
              options, child))
        status = waitExit(child.pid, timeoutMs, true);
    FILE* in = std::fopen(logName, "rb");
    if (in) {
        char buffer[4096];
        for (size_t n; (n = std::fread(buffer, 1, sizeof(buffer), in)) > 0;)
            log.append(buffer, n);
        std::fclose(in);
    }
    std::remove(logName);
    return status;
}

}  // namespace qorv::testing
