/*
 * Checks how dabs are cut into draws and which UV cells a sub-mesh covers, comparing batch sizes
 * and cell lists with tables worked out by hand.
 */
#include "paint/PaintBatches.h"

#include <gtest/gtest.h>

namespace qorv {
namespace {

// The default last index is the largest size_t, which the planner clamps to the final dab.
std::vector<size_t> paintBatchSizes(const std::vector<const SubMeshSceneObject*>& meshes, size_t limit,
                                    size_t first = 0, size_t last = size_t(-1))
{
    std::vector<size_t> sizes;
    for (const PaintBatch& b : planPaintBatches(meshes, first, last, limit))
        sizes.push_back(b.count);
    return sizes;
}

TEST(PaintBatchesTest, DabsDrawInOddBatchesOfOneSubMesh)
{
    // Made-up addresses are enough: the planner compares the pointers and never follows them.
    const auto* a = reinterpret_cast<const SubMeshSceneObject*>(0x10);
    const auto* b = reinterpret_cast<const SubMeshSceneObject*>(0x20);
    using V = std::vector<size_t>;
    const struct {
        std::vector<const SubMeshSceneObject*> meshes;
        size_t limit;
        V sizes;
    } cases[] = {
        {{a, a, a}, 13, V{3}},
        {{a, a}, 13, V{1, 1}},
        {{a, a, a, a}, 13, V{3, 1}},
        {std::vector<const SubMeshSceneObject*>(14, a), 13, V{13, 1}},
        {std::vector<const SubMeshSceneObject*>(27, a), 13, V{13, 13, 1}},
        {{a, b, a, b}, 13, V{1, 1, 1, 1}},
        {{a, a, a, b, b, b}, 13, V{3, 3}},
        {{a, a, a}, 1, V{1, 1, 1}},  // the compensation prepass, per-dab mode
        {{}, 13, V{}},
    };
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(paintBatchSizes(cases[i].meshes, cases[i].limit), cases[i].sizes) << i;
    // The last index bounds where a draw starts only.
    EXPECT_EQ(paintBatchSizes({a, a, a, a, a}, 13, 0, 0), V{5});
    // Draws start at dabs 2 and 3; with one dab a draw, dab 4 is left out.
    EXPECT_EQ(paintBatchSizes({a, a, a, a, a}, 1, 2, 3), (V{1, 1}));
}

TEST(PaintBatchesTest, SubMeshesDrawInEveryCellTheirUVsCover)
{
    using C = std::vector<std::pair<int, int>>;
    // u runs from floor(0.2) = 0 up to ceil(2.7) = 3, exclusive, so three cells in one row.
    EXPECT_EQ(paintUVCells(vec4(0.2f, 0.1f, 2.7f, 0.9f)), (C{{0, 0}, {1, 0}, {2, 0}}));
    EXPECT_EQ(paintUVCells(vec4(0.0f, 0.0f, 1.0f, 1.0f)), (C{{0, 0}}));
    EXPECT_EQ(paintUVCells(vec4(-0.5f, 1.5f, 0.5f, 2.5f)), (C{{-1, 1}, {0, 1}, {-1, 2}, {0, 2}}));
    EXPECT_TRUE(paintUVCells(vec4(0.0f, 0.0f, 0.0f, 0.0f)).empty());
    // NaN fails any comparison, so the negated magnitude test rejects it.
    EXPECT_TRUE(paintUVCells(vec4(NAN, 0.0f, 1.0f, 1.0f)).empty());
    EXPECT_TRUE(paintUVCells(vec4(0.0f, 0.0f, 1e9f, 1.0f)).empty());
}

}  // namespace
}  // namespace qorv
