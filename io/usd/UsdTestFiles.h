#pragma once
// Test helpers: USDA text written into the test's private HOME folder.

#include <cstdio>
#include <cstdlib>
#include <string>

namespace qorv::usd::test {

// Writes `text` to $HOME/<name> and returns the full path.
inline std::string writeFile(const std::string& name, const std::string& text)
{
    const char* home = std::getenv("HOME");
    const std::string path = std::string(home ? home : "/tmp") + "/" + name;
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
    return path;
}

}  // namespace qorv::usd::test
