// From shapes to discretized paths: each visible shape's outline as drawn (rounded,
// merged with its mirror image where it touches the axis) is cut into sections where
// it crosses itself (Solid only), every section sampled segment by segment into one run,
// and each run handed to the discretized spline. The whole rebuild is keyed, so an
// unchanged spline costs one hash.

#include "core/Hash.h"
#include "geometry/GeomUtil.h"
#include "geometry/Vec4Math.h"
#include "spline/SplineBase.h"
#include "spline/SplineMath.h"

#include <vector>

namespace qorv {

namespace {

// Samples asked for per segment, both ends included, so t advances in steps of 1/511. The run also
// reserves this many slots per segment.
constexpr int32_t kPathSamplesPerSegment = 512;

// One handle of nonzero length is enough to make a point smooth; buildPath marks a corner only
// where both are zero.
bool pathPointHasHandle(const SplinePoint& p)
{
    return geom::length3(p.inHandle) > 0.0f || geom::length3(p.outHandle) > 0.0f;
}

} // namespace

// Writes at most count samples of the curve from a to b and returns how many it kept. Distances
// start from zero on each call, so the caller has to rebase them. joinType is written only for
// corners, so out must hold default samples beforehand.
int32_t SplineBase::buildPath(SplinePoint a, SplinePoint b, bool skipFirst, DSpline::Point* out, int32_t count) const
{
    // t divides by count - 1, so a single sample would divide by zero.
    if (!out || count < 2)
        return 0;
    a.position.z = 0.0f;
    b.position.z = 0.0f;
    const bool aHandle = pathPointHasHandle(a);
    const bool bHandle = pathPointHasHandle(b);
    int32_t written = 0;
    float running = 0.0f;
    vec4 last;
    bool haveLast = false;
    for (int32_t s = skipFirst ? 1 : 0; s < count; ++s) {
        const float t = float(s) / float(count - 1);
        const vec4 sample = SplineMath::bezier(t, a, b);
        const float d = haveLast ? geom::length3(sample - last) : 0.0f;
        running += d;
        const bool isLast = s == count - 1;
        // Samples that coincide with the last kept one are dropped, but the segment's end is kept
        // even then, because it carries the corner mark and the closing kind.
        if (!(d > 1e-6f || !haveLast || isLast))
            continue;
        DSpline::Point& r = out[written];
        r.position = sample;
        r.normal = vec4(0.0f, 0.0f, 1.0f, 0.0f);
        r.curveT = t;
        r.distance = running;
        // With skipFirst the loop starts at s = 1, so a shared point gets its corner mark from the
        // previous segment's last sample and is not written twice.
        if ((s == 0 && !aHandle) || (isLast && !bHandle))
            r.joinType = 5;
        if (written == 0 && !skipFirst)
            r.kind = 3;
        last = sample;
        haveLast = true;
        ++written;
    }
    if (written > 0)
        out[written - 1].kind = 3;
    return written;
}

// Samples the curve at 65 even values of t (i = 32 gives 0.5), accumulating chord lengths as
// distance; every sample takes a's normal.
DSpline::Path SplineBase::generatePath(const SplinePoint& a, const SplinePoint& b, SplineSpace /*space*/,
                                       int32_t /*n*/) const
{
    DSpline::Path path;
    // Handles are offsets from their own point, so they are added to it to get absolute control
    // points.
    const vec4 control[4] = {a.position, a.position + a.outHandle, b.position + b.inHandle, b.position};
    path.points.reserve(65);
    float running = 0.0f;
    for (int i = 0; i <= 64; ++i) {
        DSpline::Point p;
        p.position = GeomUtil::bezier(float(i) / 64.0f, control);
        p.normal = a.normal;
        if (i > 0)
            running += geom::length3(p.position - path.points.back().position);
        p.distance = running;
        path.points.push_back(p);
    }
    return path;
}

uint64_t SplineBase::getPreprocessKey(const DiscretizedSpline::BuildParams& params) const
{
    Hash key(getHash());
    key.mix(params.deformation.getHash());
    key.mix(params.tileWidth).mix(params.tileHeight).mix(params.useLookup).mix(params.overlapTubes);
    key.mix(params.tileStrip.getHash()).mix(params.tileStripMode);
    // The draw switches are process-wide rather than part of the spline, so they are mixed in to
    // make a changed switch force a rebuild.
    key.mix(DiscretizedSpline::drawOptions.hash());
    // The build's own width and density change every path; the content hash holds the
    // spline's width already, a caller's override does not.
    key.mix(params.width).mix(params.uvDensity);
    return key.get();
}

// params is a copy, so the fields filled in below do not reach the caller.
void SplineBase::preprocess(DiscretizedSpline::BuildParams params) const
{
    const uint64_t key = getPreprocessKey(params);
    if (key == preprocessedHash)
        return;
    bool anyPoints = false;
    for (const SplineShape& shape : shapes)
        anyPoints = anyPoints || !shape.points.empty();
    if (!anyPoints) {
        discretized.clear();
        return;
    }
    discretized.clearPaths();
    params.lookupUsesAlpha = lookupUsesAlpha;
    params.subdivisionTolerance = subdivisionTolerance;
    params.curveDistMult = curveDistMult;
    params.spline = this;

    std::vector<DSpline::Point> records;
    for (int32_t i = 0; i < getShapeCount(); ++i) {
        if (!shapeIsVisible(i, true))
            continue;
        const SplineShape outline = getShapeAsRendered(i, true);
        std::vector<Split> sections;
        if (renderMode == SplineRenderMode::Solid)
            sections = splitShapeIntoSections(outline);
        // Outside Solid mode, or when the split yields nothing, the whole outline becomes the only
        // section.
        const bool unsplit = sections.empty();
        if (unsplit)
            sections.push_back(Split{outline, shapeIsRightHanded(i, nullptr)});
        const bool looped = shapeIsLooped(i);
        for (size_t h = 0; h < sections.size(); ++h) {
            const SplineShape& section = sections[h].section;
            const int32_t n = section.size();
            // When there are several sections, each is an open piece: n points give n - 1
            // segments.
            const int32_t segments = sections.size() == 1 ? getLinesInShape(section) : n - 1;
            if (segments < 1)
                continue;
            // Refilling with defaults clears marks left by the previous section. Three segments
            // reserve 1536 slots and use at most 512 + 511 + 511 = 1534, so room never falls below
            // a full segment.
            records.assign(size_t(segments) * kPathSamplesPerSegment, DSpline::Point{});
            int32_t written = 0;
            for (int32_t k = 0; k < segments; ++k) {
                // Must be read before written advances: if the run so far ends at 2.0, a new
                // sample at 0.5 becomes 2.5.
                const float before = written > 0 ? records[size_t(written - 1)].distance : 0.0f;
                const int32_t room = int32_t(records.size()) - written;
                const int32_t added = buildPath(section.getLoopedPoint(k), section.getLoopedPoint(k + 1), k > 0,
                                                records.data() + written, std::min(room, kPathSamplesPerSegment));
                for (int32_t r = written; r < written + added; ++r)
                    records[size_t(r)].distance += before;
                written += added;
            }
            if (written < 2)
                continue;
            // An open outline has no join at its two outer ends, so their corner marks are
            // removed; ends at inner cuts keep theirs.
            if (!looped) {
                if (h + 1 == sections.size())
                    records[size_t(written - 1)].joinType = 0;
                if (h == 0)
                    records[0].joinType = 0;
            }
            params.looped = looped;
            // True only for a loop that stayed in one piece, while looped is also set for the
            // sections of a cut loop.
            params.loopedWhole = looped && unsplit;
            discretized.addPaths(records.data(), uint32_t(written), shapeIsFilled(i), sections[h].rightHanded, i, 0,
                                 params);
        }
    }
    discretized.buildSegmentLookup(params, this);
    // Stored last, once paths and lookup are built for this key.
    preprocessedHash = key;
}

} // namespace qorv
