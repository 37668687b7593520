// The painter surface's canvas for the selected project: extent over the tiles' UI
// places, aspect, the channel shown and its gamma, and framing.
#include "texproject/LayerPainterSurface.h"

#include "gui/GUIRect.h"
#include "material/Material.h"
#include "scene/Scene.h"
#include "scene/SubMeshSceneObject.h"
#include "texproject/LayerProject.h"
#include "texproject/PainterSceneObject.h"
#include "texproject/PaintingTile.h"

#include <gtest/gtest.h>

namespace qorv {
namespace {

class LayerPainterSurfaceTest : public ::testing::Test {
protected:
    LayerPainterSurfaceTest()
    {
        surface->setBounds(GUIRect(0.0f, 0.0f, 256.0f, 256.0f));
        project.channels = ChannelBitmask((1u << 2) | (1u << 5));
    }
    ~LayerPainterSurfaceTest() override { LayerProject::selected = nullptr; }

    void setTiles(std::initializer_list<UDIMTile> places, int32_t mode)
    {
        project.options.tmode = mode;
        project.paintingTiles.clear();
        for (const UDIMTile& place : places) {
            PaintingTileDesc desc;
            desc.tile = place;
            project.paintingTiles.push_back(PaintingTile(desc, mode == LayerProject::kTileModeUDIM, &project));
        }
    }

    SmartReference<LayerPainterSurface> surface{new LayerPainterSurface()};
    LayerProject project;
};

TEST_F(LayerPainterSurfaceTest, ExtentAndAspectFollowTheSelectedProject)
{
    float u0, v0, u1, v1;
    surface->getCanvasUVBounds(u0, v0, u1, v1);
    EXPECT_EQ(vec4(u0, v0, u1, v1), vec4(0, 0, 1, 1)) << "no project";
    EXPECT_EQ(surface->getCanvasAspect(), 1.0f);

    LayerProject::selected = &project;
    setTiles({PaintingTileDesc::tileFromUDIMIndex(1001), PaintingTileDesc::tileFromUDIMIndex(1012)},
             LayerProject::kTileModeUDIM);
    surface->getCanvasUVBounds(u0, v0, u1, v1);
    EXPECT_EQ(vec4(u0, v0, u1, v1), vec4(0, 0, 2, 2)) << "1001 and 1012";

    // Two tiles side by side of a 2:1 project: the canvas is four times as wide as high.
    setTiles({UDIMTile{0, 0}, UDIMTile{1, 0}}, LayerProject::kTileModeUDIM);
    project.options.width = 2048;
    project.options.height = 1024;
    EXPECT_EQ(surface->getCanvasAspect(), 2.0f);
    const CanvasRect rect = surface->getCanvasRect();
    EXPECT_FLOAT_EQ(rect.x1 - rect.x0, 256.0f);
    EXPECT_FLOAT_EQ(rect.y1 - rect.y0, 64.0f);
    EXPECT_FLOAT_EQ(rect.y0, 96.0f);
    float u = 0, v = 0;
    surface->localToUV(256.0f, 160.0f, u, v);
    EXPECT_FLOAT_EQ(u, 2.0f);
    EXPECT_FLOAT_EQ(v, 1.0f);

    // A project without tiles still maps UV 0 to 1.
    project.paintingTiles.clear();
    surface->getCanvasUVBounds(u0, v0, u1, v1);
    EXPECT_EQ(vec4(u0, v0, u1, v1), vec4(0, 0, 1, 1));
}

TEST_F(LayerPainterSurfaceTest, SelectedAndDisplayedChannels)
{
    surface->setSelectedChannel(-1);
    EXPECT_EQ(surface->getSelectedChannel(), -1);
    EXPECT_EQ(surface->getDisplayChannel(), -1) << "no project: the selected one";
    EXPECT_FALSE(surface->getDisplayLinearGamma());

    LayerProject::selected = &project;
    struct Case {
        int32_t selected;
        int32_t shown;
    };
    // The project has Albedo (2) and Roughness (5); its active channel is Albedo.
    for (const Case& c : {Case{5, 5}, Case{0, 0}, Case{7, 2}, Case{-1, 2}}) {
        surface->setSelectedChannel(c.selected);
        EXPECT_EQ(surface->getDisplayChannel(), c.shown) << c.selected;
    }
    surface->setSelectedChannel(2);
    EXPECT_FALSE(surface->getDisplayLinearGamma()) << "Albedo is perceptual colour";
    surface->setSelectedChannel(5);
    project.options.finalFormats[5] = LayerProject::kGray8Linear;
    EXPECT_TRUE(surface->getDisplayLinearGamma());
    project.options.finalFormats[5] = LayerProject::kColor8Perceptual;
    EXPECT_FALSE(surface->getDisplayLinearGamma()) << "stored sRGB-encoded";
}

TEST_F(LayerPainterSurfaceTest, FramingABoxAndFramingAll)
{
    LayerProject::selected = &project;
    setTiles({UDIMTile{0, 0}}, LayerProject::kTileModeSingle);
    // A selection over the first half of the tile's columns and rows.
    surface->frameBox(0.0f, 0.0f, 0.5f, 0.5f);
    float x = 0, y = 0;
    surface->getPanFraction(x, y);
    EXPECT_FLOAT_EQ(surface->getView().zoom, 2.0f);
    EXPECT_FLOAT_EQ(x, -0.25f);
    EXPECT_FLOAT_EQ(y, -0.25f);
    float u = 0, v = 0;
    surface->localToUV(128.0f, 128.0f, u, v);
    EXPECT_FLOAT_EQ(u, 0.25f) << "the box's middle is at the surface's centre";
    EXPECT_FLOAT_EQ(v, 0.25f);

    // Without any pixel selection framing the selection frames everything.
    surface->frameSelection();
    EXPECT_EQ(surface->getView().zoom, 1.0f);
    EXPECT_EQ(surface->getView().panX, 0.0f);
    EXPECT_EQ(surface->getView().panY, 0.0f);
}


// The meshes of the wireframe and the canvas's picking: those wearing the project's
// linked materials (a project linked in this session has no stored links), hidden ones
// left out; nothing without a selected project.
TEST_F(LayerPainterSurfaceTest, TheMeshesAreThoseWearingTheLinkedMaterials)
{
    SmartReference<Scene> scene(new Scene(nullptr, true));
    SmartReference<Material> linked = scene->materials.create("Linked", nullptr, true);
    SmartReference<Material> other = scene->materials.create("Other", nullptr, true);
    SmartReference<PainterSceneObject> painter(new PainterSceneObject(scene.get(), true));
    scene->addObject(SmartReference<SceneObject>(painter.get()));
    const auto addSub = [&](const SmartReference<Material>& material, bool hidden) {
        SmartReference<SubMeshSceneObject> sub(new SubMeshSceneObject(scene.get()));
        scene->root->addChild(sub.get(), false);
        sub->setSubMesh(material, 0, 3, 0, 0);
        sub->hidden = hidden;
        return sub;
    };
    SmartReference<SubMeshSceneObject> wearing = addSub(linked, false);
    SmartReference<SubMeshSceneObject> elsewhere = addSub(other, false);
    SmartReference<SubMeshSceneObject> hidden = addSub(linked, true);
    LayerProject& project = *painter->getProject();
    project.linkedMaterials = {linked.get()};
    EXPECT_TRUE(surface->meshList().empty()) << "no selected project";
    LayerProject::selected = &project;
    EXPECT_EQ(surface->meshList(), std::vector<SubMeshSceneObject*>{wearing.get()});
    LayerProject::selected = nullptr;
}

// The statistics box's lines: the rate as it is, the times (seconds) in whole
// milliseconds, rounded.
TEST(LayerPainterSurfaceStatistics, TheFourLinesRoundToWholeUnits)
{
    const struct {
        LayerPainterSurface::PaintStatistics figures;
        const char* text;
    } cases[] = {
        {{0.0f, 0.0f, 0.0f, 0.0f}, "Splot Rate:  0\nStroke: 0ms\nPreComp:  0ms\nComp: 0ms"},
        {{1234.6f, 0.0126f, 0.0004f, 0.25f}, "Splot Rate:  1235\nStroke: 13ms\nPreComp:  0ms\nComp: 250ms"},
        {{99999.0f, 2.0f, 0.0015f, 1e-9f}, "Splot Rate:  99999\nStroke: 2000ms\nPreComp:  2ms\nComp: 0ms"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LayerPainterSurface::paintStatisticsText(c.figures), c.text);
}

} // namespace
} // namespace qorv
