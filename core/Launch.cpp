// Opening files and web addresses with the desktop's default applications, and
// starting programs. Nothing here waits for the started program.

#include "core/FileSystem.h"

#include "core/ChildProcess.h"

namespace qorv {

namespace {

// The desktop's opener; found through PATH.
constexpr const char* kOpener = "xdg-open";

}  // namespace

bool FileSystem::launchFile(const char* path, bool /*flag*/) {
    if (!path || !path[0])
        return false;
    std::string target(path);
    expandPathVariables(target);
    // The opener reads a leading "-" as one of its options.
    if (target[0] == '-')
        target.insert(0, "./");
    return ChildProcess::startDetached({kOpener, target});
}

bool FileSystem::launchURL(const char* url) {
    // A leading "-" would reach the opener as an option, and no address starts so.
    if (!url || !url[0] || url[0] == '-')
        return false;
    return ChildProcess::startDetached({kOpener, url});
}

bool FileSystem::launchProgram(const char* path, const std::vector<std::string>& args) {
    if (!path || !path[0])
        return false;
    std::vector<std::string> argv;
    argv.reserve(args.size() + 1);
    argv.emplace_back(path);
    argv.insert(argv.end(), args.begin(), args.end());
    return ChildProcess::startDetached(argv);
}

}  // namespace qorv
