// The USD writer's view of texture projects as the program installs it: a material that
// a project links is found with the project's output maps, each component's channel as
// the map's type packs it.

#include "lantrix/USDPaintSource.h"

#include "app/Preferences.h"
#include "io/export/USDExportScene.h"
#include "material/Material.h"
#include "material/MaterialSet.h"
#include "scene/Scene.h"
#include "texproject/LayerProject.h"
#include "texproject/PainterSceneObject.h"

#include <gtest/gtest.h>

#include <array>

namespace qorv {
namespace {

TEST(USDPaintSourceTest, ALinkedMaterialBringsItsProjectsOutputMaps)
{
    Preferences::Global.reset();
    registerUSDPaintSource();
    ASSERT_TRUE(findUSDPaintSource);
    SmartReference<Scene> scene(new Scene(nullptr, true));
    SmartReference<Material> painted = scene->materials.create("Painted", nullptr, true);
    SmartReference<Material> plain = scene->materials.create("Plain", nullptr, true);
    ASSERT_TRUE(painted && plain);
    SmartReference<PainterSceneObject> painter(new PainterSceneObject(scene.get(), true));
    scene->root->addChild(painter.get(), false);
    LayerProject* project = painter->getProject();
    ASSERT_TRUE(project);
    project->linkedMaterials.push_back(painted.get());
    project->options.wflow = 1;
    project->options.useh2p = true;
    project->getExportSettings().expBase = "helmet";

    USDPaintSource none;
    EXPECT_FALSE(findUSDPaintSource(*scene, *plain, none));
    USDPaintSource source;
    ASSERT_TRUE(findUSDPaintSource(*scene, *painted, source));
    EXPECT_EQ(source.exportBase, "helmet");
    EXPECT_EQ(source.channelSet, project->channels.word());
    EXPECT_EQ(source.workflow, 1u);
    EXPECT_TRUE(source.heightAsParallax);
    // A new project's maps: albedo (RGB), normal with gloss in alpha (RGB+A), and
    // occlusion, roughness, metalness packed (R+G+B).
    constexpr uint32_t n = ~0u;
    const struct {
        const char* suffix;
        uint32_t type;
        std::array<uint32_t, 4> channels;
    } expected[] = {{"albedo", 0, {2, 2, 2, n}}, {"normal", 1, {1, 1, 1, 4}}, {"mixmap", 3, {7, 5, 6, n}}};
    ASSERT_EQ(source.assets.size(), std::size(expected));
    for (size_t i = 0; i < source.assets.size(); ++i) {
        EXPECT_EQ(source.assets[i].suffix, expected[i].suffix);
        EXPECT_EQ(source.assets[i].type, expected[i].type);
        for (size_t c = 0; c < 4; ++c)
            EXPECT_EQ(source.assets[i].channels[c], expected[i].channels[c]) << expected[i].suffix << " " << c;
    }
    ASSERT_TRUE(source.assetImage);
    // Past the maps there is no image.
    EXPECT_FALSE(source.assetImage(source.assets.size()));
    findUSDPaintSource = nullptr;
}

}  // namespace
}  // namespace qorv
