// Programs reading a depth render buffer (Render::setParamDepthTex): the depth a pass
// wrote comes back to a later pass's shader as floats, and a buffer that was not made
// for shader loads is refused rather than read.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "rux/src/GpuTestSupport.h"
#include "rux/src/Output.h"
#include "rux/src/Rect.h"
#include "rux/src/Render.h"
#include "rux/src/Shader.h"
#include "rux/src/States.h"
#include "rux/src/Texture.h"

namespace rux {
namespace {

using namespace rux::literals;

// A rectangle at depth uZ over the target's height, from its left edge to clip x uRight,
// from the vertex index alone (two triangles).
const char* kFlatVertex = R"(
float uZ;
float uRight;
BEGIN_PARAMS
    INPUT_VERTEXID(id)
END_PARAMS
{
    uint c = id < 3u ? id : (id == 3u ? 2u : (id == 4u ? 1u : 3u));
    OUT_POSITION = vec4((c & 1u) != 0u ? uRight : -1.0, (c & 2u) != 0u ? 1.0 : -1.0, uZ, 1.0);
}
)";

const char* kNoColour = R"(
BEGIN_PARAMS
END_PARAMS
{
}
)";

// Copies the depth under each pixel into the colour target.
const char* kDepthToColour = R"(
USE_TEXTURE2D_NOSAMPLER(tDepth);
BEGIN_PARAMS
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    OUT_COLOR0 = vec4(tDepth.Load(int3((int)IN_POSITION.x, (int)IN_POSITION.y, 0)).r, 0.0, 0.0, 1.0);
}
)";

class DepthTextureGpuTest : public test::GpuTest {
protected:
    void TearDown() override
    {
        Render::setShader(nullptr);
        Render::setVertexLayout(nullptr);
        Render::setOutput(nullptr);
        test::GpuTest::TearDown();
    }

    static RenderBufferDesc depthDesc(bool shaderLoad)
    {
        RenderBufferDesc d;
        d.width = kW;
        d.height = kH;
        d.format = PIXEL_FORMAT_DEPTH24_STENCIL8;
        d.shaderLoad = shaderLoad;
        return d;
    }

    // Clears `depth` to 0.25, then writes 0.75 into its left half.
    void writeKnownDepths(RenderBuffer& depth)
    {
        build(mWriter, kNoColour);
        ASSERT_TRUE(mDepthOutput.create(static_cast<Texture*>(nullptr), &depth));
        DepthStencilStateDesc d;
        d.depthTest = 1;
        d.depthWrite = 1;
        d.depthTestFunc = COMPARE_ALWAYS;
        ASSERT_TRUE(mWriteDepth.create(d));
        Render::setOutput(&mDepthOutput);
        Render::clear(CLEAR_DEPTH | CLEAR_STENCIL, 0, 0, 0, 0, 0.25f, 0);
        Render::pushDepthStencilState(&mWriteDepth);
        Render::setShader(&mWriter);
        Render::setParam1f("uZ"_sp, 0.75f);
        Render::setParam1f("uRight"_sp, 0.0f);
        Render::draw(6, 0);
        Render::popDepthStencilState();
    }

    void build(Shader& shader, const char* pixel)
    {
        if (shader.isCreated())
            return;
        test::ReportCapture reports;
        EXPECT_TRUE(shader.create(kFlatVertex, pixel)) << reports.all();
    }

    // Draws the depth into a float target in a pass of its own; returns the target's
    // pixels from the bottom row.
    std::vector<float> readThroughShader(const RenderBuffer& depth)
    {
        build(mReader, kDepthToColour);
        TextureDesc t;
        t.width = kW;
        t.height = kH;
        t.format = PIXEL_FORMAT_R_FLOAT32;
        t.renderTarget = true;
        t.global = false;
        EXPECT_TRUE(mFloats.create(t));
        EXPECT_TRUE(mFloatOutput.create(&mFloats, nullptr));
        Render::setOutput(&mFloatOutput);
        Render::clear(CLEAR_COLOR0, -1, 0, 0, 0);
        Render::setShader(&mReader);
        Render::setParam1f("uZ"_sp, 0.5f);
        Render::setParam1f("uRight"_sp, 1.0f);
        Render::setParamDepthTex("tDepth"_sp, &depth);
        Render::draw(6, 0);
        std::vector<float> pixels(size_t(kW) * kH);
        EXPECT_TRUE(Render::copyOutputToMemory(pixels.data(), Rect{0, 0, kW, kH}, 0));
        return pixels;
    }

    static constexpr uint16_t kW = 8, kH = 4;
    Shader mWriter, mReader;
    Output mDepthOutput, mFloatOutput;
    DepthStencilState mWriteDepth;
    Texture mFloats;
};

TEST_F(DepthTextureGpuTest, AProgramReadsTheDepthAnEarlierPassWrote)
{
    RenderBuffer depth;
    ASSERT_TRUE(depth.create(depthDesc(true)));
    writeKnownDepths(depth);
    test::ReportCapture reports;
    const std::vector<float> pixels = readThroughShader(depth);
    EXPECT_EQ(reports.debugExceptions, 0) << reports.all();
    // 24-bit depth holds 0.25 and 0.75 exactly.
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            EXPECT_FLOAT_EQ(pixels[size_t(y) * kW + size_t(x)], x < kW / 2 ? 0.75f : 0.25f) << x << ", " << y;

    // Written again, read again: the second read waits for the second write.
    writeKnownDepths(depth);
    Render::setOutput(&mDepthOutput);
    Render::clear(CLEAR_DEPTH, 0, 0, 0, 0, 0.5f, 0);
    const std::vector<float> again = readThroughShader(depth);
    for (size_t i = 0; i < again.size(); ++i)
        EXPECT_FLOAT_EQ(again[i], 0.5f) << i;
}

TEST_F(DepthTextureGpuTest, ABufferNotMadeForShaderLoadsIsRefused)
{
    RenderBuffer depth;
    ASSERT_TRUE(depth.create(depthDesc(false)));
    writeKnownDepths(depth);
    test::ReportCapture reports;
    const std::vector<float> pixels = readThroughShader(depth);
    EXPECT_TRUE(reports.contains("made with shaderLoad")) << reports.all();
    // The register stays unbound: the draw reports it and reads the empty image.
    EXPECT_TRUE(reports.contains("unbound shader resource")) << reports.all();
    for (size_t i = 0; i < pixels.size(); ++i)
        EXPECT_EQ(pixels[i], 0.0f) << i;
}

TEST_F(DepthTextureGpuTest, ADestroyedBufferIsForgottenByTheBinding)
{
    auto depth = std::make_unique<RenderBuffer>();
    ASSERT_TRUE(depth->create(depthDesc(true)));
    writeKnownDepths(*depth);
    test::ReportCapture reports;
    readThroughShader(*depth);
    depth.reset();
    // The register now names nothing: the next draw reports it instead of reading freed memory.
    Render::draw(6, 0);
    EXPECT_TRUE(reports.contains("unbound shader resource")) << reports.all();
}

} // namespace
} // namespace rux
