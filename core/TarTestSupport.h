#pragma once

// Test helpers shared by the archive tests: scratch folders, whole-file reads and
// writes, a streaming gzip writer, and running the system's tar with an argument vector.

#include "core/MemoryStream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

extern char** environ;

namespace qorv::tartest {

using Bytes = std::vector<uint8_t>;

inline Bytes bytesOf(const MemoryWriteStream& s) {
    return Bytes(s.data, s.data + s.length());
}

inline Bytes bytesOf(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

inline Bytes randomBytes(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    Bytes b(n);
    for (auto& x : b)
        x = (uint8_t)rng();
    return b;
}

// A fresh folder, removed with everything in it at the end of the test.
class ScratchFolder {
public:
    ScratchFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "lantrix-tar-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            ADD_FAILURE() << "mkdtemp failed";
        mPath = pattern;
    }
    ~ScratchFolder() {
        std::error_code ec;
        std::filesystem::remove_all(mPath, ec);
    }
    const std::string& path() const { return mPath; }
    std::string operator/(const std::string& name) const { return mPath + "/" + name; }

private:
    std::string mPath;
};

inline void writeFile(const std::string& path, const Bytes& data) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write((const char*)data.data(), (std::streamsize)data.size());
}

inline void writeFile(const std::string& path, const std::string& text) {
    writeFile(path, Bytes(text.begin(), text.end()));
}

inline Bytes readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::string readText(const std::string& path) {
    const Bytes b = readFile(path);
    return std::string(b.begin(), b.end());
}

// Every regular file below root as "relative/name" -> contents.
inline std::vector<std::pair<std::string, Bytes>> filesBelow(const std::string& root) {
    std::vector<std::pair<std::string, Bytes>> files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
        if (e.is_regular_file() && !e.is_symlink())
            files.emplace_back(std::filesystem::relative(e.path(), root).string(), readFile(e.path().string()));
    }
    std::sort(files.begin(), files.end());
    return files;
}

inline bool haveSystemTar() {
    return access("/usr/bin/tar", X_OK) == 0 || access("/bin/tar", X_OK) == 0;
}

// Runs a program found on PATH with the given arguments (argv[0] included), sends its
// standard output to outputPath and its errors to errorPath when given, and returns
// its exit status (-1 when it could not be started or did not exit normally).
inline int runProgram(const std::vector<std::string>& args, const std::string& outputPath = "",
                      const std::string& errorPath = "") {
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!outputPath.empty())
        posix_spawn_file_actions_addopen(&actions, 1, outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (!errorPath.empty())
        posix_spawn_file_actions_addopen(&actions, 2, errorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

// Lines of a text file, without their line breaks, sorted.
inline std::vector<std::string> sortedLines(const std::string& path) {
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    std::sort(lines.begin(), lines.end());
    return lines;
}

// Deflates pieces into one gzip member; repeated pieces and long zero runs are fed
// in turn, never held whole, so a test can describe a huge archive cheaply.
class GzipBuilder {
public:
    explicit GzipBuilder(int level = 6) { deflateInit2(&mZ, level, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY); }
    ~GzipBuilder() { deflateEnd(&mZ); }
    GzipBuilder(const GzipBuilder&) = delete;
    GzipBuilder& operator=(const GzipBuilder&) = delete;

    GzipBuilder& add(const Bytes& data, uint64_t times = 1) {
        for (uint64_t i = 0; i < times; ++i)
            run(data.data(), data.size(), Z_NO_FLUSH);
        return *this;
    }
    GzipBuilder& addZeros(uint64_t n) {
        const Bytes zeros(1 << 20, 0);
        for (; n > 0; n -= std::min<uint64_t>(n, zeros.size()))
            run(zeros.data(), std::min<uint64_t>(n, zeros.size()), Z_NO_FLUSH);
        return *this;
    }
    Bytes finish() {
        run(nullptr, 0, Z_FINISH);
        return mOut;
    }

private:
    void run(const uint8_t* data, size_t n, int flush) {
        mZ.next_in = const_cast<uint8_t*>(data);
        mZ.avail_in = (uInt)n;
        uint8_t out[65536];
        do {
            mZ.next_out = out;
            mZ.avail_out = sizeof(out);
            deflate(&mZ, flush);
            mOut.insert(mOut.end(), out, out + (sizeof(out) - mZ.avail_out));
        } while (mZ.avail_out == 0);
    }
    z_stream mZ{};
    Bytes mOut;
};

}  // namespace qorv::tartest
