// Symmetry instances: every shape with symmetry on gets one real shape per extra copy,
// kept after the ordinary shapes and moved by the copy's transform; a shape touching
// the mirror plane is drawn joined with its mirror into one outline.

#include "spline/SplineBase.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace qorv {

namespace {

SplinePoint withHandlesExchanged(SplinePoint p)
{
    // An outline walked backwards enters a point where it used to leave it, so the two handles
    // trade places.
    std::swap(p.inHandle, p.outHandle);
    return p;
}

}  // namespace

void SplineBase::setSymmetrySettings(const SplineSymmetry& settings)
{
    if (settings == symmetrySettings)
        return;
    symmetrySettings = settings;
    // A rebuild already places its new copies with the current transforms, so only an unchanged
    // number of shapes leaves work to do here.
    if (populateSymmetryInstances(-1))
        return;
    // The instances were already there: they follow the new transforms.
    for (int32_t i = 0; i < getShapeCount(); ++i) {
        const SplineShape& s = shapes[size_t(i)];
        // Syncing from the original reaches all its copies, so the copies themselves are passed
        // over.
        if (!s.points.empty() && s.symmetry && s.instanceIndex == 0)
            syncShapeFromInstance(i);
    }
}

// Brings the number of copies in line with the settings. It returns false, with nothing synced,
// when the count already fits. True means the list was rebuilt, so indices held by the caller may
// now name other shapes.
bool SplineBase::populateSymmetryInstances(int32_t shape)
{
    // An index that names no shape, or names a copy, selects the whole spline.
    const bool all = !shapeExists(shape) || shapeIsInstance(shape);
    const int32_t count = symmetrySettings.getCount();
    // A shape without points or with symmetry off stands for itself alone. With a count of 4, two
    // symmetric shapes and one plain one make 4 + 4 + 1 = 9.
    const auto wanted = [count](const SplineShape& s) { return !s.points.empty() && s.symmetry ? count : 1; };
    size_t current = 0;
    size_t expected = 0;
    uint64_t sourceUID = 0;
    if (all) {
        current = shapes.size();
        // A sourceUID of all ones marks an ordinary shape; copies carry their original's uid
        // there.
        for (const SplineShape& s : shapes)
            if (s.sourceUID == ~uint64_t(0))
                expected += size_t(wanted(s));
    } else {
        current = findInstancesOfShape(shape).size();
        // Taken before the deletion below, which closes gaps in the list and can shift this
        // shape's index.
        sourceUID = shapes[size_t(shape)].uid;
        expected = size_t(wanted(shapes[size_t(shape)]));
    }
    if (expected == current)
        return false;
    deleteSymmetryInstances(all ? -1 : shape);
    if (count <= 1)
        return true;
    std::vector<int32_t> sources;
    if (all) {
        shapes.reserve(expected);
        // With the copies gone, the indices left are those of ordinary shapes. New copies go at
        // the end, so the collected indices stay right during the loop.
        for (int32_t i = 0; i < getShapeCount(); ++i)
            sources.push_back(i);
    } else if (const int32_t at = findShapeFromUID(sourceUID); at >= 0) {
        sources.push_back(at);
    }
    for (int32_t s : sources) {
        if (shapes[size_t(s)].points.empty() || !shapes[size_t(s)].symmetry)
            continue;
        for (int32_t k = 1; k < count; ++k) {
            SplineShape copy = shapes[size_t(s)];
            // Copies stay out of the hierarchy: they have no kids and only their original is
            // placed in the tree.
            copy.kidsByID.clear();
            copy.children.clear();
            copy.instanceIndex = uint32_t(k);
            copy.sourceUID = shapes[size_t(s)].uid;
            // Copy uids follow the original's: uid 100 with a count of 4 gives 101, 102 and 103.
            copy.uid = shapes[size_t(s)].uid + uint64_t(k);
            copy.parentCache = -1;
            shapes.push_back(std::move(copy));
        }
        // Until this call the copies still lie on top of the original, as their points were taken
        // over unmoved.
        syncShapeFromInstance(s);
    }
    shapesChanged();
    return true;
}

void SplineBase::deleteSymmetryInstances(int32_t shape)
{
    const uint64_t source = shape == -1 ? 0 : getShapeUID(shape);
    if (shape != -1 && !shapeExists(shape))
        return;
    // The remaining shapes keep their order but move up, so a caller has to find its shape again
    // by uid.
    std::erase_if(shapes, [&](const SplineShape& s) {
        return s.sourceUID != ~uint64_t(0) && (shape == -1 || s.sourceUID == source);
    });
}

// Carries a shape's content to the rest of its family. An original writes to its copies; a copy
// writes to its original, which then writes to the copies in turn.
bool SplineBase::syncShapeFromInstance(int32_t shape)
{
    if (!shapeExists(shape))
        return false;
    const uint32_t index = shapes[size_t(shape)].instanceIndex;
    // A copy whose number lies beyond the current count has no transform to be read back through.
    if (int64_t(index) >= int64_t(symmetrySettings.getCount()))
        return false;
    const int32_t source = getShapeOriginal(shape);
    if (source < 0)
        return false;
    std::vector<int32_t> targets;
    if (index == 0) {
        for (int32_t i = 0; i < getShapeCount(); ++i)
            if (i != shape && shapes[size_t(i)].sourceUID == shapes[size_t(shape)].uid)
                targets.push_back(i);
    } else {
        targets.push_back(source);
    }
    // Undoes the shape's own placement first; the target's transform is then applied on top. For
    // an original this is the identity, so its points go through the target's transform alone.
    matrix fromShape = symmetrySettings.getPreTransform(int32_t(index));
    fromShape.invertAffine();
    for (int32_t t : targets) {
        const matrix toTarget = symmetrySettings.getPreTransform(int32_t(shapes[size_t(t)].instanceIndex));
        const matrix x = toTarget.mul44(fromShape);
        SplineShape& target = shapes[size_t(t)];
        // Read before the content is taken over, which may overwrite it.
        const bool keptFlipU = target.flipU;
        takeShapeKeepingIdentity(target, shapes[size_t(shape)]);
        // A mirror runs the texture the other way.
        const bool mirrored = index == 0 && symmetrySettings.type == SplineSymmetry::Mirror && target.instanceIndex == 1;
        target.flipU = mirrored ? !shapes[size_t(shape)].flipU : keptFlipU;
        target.instanceTransform = toTarget;
        target.renderable = true;
        for (SplinePoint& p : target.points) {
            p.position = x * p.position;
            p.outHandle = x * p.outHandle;
            p.inHandle = x * p.inHandle;
        }
        checkShapeCorners(t, -1);
    }
    // Goes one level deep, since the original has index 0. The edited copy is among the targets
    // and is written again from the original.
    if (index != 0)
        syncShapeFromInstance(source);
    return true;
}

bool SplineBase::pointIsSnappedToSymmetryAxis(SplineIndex index) const
{
    if (!symmetrySettings.enabled || symmetrySettings.type != SplineSymmetry::Mirror)
        return false;
    if (!shapeExists(index.shape) || index.point < 0 || index.point >= shapes[size_t(index.shape)].size())
        return false;
    if (!getShapeSymmetryEnabled(getShapeOriginal(index.shape)))
        return false;
    const SplineShape& shape = shapes[size_t(index.shape)];
    // An open outline can join its mirror only at its two ends, so a middle point on the plane
    // does not count.
    const bool open = !shapeIsClosed(index.shape) && renderMode != SplineRenderMode::Solid;
    if (open && index.point != 0 && index.point != shape.size() - 1)
        return false;
    const vec4 p = shape.points[size_t(index.point)].position;
    const vec4& o = symmetrySettings.origin;
    const vec3& v = symmetrySettings.axis;
    // The offset from the origin projected on the axis, which is the distance to the plane when
    // the axis has unit length. With axis (1, 0, 0) and origin x = 0, a point at x = 0.000005
    // counts as on the plane.
    return std::fabs((p.x - o.x) * v.x + (p.y - o.y) * v.y + (p.z - o.z) * v.z) < 1e-5f;
}

// Tells whether the shape and its mirror close into one loop. For a closed outline, a and b name
// the ends of the edge lying on the plane. They can be written even when the answer is false, so
// read them only after true.
bool SplineBase::shapeIsSymLooped(int32_t shape, int32_t& a, int32_t& b) const
{
    if (!shapeExists(shape) || !symmetrySettings.enabled || symmetrySettings.type != SplineSymmetry::Mirror ||
        renderMode == SplineRenderMode::Brush)
        return false;
    const int32_t source = getShapeOriginal(shape);
    if (source < 0)
        return false;
    const int32_t n = shapes[size_t(source)].size();
    if (n < 2)
        return false;
    if (!shapeIsClosed(source) && renderMode != SplineRenderMode::Solid) {
        a = 0;
        b = 1;
        return pointIsSnappedToSymmetryAxis({source, 0}) && pointIsSnappedToSymmetryAxis({source, n - 1});
    }
    std::vector<int32_t> onAxis;
    // Runs one step past the last point to catch the edge from the last point back to the first.
    // With four points, of which 3 and 0 are on the plane, the list is 0, 3, 4; the pair 3, 4
    // gives a = 3 and b = 0.
    for (int32_t i = 0; i <= n; ++i)
        if (pointIsSnappedToSymmetryAxis({source, i % n}))
            onAxis.push_back(i);
    int32_t pairs = 0;
    for (size_t k = 1; k < onAxis.size(); ++k)
        if (onAxis[k] - onAxis[k - 1] == 1) {
            ++pairs;
            a = onAxis[k - 1];
            b = (onAxis[k - 1] + 1) % n;
        }
    // With two or more edges on the plane there is no single place to open the outline, so this
    // counts as not joined.
    return pairs == 1;
}

bool SplineBase::shapeIsSnappedToSymmetryAxis(int32_t shape) const
{
    if (!symmetrySettings.enabled || renderMode == SplineRenderMode::Brush || !shapeExists(shape) ||
        shapes[size_t(shape)].size() < 2)
        return false;
    // A closed outline needs a whole edge on the plane, while for an open one a single end is
    // enough.
    if (shapeIsClosed(shape) || renderMode == SplineRenderMode::Solid)
        return shapeIsSymLooped(shape);
    return pointIsSnappedToSymmetryAxis({shape, 0}) ||
           pointIsSnappedToSymmetryAxis({shape, shapes[size_t(shape)].size() - 1});
}

SplineShape SplineBase::getMergedOutline(int32_t shape) const
{
    if (!shapeExists(shape) || shapeIsInstance(shape))
        return SplineShape();
    const std::vector<int32_t> family = findInstancesOfShape(shape);
    // Without a copy there is nothing to join, so the shape is returned as it stands.
    if (family.size() < 2)
        return shapes[size_t(shape)];
    SplineShape a = shapes[size_t(shape)];
    const SplineShape& b = shapes[size_t(family[1])];
    const int32_t n = a.size();
    int32_t f = 0, g = 0;
    const bool closed = shapeIsClosed(shape) || renderMode == SplineRenderMode::Solid;
    if (closed) {
        if (!shapeIsSymLooped(shape, f, g) || b.size() != n)
            return a;
        // The mirror's points between the two ends of the axis edge, walked backwards
        // (the mirror runs the other way), go in between them; the edge itself drops.
        int32_t insertAt = f + 1;
        // Follows point g through the insertions, which push it back when it lies behind them.
        int32_t gAt = g;
        // The first step lands on f itself, the last on the point after it. For n = 4, f = 1 and g
        // = 2 the mirror is visited as 1, 0, 3, 2, and the points become a0 a1 b0 b3 a2 a3.
        for (int32_t m = n; m >= 1; --m) {
            const int32_t k = (f + m) % n;
            if (k == f) {
                // The points on the plane exist in both halves, so the mirror's are not inserted
                // and only lend the handle facing their side.
                a.points[size_t(f)].outHandle = b.points[size_t(k)].inHandle;
            } else if (k == g) {
                a.points[size_t(gAt)].inHandle = b.points[size_t(k)].outHandle;
            } else {
                a.points.insert(a.points.begin() + insertAt, withHandlesExchanged(b.points[size_t(k)]));
                if (gAt >= insertAt)
                    ++gAt;
                ++insertAt;
            }
        }
        // Makes the outline begin at f, whose index has not moved because the insertions all came
        // after it. The example above ends as a1 b0 b3 a2 a3 a0.
        std::rotate(a.points.begin(), a.points.begin() + f, a.points.end());
    } else {
        const bool first = pointIsSnappedToSymmetryAxis({shape, 0});
        const bool last = pointIsSnappedToSymmetryAxis({shape, n - 1});
        if (!first && !last)
            return SplineShape();
        int32_t front = 0;
        for (int32_t j = b.size() - 1; j >= 0; --j) {
            const SplinePoint& p = b.points[size_t(j)];
            if (j == b.size() - 1 && last) {
                a.points.back().outHandle = p.inHandle;
            } else if (j == 0 && first) {
                a.points.front().inHandle = p.outHandle;
            } else if (last) {
                // Walking the mirror from its end continues the outline beyond the shared last
                // point. Three points with the last on the plane become a0 a1 a2 b1 b0.
                a.points.push_back(withHandlesExchanged(p));
            } else {
                a.points.insert(a.points.begin() + front, withHandlesExchanged(p));
                ++front;
            }
        }
    }
    // An open shape with both ends on the plane becomes a loop once joined.
    a.looped = shapeIsLooped(shape) || shapeIsSymLooped(shape);
    return a;
}

// Turns symmetry into plain geometry. Copies standing apart from the plane become shapes of their
// own; a shape joined with its mirror takes over the joined outline's points, and its copies are
// removed.
void SplineBase::bakeShapeSymmetry(int32_t shape)
{
    const int32_t source = getShapeOriginal(shape);
    if (source < 0)
        return;
    const uint64_t sourceUID = shapes[size_t(source)].uid;
    if (!shapeIsSnappedToSymmetryAxis(source) && !shapeIsSymLooped(source)) {
        // Finds the last ordinary shape. The released copies are placed right behind it one by
        // one, so ordinary shapes stay ahead of the remaining copies.
        int32_t last = -1;
        for (int32_t i = 0; i < getShapeCount(); ++i)
            if (!shapeIsInstance(i))
                last = i;
        const int32_t parent = getShapeParent(source);
        shapes[size_t(source)].symmetry = false;
        // Held as uids because each renumbering below moves shapes to other indices. The parent is
        // looked up again by uid for the same reason.
        std::vector<uint64_t> instances;
        for (const SplineShape& s : shapes)
            if (s.sourceUID == sourceUID)
                instances.push_back(s.uid);
        const uint64_t parentUID = parent >= 0 ? shapes[size_t(parent)].uid : 0;
        for (uint64_t uid : instances) {
            const int32_t j = findShapeFromUID(uid);
            if (j < 0)
                continue;
            SplineShape& s = shapes[size_t(j)];
            // These fields are what make a shape a copy; the uid derived from the original is
            // dropped as well before registering.
            s.sourceUID = ~uint64_t(0);
            s.instanceIndex = 0;
            s.symmetry = false;
            s.uid = 0;
            generateOrRegisterUID(s.uid);
            renumberShape(j, last + 1);
            last += 1;
            addShapeChild(parent >= 0 ? findShapeFromUID(parentUID) : -1, last, 999999);
        }
        shapesChanged();
        return;
    }
    // Taken by value while the symmetry is still on, before the points it is drawn from are
    // replaced.
    const SplineShape outline = getShapeAsRendered(source, false);
    const int32_t at = findShapeFromUID(sourceUID);
    if (at < 0)
        return;
    shapes[size_t(at)].points = outline.points;
    shapes[size_t(at)].symmetry = false;
    // With the flag off the shape is expected just once, so the count differs from the list and
    // its copies are deleted. A lone mirrored shape has 2 present against 1 expected.
    populateSymmetryInstances(-1);
}

// Maps a point of a shape or one of its copies to its place in the joined outline, reported under
// the original's index.
SplineIndex SplineBase::toVirtualIndex(SplineIndex index) const
{
    if (!shapeExists(index.shape) || index.point < 0 || index.point >= shapes[size_t(index.shape)].size())
        return {-1, -1};
    if (!symmetrySettings.enabled || !shapes[size_t(index.shape)].symmetry)
        return index;
    const vec4 p = shapes[size_t(index.shape)].points[size_t(index.point)].position;
    const int32_t source = getShapeOriginal(index.shape);
    const SplineShape merged = getVirtualShape(source, false);
    // Points are matched by exact position, so the first of several coinciding points wins, and a
    // point not found in the outline gives {-1, -1}.
    for (int32_t k = 0; k < merged.size(); ++k)
        if (merged.points[size_t(k)].position == p)
            return {source, k};
    return {-1, -1};
}

void SplineBase::setShapeSymmetryEnabled(int32_t shape, bool enabled)
{
    if (!shapeCanHaveSymmetry(shape) || shapes[size_t(shape)].symmetry == enabled)
        return;
    // The flag has to change first, because the rebuild reads it to work out how many copies the
    // shape needs.
    shapes[size_t(shape)].symmetry = enabled;
    populateSymmetryInstances(shape);
}

}  // namespace qorv
