#pragma once

// Running other programs. Programs are started with posix_spawnp and an argument
// vector, never through a shell, so no argument is ever parsed as shell syntax.
// A name without "/" is looked up in PATH.

#include <string>
#include <vector>

namespace qorv {

class ChildProcess {
public:
    // Starts argv[0] with argv and returns at once; a background thread waits for the
    // child so that no finished child is left behind. True when the program started.
    static bool startDetached(const std::vector<std::string>& argv);

    // Runs argv[0] with argv, collects what it writes to standard output into output and
    // waits for it. exitStatus receives its exit status, or -1 when a signal ended it.
    // False when the program could not be started.
    static bool run(const std::vector<std::string>& argv, std::string& output, int& exitStatus);
};

}  // namespace qorv
