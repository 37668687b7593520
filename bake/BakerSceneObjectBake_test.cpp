#include "bake/BakerProjectTestScene.h"
#include "bake/BakerPanelReport.h"
#include "bake/BakerQueue.h"
#include "bake/BakerSceneObjects.h"

#include "bake/BakerCommands.h"

#include "app/WindowSystem.h"
#include "bake/engine/BakerPass.h"
#include "core/FileSystem.h"
#include "core/Log.h"
#include "core/MemoryStream.h"
#include "core/Resource.h"
#include "gui/Buttons.h"
#include "geometry/Mesh.h"
#include "image/Image.h"
#include "image/codecs/ImageLoader.h"
#include "image/texture/TextureResource.h"
#include "image/texture/TextureResourceSet.h"
#include "material/MatField.h"
#include "material/Material.h"
#include "material/MaterialSubroutine.h"
#include "material/MaterialTypes.h"
#include "scene/History.h"
#include "render/TraceBackend.h"
#include "render/TraceableScene.h"
#include "rux/src/GpuTestSupport.h"
#include "rux/src/ShaderResource.h"
#include "rux/src/vulkan/VulkanForTests.h"
#include "render/VPGuides.h"
#include "scene/MeshSceneObject.h"
#include "scene/Scene.h"
#include "gui/GUIDraw.h"
#include "gui/Drawer.h"
#include "gui/ListBox.h"
#include "scene/StatusBar.h"
#include "scene/SubMeshSceneObject.h"
#include "scene/TransformSceneObject.h"

#include "gui/Buttons.h"
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace qorv {
namespace {

class BakerProjectBakeTest : public test::BakerProjectScene {
protected:
    // Only Normals listed, into "udim/rock.png" as the UDIM tiles 1001, 1002 and 1011.
    void bakeNormalsIntoThreeUDIMTiles() {
        ASSERT_TRUE(FileSystem::createFolder((mHome + "/udim").c_str()));
        mProject->outputPath = mHome + "/udim/rock.png";
        onlyMaps({"Normals"});
        mProject->tileMode = 2;
        mProject->udimTiles.resize(3);
        mProject->udimTiles[0].tile = UDIMTile{0, 0};
        mProject->udimTiles[1].tile = UDIMTile{1, 0};
        mProject->udimTiles[2].tile = UDIMTile{0, 1};
        for (BakerSceneObject::UDIMBakeTile& tile : mProject->udimTiles)
            tile.name = tile.tile.toString();
    }
};


// A bake at once writes a file a listed and ticked map next to the output path, runs
// the completion once and leaves nothing of its device work behind.
TEST_F(BakerProjectBakeTest, BakesTheMapsToFilesAtOnce) {
    ASSERT_TRUE(FileSystem::createFolder((mHome + "/out").c_str()));
    mProject->outputPath = mHome + "/out/rock.png";
    onlyMaps({"Normals", "Alpha Mask", "Albedo"});
    BakerSceneObject::setTicked(*mProject->findMap("Albedo"), true);
    int completions = 0;
    mProject->onBakeComplete = [&completions] { ++completions; };
    ASSERT_TRUE(mProject->bake(BakerSceneObject::BakeRequest{1, 0, 1, 0}));
    EXPECT_EQ(BakerQueue::size(), 0u);
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(rux::vulkanPendingDeletionCount(), 0u) << "what the bake held is gone when it returns";

    SmartReference<Image> alpha = ImageLoader::readFile((mHome + "/out/rock_alphamask.png").c_str());
    ASSERT_TRUE(alpha);
    ASSERT_EQ(alpha->getWidth(), 64u);
    const uint32_t pixel = alpha->getPixelSize();
    EXPECT_EQ(alpha->getData()[(16 * 64 + 16) * pixel], 255) << "covered texel";
    EXPECT_EQ(alpha->getData()[(48 * 64 + 48) * pixel], 0) << "outside the UV layout";
    SmartReference<Image> normal = ImageLoader::readFile((mHome + "/out/rock_normal.png").c_str());
    ASSERT_TRUE(normal);
    const uint8_t* n = normal->getData() + (16 * 64 + 16) * normal->getPixelSize();
    const bool bgra = normal->getFormat() == ImageFormat::BGRA8;
    EXPECT_NEAR(n[bgra ? 2 : 0], 128, 3);
    EXPECT_NEAR(n[1], 128, 3);
    EXPECT_GE(n[bgra ? 0 : 2], 250) << "a flat source gives the straight tangent normal";
    EXPECT_TRUE(FileSystem::fileExists((mHome + "/out/rock_albedo.png").c_str())) << "the high's material";
    EXPECT_FALSE(FileSystem::fileExists((mHome + "/out/rock_height.png").c_str())) << "not listed";

    // The viewports preview the baked files on the low sub-mesh.
    std::vector<TexturePreviewPair> pairs;
    mProject->buildTexturePreviewPairs(pairs, "Normals");
    ASSERT_EQ(pairs.size(), 1u);
    EXPECT_EQ(pairs[0].meshObjectId, mLow->children[0]->id);
    ASSERT_TRUE(pairs[0].texture);
    pairs.clear();
    mProject->buildTexturePreviewPairs(pairs, "Height");
    EXPECT_TRUE(pairs.empty()) << "no file, nothing to show";

    // The map row's "View" shows the map through the scene's texture-set guide and lights
    // the button; pressed again it ends the preview; a map without files shows nothing.
    SmartReference<VPGuideTextureSetPreview> guide(new VPGuideTextureSetPreview());
    VPGuide::sceneGuides().push_back(SmartReference<VPGuide>(guide.get()));
    SmartReference<Button> view(new Button("View")), other(new Button("View"));
    BakerPass* normals = mProject->findMap("Normals");
    ASSERT_NE(normals, nullptr);
    mProject->onBakerMapVPPreview(*normals, view.get());
    EXPECT_TRUE(view->getLit());
    ASSERT_EQ(guide->getPreviewedPairs().size(), 1u);
    EXPECT_EQ(guide->getPreviewedPairs()[0].meshObjectId, mLow->children[0]->id);
    EXPECT_FALSE(guide->getUseAlphaBackground());
    mProject->onBakerMapVPPreview(*normals, view.get());
    EXPECT_FALSE(view->getLit());
    EXPECT_FALSE(guide->isActive());
    mProject->onBakerMapVPPreview(*mProject->findMap("Height"), other.get());
    EXPECT_FALSE(other->getLit());
    EXPECT_FALSE(guide->isActive());
    VPGuideTexturePreviewBase::setWatchedButton(nullptr);
    VPGuide::sceneGuides().clear();

    // "Preview" opens the preview window on the file; a map without one opens nothing.
    static std::string sPreviewed;
    BakerSceneObject::MapPreviewHook = [](const SmartReference<TextureResource>& texture, const char* title) {
        sPreviewed = texture ? title : "(no texture)";
    };
    EXPECT_TRUE(mProject->onBakerMapPreview(*normals, view.get()));
    EXPECT_EQ(sPreviewed, "rock_normal.png");
    sPreviewed.clear();
    EXPECT_FALSE(mProject->onBakerMapPreview(*mProject->findMap("Height"), view.get()));
    EXPECT_EQ(sPreviewed, "");
    BakerSceneObject::MapPreviewHook = nullptr;

    // A later bake draws into the previewed textures: the layered file is written.
    ASSERT_TRUE(mProject->bake(BakerSceneObject::BakeRequest{1, 1, 1, 0}));
    EXPECT_TRUE(FileSystem::fileExists((mHome + "/out/rock.psd").c_str()));
}

// UDIM previews show every tile the last bake wrote at once: the window as one set
// titled by the map, the viewport as that set on every low sub-mesh; a tile without its
// file is left out, and with none nothing opens.
TEST_F(BakerProjectBakeTest, UDIMPreviewsShowTheWrittenTilesAsOneSet) {
    ASSERT_NO_FATAL_FAILURE(bakeNormalsIntoThreeUDIMTiles());
    BakerPass& normals = *mProject->findMap("Normals");
    const auto files = mProject->mapOutputFiles(normals);
    ASSERT_EQ(files.size(), 3u);
    static std::string sTitle;
    static size_t sShown = 0;
    BakerSceneObject::MapSetPreviewHook = [](const SmartReference<TextureResourceSet>& set, const char* title) {
        sTitle = title;
        sShown = set ? set->getEntries().size() : 0;
    };
    EXPECT_FALSE(mProject->onBakerMapPreview(normals, nullptr)) << "no tile written yet";
    for (size_t i : {(size_t)0, (size_t)2}) {
        SmartReference<Image> image = Image::create(ImageDesc(4, 4, ImageFormat::BGRA8), "tile");
        ASSERT_TRUE(image && ImageLoader::writeFile(image.get(), files[i].second.c_str())) << files[i].second;
    }
    EXPECT_TRUE(mProject->onBakerMapPreview(normals, nullptr));
    EXPECT_EQ(sTitle, "Normals");
    EXPECT_EQ(sShown, 2u);
    BakerSceneObject::MapSetPreviewHook = nullptr;

    SmartReference<VPGuideTextureSetPreview> guide(new VPGuideTextureSetPreview());
    VPGuide::sceneGuides().push_back(SmartReference<VPGuide>(guide.get()));
    SmartReference<Button> view(new Button("View"));
    mProject->onBakerMapVPPreview(normals, view.get());
    EXPECT_TRUE(view->getLit());
    ASSERT_NE(guide->getPreviewedTextures(), nullptr);
    EXPECT_EQ(guide->getPreviewedTextures()->getEntries().size(), 2u);
    EXPECT_EQ(guide->getPreviewedMeshes(), std::vector<uint64_t>{mLow->children[0]->id});
    mProject->onBakerMapVPPreview(normals, view.get());
    EXPECT_FALSE(view->getLit());
    EXPECT_FALSE(guide->isActive());
    VPGuideTexturePreviewBase::setWatchedButton(nullptr);
    VPGuide::sceneGuides().clear();
}

// The scene-wide baked-map view gives each low sub-mesh one entry per written tile it
// lies in, each entry naming its tile, so a mesh across tiles shows each tile's texture
// on its own part of the layout.
TEST_F(BakerProjectBakeTest, SceneWidePreviewGivesEachCoveredTileItsOwnEntry) {
    MeshSceneObject* low2 = addRockQuad("Stone_low", 0.0f, nullptr, 1.0f);  // in tile 1002
    MeshSceneObject* high2 = addRockQuad("Stone_high", 0.1f, nullptr, 1.0f);
    pairInGroup("Stone", high2, low2);
    ASSERT_NO_FATAL_FAILURE(bakeNormalsIntoThreeUDIMTiles());
    const auto files = mProject->mapOutputFiles(*mProject->findMap("Normals"));
    ASSERT_EQ(files.size(), 3u);
    for (size_t i = 0; i < files.size(); ++i) {
        SmartReference<Image> image = Image::create(ImageDesc(4, 4, ImageFormat::BGRA8), "tile");
        ASSERT_TRUE(image && ImageLoader::writeFile(image.get(), files[i].second.c_str())) << files[i].second;
    }

    struct Case {
        const char* what;
        bool secondTileEnabled;
        std::vector<std::pair<uint64_t, UDIMTile>> expected;
    };
    const uint64_t rock = mLow->children[0]->id, stone = low2->children[0]->id;
    const Case cases[] = {
        {"each low on the tile it lies in, none on 1011", true, {{rock, UDIMTile{0, 0}}, {stone, UDIMTile{1, 0}}}},
        {"a disabled tile is not shown", false, {{rock, UDIMTile{0, 0}}}},
    };
    for (const Case& c : cases) {
        mProject->udimTiles[1].enabled = c.secondTileEnabled;
        mProject->refreshPreviewMaps();
        std::vector<TexturePreviewPair> pairs;
        mProject->buildTexturePreviewPairs(pairs, "Normals");
        std::vector<std::pair<uint64_t, UDIMTile>> shown;
        for (const TexturePreviewPair& pair : pairs) {
            EXPECT_TRUE(pair.texture) << c.what;
            shown.emplace_back(pair.meshObjectId, pair.tile);
        }
        std::sort(shown.begin(), shown.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        auto expected = c.expected;
        std::sort(expected.begin(), expected.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        EXPECT_EQ(shown, expected) << c.what;
    }

    // Outside UDIM an entry covers the whole layout.
    mProject->tileMode = 0;
    const auto whole = mProject->mapOutputFiles(*mProject->findMap("Normals"));
    ASSERT_EQ(whole.size(), 1u);
    SmartReference<Image> image = Image::create(ImageDesc(4, 4, ImageFormat::BGRA8), "whole");
    ASSERT_TRUE(image && ImageLoader::writeFile(image.get(), whole[0].second.c_str()));
    mProject->refreshPreviewMaps();
    std::vector<TexturePreviewPair> pairs;
    mProject->buildTexturePreviewPairs(pairs, "Normals");
    ASSERT_EQ(pairs.size(), 2u) << "both lows";
    for (const TexturePreviewPair& pair : pairs)
        EXPECT_EQ(pair.tile, UDIMTile::npos);
}

// One state per output: the enabled texture sets or UDIM tiles; nothing without a group.
TEST_F(BakerProjectBakeTest, QueuesOneStatePerEnabledOutput) {
    mProject->outputPath = mHome + "/queued.png";
    mProject->loadDefaultConfig();
    mProject->tileMode = 1;
    for (const char* name : {"A", "B", "C"}) {
        BakerSceneObject::TextureSet set;
        set.name = name;
        set.width = set.height = 32;
        mProject->textureSets.push_back(set);
    }
    mProject->textureSets[2].enabled = false;
    ASSERT_TRUE(mProject->bake(BakerSceneObject::BakeRequest{1, 0, 0, 0}));
    EXPECT_EQ(BakerQueue::size(), 2u);

    mProject->tileMode = 2;
    mProject->udimTiles.resize(3);
    mProject->udimTiles[1].tile = UDIMTile{1, 0};
    mProject->udimTiles[2].enabled = false;
    ASSERT_TRUE(mProject->bake(BakerSceneObject::BakeRequest{1, 0, 0, 0}));
    EXPECT_EQ(BakerQueue::size(), 2u) << "a new bake replaces the project's queued states";

    // Without a group nothing bakes, and nothing of the project stays queued: names
    // alone pair nothing.
    mScene->root->addChild(mLow, false);
    EXPECT_FALSE(mProject->bake(BakerSceneObject::BakeRequest{1, 0, 0, 0}));
    EXPECT_EQ(BakerQueue::size(), 0u);
}

TEST_F(BakerProjectBakeTest, OutputCheckRepairsOrRefuses) {
    const struct {
        const char* path;
        uint32_t format;
        bool accepted;
        const char* pathAfter;
        uint32_t formatAfter;
    } cases[] = {
        {"/rock.exr", 0, true, "/rock.psd", 0},   {"/rock.png", 2, true, "/rock.png", 0},
        {"/rock.png", 1, true, "/rock.png", 1},   {"/rock.tga", 1, true, "/rock.tga", 0},
        {"/rock.jpg", 2, true, "/rock.jpg", 0},   {"/rock.psd", 2, true, "/rock.psd", 2},
        {"/missing/rock.png", 0, false, "/missing/rock.png", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        mProject->outputPath = mHome + c.path;
        mProject->outputFormat = c.format;
        EXPECT_EQ(mProject->checkValidOutputPath(false), c.accepted);
        EXPECT_EQ(mProject->outputPath, mHome + c.pathAfter);
        EXPECT_EQ(mProject->outputFormat, c.formatAfter);
    }
    // Headless the question is answered yes and the save panel cancels: refused.
    const bool wasHeadless = WindowSystem::getHeadless();
    WindowSystem::setHeadless(true);
    mProject->outputPath = mHome + "/missing/rock.png";
    EXPECT_FALSE(mProject->checkValidOutputPath(true));
    EXPECT_FALSE(mProject->bake(BakerSceneObject::BakeRequest{1, 0, 1, 1}));
    WindowSystem::setHeadless(wasHeadless);

    // "Edit" opens only baked images that exist: a typed path naming another kind of
    // file is never handed to the desktop.
    mProject->outputPath = mHome + "/script.sh";
    FILE* script = std::fopen((mHome + "/script_normal.sh").c_str(), "w");
    ASSERT_TRUE(script);
    std::fclose(script);
    EXPECT_FALSE(mProject->editMap(*mProject->findMap("Normals")));
    mProject->outputPath = mHome + "/notbaked.png";
    EXPECT_FALSE(mProject->editMap(*mProject->findMap("Normals")));
    EXPECT_EQ(mProject->firstOutputPath(*mProject->findMap("Normals")), mHome + "/notbaked_normal.png");

    const struct { uint32_t mode; float size; int32_t pixels; float kept; } paddings[] = {
        {0, 8.0f, 0, 8.0f}, {1, 8.0f, 1, 8.0f}, {2, 8.0f, 2, 8.0f},
        {3, -3.0f, 0, 0.0f}, {3, 5000.0f, 64, 64.0f}, {3, 7.9f, 7, 7.0f},
    };
    for (const auto& p : paddings) {
        mProject->edgePadding = p.mode;
        mProject->edgePaddingSize = p.size;
        EXPECT_EQ(mProject->paddingPixels(), p.pixels) << p.mode << " " << p.size;
        EXPECT_EQ(mProject->edgePaddingSize, p.kept);
    }
}

// Interactive projects re-bake when a change concerns them: their own tree, a source
// material, or any mesh, light, sky or hair while a lighting map bakes.
TEST_F(BakerProjectBakeTest, ReBakesWhenAChangeConcernsTheProject) {
    mProject->outputPath = mHome + "/rebake.png";
    mProject->loadDefaultConfig();
    auto scope = [](uint8_t kind, uint32_t value, uint64_t key) {
        SerializerScope s;
        s.push(kind, value, key);
        return std::vector<SerializerScope>{s};
    };
    const uint64_t stoneHash = Serializer::hash64("Stone", 5);
    const uint64_t otherHash = Serializer::hash64("Other", 5);
    // A high mesh outside the project: its material is none of the project's.
    SmartReference<Material> loose = mScene->materials.create("Loose");
    addRockQuad("Loose_high", 0.5f, loose.get());
    const uint64_t looseHash = Serializer::hash64("Loose", 5);
    const struct {
        const char* what;
        std::vector<SerializerScope> scopes;
        bool lightingMap;
        bool rebakes;
    } cases[] = {
        {"own object", scope(1, BakerSceneObject::kType, mProject->id), false, true},
        {"unrelated mesh", scope(1, fourCC("MSHO"), 12345), false, false},
        {"mesh while lighting bakes", scope(1, fourCC("MSHO"), 12345), true, true},
        {"light while lighting bakes", scope(1, fourCC("LITO"), 777), true, true},
        {"source material", scope(2, 0, stoneHash), false, true},
        {"other material", scope(2, 0, otherHash), false, false},
        {"material of a high mesh of no group", scope(2, 0, looseHash), false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        BakerSceneObject::setListed(*mProject->findMap("Complete Lighting"), c.lightingMap);
        BakerQueue::cancel(nullptr);
        BakerQueue::setAutoBakeSafety(false);
        BakerQueue::considerAutoBake(*mScene, c.scopes);
        EXPECT_EQ(BakerQueue::holds(mProject.get()), c.rebakes);
    }
    // The safety (set after a load) and skipNextRebake hold a re-bake back once.
    BakerQueue::cancel(nullptr);
    BakerQueue::setAutoBakeSafety(true);
    BakerQueue::considerAutoBake(*mScene, scope(1, BakerSceneObject::kType, mProject->id));
    EXPECT_FALSE(BakerQueue::holds(mProject.get()));
    BakerQueue::setAutoBakeSafety(false);
    mProject->skipNextRebake = true;
    BakerQueue::considerAutoBake(*mScene, scope(1, BakerSceneObject::kType, mProject->id));
    EXPECT_FALSE(BakerQueue::holds(mProject.get()));
    BakerQueue::considerAutoBake(*mScene, scope(1, BakerSceneObject::kType, mProject->id));
    EXPECT_TRUE(BakerQueue::holds(mProject.get()));

    // In "Low to Low" the low meshes' own materials count, their source while they show
    // a result; the high mesh's no longer do.
    SmartReference<Material> brick = mScene->materials.create("Brick");
    static_cast<SubMeshSceneObject*>(mLow->children[0].get())->setMaterial(brick, true);
    mProject->geometryMode = 1;
    mProject->materialSwap.setAssignments(BakerMaterialSwap::Result, {mLow});
    ASSERT_EQ(static_cast<SubMeshSceneObject*>(mLow->children[0].get())->getMaterial()->name, "Brick_Baked");
    for (const auto& [material, rebakes] : {std::pair<const char*, bool>{"Brick", true}, {"Stone", false}}) {
        SCOPED_TRACE(material);
        BakerQueue::cancel(nullptr);
        BakerQueue::considerAutoBake(*mScene, scope(2, 0, Serializer::hash64(material, std::strlen(material))));
        EXPECT_EQ(BakerQueue::holds(mProject.get()), rebakes);
    }
}

// Texture sets follow the low meshes' materials (settings kept by material), UDIM tiles
// the tiles their triangles cover (settings kept by tile, masks dropped with the tile).
TEST_F(BakerProjectBakeTest, OutputsFollowTheLowMeshes) {
    SmartReference<Material> bark = mScene->materials.create("Bark");
    auto* lowPart = static_cast<SubMeshSceneObject*>(mLow->children[0].get());
    lowPart->setSubMesh(bark, 0, 6, 0, 8);
    mProject->setTileMode(1);
    ASSERT_EQ(mProject->textureSets.size(), 1u);
    EXPECT_EQ(mProject->textureSets[0].name, "Bark");
    mProject->textureSets[0].width = 512;
    EXPECT_FALSE(mProject->checkTextureSetChanged());

    SmartReference<Material> moss = mScene->materials.create("Moss");
    MeshSceneObject* mossHigh = addRockQuad("Moss_high", 0.01f, nullptr, 1.0f);
    MeshSceneObject* mossLow = addRockQuad("Moss_low", 0.0f, moss.get(), 1.0f);
    // After the Rock group: sets follow the groups' order.
    mProject->addChildAtIndex(pairInGroup("Moss", mossHigh, mossLow).get(), 2, false);
    mScene->update();
    EXPECT_TRUE(mProject->checkTextureSetChanged());
    ASSERT_EQ(mProject->textureSets.size(), 2u);
    EXPECT_EQ(mProject->textureSets[0].width, 512u) << "a set keeps its settings";
    EXPECT_EQ(mProject->textureSets[1].name, "Moss");
    EXPECT_EQ(mProject->textureSets[1].width, mProject->masterTextureSet.width);

    // The Moss quad's UVs lie in 1002, the rock's in 1001.
    mProject->setTileMode(2);
    ASSERT_EQ(mProject->udimTiles.size(), 2u);
    EXPECT_EQ(mProject->udimTiles[0].name, "1001");
    EXPECT_EQ(mProject->udimTiles[1].name, "1002");
    EXPECT_EQ(mProject->offsetMasks.count(UDIMTile{1, 0}.toTileIndex()), 1u);
    mProject->udimTiles[0].width = 256;
    mScene->root->addChild(mossLow, false);
    mProject->updateTiles();
    ASSERT_EQ(mProject->udimTiles.size(), 1u);
    EXPECT_EQ(mProject->udimTiles[0].width, 256u);
    EXPECT_EQ(mProject->offsetMasks.count(UDIMTile{1, 0}.toTileIndex()), 0u);
}

TEST_F(BakerProjectBakeTest, SizeAndSampleStepsAndCageDirectionsAfterLoad) {
    const struct { int32_t value, memory; uint32_t size, after; } steps[] = {
        {1, 0, 2048, 4096}, {-1, 0, 2048, 1024}, {1, 0, 16384, 16384}, {-1, 0, 64, 64}, {0, 0, 512, 512},
    };
    for (const auto& s : steps) {
        int32_t memory = s.memory;
        uint32_t w = s.size, h = s.size;
        BakerSceneObject::adjustResolution(s.value, memory, w, h);
        EXPECT_EQ(w, s.after) << s.value << " " << s.size;
        EXPECT_EQ(h, s.after);
        EXPECT_EQ(memory, s.value);
    }
    const struct { uint32_t current; bool up; uint32_t after; } samples[] = {
        {16, true, 32}, {32, true, 32}, {5, true, 8}, {16, false, 8}, {2, false, 1}, {5, false, 4}, {40, false, 32},
    };
    for (const auto& s : samples)
        EXPECT_EQ(BakerSceneObject::stepSamples(s.current, s.up), s.after) << s.current << " " << s.up;

    // A stored project from before cage directions were kept gets them after loading.
    ASSERT_FALSE(mLow->getMesh()->attrib(Mesh::AttribBakeDirection));
    mProject->regenerateBakeVectors = true;
    mProject->readFinalize(Serializer::HintSecondaryHistoryA);
    EXPECT_FALSE(mLow->getMesh()->attrib(Mesh::AttribBakeDirection)) << "only after a scene file load";
    mProject->readFinalize(Serializer::HintSceneFile);
    EXPECT_TRUE(mLow->getMesh()->attrib(Mesh::AttribBakeDirection));
    EXPECT_FALSE(mProject->regenerateBakeVectors);
}

// Meshes moved into a bake group pair by membership, not by name: the group's high
// mesh bakes onto its low mesh.
TEST_F(BakerProjectBakeTest, GroupsPairTheirMembers) {
    SmartReference<GroupSceneObject> group = mProject->addBakeGroup("Rock");
    mHigh->name = "any name";
    mLow->name = "another";
    group->children[0]->addChild(mHigh, false);
    group->children[1]->addChild(mLow, false);
    mScene->update();
    ASSERT_TRUE(mScene->updateRayTracing(false, false));
    std::vector<BakerGroup> groups = mProject->findPairings(true, false);
    ASSERT_EQ(groups.size(), 1u);
    ASSERT_EQ(groups[0].destinations.size(), 1u);
    EXPECT_EQ(groups[0].destinations[0]->getParentMesh(), mLow);
    EXPECT_EQ(groups[0].sources.size(), 1u);
    // In "Low to Low" the low mesh is its own source; the high one is left out.
    const std::vector<BakerGroup> lowToLow = mProject->findPairings(true, true);
    ASSERT_EQ(lowToLow.size(), 1u);
    ASSERT_EQ(lowToLow[0].sources.size(), 1u);
    EXPECT_EQ(lowToLow[0].sources[0], mScene->getTraceableScene()->findMesh(&mLow->getRenderable()));

    // A high mesh added since the traced scene's last update is left out; only a bake's
    // own pairing, which updates the traced scene first, names it in the log (a script
    // that imports and bakes at once was told three times that its high was not traced).
    SmartReference<SceneObject> moss(addRockQuad("Moss_high", 0.02f, mStone.get()));
    group->children[0]->addChild(moss.get(), false);
    const uint32_t logStart = Log::getBufferLength(false);
    EXPECT_EQ(mProject->findPairings(true, false)[0].sources.size(), 1u);
    std::string log;
    Log::getBuffer(log, false);
    EXPECT_EQ(log.find("is hidden or not traced", logStart), std::string::npos) << log.substr(logStart);
    mProject->findPairings(true, false, true);
    Log::getBuffer(log, false);
    EXPECT_NE(log.find("\"Moss_high\" is hidden or not traced", logStart), std::string::npos);
    ASSERT_TRUE(group->children[0]->removeChild(moss.get()));
    group->children[1]->setHidden(true, true);
    EXPECT_TRUE(mProject->findPairings(false, false).empty());
    group->children[1]->setHidden(false, true);

    ASSERT_TRUE(FileSystem::createFolder((mHome + "/grouped").c_str()));
    mProject->outputPath = mHome + "/grouped/rock.png";
    onlyMaps({"Alpha Mask"});
    ASSERT_TRUE(mProject->bake(BakerSceneObject::BakeRequest{1, 0, 1, 0}));
    SmartReference<Image> alpha = ImageLoader::readFile((mHome + "/grouped/rock_alphamask.png").c_str());
    ASSERT_TRUE(alpha);
    EXPECT_EQ(alpha->getData()[(16 * 64 + 16) * alpha->getPixelSize()], 255) << "the grouped high mesh was hit";

    // "Hide High" hides the source group; "Use Hidden Meshes" (on) still bakes from it,
    // so the map is the same, not one of misses written over the good one.
    group->children[0]->setHidden(true, true);
    mScene->update();
    ASSERT_TRUE(mScene->updateRayTracing(false, false));
    ASSERT_TRUE(mProject->useHiddenMeshes);
    ASSERT_EQ(mProject->findPairings(true, false).size(), 1u);
    EXPECT_EQ(mProject->findPairings(true, false)[0].sources.size(), 1u) << "a hidden high mesh is traced";
    ASSERT_TRUE(std::remove((mHome + "/grouped/rock_alphamask.png").c_str()) == 0);
    ASSERT_TRUE(mProject->bake(BakerSceneObject::BakeRequest{1, 0, 1, 0}));
    alpha = ImageLoader::readFile((mHome + "/grouped/rock_alphamask.png").c_str());
    ASSERT_TRUE(alpha);
    EXPECT_EQ(alpha->getData()[(16 * 64 + 16) * alpha->getPixelSize()], 255) << "the hidden high mesh was hit";
    ASSERT_EQ(mProject->findPairings(false, false).size(), 1u);
    EXPECT_TRUE(mProject->findPairings(false, false)[0].sources.empty()) << "without hidden meshes it is left out";
}

// The first list box of a panel (drawers included) with the label, or null.
ListBox* bakerPanelListBox(const AutoWindow& window, const char* label) {
    for (size_t i = 0; i < window.getElementCount(); ++i) {
        Control* element = window.getElement(i).get();
        if (auto* drawer = dynamic_cast<Drawer*>(element)) {
            if (auto* contents = dynamic_cast<AutoWindow*>(drawer->getContainedWindow()))
                if (ListBox* found = bakerPanelListBox(*contents, label))
                    return found;
        } else if (auto* list = dynamic_cast<ListBox*>(element); list && std::string(list->getText()) == label) {
            return list;
        }
    }
    return nullptr;
}

// Showing the project's panel changes nothing: its lists report the values they show
// when they first draw, and taking that for a choice made the low meshes' tangents
// again (a new mesh, a history step, a re-bake of a map just baked). A real choice
// still reaches the low meshes.
TEST_F(BakerProjectBakeTest, ShowingThePanelLeavesTheLowMeshAlone) {
    // Tokens, not addresses: a mesh made again may take the freed one's place.
    mProject->tangentSpace = 1;
    const uint64_t before = mLow->getMesh()->token;
    SmartReference<AutoWindow> panel(new AutoWindow());
    mProject->placeGUI(panel.get());
    ListBox* space = bakerPanelListBox(*panel, "Tangent Space");
    ASSERT_NE(space, nullptr);
    for (int frame = 0; frame < 2; ++frame)
        space->animate();
    EXPECT_EQ(mLow->getMesh()->token, before) << "no tangents made again";
    space->selectItem(0, true);
    EXPECT_EQ(mProject->tangentSpace, 0u);
    EXPECT_NE(mLow->getMesh()->token, before) << "the chosen tangent space is made";
}

// In "Low to Low" a low mesh showing its result material still bakes from its source:
// after the source's colour changed, the albedo shows the new colour, not the result
// material the last bake left on show; the result stays on show.
TEST_F(BakerProjectBakeTest, LowToLowBakesFromTheSourceWhileTheResultShows) {
    ASSERT_TRUE(FileSystem::createFolder((mHome + "/lowlow").c_str()));
    mProject->outputPath = mHome + "/lowlow/rock.png";
    onlyMaps({"Albedo"});
    BakerSceneObject::setTicked(*mProject->findMap("Albedo"), true);
    SmartReference<Material> clay = mScene->materials.create("Clay");
    ASSERT_TRUE(clay->fromString("@Sub SRAlbedo = SRAlbedoMap\n    Color = 1 0 0\n@End\n@Sub SRMerge = SRMerge\n@End\n"));
    auto* lowPart = static_cast<SubMeshSceneObject*>(mLow->children[0].get());
    lowPart->setMaterial(clay, true);
    mProject->geometryMode = 1;
    mProject->materialSwap.setAssignments(BakerMaterialSwap::Result, {mLow});
    Material* result = lowPart->getMaterial();
    ASSERT_NE(result, clay.get());
    ASSERT_TRUE(result->fromString("@Sub SRAlbedo = SRAlbedoMap\n    Color = 0 1 0\n@End\n@Sub SRMerge = SRMerge\n@End\n"));
    mScene->update();

    ASSERT_TRUE(mProject->bake(BakerSceneObject::BakeRequest{1, 0, 1, 0}));
    SmartReference<Image> albedo = ImageLoader::readFile((mHome + "/lowlow/rock_albedo.png").c_str());
    ASSERT_TRUE(albedo);
    const uint8_t* texel = albedo->getData() + (16 * albedo->getWidth() + 16) * albedo->getPixelSize();
    const bool bgra = albedo->getFormat() == ImageFormat::BGRA8;
    EXPECT_GE(texel[bgra ? 2 : 0], 240) << "the source's red";
    EXPECT_LE(texel[1], 16) << "not the result's green";
    EXPECT_EQ(lowPart->getMaterial(), result) << "the result stays on show";
}

// The controls of a panel (drawers included) of type T, in order.
template <class T>
void bakerPanelControls(const AutoWindow& window, std::vector<T*>& out) {
    for (size_t i = 0; i < window.getElementCount(); ++i) {
        Control* element = window.getElement(i).get();
        if (auto* drawer = dynamic_cast<Drawer*>(element)) {
            if (auto* contents = dynamic_cast<AutoWindow*>(drawer->getContainedWindow()))
                bakerPanelControls(*contents, out);
        } else if (auto* control = dynamic_cast<T*>(element)) {
            out.push_back(control);
        }
    }
}

// Switching to "Low to Low" in the panel shows the material row in place of "Preview
// Material" at once: the drawer lays its row out again (a control shown again without
// that took no place and drew nothing until the panel was rebuilt), and back.
TEST_F(BakerProjectBakeTest, SwitchingToLowToLowShowsTheMaterialRowAtOnce) {
    SmartReference<AutoWindow> panel(new AutoWindow());
    mProject->placeGUI(panel.get());
    panel->setBounds(GUIRect::fromXYWH(0.0f, 0.0f, 300.0f, 2000.0f));
    panel->arrangeElements();
    ListBox* geometry = bakerPanelListBox(*panel, "Geometry Mode");
    ASSERT_NE(geometry, nullptr);
    // What the panel draws, by the names the window runs click by.
    auto shows = [&panel](const char* name) {
        const std::string report = "\n" + BakerPanelReport::describe(*panel);
        return report.find("\n" + std::string(name) + "\t") != std::string::npos;
    };
    EXPECT_TRUE(shows("Preview Material"));
    EXPECT_FALSE(shows("Material"));
    geometry->selectItem(1, true);
    EXPECT_EQ(mProject->geometryMode, 1u);
    EXPECT_TRUE(shows("Material")) << "the material list shows";
    EXPECT_TRUE(shows("Material>1")) << "the shared result toggle shows";
    EXPECT_FALSE(shows("Preview Material"));
    geometry->selectItem(0, true);
    EXPECT_FALSE(shows("Material"));
    EXPECT_TRUE(shows("Preview Material"));
}

// In "Low to Low" the material row shows the shared result toggle as its image, lit while
// the results share one material, and the refresh button as the reset image; a click on
// the toggle switches the shared result.
TEST_F(BakerProjectBakeTest, TheLowToLowRowShowsItsToggleAndRefreshAsImages) {
    mProject->geometryMode = 1;
    SmartReference<AutoWindow> panel(new AutoWindow());
    mProject->placeGUI(panel.get());
    std::vector<ToggleButton*> toggles;
    bakerPanelControls(*panel, toggles);
    ASSERT_EQ(toggles.size(), 1u);
    ToggleButton* shared = toggles[0];
    EXPECT_FALSE(shared->getHidden());
    EXPECT_EQ(shared->getIcon(), GUIDraw::createIcon("bakerpreviewsinglemat.tga").get());
    ASSERT_NE(shared->getIcon(), nullptr) << "the art has the image";
    EXPECT_TRUE(std::string(shared->getText()).empty()) << "an image, no caption";
    EXPECT_FALSE(mProject->materialSwap.usingSharedResult());
    shared->setToggleState(true);
    EXPECT_TRUE(mProject->materialSwap.usingSharedResult());
    shared->animate();
    EXPECT_TRUE(shared->getLit()) << "lit while on";

    std::vector<Button*> buttons;
    bakerPanelControls(*panel, buttons);
    GUITexture* reset = GUIDraw::createIcon("reset.tga").get();
    ASSERT_NE(reset, nullptr);
    EXPECT_EQ(std::count_if(buttons.begin(), buttons.end(),
                            [&](Button* b) { return b->getIcon() == reset && !b->getHidden(); }),
              1);
}

// Pairing follows the tree: a group's sources and destinations accumulate in one bake
// group, a group nested in a folder is found, a destination without meshes yields
// nothing, a custom cage's meshes are cage meshes and never low ones, and a hidden high
// mesh is left out unless hidden meshes are used.
TEST_F(BakerProjectBakeTest, PairingsFollowTheGroupTree) {
    // Rock: a second high mesh, and two more sub-meshes on the low one.
    MeshSceneObject* chips = addRockQuad("chips", 0.02f, nullptr);
    mProject->children[0]->children[0]->addChild(chips, false);
    for (int i = 0; i < 2; ++i) {
        SmartReference<SubMeshSceneObject> part(new SubMeshSceneObject(mScene.get()));
        mLow->addChild(part.get(), false);
        part->setSubMesh(SmartReference<Material>(mStone), 0, 6, 0, 8);
    }
    // A folder holding an empty group, and a group "Nested" with a custom cage.
    SmartReference<GroupSceneObject> folder(new GroupSceneObject(mScene.get()));
    mProject->addChild(folder.get(), false);
    SmartReference<GroupSceneObject> empty = mProject->addBakeGroup("Empty");
    folder->addChild(empty.get(), false);
    MeshSceneObject* nestedHigh = addRockQuad("n1", 0.01f, nullptr, 1.0f);
    MeshSceneObject* nestedLow = addRockQuad("n2", 0.0f, nullptr, 1.0f);
    SmartReference<GroupSceneObject> nested = pairInGroup("Nested", nestedHigh, nestedLow);
    folder->addChild(nested.get(), false);
    SmartReference<BakerDestinationCageSceneObject> cage(new BakerDestinationCageSceneObject(mScene.get()));
    nested->children[1]->addChild(cage.get(), false);
    MeshSceneObject* cageMesh = addRockQuad("cage", 0.05f, nullptr, 1.0f);
    cage->addChild(cageMesh, false);
    mScene->update();
    ASSERT_TRUE(mScene->updateRayTracing(false, false));

    std::vector<BakerGroup> groups = mProject->findPairings(true, false);
    ASSERT_EQ(groups.size(), 2u) << "the empty group yields nothing";
    const BakerGroup& rock = groups[1].destinations[0]->getParentMesh() == mLow ? groups[1] : groups[0];
    const BakerGroup& other = &rock == &groups[0] ? groups[1] : groups[0];
    EXPECT_EQ(rock.sources.size(), 2u);
    EXPECT_EQ(rock.destinations.size(), 3u);
    EXPECT_EQ(rock.offsetMasks.size(), 3u);
    EXPECT_TRUE(rock.cageMeshes.empty());
    ASSERT_EQ(other.destinations.size(), 1u);
    EXPECT_EQ(other.destinations[0]->getParentMesh(), nestedLow) << "cage meshes are not destinations";
    ASSERT_EQ(other.cageMeshes.size(), 1u);
    EXPECT_EQ(other.cageMeshes[0], cageMesh);
    EXPECT_TRUE(mProject->findPairings(true, true)[0].cageMeshes.empty()) << "low to low has no cage";

    chips->setHidden(true, true);
    mScene->update();
    ASSERT_TRUE(mScene->updateRayTracing(false, false));
    for (const BakerGroup& group : mProject->findPairings(false, false)) {
        if (group.destinations[0]->getParentMesh() == mLow) {
            EXPECT_EQ(group.sources.size(), 1u) << "the hidden high mesh is left out";
        }
    }
    for (const BakerGroup& group : mProject->findPairings(true, false)) {
        if (group.destinations[0]->getParentMesh() == mLow) {
            EXPECT_EQ(group.sources.size(), 2u) << "with hidden meshes it is a source";
        }
    }
}

// The status bar sees the queue: its bake button queues a project, its cancel empties
// the queue, its pause holds it.
TEST_F(BakerProjectBakeTest, StatusBarDrivesTheQueue) {
    registerBakerStatusBar();
    const StatusBar::BakeQueue& bar = StatusBar::getBakeQueue();
    mProject->outputPath = mHome + "/status.png";
    mProject->loadDefaultConfig();
    EXPECT_FALSE(bar.inProgress());
    bar.bakeProject(mProject.get());
    EXPECT_TRUE(bar.inProgress());
    EXPECT_EQ(bar.progressText(), "Baking 1 maps...");
    bar.setPaused(true);
    EXPECT_TRUE(BakerQueue::paused());
    bar.setPaused(false);
    bar.cancelAll();
    EXPECT_FALSE(bar.inProgress());
    EXPECT_EQ(bar.progressText(), "");
}

// A destination's offset range: automatic values from its bounds (a unit quad: half
// side 0.5, so 0.5 / 32), explicit ones as stored; units scale both; the display
// switches stay out of undo states.
TEST_F(BakerProjectBakeTest, DestinationOffsetRangeAndStoredBlock) {
    SmartReference<GroupSceneObject> group = mProject->addBakeGroup("Rock");
    auto* destination = static_cast<BakerDestinationSceneObject*>(group->children[1].get());
    float lo = 0.0f, hi = 0.0f;
    destination->getBakeOffsetRange(lo, hi);
    EXPECT_EQ(lo, BakerDestinationSceneObject::kAutomaticOffset) << "no meshes, no bounds";
    group->children[1]->addChild(mLow, false);
    mScene->update();
    const struct { float storedMin, storedMax, min, max; } ranges[] = {
        {-1000000.0f, -1000000.0f, 0.0f, 0.5f / 32.0f},
        {0.05f, -1000000.0f, 0.05f, 0.5f / 32.0f},
        {-1.0f, 0.2f, 0.0f, 0.2f},
        {0.1f, 0.3f, 0.1f, 0.3f},
    };
    for (const auto& r : ranges) {
        destination->bakeOffsetMin = r.storedMin;
        destination->bakeOffsetMax = r.storedMax;
        destination->getBakeOffsetRange(lo, hi);
        EXPECT_FLOAT_EQ(lo, r.min) << r.storedMin << " " << r.storedMax;
        EXPECT_FLOAT_EQ(hi, r.max) << r.storedMin << " " << r.storedMax;
    }
    destination->bakeOffsetMax = 0.25f;
    destination->bakeOffsetMin = BakerDestinationSceneObject::kAutomaticOffset;
    destination->scaleUnits(2.0f, false);
    EXPECT_FLOAT_EQ(destination->bakeOffsetMax, 0.5f);
    EXPECT_LT(destination->bakeOffsetMin, 0.0f) << "automatic stays automatic";

    destination->showSkew = true;
    destination->cageOpacity = 0.75f;
    for (Serializer::Hint hint : {Serializer::HintSceneFile, Serializer::HintUndoHistory}) {
        MemoryWriteStream out(1024, 1024);
        Serializer writer(&out, hint);
        destination->write(writer);
        SmartReference<BakerDestinationSceneObject> copy(new BakerDestinationSceneObject(mScene.get()));
        MemoryReadStream in(out.data, out.length());
        Serializer reader(&in, hint);
        copy->read(reader);
        EXPECT_FLOAT_EQ(copy->cageOpacity, 0.75f);
        EXPECT_FLOAT_EQ(copy->bakeOffsetMax, 0.5f);
        EXPECT_EQ(copy->showSkew, hint == Serializer::HintSceneFile) << "display switches are not undone";
    }
}

// The slot's subroutine class and whether its texture field holds a texture set.
std::string bakerPreviewSlot(const Material& material, uint32_t slot, const char* field) {
    const MaterialSubroutine* subroutine = material.getSubroutine(slot);
    if (!subroutine)
        return "empty";
    const MatField* textures = subroutine->getField(field, 0);
    const bool filled = textures && textures->getType() == MatField::kTextures &&
                        static_cast<const MatFieldTextures*>(textures)->getTextures();
    return subroutine->getClassDisplayName() + (filled ? " filled" : " unfilled");
}

// The preview material fills the low material from the map files; with the files gone
// it bakes once at once and fills from the new files.
TEST_F(BakerProjectBakeTest, PreviewMaterialFillsTheLowMaterialAndBakesOnceForMissingFiles) {
    ASSERT_TRUE(FileSystem::createFolder((mHome + "/preview").c_str()));
    mProject->outputPath = mHome + "/preview/rock.png";
    onlyMaps({"Normals", "Ambient Occlusion"});
    SmartReference<Material> rock = mScene->materials.create("RockLow");
    static_cast<SubMeshSceneObject*>(mLow->children[0].get())->setMaterial(rock, true);
    int bakes = 0;
    mProject->onBakeComplete = [&bakes] { ++bakes; };

    BakerSceneObject::onApplyPreviewMaterial(nullptr, mProject.get());
    EXPECT_EQ(bakes, 1) << "the files were missing";
    EXPECT_TRUE(FileSystem::fileExists((mHome + "/preview/rock_normal.png").c_str()));
    EXPECT_EQ(bakerPreviewSlot(*rock, SlotSurface, "Normal Map"), "Normals filled");
    EXPECT_EQ(bakerPreviewSlot(*rock, SlotOcclusion, "Occlusion Map"), "Occlusion filled");
    EXPECT_EQ(bakerPreviewSlot(*rock, SlotAlbedo, "Albedo Map"), bakerPreviewSlot(*mScene->materials.create("Fresh"),
                                                                                   SlotAlbedo, "Albedo Map"))
        << "no albedo map: the slot is left alone";

    BakerSceneObject::onApplyPreviewMaterial(nullptr, mProject.get());
    EXPECT_EQ(bakes, 1) << "every file is there";
}

// Collapsing the selected project: the low mesh shows the baked maps in a group "Meshes"
// beside where the project was; the project and its high mesh are gone.
TEST_F(BakerProjectBakeTest, CollapseKeepsTheLowMeshWithItsBakedMaterial) {
    ASSERT_TRUE(FileSystem::createFolder((mHome + "/collapse").c_str()));
    mProject->outputPath = mHome + "/collapse/rock.png";
    onlyMaps({"Normals"});
    SmartReference<Material> rock = mScene->materials.create("RockLow");
    static_cast<SubMeshSceneObject*>(mLow->children[0].get())->setMaterial(rock, true);
    ASSERT_TRUE(mProject->bake(BakerSceneObject::BakeRequest{1, 0, 1, 0}));
    int bakes = 0;
    mProject->onBakeComplete = [&bakes] { ++bakes; };

    mScene->selection = {SmartReference<SceneObject>(mProject.get())};
    WindowSystem::setHeadless(true);
    const bool collapsed = BakerSceneObject::collapseSelected(*mScene, nullptr);
    WindowSystem::setHeadless(false);
    ASSERT_TRUE(collapsed);
    EXPECT_EQ(bakes, 0) << "the maps were there";
    EXPECT_EQ(History::getAndClearHint(), "Collapse Bake Project");
    EXPECT_EQ(mScene->findObjectByID(mProject->id), nullptr);
    EXPECT_EQ(mScene->findObjectByID(mHigh->id), nullptr);
    ASSERT_NE(mLow->parent, nullptr);
    EXPECT_EQ(mLow->parent->name, "Meshes");
    EXPECT_EQ(mLow->parent->parent, mScene->root.get());
    EXPECT_EQ(bakerPreviewSlot(*rock, SlotSurface, "Normal Map"), "Normals filled");
    EXPECT_TRUE(mScene->selection.empty());
}

// "Estimate Offset..." gives each mask entry an estimated offset image and the render
// target it was drawn into; a destination without meshes says it could not.
TEST_F(BakerProjectBakeTest, EstimateOffsetFillsTheOffsetMasks) {
    auto* destination = static_cast<BakerDestinationSceneObject*>(mLow->parent);
    ASSERT_EQ(destination->getType(), BakerDestinationSceneObject::kType);
    EXPECT_EQ(destination->getBakeProject(), mProject.get());
    ASSERT_TRUE(destination->onBakeCageMask());
    ASSERT_EQ(destination->masks.size(), 1u);
    const BakerMask& entry = destination->masks[0];
    ASSERT_TRUE(entry.offset.image && entry.offset.image->image);
    EXPECT_EQ(entry.offset.image->image->getWidth(), BakerDestinationSceneObject::kMaskSize);
    ASSERT_TRUE(entry.offset.texture);
    EXPECT_TRUE(entry.offset.texture->getDesc().renderTarget);
    EXPECT_TRUE(destination->showOffset && !destination->showSkew);

    SmartReference<GroupSceneObject> empty = mProject->addBakeGroup("Empty");
    auto* bare = static_cast<BakerDestinationSceneObject*>(empty->children[1].get());
    const uint32_t logStart = Log::getBufferLength(false);
    EXPECT_FALSE(bare->onBakeCageMask());
    std::string log;
    Log::getBuffer(log, false);
    EXPECT_NE(log.find("Estimate Offset: the offset of \"Low\"", logStart), std::string::npos) << log.substr(logStart);
}

}  // namespace
}  // namespace qorv
