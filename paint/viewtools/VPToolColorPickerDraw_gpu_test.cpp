// The colour picker's map previewer on the device: a 2 x 2 unit grid facing the camera,
// linked to a texture project, drawn with a texture set and read back; and where the
// drag-material guide puts a set's textures on the canvas.
#include "paint/viewtools/VPToolColorPicker.h"
#include "paint/viewtools/ColorSamplerSurface.h"
#include "paint/StrokePoint.h"
#include "texproject/Channels.h"

#include "image/Image.h"
#include "image/texture/TextureResource.h"
#include "image/texture/TextureResourceSet.h"
#include "material/Material.h"
#include "render/FrameBacking.h"
#include "render/View.h"
#include "rux/src/Mat.h"
#include "rux/src/Render.h"
#include "scene/MeshSceneObject.h"
#include "scene/Scene.h"
#include "scene/SceneTestSupport.h"
#include "scene/SubMeshSceneObject.h"
#include "texproject/Layer.h"
#include "texproject/LayerProject.h"
#include "texproject/compositor/CompositorFillTestSupport.h"
#include "texproject/compositor/GraphCompositor.h"
#include "texproject/compositor/LayerBlendStage.h"
#include "image/texture/SparseImageGpu.h"
#include "viewport/GpuEditorTestSupport.h"
#include "viewport/VPGuideDragMaterial.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace qorv {
namespace {

constexpr uint16_t kMapDrawW = 64, kMapDrawH = 48;
using MapTexel = std::array<uint8_t, 4>;

class MapDrawBacking : public FrameBacking {
public:
    rux::Texture* getPrepassDepth() override { return nullptr; }
};

// A row of 16 texels, the left half one colour and the right half another, on a UDIM
// tile index (u + 10 v): the previewer samples linearly, so the colours blend only near
// the middle.
SmartReference<TextureResource> mapDrawRow(const std::vector<MapTexel>& halves, uint32_t tileIndex)
{
    std::vector<MapTexel> texels(16, halves[0]);
    std::fill(texels.begin() + 8, texels.end(), halves[1]);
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
    return TextureResource::create(desc, image, TextureFlags::MipOneLevel, 1001 + tileIndex);
}

class ColorPickerMapDrawGpuTest : public test::GpuEditorTest {
protected:
    void SetUp() override
    {
        test::GpuEditorTest::SetUp();
        if (IsSkipped())
            return;
        Scene* scene = editor->getScene();
        material = new Material();
        material->setSubroutine("UV", SlotTexture, nullptr, true);
        SmartReference<MeshSceneObject> object(new MeshSceneObject(scene));
        scene->addObject(SmartReference<SceneObject>(object.get()));
        ASSERT_TRUE(object->setMesh(testing::gridMesh(2), 0));
        object->setPosition(vec4(-1.0f, -1.0f, 0.0f, 0.0f));
        sub = new SubMeshSceneObject(scene);
        object->addChild(sub.get(), false);
        sub->setSubMesh(material, 0, object->getMesh()->indexCount, 0, object->getMesh()->wireframeIndexCount);
        grid = object;
        rux::TextureDesc color = FrameBacking::targetDesc(kMapDrawW, kMapDrawH, rux::PIXEL_FORMAT_RGBA8, false);
        ASSERT_TRUE(backing.resize(kMapDrawW, kMapDrawH, color, true));
    }
    void TearDown() override
    {
        if (!IsSkipped()) {
            project.reset();
            sub = nullptr;
            grid = nullptr;
            material = nullptr;
        }
        test::GpuEditorTest::TearDown();
    }

    // Clears to grey, draws the set on the project's meshes under a camera 5 units up the
    // z axis and reads back the texels left and right of the centre (the grid's U below
    // and above 0.5) and in the corner (off the grid).
    struct Samples {
        bool drew = false;
        MapTexel left, right, corner;
    };
    Samples draw(const TextureResourceSet& set)
    {
        rux::Render::setOutput(&backing.mainOutput);
        rux::Render::setViewRect(rux::Render::getOutputRect());
        rux::Render::clear(rux::CLEAR_COLOR0 | rux::CLEAR_DEPTH | rux::CLEAR_STENCIL, 0.5f, 0.5f, 0.5f, 1, 1.0f, 0);
        View view;
        view.width = kMapDrawW;
        view.height = kMapDrawH;
        view.transform.m[14] = 5.0f;
        view.pushProjectionMatrix(0.0f, 0.0f, 0.0f);
        view.pushViewMatrix();
        Samples s;
        s.drew = VPToolColorPicker::drawPreviewMesh(project.get(), set);
        for (rux::Mat::Mode mode : {rux::Mat::VIEW, rux::Mat::PROJECTION}) {
            rux::Mat::setMode(mode);
            rux::Mat::pop();
        }
        rux::Mat::setMode(rux::Mat::MODEL);
        rux::Render::setOutput(nullptr);
        rux::Render::finish();
        const rux::MappedTexture m = backing.mainColor.map(rux::BUFFER_MAP_READ);
        EXPECT_NE(m.data, nullptr);
        if (!m.data)
            return s;
        const auto at = [&m](int x, int y) {
            const uint8_t* p = static_cast<const uint8_t*>(m.data) + size_t(m.rowPitch) * y + size_t(x) * 4;
            return MapTexel{p[0], p[1], p[2], p[3]};
        };
        s.left = at(kMapDrawW / 2 - 4, kMapDrawH / 2);
        s.right = at(kMapDrawW / 2 + 4, kMapDrawH / 2);
        s.corner = at(1, 1);
        backing.mainColor.unmap();
        return s;
    }

    SmartReference<Material> material;
    SmartReference<SubMeshSceneObject> sub;
    SmartReference<MeshSceneObject> grid;
    std::unique_ptr<LayerProject> project = std::make_unique<LayerProject>();
    MapDrawBacking backing;
};

constexpr MapTexel kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255}, kBlue{0, 0, 255, 255}, kWhite{255, 255, 255, 255},
    kGrey{128, 128, 128, 255};

void expectMapTexel(const MapTexel& got, const MapTexel& want, const char* where)
{
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(got[c], want[c], 2) << where << " channel " << c;
}

TEST_F(ColorPickerMapDrawGpuTest, TheSetShowsOnTheProjectsMeshesOnTheirTiles)
{
    // With one set per material the grid's UVs (0..1) are moved onto its material's tile:
    // there the set's second texture shows, not the first's. In one set the UVs say the
    // tile.
    const struct {
        const char* name;
        int32_t tileMode;
        UDIMTile meshTile;
        MapTexel left, right;
    } cases[] = {
        {"one set", LayerProject::kTileModeSingle, UDIMTile{0, 0}, kRed, kGreen},
        {"a set per material, second tile", LayerProject::kTileModeMultipleSets, UDIMTile{1, 0}, kBlue, kWhite},
    };
    const TextureResourceSet::TextureList textures = {mapDrawRow({kRed, kGreen}, 0), mapDrawRow({kBlue, kWhite}, 1)};
    ASSERT_TRUE(textures[0] && textures[1]);
    SmartReference<TextureResourceSet> set = TextureResourceSet::create(textures);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        project->options.tmode = c.tileMode;
        project->linkedMeshes.tileMeshes.clear();
        project->linkedMeshes.tileMeshes[c.meshTile] = {sub.get()};
        const Samples s = draw(*set);
        ASSERT_TRUE(s.drew);
        expectMapTexel(s.left, c.left, "left half");
        expectMapTexel(s.right, c.right, "right half");
        expectMapTexel(s.corner, kGrey, "off the grid");
    }
    // A hidden mesh is not drawn, and without a project nothing is.
    sub->flags |= SceneObject::FlagHidden;
    expectMapTexel(draw(*set).left, kGrey, "hidden mesh");
    project.reset();
    EXPECT_FALSE(draw(*set).drew);
}

TEST(DragMaterialCanvasTiles, EachTextureGoesWhereTheLayoutPutsItsTile)
{
    // Texture positions and UDIM tile indices against the layout: in "Multiple Texture
    // Sets" the textures fill a square grid in set order, otherwise each sits on its tile.
    auto texture = [](uint32_t tileIndex) {
        SmartReference<TextureResource> t(new TextureResource());
        t->setTile(1001 + tileIndex);
        return t;
    };
    SmartReference<TextureResourceSet> set =
        TextureResourceSet::create(TextureResourceSet::TextureList{texture(0), texture(12), texture(5), texture(3)});
    const struct {
        int32_t tileMode;
        size_t index;
        bool placed;
        float u, v;
    } cases[] = {
        {LayerProject::kTileModeUDIM, 0, true, 0, 0},         {LayerProject::kTileModeUDIM, 1, true, 2, 1},
        {LayerProject::kTileModeUDIM, 3, true, 3, 0},         {LayerProject::kTileModeSingle, 2, true, 5, 0},
        {LayerProject::kTileModeMultipleSets, 1, true, 1, 0}, {LayerProject::kTileModeMultipleSets, 3, true, 1, 1},
        {LayerProject::kTileModeUDIM, 9, false, 0, 0},
    };
    LayerProject project;
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "mode " << c.tileMode << " texture " << c.index);
        project.options.tmode = c.tileMode;
        float u = -1.0f, v = -1.0f;
        ASSERT_EQ(VPGuideDragMaterial::canvasTileOf(*set, c.index, project, u, v), c.placed);
        if (c.placed) {
            EXPECT_EQ(u, c.u);
            EXPECT_EQ(v, c.v);
        }
    }
}

}  // namespace
}  // namespace qorv

namespace qorv {
namespace {

// A one-texel grey texture of the value, one channel of 8 bits.
SmartReference<TextureResource> samplerGreyTexel(uint8_t value)
{
    SmartReference<Image> image(new Image(ImageDesc(1, 1, ImageFormat::R8)));
    image->getData()[0] = value;
    rux::TextureDesc desc;
    desc.width = desc.height = 1;
    desc.format = rux::PIXEL_FORMAT_R8;
    desc.global = true;
    desc.sampler.minifyFilter = desc.sampler.magnifyFilter = desc.sampler.mipFilter = 0;
    return TextureResource::create(desc, image, TextureFlags::MipOneLevel, 1001);
}

// The eyedropper over a painted mesh: each wanted channel of the project is read at the
// UV under the mouse (a colour channel whole, a grey one as its value); over a material
// the project does not paint nothing is read, and Normal never is.
TEST_F(ColorPickerMapDrawGpuTest, TheEyedropperReadsTheProjectsChannelsUnderTheMouse)
{
    constexpr uint32_t kAlbedo = 2, kGrey = 3;
    material->name = "Painted";
    project->linkedMaterialNames = {"Painted"};
    project->channels = ChannelBitmask((1u << 1) | (1u << kAlbedo) | (1u << kGrey));
    project->setChannelSet(int32_t(kAlbedo), TextureResourceSet::create(mapDrawRow({kRed, kGreen}, 0)));
    project->setChannelSet(int32_t(kGrey), TextureResourceSet::create(samplerGreyTexel(51)));
    ColorSampler::ColorTarget target;
    target.channelMask = (1u << 1) | (1u << kAlbedo) | (1u << kGrey);
    const struct {
        const char* name;
        float u;
        bool linked;
        vec4 albedo;
    } cases[] = {
        {"left half", 0.25f, true, vec4(1, 0, 0, 1)},
        {"right half", 0.75f, true, vec4(0, 1, 0, 1)},
        {"not painted by the project", 0.25f, false, vec4(0, 0, 0, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        material->name = c.linked ? "Painted" : "Other";
        SurfaceContact contact;
        contact.subMesh = sub.get();
        contact.uv = vec4(c.u, 0.5f, 0, 0);
        const ColorSampler::ColorSource source = colorsampler::surfaceSource(contact, project.get());
        EXPECT_EQ(source.kind, 0u);
        EXPECT_EQ(source.projectLinked, c.linked);
        EXPECT_FALSE(source.channelMask >> 1 & 1u) << "Normal is never sampled";
        ColorSampler::ColorSamples samples{};
        colorsampler::gatherLinkedSamples(samples, source, target, project.get());
        ColorSampler::finishSamples(samples);
        EXPECT_FALSE(samples[1].valid);
        ASSERT_EQ(samples[kAlbedo].valid, c.linked);
        ASSERT_EQ(samples[kGrey].valid, c.linked);
        if (!c.linked)
            continue;
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR((&samples[kAlbedo].color.x)[i], (&c.albedo.x)[i], 1e-3f) << i;
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR((&samples[kGrey].color.x)[i], 0.2f, 1e-3f) << i;
        EXPECT_EQ(samples[kGrey].color.w, 1.0f);
    }
    SurfaceContact none;
    EXPECT_EQ(colorsampler::surfaceSource(none, project.get()).kind, 3u) << "no sub-mesh under the mouse";

    // On the 2D canvas the UV it shows is read the same way, once a layer is selected.
    EXPECT_EQ(colorsampler::canvasSource(0.75f, 0.5f, project.get()).kind, 3u) << "no selected layer";
    SmartReference<Layer> layer(new Layer());
    project->getRootLayer()->addChild(layer, nullptr);
    project->select(layer.get());
    EXPECT_EQ(colorsampler::canvasSource(1.5f, 0.5f, project.get()).kind, 3u) << "beside the unit square";
    const ColorSampler::ColorSource canvas = colorsampler::canvasSource(0.75f, 0.5f, project.get());
    EXPECT_EQ(canvas.kind, 1u);
    ColorSampler::ColorSamples samples{};
    colorsampler::gatherLinkedSamples(samples, canvas, target, project.get());
    ASSERT_TRUE(samples[kAlbedo].valid);
    EXPECT_NEAR(samples[kAlbedo].color.y, 1.0f, 1e-3f) << "the green half";
}

// The eyedropper's "Current Layer" and "Current Group" read what that layer or group
// gives alone, not the composite: a red layer under a half-opaque green one in a group,
// over a blue composite. A layer whose tile is excluded reads transparent black; a
// layer in no group, or a group picked as the layer, reads the composite.
TEST_F(ColorPickerMapDrawGpuTest, TheLayerAndGroupScopesReadTheirOwnResult)
{
    constexpr int32_t kAlbedo = 2;
    Compositor::setFactory(&GraphCompositor::create);
    auto scoped = std::make_unique<LayerProject>();
    Compositor::setFactory(nullptr);
    scoped->channels = ChannelBitmask(1u << kAlbedo);
    scoped->getRootLayer()->channels = scoped->channels;
    PaintingTileDesc desc;
    desc.width = desc.height = 16;
    scoped->paintingTiles.assign(1, PaintingTile(desc, true, scoped.get()));
    scoped->setChannelSet(kAlbedo, TextureResourceSet::create(mapDrawRow({kBlue, kBlue}, 0)));

    auto addFill = [](Layer* parent, const vec4* color, float opacity) {
        SmartReference<Layer> layer(new Layer);
        if (color) {
            auto* effect = new CompositorTestFillEffect(*color);
            effect->setOwner(layer.get());
            layer->effect = SmartReference<LayerEffect>(effect);
        }
        layer->channels = ChannelBitmask(0xFFFFFFu);
        for (int32_t c = 0; c < kChannelCount; ++c) {
            layer->blend[c] = kBlendStandard;
            layer->opacity[c] = opacity;
        }
        layer->parent = parent;
        parent->colorChildren.push_back(layer);
        return layer.get();
    };
    const vec4 red(1, 0, 0, 1), green(0, 1, 0, 1);
    Layer* group = addFill(scoped->getRootLayer(), nullptr, 1.0f);
    Layer* under = addFill(group, &red, 1.0f);
    Layer* over = addFill(group, &green, 0.5f);
    Layer* loose = addFill(scoped->getRootLayer(), &green, 1.0f);

    ColorSampler::ColorTarget target;
    target.channelMask = 1u << kAlbedo;
    const struct {
        const char* name;
        Layer* layer;
        uint32_t scope;
        vec4 albedo;
    } cases[] = {
        {"all layers", under, 0, vec4(0, 0, 1, 1)},
        {"the red layer alone", under, 1, vec4(1, 0, 0, 1)},
        {"the green layer alone, its opacity left out", over, 1, vec4(0, 1, 0, 1)},
        {"the red layer's group", under, 2, vec4(0.5f, 0.5f, 0, 1)},
        {"a layer in no group", loose, 2, vec4(0, 0, 1, 1)},
        {"a group as the layer", group, 1, vec4(0, 0, 1, 1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ColorSampler::ColorSource source;
        source.kind = 1;
        source.projectLinked = true;
        source.uv[0] = 0.25f;
        source.uv[1] = 0.5f;
        source.layerUID = c.layer->uid;
        source.channelMask = 1u << kAlbedo;
        source.sampleComposite = c.scope == 0;
        source.sampleLayer = c.scope == 1;
        source.sampleGroup = c.scope == 2;
        ColorSampler::ColorSamples samples{};
        colorsampler::gatherLinkedSamples(samples, source, target, scoped.get());
        ASSERT_TRUE(samples[kAlbedo].valid);
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR((&samples[kAlbedo].color.x)[i], (&c.albedo.x)[i], 0.01f) << i;
    }

    under->excludedTiles.insert(UDIMTile{});
    ColorSampler::ColorSource excluded;
    excluded.kind = 1;
    excluded.projectLinked = true;
    excluded.uv[0] = excluded.uv[1] = 0.5f;
    excluded.layerUID = under->uid;
    excluded.channelMask = 1u << kAlbedo;
    excluded.sampleLayer = true;
    ColorSampler::ColorSamples samples{};
    colorsampler::gatherLinkedSamples(samples, excluded, target, scoped.get());
    ASSERT_TRUE(samples[kAlbedo].valid);
    EXPECT_EQ(samples[kAlbedo].color.w, 0.0f) << "an excluded tile reads transparent black";
    EXPECT_EQ(samples[kAlbedo].color.x, 0.0f);

    scoped.reset();
    releaseSparseImageGpuPrograms();
}

}  // namespace
}  // namespace qorv

#include "material/MatField.h"
#include "material/MaterialSubroutine.h"
#include "paint/viewtools/ColorSamplerMaterial.h"
#include "scene/camera/CameraSceneObject.h"
#include "viewport/ViewportScene.h"

namespace qorv {
namespace {

// The eyedropper over meshes no texture project paints: the material itself is rendered
// at the hit point of the hit triangle into a 1 x 1 target per channel. A one-quad grid
// (triangle 0 with corners at UV (0, 0), (1, 0), (1, 1), triangle 1 at (0, 0), (1, 1),
// (0, 1)) under a map red on the left half of U and green on the right, the same grid
// with its UVs 1000 below, and beside them a material of constant values. Two channels
// each: Albedo in colour and Roughness in grey.
class ColorSamplerMaterialGpuTest : public ColorPickerMapDrawGpuTest {
protected:
    SubMeshSceneObject* addGrid(const SmartReference<Material>& with, float uvShift)
    {
        Scene* scene = editor->getScene();
        SmartReference<Mesh> mesh = testing::gridMesh(1);
        float* uv = mesh->attrib(Mesh::AttribTexCoord);
        for (uint32_t i = 0; i < 2 * mesh->vertexCount; ++i)
            uv[i] += uvShift;
        SmartReference<MeshSceneObject> object(new MeshSceneObject(scene));
        scene->addObject(SmartReference<SceneObject>(object.get()));
        EXPECT_TRUE(object->setMesh(mesh, 0));
        SmartReference<SubMeshSceneObject> part(new SubMeshSceneObject(scene));
        object->addChild(part.get(), false);
        part->setSubMesh(with, 0, mesh->indexCount, 0, mesh->wireframeIndexCount);
        return part.get();
    }

    static SmartReference<Material> sampledMaterial(const float albedo[3], float roughness,
                                                    const SmartReference<TextureResource>& map)
    {
        SmartReference<Material> m(new Material());
        bool changed = false;
        m->setSubroutine("UV", SlotTexture, &changed, false);
        m->setSubroutine("Albedo", SlotAlbedo, &changed, false);
        m->setSubroutine("Roughness", SlotMicrosurface, &changed, false);
        m->setSubroutine("Merge", SlotMerge, &changed, false);
        EXPECT_TRUE(m->getSubroutine(SlotAlbedo)->setValueColor("Color", albedo, 0));
        EXPECT_TRUE(m->getSubroutine(SlotMicrosurface)->setValueFloat("Roughness", roughness, 0));
        if (map) {
            auto* field = dynamic_cast<MatFieldTextures*>(m->getSubroutine(SlotAlbedo)->getField("Albedo Map", 0));
            EXPECT_TRUE(field);
            if (field)
                field->setTexture(map, true);
        }
        return m;
    }
};

TEST_F(ColorSamplerMaterialGpuTest, AMaterialNoProjectPaintsIsReadAtTheHitPoint)
{
    constexpr uint32_t kAlbedo = 2, kRoughness = 5;
    const float white[3] = {1, 1, 1}, flat[3] = {0.2f, 0.4f, 0.6f};
    SmartReference<TextureResource> map = mapDrawRow({kRed, kGreen}, 0);
    ASSERT_TRUE(map);
    SmartReference<Material> mapped = sampledMaterial(white, 0.25f, map);
    SmartReference<Material> constant = sampledMaterial(flat, 0.75f, nullptr);
    SubMeshSceneObject* grids[3] = {addGrid(mapped, 0.0f), addGrid(mapped, -1000.0f), addGrid(constant, 0.0f)};
    editor->getScene()->update();

    ColorSampler::ColorTarget target;
    target.channelMask = (1u << 1) | (1u << kAlbedo) | (1u << kRoughness);
    // The hit's weights of corners 0, 1 and 2: in triangle 0 U is the sum of the last
    // two, in triangle 1 the middle one.
    const struct {
        const char* name;
        int grid;
        uint32_t triangle;
        vec4 weights;
        vec4 albedo;
        float roughness;
    } cases[] = {
        {"near corner 0", 0, 0, vec4(0.8f, 0.1f, 0.1f, 0), vec4(1, 0, 0, 1), 0.25f},
        {"near corner 2", 0, 0, vec4(0.1f, 0.1f, 0.8f, 0), vec4(0, 1, 0, 1), 0.25f},
        {"the other triangle", 0, 1, vec4(0.1f, 0.1f, 0.8f, 0), vec4(1, 0, 0, 1), 0.25f},
        {"near corner 1 of the other triangle", 0, 1, vec4(0.1f, 0.8f, 0.1f, 0), vec4(0, 1, 0, 1), 0.25f},
        {"on the edge from corner 0 to 1", 0, 0, vec4(0.7f, 0.3f, 0.0f, 0), vec4(1, 0, 0, 1), 0.25f},
        {"UVs near -1000, left half", 1, 0, vec4(0.8f, 0.1f, 0.1f, 0), vec4(1, 0, 0, 1), 0.25f},
        {"UVs near -1000, right half", 1, 0, vec4(0.1f, 0.1f, 0.8f, 0), vec4(0, 1, 0, 1), 0.25f},
        {"constant values", 2, 1, vec4(0.4f, 0.3f, 0.3f, 0), vec4(0.2f, 0.4f, 0.6f, 1), 0.75f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SurfaceContact contact;
        contact.subMesh = grids[c.grid];
        contact.triIndex = c.triangle;
        contact.hitBary = c.weights;
        const ColorSampler::ColorSource source = colorsampler::surfaceSource(contact, project.get());
        ASSERT_FALSE(source.projectLinked);
        ColorSampler::ColorSamples samples{};
        colorsampler::gatherMaterialSamples(samples, source, target, project.get());
        ColorSampler::finishSamples(samples);
        EXPECT_FALSE(samples[1].valid) << "Normal is never sampled";
        ASSERT_TRUE(samples[kAlbedo].valid);
        ASSERT_TRUE(samples[kRoughness].valid);
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR((&samples[kAlbedo].color.x)[i], (&c.albedo.x)[i], 0.01f) << "albedo " << i;
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR((&samples[kRoughness].color.x)[i], c.roughness, 0.01f) << "roughness " << i;
        EXPECT_NEAR(samples[kRoughness].color.w, 1.0f, 0.01f);
        EXPECT_FALSE(samples[kAlbedo].isSingleChannel);
        EXPECT_TRUE(samples[kRoughness].isSingleChannel);
    }

    // One 1 x 1 target per channel, kept from one sample to the next.
    const TextureResource* kept = ColorSampler::sampleResources()[kAlbedo].get();
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->getDesc().width, 1u);
    EXPECT_EQ(kept->getDesc().height, 1u);
    SurfaceContact again;
    again.subMesh = grids[0];
    again.triIndex = 0;
    again.hitBary = vec4(0.6f, 0.2f, 0.2f, 0.0f);
    ColorSampler::ColorSamples samples{};
    colorsampler::gatherMaterialSamples(samples, colorsampler::surfaceSource(again, nullptr), target, nullptr);
    EXPECT_TRUE(samples[kAlbedo].valid) << "without a project too";
    EXPECT_EQ(ColorSampler::sampleResources()[kAlbedo].get(), kept);

    // A triangle beyond the hit sub-mesh is a stale hit: nothing is read.
    again.triIndex = 2;
    colorsampler::gatherMaterialSamples(samples, colorsampler::surfaceSource(again, nullptr), target, nullptr);
    EXPECT_FALSE(samples[kAlbedo].valid);
    for (SmartReference<TextureResource>& t : ColorSampler::sampleResources())
        t = nullptr;
}

// Through the program's hooks in a 3D viewport looking straight at the mapped grid, with
// a texture project selected that paints nothing: the pixel's own hit is sampled (the
// painting tools' cast refuses such a mesh), left of the centre red, right of it green.
TEST_F(ColorSamplerMaterialGpuTest, TheViewportsHooksReadAMaterialTheSelectedProjectDoesNotPaint)
{
    constexpr uint32_t kAlbedo = 2;
    constexpr float kW = 128.0f, kH = 128.0f;
    const float white[3] = {1, 1, 1};
    SmartReference<TextureResource> map = mapDrawRow({kRed, kGreen}, 0);
    ASSERT_TRUE(map);
    SubMeshSceneObject* plane = addGrid(sampledMaterial(white, 0.5f, map), 0.0f);
    // The fixture's own grid lies in the same plane.
    sub->flags |= SceneObject::FlagHidden;
    editor->getScene()->update();
    SmartReference<ViewportScene> view(new ViewportScene());
    view->setBounds(GUIRect(0.0f, 0.0f, kW, kH));
    CameraSceneObject* camera = view->getCurrentCamera();
    ASSERT_NE(camera, nullptr);
    // The unit grid's centre straight ahead.
    matrix at;
    at.m[12] = 0.5f, at.m[13] = 0.5f, at.m[14] = 1.5f;
    camera->setWorldTransform(at);
    view->updateLookups(true, false);
    LayerProject::selected = project.get();
    colorsampler::installSurfaceHooks();
    ColorSampler::Hooks& hooks = ColorSampler::hooks();
    ColorSampler::ColorTarget target;
    target.channelMask = 1u << kAlbedo;
    const struct {
        const char* name;
        float x;
        vec4 albedo;
    } cases[] = {{"left of the centre", 0.4f * kW, vec4(1, 0, 0, 1)}, {"right of it", 0.6f * kW, vec4(0, 1, 0, 1)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ColorSampler::ColorSource source = hooks.materialSource(view.get(), c.x, 0.5f * kH);
        ASSERT_EQ(source.kind, 0u);
        EXPECT_FALSE(source.projectLinked);
        EXPECT_EQ(source.renderable, &plane->getRenderable());
        ColorSampler::ColorSamples samples{};
        hooks.gatherMaterial(samples, source, target);
        ASSERT_TRUE(samples[kAlbedo].valid);
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR((&samples[kAlbedo].color.x)[i], (&c.albedo.x)[i], 0.01f) << i;
    }
    hooks = ColorSampler::Hooks();
    LayerProject::selected = nullptr;
    for (SmartReference<TextureResource>& t : ColorSampler::sampleResources())
        t = nullptr;
}

}  // namespace
}  // namespace qorv
