// Drawing and dispatching through the front end on the device, checked pixel by pixel.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "rux/src/Buffer.h"
#include "rux/src/GpuTestSupport.h"
#include "rux/src/Output.h"
#include "rux/src/Render.h"
#include "rux/src/Shader.h"
#include "rux/src/States.h"
#include "rux/src/Texture.h"
#include "rux/src/VertexLayout.h"
#include "rux/src/vulkan/VulkanCommands.h"
#include "rux/src/vulkan/VulkanShader.h"

// Counts the program's allocations while a test asks for it: drawing must allocate
// nothing once its caches are warm.
namespace {
std::atomic<bool> sCountAllocations{false};
std::atomic<uint64_t> sAllocations{0};
} // namespace

void* operator new(std::size_t size)
{
    if (sCountAllocations.load(std::memory_order_relaxed))
        sAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
// Kept out of line: inlined into a delete-expression, the compiler would see free()
// taking memory from operator new and call it a mismatch, though both replacements
// here pair malloc with free.
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace rux {
namespace {

using namespace rux::literals;

const char* kPositionVertex = R"(
BEGIN_PARAMS
    INPUT0(vec2, inPosition)
    OUTPUT0(vec2, outUV)
END_PARAMS
{
    // Clip-space top (y = 1) reads the texture's first row.
    outUV = vec2(inPosition.x * 0.5 + 0.5, 0.5 - inPosition.y * 0.5);
    OUT_POSITION = vec4(inPosition, 0.0, 1.0);
}
)";

const char* kDrawColorPixel = R"(
uniform vec4 uColor;
BEGIN_PARAMS
    INPUT0(vec2, inUV)
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    OUT_COLOR0 = uColor;
}
)";

const char* kTexturePixel = R"(
USE_TEXTURE2D(uTexture);
BEGIN_PARAMS
    INPUT0(vec2, inUV)
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    OUT_COLOR0 = texture2D(uTexture, inUV);
}
)";

const char* kTintedTexturePixel = R"(
uniform vec4 uColor;
USE_TEXTURE2D(uTexture);
BEGIN_PARAMS
    INPUT0(vec2, inUV)
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    OUT_COLOR0 = texture2D(uTexture, inUV) * uColor;
}
)";

const char* kGlobalTablePixel = R"(
int uTexIndex;
int uBufIndex;
USE_GLOBAL_TEXTURE2D(gTextures, 2);
USE_GLOBAL_RAWBUFFER(gWords, 3);
BEGIN_PARAMS
    INPUT0(vec2, inUV)
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    vec4 t = resourceByIndex(gTextures, uint(uTexIndex)).Load(int3(0, 0, 0));
    uint w = resourceByIndex(gWords, uint(uBufIndex)).Load(1);
    OUT_COLOR0 = vec4(t.r, float(w) / 255.0, t.b, 1.0);
}
)";

const char* kThreadIdCompute = R"(
USE_LOADSTORE_TEXTURE2D(uint, outImage, 0);
USE_INTERLOCKED_BUFFER(outWords, 1);
COMPUTE(4, 4, 1)
{
    uint index = DISPATCH_THREAD_ID.y * 8 + DISPATCH_THREAD_ID.x;
    imageStore(outImage, DISPATCH_THREAD_ID.xy, uint4(DISPATCH_THREAD_ID.x + DISPATCH_THREAD_ID.y * 100, 0, 0, 0));
    interlockedStore(outWords, index, index * 3u + 1u);
}
)";

const char* kArrayPixel = R"(
uniform vec3 uTriples[2];
uniform vec4 uAfter;
BEGIN_PARAMS
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    OUT_COLOR0 = vec4(uTriples[0] + uTriples[1], 1.0) + uAfter;
}
)";

const char* kTwoTexturesVertex = R"(
uniform vec4 uScale;
USE_TEXTURE2D(vA);
USE_TEXTURE2D(vB);
USE_DEBUG_BUFFER(debugWords);
BEGIN_PARAMS
    INPUT0(vec2, inPosition)
END_PARAMS
{
    debugWords.Store(0, 1u);
    OUT_POSITION = vec4(inPosition, 0.0, 1.0) * uScale + texture2DLod(vA, inPosition, 0.0) + texture2DLod(vB, inPosition, 0.0);
}
)";

const char* kTwoTargetsPixel = R"(
uniform vec4 uTint;
USE_TEXTURE2D(pA);
USE_TEXTURE2D(pB);
USE_LOADSTORE_TEXTURE2D(float, extraA, 2);
USE_LOADSTORE_TEXTURE2D(float, extraB, 3);
BEGIN_PARAMS
    OUTPUT_COLOR0(vec4)
    OUTPUT_COLOR1(vec4)
END_PARAMS
{
    vec4 c = uTint + texture2D(pA, vec2(0.5, 0.5)) + texture2D(pB, vec2(0.5, 0.5));
    imageStore(extraA, uint2(0, 0), c);
    imageStore(extraB, uint2(0, 0), c);
    OUT_COLOR0 = c;
    OUT_COLOR1 = c;
}
)";

// A raw buffer of four words in the global table, holding `words` when given.
BufferDesc globalWordsDesc(const uint32_t* words = nullptr)
{
    BufferDesc b;
    b.size = 16;
    b.type = BUFFER_SHADER_RAW;
    b.global = true;
    b.data = words;
    return b;
}

// A single RGBA8 texel.
TextureDesc texelDesc()
{
    TextureDesc d;
    d.width = d.height = 1;
    d.format = PIXEL_FORMAT_RGBA8;
    return d;
}

class DrawTest : public test::GpuTest {
protected:
    // An RGBA8 target of the given size bound as the output, cleared to black.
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
        Render::clear(CLEAR_COLOR0, 0, 0, 0, 0);
        mWidth = w;
        mHeight = h;
    }
    std::vector<uint8_t> readBack()
    {
        std::vector<uint8_t> pixels((size_t)mWidth * mHeight * 4);
        EXPECT_TRUE(Render::copyOutputToMemory(pixels.data(), Rect{0, 0, mWidth, mHeight}, 0));
        return pixels;
    }
    // Vertex positions (x, y pairs) in a buffer, with a layout that reads them as ATTRIB0.
    void setPositions(const std::vector<float>& xy, const std::vector<uint16_t>* indices = nullptr)
    {
        BufferDesc d;
        d.size = xy.size() * sizeof(float);
        d.data = xy.data();
        ASSERT_TRUE(mVertices.create(d));
        VertexLayoutDesc layout;
        ASSERT_TRUE(layout.add(0, VERTEX_FORMAT_FLOAT2, 0));
        if (indices) {
            BufferDesc id;
            id.size = indices->size() * sizeof(uint16_t);
            id.type = BUFFER_INDEX;
            id.data = indices->data();
            ASSERT_TRUE(mIndices.create(id));
            layout.indexFormat = INDEX_FORMAT_16;
            ASSERT_TRUE(mLayout.create(layout, &mIndices, &mVertices));
        } else {
            ASSERT_TRUE(mLayout.create(layout, &mVertices));
        }
        Render::setVertexLayout(&mLayout);
    }
    // A 2x2 target and a triangle covering it, drawn by the shader that reads one
    // texture and one raw buffer through the global table.
    void setUpGlobalTableDraw(Shader& shader)
    {
        bindTarget(2, 2);
        ASSERT_TRUE(shader.create(kPositionVertex, kGlobalTablePixel));
        setPositions({-1, -1, 3, -1, -1, 3});
        Render::setShader(&shader);
    }
    void TearDown() override
    {
        Render::setShader(nullptr);
        Render::setVertexLayout(nullptr);
        test::GpuTest::TearDown();
    }

    Texture mTarget;
    Output mOutput;
    Buffer mVertices, mIndices;
    VertexLayout mLayout;
    uint16_t mWidth = 0, mHeight = 0;
};

TEST_F(DrawTest, CounterClockwiseTriangleLandsInTheLowerLeftAndClockwiseIsCulled)
{
    bindTarget(8, 8);
    Shader shader;
    ASSERT_TRUE(shader.create(kPositionVertex, kDrawColorPixel));
    // Lower-left half counter-clockwise, then the upper-right half clockwise.
    setPositions({-1, -1, 1, -1, -1, 1, 1, -1, -1, 1, 1, 1});
    Render::setShader(&shader);
    const float red[4] = {1, 0, 0, 1};
    Render::setParam4f("uColor"_sp, red);
    Render::draw(6, 0);
    const std::vector<uint8_t> pixels = readBack();
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            const uint8_t* p = &pixels[(y * 8 + x) * 4];
            if (x + y <= 6) {
                EXPECT_EQ(255, p[0]) << "inside at " << x << "," << y << " (row 0 is the bottom)";
                EXPECT_EQ(255, p[3]);
            } else if (x + y >= 8) {
                EXPECT_EQ(0, p[0]) << "culled half drawn at " << x << "," << y;
            }
        }
    }
}

// Text and GUI shapes make small vertex buffers between draws: making one must not
// close the render scope that is open (on the CPU driver each closed scope stores and
// reloads the whole target), and its bytes must still reach the draw that follows.
TEST_F(DrawTest, AVertexBufferMadeBetweenDrawsKeepsTheScopeOpenAndItsData)
{
    bindTarget(8, 8);
    Shader shader;
    ASSERT_TRUE(shader.create(kPositionVertex, kDrawColorPixel));
    setPositions({-1, -1, 1, -1, -1, 1});  // the lower-left half
    Render::setShader(&shader);
    const float red[4] = {1, 0, 0, 1};
    Render::setParam4f("uColor"_sp, red);
    Render::draw(3, 0);
    ASSERT_TRUE(vulkanRenderOpen());

    const std::vector<float> upper = {1, -1, 1, 1, -1, 1};  // the upper-right half
    struct Made {
        const char* what;
        uint8_t type;
    };
    for (const Made& made : {Made{"a vertex", BUFFER_VERTEX}, Made{"an index", BUFFER_INDEX}}) {
        BufferDesc d;
        d.size = upper.size() * sizeof(float);
        d.type = made.type;
        d.data = upper.data();
        Buffer buffer;
        ASSERT_TRUE(buffer.create(d)) << made.what;
        EXPECT_TRUE(vulkanRenderOpen()) << "making " << made.what << " buffer closed the render scope";
    }
    Buffer second;
    BufferDesc d;
    d.size = upper.size() * sizeof(float);
    d.data = upper.data();
    ASSERT_TRUE(second.create(d));
    VertexLayout layout;
    VertexLayoutDesc desc;
    ASSERT_TRUE(desc.add(0, VERTEX_FORMAT_FLOAT2, 0));
    ASSERT_TRUE(layout.create(desc, &second));
    Render::setVertexLayout(&layout);
    const float green[4] = {0, 1, 0, 1};
    Render::setParam4f("uColor"_sp, green);
    Render::draw(3, 0);
    EXPECT_TRUE(vulkanRenderOpen());
    const std::vector<uint8_t> pixels = readBack();
    Render::setVertexLayout(nullptr);
    EXPECT_EQ(255, pixels[0]) << "the first draw (bottom-left pixel red)";
    EXPECT_EQ(0, pixels[1]);
    const uint8_t* top = &pixels[(7 * 8 + 7) * 4];
    EXPECT_EQ(0, top[0]) << "the second draw (top-right pixel green)";
    EXPECT_EQ(255, top[1]);
}

TEST_F(DrawTest, NearestSampledTextureRoundTripsExactly)
{
    bindTarget(4, 4);
    uint8_t texels[4 * 4 * 4];
    for (int i = 0; i < 16; ++i) {
        texels[i * 4 + 0] = (uint8_t)(i * 16 + 3);
        texels[i * 4 + 1] = (uint8_t)(255 - i * 7);
        texels[i * 4 + 2] = (uint8_t)(i * i);
        texels[i * 4 + 3] = 255;
    }
    TextureDesc d;
    d.width = d.height = 4;
    d.format = PIXEL_FORMAT_RGBA8;
    d.sampler.minifyFilter = d.sampler.magnifyFilter = d.sampler.mipFilter = 0;
    d.sampler.wrap[0] = d.sampler.wrap[1] = 0;
    Texture texture;
    ASSERT_TRUE(texture.create(d, texels));
    Shader shader;
    ASSERT_TRUE(shader.create(kPositionVertex, kTexturePixel));
    const std::vector<uint16_t> quad = {0, 1, 2, 2, 1, 3};
    setPositions({-1, -1, 1, -1, -1, 1, 1, 1}, &quad);
    Render::setShader(&shader);
    Render::setParamTex("uTexture"_sp, &texture);
    Render::drawIndexed(6, 0);
    const std::vector<uint8_t> pixels = readBack();
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            for (int c = 0; c < 4; ++c)
                EXPECT_EQ(texels[((3 - y) * 4 + x) * 4 + c], pixels[(y * 4 + x) * 4 + c])
                    << "texel " << x << "," << (3 - y) << " channel " << c;
}

// A description's swizzle is what every sampled view reads: a one-channel texture made
// grey (r, r, r, 1) and a two-channel one grey and alpha (r, r, r, g).
TEST_F(DrawTest, SampledViewsReadThroughTheDescriptionsSwizzle)
{
    struct Case {
        const char* name;
        PixelFormat format;
        uint8_t swizzle[4];
        uint8_t expected[4];  // for the texel (40, 200)
    };
    const Case cases[] = {
        {"grey", PIXEL_FORMAT_R8, {0, 0, 0, 5}, {40, 40, 40, 255}},
        {"grey and alpha", PIXEL_FORMAT_RG8, {0, 0, 0, 1}, {40, 40, 40, 200}},
        {"identity", PIXEL_FORMAT_RG8, {0, 1, 2, 3}, {40, 200, 0, 255}},
        {"zero and one", PIXEL_FORMAT_RG8, {1, 4, 5, 0}, {200, 0, 255, 40}},
    };
    bindTarget(4, 4);
    Shader shader;
    ASSERT_TRUE(shader.create(kPositionVertex, kTexturePixel));
    const std::vector<uint16_t> quad = {0, 1, 2, 2, 1, 3};
    setPositions({-1, -1, 1, -1, -1, 1, 1, 1}, &quad);
    Render::setShader(&shader);
    for (const Case& c : cases) {
        const uint8_t texels[4 * 4 * 2] = {40, 200, 40, 200, 40, 200, 40, 200, 40, 200, 40, 200, 40, 200, 40, 200,
                                           40, 200, 40, 200, 40, 200, 40, 200, 40, 200, 40, 200, 40, 200, 40, 200};
        TextureDesc d;
        d.width = d.height = 4;
        d.format = c.format;
        std::memcpy(d.swizzle, c.swizzle, 4);
        d.sampler.minifyFilter = d.sampler.magnifyFilter = d.sampler.mipFilter = 0;
        Texture texture;
        uint8_t greyTexels[4 * 4];
        std::memset(greyTexels, 40, sizeof(greyTexels));
        ASSERT_TRUE(texture.create(d, c.format == PIXEL_FORMAT_R8 ? greyTexels : texels)) << c.name;
        Render::clear(CLEAR_COLOR0, 0, 0, 0, 0);
        Render::setParamTex("uTexture"_sp, &texture);
        Render::drawIndexed(6, 0);
        const std::vector<uint8_t> pixels = readBack();
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(c.expected[k], pixels[5 * 4 + k]) << c.name << " component " << k;
    }
}

TEST_F(DrawTest, RootParametersFollowTheStagesFromPixelToVertex)
{
    Shader shader;
    ASSERT_TRUE(shader.create(kTwoTexturesVertex, kTwoTargetsPixel));
    const auto* d = static_cast<const VulkanShader*>(shader.getDelegate());
    const VulkanRootSignatureParams& pixel = d->layout(SHADER_PIXEL);
    const VulkanRootSignatureParams& vertex = d->layout(SHADER_VERTEX);
    EXPECT_EQ(0, pixel.constantsIndex);
    EXPECT_EQ(1, pixel.samplerTable);
    EXPECT_EQ(2, pixel.resourceTable);
    EXPECT_EQ(3, pixel.loadStoreTable);
    EXPECT_EQ(2, pixel.loadStoreBase); // after the two render targets
    EXPECT_EQ(2, pixel.loadStoreCount);
    EXPECT_EQ(4, vertex.constantsIndex);
    EXPECT_EQ(5, vertex.samplerTable);
    EXPECT_EQ(6, vertex.resourceTable);
    EXPECT_EQ(-1, vertex.loadStoreTable); // the debug buffer in space 1 makes no table
    EXPECT_EQ(2, vertex.samplerCount);
    EXPECT_EQ(2, vertex.resourceCount);
    EXPECT_EQ(7u, d->rootParameterCount());
}

TEST_F(DrawTest, ComputeWritesThreadIdsIntoTheLoadStoreSlotsOfItsRegisters)
{
    TextureDesc d;
    d.width = d.height = 8;
    d.format = PIXEL_FORMAT_R32_UINT;
    d.loadStore = true;
    d.global = false;
    Texture image;
    ASSERT_TRUE(image.create(d));
    BufferDesc b;
    b.size = 64 * 4;
    b.type = BUFFER_LOAD_STORE_RAW;
    Buffer words;
    ASSERT_TRUE(words.create(b));
    OutputDesc od;
    od.loadStoreAttachments[0].texture = &image;
    od.loadStoreAttachments[1].buffer = &words;
    Output output;
    ASSERT_TRUE(output.create(od));
    Shader shader;
    ASSERT_TRUE(shader.create(kThreadIdCompute));
    Render::setOutput(&output);
    Render::setShader(&shader);
    Render::dispatch(2, 2, 1);

    MappedTexture m = image.map(BUFFER_MAP_READ);
    ASSERT_NE(nullptr, m.data);
    for (uint32_t y = 0; y < 8; ++y)
        for (uint32_t x = 0; x < 8; ++x)
            EXPECT_EQ(x + y * 100, ((const uint32_t*)((const uint8_t*)m.data + y * m.rowPitch))[x]) << x << "," << y;
    image.unmap();
    const auto* values = (const uint32_t*)words.map(BUFFER_MAP_READ);
    ASSERT_NE(nullptr, values);
    for (uint32_t i = 0; i < 64; ++i)
        EXPECT_EQ(i * 3 + 1, values[i]) << i;
    words.unmap();
}

// Every set bound with dynamic offsets (any shader with constants) costs the CPU driver a
// memory mapping until its submission has run: seventy thousand draws recorded without
// a submit passed the process's 65530 mappings and the driver faulted at the read-back.
// The layer submits on its own before that. The draws are degenerate triangles (bound,
// set up and culled: the cheapest work that binds); the last one covers the target in
// the colour set last, so the read-back shows the recording ran to its end in order.
TEST_F(DrawTest, ARecordingOfManyDrawsIsSplitIntoSubmissionsThatAllRun)
{
    bindTarget(4, 4);
    Shader shader;
    ASSERT_TRUE(shader.create(kPositionVertex, kDrawColorPixel));
    setPositions({-1, -1, 3, -1, -1, 3, 0, 0, 0, 0, 0, 0});
    Render::setShader(&shader);
    const uint64_t before = vulkanNextValue();
    constexpr uint32_t kDraws = 70000;
    for (uint32_t k = 0; k < kDraws; ++k) {
        const float colour[4] = {float(k % 256) / 255.0f, 0.0f, 0.0f, 1.0f};
        Render::setParam4f("uColor"_sp, colour);
        Render::draw(3, 3);
    }
    const float last[4] = {0.0f, 1.0f, 0.0f, 1.0f};
    Render::setParam4f("uColor"_sp, last);
    Render::draw(3, 0);
    // Split by the layer: the test submitted nothing.
    EXPECT_GE(vulkanNextValue() - before, uint64_t(kDraws / kVulkanDynamicBindsPerSubmission));
    const std::vector<uint8_t> pixels = readBack();
    EXPECT_EQ(0, pixels[0]);
    EXPECT_EQ(255, pixels[1]);
}

TEST_F(DrawTest, UnboundTextureIsReportedByNameAndTheDrawStillHappens)
{
    bindTarget(4, 4);
    Shader shader;
    ASSERT_TRUE(shader.create(kPositionVertex, kTexturePixel));
    setPositions({-1, -1, 3, -1, -1, 3});
    Render::setShader(&shader);
    test::ReportCapture capture;
    Render::draw(3, 0);
    EXPECT_TRUE(capture.contains("drawing with an unbound shader resource (\"uTexture\") at index 0")) << capture.all();
    EXPECT_TRUE(capture.contains("drawing with an unbound sampler (\"uTexture\") at index 0")) << capture.all();
    EXPECT_EQ(2, capture.debugExceptions);
    const std::vector<uint8_t> pixels = readBack();
    EXPECT_EQ(0, pixels[3]); // the dummy texture reads zero, alpha included
}

TEST_F(DrawTest, ConstantArraysKeepTheirPaddingAndOversizedCountsAreClamped)
{
    Shader shader;
    ASSERT_TRUE(shader.create(kPositionVertex, kArrayPixel));
    Render::setShader(&shader);
    ShaderConstantBuffer& constants = shader.getConstants(SHADER_PIXEL);
    ASSERT_GE(constants.size, 48u);
    memset(constants.bytes, 0xAB, constants.size);
    const float values[3 * 5] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    Render::setParam3f("uTriples"_sp, values, 5); // two elements exist
    const float* f = (const float*)constants.bytes;
    EXPECT_EQ(1.0f, f[0]);
    EXPECT_EQ(3.0f, f[2]);
    EXPECT_EQ(0xABu, constants.bytes[12]); // bytes 12 to 15 untouched
    EXPECT_EQ(4.0f, f[4]);
    EXPECT_EQ(6.0f, f[6]);
    // The next variable is not overwritten by the three elements beyond the array.
    const ShaderParam& after = shader.getParameterInfo(shader.getParameter("uAfter"));
    ASSERT_EQ(PARAM_FLOAT, after.type);
    EXPECT_EQ(0xAB, ((const uint8_t*)after.constantData())[0]);
}

TEST_F(DrawTest, PipelinesAreCachedPerStateAndReusedAcrossDraws)
{
    bindTarget(4, 4);
    Shader shader;
    ASSERT_TRUE(shader.create(kPositionVertex, kDrawColorPixel));
    setPositions({-1, -1, 3, -1, -1, 3});
    Render::setShader(&shader);
    const float white[4] = {1, 1, 1, 1};
    Render::setParam4f("uColor"_sp, white);
    Render::draw(3, 0);
    Render::draw(3, 0);
    const auto* delegate = static_cast<const VulkanShader*>(shader.getDelegate());
    EXPECT_EQ(1u, delegate->pipelines().size());
    BlendStateDesc additive;
    additive.blendEnable = 1;
    additive.dstColor = BLEND_ONE;
    BlendState blend;
    ASSERT_TRUE(blend.create(additive));
    Render::pushBlendState(&blend);
    Render::draw(3, 0);
    Render::popBlendState();
    Render::draw(3, 0);
    EXPECT_EQ(2u, delegate->pipelines().size());
    const std::vector<uint8_t> pixels = readBack();
    EXPECT_EQ(255, pixels[0]);
}

TEST_F(DrawTest, RecentDescriptorCombinationsAreReusedUntilAResourceIsDestroyed)
{
    bindTarget(2, 2);
    Shader shader;
    ASSERT_TRUE(shader.create(kPositionVertex, kTexturePixel));
    setPositions({-1, -1, 3, -1, -1, 3});
    Render::setShader(&shader);
    const auto* delegate = static_cast<const VulkanShader*>(shader.getDelegate());
    auto solid = [](Texture& t, uint8_t r, uint8_t g, uint8_t b) {
        TextureDesc d = texelDesc();
        d.global = false;
        const uint8_t pixel[4] = {r, g, b, 255};
        ASSERT_TRUE(t.create(d, pixel));
    };
    Texture red, green;
    solid(red, 255, 0, 0);
    solid(green, 0, 255, 0);
    Render::setParamTex("uTexture"_sp, &red);
    Render::draw(3, 0);
    const VkDescriptorSet redSet = delegate->lastDescriptorSet();
    Render::setParamTex("uTexture"_sp, &green);
    Render::draw(3, 0);
    EXPECT_NE(redSet, delegate->lastDescriptorSet());
    Render::setParamTex("uTexture"_sp, &red);
    Render::draw(3, 0);
    EXPECT_EQ(redSet, delegate->lastDescriptorSet());

    red.destroy();
    Texture blue;
    solid(blue, 0, 0, 255);
    Render::setParamTex("uTexture"_sp, &blue);
    Render::draw(3, 0);
    EXPECT_NE(redSet, delegate->lastDescriptorSet());
    const std::vector<uint8_t> pixels = readBack();
    EXPECT_EQ(0, pixels[0]);
    EXPECT_EQ(255, pixels[2]);
}

// Resources read through the global table by index are written first (an upload, new
// buffer data) and read by the next draw: the read must wait for the write, which the
// validation run checks, and the device must allow indexing those arrays at all.
TEST_F(DrawTest, GlobalTableReadsSeeWhatWasJustWritten)
{
    if (!Render::getContext().globalResources)
        GTEST_SKIP() << "the device has no global table";
    Shader shader;
    ASSERT_NO_FATAL_FAILURE(setUpGlobalTableDraw(shader));
    const uint32_t words[4] = {0, 51, 0, 0};
    Buffer buffer;
    ASSERT_TRUE(buffer.create(globalWordsDesc(words)));
    ASSERT_GE(buffer.getGlobalResourceIndex(), 0);
    for (const uint8_t red : {255, 102}) {
        SCOPED_TRACE((int)red);
        const TextureDesc d = texelDesc();
        const uint8_t texel[4] = {red, 0, 204, 255};
        Texture texture;
        ASSERT_TRUE(texture.create(d, texel)); // uploaded, then read by the draw below
        ASSERT_GE(texture.getGlobalResourceIndex(), 0);
        Render::setParam1i("uTexIndex"_sp, texture.getGlobalResourceIndex());
        Render::setParam1i("uBufIndex"_sp, buffer.getGlobalResourceIndex());
        Render::draw(3, 0);
        const std::vector<uint8_t> pixels = readBack();
        EXPECT_EQ(red, pixels[0]);
        EXPECT_EQ(red == 255 ? 51 : 153, pixels[1]);
        EXPECT_EQ(204, pixels[2]);
        const uint32_t next[4] = {0, 153, 0, 0};
        ASSERT_TRUE(buffer.bufferData(next, sizeof(next))); // read by the next round's draw
    }
}

// A caller's range can be released and handed out again while the GPU still reads the
// old buffer at that slot: the new buffer written there must stay readable once the old
// buffer's last use completes.
TEST_F(DrawTest, ReusedRangeSlotKeepsItsNewBuffer)
{
    if (!Render::getContext().globalResources)
        GTEST_SKIP() << "the device has no global table";
    Shader shader;
    ASSERT_NO_FATAL_FAILURE(setUpGlobalTableDraw(shader));
    const TextureDesc t = texelDesc();
    const uint8_t texel[4] = {0, 0, 0, 255};
    Texture texture;
    ASSERT_TRUE(texture.create(t, texel));
    Render::setParam1i("uTexIndex"_sp, texture.getGlobalResourceIndex());
    BufferDesc b = globalWordsDesc();
    const int32_t first = Buffer::allocateGlobalRange(1);
    ASSERT_GE(first, 0);
    const uint32_t oldWords[4] = {0, 51, 0, 0};
    b.data = oldWords;
    Buffer old;
    ASSERT_TRUE(old.create(b, first));
    Render::setParam1i("uBufIndex"_sp, first);
    Render::draw(3, 0);
    EXPECT_EQ(51, readBack()[1]);
    Render::draw(3, 0); // still in flight when the buffer and its range go
    old.destroy();
    Buffer::releaseGlobalRange(first, 1);
    const int32_t again = Buffer::allocateGlobalRange(1);
    ASSERT_EQ(first, again);
    const uint32_t newWords[4] = {0, 153, 0, 0};
    b.data = newWords;
    Buffer replacement;
    ASSERT_TRUE(replacement.create(b, again));
    Render::finish();
    Render::finish(); // the old buffer's last use has completed
    Render::draw(3, 0);
    EXPECT_EQ(153, readBack()[1]);
    replacement.destroy();
    Buffer::releaseGlobalRange(again, 1);
}

// The global table made as small as a test can fill: slots below `slots` only. The slots
// it has free there are counted once the work of earlier tests has been retired.
struct SmallGlobalTable {
    explicit SmallGlobalTable(uint32_t slots) : size(slots)
    {
        Render::finish();
        vulkanLimitGlobalSlotsForTests(slots);
        for (uint32_t slot = 0; slot < slots; ++slot)
            free += vulkanGlobalSlots().taken(slot) ? 0 : 1;
    }
    ~SmallGlobalTable() { vulkanLimitGlobalSlotsForTests(0); }
    const uint32_t size;
    uint32_t free = 0;
};

// A dropped texture's slot comes back only once a submission has passed it. Making and
// dropping more textures than the table holds without drawing (a script reading
// thousands of projects) gets a slot every time, and a texture made after them is read
// through the table as it is.
TEST_F(DrawTest, SlotsOfDroppedTexturesComeBackWithoutADraw)
{
    if (!Render::getContext().globalResources)
        GTEST_SKIP() << "the device has no global table";
    Shader shader;
    ASSERT_NO_FATAL_FAILURE(setUpGlobalTableDraw(shader));
    const uint32_t words[4] = {0, 51, 0, 0};
    Buffer buffer;
    ASSERT_TRUE(buffer.create(globalWordsDesc(words)));
    const SmallGlobalTable table(64);
    ASSERT_GE(table.free, 8u);
    const TextureDesc d = texelDesc();
    const uint8_t grey[4] = {9, 9, 9, 255};
    for (uint32_t i = 0; i < 3 * table.size; ++i) {
        Texture dropped;
        ASSERT_TRUE(dropped.create(d, grey)) << "texture " << i << " of " << 3 * table.size;
        ASSERT_GE(dropped.getGlobalResourceIndex(), 0);
        ASSERT_LT(dropped.getGlobalResourceIndex(), (int32_t)table.size);
    }
    const uint8_t texel[4] = {255, 0, 204, 255};
    Texture kept;
    ASSERT_TRUE(kept.create(d, texel));
    ASSERT_LT(kept.getGlobalResourceIndex(), (int32_t)table.size);
    Render::setParam1i("uTexIndex"_sp, kept.getGlobalResourceIndex());
    Render::setParam1i("uBufIndex"_sp, buffer.getGlobalResourceIndex());
    Render::draw(3, 0);
    const std::vector<uint8_t> pixels = readBack();
    EXPECT_EQ(255, pixels[0]);
    EXPECT_EQ(51, pixels[1]);
    EXPECT_EQ(204, pixels[2]);
}

// A table full of live resources refuses the next one: the creation fails with the
// reason, and nothing is left with an index past the table. A slot freed later is used.
TEST_F(DrawTest, AFullTableRefusesTheNextResource)
{
    if (!Render::getContext().globalResources)
        GTEST_SKIP() << "the device has no global table";
    const SmallGlobalTable table(64);
    ASSERT_GE(table.free, 8u);
    const TextureDesc d = texelDesc();
    const uint8_t texel[4] = {1, 2, 3, 4};
    std::vector<Texture> live(table.free);
    for (Texture& texture : live) {
        ASSERT_TRUE(texture.create(d, texel));
        ASSERT_LT(texture.getGlobalResourceIndex(), (int32_t)table.size);
    }
    const uint32_t textures = Render::getContext().textureCount, buffers = Render::getContext().bufferCount;
    {
        test::ReportCapture capture;
        Texture refused;
        EXPECT_FALSE(refused.create(d, texel));
        EXPECT_TRUE(capture.contains("global resource table is full (64 slots)")) << capture.all();
        EXPECT_FALSE(refused.valid(false));
        EXPECT_EQ(-1, refused.getGlobalResourceIndex());
        Buffer alsoRefused;
        EXPECT_FALSE(alsoRefused.create(globalWordsDesc()));
        EXPECT_FALSE(alsoRefused.valid(false));
        EXPECT_EQ(textures, Render::getContext().textureCount);
        EXPECT_EQ(buffers, Render::getContext().bufferCount);
    }
    const int32_t freed = live.back().getGlobalResourceIndex();
    live.back().destroy();
    Texture again;
    ASSERT_TRUE(again.create(d, texel));
    EXPECT_EQ(freed, again.getGlobalResourceIndex());
}

TEST_F(DrawTest, DrawingAllocatesNothingOnceWarm)
{
    bindTarget(4, 4);
    TextureDesc d = texelDesc();
    d.global = false;
    const uint8_t white[4] = {255, 255, 255, 255};
    Texture texture;
    ASSERT_TRUE(texture.create(d, white));
    Shader shader;
    ASSERT_TRUE(shader.create(kPositionVertex, kTintedTexturePixel));
    setPositions({-1, -1, 3, -1, -1, 3});
    Render::setShader(&shader);
    Render::setParamTex("uTexture"_sp, &texture);
    float color[4] = {0, 0, 0, 1};
    for (int i = 0; i < 4; ++i)
        Render::draw(3, 0); // pipelines, descriptor sets and scratch space are made here
    // The validation layer, when loaded, allocates through this program's operator new.
    const bool layers = std::getenv("VK_INSTANCE_LAYERS") != nullptr;
    sAllocations = 0;
    sCountAllocations = !layers;
    for (int i = 0; i < 100; ++i) {
        color[1] = (float)i / 99.0f; // new constants every draw
        Render::setParam4f("uColor"_sp, color);
        Render::draw(3, 0);
    }
    sCountAllocations = false;
    EXPECT_EQ(0u, sAllocations.load());
    const std::vector<uint8_t> pixels = readBack();
    EXPECT_EQ(0, pixels[0]);
    EXPECT_EQ(255, pixels[1]);
}

TEST_F(DrawTest, ScissorLimitsDrawingAndAnEmptyScissorSkipsTheDraw)
{
    bindTarget(8, 8);
    Shader shader;
    ASSERT_TRUE(shader.create(kPositionVertex, kDrawColorPixel));
    setPositions({-1, -1, 3, -1, -1, 3});
    Render::setShader(&shader);
    const float green[4] = {0, 1, 0, 1};
    Render::setParam4f("uColor"_sp, green);
    RasterStateDesc scissored;
    scissored.scissorEnable = 1;
    RasterState raster;
    ASSERT_TRUE(raster.create(scissored));
    Render::pushRasterState(&raster);
    Render::setScissorRect(Rect{20, 20, 4, 4}); // outside the output: nothing is drawn
    Render::draw(3, 0);
    Render::setScissorRect(Rect{0, 0, 2, 8}); // the left two columns
    Render::draw(3, 0);
    Render::popRasterState();
    const std::vector<uint8_t> pixels = readBack();
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(x < 2 ? 255 : 0, pixels[(y * 8 + x) * 4 + 1]) << x << "," << y;
}

} // namespace
} // namespace rux
