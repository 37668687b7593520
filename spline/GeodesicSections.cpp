// The curve sections of a surface spline: building and matching them from the shapes,
// and tracing each geodesic Bezier to the tolerance by geodesic de Casteljau splits.
#include "spline/GeodesicSpline.h"

#include "core/Hash.h"
#include "core/Log.h"
#include "geometry/GeomUtil.h"
#include "geometry/MeshConnectivityData.h"
#include "paint/surface/SurfaceTracer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <unordered_map>

namespace qorv {

namespace {

float geoLength3(const vec4& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

float geoDistance3(const vec4& a, const vec4& b) { return geoLength3(a - b); }

GeodesicSpline::SectionRef geoCandidate(const SplinePoint& a, const SplinePoint& b, uint64_t uid)
{
    GeodesicSpline::SectionRef s(new GeodesicSpline::CurveSection());
    s->shapeUID = uid;
    s->startPos = a.position;
    s->endPos = b.position;
    s->startHandle = a.outHandle;
    s->endHandle = b.inHandle;
    s->startTri = uint32_t(a.triangle);
    s->endTri = uint32_t(b.triangle);
    s->tolerance = SplineBase::subdivisionTolerance;
    return s;
}

// One piece of a section under subdivision: its three surface legs and its range.
struct GeoSubsection {
    SurfacePath startLeg, middleLeg, endLeg;
    float tStart = 0.0f;
    float tEnd = 1.0f;
    bool failed = false;
    bool converged = false;
    float chordLength = 999999.0f;
    // The control points each leg was found between: the next split of a child reads
    // its legs instead of finding the same paths again. Legs traced from handles have none.
    SurfaceTracePoint legFrom[3], legTo[3];
    bool legFound[3] = {false, false, false};
    // Paths found between control points that are not a leg's (the legs traced from
    // handles), kept for the next split of the same subsection at another parameter.
    struct Across {
        SurfacePath path;
        SurfaceTracePoint from, to;
        bool found = false;
    } across[3];

    const SurfaceTracePoint& p0() const { return startLeg.points.front(); }
    const SurfaceTracePoint& p1() const { return middleLeg.points.front(); }
    const SurfaceTracePoint& p2() const { return endLeg.points.front(); }
    const SurfaceTracePoint& p3() const { return endLeg.points.back(); }
};

bool geoTrianglesTouch(SurfaceTracer& tracer, uint64_t a, uint64_t b)
{
    if (a == b)
        return true;
    TriNeighborData n;
    if (!tracer.getNeighbors(a, n))
        return false;
    for (uint32_t k : n.neighbors)
        if (k != TriNeighborData::kNone && k == b)
            return true;
    return false;
}

bool geoSameBits(const vec4& a, const vec4& b) { return std::memcmp(&a, &b, sizeof(vec4)) == 0; }

// Whether a path search from x to y finds what it found from x0 to y0: between two
// triangles it reads only the triangles and positions; on one triangle it joins the two
// points as given (their direction and distance rewritten).
bool geoSameSearch(const SurfaceTracePoint& x, const SurfaceTracePoint& y, const SurfaceTracePoint& x0,
                   const SurfaceTracePoint& y0)
{
    if (x.tri != x0.tri || y.tri != y0.tri || !geoSameBits(x.pos, x0.pos) || !geoSameBits(y.pos, y0.pos))
        return false;
    if (x.tri != y.tri)
        return true;
    return geoSameBits(x.normal, x0.normal) && geoSameBits(y.normal, y0.normal) &&
           std::memcmp(&x.aux, &x0.aux, sizeof(float)) == 0 && std::memcmp(&y.aux, &y0.aux, sizeof(float)) == 0;
}

// The path between control points k and k + 1 (x and y): leg k when it was found
// between the same two points, else one found before for them, else a new search (a
// path search gives the same path for the same two ends).
const SurfacePath& geoControlPath(SurfaceTracer& tracer, GeoSubsection& sub, int k, const SurfaceTracePoint& x,
                                  const SurfaceTracePoint& y)
{
    const SurfacePath* legs[3] = {&sub.startLeg, &sub.middleLeg, &sub.endLeg};
    if (sub.legFound[k] && geoSameSearch(x, y, sub.legFrom[k], sub.legTo[k]))
        return *legs[k];
    GeoSubsection::Across& across = sub.across[k];
    if (!across.found || !geoSameSearch(x, y, across.from, across.to)) {
        across.path = tracer.findPath(x, y, 0.0f, false);
        across.from = x;
        across.to = y;
        across.found = true;
    }
    return across.path;
}

// The point at t along a path between two control points (x when there is none).
SurfaceTracePoint geoPointOnPath(SurfaceTracer& tracer, GeoSubsection& sub, const SurfacePath& p,
                                 const SurfaceTracePoint& x, float t)
{
    if (p.points.empty()) {
        Log::warning("Interpolation failed");
        sub.failed = true;
        return x;
    }
    SurfaceTracePoint r = tracer.getTracedPathDataAtT(p, t);
    if (p.points.size() < 2 || p.points[0].tri != p.points[1].tri)
        tracer.validateTri(r, 1e-5f, false);
    return r;
}

SurfaceTracePoint geoInterpolate(SurfaceTracer& tracer, GeoSubsection& sub, const SurfaceTracePoint& x,
                                 const SurfaceTracePoint& y, float t)
{
    return geoPointOnPath(tracer, sub, tracer.findPath(x, y, 0.0f, false), x, t);
}

// The flatness test: a flat subsection whose ends lie on one triangle or on two that
// share an edge becomes converged.
bool geoSubsectionConverges(SurfaceTracer& tracer, GeoSubsection& sub, float tolerance, float maxChord)
{
    const SurfaceTracePoint &P0 = sub.p0(), &P1 = sub.p1(), &P2 = sub.p2(), &P3 = sub.p3();
    float unused = 0.0f;
    const float d1 = GeomUtil::pointSegmentDistance(P1.pos, P0.pos, P3.pos, unused);
    const float d2 = GeomUtil::pointSegmentDistance(P2.pos, P0.pos, P3.pos, unused);
    const float h = geoDistance3(P0.pos, P3.pos);
    const bool flat = h <= 1e-6f || (std::max(d1, d2) / std::max(h, 1e-6f) < tolerance && h <= maxChord);
    if (flat && geoTrianglesTouch(tracer, P0.tri, P3.tri))
        sub.converged = true;
    return sub.converged;
}

// The geodesic de Casteljau construction at t: the first child's control points into
// a, the second's into b (a[3] = b[0], the split point). False when a path failed.
bool geoSplitPoints(SurfaceTracer& tracer, GeoSubsection& sub, float t, SurfaceTracePoint a[4],
                    SurfaceTracePoint b[4])
{
    const SurfaceTracePoint P[4] = {sub.p0(), sub.p1(), sub.p2(), sub.p3()};
    SurfaceTracePoint level1[3];
    for (int k = 0; k < 3; ++k) {
        level1[k] = geoPointOnPath(tracer, sub, geoControlPath(tracer, sub, k, P[k], P[k + 1]), P[k], t);
        if (sub.failed)
            return false;
    }
    const SurfaceTracePoint P012 = geoInterpolate(tracer, sub, level1[0], level1[1], t);
    if (sub.failed)
        return false;
    const SurfaceTracePoint P123 = geoInterpolate(tracer, sub, level1[1], level1[2], t);
    if (sub.failed)
        return false;
    const SurfaceTracePoint M = geoInterpolate(tracer, sub, P012, P123, t);
    if (sub.failed)
        return false;
    a[0] = P[0], a[1] = level1[0], a[2] = P012, a[3] = M;
    b[0] = M, b[1] = P123, b[2] = level1[2], b[3] = P[3];
    return true;
}

// Leg k of a child: the path between its control points k and k + 1, which the child
// keeps for its own next split. False (the parent failed) when no path was found.
bool geoFindLeg(SurfaceTracer& tracer, GeoSubsection& parent, const SurfaceTracePoint points[4], int k,
                GeoSubsection& child)
{
    SurfacePath* legs[3] = {&child.startLeg, &child.middleLeg, &child.endLeg};
    *legs[k] = tracer.findPath(points[k], points[k + 1], 0.0f, false);
    child.legFrom[k] = points[k];
    child.legTo[k] = points[k + 1];
    child.legFound[k] = true;
    if (legs[k]->points.size() < 2) {
        Log::warning("Failed at subdivision");
        parent.failed = true;
        return false;
    }
    return true;
}

// One geodesic split at t into the two children; false (the subsection failed) when a
// path was not found.
bool geoSplitInto(SurfaceTracer& tracer, GeoSubsection& sub, float t, GeoSubsection& first, GeoSubsection& second)
{
    SurfaceTracePoint a[4], b[4];
    if (!geoSplitPoints(tracer, sub, t, a, b))
        return false;
    for (int k = 0; k < 3; ++k)
        if (!geoFindLeg(tracer, sub, a, k, first) || !geoFindLeg(tracer, sub, b, k, second))
            return false;
    first.tStart = sub.tStart;
    second.tEnd = sub.tEnd;
    const float m = (1.0f - t) * sub.tStart + t * sub.tEnd;
    first.tEnd = second.tStart = m;
    first.chordLength = geoDistance3(first.p0().pos, first.p3().pos);
    second.chordLength = geoDistance3(second.p0().pos, second.p3().pos);
    return true;
}

// The flatness test, else one geodesic split at t into the two children.
bool geoSubdivideBezier(SurfaceTracer& tracer, GeoSubsection& sub, float t, float tolerance, float maxChord,
                        GeoSubsection& first, GeoSubsection& second)
{
    if (t == 0.0f || t == 1.0f || sub.failed)
        return false;
    if (sub.converged)
        return true;
    if (sub.startLeg.points.empty() || sub.middleLeg.points.empty() || sub.endLeg.points.empty())
        return false;
    if (geoSubsectionConverges(tracer, sub, tolerance, maxChord))
        return true;
    return geoSplitInto(tracer, sub, t, first, second);
}

SurfacePath geoHandleLeg(SurfaceTracer& tracer, uint32_t tri, const vec4& pos, const vec4& handle)
{
    const float length = geoLength3(handle);
    const vec4 direction = length > 0.0f ? handle * (1.0f / length) : handle;
    return tracer.tracePath(tri, pos, direction, length);
}

}  // namespace

// The halving splits of curves by the curve (its ends, handles and end triangles) and
// the piece's parameter range: the result of the split and both children.
struct GeodesicSpline::SplitMemo {
    struct Split {
        bool ok = false, failed = false;
        GeoSubsection first, second;
    };
    std::unordered_map<uint64_t, Split> splits;
};

namespace {

uint64_t geoCurveKey(const GeodesicSpline::CurveSection& section)
{
    Hash h;
    for (const vec4* v : {&section.startPos, &section.endPos, &section.startHandle, &section.endHandle})
        h.mix(v->x).mix(v->y).mix(v->z).mix(v->w);
    h.mix(section.startTri).mix(section.endTri);
    return h.get();
}

// The halving split of a piece of a curve, read from the memo when the same piece of
// the same curve was split before.
bool geoHalve(SurfaceTracer& tracer, GeoSubsection& sub, float tolerance, float maxChord, GeoSubsection& first,
              GeoSubsection& second, GeodesicSpline::SplitMemo* memo, uint64_t curve)
{
    if (!memo || sub.failed || sub.converged || sub.startLeg.points.empty() || sub.middleLeg.points.empty() ||
        sub.endLeg.points.empty())
        return geoSubdivideBezier(tracer, sub, 0.5f, tolerance, maxChord, first, second);
    if (geoSubsectionConverges(tracer, sub, tolerance, maxChord))
        return true;
    Hash key;
    key.mix(curve).mix(sub.tStart).mix(sub.tEnd);
    const auto [slot, fresh] = memo->splits.try_emplace(key.get());
    GeodesicSpline::SplitMemo::Split& split = slot->second;
    if (fresh) {
        split.ok = geoSplitInto(tracer, sub, 0.5f, split.first, split.second);
        split.failed = sub.failed;
    }
    first = split.first;
    second = split.second;
    sub.failed = sub.failed || split.failed;
    return split.ok;
}

}  // namespace

std::shared_ptr<GeodesicSpline::SplitMemo> GeodesicSpline::makeSplitMemo() { return std::make_shared<SplitMemo>(); }

uint64_t GeodesicSpline::CurveSection::hash() const
{
    Hash h;
    for (const vec4* v : {&startPos, &endPos, &startHandle, &endHandle})
        h.mix(v->x).mix(v->y).mix(v->z).mix(v->w);
    h.mix(tolerance);
    h.mix(shapeUID);
    return h.get();
}

uint64_t GeodesicSpline::getLocalHashForShape(int32_t shape) const
{
    Hash h(shapeExists(shape) ? getShape(shape).getHash() : Hash::Basis);
    const matrix m = getMeshMatrix(shape);
    h.bytes(&m, sizeof(m));
    return h.get();
}

void GeodesicSpline::updateSections() const
{
    const int32_t n = getShapeCount();
    std::vector<SplineShape> list;
    list.reserve(size_t(n) * 2);
    for (int32_t i = 0; i < n; ++i) {
        const SplineShape& stored = getShape(i);
        if (stored.meshID == ~uint64_t(0))
            list.emplace_back();
        else if (stored.instanceIndex != 0)
            list.push_back(getModifiedShape(i));
        else
            list.push_back(getShapeAsRendered(i, true));
    }
    for (int32_t i = 0; i < n; ++i)
        list.push_back(getShape(i));

    int64_t lines = 0;
    for (const SplineShape& s : list)
        lines += getLinesInShape(s);
    if (lines <= 0) {
        sections.clear();
        discretized = DiscretizedSpline();
        return;
    }

    std::map<uint64_t, SectionRef> old;
    for (const SectionRef& s : sections) {
        old.emplace(s->hash(), s);
        s->inUse = false;
        s->startIndex = s->endIndex = -1;
    }
    sections.clear();

    std::map<uint64_t, SectionRef> fresh;
    for (size_t k = 0; k < list.size(); ++k) {
        const SplineShape& entry = list[k];
        const int32_t count = getLinesInShape(entry);
        for (int32_t p = 0; p < count; ++p) {
            const SplinePoint& a = entry.points[size_t(p)];
            const SplinePoint& b = entry.getLoopedPoint(p + 1);
            if (geoDistance3(a.position, b.position) < 1e-7f && geoLength3(a.outHandle) < 1e-7f &&
                geoLength3(b.inHandle) < 1e-7f)
                continue;
            SectionRef used = geoCandidate(a, b, entry.uid);
            const uint64_t key = used->hash();
            if (fresh.count(key))
                continue;
            if (auto found = old.find(key); found != old.end())
                used = found->second;
            if (k < size_t(n)) {
                used->startIndex = p;
                used->endIndex = entry.wrapIndex(p + 1);
                used->shapeUID = entry.uid;
                used->inUse = true;
            }
            fresh.emplace(key, used);
        }
    }
    for (auto& [key, section] : fresh)
        sections.push_back(section);
}

void GeodesicSpline::subdivideSections() const
{
    for (const SectionRef& s : sections) {
        if (!s->dirty)
            continue;
        const int32_t shape = findShapeFromUID(s->shapeUID);
        if (!shapeExists(shape) || getShape(shape).meshID == ~uint64_t(0))
            continue;
        if (SurfaceTracer* tracer = getTracer(shape)) {
            subdivideSection(*s, subdivisionTolerance, tracer);
            s->dirty = false;
        }
    }
}

GeodesicSpline::CurveSection* GeodesicSpline::findMatchingSection(const SplinePoint& a, const SplinePoint& b,
                                                                  int32_t startIndex, int32_t endIndex,
                                                                  uint64_t shapeUID) const
{
    SectionRef probe = geoCandidate(a, b, shapeUID);
    const uint64_t h = probe->hash();
    for (const SectionRef& s : sections)
        if (s->startPos == a.position && s->hash() == h) {
            if (s->startIndex == -1) {
                s->startIndex = startIndex;
                s->endIndex = endIndex;
            }
            return s.get();
        }
    probe->startIndex = startIndex;
    probe->endIndex = endIndex;
    probe->inUse = true;
    sections.push_back(probe);
    return probe.get();
}

DSpline::Path GeodesicSpline::generatePath(const SplinePoint& a, const SplinePoint& b, SplineSpace space,
                                          int32_t shape) const
{
    SurfaceTracer* tracer = shapeExists(shape) && a.triangle >= 0 && b.triangle >= 0 ? getTracer(shape) : nullptr;
    if (!tracer)
        return SplineBase::generatePath(a, b, space, shape);
    SectionRef section = geoCandidate(a, b, getShape(shape).uid);
    if (!subdivideSection(*section, subdivisionTolerance, tracer) || section->path.points.size() < 2)
        return SplineBase::generatePath(a, b, space, shape);
    DSpline::Path path;
    path.points.reserve(section->path.points.size());
    for (const SurfaceTracePoint& p : section->path.points) {
        DSpline::Point q;
        q.position = vec4(p.pos.x, p.pos.y, p.pos.z, 1.0f);
        q.normal = p.normal;
        if (!path.points.empty())
            q.distance = path.points.back().distance + geoDistance3(q.position, path.points.back().position);
        path.points.push_back(q);
    }
    return path;
}

std::vector<GeodesicSpline::CurveSection*> GeodesicSpline::getSectionsForShape(int32_t shape, bool modified,
                                                                               bool asRendered) const
{
    std::vector<CurveSection*> out;
    if (!shapeExists(shape))
        return out;
    const SplineShape form =
        asRendered ? getShapeAsRendered(shape, true) : modified ? getModifiedShape(shape) : getShape(shape);
    if (form.size() < 2)
        return out;
    const bool closed = shapeIsLooped(shape);
    const int32_t last = closed ? form.size() : form.size() - 1;
    for (int32_t i = 1; i <= last; ++i)
        out.push_back(findMatchingSection(form.points[size_t(i - 1)], form.getLoopedPoint(i), i - 1,
                                          form.wrapIndex(i), form.uid));
    return out;
}

bool GeodesicSpline::subdivideSection(CurveSection& section, float tolerance, SurfaceTracer* tracer, SplitMemo* memo)
{
    if (!tracer)
        return false;
    if (tracer->getIslandID(section.startTri) != tracer->getIslandID(section.endTri)) {
        section.failed = true;
        return false;
    }
    GeoSubsection root;
    root.startLeg = geoHandleLeg(*tracer, section.startTri, section.startPos, section.startHandle);
    root.endLeg = geoHandleLeg(*tracer, section.endTri, section.endPos, section.endHandle);
    if (root.startLeg.points.empty() || root.endLeg.points.empty()) {
        section.failed = true;
        return false;
    }
    root.middleLeg = tracer->findPath(root.startLeg.points.back(), root.endLeg.points.back(), 0.0f, false);
    if (root.middleLeg.points.empty()) {
        section.failed = true;
        return false;
    }
    root.endLeg.reverse(true);

    // Breadth first: every pass splits each piece that is not yet flat, ten at most.
    std::vector<GeoSubsection> list{root};
    const float maxChord = geoDistance3(section.startPos, section.endPos) / 50.0f;
    const uint64_t curve = memo ? geoCurveKey(section) : 0;
    bool anyFailed = false;
    for (int pass = 0; pass < 10; ++pass) {
        std::vector<GeoSubsection> next;
        next.reserve(list.size() * 2);
        bool split = false;
        for (GeoSubsection& sub : list) {
            if (sub.failed || sub.converged) {
                next.push_back(std::move(sub));
                continue;
            }
            GeoSubsection first, second;
            const bool ok = geoHalve(*tracer, sub, tolerance, maxChord, first, second, memo, curve);
            anyFailed = anyFailed || !ok;
            if (sub.failed || sub.converged) {
                next.push_back(std::move(sub));
            } else if (ok) {
                if (first.chordLength > 0.0f)
                    next.push_back(std::move(first));
                if (second.chordLength > 0.0f)
                    next.push_back(std::move(second));
                split = true;
            }
        }
        list = std::move(next);
        if (!split)
            break;
    }

    SurfacePath& path = section.path;
    path.points.clear();
    vec4 lastPos;
    for (size_t i = 0; i < list.size(); ++i) {
        const GeoSubsection& sub = list[i];
        if (sub.failed)
            continue;
        if (i == 0) {
            SurfaceTracePoint p = sub.p0();
            p.dist = p.aux = sub.tStart;
            path.points.push_back(p);
            lastPos = p.pos;
        }
        SurfaceTracePoint p = sub.p3();
        const vec4 d = p.pos - lastPos;
        if (i + 1 < list.size() && !path.points.empty() && d.x * d.x + d.y * d.y + d.z * d.z < 1e-12f)
            continue;
        p.dist = p.aux = sub.tEnd;
        path.points.push_back(p);
        lastPos = p.pos;
    }
    if (path.points.size() > 1) {
        auto direction = [](const vec4& from, const vec4& to) {
            const vec4 d = to - from;
            const float l = geoLength3(d);
            return l > 0.0f ? vec4(d.x / l, d.y / l, d.z / l, d.w) : d;
        };
        path.points.front().dir = direction(path.points[0].pos, path.points[1].pos);
        const size_t n = path.points.size();
        path.points.back().dir = direction(path.points[n - 2].pos, path.points[n - 1].pos);
    }
    if (!path.points.empty()) {
        tracer->validateTris(path, 1e-5f, true);
        // Neighbouring points must share a triangle or an edge: short detours fill gaps.
        uint64_t prev = path.points[0].tri;
        for (size_t i = 1; i < path.points.size(); ++i) {
            const uint64_t t = path.points[i].tri;
            TriNeighborData n;
            if (t != prev && tracer->getNeighbors(t, n) && n.neighbors[0] != prev && n.neighbors[1] != prev &&
                n.neighbors[2] != prev) {
                SurfacePath gap = tracer->findPath(path.points[i - 1], path.points[i], 0.0f, false);
                for (SurfaceTracePoint& g : gap.points)
                    tracer->clampToTri(g);
                if (!gap.points.empty() && gap.points.size() <= 23) {
                    // A detour point's distance and parameter lie between its neighbours'
                    // by how far along the detour it is: the path's values keep rising,
                    // which every look-up by parameter relies on (a curve along the
                    // mesh's edges has detours all along it).
                    const float from = path.points[i - 1].dist, to = path.points[i].dist;
                    const float length = gap.points.back().dist;
                    std::vector<SurfaceTracePoint> inserted;
                    for (const SurfaceTracePoint& g : gap.points)
                        if (g.tri != t && g.tri != prev) {
                            SurfaceTracePoint q = g;
                            const float f = length > 0.0f ? std::clamp(g.dist / length, 0.0f, 1.0f) : 0.5f;
                            q.dist = q.aux = from + (to - from) * f;
                            inserted.push_back(q);
                        }
                    path.points.insert(path.points.begin() + std::ptrdiff_t(i), inserted.begin(), inserted.end());
                    i += inserted.size();
                }
            }
            prev = path.points[i].tri;
        }
        float total = 0.0f;
        for (size_t i = 1; i < path.points.size(); ++i)
            total += geoDistance3(path.points[i - 1].pos, path.points[i].pos);
        for (SurfaceTracePoint& p : path.points)
            p.normal.w = 0.0f;
        section.culledPath = path.createCulledPath(total * 0.001f, 0, -1);
    }
    section.dirty = false;
    section.failed = anyFailed;
    return !anyFailed;
}

bool GeodesicSpline::subdivide(const SplinePoint& p, const SplinePoint& q, float t, SplinePoint& outP,
                               SplinePoint& outNew, SplinePoint& outQ, uint32_t shape) const
{
    // Why a split was refused, for whoever switched the splines' diagnostics on.
    const auto refused = [](const char* why) {
        if (verbose)
            Log::info("Geo spline subdivided failed%s", why);
        return false;
    };
    if (!(t >= 0.001f && t <= 0.999f)) {
        if (verbose)
            Log::info("Geo spline subdivided failed due to bad t-value:  %f", double(t));
        return false;
    }
    SurfaceTracer* tracer = getTracer(int32_t(shape));
    if (!tracer || p.triangle < 0 || q.triangle < 0)
        return false;
    CurveSection* section = findMatchingSection(p, q, -1, -1, ~uint64_t(0));
    if (!section)
        return false;
    if (section->dirty) {
        subdivideSection(*section, subdivisionTolerance, tracer, cornerSplits);
        section->dirty = false;
    }
    const vec4 target = section->path.getPosAtT(t);
    if (geoDistance3(p.position, q.position) < 1e-5f && geoLength3(p.outHandle) < 1e-5f &&
        geoLength3(q.inHandle) < 1e-5f)
        return refused(" due to being too short.");

    GeoSubsection whole;
    whole.startLeg = geoHandleLeg(*tracer, uint32_t(p.triangle), p.position, p.outHandle);
    whole.endLeg = geoHandleLeg(*tracer, uint32_t(q.triangle), q.position, q.inHandle);
    if (whole.startLeg.points.empty() || whole.endLeg.points.empty())
        return refused(".  Unable to trace path to handle.");
    whole.middleLeg = tracer->findPath(whole.startLeg.points.back(), whole.endLeg.points.back(), 0.0f, false);
    if (whole.middleLeg.points.empty())
        return refused(".  Unable to find path between handles.");
    whole.endLeg.reverse(true);

    // The geodesic split point moves with the split parameter but not in step with the
    // curve's own parameter: a bisection finds the split nearest the traced point at t.
    // The paths along the control polygon are found once for all rounds, and each round
    // finds only the leg that ends at its split point; the other legs are found for the
    // nearest split alone.
    if (geoSubsectionConverges(*tracer, whole, 0.001f, 0.001f))
        return false;
    SurfaceTracePoint a[4], b[4], m;
    float lengthC0 = 0.0f;
    bool any = false;
    float s = t, step = 0.1f, best = 999999.0f;
    for (int round = 0; round < 8 && s >= 0.001f && s <= 0.999f; ++round) {
        SurfaceTracePoint ra[4], rb[4];
        if (!geoSplitPoints(*tracer, whole, std::clamp(s, 0.0f, 1.0f), ra, rb))
            break;
        const SurfacePath endLeg = tracer->findPath(ra[2], ra[3], 0.0f, false);
        if (endLeg.points.size() < 2)
            break;
        const SurfaceTracePoint& rm = endLeg.points.back();
        const vec4 toTarget = target - rm.pos;
        const float d = geoLength3(toTarget);
        if (d < best) {
            best = d;
            any = true;
            std::copy(ra, ra + 4, a);
            std::copy(rb, rb + 4, b);
            m = rm;
            lengthC0 = rm.dist;
        }
        const float along = d > 0.0f ? (toTarget.x * rm.dir.x + toTarget.y * rm.dir.y + toTarget.z * rm.dir.z) / d : 0.0f;
        s += along > 0.0f ? step : -step;
        step *= 0.5f;
    }
    if (!any)
        return refused(".  Couldn't find a useable point on the spline!");
    GeoSubsection first, second;
    for (int k = 0; k < 3; ++k)
        if ((k < 2 && !geoFindLeg(*tracer, whole, a, k, first)) || !geoFindLeg(*tracer, whole, b, k, second))
            return false;
    struct Found {
        SurfaceTracePoint m, p01, p012, p123, p23;
        float lengthA0 = 0.0f, lengthC0 = 0.0f, lengthA1 = 0.0f, lengthC1 = 0.0f;
    } found;
    found.m = m;
    found.p01 = first.startLeg.points.back();
    found.p012 = first.middleLeg.points.back();
    found.p123 = second.startLeg.points.back();
    found.p23 = second.middleLeg.points.back();
    found.lengthA0 = first.startLeg.points.back().dist;
    found.lengthC0 = lengthC0;
    found.lengthA1 = second.startLeg.points.back().dist;
    found.lengthC1 = second.endLeg.points.back().dist;
    // A handle toward a control point, its length the geodesic length of its leg.
    const auto handle = [](const vec4& from, const vec4& to, float length) {
        vec4 h = to - from;
        const float l = geoLength3(h);
        if (l > 0.0f) {
            h.x *= length / l;
            h.y *= length / l;
            h.z *= length / l;
        }
        return h;
    };
    outNew.position = found.m.pos;
    outNew.normal = vec4(found.m.normal.x, found.m.normal.y, found.m.normal.z, 0.0f);
    outNew.triangle = found.m.tri == SurfaceTracePoint::kNoTriangle ? -1 : int32_t(found.m.tri);
    outNew.inHandle = handle(found.m.pos, found.p012.pos, found.lengthC0);
    outNew.outHandle = handle(found.m.pos, found.p123.pos, found.lengthA1);
    outP = p;
    outP.outHandle = handle(p.position, found.p01.pos, found.lengthA0);
    outQ = q;
    outQ.inHandle = handle(q.position, found.p23.pos, found.lengthC1);
    return true;
}

int32_t GeodesicSpline::subdivide(const SplineSubPoint& requested)
{
    SplineSubPoint index = requested;
    if (!resolveEditSubPoint(index) || !indexExists(index) || !(index.t >= 0.001f && index.t <= 0.999f))
        return -1;
    SplineShape& s = shapes[size_t(index.shape)];
    const int32_t i = index.point;
    const int32_t n = s.size();
    if (n < 2 || (!shapeIsLooped(index.shape) && i + 1 >= n))
        return -1;
    SplinePoint p = s.points[size_t(i)];
    SplinePoint q = s.points[size_t((i + 1) % n)];
    p.roundingTag = q.roundingTag = index.shape;
    SplinePoint outP, outNew, outQ;
    outNew.uv = vec4(1.0f, -1.0f, -1.0f, -1.0f);
    if (!subdivide(p, q, index.t, outP, outNew, outQ, uint32_t(index.shape)))
        return -1;
    s.points[size_t(i)] = outP;
    s.points[size_t((i + 1) % n)] = outQ;
    s.points.insert(s.points.begin() + (i + 1), outNew);
    syncShapeFromInstance(index.shape);
    updatePointUVs(index.shape);
    updateSections();
    shapesChanged();
    return i + 1;
}

}  // namespace qorv
