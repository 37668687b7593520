// Every writer into a folder that refuses the write, in a private mount namespace of a
// child process (root ignores file modes, so mounts make the failures a test can see):
// a 64 KiB tmpfs that fills up half way, and a read-only bind mount. The write must fail,
// name the file, keep the older file as it was and leave nothing beside it.

#include "io/export/ExportTestSupport.h"

#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace qorv::testing {
namespace {

class ExportFullDiskTest : public ExportSceneTest {
public:
    enum class Folder { FullDisk, ReadOnly };

    // In a child with its own mount namespace: `disk` made a 64 KiB tmpfs or a read-only
    // bind mount of itself, with an older file (and for OBJ an older library) in it, then
    // the export. The child's report, one line per finding; "skip ..." when the namespace
    // or a mount is refused.
    std::string exportIntoFailingFolder(const std::string& name, Folder kind)
    {
        const std::string disk = folder / "disk";
        std::filesystem::create_directories(disk);
        int ends[2];
        if (pipe(ends) != 0)
            return "skip: no pipe";
        const pid_t child = fork();
        if (child == 0) {
            close(ends[0]);
            std::ostringstream report;
            auto finish = [&](int code) {
                const std::string text = report.str();
                (void)!::write(ends[1], text.data(), text.size());
                _exit(code);
            };
            if (unshare(CLONE_NEWNS) != 0 || mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
                report << "skip: no private mount namespace (needs root)";
                finish(0);
            }
            if (kind == Folder::FullDisk && mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=64k") != 0) {
                report << "skip: no private tmpfs (needs root)";
                finish(0);
            }
            const std::string path = disk + "/" + name;
            const std::string library = disk + "/scene.mtl";
            std::ofstream(path) << "older";
            if (name == "scene.obj")
                std::ofstream(library) << "older library";
            if (kind == Folder::ReadOnly &&
                (mount(disk.c_str(), disk.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
                 mount(nullptr, disk.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0)) {
                report << "skip: no read-only bind mount (needs root)";
                finish(0);
            }
            LogCapture log(true);
            if (exportByExtension(path))
                report << "the write succeeded\n";
            if (!log.contains(name.c_str()))
                report << "no message names the file: " << log.text() << "\n";
            std::ifstream in(path);
            std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            if (kept != "older")
                report << "the older file became " << kept.size() << " bytes\n";
            for (const auto& entry : std::filesystem::directory_iterator(disk)) {
                const std::string leaf = entry.path().filename().string();
                // The USD export makes its resources folder before the layer; it may stay,
                // empty.
                if (leaf == "Resources" && name.compare(0, 9, "scene.usd") == 0 &&
                    std::filesystem::is_empty(entry.path()))
                    continue;
                if (leaf != name && !(name == "scene.obj" && leaf == "scene.mtl"))
                    report << "left beside it: " << leaf << "\n";
            }
            if (name == "scene.obj") {
                std::ifstream older(library);
                std::string text((std::istreambuf_iterator<char>(older)), std::istreambuf_iterator<char>());
                if (text != "older library")
                    report << "the older library changed\n";
            }
            umount(disk.c_str());
            finish(0);
        }
        close(ends[1]);
        std::string report;
        char buffer[4096];
        for (ssize_t n; (n = read(ends[0], buffer, sizeof buffer)) > 0;)
            report.append(buffer, size_t(n));
        close(ends[0]);
        int status = 0;
        waitpid(child, &status, 0);
        // Outside the child's mounts the folder is writable, and the read-only case wrote
        // its older files into it: the next format starts from an empty folder.
        std::error_code ignored;
        std::filesystem::remove_all(disk, ignored);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            report += "the child ended abnormally";
        return report;
    }

    // More than the full disk holds in every format: 3,721 vertices with their tangent
    // frame (without one the GLB writer leaves the mesh out) and 7,200 triangles.
    void buildLargeScene()
    {
        SmartReference<Mesh> grid = test::makeGrid(60, 1.0f);
        const Mesh::AttribSlot frame[3] = {Mesh::AttribNormal, Mesh::AttribTangent, Mesh::AttribBitangent};
        const float axes[3][3] = {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}};
        for (int a = 0; a < 3; ++a) {
            float* values = grid->allocAttrib(frame[a], 3);
            for (uint32_t v = 0; v < grid->vertexCount; ++v)
                std::copy_n(axes[a], 3, values + 3 * v);
        }
        meshObject(scene->root.get(), "Grid", grid, {material("Red", 1, 0, 0)});
    }

    void expectEveryFormatFails(Folder kind)
    {
        buildLargeScene();
        for (const char* name : {"scene.obj", "scene.fbx", "scene.dae", "scene.glb", "scene.usda", "scene.usdc",
                                 "scene.usdz"}) {
            const std::string report = exportIntoFailingFolder(name, kind);
            if (report.compare(0, 5, "skip:") == 0)
                GTEST_SKIP() << report;
            EXPECT_EQ(report, "") << name;
        }
    }
};

TEST_F(ExportFullDiskTest, AFullDiskFailsTheWriteAndKeepsTheOlderFile)
{
    expectEveryFormatFails(Folder::FullDisk);
}

TEST_F(ExportFullDiskTest, AReadOnlyFolderFailsTheWriteAndKeepsTheOlderFile)
{
    expectEveryFormatFails(Folder::ReadOnly);
}

}  // namespace
}  // namespace qorv::testing
