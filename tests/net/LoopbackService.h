#pragma once

// Test support: starts tests/net/loopback_service.py on a free loopback port (port 0,
// read back) and stops it when it goes out of scope. Each test starts its own, so tests
// run at once never share a port or a folder. The service stops by itself after
// maxSeconds, so a crashed test leaves nothing behind.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace qorv::nettest {

// A private scratch folder below the test's own HOME (made per process by the test main).
inline std::string scratchFolder(const char* name)
{
    const char* home = std::getenv("HOME");
    std::string folder = std::string(home ? home : "/tmp") + "/" + name;
    mkdir(folder.c_str(), 0700);
    return folder;
}

class LoopbackService {
public:
    struct Options {
        bool tls = false;
        std::string bind = "127.0.0.1";
        int maxSeconds = 90;
        // Files below this folder are served by their path.
        std::string root;

        // https with a certificate of its own, serving root when given.
        static Options secure(const std::string& root = std::string())
        {
            Options options;
            options.tls = true;
            options.root = root;
            return options;
        }
        static Options boundTo(const std::string& address)
        {
            Options options;
            options.bind = address;
            return options;
        }
    };

    explicit LoopbackService(const Options& options)
    {
        static int sCount = 0;
        mFolder = scratchFolder(("loopback" + std::to_string(sCount++)).c_str());
        mLog = mFolder + "/requests.jsonl";
        mBind = options.bind;
        const char* source = std::getenv("LANTRIX_SOURCE_DIR");
        const std::string script = std::string(source ? source : ".") + "/tests/net/loopback_service.py";
        std::vector<std::string> args = {"/usr/bin/python3", script, "--bind", options.bind, "--log", mLog,
                                         "--max-seconds", std::to_string(options.maxSeconds)};
        if (!options.root.empty()) {
            args.push_back("--root");
            args.push_back(options.root);
        }
        if (options.tls) {
            args.push_back("--tls-dir");
            args.push_back(mFolder);
        }
        int pipeEnds[2];
        if (pipe2(pipeEnds, O_CLOEXEC) != 0) {
            mError = "cannot make a pipe";
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
        std::vector<char*> argv;
        for (std::string& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        const int rc = posix_spawn(&mPid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(pipeEnds[1]);
        if (rc != 0) {
            close(pipeEnds[0]);
            mPid = -1;
            mError = "cannot start the loopback service";
            return;
        }
        // Reads "CA <file>" and "PORT <n>"; the certificate takes a moment to make.
        std::string text;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (text.find("PORT ") == std::string::npos || text.back() != '\n') {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd waitFor{pipeEnds[0], POLLIN, 0};
            if (left.count() <= 0 || poll(&waitFor, 1, int(left.count())) <= 0)
                break;
            char buffer[512];
            const ssize_t got = read(pipeEnds[0], buffer, sizeof(buffer));
            if (got <= 0)
                break;
            text.append(buffer, size_t(got));
        }
        close(pipeEnds[0]);
        std::istringstream lines(text);
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind("PORT ", 0) == 0)
                mPort = std::atoi(line.c_str() + 5);
            else if (line.rfind("CA ", 0) == 0)
                mCA = line.substr(3);
        }
        if (mPort <= 0)
            mError = "the loopback service did not report its port (within 30 s): '" + text + "'";
    }

    ~LoopbackService()
    {
        if (mPid > 0) {
            kill(mPid, SIGTERM);
            int status = 0;
            waitpid(mPid, &status, 0);
        }
    }

    LoopbackService(const LoopbackService&) = delete;
    LoopbackService& operator=(const LoopbackService&) = delete;

    bool ok() const { return mPort > 0; }
    const std::string& error() const { return mError; }
    int port() const { return mPort; }
    // "127.0.0.1:<port>": a host for a request description.
    std::string host() const { return mBind + ":" + std::to_string(mPort); }
    const std::string& caFile() const { return mCA; }

    // The request log, one JSON object a line.
    std::vector<std::string> requests() const
    {
        std::vector<std::string> out;
        std::ifstream in(mLog);
        for (std::string line; std::getline(in, line);)
            out.push_back(line);
        return out;
    }

private:
    std::string mFolder;
    std::string mLog;
    std::string mBind = "127.0.0.1";
    std::string mCA;
    std::string mError;
    pid_t mPid = -1;
    int mPort = 0;
};

}  // namespace qorv::nettest
