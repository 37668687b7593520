/*
 * Exercises Output and the Render calls around it on a real device through the GpuTest fixture.
 * The tests build small textures and render buffers, attach them to an Output, bind it with
 * Render::setOutput and then clear or read back, comparing exact bytes. The checks for refused
 * input use ReportCapture to look for the expected message as well as the false result. Rectangles
 * count y from the bottom, while uploaded texture rows start at the top, and several expected
 * values depend on that.
 */
#include "rux/src/Output.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "rux/src/Buffer.h"
#include "rux/src/GpuTestSupport.h"
#include "rux/src/Render.h"
#include "rux/src/Texture.h"

namespace rux {
namespace {

class OutputTest : public test::GpuTest {
protected:
    // Gives the tests a non-global render target whose format defaults to four bytes a pixel.
    // Callers adjust the returned copy where they need mip levels or load/store use.
    static TextureDesc targetDesc(uint16_t w, uint16_t h, uint8_t format = PIXEL_FORMAT_RGBA8)
    {
        TextureDesc d;
        d.width = w;
        d.height = h;
        d.format = format;
        d.renderTarget = true;
        d.global = false;
        return d;
    }
};

TEST_F(OutputTest, ClearThenReadBackGivesExactPixels)
{
    Texture color;
    ASSERT_TRUE(color.create(targetDesc(8, 4)));
    RenderBufferDesc depthDesc;
    depthDesc.width = 8;
    depthDesc.height = 4;
    depthDesc.format = PIXEL_FORMAT_DEPTH32;
    RenderBuffer depth;
    ASSERT_TRUE(depth.create(depthDesc));
    // Declared after its attachments, so it is destroyed before the texture and render buffer it
    // points to.
    Output output;
    ASSERT_TRUE(output.create(&color, &depth));
    Render::setOutput(&output);
    EXPECT_EQ((Rect{0, 0, 8, 4}), Render::getOutputRect());
    Render::clear(CLEAR_COLOR0 | CLEAR_DEPTH, 1.0f, 0.5f, 0.0f, 1.0f, 0.25f);

    // The fill value 0xEE (238) matches none of the expected channels, so a read-back that writes
    // nothing cannot pass.
    std::vector<uint8_t> pixels(8 * 4 * 4, 0xEE);
    ASSERT_TRUE(Render::copyOutputToMemory(pixels.data(), Rect{0, 0, 8, 4}, RENDER_OUTPUT_COLOR0));
    for (size_t i = 0; i < pixels.size(); i += 4) {
        ASSERT_EQ(255, pixels[i]) << i;
        // A clear value of 0.5 becomes 0.5 * 255 = 127.5 in an 8-bit channel, and the test expects
        // it rounded up to 128.
        ASSERT_EQ(128, pixels[i + 1]) << i;
        ASSERT_EQ(0, pixels[i + 2]) << i;
        ASSERT_EQ(255, pixels[i + 3]) << i;
    }
    // The buffer starts at 0.0, not the cleared depth. Since 0.25 has an exact float form, the
    // comparison needs no tolerance.
    std::vector<float> depths(8 * 4, 0.0f);
    ASSERT_TRUE(Render::copyOutputToMemory(depths.data(), Rect{0, 0, 8, 4}, RENDER_OUTPUT_DEPTH));
    for (float z : depths)
        ASSERT_EQ(0.25f, z);
}

TEST_F(OutputTest, ReadBackStartsWithTheBottomRow)
{
    // Rows of an R8 texture hold their row number counted from the top of the image.
    const uint16_t w = 3, h = 4;
    std::vector<uint8_t> rows(w * h);
    // Gives 0, 1, 2 in the top row and 30, 31, 32 in the bottom row, so each texel tells its row
    // and column.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            rows[y * w + x] = (uint8_t)(y * 10 + x);
    TextureDesc d = targetDesc(w, h, PIXEL_FORMAT_R8);
    Texture texture;
    ASSERT_TRUE(texture.create(d, rows.data()));
    Output output;
    ASSERT_TRUE(output.create(&texture, nullptr));
    Render::setOutput(&output);
    std::vector<uint8_t> back(w * h);
    ASSERT_TRUE(Render::copyOutputToMemory(back.data(), Rect{0, 0, w, h}, RENDER_OUTPUT_COLOR0));
    // The first row read back is the last one uploaded: back[0] is compared with rows[9], which is
    // 30.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            EXPECT_EQ(rows[(h - 1 - y) * w + x], back[y * w + x]) << x << "," << y;
    // A rectangle at the bottom left: y counts from the bottom.
    std::vector<uint8_t> part(2 * 2);
    // Takes columns 1 and 2 of the two lowest rows, so part holds 31, 32 and then 21, 22.
    ASSERT_TRUE(Render::copyOutputToMemory(part.data(), Rect{1, 0, 2, 2}, RENDER_OUTPUT_COLOR0));
    EXPECT_EQ(rows[3 * w + 1], part[0]);
    EXPECT_EQ(rows[3 * w + 2], part[1]);
    EXPECT_EQ(rows[2 * w + 1], part[2]);
    EXPECT_EQ(rows[2 * w + 2], part[3]);
}

TEST_F(OutputTest, ReadBackChecks)
{
    Texture color;
    ASSERT_TRUE(color.create(targetDesc(4, 4)));
    RenderBufferDesc depthDesc;
    depthDesc.width = depthDesc.height = 4;
    depthDesc.format = PIXEL_FORMAT_DEPTH32;
    RenderBuffer depth;
    ASSERT_TRUE(depth.create(depthDesc));
    Output colorOnly, both;
    ASSERT_TRUE(colorOnly.create(&color, nullptr));
    ASSERT_TRUE(both.create(&color, &depth));
    std::vector<uint8_t> out(64 * 4);
    // One capture serves all four refusals below, which works because each looks for a different
    // message.
    test::ReportCapture capture;
    Render::setOutput(&colorOnly);
    EXPECT_FALSE(Render::copyOutputToMemory(out.data(), Rect{0, 0, 5, 4}, 0));
    EXPECT_TRUE(capture.contains("specified rectangle exceeds output bounds"));
    EXPECT_FALSE(Render::copyOutputToMemory(out.data(), Rect{0, 0, 4, 4}, 1));
    EXPECT_TRUE(capture.contains("specified slot is empty in the current output"));
    Render::setOutput(&both);
    // The 2x2 rectangle lies inside the output and the depth slot is filled, so the call gets past
    // the earlier checks and reaches the one for partial depth copies.
    EXPECT_FALSE(Render::copyOutputToMemory(out.data(), Rect{0, 0, 2, 2}, RENDER_OUTPUT_DEPTH));
    EXPECT_TRUE(capture.contains("depth/stencil buffers cannot be partially copied"));
    // A null output selects the display. None is set in this test, so nothing is left bound.
    Render::setOutput(nullptr);
    EXPECT_FALSE(Render::copyOutputToMemory(out.data(), Rect{0, 0, 1, 1}, 0));
    EXPECT_TRUE(capture.contains("no output currently active"));
}

TEST_F(OutputTest, DescriptorValidation)
{
    Texture a, b, small, mips;
    ASSERT_TRUE(a.create(targetDesc(512, 512)));
    ASSERT_TRUE(b.create(targetDesc(512, 512)));
    ASSERT_TRUE(small.create(targetDesc(256, 256)));
    TextureDesc mipped = targetDesc(512, 512);
    mipped.mipLevels = 2;
    ASSERT_TRUE(mips.create(mipped));
    RenderBufferDesc rb;
    rb.width = rb.height = 256;
    rb.format = PIXEL_FORMAT_DEPTH32;
    RenderBuffer depth;
    ASSERT_TRUE(depth.create(rb));

    OutputDesc depthOnly;
    depthOnly.attachments[RENDER_OUTPUT_DEPTH].renderBuffer = &depth;
    EXPECT_TRUE(depthOnly.valid(true));
    OutputDesc levelMatch; // level 1 of 512 matches a 256 depth buffer
    levelMatch.attachments[0].texture = &mips;
    levelMatch.attachments[0].mipLevel = 1;
    levelMatch.attachments[RENDER_OUTPUT_DEPTH].renderBuffer = &depth;
    EXPECT_TRUE(levelMatch.valid(true));

    struct Case { const char* message; OutputDesc desc; };
    std::vector<Case> cases(4);
    cases[0].message = "RENDER_OUTPUT_COLOR1 is empty but RENDER_OUTPUT_COLOR2 is in use";
    cases[0].desc.attachments[0].texture = &a;
    // Slot 1 stays empty between 0 and 2; colour attachments have to be filled without gaps.
    cases[0].desc.attachments[2].texture = &b;
    cases[1].message = "attachment dimensions do not match";
    cases[1].desc.attachments[0].texture = &a;
    cases[1].desc.attachments[1].texture = &small;
    cases[2].message = "empty attachments; output must have at least one attachment to be valid";
    cases[3].message = "mipLevel of 2 exceeds texture's mipmap count of 2";
    cases[3].desc.attachments[0].texture = &mips;
    // Levels count from 0, so a texture with two levels accepts 0 and 1, and 2 is the first value
    // refused.
    cases[3].desc.attachments[0].mipLevel = 2;
    for (const Case& c : cases) {
        // A fresh capture for each case keeps a message from an earlier case from satisfying this
        // one.
        test::ReportCapture capture;
        EXPECT_FALSE(c.desc.valid(true)) << c.message;
        EXPECT_TRUE(capture.contains(c.message)) << capture.all();
    }
    RenderBufferDesc huge;
    // One above the limit of 16384, and only validated, so no memory is requested for it.
    huge.width = 16385;
    huge.height = 4;
    test::ReportCapture capture;
    EXPECT_FALSE(huge.valid(true));
    EXPECT_TRUE(capture.contains("dimensions 16385x4 exceed 16384"));
}

TEST_F(OutputTest, LoadStoreBufferClearWritesZeros)
{
    BufferDesc d;
    d.size = 64;
    d.type = BUFFER_LOAD_STORE_RAW;
    // Starts the buffer at 0xFF, so the zeros found later can only come from the clear.
    std::vector<uint8_t> ones(64, 0xFF);
    d.data = ones.data();
    Buffer buffer;
    ASSERT_TRUE(buffer.create(d));
    TextureDesc td = targetDesc(4, 4, PIXEL_FORMAT_RGBA8);
    td.renderTarget = false;
    td.loadStore = true;
    Texture image;
    ASSERT_TRUE(image.create(td));
    OutputDesc od;
    od.loadStoreAttachments[0].buffer = &buffer;
    od.loadStoreAttachments[1].texture = &image;
    Output output;
    ASSERT_TRUE(output.create(od));
    EXPECT_EQ(4, output.getWidth()); // from the first load/store texture
    EXPECT_EQ(0, output.getSamples());
    Render::setOutput(&output);
    // The shift selects load/store slot 1, the image. The green clear colour reaches only the
    // image; the buffer in slot 0 is expected to become zero whatever the colour.
    Render::clear(CLEAR_LOADSTORE0 | (CLEAR_LOADSTORE0 << 1), 0.0f, 1.0f, 0.0f, 1.0f);
    const auto* bytes = (const uint8_t*)buffer.map(BUFFER_MAP_READ);
    ASSERT_NE(nullptr, bytes);
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(0, bytes[i]);
    buffer.unmap();
    MappedTexture m = image.map(BUFFER_MAP_READ);
    ASSERT_NE(nullptr, m.data);
    const auto* texels = (const uint8_t*)m.data;
    EXPECT_EQ(0, texels[0]);
    EXPECT_EQ(255, texels[1]);
    // Index 63 is the alpha byte of the last of 16 pixels, which shows that the clear reached the
    // end of the image.
    EXPECT_EQ(255, texels[4 * 4 * 4 - 1]);
    image.unmap();
}

TEST_F(OutputTest, DestroyingTheBoundOutputBindsTheDisplay)
{
    // The two sizes differ so that the output rectangle shows which output is bound: 4x4 for
    // other, 2x2 for the display.
    Texture t1, t2;
    ASSERT_TRUE(t1.create(targetDesc(4, 4)));
    ASSERT_TRUE(t2.create(targetDesc(2, 2)));
    Output display, other;
    ASSERT_TRUE(display.create(&t2, nullptr));
    ASSERT_TRUE(other.create(&t1, nullptr));
    Render::setDisplay(&display);
    Render::setOutput(&other);
    other.destroy();
    EXPECT_EQ(&display, Render::getOutput());
    EXPECT_EQ((Rect{0, 0, 2, 2}), Render::getOutputRect());
    display.destroy(); // the display was bound: now nothing is
    EXPECT_EQ(nullptr, Render::getOutput());
    EXPECT_EQ(nullptr, Render::getDisplay());
}

} // namespace
} // namespace rux
