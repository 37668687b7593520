/*
 * Checks the CPU side of VertexLayoutDesc: how add packs offsets, how computeStrides fills
 * strides, and which input add and valid refuse with which message.
 */
#include "rux/src/VertexLayout.h"

#include <gtest/gtest.h>

#include "rux/src/GpuTestSupport.h"

namespace rux {
namespace {

TEST(VertexLayoutDesc, AttributesPackPerBufferAndStridesFollow)
{
    VertexLayoutDesc d;
    ASSERT_TRUE(d.add(0, VERTEX_FORMAT_FLOAT3, 0));
    ASSERT_TRUE(d.add(1, VERTEX_FORMAT_FLOAT2, 0));
    ASSERT_TRUE(d.add(2, VERTEX_FORMAT_UCHAR4_NORMALIZED, 1));
    EXPECT_EQ(0, d.attribs[0].offset);
    EXPECT_EQ(12, d.attribs[1].offset);
    EXPECT_EQ(0, d.attribs[2].offset);
    d.computeStrides();
    // FLOAT3 ends at 12 and FLOAT2 adds 8, which gives 20. Buffer 2 has no attributes and keeps
    // stride 0.
    EXPECT_EQ(20, d.strides[0]);
    EXPECT_EQ(4, d.strides[1]);
    EXPECT_EQ(0, d.strides[2]);

    VertexLayoutDesc fixed;
    // A stride set beforehand wins over the 12 bytes the single attribute would give.
    fixed.strides[0] = 32;
    ASSERT_TRUE(fixed.add(0, VERTEX_FORMAT_FLOAT3, 0));
    fixed.computeStrides();
    EXPECT_EQ(32, fixed.strides[0]);
}

TEST(VertexLayoutDesc, AddAndValidReport)
{
    test::ReportCapture capture;
    VertexLayoutDesc d;
    EXPECT_FALSE(d.add(16, VERTEX_FORMAT_FLOAT, 0));
    EXPECT_TRUE(capture.contains("invalid vertex attrib, max is 16"));
    // 14 equals VERTEX_FORMAT_COUNT, the first value past the last format.
    EXPECT_FALSE(d.add(0, 14, 0));
    EXPECT_TRUE(capture.contains("invalid vertex attrib format"));
    EXPECT_FALSE(d.add(0, VERTEX_FORMAT_FLOAT, 16));
    EXPECT_TRUE(capture.contains("invalid buffer index"));
    // The refused calls above appended nothing, so all sixteen slots are still free here.
    for (uint8_t i = 0; i < 16; ++i)
        ASSERT_TRUE(d.add(i, VERTEX_FORMAT_FLOAT, 0));
    EXPECT_FALSE(d.add(0, VERTEX_FORMAT_FLOAT, 0));
    EXPECT_TRUE(capture.contains("descriptor is full"));
    EXPECT_FALSE(d.valid(true));
    EXPECT_TRUE(capture.contains("invalid value: attribCount must be less than 16. current value is 16"));

    VertexLayoutDesc none;
    ASSERT_TRUE(none.add(0, VERTEX_FORMAT_NONE, 0)); // accepted by add, refused by valid
    EXPECT_FALSE(none.valid(true));
    EXPECT_TRUE(capture.contains("format is invalid for attrib 0"));
    VertexLayoutDesc index;
    // One past INDEX_FORMAT_32. The descriptor has no attributes, so the index format is the only
    // thing valid can refuse.
    index.indexFormat = 3;
    EXPECT_FALSE(index.valid(true));
    EXPECT_TRUE(capture.contains("invalid index format"));
}

} // namespace
} // namespace rux
