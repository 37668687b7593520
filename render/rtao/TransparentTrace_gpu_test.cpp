// Transparency on the trace path: the atlas renders a cutout layer's opacity through the
// material's render-to-texture program into textures at its reserved global indices,
// and the scene walk lets rays through where that opacity is below the cutoff. The
// fixture is a cutout plane in front of an opaque one; a checker quad at two instances
// is traced against Embree too.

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
#include "render/trace/EmbreeTestSupport.h"
#include "rux/src/Buffer.h"
#include "rux/src/GpuTestSupport.h"
#include "rux/src/Output.h"
#include "rux/src/Render.h"
#include "rux/src/ShaderParam.h"
#include "rux/src/ShaderResource.h"

#include <embree3/rtcore.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace qorv {
namespace {

using namespace rux::literals;

class TransparentTraceTest : public rux::test::GpuTest {};

// A material that lets rays through by its opacity: mode 1 cuts out, mode 2 dithers.
TraceMaterialTraits transparentTraits(uint8_t mode)
{
    TraceMaterialTraits t;
    t.hasTransparency = true;
    t.transparencyMode = mode;
    return t;
}

// Cutout materials as the atlas reads them: one visible layer whose opacity comes from
// R8 maps through the cutout program, one map a tile of a UDIM grid (the fallback's at
// tile (-2, -2)) or one for the whole texture in UV mode.
struct AtlasCutoutMaterial {
    static inline bool udim = false;
    static inline bool triplanar = false;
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
        triplanar = false;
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
        out.triplanar = triplanar;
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
        d.triplanar = triplanar;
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

// A quad over x, y ∈ [-1, 1] at height z, texture coordinates (0, 0) to (span, span),
// optionally with RGBA vertex colours (corners (-1, -1), (1, -1), (-1, 1), (1, 1)).
struct TransparentQuad {
    TransparentQuad(float z, const Material* material, MeshAccelerationStructureBacking& backing, float span = 1.0f,
                    const float* colors = nullptr)
    {
        mesh = new Mesh(MeshDesc{6, 4, 0, false});
        const uint32_t idx[6] = {0, 1, 2, 2, 1, 3};
        const float p[12] = {-1, -1, z, 1, -1, z, -1, 1, z, 1, 1, z};
        const float uv[8] = {0, 0, span, 0, 0, span, span, span};
        std::memcpy(mesh->allocIndices(6), idx, sizeof(idx));
        std::memcpy(mesh->allocAttrib(Mesh::AttribPosition, 3), p, sizeof(p));
        std::memcpy(mesh->allocAttrib(Mesh::AttribTexCoord, 2), uv, sizeof(uv));
        if (colors)
            std::memcpy(mesh->allocAttrib(Mesh::AttribColor, 4), colors, 16 * sizeof(float));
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

// Traces rays of 8 floats (origin, tmin, direction, tmax) through the back end's scene
// structure: (instance, primitive, t, geometry) a ray, 0xFFFFFFFF for a miss; empty on a
// set-up failure. Every test traces with one program (cutout, dither, UDIM and
// triplanar on): lavapipe compiles it once.
std::vector<uint32_t> traceSceneRays(TraceBackend& backend, const std::vector<float>& rays)
{
    RayTracingFeatures features;
    features.transparencyCutout = true;
    features.transparencyDither = true;
    features.transparencyUDIM = true;
    features.transparencyTriplanar = true;
    const uint32_t count = uint32_t(rays.size() / 8);
    ShaderResourceDesc desc;
    backend.prepareShader(desc, features);
    SmartReference<ShaderResource> shader = ShaderResource::create("data/shader/trace/generic/traceSceneTest.comp", desc);
    EXPECT_TRUE(shader && shader->finalize());
    if (!shader || !shader->finalize())
        return {};
    rux::Buffer rayBuffer, hits;
    rux::BufferDesc rd;
    rd.type = rux::BUFFER_SHADER_RAW;
    rd.size = rays.size() * 4;
    rd.data = rays.data();
    EXPECT_TRUE(rayBuffer.create(rd));
    rux::BufferDesc hd;
    hd.type = rux::BUFFER_SHADER_RAW | rux::BUFFER_LOAD_STORE_RAW;
    hd.size = uint64_t(count) * 16;
    EXPECT_TRUE(hits.create(hd));
    rux::OutputDesc od;
    od.loadStoreAttachments[0].buffer = &hits;
    rux::Output output;
    EXPECT_TRUE(output.create(od));
    rux::Render::setOutput(&output);
    rux::Render::setShader(&shader->getShader());
    backend.bindRayTracing(features, rux::SHADER_COMPUTE);
    rux::Render::setParamBuf("bRays"_sp, &rayBuffer);
    rux::Render::setParam1i("uRayCount"_sp, int32_t(count));
    rux::Render::dispatch((count + 63) / 64, 1, 1);
    rux::Render::setOutput(nullptr);
    rux::Render::finish();
    const auto* got = static_cast<const uint32_t*>(hits.map(rux::BUFFER_MAP_READ));
    EXPECT_NE(got, nullptr);
    if (!got)
        return {};
    std::vector<uint32_t> result(got, got + size_t(count) * 4);
    hits.unmap();
    return result;
}

// Rays straight down from z = 1 at the points (x, y); (instance, t) of each hit.
std::vector<std::pair<uint32_t, float>> traceTransparentRays(TraceBackend& backend,
                                                             const std::vector<std::pair<float, float>>& points)
{
    std::vector<float> rays;
    for (const auto& [x, y] : points)
        rays.insert(rays.end(), {x, y, 1.0f, 0.0f, 0.0f, 0.0f, -1.0f, 10.0f});
    const std::vector<uint32_t> got = traceSceneRays(backend, rays);
    std::vector<std::pair<uint32_t, float>> result;
    for (size_t i = 0; i * 4 < got.size(); ++i) {
        float t;
        std::memcpy(&t, &got[i * 4 + 2], 4);
        result.emplace_back(got[i * 4], t);
    }
    return result;
}

// The front quad (instance 0) at z = 0 with the cutout material over the opaque back
// one (instance 1) at z = -1, with the atlas rendered and the tables written.
struct CutoutScene {
    CutoutScene(const Material* cutout, const Material* opaque, float span, const float* frontColors = nullptr,
                bool meshDescriptors = false)
        : front(0.0f, cutout, backing, span, frontColors), back(-1.0f, opaque, backing)
    {
        ready = front.renderable.meshBuffer && back.renderable.meshBuffer &&
                backing.commit(nullptr, false, false, 1ull << 40);
        backend = new TraceBackend();
        backend->setType(TraceBackend::Generic);
        backend->setMeshBacking(&backing);
        ready = ready && backend->buildSceneAS({&front.renderable, &back.renderable}, {}) &&
                atlas.render({cutout}) && backend->getSceneAS()->updateTransparency(&atlas, {0, -1}, -1);
        // Vertex colours, and the coordinates of triplanar hits, reach the trace through
        // the mesh descriptors.
        ready = ready && (!(frontColors || meshDescriptors) ||
                          backend->getSceneAS()->updateTransparencyMeshDescriptors({&front.renderable, &back.renderable}));
    }
    ~CutoutScene() { backend->destroySceneAS(); }
    MeshAccelerationStructureBacking backing;
    TransparentQuad front, back;
    SmartReference<TraceBackend> backend;
    TransparencyAtlas atlas;
    bool ready = false;
};

// A cutout material whose one map is open on the left half and opaque on the right, read
// by the atlas through AtlasCutoutMaterial, and an opaque material.
struct HalfOpenCutout {
    explicit HalfOpenCutout(bool triplanar)
    {
        const TraceMaterialTraits t = transparentTraits(1);
        cutout = traits.material(t);
        opaque = traits.material({});
        map = cutoutMap(2, 1, {0, 255});
        AtlasCutoutMaterial::maps[{-1, -1}] = map.get();
        AtlasCutoutMaterial::triplanar = triplanar;
        AtlasCutoutMaterial::install(access);
    }
    ~HalfOpenCutout() { AtlasCutoutMaterial::uninstall(); }
    testing::FakeMaterialTraits traits;
    SmartReference<Material> cutout, opaque;
    std::unique_ptr<rux::Texture> map;
    TransparencyAtlas::MaterialAccess access;
};

TEST_F(TransparentTraceTest, CutoutPlaneLetsRaysThroughWhereItsOpacityIsBelowTheCutoff)
{
    HalfOpenCutout materials(false);
    {
        CutoutScene scene(materials.cutout.get(), materials.opaque.get(), 1.0f);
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
}

// A triplanar cutout projects the hit along its projector's axes: the quad faces z, so it
// samples the opacity map at the projector-space (x, y) + 0.5, here shifted a quarter
// along x, so open and opaque alternate in quarters of the map instead of following the
// texture coordinates. A sharpness of 3.125 weights z almost alone. Without projectors
// the triplanar surface stays opaque, and a projector turned so the quad faces its x
// axis reads the map on that axis's plane.
TEST_F(TransparentTraceTest, TriplanarCutoutSamplesAlongItsProjector)
{
    HalfOpenCutout materials(true);
    {
        CutoutScene scene(materials.cutout.get(), materials.opaque.get(), 1.0f);
        ASSERT_TRUE(scene.ready);
        // The texture's program is drawn without the threshold: the blend of three
        // samples is tested instead.
        EXPECT_EQ(AtlasCutoutMaterial::drawnTests, std::vector<bool>{false});
        SceneAccelerationStructure& structure = *scene.backend->getSceneAS();
        ASSERT_EQ(structure.getTransparencyWords().size(), 2u);
        EXPECT_NE(structure.getTransparencyWords()[0] & 0x40000000u, 0u) << "the triplanar bit";
        std::vector<std::pair<float, float>> points;
        for (uint32_t i = 0; i < 20; ++i)
            points.emplace_back(-0.93f + 0.1f * float(i), 0.3f);  // off the texel edges
        const auto frontHits = [&] {
            const auto hits = traceTransparentRays(*scene.backend, points);
            EXPECT_EQ(hits.size(), points.size());
            std::vector<bool> front;
            for (const auto& [instance, t] : hits)
                front.push_back(instance == 0u);
            return front;
        };
        EXPECT_EQ(frontHits(), std::vector<bool>(points.size(), true)) << "no projector: opaque";
        // The map's coordinate u = x + shift repeats; the first half of each repeat is open.
        const auto expectOpenWhere = [&](float shift, const char* what) {
            const std::vector<bool> front = frontHits();
            ASSERT_EQ(front.size(), points.size());
            for (size_t i = 0; i < points.size(); ++i) {
                const float u = points[i].first + shift;
                EXPECT_EQ(front[i], u - std::floor(u) >= 0.5f) << what << ", ray at x " << points[i].first;
            }
        };

        TriplanarProjector shifted;
        shifted.worldToProjector[12] = 0.25f;  // translation x
        shifted.blend = 3.125f;
        TriplanarProjector none;  // the opaque quad's entry
        ASSERT_TRUE(structure.updateTransparencyProjectors({shifted, none}));
        expectOpenWhere(0.75f, "shifted");

        // Object z becomes projector x and object x projector z: the quad faces the
        // projector's x axis and reads the map at (z, y) + 0.5 in projector space, which
        // is (x, y) + 0.5 of the quad; the other two planes would see a constant -0.25.
        TriplanarProjector turned;
        matrix& m = turned.worldToProjector;
        m[0] = 0.0f, m[2] = 1.0f;   // object x -> projector z
        m[8] = 1.0f, m[10] = 0.0f;  // object z -> projector x
        m[12] = -0.25f;
        turned.normalTransform = turned.worldToProjector;
        turned.normalTransform[12] = 0.0f;
        turned.blend = 3.125f;
        ASSERT_TRUE(structure.updateTransparencyProjectors({turned, none}));
        expectOpenWhere(0.5f, "turned");
    }
}

// A UDIM cutout: the atlas renders the fallback, then every tile of the grid row by row;
// rays sample the tile under their coordinates, the fallback outside the grid.
TEST_F(TransparentTraceTest, UDIMTilesAndTheFallback)
{
    testing::FakeMaterialTraits traits;
    TraceMaterialTraits cutoutTraits = transparentTraits(1);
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
    const TraceMaterialTraits ditherTraits = transparentTraits(2);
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

// ---- Layered materials: the further layers blend their opacity over the base by their
// blend mode and blend weight, and the base layer's cutoff decides on the blend.

// Layered cutout materials as the atlas reads them: every visible layer's opacity from a
// map of its own through the cutout program (with UDIM columns, a map a tile of one
// row, the fallback's at column -1), each further layer's blend weight from a map of
// its own through the compositor's program, and a blend mode a further layer.
struct LayeredCutoutMaterial {
    static inline uint32_t layeringMode = 1;
    static inline uint32_t kind = 1;  // every layer's
    static inline uint32_t vertexColorChannel = 0;
    static inline uint32_t udimColumns = 0;
    static inline bool triplanar = false;
    static inline std::vector<rux::Texture*> opacityMaps;  // a layer
    static inline std::vector<std::vector<rux::Texture*>> tileMaps;  // a layer: fallback, then the tiles
    static inline std::vector<rux::Texture*> weightMaps;   // a layer; layer 0's unused
    static inline std::vector<uint32_t> blendModes;        // a layer; layer 0's unused
    static inline SmartReference<ShaderResource> opacityProgram, weightProgram;

    static void install(TransparencyAtlas::MaterialAccess& access)
    {
        opacityProgram = ShaderResource::create("data/shader/mat/transparency/renderToTexture.vert",
                                                "data/shader/mat/transparency/alphatestRender.frag",
                                                ShaderResourceDesc());
        weightProgram = ShaderResource::create("data/shader/mat/transparency/renderToTexture.vert",
                                               "data/shader/mat/compositor/renderToTexture.frag", ShaderResourceDesc());
        access.layout = [](const Material*, TransparencyAtlas::MaterialLayout& out) {
            out.layerCount = uint32_t(opacityMaps.size());
            out.udim = udimColumns != 0;
            out.triplanar = triplanar;
            out.visibleLayers.clear();
            for (uint32_t k = 0; k < out.layerCount; ++k)
                out.visibleLayers.push_back(k);
        };
        access.describe = [](const Material*, uint32_t layer, uint32_t layerCount, uint32_t visible, uint32_t step,
                             uint32_t texture, uint32_t compositor, uint32_t uvChannels, uint32_t rows,
                             uint32_t columns) {
            TransparencyDesc d;
            d.textureIndex = texture;
            d.kind = kind;
            d.udimRows = rows;
            d.udimColumns = columns;
            d.triplanar = triplanar;
            if (rows || columns)
                d.wrap = TransparencyDesc::WrapClamp;
            d.layer = layer;
            d.layerCount = layerCount;
            d.visibleLayerCount = visible;
            d.layerStep = step;
            d.uvChannels = uvChannels;
            d.layeringMode = layeringMode;
            if (layer != 0) {
                d.compositorTextureIndex = compositor;
                d.vertexColorChannel = vertexColorChannel;
                d.blendMode = blendModes[layer];
            }
            return d;
        };
        access.tileExtent = [](const Material*, uint32_t, uint32_t& rows, uint32_t& columns) {
            rows = udimColumns != 0 ? 1u : 0u;
            columns = udimColumns;
        };
        access.layerSize = [](const Material*, uint32_t layer, int32_t, int32_t column, uint32_t& w, uint32_t& h) {
            w = mapOf(layer, column)->getDesc().width;
            h = mapOf(layer, column)->getDesc().height;
        };
        access.bindLayer = [](const Material*, uint32_t layer, bool test, int32_t, int32_t column) {
            if (!opacityProgram->finalize())
                return false;
            rux::Render::setShader(&opacityProgram->getShader());
            const float swizzle[4] = {1, 0, 0, 0}, useAlbedo[2] = {0, 1};
            rux::Render::setParamTex("tAlphaMap"_sp, mapOf(layer, column));
            rux::Render::setParamTex("tAlbedoMap"_sp, mapOf(layer, column));
            rux::Render::setParam4f("uAlphaSwizzle"_sp, swizzle);
            rux::Render::setParam2f("uUseAlbedoAlpha"_sp, useAlbedo);
            rux::Render::setParam1f("uTransparencyAlpha"_sp, test ? 0.5f : -1.0f);
            return true;
        };
        access.compositorSize = [](const Material*, uint32_t layer, uint32_t& w, uint32_t& h) {
            w = weightMaps[layer]->getDesc().width;
            h = weightMaps[layer]->getDesc().height;
        };
        access.drawCompositor = [](const Material*, uint32_t layer) {
            if (!weightProgram->finalize())
                return false;
            const float channel[4] = {1, 0, 0, 0}, contrastBrightness[4] = {1, 0, 0, 0};
            rux::Render::setShader(&weightProgram->getShader());
            rux::Render::setParamTex("tBlend"_sp, weightMaps[layer]);
            rux::Render::setParam4f("uChannelMask"_sp, channel);
            rux::Render::setParam4f("uContrastBrightness"_sp, contrastBrightness);
            rux::Render::setVertexLayout(nullptr);
            rux::Render::setPrimitiveType(rux::PRIMITIVE_TRIANGLES);
            rux::Render::draw(3);
            return true;
        };
        TransparencyAtlas::materials = &access;
    }
    static void uninstall()
    {
        TransparencyAtlas::materials = nullptr;
        opacityProgram = weightProgram = nullptr;
        opacityMaps.clear();
        tileMaps.clear();
        weightMaps.clear();
        blendModes.clear();
        layeringMode = 1;
        kind = 1;
        vertexColorChannel = 0;
        udimColumns = 0;
        triplanar = false;
    }
    static rux::Texture* mapOf(uint32_t layer, int32_t column)
    {
        if (udimColumns == 0)
            return opacityMaps[layer];
        return tileMaps[layer][column >= 0 && column < int32_t(udimColumns) ? size_t(column) + 1 : 0];
    }
};

// The material's layer blend of opacity b over a with weight w, in doubles.
double referenceLayerBlend(double a, double b, double w, uint32_t mode)
{
    double r = b;
    switch (mode) {
    case 0: return a;
    case 2: r = a + b; break;
    case 3: r = a * b; break;
    case 4: r = a < 0.5 ? 2 * a * b : 1 - 2 * (1 - a) * (1 - b); break;
    case 5: r = 1 - (1 - a) * (1 - b); break;
    case 6: r = std::min(a, b); break;
    case 7: r = a / std::max(1 - b, 1e-4); break;
    case 8: r = 1 - (1 - a) / std::max(b, 1e-4); break;
    case 9: r = a + b - 1; break;
    default: break;
    }
    return a + (r - a) * std::clamp(w, 0.0, 1.0);
}

// Each case is a material of uniform layer opacities over a front quad, its further
// layers' weights changing along u in three texels (rays at the texel centres), traced
// over an opaque quad and against the blend computed on the CPU. Mask and height
// layers read their weight maps; vertex colour and plain layers weigh 1. Each mode's
// opacities make some column come out otherwise than Standard blending, or than the base
// layer alone, would have it (both where the mode allows).
TEST_F(TransparentTraceTest, FurtherLayersBlendTheirOpacityOverTheBase)
{
    struct Case {
        const char* name;
        uint32_t layeringMode;
        std::vector<uint8_t> opacities;  // a layer
        std::vector<uint32_t> modes;     // a further layer
    };
    const Case cases[] = {
        {"disabled", 1, {153, 0}, {0}},      {"standard", 1, {34, 187}, {1}}, {"add", 1, {51, 187}, {2}},
        {"multiply", 1, {187, 136}, {3}},    {"overlay", 1, {102, 238}, {4}}, {"screen", 1, {68, 119}, {5}},
        {"darken", 1, {187, 102}, {6}},      {"dodge", 1, {85, 153}, {7}},    {"burn", 1, {153, 119}, {8}},
        {"linear burn", 1, {170, 136}, {9}}, {"height", 3, {34, 187}, {1}},   {"vertex colour", 2, {34, 187}, {1}},
        {"no compositor", 0, {34, 187}, {1}},
        // Three layers: the walk goes on to the second further layer, its own opacity
        // texture and its own (reversed) weights.
        {"three layers", 1, {34, 187, 153}, {1, 5}},
    };
    const std::vector<std::vector<uint8_t>> weightTexels = {{0, 128, 255}, {255, 128, 0}};
    std::vector<std::unique_ptr<rux::Texture>> weightMaps;
    for (const auto& texels : weightTexels)
        weightMaps.push_back(cutoutMap(3, 1, texels));
    testing::FakeMaterialTraits traits;
    const TraceMaterialTraits cutoutTraits = transparentTraits(1);
    SmartReference<Material> layered = traits.material(cutoutTraits), opaque = traits.material({});
    constexpr double kCutoff = 2048.0 / 4095.0;
    const float columnsX[3] = {-2.0f / 3.0f, 0.0f, 2.0f / 3.0f};  // u at the texel centres
    std::vector<std::pair<float, float>> points;
    for (float y : {-0.4f, 0.45f})
        for (float x : columnsX)
            points.emplace_back(x, y);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::unique_ptr<rux::Texture>> opacityMaps;
        TransparencyAtlas::MaterialAccess access;
        LayeredCutoutMaterial::install(access);
        LayeredCutoutMaterial::layeringMode = c.layeringMode;
        for (size_t k = 0; k < c.opacities.size(); ++k) {
            opacityMaps.push_back(cutoutMap(1, 1, {c.opacities[k]}));
            LayeredCutoutMaterial::opacityMaps.push_back(opacityMaps.back().get());
            LayeredCutoutMaterial::weightMaps.push_back(weightMaps[k == 0 ? 0 : (k - 1) % weightMaps.size()].get());
            LayeredCutoutMaterial::blendModes.push_back(k == 0 ? 1u : c.modes[k - 1]);
        }
        // The blend on the CPU, a column; the fixture keeps clear of the cutoff.
        bool expectFront[3];
        for (uint32_t column = 0; column < 3; ++column) {
            double opacity = c.opacities[0] / 255.0;
            for (size_t k = 1; k < c.opacities.size(); ++k) {
                const bool weighted = c.layeringMode == 1 || c.layeringMode == 3;
                const double w = weighted ? weightTexels[(k - 1) % weightTexels.size()][column] / 255.0 : 1.0;
                opacity = referenceLayerBlend(opacity, c.opacities[k] / 255.0, w, c.modes[k - 1]);
            }
            EXPECT_GT(std::abs(opacity - kCutoff), 0.05) << "column " << column;
            expectFront[column] = opacity >= kCutoff;
        }
        {
            CutoutScene scene(layered.get(), opaque.get(), 1.0f);
            ASSERT_TRUE(scene.ready);
            ASSERT_EQ(scene.atlas.getCompositorTextureCount(), c.opacities.size() - 1);
            const auto hits = traceTransparentRays(*scene.backend, points);
            ASSERT_EQ(hits.size(), points.size());
            for (size_t i = 0; i < points.size(); ++i) {
                const bool front = expectFront[i % 3];
                EXPECT_EQ(hits[i].first, front ? 0u : 1u) << "ray at " << points[i].first << ", " << points[i].second;
                EXPECT_NEAR(hits[i].second, front ? 1.0f : 2.0f, 1e-4f) << "ray " << i;
            }
        }
        LayeredCutoutMaterial::uninstall();
    }
}

// A dithered layered material stops rays by the blended opacity: an open base under a
// solid top layer at half weight stops about half of them.
TEST_F(TransparentTraceTest, DitheredLayersStopRaysByTheirBlend)
{
    testing::FakeMaterialTraits traits;
    const TraceMaterialTraits ditherTraits = transparentTraits(2);
    SmartReference<Material> layered = traits.material(ditherTraits), opaque = traits.material({});
    std::unique_ptr<rux::Texture> base = cutoutMap(1, 1, {0}), top = cutoutMap(1, 1, {255}),
                                  half = cutoutMap(1, 1, {128});
    TransparencyAtlas::MaterialAccess access;
    LayeredCutoutMaterial::install(access);
    LayeredCutoutMaterial::kind = 2;
    LayeredCutoutMaterial::opacityMaps = {base.get(), top.get()};
    LayeredCutoutMaterial::weightMaps = {half.get(), half.get()};
    LayeredCutoutMaterial::blendModes = {1, 1};
    {
        CutoutScene scene(layered.get(), opaque.get(), 1.0f);
        ASSERT_TRUE(scene.ready);
        std::vector<std::pair<float, float>> points;
        for (uint32_t i = 0; i < 400; ++i)
            points.emplace_back(-0.95f + 1.9f * float(i % 20) / 19.0f, -0.95f + 1.9f * float(i / 20) / 19.0f);
        const auto hits = traceTransparentRays(*scene.backend, points);
        ASSERT_EQ(hits.size(), points.size());
        uint32_t stopped = 0;
        for (const auto& hit : hits)
            stopped += hit.first == 0 ? 1 : 0;
        EXPECT_GE(stopped, 160u);
        EXPECT_LE(stopped, 240u);
    }
    LayeredCutoutMaterial::uninstall();
}

// A UDIM layered material: each layer takes the fallback and one texture a tile, so the
// top layer's textures start past all of the base's. One row of two tiles; the top
// layer (weight 1) makes the first tile and the outside of the grid solid over a base
// that is open everywhere, and leaves the second tile open.
TEST_F(TransparentTraceTest, UDIMFurtherLayerReadsItsOwnTiles)
{
    testing::FakeMaterialTraits traits;
    TraceMaterialTraits cutoutTraits = transparentTraits(1);
    cutoutTraits.textureMode = 1;
    SmartReference<Material> layered = traits.material(cutoutTraits), opaque = traits.material({});
    TransparencyAtlas::MaterialAccess access;
    LayeredCutoutMaterial::install(access);
    {
        const std::vector<std::vector<uint8_t>> tiles = {{34, 34, 34}, {187, 187, 0}};  // fallback, tile 0, tile 1
        std::vector<std::unique_ptr<rux::Texture>> owned;
        LayeredCutoutMaterial::udimColumns = 2;
        for (const auto& layer : tiles) {
            LayeredCutoutMaterial::tileMaps.emplace_back();
            for (uint8_t opacity : layer) {
                owned.push_back(cutoutMap(1, 1, {opacity}));
                LayeredCutoutMaterial::tileMaps.back().push_back(owned.back().get());
            }
            LayeredCutoutMaterial::opacityMaps.push_back(LayeredCutoutMaterial::tileMaps.back()[0]);
        }
        owned.push_back(cutoutMap(1, 1, {255}));
        LayeredCutoutMaterial::weightMaps = {owned.back().get(), owned.back().get()};
        LayeredCutoutMaterial::blendModes = {1, 1};
        CutoutScene scene(layered.get(), opaque.get(), 2.0f);
        ASSERT_TRUE(scene.ready);
        ASSERT_EQ(scene.atlas.getTextureCount(), 6u);
        // Coordinates (0.5, 0.5) and (1.5, 0.5) lie in the tiles; v = 1.55 is outside the grid.
        const std::vector<std::pair<float, float>> points = {{-0.5f, -0.45f}, {0.5f, -0.45f}, {-0.5f, 0.55f},
                                                             {0.5f, 0.55f}};
        const bool expectFront[4] = {true, false, true, true};
        const auto hits = traceTransparentRays(*scene.backend, points);
        ASSERT_EQ(hits.size(), points.size());
        for (size_t i = 0; i < points.size(); ++i)
            EXPECT_EQ(hits[i].first, expectFront[i] ? 0u : 1u) << "ray at " << points[i].first << ", " << points[i].second;
    }
    LayeredCutoutMaterial::uninstall();
}

// A vertex colour layer weighs by the layer's channel of the hit's colour: red rises
// from left to right and blue falls, so the top layer covers the right or the left
// part of an open base.
TEST_F(TransparentTraceTest, VertexColorLayerWeighsByTheHitsColour)
{
    testing::FakeMaterialTraits traits;
    const TraceMaterialTraits cutoutTraits = transparentTraits(1);
    SmartReference<Material> layered = traits.material(cutoutTraits), opaque = traits.material({});
    const float colors[16] = {0, 0, 1, 1, 1, 0, 0, 1, 0, 0, 1, 1, 1, 0, 0, 1};  // RGBA by corner
    std::unique_ptr<rux::Texture> base = cutoutMap(1, 1, {0}), top = cutoutMap(1, 1, {255});
    constexpr double kCutoff = 2048.0 / 4095.0;
    for (uint32_t channel : {0u, 2u}) {
        SCOPED_TRACE(channel);
        TransparencyAtlas::MaterialAccess access;
        LayeredCutoutMaterial::install(access);
        LayeredCutoutMaterial::layeringMode = 2;
        LayeredCutoutMaterial::vertexColorChannel = channel;
        LayeredCutoutMaterial::opacityMaps = {base.get(), top.get()};
        LayeredCutoutMaterial::weightMaps = {top.get(), top.get()};
        LayeredCutoutMaterial::blendModes = {1, 1};
        {
            CutoutScene scene(layered.get(), opaque.get(), 1.0f, colors);
            ASSERT_TRUE(scene.ready);
            std::vector<std::pair<float, float>> points;
            for (uint32_t i = 0; i < 10; ++i)
                points.emplace_back(-0.9f + 0.2f * float(i), 0.3f);
            const auto hits = traceTransparentRays(*scene.backend, points);
            ASSERT_EQ(hits.size(), points.size());
            for (size_t i = 0; i < points.size(); ++i) {
                const double red = (points[i].first + 1.0) / 2.0;
                const double w = channel == 0 ? red : 1.0 - red;
                const double opacity = referenceLayerBlend(0.0, 1.0, w, 1);
                ASSERT_GT(std::abs(opacity - kCutoff), 0.04) << i;
                EXPECT_EQ(hits[i].first, opacity >= kCutoff ? 0u : 1u) << "ray at x " << points[i].first;
            }
        }
        LayeredCutoutMaterial::uninstall();
    }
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
    const TraceMaterialTraits cutoutTraits = transparentTraits(1);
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

// A triplanar layered material: its layers project along the sub-mesh's projector, and
// the mask weighs by the mesh's own texture coordinates (the triplanar sample entries
// hold none). An opaque base under an open top layer masked by u: the right half opens.
TEST_F(TransparentTraceTest, TriplanarFurtherLayerMasksByTheMeshCoordinates)
{
    testing::FakeMaterialTraits traits;
    const TraceMaterialTraits cutoutTraits = transparentTraits(1);
    SmartReference<Material> layered = traits.material(cutoutTraits), opaque = traits.material({});
    std::unique_ptr<rux::Texture> base = cutoutMap(1, 1, {255}), top = cutoutMap(1, 1, {0}),
                                  mask = cutoutMap(2, 1, {0, 255});
    TransparencyAtlas::MaterialAccess access;
    LayeredCutoutMaterial::install(access);
    LayeredCutoutMaterial::triplanar = true;
    LayeredCutoutMaterial::opacityMaps = {base.get(), top.get()};
    LayeredCutoutMaterial::weightMaps = {mask.get(), mask.get()};
    LayeredCutoutMaterial::blendModes = {1, 1};
    {
        CutoutScene scene(layered.get(), opaque.get(), 1.0f, nullptr, true);
        ASSERT_TRUE(scene.ready);
        TriplanarProjector projector, none;
        projector.blend = 3.125f;
        ASSERT_TRUE(scene.backend->getSceneAS()->updateTransparencyProjectors({projector, none}));
        std::vector<std::pair<float, float>> points;
        for (uint32_t i = 0; i < 16; ++i)
            points.emplace_back(-0.9f + 1.8f * float(i) / 15.0f, 0.1f);
        const auto hits = traceTransparentRays(*scene.backend, points);
        ASSERT_EQ(hits.size(), points.size());
        for (size_t i = 0; i < points.size(); ++i)
            EXPECT_EQ(hits[i].first, points[i].first > 0.0f ? 1u : 0u) << "ray at x " << points[i].first;
    }
    LayeredCutoutMaterial::uninstall();
}

// The traceable scene writes the mesh descriptors, which carry the vertex colours, only
// when a material layers by vertex colour.
TEST_F(TransparentTraceTest, TraceableSceneWritesMeshDescriptorsForVertexColorLayers)
{
    testing::FakeMaterialTraits traits;
    const TraceMaterialTraits cutoutTraits = transparentTraits(1);
    SmartReference<Material> layered = traits.material(cutoutTraits);
    std::unique_ptr<rux::Texture> map = cutoutMap(1, 1, {255});
    for (uint32_t mode : {1u, 2u}) {
        SCOPED_TRACE(mode);
        TransparencyAtlas::MaterialAccess access;
        LayeredCutoutMaterial::install(access);
        LayeredCutoutMaterial::layeringMode = mode;
        LayeredCutoutMaterial::opacityMaps = {map.get(), map.get()};
        LayeredCutoutMaterial::weightMaps = {map.get(), map.get()};
        LayeredCutoutMaterial::blendModes = {1, 1};
        {
            testing::FakeObject object(4, 4, {4});
            object.subMeshes[0].material = layered;
            testing::FakeTraceable traceable(object, 5);
            MeshAccelerationStructureBacking backing;
            object.renderable.accelerationStructure = object.make(backing);
            SmartReference<TraceBackend> backend(new TraceBackend());
            TraceableScene::SceneSource source;
            source.collectMeshes = [&](std::vector<TraceableMesh*>& out) { out.push_back(&traceable); };
            source.makePlaceholder = [](bool hardware) -> std::unique_ptr<TraceableMesh> {
                return std::make_unique<EmptyTraceableMesh>(hardware, SmartReference<Material>());
            };
            TraceableScene scene(source, backend.get(), &backing);
            ASSERT_TRUE(scene.update(false, false));
            ASSERT_NE(backend->getSceneAS(), nullptr);
            EXPECT_EQ(backend->getSceneAS()->getMeshDescriptorRecords().size(), mode == 2 ? 1u : 0u);
            scene.clear();
        }
        LayeredCutoutMaterial::uninstall();
    }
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

// ---- A checker cutout quad at two transformed instances beside an opaque sphere, traced
// by the scene walk and by Embree's own tracer (rtcIntersect1 over Embree instances,
// the cutout decided in an intersection filter) on the same 100,000 rays.

constexpr uint32_t kCheckerTexels = 8;
constexpr uint32_t kCheckerMiss = 0xFFFFFFFFu;

// The atlas texture's opacity at (u, v) as the bilinear repeat sampler reads it from an
// 8 × 8 checker of 0 and 1 (texel (0, 0) open): 1/2 exactly on the texel edges, so the
// surface is there where the nearest texel is solid.
double checkerOpacity(double u, double v)
{
    const double x = u * kCheckerTexels - 0.5, y = v * kCheckerTexels - 0.5;
    const double x0 = std::floor(x), y0 = std::floor(y), fx = x - x0, fy = y - y0;
    auto texel = [](double i, double j) {
        const auto wrap = [](double k) { return int64_t(k - kCheckerTexels * std::floor(k / kCheckerTexels)); };
        return double((wrap(i) + wrap(j)) & 1);
    };
    return texel(x0, y0) * (1 - fx) * (1 - fy) + texel(x0 + 1, y0) * fx * (1 - fy) +
           texel(x0, y0 + 1) * (1 - fx) * fy + texel(x0 + 1, y0 + 1) * fx * fy;
}

// The cutoff as the sample descriptor encodes it: 0.5 in twelve bits.
constexpr double kCheckerCutoff = 2048.0 / 4095.0;

// Embree's intersection context with a note of hits whose cutout decision lies within
// the device's texture filtering precision of the cutoff.
struct CheckerContext {
    RTCIntersectContext context;
    const float* quadTexCoords = nullptr;
    const uint32_t* quadIndices = nullptr;
    bool undecided = false;
};

void checkerFilter(const RTCFilterFunctionNArguments* args)
{
    auto* context = reinterpret_cast<CheckerContext*>(args->context);
    const uint32_t primitive = RTCHitN_primID(args->hit, args->N, 0);
    const double b1 = RTCHitN_u(args->hit, args->N, 0), b2 = RTCHitN_v(args->hit, args->N, 0);
    const uint32_t* tri = &context->quadIndices[primitive * 3];
    double uv[2];
    for (int k = 0; k < 2; ++k)
        uv[k] = context->quadTexCoords[tri[0] * 2 + k] * (1 - b1 - b2) + context->quadTexCoords[tri[1] * 2 + k] * b1 +
                context->quadTexCoords[tri[2] * 2 + k] * b2;
    const double opacity = checkerOpacity(uv[0], uv[1]);
    if (std::fabs(opacity - kCheckerCutoff) < 0.002)
        context->undecided = true;
    if (opacity < kCheckerCutoff)
        args->valid[0] = 0;
}

// Column-major object-to-world: rotation by `angle` about the unit axis, uniform scale,
// then the move.
matrix checkerTransform(const float axis[3], float angle, float scale, const float move[3])
{
    const float c = std::cos(angle), s = std::sin(angle), k = 1.0f - c;
    const float x = axis[0], y = axis[1], z = axis[2];
    const float r[9] = {c + x * x * k,     y * x * k + z * s, z * x * k - y * s,  // column 0
                        x * y * k - z * s, c + y * y * k,     z * y * k + x * s,  // column 1
                        x * z * k + y * s, y * z * k - x * s, c + z * z * k};     // column 2
    matrix m;
    for (int col = 0; col < 3; ++col)
        for (int row = 0; row < 3; ++row)
            m.m[col * 4 + row] = r[col * 3 + row] * scale;
    for (int row = 0; row < 3; ++row)
        m.m[12 + row] = move[row];
    m.m[3] = m.m[7] = m.m[11] = 0.0f;
    m.m[15] = 1.0f;
    return m;
}

// One mesh with its CPU copy, mesh structure and draw record.
struct CheckerSceneMesh {
    CheckerSceneMesh(std::vector<float> p, std::vector<float> uv, std::vector<uint32_t> idx, const Material* material,
                     MeshAccelerationStructureBacking& backing)
        : positions(std::move(p)), texCoords(std::move(uv)), indices(std::move(idx))
    {
        const uint32_t vertices = uint32_t(positions.size() / 3);
        mesh = new Mesh(MeshDesc{uint32_t(indices.size()), vertices, 0, false});
        std::memcpy(mesh->allocIndices(uint32_t(indices.size())), indices.data(), indices.size() * 4);
        std::memcpy(mesh->allocAttrib(Mesh::AttribPosition, 3), positions.data(), positions.size() * 4);
        std::memcpy(mesh->allocAttrib(Mesh::AttribTexCoord, 2), texCoords.data(), texCoords.size() * 4);
        uint32_t* wire = mesh->allocWireframeIndices(2);
        wire[0] = 0;
        wire[1] = 1;
        renderable.cullBackFaces = false;
        renderable.meshBuffer = MeshBuffer::create(mesh, material);
        subMesh.meshRenderable = &renderable;
        subMesh.material = const_cast<Material*>(material);
        subMesh.range.indexCount = uint32_t(indices.size());
        renderable.accelerationStructure =
            MeshAccelerationStructure::createSoftware(backing, mesh.get(), {&subMesh}, false);
    }
    std::vector<float> positions, texCoords;
    std::vector<uint32_t> indices;
    SmartReference<Mesh> mesh;
    MeshRenderable renderable;
    SubMeshRenderable subMesh;
};

// The sphere, then the quad twice: the quad's two instances share its mesh structure,
// each with a draw record and a transform of its own.
struct CheckerScene {
    CheckerScene(const Material* checker, const Material* opaque)
        : quad({-1, -1, 0, 1, -1, 0, -1, 1, 0, 1, 1, 0}, {0, 0, 1, 0, 0, 1, 1, 1}, {0, 1, 2, 2, 1, 3}, checker,
               backing),
          sphere(spherePositions(), std::vector<float>(sphereVertices() * 2, 0.0f), sphereIndices(), opaque, backing)
    {
        const float axisA[3] = {0.0f, 0.0f, 1.0f}, moveA[3] = {-1.5f, 0.5f, 1.0f};
        const float axisB[3] = {0.6f, 0.8f, 0.0f}, moveB[3] = {1.5f, -0.5f, 0.5f};
        const float axisS[3] = {1.0f, 0.0f, 0.0f}, moveS[3] = {0.0f, 0.0f, -2.5f};
        quadA = quad.renderable;
        quadA.transform = checkerTransform(axisA, 0.4f, 1.5f, moveA);
        quadB = quad.renderable;
        quadB.transform = checkerTransform(axisB, 0.9f, 1.2f, moveB);
        sphere.renderable.transform = checkerTransform(axisS, 0.3f, 2.0f, moveS);
        ready = quad.renderable.meshBuffer && sphere.renderable.meshBuffer && quad.renderable.accelerationStructure &&
                sphere.renderable.accelerationStructure && backing.commit(nullptr, false, false, 1ull << 40);
        backend = new TraceBackend();
        backend->setType(TraceBackend::Generic);
        backend->setMeshBacking(&backing);
        // Traced sub-meshes in instance order: the sphere's, then one a quad instance,
        // both quads on the checker's base descriptor.
        ready = ready && backend->buildSceneAS({&sphere.renderable, &quadA, &quadB}, {}) &&
                atlas.render({checker}) && backend->getSceneAS()->updateTransparency(&atlas, {-1, 0, 0}, -1);
    }
    ~CheckerScene() { backend->destroySceneAS(); }

    static constexpr uint32_t kRings = 48, kSegments = 96;
    static uint32_t sphereVertices() { return (kRings + 1) * kSegments; }
    static std::vector<float> spherePositions()
    {
        std::vector<float> p;
        for (uint32_t r = 0; r <= kRings; ++r)
            for (uint32_t s = 0; s < kSegments; ++s) {
                const float theta = float(M_PI) * float(r) / float(kRings);
                const float phi = 2.0f * float(M_PI) * float(s) / float(kSegments);
                p.insert(p.end(), {std::sin(theta) * std::cos(phi), std::cos(theta), std::sin(theta) * std::sin(phi)});
            }
        return p;
    }
    static std::vector<uint32_t> sphereIndices()
    {
        std::vector<uint32_t> idx;
        for (uint32_t r = 0; r < kRings; ++r)
            for (uint32_t s = 0; s < kSegments; ++s) {
                const uint32_t a = r * kSegments + s, b = r * kSegments + (s + 1) % kSegments;
                idx.insert(idx.end(), {a, a + kSegments, b, b, a + kSegments, b + kSegments});
            }
        return idx;
    }
    const MeshRenderable* instance(uint32_t i) const
    {
        return i == 0 ? &sphere.renderable : i == 1 ? &quadA : &quadB;
    }

    MeshAccelerationStructureBacking backing;
    CheckerSceneMesh quad, sphere;
    MeshRenderable quadA, quadB;
    SmartReference<TraceBackend> backend;
    TransparencyAtlas atlas;
    bool ready = false;
};

// Embree's answer for each ray: (instance, primitive, t) with 0xFFFFFFFF for a miss, and
// whether a cutout decision on the way was too close to call.
std::vector<uint32_t> checkerEmbreeHits(const CheckerScene& scene, const std::vector<float>& rays,
                                        std::vector<bool>& undecided)
{
    RTCDevice device = rtcNewDevice(nullptr);
    RTCScene sphere = testing::embreeTriangleScene(device, scene.sphere.positions, scene.sphere.indices);
    RTCScene quad = testing::embreeTriangleScene(device, scene.quad.positions, scene.quad.indices, checkerFilter);
    RTCScene top = rtcNewScene(device);
    for (uint32_t i = 0; i < 3; ++i) {
        RTCGeometry g = rtcNewGeometry(device, RTC_GEOMETRY_TYPE_INSTANCE);
        rtcSetGeometryInstancedScene(g, i == 0 ? sphere : quad);
        rtcSetGeometryTransform(g, 0, RTC_FORMAT_FLOAT4X4_COLUMN_MAJOR, scene.instance(i)->transform.m);
        rtcCommitGeometry(g);
        EXPECT_EQ(rtcAttachGeometry(top, g), i);
        rtcReleaseGeometry(g);
    }
    rtcCommitScene(top);
    std::vector<uint32_t> hits;
    undecided.assign(rays.size() / 8, false);
    for (size_t i = 0; i < rays.size(); i += 8) {
        CheckerContext context;
        rtcInitIntersectContext(&context.context);
        context.quadTexCoords = scene.quad.texCoords.data();
        context.quadIndices = scene.quad.indices.data();
        RTCRayHit rh = testing::embreeRayHit(&rays[i]);
        rtcIntersect1(top, &context.context, &rh);
        const bool hit = rh.hit.geomID != RTC_INVALID_GEOMETRY_ID;
        uint32_t t;
        std::memcpy(&t, &rh.ray.tfar, 4);
        hits.insert(hits.end(), {hit ? rh.hit.instID[0] : kCheckerMiss, hit ? rh.hit.primID : kCheckerMiss, t});
        undecided[i / 8] = context.undecided;
    }
    rtcReleaseScene(top);
    rtcReleaseScene(quad);
    rtcReleaseScene(sphere);
    rtcReleaseDevice(device);
    return hits;
}

// The scene in world space, one object a renderable.
void checkerDumpObj(const CheckerScene& scene)
{
    std::string obj;
    uint32_t base = 1;
    for (uint32_t i = 0; i < 3; ++i) {
        const CheckerSceneMesh& m = i == 0 ? scene.sphere : scene.quad;
        const float* t = scene.instance(i)->transform.m;
        obj += "o instance" + std::to_string(i) + "\n";
        std::vector<float> world(m.positions.size());
        for (size_t v = 0; v < m.positions.size(); v += 3)
            for (int a = 0; a < 3; ++a)
                world[v + a] = t[a] * m.positions[v] + t[4 + a] * m.positions[v + 1] + t[8 + a] * m.positions[v + 2] +
                               t[12 + a];
        obj += testing::objLines(world, m.indices, base);
        base += uint32_t(m.positions.size() / 3);
    }
    testing::dumpForReview("trace_instances.obj", obj.data(), obj.size());
}

// 100,000 rays from all around at the two checker quads and the sphere behind them: the
// same instance and triangle as Embree for at least 99.99 % of the rays, t within 1e-4
// (relative), the same misses. Rays whose cutout decision lies within the filtering
// precision of the cutoff (a band along the checker's edges) are not judged; they stay
// few.
TEST_F(TransparentTraceTest, InstancedCheckerCutoutMatchesAnIndependentTracer)
{
    testing::FakeMaterialTraits traits;
    const TraceMaterialTraits cutoutTraits = transparentTraits(1);
    SmartReference<Material> checker = traits.material(cutoutTraits), opaque = traits.material({});
    std::vector<uint8_t> texels(kCheckerTexels * kCheckerTexels);
    for (uint32_t y = 0; y < kCheckerTexels; ++y)
        for (uint32_t x = 0; x < kCheckerTexels; ++x)
            texels[y * kCheckerTexels + x] = (x + y) & 1 ? 255 : 0;
    std::unique_ptr<rux::Texture> map = cutoutMap(kCheckerTexels, kCheckerTexels, texels);
    AtlasCutoutMaterial::maps[{-1, -1}] = map.get();
    TransparencyAtlas::MaterialAccess access;
    AtlasCutoutMaterial::install(access);
    {
        CheckerScene scene(checker.get(), opaque.get());
        ASSERT_TRUE(scene.ready);
        ASSERT_EQ(scene.atlas.getTextureCount(), 1u);
        EXPECT_EQ(scene.atlas.getTexture(0).getDesc().width, kCheckerTexels);

        std::mt19937 rng(17);
        std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
        std::vector<float> rays;
        constexpr uint32_t kRays = 100000;
        for (uint32_t i = 0; i < kRays; ++i) {
            float o[3], d[3], len = 0.0f;
            for (int k = 0; k < 3; ++k) {
                o[k] = unit(rng) * 8.0f;
                d[k] = unit(rng) * 3.0f - o[k];
                len += d[k] * d[k];
            }
            len = std::sqrt(len);
            const float tmax = i % 11 == 0 ? 4.0f : 1e30f;
            rays.insert(rays.end(), {o[0], o[1], o[2], 0.0f, d[0] / len, d[1] / len, d[2] / len, tmax});
        }
        std::vector<bool> undecided;
        const std::vector<uint32_t> expected = checkerEmbreeHits(scene, rays, undecided);
        const std::vector<uint32_t> got = traceSceneRays(*scene.backend, rays);
        ASSERT_EQ(got.size(), size_t(kRays) * 4);

        uint32_t judged = 0, differentHit = 0, differentMiss = 0, tooFar = 0, onQuads = 0, throughQuads = 0;
        uint32_t hits[3] = {};
        for (uint32_t r = 0; r < kRays; ++r) {
            if (undecided[r])
                continue;
            ++judged;
            const uint32_t* e = &expected[r * 3];
            const uint32_t* g = &got[r * 4];
            float te, tg;
            std::memcpy(&te, &e[2], 4);
            std::memcpy(&tg, &g[2], 4);
            if ((e[0] == kCheckerMiss) != (g[0] == kCheckerMiss)) {
                ++differentMiss;
                continue;
            }
            if (e[0] == kCheckerMiss)
                continue;
            ++hits[std::min(e[0], 2u)];
            if (e[0] != g[0] || e[1] != g[1])
                ++differentHit;
            else if (std::fabs(te - tg) > 1e-4f * std::max(1.0f, te))
                ++tooFar;
        }
        // Rays that pass a quad's open texels: traced once more without the cutout they
        // would stop on the quad.
        for (uint32_t r = 0; r < kRays; ++r)
            if (!undecided[r] && expected[r * 3] != 1 && expected[r * 3] != 2) {
                const float* ray = &rays[size_t(r) * 8];
                for (uint32_t q = 1; q < 3; ++q) {
                    // The quad's plane in world space: its centre and normal.
                    const float* t = scene.instance(q)->transform.m;
                    const float n[3] = {t[1] * t[6] - t[2] * t[5], t[2] * t[4] - t[0] * t[6], t[0] * t[5] - t[1] * t[4]};
                    const float c[3] = {t[12], t[13], t[14]};
                    const float den = n[0] * ray[4] + n[1] * ray[5] + n[2] * ray[6];
                    if (std::fabs(den) < 1e-6f)
                        continue;
                    const float s = (n[0] * (c[0] - ray[0]) + n[1] * (c[1] - ray[1]) + n[2] * (c[2] - ray[2])) / den;
                    if (s <= 0.0f || s >= ray[7])
                        continue;
                    // Local coordinates of the crossing through the columns (scale²).
                    const float p[3] = {ray[0] + s * ray[4] - c[0], ray[1] + s * ray[5] - c[1],
                                        ray[2] + s * ray[6] - c[2]};
                    const float sx = t[0] * t[0] + t[1] * t[1] + t[2] * t[2];
                    const float lx = (p[0] * t[0] + p[1] * t[1] + p[2] * t[2]) / sx;
                    const float ly = (p[0] * t[4] + p[1] * t[5] + p[2] * t[6]) / sx;
                    if (std::fabs(lx) < 1.0f && std::fabs(ly) < 1.0f)
                        ++throughQuads;
                }
            }
        onQuads = hits[1] + hits[2];
        const uint32_t skipped = kRays - judged;
        std::printf("%u rays judged (%u too close to call): %u on the sphere, %u on the quads, %u through open "
                    "texels; %u other hits, %u other misses\n",
                    judged, skipped, hits[0], onQuads, throughQuads, differentHit, differentMiss);
        EXPECT_GT(hits[0], kRays / 20);
        EXPECT_GT(onQuads, kRays / 20);
        EXPECT_GT(throughQuads, kRays / 50);
        EXPECT_LT(skipped, kRays / 100);
        EXPECT_LE(differentHit + differentMiss, judged / 10000)
            << differentHit << " other hits, " << differentMiss << " other misses";
        EXPECT_EQ(tooFar, 0u);

        checkerDumpObj(scene);
        testing::dumpForReview("trace_instances_rays.bin", rays.data(), rays.size() * 4);
        std::vector<uint32_t> dumped;
        for (uint32_t r = 0; r < kRays; ++r)
            dumped.insert(dumped.end(), {got[r * 4 + 1], got[r * 4], got[r * 4 + 2]});
        testing::dumpForReview("trace_instances_hits.bin", dumped.data(), dumped.size() * 4);
    }
    AtlasCutoutMaterial::uninstall();
}

}  // namespace
}  // namespace qorv
