/*
 * Pins down the numbers that shaders depend on: first the derived surfaces, bounce pairs, grid
 * indices and buffer layouts of the lens, then the constants of the depth-of-field pass. No GPU
 * device is set up, because these tests only inspect CPU-side arrays, descriptions and the results
 * of static functions. Expected values are written out rather than recomputed with the tested
 * code, so a change of layout or order fails here.
 */
#include "render/DepthOfField.h"
#include "render/LensSystem.h"
#include "render/RenderState.h"

#include <gtest/gtest.h>

namespace qorv {
namespace {

TEST(LensSystem, InterfacesFollowThePrescriptionFromTheBack)
{
    LensSystem lens;
    const LensSystem::LensInterface* li = lens.getInterfaces();
    float sum = 0;
    for (int i = 0; i < LensSystem::kSurfaces; ++i)
        sum += lens.getPrescription()[i].thickness;
    // The total thickness is the position of the front surface, from which the next value follows
    // by subtracting its radius of 72.747.
    EXPECT_NEAR(203.559f, sum, 1e-3f);
    EXPECT_NEAR(130.812f, li[0].center[2], 1e-3f);
    // The stop is flat but its row still holds a radius of 3, and that is subtracted too: 97.522 -
    // 3.
    EXPECT_NEAR(94.522f, li[14].center[2], 1e-3f);
    EXPECT_FLOAT_EQ(5.0f, li[28].center[2]);
    // The index in front is the previous row's (air before the first surface).
    EXPECT_FLOAT_EQ(1.0f, li[0].indexInFront);
    EXPECT_FLOAT_EQ(1.603f, li[0].indexBehind);
    EXPECT_FLOAT_EQ(1.603f, li[1].indexInFront);
    // Row 21 holds 1.86074, so surface 22 is entered from glass instead of air.
    EXPECT_FLOAT_EQ(1.86074f, li[22].indexInFront);
    EXPECT_FLOAT_EQ(530e-7f, li[0].coating);
    EXPECT_EQ(1u, li[14].flat);
    EXPECT_EQ(1u, li[28].flat);
    EXPECT_EQ(0u, li[27].flat);
    EXPECT_FLOAT_EQ(10.0f, li[28].semiAperture);  // the sensor
    EXPECT_FLOAT_EQ(0.0f, li[5].center[0]);
    EXPECT_FLOAT_EQ(0.0f, li[5].center[1]);
}

TEST(LensSystem, BouncePairsInOrder)
{
    LensSystem lens;
    struct Case {
        int entry;
        uint32_t first, second;
    };
    // Entries 25 and 26 straddle the step from first surface 1 to first surface 2; 350 and 351
    // straddle the end of the nested loops and the pair appended after them.
    const Case cases[] = {{0, 1, 2}, {1, 1, 3}, {25, 1, 27}, {26, 2, 3}, {350, 26, 27}, {351, 27, 28}};
    for (const Case& c : cases) {
        const uint32_t v = lens.getBounces()[c.entry];
        EXPECT_EQ(c.first, v & 0xFFFF) << c.entry;
        EXPECT_EQ(c.second, v >> 16) << c.entry;
    }
    // Fixes the packing itself: the first surface in the low half, the second in the high half.
    EXPECT_EQ(0x00020001u, lens.getBounces()[0]);
    for (int i = 0; i < LensSystem::kBounces; ++i)
        EXPECT_LT(lens.getBounces()[i] & 0xFFFF, lens.getBounces()[i] >> 16) << i;
}

TEST(LensSystem, GhostGridAndBufferDescriptions)
{
    const std::vector<uint32_t> idx = LensSystem::getPrecomputedIndices();
    // 352 ghosts x 15 x 15 cells x 6 indices.
    ASSERT_EQ(475200u, idx.size());
    const uint32_t first[6] = {16, 0, 1, 1, 17, 16};
    // The last cell of the grid starts at 16 x 14 + 14 = 238.
    const uint32_t last[6] = {254, 238, 239, 239, 255, 254};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(first[i], idx[i]);
        // Looks at the end of the first block, not of the whole list.
        EXPECT_EQ(last[i], idx[1350 - 6 + i]);
    }
    // Later blocks restart at vertex 0, so no index may reach past one 256-vertex grid.
    for (uint32_t i : idx)
        ASSERT_LT(i, 256u);

    LensSystem lens;
    const rux::BufferDesc v = lens.getVertexBufferDesc();
    // 352 x 256 x 48 bytes.
    EXPECT_EQ(4325376u, v.size);
    EXPECT_EQ(48, v.shaderStride);
    EXPECT_EQ(rux::BUFFER_SHADER | rux::BUFFER_LOAD_STORE, v.type);
    EXPECT_EQ(nullptr, v.data);
    EXPECT_FALSE(v.global);
    const rux::BufferDesc li = lens.getLensInterfacesBufferDesc();
    EXPECT_EQ(1044u, li.size);
    EXPECT_EQ(36, li.shaderStride);
    EXPECT_EQ(lens.getInterfaces(), li.data);
    EXPECT_EQ(rux::BUFFER_SHADER, li.type);
    const rux::BufferDesc b = lens.getLensBouncesBufferDesc();
    EXPECT_EQ(1408u, b.size);
    EXPECT_EQ(4, b.shaderStride);
    EXPECT_EQ(lens.getBounces(), b.data);

    ASSERT_EQ(30, LensSystem::kImportantGhostCount);
    EXPECT_EQ(12, LensSystem::importantGhosts[0]);
    EXPECT_EQ(349, LensSystem::importantGhosts[29]);
    for (int g : LensSystem::importantGhosts)
        EXPECT_LT(g, LensSystem::kBounces);
}

// ---- Depth-of-field constants ----

TEST(DepthOfFieldConstants, HalfSizes)
{
    struct Case {
        uint32_t W, H, w, h;
    };
    // Halves are rounded up to a multiple of 4: 1921 gives 960.5 and so 964, 130 gives 65 and so
    // 68. Even a size of 1 becomes 4, while 0 stays 0.
    const Case cases[] = {{1920, 1080, 960, 540}, {1921, 1081, 964, 544}, {128, 128, 64, 64},
                          {1, 1, 4, 4},           {0, 0, 0, 0},           {3, 130, 4, 68}};
    for (const Case& c : cases) {
        // Starts from a value no case expects, so an output left unwritten is noticed.
        uint32_t w = 99, h = 99;
        DepthOfFieldRender::halfSize(c.W, c.H, w, h);
        EXPECT_EQ(c.w, w) << c.W;
        EXPECT_EQ(c.h, h) << c.H;
    }
}

TEST(DepthOfFieldConstants, WillRenderByModeAndRenderer)
{
    struct Case {
        int mode, renderer;
        bool expected;
    };
    // Mode 1 renders with both renderers tried, mode 2 with renderers 0 and 1 but not 2, and other
    // modes, negative ones included, do not render.
    const Case cases[] = {{0, 0, false}, {1, 0, true}, {1, 2, true},  {2, 0, true},
                          {2, 1, true},  {2, 2, false}, {3, 0, false}, {-1, 0, false}};
    for (const Case& c : cases) {
        SceneRenderOptions o;
        o.dofMode = c.mode;
        o.renderer = c.renderer;
        EXPECT_EQ(c.expected, DepthOfFieldRender::willRender(o)) << c.mode << " " << c.renderer;
    }
}

TEST(DepthOfFieldConstants, ScatterCountsBokehSizeAndOffsets)
{
    SceneRenderOptions o;
    const auto three = DepthOfFieldRender::computeConstants(o, 1920, 1080, 1.0f, true, true);
    // One vertex for each 8 x 8 block of the full-size frame, so 32400 in a pass. The other form
    // below needs six vertices for each half-size pixel.
    EXPECT_EQ(240u, three.gridWidth);
    EXPECT_EQ(135u, three.gridHeight);
    EXPECT_EQ(240u * 135u, three.verticesPerPass);
    const auto two = DepthOfFieldRender::computeConstants(o, 1920, 1080, 1.0f, false, true);
    EXPECT_EQ(6u * 960u * 540u, two.verticesPerPass);

    // Metres: film height 0.024, f from the 45 degree view (28.97 mm).
    EXPECT_FLOAT_EQ(0.024f, two.focusParams[3]);
    EXPECT_FLOAT_EQ(10.0f, two.focusParams[0]);
    // Half the film height over the tangent of half the view angle: 0.012 / 0.41421.
    const float f = 0.0289706f;
    EXPECT_NEAR(f * f / ((f - 10.0f) * 2.828427f), two.focusParams[1], 1e-9f);
    EXPECT_NEAR(1.0f / two.focusParams[1], two.focusParams[2], 1e-3f);
    EXPECT_FLOAT_EQ(1.0f / 0.024f, two.bokehSize[1]);
    // The horizontal size carries the height-to-width ratio of the half-size frame, 540 / 960.
    EXPECT_FLOAT_EQ(540.0f / 960.0f / 0.024f, two.bokehSize[0]);
    EXPECT_FLOAT_EQ(-632.0f / 0.024f, two.fadeParams[0]);

    // Anamorphic 2 halves the horizontal size; the bokeh scale scales both.
    o.dofAnamorphicRatio = 2.0f;
    const auto squeezed = DepthOfFieldRender::computeConstants(o, 1920, 1080, 0.5f, false, true);
    // A factor of 2 from the anamorphic ratio and another 2 from the bokeh scale of 0.5; the
    // vertical size only gets the second.
    EXPECT_FLOAT_EQ(two.bokehSize[0] / 4.0f, squeezed.bokehSize[0]);
    EXPECT_FLOAT_EQ(two.bokehSize[1] / 2.0f, squeezed.bokehSize[1]);

    // Centimetres: the film is 2.4 units high; the sticky focus distance when chosen.
    o.units = 1;
    o.dofStickyFocus = true;
    o.dofStickyFocusDistance = 250.0f;
    // The options still hold the anamorphic ratio set above; the two focus values checked here are
    // expected not to depend on it.
    const auto cm = DepthOfFieldRender::computeConstants(o, 128, 128, 1.0f, false, true);
    EXPECT_FLOAT_EQ(2.4f, cm.focusParams[3]);
    EXPECT_FLOAT_EQ(250.0f, cm.focusParams[0]);

    // The offsets' last column flips y with a top texture origin.
    EXPECT_FLOAT_EQ(3.0f, two.offsets[4][1]);
    EXPECT_FLOAT_EQ(-1.5f, two.offsets[4][3]);
    EXPECT_FLOAT_EQ(1.5f, two.offsets[4][2]);
    // Uses fresh options because o has been changed by the earlier cases. Without the flip the
    // last column is simply half of the offset's y.
    const auto bottom = DepthOfFieldRender::computeConstants(SceneRenderOptions(), 128, 128, 1.0f, false, false);
    EXPECT_FLOAT_EQ(1.5f, bottom.offsets[4][3]);
    EXPECT_FLOAT_EQ(-1.5f, bottom.offsets[15][3]);  // (-1, -3)

    SceneRenderOptions turned;
    turned.dofAperture.rotation = 90.0f;
    const auto r = DepthOfFieldRender::computeConstants(turned, 128, 128, 1.0f, false, true);
    // The leading entries are cosine, sine and negative sine of the angle, so 90 degrees gives 0,
    // 1, -1.
    EXPECT_NEAR(0.0f, r.bokehRotation[0], 1e-6f);
    EXPECT_NEAR(1.0f, r.bokehRotation[1], 1e-6f);
    EXPECT_NEAR(-1.0f, r.bokehRotation[2], 1e-6f);
}

}  // namespace
}  // namespace qorv
