// On the device: a tile row of a project with a texture set per material shows the UV
// layout of its material's meshes, as lines, white for an active tile and half grey for
// an inactive one; a material no scene material is named after shows nothing.
#include "texproject/MTSTilePreview.h"

#include "gui/GUIDraw.h"
#include "gui/ImageBox.h"
#include "image/Image.h"
#include "image/texture/LayerPaintSupport.h"
#include "image/texture/TextureResource.h"
#include "material/Material.h"
#include "rux/src/GpuTestSupport.h"
#include "scene/MeshSceneObject.h"
#include "scene/Scene.h"
#include "scene/SceneTestSupport.h"
#include "scene/SubMeshSceneObject.h"
#include "texproject/LayerProject.h"
#include "texproject/MTSTileWidget.h"
#include "texproject/PainterSceneObject.h"
#include "rux/src/Rect.h"
#include "rux/src/Render.h"
#include "texproject/PaintingTile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qorv {
namespace {

class MTSTilePreviewGpu : public rux::test::GpuTest {};

// Lit texels of the picture (any colour component), the brightest component seen, and
// whether a cell's inside away from its lines stayed clear.
struct PreviewCount {
    uint32_t lit = 0;
    int brightest = 0;
    int insideAlpha = 0;
};

PreviewCount countPreview(TextureResource* picture)
{
    PreviewCount count;
    SmartReference<Image> back = LayerPaintSupport::downloadTexture(picture, false);
    if (!back)
        return count;
    for (uint32_t y = 0; y < back->getHeight(); ++y)
        for (uint32_t x = 0; x < back->getWidth(); ++x) {
            const uint8_t* p = back->getData() + y * back->getRowSize() + x * 4;
            const int top = std::max({int(p[0]), int(p[1]), int(p[2])});
            count.lit += top > 0 ? 1u : 0u;
            count.brightest = std::max(count.brightest, top);
        }
    // (8, 20) lies in the first 32-texel cell of the 4 x 4 grid, off its edges and its
    // diagonal.
    count.insideAlpha = back->getData()[20 * back->getRowSize() + 8 * 4 + 3];
    return count;
}

TEST_F(MTSTilePreviewGpu, ATileRowDrawsItsMaterialsUVLayout)
{
    SmartReference<Scene> scene(new Scene(nullptr, true));
    SmartReference<Material> body = scene->materials.create("Body");
    SmartReference<Material> head = scene->materials.create("Head");
    SmartReference<PainterSceneObject> painter(new PainterSceneObject(scene.get(), true));
    scene->root->addChild(painter.get(), false);
    LayerProject& project = *painter->getProject();
    project.options.tmode = LayerProject::kTileModeMultipleSets;

    // A 4 x 4 grid over the whole UV square with Body; none with Head.
    SmartReference<MeshSceneObject> object(new MeshSceneObject(scene.get()));
    scene->addObject(object);
    object->setMesh(testing::gridMesh(4), 0);
    SmartReference<SubMeshSceneObject> sub(new SubMeshSceneObject(scene.get()));
    object->addChild(sub.get(), false);
    sub->setSubMesh(body, 0, object->getMesh()->indexCount, 0, object->getMesh()->wireframeIndexCount);
    project.linkedMaterials = {body.get(), head.get()};

    struct Case {
        const char* name;
        bool active;
        bool drawn;
        int brightest;
    };
    const Case cases[] = {
        {"Body", true, true, 255},
        {"Body", false, true, 128},
        {"Head", true, false, 0},     // its material has no mesh
        {"Missing", true, false, 0},  // no scene material of that name
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.active ? " active" : " inactive"));
        PaintingTileDesc tile;
        tile.matname = c.name;
        tile.active = c.active;
        LayerProject::ProjectOptions options = project.options;
        SmartReference<MTSTileWidget> row(new MTSTileWidget(painter.get(), options));
        row->trackValue(tile);
        ASSERT_TRUE(row->getImageBox() && row->getImageBox()->getImage());
        TextureResource* picture = row->getImageBox()->getImage()->resource.get();
        ASSERT_TRUE(picture);
        EXPECT_EQ(picture->getTexture().getDesc().width, kMTSTilePreviewSize);
        EXPECT_EQ(picture->getTexture().getDesc().height, kMTSTilePreviewSize);
        const PreviewCount count = countPreview(picture);
        EXPECT_NEAR(count.brightest, c.brightest, 1);
        if (c.drawn) {
            // Lines, not filled triangles: the grid's edges and diagonals cover a small
            // share of the square, and a cell's inside stays clear.
            EXPECT_GT(count.lit, 128u * 4u);
            EXPECT_LT(count.lit, 128u * 128u / 4u);
            EXPECT_EQ(count.insideAlpha, 0);
        } else {
            EXPECT_EQ(count.lit, 0u);
        }
    }

    // Drawn from inside another pass (a panel rebuilt from a click in the GUI's), the
    // output, view and scissor that pass had bound come back.
    rux::Output* before = rux::Render::getOutput();
    const rux::Rect view{1, 2, 30, 40};
    const rux::Rect scissor{3, 4, 20, 10};
    rux::Render::setViewRect(view);
    rux::Render::setScissorRect(scissor);
    PaintingTileDesc tile;
    tile.matname = "Body";
    ASSERT_TRUE(renderMTSTilePreview(&project, tile));
    EXPECT_EQ(rux::Render::getOutput(), before);
    const rux::Rect afterView = rux::Render::getViewRect(), afterScissor = rux::Render::getScissorRect();
    EXPECT_EQ(std::vector<uint32_t>({afterView.x, afterView.y, afterView.width, afterView.height}),
              std::vector<uint32_t>({1, 2, 30, 40}));
    EXPECT_EQ(std::vector<uint32_t>({afterScissor.x, afterScissor.y, afterScissor.width, afterScissor.height}),
              std::vector<uint32_t>({3, 4, 20, 10}));
}

}  // namespace
}  // namespace qorv
