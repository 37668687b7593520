#include "spline/tools/ProjectedSpline.h"

#include "core/MemoryStream.h"
#include "core/SerializerRead.h"
#include "core/SerializerWrite.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace qorv {
namespace {

using ProjectedBytes = std::vector<uint8_t>;

// A plane at the origin, unrotated, unit scale and scale factor 1 (the default offset
// of -0.1 lifts it to z = 0.1).
SmartReference<ProjectedSpline> projectedUnitPlane()
{
    SmartReference<ProjectedSpline> s(new ProjectedSpline);
    s->plane.scaleFactor = 1.0f;
    return s;
}

// The plane moved to (1, 2, 3), turned 30 degrees about (1, 1, 0), scale factor 2.
void placeTurnedPlane(ProjectedSpline& s)
{
    matrix placed;
    placed.translate(1, 2, 3);
    placed.rotate(30.0f, vec3(1, 1, 0));
    s.setTransform(placed);
    s.plane.scaleFactor = 2.0f;
}

ProjectedBytes projectedWrite(ProjectedSpline& spline, Serializer::Hint hint = Serializer::HintSceneFile)
{
    MemoryWriteStream stream(256, 4096);
    Serializer serializer(&stream, hint);
    EXPECT_TRUE(spline.write(serializer));
    return ProjectedBytes(stream.data, stream.data + stream.length());
}

SmartReference<ProjectedSpline> projectedRead(const ProjectedBytes& bytes, Serializer::Hint hint = Serializer::HintSceneFile)
{
    MemoryReadStream stream(bytes.data(), int64_t(bytes.size()));
    Serializer serializer(&stream, hint);
    SmartReference<ProjectedSpline> s(new ProjectedSpline);
    s->read(serializer);
    return s;
}

TEST(ProjectedSpline, PlaneConversions)
{
    SmartReference<ProjectedSpline> s = projectedUnitPlane();
    const vec4 world(0.3f, 0.4f, 5.0f, 1.0f);
    const vec4 flat = s->getViewMatrix(false) * world;
    EXPECT_EQ(flat.z, 0.0f);
    EXPECT_NEAR(flat.x, 0.3f, 1e-6f);
    EXPECT_NEAR(flat.y, 0.4f, 1e-6f);
    EXPECT_NEAR((s->getViewMatrix(true) * world).z, 4.9f, 1e-5f);
    const vec4 back = s->unProjectPoint(world);
    EXPECT_EQ(back.z, 0.0f);
    EXPECT_NEAR(back.x, 0.3f, 1e-6f);

    vec4 hit(7, 7, 7, 7);
    const vec4 untouched = hit;
    // Parallel to the plane, and pointing away from it: not cast.
    EXPECT_FALSE(s->castToPlane(vec4(0, 0, 3, 1), vec4(1, 0, 0, 0), hit));
    EXPECT_FALSE(s->castToPlane(vec4(0, 0, 3, 1), vec4(0, 0, 1, 0), hit));
    EXPECT_EQ(hit, untouched);
    ASSERT_TRUE(s->castToPlane(vec4(0.2f, -0.1f, 3, 1), vec4(0.1f, 0.05f, -1, 0), hit));
    EXPECT_NEAR(hit.z, 0.0f, 1e-5f);
    EXPECT_NEAR(hit.x, 0.2f + 0.29f, 1e-5f);

    // A turned, moved and scaled plane: a cast point and its flattening agree.
    placeTurnedPlane(*s);
    const matrix t = s->getTransform();
    const vec4 onPlane = t * vec4(0.25f, -0.5f, 0.0f, 1.0f);
    const vec4 normal(t[8], t[9], t[10], 0.0f);
    ASSERT_TRUE(s->castToPlane(onPlane + normal * 2.0f, -normal, hit));
    EXPECT_NEAR(hit.x, 0.25f, 1e-4f);
    EXPECT_NEAR(hit.y, -0.5f, 1e-4f);
    EXPECT_NEAR(hit.z, 0.0f, 1e-4f);
    const vec4 flattened = s->getViewMatrix(false) * (onPlane + normal * 0.7f);
    EXPECT_NEAR(flattened.x, 0.25f, 1e-4f);
    EXPECT_EQ(flattened.z, 0.0f);
}

// The next point's preview on a turned, moved and scaled plane: on the plane in plane
// coordinates, and carried onto the plane standing in the world in world space (normals
// along the plane's normal); a world position off the plane is brought onto it first, as
// adding it does. The spline is left as it was, its surface copy too.
TEST(ProjectedSpline, TheNextPointsPreviewLiesOnThePlane)
{
    SmartReference<ProjectedSpline> s = projectedUnitPlane();
    placeTurnedPlane(*s);
    const matrix t = s->getTransform();
    SplineShape& shape = s->addShape();
    SplinePoint first;
    first.position = vec4(0.25f, -0.5f, 0.0f, 1.0f);
    first.normal = vec4(0, 0, 1, 0);
    shape.points.push_back(first);
    s->updateProjectedPoints(false);
    const vec4 to(-0.75f, 0.5f, 0.0f, 1.0f);
    const vec4 normal(t[8], t[9], t[10], 0.0f);
    const float normalLength = std::sqrt(normal.x * normal.x + normal.y * normal.y + normal.z * normal.z);

    const struct {
        const char* what;
        SplineSpace paramsSpace;
        vec4 value;
    } inputs[] = {
        {"a plane position", SplineSpace::Stored, to},
        {"a world position off the plane", SplineSpace::World, t * to + normal * 0.7f},
    };
    for (const auto& input : inputs) {
        SplinePointParams next;
        next.shape = 0;
        next.point = 0;
        next.space = input.paramsSpace;
        next.value = input.value;
        const DSpline::Path plane = s->UIAuditionPoint(next, 0.0f, false, SplineSpace::Stored);
        ASSERT_GE(plane.points.size(), 2u) << input.what;
        EXPECT_NEAR(plane.points.front().position.x, 0.25f, 1e-4f) << input.what;
        EXPECT_NEAR(plane.points.back().position.x, -0.75f, 1e-4f) << input.what;
        EXPECT_NEAR(plane.points.back().position.y, 0.5f, 1e-4f) << input.what;
        EXPECT_NEAR(plane.points.back().position.z, 0.0f, 1e-4f) << input.what;
        const DSpline::Path world = s->UIAuditionPoint(next, 0.0f, false, SplineSpace::World);
        ASSERT_EQ(world.points.size(), plane.points.size()) << input.what;
        for (size_t i = 0; i < world.points.size(); ++i) {
            const vec4 expected = t * plane.points[i].position;
            EXPECT_NEAR(world.points[i].position.x, expected.x, 1e-4f) << input.what << " sample " << i;
            EXPECT_NEAR(world.points[i].position.y, expected.y, 1e-4f) << input.what;
            EXPECT_NEAR(world.points[i].position.z, expected.z, 1e-4f) << input.what;
        }
        // The plane's axes are scaled alike, so its normal stays along the plane's z axis.
        const vec4 n = world.points.front().normal;
        const float nLength = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
        ASSERT_GT(nLength, 0.0f) << input.what;
        EXPECT_NEAR((n.x * normal.x + n.y * normal.y + n.z * normal.z) / (nLength * normalLength), 1.0f, 1e-4f)
            << input.what;
        EXPECT_FALSE(s->auditionActive) << input.what;
        ASSERT_EQ(s->getShape(0).size(), 1) << input.what << ": the spline is left as it was";
        ASSERT_EQ(s->UIGetShape(0, SplineSpace::World).size(), 1) << input.what;
    }
    SplinePointParams missing;
    missing.shape = 3;
    EXPECT_TRUE(s->UIAuditionPoint(missing, 0.0f, false, SplineSpace::World).points.empty());
}

TEST(ProjectedSpline, APlaneWithoutSizeKeepsConversionsFinite)
{
    // A new spline's plane has scale factor 0 until its layer places it.
    const ProjectedSpline s;
    const matrix view = s.getViewMatrix(true);
    for (int k = 0; k < 16; ++k)
        EXPECT_TRUE(std::isfinite(view[k])) << k;
    const vec4 p = s.unProjectPoint(vec4(1, 2, 3, 1));
    EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.w));
    vec4 hit;
    EXPECT_FALSE(s.castToPlane(vec4(0, 0, 1, 1), vec4(0, 0, -1, 0), hit));
}

TEST(ProjectedSpline, EditsFromWorldSpaceLandOnThePlane)
{
    SmartReference<ProjectedSpline> s = projectedUnitPlane();
    SplinePointParams add;
    add.shape = -1;
    add.space = SplineSpace::World;
    add.value = vec4(0.5f, 0.25f, 3.0f, 1.0f);
    const SplineSubPoint made = s->UIAddPoint(add);
    ASSERT_EQ(s->getShapeCount(), 1);
    EXPECT_EQ(made.shape, 0);
    EXPECT_EQ(made.point, 0);
    const SplinePoint& p = s->getShape(0).points[0];
    EXPECT_EQ(p.position, vec4(0.5f, 0.25f, 0.0f, 1.0f));
    EXPECT_EQ(p.normal, vec4(0, 0, 1, 0));
    // The surface copy keeps everything but the positions, which sit at the origin.
    ASSERT_EQ(s->surfaceShapes.size(), 1u);
    EXPECT_EQ(s->UIGetShape(0, SplineSpace::World).points[0].position, vec4(0, 0, 0, 0));
    EXPECT_EQ(s->UIGetShape(0, SplineSpace::Stored).points[0].position, p.position);

    add.shape = 0;
    add.point = 0;
    add.value = vec4(-0.5f, 0.75f, -2.0f, 1.0f);
    s->UIAddPoint(add);
    SplinePointParams move;
    move.shape = 0;
    move.point = 1;
    move.space = SplineSpace::World;
    move.value = vec4(0.1f, 0.2f, 9.0f, 1.0f);
    EXPECT_TRUE(s->UISetPoint(move));
    EXPECT_EQ(s->getShape(0).points[1].position, vec4(0.1f, 0.2f, 0.0f, 1.0f));
    move.point = 5;
    EXPECT_FALSE(s->UISetPoint(move));
    move.space = SplineSpace::Stored; // a refused plane-space edit is not reported done
    EXPECT_FALSE(s->UISetPoint(move));
    s->UIFinalizeMovePoints();
    move.shape = 3;
    EXPECT_FALSE(s->UISetPoint(move));

    // The centre of the surface copy is the origin, not 0 / 0.
    vec4 centroid(1, 1, 1, 1);
    uint32_t triangle = 0;
    EXPECT_TRUE(s->getShapeCentroid(SplineSpace::World, 0, centroid, triangle));
    EXPECT_EQ(centroid, vec4(0, 0, 0, 0));

    const auto bounds = s->calcPointBounds(0.5f);
    // Points at (0.5, 0.25) and (0.1, 0.2): half the extent added on each side.
    EXPECT_NEAR(bounds.first.x, 0.1f - 0.2f, 1e-6f);
    EXPECT_NEAR(bounds.second.y, 0.25f + 0.025f, 1e-6f);
    const auto none = ProjectedSpline().calcPointBounds(0.05f);
    EXPECT_GT(none.first.x, none.second.x);

    const auto box = s->getFilledShapeWSBounds(0);
    EXPECT_EQ(box.first.x, -1e9f);
    EXPECT_EQ(box.second.z, 1e9f);
    EXPECT_TRUE(s->shapeIntersectsUDIM(0, 4, 7));
    EXPECT_FALSE(s->shapeIntersectsUDIM(1, 0, 0));

    // A preset dragged out in world space lands on the plane.
    PackedShape square;
    for (const vec4& v : {vec4(0, 0, 0, 1), vec4(1, 0, 0, 1), vec4(1, 1, 0, 1), vec4(0, 1, 0, 1)}) {
        SplinePoint corner;
        corner.position = v;
        square.points.push_back(corner);
    }
    square.looped = true;
    square.points[1].inHandle = vec4(-0.2f, 0, 0, 0);
    square.points[1].outHandle = vec4(0, 0.2f, 0, 0);
    SplinePointParams from, to;
    from.space = to.space = SplineSpace::World;
    from.value = vec4(0.2f, 0.2f, 4.0f, 1.0f);
    to.value = vec4(0.6f, 0.4f, -3.0f, 1.0f);
    const int32_t stamped = s->UIUnpackShape(square, from, to, PackedShape::UnpackMethod::Fit, 0, vec4(0, 1, 0, 0),
                                             vec4(1, 0, 0, 0));
    ASSERT_TRUE(s->shapeExists(stamped));
    for (const SplinePoint& corner : s->getShape(stamped).points) {
        EXPECT_EQ(corner.position.z, 0.0f);
        EXPECT_GE(corner.position.x, 0.2f - 1e-5f);
        EXPECT_LE(corner.position.x, 0.6f + 1e-5f);
    }
    EXPECT_EQ(s->surfaceShapes.size(), size_t(s->getShapeCount()));
    // The rounding widget in world space: a unit direction at a corner, none at an open end.
    const vec4 widget = s->UIGetRoundWidgetDirection({stamped, 1}, SplineSpace::World);
    EXPECT_NEAR(std::sqrt(widget.x * widget.x + widget.y * widget.y + widget.z * widget.z), 1.0f, 1e-5f);
    EXPECT_EQ(s->UIGetRoundWidgetDirection({0, 0}, SplineSpace::World), vec4(0, 0, 0, 0));
    s->UIFinalizeMovePoints();

    // An unchanged projector transform changes nothing, not even the surface copy.
    s->surfaceShapes.clear();
    s->setTransform(s->plane.getTransform());
    EXPECT_TRUE(s->surfaceShapes.empty());
    matrix moved = s->plane.getTransform();
    moved.translate(0, 0, 1);
    s->setTransform(moved);
    EXPECT_EQ(s->surfaceShapes.size(), size_t(s->getShapeCount()));
    EXPECT_NE(s->getHash(), projectedUnitPlane()->getHash());
}

// A stamp laid onto the meshes off the plane (world positions and handles, as the stamp
// tools lay them) lands on the plane where it was dragged: its points and handles in
// plane coordinates, flat; an empty stamp adds nothing.
TEST(ProjectedSpline, AShapeLaidOnTheMeshesLandsOnThePlane)
{
    SmartReference<ProjectedSpline> s = projectedUnitPlane();
    matrix placed = s->plane.getTransform();
    placed.translate(1.0f, 2.0f, 0.5f);
    placed.rotate(30.0f, 2);
    s->setTransform(placed);
    const matrix view = s->getViewMatrix(false);
    SplineShape laid;
    laid.looped = true;
    for (const vec4& plane : {vec4(0.1f, 0.1f, 0, 1), vec4(0.5f, 0.1f, 0, 1), vec4(0.3f, 0.4f, 0, 1)}) {
        SplinePoint p;
        // A point on the meshes 0.2 in front of the plane.
        p.position = placed.mulPoint(vec4(plane.x, plane.y, 0.2f, 1.0f));
        p.outHandle = placed.mulPoint(vec4(plane.x + 0.1f, plane.y, 0.2f, 1.0f)) - p.position;
        p.triangle = 7;
        laid.points.push_back(p);
    }
    PackedShape stamp;
    stamp.points = laid.points;
    EXPECT_EQ(s->UIProjectPackedShape(PackedShape{}, laid), -1);
    const int32_t made = s->UIProjectPackedShape(stamp, laid);
    ASSERT_TRUE(s->shapeExists(made));
    const SplineShape& stored = s->getShape(made);
    EXPECT_TRUE(stored.looped);
    ASSERT_EQ(stored.size(), 3);
    for (size_t i = 0; i < 3; ++i) {
        const vec4 expected = view * laid.points[i].position;
        EXPECT_NEAR(stored.points[i].position.x, expected.x, 1e-4f);
        EXPECT_NEAR(stored.points[i].position.y, expected.y, 1e-4f);
        EXPECT_EQ(stored.points[i].position.z, 0.0f);
        const vec4 tip = view * (laid.points[i].position + laid.points[i].outHandle);
        EXPECT_NEAR(stored.points[i].outHandle.x, tip.x - expected.x, 1e-4f);
        EXPECT_NEAR(stored.points[i].outHandle.y, tip.y - expected.y, 1e-4f);
        EXPECT_EQ(stored.points[i].outHandle.z, 0.0f);
    }
    // Where it was dragged: the plane coordinates the points were laid at.
    EXPECT_NEAR(stored.points[1].position.x, 0.5f, 1e-3f);
    EXPECT_NEAR(stored.points[2].position.y, 0.4f, 1e-3f);
    EXPECT_EQ(s->surfaceShapes.size(), size_t(s->getShapeCount()));
}

TEST(ProjectedSpline, StoredFormRoundTripAndOlderFiles)
{
    SmartReference<ProjectedSpline> s = projectedUnitPlane();
    SplinePointParams add;
    add.value = vec4(0.5f, 0.25f, 0.0f, 1.0f);
    s->UIAddPoint(add);
    s->getShape(0).points[0].position.z = 0.7f;
    s->gridDivisions = 7;
    s->linkRatio = 2.5f;
    s->plane.decalDepthFalloff = 0.25f;

    // An undo snapshot keeps the points as stored; a scene file flattens them.
    const ProjectedBytes undo = projectedWrite(*s, Serializer::HintUndoHistory);
    EXPECT_EQ(projectedRead(undo, Serializer::HintUndoHistory)->getShape(0).points[0].position.z, 0.7f);
    const ProjectedBytes bytes = projectedWrite(*s);
    SmartReference<ProjectedSpline> back = projectedRead(bytes);
    ASSERT_EQ(back->getShapeCount(), 1);
    EXPECT_EQ(back->getShape(0).points[0].position.z, 0.0f);
    EXPECT_EQ(back->gridDivisions, 7);
    EXPECT_EQ(back->linkRatio, 2.5f);
    EXPECT_EQ(back->plane.decalDepthFalloff, 0.25f);
    EXPECT_EQ(back->plane.decalOffset, -0.1f);
    EXPECT_EQ(back->surfaceShapes.size(), 1u);
    EXPECT_EQ(projectedWrite(*back), projectedWrite(*projectedRead(projectedWrite(*back))));

    // Hand-made "ProjSpl" blocks after an empty spline's own blocks.
    auto withBlock = [](const std::function<void(WriteBlock&)>& fill) {
        ProjectedSpline empty;
        MemoryWriteStream stream(256, 4096);
        Serializer serializer(&stream);
        empty.SplineBase::write(serializer);
        {
            WriteBlock block("ProjSpl", serializer);
            fill(block);
            block.commit();
        }
        Projector stored(Projector::DecalSpline);
        stored.decalOffset = 0.2f;
        stored.decalDepthFalloff = 0.3f;
        stored.scaleFactor = 0.0f;
        WriteBlock projector("ProjX", serializer);
        stored.write(projector);
        projector.commit();
        return projectedRead(ProjectedBytes(stream.data, stream.data + stream.length()));
    };
    SmartReference<ProjectedSpline> old = withBlock([](WriteBlock& b) {
        b.write("hasProj", true);
        b.write("gridDiv", int32_t(0x7FFFFFFF));
        b.write("gridSub", int32_t(-3));
    });
    EXPECT_FLOAT_EQ(old->plane.decalOffset, -0.2f);
    EXPECT_FLOAT_EQ(old->plane.decalDepthFalloff, 0.7f);
    EXPECT_EQ(old->plane.scaleFactor, 0.01f);
    EXPECT_EQ(old->gridDivisions, 64);
    EXPECT_EQ(old->gridSubdivisions, 1);

    SmartReference<ProjectedSpline> current = withBlock([](WriteBlock& b) {
        b.write("fixOffst", true);
        b.write("fixDepth", true);
        b.write("hasProj", true);
    });
    EXPECT_FLOAT_EQ(current->plane.decalOffset, 0.2f);
    EXPECT_FLOAT_EQ(current->plane.decalDepthFalloff, 0.3f);

    SmartReference<ProjectedSpline> sticker = withBlock([](WriteBlock& b) { b.write("hasST", true); });
    EXPECT_EQ(sticker->plane.scaleFactor, 0.1f);
    EXPECT_EQ(sticker->plane.decalOffset, -1.0f);
    EXPECT_EQ(sticker->plane.decalDepth, 0.5f);
}

} // namespace
} // namespace qorv
