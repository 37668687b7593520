// Transparency on the trace path: the atlas renders a cutout layer's opacity through the
// material's render-to-texture program into textures at its reserved global indices,
// and the scene walk lets rays through where that opacity is below the cutoff. The
// fixture is a cutout plane in front of an opaque one.

#include "render/TransparencyAtlas.h"

#include "geometry/Mesh.h"
#include "material/Material.h"
#include "render/MeshAccelerationStructure.h"
#include "render/RayTracingFeatures.h"
#include "render/SceneAccelerationStructure.h"
#include "render/SceneRenderTypes.h"
#include "render/TraceBackend.h"
#include "render/TraceableScene.h"
#include "render/rtao/EmptyTraceableMesh.h"
#include "render/rtao/TraceTestSupport.h"
#include "rux/src/Buffer.h"
#include "rux/src/GpuTestSupport.h"
#include "rux/src/Output.h"
#include "rux/src/Render.h"
#include "rux/src/ShaderParam.h"
#include "rux/src/ShaderResource.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace qorv {
namespace {

using namespace rux::literals;

class TransparentTraceTest : public rux::test::GpuTest {};

// Cutout materials as the atlas reads them: one visible layer whose opacity comes from
// R8 maps through the cutout program, one map a tile of a UDIM grid (the fallback's at
// tile (-2, -2)) or one for the whole texture in UV mode.
struct AtlasCutoutMaterial {
    static inline bool udim = false;
    static inline uint32_t kind = 1;  // 1 cutout, 2 dither (no threshold in the atlas)
    static inline uint32_t rows = 0, columns = 0;
    static inline std::vector<uint32_t> visibleLayers = {0};
    static inline std::map<std::pair<int32_t, int32_t>, rux::Texture*> maps;
    static inline SmartReference<ShaderResource> program;
    static inline std::vector<std::pair<int32_t, int32_t>> drawnTiles;
    static inline std::vector<bool> drawnTests;  // the threshold flag of each draw

    static void install(TransparencyAtlas::MaterialAccess& access)
    {
        drawnTiles.clear();
        drawnTests.clear();
        program = ShaderResource::create("data/shader/mat/transparency/renderToTexture.vert",
                                         "data/shader/mat/transparency/alphatestRender.frag", ShaderResourceDesc());
        access.layout = layout;
        access.describe = describe;
        access.tileExtent = tiles;
        access.layerSize = size;
        access.bindLayer = bind;
        TransparencyAtlas::materials = &access;
    }
    static void uninstall()
    {
        TransparencyAtlas::materials = nullptr;
        program = nullptr;
        maps.clear();
        udim = false;
        kind = 1;
        rows = columns = 0;
        visibleLayers = {0};
    }
    static rux::Texture* mapAt(int32_t row, int32_t column)
    {
        if (row == TransparencyAtlas::kFallbackTile)
            row = column = -2;
        auto it = maps.find({row, column});
        return it == maps.end() ? nullptr : it->second;
    }
    static void layout(const Material*, TransparencyAtlas::MaterialLayout& out)
    {
        out.layerCount = visibleLayers.empty() ? 1u : visibleLayers.back() + 1u;
        out.visibleLayers = visibleLayers;
        out.udim = udim;
    }
    static TransparencyDesc describe(const Material*, uint32_t layer, uint32_t layerCount, uint32_t visible,
                                     uint32_t step, uint32_t texture, uint32_t compositor, uint32_t uvChannels,
                                     uint32_t udimRows, uint32_t udimColumns)
    {
        TransparencyDesc d;
        d.textureIndex = texture;
        d.kind = kind;
        d.layer = layer;
        d.layerCount = layerCount;
        d.visibleLayerCount = visible;
        d.layerStep = step;
        d.uvChannels = uvChannels;
        d.compositorTextureIndex = layer != 0 ? compositor : 0;
        d.udimRows = udimRows;
        d.udimColumns = udimColumns;
        if (udimRows || udimColumns)
            d.wrap = TransparencyDesc::WrapClamp;
        return d;
    }
    static void tiles(const Material*, uint32_t, uint32_t& r, uint32_t& c)
    {
        r = rows;
        c = columns;
    }
    static void size(const Material*, uint32_t, int32_t row, int32_t column, uint32_t& w, uint32_t& h)
    {
        const rux::Texture* map = mapAt(row, column);
        w = map ? map->getDesc().width : 0;
        h = map ? map->getDesc().height : 0;
    }
    static bool bind(const Material*, uint32_t, bool test, int32_t row, int32_t column)
    {
        drawnTiles.emplace_back(row, column);
        drawnTests.push_back(test);
        rux::Texture* map = mapAt(row, column);
        if (!map || !program || !program->finalize())
            return false;
        rux::Render::setShader(&program->getShader());
        const float swizzle[4] = {1, 0, 0, 0}, useAlbedo[2] = {0, 1};
        rux::Render::setParamTex("tAlphaMap"_sp, map);
        rux::Render::setParamTex("tAlbedoMap"_sp, map);
        rux::Render::setParam4f("uAlphaSwizzle"_sp, swizzle);
        rux::Render::setParam2f("uUseAlbedoAlpha"_sp, useAlbedo);
        rux::Render::setParam1f("uTransparencyAlpha"_sp, test && kind == 1 ? 0.5f : -1.0f);
        return true;
    }
};

// An R8 map, rows top (texel row 0, texture v 0) first, sampled nearest.
std::unique_ptr<rux::Texture> cutoutMap(uint32_t width, uint32_t height, const std::vector<uint8_t>& texels)
{
    rux::TextureDesc md;
    md.width = uint16_t(width);
    md.height = uint16_t(height);
    md.format = rux::PIXEL_FORMAT_R8;
    md.global = false;
    md.sampler.minifyFilter = md.sampler.magnifyFilter = 0;
    auto map = std::make_unique<rux::Texture>();
    EXPECT_TRUE(map->create(md, texels.data()));
    return map;
}

// A quad over x, y ∈ [-1, 1] at height z, texture coordinates (0, 0) to (span, span).
struct TransparentQuad {
    TransparentQuad(float z, const Material* material, MeshAccelerationStructureBacking& backing, float span = 1.0f)
    {
        mesh = new Mesh(MeshDesc{6, 4, 0, false});
        const uint32_t idx[6] = {0, 1, 2, 2, 1, 3};
        const float p[12] = {-1, -1, z, 1, -1, z, -1, 1, z, 1, 1, z};
        const float uv[8] = {0, 0, span, 0, 0, span, span, span};
        std::memcpy(mesh->allocIndices(6), idx, sizeof(idx));
        std::memcpy(mesh->allocAttrib(Mesh::AttribPosition, 3), p, sizeof(p));
        std::memcpy(mesh->allocAttrib(Mesh::AttribTexCoord, 2), uv, sizeof(uv));
        uint32_t* wire = mesh->allocWireframeIndices(2);
        wire[0] = 0;
        wire[1] = 1;
        renderable.cullBackFaces = false;
        renderable.meshBuffer = MeshBuffer::create(mesh, material);
        subMesh.meshRenderable = &renderable;
        subMesh.material = const_cast<Material*>(material);
        subMesh.range.indexCount = 6;
        renderable.accelerationStructure = MeshAccelerationStructure::createSoftware(backing, mesh.get(), {&subMesh},
                                                                                     false);
    }
    SmartReference<Mesh> mesh;
    MeshRenderable renderable;
    SubMeshRenderable subMesh;
};

// Rays straight down from z = 1 at the points (x, y); (instance, t) of each hit. Every
// test traces with one program (cutout, dither and UDIM on): lavapipe compiles it once.
std::vector<std::pair<uint32_t, float>> traceTransparentRays(TraceBackend& backend,
                                                             const std::vector<std::pair<float, float>>& points)
{
    RayTracingFeatures features;
    features.transparencyCutout = true;
    features.transparencyDither = true;
    features.transparencyUDIM = true;
    std::vector<std::pair<uint32_t, float>> result;
    std::vector<float> rays;
    for (const auto& [x, y] : points)
        rays.insert(rays.end(), {x, y, 1.0f, 0.0f, 0.0f, 0.0f, -1.0f, 10.0f});
    ShaderResourceDesc desc;
    backend.prepareShader(desc, features);
    SmartReference<ShaderResource> shader = ShaderResource::create("data/shader/trace/generic/traceSceneTest.comp", desc);
    EXPECT_TRUE(shader && shader->finalize());
    if (!shader || !shader->finalize())
        return result;
    rux::Buffer rayBuffer, hits;
    rux::BufferDesc rd;
    rd.type = rux::BUFFER_SHADER_RAW;
    rd.size = rays.size() * 4;
    rd.data = rays.data();
    EXPECT_TRUE(rayBuffer.create(rd));
    rux::BufferDesc hd;
    hd.type = rux::BUFFER_SHADER_RAW | rux::BUFFER_LOAD_STORE_RAW;
    hd.size = uint64_t(points.size()) * 16;
    EXPECT_TRUE(hits.create(hd));
    rux::OutputDesc od;
    od.loadStoreAttachments[0].buffer = &hits;
    rux::Output output;
    EXPECT_TRUE(output.create(od));
    rux::Render::setOutput(&output);
    rux::Render::setShader(&shader->getShader());
    backend.bindRayTracing(features, rux::SHADER_COMPUTE);
    rux::Render::setParamBuf("bRays"_sp, &rayBuffer);
    rux::Render::setParam1i("uRayCount"_sp, int32_t(points.size()));
    rux::Render::dispatch(uint32_t(points.size() + 63) / 64, 1, 1);
    rux::Render::setOutput(nullptr);
    rux::Render::finish();
    const auto* got = static_cast<const uint32_t*>(hits.map(rux::BUFFER_MAP_READ));
    EXPECT_NE(got, nullptr);
    if (!got)
        return result;
    for (size_t i = 0; i < points.size(); ++i) {
        float t;
        std::memcpy(&t, &got[i * 4 + 2], 4);
        result.emplace_back(got[i * 4], t);
    }
    hits.unmap();
    return result;
}

// The front quad (instance 0) at z = 0 with the cutout material over the opaque back
// one (instance 1) at z = -1, with the atlas rendered and the tables written.
struct CutoutScene {
    CutoutScene(const Material* cutout, const Material* opaque, float span)
        : front(0.0f, cutout, backing, span), back(-1.0f, opaque, backing)
    {
        ready = front.renderable.meshBuffer && back.renderable.meshBuffer &&
                backing.commit(nullptr, false, false, 1ull << 40);
        backend = new TraceBackend();
        backend->setType(TraceBackend::Generic);
        backend->setMeshBacking(&backing);
        ready = ready && backend->buildSceneAS({&front.renderable, &back.renderable}, {}) &&
                atlas.render({cutout}) && backend->getSceneAS()->updateTransparency(&atlas, {0, -1}, -1);
    }
    ~CutoutScene() { backend->destroySceneAS(); }
    MeshAccelerationStructureBacking backing;
    TransparentQuad front, back;
    SmartReference<TraceBackend> backend;
    TransparencyAtlas atlas;
    bool ready = false;
};

TEST_F(TransparentTraceTest, CutoutPlaneLetsRaysThroughWhereItsOpacityIsBelowTheCutoff)
{
    testing::FakeMaterialTraits traits;
    TraceMaterialTraits cutoutTraits;
    cutoutTraits.hasTransparency = true;
    cutoutTraits.transparencyMode = 1;
    SmartReference<Material> cutout = traits.material(cutoutTraits), opaque = traits.material({});
    // Open on the left half, opaque on the right.
    std::unique_ptr<rux::Texture> map = cutoutMap(2, 1, {0, 255});
    AtlasCutoutMaterial::maps[{-1, -1}] = map.get();
    TransparencyAtlas::MaterialAccess access;
    AtlasCutoutMaterial::install(access);
    {
        CutoutScene scene(cutout.get(), opaque.get(), 1.0f);
        ASSERT_TRUE(scene.ready);
        const TransparencyAtlas& atlas = scene.atlas;
        // One visible layer everywhere: the threshold applies.
        EXPECT_EQ(AtlasCutoutMaterial::drawnTests, std::vector<bool>{true});
        ASSERT_EQ(atlas.getTextureCount(), 1u);
        EXPECT_EQ(atlas.getCompositorTextureCount(), 0u);
        EXPECT_EQ(atlas.getCompositorBaseIndex(), -1);
        ASSERT_GE(atlas.getTextureBaseIndex(), 0);
        EXPECT_EQ(atlas.getTexture(0).getGlobalResourceIndex(), atlas.getTextureBaseIndex());
        ASSERT_EQ(atlas.getDescriptors().size(), 1u);
        EXPECT_EQ(atlas.getDescriptors()[0].layerStep, 0u);
        EXPECT_EQ(scene.backend->getSceneAS()->getTransparencyAtlas(), &atlas);

        // Rays at x from -0.9 to 0.9, away from the map's middle.
        std::vector<std::pair<float, float>> points;
        for (uint32_t i = 0; i < 16; ++i)
            points.emplace_back(-0.9f + 1.8f * float(i) / 15.0f, 0.1f);
        const auto hits = traceTransparentRays(*scene.backend, points);
        ASSERT_EQ(hits.size(), points.size());
        for (size_t i = 0; i < points.size(); ++i) {
            // Left of the middle the cutout plane is open and the ray reaches the back one.
            const bool open = points[i].first < 0.0f;
            EXPECT_EQ(hits[i].first, open ? 1u : 0u) << "ray at x " << points[i].first;
            EXPECT_NEAR(hits[i].second, open ? 2.0f : 1.0f, 1e-4f) << "ray at x " << points[i].first;
        }
    }
    AtlasCutoutMaterial::uninstall();
}

// A UDIM cutout: the atlas renders the fallback, then every tile of the grid row by row;
// rays sample the tile under their coordinates, the fallback outside the grid.
TEST_F(TransparentTraceTest, UDIMTilesAndTheFallback)
{
    testing::FakeMaterialTraits traits;
    TraceMaterialTraits cutoutTraits;
    cutoutTraits.hasTransparency = true;
    cutoutTraits.transparencyMode = 1;
    cutoutTraits.textureMode = 1;
    SmartReference<Material> cutout = traits.material(cutoutTraits), opaque = traits.material({});
    TransparencyAtlas::MaterialAccess access;
    AtlasCutoutMaterial::install(access);
    {
        // Three rows of two columns, each tile a size of its own (width 1 + column,
        // height 1 + row): seven textures, the fallback first.
        std::vector<std::unique_ptr<rux::Texture>> owned;
        AtlasCutoutMaterial::udim = true;
        AtlasCutoutMaterial::rows = 3;
        AtlasCutoutMaterial::columns = 2;
        for (int32_t row = 0; row < 3; ++row)
            for (int32_t column = 0; column < 2; ++column) {
                const uint32_t w = uint32_t(1 + column), h = uint32_t(1 + row);
                owned.push_back(cutoutMap(w, h, std::vector<uint8_t>(w * h, 255)));
                AtlasCutoutMaterial::maps[{row, column}] = owned.back().get();
            }
        TransparencyAtlas atlas;
        ASSERT_TRUE(atlas.render({cutout.get()}));
        ASSERT_EQ(atlas.getTextureCount(), 7u);
        EXPECT_EQ(atlas.getTexture(0).getDesc().width, 1u);
        EXPECT_EQ(atlas.getTexture(0).getDesc().height, 1u);
        const std::vector<std::pair<int32_t, int32_t>> order = {
            {TransparencyAtlas::kFallbackTile, TransparencyAtlas::kFallbackTile}, {0, 0}, {0, 1}, {1, 0}, {1, 1},
            {2, 0}, {2, 1}};
        EXPECT_EQ(AtlasCutoutMaterial::drawnTiles, order);
        for (uint32_t i = 1; i < 7; ++i) {
            EXPECT_EQ(atlas.getTexture(i).getDesc().width, 1u + (i - 1) % 2) << i;
            EXPECT_EQ(atlas.getTexture(i).getDesc().height, 1u + (i - 1) / 2) << i;
            EXPECT_EQ(atlas.getTexture(i).getGlobalResourceIndex(), atlas.getTextureBaseIndex() + int32_t(i)) << i;
        }
        ASSERT_EQ(atlas.getDescriptors().size(), 1u);
        const TransparencyDesc::Encoded e = atlas.getDescriptors()[0].encodeSampleDesc(0);
        EXPECT_EQ(uint32_t(e.low), 0x7E000302u);
        EXPECT_EQ(uint32_t(e.low >> 32), 0u);
        EXPECT_EQ(uint32_t(e.high), 0u);
        AtlasCutoutMaterial::maps.clear();
    }
    {
        // One row of two tiles: column 0 opaque, column 1 open where v < 0.5; the
        // fallback (v from 1 on) open. The quad's coordinates run to (2, 2).
        AtlasCutoutMaterial::drawnTiles.clear();
        AtlasCutoutMaterial::rows = 1;
        std::unique_ptr<rux::Texture> solid = cutoutMap(2, 2, {255, 255, 255, 255});
        std::unique_ptr<rux::Texture> half = cutoutMap(2, 2, {0, 0, 255, 255});
        std::unique_ptr<rux::Texture> open = cutoutMap(1, 1, {0});
        AtlasCutoutMaterial::maps[{0, 0}] = solid.get();
        AtlasCutoutMaterial::maps[{0, 1}] = half.get();
        AtlasCutoutMaterial::maps[{-2, -2}] = open.get();
        CutoutScene scene(cutout.get(), opaque.get(), 2.0f);
        ASSERT_TRUE(scene.ready);
        ASSERT_EQ(scene.atlas.getTextureCount(), 3u);
        std::vector<std::pair<float, float>> points;
        std::vector<uint32_t> want;
        for (float y : {-0.75f, -0.25f, 0.25f, 0.75f})
            for (float x : {-0.75f, -0.25f, 0.25f, 0.75f}) {
                points.emplace_back(x, y);
                const float u = x + 1.0f, v = y + 1.0f;  // the quad maps [-1, 1] to [0, 2]
                const bool present = v < 1.0f && (u < 1.0f || v >= 0.5f);
                want.push_back(present ? 0u : 1u);
            }
        const auto hits = traceTransparentRays(*scene.backend, points);
        ASSERT_EQ(hits.size(), points.size());
        for (size_t i = 0; i < points.size(); ++i)
            EXPECT_EQ(hits[i].first, want[i]) << "ray at (" << points[i].first << ", " << points[i].second << ")";
    }
    AtlasCutoutMaterial::uninstall();
}

// A dithered surface of opacity one half stops about half the rays, each decided by a
// hash of the ray: the same ray always gets the same answer.
TEST_F(TransparentTraceTest, DitheredSurfaceStopsRaysByItsOpacity)
{
    testing::FakeMaterialTraits traits;
    TraceMaterialTraits ditherTraits;
    ditherTraits.hasTransparency = true;
    ditherTraits.transparencyMode = 2;
    SmartReference<Material> dither = traits.material(ditherTraits), opaque = traits.material({});
    std::unique_ptr<rux::Texture> map = cutoutMap(1, 1, {128});
    AtlasCutoutMaterial::maps[{-1, -1}] = map.get();
    TransparencyAtlas::MaterialAccess access;
    AtlasCutoutMaterial::install(access);
    AtlasCutoutMaterial::kind = 2;
    {
        CutoutScene scene(dither.get(), opaque.get(), 1.0f);
        ASSERT_TRUE(scene.ready);
        std::vector<std::pair<float, float>> points;
        for (uint32_t i = 0; i < 400; ++i)
            points.emplace_back(-0.95f + 1.9f * float(i % 20) / 19.0f, -0.95f + 1.9f * float(i / 20) / 19.0f);
        points.push_back(points[7]);  // the same ray twice
        const auto hits = traceTransparentRays(*scene.backend, points);
        ASSERT_EQ(hits.size(), points.size());
        uint32_t stopped = 0;
        for (size_t i = 0; i < 400; ++i) {
            ASSERT_LE(hits[i].first, 1u) << i;  // every ray hits one of the planes
            stopped += hits[i].first == 0 ? 1 : 0;
        }
        EXPECT_GE(stopped, 160u);
        EXPECT_LE(stopped, 240u);
        EXPECT_EQ(hits[400].first, hits[7].first);
    }
    AtlasCutoutMaterial::uninstall();
}

// Further layers: the base descriptor steps to them, each further one to the next, and
// each takes a blend-weight texture of its own. A material keeps its base slot with
// every layer hidden, and takes its first visible layer as base when layer 0 is hidden.
TEST_F(TransparentTraceTest, LayeredMaterialDescriptorsAndBlendWeights)
{
    testing::FakeMaterialTraits traits;
    SmartReference<Material> single = traits.material({}), hidden = traits.material({}),
                             layered = traits.material({}), baseHidden = traits.material({});
    std::unique_ptr<rux::Texture> map = cutoutMap(1, 1, {255});
    AtlasCutoutMaterial::maps[{-1, -1}] = map.get();
    TransparencyAtlas::MaterialAccess access;
    AtlasCutoutMaterial::install(access);
    uint32_t compositorDraws = 0;
    static uint32_t* draws = nullptr;
    draws = &compositorDraws;
    access.compositorSize = [](const Material*, uint32_t layer, uint32_t& w, uint32_t& h) {
        w = 2 + layer;
        h = 1;
    };
    access.drawCompositor = [](const Material*, uint32_t) {
        ++*draws;
        return false;  // nothing drawn: the weight stays 1
    };
    struct Layout {
        const Material* material;
        std::vector<uint32_t> visible;
    };
    static std::vector<Layout> layouts;
    layouts = {{single.get(), {0}}, {hidden.get(), {}}, {layered.get(), {0, 2, 3}}, {baseHidden.get(), {1, 2}}};
    access.layout = [](const Material* m, TransparencyAtlas::MaterialLayout& out) {
        for (const Layout& l : layouts)
            if (l.material == m) {
                out.visibleLayers = l.visible;
                out.layerCount = 4;
            }
    };
    TransparencyAtlas atlas;
    ASSERT_TRUE(atlas.render({single.get(), hidden.get(), layered.get(), baseHidden.get()}));
    // Base slots first (one a material), then the further layers material by material.
    const std::vector<TransparencyDesc>& d = atlas.getDescriptors();
    ASSERT_EQ(d.size(), 7u);
    struct Want {
        uint32_t layer, step, texture, compositor, kind, visible;
    };
    const Want want[7] = {
        {0, 0, 0, 0, 1, 1},                      // single
        {0, 0, 0, 0, 0, 0},                      // every layer hidden: nothing to sample
        {0, 2, 1, 0, 1, 3}, {1, 3, 4, 0, 1, 2},  // layered and baseHidden, base layers
        {2, 1, 2, 0, 1, 3}, {3, 0, 3, 1, 1, 3},  // layered, further layers
        {2, 0, 5, 2, 1, 2},                      // baseHidden, its further layer
    };
    for (uint32_t i = 0; i < 7; ++i) {
        EXPECT_EQ(d[i].layer, want[i].layer) << i;
        EXPECT_EQ(d[i].layerStep, want[i].step) << i;
        EXPECT_EQ(d[i].textureIndex, want[i].texture) << i;
        EXPECT_EQ(d[i].compositorTextureIndex, want[i].compositor) << i;
        EXPECT_EQ(d[i].kind, want[i].kind) << i;
        EXPECT_EQ(d[i].visibleLayerCount, want[i].visible) << i;
    }
    EXPECT_EQ(atlas.getTextureCount(), 6u);
    ASSERT_EQ(atlas.getCompositorTextureCount(), 3u);
    EXPECT_EQ(compositorDraws, 3u);
    EXPECT_EQ(atlas.getCompositorTexture(0).getDesc().width, 4u);
    EXPECT_EQ(atlas.getCompositorTexture(1).getDesc().width, 5u);
    EXPECT_EQ(atlas.getCompositorTexture(2).getGlobalResourceIndex(), atlas.getCompositorBaseIndex() + 2);
    // With several visible layers in the list no layer texture applies the threshold.
    EXPECT_EQ(AtlasCutoutMaterial::drawnTests, std::vector<bool>(6, false));
    atlas.clear();
    EXPECT_EQ(atlas.getTextureCount(), 0u);
    EXPECT_EQ(atlas.getTextureBaseIndex(), 0);
    draws = nullptr;
    AtlasCutoutMaterial::uninstall();
}

// The traceable scene renders the atlas from its transparent materials when their
// transparency changes, links it to the scene structure with the index words, and
// clears it with the scene.
TEST_F(TransparentTraceTest, TraceableSceneRendersAndLinksTheAtlas)
{
    testing::FakeMaterialTraits traits;
    TraceMaterialTraits cutoutTraits;
    cutoutTraits.hasTransparency = true;
    cutoutTraits.transparencyMode = 1;
    SmartReference<Material> cutout = traits.material(cutoutTraits), opaque = traits.material({});
    std::unique_ptr<rux::Texture> map = cutoutMap(1, 1, {255});
    AtlasCutoutMaterial::maps[{-1, -1}] = map.get();
    TransparencyAtlas::MaterialAccess access;
    AtlasCutoutMaterial::install(access);
    {
        testing::FakeObject object(4, 4, {2, 2});
        object.subMeshes[0].material = cutout;
        object.subMeshes[1].material = opaque;
        testing::FakeTraceable traceable(object, 5);
        MeshAccelerationStructureBacking backing;
        SmartReference<MeshAccelerationStructure> structure = object.make(backing);
        object.renderable.accelerationStructure = structure;
        SmartReference<TraceBackend> backend(new TraceBackend());
        TraceableScene::SceneSource source;
        source.collectMeshes = [&](std::vector<TraceableMesh*>& out) { out.push_back(&traceable); };
        source.makePlaceholder = [](bool hardware) -> std::unique_ptr<TraceableMesh> {
            return std::make_unique<EmptyTraceableMesh>(hardware, SmartReference<Material>());
        };
        TraceableScene scene(source, backend.get(), &backing);
        ASSERT_TRUE(scene.update(false, false));
        const TransparencyAtlas* atlas = scene.getTransparencyAtlas();
        ASSERT_NE(atlas, nullptr);
        EXPECT_EQ(atlas->getTextureCount(), 1u);
        ASSERT_EQ(atlas->getDescriptors().size(), 1u);
        const SceneAccelerationStructure* traced = backend->getSceneAS();
        ASSERT_NE(traced, nullptr);
        EXPECT_EQ(traced->getTransparencyAtlas(), atlas);
        // The cutout sub-mesh samples texture 0 as kind 1; the opaque one samples nothing.
        EXPECT_EQ(traced->getTransparencyWords(), (std::vector<uint32_t>{1u << 16, 0u}));
        scene.clear();
        EXPECT_EQ(atlas->getTextureCount(), 0u);
    }
    AtlasCutoutMaterial::uninstall();
}

// The mesh-descriptor table gives each renderable's buffers by global index and gathers
// them for residency; the structure keeps its meshes' index and position buffers
// resident between beginTrace and endTrace.
TEST_F(TransparentTraceTest, MeshDescriptorsAndResidentBuffers)
{
    testing::FakeMaterialTraits traits;
    SmartReference<Material> opaque = traits.material({});
    MeshAccelerationStructureBacking backing;
    TransparentQuad a(0.0f, opaque.get(), backing), b(-1.0f, opaque.get(), backing);
    ASSERT_TRUE(a.renderable.meshBuffer && b.renderable.meshBuffer);
    ASSERT_TRUE(backing.commit(nullptr, false, false, 1ull << 40));
    SmartReference<SceneAccelerationStructure> scene =
        SceneAccelerationStructure::createSoftware(&backing, {&a.renderable, &b.renderable}, {});
    ASSERT_TRUE(scene);
    ASSERT_TRUE(scene->updateTransparencyMeshDescriptors({&a.renderable, &b.renderable}));
    ASSERT_EQ(scene->getMeshDescriptorRecords().size(), 2u);
    const TransparentQuad* quads[2] = {&a, &b};
    for (uint32_t i = 0; i < 2; ++i) {
        const MeshBuffer& buffer = *quads[i]->renderable.meshBuffer;
        const auto& r = scene->getMeshDescriptorRecords()[i];
        EXPECT_EQ(r.indexBuffer, uint32_t(buffer.mIndexBuffer.getGlobalResourceIndex())) << i;
        EXPECT_EQ(r.positionBuffer, uint32_t(buffer.mPositionBuffer.getGlobalResourceIndex())) << i;
        EXPECT_EQ(r.flags & SceneAccelerationStructure::MeshDescriptorRecord::FlagIndex16,
                  buffer.indexFormat() == rux::INDEX_FORMAT_16 ? 1u : 0u) << i;
        EXPECT_EQ(r.attribWords, buffer.mTexCoordOffsets.packed() ? 3u : 4u) << i;
    }
    // Three buffers a mesh, none twice.
    EXPECT_EQ(scene->getMeshDescriptorBuffers().size(), 6u);
    EXPECT_EQ(scene->getResidentBuffers().size(), 4u);
    scene->beginTrace();
    EXPECT_TRUE(scene->isTracing());
    scene->endTrace();
    EXPECT_FALSE(scene->isTracing());
    scene->clearTransparency();
    EXPECT_TRUE(scene->getMeshDescriptorRecords().empty());
}

}  // namespace
}  // namespace qorv
