#pragma once

// The command line of a test that runs a program inside an X server of its own.
//
// tests/e2e/xvfb_run.py lets Xvfb choose a free display and name it on a pipe, so runs
// started side by side never meet on one display (choosing by the lock files, as
// `xvfb-run -a` does, lets two runs take the same number, and the later program then
// talks to the other's server, which refuses it). The server listens on its local socket
// only and needs no cookie. The script leads the run: it ends its server once the
// program has ended, and it ends with the program's status.

#include <sys/stat.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace qorv::test {

inline std::string privateXServerScript()
{
    const char* source = std::getenv("LANTRIX_SOURCE_DIR");
    return std::string(source && *source ? source : ".") + "/tests/e2e/xvfb_run.py";
}

// Whether a private X server can be started: Xvfb installed and the script in place.
inline bool privateXServerAvailable()
{
    struct stat info;
    if (stat(privateXServerScript().c_str(), &info) != 0)
        return false;
    const char* path = std::getenv("PATH");
    std::istringstream folders(path && *path ? path : "/usr/bin:/bin");
    for (std::string folder; std::getline(folders, folder, ':');)
        if (!folder.empty() && stat((folder + "/Xvfb").c_str(), &info) == 0)
            return true;
    return false;
}

// The argument vector running `command` under a private server of one screen
// ("1920x1080x24") with extra server options ("-wr"; split at spaces).
inline std::vector<std::string> underPrivateXServer(const std::string& screen, const std::string& serverOptions,
                                                    const std::vector<std::string>& command)
{
    std::vector<std::string> args = {"/usr/bin/python3", privateXServerScript(), screen};
    std::istringstream options(serverOptions);
    for (std::string option; options >> option;)
        args.push_back(option);
    args.push_back("--");
    args.insert(args.end(), command.begin(), command.end());
    return args;
}

}  // namespace qorv::test
