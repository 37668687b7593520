// On the device (lavapipe): the discretized records reach their device buffers with
// the record sizes the shaders read, and a tile without records holds none.
#include "spline/DiscretizedSpline.h"

#include "rux/src/GpuTestSupport.h"
#include "spline/SplineBase.h"

#include <gtest/gtest.h>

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

} // namespace
} // namespace qorv
