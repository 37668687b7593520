// The slot shaders read the records the classes write: a compute program made by the
// test includes the texture slot's files (and the normal-map or parallax file), runs the
// slot functions on a few coordinates and writes the mapping and normal back, which are
// compared with the same arithmetic done on the CPU from the packed record values.

#include "core/FileSystem.h"
#include "image/texture/TextureTestSupport_test.h"
#include "material/subroutines/DisplacementTestSupport.h"
#include "material/subroutines/SRTexture.h"
#include "rux/src/Buffer.h"
#include "rux/src/Output.h"
#include "rux/src/Render.h"
#include "rux/src/ShaderParam.h"
#include "rux/src/PixelFormat.h"
#include "image/Image.h"
#include "image/texture/TextureResource.h"
#include "image/texture/TextureResourceSet.h"
#include "material/subroutines/PixelHarness.h"
#include "material/subroutines/SRDisplacement.h"
#include "material/subroutines/SRSurface.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

using namespace qorv;
using namespace qorv::testing;
using namespace rux::literals;

namespace {

// A 4 x 4 grid of coordinates. The count must not exceed 64, the threads of the single group that
// run() dispatches; threads past it return without writing.
constexpr uint32_t kPoints = 16;
// Must equal kProbeWords in both shader sources: the tests index the result as kWords * point +
// word, so a different stride would compare values of the wrong point. The layered probe keeps the
// stride but fills four words per layer.
constexpr uint32_t kWords = 8;  // per point: uv, triplanar weights, normal

// Thread i takes the centre of cell (i % 4, i / 4): i = 6 gives (2, 1) x 0.25 + 0.125 = (0.625,
// 0.375). The second coordinate set is the same pair swapped, so reading the wrong set shows at
// every point off the diagonal. A PROBE_ define adds a further slot, whose record starts
// MAT_TEXTURE_WORDS after the texture's. Results are stored as raw float bits.
const char* const kProbeSource = R"HLSL(
#include "data/shader/mat/matCommon.h"
#include "data/shader/mat/texture/texture.sh"
#ifdef MATERIAL_TEXTURE_MODE_TRIPLANAR
#include "data/shader/mat/texture/triplanar.sh"
#include "data/shader/mat/texture/triplanarInitBaseMesh.sh"
#endif
#ifdef PROBE_SURFACE
#include "data/shader/mat/surface/normalMap.frag"
#endif
#ifdef PROBE_PARALLAX
#include "data/shader/mat/displacement/parallaxMap.frag"
#endif

USE_INTERLOCKED_BUFFER(uOutput, 0);
static const uint kProbeWords = 8u;
uint uCount;
float4 uNormal;
float4 uView;

COMPUTE(64, 1, 1)
{
    uint i = DISPATCH_THREAD_ID.x;
    if (i >= uCount)
        return;
    float2 a = float2(float(i % 4u), float(i / 4u)) * 0.25 + 0.125;
    MaterialState m;
    m.position = float3(a, 0.0);
    m.vertexNormal = uNormal.xyz;
    m.tangent = float3(1.0, 0.0, 0.0);
    m.bitangent = float3(0.0, 1.0, 0.0);
    m.view = uView.xyz;
    m.texCoord = float4(a, a.yx);
    m.vertexColor = float4(1.0, 1.0, 1.0, 1.0);
    m.objectPosition = float3(a - 0.5, 0.25);
    m.objectNormal = uNormal.xyz;
    m.screenPosition = float2(0.0, 0.0);
    m.frontFacing = true;
    m.layer = 0u;
    matStateDefaults(m);
    matTexture(m, uMaterialRecord);
#ifdef PROBE_PARALLAX
    matDisplacementPixel(m, uMaterialRecord + MAT_TEXTURE_WORDS);
#endif
#ifdef PROBE_SURFACE
    matSurface(m, uMaterialRecord + MAT_TEXTURE_WORDS);
#endif
    uint o = kProbeWords * i;
    interlockedStore(uOutput, o + 0u, asuint(m.uv.x));
    interlockedStore(uOutput, o + 1u, asuint(m.uv.y));
    interlockedStore(uOutput, o + 2u, asuint(m.triplanarWeights.x));
    interlockedStore(uOutput, o + 3u, asuint(m.triplanarWeights.y));
    interlockedStore(uOutput, o + 4u, asuint(m.triplanarWeights.z));
    interlockedStore(uOutput, o + 5u, asuint(m.normal.x));
    interlockedStore(uOutput, o + 6u, asuint(m.normal.y));
    interlockedStore(uOutput, o + 7u, asuint(m.normal.z));
}
)HLSL";

// Compiles a probe, runs it over a packed record and hands the output back as floats. The tests
// supply the record, the defines and the arithmetic to compare with.
class SlotShaderGpuTest : public TextureProjectTest {
protected:
    // The render state is cleared before the base fixture's own teardown runs. This also covers a
    // test that ended early on a failed ASSERT.
    void TearDown() override
    {
        rux::Render::setShader(nullptr);
        rux::Render::setOutput(nullptr);
        TextureProjectTest::TearDown();
    }

    // Runs the probe on a record; kWords floats per point.
    std::vector<float> run(const std::vector<uint8_t>& record, const ShaderResourceDesc& desc, const float normal[4],
                           const float view[4] = nullptr, const char* source = kProbeSource,
                           const std::vector<uint8_t>& displacement = {})
    {
        const std::string path = mFolder.path() + "/uvprobe.comp";
        {
            // The inner scope closes the stream, which flushes the source to disk before the
            // shader is created from the path. A later call overwrites the same file.
            std::ofstream file(path);
            file << source;
        }
        SmartReference<ShaderResource> shader = ShaderResource::create(path.c_str(), desc);
        EXPECT_TRUE(shader && shader->finalize());
        // The EXPECT above does not stop the function. The empty result makes the caller's ASSERT
        // on the size end the test.
        if (!shader)
            return {};

        // The copy is padded with zeros to at least 16 bytes, so the 12-byte UV record becomes
        // four words; longer records keep their size.
        std::vector<uint8_t> params(record);
        params.resize(std::max<size_t>(params.size(), 16), 0);
        rux::BufferDesc p;
        p.size = params.size();
        p.type = rux::BUFFER_SHADER_RAW;
        p.data = params.data();
        rux::Buffer paramBuffer;
        EXPECT_TRUE(paramBuffer.create(p));

        // Starting from zeros gives a defined value to words that no thread writes, such as those
        // beyond the last layer in the layered probe.
        std::vector<uint32_t> zeros(kWords * kPoints, 0);
        rux::BufferDesc b;
        b.size = zeros.size() * 4;
        b.type = rux::BUFFER_LOAD_STORE_RAW;
        b.data = zeros.data();
        rux::Buffer words;
        EXPECT_TRUE(words.create(b));
        rux::OutputDesc od;
        od.loadStoreAttachments[0].buffer = &words;
        rux::Output output;
        EXPECT_TRUE(output.create(od));
        rux::Render::setOutput(&output);
        rux::Render::setShader(&shader->getShader());
        rux::Render::setParamBuf("bMaterialParams"_sp, &paramBuffer);
        // Declared outside the condition so that it lives until after the dispatch. With the
        // default empty argument no second buffer is bound; the layered test is the one that
        // passes displacement data.
        rux::Buffer displacementBuffer;
        if (!displacement.empty()) {
            rux::BufferDesc d;
            d.size = displacement.size();
            d.type = rux::BUFFER_SHADER_RAW;
            d.data = displacement.data();
            EXPECT_TRUE(displacementBuffer.create(d));
            rux::Render::setParamBuf("bDisplacementParams"_sp, &displacementBuffer);
        }
        // The record begins at word 0 of the buffer; the probes add their slot and layer offsets
        // to this value.
        rux::Render::setParam1i("uMaterialRecord"_sp, 0);
        rux::Render::setParam1i("uCount"_sp, int32_t(kPoints));
        rux::Render::setParam4f("uNormal"_sp, normal);
        // Straight along +z, a view with no sideways slope that could shift the mapping.
        const float straight[4] = {0, 0, 1, 0};
        rux::Render::setParam4f("uView"_sp, view ? view : straight);
        // With an identity matrix a decoded object-space normal comes back unrotated, so the
        // expected value can be written down directly.
        const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        rux::Render::setParam44f("uSurfaceNormalSpace"_sp, identity);
        // One group of 64 threads covers the 16 points as well as the two layers of the layered
        // probe.
        rux::Render::dispatch(1, 1, 1);
        std::vector<float> out(zeros.size());
        // The shader stored asuint of each float, so the same bits are read back as floats with no
        // conversion.
        const auto* mapped = static_cast<const float*>(words.map(rux::BUFFER_MAP_READ));
        EXPECT_NE(mapped, nullptr);
        // After a failed map the result stays at full size and all zeros; the EXPECT above has
        // already recorded the failure.
        if (mapped)
            std::memcpy(out.data(), mapped, out.size() * 4);
        words.unmap();
        // The output and its buffer are locals, so the output is unbound before they go out of
        // scope.
        rux::Render::setOutput(nullptr);
        return out;
    }
};

// Packs each set of fields, runs the shader on the record and repeats the transform on the CPU.
// The CPU side starts from the unpacked record, not from the fields, so the loss from half
// precision is on both sides and the tolerance has to cover the arithmetic alone.
TEST_F(SlotShaderGpuTest, UvTransformMatchesTheRecord)
{
    struct Case {
        const char* fields;
        bool paintOrder;
    };
    const Case cases[] = {
        {"", false},
        {"    UV = 1\n    Texture Tiling = 2\n    Tile U = 3\n    Offset U = 0.25\n    Offset V = -0.5\n", false},
        {"    Texture Tiling = 1.5\n    Tile V = 2\n    Rotation = 30\n    Offset U = 0.1\n", false},
        {"    Texture Tiling = 1.5\n    Tile V = 2\n    Rotation = -60\n    Offset V = 0.3\n", true},
    };
    for (const Case& c : cases) {
        SmartReference<Material> m = materialFromText(std::string("@Sub SRTexture = SRTextureUv\n") + c.fields + "@End\n");
        RenderState state(SceneRenderOptions{});
        const Record r = bindRecord(m->getSubroutine(SlotTexture), MaterialRenderer::Raster, state);
        // Three words: tiling, offset, then the cosine and sine of the rotation.
        ASSERT_EQ(r.bytes.size(), 12u);
        ShaderResourceDesc desc;
        desc.defines.emplace_back("MATERIAL_TEXTURE_MODE_UV");
        // The define changes the order of the steps. With it the shader turns about the centre
        // (0.5, 0.5), then tiles and shifts; without it, it tiles and shifts first, then turns
        // about the origin.
        if (c.paintOrder)
            desc.defines.emplace_back("TRANSFORMUV_ORDER_PAINT");
        const float normal[4] = {0, 0, 1, 0};
        const std::vector<float> out = run(r.bytes, desc, normal);
        ASSERT_EQ(out.size(), kWords * kPoints);

        // The transform from the packed halves, as the shader must read them.
        const uint32_t w0 = r.word(0), w1 = r.word(4), w2 = r.word(8);
        // Bit 31 of the word is the flag for the second coordinate set and sits where the sign of
        // the upper half would be, so it is masked off before decoding: 0xC600 becomes 0x4600,
        // which is 6. The lower half holds the V tiling and needs no mask.
        const float tu = halfValue(uint16_t((w0 >> 16) & 0x7fff)), tv = halfValue(uint16_t(w0 & 0xffff));
        const float ou = halfValue(uint16_t(w1 >> 16)), ov = halfValue(uint16_t(w1 & 0xffff));
        const float cs = halfValue(uint16_t(w2 >> 16)), sn = halfValue(uint16_t(w2 & 0xffff));
        const bool second = (w0 >> 31) != 0;
        for (uint32_t i = 0; i < kPoints; ++i) {
            const float ax = float(i % 4) * 0.25f + 0.125f, ay = float(i / 4) * 0.25f + 0.125f;
            // The probe's second set is the first one swapped, so the flag amounts to exchanging u
            // and v.
            float u = second ? ay : ax, v = second ? ax : ay;
            float x, y;
            if (c.paintOrder) {
                const float px = u - 0.5f, py = v - 0.5f;
                x = (px * cs - py * sn + 0.5f) * tu + ou;
                y = (px * sn + py * cs + 0.5f) * tv + ov;
            } else {
                // In the second case, point 1 has u = 0.125 and v = 0.375 after the swap. Then x =
                // 0.125 x 6 + 0.25 = 1 and y = 0.375 x 2 - 0.5 = 0.25, with no rotation to apply.
                const float px = u * tu + ou, py = v * tv + ov;
                x = px * cs - py * sn;
                y = px * sn + py * cs;
            }
            EXPECT_NEAR(out[kWords * i + 0], x, 1e-4f) << c.fields << " point " << i;
            EXPECT_NEAR(out[kWords * i + 1], y, 1e-4f) << c.fields << " point " << i;
            EXPECT_EQ(out[kWords * i + 2] + out[kWords * i + 3] + out[kWords * i + 4], 0.0f);  // no triplanar
        }
    }
}

// Checks properties of the weights rather than exact values: they sum to 1, and the axis the
// normal leans to most outweighs the other two. A tie counts as a failure.
TEST_F(SlotShaderGpuTest, TriplanarWeightsFollowTheNormalInProjectorSpace)
{
    SmartReference<Material> m = materialFromText("@Sub SRTexture = SRTextureTriplanar\n    Edge Fade = 0.5\n@End\n");
    m->finalizeSubroutines();
    auto* d = static_cast<SRTextureTriplanarData*>(m->getSubroutine(SlotTexture)->getLayerData(0));
    RenderState state(SceneRenderOptions{});
    std::vector<uint8_t> record(SRTextureTriplanar::kRecordBytes);
    // Packed straight into a buffer of the class's own record size, without a binder, so the
    // record starts at word 0 where the probe reads it.
    SRTextureTriplanar::packRecord(*d, &state, matrix(), record.data());
    ShaderResourceDesc desc;
    desc.defines.emplace_back("MATERIAL_TEXTURE_MODE_TRIPLANAR");

    struct Case {
        float normal[4];
        int dominant;
    };
    // The second normal points down its axis, so a weight taken from the signed component would
    // fail. The third has small parts on the other two axes and is not of unit length.
    for (const Case& c : {Case{{0, 0, 1, 0}, 2}, Case{{0, -1, 0, 0}, 1}, Case{{0.9f, 0.1f, 0.1f, 0}, 0}}) {
        const std::vector<float> out = run(record, desc, c.normal);
        ASSERT_EQ(out.size(), kWords * kPoints);
        for (uint32_t i = 0; i < kPoints; ++i) {
            const float* w = &out[kWords * i + 2];
            EXPECT_NEAR(w[0] + w[1] + w[2], 1.0f, 1e-4f) << i;
            for (int axis = 0; axis < 3; ++axis)
                if (axis != c.dominant) {
                    EXPECT_LT(w[axis], w[c.dominant]) << "normal axis " << c.dominant << " point " << i;
                }
        }
    }
}

// A 4x4 opaque texture of one colour as a texture set.
SmartReference<TextureResourceSet> solidSet(uint8_t r, uint8_t g, uint8_t b)
{
    // One colour everywhere makes the sampled value independent of the coordinates and of
    // filtering, so the expected results follow from the texel alone.
    SmartReference<TextureResource> texture = texelTexture(4, 4, 0, [&](uint32_t, uint32_t) { return TexelRGB{r, g, b}; });
    EXPECT_TRUE(texture);
    return TextureResourceSet::create(texture);
}

// The vector must not have zero length. The normals passed here each have at least one component
// of magnitude 1.
vec3 normalised(float x, float y, float z)
{
    const float len = std::sqrt(x * x + y * y + z * z);
    return vec3(x / len, y / len, z / len);
}

// The texture record followed by the slot's record, as the probe reads them.
std::vector<uint8_t> records(MaterialSubroutine* texture, MaterialSubroutine* slot, MaterialRenderer kind,
                             const RenderState& state)
{
    Binder binder;
    SceneRenderer renderer(kind);
    // The order matters: the single-layer probe reads the texture record at word 0 and the other
    // slot's record right behind it. The first record is committed before the second is bound.
    texture->bindParams(&renderer, binder, &state, 0, texture->getLayerData(0));
    binder.commit();
    slot->bindParams(&renderer, binder, &state, 0, slot->getLayerData(0));
    binder.commit();
    // Returns a copy of the used bytes, which therefore outlives the local binder.
    return std::vector<uint8_t>(binder.params.data(), binder.params.data() + binder.used);
}

// Pairs the slot's fields with one texel and the normal it should decode to. The probe's tangent,
// bitangent and normal are the coordinate axes, so a tangent-space normal has the same components
// after the change of frame and the decoding alone decides the outcome.
TEST_F(SlotShaderGpuTest, NormalMapDecodesTheFlagWord)
{
    struct Case {
        const char* fields;
        uint8_t texel[3];  // r, g, b
        bool map;
        vec3 expected;
    };
    // An 8-bit channel has no exact middle: 128 decodes to about 0.0039, not 0. The expected
    // normals carry this remainder, and even the smallest one, about 0.0028 after normalising, is
    // larger than the tolerance of 0.002.
    const float half = 128.0f / 255.0f * 2.0f - 1.0f;
    // Scale and bias maps a channel c to 2c - 1, and a flip negates the result. With "Flip Z" the
    // blue texel 0 becomes -1 and then +1. Without scale and bias, 128 stays at 128 / 255, about
    // 0.502, and the default "Flip Y" makes it negative.
    const Case cases[] = {
        // No map: the geometric normal stays.
        {"", {255, 128, 255}, false, vec3(0, 0, 1)},
        // Scale and bias, then "Flip Y" (on by default).
        {"", {255, 128, 255}, true, normalised(1, -half, 1)},
        {"    Flip Y = 0\n", {128, 255, 255}, true, normalised(half, 1, 1)},
        {"    Scale & Bias = 0\n", {255, 128, 255}, true, normalised(1, -128.0f / 255.0f, 1)},
        {"    Flip X = 1\n    Flip Z = 1\n", {255, 128, 0}, true, normalised(-1, -half, 1)},
        // Z rebuilt from x and y: a texel with z 0 still points out of the surface.
        {"    Generate Z = 1\n    Flip Y = 0\n", {128, 128, 0}, true, normalised(half, half, 1)},
        // Object space: the normal-space matrix (identity here) and no tangent frame.
        {"    Object Space = 1\n    Flip Y = 0\n", {128, 255, 128}, true, normalised(half, 1, half)},
    };
    for (const Case& c : cases) {
        SmartReference<Material> m = materialFromText(std::string("@Sub SRTexture = SRTextureUv\n@End\n") +
                                                  "@Sub SRSurface = SRSurfaceNormalMap\n" + c.fields + "@End\n");
        // The map is attached to the layer data directly, since the texture exists in memory and
        // has no name to put in the material text.
        auto* d = static_cast<SRSurfaceNormalMapData*>(m->getSubroutine(SlotSurface)->getLayerData(0));
        if (c.map)
            d->map = solidSet(c.texel[0], c.texel[1], c.texel[2]);
        RenderState state(SceneRenderOptions{});
        state.meshTangentMethod = 4;
        const std::vector<uint8_t> rec =
            records(m->getSubroutine(SlotTexture), m->getSubroutine(SlotSurface), MaterialRenderer::Raster, state);
        ShaderResourceDesc desc;
        desc.defines.emplace_back("MATERIAL_TEXTURE_MODE_UV");
        desc.defines.emplace_back("PROBE_SURFACE");
        const float normal[4] = {0, 0, 1, 0};
        const std::vector<float> out = run(rec, desc, normal);
        ASSERT_EQ(out.size(), kWords * kPoints);
        // Steps of 5 visit points 0, 5, 10 and 15, the grid's diagonal. That is enough here
        // because the texel is the same everywhere.
        for (uint32_t i = 0; i < kPoints; i += 5) {
            EXPECT_NEAR(out[kWords * i + 5], c.expected.x, 2e-3f) << c.fields << " point " << i;
            EXPECT_NEAR(out[kWords * i + 6], c.expected.y, 2e-3f) << c.fields << " point " << i;
            EXPECT_NEAR(out[kWords * i + 7], c.expected.z, 2e-3f) << c.fields << " point " << i;
        }
    }
}

// The height map is constant, so the point where the view meets it has a closed form: the shift is
// depth x (height - centre) times the sideways slope of the view.
TEST_F(SlotShaderGpuTest, ParallaxShiftsTheMappingAlongTheView)
{
    struct Case {
        uint8_t height;  // the map's red channel
        float depth, centre;
        float shiftU;    // expected uv shift in u for a view tilted 45 degrees towards +u
    };
    const Case cases[] = {
        {255, 0.1f, 0.5f, 0.05f},    // the top: half the depth above the surface, towards the viewer
        {0, 0.1f, 0.5f, -0.05f},     // the bottom: half the depth below
        {0, 0.2f, 0.25f, -0.05f},    // a quarter of 0.2 below
        {255, 0.2f, 0.25f, 0.15f},   // three quarters above
    };
    for (const Case& c : cases) {
        SmartReference<Material> m = materialFromText("@Sub SRTexture = SRTextureUv\n@End\n"
                                                  "@Sub SRDisplacement = SRDisplacementParallaxMap\n@End\n");
        MaterialSubroutine* sub = m->getSubroutine(SlotDisplacement);
        auto* d = static_cast<SRDisplacementParallaxMapData*>(sub->getLayerData(0));
        d->map = solidSet(c.height, 0, 0);
        d->depth = c.depth;
        d->depthCenter = c.centre;
        RenderState state(SceneRenderOptions{});
        const std::vector<uint8_t> rec = records(m->getSubroutine(SlotTexture), sub, MaterialRenderer::Raster, state);
        ShaderResourceDesc desc;
        desc.defines.emplace_back("MATERIAL_TEXTURE_MODE_UV");
        desc.defines.emplace_back("PROBE_PARALLAX");
        const float normal[4] = {0, 0, 1, 0};
        // Equal x and z parts give a slope of 1, so the shift in u equals the height relative to
        // the surface. There is no y part, so v must stay where it is.
        const float view[4] = {0.70710678f, 0, 0.70710678f, 0};
        const std::vector<float> out = run(rec, desc, normal, view);
        ASSERT_EQ(out.size(), kWords * kPoints);
        // Depth and centre travel as truncated halves.
        const float depth = halfValue(Binder::halfTruncated(c.depth));
        const float above = halfValue(Binder::halfTruncated(1.0f - c.centre));
        // Height 1 lies depth x (1 - centre) above the surface and height 0 one full depth lower.
        // For depth 0.2 and centre 0.25 that is 0.15 and 0.15 - 0.2 = -0.05.
        const float expected = c.height ? depth * above : depth * above - depth;
        // Ties the value rebuilt from the halves to the plain figure in the table, with a
        // tolerance wide enough for the truncation. The shader's result is then held to the
        // rebuilt value more tightly.
        EXPECT_NEAR(expected, c.shiftU, 1e-3f);
        for (uint32_t i = 0; i < kPoints; ++i) {
            const float u = float(i % 4) * 0.25f + 0.125f, v = float(i / 4) * 0.25f + 0.125f;
            EXPECT_NEAR(out[kWords * i + 0] - u, expected, 1e-4f) << int(c.height) << " point " << i;
            EXPECT_NEAR(out[kWords * i + 1], v, 1e-5f) << int(c.height) << " point " << i;
        }
    }
}

// Every layer of a two-layer material through the mask compositor, the layered parallax,
// the texture slot and the merge's record layout: thread L evaluates layer L as the merge
// does and writes its mapping and texture coordinates.
const char* const kLayeredProbeSource = R"HLSL(
#include "data/shader/mat/matCommon.h"
#include "data/shader/mat/compositor/mask.sh"
#include "data/shader/mat/displacement/layeredParallaxMap.frag"
#include "data/shader/mat/texture/texture.sh"
#include "data/shader/mat/merge/mergeCommon.h"

USE_INTERLOCKED_BUFFER(uOutput, 0);
static const uint kProbeWords = 8u;
uint uCount;
float4 uNormal;
float4 uView;

COMPUTE(64, 1, 1)
{
    uint layer = DISPATCH_THREAD_ID.x;
    if (layer >= uint(MATERIAL_LAYER_COUNT))
        return;
    MaterialState m;
    m.position = float3(0.0, 0.0, 0.0);
    m.vertexNormal = uNormal.xyz;
    m.tangent = float3(1.0, 0.0, 0.0);
    m.bitangent = float3(0.0, 1.0, 0.0);
    m.view = uView.xyz;
    m.texCoord = float4(0.3, 0.6, 0.3, 0.6);
    m.vertexColor = float4(1.0, 1.0, 1.0, 1.0);
    m.objectPosition = float3(0.0, 0.0, 0.0);
    m.objectNormal = uNormal.xyz;
    m.screenPosition = float2(0.0, 0.0);
    m.frontFacing = true;
    matStateDefaults(m);
    m.layer = layer;
    uint base = uMaterialRecord + layer * uint(MAT_LAYER_WORDS);
    matTexture(m, base + MAT_OFF_TEXTURE);
    matDisplacementPixel(m, base + MAT_OFF_DISPLACEMENT);
    uint o = kProbeWords * layer;
    interlockedStore(uOutput, o + 0u, asuint(m.uv.x));
    interlockedStore(uOutput, o + 1u, asuint(m.uv.y));
    interlockedStore(uOutput, o + 2u, asuint(m.texCoord.x));
    interlockedStore(uOutput, o + 3u, asuint(m.texCoord.y));
}
)HLSL";

TEST_F(SlotShaderGpuTest, LayeredParallaxMarchesTheBlendedHeightOfEveryLayer)
{
    // Both layers march one field: the base map's height 1 blended with the top map's 0
    // by the mask weight saturate(1 + brightness) and the top layer's blend mode. A
    // constant field h is met at an exact shift of (h - centre) x depth along the view,
    // in texture coordinates; each layer then maps the shifted coordinates through its
    // own texture record (the top one tiles twice).
    struct Case {
        float brightness;
        int topBlend;    // the displacement slot's blend mode on the top layer
        bool topMap;     // the top layer has a height map (0)
        // The base has height 1 and counts for 1 - weight, the top has height 0. Brightness -0.25
        // gives weight 0.75, hence 1 x 0.25 + 0 x 0.75 = 0.25.
        float height;    // the blended field
        bool topMoves;   // a layer without a map keeps its mapping
    };
    const Case cases[] = {
        {-0.25f, 1, true, 0.25f, true},  // standard, weight 0.75
        {-0.5f, 1, true, 0.5f, true},    // weight 0.5: the field sits at the centre
        {-0.25f, 0, true, 1.0f, true},   // disabled: the base's field alone
        {-0.25f, 1, false, 1.0f, false}, // no top map: the base's field, the top stays
        {0.0f, 1, true, 0.0f, true},     // weight 1: the top's field alone
    };
    const float depthValue = 0.1f;
    for (const Case& c : cases) {
        // The text sets depth and centre in the base layer and gives the top layer just a texture
        // with tiling 2. The height maps and the top's blend mode are set on the layer data
        // further down.
        const std::string text =
            "@Sub SRTexture = SRTextureUv\n@End\n"
            "@Sub SRDisplacement = SRDisplacementParallaxMap\n    Depth = 0.1\n    Depth Center = 0.5\n@End\n"
            "@Sub SRMerge = SRMerge\n@End\n"
            "@LayerCompositor Mask\n@LayerSettings\n@Settings\nMaskIndex = 4294967295\nChannel = 0\nUVChannel = 0\n"
            "Brightness = " + std::to_string(c.brightness) + "\nContrast = 1\n@SettingsEnd\n@LayerSettingsEnd\n@End\n"
            "@MaterialLayer\n@Meta\n    Name = Top\n    Visible = 1\n@End\n"
            "@LayerSub SRTexture = SRTextureUv\n    Texture Tiling = 2\n@End\n@End\n";
        SmartReference<Material> m = materialFromText(text);
        ASSERT_EQ(m->getVisibleLayerCount(), 2u);
        MaterialSubroutine* sub = m->getSubroutine(SlotDisplacement);
        auto* bottom = static_cast<SRDisplacementParallaxMapData*>(sub->getLayerData(0));
        auto* top = static_cast<SRDisplacementParallaxMapData*>(sub->getLayerData(1));
        bottom->map = solidSet(255, 0, 0);
        // A null reference stands for a layer without a height map.
        top->map = c.topMap ? solidSet(0, 0, 0) : SmartReference<TextureResourceSet>();
        top->blendMode = MaterialLayerBlendingMode(c.topBlend);

        SceneRenderer renderer(MaterialRenderer::Raster);
        RenderState state(SceneRenderOptions{});
        Binder binder;
        std::vector<uint8_t> displacement;
        // Fills two sets of bytes: the material records in the binder, which the probe reads at
        // intervals of MAT_LAYER_WORDS, and the displacement parameters, which run() binds as a
        // buffer of their own.
        PixelHarness::bindLayers(*m, renderer, state, binder, displacement);
        ASSERT_FALSE(displacement.empty());
        const std::vector<uint8_t> records(binder.params.data(), binder.params.data() + binder.used);

        ShaderResourceDesc desc;
        desc.defines.emplace_back("MATERIAL_TEXTURE_MODE_UV");
        // Must agree with the visible layer count asserted above, because the probe evaluates this
        // many layers.
        desc.defines.emplace_back("MATERIAL_LAYER_COUNT", "2");
        const float normal[4] = {0, 0, 1, 0};
        const float view[4] = {0.70710678f, 0, 0.70710678f, 0};
        const std::vector<float> out = run(records, desc, normal, view, kLayeredProbeSource, displacement);
        ASSERT_EQ(out.size(), kWords * kPoints);

        // The depth and the centre travel as truncated halves; the view's tangent-space
        // slope is 1.
        const float depth = halfValue(Binder::halfTruncated(depthValue));
        const float above = halfValue(Binder::halfTruncated(0.5f));
        // The record carries 1 - centre, so 1 - above is the centre as the shader sees it. A field
        // of 0.25 shifts by about 0.1 x (0.25 - 0.5) = -0.025, which moves u from 0.3 to 0.275,
        // and to 0.55 after the top layer's tiling.
        const float shift = depth * (c.height - (1.0f - above));
        for (uint32_t layer = 0; layer < 2; ++layer) {
            const bool moves = layer == 0 || c.topMoves;
            const float u = 0.3f + (moves ? shift : 0.0f);
            const float tiling = layer == 0 ? 1.0f : 2.0f;
            const float* o = &out[kWords * layer];
            // Words 2 and 3 hold the shifted coordinates before tiling, where the other probe
            // stores triplanar weights. Checking them as well as the final mapping tells a wrong
            // shift from a wrong texture transform.
            EXPECT_NEAR(o[2], u, 1e-4f) << "brightness " << c.brightness << " blend " << c.topBlend << " layer " << layer;
            EXPECT_NEAR(o[3], 0.6f, 1e-5f) << layer;
            // A tiling of 2 doubles the error in u, hence twice the tolerance used for the
            // coordinate itself.
            EXPECT_NEAR(o[0], u * tiling, 2e-4f) << "brightness " << c.brightness << " blend " << c.topBlend << " layer " << layer;
            EXPECT_NEAR(o[1], 0.6f * tiling, 1e-4f) << layer;
        }
    }
}

}  // namespace
