// On the device: a sticker buffer holds three vertices per triangle whichever way the
// mesh stores its texture coordinates.
#include "paint/sticker/StickerBuffer.h"

#include "rux/src/GpuTestSupport.h"

#include <gtest/gtest.h>

namespace qorv {
namespace {

using StickerBufferGpuTest = rux::test::GpuTest;

TEST_F(StickerBufferGpuTest, ThreeVerticesPerTriangle)
{
    // Five triangles give 15 vertices in both cases, so the buffer should hold 15 * 32 = 480 bytes
    // packed and 15 * 36 = 540 with float UVs.
    std::vector<UVTri> triangles(5);
    for (size_t i = 0; i < triangles.size(); ++i)
        for (int c = 0; c < 3; ++c) {
            triangles[i].worldPos[c] = vec4((float)i, (float)c, 0, 1);
            triangles[i].meshUV[c] = vec4(0.5f, 0.5f, 0, 1);
        }
    // Setting both offsets makes them packed; a default-constructed TexCoordOffsets is the
    // unpacked case.
    MeshBuffer::TexCoordOffsets packed;
    packed.u = packed.v = 0.0f;
    const struct {
        MeshBuffer::TexCoordOffsets offsets;
        uint32_t size;
    } cases[] = {{packed, 32}, {MeshBuffer::TexCoordOffsets(), 36}};
    for (const auto& c : cases) {
        matrix transform;
        transform.translate(1, 2, 3);
        StickerBuffer buffer(triangles, transform, c.offsets);
        EXPECT_EQ(buffer.getVertexSize(), c.size);
        EXPECT_EQ(buffer.vertexCount(), 15u);
        EXPECT_EQ(buffer.mBuffer.getDesc().size, 15u * c.size);
        EXPECT_TRUE(buffer.mLayout.valid(false));
        EXPECT_EQ(buffer.mTransform, transform);
        // All corners share the UV (0.5, 0.5), so minimum and maximum fall together.
        EXPECT_EQ(buffer.mUVBounds, vec4(0.5f, 0.5f, 0.5f, 0.5f));
    }
}

}  // namespace
}  // namespace qorv
