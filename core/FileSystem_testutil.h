#pragma once

// Helpers for the file-system tests: a private scratch folder, environment overrides,
// small files and stand-in programs put first on PATH.

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace qorv::testing {

// A folder of its own for each test (tests of one binary may run in parallel).
class ScratchFolder {
public:
    ScratchFolder() {
        const char* home = std::getenv("HOME");
        std::string pattern = std::string(home && home[0] ? home : "/tmp") + "/fs-XXXXXX";
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back(0);
        if (mkdtemp(buffer.data()))
            mPath = buffer.data();
    }
    ~ScratchFolder() {
        std::error_code ec;
        if (!mPath.empty()) {
            // Restore permissions a test may have taken away, then remove everything.
            std::filesystem::permissions(mPath, std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ec);
            std::filesystem::remove_all(mPath, ec);
        }
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::string& path() const { return mPath; }
    std::string operator/(const std::string& name) const { return mPath + "/" + name; }

private:
    std::string mPath;
};

// Sets (or with null, unsets) an environment variable until the end of the scope.
class EnvOverride {
public:
    EnvOverride(const char* name, const char* value) : mName(name) {
        const char* old = std::getenv(name);
        mHad = old != nullptr;
        if (old)
            mOld = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~EnvOverride() {
        if (mHad)
            setenv(mName.c_str(), mOld.c_str(), 1);
        else
            unsetenv(mName.c_str());
    }
    EnvOverride(const EnvOverride&) = delete;
    EnvOverride& operator=(const EnvOverride&) = delete;

private:
    std::string mName;
    std::string mOld;
    bool mHad = false;
};

inline void writeFile(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary);
    out << content;
}

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Writes an executable stand-in program.
inline void writeProgram(const std::string& path, const std::string& script) {
    writeFile(path, script);
    chmod(path.c_str(), 0755);
}

// A stand-in that records its arguments, NUL-separated, in $FAKE_ARGS_FILE (written to
// a temporary name and renamed, so a reader never sees half a file), prints
// $FAKE_OUTPUT and exits with $FAKE_STATUS.
inline const char* recordingProgramScript() {
    return "#!/bin/sh\n"
           "if [ -n \"$FAKE_ARGS_FILE\" ]; then\n"
           "  for a in \"$@\"; do printf '%s' \"$a\"; printf '\\000'; done > \"$FAKE_ARGS_FILE.tmp\"\n"
           "  mv \"$FAKE_ARGS_FILE.tmp\" \"$FAKE_ARGS_FILE\"\n"
           "fi\n"
           "printf '%s' \"$FAKE_OUTPUT\"\n"
           "exit \"${FAKE_STATUS:-0}\"\n";
}

inline std::vector<std::string> splitNul(const std::string& text) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == 0) {
            parts.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    return parts;
}

// Waits (bounded) until a file appears; for programs started without waiting.
inline bool waitForFile(const std::string& path, int milliseconds = 10000) {
    struct stat st;
    for (int waited = 0; waited < milliseconds; waited += 10) {
        if (stat(path.c_str(), &st) == 0)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return stat(path.c_str(), &st) == 0;
}

// Children of this process as (state, command name) pairs, from /proc.
inline std::vector<std::pair<char, std::string>> childProcesses() {
    std::vector<std::pair<char, std::string>> children;
    const long self = static_cast<long>(getpid());
    DIR* proc = opendir("/proc");
    if (!proc)
        return children;
    while (dirent* entry = readdir(proc)) {
        if (entry->d_name[0] < '0' || entry->d_name[0] > '9')
            continue;
        std::string stat = readFile(std::string("/proc/") + entry->d_name + "/stat");
        // "pid (comm) state ppid ..."; comm may hold spaces and parentheses.
        size_t open = stat.find('(');
        size_t close = stat.rfind(')');
        if (open == std::string::npos || close == std::string::npos || close + 4 > stat.size())
            continue;
        char state = stat[close + 2];
        long parent = std::strtol(stat.c_str() + close + 4, nullptr, 10);
        if (parent == self)
            children.emplace_back(state, stat.substr(open + 1, close - open - 1));
    }
    closedir(proc);
    return children;
}

inline bool hasZombieChild() {
    for (const auto& child : childProcesses())
        if (child.first == 'Z')
            return true;
    return false;
}

}  // namespace qorv::testing
