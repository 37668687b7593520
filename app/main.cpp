// Process entry. For now the program starts its log in the per-user folder,
// reports what it is and, in headless mode, ends; the full boot sequence and
// the tick arrive with the application shell.
#include "core/FileSystem.h"
#include "core/Log.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

bool hasArgument(int argc, char** argv, const char* flag)
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], flag) == 0) return true;
    return false;
}

}  // namespace

int main(int argc, char** argv)
{
    qorv::Log::boot(argc, argv);

    const bool headless = hasArgument(argc, argv, "-headless");
    qorv::FileSystem::setHeadless(headless);

    std::string appData, userDir;
    if (qorv::FileSystem::getAppDataDirectory(appData, qorv::FileSystem::AppDirectoryName)) qorv::FileSystem::createFolder(appData.c_str());
    if (!qorv::FileSystem::getUserDirectory(userDir, qorv::FileSystem::AppDirectoryName)) {
        qorv::Log::error("Lantrix::boot - no per-user folder (HOME is not set)");
        std::fflush(nullptr);
        return 1;
    }
    qorv::FileSystem::createFolder(userDir.c_str());
    const std::string logPath = qorv::FileSystem::joinPath(userDir.c_str(), "log.txt");
    if (!qorv::Log::setFileOut(logPath.c_str()))
        qorv::Log::warning("Lantrix::boot - cannot open log file %s", logPath.c_str());

    qorv::Log::info("Lantrix 5.0.0");
    qorv::Log::info("User folder: %s", userDir.c_str());

    if (!headless) {
        qorv::Log::error("Lantrix::boot - no graphics device on this build yet; run with -headless");
        std::fflush(nullptr);
        return 1;
    }

    qorv::Log::info("Headless run finished");
    std::fflush(nullptr);
    return 0;
}
