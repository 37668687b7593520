#include "core/ChildProcess.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <mutex>

extern char** environ;

namespace qorv {

namespace {

// Children whose waiting thread could not be created; reaped at the next start.
std::mutex sUnreapedLock;
std::vector<pid_t> sUnreaped;

std::vector<char*> argumentVector(const std::vector<std::string>& argv) {
    std::vector<char*> result;
    result.reserve(argv.size() + 1);
    for (const std::string& arg : argv)
        result.push_back(const_cast<char*>(arg.c_str()));
    result.push_back(nullptr);
    return result;
}

// Children start with no blocked signals and default handling of the signals the
// program may block or ignore for itself (worker threads, sockets).
struct SpawnAttributes {
    posix_spawnattr_t attr;
    SpawnAttributes() {
        posix_spawnattr_init(&attr);
        sigset_t none;
        sigemptyset(&none);
        posix_spawnattr_setsigmask(&attr, &none);
        sigset_t defaults;
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGPIPE);
        sigaddset(&defaults, SIGCHLD);
        posix_spawnattr_setsigdefault(&attr, &defaults);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    }
    ~SpawnAttributes() { posix_spawnattr_destroy(&attr); }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;
};

int waitFor(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void* reapChild(void* arg) {
    waitFor(static_cast<pid_t>(reinterpret_cast<intptr_t>(arg)));
    return nullptr;
}

void reapFinished() {
    std::lock_guard<std::mutex> lock(sUnreapedLock);
    for (size_t i = 0; i < sUnreaped.size();) {
        int status = 0;
        pid_t result = ::waitpid(sUnreaped[i], &status, WNOHANG);
        if (result == 0) {
            ++i;
            continue;
        }
        sUnreaped.erase(sUnreaped.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

}  // namespace

bool ChildProcess::startDetached(const std::vector<std::string>& argv) {
    if (argv.empty() || argv[0].empty())
        return false;
    reapFinished();

    std::vector<char*> args = argumentVector(argv);
    pid_t pid = 0;
    SpawnAttributes attributes;
    if (::posix_spawnp(&pid, args[0], nullptr, &attributes.attr, args.data(), environ) != 0)
        return false;

    // One small thread per child waits for it. A launched editor may run for hours;
    // the thread costs only its stack meanwhile.
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    pthread_attr_setstacksize(&attr, 64 * 1024);
    pthread_t thread;
    const int created = pthread_create(&thread, &attr, reapChild,
                                       reinterpret_cast<void*>(static_cast<intptr_t>(pid)));
    pthread_attr_destroy(&attr);
    if (created != 0) {
        std::lock_guard<std::mutex> lock(sUnreapedLock);
        sUnreaped.push_back(pid);
    }
    return true;
}

bool ChildProcess::run(const std::vector<std::string>& argv, std::string& output, int& exitStatus) {
    exitStatus = -1;
    if (argv.empty() || argv[0].empty())
        return false;

    int pipeEnds[2];
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0)
        return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // dup2 onto standard output clears close-on-exec for the copy only.
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);

    std::vector<char*> args = argumentVector(argv);
    pid_t pid = 0;
    SpawnAttributes attributes;
    const int spawned = ::posix_spawnp(&pid, args[0], &actions, &attributes.attr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeEnds[1]);
    if (spawned != 0) {
        ::close(pipeEnds[0]);
        return false;
    }

    char buffer[4096];
    for (;;) {
        ssize_t n = ::read(pipeEnds[0], buffer, sizeof(buffer));
        if (n > 0)
            output.append(buffer, static_cast<size_t>(n));
        else if (n == 0 || errno != EINTR)
            break;
    }
    ::close(pipeEnds[0]);
    exitStatus = waitFor(pid);
    return true;
}

}  // namespace qorv
