// Where the export writes: names from the project file never leave the export folder.
#include "texproject/ui/PaintExportRun.h"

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

} // namespace
} // namespace qorv
