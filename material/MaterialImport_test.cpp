// One UDIM tile of a material as a material of its own, with tile images ImageMagick
// writes into the test's own folder; the textures are uploaded, so this runs on the device.

#include "app/WindowSystem_testutil.h"
#include "core/FileSystem.h"
#include "core/FileSystem_testutil.h"
#include "material/Material.h"
#include "material/MaterialSet.h"
#include "material/MaterialTestSupport.h"
#include "render/TraceableScene.h"
#include "rux/src/GpuTestSupport.h"

#include <gtest/gtest.h>

using namespace qorv;
using namespace qorv::testing;

namespace {

class TileAsMaterial : public rux::test::GpuTest {
protected:
    void TearDown() override
    {
        Resource::clearCache(TextureResourceSet::kType);  // sets hold textures: they go first
        Resource::clearCache(TextureResource::kType);
        GpuTest::TearDown();
    }
    // An image of the given size per name.
    void image(const char* name, int width, int height)
    {
        const std::string convert = findProgram("convert");
        ASSERT_FALSE(convert.empty()) << "ImageMagick is not installed: run scripts/install-deps.sh";
        Child child;
        SpawnOptions options;
        options.quietErrors = true;
        const std::string size = std::to_string(width) + "x" + std::to_string(height);
        ASSERT_TRUE(spawn({convert, "-size", size, "xc:rgb(200,100,50)", folder / name}, options, child));
        ASSERT_EQ(waitExit(child.pid, 20000), 0) << name;
    }
    static MatFieldTextures* map(Material& material, uint32_t layer)
    {
        MaterialSubroutineData* data = material.getSubroutine(2)->getLayerData(layer);
        return data ? data->fields.getAs<MatFieldTextures>("Map", MatField::kTextures) : nullptr;
    }
    // The file names held by a layer's "Map" field, tile by tile.
    static std::vector<std::string> files(Material& material, uint32_t layer)
    {
        std::vector<std::string> out;
        MatFieldTextures* field = map(material, layer);
        if (field && field->getTextures())
            for (const auto& texture : field->getTextures()->getEntries())
                out.push_back(texture ? FileSystem::removeDirectory(texture->getName()) : "-");
        return out;
    }
    TestDataClasses classes;
    ScratchFolder folder;
};

TEST_F(TileAsMaterial, KeepsOnlyTheTileOfEveryTextureSet)
{
    // Tiles 1001 (u 0, v 0), 1002 (u 1, v 0) and 1012 (u 1, v 1); sizes tell them apart.
    image("wall.1001.png", 4, 4);
    image("wall.1002.png", 8, 4);
    image("wall.1012.png", 16, 8);
    SmartReference<TextureResourceSet> udim =
        TextureResourceSet::createFromPath((folder / "wall.1001.png").c_str(), rux::TextureDesc(), 0);
    ASSERT_TRUE(udim);
    ASSERT_EQ(udim->getEntries().size(), 3u);

    SmartReference<Material> m(new Material());
    ASSERT_TRUE(m->fromString(MaterialSet::getDefaultMaterial()));
    m->name = "Wall";
    m->setCompositionMode(LayeringVertexColor);
    m->addLayer(1);
    m->setTextureMode(TextureModeUDIM);
    map(*m, 0)->setTextures(udim, true);
    map(*m, 1)->setTextures(udim, true);
    uint32_t width = 0, height = 0;
    ASSERT_TRUE(m->recommendExportResolution(width, height));
    EXPECT_EQ(width, 16u);
    EXPECT_EQ(height, 8u);

    SmartReference<Material> tile = m->tileAsMaterial(1012);
    ASSERT_TRUE(tile);
    EXPECT_EQ(tile->name, "Wall_1012");
    EXPECT_EQ(tile->getTextureMode(), TextureModeUV);
    ASSERT_EQ(tile->getLayerCount(), 2u);
    for (uint32_t layer = 0; layer < 2; ++layer) {
        EXPECT_EQ(files(*tile, layer), std::vector<std::string>{"wall.1012.png"}) << layer;
        TextureResource* only = map(*tile, layer)->getTextures()->getEntries()[0].get();
        EXPECT_EQ(only->getDesc().width, 16u);
    }
    // The source keeps its whole set.
    EXPECT_EQ(files(*m, 0).size(), 3u);
    EXPECT_EQ(m->getTextureMode(), TextureModeUDIM);

    // A tile the set has no image for gives an empty set, not a stale one.
    SmartReference<Material> missing = m->tileAsMaterial(1005);
    ASSERT_TRUE(missing);
    ASSERT_TRUE(map(*missing, 0)->getTextures());
    EXPECT_TRUE(files(*missing, 0).empty());
    // Tile 0 stands for the first square.
    EXPECT_EQ(files(*m->tileAsMaterial(0), 1), std::vector<std::string>{"wall.1001.png"});
}

TEST(MaterialUnits, TriplanarScalingTellsTheTracerProjectorsMoved)
{
    TestDataClasses classes;
    TraceableScene traceable;
    TraceableScene::editor = &traceable;
    SmartReference<Material> m(new Material());
    ASSERT_TRUE(m->fromString(MaterialSet::getDefaultMaterial()));
    m->setCompositionMode(LayeringHeight);
    m->addLayer(1);
    m->scaleUnits(0.01f);  // UV mode: no projectors
    EXPECT_FALSE(traceable.takeProjectorsChanged());
    m->setTextureMode(TextureModeTriplanar);
    m->scaleUnits(0.01f);
    EXPECT_EQ(traceable.getProjectorChanges(), 2u);  // one per layer
    EXPECT_TRUE(traceable.takeProjectorsChanged());
    EXPECT_FALSE(traceable.takeProjectorsChanged());
    // Without the editor's view there is nobody to tell.
    TraceableScene::editor = nullptr;
    m->scaleUnits(2.0f);
    EXPECT_EQ(traceable.getProjectorChanges(), 0u);
}

}  // namespace
