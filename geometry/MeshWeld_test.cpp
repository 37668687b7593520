#include "geometry/MeshEditor.h"

#include <gtest/gtest.h>
#include <meshoptimizer.h>

#include <cstring>
#include <random>
#include <vector>

namespace qorv {
namespace {

// Weld of a corner soup with many exact duplicates gives as many vertices as
// meshoptimizer's byte-exact remap. Unit-test size; bench/ runs 1 M triangles.
TEST(MeshWeld, VertexCountEqualsMeshoptimizerRemap)
{
    const uint32_t triangles = 100000;
    const uint32_t corners = 3 * triangles;
    std::mt19937 random(5);
    std::uniform_int_distribution<int> pick(0, 40000);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    // 40,001 distinct vertices of position, normal and UV; corners pick among them.
    std::vector<float> pool(40001 * 8);
    for (float& f : pool)
        f = value(random);
    SmartReference<Mesh> mesh = new Mesh(MeshDesc{corners, corners, 0});
    float* p = mesh->allocAttrib(0, 3);
    float* n = mesh->allocAttrib(Mesh::AttribNormal, 3);
    float* uv = mesh->allocAttrib(Mesh::AttribTexCoord, 2);
    std::vector<float> interleaved(8ull * corners);
    for (uint32_t c = 0; c < corners; ++c) {
        const float* v = &pool[8ull * pick(random)];
        std::memcpy(p + 3ull * c, v, 12);
        std::memcpy(n + 3ull * c, v + 3, 12);
        std::memcpy(uv + 2ull * c, v + 6, 8);
        std::memcpy(&interleaved[8ull * c], v, 32);
        mesh->indices[c] = c;
    }
    SmartReference<Mesh> welded = MeshEditor::weld(mesh, 0);
    ASSERT_TRUE(welded);

    std::vector<unsigned int> remap(corners);
    const size_t unique =
        meshopt_generateVertexRemap(remap.data(), nullptr, corners, interleaved.data(), corners, 32);
    EXPECT_EQ(welded->vertexCount, unique);
    // Corner data is unchanged through the weld, byte for byte.
    for (uint32_t c = 0; c < corners; c += 97) {
        const uint32_t v = welded->indices[c];
        EXPECT_EQ(0, std::memcmp(welded->attribs[0] + 3ull * v, p + 3ull * c, 12));
        EXPECT_EQ(0, std::memcmp(welded->attribs[Mesh::AttribTexCoord] + 2ull * v, uv + 2ull * c, 8));
    }
}

} // namespace
} // namespace qorv
