// The clone stamp's island pairs, source fall-off sampling and splot insertion points.
#include "paint/transfer/MeshIslandsMgr.h"

#include "paint/StrokePoint.h"
#include "paint/sticker/StickerTestShapes.h"
#include "paint/transfer/CloneStickerStroke.h"
#include "paint/transfer/CloneStickerTestLayout.h"
#include "texproject/LayerProject.h"

#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <map>

namespace qorv {
namespace {

// Every point lies on triangle 0 of the flat z = 0 plane with normal +z and direction +x. Only x
// and y differ between points, so the path tests can judge a result by its position alone.
SurfaceTracePoint islandPoint(float x, float y)
{
    SurfaceTracePoint p;
    p.pos = vec4(x, y, 0, 1);
    p.normal = vec4(0, 0, 1, 0);
    p.dir = vec4(1, 0, 0, 0);
    p.tri = 0;
    return p;
}

TEST(MeshIslandsMgrTest, PairHashesAreFnv1FromZeroAndOrderSensitive)
{
    // The expected hash is worked out independently of the class: eight bytes of the source,
    // lowest first, then eight of the destination, each step multiplying before the xor. The
    // shifts fix the byte order whatever the host's is. Starting from 0, leading zero bytes leave
    // h at 0, so the pair {0, 0} hashes to 0.
    const auto reference = [](uint64_t src, uint64_t dest) {
        uint8_t bytes[16];
        for (int i = 0; i < 8; ++i) {
            bytes[i] = uint8_t(src >> (8 * i));
            bytes[8 + i] = uint8_t(dest >> (8 * i));
        }
        uint64_t h = 0;
        for (uint8_t b : bytes)
            h = (h * 0x100000001B3ull) ^ b;
        return h;
    };
    // Besides ordinary ids these cover a pair and its mirror, all zero bytes, a source with eight
    // different bytes (a wrong byte order would show) and the id that stands for no island.
    const MeshIslandsMgr::MeshIslandPairID cases[] = {
        {1, 2}, {2, 1}, {0, 0}, {0x0123456789ABCDEFull, 7}, {MeshIslandsMgr::kNoIsland, 3}};
    for (const auto& id : cases) {
        SCOPED_TRACE(::testing::Message() << id.src << ", " << id.dest);
        EXPECT_EQ(MeshIslandsMgr::MeshIslandPairIDHash::hash(id), reference(id.src, id.dest));
    }
    // The loop would also pass if the reference itself ignored order, so the difference is checked
    // directly.
    EXPECT_NE(MeshIslandsMgr::MeshIslandPairIDHash::hash({1, 2}), MeshIslandsMgr::MeshIslandPairIDHash::hash({2, 1}));
}

TEST(MeshIslandsMgrTest, PairsLastTheStrokeAndAreOrderSensitive)
{
    // Fake sub-meshes: the island of (mesh, triangle) is the mesh's id times 10 plus the
    // triangle's half (triangles 0, 1 one island, 2, 3 another).
    const std::map<const SubMeshSceneObject*, uint64_t> ids = {
        {reinterpret_cast<const SubMeshSceneObject*>(0x10), 1},
        {reinterpret_cast<const SubMeshSceneObject*>(0x20), 2}};
    // These addresses serve only as map keys and must never be dereferenced. That works because
    // the manager below is given its own island function, which only looks them up.
    const auto* a = reinterpret_cast<const SubMeshSceneObject*>(0x10);
    const auto* b = reinterpret_cast<const SubMeshSceneObject*>(0x20);
    // For example (a, 0) gives 1 * 10 + 0 / 2 = 10 and (b, 3) gives 2 * 10 + 3 / 2 = 21, the ids
    // expected below. An unknown sub-mesh, null included, or a negative triangle gives kNoIsland.
    MeshIslandsMgr islands([&ids](const SubMeshSceneObject* sub, int64_t tri) {
        const auto found = ids.find(sub);
        return found == ids.end() || tri < 0 ? MeshIslandsMgr::kNoIsland : found->second * 10 + uint64_t(tri / 2);
    });
    EXPECT_EQ(islands.getCurrentMeshIslandStickerStrokes(), nullptr) << "no pair before a splot";

    // The reference is kept and compared by address while further pairs are added, so a pair's
    // strokes must stay where they are in memory until the stroke is finished.
    MeshIslandsMgr::MeshIslandStickerStrokes& first = islands.getMeshIslandStickerStrokes(a, 0, b, 3);
    EXPECT_TRUE(first.source.isSource);
    EXPECT_EQ(first.source.splotType, 0);
    EXPECT_FALSE(first.destination.isSource);
    EXPECT_EQ(first.destination.splotType, 1);
    EXPECT_EQ(first.source.island, 10u);
    EXPECT_EQ(first.destination.island, 21u);
    EXPECT_EQ(first.source.subMesh, a);
    EXPECT_EQ(islands.getCurrentMeshIslandStickerStrokes(), &first);
    EXPECT_TRUE(first.source.fresh()) << "a new pair's strokes hold no sticker";
    // The flag is a marker: a later look-up that still sees it got these very strokes, and one
    // that doesn't got new ones.
    first.source.based = true;

    // Another triangle of the same islands: the same strokes, continued.
    EXPECT_EQ(&islands.getMeshIslandStickerStrokes(a, 1, b, 2), &first);
    EXPECT_TRUE(first.source.based);
    // The islands the other way round: another pair.
    MeshIslandsMgr::MeshIslandStickerStrokes& swapped = islands.getMeshIslandStickerStrokes(b, 3, a, 0);
    // Both islands are the same as in the first pair, only their roles are exchanged, so the
    // pair's key has to keep source and destination apart.
    EXPECT_NE(&swapped, &first);
    EXPECT_FALSE(swapped.source.based);
    EXPECT_EQ(islands.pairCount(), 2u);
    // Back to the first pair within the stroke: its strokes again.
    EXPECT_EQ(&islands.getMeshIslandStickerStrokes(a, 0, b, 3), &first);
    EXPECT_TRUE(islands.getCurrentMeshIslandStickerStrokes()->source.based);

    // A side on no island: a pair is kept, but none is current to paint with.
    islands.getMeshIslandStickerStrokes(nullptr, 0, b, 3);
    // The null source hashes to kNoIsland, and that one side is enough to leave no current pair.
    // Callers therefore have to expect a null here even after a look-up.
    EXPECT_EQ(islands.getCurrentMeshIslandStickerStrokes(), nullptr);

    // After the stroke the same islands start fresh strokes.
    islands.finishStroke();
    // Finishing drops the pairs, so the references taken above are not used from here on. The last
    // check asks for the same islands again and finds the marker gone.
    EXPECT_EQ(islands.pairCount(), 0u);
    EXPECT_FALSE(islands.currentPair().valid());
    EXPECT_FALSE(islands.getMeshIslandStickerStrokes(a, 0, b, 3).source.based);
}

TEST(MeshIslandsMgrTest, ByDefaultIslandsAreTheMeshsConnectedPieces)
{
    // Two planes side by side in one mesh, sharing no vertex.
    SmartReference<Scene> scene(new Scene(nullptr, true));
    const test::StickerMeshObject both(scene.get(), test::stickerTwoPlanesMesh(2));
    SubMeshSceneObject* const sub = both.sub();
    // Three indices make a triangle and the mesh holds two equal planes, hence the division by 6:
    // 48 indices would be 16 triangles, 8 for each plane.
    const uint32_t planeTriangles = both.object->getMesh()->indexCount / 6;

    // Built without an island function, the manager finds the islands from the mesh's own
    // connectivity, which is why this test needs a real mesh and not fake pointers.
    MeshIslandsMgr islands;
    // The second plane's triangles follow the first's, so planeTriangles is its first triangle and
    // adding 1 stays well inside it. Triangles 0 and 3 both belong to the first plane.
    const int64_t firstPlane = 0, sameFirstPlane = 3, secondPlane = int64_t(planeTriangles) + 1;
    MeshIslandsMgr::MeshIslandStickerStrokes& one = islands.getMeshIslandStickerStrokes(sub, firstPlane,
                                                                                         sub, secondPlane);
    EXPECT_NE(one.source.island, MeshIslandsMgr::kNoIsland);
    EXPECT_NE(one.source.island, one.destination.island) << "the planes are two islands";
    EXPECT_EQ(&islands.getMeshIslandStickerStrokes(sub, sameFirstPlane, sub, secondPlane), &one);
    EXPECT_NE(&islands.getMeshIslandStickerStrokes(sub, secondPlane, sub, firstPlane), &one);
    islands.getMeshIslandStickerStrokes(sub, -1, sub, firstPlane);
    EXPECT_EQ(islands.getCurrentMeshIslandStickerStrokes(), nullptr) << "no triangle, no island";
}

// Island look-ups go back and forth between the source's and the stroke's meshes: each
// takes the selected project's connectivity of its mesh, never a table of its own.
TEST(MeshIslandsMgrTest, LookUpsTakeTheSelectedProjectsConnectivityOfEachMesh)
{
    SmartReference<Scene> scene(new Scene(nullptr, true));
    const test::StickerMeshObject a(scene.get(), test::stickerTwoPlanesMesh(2));
    const test::StickerMeshObject b(scene.get(), test::stickerPlaneMesh(2));
    LayerProject project;
    // The selected project is global state. It is saved here and put back on the last line, so the
    // checks in between are the non-fatal EXPECT kind: an ASSERT would return early and leave a
    // pointer to a destroyed local project.
    LayerProject* const saved = LayerProject::selected;
    LayerProject::selected = &project;
    SmartReference<SurfaceTracer> tracer = new SurfaceTracer();
    // The first mesh comes round twice, with the other in between, to show that going back to it
    // finds the project's table again. The comparisons are by pointer, so an equal copy would
    // fail.
    for (const test::StickerMeshObject* object : {&a, &b, &a}) {
        MeshIslandsMgr::useProjectConnectivity(*tracer, object->sub());
        EXPECT_EQ(tracer->getMesh().get(), object->object->getMesh().get());
        EXPECT_EQ(tracer->getConnectivityData().get(), project.getMeshConnectivityData(object->object->getMesh()).get());
    }
    // Both outputs start at -1, so the checks below fail if a look-up leaves its output unwritten.
    int32_t first = -1, second = -1;
    meshIslandHash(*tracer, a.sub(), 0, first);
    // The mesh's last triangle lies on the second plane, the first one on the first plane.
    meshIslandHash(*tracer, a.sub(), int64_t(a.object->getMesh()->indexCount / 3) - 1, second);
    EXPECT_NE(first, -1);
    EXPECT_NE(second, -1);
    EXPECT_NE(first, second) << "the two planes are two islands";
    MeshIslandsMgr islands;
    // Each mesh is looked up once as source and once as destination through the manager's own
    // island function, which makes it switch meshes repeatedly before the tables are counted.
    EXPECT_NE(&islands.getMeshIslandStickerStrokes(a.sub(), 0, b.sub(), 0),
              &islands.getMeshIslandStickerStrokes(b.sub(), 0, a.sub(), 0));
    // The tracer, the direct look-ups and the manager have all asked for connectivity by now. More
    // than two entries would mean that one of them had a table built again for a mesh already
    // known.
    EXPECT_EQ(project.meshConnectivity.size(), 2u) << "one table per mesh, shared";
    LayerProject::selected = saved;
}

TEST(MeshIslandsMgrTest, TheFallOffTracesEveryFourthDirectionAndOnlyTheGroupsBesideAShortOne)
{
    // A direction's number is not its ray's number: direction 16 reads ray 30 and direction 31
    // reads ray 58. Whoever supplies the rays needs at least 59 of them for the last direction to
    // have its own.
    EXPECT_EQ(MeshIslandsMgr::fallOffRay(0), 0);
    EXPECT_EQ(MeshIslandsMgr::fallOffRay(16), 30);
    EXPECT_EQ(MeshIslandsMgr::fallOffRay(31), 58);
    struct Case {
        const char* what;
        int shortDirection;  // -1: none
        int traces;
        std::vector<int> traced;  // besides the sampled ones
    };
    // Sampling every fourth of 32 directions takes 8 traces (0, 4, ... 28). A short direction 8
    // adds the directions between it and its sampled neighbours 4 and 12, six more, which makes
    // 14. For direction 0 the neighbours are 28 and 4, so the group wraps past 31.
    const Case cases[] = {
        {"every direction stays on the island", -1, 8, {}},
        {"direction 8 crosses", 8, 14, {5, 6, 7, 9, 10, 11}},
        {"direction 0 crosses: the last group wraps", 0, 14, {1, 2, 3, 29, 30, 31}},
    };
    const float r = 0.25f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<int> seen;
        int traces = 0;
        const auto radii = MeshIslandsMgr::computeSrcFallOff(
            r,
            [&](int k) {
                // Recording each call lets the test check which directions were traced as well as
                // how many. Only the one named direction is short, so the extra traces beside it
                // still return the full radius.
                seen.push_back(k);
                return k == c.shortDirection ? 0.1f : r;
            },
            &traces);
        EXPECT_EQ(traces, c.traces);
        // The reported count must equal the real number of calls, since the count is all a caller
        // gets to see.
        EXPECT_EQ(int(seen.size()), c.traces);
        for (int k : c.traced)
            EXPECT_NE(std::find(seen.begin(), seen.end(), k), seen.end()) << k;
        // Directions that were never traced need a radius too. Here each of them has to come out
        // at the full one, with the short value staying confined to its own direction.
        for (int k = 0; k < MeshIslandsMgr::kFallOffDirections; ++k)
            EXPECT_FLOAT_EQ(radii[size_t(k)], k == c.shortDirection ? 0.1f : r) << k;
    }
}

TEST(MeshIslandsMgrTest, SplotsAreInsertedEveryStepOfTheWalkedPath)
{
    struct Case {
        const char* what;
        std::vector<vec2> path;
        float step;
        std::vector<vec2> points;
    };
    const float nan = std::nanf("");
    // The path's start is never a point, but its end is when a step lands on it. A step of 3 over
    // a length of 10 gives 3, 6 and 9. Over the bend, with a length of 7, a step of 2 gives 2, 4
    // and 6, that is the corner and then 2 and 4 up the second leg. With segments of length 1, a
    // step of 1.5 ends half way along the second and then at the path's end.
    const Case cases[] = {
        {"a straight path", {{0, 0}, {10, 0}}, 3.0f, {{3, 0}, {6, 0}, {9, 0}}},
        {"across a bend, a step ending on the corner", {{0, 0}, {2, 0}, {2, 5}}, 2.0f, {{2, 0}, {2, 2}, {2, 4}}},
        {"the walk carries over short segments", {{0, 0}, {1, 0}, {2, 0}, {3, 0}}, 1.5f, {{1.5f, 0}, {3, 0}}},
        {"a step longer than the path", {{0, 0}, {1, 0}}, 2.0f, {}},
        {"one point", {{0, 0}}, 1.0f, {}},
        {"a zero step", {{0, 0}, {1, 0}}, 0.0f, {}},
        {"a step that is no number", {{0, 0}, {1, 0}}, nan, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SurfacePath path;
        for (const vec2& p : c.path)
            path.points.push_back(islandPoint(p.x, p.y));
        const std::vector<SurfaceTracePoint> got = MeshIslandsMgr::insertionPoints(path, c.step);
        // This has to stop the test on a mismatch, because the loop below indexes the expected
        // points by the result's size.
        ASSERT_EQ(got.size(), c.points.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_NEAR(got[i].pos.x, c.points[i].x, 1e-5f) << i;
            EXPECT_NEAR(got[i].pos.y, c.points[i].y, 1e-5f) << i;
        }
    }
    // A length of 1e6 at a step of 1e-3 would ask for about a thousand million points, so the
    // limit has to cut in for the sizes to match.
    SurfacePath longPath;
    longPath.points = {islandPoint(0, 0), islandPoint(1e6f, 0)};
    EXPECT_EQ(MeshIslandsMgr::insertionPoints(longPath, 1e-3f).size(), MeshIslandsMgr::kMaxInsertedSplots)
        << "a far jump is bounded";
}

TEST(MeshIslandsMgrTest, EachSplotIsInsertedBeforeOnceAndABatchRunsNoMoreInsertionsThanItHasSplots)
{
    SurfacePath path;
    path.points = {islandPoint(0, 0), islandPoint(10, 0)};  // three points 3 apart
    // One call's splot index in the batch and what must hold after it: the number of points
    // returned, the last index counted as handled and the runs so far.
    struct Call {
        int32_t index;
        size_t inserted;
        int32_t lastSplot, insertRuns;
    };
    struct Case {
        const char* what;
        int32_t splotCount;
        std::vector<Call> calls;
    };
    // In the first case splot 0 gets three points put before it and so moves to index 3, which
    // becomes lastSplot. Indices 1 and 3 are not beyond it and insert nothing; index 4 is, and
    // moves to 4 + 3 = 7. The runs are compared before inserting: with one splot, 1 run does not
    // exceed 1, so index 4 still inserts, but at index 8 the 2 runs do. With none, the first run
    // already exceeds 0.
    const Case cases[] = {
        {"a splot already handled (it moved behind the inserted ones) is not handled again",
         4,
         {{0, 3, 3, 1}, {1, 0, 3, 1}, {3, 0, 3, 1}, {4, 3, 7, 2}}},
        {"a batch stops inserting once its runs exceed its splots", 1, {{0, 3, 3, 1}, {4, 3, 7, 2}, {8, 0, 7, 2}}},
        {"an empty batch inserts once", 0, {{0, 3, 3, 1}, {5, 0, 3, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Insertion must work without any island, so the function given here never reports one.
        MeshIslandsMgr islands([](const SubMeshSceneObject*, int64_t) { return MeshIslandsMgr::kNoIsland; });
        EXPECT_EQ(islands.search().lastSplot, -1) << "a new manager";
        islands.startSplotBatch(c.splotCount);
        for (const Call& call : c.calls) {
            SCOPED_TRACE(call.index);
            // Clearing the search between splots must keep the batch's counters. If it reset
            // lastSplot, the inserted splots would themselves get splots inserted before them.
            islands.clearSearch();
            EXPECT_EQ(islands.updateSplots(path, 3.0f, call.index).size(), call.inserted);
            EXPECT_EQ(islands.search().lastSplot, call.lastSplot);
            EXPECT_EQ(islands.search().insertRuns, call.insertRuns);
            EXPECT_EQ(islands.search().splotCount, c.splotCount);
        }
        // Index 0 was refused after the first run, so three points here show that starting a batch
        // resets lastSplot and the run count.
        islands.startSplotBatch(c.splotCount);
        EXPECT_EQ(islands.updateSplots(path, 3.0f, 0).size(), 3u) << "the next batch starts over";
    }
}

// Sub-meshes that stand only for themselves: no parent mesh (placed in the world as they
// are), their islands told by each test's own hash.
struct LoneSubMeshes {
    // The scene is declared first because members are initialised in declaration order and both
    // sub-meshes are built from it. It is also destroyed last.
    SmartReference<Scene> scene{new Scene(nullptr, true)};
    SmartReference<SubMeshSceneObject> first{new SubMeshSceneObject(scene.get())};
    SmartReference<SubMeshSceneObject> second{new SubMeshSceneObject(scene.get())};
};

TEST(MeshIslandsMgrTest, TheSearchFindsTheDestinationAndWhetherItLeftTheCurrentIsland)
{
    const LoneSubMeshes lone;
    SubMeshSceneObject* const a = lone.first.get();
    // Triangles 0, 1 one island, 2, 3 another; a negative triangle lies on none.
    MeshIslandsMgr islands([](const SubMeshSceneObject* sub, int64_t tri) {
        return !sub || tri < 0 ? MeshIslandsMgr::kNoIsland : uint64_t(tri / 2);
    });
    struct Case {
        const char* what;
        SubMeshSceneObject* subMesh;
        int32_t triangle;
        bool hasPair, changed;
    };
    // A change needs a valid island that differs from the current pair's. A splot on no island
    // therefore reports no change, while the very first splot, having nothing to compare with,
    // does.
    const Case cases[] = {
        {"the first splot: no pair yet, a new island", a, 1, false, true},
        {"the same island", a, 0, true, false},
        {"another island", a, 3, true, true},
        {"a triangle on no island", a, -1, true, false},
        {"no sub-mesh", nullptr, 2, true, false},
    };
    bool first = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The pair is made current again before each later splot, always with triangle 0, so its
        // destination is island 0. Triangle 0 then is no change, and triangle 3 on island 1 is.
        if (!first)
            islands.getMeshIslandStickerStrokes(a, 0, a, 0);
        first = false;
        StrokePoint splot;
        splot.subMesh = c.subMesh;
        splot.triangle = c.triangle;
        splot.barycentric = vec3(0.2f, 0.3f, 0.5f);
        splot.surfacePosition = vec4(1, 2, 3, 1);
        islands.clearSearch();
        islands.searchCurrentMeshIslands(splot);
        const MeshIslandsMgr::SearchMeshIslands& found = islands.search();
        EXPECT_EQ(found.hasPair, c.hasPair);
        EXPECT_EQ(found.destIslandChanged, c.changed);
        EXPECT_EQ(found.destSubMesh, c.subMesh);
        // Without a sub-mesh the splot's triangle 2 is not taken over. All the destination's
        // fields keep their cleared values, so a triangle is never left without the mesh it
        // belongs to.
        EXPECT_EQ(found.destTri, c.subMesh ? c.triangle : -1);
        EXPECT_FLOAT_EQ(found.destBary.z, c.subMesh ? 0.5f : 0.0f);
        EXPECT_FLOAT_EQ(found.destPos.y, c.subMesh ? 2.0f : 0.0f);
        // Searching without a running source contact leaves the source's side as cleared.
        EXPECT_EQ(found.srcTri, -1);
        EXPECT_EQ(found.srcHitTri, -1);
        EXPECT_FALSE(found.srcHit.hit);
    }
}

TEST(MeshIslandsMgrTest, TheDestinationsUVOffsetIsReadFromTheDestinationStrokesLayout)
{
    // One laid triangle (mesh triangle 4) whose stroke UVs are (1, 1), (3, 1), (1, 5).
    CloneStickerStroke laid;
    transfer_test::layOneTriangle(laid);
    // If the laid stroke counted as fresh, its cases would take the fresh stroke's shortcut and
    // prove nothing, so the test stops here.
    ASSERT_FALSE(laid.fresh());
    const CloneStickerStroke fresh;
    struct Case {
        const char* what;
        const CloneStickerStroke* stroke;
        int32_t destTri;
        bool found;
        vec2 offset;  // (0, 0): left as the cleared search had it
    };
    // For the laid triangle the weights (0.5, 0.25, 0.25) give x = 0.5 * 1 + 0.25 * 3 + 0.25 * 1 =
    // 1.5 and y = 0.5 * 1 + 0.25 * 1 + 0.25 * 5 = 2. A fresh stroke has no layout to read, yet
    // counts as found with the offset unchanged.
    const Case cases[] = {
        {"no stroke", nullptr, 4, false, {0, 0}},
        {"a fresh stroke takes the offset as it is", &fresh, 4, true, {0, 0}},
        {"a laid triangle: its stroke UV at the weights", &laid, 4, true, {1.5f, 2.0f}},
        {"a triangle the layout lacks", &laid, 5, false, {0, 0}},
    };
    MeshIslandsMgr islands([](const SubMeshSceneObject*, int64_t) { return uint64_t(0); });
    const LoneSubMeshes lone;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StrokePoint splot;
        splot.subMesh = lone.first.get();
        splot.triangle = c.destTri;
        splot.barycentric = vec3(0.5f, 0.25f, 0.25f);
        islands.clearSearch();
        // The search has to run first: it stores the destination triangle and weights that
        // checkDestUVOffset reads.
        islands.searchCurrentMeshIslands(splot);
        islands.checkDestUVOffset(c.stroke);
        EXPECT_EQ(islands.search().destUVOffsetFound, c.found);
        EXPECT_NEAR(islands.search().destUVOffset.x, c.offset.x, 1e-5f);
        EXPECT_NEAR(islands.search().destUVOffset.y, c.offset.y, 1e-5f);
    }
}

TEST(MeshIslandsMgrTest, TheSourceStartsAtTheRunningSourceAndStaysWhereTheOldPairLeftItWhenTheDestinationChangesIsland)
{
    const LoneSubMeshes lone;
    SubMeshSceneObject* const a = lone.first.get();
    SubMeshSceneObject* const s = lone.second.get();
    // Triangles 0, 1 one island, 2, 3 another.
    MeshIslandsMgr islands([](const SubMeshSceneObject* sub, int64_t tri) {
        return !sub || tri < 0 ? MeshIslandsMgr::kNoIsland : uint64_t(tri / 2);
    });
    // The running source's numbers all differ from those the old pair's source is placed with, so
    // each expected value tells which of the two was used.
    SurfaceContact running;
    running.subMesh = s;
    running.triIndex = 1;
    running.uv = vec4(0.25f, 0.75f, 0, 0);
    running.hitPos = vec4(4, 5, 6, 0);
    struct Case {
        const char* what;
        bool pair;       // a current pair before the splot
        bool placed;     // its source was placed (triangle 0 at (7, 8, 9), UV (0.5, 0.5))
        int32_t triangle;  // the splot's
        bool found;
        int32_t srcTri;
        float posX, uvX;
        const SubMeshSceneObject* srcSubMesh;
    };
    // The pair's destination is triangle 0 on island 0. Triangle 1 stays on that island, and
    // triangle 2 is on island 1 and so counts as changed. In the last case there is a change but
    // no placed source to carry over, so nothing is found, though the source's sub-mesh is still
    // known.
    const Case cases[] = {
        {"no pair: the running source", false, false, 0, true, 1, 4.0f, 0.25f, s},
        {"the same island: the source is looked up in the layouts, not here", true, true, 1, false, -1, 0.0f, 0.0f, s},
        {"another island: where the old pair's source was placed", true, true, 2, true, 0, 7.0f, 0.5f, s},
        {"another island, the old source never placed", true, false, 2, false, -1, 0.0f, 0.0f, s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts without pairs, or the strokes of the case before would be continued.
        islands.finishStroke();
        if (c.pair) {
            MeshIslandsMgr::MeshIslandStickerStrokes& old = islands.getMeshIslandStickerStrokes(s, 1, a, 0);
            if (c.placed)
                old.source.place(0, vec4(7, 8, 9, 1), vec4(0.5f, 0.5f, 0, 0));
        }
        StrokePoint splot;
        splot.subMesh = a;
        splot.triangle = c.triangle;
        islands.clearSearch();
        islands.searchCurrentMeshIslands(splot, running);
        const MeshIslandsMgr::SearchMeshIslands& found = islands.search();
        EXPECT_EQ(found.srcFound, c.found);
        // With a pair present the running contact is left alone, even where the source was found.
        EXPECT_EQ(found.srcContactDirty, !c.pair) << "only the running source is to be rewritten";
        EXPECT_EQ(found.srcSubMesh, c.srcSubMesh);
        EXPECT_EQ(found.srcTri, c.srcTri);
        // The sub-mesh has no parent, so object space equals world space and the contact's x of 4
        // arrives unchanged.
        EXPECT_FLOAT_EQ(found.srcPos.x, c.posX);
        EXPECT_FLOAT_EQ(found.srcMeshUV.x, c.uvX);
    }
    SCOPED_TRACE("no running source");
    islands.finishStroke();
    islands.clearSearch();
    StrokePoint splot;
    splot.subMesh = a;
    splot.triangle = 0;
    // An empty contact has no sub-mesh. The search must then report no source rather than a found
    // one with default values.
    islands.searchCurrentMeshIslands(splot, SurfaceContact());
    EXPECT_FALSE(islands.search().srcFound);
    EXPECT_EQ(islands.search().srcSubMesh, nullptr);
}

}  // namespace
}  // namespace qorv
