#pragma once

// An object with a text form that can be read from and written to a file whole.

#include <cstdint>
#include <string>

namespace qorv {

class Stringable {
public:
    virtual ~Stringable() = default;

    // Replaces out with the text form; true on success.
    virtual bool toString(std::string& out) const = 0;
    // Parses a text form; true on success.
    virtual bool fromString(const std::string& text) = 0;

    // The largest file fromFile reads.
    static constexpr int64_t kMaxFileSize = 1 << 20;

    // Reads the whole file and parses it (the text ends at the first zero byte). False,
    // with nothing changed, when the file cannot be read or is larger than kMaxFileSize;
    // otherwise fromString's result.
    bool fromFile(const char* path);
    // Writes the text form to path, replacing the file whole: the previous file stays as
    // it was when anything fails. False (logged) when nothing was written.
    bool toFile(const char* path) const;
};

}  // namespace qorv
