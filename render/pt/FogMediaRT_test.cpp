/*
 * Checks the fog intervals on the CPU first and then through a real buffer. The first two tests go
 * through fogIntervalsOf, which chains the two static steps and needs no device. The last one
 * calls gatherFogs, copies the buffer back and follows it through creation, an update in place and
 * release. The expected numbers rest on the default density, opacity and colour of Fog and on the
 * default fog multiplier, so changing those defaults changes the results here.
 */
#include "render/pt/FogMediaRT.h"

#include "core/Log.h"
#include "render/RenderState.h"
#include "render/SceneRenderTypes.h"
#include "rux/src/GpuTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace qorv {
namespace {

// The default falloffs of 0 and 1 leave no room for ramps, so such a fog yields a single segment
// of full density.
Fog boundedFog(float lo, float hi, float f0 = 0.0f, float f1 = 1.0f)
{
    Fog f;
    f.volumeType = 1;
    f.minHeight = lo;
    f.maxHeight = hi;
    f.minFalloff = f0;
    f.maxFalloff = f1;
    return f;
}

// The default bounds are 2 high, which matters for unbounded fogs alone: they then reach from -20
// to 22.
std::vector<FogShaderData> fogIntervalsOf(const std::vector<const Fog*>& fogs,
                                          const AxisBounds& bounds = AxisBounds(vec3(0, 0, 0), vec3(1, 2, 1)))
{
    const SceneRenderOptions o;
    const Slice<const Fog* const> list(fogs.data(), fogs.size());
    return FogMediaRT::buildIntervals(FogMediaRT::buildSegments(list, o, bounds));
}

// Reads the uploaded records back, as the shaders see them.
std::vector<FogShaderData> fogBufferDump(rux::Buffer& buffer)
{
    // The copy goes through a second buffer of the same size, which is the one mapped for reading.
    rux::BufferDesc d;
    d.type = rux::BUFFER_SHADER;
    d.shaderStride = 64;
    d.size = buffer.getDesc().size;
    rux::Buffer staging;
    EXPECT_TRUE(staging.create(d));
    EXPECT_TRUE(staging.copyFrom(buffer));
    std::vector<FogShaderData> records(d.size / sizeof(FogShaderData));
    const void* mapped = staging.map(rux::BUFFER_MAP_READ);
    EXPECT_NE(mapped, nullptr);
    // EXPECT_NE does not stop the test, so the copy needs its own guard; the records then stay
    // zeroed.
    if (mapped)
        std::memcpy(records.data(), mapped, records.size() * sizeof(FogShaderData));
    staging.unmap();
    return records;
}

TEST(FogMediaRT, IntervalsOfOneFog)
{
    // 2 / 0.002 is 1000, times 0.31 is 310, and extinction is the inverse of that.
    const float sigmaDefault = 1.0f / 310.0f;  // density 0.002, fog multiplier 0.31
    // An interval shares its upper height with the next one's lower height, so heights holds one
    // entry more than kinds.
    struct Case {
        const char* name;
        Fog fog;
        std::vector<float> heights;  // interval bounds, lowest first
        std::vector<uint32_t> kinds;
        float sigmaT;  // of the constant part
    };
    Fog unbounded;
    unbounded.volumeType = 0;
    Fog empty = boundedFog(0, 10);
    // The division gives infinity and its inverse is 0, so the interval remains but its kind is
    // EMPTY.
    empty.density = 0.0f;
    Fog dense = boundedFog(0, 10);
    // s comes to about 6e-10, far below 0.0001, so extinction lands on the cap of 10000.
    dense.density = 1e9f;
    const Case cases[] = {
        {"defaults", boundedFog(0, 1000), {0, 1000}, {1}, sigmaDefault},
        {"unbounded", unbounded, {-20, 22}, {1}, sigmaDefault},
        {"falloff", boundedFog(0, 100, 0.25f, 0.75f), {0, 25, 75, 100}, {2, 1, 2}, sigmaDefault},
        {"swapped", boundedFog(50, 10), {10, 50}, {1}, sigmaDefault},
        {"swapped falloff", boundedFog(0, 100, 0.75f, 0.25f), {0, 25, 75, 100}, {2, 1, 2}, sigmaDefault},
        {"density 0", empty, {0, 10}, {0}, 0.0f},
        {"huge density", dense, {0, 10}, {1}, 10000.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Taken before the intervals are built, so that the check at the end of the loop sees just
        // this case's warnings.
        const uint32_t logged = Log::getBufferLength(false);
        const std::vector<FogShaderData> intervals = fogIntervalsOf({&c.fog});
        ASSERT_EQ(intervals.size(), c.kinds.size());
        for (size_t i = 0; i < intervals.size(); ++i) {
            EXPECT_FLOAT_EQ(intervals[i].lowerHeight, c.heights[i]);
            EXPECT_FLOAT_EQ(intervals[i].upperHeight, c.heights[i + 1]);
            EXPECT_EQ(intervals[i].kind, c.kinds[i]);
            EXPECT_FLOAT_EQ(intervals[i].transparency, 0.0f);  // opacity 1
        }
        // Half the count picks index 0 of one interval and index 1 of three, which is the part
        // with full density in both.
        const FogShaderData& middle = intervals[intervals.size() / 2];
        // The tolerance scales with the expected value, so for density 0 it is 0 and the
        // extinction has to be exactly 0.
        EXPECT_NEAR(middle.extinctionLower[1], c.sigmaT, c.sigmaT * 1e-5f);
        EXPECT_NEAR(middle.extinctionUpper[2], c.sigmaT, c.sigmaT * 1e-5f);
        // The ramps reach 0 at the ends of a falloff.
        if (c.kinds.size() == 3) {
            EXPECT_NEAR(intervals[0].extinctionLower[0], 0.0f, 1e-9f);
            EXPECT_NEAR(intervals[2].extinctionUpper[0], 0.0f, 1e-9f);
        }
        // The case name decides whether a warning is expected, so a new case with reversed input
        // needs "swapped" in its name.
        EXPECT_EQ(Log::getBufferLength(false) > logged, std::strstr(c.name, "swapped") != nullptr);
    }
}

TEST(FogMediaRT, OverlappingFogsSumMediaAndMultiplyTransparency)
{
    // The boundaries sort to 0, 5, 10 and 20: a alone, then both, then b alone.
    Fog a = boundedFog(0, 10);
    a.opacity = 0.5f;
    Fog b = boundedFog(5, 20);
    b.opacity = 0.75f;
    b.color[0] = 0.0f;  // black scatters nothing
    const std::vector<FogShaderData> intervals = fogIntervalsOf({&a, &b});
    ASSERT_EQ(intervals.size(), 3u);
    const float sigma = 1.0f / 310.0f;
    // The exponent is the fit at c = 1: -4.31805 + 2.61188 - 5.09406 = -6.80023.
    const float albedoWhite = 1.0f - std::exp(-6.80023f);
    EXPECT_NEAR(albedoWhite, 0.99889f, 1e-5f);
    EXPECT_FLOAT_EQ(intervals[0].transparency, 0.5f);
    EXPECT_FLOAT_EQ(intervals[1].transparency, 0.5f * 0.25f);
    EXPECT_FLOAT_EQ(intervals[2].transparency, 0.25f);
    EXPECT_NEAR(intervals[1].extinctionLower[0], 2 * sigma, 1e-7f);
    EXPECT_NEAR(intervals[1].scatteringLower[0], sigma * albedoWhite, 1e-7f);  // only a scatters red
    EXPECT_NEAR(intervals[1].scatteringLower[1], 2 * sigma * albedoWhite, 1e-7f);
    // Red extinction is still there, as colour affects scattering alone, so this interval counts
    // as filled.
    EXPECT_NEAR(intervals[2].scatteringLower[0], 0.0f, 1e-9f);
    for (const FogShaderData& d : intervals)
        EXPECT_EQ(d.kind, uint32_t(FogShaderData::HOMOGENEOUS));
}

using FogMediaRTGpuTest = rux::test::GpuTest;

TEST_F(FogMediaRTGpuTest, UploadsTheIntervalsAndReleasesWithoutFog)
{
    FogMediaRT media;
    const SceneRenderOptions o;
    const AxisBounds bounds(vec3(0, 0, 0), vec3(1, 2, 1));
    const Fog falloff = boundedFog(0, 100, 0.25f, 0.75f);
    const Fog* list[] = {&falloff};
    ASSERT_TRUE(media.gatherFogs(Slice<const Fog* const>(list, 1), o, bounds));
    EXPECT_EQ(media.fogs.size(), 1u);
    ASSERT_EQ(media.fogIntervalCount, 3u);
    std::vector<FogShaderData> dump = fogBufferDump(media.fogBuffer);
    ASSERT_EQ(dump.size(), 3u);
    const uint32_t kinds[] = {2, 1, 2};
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(dump[i].kind, kinds[i]);
    EXPECT_FLOAT_EQ(dump[1].lowerHeight, 25.0f);
    EXPECT_NEAR(dump[1].extinctionLower[0], 1.0f / 310.0f, 1e-8f);

    // The same count again updates in place; none releases the buffer.
    const void* handle = media.fogBuffer.getHandle();
    // Moving the fog up by 10 keeps three intervals and so the same byte size, which is what lets
    // the handle survive.
    const Fog shifted = boundedFog(10, 110, 0.25f, 0.75f);
    list[0] = &shifted;
    ASSERT_TRUE(media.gatherFogs(Slice<const Fog* const>(list, 1), o, bounds));
    EXPECT_EQ(media.fogBuffer.getHandle(), handle);
    dump = fogBufferDump(media.fogBuffer);
    // The lower ramp now ends at 10 + 0.25 * 100 = 35.
    EXPECT_FLOAT_EQ(dump[1].lowerHeight, 35.0f);
    ASSERT_TRUE(media.gatherFogs(Slice<const Fog* const>(), o, bounds));
    EXPECT_EQ(media.fogIntervalCount, 0u);
    EXPECT_FALSE(media.fogBuffer.valid(false));
    EXPECT_TRUE(media.fogs.empty());
}

}  // namespace
}  // namespace qorv
