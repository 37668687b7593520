#pragma once

// A record of the programs the code asks for. data/shader/permutations.txt lists every
// program with its defines so that one test compiles them all; kept by hand, such a list
// misses the combinations that only some code path asks for. With
// LANTRIX_SHADER_REQUEST_LOG naming a file, each distinct request of a process is
// appended to it as a line of that list, so a run of the test suites with it set shows
// what the list lacks. Off (and free) when the variable is unset.

#include <mutex>
#include <set>
#include <string>

#include "rux/src/ShaderResource.h"

namespace qorv {

class ShaderRequestLog {
public:
    explicit ShaderRequestLog(std::string path) : mPath(std::move(path)) {}

    // The request as a line of the list: the stage files relative to data/shader/ in
    // stage order ("@compute" before a compute stage that is no ".comp" file), "@fragsubs"
    // when the compute stage takes pixel-stage subroutines, the subroutines
    // ("+name:DEFINE,...") and the defines (NAME, NAME=VALUE, NAME(PARAMS)=VALUE), both in
    // request order.
    static std::string line(const char* const paths[rux::kShaderStageCount], const ShaderResourceDesc& desc);
    // Appends the line and a newline in one write() on a descriptor opened with O_APPEND,
    // so lines from processes sharing the file never interleave. False when it cannot.
    static bool append(const char* path, const std::string& line);

    // Appends the request's line unless this log wrote it before.
    void note(const char* const paths[rux::kShaderStageCount], const ShaderResourceDesc& desc);

    // The process's log when LANTRIX_SHADER_REQUEST_LOG is set (read once), else null.
    static ShaderRequestLog* process();

private:
    std::string mPath;
    std::mutex mMutex;
    std::set<std::string> mWritten;
    bool mFailed = false;
};

} // namespace qorv
