// The texture slot's shader reads the records the classes write: a compute program made
// by the test includes the slot's files, runs matTexture on a few coordinates and writes
// the mapping back, which is compared with the same transform done on the CPU from the
// packed (truncated) half values.

#include "core/FileSystem.h"
#include "image/texture/TextureTestSupport_test.h"
#include "material/subroutines/DisplacementTestSupport.h"
#include "material/subroutines/SRTexture.h"
#include "rux/src/Buffer.h"
#include "rux/src/Output.h"
#include "rux/src/Render.h"
#include "rux/src/ShaderParam.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

using namespace qorv;
using namespace qorv::testing;
using namespace rux::literals;

namespace {

constexpr uint32_t kPoints = 16;

const char* const kProbeSource = R"HLSL(
#include "data/shader/mat/matCommon.h"
#include "data/shader/mat/texture/texture.sh"
#ifdef MATERIAL_TEXTURE_MODE_TRIPLANAR
#include "data/shader/mat/texture/triplanar.sh"
#include "data/shader/mat/texture/triplanarInitBaseMesh.sh"
#endif

USE_INTERLOCKED_BUFFER(uOutput, 0);
uint uCount;
float4 uNormal;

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
    m.view = float3(0.0, 0.0, 1.0);
    m.texCoord = float4(a, a.yx);
    m.vertexColor = float4(1.0, 1.0, 1.0, 1.0);
    m.objectPosition = float3(a - 0.5, 0.25);
    m.objectNormal = uNormal.xyz;
    m.screenPosition = float2(0.0, 0.0);
    m.frontFacing = true;
    m.layer = 0u;
    matStateDefaults(m);
    matTexture(m, uMaterialRecord);
    interlockedStore(uOutput, 5u * i + 0u, asuint(m.uv.x));
    interlockedStore(uOutput, 5u * i + 1u, asuint(m.uv.y));
    interlockedStore(uOutput, 5u * i + 2u, asuint(m.triplanarWeights.x));
    interlockedStore(uOutput, 5u * i + 3u, asuint(m.triplanarWeights.y));
    interlockedStore(uOutput, 5u * i + 4u, asuint(m.triplanarWeights.z));
}
)HLSL";

class TextureSlotShaderGpuTest : public TextureProjectTest {
protected:
    void TearDown() override
    {
        rux::Render::setShader(nullptr);
        rux::Render::setOutput(nullptr);
        TextureProjectTest::TearDown();
    }

    // Runs the probe on a record; five floats per point (uv, weights).
    std::vector<float> run(const std::vector<uint8_t>& record, const ShaderResourceDesc& desc, const float normal[4])
    {
        const std::string path = mFolder.path() + "/uvprobe.comp";
        {
            std::ofstream file(path);
            file << kProbeSource;
        }
        SmartReference<ShaderResource> shader = ShaderResource::create(path.c_str(), desc);
        EXPECT_TRUE(shader && shader->finalize());
        if (!shader)
            return {};

        std::vector<uint8_t> params(record);
        params.resize(std::max<size_t>(params.size(), 16), 0);
        rux::BufferDesc p;
        p.size = params.size();
        p.type = rux::BUFFER_SHADER_RAW;
        p.data = params.data();
        rux::Buffer paramBuffer;
        EXPECT_TRUE(paramBuffer.create(p));

        std::vector<uint32_t> zeros(5 * kPoints, 0);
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
        rux::Render::setParam1i("uMaterialRecord"_sp, 0);
        rux::Render::setParam1i("uTileDescBuffer"_sp, 0);
        rux::Render::setParam1i("uCount"_sp, int32_t(kPoints));
        rux::Render::setParam4f("uNormal"_sp, normal);
        rux::Render::dispatch(1, 1, 1);
        std::vector<float> out(zeros.size());
        const auto* mapped = static_cast<const float*>(words.map(rux::BUFFER_MAP_READ));
        EXPECT_NE(mapped, nullptr);
        if (mapped)
            std::memcpy(out.data(), mapped, out.size() * 4);
        words.unmap();
        rux::Render::setOutput(nullptr);
        return out;
    }
};

}  // namespace

TEST_F(TextureSlotShaderGpuTest, UvTransformMatchesTheRecord)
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
        SmartReference<Material> m = materialFrom(std::string("@Sub SRTexture = SRTextureUv\n") + c.fields + "@End\n");
        RenderState state(SceneRenderOptions{});
        const Record r = bindRecord(m->getSubroutine(SlotTexture), MaterialRenderer::Raster, state);
        ASSERT_EQ(r.bytes.size(), 12u);
        ShaderResourceDesc desc;
        desc.defines.emplace_back("MATERIAL_TEXTURE_MODE_UV");
        if (c.paintOrder)
            desc.defines.emplace_back("TRANSFORMUV_ORDER_PAINT");
        const float normal[4] = {0, 0, 1, 0};
        const std::vector<float> out = run(r.bytes, desc, normal);
        ASSERT_EQ(out.size(), 5 * kPoints);

        // The transform from the packed halves, as the shader must read them.
        const uint32_t w0 = r.word(0), w1 = r.word(4), w2 = r.word(8);
        const float tu = halfValue(uint16_t((w0 >> 16) & 0x7fff)), tv = halfValue(uint16_t(w0 & 0xffff));
        const float ou = halfValue(uint16_t(w1 >> 16)), ov = halfValue(uint16_t(w1 & 0xffff));
        const float cs = halfValue(uint16_t(w2 >> 16)), sn = halfValue(uint16_t(w2 & 0xffff));
        const bool second = (w0 >> 31) != 0;
        for (uint32_t i = 0; i < kPoints; ++i) {
            const float ax = float(i % 4) * 0.25f + 0.125f, ay = float(i / 4) * 0.25f + 0.125f;
            float u = second ? ay : ax, v = second ? ax : ay;
            float x, y;
            if (c.paintOrder) {
                const float px = u - 0.5f, py = v - 0.5f;
                x = (px * cs - py * sn + 0.5f) * tu + ou;
                y = (px * sn + py * cs + 0.5f) * tv + ov;
            } else {
                const float px = u * tu + ou, py = v * tv + ov;
                x = px * cs - py * sn;
                y = px * sn + py * cs;
            }
            EXPECT_NEAR(out[5 * i + 0], x, 1e-4f) << c.fields << " point " << i;
            EXPECT_NEAR(out[5 * i + 1], y, 1e-4f) << c.fields << " point " << i;
            EXPECT_EQ(out[5 * i + 2] + out[5 * i + 3] + out[5 * i + 4], 0.0f);  // no triplanar
        }
    }
}

TEST_F(TextureSlotShaderGpuTest, TriplanarWeightsFollowTheNormalInProjectorSpace)
{
    SmartReference<Material> m = materialFrom("@Sub SRTexture = SRTextureTriplanar\n    Edge Fade = 0.5\n@End\n");
    m->finalizeSubroutines();
    auto* d = static_cast<SRTextureTriplanarData*>(m->getSubroutine(SlotTexture)->getLayerData(0));
    RenderState state(SceneRenderOptions{});
    std::vector<uint8_t> record(SRTextureTriplanar::kRecordBytes);
    SRTextureTriplanar::packRecord(*d, &state, matrix(), record.data());
    ShaderResourceDesc desc;
    desc.defines.emplace_back("MATERIAL_TEXTURE_MODE_TRIPLANAR");

    struct Case {
        float normal[4];
        int dominant;
    };
    for (const Case& c : {Case{{0, 0, 1, 0}, 2}, Case{{0, -1, 0, 0}, 1}, Case{{0.9f, 0.1f, 0.1f, 0}, 0}}) {
        const std::vector<float> out = run(record, desc, c.normal);
        ASSERT_EQ(out.size(), 5 * kPoints);
        for (uint32_t i = 0; i < kPoints; ++i) {
            const float* w = &out[5 * i + 2];
            EXPECT_NEAR(w[0] + w[1] + w[2], 1.0f, 1e-4f) << i;
            for (int axis = 0; axis < 3; ++axis)
                if (axis != c.dominant) {
                    EXPECT_LT(w[axis], w[c.dominant]) << "normal axis " << c.dominant << " point " << i;
                }
        }
    }
}
