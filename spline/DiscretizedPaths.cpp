// Path building: one run of samples (a shape section) becomes one DSpline::Path. The
// steps run in a fixed order on the caller's run, which they rewrite in place: border
// segments of mesh-bound fills (on the raw run), side vectors and corner mitres, the
// course-correction strip, decimation into the path's points, the final side and mitre
// clean-up with the content hash, and the winding repair of fills.

#include "core/Hash.h"
#include "core/Log.h"
#include "geometry/MeshConnectivityData.h"
#include "geometry/Vec4Math.h"
#include "spline/DiscretizedSpline.h"
#include "spline/SplineBase.h"
#include "spline/SplineMiterer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qorv {

using geom::cross3;
using geom::dot3;
using geom::length3;
using geom::normalize3;

namespace {

constexpr float kPathMaxCornerTurn = 2.9452407f; // 168.75 degrees: a hairpin is drawn sharp
constexpr float kPathRadToDeg = 57.2958f;

float pathDot4(const vec4& a, const vec4& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }

// Uses all four components, w included. A zero vector comes back unchanged instead of being
// divided by zero.
vec4 pathNormalize4(const vec4& v)
{
    const float l = std::sqrt(pathDot4(v, v));
    return l != 0.0f ? v / l : v;
}

// The order the border walks visit the run: a closed run starts at its first vertex and
// comes back to it one turn later (the repeated closing sample is not visited).
std::vector<uint32_t> pathWalkOrder(const DSpline::Point* points, uint32_t count, bool closed)
{
    std::vector<uint32_t> order;
    order.reserve(count);
    if (!closed || count < 2) {
        for (uint32_t i = 0; i < count; ++i)
            order.push_back(i);
        return order;
    }
    // Samples of kind 2 and above are vertices. With five samples, where 4 repeats 0, and the
    // first vertex at 1, the order is 1, 2, 3, 0, 1. A run without vertices starts at 0.
    uint32_t start = 0;
    while (start < count && points[start].kind < 2)
        ++start;
    if (start == count)
        start = 0;
    const uint32_t cycle = count - 1;
    for (uint32_t k = 0; k < count; ++k)
        order.push_back((start + k) % cycle);
    return order;
}

} // namespace

void DiscretizedSpline::addPaths(DSpline::Point* points, uint32_t count, bool filled, bool rightHanded,
                                 int32_t shapeIndex, int32_t instance, BuildParams params)
{
    if (count == 0 || !points)
        return;
    const float texelArea = float(params.tileWidth) * float(params.tileHeight) * params.uvDensity;
    // The narrowest width allowed for fills, six texels: a 1024 x 1024 tile at density 1 gives 6 /
    // 1024, about 0.0059. It is 0 when the texel area is 0.
    const float minWidth = texelArea > 0.0f ? 6.0f / std::sqrt(texelArea) : 0.0f;
    const SplineBase* spline = params.spline;
    const bool geodesic = spline && spline->getSplineType() == SplineType::Geodesic;
    if (filled && geodesic)
        params.width = std::max(params.width, minWidth);
    float thickness = 0.0f;
    if (spline && spline->shapeExists(shapeIndex))
        thickness = spline->getShape(shapeIndex).estimateDimensions().y;
    // choosePoints reads this member for its tolerance, so it is set before the steps run. It
    // holds the stroke's width after the widening above, which can differ from path.width chosen
    // below.
    width = params.width;
    for (uint32_t i = 0; i < count; ++i)
        points[i].sourceIndex = int32_t(i);
    // One sample makes no segment: it has its index and the width is stored, but no path is added.
    if (count == 1)
        return;

    // Segments in the paths before this one: earlier paths of 5 and 3 points give 4 + 2 = 6. Paths
    // emptied by repairDegenerates are left out, as each would otherwise subtract one.
    int32_t firstSegment = 0;
    for (const DSpline::Path& earlier : paths)
        if (!earlier.points.empty())
            firstSegment += int32_t(earlier.points.size()) - 1;
    DSpline::Path& path = paths.emplace_back();
    path.firstSegment = firstSegment;
    path.thicknessRatio = params.width > 0.0f ? thickness / params.width : 0.0f;
    path.thin = filled && path.thicknessRatio <= 0.5f;
    path.width = path.thin ? minWidth : params.width;
    // Replaces the width just chosen for geodesic fills. With width 2 and thickness 0.8 the ratio
    // is 0.4, so the path counts as thin, yet its width becomes the larger of minWidth and 0.8.
    if (filled && geodesic && path.thicknessRatio < 1.0f)
        path.width = std::max(minWidth, width * path.thicknessRatio);
    path.filled = filled;
    path.rightHanded = rightHanded;
    path.shapeIndex = shapeIndex;
    path.instance = instance;
    path.uFlipped = spline && spline->shapeIsUFlipped(shapeIndex);
    // Judged by the end positions, before any step moves them. buildHullSegments and choosePoints
    // go by this flag, whereas prepareRawData goes by params.loopedWhole.
    path.closed = length3(points[0].position - points[count - 1].position) < 1e-5f;

    matrix objectTransform;
    if (params.hasObjectTransform)
        objectTransform = params.worldToObject;

    // Has to come before prepareRawData, which moves samples onto mitres and lowers the kind of
    // others, so the border would no longer follow the drawn outline. Separate hull samples, when
    // given, replace the run here but are still walked by the run's own closed flag.
    if (params.hullSamples)
        buildHullSegments(params.hullSamples, params.hullSampleCount, params, path);
    else
        buildHullSegments(points, count, params, path);
    prepareRawData(points, count, params, filled, rightHanded, path.width, objectTransform);
    choosePoints(points, count, params, path);
    path.looped = params.looped;
    cleanUpSegments(path);
    if (filled) {
        repairDegenerates(path);
        if (drawOptions.switch6)
            repairDegenerates(path);
    } else if (params.brushMode) {
        path.length = 0.0f;
        for (size_t i = 1; i < path.points.size(); ++i)
            path.length += length3(path.points[i].position - path.points[i - 1].position);
    }
}

// Files the outline's segments under the mesh triangles they lie in. A segment within one triangle
// is stored once; one that runs from a triangle into another is stored under both, with flags
// telling which end is inside.
void DiscretizedSpline::buildHullSegments(const DSpline::Point* points, uint32_t count, const BuildParams& params,
                                          DSpline::Path& path)
{
    if (!params.mesh || !params.connectivity)
        return;
    auto skipped = [](const DSpline::Point& p) {
        // Leaves out removed samples (kind 0), auxiliary ones unless their join type is 11, and
        // those without a triangle. The last test also keeps negative numbers from becoming keys
        // of hullInput.
        return p.kind == 0 || (p.auxiliary && p.joinType != 11) || p.triangle < 0;
    };
    const std::vector<uint32_t> order = pathWalkOrder(points, count, path.closed);
    // The walk is a loop either way: it begins where it ends. Repeats of one place count
    // once (the first).
    std::vector<const DSpline::Point*> walk;
    for (uint32_t index : order) {
        const DSpline::Point& p = points[index];
        if (!skipped(p) && (walk.empty() || !(p.position == walk.back()->position)))
            walk.push_back(&p);
    }
    // A closed run's walk ends on its starting place. The segment loop joins the last sample to
    // the first by itself, so a repeat left here would add a segment of no length.
    while (walk.size() > 1 && walk.back()->position == walk.front()->position)
        walk.pop_back();
    const size_t n = walk.size();
    if (n < 2)
        return;
    // A sample between two of one triangle sits on that triangle's edge (a walk into
    // another triangle and back crosses its edge twice, a sample each time): it belongs
    // to its neighbours' triangle, or that triangle's pieces would meet at one point of
    // its edge and the triangle would lose its hull.
    std::vector<int32_t> triangles(n);
    // Triangles 4, 7, 4 make the middle sample count as 4. With two samples, before and after are
    // the same neighbour and the rule would swap their triangles, hence n > 2. Reading from walk
    // keeps one replacement from feeding the next.
    for (size_t k = 0; k < n; ++k) {
        const int32_t before = walk[(k + n - 1) % n]->triangle, after = walk[(k + 1) % n]->triangle;
        triangles[k] = n > 2 && before == after ? before : walk[k]->triangle;
    }
    auto slotTowards = [&](int32_t from, int32_t to) -> int8_t {
        const uint32_t slot = params.connectivity->getNeighborIndex(uint32_t(from), uint32_t(to));
        return slot < 3 ? int8_t(slot) : int8_t(-1);
    };
    // At k = 0 the previous sample is the last one, which gives the segment that closes the loop.
    for (size_t k = 0; k < n; ++k) {
        const size_t j = (k + n - 1) % n;
        const DSpline::Point& previous = *walk[j];
        if (previous.auxiliary)
            continue;
        const int32_t from = triangles[j], to = triangles[k];
        const bool sameTriangle = from == to;
        HullInputSegment leaving;
        leaving.start = previous.position;
        leaving.end = walk[k]->position;
        leaving.startInside = true;
        leaving.endInside = sameTriangle;
        leaving.edge = sameTriangle ? int8_t(-1) : slotTowards(from, to);
        path.hullInput[uint32_t(from)].push_back(leaving);
        // A segment from triangle 4 to 7 keeps its direction in both records: under 4 its start is
        // inside, under 7 its end. Each record's edge slot is looked up from its own triangle
        // towards the other, and is -1 if no slot from 0 to 2 is found.
        if (!sameTriangle) {
            HullInputSegment entering = leaving;
            entering.startInside = false;
            entering.endInside = true;
            entering.edge = slotTowards(to, from);
            path.hullInput[uint32_t(to)].push_back(entering);
        }
    }
}

// Looks on both sides of the corner for the first vertex at least radius away and scores the pair,
// lower being better. incoming is an index below n, but outgoing may run past n when the walk
// crosses the seam, so callers reduce it. A failed result can still carry indices.
DiscretizedSpline::MiterSearchResult DiscretizedSpline::searchMitre(const DSpline::Point* points, uint32_t n,
                                                                    uint32_t corner, bool wraps, float radius,
                                                                    float halfWidth) const
{
    MiterSearchResult result;
    const DSpline::Point& c = points[corner];
    // The walk back ends at sample 0; on a run that wraps, a corner at 0 walks back
    // across the seam to sample 1 instead.
    const int64_t lowest = wraps && corner == 0 ? 1 - int64_t(n) : 0;
    for (int64_t jj = int64_t(corner) - 1; jj >= lowest; --jj) {
        const int64_t j = (jj + int64_t(n)) % int64_t(n);
        const DSpline::Point& p = points[j];
        if (p.kind < 2)
            continue;
        // The mitre may not swallow another join or a kind 3 sample, nor reach onto a surface
        // whose normal is more than about 45 degrees away (cosine 0.7).
        if (p.kind == 3 || p.joinType != 0 || dot3(p.normal, c.normal) < 0.7f) {
            result.failed = true;
            return result;
        }
        const float distance = length3(p.position - c.position);
        // The vertex at the end of the walk is accepted even when it is too near, and the
        // shortfall goes into the error: radius 2 with that vertex at 1.5 adds 0.5.
        if (distance >= radius || jj == lowest) {
            result.incoming = int32_t(j);
            result.error = std::fabs(distance - radius);
            if (p.curveT <= 0.0f)
                result.failed = true;
            break;
        }
    }
    if (result.failed)
        return result;
    for (int64_t j = int64_t(corner) + 1; j <= 2 * int64_t(n) - 3; ++j) {
        const DSpline::Point& p = points[j % n];
        if (p.kind < 2)
            continue;
        if (p.joinType != 0 || dot3(p.normal, c.normal) < 0.7f) {
            result.failed = true;
            return result;
        }
        const float distance = length3(p.position - c.position);
        if (distance >= radius) {
            result.outgoing = int32_t(j);
            result.error += std::fabs(distance - radius);
            if (p.curveT >= 1.0f)
                result.failed = true;
            break;
        }
    }
    if (result.failed || result.incoming < 0 || result.outgoing < 0)
        return result;
    const DSpline::Point& in = points[result.incoming];
    const DSpline::Point& out = points[uint32_t(result.outgoing) % n];
    // From here the score uses the places the two vertices would be moved to, exactly radius from
    // the corner on their lines, which is what placeOnLine does in prepareRawData.
    const vec4 dirIn = normalize3(c.position - in.position);
    const vec4 dirOut = normalize3(out.position - c.position);
    const vec4 pIn = c.position - dirIn * radius;
    const vec4 pOut = c.position + dirOut * radius;
    // The inner edges: sides point right of travel, so a turn about the normal has its
    // inside at minus the side.
    const float s = dot3(c.normal, cross3(dirIn, dirOut)) > 0.0f ? -1.0f : 1.0f;
    const vec4 qIn = pIn + in.side * (s * halfWidth);
    const vec4 qOut = pOut + out.side * (s * halfWidth);
    const float gap = length3(qIn - qOut);
    result.score = result.error + gap;
    // At the right radius the two inner offset points coincide. A gap above a third of the
    // distance between the mitre's ends means the inner edges do not meet, so the pair is refused.
    if (gap > 0.333f * length3(pIn - pOut))
        result.failed = true;
    return result;
}

// Gives the vertices their side vectors, then settles the corners (join type 5), then restores the
// seam of a looped run. The order matters: searchMitre and the mitre code read the sides computed
// first, and the seam copy must carry the results of both.
void DiscretizedSpline::prepareRawData(DSpline::Point* points, uint32_t count, const BuildParams& params,
                                       bool filled, bool rightHanded, float pathWidth, const matrix& objectTransform)
{
    const bool wraps = params.loopedWhole;
    // On a looped run the last sample repeats the first. It is left out of all index arithmetic,
    // which works modulo n, and is rewritten at the end.
    const uint32_t n = wraps ? count - 1 : count;
    if (n < 2)
        return;
    auto isVertex = [&](int64_t i) { return points[i].kind >= 2; };
    auto nextOf = [&](uint32_t i) -> uint32_t {
        // Wraps around even on an open run and returns i itself when there is no other vertex.
        // That is why the side loop also compares the index before it trusts the neighbour.
        for (uint32_t step = 1; step < n; ++step)
            if (isVertex((i + step) % n))
                return (i + step) % n;
        return i;
    };
    auto prevOf = [&](uint32_t i) -> uint32_t {
        for (uint32_t step = 1; step < n; ++step)
            if (isVertex((i + n - step) % n))
                return (i + n - step) % n;
        return i;
    };
    auto sideFrom = [](const vec4& direction, const vec4& normal) { return normalize3(cross3(direction, normal)); };

    // Side vectors.
    uint32_t firstVertex = n;
    // Goes in rising index order because an end vertex may copy the side of the one before it. In
    // a row of three corners the second becomes type 14 when the first is visited, and so leaves
    // the third as a corner.
    for (uint32_t i = 0; i < n; ++i) {
        DSpline::Point& p = points[i];
        if (!isVertex(i))
            continue;
        if (firstVertex == n)
            firstVertex = i;
        const uint32_t next = nextOf(i);
        const bool hasNext = next != i && (wraps || next > i);
        const uint32_t prev = prevOf(i);
        const bool hasPrev = prev != i && (wraps || prev < i);
        // Of two corners in a row only the first is mitred. The second stays a hard
        // vertex (the temporary join type, plain again after the mitres): a mitre
        // search or the miterer walking out of its neighbour must stop there, or the
        // mitre would reach past it and cut the corner off the stroke.
        if (p.joinType == 5 && hasNext && points[next].joinType == 5)
            points[next].joinType = 14;
        bool atEnd = !hasNext;
        if (hasNext) {
            vec4 d = points[next].position - p.position;
            // The next vertex lies on the same spot and gives no direction, so the one after it is
            // used. An open run with nothing further is treated as ending here.
            if (dot3(d, d) <= 1e-12f) {
                const uint32_t further = nextOf(next);
                if (!wraps && further <= next)
                    atEnd = true;
                else
                    d = points[further].position - p.position;
            }
            if (!atEnd) {
                vec4 side;
                if (hasPrev) {
                    const vec4 dn = normalize3(d);
                    const vec4 dp = normalize3(p.position - points[prev].position);
                    // The side normally comes from the average of the directions in and out. Where
                    // the run nearly reverses, by more than about 154 degrees, that average
                    // shrinks towards zero, so the incoming direction is used alone.
                    side = dot3(dn, dp) > -0.9f ? sideFrom((dn + dp) * 0.5f, p.normal) : sideFrom(dp, p.normal);
                    // A first vertex whose own side came out as zero takes the side of the second.
                    DSpline::Point& first = points[prev];
                    if (prev == firstVertex && dot3(first.side, first.side) < 1e-9f && dot3(side, side) >= 1e-9f)
                        first.side = side;
                }
                if (dot3(side, side) < 1e-4f)
                    side = sideFrom(d, p.normal);
                p.side = side;
            }
        }
        if (atEnd && hasPrev) {
            const vec4 back = p.position - points[prev].position;
            p.side = dot3(back, back) > 1e-12f ? sideFrom(back, p.normal) : points[prev].side;
        }
    }

    // Corners: the miterer first; what it declines is mitred here by the offset search.
    matrix objectToWorld = objectTransform;
    objectToWorld.invertAffine();
    const float h = pathWidth * 0.5f;
    const uint32_t firstCorner = wraps ? 0 : 1;
    const uint32_t lastCorner = wraps ? n : n - 1;
    // An open run leaves out its two end samples, which lack a neighbour on one side. A looped run
    // visits 1, 2, up to n - 1 and then 0, so the corner on the seam comes last.
    for (uint32_t step = firstCorner; step < lastCorner; ++step) {
        const uint32_t i = wraps ? (step + 1) % n : step;
        if (points[i].joinType != 5)
            continue;
        SplineMiterer miterer(points, count, i, wraps, h, rightHanded, filled, params.mesh, objectToWorld);
        // Only a valid corner that the miterer declined, with both indices inside the run, goes on
        // to the search below.
        if (!miterer.cornerValid || !miterer.declined || miterer.startIndex < 0 || uint32_t(miterer.startIndex) >= n ||
            miterer.endIndex < 0 || uint32_t(miterer.endIndex) >= n)
            continue;
        DSpline::Point& corner = points[i];
        const float turn = miterer.cornerAngle;
        // Turns below about 5.6 degrees for fills, or 0.6 for strokes, need no mitre. The corner
        // becomes plain, but kind 3 makes choosePoints consider it whatever the curvature.
        if (turn < (filled ? 0.0981875f : 0.01f)) {
            corner.joinType = 0;
            corner.kind = 3;
            continue;
        }
        const bool sharp = turn > kPathMaxCornerTurn;
        float radius = pathWidth;
        if (sharp) {
            corner.joinType = 6;
            corner.side = points[miterer.startIndex].side;
        } else {
            // Equals h * tan(turn / 2), the distance from the corner at which the inner offset
            // edges cross. With h = 1 a turn of 90 degrees gives about 1 and one of 168 degrees
            // about 9.5; the growth towards 180 degrees is why sharper corners skip this.
            radius = h / std::tan(1.571f - turn * 0.5f);
        }
        MiterSearchResult best = searchMitre(points, n, i, wraps, radius, h);
        float bestRadius = radius;
        if (!sharp) {
            auto usable = [](const MiterSearchResult& r) { return !r.failed && r.score >= 0.0f; };
            float lastScore = best.score;
            int rises = 0;
            // Tries radii from 0.52 to 2 times the computed one in steps of 0.04. k = 24 is the
            // factor 1 that was already searched. The loop stops early once the score has risen
            // five times in a row.
            for (int k = 12; k <= 49; ++k) {
                if (k == 24)
                    continue;
                const float tryRadius = float(k + 1) * 2.0f / 50.0f * radius;
                const MiterSearchResult attempt = searchMitre(points, n, i, wraps, tryRadius, h);
                if (usable(attempt) && (!usable(best) || attempt.score < best.score)) {
                    best = attempt;
                    bestRadius = tryRadius;
                }
                rises = attempt.score > lastScore ? rises + 1 : 0;
                lastScore = attempt.score;
                if (rises > 4)
                    break;
            }
        }
        const vec4 c = corner.position;
        // Slides a mitre end along its line to the chosen distance from the corner. The move can
        // take it out of its triangle, so the triangle index is checked again, and a lower kind is
        // raised to make it a vertex.
        auto placeOnLine = [&](DSpline::Point& p) {
            p.position = c + normalize3(p.position - c) * bestRadius;
            verifyAndFixTriIndex(p, params.mesh, objectTransform);
            p.kind = std::max(p.kind, 2);
        };
        auto at = [&](int64_t k) -> DSpline::Point& { return points[((k % int64_t(n)) + int64_t(n)) % int64_t(n)]; };
        if (best.incoming >= 0 && !best.failed) {
            // Unwrapped, so the stretch up to the corner is in + 1 .. i - 1 even across
            // the seam.
            int64_t in = best.incoming > int32_t(i) ? int64_t(best.incoming) - int64_t(n) : best.incoming;
            // A removed sample next to the corner offers a free slot. With in = 3 and i = 7, slots
            // 6, 5 and 4 take the samples before them, working back from the corner so nothing is
            // overwritten early. The copy in slot 4 becomes the mitre end and the sample in 3
            // stays where it was.
            if (at(int64_t(i) - 1).kind == 0 && in + 1 < int64_t(i)) {
                for (int64_t j = int64_t(i) - 1; j > in; --j) {
                    at(j) = at(j - 1);
                    at(j).sourceIndex = int32_t(((j % int64_t(n)) + int64_t(n)) % int64_t(n));
                }
                ++in;
            }
            // Samples between the mitre end and the corner stop being vertices, or choosePoints
            // would put them inside the mitre. Removed ones stay at kind 0.
            for (int64_t j = in + 1; j < int64_t(i); ++j)
                at(j).kind = std::min(at(j).kind, 1);
            DSpline::Point& p = at(in);
            if (p.curveT > 0.0f)
                placeOnLine(p);
            else {
                verifyAndFixTriIndex(p, params.mesh, objectTransform);
                p.kind = std::max(p.kind, 2);
            }
            if (!sharp) {
                // Join types 1 and 2 mark the end before a corner, 3 and 4 the end after it.
                // cleanUpSegments recognises a mitre by a type 5 corner between two of these.
                p.kind = 3;
                p.joinType = miterer.turnsPositive ? 1 : 2;
            }
            best.incoming = int32_t(((in % int64_t(n)) + int64_t(n)) % int64_t(n));
        }
        if (best.outgoing >= 0 && !best.failed) {
            int64_t out = best.outgoing;
            // The same shift on the far side, working forwards: with i = 3 and out = 7, slots 4 to
            // 6 take the samples after them, out becomes 6, and sample 7 stays in place.
            if (points[(i + 1) % n].kind == 0 && out > int64_t(i) + 1) {
                for (int64_t j = int64_t(i) + 1; j < out; ++j) {
                    points[j % n] = points[(j + 1) % n];
                    points[j % n].sourceIndex = int32_t(j % n);
                }
                --out;
            }
            for (int64_t j = int64_t(i) + 1; j < out; ++j)
                points[j % n].kind = std::min(points[j % n].kind, 1);
            DSpline::Point& p = points[out % n];
            placeOnLine(p);
            if (!sharp) {
                p.kind = 3;
                p.joinType = miterer.turnsPositive ? 3 : 4;
            }
            best.outgoing = int32_t(out % n);
        }
        if (!best.failed) {
            if (!sharp) {
                // The offset edges meet on the mitre line, 1 / cos(turn / 2) half-widths out.
                const int32_t inIndex = best.incoming >= 0 ? best.incoming : miterer.startIndex;
                // A search that runs out of samples without meeting an obstacle is not marked
                // failed but leaves its index negative. The miterer's own index then stands in.
                const int32_t outIndex = best.outgoing >= 0 ? best.outgoing : miterer.endIndex;
                const vec4 unitIn = pathNormalize4(c - points[inIndex].position);
                const vec4 unitOut = pathNormalize4(points[outIndex].position - c);
                const float cosHalf = std::cos(turn * 0.5f);
                // The difference of the directions points along the mitre line. For a right angle
                // the divisor is cos(45 degrees), which makes the side 1.414 long.
                vec4 side = pathNormalize4(unitOut - unitIn) / (cosHalf != 0.0f ? cosHalf : 1.0f);
                // Keep the orientation of the neighbours' sides, so a segment's two
                // edges never cross.
                if (dot3(side, points[inIndex].side) < 0.0f)
                    side = -side;
                corner.side = side;
            }
        } else if (turn * kPathRadToDeg < 45.0f) {
            corner.joinType = 0;
        } else {
            // Without a usable mitre, a turn of 45 degrees or more is drawn as a sharp join along
            // the bisector of its two arms. Past 135 degrees the arms nearly coincide and the
            // bisector runs along the stroke, so it is crossed with the normal to lie across it.
            corner.joinType = 6;
            const vec4 toStart = normalize3(points[miterer.startIndex].position - c);
            const vec4 toEnd = normalize3(points[miterer.endIndex].position - c);
            vec4 side = normalize3(toStart + toEnd) * (miterer.flipped == rightHanded ? 1.0f : -1.0f);
            if (turn * kPathRadToDeg > 135.0f)
                side = cross3(side, corner.normal);
            corner.side = side;
        }
    }

    // Closes the seam again. If sample 0 was removed, the first remaining sample moves into its
    // place. The closing sample then repeats sample 0 but keeps its own distance and curveT, which
    // belong to the end of the run and not its start.
    if (wraps) {
        uint32_t first = 0;
        while (first < n && points[first].kind == 0)
            ++first;
        if (first > 0 && first < n) {
            points[0] = points[first];
            points[first].kind = 0;
        }
        DSpline::Point& closing = points[n];
        const float distance = closing.distance, curveT = closing.curveT;
        closing = points[0];
        closing.distance = distance;
        closing.curveT = curveT;
    }
}

// Fills one row of the strip with positions evenly spaced along the run and gives the vertices
// their coordinate in that row. Once the rows run out, it returns with the samples untouched and
// warns a single time.
void DiscretizedSpline::writeCourseCorrectionData(DSpline::Point* points, uint32_t count)
{
    if (courseTexelsUsed / int32_t(kCourseRowTexels) >= kMaxCourseRows) {
        if (!courseLimitLogged)
            Log::warn("Spline course correction is off past %d strokes", kMaxCourseRows);
        courseLimitLogged = true;
        return;
    }
    float total = 0.0f;
    uint32_t previous = 0;
    for (uint32_t i = 1; i < count; ++i) {
        if (points[i].kind < 2)
            continue;
        // From here a vertex's distance is the gap to the vertex before it, replacing the value it
        // came with. The resampling below depends on that.
        points[i].distance = length3(points[i].position - points[previous].position);
        total += points[i].distance;
        previous = i;
    }

    const uint32_t used = uint32_t(courseTexelsUsed);
    // Asks for one row more than this call fills: with nothing used yet the result is 2.
    const uint32_t rows = (used + kCourseRowTexels) / kCourseRowTexels + 1;
    if (!courseImage || courseImage->getHeight() < rows) {
        // Grown by doubling: one row per stroke would copy the strip once per stroke.
        const uint32_t oldRows = courseImage ? courseImage->getHeight() : 0;
        SmartReference<Image> grown =
            Image::create(ImageDesc(kCourseRowTexels, std::max(rows, oldRows * 2), ImageFormat::RGBA_FLOAT32),
                          "Spline course correction");
        if (!grown)
            return;
        // Copies just the texels in use, at 16 bytes for four floats. The write pointer is taken
        // after this, since growing replaces the image.
        if (courseImage && used)
            std::memcpy(grown->getData(), courseImage->getData(), size_t(used) * 16);
        courseImage = grown;
    }
    float* texels = reinterpret_cast<float*>(courseImage->getData()) + size_t(used) * 4;

    const float base = float(used);
    const float perLength = total > 0.0f ? 4095.0f / total : 0.0f;
    auto nextVertex = [&](uint32_t from) {
        for (uint32_t i = from + 1; i < count; ++i)
            if (points[i].kind >= 2)
                return i;
        return count;
    };
    uint32_t a = 0;
    uint32_t b = nextVertex(0);
    float reached = 0.0f; // arc length at a
    points[0].courseCoord = base + 0.5f;
    for (uint32_t j = 0; j < kCourseRowTexels; ++j) {
        // Targets rise with j, so a and b move forwards only and one pass serves the whole row. A
        // vertex gets its coordinate when it is passed: with a total of 10, a first gap of 4 is 4
        // * 409.5 = 1638 texels, giving base + 1638.5.
        const float target = float(j) * total / 4095.0f;
        while (b < count && reached + points[b].distance < target) {
            reached += points[b].distance;
            points[b].courseCoord = points[a].courseCoord + perLength * points[b].distance;
            a = b;
            b = nextVertex(b);
        }
        vec4 position = points[a].position;
        if (b < count) {
            // The lower bound avoids dividing by zero when two vertices share a place.
            const float step = std::max(points[b].distance, 1e-7f);
            const float t = std::clamp((target - reached) / step, 0.0f, 1.0f);
            position = position + (points[b].position - position) * t;
        }
        texels[4 * j + 0] = position.x;
        texels[4 * j + 1] = position.y;
        texels[4 * j + 2] = position.z;
        texels[4 * j + 3] = 1.0f;
    }
    // The end of the run is normally reached but not passed, so the loop gives it no coordinate.
    // It is set here to the centre of the texel written at j = 4095.
    points[count - 1].courseCoord = base + 4095.5f;
    if (a > 0 && points[a].kind >= 2 && reached == total)
        points[a].courseCoord = base + 4095.0f;
    courseTexelsUsed += int32_t(kCourseRowTexels);
    courseStale = true;
}

void DiscretizedSpline::choosePoints(DSpline::Point* points, uint32_t count, const BuildParams& params,
                                     DSpline::Path& path)
{
    // Must come first: the samples are copied into the path below and take their courseCoord with
    // them.
    writeCourseCorrectionData(points, count);
    std::vector<DSpline::Point>& out = path.points;
    out.clear();
    const float buildWidth = width;
    // Steps up to 2 percent of the width count as the same place: a width of 0.5 gives 0.01.
    const float tolerance = std::max(1e-6f, 0.02f * buildWidth);
    const float paramWidth = params.width > 0.0f ? params.width : 1.0f;
    const float texelArea = float(params.tileHeight) * float(params.tileWidth) * params.uvDensity;
    const float curvatureLimit = texelArea > 0.0f ? params.curveDistMult / (texelArea * paramWidth) * 10.0f : 0.0f;
    // This points against the direction of travel, because the side is direction x normal. Only
    // the dot product of two such tangents is used, where the sign cancels.
    auto tangentOf = [](const DSpline::Point& p) { return normalize3(cross3(p.side, p.normal)); };

    const std::vector<uint32_t> order = pathWalkOrder(points, count, path.closed);
    const DSpline::Point* last = nullptr; // the last sample considered
    bool haveVertex = false;
    for (size_t k = 0; k < order.size(); ++k) {
        const DSpline::Point& p = points[order[k]];
        if (p.kind == 0)
            continue;
        if (p.kind == 1) {
            // A sample that is no vertex enters the path only as its very first point, and only
            // off the mesh. The first real vertex is still added after it.
            if (out.empty() && p.triangle < 0) {
                out.push_back(p);
                last = &p;
            }
            continue;
        }
        if (!haveVertex) {
            haveVertex = true;
            out.push_back(p);
            last = &p;
            continue;
        }
        DSpline::Point& kept = out.back();
        // last is the last sample considered, kept the last point in the path; they differ after a
        // merge. Skipped samples do not move last, so small turns and lengths add up until one of
        // the tests below responds.
        const float J = length3(p.position - last->position);
        const vec4 u = (p.position - last->position) / std::max(1e-8f, J);
        const float o = dot3(u, kept.side);
        const float c = dot3(tangentOf(p), tangentOf(*last));
        bool curved = false;
        // Ignores curvature on short steps that go mostly sideways: with a width of 4 and o = 0.5
        // the step must be at least 1 long to be tested.
        if (std::fabs(o) * buildWidth * 0.5f <= J)
            curved = curvatureLimit < (1.0f - c) * J || (c <= 1.0f - params.subdivisionTolerance && J > tolerance);
        const float f = std::clamp(dot3(kept.normal, p.normal), -1.0f, 1.0f);
        // The square root over f is the tangent of the angle between the normals. At 45 degrees it
        // is 1, so the surface counts as bent once the step exceeds half the width. Testing f <= 0
        // first keeps the division away from zero.
        const bool bent = f <= 0.0f || std::sqrt(1.0f - f * f) / f * J * 0.5f / paramWidth > 0.25f;
        const bool normalTurned = path.filled && dot3(last->normal, p.normal) < 0.9f;
        const bool lastOfWalk = k + 1 == order.size();
        const bool considered = (p.joinType != 0 && p.joinType != 10) || lastOfWalk || p.kind == 3 || bent ||
                                curved || normalTurned;
        if (!considered)
            continue;
        // Two kind 3 samples both stay however close they are, since the two ends of a small mitre
        // must not merge. A change between auxiliary and ordinary also keeps both.
        const bool append = J > tolerance || p.auxiliary != kept.auxiliary || (p.kind == 3 && kept.kind == 3);
        if (append) {
            out.push_back(p);
        } else {
            // The sample is folded into the point already kept, which takes over its join and the
            // higher kind. The position moves only at the end of the walk or where a fill's normal
            // turns.
            if (p.kind == 3 && p.joinType != 0) {
                kept.joinType = p.joinType;
                kept.joinDataA = p.joinDataA;
                kept.joinDataB = p.joinDataB;
            }
            kept.kind = std::max(kept.kind, p.kind);
            if (lastOfWalk || normalTurned)
                kept.position = p.position;
        }
        last = &p;
    }

    // Makes the last point match the first exactly, since cleanUpSegments compares the two
    // positions for equality to tell whether the path has an open end.
    if (path.closed && out.size() > 2) {
        DSpline::Point& back = out.back();
        if (length3(back.position - out.front().position) < 1e-6f) {
            back.position = out.front().position;
            back.side = out.front().side;
        } else {
            out.push_back(out.front());
        }
    }
}

void DiscretizedSpline::cleanUpSegments(DSpline::Path& path)
{
    std::vector<DSpline::Point>& p = path.points;
    const size_t count = p.size();
    const float w = path.width;
    // The temporary type has done its work: it stopped the mitre searches and made choosePoints
    // consider the vertex.
    for (DSpline::Point& point : p)
        if (point.joinType == 14)
            point.joinType = 0;

    // Sides were computed against neighbours that decimation may have dropped, so they are rebuilt
    // from the points that remain. Nearly perpendicular or nearly reversed directions keep the
    // earlier side.
    for (size_t i = 1; i + 1 < count; ++i) {
        DSpline::Point& c = p[i];
        if (c.joinType == 0 || c.joinType == 10 || c.joinType == 11) {
            const vec4 a = pathNormalize4(p[i + 1].position - c.position);
            const vec4 b = pathNormalize4(c.position - p[i - 1].position);
            const float d = pathDot4(a, b);
            if (std::fabs(d) > 0.1f && d > -0.95f)
                c.side = normalize3(cross3((a + b) * 0.5f, c.normal));
        } else if (c.joinType == 6) {
            const vec4 toPrev = normalize3(p[i - 1].position - c.position);
            const vec4 toNext = normalize3(p[i + 1].position - c.position);
            // Both neighbours lie on the same side of the corner, so the stroke folds back by more
            // than 90 degrees. The line from one arm to the other then runs across the fold and
            // serves as the side.
            if (dot3(toPrev, toNext) > 0.0f) {
                const vec4 difference = toNext - toPrev;
                if (dot3(difference, difference) > 0.0f) {
                    c.side = normalize3(difference);
                    c.side.w = p[i + 1].position.w - p[i - 1].position.w;
                }
            }
        }
    }

    if (count >= 2 && !(p[count - 1].position == p[0].position)) {
        DSpline::Point& end = p[count - 1];
        end.side = normalize3(cross3(end.position - p[count - 2].position, end.normal));
    }

    // Mitres either side of a corner that nearly touch are pulled together, so their
    // offset edges meet instead of leaving a notch.
    if (drawOptions.switch4) {
        for (size_t i = 0; i + 2 < count; ++i) {
            DSpline::Point& a = p[i];
            const DSpline::Point& corner = p[i + 1];
            DSpline::Point& b = p[i + 2];
            if (corner.joinType != 5 || a.joinType < 1 || a.joinType > 4 || b.joinType < 1 || b.joinType > 4)
                continue;
            // The same sign rule as in searchMitre, choosing the edges on the inside of the turn.
            const float s =
                dot3(corner.normal, cross3(corner.position - a.position, b.position - corner.position)) > 0.0f ? -1.0f
                                                                                                               : 1.0f;
            const vec4 offsetA = a.position + a.side * (s * w * 0.5f);
            const vec4 offsetB = b.position + b.side * (s * w * 0.5f);
            const vec4 half = (offsetB - offsetA) * 0.5f;
            if (length3(offsetB - offsetA) >= 4.0f * w)
                continue;
            auto keepsOrientation = [](const vec4& from, const vec4& before, const vec4& after) {
                return dot3(before - from, after - from) > 0.0f;
            };
            // An end moves by half the gap, and only if it stays ahead of its outer neighbour;
            // otherwise the segment between them would change direction. Without an outer
            // neighbour that end stays put.
            if (i > 0 && keepsOrientation(p[i - 1].position, a.position, a.position + half))
                a.position = a.position + half;
            if (i + 3 < count && keepsOrientation(p[i + 3].position, b.position, b.position - half))
                b.position = b.position - half;
            if (i + 2 == count - 1)
                p[0] = b;
            if (i == 0)
                p[count - 1] = a;
        }
    }

    // Taken after the last change of position, so hash and bounds describe the final points.
    // Positions, normals and the width enter the hash; sides and join types do not.
    Hash hash;
    path.resetBounds();
    for (const DSpline::Point& point : p) {
        for (int k = 0; k < 4; ++k)
            hash.mix(point.position[k]);
        for (int k = 0; k < 4; ++k)
            hash.mix(point.normal[k]);
        path.growBounds(point.position);
    }
    hash.mix(w);
    path.hash = hash.get();
}

// Adds up the signed turns between successive steps, seen along the average normal, to learn which
// way a fill winds. The result may flip the path's handedness or empty the path.
void DiscretizedSpline::repairDegenerates(DSpline::Path& path)
{
    std::vector<DSpline::Point>& p = path.points;
    float winding = 0.0f;
    if (p.size() >= 3) {
        vec4 n;
        for (size_t i = 0; i + 1 < p.size(); ++i)
            n += p[i].normal;
        n = normalize3(n);
        auto flatten = [&](const vec4& d) { return normalize3(d - n * dot3(d, n)); };
        vec4 direction;
        bool haveDirection = false;
        // Starting from the last point gives an open path its closing step. On a closed path that
        // step has no length and is skipped.
        size_t from = p.size() - 1;
        for (size_t k = 0; k < p.size(); ++k) {
            const size_t to = k;
            const vec4 step = p[to].position - p[from].position;
            from = to;
            if (dot3(step, step) < 1e-8f || p[to].auxiliary)
                continue;
            const vec4 current = flatten(step);
            if (haveDirection) {
                const float d = std::clamp(dot3(direction, current), -1.0f, 1.0f);
                // An exact reversal has no left or right, so it adds nothing to the winding.
                if (d > -0.999999f) {
                    const float orientation = dot3(cross3(direction, current), n);
                    const float sign = orientation > 0.0f ? 1.0f : orientation < 0.0f ? -1.0f : 0.0f;
                    winding += sign * std::acos(d);
                }
            }
            direction = current;
            haveDirection = true;
        }
    }
    // The turn at the starting point is not counted, so a closed square adds up to three right
    // angles, about 4.71, still well over the limit of 2. Paths of more than seven points keep
    // their handedness.
    if (std::fabs(winding) > 2.0f && p.size() <= 7 && path.rightHanded != (winding > 0.0f) && drawOptions.switch5)
        path.rightHanded = !path.rightHanded;
    // Turns that cancel out enclose no net area, and a path of fewer than three points also
    // arrives here with a winding of 0. The emptied path stays in the list, which is why addPaths
    // passes over empty ones when it counts segments.
    if (std::fabs(winding) < 0.01f && drawOptions.switch6 && path.filled)
        p.clear();
}

} // namespace qorv
