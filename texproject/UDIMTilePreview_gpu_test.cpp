// On the device: a UDIM tile's widget shows the UV layout of the project's paintable
// meshes inside that tile, as lines placed where they lie in the tile, white for an
// active tile and half grey for an inactive one; a tile the meshes do not reach stays
// clear.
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
#include "texproject/MTSTilePreview.h"
#include "texproject/PainterSceneObject.h"
#include "texproject/PaintingTile.h"
#include "texproject/UDIMTileWidget.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace qorv {
namespace {

class UDIMTilePreviewGpu : public rux::test::GpuTest {};

// Lit texels, the brightest colour component, and the columns the lit texels span.
struct Lit {
    uint32_t count = 0;
    int brightest = 0;
    uint32_t minX = ~0u, maxX = 0, minY = ~0u, maxY = 0;
};

Lit litTexels(TextureResource* picture)
{
    Lit lit;
    SmartReference<Image> back = LayerPaintSupport::downloadTexture(picture, false);
    if (!back)
        return lit;
    for (uint32_t y = 0; y < back->getHeight(); ++y)
        for (uint32_t x = 0; x < back->getWidth(); ++x) {
            const uint8_t* p = back->getData() + y * back->getRowSize() + x * 4;
            const int top = std::max({int(p[0]), int(p[1]), int(p[2])});
            if (top == 0)
                continue;
            ++lit.count;
            lit.brightest = std::max(lit.brightest, top);
            lit.minX = std::min(lit.minX, x), lit.maxX = std::max(lit.maxX, x);
            lit.minY = std::min(lit.minY, y), lit.maxY = std::max(lit.maxY, y);
        }
    return lit;
}

TEST_F(UDIMTilePreviewGpu, ATileShowsTheLayoutThatLiesInIt)
{
    SmartReference<Scene> scene(new Scene(nullptr, true));
    SmartReference<Material> body = scene->materials.create("Body");
    SmartReference<PainterSceneObject> painter(new PainterSceneObject(scene.get(), true));
    scene->root->addChild(painter.get(), false);
    LayerProject& project = *painter->getProject();
    project.options.tmode = LayerProject::kTileModeUDIM;

    // A 4 x 4 grid over the middle half of tile 1002 (u 1.25..1.75, v 0.25..0.75).
    SmartReference<MeshSceneObject> object(new MeshSceneObject(scene.get()));
    scene->addObject(object);
    SmartReference<Mesh> mesh = testing::gridMesh(4);
    float* uv = mesh->attrib(Mesh::AttribTexCoord);
    ASSERT_TRUE(uv);
    for (uint32_t v = 0; v < mesh->vertexCount; ++v) {
        uv[2 * v] = 1.25f + 0.5f * uv[2 * v];
        uv[2 * v + 1] = 0.25f + 0.5f * uv[2 * v + 1];
    }
    object->setMesh(mesh, 0);
    SmartReference<SubMeshSceneObject> sub(new SubMeshSceneObject(scene.get()));
    object->addChild(sub.get(), false);
    sub->setSubMesh(body, 0, object->getMesh()->indexCount, 0, object->getMesh()->wireframeIndexCount);
    project.linkedMaterials = {body.get()};

    struct Case {
        int u, v;
        bool active;
        int brightest;  // 0: nothing drawn
    };
    const Case cases[] = {
        {1, 0, true, 255},
        {1, 0, false, 128},
        {0, 0, true, 0},  // the layout lies right of this tile
        {1, 1, true, 0},  // and below this one
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("tile " + std::to_string(UDIMTile{c.u, c.v}.toUDIMIndex()) + (c.active ? " active" : " inactive"));
        PaintingTileDesc tile;
        tile.tile = UDIMTile{c.u, c.v};
        tile.active = c.active;
        LayerProject::ProjectOptions options = project.options;
        SmartReference<UDIMTileWidget> widget(new UDIMTileWidget(painter.get(), options));
        widget->trackValue(tile);
        ASSERT_TRUE(widget->getImageBox() && widget->getImageBox()->getImage());
        TextureResource* picture = widget->getImageBox()->getImage()->resource.get();
        ASSERT_TRUE(picture);
        EXPECT_EQ(picture->getTexture().getDesc().width, kMTSTilePreviewSize);
        const Lit lit = litTexels(picture);
        EXPECT_NEAR(lit.brightest, c.brightest, 1);
        if (c.brightest == 0) {
            EXPECT_EQ(lit.count, 0u);
            continue;
        }
        // The grid's lines fill the middle half of the picture, both ways.
        EXPECT_GT(lit.count, 64u * 4u);
        EXPECT_NEAR(int(lit.minX), 32, 1);
        EXPECT_NEAR(int(lit.maxX), 96, 1);
        EXPECT_NEAR(int(lit.minY), 32, 1);
        EXPECT_NEAR(int(lit.maxY), 96, 1);
    }
}

}  // namespace
}  // namespace qorv
