#pragma once

// The embedded interpreter. Embedded Python arrives with its subsystem; until then the
// interpreter never runs, start-up records its arguments, and running text reports
// that Python is not running.

#include <string>
#include <vector>

namespace qorv {

class PythonInstance {
public:
    // Starts the interpreter with the argument list and an extra module folder; false
    // when it did not start.
    static bool init(const std::vector<std::string>& arguments, const std::string& modulePath);
    static bool isRunning();
    static const std::vector<std::string>& getArguments();
    static const std::string& getModulePath();

    // False (logged "Unable to run command, Python isn't running") while not running.
    bool runString(const char* text);

    // The interpreter's version text.
    static const char* PythonVersion;
};

class PluginSystem {
public:
    // Adds the script as a plug-in and runs it; false when it could not be run.
    static bool addAndRunPlugin(const char* path);
};

}  // namespace qorv
