#pragma once

// Test support: puts a stub "xdg-open" first on PATH that appends its argument to a
// file, so tests see what would have been opened without opening anything.

#include "tests/net/LoopbackService.h"

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

namespace qorv::nettest {

class OpenerStub {
public:
    OpenerStub()
    {
        const std::string bin = scratchFolder("stub-bin");
        mRecord = bin + "/opened.txt";
        const std::string script = bin + "/xdg-open";
        {
            std::ofstream out(script);
            out << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << mRecord << "'\n";
        }
        chmod(script.c_str(), 0755);
        const char* path = std::getenv("PATH");
        setenv("PATH", (bin + ":" + (path ? path : "/usr/bin:/bin")).c_str(), 1);
    }

    // The arguments received so far, one a line; waits (bounded) for count lines.
    std::string opened(size_t count = 1) const
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        std::string text;
        while (std::chrono::steady_clock::now() < deadline) {
            std::ifstream in(mRecord);
            text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            size_t lines = 0;
            for (char c : text)
                lines += c == '\n';
            if (lines >= count)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return text;
    }

    // What was opened without waiting.
    std::string openedNow() const
    {
        std::ifstream in(mRecord);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

private:
    std::string mRecord;
};

}  // namespace qorv::nettest
