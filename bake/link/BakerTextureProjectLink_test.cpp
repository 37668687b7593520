/*
 * Checks the map-name lookup by itself, then drives pushing and project creation on a bake project
 * in a shared test scene. Those two tests never call the push or create functions directly:
 * linkLayerProject and pickLayerProject have to reach them through the hooks. The fixture
 * therefore registers the hooks before each test and clears them afterwards.
 */
#include "bake/link/BakerTextureProjectLink.h"

#include "bake/BakerProjectTestScene.h"
#include "bake/BakerSceneObjects.h"
#include "core/FileSystem.h"
#include "scene/Event.h"
#include "scene/History.h"
#include "texproject/InputMap.h"
#include "texproject/LayerProject.h"
#include "texproject/PainterSceneObject.h"

#include <gtest/gtest.h>

#include <string>

namespace qorv {
namespace {

TEST(BakerTextureProjectLinkTest, MapsFeedTheInputMapsTheyName) {
    // "Albedo" reaches 6 through the scan over the ids and "Albedo (Metal)" through the early
    // return. Rows with -1 are names that must match no id.
    const struct {
        const char* map;
        int32_t input;
    } cases[] = {
        {"Ambient Occlusion", 0}, {"Curvature", 1},     {"Normals", 2},       {"Normals (Object)", 3},
        {"Thickness", 4},         {"Albedo", 6},        {"Albedo (Metal)", 6}, {"Gloss", 7},
        {"Roughness", 8},         {"Metalness", 9},     {"Specular", 10},     {"Transparency", 11},
        {"Emissive", 12},         {"Height", 13},       {"Cavity", 14},       {"Material ID", 15},
        {"Object ID", 16},        {"UV Island", 17},    {"Group ID", 18},     {"Position", -1},
        {"Alpha Mask", -1},       {"Wireframe", -1},    {"Invalid Input Enum", -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(bakerInputMapOfMap(c.map), c.input) << c.map;
}

class BakerTextureProjectLinkBakeTest : public test::BakerProjectScene {
protected:
    void SetUp() override {
        test::BakerProjectScene::SetUp();
        registerBakerTextureProjectLink();
    }
    void TearDown() override {
        // The hooks are static and would carry over into other tests. Events are cleared before
        // the base class takes the scene down, because a queued creation event still refers to a
        // project.
        BakerSceneObject::pushToLayerProjectHook = nullptr;
        BakerSceneObject::createLayerProjectHook = nullptr;
        EventQueue::clearEvents();
        test::BakerProjectScene::TearDown();
    }
    PainterSceneObject* addPainter(const char* name) {
        SmartReference<PainterSceneObject> painter(new PainterSceneObject(mScene.get(), true));
        painter->name = name;
        mScene->addObject(SmartReference<SceneObject>(painter.get()));
        // The local reference ends here, so the raw pointer is good only while the scene holds the
        // object.
        return painter.get();
    }
    // True only with all three results of a push in place: the input map exists, is enabled and
    // has a texture set.
    static bool hasInput(LayerProject& layers, uint32_t id) {
        InputMap* map = layers.getInputMap(id, false);
        return map && map->enabled && map->textureSet;
    }
};

// After a bake, linking pushes the ticked maps that feed input maps; a second project
// linking the same texture project takes the link over.
TEST_F(BakerTextureProjectLinkBakeTest, LinkingPushesTheBakedMapsAndMovesTheLink) {
    ASSERT_TRUE(FileSystem::createFolder((mHome + "/link").c_str()));
    mProject->outputPath = mHome + "/link/rock.png";
    // "Position" is baked as well although it feeds no input map, so the push has to pass over it.
    onlyMaps({"Normals (Object)", "Ambient Occlusion", "Position"});
    ASSERT_TRUE(mProject->bake(BakerSceneObject::BakeRequest{1, 0, 1, 0}));
    PainterSceneObject* painter = addPainter("Paint");
    LayerProject& layers = *painter->getProject();
    // Shows that the bake alone leaves the input empty, so the checks after linking can only pass
    // through the push.
    ASSERT_FALSE(hasInput(layers, INPUT_NORMAL_OBJECT));

    mProject->linkLayerProject(painter->id);
    EXPECT_EQ(mProject->linkedProjectId, painter->id);
    EXPECT_TRUE(hasInput(layers, INPUT_NORMAL_OBJECT));
    EXPECT_TRUE(hasInput(layers, INPUT_AO));
    EXPECT_FALSE(hasInput(layers, INPUT_NORMAL)) << "not baked";

    SmartReference<BakerSceneObject> other(new BakerSceneObject(mScene.get()));
    mScene->addObject(SmartReference<SceneObject>(other.get()));
    // Linking the same painter from a second project must also clear the first project's id, which
    // is checked below.
    other->linkLayerProject(painter->id);
    EXPECT_EQ(other->linkedProjectId, painter->id);
    EXPECT_EQ(mProject->linkedProjectId, 0u) << "a texture project follows one bake project";
    EXPECT_EQ(mProject->pickLayerProject(0, 0), 0u);
}

// "(New Project)" in UDIM mode makes a UDIM texture project of the tiles, named after the
// output file with its trailing space (a counter when the name is taken), and links it.
TEST_F(BakerTextureProjectLinkBakeTest, NewProjectFollowsTheOutputs) {
    // No bake is needed here: creation takes only the file name from this path and opens no map
    // file.
    mProject->outputPath = "bake.psd";
    mProject->tileMode = 2;
    mProject->udimTiles.clear();
    for (int u : {0, 1}) {
        BakerSceneObject::UDIMBakeTile tile;
        tile.tile = UDIMTile{u, 0};
        tile.name = tile.tile.toString();
        tile.width = tile.height = 256;
        mProject->udimTiles.push_back(tile);
    }
    const uint64_t first = mProject->pickLayerProject(1, 0);
    ASSERT_NE(first, 0u);
    EXPECT_EQ(mProject->linkedProjectId, first);
    auto* painter = static_cast<PainterSceneObject*>(mScene->findObjectByID(first));
    ASSERT_NE(painter, nullptr);
    // The base "bake" is followed by the separating space, with nothing after it for the set name.
    EXPECT_EQ(painter->name, "bake ");
    const LayerProject::ProjectOptions& options = painter->getProject()->options;
    EXPECT_EQ(options.tmode, LayerProject::kTileModeUDIM);
    ASSERT_EQ(options.tiles.size(), 2u);
    // UDIM numbers are 1001 + u + 10 * v, so the second tile, at u 1 and v 0, is 1002.
    EXPECT_EQ(options.tiles[1].tile.toUDIMIndex(), 1002u);
    EXPECT_EQ(options.tiles[1].width, 256u);
    EXPECT_EQ(History::getAndClearHint(), "Add Texture Project");
    int announced = 0;
    // Drains the whole queue and counts only events that carry this painter's project, so
    // unrelated events do not disturb the result.
    while (SmartReference<Event> event = EventQueue::nextEvent())
        if (auto* created = dynamic_cast<EventLayerProjectCreate*>(event.get()))
            announced += created->project == painter->getProject() ? 1 : 0;
    EXPECT_EQ(announced, 1);

    const uint64_t second = mProject->pickLayerProject(1, 0);
    ASSERT_NE(second, 0u);
    // Two spaces: one before the set name and one before the counter.
    EXPECT_EQ(mScene->findObjectByID(second)->name, "bake  1");

    // A long name is cut where a character starts, never inside one.
    std::string longName;
    // 200 characters of two bytes make 400 bytes, so the base name alone exceeds the limit.
    for (int i = 0; i < 200; ++i)
        longName += "\xC3\xA9";
    mProject->outputPath = longName + ".psd";
    const uint64_t third = mProject->pickLayerProject(1, 0);
    ASSERT_NE(third, 0u);
    const std::string& cut = mScene->findObjectByID(third)->name;
    EXPECT_LE(cut.size(), 255u);
    // Byte 255 is the second half of a character here, so the cut moves back to 254; a plain cut
    // at 255 would leave an odd size.
    EXPECT_EQ(cut.size() % 2, 0u) << "whole two-byte characters only";
}

}  // namespace
}  // namespace qorv
