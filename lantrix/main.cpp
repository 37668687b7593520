// Process entry: boot every service, then run the application loop, which ends the
// process through the program's quit.
#include "core/FileSystem.h"
#include "core/Log.h"
#include "lantrix/Lantrix.h"
#include "platform/linux/frames/LinuxApplication.h"
#include "viewport/ViewportScene.h"

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <string>

namespace {

// The program's own folder, <executable's folder>/../share/lantrix: it holds data/,
// in the build tree as after installing. Empty when data/ is not there.
std::string findProgramFolder()
{
    std::string executableFolder;
    if (!qorv::FileSystem::getExecutableDirectory(executableFolder))
        return std::string();
    const std::string folder =
        (std::filesystem::path(executableFolder) / ".." / "share" / "lantrix").lexically_normal().generic_string();
    return qorv::FileSystem::folderExists((folder + "/data").c_str()) ? folder : std::string();
}

}  // namespace

int main(int argc, char** argv)
{
    using qorv::platform::LinuxApplication;
    LinuxApplication::prepareProcess();

    // The working folder stays the one the program was started in: paths on the
    // command line, a script's relative paths and os.getcwd() are the user's. The
    // program's own "data/..." paths go through the application folder instead.
    char workingDirectory[PATH_MAX] = {};
    if (!getcwd(workingDirectory, sizeof(workingDirectory)))
        workingDirectory[0] = '\0';
    const std::string programFolder = findProgramFolder();
    if (programFolder.empty() || !qorv::FileSystem::setAppDirectory(programFolder.c_str())) {
        std::string executableFolder;
        qorv::FileSystem::getExecutableDirectory(executableFolder);
        std::fprintf(stderr,
                     "Lantrix - the program's data folder is missing (looked for %s/../share/lantrix/data); "
                     "reinstall or rebuild Lantrix\n",
                     executableFolder.c_str());
        return 1;
    }

    // A test environment's cap on the frames a viewport refines (ViewportScene::setSampleCap).
    if (const char* cap = std::getenv("LANTRIX_VIEWPORT_SAMPLES"))
        qorv::ViewportScene::setSampleCap(std::atoi(cap));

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
