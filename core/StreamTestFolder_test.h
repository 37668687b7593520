#pragma once

// A private scratch folder for stream tests, removed with everything in it.

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

namespace qorv::testing {

class StreamTestFolder {
public:
    StreamTestFolder() {
        const char* home = std::getenv("HOME");
        std::string pattern = std::string(home && home[0] ? home : "/tmp") + "/streams-XXXXXX";
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back(0);
        if (mkdtemp(buffer.data()))
            mPath = buffer.data();
    }
    ~StreamTestFolder() {
        std::error_code ec;
        if (!mPath.empty()) {
            std::filesystem::permissions(mPath, std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ec);
            std::filesystem::remove_all(mPath, ec);
        }
    }
    StreamTestFolder(const StreamTestFolder&) = delete;
    StreamTestFolder& operator=(const StreamTestFolder&) = delete;

    const std::string& path() const { return mPath; }
    std::string file(const char* name) const { return mPath + "/" + name; }

    static void put(const std::string& path, const std::string& content) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << content;
    }
    static std::string get(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Names of the entries in the folder, sorted.
    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(mPath, ec))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    std::string mPath;
};

}  // namespace qorv::testing
