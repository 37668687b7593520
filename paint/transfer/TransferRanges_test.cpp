#include "paint/sticker/StickerSolver.h"
#include "paint/sticker/StickerTestShapes.h"
#include "paint/transfer/PaintStickerStroke.h"
#include "paint/transfer/TransferPaintTool.h"
#include "rux/src/TextureDesc.h"
#include "scene/Event.h"
#include "scene/History.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace qorv {
namespace {

struct TransferRangesTest : ::testing::Test {
    void SetUp() override { scene = new Scene(nullptr, true); }
    void TearDown() override
    {
        scene = nullptr;
        EventQueue::clearEvents();
        History::getAndClearHint();
    }
    SmartReference<Scene> scene;
};

// On the unit plane (model UV = x + 0.5, z + 0.5) a sticker of half-size 0.1 covers
// the model-UV square of side 0.2 round its centre's UV: the gathered range is that
// square, up to the chords of the grid's edges across the circle.
TEST_F(TransferRangesTest, PlaneStickerRangeIsTheCircleBounds)
{
    test::StickerMeshObject plane(scene.get(), test::stickerPlaneMesh(20));
    Mesh* mesh = plane.object->getMesh().get();
    const vec4 from(0.013f, 1, -0.021f, 1);
    const MeshEditor::TriangleIntersection hit =
        MeshEditor::rayIntersect(mesh, from, vec4(0, -1, 0, 0), true, 0, mesh->indexCount);
    ASSERT_TRUE(hit.hit);
    const vec4 centre(0.013f, 0, -0.021f, 1);
    StickerSolver solver;
    solver.generateSticker(plane.sub(), 0.1f, hit.triangle, centre, vec4(1, 0, 0, 0), 30, false, false);
    ASSERT_FALSE(solver.mSticker.empty());
    const uint32_t triangles = mesh->indexCount / 3;
    const float cu = 0.513f, cv = 0.479f;
    const struct {
        const char* what;
        int32_t tileMode;
        std::vector<int32_t> islands;
        size_t ranges;
    } cases[] = {
        {"one island, one set", 0, std::vector<int32_t>(triangles, 0), 1},
        {"one island, UDIM tiles", 2, std::vector<int32_t>(triangles, 0), 1},
        {"no island data", 2, {}, 0},
        {"islands unknown", 0, std::vector<int32_t>(triangles, -1), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TransferPaintTool::TileIslands tiles;
        TransferPaintTool::gatherStickerRanges(solver.mSticker, c.islands, c.tileMode, nullptr, tiles);
        ASSERT_EQ(tiles.size(), 1u) << "the tile gets an entry even without islands";
        EXPECT_EQ(tiles.begin()->first, (UDIMTile{0, 0}));
        ASSERT_EQ(tiles.begin()->second.ranges.size(), c.ranges);
        if (c.ranges) {
            const vec4 r = tiles.begin()->second.ranges.begin()->second;
            const float chord = 0.004f;
            EXPECT_NEAR(r.x, cu - 0.1f, chord);
            EXPECT_NEAR(r.y, cu + 0.1f, chord);
            EXPECT_NEAR(r.z, cv - 0.1f, chord);
            EXPECT_NEAR(r.w, cv + 0.1f, chord);
            EXPECT_GE(r.x, cu - 0.1f - 1e-4f) << "nothing outside the circle";
            EXPECT_LE(r.y, cu + 0.1f + 1e-4f);
        }
        float copyFactor = 1.0f;
        const int32_t cell[2] = {0, 0};
        TransferPaintTool::finishDestRanges(tiles, 0.1f, c.tileMode == 0, cell, copyFactor);
        EXPECT_EQ(tiles.size(), c.ranges ? 1u : 0u) << "tiles without islands go";
        // The destination buffers grow to hold the range: 0.2 of the tile over a
        // texture scale of 0.1.
        EXPECT_NEAR(copyFactor, c.ranges ? 2.0f : 1.0f, 0.1f);
    }
    {
        // The rays alone: 30 of them, two along the sticker's v axis, reach the circle's
        // bounds within the angle between rays.
        TransferPaintTool::TileIslands tiles;
        TransferPaintTool::gatherPathRanges(*mesh, solver.mPaths, 0.1f, std::vector<int32_t>(triangles, 0), 2,
                                            nullptr, tiles);
        ASSERT_EQ(tiles.size(), 1u);
        ASSERT_EQ(tiles.begin()->second.ranges.size(), 1u);
        const vec4 r = tiles.begin()->second.ranges.begin()->second;
        EXPECT_NEAR(r.x, cu - 0.1f, 1e-3f);
        EXPECT_NEAR(r.y, cu + 0.1f, 1e-3f);
        EXPECT_NEAR(r.z, cv - 0.1f, 1e-3f);
        EXPECT_NEAR(r.w, cv + 0.1f, 1e-3f);
        // Rays cut short inside the circle give their ends.
        TransferPaintTool::TileIslands shortRays;
        TransferPaintTool::gatherPathRanges(*mesh, solver.mPaths, 1.0f, std::vector<int32_t>(triangles, 0), 2,
                                            nullptr, shortRays);
        const vec4 s = shortRays.begin()->second.ranges.begin()->second;
        EXPECT_NEAR(s.w - s.z, 0.2f, 1e-3f) << "the ends along v";
        TransferPaintTool::TileIslands none;
        TransferPaintTool::gatherPathRanges(*mesh, solver.mPaths, 0.0f, std::vector<int32_t>(triangles, 0), 2,
                                            nullptr, none);
        EXPECT_TRUE(none.empty()) << "no size";
    }
    // Multiple texture sets: the tile comes from the triangle's material.
    TransferPaintTool::TileIslands tiles;
    TransferPaintTool::gatherStickerRanges(solver.mSticker, std::vector<int32_t>(triangles, 2), 1,
                                           [](int32_t) { return UDIMTile{3, 1}; }, tiles);
    ASSERT_EQ(tiles.size(), 1u);
    EXPECT_EQ(tiles.begin()->first, (UDIMTile{3, 1}));
    EXPECT_EQ(tiles.begin()->second.ranges.count(2), 1u);
}

// A plane cut in two in UV makes two islands; without a sub-mesh there is no data.
TEST_F(TransferRangesTest, UVIslandIdsComeFromTheCrawler)
{
    SmartReference<Mesh> mesh = test::stickerPlaneMesh(2);
    const uint32_t triangles = mesh->indexCount / 3;
    // Cut the grid in UV: the right half's corners move to a UV area of their own.
    SmartReference<Mesh> split = new Mesh(MeshDesc{mesh->indexCount, 2 * mesh->vertexCount, 0});
    float* p = split->allocAttrib(Mesh::AttribPosition, 3);
    float* uv = split->allocAttrib(Mesh::AttribTexCoord, 2);
    for (uint32_t v = 0; v < mesh->vertexCount; ++v)
        for (uint32_t copy = 0; copy < 2; ++copy) {
            const uint32_t w = v + copy * mesh->vertexCount;
            for (int a = 0; a < 3; ++a)
                p[3 * w + a] = mesh->attrib(Mesh::AttribPosition)[3 * v + a];
            uv[2 * w] = mesh->attrib(Mesh::AttribTexCoord)[2 * v] + (copy ? 2.0f : 0.0f);
            uv[2 * w + 1] = mesh->attrib(Mesh::AttribTexCoord)[2 * v + 1];
        }
    for (uint32_t t = 0; t < triangles; ++t) {
        // Triangles whose corners all lie at x >= 0 use the shifted copy.
        bool right = true;
        for (int k = 0; k < 3; ++k)
            right = right && mesh->attrib(Mesh::AttribPosition)[3 * mesh->indices[3 * t + k]] >= 0.0f;
        for (int k = 0; k < 3; ++k)
            split->indices[3 * t + k] = mesh->indices[3 * t + k] + (right ? mesh->vertexCount : 0);
    }
    test::StickerMeshObject object(scene.get(), split);
    std::vector<int32_t> ids{7};
    TransferPaintTool::initializeUVIslandsData(object.sub(), ids);
    ASSERT_EQ(ids.size(), triangles);
    std::set<int32_t> distinct(ids.begin(), ids.end());
    EXPECT_EQ(distinct.size(), 2u);
    TransferPaintTool::initializeUVIslandsData(nullptr, ids);
    EXPECT_TRUE(ids.empty());
}

// A tool whose destination side is a given stroke and solver, and which notes the paint
// buffers it is asked for.
class RangesTestTool : public TransferPaintTool {
public:
    struct Stroke : PaintStickerStroke {
        TransferUVTri* getUVTriPtr(uint32_t) override { return nullptr; }
    };
    PaintStickerStroke* getPaintStickerStroke(SplotType side) override
    {
        return side == Destination ? &stroke : nullptr;
    }
    const PaintStickerStroke* getPaintStickerStroke(SplotType side) const override
    {
        return side == Destination ? &stroke : nullptr;
    }
    StickerSolver* getStickerSolver(SplotType side) override { return side == Destination ? &solver : nullptr; }
    void allocatePaintBuffers(const rux::TextureDesc& desc) override
    {
        allocated = desc;
        ++allocations;
    }
    Stroke stroke;
    StickerSolver solver;
    rux::TextureDesc allocated;
    int allocations = 0;
};

// The destination sticker's ranges as a tool gathers them after the sticker is made: the
// island table of the sub-mesh is made once, the sticker's circle gives the range with
// its texel margin, the copy factor grows to it and the paint buffers are sized by it.
TEST_F(TransferRangesTest, TheDestinationStickerSetsItsRangesCopyFactorAndBuffers)
{
    test::StickerMeshObject plane(scene.get(), test::stickerPlaneMesh(20));
    Mesh* mesh = plane.object->getMesh().get();
    const vec4 centre(0.013f, 0, -0.021f, 1);
    const MeshEditor::TriangleIntersection hit =
        MeshEditor::rayIntersect(mesh, centre + vec4(0, 1, 0, 0), vec4(0, -1, 0, 0), true, 0, mesh->indexCount);
    ASSERT_TRUE(hit.hit);
    RangesTestTool tool;
    tool.solver.generateSticker(plane.sub(), 0.1f, hit.triangle, centre, vec4(1, 0, 0, 0), 30, false, false);
    tool.stroke.mSubmesh = plane.sub();
    tool.stroke.mStartTriangle = int32_t(hit.triangle);
    tool.mTextureScale = 0.1f;
    tool.mMaxTileSize = 1000;
    const float cu = 0.513f, cv = 0.479f, margin = 0.1f * 0.5f * 0.0013704896f;

    EXPECT_EQ(tool.getUVIslandIdsSize(&tool.stroke), 0u) << "no island table before the first sticker";
    tool.updateDestModelUVRanges();
    const uint32_t triangles = mesh->indexCount / 3;
    ASSERT_EQ(tool.getUVIslandIdsSize(&tool.stroke), triangles);
    const int32_t island = tool.getUVIslandId(&tool.stroke, int64_t(hit.triangle));
    EXPECT_NE(island, -1);
    EXPECT_EQ(tool.getUVIslandId(&tool.stroke, int64_t(triangles)), -1) << "past the mesh";
    EXPECT_EQ(&tool.getUVIslandIds(plane.sub()), &tool.mMeshUVIslandIds.at(plane.sub()->id)) << "made once";
    // A stroke's own look-up fills a map of its sub-mesh once; one without a sub-mesh adds
    // nothing.
    TransferPaintTool::MeshUVIslandIds map;
    const std::vector<int32_t>& own = tool.stroke.initializeMeshUVIslandData(map);
    EXPECT_EQ(own, tool.mMeshUVIslandIds.at(plane.sub()->id));
    EXPECT_EQ(&tool.stroke.initializeMeshUVIslandData(map), &own);
    SubMeshSceneObject* const hitMesh = tool.stroke.mSubmesh;
    tool.stroke.mSubmesh = nullptr;
    EXPECT_TRUE(tool.stroke.initializeMeshUVIslandData(map).empty());
    EXPECT_EQ(map.size(), 1u);
    tool.stroke.mSubmesh = hitMesh;

    const auto* ranges = tool.getDestModelUVRanges(UDIMTile{0, 0});
    ASSERT_NE(ranges, nullptr);
    ASSERT_EQ(ranges->size(), 1u);
    ASSERT_EQ(ranges->count(island), 1u);
    const vec4 r = ranges->at(island);
    EXPECT_NEAR(r.x, cu - 0.1f - margin, 0.004f);
    EXPECT_NEAR(r.y, cv - 0.1f - margin, 0.004f);
    EXPECT_NEAR(r.z, 0.2f + 2 * margin, 0.008f);
    EXPECT_NEAR(r.w, 0.2f + 2 * margin, 0.008f);
    EXPECT_EQ(tool.getDestModelUVRanges(UDIMTile{1, 0}), nullptr);
    EXPECT_FLOAT_EQ(tool.mUVScaleCopyFactor, std::max(r.z, r.w) / 0.1f);
    ASSERT_EQ(tool.allocations, 1);
    const uint32_t side = TransferPaintTool::texturesSide(1000, 0.1f, tool.mUVScaleCopyFactor);
    EXPECT_EQ(tool.allocated.width, side);
    EXPECT_EQ(tool.allocated.height, side);
    EXPECT_FALSE(tool.mustHandleBorders(TransferPaintTool::Destination)) << "one tile, one island";
    EXPECT_EQ(tool.getUniqueTile(TransferPaintTool::Destination), (UDIMTile{0, 0}));
    EXPECT_EQ(tool.getUniqueTile(TransferPaintTool::Source), UDIMTile::npos) << "no source stroke";

    vec4 current, snapped;
    tool.mCurrentIsland = island;
    tool.getCurrentDestModelUVRange(UDIMTile{0, 0}, current, snapped);
    EXPECT_EQ(current.z, 0.0f) << "without a project there is no current range";
    EXPECT_EQ(snapped.z, 0.0f);

    // A copy factor only grows.
    tool.updateUVScaleCopyFactor(vec4(0.05f, 0.01f, 0, 0));
    EXPECT_FLOAT_EQ(tool.mUVScaleCopyFactor, std::max(r.z, r.w) / 0.1f);
    tool.updateUVScaleCopyFactor(vec4(0.01f, 0.5f, 0, 0));
    EXPECT_FLOAT_EQ(tool.mUVScaleCopyFactor, 5.0f);

    tool.stroke.mSubmesh = nullptr;
    EXPECT_EQ(tool.getUVIslandId(&tool.stroke, 0), -1) << "a stroke off every mesh";
    EXPECT_EQ(tool.getUVIslandIdsSize(&tool.stroke), 0u);
}

}  // namespace
}  // namespace qorv
