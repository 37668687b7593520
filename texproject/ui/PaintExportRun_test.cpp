// Where the export writes: names from the project file never leave the export folder.
#include "texproject/ui/PaintExportRun.h"

#include "core/FileSystem.h"
#include "texproject/LayerProject.h"
#include "texproject/PaintingTile.h"
#include "texproject/PainterSceneObject.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace qorv {
namespace {

// Builds the expected folder text with the path calls in this order: made absolute first, then
// sanitized. The last test uses it both to look for the folder on disk and to match the wording of
// the question.
std::string exportFolderOf(const PaintExport::Settings& settings)
{
    return PaintExport::sanitizePath(FileSystem::makeAbsolutePath(settings.expPath.c_str()));
}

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
    // Separators and the control byte each turn into one underscore, so no name adds a folder
    // level. In the second row the suffix also loses its leading two dots: "Rock" + "_" +
    // "_.._.._etc_evil". The base in the third row keeps its dots, as ".._up". The literal "c\x01"
    // "d" is split because a hex escape takes every hex digit after it, and would read \x01d as
    // one character.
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
    // Needs a name: an unnamed temporary would be destroyed at the end of this statement, before
    // any path is resolved.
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
    // An empty folder gives the project folder itself, and a leading slash bypasses it. A trailing
    // slash doesn't double the separator.
    for (const Case& c : {Case{"textures/", "/projects/rock/textures/Rock_albedo.png"},
                          Case{"", "/projects/rock/Rock_albedo.png"},
                          Case{"/exports/", "/exports/Rock_albedo.png"}}) {
        settings.setPath(c.folder);
        EXPECT_EQ(PaintExportRun::assetPath(project, settings, asset, tile), c.expected) << c.folder;
    }
}

// A missing folder is made only when the user agrees: a refusal writes nothing and
// makes no folder; an existing folder is not asked about.
TEST(PaintExportRunPaths, AMissingFolderIsMadeOnlyWhenTheUserAgrees)
{
    LayerProject project;
    project.options.width = project.options.height = 4;
    project.buildPaintingTiles();
    PaintExport::Settings settings;
    // Two levels are missing, so agreeing has to create the parent too. The folder must not exist
    // beforehand, or the first run would ask nothing.
    settings.setPath(std::string(std::getenv("HOME")) + "/missing/deeper/");
    PaintExport::Asset blank;
    blank.suffix = "blank";
    blank.format = "png";
    settings.assets = {blank};
    std::vector<std::string> asked;
    bool answer = false;
    // Captures by reference, so changing answer later changes the reply without installing the
    // hook again.
    PainterSceneObject::askOkCancel = [&](const char* heading, const std::string& question) {
        asked.push_back(std::string(heading) + "|" + question);
        return answer;
    };
    EXPECT_TRUE(PaintExportRun::exportAllAssets(project, settings).empty());
    EXPECT_FALSE(FileSystem::folderExists(exportFolderOf(settings).c_str()));
    // Fatal on mismatch, because asked[0] is read next.
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], "Texture Project Export failed!|Unable to find the texture project export folder \n \"" +
                            exportFolderOf(settings) + "\"\n\nCreate folder and continue?");
    answer = true;
    EXPECT_EQ(PaintExportRun::exportAllAssets(project, settings).size(), 1u);
    // The count is cumulative: one question from the refused run and one from the accepted run.
    EXPECT_EQ(asked.size(), 2u);
    EXPECT_EQ(PaintExportRun::exportAllAssets(project, settings).size(), 1u);
    EXPECT_EQ(asked.size(), 2u) << "the folder exists now";
    // The hook is static and refers to this test's locals, which end with the test.
    PainterSceneObject::askOkCancel = nullptr;
}

} // namespace
} // namespace qorv
