/*
 * Converts a stroke's dabs into spline paths, one per symmetric copy, and works out the settings,
 * defines and seeds that a fill of those paths runs with. The functions are free and keep no state
 * of their own: results go into the stroke, spline or parameters the caller passes in.
 * buildTubePaths divides by the width it is given, so tubeWidth comes first, and tubeDefines reads
 * the options that tubeFillOptions yields or that the painter fills in itself. Damaged widths,
 * stretches and tile sizes are replaced by usable values here rather than passed on.
 */
#include "paint/StrokeTube.h"

#include "core/Matrix.h"
#include "paint/BrushSymmetrySettings.h"
#include "paint/PaintStroke.h"
#include "paint/StrokePoint.h"
#include "spline/SplineBase.h"

#include <algorithm>
#include <cmath>

namespace qorv {

float tubeWidth(float brushSize, float scale3D)
{
    const float w = brushSize * scale3D * 0.001f;
    // The test comes after the product, so an overflow to infinity also gives 0; size 50 at scale
    // 2 gives 0.1.
    return std::isfinite(w) && w > 0.0f ? w : 0.0f;
}

void applyTubeLayout(const TubeLayout& layout, DiscretizedSpline::BuildParams& params)
{
    params.tileStripMode = layout.tileStrip;
    params.tileStrip = layout.strip;
    params.deformation = layout.deformation;
    // Corrects the copy in params, so it has to follow the assignment above; the caller's layout
    // keeps its own value.
    if (!(std::isfinite(params.deformation.stretch) && params.deformation.stretch > 0.0f))
        params.deformation.stretch = 1.0f;
    if (layout.tileStrip)
        params.deformation.endRounding = 0.0f;
}

void tubeTileStripSeeds(SplineBase& seeds, uint32_t strokeSeed, int32_t copies)
{
    // A count of zero or less still seeds shape 0. Shapes that exist are reused, so a repeated
    // call only resets their ids.
    for (int32_t c = 0; c < std::max(copies, 1); ++c) {
        if (!seeds.shapeExists(c))
            seeds.addShape();
        // Widened before the addition, so a seed of 0xFFFFFFFF gives copy 1 the id 0x100000000
        // instead of wrapping to 0.
        seeds.overrideShapeUID(c, uint64_t(strokeSeed) + uint64_t(c));
    }
}

bool commitTubePoints(PaintStroke& stroke, bool preload)
{
    stroke.paintedPoints.insert(stroke.paintedPoints.end(), stroke.newPoints.begin(), stroke.newPoints.end());
    stroke.newPoints.clear();
    // Looks at all dabs so far: a call that brings no new ones still returns true once the stroke
    // has some.
    return preload || !stroke.paintedPoints.empty();
}

void tubeResolution(const std::vector<vec2>& tileSizes, uint32_t& width, uint32_t& height)
{
    float w = 512.0f, h = 512.0f;
    // Each axis takes its own maximum: tiles of 1024 x 256 and 300 x 2048 give 1024 x 2048. An
    // oversized value is skipped, not clamped.
    for (const vec2& s : tileSizes) {
        // A damaged tile size must not make the spline's buffers huge or zero.
        if (std::isfinite(s.x) && s.x <= 65536.0f)
            w = std::max(w, s.x);
        if (std::isfinite(s.y) && s.y <= 65536.0f)
            h = std::max(h, s.y);
    }
    width = uint32_t(w);
    height = uint32_t(h);
}

namespace {

vec3 unit(const vec3& v, const vec3& fallback)
{
    const float l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    // A vector too short to have a direction, or with a NaN or overflowing length, takes the
    // fallback.
    return l > 1e-12f && std::isfinite(l) ? vec3(v.x / l, v.y / l, v.z / l) : fallback;
}

vec3 xyz(const vec4& v) { return vec3(v.x, v.y, v.z); }

// One sample of copy `m`'s path for the dab: position and normal through the copy's
// transform, the side across the stroke's direction (the dab's U axis where it has
// none, at a stroke's first dab).
DSpline::Point tubeSample(const StrokePoint& dab, const matrix& m, float width, float t, bool end)
{
    // Here w = 1 lets the copy's translation move the position; the directions below use w = 0 and
    // are not shifted.
    const vec4 at = m.mulPoint(vec4(dab.surfacePosition.x, dab.surfacePosition.y, dab.surfacePosition.z, 1.0f));
    const vec3 n = unit(xyz(m.mulVector(vec4(dab.normal.x, dab.normal.y, dab.normal.z, 0.0f))), vec3(0, 0, 1));
    const vec3 u = xyz(m.mulVector(vec4(dab.axisU.x, dab.axisU.y, dab.axisU.z, 0.0f)));
    const vec3 d = unit(xyz(m.mulVector(vec4(dab.direction.x, dab.direction.y, dab.direction.z, 0.0f))), unit(u, vec3(1, 0, 0)));
    // A direction parallel to the normal has a zero cross product, which is where the fixed side
    // comes in.
    const vec3 side = unit(cross(d, n), vec3(0, 1, 0));
    DSpline::Point p;
    p.position = vec4(at.x, at.y, at.z, 1.0f);
    p.normal = vec4(n.x, n.y, n.z, 0.0f);
    p.side = vec4(side.x, side.y, side.z, 0.0f);
    p.weight = width > 0.0f ? 2.0f * dab.radius / width : 1.0f;
    p.curveT = t;
    p.kind = end ? 3 : 2;
    return p;
}

int32_t segmentTotal(const DiscretizedSpline& spline)
{
    int32_t total = 0;
    // The size is made signed before 1 is taken off, so an empty path counts 0 segments instead of
    // wrapping.
    for (const DSpline::Path& path : spline.getPaths())
        total += std::max<int32_t>(0, int32_t(path.points.size()) - 1);
    return total;
}

}  // namespace

std::vector<int32_t> buildTubePaths(const std::vector<StrokePoint>& dabs, const BrushSymmetrySettings& symmetry,
                                    float width, const DiscretizedSpline::BuildParams& params,
                                    DiscretizedSpline& spline, bool preload)
{
    // Path building rewrites the run in place and writes corner samples after it.
    const auto withRoom = [](std::vector<DSpline::Point>& run) { run.resize(run.size() * 2 + 64); };
    if (preload) {
        std::vector<DSpline::Point> run;
        for (int i = 0; i < 3; ++i) {
            DSpline::Point p;
            p.position = vec4(float(i), float(i), float(i), 1.0f);
            p.curveT = float(i) / 2.0f;
            p.kind = i == 1 ? 2 : 3;
            run.push_back(p);
        }
        withRoom(run);
        // Passes the real count of 3, not run.size(), which withRoom has raised to 70.
        spline.addPaths(run.data(), 3, false, true, 0, 0, params);
        return {0};
    }
    const int32_t copies = symmetry.enabled ? std::max(1, symmetry.getCount()) : 1;
    std::vector<int32_t> counts;
    counts.reserve(size_t(copies));
    const uint32_t n = uint32_t(dabs.size());
    for (int32_t c = 0; c < copies; ++c) {
        const matrix m = c == 0 ? matrix() : symmetry.getPreTransform(c);
        std::vector<DSpline::Point> run;
        run.reserve(size_t(n) * 2 + 64);
        // Five dabs get t = 0, 0.25, 0.5, 0.75, 1. A lone dab gets 0, avoiding 0 / 0, and is
        // marked as an end.
        for (uint32_t i = 0; i < n; ++i)
            run.push_back(tubeSample(dabs[i], m, width, n > 1 ? float(i) / float(n - 1) : 0.0f, i == 0 || i + 1 == n));
        withRoom(run);
        spline.addPaths(run.data(), n, false, true, c, c, params);
        // Must follow addPaths so that this copy is included: two paths of 5 points in an empty
        // spline give 4, then 8.
        counts.push_back(segmentTotal(spline));
    }
    return counts;
}

TubeFillOptions tubeFillOptions(int32_t method, bool overlapSetting, int32_t maskAlign)
{
    TubeFillOptions o;
    const bool alongSpline = method == TubeProjection::FitToSpline || method == TubeProjection::TileStrip;
    o.overlapComposite = overlapSetting && alongSpline;
    o.projectedMaskOff = alongSpline ? 1 : maskAlign;
    o.fillProjection = method == TubeProjection::UV ? TubeProjection::FitToSpline : method;
    // Tests the substituted projection, so UV arrives here as Fit To Spline and passes; Fit To
    // Brush (8) and 0 do not.
    o.drawsMeshes = (o.fillProjection & 0x1F6) != 0;
    return o;
}

std::vector<std::string> tubeDefines(const TubeDefineInputs& in)
{
    std::vector<std::string> d;
    if (in.stencil) {
        d.push_back("USE_STENCIL");
        // StrokeTubePainter::programDefineList splits this at the '=' into name and value.
        d.push_back("SYMMETRY_COUNT=" + std::to_string(in.symmetryCount));
        if (in.symmetryCount > 1 && in.inViewport)
            d.push_back("PER_SPLOT_STENCIL");
    }
    if (in.contourAmplitude != 0.0f)
        d.push_back("SPLINE_CONTOUR");
    if (in.alphaTexture)
        d.push_back("USE_ALPHA_FOR_LOOKUP");
    if (in.options.projectedMaskOff == 0)
        d.push_back("USE_PROJECTED_MASK");
    if (in.method == TubeProjection::TileStrip)
        d.push_back("SPLINE_TILE_STRIP");
    if (in.method == TubeProjection::UV)
        d.push_back("SPLINE_MATERIAL_UV_PROJECTION");
    if (in.options.overlapComposite)
        d.push_back("SPLINE_OVERLAP_COMPOSITE");
    return d;
}

uint32_t nextTubeDitherSeed(uint32_t& state)
{
    const uint32_t first = state * 214013u + 2531011u;
    const uint32_t second = first * 214013u + 2531011u;
    state = second;
    // From state 0 the steps give 0x00269EC3 and 0x1E278E7A, so the seed is 0x00261E27. Unsigned
    // wraparound supplies the modulus.
    return (first & 0xFFFF0000u) | (second >> 16);
}

vec4 tubeTileScaleBias(int32_t tileMode, int32_t u, int32_t v)
{
    if (tileMode != 2)
        return vec4(1.0f, 1.0f, 0.0f, 0.0f);
    // Tile (1, 2) gives (1, 1, -2, -4); in other modes u and v are ignored.
    return vec4(1.0f, 1.0f, -2.0f * float(u), -2.0f * float(v));
}

}  // namespace qorv
