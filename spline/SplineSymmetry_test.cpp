/*
 * Exercises SplineBase's symmetry through its public calls: settings go in with
 * setSymmetrySettings, and the shape list, the rendered outlines and the baked or reloaded shapes
 * are read back. Two helpers build mirror and radial settings by hand, so expected positions can
 * be worked out from x' = 1 - x or a quarter turn. Shapes are added before the settings are given,
 * and instances then take the indices behind the ordinary shapes. That is why the cases use fixed
 * indices for instances but keep the returned indices for sources. Steps within one case build on
 * each other and cannot be reordered freely.
 */
#include "core/SerializerRead.h"
#include "core/SerializerWrite.h"
#include "spline/SplineBase.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qorv {
namespace {

// The mirror plane x = 0.5 (normal +x).
SplineSymmetry mirrorAtHalf()
{
    SplineSymmetry s;
    s.enabled = true;
    s.type = SplineSymmetry::Mirror;
    s.origin = vec4(0.5f, 0.0f, 0.0f, 1.0f);
    s.axis = vec3(1.0f, 0.0f, 0.0f);
    // The translation sits in the last four values, so the matrix gives x' = 1 - x and leaves y
    // and z alone: 0.1 goes to 0.9, and 0.5 stays on the plane.
    s.copies = {matrix(-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 1)};
    // The hash is filled by hand. It is 1 here and 6 for radialAboutCentre(4), so the two settings
    // used together below differ in it as well.
    s.hash = 1;
    return s;
}

// count copies about the z axis through (0.5, 0.5).
SplineSymmetry radialAboutCentre(int32_t count)
{
    SplineSymmetry s;
    s.enabled = true;
    s.type = SplineSymmetry::Radial;
    s.origin = vec4(0.5f, 0.5f, 0.0f, 1.0f);
    s.axis = vec3(0.0f, 0.0f, 1.0f);
    // Counting starts at 1 because turn 0 is the source shape itself. A count of 4 gives three
    // copies, at 90, 180 and 270 degrees.
    for (int32_t i = 1; i < count; ++i) {
        matrix m;
        // The call written last acts on a point first: the centre goes to the origin, the turn
        // follows, then the centre goes back. For (0.1, 0.2) and 90 degrees that is (-0.4, -0.3),
        // then (0.3, -0.4), then (0.8, 0.1).
        m.translate(0.5f, 0.5f, 0.0f);
        m.rotate(float(i) * 360.0f / float(count), 2);
        m.translate(-0.5f, -0.5f, 0.0f);
        s.copies.push_back(m);
    }
    s.hash = 2 + uint64_t(count);
    return s;
}

// Counts change notices, so a case can prove that a call was ignored. The override does not call
// the base version.
class CountingSpline : public SplineBase {
public:
    void shapesChanged() override { ++changes; }
    int changes = 0;
};

// Adds a shape in the z = 0 plane and returns its index, looked up by uid. The index holds as long
// as no shape ahead of it is removed; shapes added later go behind it.
int32_t addShapeAt(SplineBase& spline, std::initializer_list<vec2> positions, bool looped)
{
    SplineShape& s = spline.addShape();
    for (const vec2& v : positions) {
        SplinePoint p;
        p.position = vec4(v.x, v.y, 0.0f, 1.0f);
        p.normal = vec4(0, 0, 1, 0);
        s.points.push_back(p);
    }
    s.looped = looped;
    // New shapes go before the instances, so the last index is not theirs.
    return spline.findShapeFromUID(s.uid);
}

// Compares with a tolerance because reflected and turned positions are float results. Only x and y
// are checked, as these shapes lie in z = 0.
void expectAt(const SplinePoint& p, float x, float y, const char* what)
{
    EXPECT_NEAR(p.position.x, x, 1e-5f) << what;
    EXPECT_NEAR(p.position.y, y, 1e-5f) << what;
}

// One spline goes through mirror, a point move, radial, one shape switched off and symmetry off.
// The expected counts are 2 + 2 = 4, then 2 + 2 * 3 = 8, then 2 + 3 = 5, and finally 2.
TEST(SplineSymmetry, InstancesFollowTheirSourceAndComeAfterEveryOrdinaryShape)
{
    CountingSpline spline;
    const int32_t a = addShapeAt(spline, {{0.1f, 0.2f}, {0.3f, 0.4f}}, false);
    addShapeAt(spline, {{0.2f, 0.2f}, {0.3f, 0.3f}}, false);
    spline.setSymmetrySettings(mirrorAtHalf());
    ASSERT_EQ(spline.getShapeCount(), 4);
    EXPECT_FALSE(spline.shapeIsInstance(1));
    ASSERT_TRUE(spline.shapeIsInstance(2));
    // An instance's uid is its source's uid plus the copy number, which is how the radial loop
    // below can expect uid + 1 to uid + 3 at indices 2 to 4.
    EXPECT_EQ(spline.getShape(2).uid, spline.getShape(a).uid + 1);
    EXPECT_EQ(spline.getShape(2).instanceIndex, 1u);
    EXPECT_TRUE(spline.getShape(2).kidsByID.empty());
    expectAt(spline.getShape(2).points[0], 0.9f, 0.2f, "mirrored first point");
    EXPECT_NE(spline.getShape(2).flipU, spline.getShape(a).flipU) << "a mirror runs the texture the other way";
    EXPECT_EQ(spline.getShapeChildren(-1, true).size(), 4u) << "the top level lists instances with their sources";
    EXPECT_EQ(spline.getShapeChildren(-1, false).size(), 2u);

    // Moving an instance's point moves its source's point, mirrored back.
    SplinePointParams move;
    // Index 2 is the mirror of shape a. Setting its second point to x = 0.8 must store 1 - 0.8 =
    // 0.2 in the source, with y = 0.6 unchanged.
    move.shape = 2;
    move.point = 1;
    move.value = vec4(0.8f, 0.6f, 0.0f, 1.0f);
    spline.UIBeginMovePoints();
    ASSERT_TRUE(spline.UISetPoint(move));
    spline.UIFinalizeMovePoints();
    expectAt(spline.getShape(a).points[1], 0.2f, 0.6f, "source follows its instance");
    expectAt(spline.getShape(2).points[1], 0.8f, 0.6f, "the instance keeps the move");

    // Equal settings change nothing; radial 4 gives three instances per shape.
    const int before = spline.changes;
    spline.setSymmetrySettings(mirrorAtHalf());
    EXPECT_EQ(spline.changes, before);
    spline.setSymmetrySettings(radialAboutCentre(4));
    ASSERT_EQ(spline.getShapeCount(), 8);
    for (int32_t k = 1; k <= 3; ++k)
        EXPECT_EQ(spline.getShape(1 + k).uid, spline.getShape(a).uid + uint64_t(k)) << k;
    // A quarter turn about (0.5, 0.5) takes (0.1, 0.2) to (0.8, 0.1).
    expectAt(spline.getShape(2).points[0], 0.8f, 0.1f, "first radial copy");
    EXPECT_EQ(spline.getShape(2).flipU, spline.getShape(a).flipU) << "radial copies keep their own flipU";
    EXPECT_FALSE(spline.shapeIsSnappedToSymmetryAxis(a)) << "nothing snaps in radial mode";

    // A shape's own switch removes its instances; turning symmetry off removes them all.
    spline.setShapeSymmetryEnabled(a, false);
    EXPECT_EQ(spline.getShapeCount(), 5);
    SplineSymmetry off = radialAboutCentre(4);
    // Only enabled differs from the settings in force; the hash is still 6. The count of 2 below
    // is reached only if the switch counts on its own, apart from the hash.
    off.enabled = false;
    spline.setSymmetrySettings(off);
    EXPECT_EQ(spline.getShapeCount(), 2);
    EXPECT_NE(spline.getHash(), SplineBase().getHash());
}

// The four sources take indices 0 to 3 and their mirrors 4 to 7 in the same order, so index 4 is
// the mirror of startOn.
TEST(SplineSymmetry, ShapesOnTheMirrorPlaneRenderJoinedWithTheirMirror)
{
    SplineBase spline;
    // Open, first point on the plane: the mirrored half comes before the source's.
    const int32_t startOn = addShapeAt(spline, {{0.5f, 0.1f}, {0.3f, 0.2f}, {0.2f, 0.5f}}, false);
    // Open, both ends on the plane: one closed loop.
    const int32_t bothOn = addShapeAt(spline, {{0.5f, 0.1f}, {0.2f, 0.3f}, {0.5f, 0.6f}}, false);
    // Closed with one edge on the plane: one loop without that edge.
    const int32_t edgeOn = addShapeAt(spline, {{0.5f, 0.1f}, {0.5f, 0.4f}, {0.2f, 0.3f}}, true);
    // Closed with two separate edges on it: drawn as source and mirror.
    const int32_t twoEdges =
        addShapeAt(spline, {{0.5f, 0.0f}, {0.5f, 0.1f}, {0.3f, 0.2f}, {0.5f, 0.3f}, {0.5f, 0.4f}, {0.1f, 0.2f}}, true);
    spline.setSymmetrySettings(mirrorAtHalf());
    ASSERT_EQ(spline.getShapeCount(), 8);

    const SplineShape a = spline.getShapeAsRendered(startOn, false);
    // Three source points and three mirrored ones share the point on the plane: 3 + 3 - 1 = 5. The
    // x values run 0.8, 0.7, 0.5, 0.3, 0.2.
    ASSERT_EQ(a.size(), 5);
    expectAt(a.points[0], 0.8f, 0.5f, "the mirror's far end first");
    expectAt(a.points[2], 0.5f, 0.1f, "the shared point once");
    expectAt(a.points[4], 0.2f, 0.5f, "the source's own end last");
    EXPECT_FALSE(a.looped);
    EXPECT_TRUE(spline.shapeIsSnappedToSymmetryAxis(startOn));
    EXPECT_EQ(spline.getShapeAsRendered(4, false).size(), 0) << "the joined instance draws nothing";

    const SplineShape b = spline.getShapeAsRendered(bothOn, false);
    // Both ends are shared, so 3 + 3 - 2 = 4 points remain and the outline closes.
    EXPECT_EQ(b.size(), 4);
    EXPECT_TRUE(b.looped);
    expectAt(b.points[3], 0.8f, 0.3f, "the mirror's middle closes the loop");

    // Receive the indices of the two points that bound the edge on the plane, here 0 and 1.
    int32_t f = -1, g = -1;
    ASSERT_TRUE(spline.shapeIsSymLooped(edgeOn, f, g));
    EXPECT_EQ(f, 0);
    EXPECT_EQ(g, 1);
    const SplineShape c = spline.getShapeAsRendered(edgeOn, false);
    ASSERT_EQ(c.size(), 4);
    EXPECT_TRUE(c.looped);
    expectAt(c.points[0], 0.5f, 0.1f, "starts at the edge's first end");
    expectAt(c.points[1], 0.8f, 0.3f, "crosses into the mirror instead of running along the edge");
    expectAt(c.points[2], 0.5f, 0.4f, "then the edge's other end");

    EXPECT_FALSE(spline.shapeIsSymLooped(twoEdges));
    EXPECT_FALSE(spline.shapeIsSnappedToSymmetryAxis(twoEdges));
    EXPECT_EQ(spline.getShapeAsRendered(twoEdges, false).size(), 6);
    EXPECT_EQ(spline.toVirtualIndex({4, 1}).shape, startOn) << "an instance's point is found in the joined outline";
    // The outline of startOn has two mirrored points in front, so source point i is found at 2 +
    // i: point 2 becomes 4.
    EXPECT_EQ(spline.toVirtualIndex({startOn, 2}).point, 4);

    // Only the ends of an open shape count as on the plane.
    const int32_t middleOn = addShapeAt(spline, {{0.1f, 0.1f}, {0.5f, 0.2f}, {0.2f, 0.3f}}, false);
    EXPECT_FALSE(spline.pointIsSnappedToSymmetryAxis({middleOn, 1}));
    // In brush mode the same shape no longer counts as snapped, although its points have not
    // moved.
    spline.renderMode = SplineRenderMode::Brush;
    EXPECT_FALSE(spline.shapeIsSnappedToSymmetryAxis(startOn));
}

// The group has no points and gets no instance, so three shapes give five: index 3 mirrors free
// and index 4 mirrors joined.
TEST(SplineSymmetry, BakingMakesCopiesOrdinaryOrTakesTheJoinedOutline)
{
    SplineBase spline;
    const int32_t group = addShapeAt(spline, {}, false);
    const int32_t free = addShapeAt(spline, {{0.1f, 0.1f}, {0.2f, 0.3f}}, false);
    const int32_t joined = addShapeAt(spline, {{0.5f, 0.1f}, {0.2f, 0.3f}, {0.5f, 0.6f}}, false);
    ASSERT_TRUE(spline.addShapeChild(group, free, 0));
    spline.setSymmetrySettings(mirrorAtHalf());
    ASSERT_EQ(spline.getShapeCount(), 5);
    // Uid and flipU are kept before baking, because the baked copy stays at index 3 but must have
    // a new uid with the same flip.
    const uint64_t instanceUID = spline.getShape(3).uid;
    const bool instanceFlip = spline.getShape(3).flipU;

    spline.bakeShapeSymmetry(3);  // through the instance: its source is baked
    ASSERT_EQ(spline.getShapeCount(), 5);
    const int32_t former = 3;
    EXPECT_FALSE(spline.shapeIsInstance(former));
    EXPECT_NE(spline.getShape(former).uid, instanceUID);
    EXPECT_EQ(spline.getShape(former).uid % 100, 0u);
    EXPECT_EQ(spline.getShape(former).flipU, instanceFlip);
    EXPECT_EQ(spline.getShapeParent(former), group) << "lands under its source's parent";
    // With its symmetry left on, the source would get a fresh mirror on top of the copy that has
    // just become ordinary.
    EXPECT_FALSE(spline.getShapeSymmetryEnabled(free));
    expectAt(spline.getShape(former).points[0], 0.9f, 0.1f, "keeps its mirrored points");

    // The index is looked up again by uid, since baking the other shape changed the list.
    const int32_t j = spline.findShapeFromUID(spline.getShape(joined).uid);
    spline.bakeShapeSymmetry(j);
    EXPECT_EQ(spline.getShape(j).size(), 4) << "the joined loop becomes the shape's own points";
    EXPECT_EQ(spline.getShapeCount(), 4) << "its instance is gone";
    for (int32_t i = 0; i < spline.getShapeCount(); ++i)
        EXPECT_FALSE(spline.shapeIsInstance(i)) << i;
}

TEST(SplineSymmetry, InstancesAreNotStoredAndComeBackFromTheSettings)
{
    SplineBase spline;
    addShapeAt(spline, {{0.1f, 0.1f}, {0.2f, 0.3f}}, false);
    spline.setSymmetrySettings(mirrorAtHalf());
    ASSERT_EQ(spline.getShapeCount(), 2);
    MemoryWriteStream out(256, 4096);
    {
        // The serializer lives in its own scope and is gone before the written bytes are read
        // back.
        Serializer serializer(&out, Serializer::HintSceneFile);
        ASSERT_TRUE(spline.write(serializer));
    }
    SplineBase back;
    MemoryReadStream in(out.data, int64_t(out.length()));
    Serializer serializer(&in, Serializer::HintSceneFile);
    ASSERT_TRUE(back.read(serializer));
    // Two shapes were in the list at writing and one comes back. The settings are given again by
    // hand, and the mirror then returns with x = 1 - 0.2 = 0.8.
    EXPECT_EQ(back.getShapeCount(), 1);
    back.setSymmetrySettings(mirrorAtHalf());
    EXPECT_EQ(back.getShapeCount(), 2);
    expectAt(back.getShape(1).points[1], 0.8f, 0.3f, "the mirror made again");
}

}  // namespace
}  // namespace qorv
