// Process entry: boot every service, then run the application loop, which ends the
// process through the program's quit.
#include "app/Lantrix.h"
#include "core/FileSystem.h"
#include "core/Log.h"
#include "platform/linux/LinuxApplication.h"

#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char** argv)
{
    using qorv::platform::LinuxApplication;
    LinuxApplication::prepareProcess();

    // Started by the desktop's launcher the program sits in "/": its data folder is
    // beside the executable. The directory as it was goes to boot.
    char workingDirectory[PATH_MAX] = {};
    if (!getcwd(workingDirectory, sizeof(workingDirectory)))
        workingDirectory[0] = '\0';
    if (std::strcmp(workingDirectory, "/") == 0) {
        std::string programFolder;
        if (qorv::FileSystem::getExecutableDirectory(programFolder))
            qorv::FileSystem::setAppDirectory(programFolder.c_str());
    }

    qorv::Lantrix::attachPlatform();
    if (!qorv::Lantrix::boot(argc, argv, workingDirectory)) {
        qorv::Log::error("Lantrix - the graphics device did not start (no usable Vulkan device); ending");
        std::fflush(stdout);
        std::fflush(stderr);
        std::fflush(nullptr);
        return 1;
    }
    LinuxApplication::run();
}
