#pragma once

// The request head of the local HTTP server: the request line and the header fields up
// to the blank line. Kept apart from the server loop so that it can be tested and fuzzed
// on its own.

#include <cstddef>
#include <string>

namespace qorv {

struct HTTPServeHead {
    // A head larger than this, or with more lines, is refused.
    static constexpr size_t MaxBytes = 16 * 1024;
    static constexpr int MaxLines = 100;

    enum class Parse {
        Incomplete,  // no blank line yet, within the limits: read on
        Complete,    // method, target and host are set; consumed is the head's length
        Refused,     // malformed or over a limit: close without an answer
    };

    // Parses the bytes received so far. Lines end in CRLF or LF.
    Parse parse(const char* data, size_t size);

    std::string method;
    std::string target;
    // The Host field's value as sent; empty when absent.
    std::string host;
    bool hasHost = false;
    size_t consumed = 0;
};

// True when a Host value names this machine's loopback: "localhost", "127.0.0.1" or
// "[::1]", with or without a port. Anything else may be a name rebound to loopback by
// a web page, and is not served.
bool isLoopbackHostField(const std::string& host);

}  // namespace qorv
