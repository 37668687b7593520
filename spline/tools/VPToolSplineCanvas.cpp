// The spline tool on a 2D canvas: the layer's shapes are drawn where the canvas shows
// them (their texture coordinates, or the spline plane fitted into the canvas when its
// spline-plane view is on) and a click on an outline selects that shape. Outlines are
// gathered in canvas points through the same mapping for drawing and picking, so a line
// is picked exactly where it is seen.

#include "spline/tools/VPToolSpline.h"

#include "app/Preferences.h"
#include "geometry/MeshEditor.h"
#include "scene/History.h"
#include "spline/GeodesicSpline.h"
#include "spline/SplineBase.h"
#include "spline/tools/ProjectedSpline.h"
#include "spline/tools/SplineCanvasMapping.h"
#include "spline/tools/SplineDelegate.h"
#include "spline/tools/SplineToolDrawing.h"
#include "scene/SubMeshSceneObject.h"
#include "texproject/LayerPainterSurface.h"
#include "viewport/ViewportCanvas.h"
#include "viewport/ViewportCanvasParams.h"
#include "viewport/QuickDrawShared.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <vector>

namespace qorv {

namespace {

// The rectangle is packed as minimum x, minimum y, maximum x, maximum y. A spline that is not
// projected has no extent of its own and gets the square from -1 to 1.
vec4 splinePlaneRect(const SplineBase& spline)
{
    if (const auto* projected = dynamic_cast<const ProjectedSpline*>(&spline))
        return vec4(projected->planeExtentMin.x, projected->planeExtentMin.y, projected->planeExtentMax.x,
                    projected->planeExtentMax.y);
    return vec4(-1.0f, -1.0f, 1.0f, 1.0f);
}

float squaredDistance3(const vec4& a, const vec4& b)
{
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz;
}

// The nearest place is clamped to the segment, so beyond an end the distance is to that end. From
// (13, 4) to the segment (0, 0)-(10, 0), t is 1.3, clamped to 1, and the distance is 5. A segment
// of no length keeps t at 0 and measures to its one point.
float segmentDistance(const vec2& p, const vec2& a, const vec2& b)
{
    const float dx = b.x - a.x, dy = b.y - a.y;
    const float len2 = dx * dx + dy * dy;
    float t = len2 > 0.0f ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / len2 : 0.0f;
    t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
    const float ex = a.x + dx * t - p.x, ey = a.y + dy * t - p.y;
    return std::sqrt(ex * ex + ey * ey);
}

// The sub-meshes the canvas shows (none on a canvas without a surface).
std::vector<SubMeshSceneObject*> canvasShownMeshes(const Viewport* viewport)
{
    const auto* canvas = dynamic_cast<const ViewportCanvas*>(viewport);
    // meshList is a callable that may be unset, so it is tested before it is called.
    if (!canvas || !canvas->getSurface() || !canvas->getSurface()->meshList)
        return {};
    return canvas->getSurface()->meshList();
}

// The shown sub-meshes of a mesh object, with the triangle range each holds.
template <class Fn>
void forEachObjectSubmesh(const std::vector<SubMeshSceneObject*>& meshes, uint64_t object, Fn&& fn)
{
    // Object 0 stands for no mesh object, and without the parent lookup no sub-mesh can be
    // matched; in both cases fn is not called.
    const auto& parentOf = GeodesicSpline::meshServices().parentMeshID;
    if (!parentOf || object == 0)
        return;
    for (SubMeshSceneObject* sub : meshes)
        if (sub && parentOf(sub) == object) {
            const SubMeshIndexRange& range = sub->getIndexRange();
            // Index positions become triangle numbers, with the end exclusive: a first index of
            // 300 and a count of 150 give triangles 100 up to, but not including, 150. These
            // compare directly with the triangle stored in a surface point.
            fn(sub, range.firstIndex / 3, (range.firstIndex + range.indexCount) / 3);
        }
}

// The cell the canvas shows a surface point's texture set in: that of the shown sub-mesh
// of its mesh object holding its triangle.
vec2 surfacePointCell(const std::vector<SubMeshSceneObject*>& meshes, uint64_t object, int32_t triangle)
{
    // Cell (0, 0) is also the answer for a point without a triangle and for one whose sub-mesh the
    // canvas does not show, so such points are placed by their plain texture coordinates.
    vec2 cell(0.0f, 0.0f);
    if (triangle < 0)
        return cell;
    forEachObjectSubmesh(meshes, object, [&](const SubMeshSceneObject* sub, uint32_t first, uint32_t end) {
        if (uint32_t(triangle) >= first && uint32_t(triangle) < end)
            cell = splineCanvasSetCell(sub);
    });
    return cell;
}

// A surface shape is shown in the cell of its first point's texture set.
vec2 shapeCell(const SplineBase& spline, int32_t shape, const std::vector<SubMeshSceneObject*>& meshes)
{
    // One cell serves the whole shape, so its outline is not split between cells when later points
    // lie in another texture set. Missing or empty shapes get cell (0, 0), which lets callers pass
    // an index of -1.
    if (spline.getSplineType() != SplineType::Geodesic || meshes.empty() || !spline.shapeExists(shape) ||
        spline.getShape(shape).points.empty())
        return vec2(0.0f, 0.0f);
    const SplineShape& form = spline.getShape(shape);
    return surfacePointCell(meshes, form.meshID, form.points.front().triangle);
}

// The texture coordinates of a surface shape's preview samples (its mesh's frame): those
// of the surface point nearest each sample, within half the preview's reach (the samples
// run on the chord between surface points); pieces of at least two, cut where a sample
// has none and at seams.
std::vector<std::vector<vec4>> auditionOnTexture(const GeodesicSpline& surface, int32_t shape,
                                                 const DSpline::Path& audition)
{
    std::vector<std::vector<vec4>> out;
    const SmartReference<Mesh> mesh = surface.shapeExists(shape) ? surface.getMesh(shape) : SmartReference<Mesh>();
    if (!mesh || audition.points.size() < 2)
        return out;
    float reach = 0.0f;
    for (const DSpline::Point& p : audition.points)
        reach = std::max(reach, std::sqrt(squaredDistance3(p.position, audition.points.front().position)));
    // The reach is half the largest distance from the first sample, plus a little so that it is
    // never zero: samples extending 4 units from the first give 2.0001. A sample with no surface
    // that near counts as having no texture coordinate.
    reach = reach * 0.5f + 1e-4f;
    std::vector<vec4> run;
    // Closes the run gathered so far. The seam split can leave single samples, which make no line
    // and are dropped, and the run is emptied so that the next one starts clean.
    const auto endRun = [&] {
        for (std::vector<vec4>& piece : splitSplineStripAtSeams(run))
            if (piece.size() >= 2)
                out.push_back(std::move(piece));
        run.clear();
    };
    for (const DSpline::Point& p : audition.points) {
        uint32_t triangle = 0;
        vec4 weights;
        const float* positions[3] = {};
        const float* texCoords[3] = {};
        if (!MeshEditor::resolvePointToMesh(mesh.get(), p.position, reach, triangle, weights) ||
            !MeshEditor::getTriangle(mesh.get(), triangle, positions, texCoords) || !texCoords[0] || !texCoords[1] ||
            !texCoords[2]) {
            // A sample without a place ends the run instead of just being skipped; otherwise the
            // band would be drawn straight across the gap between its neighbours.
            endRun();
            continue;
        }
        vec4 uv(0.0f, 0.0f, 0.0f, 1.0f);
        for (int k = 0; k < 3; ++k) {
            // The three weights blend the corner texture coordinates in the same way as they place
            // the sample in the triangle.
            uv.x += weights[k] * texCoords[k][0];
            uv.y += weights[k] * texCoords[k][1];
        }
        run.push_back(uv);
    }
    endRun();
    return out;
}

// The place in the plane of a surface point's triangle (`local`, in its mesh's frame) that
// the triangle's texture mapping puts (du, dv) from the point: where a handle's end shown
// there lies. False on a triangle without a texture mapping.
bool tangentPlanePlace(const Mesh& mesh, int32_t triangle, const vec4& local, float du, float dv, vec4& tip)
{
    // Solves for the steps s and t along the triangle's two edges whose texture offsets add up to
    // (du, dv), then takes the same steps along the edges in space. With texture edges (0.5, 0)
    // and (0, 0.5), an offset of (0.1, 0.2) gives d = 0.25, s = 0.2 and t = 0.4.
    const float* positions[3] = {};
    const float* texCoords[3] = {};
    if (triangle < 0 || !MeshEditor::getTriangle(&mesh, uint32_t(triangle), positions, texCoords) || !texCoords[0] ||
        !texCoords[1] || !texCoords[2])
        return false;
    const float a0 = texCoords[1][0] - texCoords[0][0], a1 = texCoords[1][1] - texCoords[0][1];
    const float b0 = texCoords[2][0] - texCoords[0][0], b1 = texCoords[2][1] - texCoords[0][1];
    const float d = a0 * b1 - b0 * a1;
    // Written as a negated comparison so that a NaN determinant is refused along with a zero one,
    // where the triangle's texture corners lie on one line.
    if (!(std::fabs(d) > 0.0f))
        return false;
    const float s = (du * b1 - b0 * dv) / d, t = (a0 * dv - du * a1) / d;
    tip = local;
    for (int c = 0; c < 3; ++c)
        tip[c] += s * (positions[1][c] - positions[0][c]) + t * (positions[2][c] - positions[0][c]);
    tip.w = 1.0f;
    // A very small determinant can still drive the steps to infinity, so the result is checked
    // before a caller stores it.
    return std::isfinite(tip.x) && std::isfinite(tip.y) && std::isfinite(tip.z);
}

}  // namespace

bool splineCanvasShowsPlane(Viewport* viewport, const SplineBase* spline)
{
    auto* canvas = dynamic_cast<ViewportCanvas*>(viewport);
    // The first test proves that the viewport is a canvas, so the pointer from the cast is not
    // null by the time the surface is asked for.
    return splineCanvasCanShowPlane(viewport, spline) && canvas->getSurface() &&
           canvas->getSurface()->getSplinePlaneView();
}

// Maps spline plane coordinates to the canvas's UVs. When the plane is not shown the default
// matrix is returned, so callers check for the plane view before they rely on the result.
matrix splineCanvasPlaneToUV(Viewport* viewport, const SplineBase* spline)
{
    if (!splineCanvasShowsPlane(viewport, spline))
        return matrix();
    auto* canvas = static_cast<ViewportCanvas*>(viewport);
    const LayerPainterSurface* surface = canvas->getSurface();
    float minU = 0.0f, minV = 0.0f, maxU = 1.0f, maxV = 1.0f;
    surface->getCanvasUVBounds(minU, minV, maxU, maxV);
    const CanvasRect r = surface->getCanvasRect();
    const float rw = r.x1 - r.x0, rh = r.y1 - r.y0;
    // A canvas rectangle of no height falls back to an aspect of 1 instead of dividing by zero;
    // one of 800 by 400 gives 2.
    const float aspect = rh != 0.0f ? rw / rh : 1.0f;
    return splineCanvasConversionMatrix(splinePlaneRect(*spline), vec2(minU, minV), vec2(maxU, maxV), aspect,
                                        canvas->getBounds().getWidth(), canvas->getBounds().getHeight());
}

vec2 splineCanvasUVToLocal(const ViewportCanvas* canvas, float u, float v)
{
    const vec4 p = canvas->uvToLocal(u, v);
    return vec2(p.x, p.y);
}

bool splineCanvasLocalToUV(const ViewportCanvas* canvas, float x, float y, vec2& uv)
{
    // The inverse of splineCanvasUVToLocal is read from the two mapped corners, which holds
    // because that mapping only scales and moves. With corners at (100, 50) and (612, 562), the
    // place (356, 306) gives (0.5, 0.5). A flipped axis just has a negative span; a collapsed one
    // returns false and leaves uv alone.
    const vec2 a = splineCanvasUVToLocal(canvas, 0.0f, 0.0f), b = splineCanvasUVToLocal(canvas, 1.0f, 1.0f);
    if (b.x == a.x || b.y == a.y)
        return false;
    uv = vec2((x - a.x) / (b.x - a.x), (y - a.y) / (b.y - a.y));
    return true;
}

matrix splineCanvasPlaneToLocal(ViewportCanvas* canvas, const SplineBase* spline)
{
    // The fit and the UV mapping only scale and move, so three mapped points give the
    // whole affine map.
    const matrix toUV = splineCanvasPlaneToUV(canvas, spline);
    const auto local = [&](float x, float y) {
        const vec4 uv = toUV * vec4(x, y, 0.0f, 1.0f);
        return splineCanvasUVToLocal(canvas, uv.x, uv.y);
    };
    const vec2 o = local(0.0f, 0.0f), ex = local(1.0f, 0.0f), ey = local(0.0f, 1.0f);
    // The first two groups of four are the canvas steps for one unit of plane x and plane y, and
    // the last group is where the plane's origin lands. If the origin maps to (100, 50) and (1, 0)
    // maps to (150, 50), the x step is (50, 0).
    return matrix(ex.x - o.x, ex.y - o.y, 0.0f, 0.0f, ey.x - o.x, ey.y - o.y, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, o.x,
                  o.y, 0.0f, 1.0f);
}

std::vector<QuickDraw::PlaneGridParams> splineCanvasPlaneGrids(const SplineBase& spline, const matrix& planeToLocal,
                                                               float gridOpacity, float gridOpacitySecondary)
{
    const vec4 rect = splinePlaneRect(spline);
    float step = 0.5f;
    int32_t subdivisions = 0;
    if (const auto* projected = dynamic_cast<const ProjectedSpline*>(&spline)) {
        // Cells are square and sized by the plane's longer side: a plane of 4 by 2 with 8
        // divisions gets cells of 0.5. A division count below one is raised to one, which keeps
        // the division valid.
        step = std::max(rect.z - rect.x, rect.w - rect.y) / float(std::max(1, projected->gridDivisions));
        subdivisions = projected->gridSubdivisions;
    }
    std::vector<QuickDraw::PlaneGridParams> out;
    for (const SplineGridPass& pass : splineGridPasses(gridOpacity, gridOpacitySecondary, rect)) {
        if (!pass.drawn)
            continue;
        QuickDraw::PlaneGridParams g;
        g.transform = planeToLocal;
        g.flag = true;
        g.rectMin[0] = pass.rect.x;
        g.rectMin[1] = pass.rect.y;
        g.rectMax[0] = pass.rect.z;
        g.rectMax[1] = pass.rect.w;
        g.cellSize = step;
        g.widthA = 2.0f;
        g.cellCount = subdivisions;
        g.lineWidth = 3.0f;
        g.auxValue = pass.fadeLength;
        g.widthC = 1.5f;
        g.colorA = SplineUIDetails::gridColorMainInner;
        g.colorB = SplineUIDetails::gridColorMainOuter;
        g.colorC = SplineUIDetails::gridColorSub;
        // The pass's opacity replaces the alpha of the three colours, so it has to come after they
        // are copied from the shared constants.
        g.colorA.w = g.colorB.w = g.colorC.w = pass.opacity;
        out.push_back(g);
    }
    return out;
}

void VPToolSpline::drawCanvasVPSplinePlane(ViewportCanvas* canvas)
{
    const SplineBase* spline = getSpline(canvas);
    if (!canvas || !spline)
        return;
    // The plane replaces the texture: a near-black ground over the whole canvas.
    QuickDraw draw(QuickDraw::Raster);
    draw.depthMode = 0;
    draw.color4(vec4(0.02745098f, 0.02745098f, 0.02745098f, 1.0f));
    // The opaque ground covers the canvas from edge to edge, so it must be drawn before the grids.
    draw.drawXYRect(0.0f, 0.0f, canvas->getBounds().getWidth(), canvas->getBounds().getHeight(), true);
    for (const QuickDraw::PlaneGridParams& grid :
         splineCanvasPlaneGrids(*spline, splineCanvasPlaneToLocal(canvas, spline), Preferences::Global.vectorGridOpacity,
                                Preferences::Global.vectorGridOpacitySecondary))
        draw.drawGrid(grid);
}

void VPToolSpline::drawFilledPlaneShapes(ViewportCanvas* canvas)
{
    const SplineBase* spline = getSpline(canvas);
    if (!canvas || !spline || spline->renderMode != SplineRenderMode::Solid || spline->getShapeCount() == 0)
        return;
    // The fill is made at the first draw that needs it and then kept by the tool, so later draws
    // use the same object.
    if (!planeFill)
        planeFill = std::make_unique<SplineFill>();
    // The plane's coordinates through the canvas's points into the canvas's view, which
    // the overlay pass has set to the canvas's pixels.
    const matrix toClip = quickdraw::orthoBox(0.0f, 0.0f, canvas->getBounds().getWidth(), canvas->getBounds().getHeight())
                              .mul44(splineCanvasPlaneToLocal(canvas, spline));
    planeFill->draw(*spline, matrix(), toClip, vec4(-1000.0f, -1000.0f, 1000.0f, 1000.0f), matrix());
}

bool splineCanvasCanShowPlane(Viewport* viewport, const SplineBase* spline)
{
    // Surface splines are refused because their points lie on a mesh and have no common plane. The
    // cast comes first, so a null viewport or one that is not a canvas gives false without
    // touching the spline.
    return dynamic_cast<ViewportCanvas*>(viewport) && spline && spline->getSplineType() != SplineType::Geodesic;
}

bool VPToolSpline::canUseVPForSplinePlane(Viewport* viewport) const
{
    return splineCanvasCanShowPlane(viewport, getSpline(viewport));
}

bool VPToolSpline::useVPForSplinePlane(Viewport* viewport) const
{
    return splineCanvasShowsPlane(viewport, getSpline(viewport));
}

bool VPToolSpline::canvasShowsTexture() const
{
    // The answer concerns the canvas of the event being handled, or the one being drawn while
    // drawCanvasOverlay has it swapped in; without such a canvas it is false.
    return eventCanvas && !useVPForSplinePlane(eventCanvas);
}

matrix VPToolSpline::getCanvasConversionMatrix(Viewport* viewport) const
{
    return splineCanvasPlaneToUV(viewport, getSpline(viewport));
}

// Gathers lines and marks without drawing them, so drawing and picking can share it. Drawing
// passes everyShape as false. Picking passes true, which adds outlines whose style leaves them
// undrawn and leaves out the outline before rounding and the preview band.
VPToolSpline::Overlay VPToolSpline::buildCanvasOverlay(const SplineDelegate& delegate,
                                                       const Function<vec2(float, float)>& toLocal, bool onPlane,
                                                       const matrix& planeToUV, bool everyShape,
                                                       const std::vector<SubMeshSceneObject*>& meshes) const
{
    Overlay out;
    const SplineBase* spline = delegate.getSpline();
    if (!spline)
        return out;
    // A projected spline has no texture form: it shows only on the plane.
    if (!onPlane && spline->getSplineType() == SplineType::Projected)
        return out;
    const SplineSpace space = onPlane ? SplineSpace::Stored : SplineSpace::UV;
    // The cell offset applies to texture coordinates only; on the plane it is ignored, and the
    // point goes through the plane's fit into UVs first.
    const auto local = [&](const vec4& p, const vec2& cell = vec2(0.0f, 0.0f)) {
        if (!onPlane)
            return toLocal(p.x + cell.x, p.y + cell.y);
        const vec4 uv = planeToUV * vec4(p.x, p.y, 0.0f, 1.0f);
        return toLocal(uv.x, uv.y);
    };
    // A line of `shape` (-1: picked as none) drawn where `placedBy`'s texture set shows.
    const auto addLines = [&](int32_t shape, int32_t placedBy, const std::vector<vec4>& points,
                              const SplineLineStyle& style, const vec4& inner, const vec4& outer) {
        // On the texture a strip never bridges a seam.
        const std::vector<std::vector<vec4>> pieces =
            onPlane ? std::vector<std::vector<vec4>>{points} : splitSplineStripAtSeams(points);
        // The cell comes from placedBy and not from shape, because a line that must not be picked
        // carries -1 as its shape and still has to stand in the right cell.
        const vec2 cell = shapeCell(*spline, placedBy, meshes);
        for (const std::vector<vec4>& piece : pieces) {
            if (piece.size() < 2)
                continue;
            Overlay::Line line;
            line.shape = shape;
            line.width = style.width;
            line.inner = inner;
            line.outer = outer;
            for (const vec4& p : piece)
                line.points.push_back(local(p, cell));
            out.lines.push_back(std::move(line));
        }
    };
    const int32_t count = spline->getShapeCount();
    // A selected rounded shape also shows its outline before rounding, faint, under the
    // rounded one.
    for (int32_t shape = 0; shape < count && !everyShape; ++shape) {
        if (!spline->shapeIsVisible(shape, true) || !delegate.shapeIsSelected(shape) ||
            !spline->getShape(shape).hasRounding())
            continue;
        SplineLineStyle raw = splineLineStyle(delegate, shape, hoveredShape, mouseHeld, onPlane, true);
        if (!raw.drawn)
            continue;
        raw.width = 3.0f;
        addLines(-1, shape, spline->getShapeRepresentation(shape, space, false), raw, SplineUIDetails::rawLineInner,
                 SplineUIDetails::rawLineOuter);
    }
    for (int32_t shape = 0; shape < count; ++shape) {
        if (!spline->shapeIsVisible(shape, true))
            continue;
        SplineLineStyle style = splineLineStyle(delegate, shape, hoveredShape, mouseHeld, onPlane, true);
        // An outline hidden by its style is still gathered for picking, so a click where it runs
        // selects the shape.
        if (!style.drawn && everyShape)
            style.drawn = true;
        if (style.drawn)
            addLines(shape, shape, spline->getShapeRepresentation(shape, space, true), style, style.inner,
                     style.outer);
    }
    if (!pointEditing)
        return out;
    // Each entry carries the point's real index in its shape. Points without a place are missing
    // from the list, so a position in the list must not be used as an index.
    for (const auto& [index, shown] : canvasShownPoints(delegate, onPlane, meshes)) {
        const int32_t shape = index.shape, i = index.point;
        {
            const PointDrawParams params = getDrawParamsForPoint(nullptr, SplineIndex{shape, i}, onPlane);
            const bool pressed = pressedPoint.shape == shape && pressedPoint.point == i;
            const bool hovered = hoveredPoint.shape == shape && hoveredPoint.point == i;
            const SplinePointLook look =
                splinePointLook(shown, params.selected, params.hovered, params.showHandles,
                                pressed ? int32_t(pressedPoint.element) : 0, hovered ? int32_t(hoveredPoint.element) : 0);
            if (!look.drawn)
                continue;
            // Handles in the point's own UV (or plane) frame: their ends map like the point.
            for (const SplinePointLook::Handle& h : look.handles) {
                if (!h.drawn)
                    continue;
                Overlay::Line line;
                line.width = 3.0f;
                line.inner = h.inner;
                line.outer = h.outer;
                // canvasShownPoints has already moved the point into its texture set's cell, so no
                // cell is passed here; passing one would shift the handle twice.
                line.points = {local(shown.position), local(h.end)};
                out.lines.push_back(std::move(line));
            }
            out.marks.push_back({local(shown.position), Overlay::Mark::Point, look.pointImage});
            for (const SplinePointLook::Handle& h : look.handles)
                if (h.drawn)
                    out.marks.push_back({local(h.end), Overlay::Mark::Handle, h.image});
        }
    }
    // The next point's preview, where the canvas shows the spline's own positions: its
    // texture for a plain spline, or the plane. Drawn only: the band belongs to no shape
    // and is never picked.
    const DSpline::Path& audition = onPlane ? planeAudition : worldAudition;
    if (!everyShape && (onPlane || spline->getSplineType() == SplineType::Plain) && !audition.points.empty() &&
        (action() == SplineToolAction::Create || action() == SplineToolAction::Sketch)) {
        // A plain spline's positions are its UVs, so there is no seam to break the band at.
        Overlay::Line band;
        band.width = 3.0f;
        band.inner = SplineUIDetails::auditionInner;
        band.outer = SplineUIDetails::auditionOuter;
        for (const DSpline::Point& p : audition.points)
            band.points.push_back(local(p.position));
        const SplineIndex first = delegate.getFirstSelectedPoint();
        if (whatDoesAClickDo(nullptr) != ClickCloseShape) {
            // The mark stands at the end of the band where the new point will go: the front when
            // the shape is extended at its first point, the back otherwise. With point 0 selected
            // in a shape of one point, and extendOpenShape off, the new point goes after it.
            const bool before = extendOpenShape || (first.point == 0 && spline->getPointsInShape(first.shape) >= 2);
            // A closed shape's band runs on round to its first point: the new point
            // stands where the pointer puts it.
            const bool looped = spline->shapeExists(first.shape) && spline->shapeIsLooped(first.shape);
            out.marks.push_back({looped ? local(currentParams.value) : before ? band.points.front() : band.points.back(),
                                 Overlay::Mark::AddPoint, 2});
        }
        // The band is moved into the list only after the mark has read its ends, because a moved
        // band has no points left to read. Holding meta hides the band but leaves the mark.
        if (band.points.size() >= 2 && !metaHeld)
            out.lines.push_back(std::move(band));
    }
    // On a surface spline's texture the band is drawn where the surface nearest to its
    // samples has them, cut at seams; the new point stands at the pointer.
    if (!everyShape && !onPlane && spline->getSplineType() == SplineType::Geodesic && !worldAudition.points.empty() &&
        (action() == SplineToolAction::Create || action() == SplineToolAction::Sketch)) {
        const SplineIndex first = delegate.getFirstSelectedPoint();
        // With nothing selected the shape does not exist and the cell is (0, 0).
        const vec2 cell = shapeCell(*spline, first.shape, meshes);
        if (!metaHeld)
            for (const std::vector<vec4>& piece : auditionOnTexture(static_cast<const GeodesicSpline&>(*spline),
                                                                    first.shape, worldAudition)) {
                Overlay::Line band;
                band.width = 3.0f;
                band.inner = SplineUIDetails::auditionInner;
                band.outer = SplineUIDetails::auditionOuter;
                for (const vec4& uv : piece)
                    band.points.push_back(toLocal(uv.x + cell.x, uv.y + cell.y));
                out.lines.push_back(std::move(band));
            }
        // The pointer's UV is already in the canvas's own layout, cells included, so no cell is
        // added to it, unlike the band's samples.
        if (whatDoesAClickDo(nullptr) != ClickCloseShape)
            out.marks.push_back({toLocal(canvasPointerUV.x, canvasPointerUV.y), Overlay::Mark::AddPoint, 2});
    }
    return out;
}

std::vector<std::pair<SplineIndex, SplinePoint>> VPToolSpline::canvasShownPoints(
    const SplineDelegate& delegate, bool onPlane, const std::vector<SubMeshSceneObject*>& meshes, bool everyShape) const
{
    // The same list feeds the overlay, point picking, canvasPointsShown and the group move, so
    // they agree on where a point stands. everyShape lifts the need for the shape to be selected,
    // but hidden shapes stay out.
    std::vector<std::pair<SplineIndex, SplinePoint>> out;
    const SplineBase* spline = delegate.getSpline();
    if (!spline || (!onPlane && spline->getSplineType() == SplineType::Projected))
        return out;
    const auto* geodesic = dynamic_cast<const GeodesicSpline*>(spline);
    for (int32_t shape = 0; shape < spline->getShapeCount(); ++shape) {
        if ((!everyShape && !delegate.shapeIsSelected(shape)) || !spline->shapeIsVisible(shape, true))
            continue;
        const SplineShape& form = spline->getShape(shape);
        const SmartReference<Mesh> mesh = geodesic ? geodesic->getMesh(shape) : SmartReference<Mesh>();
        for (int32_t i = 0; i < form.size(); ++i) {
            SplinePoint shown = form.points[size_t(i)];
            if (!onPlane) {
                const bool placed = geodesic ? geodesic->getPointUV(form.points[size_t(i)], shown, mesh.get())
                                             : spline->getPointUV(form.points[size_t(i)], shown);
                if (!placed)
                    continue;
                // The UV form carries no w of its own; the stored point's decides.
                shown.position.w = form.points[size_t(i)].position.w;
                if (geodesic) {
                    const vec2 cell = surfacePointCell(meshes, form.meshID, form.points[size_t(i)].triangle);
                    // Only the position is moved into the cell: handles are offsets from their
                    // point and go along with it.
                    shown.position.x += cell.x;
                    shown.position.y += cell.y;
                }
            }
            out.emplace_back(SplineIndex{shape, i}, shown);
        }
    }
    return out;
}

SplineSubPoint VPToolSpline::canvasPointAt(const SplineDelegate& delegate, const Function<vec2(float, float)>& toLocal,
                                           bool onPlane, const matrix& planeToUV, const vec2& at,
                                           const std::vector<SubMeshSceneObject*>& meshes) const
{
    SplineSubPoint best;
    // Starting at the pick radius makes it the limit: a candidate at that distance or farther is
    // never taken, and the result then keeps its default value.
    float bestDistance = kPickRadius;
    if (!pointEditing)
        return best;
    const auto consider = [&](const vec4& position, const SplineIndex& index, SplinePointElement element) {
        vec4 uv = position;
        if (onPlane)
            uv = planeToUV * vec4(uv.x, uv.y, 0.0f, 1.0f);
        const vec2 p = toLocal(uv.x, uv.y);
        const float d = std::sqrt((p.x - at.x) * (p.x - at.x) + (p.y - at.y) * (p.y - at.y));
        // The test is strict, so at equal distance the earlier candidate stays. A point is offered
        // before its own handles, and a handle lying exactly on its point therefore does not hide
        // it.
        if (d < bestDistance) {
            bestDistance = d;
            best.shape = index.shape;
            best.point = index.point;
            best.element = element;
        }
    };
    for (const auto& [index, shown] : canvasShownPoints(delegate, onPlane, meshes)) {
        consider(shown.position, index, SplinePointElement::Point);
        // The handles the overlay draws for the point, where it draws them.
        const PointDrawParams params = getDrawParamsForPoint(nullptr, index, onPlane);
        // The pressed and hovered elements are passed as 0 because just the drawn flags and handle
        // ends are used here, not the images or colours.
        const SplinePointLook look = splinePointLook(shown, params.selected, params.hovered, params.showHandles, 0, 0);
        for (int h = 0; h < 2; ++h)
            if (look.drawn && look.handles[h].drawn)
                consider(look.handles[h].end, index, h == 0 ? SplinePointElement::InHandle : SplinePointElement::OutHandle);
    }
    return best;
}

// Turns a canvas UV into the value that would move an existing point or handle there, without
// changing the spline. When it returns false, out may already be reset or partly filled, so
// callers use it on true alone.
bool VPToolSpline::canvasPointParams(Viewport* viewport, const SplineSubPoint& index, float u, float v,
                                     SplinePointParams& out) const
{
    const SplineBase* spline = getSpline(viewport);
    if (!spline || !spline->shapeExists(index.shape) || index.point < 0 ||
        index.point >= spline->getPointsInShape(index.shape) || !std::isfinite(u) || !std::isfinite(v))
        return false;
    out = SplinePointParams();
    out.shape = index.shape;
    out.point = index.point;
    out.element = index.element;
    out.space = SplineSpace::Stored;
    // A handle's end goes where the pointer is, in the same space as its point.
    const bool handle = index.element == SplinePointElement::InHandle || index.element == SplinePointElement::OutHandle;
    if (!handle && index.element != SplinePointElement::Point)
        return false;
    const SplinePoint& stored = spline->getShape(index.shape).points[size_t(index.point)];
    if (useVPForSplinePlane(viewport)) {
        // The matrix runs from the plane to UVs, so it is inverted for the way back; a fit that
        // has collapsed cannot be inverted, and the move is refused.
        matrix toPlane = getCanvasConversionMatrix(viewport);
        if (!toPlane.invertAffine())
            return false;
        const vec4 p = toPlane * vec4(u, v, 0.0f, 1.0f);
        // The stored w is kept, so a move on the canvas changes where the point is and nothing
        // else about its position.
        out.value = vec4(p.x, p.y, 0.0f, stored.position.w);
        return true;
    }
    switch (spline->getSplineType()) {
    case SplineType::Plain:
        out.value = vec4(u, v, 0.0f, stored.position.w);
        return true;
    case SplineType::Geodesic: {
        const auto& surface = static_cast<const GeodesicSpline&>(*spline);
        const SmartReference<Mesh> mesh = surface.getMesh(index.shape);
        if (!mesh)
            return false;
        const matrix toWorld = surface.getMeshMatrix(index.shape);
        if (handle) {
            // The handle lies in its point's tangent plane: the plane of the point's
            // triangle, whose texture mapping (the one the canvas draws the handle by) is
            // inverted for the end's offset from the point.
            if (stored.triangle < 0)
                return false;
            const std::vector<SubMeshSceneObject*> meshes = canvasShownMeshes(viewport);
            // The pointer's UV includes the cell, while the point's own texture coordinate does
            // not, so the cell is taken off before the two are subtracted. In cell (1, 0), a
            // pointer at u = 1.45 and a point at 0.40 give an offset of 0.05.
            const vec2 cell = surfacePointCell(meshes, surface.getShape(index.shape).meshID, stored.triangle);
            const vec4 at = surface.posToUV(stored.position, uint32_t(stored.triangle), mesh.get());
            vec4 tip;
            if (!tangentPlanePlace(*mesh, stored.triangle, stored.position, u - cell.x - at.x, v - cell.y - at.y, tip))
                return false;
            out.value = toWorld * tip;
            return true;
        }
        // The surface points whose texture coordinate is (u, v): the nearest to where the
        // point was wins, on its own connected piece of surface (UISetPoint keeps it there).
        // Each shown sub-mesh of the shape's object is looked in where its texture set
        // stands on the canvas; a canvas that shows none of them shows the mesh's own
        // coordinates.
        float bestDistance = std::numeric_limits<float>::max();
        bool found = false;
        const auto consider = [&](const SplineCanvasSurface::Point& p) {
            // Candidates and the stored point are compared in the mesh's frame, where both already
            // are; just the winner's place is turned into world space. Comparing squared distances
            // gives the same order without a square root.
            const float distance = squaredDistance3(p.local, stored.position);
            if (distance < bestDistance) {
                bestDistance = distance;
                out.value = toWorld * p.local;
                out.triangle = int32_t(p.triangle);
                found = true;
            }
            return true;
        };
        bool shown = false;
        forEachObjectSubmesh(canvasShownMeshes(viewport), surface.getShape(index.shape).meshID,
                             [&](const SubMeshSceneObject* sub, uint32_t first, uint32_t end) {
                                 // Set as soon as the canvas shows one of the object's sub-meshes,
                                 // even if no surface is found there. The fallback below is then
                                 // skipped, so a miss on the shown sub-meshes refuses the move and
                                 // does not look in cells they do not occupy.
                                 shown = true;
                                 const vec2 cell = splineCanvasSetCell(sub);
                                 canvasSurface.forEachPoint(*mesh, u - cell.x, v - cell.y, first, end, consider);
                             });
        if (!shown)
            canvasSurface.forEachPoint(*mesh, u, v, 0, std::numeric_limits<uint32_t>::max(), consider);
        return found;
    }
    default:
        return false;
    }
}

// Finds what a new point at (u, v) would be; near is the point it is to follow and may be one that
// does not exist, such as {-1, -1}. A plane or plain spline needs no surface and ignores near.
bool VPToolSpline::canvasNewPointParams(Viewport* viewport, float u, float v, SplinePointParams& out,
                                        SplineIndex near) const
{
    const SplineBase* spline = getSpline(viewport);
    if (!spline || !std::isfinite(u) || !std::isfinite(v))
        return false;
    out = SplinePointParams();
    out.space = SplineSpace::Stored;
    if (useVPForSplinePlane(viewport)) {
        matrix toPlane = getCanvasConversionMatrix(viewport);
        if (!toPlane.invertAffine())
            return false;
        const vec4 p = toPlane * vec4(u, v, 0.0f, 1.0f);
        out.value = vec4(p.x, p.y, 0.0f, 1.0f);
        return true;
    }
    if (spline->getSplineType() == SplineType::Plain) {
        out.value = vec4(u, v, 0.0f, 1.0f);
        return true;
    }
    const auto* canvas = dynamic_cast<const ViewportCanvas*>(viewport);
    const auto* surface = dynamic_cast<const GeodesicSpline*>(spline);
    if (!canvas || !surface || !canvas->getSurface() || !canvas->getSurface()->meshList)
        return false;
    // The point a new one follows decides between surface points of one texture
    // coordinate (mirrored or overlapping islands): its own mesh object, near it.
    const bool hasNear = surface->indexExists({near.point, near.shape, 0, 0.0f, SplinePointElement::Point});
    const uint64_t nearObject = hasNear ? surface->getShape(near.shape).meshID : 0;
    const vec4 nearPlace =
        hasNear ? surface->getShape(near.shape).points[size_t(near.point)].position : vec4(0.0f, 0.0f, 0.0f, 1.0f);
    const auto& parentOf = GeodesicSpline::meshServices().parentMeshID;
    bool found = false, onNearObject = false;
    float bestDistance = std::numeric_limits<float>::max();
    canvasSurface.forEachHit(canvas->getSurface()->meshList(), u, v, [&](const SplineCanvasSurface::Hit& hit) {
        // Surfaces that cannot be painted are passed over, so another hit at the same texture
        // coordinate can still be used.
        if (!submeshIsPaintable(hit.submesh))
            return true;
        const bool onObject = hasNear && nearObject != 0 && parentOf && parentOf(hit.submesh) == nearObject;
        const float distance = onObject ? squaredDistance3(hit.local, nearPlace) : 0.0f;
        // The first hit is kept unless a later one lies on the followed point's object and is
        // either the first such hit or nearer. Given a hit on another object, then two on the
        // followed one at squared distances 4 and 1, each replaces the one before and the last
        // wins.
        if (found && !(onObject && (!onNearObject || distance < bestDistance)))
            return true;
        found = true;
        onNearObject = onObject;
        bestDistance = distance;
        out.value = hit.world;
        out.triangle = int32_t(hit.triangle);
        out.submesh = hit.submesh;
        return true;
    }, splineCanvasSetCell);
    return found;
}

namespace {

// The canvas of an event and the mapping of its UVs to the canvas's points.
Function<vec2(float, float)> canvasUVToLocal(const ViewportCanvas* canvas)
{
    // The function holds the bare canvas pointer, so it must not be kept longer than the canvas
    // lives. Here it is built for a single call each time.
    return [canvas](float u, float v) { return splineCanvasUVToLocal(canvas, u, v); };
}

}  // namespace

vec4 VPToolSpline::canvasEventPointer(const CanvasInputParams& params)
{
    // The pointer as the canvas maps its UV, so that it lands exactly where the shapes
    // the same mapping draws are seen.
    if (!params.viewport)
        return vec4(params.x, params.y, 0.0f, 0.0f);
    const vec2 local = splineCanvasUVToLocal(params.viewport, params.canvasU, params.canvasV);
    return vec4(local.x, local.y, 0.0f, 0.0f);
}

// The canvas mouse handlers call this before anything that measures, because hit tests and plane
// casts read the canvas, pointer and modifiers stored here and not the event itself.
void VPToolSpline::takeCanvasEvent(const CanvasInputParams& params)
{
    eventCanvas = params.viewport;
    // The cached mapping belongs to the previous event, and the canvas may have been zoomed, moved
    // or changed since, so it is worked out again when next asked for.
    canvasMappingValid = false;
    eventViewValid = false;
    eventPixelScale = 1.0f;
    eventRayOrigin = vec4(0.0f, 0.0f, 0.0f, 1.0f);
    eventRayDirection = vec4(0.0f, 0.0f, 0.0f, 0.0f);
    canvasPointerUV = vec2(params.canvasU, params.canvasV);
    const vec4 local = canvasEventPointer(params);
    // The pointer is kept both as a UV and as a canvas place; canvasUVAt compares against this
    // exact pair to give back the event's UV unrounded.
    canvasPointerLocal = vec2(local.x, local.y);
    // The event carries its own modifiers: Shift adds to a selection on the canvas as it
    // does in a 3D view.
    const uint32_t modifiers = params.firstKeyState.modifiers;
    // Each modifier is its own bit, so combinations come apart cleanly: a value of 5 sets Shift
    // and Alt and leaves Ctrl off.
    mShiftDown = (modifiers & 1u) != 0;
    mCtrlDown = (modifiers & 2u) != 0;
    mAltDown = (modifiers & 4u) != 0;
}

ContextMenu* VPToolSpline::canvasShapeContextMenu(ViewportCanvas* canvas, float x, float y)
{
    if (!getDelegate(canvas) || !canvasTakesEvents(canvas))
        return nullptr;
    CanvasInputParams params = canvas->getScreenInputParams(x, y);
    // The screen conversion gives the surface's own unit square; the canvas's events give
    // the texture coordinates it shows there (several tiles side by side).
    float minU = 0.0f, minV = 0.0f, maxU = 1.0f, maxV = 1.0f;
    canvas->getSurface()->getCanvasUVBounds(minU, minV, maxU, maxV);
    // The unit square is stretched over the bounds that the canvas shows: with U running from 0 to
    // 3, a value of 0.5 becomes 1.5. This has to happen before takeCanvasEvent, which stores the
    // pointer from these fields.
    params.canvasU = minU + (maxU - minU) * params.canvasU;
    params.canvasV = minV + (maxV - minV) * params.canvasV;
    takeCanvasEvent(params);
    return shapeContextMenuAt(canvasEventPointer(params), canvas);
}

bool VPToolSpline::canvasTakesEvents(Viewport* viewport) const
{
    const SplineBase* spline = getSpline(viewport);
    // A projected spline takes events only in the plane view, matching buildCanvasOverlay, which
    // draws nothing of it on a texture. A true result also tells callers that the spline exists.
    return spline && (spline->getSplineType() != SplineType::Projected || useVPForSplinePlane(viewport));
}

bool VPToolSpline::canvasPlaneToLocal(matrix& out) const
{
    // The mapping is worked out once per event, and a failure is remembered too, so a surface
    // spline is not examined again at every call. A new event, or a change of eventCanvas, must
    // clear canvasMappingValid or the old canvas's mapping would be returned.
    if (!canvasMappingValid) {
        canvasMappingValid = true;
        canvasMappingFound = false;
        const SplineBase* spline = getSpline(eventCanvas);
        if (eventCanvas && spline && useVPForSplinePlane(eventCanvas)) {
            canvasMapping = splineCanvasPlaneToLocal(eventCanvas, spline);
            canvasMappingFound = true;
        } else if (eventCanvas && spline && spline->getSplineType() == SplineType::Plain) {
            // A plain spline's positions are its UVs: the canvas's UV mapping, which only
            // scales and moves.
            const vec2 o = splineCanvasUVToLocal(eventCanvas, 0.0f, 0.0f);
            const vec2 ex = splineCanvasUVToLocal(eventCanvas, 1.0f, 0.0f);
            const vec2 ey = splineCanvasUVToLocal(eventCanvas, 0.0f, 1.0f);
            canvasMapping = matrix(ex.x - o.x, ex.y - o.y, 0.0f, 0.0f, ey.x - o.x, ey.y - o.y, 0.0f, 0.0f, 0.0f, 0.0f,
                                   1.0f, 0.0f, o.x, o.y, 0.0f, 1.0f);
            canvasMappingFound = true;
        }
    }
    if (canvasMappingFound)
        out = canvasMapping;
    return canvasMappingFound;
}

bool VPToolSpline::canvasUVAt(const vec4& pixel, vec2& uv) const
{
    if (!eventCanvas)
        return false;
    // The equality is meant to be exact: the pointer's place came from this UV, so returning the
    // UV itself avoids the rounding of a trip through canvas points and back. Other pixels go
    // through the inverse mapping.
    if (pixel.x == canvasPointerLocal.x && pixel.y == canvasPointerLocal.y) {
        uv = canvasPointerUV;
        return true;
    }
    return splineCanvasLocalToUV(eventCanvas, pixel.x, pixel.y, uv);
}

bool VPToolSpline::canvasToSplinePlane(const vec4& pixel, vec4& out) const
{
    const SplineBase* spline = getSpline(eventCanvas);
    vec2 uv;
    if (!spline || !canvasUVAt(pixel, uv))
        return false;
    if (useVPForSplinePlane(eventCanvas)) {
        matrix toPlane = getCanvasConversionMatrix(eventCanvas);
        if (!toPlane.invertAffine())
            return false;
        const vec4 p = toPlane * vec4(uv.x, uv.y, 0.0f, 1.0f);
        out = vec4(p.x, p.y, 0.0f, 1.0f);
    } else if (spline->getSplineType() == SplineType::Plain) {
        out = vec4(uv.x, uv.y, 0.0f, 1.0f);
    } else {
        // A surface spline shown on its texture has no plane to cast to, so callers have to look
        // for a surface point instead.
        return false;
    }
    return std::isfinite(out.x) && std::isfinite(out.y);
}

int32_t VPToolSpline::canvasShapeUnder(const vec4& pos) const
{
    const SplineDelegate* delegate = getDelegate(eventCanvas);
    if (!delegate || !eventCanvas)
        return -1;
    // Every visible shape can be picked, drawn or not.
    const Overlay overlay =
        buildCanvasOverlay(*delegate, canvasUVToLocal(eventCanvas), useVPForSplinePlane(eventCanvas),
                           getCanvasConversionMatrix(eventCanvas), true, canvasShownMeshes(eventCanvas));
    // The overlay is built afresh for the query, because the drawn one leaves out undrawn outlines
    // and holds preview lines that must not be picked.
    return canvasShapeAt(overlay, vec2(pos.x, pos.y));
}

SplineSubPoint VPToolSpline::canvasPointUnder(const vec4& pos) const
{
    const SplineDelegate* delegate = getDelegate(eventCanvas);
    if (!delegate || !eventCanvas)
        return SplineSubPoint{};
    return canvasPointAt(*delegate, canvasUVToLocal(eventCanvas), useVPForSplinePlane(eventCanvas),
                         getCanvasConversionMatrix(eventCanvas), vec2(pos.x, pos.y), canvasShownMeshes(eventCanvas));
}

std::vector<std::pair<SplineIndex, vec2>> VPToolSpline::canvasPointsShown() const
{
    std::vector<std::pair<SplineIndex, vec2>> out;
    const SplineDelegate* delegate = getDelegate(eventCanvas);
    if (!delegate || !eventCanvas)
        return out;
    const bool onPlane = useVPForSplinePlane(eventCanvas);
    const matrix planeToUV = getCanvasConversionMatrix(eventCanvas);
    // Passing true for everyShape brings in the points of visible shapes that are not selected as
    // well.
    for (const auto& [index, shown] : canvasShownPoints(*delegate, onPlane, canvasShownMeshes(eventCanvas), true)) {
        // On a texture the shown position is already a UV with its cell added; on the plane it
        // still has to go through the fit.
        const vec4 uv = onPlane ? planeToUV * vec4(shown.position.x, shown.position.y, 0.0f, 1.0f) : shown.position;
        out.emplace_back(index, splineCanvasUVToLocal(eventCanvas, uv.x, uv.y));
    }
    return out;
}

VPToolSpline::PixelSample VPToolSpline::sampleCanvas(ViewportCanvas* canvas, const vec4& pixel)
{
    PixelSample sample;
    const SplineBase* spline = getSpline(canvas);
    vec2 uv;
    // canvasUVAt works from the stored event, so a canvas other than the event's would be measured
    // with the wrong mapping; it gets an empty sample.
    if (!spline || canvas != eventCanvas || !canvasUVAt(pixel, uv))
        return sample;
    sample.uv = vec4(uv.x, uv.y, 0.0f, 1.0f);
    if (spline->getSplineType() != SplineType::Geodesic) {
        vec4 onPlane;
        // Off a surface spline just the position and UV are filled in; hitObject stays unset even
        // when the cast succeeds.
        if (castToSplinePlane(canvas, pixel, onPlane))
            sample.position = onPlane;
        return sample;
    }
    SplinePointParams here;
    if (!canvasNewPointParams(canvas, uv.x, uv.y, here, canvasFollowedPoint(canvas)))
        return sample;
    sample.hitObject = here.submesh;
    sample.triangle = here.triangle;
    sample.position = here.value;
    return sample;
}

bool VPToolSpline::canvasSurfaceHandle(const PixelSample& sample, const vec4& endPixel, vec4& handle) const
{
    const auto* submesh = dynamic_cast<const SubMeshSceneObject*>(sample.hitObject);
    const Mesh* mesh = submesh ? submesh->getMesh() : nullptr;
    vec2 end;
    if (!mesh || !canvasUVAt(endPixel, end))
        return false;
    const matrix toWorld = submesh->getWorldTransform();
    matrix toMesh = toWorld;
    if (!toMesh.invertAffine())
        return false;
    const vec4 local = toMesh.mulPoint(vec4(sample.position.x, sample.position.y, sample.position.z, 1.0f));
    vec4 tip;
    // Both UVs come from the canvas with the same cell in them, so it cancels in the difference
    // and need not be removed as in canvasPointParams.
    if (!tangentPlanePlace(*mesh, sample.triangle, local, end.x - sample.uv.x, end.y - sample.uv.y, tip))
        return false;
    const vec4 world = toWorld.mulPoint(tip);
    // The handle is returned as an offset in world space, the tip less the point, with w at 0
    // because it is a direction and not a place.
    handle = vec4(world.x - sample.position.x, world.y - sample.position.y, world.z - sample.position.z, 0.0f);
    return true;
}

SplineIndex VPToolSpline::canvasFollowedPoint(Viewport* viewport) const
{
    const SplineDelegate* delegate = getDelegate(viewport);
    // While meta is held no point is followed, so a new point is not drawn towards the selected
    // point's mesh object.
    return delegate && !metaHeld ? delegate->getFirstSelectedPoint() : SplineIndex{-1, -1};
}

int32_t VPToolSpline::canvasShapeAt(const Overlay& overlay, const vec2& at)
{
    int32_t best = -1;
    float bestDistance = kPickRadius;
    for (const Overlay::Line& line : overlay.lines) {
        // Lines without a shape, such as the preview band, are passed over, so they cannot hide an
        // outline that runs beneath them.
        if (line.shape < 0)
            continue;
        for (size_t i = 1; i < line.points.size(); ++i) {
            const float d = segmentDistance(at, line.points[i - 1], line.points[i]);
            // Distances are in canvas points and must be below the pick radius. At equal distance
            // the line gathered first keeps the pick.
            if (d < bestDistance) {
                bestDistance = d;
                best = line.shape;
            }
        }
    }
    return best;
}

void VPToolSpline::canvasMouseMove(const CanvasInputParams& params)
{
    takeCanvasEvent(params);
    if (!params.viewport || !getDelegate(params.viewport) || !canvasTakesEvents(params.viewport)) {
        // Where the tool takes no events the hover left from an earlier move is cleared, otherwise
        // a point or shape would stay lit with the pointer nowhere near it.
        hoveredPoint = SplineSubPoint{};
        hoveredShape = -1;
        hoveredRegion = ShapeRegion::None;
        return;
    }
    VPMouseMove(params.viewport, canvasEventPointer(params));
}

bool VPToolSpline::canvasMouseDown(const CanvasInputParams& params)
{
    const LayerRepaint repaint(*this, params.viewport);
    takeCanvasEvent(params);
    const vec4 position = canvasEventPointer(params);
    const bool doubleClick = checkDoubleClick(params.viewport, vec2(position.x, position.y), params.button);
    if (!params.viewport || !canvasTakesEvents(params.viewport))
        return false;
    mouseHeld = VPMouseDown(params.viewport, position, params.button, doubleClick);
    // This is read after VPMouseDown, which decides what was pressed and may change the selection;
    // gatherCanvasMovedPoints below depends on both.
    canvasPointDrag = mouseHeld && pressedPoint.point >= 0;
    canvasMovedPoints.clear();
    // The UV of the press is the fixed origin from which moveCanvasPoints measures the pointer's
    // travel.
    canvasPressUV = canvasPointerUV;
    if (canvasPointDrag)
        gatherCanvasMovedPoints(params.viewport);
    return mouseHeld;
}

void VPToolSpline::canvasMouseDrag(const CanvasInputParams& params)
{
    const LayerRepaint repaint(*this, params.viewport);
    takeCanvasEvent(params);
    if (params.viewport)
        VPMouseDrag(params.viewport, canvasEventPointer(params), params.button);
}

void VPToolSpline::canvasMouseUp(const CanvasInputParams& params)
{
    const LayerRepaint repaint(*this, params.viewport);
    takeCanvasEvent(params);
    // The release is handled while the drag flag and the gathered points still stand; they are
    // dropped afterwards so that the next press starts without them.
    VPMouseUp(params.viewport);
    canvasPointDrag = false;
    canvasMovedPoints.clear();
}

void VPToolSpline::gatherCanvasMovedPoints(Viewport* viewport)
{
    const SplineDelegate* delegate = getDelegate(viewport);
    const SplineBase* spline = delegate ? delegate->getSpline() : nullptr;
    if (!spline || spline->getSplineType() != SplineType::Geodesic ||
        pressedPoint.element != SplinePointElement::Point || pressedPoint.t != 0.0f)
        return;
    const std::set<SplineIndex> selected = delegate->getSelectedPoints();
    // A group move needs at least two selected points with the pressed one among them. Otherwise
    // the list stays empty, and moveSurfacePointsOnCanvas moves no group.
    if (selected.size() < 2 || !selected.count(SplineIndex{pressedPoint.shape, pressedPoint.point}))
        return;
    // Start places are recorded once at the press, so each drag step works from them and rounding
    // does not build up over the drag. A selected point with no place on the texture is left out
    // of the move.
    for (const auto& [index, shown] : canvasShownPoints(*delegate, false, canvasShownMeshes(viewport), true))
        if (selected.count(index))
            canvasMovedPoints.emplace_back(index, vec2(shown.position.x, shown.position.y));
}

bool VPToolSpline::moveSurfacePointsOnCanvas(Viewport* viewport, SplineBase& spline, bool single, bool handlePull)
{
    if (single) {
        SplineSubPoint dragged = pressedPoint;
        // A pull on the point itself is turned into a move of one of its handles, so the point
        // stays where it is.
        if (handlePull && dragged.element == SplinePointElement::Point)
            dragged.element = pullFirstHandle ? SplinePointElement::InHandle : SplinePointElement::OutHandle;
        // Only a press on the point itself (or a handle's end) moves it.
        if (!handlePull && (pressedPoint.t != 0.0f || pressedPoint.kind != 0))
            return true;
        SplinePointParams moved;
        // Where the pointer has no place for the point (off the mesh's texture), it waits.
        if (!canvasPointParams(viewport, dragged, canvasPointerUV.x, canvasPointerUV.y, moved))
            return true;
        // The undo name is set after the new place has been found, so a drag step that has to wait
        // leaves no name for an edit that did not happen.
        History::setUndoHint(handlePull ? "Add Spline Handle" : "Move Spline Point");
        spline.UISetPoint(moved);
        return true;
    }
    // Returning false here means that the move was not taken up; the waiting cases return true, so
    // the caller treats them as dealt with.
    if (!settings().allowMove)
        return false;
    if (canvasMovedPoints.size() > 1)
        moveCanvasPoints(viewport, canvasPointerUV.x, canvasPointerUV.y, spline);
    return true;
}

void VPToolSpline::moveCanvasPoints(Viewport* viewport, float u, float v, SplineBase& spline)
{
    // The same travel is added to each start place. A press at (0.30, 0.40) dragged to (0.35,
    // 0.38) gives (0.05, -0.02), and a point that began at (0.70, 0.10) is looked for at (0.75,
    // 0.08).
    const float du = u - canvasPressUV.x, dv = v - canvasPressUV.y;
    std::vector<SplinePointParams> edits;
    for (const auto& [index, start] : canvasMovedPoints) {
        const SplineSubPoint at{index.point, index.shape, 0, 0.0f, SplinePointElement::Point};
        SplinePointParams edit;
        // Where the pointer's travel leaves some point no place (off the mesh's texture),
        // the whole selection waits.
        if (!canvasPointParams(viewport, at, start.x + du, start.y + dv, edit))
            return;
        // Edits are collected first and applied together below, so a point that finds no place
        // stops the move before any other point has changed.
        edits.push_back(edit);
    }
    History::setUndoHint("Move Spline Points");
    // On the surface each point finds its own place for its own texture coordinate.
    if (auto* surface = dynamic_cast<GeodesicSpline*>(&spline))
        surface->UISetPoints(edits);
}

void VPToolSpline::drawCanvasOverlay(const CanvasDrawParams& params)
{
    ViewportCanvas* canvas = params.viewport;
    const SplineDelegate* delegate = canvas ? getDelegate(canvas) : nullptr;
    if (!delegate)
        return;
    const bool onPlane = useVPForSplinePlane(canvas);
    if (onPlane) {
        // The plane's ground is opaque and covers the canvas, so it and the filled shapes go down
        // before the outlines and marks.
        drawCanvasVPSplinePlane(canvas);
        drawFilledPlaneShapes(canvas);
    }
    Overlay overlay = buildCanvasOverlay(*delegate, canvasUVToLocal(canvas), onPlane, getCanvasConversionMatrix(canvas),
                                         false, canvasShownMeshes(canvas));
    // The tool's own figures measure on this canvas while it is drawn.
    ViewportCanvas* const saved = eventCanvas;
    // Measuring code reads eventCanvas, which may be another canvas or null while this one is
    // drawn. The cached mapping is cleared on the way in and again on the way out, because it
    // belongs to whichever canvas was set when it was worked out.
    eventCanvas = canvas;
    canvasMappingValid = false;
    // This test also guarantees that the spline is not null where its type is read on the next
    // line.
    if (canvasTakesEvents(canvas))
        addToolOverlay(canvas, getSpline(canvas)->getSplineType() != SplineType::Geodesic, overlay);
    eventCanvas = saved;
    canvasMappingValid = false;
    drawOverlayFigures(overlay);
}

}  // namespace qorv
