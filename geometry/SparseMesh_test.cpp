/*
 * Checks the GPU triangle selection against a CPU copy of its rule, then the cache, the queue, the
 * memory report, the index widths and the request hash. The fixture makes repeatable random meshes
 * and empties the static caches after each GPU test, so no test sees another's buffers. The hash
 * test needs no device and runs as a plain test.
 */
#include "geometry/SparseMesh.h"

#include "core/Resource.h"
#include "geometry/Mesh.h"
#include "geometry/MeshBuffer.h"
#include "geometry/ProjectVRAMDetails.h"
#include "rux/src/GpuTestSupport.h"
#include "rux/src/ShaderResource.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <set>
#include <vector>

namespace qorv {
namespace {

struct SparseMeshAnyMaterial : SmartReferenceObject {};

// The flagging rule, on the CPU: the box of the triangle's texture coordinates
// relative to the tile, widened by the margin, overlaps a set block.
bool touchesMask(const float* uv, const uint32_t* corners, const SparseMesh::Mask& mask, float tileU, float tileV,
                 float margin)
{
    // Inverted infinities let the first corner set both ends of the box.
    float lo[2] = {INFINITY, INFINITY}, hi[2] = {-INFINITY, -INFINITY};
    for (int k = 0; k < 3; ++k)
        for (int a = 0; a < 2; ++a) {
            // Moves the coordinate into the tile's own 0 to 1 range: u = 1.25 becomes 0.25 for
            // tileU 1.
            const float c = uv[2 * corners[k] + a] - (a ? tileV : tileU);
            lo[a] = std::min(lo[a], c - margin);
            hi[a] = std::max(hi[a], c + margin);
        }
    // Has to come before the block lookup, whose clamp would otherwise pull a box at u = 1.5 into
    // column 15.
    if (hi[0] < 0 || hi[1] < 0 || lo[0] > 1 || lo[1] > 1)
        return false;
    // 0.3 * 16 = 4.8 falls in block 4. Exactly 1.0 gives 16, which the clamp turns into the last
    // block, 15.
    auto block = [](float c) { return std::clamp((int)std::floor(c * 16.0f), 0, 15); };
    // Tests all blocks under the box, both ends included, so a triangle can be selected for a
    // block that its box covers but its area misses.
    for (int y = block(lo[1]); y <= block(hi[1]); ++y)
        for (int x = block(lo[0]); x <= block(hi[0]); ++x)
            if (mask.mask[y * 16 + x])
                return true;
    return false;
}

class SparseMeshGpu : public rux::test::GpuTest {
protected:
    // Keys 1 and 2 are the projects the tests cache under. The static cache and the shader outlive
    // a test object, so they are emptied before the base class tears down.
    void TearDown() override
    {
        SparseMesh::clearBuffers(1);
        SparseMesh::clearBuffers(2);
        SparseMesh::releaseShader();
        Resource::clearCache(ShaderResource::kType);
        Resource::clearCache(CodeResource::kType);
        rux::test::GpuTest::TearDown();
    }

    // Random small triangles over UDIM tiles 1001 and 1002; coordinates sit on
    // a 1/64 lattice offset by 1/128, so no box edge (margin 0 or 1/256) lies
    // on a block boundary and the GPU and CPU decide alike.
    SmartReference<Mesh> makeMesh(uint32_t triangles, uint32_t vertices, uint32_t seed)
    {
        // A fixed seed gives the same mesh on every run with the same library, so a failing case
        // can be repeated.
        std::mt19937 random(seed);
        std::uniform_int_distribution<int> lattice(0, 127), nearby(-3, 3), pick(0, (int)vertices - 1);
        SmartReference<Mesh> mesh = new Mesh(MeshDesc{3 * triangles, vertices, 2});
        float* p = mesh->allocAttrib(0, 3);
        float* uv = mesh->allocAttrib(Mesh::AttribTexCoord, 2);
        for (uint32_t v = 0; v < vertices; ++v) {
            p[3 * v] = p[3 * v + 1] = p[3 * v + 2] = 0.0f;
            // Runs from 0.5 / 64 to 127.5 / 64, about 0.008 to 1.992, and so spans two tiles in u.
            // The modulo 64 on the next line keeps v within one tile.
            uv[2 * v] = ((float)lattice(random) + 0.5f) / 64.0f;
            uv[2 * v + 1] = ((float)(lattice(random) % 64) + 0.5f) / 64.0f;
        }
        for (uint32_t t = 0; t < triangles; ++t) {
            // Corners near each other in UV so boxes stay small.
            const uint32_t a = (uint32_t)pick(random);
            mesh->indices[3 * t] = a;
            // The offset of -3 to 3 applies to the vertex index, and the clamp keeps it in range
            // at both ends. Corners may repeat; the box rule works for such triangles too.
            mesh->indices[3 * t + 1] = (uint32_t)std::clamp((int)a + nearby(random), 0, (int)vertices - 1);
            mesh->indices[3 * t + 2] = (uint32_t)std::clamp((int)a + nearby(random), 0, (int)vertices - 1);
        }
        mesh->wireframeIndices[0] = 0;
        mesh->wireframeIndices[1] = 1;
        return mesh;
    }
};

TEST_F(SparseMeshGpu, FlagsTheTrianglesItsRuleSelects)
{
    SparseMeshAnyMaterial material;
    // The object lives on the stack. The extra reference keeps its count above zero when smart
    // references to it are dropped, so none of them tries to delete it.
    material.acquireRef();
    // Unit-test size; bench/ measures 200,000 triangles.
    SmartReference<Mesh> mesh = makeMesh(20000, 30000, 3);
    SmartReference<MeshBuffer> gpu = MeshBuffer::create(mesh, &material);
    ASSERT_TRUE(gpu);
    std::mt19937 random(9);
    // Starts at triangle 100 and stops 900 triangles before the end of the mesh, so an ignored
    // first index or count would show up in the comparison.
    const uint32_t first = 300, count = 3 * 19000;
    SparseMesh::Source source{77, mesh, gpu, first, count};
    for (int m = 0; m < 50; ++m) {
        SCOPED_TRACE(m);
        SparseMesh::Mask mask;
        for (uint8_t& b : mask.mask)
            b = random() % 5 == 0 ? 1 : 0;
        // A default map is not partial, so a mask filled by hand is marked as such before
        // calcBounds settles its state.
        mask.partial = true;
        mask.calcBounds();
        // If the random blocks came out all set or all clear, calcBounds has made the map full or
        // empty, and the build would return nothing. Flipping one block makes it partial again.
        if (!mask.partial) {
            mask.mask[0] ^= 1;
            mask.partial = true;
            mask.calcBounds();
        }
        const uint32_t tileU = m % 2, tileV = 0;
        // The cycles of 2 and 3 combine both tiles with both margins: m = 0 uses tile 0 and m = 3
        // tile 1 with the wide margin, m = 2 and m = 1 the same tiles without.
        const float margin = m % 3 == 0 ? 1.0f / 256.0f : 0.0f;
        SmartReference<SparseMesh> sparse = SparseMesh::generateIndexBuffer(&source, mask, tileU, tileV, margin);
        ASSERT_TRUE(sparse);
        std::vector<uint32_t> expected;
        for (uint32_t k = 0; k < count / 3; ++k)
            if (touchesMask(mesh->attribs[Mesh::AttribTexCoord], mesh->indices + first + 3 * k, mask, (float)tileU,
                            (float)tileV, margin))
                expected.insert(expected.end(), mesh->indices + first + 3 * k, mesh->indices + first + 3 * k + 3);
        ASSERT_EQ(sparse->triangleCount, expected.size() / 3);
        // With no triangles selected, the buffer holds no indices to compare.
        if (expected.empty())
            continue;
        // 30,000 vertices are below the 65,535 limit, so the mapped data is read as 16-bit values.
        EXPECT_TRUE(sparse->indices16);
        const uint16_t* got = static_cast<const uint16_t*>(sparse->buffer.map(rux::BUFFER_MAP_READ));
        ASSERT_NE(got, nullptr);
        // Compares position by position, so the order of the triangles counts as well as the
        // selection.
        for (size_t i = 0; i < expected.size(); ++i)
            ASSERT_EQ(got[i], expected[i]) << i;
        sparse->buffer.unmap();
    }
}

TEST_F(SparseMeshGpu, CacheQueueAndIndexWidths)
{
    SparseMeshAnyMaterial material;
    material.acquireRef();
    // 65,535 is the smallest vertex count that switches to 32-bit indices.
    SmartReference<Mesh> mesh = makeMesh(100, 65535, 4);
    SmartReference<MeshBuffer> gpu = MeshBuffer::create(mesh, &material);
    ASSERT_TRUE(gpu);
    SparseMesh::Source source{5, mesh, gpu, 0, 300};
    SparseMesh::Mask mask;
    // Blocks 0 to 127 are rows 0 to 7, the part of the tile with v below 0.5.
    for (int i = 0; i < 128; ++i)
        mask.mask[i] = 1; // the lower half of the tile
    mask.partial = true;
    mask.calcBounds();
    SmartReference<SparseMesh> a = SparseMesh::getSparseBuffer(1, &source, mask, 0, 0, 0.0f);
    ASSERT_TRUE(a);
    EXPECT_GT(a->triangleCount, 0u);
    EXPECT_FALSE(a->indices16); // 65,535 vertices: 32-bit
    EXPECT_TRUE(SparseMesh::hasSparseBuffer(1, &source, mask, 0, 0, 0.0f));
    // The same pointer proves a cache hit; a rebuild would return a new object.
    EXPECT_EQ(SparseMesh::getSparseBuffer(1, &source, mask, 0, 0, 0.0f).get(), a.get());
    // Another margin: another entry.
    EXPECT_FALSE(SparseMesh::hasSparseBuffer(1, &source, mask, 0, 0, 0.01f));
    EXPECT_NE(SparseMesh::getSparseBuffer(1, &source, mask, 0, 0, 0.01f).get(), a.get());
    EXPECT_GT(SparseMesh::collectBufferBytes(1), 0u);
    // The memory report: every cached buffer under the sparse-mesh category, counted
    // without the duplicate check; the report's own check holds for other callers.
    ProjectVRAMDetails details;
    SparseMesh::collectVRAMDetails(1, details);
    EXPECT_EQ(details.categoryBytes[ProjectVRAMDetails::kCategorySparseMesh], SparseMesh::collectBufferBytes(1));
    // A second collection doubles the total, since the check for buffers already counted is off.
    SparseMesh::collectVRAMDetails(1, details);
    EXPECT_EQ(details.totalBytes, 2 * SparseMesh::collectBufferBytes(1));
    // With the check on, the buffer is refused as already counted. The forced count on the next
    // line adds its size once more, which the last total includes; the empty buffer and the
    // category past the end add nothing.
    EXPECT_FALSE(details.countBuffer(a->buffer, 3, false));
    EXPECT_TRUE(details.countBuffer(a->buffer, 3, true));
    EXPECT_FALSE(details.countBuffer(rux::Buffer(), 3, true));
    EXPECT_FALSE(details.countBuffer(a->buffer, ProjectVRAMDetails::kCategories, true));
    SparseMesh::collectVRAMDetails(99, details);  // no such project: nothing
    EXPECT_EQ(details.totalBytes, 2 * SparseMesh::collectBufferBytes(1) + a->buffer.getDesc().size);

    // Full and empty masks: never "has", never queued, but still built (empty) on request.
    SparseMesh::Mask full;
    for (uint8_t& b : full.mask)
        b = 1;
    full.setFull();
    EXPECT_FALSE(SparseMesh::hasSparseBuffer(1, &source, full, 0, 0, 0.0f));
    EXPECT_FALSE(SparseMesh::getOrQueueSparseBuffer(1, &source, full, 0, 0, 0.0f));
    EXPECT_TRUE(SparseMesh::queue().empty());
    // The result is an object with no triangles, not null, because the build exits early for masks
    // that are not partial.
    SmartReference<SparseMesh> none = SparseMesh::getSparseBuffer(1, &source, full, 0, 0, 0.0f);
    ASSERT_TRUE(none);
    EXPECT_EQ(none->triangleCount, 0u);

    // A missing partial buffer is queued; running the queue builds nothing.
    EXPECT_FALSE(SparseMesh::getOrQueueSparseBuffer(2, &source, mask, 1, 0, 0.0f));
    // Project 2 has no cache entry yet, so the request misses. The full mask above left the queue
    // empty, hence exactly one entry.
    EXPECT_EQ(SparseMesh::queue().size(), 1u);
    SparseMesh::runQueue();
    EXPECT_TRUE(SparseMesh::queue().empty());
    EXPECT_FALSE(SparseMesh::hasSparseBuffer(2, &source, mask, 1, 0, 0.0f));

    // A range past the index array reads nothing beyond it.
    SparseMesh::Source outside{6, mesh, gpu, 297, 3000};
    SmartReference<SparseMesh> clipped = SparseMesh::generateIndexBuffer(&outside, mask, 0, 0, 0.0f);
    ASSERT_TRUE(clipped);
    EXPECT_LE(clipped->triangleCount, 1u);

    // Odd 16-bit counts are stored in an even-sized buffer.
    rux::Buffer odd;
    const uint32_t three[3] = {1, 2, 3};
    EXPECT_EQ(SparseMesh::fillIndexBuffer(three, 3, odd, false), 1u);
    // Three indices are padded to four, 4 * 2 = 8 bytes.
    EXPECT_EQ(odd.getDesc().size, 8u);
    EXPECT_EQ(SparseMesh::fillIndexBuffer(three, 0, odd, false), 0u);
}

TEST(SparseMeshHash, MarginTileAndUidChangeTheHash)
{
    // Varies one input at a time against the same base, so a failure names the input that does not
    // reach the hash.
    SparseMesh::Mask mask;
    mask.mask[3] = 1;
    mask.partial = true;
    mask.calcBounds();
    const uint64_t base = SparseMesh::getSparseBufferHash(1, mask, 0, 0, 0.0f);
    EXPECT_NE(base, SparseMesh::getSparseBufferHash(1, mask, 0, 0, 0.5f));
    EXPECT_NE(base, SparseMesh::getSparseBufferHash(2, mask, 0, 0, 0.0f));
    EXPECT_NE(base, SparseMesh::getSparseBufferHash(1, mask, 1, 0, 0.0f));
    // A default map is the empty state, with hash 0 and not partial.
    SparseMesh::Mask empty, full;
    for (uint8_t& b : full.mask)
        b = 1;
    full.setFull();
    EXPECT_EQ(empty.hash, 0u);
    EXPECT_EQ(full.hash, 1u);
    EXPECT_FALSE(empty.partial);
    EXPECT_TRUE(mask.partial);
}

} // namespace
} // namespace qorv
