// Mesh islands: island numbers by connectivity, island hashes that tell islands and mesh
// states apart, order-sensitive pair hashes, and the pair book's life over strokes.
#include "paint/sticker/MeshIslands.h"

#include "paint/sticker/StickerTestShapes.h"
#include "scene/Event.h"
#include "scene/History.h"

#include <gtest/gtest.h>

#include <string>

namespace qorv {
namespace {

// Each test gets its own scene, held by a reference that keeps it alive until TearDown.
struct MeshIslandsTest : ::testing::Test {
    void SetUp() override { scene = new Scene(nullptr, true); }
    void TearDown() override
    {
        // The scene is released first and the shared event queue and history hint are cleared
        // after it, so nothing left there up to this point reaches the next test.
        scene = nullptr;
        EventQueue::clearEvents();
        History::getAndClearHint();
    }
    SmartReference<Scene> scene;
};

TEST_F(MeshIslandsTest, IslandsFollowConnectivityAndTheMeshState)
{
    test::StickerMeshObject two(scene.get(), test::stickerTwoPlanesMesh(4));
    test::StickerMeshObject one(scene.get(), test::stickerPlaneMesh(4));
    SmartReference<SurfaceTracer> walker = new SurfaceTracer();
    SurfaceTracer& tracer = *walker;
    // The index count over 3 is the number of triangles, and the two planes have equally many, so
    // a sixth of the indices is the triangle count of one plane.
    const uint32_t half = two.object->getMesh()->indexCount / 6;
    int32_t id = 0;
    const uint64_t first = meshIslandHash(tracer, two.sub(), 0, id);
    EXPECT_EQ(id, 0);
    // The triangles sit on both sides of the border: half - 1 is the last of the first plane, half
    // the first of the second, and 2 * half - 1 the last of the mesh.
    const struct {
        const test::StickerMeshObject* object;
        int64_t triangle;
        int32_t island;
        bool sameAsFirst;
    } cases[] = {
        {&two, half - 1, 0, true}, {&two, half, 1, false}, {&two, 2 * half - 1, 1, false}, {&one, 0, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "triangle " << c.triangle);
        const uint64_t h = meshIslandHash(tracer, c.object->sub(), c.triangle, id);
        EXPECT_EQ(id, c.island);
        EXPECT_EQ(h == first, c.sameAsFirst) << "another mesh's island 0 has another token";
    }
    // The nearest bad values on either side: 2 * half equals the triangle count, one past the last
    // valid index. id has to be reset each time, as the calls before left a real island in it.
    for (int64_t bad : {int64_t(-1), int64_t(2 * half)}) {
        EXPECT_EQ(meshIslandHash(tracer, two.sub(), bad, id), ~0ull);
        EXPECT_EQ(id, -1);
    }
    EXPECT_EQ(meshIslandHash(tracer, nullptr, 0, id), ~0ull);
    // An edited mesh (a new token) starts new islands.
    two.object->getMesh()->genToken();
    // Same triangle and same island number, so the token alone makes the hash differ.
    EXPECT_NE(meshIslandHash(tracer, two.sub(), 0, id), first);
    EXPECT_EQ(id, 0);
}

TEST(MeshIslandPairsTest, PairHashesAreOrderSensitive)
{
    const MeshIslandPairID ab{7, 9}, ba{9, 7};
    EXPECT_NE(MeshIslandPairIDHash::hash(ab), MeshIslandPairIDHash::hash(ba));
    EXPECT_EQ(MeshIslandPairIDHash::hash(ab), MeshIslandPairIDHash::hash(MeshIslandPairID{7, 9}));
    // Starting from 0, each round multiplies 0 and XORs a zero byte, so the result stays 0 through
    // all 16 bytes.
    EXPECT_EQ(MeshIslandPairIDHash::hash(MeshIslandPairID{0, 0}), 0u) << "FNV-1 from 0 over zero bytes";
    EXPECT_FALSE(MeshIslandPairID().valid());
    EXPECT_FALSE((MeshIslandPairID{1, ~0ull}.valid()));
}

TEST(MeshIslandPairsTest, PairsLastOneStrokeAndComeBack)
{
    MeshIslandPairs<std::string> pairs;
    EXPECT_EQ(pairs.getCurrent(), nullptr);
    bool created = false;
    // The returned reference is assigned through, so the text lands in the stored entry and can be
    // recognised later.
    pairs.getOrCreate({1, 2}, &created) = "first";
    EXPECT_TRUE(created);
    pairs.getOrCreate({2, 1}, &created) = "swapped";
    EXPECT_TRUE(created) << "(a, b) and (b, a) are two pairs";
    EXPECT_EQ(pairs.size(), 2u);
    EXPECT_EQ(pairs.getOrCreate({1, 2}, &created), "first") << "an earlier pair continues its strokes";
    EXPECT_FALSE(created);
    // Going back to {1, 2} also made it current again, though {2, 1} was the last pair created.
    ASSERT_NE(pairs.getCurrent(), nullptr);
    EXPECT_EQ(*pairs.getCurrent(), "first");
    pairs.finishStroke();
    EXPECT_EQ(pairs.getCurrent(), nullptr);
    EXPECT_EQ(pairs.size(), 0u);
    EXPECT_EQ(pairs.getOrCreate({1, 2}, &created), "") << "after the stroke the same islands start afresh";
    EXPECT_TRUE(created);
    // The pair is still stored, yet its all-ones half makes valid() false, so getCurrent returns
    // null without a lookup.
    pairs.getOrCreate({1, ~0ull});
    EXPECT_EQ(pairs.getCurrent(), nullptr) << "no source island: no current strokes";
}

}  // namespace
}  // namespace qorv
