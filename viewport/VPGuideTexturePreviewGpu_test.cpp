// The texture previews on the device: a 2 x 2 unit grid facing the camera, its material
// or its object previewed, the picture read back.
#include "viewport/VPGuideTexturePreviewDraw.h"

#include "core/AxisBounds.h"
#include "core/FileSystem.h"
#include "core/Resource.h"
#include "geometry/Mesh.h"
#include "gui/Buttons.h"
#include "gui/GUIDraw.h"
#include "image/Image.h"
#include "image/codecs/ImageLoader.h"
#include "image/texture/TextureResource.h"
#include "image/texture/TextureResourceSet.h"
#include "material/Material.h"
#include "material/subroutines/SRTexture.h"
#include "render/FrameBacking.h"
#include "render/VPDrawParams.h"
#include "render/View.h"
#include "rux/src/Mat.h"
#include "rux/src/Render.h"
#include "scene/MeshSceneObject.h"
#include "scene/Scene.h"
#include "scene/SceneTestSupport.h"
#include "scene/SubMeshSceneObject.h"
#include "viewport/GpuEditorTestSupport.h"

#include <array>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace qorv {
namespace {

constexpr uint16_t kPreviewW = 96, kPreviewH = 64;

class PreviewBacking : public FrameBacking {
public:
    rux::Texture* getPrepassDepth() override { return nullptr; }
};

using PreviewTexel = std::array<uint8_t, 4>;

class TexturePreviewGpuTest : public test::GpuEditorTest {
protected:
    void SetUp() override
    {
        test::GpuEditorTest::SetUp();
        if (IsSkipped())
            return;
        scene = editor->getScene();
        material = new Material();
        material->setSubroutine("UV", SlotTexture, nullptr, true);
        SmartReference<MeshSceneObject> object(new MeshSceneObject(scene));
        object->name = "Grid";
        scene->addObject(SmartReference<SceneObject>(object.get()));
        ASSERT_TRUE(object->setMesh(testing::gridMesh(2), 0));
        object->setPosition(vec4(-1.0f, -1.0f, 0.0f, 0.0f));
        sub = new SubMeshSceneObject(scene);
        object->addChild(sub.get(), false);
        sub->setSubMesh(material, 0, object->getMesh()->indexCount, 0, object->getMesh()->wireframeIndexCount);
        grid = object;
        rux::TextureDesc color = FrameBacking::targetDesc(kPreviewW, kPreviewH, rux::PIXEL_FORMAT_RGBA8, false);
        ASSERT_TRUE(backing.resize(kPreviewW, kPreviewH, color, true));
        params.scene = scene;
    }
    void TearDown() override
    {
        if (!IsSkipped()) {
            sub = nullptr;
            grid = nullptr;
            material = nullptr;
            backingStore.reset();
        }
        test::GpuEditorTest::TearDown();
    }

    // A texture of one row of texels (nearest sampling), on a UDIM tile (0: none).
    static SmartReference<TextureResource> texelRow(const std::vector<PreviewTexel>& texels, uint32_t tile = 0)
    {
        const uint32_t w = uint32_t(texels.size());
        SmartReference<Image> image(new Image(ImageDesc(w, 1, ImageFormat::RGBA8)));
        for (uint32_t i = 0; i < w; ++i)
            std::memcpy(image->getData() + 4 * i, texels[i].data(), 4);
        rux::TextureDesc desc;
        desc.width = uint16_t(w);
        desc.height = 1;
        desc.format = rux::PIXEL_FORMAT_RGBA8;
        desc.global = true;
        desc.sampler.minifyFilter = desc.sampler.magnifyFilter = desc.sampler.mipFilter = 0;
        return TextureResource::create(desc, image, TextureFlags::MipOneLevel, tile);
    }

    // Clears to black, draws the guide's interface under a camera 5 units up the z axis
    // and reads the picture back (RGBA8, rows packed, row 0 at the bottom).
    std::vector<uint8_t> drawn(VPGuide& guide)
    {
        rux::Render::setOutput(&backing.mainOutput);
        rux::Render::setViewRect(rux::Render::getOutputRect());
        rux::Render::clear(rux::CLEAR_COLOR0 | rux::CLEAR_DEPTH | rux::CLEAR_STENCIL, 0, 0, 0, 1, 1.0f, 0);
        View view;
        view.width = kPreviewW;
        view.height = kPreviewH;
        view.transform.m[14] = 5.0f;
        view.pushProjectionMatrix(0.0f, 0.0f, 0.0f);
        view.pushViewMatrix();
        params.view = view;
        guide.drawInterface(params);
        for (rux::Mat::Mode mode : {rux::Mat::VIEW, rux::Mat::PROJECTION}) {
            rux::Mat::setMode(mode);
            rux::Mat::pop();
        }
        rux::Mat::setMode(rux::Mat::MODEL);
        rux::Render::setOutput(nullptr);
        rux::Render::finish();
        std::vector<uint8_t> bytes(size_t(kPreviewW) * kPreviewH * 4);
        const rux::MappedTexture m = backing.mainColor.map(rux::BUFFER_MAP_READ);
        EXPECT_NE(m.data, nullptr);
        if (!m.data)
            return {};
        for (uint32_t y = 0; y < kPreviewH; ++y)
            std::memcpy(&bytes[size_t(kPreviewW) * 4 * y], static_cast<const uint8_t*>(m.data) + size_t(m.rowPitch) * y,
                        size_t(kPreviewW) * 4);
        backing.mainColor.unmap();
        return bytes;
    }

    // The colours left and right of the centre (the grid's U below and above 0.5) and in
    // the corner (off the grid).
    struct PreviewSamples {
        PreviewTexel left, right, corner;
    };
    PreviewSamples sample(VPGuide& guide)
    {
        const std::vector<uint8_t> bytes = drawn(guide);
        const auto at = [&bytes](int x, int y) {
            const uint8_t* p = &bytes[(size_t(y) * kPreviewW + size_t(x)) * 4];
            return PreviewTexel{p[0], p[1], p[2], p[3]};
        };
        if (bytes.empty())
            return {};
        return {at(kPreviewW / 2 - 4, kPreviewH / 2), at(kPreviewW / 2 + 4, kPreviewH / 2), at(1, 1)};
    }
    static void expectTexel(const PreviewTexel& got, const PreviewTexel& want, const char* where)
    {
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(got[k], want[k], 3) << where << ", channel " << k;
    }

    SRTextureData& textureData()
    {
        MaterialSubroutine* slot = material->getSubroutine(SlotTexture);
        EXPECT_NE(slot, nullptr);
        auto* data = dynamic_cast<SRTextureData*>(slot->getLayerData(0));
        EXPECT_NE(data, nullptr);
        return *data;
    }

    Scene* scene = nullptr;
    SmartReference<Material> material;
    SmartReference<MeshSceneObject> grid;
    SmartReference<SubMeshSceneObject> sub;
    VPDrawParams params;
    std::unique_ptr<PreviewBacking> backingStore = std::make_unique<PreviewBacking>();
    PreviewBacking& backing = *backingStore;
};

const PreviewTexel kPreviewRed{255, 0, 0, 255}, kPreviewGreen{0, 255, 0, 255}, kPreviewBlue{0, 0, 255, 255},
    kPreviewBlack{0, 0, 0, 255};

TEST_F(TexturePreviewGpuTest, AMaterialsTextureShowsOnItsVisibleMeshesOnly)
{
    VPGuideTexturePreviewOnMeshes guide;
    SmartReference<TextureResource> halves = texelRow({kPreviewRed, kPreviewGreen});
    guide.previewMaterialTexture(material.get(), halves.get(), nullptr);
    EXPECT_TRUE(guide.interfaceNeedsAccurateDepth(params));
    PreviewSamples s = sample(guide);
    EXPECT_EQ(guide.getLastDrawCount(), 1u);
    expectTexel(s.left, kPreviewRed, "left");
    expectTexel(s.right, kPreviewGreen, "right");
    expectTexel(s.corner, kPreviewBlack, "off the grid");

    // The material's offset moves the texture by half: the halves swap.
    textureData().offsetU = 0.5f;
    s = sample(guide);
    expectTexel(s.left, kPreviewGreen, "offset left");
    expectTexel(s.right, kPreviewRed, "offset right");
    // ... unless the box asks for the texture untransformed.
    guide.setIgnoreTextureTransforms(true);
    s = sample(guide);
    expectTexel(s.left, kPreviewRed, "untransformed left");

    // Hidden, or of a material no mesh uses: nothing drawn, no depth pass asked for.
    grid->setHidden(true, true);
    EXPECT_FALSE(guide.interfaceNeedsAccurateDepth(params));
    s = sample(guide);
    EXPECT_EQ(guide.getLastDrawCount(), 0u);
    expectTexel(s.left, kPreviewBlack, "hidden");
    grid->setHidden(false, true);
    SmartReference<Material> unused(new Material());
    guide.previewMaterialTexture(unused.get(), halves.get(), nullptr);
    EXPECT_FALSE(guide.interfaceNeedsAccurateDepth(params));
    sample(guide);
    EXPECT_EQ(guide.getLastDrawCount(), 0u);
}

// Pair mode of the single-texture preview (a painting view's texture on given
// sub-meshes): the pair's texture on its visible sub-mesh objects only, untransformed by
// the material; a preview call replaces the other mode.
TEST_F(TexturePreviewGpuTest, PairsOfTheTexturePreviewShowOnTheirSubMeshesUntransformed)
{
    VPGuideTexturePreviewOnMeshes guide;
    SmartReference<TextureResource> halves = texelRow({kPreviewRed, kPreviewGreen});
    textureData().offsetU = 0.5f;  // would swap the halves in material mode
    struct Case {
        const char* what;
        std::vector<uint64_t> ids;
        bool hidden;
        uint32_t draws;
        bool depthPass;  // asked for by any visible object of a pair, sub-mesh or not
    };
    const Case cases[] = {
        {"the sub-mesh", {sub->id}, false, 1, true},
        {"an unknown id first, then the sub-mesh", {0x7fff0000ull, sub->id}, false, 1, true},
        {"the mesh object is no sub-mesh", {grid->id}, false, 0, true},
        {"hidden", {sub->id}, true, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        grid->setHidden(c.hidden, true);
        guide.previewPainterTexture(c.ids, halves.get(), true);
        EXPECT_TRUE(guide.isActive());
        EXPECT_TRUE(guide.getLinearPreviewGamma());
        EXPECT_EQ(guide.interfaceNeedsAccurateDepth(params), c.depthPass);
        const PreviewSamples s = sample(guide);
        EXPECT_EQ(guide.getLastDrawCount(), c.draws);
        if (c.draws) {
            expectTexel(s.left, kPreviewRed, "left");
            expectTexel(s.right, kPreviewGreen, "right");
        } else {
            expectTexel(s.left, kPreviewBlack, "nothing drawn");
        }
    }
    grid->setHidden(false, true);

    // Several pairs at once; then material mode drops them, and clearing ends both.
    const std::vector<SingleTexturePreviewPair> two = {{{sub->id}, halves}, {{grid->id}, halves}};
    guide.previewTexture(two);
    EXPECT_EQ(guide.getPreviewedPairs().size(), 2u);
    // Callers toggle with compare: the same textures over as many objects are shown
    // already (the ids are not compared), an empty request is nothing to show; in
    // painting mode a request is never taken as shown.
    SmartReference<TextureResource> other = texelRow({kPreviewBlue});
    EXPECT_TRUE(guide.compare(two));
    EXPECT_TRUE(guide.compare({{{grid->id}, halves}, {{sub->id}, halves}}));
    EXPECT_FALSE(guide.compare({{{sub->id}, halves}, {{grid->id}, other}}));
    EXPECT_FALSE(guide.compare({{{sub->id, grid->id}, halves}, {{grid->id}, halves}}));
    EXPECT_FALSE(guide.compare({{{sub->id}, halves}}));
    EXPECT_TRUE(guide.compare(std::vector<SingleTexturePreviewPair>{}));
    guide.setPaintingMode(true);
    EXPECT_FALSE(guide.compare(two));
    EXPECT_FALSE(guide.compare(std::vector<SingleTexturePreviewPair>{}));
    guide.setPaintingMode(false);
    EXPECT_FALSE(guide.getLinearPreviewGamma());
    sample(guide);
    EXPECT_EQ(guide.getLastDrawCount(), 1u);
    guide.setUseAlphaTesting(true);
    guide.previewMaterialTexture(material.get(), halves.get(), nullptr);
    EXPECT_TRUE(guide.getPreviewedPairs().empty());
    EXPECT_FALSE(guide.getUseAlphaTesting());
    expectTexel(sample(guide).left, kPreviewGreen, "material mode, offset by half");
    guide.clearPreview(false);
    EXPECT_FALSE(guide.isActive());
    sample(guide);
    EXPECT_EQ(guide.getLastDrawCount(), 0u);
}

// A release takes a shown texture out of the registry only when nothing is lost: nobody
// else holds it and its file holds what it shows. A bake map held only by the preview and
// the registry but never written, or being written, must stay; so must a set's texture
// that only the set holds.
TEST_F(TexturePreviewGpuTest, ClearingWithReleaseFreesOnlyTexturesTheirFilesKeep)
{
    char folder[] = "/tmp/lantrix-preview-release-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    int serial = 0;
    // A texture registered under a PNG file it was read from (tracked, as bake maps are).
    auto savedTexture = [&](const PreviewTexel& texel) {
        const std::string path = std::string(folder) + "/map" + std::to_string(serial++) + ".png";
        SmartReference<Image> image(new Image(ImageDesc(1, 1, ImageFormat::BGRA8)));
        const uint8_t bgra[4] = {texel[2], texel[1], texel[0], texel[3]};
        std::memcpy(image->getData(), bgra, 4);
        EXPECT_TRUE(ImageLoader::writeFile(image.get(), path.c_str()));
        rux::TextureDesc desc;
        desc.global = true;
        SmartReference<Resource> r =
            TextureResource::create(path.c_str(), desc, TextureFlags::MipOneLevel | TextureFlags::TrackModification, true);
        EXPECT_TRUE(r && r->getType() == TextureResource::kType);
        return SmartReference<TextureResource>(static_cast<TextureResource*>(r.get()));
    };
    // A texture registered under a name with no file behind it (a map not yet written).
    auto unsavedTexture = [&](const PreviewTexel& texel) {
        SmartReference<TextureResource> t = texelRow({texel});
        const std::string name = std::string(folder) + "/unsaved" + std::to_string(serial++) + ".png";
        Resource::store(t.get(), name.c_str());
        return t;
    };
    enum class Kind { Saved, Unsaved, BeingWritten, SavedHeldElsewhere };
    struct Case {
        const char* name;
        Kind kind;
        bool released;
    };
    const Case cases[] = {
        {"saved, held by the preview alone", Kind::Saved, true},
        {"never written", Kind::Unsaved, false},
        {"its file being written", Kind::BeingWritten, false},
        {"saved, the baker still holds it", Kind::SavedHeldElsewhere, false},
    };
    for (const Case& c : cases)
        for (const bool setGuide : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (setGuide ? ", set preview" : ", single preview"));
            SmartReference<TextureResource> held =
                c.kind == Kind::Unsaved ? unsavedTexture(kPreviewBlue) : savedTexture(kPreviewBlue);
            if (c.kind == Kind::BeingWritten)
                held->suspendModificationDate();
            const std::string key = held->getName();
            // The single preview's pair (a painting view's) or the set preview's (a bake's).
            VPGuideTexturePreviewOnMeshes single;
            VPGuideTextureSetPreviewOnMeshes set;
            if (setGuide)
                set.previewTextures({TexturePreviewPair{sub->id, held, UDIMTile::npos}});
            else
                single.previewPainterTexture({sub->id}, held.get(), false);
            if (c.kind != Kind::SavedHeldElsewhere)
                held = nullptr;
            if (setGuide)
                set.clearPreview(true);
            else
                single.clearPreview(true);
            EXPECT_EQ(Resource::get(key.c_str()) == nullptr, c.released);
            Resource::remove(key.c_str());
        }

    // A painter set (the bake's UDIM tiles): the set and its saved tile leave the
    // registry; a tile only the set holds keeps the set registered, or it would go.
    for (const bool tileOnlyInSet : {false, true}) {
        SCOPED_TRACE(tileOnlyInSet ? "a tile only the set holds" : "every tile registered");
        SmartReference<TextureResource> tile = savedTexture(kPreviewGreen);
        const std::string tileKey = tile->getName();
        TextureResourceSet::TextureList entries{tile};
        if (tileOnlyInSet)
            entries.push_back(texelRow({kPreviewRed}, 1002));
        SmartReference<TextureResourceSet> shown = TextureResourceSet::create(entries);
        entries.clear();
        const std::string setKey = std::string(folder) + "/set" + std::to_string(serial++);
        Resource::store(shown.get(), setKey.c_str());
        VPGuideTextureSetPreviewOnMeshes guide;
        guide.previewPainterTextures({grid->id}, shown.get(), false);
        tile = nullptr;
        shown = nullptr;
        guide.clearPreview(true);
        EXPECT_EQ(Resource::get(setKey.c_str()) != nullptr, tileOnlyInSet);
        EXPECT_EQ(Resource::get(tileKey.c_str()) != nullptr, tileOnlyInSet);
        Resource::remove(setKey.c_str());
        Resource::remove(tileKey.c_str());
    }

    // A material's own set is the material's: a release leaves it and its textures.
    {
        SmartReference<TextureResource> tile = savedTexture(kPreviewGreen);
        const std::string tileKey = tile->getName();
        SmartReference<TextureResourceSet> shown = TextureResourceSet::create(TextureResourceSet::TextureList{tile});
        tile = nullptr;
        VPGuideTextureSetPreviewOnMeshes guide;
        guide.previewMaterialTextures(material.get(), shown.get(), nullptr);
        guide.clearPreview(true);
        EXPECT_NE(Resource::get(tileKey.c_str()), nullptr);
        shown = nullptr;
        Resource::remove(tileKey.c_str());
    }
    FileSystem::deleteFolder(folder);
}

// Whatever ends a preview (the outline on a new selection, a material edit, a second
// preview's clear) unlights the button that claimed it; a painting view's preview serves
// no button and leaves it lit.
TEST_F(TexturePreviewGpuTest, ClearingAPreviewUnlightsTheWatchedButtonOutsidePaintingMode)
{
    SmartReference<Button> button(new Button("Preview"));
    auto watch = [&button] {
        button->setLit(true);
        VPGuideTexturePreviewBase::setWatchedButton(button.get());
    };
    std::vector<TexturePreviewPair> pairs{TexturePreviewPair{sub->id, texelRow({kPreviewRed}), UDIMTile::npos}};
    {
        VPGuideTextureSetPreviewOnMeshes painting;
        painting.setPaintingMode(true);
        painting.previewTextures(pairs);
        watch();
        painting.clearPreview(true);
        EXPECT_TRUE(button->getLit()) << "a painting view's clear";
        EXPECT_EQ(VPGuideTexturePreviewBase::getWatchedButton(), button.get());
    }
    EXPECT_TRUE(button->getLit()) << "a painting view's preview going";
    for (const bool release : {false, true}) {
        VPGuideTextureSetPreviewOnMeshes set;
        set.previewTextures(pairs);
        watch();
        set.clearPreview(release);
        EXPECT_FALSE(button->getLit()) << "release " << release;
        EXPECT_EQ(VPGuideTexturePreviewBase::getWatchedButton(), nullptr);
    }
    // A button whose window was rebuilt (only the guide holds it now) is still safe to
    // unlight, also when the preview itself goes.
    {
        VPGuideTexturePreviewOnMeshes single;
        single.previewMaterialTexture(material.get(), pairs[0].texture.get(), nullptr);
        watch();
        Button* raw = button.get();
        button = nullptr;
        EXPECT_EQ(VPGuideTexturePreviewBase::getWatchedButton(), raw);
    }
    EXPECT_EQ(VPGuideTexturePreviewBase::getWatchedButton(), nullptr);
    button = new Button("Preview");
    watch();
    std::vector<SmartReference<VPGuide>> kept;
    kept.swap(VPGuide::sceneGuides());
    VPGuide::sceneGuides().push_back(SmartReference<VPGuide>(new VPGuideTextureSetPreviewOnMeshes()));
    VPGuideTexturePreviewBase::clearAllPreviews();
    EXPECT_FALSE(button->getLit()) << "clearing every preview of the scene";
    VPGuide::sceneGuides().swap(kept);
}

// A button still watched when the device goes is freed by the device's release (the
// hook a watched button registers), while its device textures can still be destroyed,
// and is not unlit by it.
TEST_F(TexturePreviewGpuTest, TheDevicesReleaseFreesAButtonStillWatched)
{
    struct CountedButton : Button {
        explicit CountedButton(bool& gone) : Button("Preview"), mGone(gone) {}
        ~CountedButton() override { mGone = true; }
        bool& mGone;
    };
    bool gone = false;
    auto* button = new CountedButton(gone);
    button->setLit(true);
    VPGuideTexturePreviewBase::setWatchedButton(button);
    ASSERT_EQ(VPGuideTexturePreviewBase::getWatchedButton(), button);
    EXPECT_FALSE(gone);
    VPGuideTexturePreviewBase::releaseWatchedButton();
    EXPECT_TRUE(gone) << "the holder kept the last reference";
    EXPECT_EQ(VPGuideTexturePreviewBase::getWatchedButton(), nullptr);
    // Nothing watched: a preview cleared afterwards has nothing to unlight.
    VPGuideTextureSetPreviewOnMeshes set;
    set.clearPreview(false);
}

TEST_F(TexturePreviewGpuTest, TransparentTexelsShowTheCheckerAndPairsFollowTheirObjects)
{
    VPGuideTextureSetPreviewOnMeshes guide;
    // A transparent texel over the checker: neither black nor the texel's colour.
    std::vector<TexturePreviewPair> pairs(1);
    pairs[0].meshObjectId = sub->id;
    pairs[0].texture = texelRow({{255, 0, 0, 0}, {255, 0, 0, 0}});
    guide.previewTextures(pairs);
    EXPECT_TRUE(guide.interfaceNeedsAccurateDepth(params));
    PreviewSamples s = sample(guide);
    EXPECT_EQ(guide.getLastDrawCount(), 1u);
    EXPECT_GT(int(s.left[1]), 40) << "the checker, not the red texel";
    EXPECT_EQ(s.left[0], s.left[1]);
    guide.setUseAlphaBackground(false);
    s = sample(guide);
    expectTexel(s.left, kPreviewRed, "no background");
    // An object no longer in the scene shows nothing.
    pairs[0].meshObjectId = sub->id + 100000;
    guide.previewTextures(pairs);
    EXPECT_FALSE(guide.interfaceNeedsAccurateDepth(params));
    sample(guide);
    EXPECT_EQ(guide.getLastDrawCount(), 0u);
}

// A mesh across two UDIM tiles with one entry a tile: each tile's texture shows only on
// the part of the mesh in that tile, whatever order the entries are drawn in.
TEST_F(TexturePreviewGpuTest, PairsOfUDIMTilesShowEachTileOnItsOwnPart)
{
    grid->setHidden(true, true);
    SmartReference<Mesh> mesh = testing::gridMesh(2);
    float* uv = mesh->attrib(Mesh::AttribTexCoord);
    for (uint32_t i = 0; i < mesh->vertexCount; ++i)
        uv[2 * i] *= 2.0f;  // left half on tile 1001, right half on 1002
    SmartReference<MeshSceneObject> object(new MeshSceneObject(scene));
    scene->addObject(SmartReference<SceneObject>(object.get()));
    ASSERT_TRUE(object->setMesh(mesh, 0));
    object->setPosition(vec4(-1.0f, -1.0f, 0.0f, 0.0f));
    SmartReference<SubMeshSceneObject> across(new SubMeshSceneObject(scene));
    object->addChild(across.get(), false);
    across->setSubMesh(material, 0, mesh->indexCount, 0, mesh->wireframeIndexCount);

    VPGuideTextureSetPreviewOnMeshes guide;
    guide.setUseAlphaBackground(false);
    std::vector<TexturePreviewPair> pairs(2);
    pairs[0] = TexturePreviewPair{across->id, texelRow({kPreviewRed}), UDIMTile{0, 0}};
    pairs[1] = TexturePreviewPair{across->id, texelRow({kPreviewGreen}), UDIMTile{1, 0}};
    for (bool reversed : {false, true}) {
        if (reversed)
            std::swap(pairs[0], pairs[1]);
        guide.previewTextures(pairs);
        const PreviewSamples s = sample(guide);
        EXPECT_EQ(guide.getLastDrawCount(), 2u);
        expectTexel(s.left, kPreviewRed, reversed ? "tile 1001, drawn last" : "tile 1001");
        expectTexel(s.right, kPreviewGreen, reversed ? "tile 1002, drawn first" : "tile 1002");
        expectTexel(s.corner, kPreviewBlack, "off the mesh");
    }
    // An entry for a tile the mesh is not on draws nothing of it.
    guide.previewTextures({TexturePreviewPair{across->id, texelRow({kPreviewBlue}), UDIMTile{0, 1}}});
    const PreviewSamples s = sample(guide);
    expectTexel(s.left, kPreviewBlack, "tile 1011 on a mesh of 1001 and 1002");
    expectTexel(s.right, kPreviewBlack, "tile 1011 on a mesh of 1001 and 1002");
}

TEST_F(TexturePreviewGpuTest, ASetShowsEachMeshItsTileAndASingleTextureEverywhere)
{
    VPGuideTextureSetPreviewOnMeshes guide;
    SmartReference<TextureResourceSet> tiles = TextureResourceSet::create(TextureResourceSet::TextureList{
        texelRow({kPreviewRed}, 1001),
        texelRow({kPreviewGreen}, 1002),
    });
    guide.previewMaterialTextures(material.get(), tiles.get(), nullptr);
    PreviewSamples s = sample(guide);
    EXPECT_EQ(guide.getLastDrawCount(), 1u);
    expectTexel(s.left, kPreviewRed, "tile 1001");
    // Moved by the material's offset onto tile 1002: green.
    textureData().offsetU = 1.0f;
    s = sample(guide);
    expectTexel(s.left, kPreviewGreen, "tile 1002");
    expectTexel(s.right, kPreviewGreen, "tile 1002");
    // Left of the first tile there is no texture: nothing of either.
    textureData().offsetU = -1.0f;
    s = sample(guide);
    EXPECT_LT(int(s.left[0]) - int(s.left[1]), 10);
    EXPECT_LT(int(s.left[1]) - int(s.left[0]), 10);

    // The painting display: one texture on tile 1005 shows on the object whatever its tile.
    guide.setPaintingMode(true);
    SmartReference<TextureResourceSet> single =
        TextureResourceSet::create(TextureResourceSet::TextureList{texelRow({kPreviewBlue}, 1005)});
    guide.previewPainterTextures({sub->id}, single.get(), false);
    s = sample(guide);
    EXPECT_EQ(guide.getLastDrawCount(), 1u);
    expectTexel(s.left, kPreviewBlue, "single texture");
    expectTexel(s.corner, kPreviewBlack, "off the grid");
}

TEST_F(TexturePreviewGpuTest, TheTriplanarPreviewProjectsOntoTheMaterialsMeshes)
{
    VPGuideTextureTriplanarPreviewOnMeshes guide;
    material->setTextureMode(TextureModeTriplanar);
    SmartReference<TextureResource> blue = texelRow({kPreviewBlue, kPreviewBlue});
    guide.previewMaterialTexture(material.get(), blue.get(), nullptr);
    EXPECT_TRUE(guide.interfaceNeedsAccurateDepth(params));
    const PreviewSamples s = sample(guide);
    EXPECT_EQ(guide.getLastDrawCount(), 1u);
    expectTexel(s.left, kPreviewBlue, "left");
    expectTexel(s.right, kPreviewBlue, "right");
    expectTexel(s.corner, kPreviewBlack, "off the grid");

    // Pair mode: the pair's visible sub-mesh, projected in its own space; a hidden one
    // shows nothing.
    guide.previewTexture({{{sub->id}, blue}});
    EXPECT_TRUE(guide.interfaceNeedsAccurateDepth(params));
    expectTexel(sample(guide).left, kPreviewBlue, "pair");
    EXPECT_EQ(guide.getLastDrawCount(), 1u);
    grid->setHidden(true, true);
    EXPECT_FALSE(guide.interfaceNeedsAccurateDepth(params));
    expectTexel(sample(guide).left, kPreviewBlack, "hidden pair");
    EXPECT_EQ(guide.getLastDrawCount(), 0u);
    grid->setHidden(false, true);
}

TEST_F(TexturePreviewGpuTest, ChannelCountsAndTheTriplanarBoxWithoutBounds)
{
    // One channel shows as grey; two as four unless painting; the rest as four.
    struct Case {
        uint8_t format;
        bool painting;
        int channels;
    };
    const Case cases[] = {{rux::PIXEL_FORMAT_R8, false, 1}, {rux::PIXEL_FORMAT_RG8, false, 4},
                          {rux::PIXEL_FORMAT_RG8, true, 2}, {rux::PIXEL_FORMAT_RGBA8, true, 4}};
    for (const Case& c : cases) {
        rux::TextureDesc desc;
        desc.width = desc.height = 1;
        desc.format = c.format;
        SmartReference<TextureResource> texture =
            TextureResource::create(desc, SmartReference<Image>(), TextureFlags::MipOneLevel, 0);
        ASSERT_TRUE(texture);
        EXPECT_EQ(TexturePreviewTargets::channelCount(texture.get(), c.painting), c.channels)
            << "format " << int(c.format) << (c.painting ? ", painting" : "");
    }
    // A material on no mesh with bounds projects over the unit box.
    SmartReference<Material> unused(new Material());
    EXPECT_EQ(TexturePreviewTargets::materialBounds(scene, unused.get()), AxisBounds::UNIT);
    const AxisBounds grid = TexturePreviewTargets::materialBounds(scene, material.get());
    EXPECT_NEAR(grid.min.x, -1.0f, 1e-5f);
    EXPECT_NEAR(grid.max.y, 1.0f, 1e-5f);
}

}  // namespace
}  // namespace qorv
