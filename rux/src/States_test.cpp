/*
 * Checks the state objects through their public calls: what create() changes in a descriptor, what
 * it refuses, how blend tags are built, and what valid() says before creation and after a move.
 * Failures are checked by their logged text as well as by return value, so rewording a message in
 * States.cpp breaks these tests.
 */
#include "rux/src/States.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "rux/src/GpuTestSupport.h"

namespace rux {
namespace {

// The last two cases use factors without a colour twin and must come back unchanged.
TEST(BlendState, ColourFactorsUsedForAlphaBecomeTheirAlphaTwins)
{
    struct Case { uint8_t in, out; };
    const Case cases[] = {
        {BLEND_SRC_COLOR, BLEND_SRC_ALPHA}, {BLEND_ONE_MINUS_SRC_COLOR, BLEND_ONE_MINUS_SRC_ALPHA},
        {BLEND_DST_COLOR, BLEND_DST_ALPHA}, {BLEND_ONE_MINUS_DST_COLOR, BLEND_ONE_MINUS_DST_ALPHA},
        {BLEND_BLEND_COLOR, BLEND_BLEND_ALPHA}, {BLEND_ONE_MINUS_BLEND_COLOR, BLEND_ONE_MINUS_BLEND_ALPHA},
        {BLEND_ONE, BLEND_ONE}, {BLEND_SRC_ALPHA_SATURATE, BLEND_SRC_ALPHA_SATURATE},
    };
    for (const Case& c : cases) {
        BlendStateDesc d;
        // The same factor goes into both alpha fields, so a replacement missing from either one
        // shows up.
        d.srcAlpha = c.in;
        d.dstAlpha = c.in;
        BlendState s;
        ASSERT_TRUE(s.create(d));
        // The cast prints the factor as a number; a uint8_t would be streamed as a character.
        EXPECT_EQ(c.out, s.getDesc().srcAlpha) << (int)c.in;
        EXPECT_EQ(c.out, s.getDesc().dstAlpha) << (int)c.in;
    }
}

// Pins the exact tag value, not just equality, so reordering the fields of BlendStateDesc or
// changing its defaults fails here.
TEST(BlendState, EqualDescriptorsHaveEqualTagsFromTheFnvWalk)
{
    BlendStateDesc d;
    BlendState a, b;
    ASSERT_TRUE(a.create(d));
    ASSERT_TRUE(b.create(d));
    EXPECT_EQ(a.getTag(), b.getTag());
    // The default bytes 0,1,0,1,0,0,0,15,0 walked by hand.
    uint64_t tag = 0xaf63bd4c8601b7dfull;
    // In field order: source factors are 1, destination factors 0, and the 15 is writeMask with
    // all four channels on.
    const uint8_t bytes[9] = {0, 1, 0, 1, 0, 0, 0, 15, 0};
    for (int i = 0; i < 9; ++i) {
        tag ^= bytes[i];
        // The multiply is skipped after the ninth byte, so there are nine XORs but eight
        // multiplies. One more multiply would give a different tag.
        if (i < 8)
            tag *= 0x100000001b3ull;
    }
    EXPECT_EQ(tag, a.getTag());
    // Changes a single byte, 15 to 1, which must be enough to change the tag.
    d.writeMask = 1;
    BlendState c;
    ASSERT_TRUE(c.create(d));
    EXPECT_NE(a.getTag(), c.getTag());
}

// Each refusal should log twice: the field's own message from the descriptor's valid(), then the
// general one from create().
TEST(States, InvalidDescriptorsAreRejected)
{
    struct Case { const char* message; bool (*make)(); };
    // The bad integers are the first values past each range, such as 15 for a factor and 8 for a
    // compare function, so a limit that is off by one is caught.
    const Case cases[] = {
        {"invalid value (srcColor)", [] { BlendStateDesc d; d.srcColor = 15; BlendState s; return s.create(d); }},
        {"invalid value (blendOpAlpha)", [] { BlendStateDesc d; d.blendOpAlpha = 5; BlendState s; return s.create(d); }},
        {"invalid value (polyWinding)", [] { RasterStateDesc d; d.polyWinding = 2; RasterState s; return s.create(d); }},
        {"invalid value (depthOffset)", [] {
             RasterStateDesc d; d.depthOffset = std::numeric_limits<float>::quiet_NaN(); RasterState s; return s.create(d); }},
        {"invalid value (depthTestFunc)", [] {
             DepthStencilStateDesc d; d.depthTestFunc = 8; DepthStencilState s; return s.create(d); }},
        {"invalid value (stencilPass)", [] {
             // Sets the back face only, which proves that the validator's loop gets past index 0.
             DepthStencilStateDesc d; d.stencilPass[1] = 8; DepthStencilState s; return s.create(d); }},
    };
    for (const Case& c : cases) {
        // Declared inside the loop so that each case starts with its own capture.
        test::ReportCapture capture;
        EXPECT_FALSE(c.make()) << c.message;
        EXPECT_TRUE(capture.contains(c.message)) << capture.all();
        EXPECT_TRUE(capture.contains("invalid descriptor")) << capture.all();
    }
}

// Covers both meanings of the flag: an object never created, and one whose state was moved away.
TEST(States, ValidReportsUncreatedStates)
{
    test::ReportCapture capture;
    BlendState b;
    RasterState r;
    DepthStencilState d;
    EXPECT_FALSE(b.valid(true));
    EXPECT_FALSE(r.valid(true));
    EXPECT_FALSE(d.valid(true));
    EXPECT_TRUE(capture.contains("blend state has not been successfully created"));
    EXPECT_TRUE(capture.contains("raster state has not been successfully created"));
    EXPECT_TRUE(capture.contains("depth/stencil state has not been successfully created"));
    BlendState moved;
    ASSERT_TRUE(moved.create(BlendStateDesc()));
    BlendState target(std::move(moved));
    EXPECT_TRUE(target.valid(false));
    // Reading a moved-from state is intended here: the move constructor clears its flag, so it
    // counts as not created.
    EXPECT_FALSE(moved.valid(false));
}

} // namespace
} // namespace rux
