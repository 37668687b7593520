// Input maps made into textures on the device: the size chosen per tile, the kept
// images remade at another resolution, and a changed file reloaded alone.
#include "texproject/InputMap.h"
#include "texproject/InputMapLoader.h"

#include "core/FileSystem.h"
#include "core/MemoryStream.h"
#include "core/Resource.h"
#include "core/StreamTestFolder_test.h"
#include "geometry/ProjectVRAMDetails.h"
#include "image/ImageTestSupport.h"
#include "image/codecs/ImageLoader.h"
#include "image/texture/LayerPaintSupport.h"
#include "rux/src/GpuTestSupport.h"
#include "gui/AutoWindow.h"
#include "scene/Editor.h"
#include "scene/Scene.h"
#include "texproject/LayerProject.h"
#include "texproject/PainterSceneObject.h"
#include "texproject/PainterSettingsPanels.h"
#include "texproject/TexProjectServices.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

namespace qorv {
namespace {

class InputMapGpu : public rux::test::GpuTest {
protected:
    void SetUp() override
    {
        GpuTest::SetUp();
        if (IsSkipped())
            return;
        mRoot = mFolder.path() + "/maps/";
        FileSystem::createFolder(mRoot.c_str());
    }
    void TearDown() override
    {
        Resource::clearCache(TextureResourceSet::kType);
        Resource::clearCache(TextureResource::kType);
        GpuTest::TearDown();
    }
    std::string writeTile(const std::string& name, uint32_t size)
    {
        const std::string path = mRoot + name;
        EXPECT_TRUE(ImageLoader::writeFile(testing::makeImage(size, size, ImageFormat::BGRA8).get(), path.c_str()));
        return path;
    }
    // Moves the file's modification time back by a second, so a rewrite is seen as a
    // change whatever the file system's time resolution.
    static void ageInputMapFile(const std::string& path)
    {
        struct stat st {};
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        struct timespec times[2] = {st.st_atim, st.st_mtim};
        times[1].tv_sec -= 1;
        ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    }

    testing::StreamTestFolder mFolder;
    std::string mRoot;
};

TEST_F(InputMapGpu, TexturesTakeTheTileSizeAndFollowTheResolution)
{
    const std::string path = writeTile("curv.1001.png", 128);
    writeTile("curv.1002.png", 32);
    LayerProject project;
    project.options.tmode = LayerProject::kTileModeUDIM;
    for (UDIMTile tile : {UDIMTile{0, 0}, UDIMTile{1, 0}}) {
        PaintingTileDesc desc;
        desc.tile = tile;
        desc.width = desc.height = 64;
        project.options.tiles.push_back(desc);
    }
    project.buildPaintingTiles();
    InputMap map;
    map.project = &project;
    map.enabled = true;
    map.resourceKey.path = path;
    map.resourceKey.descriptor = "@Tex file \"" + path + "\" udim 1001 @EndTex";
    map.loadResource(false);
    map.loadJustInTime();
    ASSERT_TRUE(map.textureSet);
    ASSERT_TRUE(map.getValidTexture({0, 0}));
    ASSERT_TRUE(map.getValidTexture({1, 0}));
    EXPECT_EQ(map.getValidTexture({0, 0})->getDesc().width, 64);  // 128 halved to the tile
    EXPECT_EQ(map.getValidTexture({1, 0})->getDesc().width, 32);  // never enlarged
    EXPECT_EQ(map.loadResults.size(), 2u);
    // The set is keyed as the UDIM set of the file.
    ASSERT_TRUE(map.textureSet->getKey());
    EXPECT_NE(std::string(map.textureSet->getKey()).find("curv.****.png"), std::string::npos);

    // Both textures count as input-map memory: 64 x 64 and 32 x 32 texels of 4 bytes.
    ProjectVRAMDetails details;
    map.collectVRAMDetails(&details);
    EXPECT_EQ(details.categoryBytes[ProjectVRAMDetails::kCategoryInputMaps], uint64_t(64 * 64 + 32 * 32) * 4);

    // A coarser viewport remakes the textures from the kept images.
    project.options.usampP = 2;
    project.buildPaintingTiles();
    map.onResolutionChanged();
    EXPECT_EQ(map.getValidTexture({0, 0})->getDesc().width, 32);
}

TEST_F(InputMapGpu, TouchingOneOfThreeTilesReloadsOnlyIt)
{
    LayerProject project;
    project.options.tmode = LayerProject::kTileModeUDIM;
    for (int u = 0; u < 3; ++u) {
        PaintingTileDesc desc;
        desc.tile = UDIMTile{u, 0};
        desc.width = desc.height = 16;
        project.options.tiles.push_back(desc);
    }
    project.buildPaintingTiles();
    std::string paths[3];
    for (int u = 0; u < 3; ++u) {
        paths[u] = writeTile("ao.100" + std::to_string(u + 1) + ".png", 16);
        ageInputMapFile(paths[u]);
    }
    InputMap map;
    map.project = &project;
    map.enabled = true;
    map.resourceKey.path = paths[0];
    map.resourceKey.descriptor = "@Tex file \"" + paths[0] + "\" udim 1001 @EndTex";
    map.loadResource(false);
    map.loadJustInTime();
    ASSERT_EQ(map.loadResults.size(), 3u);
    TextureResource* before[3];
    for (int u = 0; u < 3; ++u)
        before[u] = map.getValidTexture({u, 0});
    EXPECT_FALSE(InputMapLoader::reloadIfModified(map, rux::TextureDesc(), 0));

    writeTile("ao.1002.png", 16);
    EXPECT_TRUE(InputMapLoader::reloadIfModified(map, rux::TextureDesc(), 0));
    // Recreation is forced for the result that changed; the other two keep theirs.
    EXPECT_EQ(map.getValidTexture({0, 0}), before[0]);
    EXPECT_NE(map.getValidTexture({1, 0}), before[1]);
    EXPECT_EQ(map.getValidTexture({2, 0}), before[2]);
    EXPECT_FALSE(InputMapLoader::reloadIfModified(map, rux::TextureDesc(), 0));
}

TEST_F(InputMapGpu, NothingCollectedIsReportedAndLeavesNoSet)
{
    LayerProject project;
    InputMap map;
    map.project = &project;
    map.resourceKey.path = mRoot + "missing.png";
    map.resourceKey.descriptor = "@Tex file \"" + map.resourceKey.path + "\" @EndTex";
    testing::LogCapture errors;
    map.loadResource(false);
    map.loadJustInTime();
    EXPECT_FALSE(map.textureSet);
    EXPECT_TRUE(errors.contains("failed to load InputMap resource")) << errors.text();
}

TEST_F(InputMapGpu, AProjectReadLoadsItsInputMapsWhenFinalised)
{
    const std::string path = writeTile("thickness.png", 16);
    LayerProject project;
    InputMap& slot = project.inputMaps[4];
    slot.setTextureFromStringDesc(("@Tex file \"" + path + "\" @EndTex").c_str());
    ASSERT_EQ(slot.resourceKey.path, path);
    EXPECT_FALSE(slot.textureSet);
    project.readFinalize();
    ASSERT_TRUE(slot.textureSet);
    EXPECT_TRUE(slot.getValidTexture(UDIMTile{0, 0}));
    LayerProject::clearRecompositePile();
}

TEST_F(InputMapGpu, UnloadedDataBringsTheInputMapsBack)
{
    const std::string path = writeTile("emissive.png", 16);
    LayerProject project;
    InputMap& slot = project.inputMaps[12];
    slot.setTextureFromStringDesc(("@Tex file \"" + path + "\" @EndTex").c_str());
    project.loadUnloadedData();
    ASSERT_TRUE(slot.textureSet);
    EXPECT_TRUE(slot.getValidTexture(UDIMTile{0, 0}));
    // Loaded maps are kept: a second call makes nothing anew.
    TextureResourceSet* before = slot.textureSet.get();
    project.loadUnloadedData();
    EXPECT_EQ(slot.textureSet.get(), before);
    LayerProject::clearRecompositePile();
}

// When the editor regains focus, the selected project's input maps whose files changed
// are read again and its panel's Input Maps section is rebuilt; unchanged files read
// nothing.
TEST_F(InputMapGpu, TheEditorsReloadReadsChangedInputMapsAndRebuildsTheirSection)
{
    registerTexProjectServices();
    ASSERT_TRUE(Editor::ReloadInputMapsHook);
    int rebuilt = 0;
    PainterSceneObject::sectionBuilders[PainterSceneObject::kSectionInputMaps] = [&](PainterSceneObject&,
                                                                                     AutoWindow&) { ++rebuilt; };
    SmartReference<Scene> scene(new Scene(nullptr, true));
    SmartReference<PainterSceneObject> painter(new PainterSceneObject(scene.get(), true));
    const std::string path = writeTile("curvature.png", 16);
    ageInputMapFile(path);
    InputMap& slot = painter->getProject()->inputMaps[INPUT_CURVATURE];
    slot.setTextureFromStringDesc(("@Tex file \"" + path + "\" @EndTex").c_str());
    painter->getProject()->loadInputMaps(true);
    ASSERT_TRUE(slot.getValidTexture());
    SmartReference<AutoWindow> panel(new AutoWindow());
    painter->placeGUI(panel.get());
    ASSERT_EQ(rebuilt, 1);

    EXPECT_FALSE(Editor::ReloadInputMapsHook());
    EXPECT_EQ(rebuilt, 1);
    writeTile("curvature.png", 16);
    EXPECT_TRUE(Editor::ReloadInputMapsHook());
    EXPECT_EQ(rebuilt, 2);
    // No project selected: nothing is read.
    writeTile("curvature.png", 16);
    LayerProject::setSelectedProject(nullptr);
    EXPECT_FALSE(Editor::ReloadInputMapsHook());

    painter->flushGUI();
    PainterSettingsPanels::releaseRetiredContents();
    for (auto& builder : PainterSceneObject::sectionBuilders)
        builder = nullptr;
    LayerProject::clearRecompositePile();
}

// A map a script gave from an image in memory has no file for the project to name:
// the scene file keeps its pixels, and the project read back (and written and read
// once more) has the same map, still the caller's, not one to derive.
TEST_F(InputMapGpu, AMapGivenWithoutAFileIsKeptInTheSceneFile)
{
    std::vector<uint8_t> bytes(32 * 32 * 4);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8_t(i * 7 + i / 128);
    rux::TextureDesc desc;
    desc.sRGB = true;
    const SmartReference<TextureResource> given =
        TextureResource::create(desc, testing::makeImage(32, 32, ImageFormat::RGBA8, bytes), 0, 1001);
    ASSERT_TRUE(given);
    const auto saveAndRead = [](const LayerProject& from) {
        MemoryWriteStream out(4096, 4096);
        Serializer writer(&out, Serializer::HintSceneFile);
        from.write(writer);
        MemoryReadStream in(out.data, out.length());
        Serializer reader(&in, Serializer::HintSceneFile);
        auto back = std::make_unique<LayerProject>();
        back->read(reader);
        back->readFinalize();
        return back;
    };
    LayerProject project;
    project.setInputMap(INPUT_CURVATURE, TextureResourceSet::create(given));
    ASSERT_NE(project.inputMaps[INPUT_CURVATURE].supplied, 0u);
    std::unique_ptr<LayerProject> read = saveAndRead(project);
    std::unique_ptr<LayerProject> again = saveAndRead(*read);
    for (const LayerProject* back : {read.get(), again.get()}) {
        const InputMap& slot = back->inputMaps[INPUT_CURVATURE];
        ASSERT_TRUE(slot.getValidTexture(UDIMTile{0, 0})) << "the map came back";
        EXPECT_NE(slot.supplied, 0u);
        EXPECT_FALSE(slot.isGenerated());
        TextureResource* texture = slot.getValidTexture(UDIMTile{0, 0});
        EXPECT_EQ(texture->getDesc().sRGB, given->getDesc().sRGB);
        EXPECT_EQ(texture->getTile(), 1001u);
        SmartReference<Image> pixels = LayerPaintSupport::downloadTexture(texture, false);
        SmartReference<Image> original = LayerPaintSupport::downloadTexture(given.get(), false);
        ASSERT_TRUE(pixels && original);
        ASSERT_EQ(pixels->getDataSize(), original->getDataSize());
        EXPECT_EQ(std::memcmp(pixels->getData(), original->getData(), original->getDataSize()), 0);
    }
    // A damaged record (its image overwritten, or its header claiming more than
    // the field holds) is one warning and an empty slot, never a crash.
    {
        MemoryWriteStream out(4096, 4096);
        Serializer writer(&out, Serializer::HintSceneFile);
        project.write(writer);
        const std::string bytes(reinterpret_cast<const char*>(out.data), size_t(out.length()));
        const size_t image = bytes.find("QIMG");
        ASSERT_NE(image, std::string::npos);
        for (const size_t at : {image, image - 8}) {
            std::string damaged = bytes;
            for (size_t i = at; i < at + 8 && i < damaged.size(); ++i)
                damaged[i] = char(0xFF);
            MemoryReadStream in(damaged.data(), int64_t(damaged.size()));
            Serializer reader(&in, Serializer::HintSceneFile);
            testing::LogCapture log(false);
            LayerProject back;
            back.read(reader);
            EXPECT_FALSE(back.inputMaps[INPUT_CURVATURE].getValidTexture(UDIMTile{0, 0})) << at - image;
            EXPECT_TRUE(log.contains("the stored Curvature map could not be read")) << log.text();
        }
    }
    // An undo snapshot keeps the set itself (the stasis store), not its pixels.
    MemoryWriteStream undo(4096, 4096);
    Serializer history(&undo, Serializer::HintUndoHistory);
    project.write(history);
    const std::string text(reinterpret_cast<const char*>(undo.data), size_t(undo.length()));
    EXPECT_EQ(text.find("SupMaps"), std::string::npos);
    LayerProject::clearRecompositePile();
}

}  // namespace
}  // namespace qorv
