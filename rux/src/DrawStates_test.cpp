// Fixed-function results on the device, checked pixel by pixel: depth and stencil tests,
// blending, multisampling and its resolve, instanced and indirect draws, copies of an
// output into a texture and vertex data from two buffers.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "rux/src/Buffer.h"
#include "rux/src/GpuTestSupport.h"
#include "rux/src/Output.h"
#include "rux/src/Render.h"
#include "rux/src/Shader.h"
#include "rux/src/States.h"
#include "rux/src/Texture.h"
#include "rux/src/VertexLayout.h"

namespace rux {
namespace {

using namespace rux::literals;

// Positions from ATTRIB0 at the depth uDepth; instances step right by uStep.
const char* kDepthVertex = R"(
uniform vec4 uPlace; // x: depth, y: x step per instance
BEGIN_PARAMS
    INPUT0(vec2, inPosition)
    INPUT_INSTANCEID(instance)
END_PARAMS
{
    OUT_POSITION = vec4(inPosition.x + uPlace.y * float(instance), inPosition.y, uPlace.x, 1.0);
}
)";

// Writes uColor unchanged, so without blending a component of 1 reads back as 255 and 0 as 0.
const char* kStatesColorPixel = R"(
uniform vec4 uColor;
BEGIN_PARAMS
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    OUT_COLOR0 = uColor;
}
)";

// Takes the colour from the second attribute and hands it to kVaryingPixel through slot 0. It has
// no uniforms, so the test sets no parameters.
const char* kTwoBufferVertex = R"(
BEGIN_PARAMS
    INPUT0(vec2, inPosition)
    INPUT1(vec4, inColor)
    OUTPUT0(vec4, outColor)
END_PARAMS
{
    outColor = inColor;
    OUT_POSITION = vec4(inPosition, 0.0, 1.0);
}
)";

const char* kVaryingPixel = R"(
BEGIN_PARAMS
    INPUT0(vec4, inColor)
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    OUT_COLOR0 = inColor;
}
)";

// Tests call bindTarget first, then useColorShader and setPositions, then drawQuad, and readBack
// last. The helpers share the member resources and mSize, which bindTarget sets.
class DrawStatesTest : public test::GpuTest {
protected:
    // size x size RGBA8 colour (a texture, or a render buffer of the given samples) and
    // optionally a depth buffer; bound and cleared to black, depth 1, stencil 0.
    void bindTarget(uint16_t size, uint8_t depthFormat = 0, uint16_t samples = 1)
    {
        mSize = size;
        RenderBuffer* depth = nullptr;
        if (depthFormat) {
            RenderBufferDesc dd;
            dd.width = dd.height = size;
            dd.format = depthFormat;
            // Colour and depth attached to the same output need the same sample count.
            dd.samples = samples;
            ASSERT_TRUE(mDepth.create(dd));
            depth = &mDepth;
        }
        if (samples > 1) {
            RenderBufferDesc cd;
            cd.width = cd.height = size;
            cd.format = PIXEL_FORMAT_RGBA8;
            cd.samples = samples;
            ASSERT_TRUE(mColorBuffer.create(cd));
            ASSERT_TRUE(mOutput.create(&mColorBuffer, depth));
        } else {
            TextureDesc d;
            d.width = d.height = size;
            d.format = PIXEL_FORMAT_RGBA8;
            d.renderTarget = true;
            // Keeps the target out of the global resource table; it is only used as an attachment
            // and a copy source.
            d.global = false;
            ASSERT_TRUE(mTarget.create(d));
            ASSERT_TRUE(mOutput.create(&mTarget, depth));
        }
        Render::setOutput(&mOutput);
        // All mask bits are set, so whatever the output has attached is cleared. A depth of 1 lets
        // the first draw at any smaller depth pass a LESS test.
        Render::clear(~0ull, 0, 0, 0, 0, 1.0f, 0);
    }
    // Copies the whole first colour output, four bytes per pixel with row 0 at the bottom. It
    // checks with EXPECT because the ASSERT macros cannot be used in a function that returns a
    // value.
    std::vector<uint8_t> readBack()
    {
        std::vector<uint8_t> pixels((size_t)mSize * mSize * 4);
        EXPECT_TRUE(Render::copyOutputToMemory(pixels.data(), Rect{0, 0, mSize, mSize}, 0));
        return pixels;
    }
    // Points into the given vector, so it is valid only while that vector lives. In a 4 x 4
    // target, pixel (1, 1) starts at byte (1 * 4 + 1) * 4 = 20.
    const uint8_t* at(const std::vector<uint8_t>& pixels, int x, int y) const { return &pixels[(y * mSize + x) * 4]; }

    // Takes x, y pairs in clip space. The buffer is created before the layout that refers to it.
    // The stencil test calls this twice, so the second call must not disturb what the first draw
    // reads.
    void setPositions(const std::vector<float>& xy)
    {
        BufferDesc d;
        d.size = xy.size() * sizeof(float);
        d.data = xy.data();
        ASSERT_TRUE(mVertices.create(d));
        VertexLayoutDesc layout;
        ASSERT_TRUE(layout.add(0, VERTEX_FORMAT_FLOAT2, 0));
        ASSERT_TRUE(mLayout.create(layout, &mVertices));
        Render::setVertexLayout(&mLayout);
    }
    void useColorShader()
    {
        ASSERT_TRUE(mShader.create(kDepthVertex, kStatesColorPixel));
        Render::setShader(&mShader);
    }
    void drawQuad(float depth, const float color[4], float step = 0.0f, uint32_t instances = 1)
    {
        const float place[4] = {depth, step, 0, 0};
        Render::setParam4f("uPlace"_sp, place);
        Render::setParam4f("uColor"_sp, color);
        // One instance takes the plain draw call, so both paths are exercised by the tests.
        if (instances == 1)
            Render::draw(6, 0);
        else
            Render::drawInstanced(6, 0, instances);
    }
    // Clears the current shader, layout and states so that the next test does not inherit them.
    // The base class runs last, when none of these are bound any more.
    void TearDown() override
    {
        Render::setShader(nullptr);
        Render::setVertexLayout(nullptr);
        Render::setDepthStencilState(nullptr);
        Render::setBlendState(nullptr);
        test::GpuTest::TearDown();
    }

    // Two counter-clockwise triangles.
    static std::vector<float> quad(float x0, float y0, float x1, float y1)
    {
        // The corners must satisfy x0 < x1 and y0 < y1: swapping one pair reverses the winding,
        // and clockwise triangles are culled by default.
        return {x0, y0, x1, y0, x0, y1, x0, y1, x1, y0, x1, y1};
    }

    // Members are destroyed in reverse order, so the output goes before the texture and buffers it
    // refers to, and the layout before its vertex buffer. Keep this order when adding members.
    Texture mTarget;
    RenderBuffer mColorBuffer, mDepth;
    Output mOutput;
    Buffer mVertices;
    VertexLayout mLayout;
    Shader mShader;
    uint16_t mSize = 0;
};

const float kRed[4] = {1, 0, 0, 1};
const float kGreen[4] = {0, 1, 0, 1};
const float kBlue[4] = {0, 0, 1, 1};

TEST_F(DrawStatesTest, DepthTestKeepsTheNearerSurface)
{
    bindTarget(4, PIXEL_FORMAT_DEPTH32);
    useColorShader();
    setPositions(quad(-1, -1, 1, 1));
    DepthStencilStateDesc less; // test LESS, write
    DepthStencilState state;
    ASSERT_TRUE(state.create(less));
    Render::setDepthStencilState(&state);
    // Against the cleared depth of 1, 0.5 passes and is written; 0.8 then fails against 0.5, and
    // 0.2 later passes.
    drawQuad(0.5f, kRed);
    drawQuad(0.8f, kGreen); // behind: hidden
    std::vector<uint8_t> pixels = readBack();
    EXPECT_EQ(255, at(pixels, 1, 1)[0]);
    EXPECT_EQ(0, at(pixels, 1, 1)[1]);
    drawQuad(0.2f, kBlue); // in front
    pixels = readBack();
    EXPECT_EQ(0, at(pixels, 2, 2)[0]);
    EXPECT_EQ(255, at(pixels, 2, 2)[2]);

    // The depth buffer holds the nearest depth drawn.
    std::vector<float> depths(16);
    // Depth is read as one float per pixel, 16 for the 4 x 4 output, so index 5 is pixel (1, 1).
    // The format stores floats, which is why 0.2 can be compared so closely.
    ASSERT_TRUE(Render::copyOutputToMemory(depths.data(), Rect{0, 0, 4, 4}, RENDER_OUTPUT_DEPTH));
    EXPECT_FLOAT_EQ(0.2f, depths[5]);
}

TEST_F(DrawStatesTest, StencilMarksWhereTheNextDrawMayGo)
{
    bindTarget(4, PIXEL_FORMAT_DEPTH24_STENCIL8);
    useColorShader();
    setPositions(quad(-1, -1, 0, 1)); // the left half
    DepthStencilStateDesc mark;
    // With depth out of the way, both draws can use 0.5 and only the stencil decides.
    mark.depthTest = 0;
    mark.depthWrite = 0;
    mark.stencilEnable = 1;
    mark.stencilPass[0] = mark.stencilPass[1] = STENCIL_REPLACE;
    DepthStencilState marking;
    ASSERT_TRUE(marking.create(mark));
    Render::setDepthStencilState(&marking);
    // REPLACE writes this reference where the first draw lands. It has to differ from the cleared
    // value 0, and it stays set, so the second draw compares against the same 7.
    Render::setStencilReference(7);
    drawQuad(0.5f, kRed);

    // The copy keeps depth off and stencil on; only the comparison and the pass operation change.
    // KEEP leaves the marks as they are.
    DepthStencilStateDesc test = mark;
    test.stencilPass[0] = test.stencilPass[1] = STENCIL_KEEP;
    test.stencilFunc[0] = test.stencilFunc[1] = COMPARE_EQUAL;
    DepthStencilState testing;
    ASSERT_TRUE(testing.create(test));
    Render::setDepthStencilState(&testing);
    setPositions(quad(-1, -1, 1, 1)); // everywhere, but only the marked half passes
    drawQuad(0.5f, kGreen);
    const std::vector<uint8_t> pixels = readBack();
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            // Green overwrites red in columns 0 and 1. Columns 2 and 3 hold stencil 0, fail the
            // comparison with 7 and stay black.
            EXPECT_EQ(x < 2 ? 255 : 0, at(pixels, x, y)[1]) << x << "," << y;
            EXPECT_EQ(0, at(pixels, x, y)[0]) << x << "," << y;
        }
}

TEST_F(DrawStatesTest, BlendingMixesSourceAndDestination)
{
    bindTarget(2);
    Render::clear(CLEAR_COLOR0, 0, 0, 1, 1);
    useColorShader();
    setPositions(quad(-1, -1, 1, 1));
    struct Case {
        const char* name;
        BlendStateDesc desc;
        uint8_t red, blue;
    };
    BlendStateDesc over;
    over.blendEnable = 1;
    over.srcColor = BLEND_SRC_ALPHA;
    over.dstColor = BLEND_ONE_MINUS_SRC_ALPHA;
    BlendStateDesc add = over;
    add.srcColor = BLEND_ONE;
    add.dstColor = BLEND_ONE;
    // Still blends like "over", but only red is written, so the blue of the clear stays at 255.
    BlendStateDesc redOnly = over;
    redOnly.writeMask = 0x01;
    // Source red 1 at alpha 0.25 over blue 1: red is 0.25 * 255 = 63.75, about 64, and blue is
    // 0.75 * 255 = 191.25, about 191. Adding gives 1 in both channels.
    const Case cases[] = {
        {"alpha over", over, 64, 191},
        {"additive", add, 255, 255},
        {"red channel only", redOnly, 64, 255},
    };
    const float quarterRed[4] = {1, 0, 0, 0.25f};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has changed the target, so the blue background is restored before the next
        // one.
        Render::clear(CLEAR_COLOR0, 0, 0, 1, 1);
        BlendState blend;
        ASSERT_TRUE(blend.create(c.desc));
        Render::setBlendState(&blend);
        drawQuad(0.5f, quarterRed);
        // The blend state lives only for this iteration, so it is unbound before it goes out of
        // scope.
        Render::setBlendState(nullptr);
        const std::vector<uint8_t> pixels = readBack();
        // One step of tolerance covers the rounding of the blend result to 8 bits.
        EXPECT_NEAR(c.red, at(pixels, 1, 1)[0], 1);
        EXPECT_NEAR(c.blue, at(pixels, 1, 1)[2], 1);
    }
}

TEST_F(DrawStatesTest, MultisampledOutputsAreResolvedWhenCopied)
{
    // A bit mask in which each sample count is its own bit: 4 stands for 4x.
    const uint32_t offered = Render::getContext().sampleCounts;
    if (!(offered & 4))
        GTEST_SKIP() << "the device has no 4x multisampling";
    bindTarget(8, PIXEL_FORMAT_DEPTH32, 4);
    useColorShader();
    setPositions({-1, -1, 1, -1, -1, 1}); // the lower-left half, its edge on the diagonal
    drawQuad(0.5f, kRed);
    Render::draw(3, 0);
    const std::vector<uint8_t> pixels = readBack();
    int partial = 0;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            const uint8_t r = at(pixels, x, y)[0];
            // The edge runs where x + y = 8 in pixel corners. Pixel (3, 3) has its far corner at 4
            // + 4 = 8 and is fully covered; pixel (4, 4) has its near corner there and is empty.
            // Only pixels with x + y = 7 are cut.
            if (x + y <= 6)
                EXPECT_EQ(255, r) << x << "," << y;
            else if (x + y >= 8)
                EXPECT_EQ(0, r) << x << "," << y;
            else
                partial += r > 0 && r < 255; // the samples of edge pixels are averaged
        }
    // Copying a single sample could give only 0 or 255, so a value in between shows that samples
    // were averaged.
    EXPECT_GT(partial, 0);

    // Into a texture: resolved the same way.
    TextureDesc d;
    d.width = d.height = 8;
    d.format = PIXEL_FORMAT_RGBA8;
    d.renderTarget = true;
    d.global = false;
    Texture copy;
    ASSERT_TRUE(copy.create(d));
    ASSERT_TRUE(Render::copyOutputToTexture(&copy, Rect{0, 0, 8, 8}, 0, 0, 0));
    Output copyOutput;
    ASSERT_TRUE(copyOutput.create(&copy, nullptr));
    // copyOutputToMemory reads from the current output, so the texture needs an output of its own
    // to be read back.
    Render::setOutput(&copyOutput);
    std::vector<uint8_t> copied(8 * 8 * 4);
    ASSERT_TRUE(Render::copyOutputToMemory(copied.data(), Rect{0, 0, 8, 8}, 0));
    EXPECT_EQ(pixels, copied);
    // The depth check below needs the multisampled output again; copyOutput has no depth buffer.
    Render::setOutput(&mOutput);

    // A multisampled depth buffer cannot be resolved by a copy: refused, not garbage.
    test::ReportCapture capture;
    std::vector<float> depths(64);
    EXPECT_FALSE(Render::copyOutputToMemory(depths.data(), Rect{0, 0, 8, 8}, RENDER_OUTPUT_DEPTH));
    EXPECT_TRUE(capture.contains("multisampled depth")) << capture.all();
}

TEST_F(DrawStatesTest, SampleCountsTheDeviceDoesNotOfferAreRefused)
{
    const uint32_t offered = Render::getContext().sampleCounts;
    for (uint16_t samples : {1, 2, 3, 4, 5, 8, 16}) {
        SCOPED_TRACE(samples);
        RenderBufferDesc d;
        d.width = d.height = 4;
        d.format = PIXEL_FORMAT_RGBA8;
        d.samples = samples;
        // Both conditions are needed: 5 shares bits with 1 and 4, so the mask test alone would
        // accept it, while 5 & 4 = 4 shows that it is not a power of two.
        const bool expected = (samples & (samples - 1)) == 0 && (offered & samples);
        // Made anew for each count, so a message found below belongs to this creation.
        test::ReportCapture capture;
        RenderBuffer buffer;
        EXPECT_EQ(expected, buffer.create(d)) << capture.all();
        if (!expected) {
            EXPECT_TRUE(capture.contains("sample count")) << capture.all();
        }
    }
}

TEST_F(DrawStatesTest, InstancedAndIndirectDrawsRepeatTheQuad)
{
    bindTarget(8);
    useColorShader();
    // Clip space is 2 wide, so 0.5 covers a quarter of the 8 columns.
    setPositions(quad(-1, -1, -0.5f, 1)); // the leftmost two columns
    // A step of 0.5 moves each instance by two columns: 0 and 1, 2 and 3, 4 and 5.
    drawQuad(0.5f, kRed, 0.5f, 3);         // three instances: columns 0 to 5
    // Indirect: vertex count, instance count, first vertex, first instance.
    const uint32_t args[4] = {6, 1, 0, 0};
    BufferDesc b;
    b.size = sizeof(args);
    b.data = args;
    b.type = BUFFER_SHADER_RAW;
    Buffer indirect;
    ASSERT_TRUE(indirect.create(b));
    // The indirect draw bypasses drawQuad, so both parameters are set by hand. Otherwise it would
    // use the red of the previous draw.
    const float place[4] = {0.5f, 0, 0, 0};
    Render::setParam4f("uPlace"_sp, place);
    Render::setParam4f("uColor"_sp, kGreen);
    Render::drawInstancedIndirect(&indirect, 0); // one instance, over columns 0 and 1
    const std::vector<uint8_t> pixels = readBack();
    for (int x = 0; x < 8; ++x) {
        SCOPED_TRACE(x);
        // Green has replaced red in columns 0 and 1, red remains in 2 to 5, and 6 and 7 stay
        // black. One row is enough because the quad spans the full height.
        EXPECT_EQ(x >= 2 && x < 6 ? 255 : 0, at(pixels, x, 3)[0]);
        EXPECT_EQ(x < 2 ? 255 : 0, at(pixels, x, 3)[1]);
    }
}

TEST_F(DrawStatesTest, CopyOutputToTexturePlacesTheRectangle)
{
    bindTarget(4);
    useColorShader();
    setPositions(quad(-1, -1, 0, 0)); // the lower-left 2 x 2
    drawQuad(0.5f, kRed);
    TextureDesc d;
    d.width = d.height = 8;
    d.format = PIXEL_FORMAT_RGBA8;
    d.renderTarget = true;
    d.global = false;
    Texture destination;
    ASSERT_TRUE(destination.create(d));
    Output destinationOutput;
    ASSERT_TRUE(destinationOutput.create(&destination, nullptr));
    // The destination is cleared to blue through its own output, so copied black can be told from
    // untouched texels. The source output is then bound again for the copy.
    Render::setOutput(&destinationOutput);
    Render::clear(CLEAR_COLOR0, 0, 0, 1, 1);
    Render::setOutput(&mOutput);
    // The lower-left 3 x 3 of the output to (5, 4) in the texture (origins at the bottom).
    ASSERT_TRUE(Render::copyOutputToTexture(&destination, Rect{0, 0, 3, 3}, 5, 4, 0));
    test::ReportCapture capture;
    // 5 + 4 = 9 exceeds the 8 texels of the destination. The copy is refused as a whole, not
    // clipped: the loop below still expects blue at (5, 7).
    EXPECT_FALSE(Render::copyOutputToTexture(&destination, Rect{0, 0, 4, 4}, 5, 5, 0)); // past the edge
    Render::setOutput(&destinationOutput);
    std::vector<uint8_t> pixels(8 * 8 * 4);
    ASSERT_TRUE(Render::copyOutputToMemory(pixels.data(), Rect{0, 0, 8, 8}, 0));
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            const uint8_t* p = &pixels[(y * 8 + x) * 4];
            // The 3 x 3 copy lands on columns 5 to 7 and rows 4 to 6. Its red 2 x 2 corner is
            // columns 5 and 6, rows 4 and 5.
            const bool copied = x >= 5 && y >= 4 && y < 7;
            const bool red = copied && x < 7 && y < 6;
            EXPECT_EQ(red ? 255 : 0, p[0]) << x << "," << y;
            EXPECT_EQ(copied ? 0 : 255, p[2]) << x << "," << y; // black copied over the blue
        }
}

TEST_F(DrawStatesTest, VertexDataFromTwoBuffers)
{
    bindTarget(4);
    const std::vector<float> xy = quad(-1, -1, 1, 1);
    std::vector<float> colors;
    for (int v = 0; v < 6; ++v)
        colors.insert(colors.end(), {0.0f, 1.0f, 0.0f, 1.0f});
    BufferDesc pd;
    pd.size = xy.size() * sizeof(float);
    pd.data = xy.data();
    BufferDesc cd;
    cd.size = colors.size() * sizeof(float);
    cd.data = colors.data();
    Buffer positions, colorBuffer;
    ASSERT_TRUE(positions.create(pd));
    ASSERT_TRUE(colorBuffer.create(cd));
    VertexLayoutDesc layout;
    ASSERT_TRUE(layout.add(0, VERTEX_FORMAT_FLOAT2, 0));
    // The last argument picks the buffer by its position in the array passed to create: attribute
    // 1 reads from colorBuffer.
    ASSERT_TRUE(layout.add(1, VERTEX_FORMAT_FLOAT4, 1));
    const Buffer* buffers[2] = {&positions, &colorBuffer};
    VertexLayout twoBuffers;
    // The null stands where an index buffer would go; the draw is not indexed.
    ASSERT_TRUE(twoBuffers.create(layout, nullptr, buffers, 2));
    Render::setVertexLayout(&twoBuffers);
    ASSERT_TRUE(mShader.create(kTwoBufferVertex, kVaryingPixel));
    Render::setShader(&mShader);
    Render::draw(6, 0);
    const std::vector<uint8_t> pixels = readBack();
    for (int i = 0; i < 16; ++i) {
        // The target was cleared to black and the shader has no colour of its own, so green can
        // only come from the second buffer.
        EXPECT_EQ(0, pixels[i * 4 + 0]) << i;
        EXPECT_EQ(255, pixels[i * 4 + 1]) << i;
    }
    // The layout and its buffers are locals, destroyed before TearDown runs, so the layout is
    // unbound here.
    Render::setVertexLayout(nullptr);
}

} // namespace
} // namespace rux
