#pragma once

// The report of the system, the graphics device and the program that the first view
// writes to the log at start-up (and that a bug report would carry).

#include <string>

namespace qorv {

class UserReport {
public:
    // Lines of "Name: value" text. The argument is unused (null).
    static std::string prepareReportText(const void* unused);
};

}  // namespace qorv
