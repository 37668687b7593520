#pragma once

// For fuzz targets whose reader reads by path: each input is written to one file in a
// folder private to the fuzzing process, made on first use, so parallel fuzzing jobs
// never read each other's inputs.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace qorv::fuzzing {

// A new folder "/tmp/<target>-XXXXXX" private to the calling process.
inline std::string privateFolder(const char* target)
{
    std::string folder = std::string("/tmp/") + target + "-XXXXXX";
    if (!mkdtemp(folder.data()))
        std::abort();
    return folder;
}

// "/tmp/<target>-XXXXXX/<fileName>"; call once per process and keep the path.
inline std::string privateInputPath(const char* target, const char* fileName)
{
    return privateFolder(target) + "/" + fileName;
}

// Writes the input to `path`; false when it cannot be written (a full disk is not a
// finding of the reader).
inline bool writeInputFile(const std::string& path, const uint8_t* data, size_t size)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    const bool written = !size || std::fwrite(data, 1, size, file) == size;
    return std::fclose(file) == 0 && written;
}

}  // namespace qorv::fuzzing
