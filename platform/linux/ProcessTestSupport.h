#pragma once

// Helpers for tests that run programs: starting them with an argument vector and an
// environment, waiting with a time limit, and running the test program itself again
// inside a virtual X server.

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "core/PrivateXServer_testutil.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

extern char** environ;

namespace qorv::test {

inline std::string readWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline bool pathExists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// A new folder under $HOME (the test's private home); empty on failure.
inline std::string makeTempFolder(const char* prefix)
{
    const char* home = std::getenv("HOME");
    std::string pattern = std::string(home && *home ? home : "/tmp") + "/" + prefix + "XXXXXX";
    return mkdtemp(pattern.data()) ? pattern : std::string();
}

// The current environment with some variables replaced or added.
inline std::vector<std::string> environmentWith(const std::vector<std::pair<std::string, std::string>>& changes)
{
    std::vector<std::string> out;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        bool replaced = false;
        for (const auto& change : changes)
            replaced = replaced || entry.compare(0, change.first.size() + 1, change.first + "=") == 0;
        if (!replaced)
            out.push_back(entry);
    }
    for (const auto& change : changes)
        out.push_back(change.first + "=" + change.second);
    return out;
}

// Starts a program (searched on PATH) with standard output and error going to a file,
// in workingFolder when one is given, as the leader of a process group of its own when
// asked (waitForProcessGroup ends the group); -1 on failure.
inline pid_t spawnProgram(const std::string& program, const std::vector<std::string>& args,
                          const std::vector<std::string>& env, const std::string& outputPath,
                          const std::string& workingFolder = std::string(), bool ownGroup = false)
{
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& e : env)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    if (!workingFolder.empty())
        posix_spawn_file_actions_addchdir_np(&actions, workingFolder.c_str());
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    if (ownGroup) {
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attributes, 0);
    }
    pid_t pid = -1;
    const int result = posix_spawnp(&pid, program.c_str(), &actions, &attributes, argv.data(), envp.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return result == 0 ? pid : -1;
}

// The wait status, or -1 when the process still ran after the time (it is then killed).
inline int waitForProcess(pid_t pid, double seconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    int status = 0;
    while (std::chrono::steady_clock::now() < end) {
        if (waitpid(pid, &status, WNOHANG) == pid)
            return status;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return -1;
}

inline bool programOnPath(const char* program)
{
    const char* path = std::getenv("PATH");
    std::stringstream folders(path ? path : "");
    std::string folder;
    while (std::getline(folders, folder, ':'))
        if (!folder.empty() && access((folder + "/" + program).c_str(), X_OK) == 0)
            return true;
    return false;
}

inline bool haveVulkanDriver()
{
    DIR* dir = opendir("/usr/share/vulkan/icd.d");
    if (!dir)
        return false;
    bool any = false;
    while (dirent* entry = readdir(dir))
        any = any || std::strstr(entry->d_name, ".json") != nullptr;
    closedir(dir);
    return any;
}

// The variable that tells a test it runs inside the virtual X server.
inline constexpr const char* kInsideXvfb = "LANTRIX_XVFB_INNER";
// The descriptor and inode ("5:1234"), inside the server, of a pipe whose only writer is
// the test outside: it reads end-of-file once that test is gone, however it ended.
inline constexpr const char* kXvfbLifeline = "LANTRIX_XVFB_LIFELINE";

// Whether a process (not yet reaped) has ended, leaving it to be reaped: while it waits
// to be, its id, and the id of the group it leads, cannot go to another process.
inline bool processEnded(pid_t pid)
{
    siginfo_t info{};
    return waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
}

struct GroupMember {
    pid_t pid = 0;
    bool live = false;  // not yet ended (an ended one waits to be reaped)
    std::string name;
};

// The processes of a process group, read from /proc.
inline std::vector<GroupMember> groupMembers(pid_t group)
{
    std::vector<GroupMember> members;
    DIR* proc = opendir("/proc");
    if (!proc)
        return members;
    while (dirent* entry = readdir(proc)) {
        if (entry->d_name[0] < '0' || entry->d_name[0] > '9')
            continue;
        const std::string stat = readWholeFile(std::string("/proc/") + entry->d_name + "/stat");
        // "pid (name) state ppid pgrp ...": the name may hold spaces and parentheses.
        const size_t open = stat.find('('), close = stat.rfind(')');
        if (open == std::string::npos || close == std::string::npos)
            continue;
        std::istringstream rest(stat.substr(close + 1));
        char state = 0;
        long parent = 0, pgrp = 0;
        if (!(rest >> state >> parent >> pgrp) || pgrp != group)
            continue;
        members.push_back({pid_t(std::atol(entry->d_name)), state != 'Z' && state != 'X',
                           stat.substr(open + 1, close - open - 1)});
    }
    closedir(proc);
    return members;
}

// Sends a signal to every live process of a group but `spared`.
inline void signalGroupBut(pid_t group, pid_t spared, int signal)
{
    for (const GroupMember& member : groupMembers(group))
        if (member.live && member.pid != spared)
            kill(member.pid, signal);
}

// Waits for a child that leads a process group of its own, at most `seconds`, and ends
// what is left of the group: after a normal end, what the run left behind; after the
// time, everything. The leader (the private server's script) is spared at first: once
// the program it runs has ended it ends its server itself. Then SIGTERM
// (an X server removes its lock and socket), and SIGKILL last. The wait status, or -1
// when it did not end in time.
inline int waitForProcessGroup(pid_t leader, double seconds)
{
    auto waitEnd = [leader](double limit) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(limit);
        while (!processEnded(leader)) {
            if (std::chrono::steady_clock::now() >= end)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    };
    const bool ended = waitEnd(seconds);
    if (!ended) {
        signalGroupBut(leader, leader, SIGTERM);
        if (!waitEnd(5.0)) {
            signalGroupBut(leader, leader, SIGKILL);  // a program that handles SIGTERM itself
            waitEnd(5.0);
        }
    }
    kill(-leader, SIGTERM);
    if (!ended)
        kill(-leader, SIGKILL);
    int status = 0;
    waitpid(leader, &status, 0);
    return ended ? status : -1;
}

// Inside the server: once the test outside is gone (killed by a runner that ends it
// alone, say), the run ends every process of its group, the server among them, instead
// of leaving them to the system.
inline void endRunWithTheOuterTest()
{
    const char* lifeline = std::getenv(kXvfbLifeline);
    if (!lifeline || !*lifeline)
        return;
    // "descriptor:inode": a program that did not inherit the descriptor may hold another
    // pipe under the same number.
    char* rest = nullptr;
    const long fd = std::strtol(lifeline, &rest, 10);
    struct stat info;
    if (!rest || *rest != ':' || fd < 0 || fstat(int(fd), &info) != 0 || !S_ISFIFO(info.st_mode) ||
        std::to_string(info.st_ino) != rest + 1)
        return;
    std::thread([fd] {
        for (;;) {
            char byte = 0;
            const ssize_t got = read(int(fd), &byte, 1);
            if (got == 0)
                break;  // no writer left: the test outside is gone
            if (got < 0 && errno != EINTR)
                return;
        }
        // The group's leader ends its server after the program it runs: spared until
        // this program has ended.
        const pid_t group = getpgrp();
        signalGroupBut(group, group, SIGTERM);
        std::this_thread::sleep_for(std::chrono::seconds(2));  // a program that handles SIGTERM itself
        signalGroupBut(group, group, SIGKILL);
    }).detach();
}

struct XvfbRun {
    bool ran = false;     // false: Xvfb is not installed
    int status = -1;      // wait status; -1 when it did not end in time
    std::string output;
};

// This test program started again in a private X server (underPrivateXServer) with one
// screen of the given geometry ("1920x1080x24") and extra server options, only the named
// test selected, its output going to outputPath. The run leads a process group of its own (end it with
// waitForProcessGroup) and holds the read end of a lifeline whose only write end is
// `lifeline`, to be closed once the run is over. pid -1 when it could not start.
struct XvfbStart {
    pid_t pid = -1;
    int lifeline = -1;
};
inline XvfbStart startSelfUnderXvfb(const std::string& testName, const std::string& screen,
                                    const std::string& serverOptions, const std::string& outputPath)
{
    XvfbStart start;
    char self[4096] = {};
    const ssize_t length = readlink("/proc/self/exe", self, sizeof(self) - 1);
    int ends[2] = {-1, -1};
    if (length <= 0 || pipe2(ends, O_CLOEXEC) != 0)
        return start;
    fcntl(ends[0], F_SETFD, 0);
    struct stat pipeInfo;
    fstat(ends[0], &pipeInfo);
    const std::string lifeline = std::to_string(ends[0]) + ":" + std::to_string(pipeInfo.st_ino);
    // The server, the program under it and what that starts form a group, which a
    // time-out ends whole: the leader ended alone would leave its server running.
    const std::vector<std::string> command =
        underPrivateXServer(screen, serverOptions, {std::string(self, size_t(length)), "--gtest_filter=" + testName});
    start.pid = spawnProgram(command[0], std::vector<std::string>(command.begin() + 1, command.end()),
                             environmentWith({{kInsideXvfb, "1"}, {kXvfbLifeline, lifeline}}),
                             outputPath, std::string(), true);
    close(ends[0]);
    if (start.pid > 0)
        start.lifeline = ends[1];
    else
        close(ends[1]);
    return start;
}

// Runs this test program again under startSelfUnderXvfb and waits for it, at most
// `seconds`; a run over its time is ended with everything it started.
inline XvfbRun runSelfUnderXvfb(const std::string& testName, const std::string& screen,
                                const std::string& serverOptions, double seconds)
{
    XvfbRun run;
    if (!privateXServerAvailable())
        return run;
    const std::string outputPath = makeTempFolder("xvfb") + "/output.txt";
    const XvfbStart start = startSelfUnderXvfb(testName, screen, serverOptions, outputPath);
    run.ran = start.pid > 0;
    if (start.pid > 0) {
        run.status = waitForProcessGroup(start.pid, seconds);
        close(start.lifeline);
    }
    run.output = readWholeFile(outputPath);
    return run;
}

// The inner run passed its one test.
inline bool xvfbRunPassed(const XvfbRun& run)
{
    return run.status != -1 && WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0 &&
           run.output.find("[  PASSED  ] 1 test") != std::string::npos;
}

// Both halves of a test that needs an X server of its own, called from the test's body:
// inside the server it runs `body`; outside it runs the current test again under
// runSelfUnderXvfb and expects that run to pass. Without Xvfb the test is skipped,
// saying what goes untested ("the keyboard handback is not tested").
template <class Body>
void runInsideXvfb(Body body, const std::string& screen, const std::string& serverOptions, double seconds,
                   const char* untested)
{
    if (std::getenv(kInsideXvfb)) {
        endRunWithTheOuterTest();
        body();
        return;
    }
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const XvfbRun run = runSelfUnderXvfb(std::string(info->test_suite_name()) + "." + info->name(), screen,
                                         serverOptions, seconds);
    if (!run.ran)
        GTEST_SKIP() << "Xvfb is not installed; " << untested;
    EXPECT_TRUE(xvfbRunPassed(run)) << run.output;
}

}  // namespace qorv::test
