// The shaders of data/shader/ built as shader resources and run on the device.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/Resource.h"
#include "rux/src/Buffer.h"
#include "rux/src/GpuTestSupport.h"
#include "rux/src/Output.h"
#include "rux/src/Render.h"
#include "rux/src/ShaderResource.h"
#include "rux/src/Texture.h"
#include "rux/src/VertexLayout.h"
#include "rux/src/shader/ShaderCompilerCache.h"

namespace rux {
namespace {

using namespace rux::literals;

// Holds the target, output, vertex buffer and layout as members, so they stay alive while the
// renderer refers to them between the helper calls of a test. Tests that draw call bindTarget
// first, then setVertices where attributes are needed, and readBack last.
class ShaderGpuTest : public test::GpuTest {
protected:
    void SetUp() override
    {
        test::GpuTest::SetUp();
        qorv::ShaderCompilerCache::buildListing(nullptr); // memory only
    }
    void TearDown() override
    {
        // Unbinds everything before the caches are cleared, so the renderer does not keep pointing
        // at a shader that is being released.
        Render::setShader(nullptr);
        Render::setVertexLayout(nullptr);
        Render::setOutput(nullptr);
        qorv::Resource::clearCache(qorv::ShaderResource::kType);
        qorv::Resource::clearCache(qorv::CodeResource::kType);
        test::GpuTest::TearDown();
    }

    // A null pixel path builds the first file alone, as for a compute shader. Failures are
    // recorded without ending the test, and the result can be null, hence the ASSERT_TRUE at the
    // callers.
    qorv::SmartReference<qorv::ShaderResource> build(const char* vertex, const char* pixel,
                                                     const qorv::ShaderResourceDesc& desc = {})
    {
        test::ReportCapture reports;
        auto shader = pixel ? qorv::ShaderResource::create(vertex, pixel, desc)
                            : qorv::ShaderResource::create(vertex, desc);
        EXPECT_TRUE(shader);
        if (shader) {
            EXPECT_TRUE(shader->finalize()) << reports.all();
        }
        return shader;
    }

    void bindTarget(uint16_t w, uint16_t h)
    {
        TextureDesc d;
        d.width = w;
        d.height = h;
        d.format = PIXEL_FORMAT_RGBA8;
        d.renderTarget = true;
        d.global = false;
        ASSERT_TRUE(mTarget.create(d));
        ASSERT_TRUE(mOutput.create(&mTarget, nullptr));
        Render::setOutput(&mOutput);
        // Clears to zero, so a pixel that no draw reaches differs from the colours the tests
        // expect.
        Render::clear(CLEAR_COLOR0, 0, 0, 0, 0);
        mWidth = w;
        mHeight = h;
    }
    std::vector<uint8_t> readBack()
    {
        // Four bytes per pixel at the size stored by bindTarget, which therefore has to run first.
        std::vector<uint8_t> pixels((size_t)mWidth * mHeight * 4);
        EXPECT_TRUE(Render::copyOutputToMemory(pixels.data(), Rect{0, 0, mWidth, mHeight}, 0));
        return pixels;
    }
    // Interleaved floats read as attributes 0 and 1.
    void setVertices(const std::vector<float>& data, uint8_t format0, uint8_t format1)
    {
        BufferDesc d;
        d.size = data.size() * sizeof(float);
        d.data = data.data();
        ASSERT_TRUE(mVertices.create(d));
        VertexLayoutDesc layout;
        ASSERT_TRUE(layout.add(0, format0, 0));
        ASSERT_TRUE(layout.add(1, format1, 0));
        ASSERT_TRUE(mLayout.create(layout, &mVertices));
        Render::setVertexLayout(&mLayout);
    }

    Texture mTarget;
    Output mOutput;
    Buffer mVertices;
    VertexLayout mLayout;
    uint16_t mWidth = 0, mHeight = 0;
};

// Runs fill.comp over count indices into a zeroed buffer of 2 * count words.
std::vector<uint32_t> runFill(rux::Shader& shader, uint32_t count, uint32_t value, uint32_t step)
{
    // The second half is there to be checked: it shows writes past the count, or takes the lane
    // indices of the WAVE_INFO variant.
    std::vector<uint32_t> zeros(2 * count, 0);
    BufferDesc b;
    b.size = zeros.size() * 4;
    b.type = BUFFER_LOAD_STORE_RAW;
    b.data = zeros.data();
    Buffer words;
    EXPECT_TRUE(words.create(b));
    OutputDesc od;
    od.loadStoreAttachments[0].buffer = &words;
    Output output;
    EXPECT_TRUE(output.create(od));
    Render::setOutput(&output);
    Render::setShader(&shader);
    Render::setParam1i("uCount"_sp, (int32_t)count);
    Render::setParam1i("uValue"_sp, (int32_t)value);
    Render::setParam1i("uStep"_sp, (int32_t)step);
    // Rounds up to whole groups of 64 threads. For 100 indices that is 163 / 64 = 2 groups, so 28
    // threads run beyond the count and must not write.
    Render::dispatch((count + 63) / 64, 1, 1);
    std::vector<uint32_t> out(zeros.size());
    const auto* mapped = (const uint32_t*)words.map(BUFFER_MAP_READ);
    EXPECT_NE(mapped, nullptr);
    if (mapped)
        memcpy(out.data(), mapped, out.size() * 4);
    words.unmap();
    // The output and its buffer are locals, so the output is unbound before they are destroyed.
    // The shader stays bound; it belongs to the caller.
    Render::setOutput(nullptr);
    return out;
}

TEST_F(ShaderGpuTest, TheComputeWriterFillsItsBuffer)
{
    auto shader = build("data/shader/basic/fill.comp", nullptr);
    ASSERT_TRUE(shader);
    // Index i receives value + step * i, from 7 at index 0 to 7 + 3 * 99 = 304 at index 99.
    const std::vector<uint32_t> words = runFill(shader->getShader(), 100, 7, 3);
    for (uint32_t i = 0; i < 100; ++i)
        EXPECT_EQ(words[i], 7 + 3 * i) << i;
    for (uint32_t i = 100; i < 200; ++i)
        EXPECT_EQ(words[i], 0u) << "written past the count at " << i;
}

// A load/store buffer narrowed to a part: the shader's index 0 is the part's first
// word, nothing outside the part is written. A part off the alignment, past the buffer
// or past the binding range is refused with a report and leaves the binding as it was.
TEST_F(ShaderGpuTest, ANarrowedLoadStoreBufferIsWrittenFromItsPartOnly)
{
    auto shader = build("data/shader/basic/fill.comp", nullptr);
    ASSERT_TRUE(shader);
    const uint64_t align = std::max<uint64_t>(Render::getContext().minStorageBufferOffsetAlignment, 4);
    // Starts at three times the alignment, so untouched words lie on both sides of the part. With
    // an alignment of 16 bytes the part is words 12 to 51. At 256 bytes, the largest that Vulkan
    // lets a device demand, it is 192 to 231 and still fits the 256 words.
    const uint32_t firstWord = uint32_t(align / 4) * 3, count = 40;
    std::vector<uint32_t> zeros(256, 0);
    BufferDesc b;
    b.size = zeros.size() * 4;
    b.type = BUFFER_LOAD_STORE_RAW;
    b.data = zeros.data();
    Buffer words;
    ASSERT_TRUE(words.create(b));
    OutputDesc od;
    od.loadStoreAttachments[0].buffer = &words;
    Output output;
    ASSERT_TRUE(output.create(od));
    // The output is bound before any range is set, since the range narrows the buffer in one of
    // its slots.
    Render::setOutput(&output);
    {
        test::ReportCapture reports;
        EXPECT_FALSE(Render::setLoadStoreBufferRange(0, align + 4, 64)) << "off the alignment";
        EXPECT_FALSE(Render::setLoadStoreBufferRange(0, 0, b.size + 4)) << "past the buffer";
        EXPECT_FALSE(Render::setLoadStoreBufferRange(1, 0, 64)) << "no buffer in the slot";
        // One report for each refused call, and none of the three replaces the binding.
        EXPECT_EQ(reports.messages.size(), 3u);
    }
    // Offset and size are in bytes, while firstWord and count are in words.
    ASSERT_TRUE(Render::setLoadStoreBufferRange(0, uint64_t(firstWord) * 4, count * 4));
    Render::setShader(&shader->getShader());
    Render::setParam1i("uCount"_sp, (int32_t)count);
    Render::setParam1i("uValue"_sp, 5);
    Render::setParam1i("uStep"_sp, 2);
    Render::dispatch((count + 63) / 64, 1, 1);
    const auto* mapped = (const uint32_t*)words.map(BUFFER_MAP_READ);
    ASSERT_NE(mapped, nullptr);
    // Goes through the whole buffer, so a write before or after the part is found as well. Inside
    // it the values count from the part's start: 5 in its first word, 5 + 2 * 39 = 83 in its last.
    for (uint32_t i = 0; i < zeros.size(); ++i) {
        const bool inside = i >= firstWord && i < firstWord + count;
        EXPECT_EQ(mapped[i], inside ? 5 + 2 * (i - firstWord) : 0u) << i;
    }
    words.unmap();
    Render::setOutput(nullptr);
}

TEST_F(ShaderGpuTest, WaveLaneCountIsTheDevicesSubgroupSize)
{
    qorv::ShaderResourceDesc desc;
    // In this variant each index stores the lane count in the first half of the buffer and its
    // lane's number in the second.
    desc.defines = {{"WAVE_INFO"}};
    auto shader = build("data/shader/basic/fill.comp", nullptr, desc);
    ASSERT_TRUE(shader);
    const uint32_t count = 64;
    const std::vector<uint32_t> words = runFill(shader->getShader(), count, 0, 0);
    const uint32_t lanes = words[0];
    // The exact count is known for the software device alone; other devices need to pass just the
    // general checks below.
    if (std::string(Render::getContext().deviceName).find("llvmpipe") != std::string::npos) {
        EXPECT_EQ(lanes, 8u) << "lavapipe runs 8 lanes";
    }
    // Has to come before the other checks: zero would pass the power-of-two test, and i % lanes
    // would divide by it.
    ASSERT_GE(lanes, 1u);
    // A power of two shares no bit with the number below it: 8 & 7 is 0, while 6 & 5 is 4.
    EXPECT_EQ(lanes & (lanes - 1), 0u) << lanes;
    for (uint32_t i = 0; i < count; ++i) {
        EXPECT_EQ(words[i], lanes) << i;
        // Lanes are numbered in index order and start again with each subgroup. With 8 lanes,
        // index 10 is lane 2.
        EXPECT_EQ(words[count + i], i % lanes) << i;
    }
}

TEST_F(ShaderGpuTest, TheTriangleShaderDrawsVertexColours)
{
    bindTarget(8, 8);
    auto shader = build("data/shader/basic/triangle.vert", "data/shader/basic/triangle.frag");
    ASSERT_TRUE(shader);
    // A triangle over the whole target, one colour at every corner.
    setVertices({-1, -1, 0, 0.25f, 0.5f, 1.0f, 1.0f, 3, -1, 0, 0.25f, 0.5f, 1.0f, 1.0f, -1, 3, 0, 0.25f, 0.5f, 1.0f, 1.0f},
                VERTEX_FORMAT_FLOAT3, VERTEX_FORMAT_FLOAT4);
    Render::setShader(&shader->getShader());
    // Scale x by 1 and move nothing: the identity, given row by row.
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    Render::setParam44f("uTransform"_sp, identity);
    // Halves the blue channel only, so a tint that is ignored shows up as 255 there instead of
    // 128.
    const float tint[4] = {1, 1, 0.5f, 1};
    Render::setParam4f("uTint"_sp, tint);
    Render::draw(3, 0);
    const std::vector<uint8_t> pixels = readBack();
    for (size_t p = 0; p < pixels.size(); p += 4) {
        // 0.25 * 255 is 63.75 and 0.5 * 255 is 127.5, so rounding may differ by one between
        // devices. Alpha is exactly 1 and gets no tolerance.
        EXPECT_NEAR(pixels[p + 0], 64, 1) << p / 4;
        EXPECT_NEAR(pixels[p + 1], 128, 1) << p / 4;
        EXPECT_NEAR(pixels[p + 2], 128, 1) << p / 4;
        EXPECT_EQ(pixels[p + 3], 255) << p / 4;
    }
}

TEST_F(ShaderGpuTest, TheTexturedShaderSamplesItsTextureAndItsVariantKeepsAlpha)
{
    // The target has the size of the texture, so each pixel centre falls on a texel centre, such
    // as (0.25, 0.75) for the bottom left, and the colours can be compared exactly.
    bindTarget(2, 2);
    // Texel rows from the top: red, green / blue, white; alpha differs per texel.
    const uint8_t texels[16] = {255, 0, 0, 10, 0, 255, 0, 20, 0, 0, 255, 30, 255, 255, 255, 40};
    TextureDesc d;
    d.width = d.height = 2;
    d.format = PIXEL_FORMAT_RGBA8;
    d.sampler.minifyFilter = d.sampler.magnifyFilter = d.sampler.mipFilter = 0;
    d.sampler.wrap[0] = d.sampler.wrap[1] = 0;
    Texture texture;
    ASSERT_TRUE(texture.create(d, texels));

    for (int variant = 0; variant < 2; ++variant) {
        qorv::ShaderResourceDesc desc;
        if (variant == 1)
            desc.defines = {{"ALPHA_ONLY"}};
        auto shader = build("data/shader/basic/textured.vert", "data/shader/basic/textured.frag", desc);
        ASSERT_TRUE(shader);
        // One triangle over the target; texture coordinate (0, 0) at the top left.
        setVertices({-1, -1, 0, 1, 3, -1, 2, 1, -1, 3, 0, -1}, VERTEX_FORMAT_FLOAT2, VERTEX_FORMAT_FLOAT2);
        Render::setShader(&shader->getShader());
        const float rect[4] = {0, 0, 1, 1};
        Render::setParam4f("uRect"_sp, rect);
        const float white[4] = {1, 1, 1, 1};
        Render::setParam4f("uColor"_sp, white);
        Render::setParamTex("uTexture"_sp, &texture);
        // Clears again for each variant, so pixels left by the first pass cannot satisfy the
        // second.
        Render::clear(CLEAR_COLOR0, 0, 0, 0, 0);
        Render::draw(3, 0);
        const std::vector<uint8_t> pixels = readBack();
        // Row 0 of the read-back is the bottom row: the texture's second row.
        const int texelOf[4] = {2, 3, 0, 1};
        for (int p = 0; p < 4; ++p) {
            const uint8_t* texel = texels + texelOf[p] * 4;
            // The plain shader returns the texel's colour, as it is multiplied by white. With
            // ALPHA_ONLY the colour comes from uColor alone, so all three channels are 255.
            for (int c = 0; c < 3; ++c)
                EXPECT_EQ(pixels[p * 4 + c], variant == 1 ? 255 : texel[c]) << "pixel " << p << " channel " << c;
            EXPECT_EQ(pixels[p * 4 + 3], texel[3]) << "pixel " << p;
        }
        // The shader reference ends with this pass, so the renderer lets go of it first.
        Render::setShader(nullptr);
    }
}

TEST_F(ShaderGpuTest, PixelBuiltInsReadWhatTheRasterizerDelivers)
{
    // A triangle over the target from the vertex index alone.
    const char* vertex = R"(
BEGIN_PARAMS
    INPUT_VERTEXID(id)
END_PARAMS
{
    OUT_POSITION = vec4(float(id & 1u) * 4.0 - 1.0, float(id >> 1u) * 4.0 - 1.0, 0.0, 1.0);
}
)";
    // One sample per pixel: the coverage mask is 1; the lane count is at least 1.
    const char* pixel = R"(
BEGIN_PARAMS
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    OUT_COLOR0 = vec4(IN_COVERAGE == 1u ? 1.0 : 0.5, IN_FRONTFACING ? 1.0 : 0.0,
                      WAVE_LANECOUNT >= 1u ? 1.0 : 0.0, IN_POSITION.x < 2.0 ? 1.0 : 0.0);
}
)";
    bindTarget(4, 4);
    Shader shader;
    test::ReportCapture reports;
    ASSERT_TRUE(shader.create(vertex, pixel)) << reports.all();
    Render::setShader(&shader);
    // No vertex buffer is read. The ids 0, 1 and 2 give the corners (-1,-1), (3,-1) and (-1,3),
    // which cover the whole target.
    Render::draw(3, 0);
    const std::vector<uint8_t> pixels = readBack();
    for (int p = 0; p < 16; ++p) {
        EXPECT_EQ(pixels[p * 4 + 0], 255) << "coverage at pixel " << p;
        EXPECT_EQ(pixels[p * 4 + 1], 255) << "front facing at pixel " << p;
        EXPECT_EQ(pixels[p * 4 + 2], 255) << "lane count at pixel " << p;
        // IN_POSITION.x is the pixel centre: 0.5 and 1.5 in the two left columns lie below 2.0,
        // 2.5 and 3.5 do not.
        EXPECT_EQ(pixels[p * 4 + 3], (p % 4) < 2 ? 255 : 0) << "position at pixel " << p;
    }
}

TEST_F(ShaderGpuTest, ARebuildDetachesTheProgramBeforeTheWorkerTouchesIt)
{
    auto shader = build("data/shader/basic/fill.comp", nullptr);
    ASSERT_TRUE(shader);
    Render::setShader(&shader->getShader());
    ASSERT_EQ(Render::getShader(), &shader->getShader());
    // The renderer lets go of the program when the rebuild is queued, on this thread,
    // so the worker that rebuilds it never has to touch the renderer.
    ASSERT_TRUE(shader->reload());
    EXPECT_EQ(Render::getShader(), nullptr);
    // Waits for the queued rebuild to complete. The program must not be used between reload and
    // this call.
    EXPECT_TRUE(shader->finalize());
    EXPECT_TRUE(shader->getShader().valid(false));
    // Runs the rebuilt program to show that it works and can be bound again: index 9 gets 1 + 1 *
    // 9 = 10.
    const std::vector<uint32_t> words = runFill(shader->getShader(), 10, 1, 1);
    EXPECT_EQ(words[9], 10u);
}

} // namespace
} // namespace rux
