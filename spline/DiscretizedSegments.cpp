// The GPU records of a shape: one segment record per pair of consecutive path points
// (tangents, clip lines at corners nobody mitred, arc lengths, mitre locks), and for
// layers that draw sprite sheets along their strokes the tile codes of each shape.

#include "core/Blob.h"
#include "core/Hash.h"
#include "geometry/Vec4Math.h"
#include "spline/DiscretizedSpline.h"
#include "spline/SplineBase.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qorv {

using geom::dot3;
using geom::length3;
using geom::normalize3;

namespace {

// Stands in for both end positions of a record whose first point has a nonzero extension. The
// record stays in the list, so indices and arc lengths do not shift.
constexpr float kSegmentHidden = 9999999.0f;

vec3 segmentVec3(const vec4& v) { return vec3(v.x, v.y, v.z); }

// A zero vector comes back unchanged, which avoids dividing by zero; callers may therefore receive
// a direction of length zero.
vec3 segmentUnit(const vec3& v)
{
    const float l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return l != 0.0f ? vec3(v.x / l, v.y / l, v.z / l) : v;
}

// The weight w belongs to a, so w = 1 gives a and w = 0 gives b. The result is not normalized.
vec3 segmentMix(const vec3& a, const vec3& b, float w)
{
    return vec3(a.x * w + b.x * (1.0f - w), a.y * w + b.y * (1.0f - w), a.z * w + b.z * (1.0f - w));
}

// Folds the join types of a segment's two ends into one code that fits the low four bits of the
// record flags. Equal ends keep their own type. Otherwise the tests run in order, so 6 wins over
// 9: (6, 9) gives 7, (9, 6) gives 8, (9, 2) gives 9 and (1, 3) gives 0.
uint32_t segmentTypeOf(int32_t a, int32_t b)
{
    if (a == b)
        return uint32_t(a) & 0xFu;
    if (a == 6)
        return 7;
    if (b == 6)
        return 8;
    if (a == 9 || b == 9)
        return 9;
    return 0;
}

bool segmentIsMitreType(uint32_t type) { return type >= 1 && type <= 4; }

// A distance along the stroke (key) and the pair of distances (a, b) handed to the records that
// match it. Side 1 serves records at or before the key, side -1 those at or after it, and side 0
// both; matchLock applies this with a small tolerance.
struct SegmentLockPoint {
    float key = 0.0f;
    float a = 0.0f;
    float b = 0.0f;
    int side = 0;
};

// A hidden record has equal start and end, so its direction is the zero vector although its length
// field is still positive.
vec3 segmentDirection(const SplineSDFSegment& s)
{
    return segmentUnit(vec3(s.end.x - s.start.x, s.end.y - s.start.y, s.end.z - s.start.z));
}

// The sequence of the tile codes: a 32-bit linear congruential generator.
struct TileCodeRandom {
    uint32_t state;
    uint32_t next() { return state = state * 214013u + 2531011u; }
    // Uses only the upper 16 bits of a state, so the result lies in [0, 1) and can never reach 1.
    static float fraction(uint32_t s) { return (1.0f + float(s >> 16) / 65536.0f) - 1.0f; }
    // Joins the upper halves of two successive states into one 32-bit number, for callers to
    // reduce with a modulo.
    static uint32_t pick(uint32_t s, uint32_t t) { return (s & 0xFFFF0000u) | (t >> 16); }
};

} // namespace

// Null means the shape has no entry; an entry with an empty vector is also possible, so callers
// test for both. The pointer refers to the stored vector, which buildFinalSegmentsForShape clears
// and refills.
const std::vector<SplineSDFSegment>* DiscretizedSpline::getFinalSegments(int32_t shapeIndex) const
{
    const auto it = finalSegments.find(shapeIndex);
    return it == finalSegments.end() ? nullptr : &it->second;
}

// Sums path points rather than point pairs: a path of five points adds 5, while it yields at most
// four records.
uint32_t DiscretizedSpline::getSegmentCountForShape(int32_t shapeIndex) const
{
    uint32_t count = 0;
    for (const DSpline::Path& path : paths)
        if (path.shapeIndex == shapeIndex)
            count += uint32_t(path.points.size());
    return count;
}

// Rebuilds the records of every shape first, then decides per tile whether its buffers must be
// refilled. The order matters: tiles copy from finalSegments, and the tile sequences need the path
// lengths that the record build sets.
void DiscretizedSpline::buildSegmentLookup(const BuildParams& params, const SplineBase* spline)
{
    if (params.brushMode) {
        tileData.clear();
        return;
    }
    const bool solid = spline && spline->renderMode == SplineRenderMode::Solid;
    if (solid) {
        bool anyFilled = false;
        for (int32_t s = 0; s < spline->getShapeCount() && !anyFilled; ++s)
            anyFilled = spline->shapeIsFilled(s);
        if (!anyFilled) {
            tileData.clear();
            return;
        }
    }
    // Paths may carry shape indices beyond the spline's own count, or there may be no spline at
    // all, so the range is widened to cover the highest index found in the paths.
    int32_t shapeCount = spline ? spline->getShapeCount() : 0;
    for (const DSpline::Path& path : paths)
        shapeCount = std::max(shapeCount, path.shapeIndex + 1);
    for (int32_t s = 0; s < shapeCount; ++s)
        buildFinalSegmentsForShape(s, spline);

    const bool tube = !spline || spline->renderMode == SplineRenderMode::Tube;
    // Without UDIM tiles the intersection test uses a default tile, while the mesh list is still
    // looked up under the real one. No spline, or skipTileCulling, counts as touching.
    auto touches = [&](int32_t shape, const UDIMTile& tile) {
        const UDIMTile uv = params.udimTiles ? tile : UDIMTile{};
        if (!params.tilePaintsShape(spline, shape, tile))
            return false;
        return params.skipTileCulling || !spline || spline->shapeIntersectsUDIM(shape, uv.u, uv.v);
    };
    std::vector<std::pair<UDIMTile, bool>> queued;
    for (const BuildParams::PaintTile& paintTile : params.tiles) {
        const UDIMTile& tile = paintTile.tile;
        bool partial = false;
        // A partial build splits the tile's records into untouched and active shapes. It needs
        // tube mode, no overlapping tubes, switch11 on and at least one active shape that touches
        // this tile; otherwise the tile is built in one piece.
        if (!params.activeShapes.empty() && !params.overlapTubes && drawOptions.switch11 && tube)
            for (int32_t shape : params.activeShapes)
                partial = partial || touches(shape, tile);
        TileData& data = tileData[tile];
        if (!partial) {
            data.split = 0;
            data.pipeCacheDirty = true;
            data.partialHash = 0;
        }
        // Covers what the untouched shapes depend on. Active shapes are left out below, so editing
        // one of them changes the full key but not this one, and pipeCacheDirty is not raised for
        // it.
        Hash partialKey;
        partialKey.mix(params.deformation.getHash()).mix(params.width).mix(params.tileWidth).mix(params.tileHeight);
        if (params.overlapTubes && spline)
            partialKey.mix(spline->getHierarchyHash());
        partialKey.mix(params.tileStrip.getHash()).mix(params.tileStripMode);
        if (partial && spline)
            for (int32_t s = 0; s < spline->getShapeCount(); ++s)
                if (!params.activeShapes.count(s) && touches(s, tile))
                    partialKey.mix(spline->getLocalHashForShape(s));
        if (partial && partialKey.get() != data.partialHash)
            data.pipeCacheDirty = true;
        data.partialHash = partialKey.get();

        // Covers the inputs of the tile's whole build. The partial flag is mixed in because it
        // changes the order of the records, so switching modes forces a rebuild even when nothing
        // else changed.
        Hash key(spline ? spline->getHash() : Hash::Basis);
        key.mix(params.deformation.getHash()).mix(paintTile.hash).mix(drawOptions.hash());
        for (int k = 0; k < 16; ++k)
            key.mix(params.maskTransform.m[k]);
        key.mix(params.maskMode).mix(partial).mix(params.overlapTubes).mix(params.tileStrip.getHash());
        key.mix(params.tileStripMode);
        if (const auto listed = params.tileMeshObjects.find(tile); listed != params.tileMeshObjects.end())
            for (uint64_t id : listed->second)
                key.mix(id);
        // An unchanged tile that was built before keeps its buffers, and since it is not queued,
        // its lookup is not marked stale either.
        if (key.get() == data.hash && data.built)
            continue;
        data.hash = key.get();
        buildSegmentTextureForTile(params, spline, tile, partial);
        queued.emplace_back(tile, partial);
    }
    // Runs even when every tile was skipped above, because the sequences belong to the shapes and
    // not to a tile.
    generateTileSequences(params);
    for (const auto& [tile, partial] : queued) {
        TileData& data = tileData[tile];
        // The size is read after the build, so it counts the shapes this tile took. Outside solid
        // mode 254 records still give true and 255 give false.
        data.alphaForLookup = solid ? !params.useLookup : data.segments.size() < 255;
        data.lookupStale = true;
    }
}

// Answers true unless a list exists for the tile and the shape's nonzero mesh id is missing from
// it. No spline, an index out of range, an id of 0 and a tile without a list all count as painted;
// an existing but empty list refuses every shape with a nonzero id.
bool DiscretizedSpline::BuildParams::tilePaintsShape(const SplineBase* spline, int32_t shape,
                                                     const UDIMTile& tile) const
{
    if (!spline || shape < 0 || shape >= spline->getShapeCount())
        return true;
    const uint64_t id = spline->getShape(shape).meshID;
    const auto listed = tileMeshObjects.find(tile);
    return id == 0 || listed == tileMeshObjects.end() ||
           std::find(listed->second.begin(), listed->second.end(), id) != listed->second.end();
}

// Makes the tile map match the given list: data of tiles still listed is moved over with its
// hashes, so those can still be skipped as unchanged. Tiles no longer listed lose their data and
// new ones start from defaults.
void DiscretizedSpline::checkTileData(const std::vector<UDIMTile>& tiles)
{
    std::map<UDIMTile, TileData> kept;
    for (const UDIMTile& tile : tiles) {
        auto found = tileData.find(tile);
        kept[tile] = found != tileData.end() ? std::move(found->second) : TileData();
    }
    tileData = std::move(kept);
}

// Gathers the records of the shapes this tile shows into one array, notes where each shape's run
// begins, and uploads both. It relies on finalSegments being up to date.
void DiscretizedSpline::buildSegmentTextureForTile(const BuildParams& params, const SplineBase* spline,
                                                   const UDIMTile& tile, bool partial)
{
    TileData& data = tileData[tile];
    const UDIMTile uv = params.udimTiles ? tile : UDIMTile{};
    const bool cull = !params.skipTileCulling && spline && spline->renderMode == SplineRenderMode::Tube;
    std::vector<int32_t> order;
    if (spline)
        order = spline->getShapeIndicesInDrawTraversalOrder();
    else
        for (const auto& [shape, records] : finalSegments)
            order.push_back(shape);
    auto taken = [&](int32_t shape) {
        const std::vector<SplineSDFSegment>* records = getFinalSegments(shape);
        if (!records || records->empty() || !params.tilePaintsShape(spline, shape, tile))
            return false;
        return !cull || spline->shapeIntersectsUDIM(shape, uv.u, uv.v);
    };

    data.segments.clear();
    data.ranges.clear();
    data.split = 0;
    const float inf = std::numeric_limits<float>::infinity();
    // The bounds start inverted so that the first path replaces them through min and max. They
    // stay inverted when no shape is taken.
    data.boundsMin = vec3(inf, inf, inf);
    data.boundsMax = vec3(-inf, -inf, -inf);
    auto take = [&](int32_t shape) {
        const std::vector<SplineSDFSegment>& records = finalSegments[shape];
        data.ranges[shape] = SegmentRange{int32_t(data.segments.size()), int32_t(records.size())};
        data.segments.insert(data.segments.end(), records.begin(), records.end());
        for (const DSpline::Path& path : paths) {
            if (path.shapeIndex != shape)
                continue;
            for (int k = 0; k < 3; ++k) {
                data.boundsMin[k] = std::min(data.boundsMin[k], path.boundsMin[k]);
                data.boundsMax[k] = std::max(data.boundsMax[k], path.boundsMax[k]);
            }
        }
    };
    // With a partial build the shapes being edited come last, so their records can be
    // drawn over a cached image of the others.
    for (int pass = 0; pass < (partial ? 2 : 1); ++pass) {
        for (int32_t shape : order) {
            if (!taken(shape))
                continue;
            const bool active = params.activeShapes.count(shape) != 0;
            // Pass 0 takes the inactive shapes and pass 1 the active ones. With 10 inactive and 4
            // active records, split becomes 10 and the active records fill 10 to 13. A full build
            // has a single pass and leaves split at 0.
            if (partial && active != (pass == 1))
                continue;
            take(shape);
        }
        if (partial && pass == 0)
            data.split = int32_t(data.segments.size());
    }
    uploadSplineRecords(data.segmentBuffer, data.segments.data(), data.segments.size() * sizeof(SplineSDFSegment),
                        sizeof(SplineSDFSegment), "Segment Data");
    std::vector<uint32_t> rangeWords;
    if (!data.segments.empty()) {
        int32_t shapeCount = spline ? spline->getShapeCount() : 0;
        for (const auto& [shape, range] : data.ranges)
            shapeCount = std::max(shapeCount, shape + 1);
        // Two words per shape, first record and count, indexed directly by shape. Shape 2 with 4
        // records from 10 on writes 10 and 4 into words 4 and 5. Shapes not taken keep a count of
        // 0.
        rangeWords.assign(size_t(std::max(shapeCount, 1)) * 2, 0u);
        for (const auto& [shape, range] : data.ranges)
            if (shape >= 0) {
                rangeWords[size_t(shape) * 2] = uint32_t(range.first);
                rangeWords[size_t(shape) * 2 + 1] = uint32_t(range.count);
            }
    }
    uploadSplineRecords(data.rangeBuffer, rangeWords.data(), rangeWords.size() * sizeof(uint32_t), sizeof(uint32_t),
                        "Shape Ranges");
    data.built = true;
}

void DiscretizedSpline::buildFinalSegmentsForShape(int32_t shapeIndex, const SplineBase* spline)
{
    std::vector<SplineSDFSegment>& records = finalSegments[shapeIndex];
    records.clear();
    size_t total = 0;
    for (DSpline::Path& path : paths) {
        if (path.shapeIndex != shapeIndex)
            continue;
        // Counted in point pairs ahead of the path within its shape: paths of 5 and 3 points start
        // at 0 and 4. Paths with a single point add nothing.
        path.firstSegment = int32_t(total);
        if (path.points.size() > 1)
            total += path.points.size() - 1;
    }
    if (total == 0)
        return;
    records.reserve(total);
    const bool onAxis = spline && spline->shapeIsSnappedToSymmetryAxis(shapeIndex);

    float D = 0.0f;
    std::vector<SegmentLockPoint> locks;
    for (DSpline::Path& path : paths) {
        if (path.shapeIndex != shapeIndex || path.points.empty())
            continue;
        std::vector<DSpline::Point>& pts = path.points;
        const size_t count = pts.size();
        path.resetBounds();
        if (count == 1)
            path.growBounds(pts[0].position);
        D = 0.0f;
        const float h = path.width * 0.5f;
        const uint32_t pathBits = (path.rightHanded ? 1u << 4 : 0u) | (path.looped ? 1u << 5 : 0u) |
                                  (path.uFlipped ? 1u << 8 : 0u) | (onAxis ? 1u << 9 : 0u);
        // The neighbours before the first and after the last point: across the closing
        // point of a closed path, the end itself on an open one (so its end tangents
        // follow its own ends, not the far end of the stroke).
        const bool closedPath = count > 2 && pts.back().position == pts.front().position;
        for (size_t i = 0; i + 1 < count; ++i) {
            // A and B are copies, so the corner moves, side flips and clip data below stay out of
            // the path. Only the distance of the following point is written back.
            DSpline::Point A = pts[i];
            DSpline::Point B = pts[i + 1];
            // On a closed path the last point repeats the first and must be skipped when wrapping.
            // With 5 points, segment 0 has point 3 before it, and segment 3 has point (3 + 2) % 4
            // = 1 after it.
            const size_t before = i > 0 ? i - 1 : closedPath ? count - 2 : 0;
            const size_t after = i + 2 < count ? i + 2 : closedPath ? (i + 2) % (count - 1) : count - 1;
            const DSpline::Point& P = pts[before];
            const DSpline::Point& N = pts[after];
            const vec4 unmovedA = A.position, unmovedB = B.position;
            float spanEnd = D + length3(B.position - A.position);
            pts[i + 1].distance = spanEnd;
            const bool cornerAtA = A.joinType == 5;
            const bool cornerAtB = B.joinType == 5;
            if (cornerAtA) {
                // Mirrors B through A, which doubles the segment beyond the corner; the arc length
                // grows by the same amount. With A at 0, B at 3 and D = 10, A moves to -3 and
                // spanEnd becomes 16. The end takes B's join type and side, as the point now lies
                // past the corner.
                A.position = A.position + (A.position - B.position);
                A.joinType = B.joinType;
                A.side = B.side;
                spanEnd += length3(B.position - unmovedA);
            }
            if (cornerAtB) {
                // Works from the already moved A. If both ends are corners, the example above puts
                // B at 3 + 6 = 9, and spanEnd at 10 + 2 * 6 = 22, again matching the distance
                // between the moved ends.
                B.position = B.position + (B.position - A.position);
                B.joinType = A.joinType;
                B.side = A.side;
                spanEnd = D + 2.0f * (spanEnd - D);
            }
            path.growBounds(A.position);
            path.growBounds(B.position);
            // A clip line needs a usable side at the point before the corner. A zero side there,
            // as a vector of no length, leaves the joint's own join data in place.
            const bool clipped = (cornerAtA && dot3(P.side, P.side) != 0.0f) || (cornerAtB && dot3(A.side, A.side) != 0.0f);
            if (clipped) {
                vec4 q1, q2;
                switch (A.joinType) {
                case 1:
                    q1 = A.position + A.side * h;
                    q2 = N.position + N.side * h;
                    break;
                case 3:
                    q1 = B.position + B.side * h;
                    q2 = P.position + P.side * h;
                    break;
                case 4:
                    q1 = B.position - B.side * h;
                    q2 = P.position - P.side * h;
                    break;
                default:
                    q1 = A.position - A.side * h;
                    q2 = N.position - N.side * h;
                    break;
                }
                // With one end moved, the midpoint of the stretched segment is the corner itself,
                // so the clip line passes through it. Its direction joins two points half a width
                // out, one on this segment and one at a neighbour; the join type picks the
                // neighbour and the sign of the side.
                A.joinDataB = (A.position + B.position) * 0.5f;
                A.joinDataA = normalize3(q1 - q2);
            }
            // Where only one end has type 6, its side is turned to lie in the same half space as
            // the other end's. Otherwise the side would swing through the centre line between the
            // two ends.
            if (A.joinType != B.joinType) {
                if (A.joinType == 6 && dot3(A.side, B.side) < 0.0f)
                    A.side = -A.side;
                else if (B.joinType == 6 && dot3(A.side, B.side) < 0.0f)
                    B.side = -B.side;
            }
            const uint32_t type = segmentTypeOf(A.joinType, B.joinType);
            const float Ds = D, De = spanEnd;
            // Mitre types lock to both ends of the segment, types 1 and 4 start first, 2 and 3 end
            // first. Whatever the type, the key is the start distance.
            switch (type) {
            case 1: locks.push_back({Ds, Ds, De, 1}); break;
            case 2: locks.push_back({Ds, De, Ds, 1}); break;
            case 3: locks.push_back({Ds, De, Ds, -1}); break;
            case 4: locks.push_back({Ds, Ds, De, -1}); break;
            default:
                if (A.joinType == 11)
                    locks.push_back({Ds, Ds, Ds, type == 9 ? 0 : 1});
                break;
            }
            // A pair of type 9 points emits no record, yet D still advances over it below, so
            // later distances include the gap.
            if (!(A.joinType == 9 && B.joinType == 9)) {
                SplineSDFSegment s;
                const bool hidden = A.extension != 0;
                s.start = hidden ? vec3(kSegmentHidden, kSegmentHidden, kSegmentHidden) : segmentVec3(A.position);
                s.end = hidden ? vec3(kSegmentHidden, kSegmentHidden, kSegmentHidden) : segmentVec3(B.position);
                s.startSide = segmentVec3(A.side);
                s.endSide = segmentVec3(B.side);
                s.clipDirection = segmentVec3(A.joinDataA);
                s.clipPoint = segmentVec3(A.joinDataB);
                // Tangents span the neighbours across each end and use the unmoved positions, so
                // stretching a corner does not bend them.
                s.tangentIn = segmentVec3(normalize3(unmovedB - P.position));
                s.tangentOut = segmentVec3(normalize3(N.position - unmovedA));
                s.endDistance = spanEnd;
                s.startWeight = A.weight;
                s.endWeight = B.weight;
                s.length = length3(B.position - A.position);
                // The type occupies bits 0 to 3 and the path bits start at bit 4, which is why
                // segmentTypeOf masks its result. The moved marks are set only together with a
                // valid clip line.
                s.flags = type | pathBits | (clipped && cornerAtA ? SplineSDFSegment::kStartMoved : 0u) |
                          (clipped && cornerAtB ? SplineSDFSegment::kEndMoved : 0u);
                s.startCourse = A.courseCoord;
                s.endCourse = B.courseCoord;
                records.push_back(s);
            }
            D = spanEnd;
        }
        path.length = D;
    }

    // Where a mitre meets an ordinary segment both share one tangent, so the join
    // shows no kink.
    const size_t n = records.size();
    if (n >= 3) {
        // Neighbours wrap around the whole array, so the first record's predecessor is the last
        // one. The added n keeps the index from going below zero for an offset of -2.
        auto at = [&](size_t i, int offset) -> SplineSDFSegment& { return records[(i + n + size_t(offset + int(n))) % n]; };
        for (size_t i = 0; i < n; ++i) {
            SplineSDFSegment& r = records[i];
            if (!segmentIsMitreType(r.type()) || r.length <= 1e-6f)
                continue;
            SplineSDFSegment& prev = at(i, -1);
            if (!segmentIsMitreType(prev.type()) && prev.length > 1e-8f) {
                const SplineSDFSegment& before = at(i, -2);
                vec3 beforeDirection = segmentDirection(before);
                float ratio = prev.length / (before.length != 0.0f ? before.length : 1.0f);
                if (before.length <= 1e-8f) {
                    beforeDirection = r.tangentIn;
                    ratio = 10.0f * prev.length / r.length;
                }
                // A short ordinary segment leans on the direction of the one beyond it. With prev
                // 1 long and before 4 long, the ratio is 0.25 and w 0.75, so three quarters come
                // from before. From equal lengths on, w is 0 and prev's own direction counts
                // alone.
                const float w = ratio < 1.0f ? 1.0f - ratio : 0.0f;
                r.tangentOut = segmentDirection(r);
                const vec3 shared = segmentMix(beforeDirection, segmentDirection(prev), w);
                r.tangentIn = shared;
                prev.tangentOut = shared;
            }
            SplineSDFSegment& next = at(i, 1);
            if (!segmentIsMitreType(next.type()) && next.length > 1e-8f) {
                const SplineSDFSegment& after = at(i, 2);
                vec3 afterDirection = segmentDirection(after);
                float ratio = next.length / (after.length != 0.0f ? after.length : 1.0f);
                if (after.length <= 1e-8f) {
                    afterDirection = r.tangentOut;
                    ratio = 10.0f * next.length / r.length;
                }
                const float w = ratio < 1.0f ? 1.0f - ratio : 0.0f;
                r.tangentIn = segmentDirection(r);
                const vec3 shared = segmentMix(afterDirection, segmentDirection(next), w);
                r.tangentOut = shared;
                next.tangentIn = shared;
            }
        }
    }

    const float widthForLocks = paths.empty() ? 0.0f : width;
    // Finds the nearest lock on the permitted side, with a tenth of the width as tolerance. For
    // width 10 and value 50, a side 1 lock at 49.5 fits and one at 48 does not. On a tie the
    // earlier lock wins; with no match, out keeps its values.
    auto matchLock = [&](float value, float out[2]) {
        const SegmentLockPoint* best = nullptr;
        float bestDistance = 0.0f;
        for (const SegmentLockPoint& lock : locks) {
            const float d = lock.key - value;
            const bool fits = (lock.side == 1 && d > -0.1f * widthForLocks) ||
                              (lock.side == -1 && d < 0.1f * widthForLocks) || lock.side == 0;
            if (fits && (!best || std::fabs(d) < bestDistance)) {
                best = &lock;
                bestDistance = std::fabs(d);
            }
        }
        if (best) {
            out[0] = best->a;
            out[1] = best->b;
        }
    };
    for (SplineSDFSegment& r : records) {
        r.shapeIndex = shapeIndex;
        r.totalLength = D;
        if (locks.empty())
            continue;
        matchLock(r.endDistance - r.length, r.startLock);
        matchLock(r.endDistance, r.endLock);
    }
}

// Packs the tile codes of all shapes into one word array: a header of offset and count per shape,
// then the codes. Only the first path of each shape supplies codes. The old buffer is destroyed
// first, so leaving strip mode drops it.
void DiscretizedSpline::generateTileSequences(const BuildParams& params)
{
    tileSequenceWords.clear();
    tileSequenceBuffer.destroy();
    if (!params.tileStripMode)
        return;
    int32_t shapeCount = params.spline ? params.spline->getShapeCount() : 0;
    for (const DSpline::Path& path : paths)
        shapeCount = std::max(shapeCount, path.shapeIndex + 1);
    std::vector<SmartReference<Blob>> codes(size_t(std::max(shapeCount, 0)));
    for (int32_t s = 0; s < shapeCount; ++s) {
        for (DSpline::Path& path : paths) {
            if (path.shapeIndex == s) {
                codes[size_t(s)] = generateTileSequenceForShape(path, params);
                break;
            }
        }
    }
    const uint32_t header = uint32_t(codes.size()) * 2;
    tileSequenceWords.resize(header);
    for (size_t s = 0; s < codes.size(); ++s) {
        const uint32_t n = codes[s] ? uint32_t(codes[s]->size / 4) : 0;
        // Offsets count words from the start of the array, header included. Two shapes with 3 and
        // 5 codes give the header 4, 3, 7, 5 and 12 words in all. A shape without codes gets a
        // count of 0.
        tileSequenceWords[2 * s] = uint32_t(tileSequenceWords.size());
        tileSequenceWords[2 * s + 1] = n;
        const size_t offset = tileSequenceWords.size();
        tileSequenceWords.resize(offset + n);
        if (n)
            std::memcpy(&tileSequenceWords[offset], codes[s]->data, size_t(n) * 4);
    }
    uploadSplineRecords(tileSequenceBuffer, tileSequenceWords.data(), tileSequenceWords.size() * 4, 4,
                        "Tile Sequence Data");
}

// Chooses how many tiles fit the path, maps each tile onto the records it covers, then picks its
// code. Returns null, with textureTiles empty, when the path has no records, width or length, or
// the tile count is out of range.
SmartReference<Blob> DiscretizedSpline::generateTileSequenceForShape(DSpline::Path& path, const BuildParams& params)
{
    path.textureTiles.clear();
    const TileStripSettings& strip = params.tileStrip;
    const int32_t features = std::max(0, strip.features);
    const int32_t variations = std::max(1, strip.variations);
    // A tile runs as far along the strip as its cell's proportions ask: the sheet's
    // width over its height (lengthScale) split among its columns and rows, times the
    // stretch. A wide sheet's cells are longer, so fewer of them fit.
    const float lengthScale =
        std::isfinite(params.deformation.lengthScale) && params.deformation.lengthScale > 0.0f
            ? params.deformation.lengthScale
            : 1.0f;
    const float stretch = std::isfinite(params.deformation.stretch) ? params.deformation.stretch : 1.0f;
    // The lower limit keeps the division below away from zero when the stretch is zero or
    // negative.
    const float aspect = std::clamp(stretch * lengthScale, 0.01f, 100.0f);
    const std::vector<SplineSDFSegment>* records = getFinalSegments(path.shapeIndex);
    if (!records || records->empty() || !(path.width > 0.0f) || !(path.length > 0.0f))
        return nullptr;
    // The sheet has features + 3 columns: start cap, plain, the features, end cap. With 1 feature,
    // 1 variation, width 10, aspect 1 and length 100 this gives 4 * 0.1 * 100 = 40 tiles.
    const double tiles =
        std::floor(double(features + 3) * (1.0 / path.width) / aspect / variations * path.length + 0.5);
    // Written as a negation so that NaN is rejected too.
    if (!(tiles >= 1.0) || tiles > 100000.0)
        return nullptr;
    const uint32_t u = uint32_t(tiles);
    // Derived from the rounded count, so a whole number of tiles spans the path's length exactly.
    const float perLength = float(u) / path.length;

    int32_t tileStart = 0;
    float tileStartT = 0.0f;
    float previousEnd = 0.0f;
    for (size_t e = 0; e < records->size() && path.textureTiles.size() < u; ++e) {
        const SplineSDFSegment& r = (*records)[e];
        const int64_t from = int64_t(std::floor(previousEnd * perLength + 1e-5f));
        const int64_t to = int64_t(std::floor(r.endDistance * perLength + 1e-5f));
        // Each pass closes one tile whose end falls inside this record. With tiles 10 long and a
        // record from 5 to 25, from is 0 and to is 2, and the tiles end at t = 0.25 and 0.75. The
        // next tile starts where the last one ended, possibly several records earlier than its own
        // end.
        for (int64_t k = from; k < to && path.textureTiles.size() < u; ++k) {
            DSpline::Path::TextureTile tile;
            tile.firstSegment = tileStart;
            tile.lastSegment = int32_t(e);
            tile.startT = tileStartT;
            tile.endT = r.length > 0.0f ? (float(k + 1) / perLength - r.endDistance + r.length) / r.length : 1.0f;
            path.textureTiles.push_back(tile);
            tileStart = int32_t(e);
            tileStartT = tile.endT;
        }
        previousEnd = r.endDistance;
    }
    // Rounding can leave the last boundary just past the final record.
    while (path.textureTiles.size() < u) {
        DSpline::Path::TextureTile tile;
        tile.firstSegment = tileStart;
        tile.lastSegment = int32_t(records->size()) - 1;
        tile.startT = tileStartT;
        tile.endT = 1.0f;
        path.textureTiles.push_back(tile);
        tileStart = tile.lastSegment;
        tileStartT = 1.0f;
    }

    std::vector<uint32_t> codes(u, 0u);
    const SplineBase* spline = params.spline;
    if (strip.features >= 0) {
        uint64_t seed = 0;
        if (spline && spline->shapeExists(path.shapeIndex)) {
            const SplineShape& shape = spline->getShape(path.shapeIndex);
            // The seed comes from the shape, so a rebuild repeats the same pattern. An all-ones
            // sourceUID means there is none, and uid is used instead.
            seed = shape.sourceUID != ~uint64_t(0) ? shape.sourceUID : shape.uid;
        }
        TileCodeRandom random{uint32_t(seed)};
        const float R = strip.randomize;
        uint32_t startCap = 0, endCap = 0;
        // Reads ahead without moving the shared generator; the caller commits by storing the last
        // state it used. Each tile spends six states whatever it decides, so one tile's outcome
        // never shifts the numbers of the next.
        auto advance = [&](uint32_t (&s)[6], int k) {
            TileCodeRandom probe = random;
            for (int i = 0; i < k; ++i)
                s[i] = probe.next();
        };
        if (R > 0.0f) {
            uint32_t s[6];
            advance(s, 4);
            startCap = TileCodeRandom::pick(s[0], s[1]) % uint32_t(variations) * 256u;
            endCap = TileCodeRandom::pick(s[2], s[3]) % uint32_t(variations) * 256u;
            random.state = s[3];
        }
        for (uint32_t i = 0; i < u; ++i) {
            uint32_t s[6];
            advance(s, 6);
            const float X = TileCodeRandom::fraction(s[0]);
            // A code is the column plus 256 times the row. Column 1 is the plain tile and features
            // take columns 2 to features + 1, each tile becoming one with probability R / 2.
            uint32_t code = 1;
            if (features != 0 && 0.5f * R > X)
                code = 2 + TileCodeRandom::pick(s[2], s[3]) % uint32_t(std::max(1, features));
            // The first test repeats the one for features, so a feature tile also gets a random
            // row. From R = 0.5 on, the second test holds for every tile, since the fraction stays
            // below 1.
            if (0.5f * R > X || 2.0f * R > TileCodeRandom::fraction(s[1]))
                code += (TileCodeRandom::pick(s[4], s[5]) % uint32_t(variations)) * 256u;
            codes[i] = code;
            random.state = s[5];
        }
        const bool openEnds = !(path.looped && !strip.loopEnds);
        if (openEnds) {
            // The end cap sits in the last column, 5 when there are 3 features. A path with one
            // tile keeps only the start cap.
            if (u > 1)
                codes[u - 1] = uint32_t(features) + 2 + endCap;
            codes[0] = startCap;
        }
        if (spline && spline->shapeExists(path.shapeIndex)) {
            for (const SplineTileAssignment& assignment : spline->getShape(path.shapeIndex).tiles) {
                // Spreads t from 0 to 1 over the tile indices: with 5 tiles, 0.5 lands on 2 and 1
                // on 4. NaN and places outside the path are skipped below.
                const double place = std::floor(double(assignment.t) * double(u - 1) + 1e-5);
                if (!(place >= 0.0) || place >= double(u))
                    continue;
                const uint32_t index = uint32_t(place);
                uint32_t value = assignment.id.column == -1 ? codes[index] : uint32_t(assignment.id.column);
                uint32_t code;
                const bool inner = (index != 0 && index != u - 1) || !openEnds;
                // Inner tiles wrap into columns 1 to features + 1, so they never show a cap: with
                // 3 features, column 6 becomes 5 % 4 + 1 = 2. The ends of an open path keep their
                // cap column, and an assignment there chooses only the row.
                if (inner)
                    code = (value - 1u) % uint32_t(features + 1) + 1u;
                else
                    code = index == 0 ? 0u : uint32_t(features) + 2u;
                code += uint32_t(assignment.id.row % variations) * 256u;
                codes[index] = code;
            }
        }
    }

    for (uint32_t i = 0; i < u; ++i)
        path.textureTiles[i].tileCode = codes[i];
    // Four bytes per code; generateTileSequences divides the blob's size by 4 to get the count
    // back.
    uint8_t* bytes = new uint8_t[size_t(u) * 4];
    std::memcpy(bytes, codes.data(), size_t(u) * 4);
    return SmartReference<Blob>(new Blob(bytes, uint64_t(u) * 4));
}

} // namespace qorv
