#include "scene/HairSceneObject.h"

#include "rux/src/Buffer.h"
#include "rux/src/GpuTestSupport.h"
#include "rux/src/ShaderResource.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

using namespace qorv;

namespace {

struct HairBoundsTest : rux::test::GpuTest {
    void TearDown() override
    {
        // The registry would otherwise hold the program past the device's end.
        Resource::clearCache(ShaderResource::kType);
        rux::test::GpuTest::TearDown();
    }
};

rux::Buffer shaderBuffer(const void* data, uint64_t bytes)
{
    rux::BufferDesc desc;
    desc.data = data;
    desc.size = bytes;
    desc.type = rux::BUFFER_SHADER;
    desc.shaderStride = 4;
    rux::Buffer buffer;
    EXPECT_TRUE(buffer.create(desc));
    return buffer;
}

TEST_F(HairBoundsTest, DeviceBoundsOverMoreThanOneRunOfGroupsEqualTheCpus)
{
    // 65,537 groups of 128 indices, the last one partly filled: the pass needs a second
    // run, and only that run reaches the vertices that set the maximum.
    const uint32_t indexCount = 65536u * 128u + 5u;
    const uint32_t vertexCount = 1000;
    std::mt19937 random(7);
    std::uniform_real_distribution<float> coordinate(-3.0f, 3.0f);
    std::vector<float> positions(vertexCount * 3);
    for (float& p : positions)
        p = coordinate(random);
    // Vertex 998 is the far corner and only the last index names it; vertex 999 lies
    // outside everything and no index names it.
    for (int axis = 0; axis < 3; ++axis) {
        positions[998 * 3 + axis] = 10.0f + float(axis);
        positions[999 * 3 + axis] = -50.0f;
    }
    std::uniform_int_distribution<uint32_t> vertex(0, 997);
    std::vector<uint32_t> indices(indexCount);
    for (uint32_t& i : indices)
        i = vertex(random);
    indices.back() = 998;

    rux::Buffer positionBuffer = shaderBuffer(positions.data(), positions.size() * 4);
    rux::Buffer indexBuffer = shaderBuffer(indices.data(), indices.size() * 4);
    rux::BufferDesc boundsDesc;
    boundsDesc.size = 24;
    boundsDesc.type = rux::BUFFER_LOAD_STORE_RAW;
    rux::Buffer bounds;
    ASSERT_TRUE(bounds.create(boundsDesc));
    ASSERT_TRUE(HairSceneObject::computeBoundsOnDevice(positionBuffer, indexBuffer, indexCount, bounds));

    uint32_t expected[6];
    HairSceneObject::encodeBounds(positions.data(), indices.data(), indexCount, expected);
    const auto* words = (const uint32_t*)bounds.map(rux::BUFFER_MAP_READ);
    ASSERT_NE(words, nullptr);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(words[i], expected[i]) << "word " << i;
    const AxisBounds box = HairSceneObject::decodeBounds(words);
    bounds.unmap();
    EXPECT_EQ(box.max.x, 10.0f);
    EXPECT_EQ(box.max.z, 12.0f);
    EXPECT_GT(box.min.x, -3.0f);
}

}  // namespace
