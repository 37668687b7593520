// Self-crossing outlines cut into sections, each with the side its inside lies on.

#include "geometry/GeomUtil.h"
#include "spline/SplineBase.h"
#include "spline/SplineMath.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace qorv {

namespace {

using SplineSectionPieces = std::vector<GeomUtil::BezierCurve>;

SplinePoint splineSectionPoint(const vec4& position)
{
    SplinePoint p;
    p.position = position;
    return p;
}

} // namespace

std::vector<SplineBase::Split> SplineBase::splitShapeIntoSections(const SplineShape& shape) const
{
    const int32_t n = shape.size();
    // Solid rendering treats the outline as closed even when the shape is not looped.
    const bool closed = shape.looped || renderMode == SplineRenderMode::Solid;
    // Four points give three segments when open and four when closed; an empty shape gives none.
    const int32_t m = n < 1 ? 0 : n - 1 + (closed ? 1 : 0);
    if (m < 1)
        return {};
    std::vector<GeomUtil::BezierCurve> segments(static_cast<size_t>(m));
    for (int32_t j = 0; j < m; ++j)
        SplineMath::controlPoints(shape.points[size_t(j)], shape.getLoopedPoint(j + 1), segments[size_t(j)].p);

    std::vector<SplineSectionPieces> sections;
    SplineSectionPieces current;
    size_t crossingCount = 0;
    for (int32_t j = 0; j < m; ++j) {
        const GeomUtil::BezierCurve& c = segments[size_t(j)];
        std::vector<float> cuts;
        // The inner loop also covers j itself, so a segment can be cut where it crosses itself. A
        // crossing of two segments is looked for from both sides, so crossingCount counts cuts and
        // not distinct crossings.
        for (int32_t k = 0; k < m; ++k)
            for (const GeomUtil::BezierIntersect& hit : GeomUtil::find2DBezierIntersections(c, segments[size_t(k)], 0.001f))
                cuts.push_back(hit.uA);
        // std::unique compares neighbours only, so the cuts must be in order first. It measures
        // from the last value kept: of 0.500, 0.501 and 0.503, the first and third stay.
        std::sort(cuts.begin(), cuts.end());
        // The crossing search reports one crossing several times within its tolerance;
        // cutting at each would leave slivers as sections of their own.
        cuts.erase(std::unique(cuts.begin(), cuts.end(), [](float a, float b) { return b - a < 0.002f; }), cuts.end());
        crossingCount += cuts.size();
        if (cuts.empty()) {
            // A segment without cuts goes whole into the running section, which can thus span
            // several segments.
            current.push_back(c);
            continue;
        }
        float previous = 0.0f;
        for (float t : cuts) {
            current.push_back(GeomUtil::clipCurveToTValues(previous, t, c.p));
            sections.push_back(std::move(current));
            // A moved-from vector has an unspecified content, so it is emptied before the next
            // section begins.
            current.clear();
            previous = t;
        }
        current.push_back(GeomUtil::clipCurveToTValues(previous, 1.0f, c.p));
    }
    // An empty result therefore also stands for an outline that does not cross itself.
    if (crossingCount == 0)
        return {};
    sections.push_back(std::move(current));
    // On a closed outline the shape's first point is no crossing by itself, so the last section
    // runs on into the first. The last one's pieces go in front to keep the direction of travel.
    if (closed && sections.size() > 2 && !sections.front().empty() && !sections.back().empty() &&
        sections.front().front().p[0] == sections.back().back().p[3]) {
        SplineSectionPieces joined = std::move(sections.back());
        sections.pop_back();
        joined.insert(joined.end(), sections.front().begin(), sections.front().end());
        sections.front() = std::move(joined);
    }

    // The inside vote: a fixed seed keeps the answer the same from run to run.
    std::minstd_rand pick(1);
    std::vector<Split> result;
    for (const SplineSectionPieces& pieces : sections) {
        if (pieces.empty())
            continue;
        Split split;
        std::vector<SplinePoint>& points = split.section.points;
        points.push_back(splineSectionPoint(pieces.front().p[0]));
        for (const GeomUtil::BezierCurve& piece : pieces) {
            points.back().outHandle = piece.p[1] - piece.p[0];
            SplinePoint end = splineSectionPoint(piece.p[3]);
            end.inHandle = piece.p[2] - piece.p[3];
            points.push_back(end);
        }
        int inside = 0, outside = 0;
        for (int k = 0; k < 40; ++k) {
            // The piece is drawn at random, while t steps evenly from 0 to 1 over the 40 probes.
            const GeomUtil::BezierCurve& piece = pieces[size_t(pick()) % pieces.size()];
            const float t = float(k) / 39.0f;
            const vec4 at = GeomUtil::bezier(t, piece.p);
            const vec4 d = GeomUtil::bezierDerivative(t, piece.p);
            float len = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
            if (len == 0.0f)
                len = 1.0f;
            // The probe sits 1e-4 to the side (-d.y, d.x) of the curve: for travel along +x,
            // towards +y.
            const vec4 probe(at.x - d.y / len * 1e-4f, at.y + d.x / len * 1e-4f, at.z, at.w);
            int crossings = 0;
            // Runs over n segments even for an open shape, since the parity test needs a closed
            // outline. An odd number of crossings means inside.
            for (int32_t j = 0; j < n; ++j) {
                vec4 c[4];
                SplineMath::controlPoints(shape.points[size_t(j)], shape.getLoopedPoint(j + 1), c);
                crossings += SplineMath::countRayCrossings(probe, c);
            }
            (crossings % 2 == 1 ? inside : outside) += 1;
        }
        // True when the probed side is mostly inside; a tie of 20 to 20 gives false.
        split.rightHanded = inside > outside;
        result.push_back(std::move(split));
    }
    return result;
}

} // namespace qorv
