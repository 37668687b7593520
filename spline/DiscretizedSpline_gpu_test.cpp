// On the device (lavapipe): the discretized records reach their device buffers with
// the record sizes the shaders read, and a tile without records holds none.
#include "spline/DiscretizedSpline.h"

#include "rux/src/GpuTestSupport.h"
#include "spline/SplineBase.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace qorv {
namespace {

using DiscretizedSplineGpuTest = rux::test::GpuTest;

TEST_F(DiscretizedSplineGpuTest, RecordsReachTheirBuffers)
{
    SplineBase spline;
    SplineShape& shape = spline.addShape();
    for (vec2 v : {vec2(0.1f, 0.2f), vec2(0.5f, 0.6f), vec2(0.9f, 0.2f)}) {
        SplinePoint p;
        p.position = vec4(v.x, v.y, 0.0f, 1.0f);
        shape.points.push_back(p);
    }
    DiscretizedSpline::BuildParams params;
    params.tiles = {{UDIMTile{0, 0}, 0}, {UDIMTile{3, 0}, 0}};
    params.tileStripMode = true;
    params.width = 0.05f;
    spline.preprocess(params);
    const DiscretizedSpline::TileData& used = spline.discretized.getTileData().at(UDIMTile{0, 0});
    ASSERT_FALSE(used.segments.empty());
    ASSERT_TRUE(used.segmentBuffer.valid(false));
    EXPECT_EQ(used.segmentBuffer.getDesc().size, used.segments.size() * 148u);
    EXPECT_EQ(used.segmentBuffer.getDesc().shaderStride, 148u);
    // Tube strokes are culled per tile: 1004 has no records and no buffer.
    const DiscretizedSpline::TileData& empty = spline.discretized.getTileData().at(UDIMTile{3, 0});
    EXPECT_TRUE(empty.segments.empty());
    EXPECT_FALSE(empty.segmentBuffer.valid(false));
    ASSERT_TRUE(spline.discretized.getTileSequenceBuffer().valid(false));
    EXPECT_EQ(spline.discretized.getTileSequenceBuffer().getDesc().size,
              spline.discretized.getTileSequenceWords().size() * 4u);
    spline.discretized.clear();
    EXPECT_FALSE(spline.discretized.getTileSequenceBuffer().valid(false));
}

// A filled shape's outline reaches the device as its Bezier segments, x and y of the four
// control points each; every shape's for -1, filled or not; nothing for an unfilled
// shape alone or a bad index. The buffer grows for more segments and is reused for fewer.
TEST_F(DiscretizedSplineGpuTest, ShapeOutlinesReachThePointBufferAsBezierSegments)
{
    SplineBase spline;
    spline.renderMode = SplineRenderMode::Solid;
    const auto add = [&spline](const std::vector<vec2>& at, bool looped) {
        SplineShape& shape = spline.addShape();
        shape.looped = looped;
        for (size_t i = 0; i < at.size(); ++i) {
            SplinePoint p;
            p.position = vec4(at[i].x, at[i].y, 0.5f, 1.0f);
            p.inHandle = vec4(-0.01f * float(i + 1), 0.02f, 0.3f, 0.0f);
            p.outHandle = vec4(0.03f, -0.01f * float(i + 1), 0.3f, 0.0f);
            shape.points.push_back(p);
        }
    };
    add({vec2(0.1f, 0.2f), vec2(0.5f, 0.6f), vec2(0.9f, 0.2f)}, true);
    add({vec2(0.2f, 0.8f), vec2(0.7f, 0.9f)}, false);
    // The segments as the fill pass reads them: start, its out handle's tip, the end's in
    // handle's tip, end.
    const auto expected = [&spline](const std::vector<int32_t>& shapeList) {
        std::vector<float> words;
        for (int32_t i : shapeList) {
            const SplineShape& s = spline.getShape(i);
            const bool closed = s.looped || spline.renderMode == SplineRenderMode::Solid;
            const int32_t lines = closed ? s.size() : s.size() - 1;
            for (int32_t k = 0; k < lines; ++k) {
                const SplinePoint& a = s.points[size_t(k)];
                const SplinePoint& b = s.points[size_t((k + 1) % s.size())];
                for (const vec4& c : {a.position, a.position + a.outHandle, b.position + b.inHandle, b.position})
                    words.insert(words.end(), {c.x, c.y});
            }
        }
        return words;
    };
    const auto readBack = [](rux::Buffer& buffer, size_t count) {
        std::vector<float> words(count, -1.0f);
        const void* mapped = buffer.map(rux::BUFFER_MAP_READ);
        if (mapped)
            std::memcpy(words.data(), mapped, count * sizeof(float));
        buffer.unmap();
        return words;
    };
    // In Solid mode every shape is filled and drawn closed: the open one has two segments.
    rux::Buffer* all = spline.getBufferForShapePoints(-1);
    ASSERT_NE(all, nullptr);
    EXPECT_EQ(all->getDesc().size, 5u * 32u);
    EXPECT_EQ(all->getDesc().shaderStride, 8u);
    EXPECT_EQ(readBack(*all, 5 * 8), expected({0, 1}));
    rux::Buffer* one = spline.getBufferForShapePoints(1);
    ASSERT_EQ(one, all) << "the same buffer";
    EXPECT_EQ(one->getDesc().size, 5u * 32u) << "never shrunk";
    EXPECT_EQ(readBack(*one, 2 * 8), expected({1}));

    // As tubes nothing is filled: a shape alone gives none, all shapes their segments.
    spline.renderMode = SplineRenderMode::Tube;
    for (int32_t shape : {0, 1, 2, -2})
        EXPECT_EQ(spline.getBufferForShapePoints(shape), nullptr) << "shape " << shape;
    ASSERT_EQ(spline.getBufferForShapePoints(-1), all);
    EXPECT_EQ(readBack(*all, 4 * 8), expected({0, 1})) << "the looped shape's three, the open one's one";
    SplineBase none;
    EXPECT_EQ(none.getBufferForShapePoints(-1), nullptr) << "no segments";
}

// With the renderer running, the first spline made asks the installed maker for the
// shared debug drawer; later splines share it.
TEST_F(DiscretizedSplineGpuTest, TheFirstSplineMadeMakesTheSharedDebugDrawer)
{
    ASSERT_EQ(DiscretizedSpline::getQD(), nullptr) << "no maker was installed before";
    static char drawerStandIn = 0;
    int made = 0;
    DiscretizedSpline::makeDebugDrawer = [&made] {
        ++made;
        return reinterpret_cast<QuickDraw*>(&drawerStandIn);
    };
    {
        DiscretizedSpline first, second;
    }
    DiscretizedSpline third;
    EXPECT_EQ(made, 1);
    EXPECT_EQ(DiscretizedSpline::getQD(), reinterpret_cast<QuickDraw*>(&drawerStandIn));
    // It goes with the device (the drawer is a stand-in here: nothing to drop).
    DiscretizedSpline::makeDebugDrawer = Function<QuickDraw*()>();
    DiscretizedSpline::dropDebugDrawer = [](QuickDraw*) {};
}

} // namespace
} // namespace qorv
