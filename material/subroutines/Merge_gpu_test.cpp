// The merge subroutine and the pass entries on the device, judged by their pixels
// through the pixel harness.
#include "core/FileSystem.h"
#include "image/texture/TextureTestSupport_test.h"
#include "material/Material.h"
#include "material/MaterialLayerCompositor.h"
#include "material/subroutines/Merge.h"
#include "material/subroutines/PixelHarness.h"
#include "material/subroutines/PixelHarnessTestSupport.h"
#include "material/subroutines/SubroutineTestSupport.h"
#include "render/RenderState.h"
#include "render/Binder.h"
#include "render/ShaderPermutation.h"
#include "rux/src/Buffer.h"
#include "rux/src/GpuTestSupport.h"
#include "rux/src/Mat.h"
#include "rux/src/Output.h"
#include "rux/src/Sampler.h"
#include "rux/src/Shader.h"
#include "rux/src/ShaderParam.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <cstring>
#include <fstream>

using namespace qorv;

namespace {

// A fixture albedo and an unlit diffusion, plugged into every pass as subroutine files
// written by the test: the albedo reads three floats from its record, the diffusion
// returns the diffuse colour as its light.
const char* const kUnlitFixture = R"(#include "data/shader/mat/matCommon.h"
#define MAT_HAS_ALBEDO 1
#define MAT_ALBEDO_WORDS 3
void matAlbedo(inout MaterialState m, uint rec) { m.albedo = matFloat3(rec); }
#define MAT_HAS_DIFFUSION 1
void matDiffusion(inout MaterialState m, uint rec) {}
void matDiffusionLight(inout MaterialState m, LightSample l) {}
void matDiffusionEnv(inout MaterialState m) { m.diffuseLight += m.diffuse; }
)";

class FixturePermutation : public ShaderPermutation {
public:
    explicit FixturePermutation(std::string path) : mPath(std::move(path)) {}
    void makeDesc(ShaderResourceDesc& desc) const override
    {
        ShaderResourceDesc::Subroutine entry;
        entry.name = mPath;
        desc.subroutines.push_back(entry);
    }
    uint64_t getHash() const override { return std::hash<std::string>()(mPath); }

private:
    std::string mPath;
};

class MergePixels : public qorv::testing::PixelHarnessTest {
protected:
    // The fixture as "<folder>/unlitFixture.sh"; returns its path without extension.
    std::string writeFixture()
    {
        const std::string base = mFolder.path() + "/unlitFixture";
        std::ofstream(base + ".sh") << kUnlitFixture;
        return base;
    }
};

// A visible layer holding only a merge.
std::string mergeLayer(const char* name)
{
    return std::string("@MaterialLayer\n@Meta\n    Name = ") + name +
           "\n    Visible = 1\n@End\n@LayerSub SRMerge = SRMerge\n@End\n@End\n";
}

SmartReference<Material> materialFrom(const std::string& text)
{
    SmartReference<Material> m = qorv::testing::materialFromText(text);
    EXPECT_TRUE(m);
    if (!m)
        return new Material();
    // Only the merge (and the compositor): the fixture supplies the slots.
    bool changed = false;
    m->setSubroutine(nullptr, 14, &changed, false);
    return m;
}

void putAlbedo(Binder& binder, const float rgb[3])
{
    std::memcpy(binder.reserve(12), rgb, 12);
    binder.pending = 12;
}

TEST_F(MergePixels, MergeOnlySphereCoversItsDiscFacingTheRightWay)
{
    SmartReference<Material> m = materialFrom("@Sub SRMerge = SRMerge\n@End\n");
    PixelHarnessResult r;
    std::string error;
    ASSERT_TRUE(PixelHarness::render(*m, PixelHarness::Options(), r, error)) << error;
    const uint32_t n = PixelHarness::kSize;
    ASSERT_EQ(r.prepassAlbedo.size, n);
    for (uint32_t y = 0; y < n; ++y)
        for (uint32_t x = 0; x < n; ++x) {
            const float d = PixelHarness::radiusAt(x, y);
            // The component-view prepass's second target holds the linear view depth,
            // which its shadow masks read: written on the disc only.
            if (d < 0.95f) {
                ASSERT_NE(r.prepassAlbedo.at(x, y, 0), 0.0f) << x << "," << y;
            } else if (d > 1.05f) {
                ASSERT_EQ(r.prepassAlbedo.at(x, y, 0), 0.0f) << x << "," << y;
            }
            // Nothing shades a merge-only material.
            ASSERT_EQ(r.light.at(x, y, 0), 0.0f);
        }
    // Orientation: the top of the image sees the sphere's +Y side, the right side +X.
    const uint32_t c = n / 2, off = uint32_t(PixelHarness::kRadius * 0.8f);
    EXPECT_GT(r.prepassNormal.at(c, c - off, 1), 0.85f);
    EXPECT_LT(r.prepassNormal.at(c, c + off, 1), 0.15f);
    EXPECT_GT(r.prepassNormal.at(c + off, c, 0), 0.85f);
    EXPECT_NEAR(r.prepassNormal.at(c, c, 2), 1.0f, 0.02f);
    EXPECT_TRUE(PixelHarness::writeJudgedImage(r.prepassNormal, "mat_merge_normals"));
}

TEST_F(MergePixels, TracedPrepassWritesTrianglesAndBarycentricsThroughEveryVertexPath)
{
    // The device has no barycentrics: the vertex ID gives the triangle and the corner,
    // whether the vertices come from the harness's raw buffers or from a mesh buffer drawn
    // by the renderers' renderable draw (which must then bind the pulled copy itself).
    using Vertices = PixelHarness::Options::Vertices;
    SmartReference<Material> m = materialFrom("@Sub SRMerge = SRMerge\n@End\n");
    ASSERT_TRUE(m->pullsVertices(1));
    // The harness's hemisphere has 48 x 96 quads, two triangles each.
    const float triangles = 48.0f * 96.0f * 2.0f;
    PixelHarnessResult pulled;
    for (Vertices vertices : {Vertices::Pulled, Vertices::Attributes}) {
        const char* name = vertices == Vertices::Pulled ? "pulled" : "attributes";
        PixelHarness::Options options;
        options.firstPass = 1;
        options.vertices = vertices;
        PixelHarnessResult r;
        std::string error;
        rux::test::ReportCapture reports;
        ASSERT_TRUE(PixelHarness::render(*m, options, r, error)) << name << ": " << error;
        EXPECT_FALSE(reports.contains("unbound")) << name << "\n" << reports.all();
        std::set<float> seen;
        for (uint32_t y = 0; y < PixelHarness::kSize; ++y)
            for (uint32_t x = 0; x < PixelHarness::kSize; ++x) {
                if (PixelHarness::radiusAt(x, y) > 0.95f)
                    continue;
                const float triangle = r.prepassAlbedo.at(x, y, 2), bary = r.prepassAlbedo.at(x, y, 3);
                ASSERT_EQ(triangle, std::floor(triangle)) << name << " " << x << "," << y;
                ASSERT_GE(triangle, 0.0f) << name;
                ASSERT_LT(triangle, triangles) << name;
                ASSERT_GE(bary, -1e-3f) << name;
                ASSERT_LE(bary, 1.0f + 1e-3f) << name;
                seen.insert(triangle);
                // Both paths draw the same triangles in the same order.
                if (vertices == Vertices::Attributes) {
                    ASSERT_EQ(triangle, pulled.prepassAlbedo.at(x, y, 2)) << x << "," << y;
                }
            }
        // Many triangles cover the disc, and neighbouring pixels differ.
        EXPECT_GT(seen.size(), 500u) << name;
        if (vertices == Vertices::Pulled)
            pulled = r;
    }
}

TEST_F(MergePixels, UnlitShowsItsAlbedo)
{
    SmartReference<Material> m = materialFrom("@Sub SRMerge = SRMerge\n@End\n");
    FixturePermutation fixture(writeFixture());
    const float albedo[3] = {0.25f, 0.5f, 0.75f};
    PixelHarness::Options options;
    options.permutation = &fixture;
    options.extraRecords = [&](Binder& b, uint32_t) { putAlbedo(b, albedo); };
    PixelHarnessResult r;
    std::string error;
    ASSERT_TRUE(PixelHarness::render(*m, options, r, error)) << error;
    EXPECT_TRUE(PixelHarness::writeJudgedImage(r.light, "mat_unlit"));
    for (uint32_t y = 0; y < PixelHarness::kSize; ++y)
        for (uint32_t x = 0; x < PixelHarness::kSize; ++x) {
            const float d = PixelHarness::radiusAt(x, y);
            for (uint32_t ch = 0; ch < 3; ++ch) {
                if (d < 0.95f) {
                    ASSERT_NEAR(r.light.at(x, y, ch), albedo[ch], 1e-5f) << x << "," << y;
                } else if (d > 1.05f) {
                    ASSERT_EQ(r.light.at(x, y, ch), 0.0f) << x << "," << y;
                }
            }
        }
}

TEST_F(MergePixels, TwoLayersBlendByTheCompositorWeight)
{
    // Mask layering without a mask: the top layer's weight is contrast + brightness term
    // = saturate(1 * 1 + (1 - 1) / 2 - 0.5) = 0.5. Records per layer: blend operators
    // (2 words), the mask block (3), then the fixture albedo (3).
    SmartReference<Material> m = materialFrom(
        "@Sub SRMerge = SRMerge\n@End\n"
        "@LayerCompositor Mask\n@LayerSettings\n@Settings\nMaskIndex = 4294967295\nChannel = 0\nUVChannel = 0\n"
        "Brightness = -0.5\nContrast = 1\n@SettingsEnd\n@LayerSettingsEnd\n@End\n" +
        mergeLayer("Top"));
    ASSERT_EQ(m->getVisibleLayerCount(), 2u);
    FixturePermutation fixture(writeFixture());
    const float base[3] = {0.5f, 0.5f, 0.5f}, top[3] = {0.5f, 1.0f, 0.25f};
    PixelHarness::Options options;
    options.permutation = &fixture;
    options.extraRecords = [&](Binder& b, uint32_t layer) { putAlbedo(b, layer == 0 ? base : top); };
    PixelHarnessResult r;
    std::string error;
    ASSERT_TRUE(PixelHarness::render(*m, options, r, error)) << error;
    EXPECT_TRUE(PixelHarness::writeJudgedImage(r.light, "mat_two_layers"));
    const uint32_t c = PixelHarness::kSize / 2;
    for (uint32_t ch = 0; ch < 3; ++ch)
        EXPECT_NEAR(r.light.at(c, c, ch), 0.5f * (base[ch] + top[ch]), 1e-4f) << ch;
}

TEST_F(MergePixels, ComponentViewReadsTheMergeSettings)
{
    // Position mode over the sphere's bounds: the colour is the position mapped from the
    // bounds' minimum (vector A) to their maximum (vector B), so the merge's vectors and
    // matrices must reach the shader whole.
    SmartReference<Material> m = materialFrom("@Sub SRMerge = SRMerge\n@End\n");
    PixelHarness::Options options;
    options.secondPass = 9;
    options.setup = [](SceneRenderOptions& o, RenderState& s) {
        o.componentViewMode = 9;
        s.sceneBounds = AxisBounds(vec3(-1, -1, -1), vec3(1, 1, 1));
    };
    PixelHarnessResult r;
    std::string error;
    ASSERT_TRUE(PixelHarness::render(*m, options, r, error)) << error;
    EXPECT_TRUE(PixelHarness::writeJudgedImage(r.light, "mat_component_position"));
    const uint32_t c = PixelHarness::kSize / 2, off = uint32_t(PixelHarness::kRadius * 0.6f);
    // The centre sees (0, 0, 1); above it y = 0.6, right of it x = 0.6.
    EXPECT_NEAR(r.light.at(c, c, 0), 0.5f, 0.02f);
    EXPECT_NEAR(r.light.at(c, c, 1), 0.5f, 0.02f);
    EXPECT_NEAR(r.light.at(c, c, 2), 1.0f, 0.02f);
    EXPECT_NEAR(r.light.at(c, c - off, 1), 0.8f, 0.03f);
    EXPECT_NEAR(r.light.at(c + off, c, 0), 0.8f, 0.03f);
}

// Runs a compute pass of the material with the common bindings; `binds` adds the pass's own.
struct ComputeRun {
    rux::SamplerDesc samplerDesc;
    rux::Sampler sampler;
    rux::Buffer params;
    bool prepare()
    {
        const uint32_t zeros[4] = {};
        rux::BufferDesc d;
        d.type = rux::BUFFER_SHADER_RAW;
        d.data = zeros;
        d.size = sizeof(zeros);
        return sampler.create(samplerDesc) && params.create(d);
    }
    void bind()
    {
        using namespace rux::literals;
        rux::Render::setParamBuf("bMaterialParams"_sp, &params);
        rux::Render::setParam1i("uMaterialRecord"_sp, 0);
        rux::Render::setParamSamp("sMaterialSampler"_sp, &sampler);
        rux::Render::setParamSamp("sMaterialClampSampler"_sp, &sampler);
    }
};

// Both first-surface passes of the path tracer shade hits the renderer found (its
// queued camera-ray hits, or one a pixel where its raster prepass saw a surface), so
// what they write is the renderer's tests'; here: a merged material builds both.
TEST_F(MergePixels, TheTracedFirstSurfacePassesBuildForAMergedMaterial)
{
    SmartReference<Material> m = materialFrom("@Sub SRMerge = SRMerge\n@End\n");
    m->build();
    for (uint32_t pass : {11u, 12u}) {
        rux::Shader* shader = m->getShader(pass, nullptr);
        EXPECT_TRUE(shader && shader->valid(false)) << "pass " << pass;
    }
}

TEST_F(MergePixels, DeformWithoutDisplacementGivesTheVerticesBack)
{
    using namespace rux::literals;
    SmartReference<Material> m = materialFrom("@Sub SRMerge = SRMerge\n@End\n");
    m->build();
    rux::Shader* shader = m->getShader(18, nullptr);
    ASSERT_TRUE(shader && shader->valid(false));
    ComputeRun run;
    ASSERT_TRUE(run.prepare());
    // Three bind-pose vertices (positions, packed frames with normal +z, unpacked
    // coordinates, colours): without displacement the positions come back unchanged.
    const std::vector<float> positions = {0.0f, 2.0f, -3.0f, 1.0f, 2.0f, -3.0f, 2.0f, 2.0f, -3.0f};
    const uint32_t up = 511u | 511u << 10 | 1022u << 20;
    const std::vector<uint32_t> frames = {0, up, 0, up, 0, up};
    const std::vector<float> texCoords = {0.5f, 0.25f, 0.5f, 0.25f, 0.5f, 0.25f};
    const std::vector<float> colors(12, 1.0f);
    auto makeInput = [](const void* data, uint32_t size, rux::Buffer& buffer) {
        rux::BufferDesc d;
        d.type = rux::BUFFER_SHADER;
        d.shaderStride = 4;
        d.data = data;
        d.size = size;
        return buffer.create(d);
    };
    rux::Buffer inPositions, inFrames, inTexCoords, inColors;
    ASSERT_TRUE(makeInput(positions.data(), 36, inPositions));
    ASSERT_TRUE(makeInput(frames.data(), 24, inFrames));
    ASSERT_TRUE(makeInput(texCoords.data(), 24, inTexCoords));
    ASSERT_TRUE(makeInput(colors.data(), 48, inColors));
    const std::vector<float> vertices = positions;
    std::vector<float> zeros(vertices.size(), 0.0f);
    rux::BufferDesc od;
    od.type = rux::BUFFER_LOAD_STORE;
    od.shaderStride = 4;
    od.data = zeros.data();
    od.size = zeros.size() * 4;
    rux::Buffer result;
    ASSERT_TRUE(result.create(od));
    rux::OutputDesc outputDesc;
    outputDesc.loadStoreAttachments[0].buffer = &result;
    rux::Output output;
    ASSERT_TRUE(output.create(outputDesc));
    rux::Render::setOutput(&output);
    rux::Render::setShader(shader);
    // A moved model: displacement works in world space and the vertices return.
    matrix model;
    model.translate(5, 0, 0);
    rux::Mat::setMode(rux::Mat::MODEL);
    rux::Mat::push();
    rux::Mat::load(model.m);
    SceneRenderOptions options;
    RenderState state(options);
    m->bindUniforms(18, &state, 0);
    rux::Mat::pop();
    run.bind();
    const float unpacked[2] = {std::nanf(""), std::nanf("")};
    rux::Render::setParamBuf("vertexIndicesIN"_sp, &inPositions);
    rux::Render::setParam1i("uUseVertexIndices"_sp, 0);
    rux::Render::setParam1i("uNumPositions"_sp, 3);
    rux::Render::setParam1i("uTotalVertices"_sp, 3);
    rux::Render::setParamBuf("bufferPositionsIN"_sp, &inPositions);
    rux::Render::setParamBuf("bufferTangentsNormalsIN"_sp, &inFrames);
    rux::Render::setParamBuf("bufferTexCoords0IN"_sp, &inTexCoords);
    rux::Render::setParamBuf("bufferTexCoords1IN"_sp, &inTexCoords);
    rux::Render::setParam2f("uTexCoord0Offsets"_sp, unpacked);
    rux::Render::setParam2f("uTexCoord1Offsets"_sp, unpacked);
    rux::Render::setParam2f("uMeshTexCoordOffsets"_sp, unpacked);
    rux::Render::setParamBuf("bufferColorIN"_sp, &inColors);
    rux::Render::dispatch(1, 1, 1);
    const auto* out = static_cast<const float*>(result.map(rux::BUFFER_MAP_READ));
    ASSERT_NE(out, nullptr);
    for (size_t i = 0; i < vertices.size(); ++i)
        EXPECT_NEAR(out[i], vertices[i], 1e-5f) << i;
    result.unmap();
    rux::Render::setOutput(nullptr);
}

TEST_F(MergePixels, EveryPassOfAMergeOnlyMaterialCompiles)
{
    // Three height-blended layers (the shader manifest compiles every pass with one).
    for (const std::string& text :
         {"@Sub SRMerge = SRMerge\n@End\n@LayerCompositor Height\n@End\n" + mergeLayer("A") + mergeLayer("B")}) {
        SmartReference<Material> m = materialFrom(text);
        m->build();
        DefineShaderPermutation layerCompute;
        layerCompute.add("LAYER_COMPUTE");
        for (MaterialPass pass = 0; pass < 24; ++pass) {
            rux::test::ReportCapture reports;
            rux::Shader* shader = m->getShader(pass, nullptr);
            if (pass == 22) {
                EXPECT_EQ(shader, nullptr);
                continue;
            }
            ASSERT_NE(shader, nullptr) << "pass " << pass;
            EXPECT_TRUE(shader->valid(false)) << "pass " << pass << "\n" << reports.all();
        }
        // Paint as a compute stage over a layer's texels.
        rux::test::ReportCapture reports;
        rux::Shader* paint = m->getShader(19, &layerCompute);
        ASSERT_NE(paint, nullptr);
        EXPECT_TRUE(paint->valid(false)) << reports.all();
    }
}

TEST_F(MergePixels, GGXTablesBindWhenTheyLoadAndNothingWhenTheyDoNot)
{
    SceneRenderOptions options;
    options.componentViewMode = 13;
    RenderState state(options);
    auto tables = [&] {
        SmartReference<Material> m = materialFrom("@Sub SRMerge = SRMerge\n@End\n");
        const MaterialParams p = static_cast<SRMerge*>(m->getSubroutine(15))->collectUniforms(9, &state);
        int found = 0;
        for (const MaterialParam& param : p)
            if (param.kind == MaterialParam::Texture && param.name.rfind("tGGXLTC", 0) == 0) {
                EXPECT_NE(param.texture, nullptr);
                ++found;
            }
        return found;
    };
    EXPECT_EQ(tables(), 2);
    const std::string folder = SRMerge::sLTCFolder;
    {
        rux::test::ReportCapture reports;
        SRMerge::sLTCFolder = mFolder.path() + "/missing/";
        EXPECT_EQ(tables(), 0);
        SRMerge::sLTCFolder = folder;
    }
}

TEST_F(MergePixels, LightPassesFindEveryFrameInputBound)
{
    // The lit passes declare the frame's occlusion, reflection and shadow textures and the
    // light list even with no lights: the harness binds neutral ones, so nothing is drawn
    // from the device's dummy descriptors.
    const char* const shaded = "@Sub SRAlbedo = SRAlbedoMap\n    Color = 0.5 0.5 0.5\n@End\n"
                               "@Sub SRDiffusion = SRDiffusionLambertian\n@End\n"
                               "@Sub SRReflection = SRReflectionGGX\n@End\n"
                               "@Sub SRTexture = SRTextureUv\n@End\n@Sub SRMerge = SRMerge\n@End\n";
    const struct {
        const char* name;
        MaterialPass secondPass;
        int32_t componentViewMode;
    } cases[] = {{"light", 5, 0}, {"component view, lit", 9, 0}, {"component view, position", 9, 9}};
    for (const auto& c : cases) {
        SmartReference<Material> m(new Material());
        ASSERT_TRUE(m->fromString(shaded));
        PixelHarness::Options options;
        options.secondPass = c.secondPass;
        options.setup = [&](SceneRenderOptions& o, RenderState&) { o.componentViewMode = c.componentViewMode; };
        PixelHarnessResult r;
        std::string error;
        rux::test::ReportCapture reports;
        ASSERT_TRUE(PixelHarness::render(*m, options, r, error)) << c.name << ": " << error;
        EXPECT_FALSE(reports.contains("unbound")) << c.name << "\n" << reports.all();
        // Nothing occluded or shadowed: the lit disc is not black.
        const uint32_t centre = PixelHarness::kSize / 2;
        EXPECT_GT(r.light.at(centre, centre, 0) + r.light.at(centre, centre, 1), 0.05f) << c.name;
    }
}

// Furnace tests: under a sky of radiance 1 with no lights, an energy-conserving surface
// never returns more than it receives. They need the shading classes' own code: until
// a slot's class builds entries of its own they skip.
bool classesBuilt(Material& m, std::initializer_list<uint32_t> slots)
{
    for (uint32_t slot : slots) {
        MaterialSubroutine* sub = m.getSubroutine(slot);
        ShaderResourceDesc desc;
        if (sub)
            sub->build(5, desc);
        if (!sub || desc.subroutines.empty())
            return false;
    }
    return true;
}

TEST_F(MergePixels, FurnaceLambert)
{
    SmartReference<Material> m(new Material());
    ASSERT_TRUE(m->fromString("@Sub SRAlbedo = SRAlbedoMap\n    Color = 0.5 0.5 0.5\n@End\n"
                              "@Sub SRDiffusion = SRDiffusionLambertian\n@End\n"
                              "@Sub SRTexture = SRTextureUv\n@End\n@Sub SRMerge = SRMerge\n@End\n"));
    if (!classesBuilt(*m, {2, 3}))
        GTEST_SKIP() << "albedo and diffusion classes not built yet";
    PixelHarnessResult r;
    std::string error;
    ASSERT_TRUE(PixelHarness::render(*m, PixelHarness::Options(), r, error)) << error;
    EXPECT_TRUE(PixelHarness::writeJudgedImage(r.light, "mat_furnace_lambert"));
    for (uint32_t y = 0; y < PixelHarness::kSize; ++y)
        for (uint32_t x = 0; x < PixelHarness::kSize; ++x)
            if (PixelHarness::radiusAt(x, y) < 0.95f) {
                for (uint32_t ch = 0; ch < 3; ++ch)
                    ASSERT_NEAR(r.light.at(x, y, ch), 0.5f, 0.01f) << x << "," << y;
            }
}

TEST_F(MergePixels, FurnaceGGX)
{
    SmartReference<Material> m(new Material());
    // White without an albedo slot: the surface state's default albedo.
    ASSERT_TRUE(m->fromString("@Sub SRReflection = SRReflectionGGX\n@End\n"
                              "@Sub SRMicrosurface = SRMicrosurfaceRoughnessMap\n    Roughness = 0.5\n@End\n"
                              "@Sub SRReflectivity = SRReflectivityMetalnessMap\n    Metalness = 1\n@End\n"
                              "@Sub SRTexture = SRTextureUv\n@End\n@Sub SRMerge = SRMerge\n@End\n"));
    if (!classesBuilt(*m, {5, 6, 7}))
        GTEST_SKIP() << "reflection, microsurface and reflectivity classes not built yet";
    PixelHarnessResult r;
    std::string error;
    ASSERT_TRUE(PixelHarness::render(*m, PixelHarness::Options(), r, error)) << error;
    EXPECT_TRUE(PixelHarness::writeJudgedImage(r.light, "mat_furnace_ggx"));
    for (uint32_t y = 0; y < PixelHarness::kSize; ++y)
        for (uint32_t x = 0; x < PixelHarness::kSize; ++x)
            for (uint32_t ch = 0; ch < 3; ++ch) {
                const float v = r.light.at(x, y, ch);
                ASSERT_LE(v, 1.005f) << x << "," << y;
                if (PixelHarness::radiusAt(x, y) < 0.7f) {
                    ASSERT_GE(v, 0.8f) << x << "," << y;
                    ASSERT_LE(v, 1.0f) << x << "," << y;
                }
            }
}

TEST(PixelHarness, JudgedImageNamesStayInTheirFolder)
{
    PixelHarnessImage image;
    image.size = 1;
    image.rgba = {1, 1, 1, 1};
    // Without the variable nothing is written and nothing fails.
    unsetenv("LANTRIX_TEST_IMAGES");
    EXPECT_TRUE(PixelHarness::writeJudgedImage(image, "anything"));
    qorv::testing::StreamTestFolder folder;
    setenv("LANTRIX_TEST_IMAGES", folder.path().c_str(), 1);
    for (const char* bad : {"../escape", "a/b", ".hidden", "", "sp ace"})
        EXPECT_FALSE(PixelHarness::writeJudgedImage(image, bad)) << bad;
    EXPECT_TRUE(PixelHarness::writeJudgedImage(image, "mat_ok-1"));
    EXPECT_TRUE(FileSystem::fileExists((folder.path() + "/mat_ok-1.exr").c_str()));
    unsetenv("LANTRIX_TEST_IMAGES");
}

}  // namespace
