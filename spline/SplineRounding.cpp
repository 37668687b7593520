// Corner rounding: the rounded copy of a shape, its cache, radius limits and repairs.

#include "geometry/GeomUtil.h"
#include "rux/src/RenderDevice.h"
#include "spline/SplineBase.h"
#include "spline/SplineMath.h"

#include <algorithm>
#include <cmath>

namespace qorv {

namespace {

vec4 splineRoundingUnit3(const vec4& v)
{
    float len = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    if (len == 0.0f)
        len = 1.0f;
    return vec4(v.x / len, v.y / len, v.z / len, 0.0f);
}

float splineRoundingLongestChord(const SplineShape& shape, bool looped)
{
    const int32_t n = shape.size();
    const int32_t segments = n - 1 + (looped ? 1 : 0);
    float longest = 0.0f;
    for (int32_t s = 0; s < segments; ++s) {
        const vec4 d = shape.getLoopedPoint(s + 1).position - shape.points[size_t(s)].position;
        longest = std::max(longest, std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z));
    }
    return longest;
}

} // namespace

// Walks a growing copy and turns each corner with a positive radius into two points: the corner
// moves back to the start of its arc, and a new point takes the arc's end. With failedIndex set,
// the first corner that cannot be rounded ends the work with an empty shape and its stored index;
// with null it stays sharp and the walk goes on. Neighbours wrap round even on an open shape, so
// end points are rounded too unless their radius was cleared beforehand.
SplineShape SplineBase::getModifiedShape(const SplineShape& shape, int32_t onlyIndex, int32_t* failedIndex) const
{
    SplineShape r = shape;
    int32_t stored = 0;
    bool lastInserted = false;
    for (int32_t i = 0; i < r.size(); ++i) {
        const int32_t n = r.size();
        const int32_t prevIndex = (i + n - 1) % n, nextIndex = (i + 1) % n;
        SplinePoint& cur = r.points[size_t(i)];
        // Right after an insertion the loop lands on the new point, which keeps its default source
        // index. A square rounded at every corner reads 0, -1, 1, -1, 2, -1, 3, -1.
        if (!lastInserted)
            cur.sourceIndex = stored;
        lastInserted = false;
        if (n >= 2 && cur.radius > 0.0f && (onlyIndex == -1 || i == onlyIndex)) {
            SplinePoint& prev = r.points[size_t(prevIndex)];
            SplinePoint& next = r.points[size_t(nextIndex)];
            vec4 a[4], b[4], arc[4];
            SplineMath::controlPoints(prev, cur, a);
            SplineMath::controlPoints(cur, next, b);
            // A corner sees its neighbours as earlier steps left them, so radii compete in index
            // order: on a unit side, a first cut of 0.7 leaves 0.3 for the next corner.
            if (GeomUtil::generateRoundedCorner(a, b, arc, cur.radius)) {
                // prev, cur and next refer into the point array, so all writes through them come
                // before the insert, which may move it. Handles are offsets from their own point.
                SplinePoint inserted;
                inserted.position = b[0];
                inserted.inHandle = arc[2] - b[0];
                inserted.outHandle = b[1] - b[0];
                inserted.normal = cur.normal;
                prev.outHandle = a[1] - prev.position;
                next.inHandle = b[2] - next.position;
                cur.position = a[3];
                cur.inHandle = a[2] - a[3];
                cur.outHandle = arc[1] - a[3];
                cur.radius = 0.0f;
                r.points.insert(r.points.begin() + (i + 1), inserted);
                lastInserted = true;
                // Offsets one of the two increments that follow, so the corner and its inserted
                // point together use up one stored index.
                --stored;
            } else if (failedIndex) {
                *failedIndex = cur.sourceIndex;
                return SplineShape();
            }
        }
        ++stored;
    }
    if (failedIndex)
        *failedIndex = -1;
    return r;
}

SplineShape SplineBase::getModifiedShape(int32_t shape) const
{
    if (!shapeExists(shape))
        return SplineShape();
    SplineShape gated = shapes[size_t(shape)];
    // The limit is 0.625 of the width, divided by the scale: width 0.2 at scale 1 gives 0.125, so
    // a radius of 0.1 is dropped, while width 0.1 gives 0.0625 and keeps it.
    const float threshold = width * 0.5f * 1.25f / getShapeScale(shape);
    bool rounds = false;
    for (int32_t i = 0; i < gated.size(); ++i) {
        float& radius = gated.points[size_t(i)].radius;
        if (!pointCanBeRounded({shape, i}) || radius <= threshold)
            radius = 0.0f;
        rounds = rounds || radius > 0.0f;
    }
    // Nothing to round (the common case, asked for every shape by every query): the copy
    // is the shape with each point its own source, as the rounding pass leaves it, and
    // needs no hash for the cache.
    if (!rounds) {
        for (int32_t i = 0; i < gated.size(); ++i)
            gated.points[size_t(i)].sourceIndex = i;
        return gated;
    }
    // The key comes from the gated copy, so width and scale need no place in it: they affect the
    // result only through the radii they cleared.
    const uint64_t key = gated.getHash();
    auto cached = modifiedShapeCache.find(key);
    if (cached != modifiedShapeCache.end())
        return cached->second;
    SplineShape rounded = getModifiedShape(gated, -1, nullptr);
    if (!rounded.points.empty())
        modifiedShapeCache[key] = rounded;
    return rounded;
}

// Repairs a shape in place: clears failing corners one after another, then raises those again as
// far as they fit. Corners that did not fail keep their radius.
void SplineBase::checkShapeCorners(int32_t shape, int32_t /*point*/)
{
    if (!shapeExists(shape) || shapes[size_t(shape)].size() < 2)
        return;
    SplineShape& s = shapes[size_t(shape)];
    const float minR = width * 0.5f * 1.25f / getShapeScale(shape);
    struct Recorded {
        int32_t point;
        float target;
    };
    std::vector<Recorded> recorded;
    int32_t failed = -1;
    // Each failure zeroes a radius, so this ends after at most one pass per point.
    for (int32_t guard = 0; guard <= s.size(); ++guard) {
        getModifiedShape(s, -1, &failed);
        if (failed < 0 || failed >= s.size() || s.points[size_t(failed)].radius == 0.0f)
            break;
        recorded.push_back({failed, s.points[size_t(failed)].radius});
        s.points[size_t(failed)].radius = 0.0f;
    }
    if (recorded.empty())
        return;
    // Each round moves the recorded radii a third of the way to their targets. From 0 with target
    // 0.7 it tries 0.233, then 0.389; should that fail, 0.389 becomes the target, the radius
    // returns to 0.233 and the next try is 0.285.
    for (int iteration = 0; iteration < 11; ++iteration) {
        const SplineShape kept = s;
        for (const Recorded& r : recorded) {
            float& radius = s.points[size_t(r.point)].radius;
            radius = std::max(minR, radius + (r.target - radius) * 0.3333f);
        }
        getModifiedShape(s, -1, &failed);
        if (failed != -1) {
            // The failing values must be read before the kept copy overwrites them.
            for (Recorded& r : recorded)
                r.target = s.points[size_t(r.point)].radius;
            s = kept;
        }
    }
}

// Sets the radius first and takes it back if the outline as drawn cannot be rounded. Any failing
// corner counts, not just this one, and a mirrored shape is tried as its joined outline.
void SplineBase::UISetPointRadius(SplineIndex index, float radius)
{
    if (!indexExists({index.point, index.shape, 0, 0.0f, SplinePointElement::Point}))
        return;
    float& stored = getPoint(index).radius;
    const float old = stored;
    stored = radius;
    if (radius == 0.0f) {
        syncShapeFromInstance(index.shape);
        return;
    }
    const SplineShape rendered = getShapeAsRendered(index.shape, false);
    syncShapeFromInstance(index.shape);
    int32_t failed = -1;
    getModifiedShape(rendered, -1, &failed);
    if (failed != -1) {
        getPoint(index).radius = old;
        syncShapeFromInstance(index.shape);
    }
}

// Searches by trial for the largest radius that rounds without failure. For a single corner the
// others keep their stored radii, so the answer depends on them; point -1 gives all roundable
// corners the same radius. Returns 0 if no trial succeeds.
float SplineBase::getMaxCornerRadius(SplineIndex index) const
{
    if (!shapeExists(index.shape))
        return 0.0f;
    const bool wholeShape = index.point == -1;
    if (!wholeShape && !pointCanBeRounded(index))
        return 0.0f;
    SplineShape v = shapes[size_t(index.shape)];
    const float longest = splineRoundingLongestChord(v, shapeIsLooped(index.shape));
    if (wholeShape)
        for (SplinePoint& p : v.points)
            p.radius = 0.0f;
    // The step shrinks by 0.75, not by half, so later steps can make up for an early wrong turn.
    // All 16 add up to about 0.99 of the longest chord, enough to get from the start almost down
    // to 0.
    float best = 0.0f, r = longest, step = longest / 4.0f;
    for (int trial = 0; trial < 16; ++trial) {
        for (int32_t i = 0; i < v.size(); ++i) {
            if (!pointCanBeRounded({index.shape, i}))
                v.points[size_t(i)].radius = 0.0f;
            else if (wholeShape || i == index.point)
                v.points[size_t(i)].radius = r;
        }
        int32_t failed = -1;
        getModifiedShape(v, -1, &failed);
        if (failed != -1) {
            r -= step;
        } else {
            best = std::max(best, r);
            r += step;
        }
        step *= 0.75f;
    }
    return best;
}

// index.point counts points of the rounded copy, not of the stored shape, and an inserted point
// gives -1. Only the chosen corner is rounded into the stored shape, so the others keep their
// radii. The result is the index after the corner, where its arc's end point goes.
int32_t SplineBase::bakeRoundedCorner(SplineIndex index)
{
    if (!shapeExists(index.shape))
        return -1;
    const SplineShape rounded = getModifiedShape(index.shape);
    if (index.point < 0 || index.point >= rounded.size())
        return -1;
    const int32_t a = rounded.points[size_t(index.point)].sourceIndex;
    if (a < 0)
        return -1;
    SplineShape baked = getModifiedShape(shapes[size_t(index.shape)], a, nullptr);
    for (SplinePoint& p : baked.points)
        p.sourceIndex = -1;
    shapes[size_t(index.shape)] = std::move(baked);
    return a + 1;
}

// Adds up the signed turning along a looped outline, seen against the points' normals; a positive
// sum is right-handed. When the shape is missing, open or has fewer than two points, turning is
// left untouched.
bool SplineBase::shapeIsRightHanded(int32_t shape, float* turning) const
{
    if (!shapeExists(shape) || shapes[size_t(shape)].size() < 2 || !shapeIsLooped(shape))
        return false;
    const SplineShape& s = shapes[size_t(shape)];
    const int32_t n = s.size();
    vec4 p0, p1;
    int primed = 0;
    float total = 0.0f;
    auto sample = [&](int32_t segment, int j, bool prime) {
        const SplinePoint& a = s.getLoopedPoint(segment);
        const SplinePoint& b = s.getLoopedPoint(segment + 1);
        const float t = float(j) / 100.0f;
        const vec4 p2 = SplineMath::bezier(t, a, b);
        if (!prime && primed >= 2) {
            const vec4 u = splineRoundingUnit3(p1 - p0), w = splineRoundingUnit3(p2 - p1);
            const vec4 normal = a.normal * (1.0f - t) + b.normal * t;
            const vec3 c = cross(vec3(u.x, u.y, u.z), vec3(w.x, w.y, w.z));
            const float side = normal.x * c.x + normal.y * c.y + normal.z * c.z;
            const float d = u.x * w.x + u.y * w.y + u.z * w.z;
            // Float error can push the dot product of two unit vectors outside -1 to 1, where acos
            // gives NaN and would spoil the whole sum.
            const float angle = d < -1.0f ? std::acos(-1.0f) : std::acos(std::min(d, 1.0f));
            if (side > 0.0f)
                total += angle;
            else if (side < 0.0f)
                total -= angle;
        }
        p0 = p1;
        p1 = p2;
        ++primed;
    };
    // This first pass over segment 0 just fills p0 and p1. The segment is walked again at the end,
    // so the turn at point 0, coming from the last segment, is counted too.
    for (int j = 0; j < 100; ++j)
        sample(0, j, true);
    for (int32_t segment = 1; segment < n; ++segment)
        for (int j = 0; j < 100; ++j)
            sample(segment, j, false);
    for (int j = 0; j <= 100; ++j)
        sample(0, j, false);
    if (turning)
        *turning = total;
    return total > 0.0f;
}

bool SplineBase::convertSubPoint(const SplineSubPoint& in, SplineSubPoint& out) const
{
    if (in.kind < 2)
        return false;
    const SplineShape r = getModifiedShape(in.shape);
    if (in.point < 0 || in.point >= r.size())
        return false;
    auto source = [&](int32_t k) { return r.getLoopedPoint(k).sourceIndex; };
    if (source(in.point + 1) == -1)
        return false; // on an arc
    // Neither end is trimmed, so the parameter means the same on both shapes. Only out.point is
    // written; out.t and out.shape keep the caller's values.
    if (source(in.point) != -1 && source(in.point + 2) != -1) {
        out.point = source(in.point);
        return true;
    }
    // A segment trimmed by rounding: find the same place on the stored segment.
    int32_t stored = source(in.point);
    // An inserted start point belongs to the corner just before it: on a fully rounded square,
    // segment 1 maps to stored point 0.
    if (stored == -1)
        stored = source(in.point - 1);
    if (stored == -1 || !shapeExists(in.shape))
        return false;
    const SplineShape& shape = shapes[size_t(in.shape)];
    if (stored >= shape.size())
        return false;
    const SplinePoint& a = r.points[size_t(in.point)];
    const SplinePoint& b = r.getLoopedPoint(in.point + 1);
    const vec4 place = SplineMath::bezier(in.t, a, b);
    vec4 c[4];
    SplineMath::controlPoints(shape.points[size_t(stored)], shape.getLoopedPoint(stored + 1), c);
    float t = -1.0f;
    const float distance = GeomUtil::pointBezierDistance(place, c, t);
    const vec4 chord = b.position - a.position;
    const float chordLength = std::sqrt(chord.x * chord.x + chord.y * chord.y + chord.z * chord.z);
    // Written as negations so that NaN is refused too. The place found must lie within 1% of the
    // trimmed segment's chord length.
    if (!(t >= 0.0f && t <= 1.0f) || !(distance < 0.01f * chordLength))
        return false;
    out.point = stored;
    out.t = t;
    out.shape = in.shape;
    return true;
}

int32_t SplineBase::getLinesInShape(const SplineShape& shape) const
{
    if (shape.size() < 2)
        return 0;
    return shape.size() - 1 + ((shape.looped || renderMode == SplineRenderMode::Solid) ? 1 : 0);
}

SplineShape SplineBase::getShapeAsRendered(int32_t shape, bool withRounding) const
{
    if (!shapeExists(shape))
        return SplineShape();
    // A shape on the mirror plane is drawn joined with its mirror (an instance: nothing).
    if (shapeIsSnappedToSymmetryAxis(shape) &&
        ((!shapeIsClosed(shape) && renderMode != SplineRenderMode::Solid) || shapeIsSymLooped(shape))) {
        // The joined outline is not a stored shape, so it is rounded directly, without the width
        // threshold or the cache.
        const SplineShape merged = getMergedOutline(shape);
        return withRounding ? getModifiedShape(merged, -1, nullptr) : merged;
    }
    return withRounding ? getModifiedShape(shape) : shapes[size_t(shape)];
}

// Each segment gets 128 samples from t = 0 and leaves t = 1 to the next one's first sample; the
// last segment adds it as a 129th. A looped triangle gives 3 * 128 + 1 = 385 points.
std::vector<vec4> SplineBase::getShapeRepresentation(int32_t shape, SplineSpace /*space*/, bool asRendered) const
{
    std::vector<vec4> out;
    if (!shapeExists(shape) || shapes[size_t(shape)].size() < 2)
        return out;
    const SplineShape source = asRendered ? getShapeAsRendered(shape, true) : shapes[size_t(shape)];
    const int32_t n = source.size();
    if (n < 2)
        return out;
    const int32_t looped = shapeIsLooped(shape) ? 1 : 0;
    out.reserve(size_t((n - 1 + looped) * 128 + 1));
    const int32_t last = n - 2 + looped;
    for (int32_t i = 0; i <= last; ++i) {
        const SplinePoint& a = source.points[size_t(i)];
        const SplinePoint& b = source.getLoopedPoint(i + 1);
        const int samples = i == last ? 129 : 128;
        for (int j = 0; j < samples; ++j)
            out.push_back(SplineMath::bezier(float(j) / 128.0f, a, b));
    }
    return out;
}

// Packs the drawn outlines as cubic curves of eight floats, x and y of four absolute control
// points. Shape -1 takes every shape, filled or not; a single one must be filled and have at least
// two lines. The result points to the shared pointBuffer, which a later call may overwrite.
rux::Buffer* SplineBase::getBufferForShapePoints(int32_t shape) const
{
    if (shape < -1 || shape >= getShapeCount())
        return nullptr;
    std::vector<float> words;
    const auto addShape = [&](int32_t i) {
        const SplineShape outline = getShapeAsRendered(i, true);
        const int32_t lines = getLinesInShape(outline);
        for (int32_t k = 0; k < lines; ++k) {
            const SplinePoint& a = outline.points[size_t(k)];
            const SplinePoint& b = outline.getLoopedPoint(k + 1);
            const vec4 corners[4] = {a.position, a.position + a.outHandle, b.position + b.inHandle, b.position};
            for (const vec4& c : corners)
                words.insert(words.end(), {c.x, c.y});
        }
        return lines;
    };
    if (shape >= 0) {
        if (!shapeIsFilled(shape) || getLinesInShape(getShapeAsRendered(shape, true)) < 2)
            return nullptr;
        addShape(shape);
    } else {
        for (int32_t i = 0; i < getShapeCount(); ++i)
            addShape(i);
    }
    if (words.empty() || !RenderDevice::isBooted())
        return nullptr;
    const uint64_t bytes = words.size() * sizeof(float);
    // A buffer that is large enough is reused, so its size does not tell how many curves it holds.
    if (pointBuffer.valid(false) && pointBuffer.getDesc().size >= bytes)
        return pointBuffer.bufferData(words.data(), bytes) ? &pointBuffer : nullptr;
    uploadSplineRecords(pointBuffer, words.data(), bytes, 8, "Spline Shape Points");
    return pointBuffer.valid(false) ? &pointBuffer : nullptr;
}

} // namespace qorv
