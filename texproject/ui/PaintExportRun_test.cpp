// Where the export writes: names from the project file never leave the export folder.
#include "texproject/ui/PaintExportRun.h"

#include "core/FileSystem.h"
#include "texproject/LayerProject.h"
#include "texproject/PaintingTile.h"

#include <gtest/gtest.h>

#include <string>

namespace qorv {
namespace {

TEST(PaintExportRunPaths, NamesFromTheProjectStayInTheExportFolder)
{
    LayerProject project;
    PaintingTileDesc desc;
    const PaintingTile tile(desc, false, &project);
    struct Case {
        const char* base;
        const char* suffix;
        const char* expected;
    };
    const Case cases[] = {
        {"Rock", "albedo", "/exports/Rock_albedo.png"},
        {"Rock", "../../../etc/evil", "/exports/Rock__.._.._etc_evil.png"},
        {"../up", "albedo", "/exports/.._up_albedo.png"},
        {"a\\b", "c\x01" "d", "/exports/a_b_c_d.png"},
    };
    for (const Case& c : cases) {
        PaintExport::Settings settings;
        settings.setPath("/exports");
        settings.expBase = c.base;
        PaintExport::Asset asset;
        asset.suffix = c.suffix;
        asset.format = "png";
        EXPECT_EQ(PaintExportRun::assetPath(project, settings, asset, tile), c.expected) << c.suffix;
    }
}

TEST(PaintExportRunPaths, ARelativeFolderIsTheProjectFolders)
{
    LayerProject project;
    PaintingTileDesc desc;
    const PaintingTile tile(desc, false, &project);
    const FileSystem::ProjDirectoryScope projectFolder("/projects/rock");
    PaintExport::Asset asset;
    asset.suffix = "albedo";
    asset.format = "png";
    PaintExport::Settings settings;
    settings.expBase = "Rock";
    struct Case {
        const char* folder;
        const char* expected;
    };
    for (const Case& c : {Case{"textures/", "/projects/rock/textures/Rock_albedo.png"},
                          Case{"", "/projects/rock/Rock_albedo.png"},
                          Case{"/exports/", "/exports/Rock_albedo.png"}}) {
        settings.setPath(c.folder);
        EXPECT_EQ(PaintExportRun::assetPath(project, settings, asset, tile), c.expected) << c.folder;
    }
}

} // namespace
} // namespace qorv
