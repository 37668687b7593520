#pragma once

// The update service's status file: tokens separated by white space, a known key
// taking the next token as its value, a later key overriding an earlier one. The keys
// are the service's own and stay as it writes them.

#include <cstddef>
#include <cstdint>
#include <string>

namespace brevel {

struct UpdateStatusFile {
    int32_t news = 0;
    std::string newsLink;
    int32_t updateVersion = 0;
    int32_t updateVersionBeta = 0;
    std::string updateHost;
    std::string updatePath;
    std::string updatePathBeta;
    std::string updateNotesLink;

    // Reads size bytes (a zero byte ends the text early). An unknown token is skipped
    // alone; a number that is no decimal in the 32-bit range sets its key to 0 and ends
    // the reading, keeping what was read before.
    void read(const char* text, size_t size);
};

// A whole token as a decimal 32-bit number; false for anything else.
bool readUpdateDecimal(const std::string& token, int32_t& out);

}  // namespace brevel
