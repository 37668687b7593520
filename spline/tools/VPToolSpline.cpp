/*
 * Turns viewport mouse, key and menu events into edits of the spline supplied by the editor's
 * current effect. A press, drag or move first stores its camera view, then updateInputParams
 * hit-tests the pointer, applies snapping and fills currentParams, which the edit for the current
 * action reads. A press also copies the hover results into the pressed fields, so a later drag
 * works on what was taken and not on what lies under the pointer by then. The spline's hash is
 * read before an edit and compared afterwards in requestPreprocess, which composites the project
 * only on a difference. The mode is the chosen way of working, while the action can change during
 * a press, for instance from Create to Handles.
 */
#include "spline/tools/VPToolSpline.h"

#include "app/KeyBind.h"
#include "app/Preferences.h"
#include "core/Math.h"
#include "gui/ContextMenu.h"
#include "scene/History.h"
#include "scene/MeshSceneObject.h"
#include "geometry/MeshConnectivityData.h"
#include "spline/SplineBase.h"
#include "spline/tools/EffectSpline.h"
#include "spline/tools/SplineDelegate.h"
#include "texproject/Layer.h"
#include "texproject/LayerProject.h"
#include "texproject/LayerUtil.h"
#include "scene/SubMeshSceneObject.h"
#include "viewport/VPInputParams.h"
#include "viewport/Viewport.h"
#include "viewport/ViewportCanvas.h"
#include "viewport/ViewportScene.h"

#include <cmath>
#include <set>
#include <utility>

namespace qorv {

namespace {

constexpr KeyBind kSplineSmoothKey("vpt_vector_smooth_pt");
constexpr KeyBind kSplineSharpenKey("vpt_vector_sharpen_pt");
constexpr KeyBind kSplineSnapKey("vpt_vector_toggle_snap");
constexpr KeyBind kSplineEscapeKey("escape");

// z and w stay 0, as in the snapped pointer that updateInputParams builds. The two are compared
// component by component there, so a difference in those fields would pass for a snap.
vec4 splineToolPointer(const VPInputParams& params) { return vec4(params.x, params.y, 0.0f, 0.0f); }

// The camera of a 3D viewport's event, which the hit tests map positions through.
void takeEventView(VPToolSpline& tool, const VPInputParams& params)
{
    tool.eventRayOrigin = params.rayOrigin;
    tool.eventRayDirection = params.rayDirection;
    // A canvas, a missing viewport or a view without width leaves the view marked invalid, since
    // there is no 3D camera to map positions through.
    tool.eventViewValid = params.viewport && !params.viewport->isCanvas() && params.view.width > 0;
    tool.eventView = params.view;
    // A scale of zero or less is replaced by 1, so later code can rely on a positive value.
    tool.eventPixelScale = params.pixelScale > 0.0f ? params.pixelScale : 1.0f;
    // Canvas state from an earlier event must go: updateInputParams takes a non-null eventCanvas
    // to mean that the edit happens on a canvas.
    tool.eventCanvas = nullptr;
    tool.canvasMappingValid = false;
}

}  // namespace

// The numbers run around the box, so opposite corners differ by 2. With origin (0,0), u 4 long in
// x and v 2 long in y, corner 0 is (4,2), 1 is (0,2), 2 is (0,0) and 3 is (4,0). Corner 2 has no
// case of its own: it shares the default with out-of-range numbers.
vec4 VPToolSpline::BoundingBox::getPoint(int32_t corner) const
{
    const vec4 u = axisU * lengthU;
    const vec4 v = axisV * lengthV;
    switch (corner) {
    case 0:
        return origin + u + v;
    case 1:
        return origin + v;
    case 3:
        return origin + u;
    default:
        return origin;
    }
}

// Builds a closed square with one corner cut off. The four points lie on the unit circle in 90
// degree steps from 135 degrees: (-0.71,0.71), (-0.71,-0.71), (0.71,-0.71) and (0.71,0.71). The
// last one is then split in two, which makes five points.
PackedShape VPToolSpline::defaultStampShape()
{
    PackedShape shape;
    shape.looped = true;
    for (int32_t i = 0; i < 4; ++i) {
        const float angle = float(i) * 2.0f * float(M_PI) * 0.25f + 2.3561926f;
        SplinePoint p;
        p.position = vec4(std::cos(angle), std::sin(angle), 0.0f, 1.0f);
        shape.points.push_back(p);
    }
    // The copy is taken before the corner moves, so both halves start from (0.71,0.71). The corner
    // drops to (0.71,0.41) and the copy goes to (0.41,0.71). Appending the copy last keeps the
    // outline in order, because the next point round the loop is (-0.71,0.71).
    SplinePoint cut = shape.points.back();
    shape.points.back().position.y -= 0.3f;
    cut.position.x -= 0.3f;
    shape.points.push_back(cut);
    return shape;
}

VPToolSpline::VPToolSpline(uint32_t typeCode, const char* name) : VPToolPaintBase(typeCode, name)
{
    stampShape = defaultStampShape();
    // The stamp settings live in a slot of Prefs and are created by the first tool that finds it
    // empty, so later tools share them. The reference matters: assigning through it fills the slot
    // itself. stampSettings only points at the object and is null if the slot holds another type.
    std::unique_ptr<Settings>& shared = Prefs[kStampSettingsType];
    if (!shared)
        shared = std::make_unique<ShapeStampSettings>();
    stampSettings = dynamic_cast<ShapeStampSettings*>(shared.get());
}

// Loads the settings on first use, or when the current object is of another type. The static_cast
// relies on loadSettings leaving a SplineToolSettings in mToolSettings.
VPToolSpline::SplineToolSettings& VPToolSpline::settings()
{
    if (!dynamic_cast<SplineToolSettings*>(mToolSettings))
        loadSettings();
    return *static_cast<SplineToolSettings*>(mToolSettings);
}

// Goes through the non-const overload so that a const query can trigger the same loading. A const
// call may therefore replace mToolSettings.
const VPToolSpline::SplineToolSettings& VPToolSpline::settings() const
{
    return const_cast<VPToolSpline*>(this)->settings();
}

// ---- Vocabulary ----

bool VPToolSpline::wantsToEditFragment() const
{
    // These two actions work on a place between two points. The answer switches segment hits on in
    // getSelectionMode and opens the segment path in VPMouseDown.
    return action() == SplineToolAction::Subdivide || action() == SplineToolAction::Mold;
}

// Goes by the mode and not the action, because VPMouseDown can set the action to Edit while the
// mode is still Rotate or Scale, and the widgets should stay.
bool VPToolSpline::transformsAvailable() const
{
    return mode() == SplineToolAction::Rotate || mode() == SplineToolAction::Scale;
}

// The rounding widget and the centroid exclude each other: the centroid shows exactly when
// rounding is unavailable or points are being edited. The ring and the box corners need both their
// own setting and a transforming mode.
bool VPToolSpline::shapeWidgetIsAvailable(ShapeRegion region) const
{
    const bool cornerRound = roundingAvailable() && !pointEditing;
    switch (region) {
    case ShapeRegion::RotateRing:
        return settings().allowRotate && transformsAvailable();
    case ShapeRegion::CornerRound:
        return cornerRound;
    case ShapeRegion::Centroid:
        return !cornerRound;
    case ShapeRegion::BoxCorner0:
    case ShapeRegion::BoxCorner1:
    case ShapeRegion::BoxCorner2:
    case ShapeRegion::BoxCorner3:
        return settings().allowScale && transformsAvailable();
    case ShapeRegion::Body:
        return true;
    case ShapeRegion::None:
    case ShapeRegion::Reserved:
        return false;
    }
    return false;
}

// Builds the mask of features that a hit may land on. Shapes and points are in it for every
// action. Handles need handlesEditable and one of three actions, and segments need a fragment
// action, so Mold gives shapes, points and segments but no handles.
uint32_t VPToolSpline::getSelectionMode() const
{
    uint32_t bits = SplineFeatureShapes | SplineFeaturePoints;
    const SplineToolAction a = action();
    if (handlesEditable &&
        (a == SplineToolAction::Edit || a == SplineToolAction::Create || a == SplineToolAction::Handles))
        bits |= SplineFeatureHandles;
    if (wantsToEditFragment())
        bits |= SplineFeatureSegments;
    return bits;
}

// Snap targets are the features allowed by the preferences, cut down to those that can be hit at
// present. With both preferences on, Edit still snaps to points only, because its selection mask
// has no segment bit. Handles never snap to features.
uint32_t VPToolSpline::getSnapMode() const
{
    const Preferences& prefs = Preferences::Global;
    if (!prefs.vectorSnapEnabled || action() == SplineToolAction::Handles)
        return 0;
    const uint32_t allowed = (prefs.vectorSnapPoints ? uint32_t(SplineFeaturePoints) : 0u) |
                             (prefs.vectorSnapSplines ? uint32_t(SplineFeatureSegments) : 0u);
    return getSelectionMode() & allowed;
}

// The grid is no feature of the spline, so it is kept out of the mask of getSnapMode, though the
// same master switch turns both off.
bool VPToolSpline::shouldSnapToGrid() const
{
    return Preferences::Global.vectorSnapEnabled && Preferences::Global.vectorSnapGrid;
}

// ---- Delegate ----

SplineDelegate* VPToolSpline::getDelegate(Viewport*) const
{
    // The viewport plays no part in the choice, which is why callers without one can pass null.
    // The result is null when the editor's effect is not a spline effect, so callers have to test
    // it.
    return dynamic_cast<EffectSpline*>(LayerUtil::getEditorEffect());
}

SplineBase* VPToolSpline::getSpline(Viewport* viewport) const
{
    SplineDelegate* delegate = getDelegate(viewport);
    return delegate ? delegate->getSpline() : nullptr;
}

// The hash in before must come from editedSplineHash, called ahead of the edit. The effect is
// preprocessed on each call, changed or not, and only the composite depends on the hash.
void VPToolSpline::requestPreprocess(Viewport* viewport, uint64_t before)
{
    auto* effect = dynamic_cast<EffectSpline*>(getDelegate(viewport));
    if (!effect)
        return;
    effect->preprocess();
    // Nothing else asks the project to composite after a tool's edit: without this the
    // layer went on painting the shapes as they were until some other change (an undo)
    // composited it. A partial composite redraws only content whose version moved, so the
    // layer's channels are marked changed first. An event that changed nothing composites
    // nothing.
    LayerProject* project = effect->getProject();
    if (project && effect->spline && effect->spline->getHash() != before) {
        const Layer* layer = effect->getOwner();
        project->contentChanged(layer ? layer->channels : ChannelBitmask(0xFFFFFEu));
        project->recomposite(false, "Spline edit");
    }
}

uint64_t VPToolSpline::editedSplineHash(Viewport* viewport) const
{
    const SplineBase* spline = getSpline(viewport);
    return spline ? spline->getHash() : 0;
}

// ---- The edits of the other parts: nothing until they apply ----

bool VPToolSpline::sameSurfacePiece(const PixelSample& a, const PixelSample& b) const
{
    // Both samples need a sub-mesh and a triangle, otherwise they share no piece. Comparing a
    // sample with itself therefore tells whether it lies on a mesh at all, which
    // rubberBandSampleSameMesh uses to check its anchor.
    const auto* first = dynamic_cast<const SubMeshSceneObject*>(a.hitObject);
    const auto* second = dynamic_cast<const SubMeshSceneObject*>(b.hitObject);
    if (!first || !second || a.triangle < 0 || b.triangle < 0)
        return false;
    // The parent meshes are compared, not the sub-meshes, so a piece may run across several
    // sub-meshes of one mesh.
    MeshSceneObject* mesh = first->getParentMesh();
    if (!mesh || second->getParentMesh() != mesh)
        return false;
    LayerProject* project = LayerProject::selected;
    SmartReference<Mesh> shared = mesh->getMesh();
    SmartReference<MeshConnectivityData> connectivity =
        project && shared ? project->getMeshConnectivityData(shared) : SmartReference<MeshConnectivityData>();
    // Without the project's adjacency the mesh object is the piece.
    if (!connectivity)
        return true;
    // Within one mesh the connectivity islands decide: two triangles of the same mesh on different
    // islands count as different surfaces.
    return connectivity->getIslandID(uint32_t(a.triangle)) == connectivity->getIslandID(uint32_t(b.triangle));
}

// Returns the sample for the pointer, or the nearest one the search reaches on the piece under the
// anchor. out receives the pixel at which the returned sample was taken, except that an early
// return leaves it at the pointer itself.
VPToolSpline::PixelSample VPToolSpline::rubberBandSampleSameMesh(Viewport* viewport, const vec4& pixel,
                                                                 const vec4& anchor, vec4& out)
{
    out = pixel;
    const PixelSample sample = sampleViewport(viewport, pixel);
    const auto distance = [](const vec4& a, const vec4& b) {
        return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
    };
    if (distance(pixel, anchor) < 1.0f)
        return sample;
    const PixelSample reference = sampleViewport(viewport, anchor);
    // An anchor on no piece (no sub-mesh or mesh object under it) keeps the plain sample.
    if (!sameSurfacePiece(reference, reference) || sameSurfacePiece(reference, sample))
        return sample;
    // Off the pressed piece: climb from the anchor towards the pointer over pixels that still
    // show the piece, so the point stops at its edge instead of jumping to another surface.
    out = anchor;
    PixelSample result = reference;
    float best = distance(anchor, pixel);
    // Holds the rounded pixels already tried, including those that missed the piece, so the search
    // samples a pixel once at most and is sure to end.
    std::set<std::pair<int64_t, int64_t>> tried;
    for (bool improved = true; improved;) {
        improved = false;
        for (int32_t dx = -2; dx <= 2; ++dx)
            for (int32_t dy = -2; dy <= 2; ++dy) {
                if (dx == 0 && dy == 0)
                    continue;
                // Offsets count from the latest accepted pixel, which moves within a pass. With
                // the anchor at (100,100) and the pointer at (110,100), the first pixel accepted
                // can be (101,98), 9.2 away instead of 10. The next offset (1,-1) then starts from
                // there and tries (102,97). Steps of up to 2 pixels can also cross a gap one pixel
                // wide.
                const vec4 candidate(out.x + float(dx), out.y + float(dy), out.z, out.w);
                const float d = distance(candidate, pixel);
                // The distance is tested first, so pixels that bring no gain are neither recorded
                // nor sampled. Written as a negated less-than, the test also rejects a distance
                // that is not a number.
                if (!(d < best) || !tried.insert({int64_t(std::lround(candidate.y)), int64_t(std::lround(candidate.x))}).second)
                    continue;
                const PixelSample s = sampleViewport(viewport, candidate);
                if (!sameSurfacePiece(reference, s))
                    continue;
                out = candidate;
                result = s;
                best = d;
                improved = true;
            }
    }
    return result;
}

bool VPToolSpline::submeshIsPaintable(const SubMeshSceneObject* submesh) const
{
    return submesh && LayerUtil::submeshIsPaintable(submesh->id);
}

VPToolSpline::PixelSample VPToolSpline::sampleViewport(Viewport* viewport, const vec4& pixel)
{
    PixelSample sample;
    if (!viewport)
        return sample;
    if (auto* canvas = dynamic_cast<ViewportCanvas*>(viewport))
        return sampleCanvas(canvas, pixel);
    // The first sample of a viewport in an activation asks it to read its pick image afresh.
    const bool seen = !sampledViewports.insert(viewport).second;
    const Viewport::MouseOverSample hit = viewport->samplePixelLocal(pixel, seen);
    sample.hitObject = hit.hitObject;
    sample.triangle = hit.triangle;
    sample.uv = hit.uv;
    sample.position = hit.position;
    return sample;
}

// Works out what the pointer means for this event. The order matters: the hit test comes first,
// then the choice between plane and surface, then snapping, and last the sample at the resulting
// position, from which currentParams is built. A press passes press alone and a drag passes drag
// alone. Without a spline the earlier state stays as it was.
void VPToolSpline::updateInputParams(Viewport* viewport, const vec4& position, bool press, bool drag)
{
    SplineBase* spline = getSpline(viewport);
    if (!spline)
        return;
    // On a press the previous position equals the new one, so movement measured between the two
    // starts at zero.
    previousPointer = press ? position : pointer;
    pointerViewport = viewport;
    if (press)
        dragAngle = 0.0f;
    pointer = position;
    editOnPlane = spline->isPlanar();
    // Starts out equal to the pointer, and getPointAt may move it. Any difference further down is
    // therefore read as a snap.
    snappedPointer = pointer;

    // A drag keeps the offset taken at the press, so the grabbed point stays under the pointer.
    vec4 scratchOffset;
    hoveredPoint = getPointAt(pointer, viewport, drag ? scratchOffset : grabOffset, snappedPointer, &editOnPlane);
    // A point hit wins over the shape around it. The shape and its widgets are tested only when no
    // point was found, and otherwise the region is cleared so that no old widget stays hovered.
    int32_t shape = hoveredPoint.shape;
    if (shape < 0)
        shape = getShapeAt(pointer, viewport, &editOnPlane, &hoveredRegion);
    else
        hoveredRegion = ShapeRegion::None;
    hoveredShape = shape;
    const bool projected = spline->getSplineType() == SplineType::Projected;
    // A planar spline on a canvas is edited where the canvas shows it, hit or not.
    const bool canvasPlanar = eventCanvas && spline->getSplineType() != SplineType::Geodesic;
    if ((projected && viewport && !viewport->isCanvas()) || useVPForSplinePlane(viewport) || canvasPlanar) {
        editOnPlane = true;
        if (press)
            pressedOnPlane = true;
    }
    // The grid snap, unless the pointer snapped onto a point already.
    const bool pointSnapped = hoveredPoint.point >= 0 && hoveredPoint.t == 0.0f &&
                              (snappedPointer.x != pointer.x || snappedPointer.y != pointer.y ||
                               snappedPointer.z != pointer.z || snappedPointer.w != pointer.w);
    SnapResult grid;
    if (editOnPlane && !pointSnapped)
        grid = snapPlanePoint2D(snappedPointer, viewport);
    // The grid wins over the symmetry plane when both snap.
    if (!pointSnapped && !grid.snapped && pressedPoint.point >= 0)
        grid = snapToSymmetryPlane(snappedPointer, viewport);
    if (grid.snapped) {
        snappedPointer = vec4(grid.pixel.x, grid.pixel.y, 0.0f, 0.0f);
        // Outside a drag the distance to the grid becomes the grab offset. With the pointer at
        // (103,98) and the grid point at (100,100) it is (-3,2). A drag leaves it unchanged, or
        // the grabbed item would jump as the pointer moves.
        if (!drag)
            grabOffset = vec4(grid.pixel.x - pointer.x, grid.pixel.y - pointer.y, 0.0f, 0.0f);
    }
    previousParams = currentParams;

    const bool snapMoved = snappedPointer.x != pointer.x || snappedPointer.y != pointer.y ||
                           snappedPointer.z != pointer.z || snappedPointer.w != pointer.w;
    SplineDelegate* delegate = getDelegate(viewport);
    const bool onePointDragged =
        pressedPoint.point >= 0 && pointEditing && delegate && delegate->getSelectedPoints().size() == 1;
    // These edits move one item relative to where it was grabbed, so they sample at the pointer
    // plus the grab offset. With the offset (2,-1) and the pointer at (50,60) the sample is taken
    // at (52,59). If a snap moved the pointer, the snapped position is used without the offset,
    // which would otherwise pull the item off its target.
    const bool dragging = action() == SplineToolAction::Handles || action() == SplineToolAction::Mold ||
                          pressedPoint.element != SplinePointElement::Point || onePointDragged;
    const vec4 samplePos = dragging && !snapMoved ? pointer + grabOffset : snappedPointer;
    PixelSample sample = sampleViewport(viewport, samplePos);
    vec4 onPlane;
    // The plane replaces only the position. The object and the triangle still come from the
    // viewport sample, and without a plane hit the sampled position stands.
    if (editOnPlane && castToSplinePlane(viewport, samplePos, onPlane))
        sample.position = onPlane;
    // A point dragged over the surface stays on the piece of mesh it was pressed on.
    // (On a canvas the drag finds the point's place by its texture coordinate instead.)
    if (!eventCanvas && !editOnPlane && mouseHeld && drag && action() == SplineToolAction::Edit && pressedPoint.point >= 0 &&
        pressedPoint.element == SplinePointElement::Point && spline->shapeExists(pressedPoint.shape)) {
        vec4 reached;
        // The anchor is the pixel of the press, not the last pointer position, so each drag event
        // searches afresh from the same place.
        sample = rubberBandSampleSameMesh(viewport, samplePos, pressPointer, reached);
    }
    auto* submesh = dynamic_cast<SubMeshSceneObject*>(sample.hitObject);
    const bool paintable = submesh && submeshIsPaintable(submesh);

    // A press's own hit test found the point it takes (it becomes the pressed point once
    // this returns); a drag edits what the press took.
    const SplineSubPoint meant = drag ? pressedPoint : hoveredPoint;
    SplinePointParams params;
    params.point = meant.point;
    params.shape = meant.shape;
    params.kind = meant.kind;
    params.t = meant.t;
    params.element = meant.element;
    // During a handle drag, a grabbed point stands for one of its handles. This lets the press
    // that adds a point go on to pull out its handle; pullFirstHandle selects the incoming one.
    if (action() == SplineToolAction::Handles || pressedPoint.element != SplinePointElement::Point)
        if (params.element == SplinePointElement::Point)
            params.element = pullFirstHandle ? SplinePointElement::InHandle : SplinePointElement::OutHandle;
    params.value = grid.snapped ? grid.position : sample.position;
    params.rayOrigin = eventRayOrigin;
    params.rayDirection = eventRayDirection;
    // The triangle has to match the value above, so a grid snap supplies both. A hit on something
    // that cannot be painted gives -1 here and a null sub-mesh below.
    params.triangle = grid.snapped ? grid.triangle : (paintable ? sample.triangle : -1);
    params.invertMirroring = isShiftDown();
    params.submesh = paintable ? submesh : nullptr;
    params.prepend = false;
    // Plane coordinates on the plane; a world position for a projected spline off it.
    params.space = editOnPlane || !projected ? SplineSpace::Stored : SplineSpace::World;
    currentParams = params;
    if (press) {
        // The press state is stored before the radius drag is prepared, and that preparation reads
        // the hovered point and region, so both need the hit test above to be complete.
        pressParams = currentParams;
        prepareRadiusDrag(*spline);
    }
    Viewport::syncCursor();
}

// A press on a rounding widget fixes what the drag starts from and how far it may go.
void VPToolSpline::prepareRadiusDrag(const SplineBase& spline)
{
    // There are two ways to start: the radius widget of one point, or the rounding widget of a
    // whole shape. The index is checked before the point is read, and a press on neither leaves
    // the old limits as they are.
    const SplineIndex corner{hoveredPoint.shape, hoveredPoint.point};
    if (hoveredPoint.element == SplinePointElement::Radius && spline.shapeExists(corner.shape) && corner.point >= 0 &&
        corner.point < spline.getPointsInShape(corner.shape) &&
        spline.pointCanBeRounded(corner)) {
        // The drag stops slightly short of the geometric limit. A limit of 50 allows 49 here, and
        // 47.5 for a whole shape, where the factor is 0.95.
        maxCornerRadius = spline.getMaxCornerRadius(corner) * 0.98f;
        startRadius = spline.getShape(corner.shape).points[size_t(corner.point)].radius;
        return;
    }
    if (hoveredRegion != ShapeRegion::CornerRound || !spline.shapeExists(hoveredShape))
        return;
    maxCornerRadius = spline.getMaxCornerRadius(SplineIndex{hoveredShape, -1}) * 0.95f;
    // A whole shape starts from its largest radius: corners of 2, 5 and 3 give 5, and a shape
    // without rounding gives 0.
    startRadius = 0.0f;
    for (const SplinePoint& p : spline.getShape(hoveredShape).points)
        if (p.radius > startRadius)
            startRadius = p.radius;
    // Taken whether or not they cap the radii: the drag's pace and reach follow them, and
    // another shape's limits (or none) would make the drag run at the wrong pace or not at all.
    cornerRadiusLimits = spline.getIndividualMaxCornerRadii(hoveredShape);
}

// Predicts the effect of a click in Create without changing anything, so preview and press share
// one answer. The first selected point is the one being continued, and with nothing selected a
// click starts a new shape.
int32_t VPToolSpline::whatDoesAClickDo(Viewport* viewport) const
{
    SplineDelegate* delegate = getDelegate(viewport);
    SplineBase* spline = delegate ? delegate->getSpline() : nullptr;
    if (!spline || action() != SplineToolAction::Create)
        return ClickNone;
    const std::set<SplineIndex> selected = delegate->getSelectedPoints();
    if (selected.empty())
        return ClickStartShape;
    const SplineIndex continued = *selected.begin();
    if (spline->shapeIsLooped(continued.shape) && selected.size() > 1)
        return ClickNone;
    const int32_t count = spline->getPointsInShape(continued.shape);
    // The closing point is the end opposite the one being extended. In an open shape of four
    // points, continuing from point 3 closes on point 0; with extendOpenShape set, new points go
    // in at the front and point 3 closes it.
    const int32_t closing = extendOpenShape ? count - 1 : 0;
    // Without extendOpenShape, point 0 cannot close the shape while it is itself the one being
    // continued, so a second click on a shape's first point does not loop it.
    const bool closingApplies = extendOpenShape || continued.point > 0;
    if (closingApplies && hoveredPoint.shape == continued.shape && hoveredPoint.point == closing &&
        hoveredPoint.element == SplinePointElement::Point && hoveredPoint.t == 0.0f && hoveredPoint.kind == 0)
        return ClickCloseShape;
    // With no point under the pointer, the body of the continued shape blocks the click, while
    // empty space or another shape takes a new point. Points of other shapes do not block it
    // either.
    if (hoveredPoint.point < 0)
        return hoveredShape == continued.shape ? ClickNone : ClickAddPoint;
    return hoveredPoint.shape == continued.shape ? ClickOwnPoint : ClickAddPoint;
}

// Names a shape only while its name is empty, so a name already given survives later points. An
// index out of range is ignored.
void VPToolSpline::autonameShape(Viewport* viewport, int32_t shape)
{
    SplineDelegate* delegate = getDelegate(viewport);
    SplineBase* spline = delegate ? delegate->getSpline() : nullptr;
    if (!spline || shape < 0 || shape >= spline->getShapeCount() || !spline->getShape(shape).name.empty())
        return;
    delegate->autoNameShape(shape, getInitialShapeName());
}

bool VPToolSpline::requiresPaintingBuffers() const
{
    const SplineBase* spline = getSpline(nullptr);
    return spline && spline->renderMode == SplineRenderMode::Brush;
}

// Shows, or with commit carries out, what a click in Create does. The result tells whether the
// press is used up, not whether a point was added: true also comes back when the click was
// deliberately ignored. On false, VPMouseDown goes on to its ordinary selection handling.
bool VPToolSpline::addOrAuditionPoint(Viewport* viewport, bool commit)
{
    SplineDelegate* delegate = getDelegate(viewport);
    SplineBase* spline = delegate ? delegate->getSpline() : nullptr;
    if (!spline || (action() != SplineToolAction::Create && action() != SplineToolAction::Sketch))
        return false;
    const int32_t effect = whatDoesAClickDo(viewport);
    // Surface splines take their points from a mesh under the pointer.
    const bool needsSurface = spline->getSplineType() == SplineType::Geodesic && !editOnPlane;
    if (effect == ClickOwnPoint || (needsSurface && !currentParams.submesh)) {
        clearAuditions();
        return true;
    }

    // The pointer supplies the position and the surface, but the selection supplies the place in
    // the shape. The hovered indices are therefore overwritten by those of the first selected
    // point, and t is reset so that the index means the point itself.
    SplinePointParams params = currentParams;
    const SplineIndex first = delegate->getFirstSelectedPoint();
    params.point = first.point;
    params.shape = first.shape;
    params.kind = 0;
    params.t = 0.0f;
    params.element = SplinePointElement::Point;
    // The meta key drops the link to the continued shape, and a shape of -1 makes the click start
    // a new one. A hidden shape is refused, so points cannot be added to it unseen.
    if (metaHeld) {
        params.shape = -1;
    } else if (params.shape >= 0) {
        params.prepend = extendOpenShape;
        if (!spline->shapeIsVisible(params.shape, true))
            return false;
    }
    const float handles = autoSmoothNewPoints ? settings().smoothing : 0.0f;
    worldAudition = spline->UIAuditionPoint(params, handles, effect == ClickCloseShape, SplineSpace::World);
    planeAudition = spline->UIAuditionPoint(params, handles, effect == ClickCloseShape, SplineSpace::Stored);
    if (!commit)
        return true;

    // Closing adds no point, it only loops the shape. Handles then lets the rest of the same press
    // work on handles.
    if (effect == ClickCloseShape) {
        spline->setShapeLooped(first.shape, true);
        setAction(SplineToolAction::Handles);
        closedShapeThisPress = true;
        extendOpenShape = false;
        History::setUndoHint("Finish Spline Shape");
        return true;
    }
    if (params.shape >= 0 && effect != ClickAddPoint && effect != ClickStartShape)
        return true;
    // Noted before the point is added, because params.shape tells a new shape from a continued one
    // only by the index that was asked for.
    const bool newShape = params.shape < 0;
    const SplineSubPoint added = spline->UIAddPoint(params);
    if (newShape)
        extendOpenShape = false;
    if (added.point >= 0) {
        History::setUndoHint("Add Spline Point");
        // A shape with a single point was started by this press. mouseDownBasics clears
        // createdShape beforehand, so it refers to the current press.
        if (spline->getPointsInShape(added.shape) == 1)
            createdShape = added.shape;
        autonameShape(viewport, added.shape);
        selectPoint(added, viewport);
    }
    // Refreshes the preview after the new point has been selected, so that it can continue from
    // there. Without commit the call returns before it adds anything, so it nests one level only.
    addOrAuditionPoint(viewport, false);
    if (pressedPoint.point >= 0)
        setAction(SplineToolAction::Handles);
    return true;
}
// Tells which segment edit applies at present, without doing it. A hit counts as a segment when t
// is not 0, since 0 means the point itself. The shape must also be selected, and while the button
// is down only a mold has a target.
VPToolSpline::SegmentTarget VPToolSpline::segmentTarget(Viewport* viewport) const
{
    const SplineDelegate* delegate = getDelegate(viewport);
    const SplineBase* spline = delegate ? delegate->getSpline() : nullptr;
    if (!spline || !wantsToEditFragment() || (mouseHeld && action() != SplineToolAction::Mold))
        return SegmentTarget::None;
    const bool heldMold = action() == SplineToolAction::Mold && mouseHeld;
    const bool segment = hoveredPoint.point >= 0 && hoveredPoint.t != 0.0f;
    // While a mold is held the target follows the pointer along the pressed shape.
    const int32_t shape = heldMold ? pressedPoint.shape : hoveredPoint.shape;
    if ((!segment && !heldMold) || !spline->shapeExists(shape) || !delegate->shapeIsSelected(shape))
        return SegmentTarget::None;
    const bool subdivide = action() == SplineToolAction::Subdivide ||
                           (action() != SplineToolAction::Mold && settings().clickOnCurve == 0);
    if (subdivide)
        return SegmentTarget::Subdivide;
    if (action() != SplineToolAction::Mold && settings().clickOnCurve != 1)
        return SegmentTarget::None;
    return heldMold ? SegmentTarget::MoldHeld : SegmentTarget::Mold;
}

// With draw set it only reports whether a segment is to be highlighted. Otherwise it carries out
// the edit, and a false result means the press was not on a segment of a selected shape, so
// VPMouseDown continues with selection.
bool VPToolSpline::doOrDrawSubdivision(Viewport* viewport, bool draw)
{
    SplineDelegate* delegate = getDelegate(viewport);
    SplineBase* spline = delegate ? delegate->getSpline() : nullptr;
    if (!spline || !wantsToEditFragment())
        return false;
    if (draw)
        return segmentTarget(viewport) != SegmentTarget::None;
    const bool segment = hoveredPoint.point >= 0 && hoveredPoint.t != 0.0f;
    if (!segment || !delegate->shapeIsSelected(hoveredPoint.shape))
        return false;
    const bool subdivide = action() == SplineToolAction::Subdivide ||
                           (action() != SplineToolAction::Mold && settings().clickOnCurve == 0);
    if (subdivide) {
        const int32_t shape = hoveredPoint.shape;
        const int32_t at = spline->subdivide(hoveredPoint);
        if (at < 0)
            return false;
        // subdivide returns the index of the new point, or a negative number on failure. The new
        // point is addressed with t at 0, as a point and no longer as a place on the segment, so a
        // continued drag pulls its handles.
        selectPoint(SplineSubPoint{at, shape, 0, 0.0f, SplinePointElement::Point}, viewport);
        setAction(SplineToolAction::Handles);
        History::setUndoHint("Add Spline Point");
        return true;
    }
    if (action() == SplineToolAction::Mold || settings().clickOnCurve == 1) {
        delegate->selectShape(hoveredPoint.shape, false, false);
        // The whole hit is kept, including t, because the mold has to know where on the segment it
        // was grabbed.
        pressedPoint = hoveredPoint;
        setAction(SplineToolAction::Mold);
    }
    // "Disabled": the press on the curve is taken and does nothing.
    return true;
}

// ---- Input ----

void VPToolSpline::setActive(bool active)
{
    // State of the last press and hover is dropped on both activation and deactivation, since its
    // indices may not fit the spline edited next. Clearing sampledViewports makes the next sample
    // of each 3D viewport read its pick image anew.
    clickChangedSelection = false;
    sampledViewports.clear();
    mouseHeld = false;
    metaHeld = false;
    createdShape = -1;
    pressedPoint.point = -1;
    hoveredPoint.point = -1;
    hoveredShape = -1;
    pressedShape = -1;
    hoveredRegion = ShapeRegion::None;
    pressedRegion = ShapeRegion::None;
    pressedOnPlane = false;
    SplineBase* spline = getSpline(nullptr);
    editOnPlane = spline && !spline->isOnSurface();
    maxCornerRadius = 0.0f;
    startRadius = 0.0f;

    VPToolPaintBase::setActive(active);
    if (!spline)
        return;
    // Counted twice by the tool base while a spline is edited.
    VPToolPaintBase::setActive(active);
    spline->UIFinalizeMovePoints();
    // An empty spline has nothing to edit, so the tool goes to Create. The action is then reset to
    // the mode, which ends any temporary action such as Handles or BoxSelect.
    if (spline->getShapeCount() == 0)
        setMode(SplineToolAction::Create);
    setAction(mode());
    if (!active)
        return;
    // The mesh may have moved while another tool was picked: the first hover must find the
    // depth map of where it is now.
    if (auto* effect = dynamic_cast<EffectSpline*>(getDelegate(nullptr)))
        effect->updateToolData();
    else
        spline->updateToolData();
}

bool VPToolSpline::mouseDown(const VPInputParams& params)
{
    // The view must be stored before VPMouseDown, whose hit tests map through it, and the hash
    // must be read before the press can edit anything.
    takeEventView(*this, params);
    const vec4 position = splineToolPointer(params);
    const bool doubleClick =
        checkDoubleClick(params.viewport, vec2(params.x, params.y), int32_t(params.button));
    const uint64_t before = editedSplineHash(params.viewport);
    // mouseDownBasics sets mouseHeld for the length of the handling, and the result then decides
    // whether it stays set. A press that took nothing thus starts no drag.
    mouseHeld = VPMouseDown(params.viewport, position, int32_t(params.button), doubleClick);
    requestPreprocess(params.viewport, before);
    return mouseHeld;
}

// A release hands on only the viewport, so the pointer and parameters it works with are those
// stored by the event before it.
void VPToolSpline::mouseUp(const VPInputParams& params)
{
    const uint64_t before = editedSplineHash(params.viewport);
    VPMouseUp(params.viewport);
    requestPreprocess(params.viewport, before);
}

void VPToolSpline::mouseDrag(const VPInputParams& params)
{
    takeEventView(*this, params);
    const uint64_t before = editedSplineHash(params.viewport);
    VPMouseDrag(params.viewport, splineToolPointer(params), int32_t(params.button));
    if (getDelegate(params.viewport))
        requestPreprocess(params.viewport, before);
}

void VPToolSpline::mouseMove(const VPInputParams& params)
{
    takeEventView(*this, params);
    VPMouseMove(params.viewport, splineToolPointer(params));
}

// Records everything a drag will need from the press. The old pressed state is cleared first, the
// hit test runs, and only then are the hover results copied; copying earlier would keep the hit of
// the previous event. Buttons other than 1 change only pressViewport.
void VPToolSpline::mouseDownBasics(Viewport* viewport, const vec4& position, int32_t button)
{
    pressViewport = viewport;
    if (button != 1)
        return;
    mouseHeld = true;
    // The hit test of this press must not see the last press's point and shape: while a
    // press is held the neighbours of the pressed point are passed over, so a stale one
    // hid the point under the pointer and the press took the segment beside it.
    pressedPoint = SplineSubPoint{};
    pressedShape = -1;
    pressedRegion = ShapeRegion::None;
    updateInputParams(viewport, position, true, false);
    pointer = pressPointer = position;
    pressParams = currentParams;
    pressedShape = hoveredShape;
    pressedRegion = hoveredRegion;
    pressedOnPlane = editOnPlane;
    pressedPoint = hoveredPoint;
    // Both boxes are taken at the press, so a transform can be measured from a fixed start and not
    // from a box that changes with it.
    pressedShapeBox = getShapeBoundingBox(pressedShape, pressedOnPlane, false);
    pressedShapeLocalBox = getShapeBoundingBox(pressedShape, pressedOnPlane, true);
    // With no shape pressed the widget position is (-1,-1), outside the viewport.
    pressedWidgetPos = pressedShape >= 0 ? locateShapeWidget(viewport, pressedShape, ShapeRegion::CornerRound)
                                         : vec4(-1.0f, -1.0f, 0.0f, 0.0f);
    createdShape = -1;
}

// Offers the press to the edits in turn: adding a point, editing a segment, drawing a line or
// stamping, and last selection. The result says whether the press took something and goes back
// into mouseHeld.
bool VPToolSpline::VPMouseDown(Viewport* viewport, const vec4& position, int32_t button, bool)
{
    clickChangedSelection = false;
    if (button != 1)
        return false;
    mouseDownBasics(viewport, position, button);

    if (action() == SplineToolAction::Create && addOrAuditionPoint(viewport, true))
        return true;
    const bool subdivided = wantsToEditFragment() && doOrDrawSubdivision(viewport, false);
    if (!subdivided) {
        if (action() == SplineToolAction::DrawLine)
            return makeLine(viewport, true);
        if (action() == SplineToolAction::StampShape)
            return unpackShape(viewport, stampShape, true);

        SplineDelegate* delegate = getDelegate(viewport);
        if (action() != SplineToolAction::Edit || hoveredPoint.point >= 0) {
            // A point that is already selected is not selected again, so pressing one of several
            // selected points keeps them together for the drag.
            if (!delegate || !delegate->pointIsSelected(hoveredPoint.shape, hoveredPoint.point))
                selectPoint(hoveredPoint, viewport);
            // The press turns into a move of the point, while the mode stays as chosen. Delete and
            // Handles keep their own action because they do something else with the point.
            if (pressedPoint.point >= 0 && mode() != SplineToolAction::Delete && mode() != SplineToolAction::Handles)
                setAction(SplineToolAction::Edit);
        } else {
            // Edit with no point under the pointer: the points let go, a shape may be taken.
            selectPoint(hoveredPoint, viewport);
            if (hoveredShape >= 0) {
                if (delegate && !delegate->shapeIsSelected(hoveredShape)) {
                    delegate->selectShape(hoveredShape, isShiftDown(), isShiftDown());
                    clickChangedSelection = true;
                }
            } else {
                // A press on nothing begins a box selection. It returns true although nothing was
                // hit, so that the button counts as held and drags follow.
                setAction(SplineToolAction::BoxSelect);
                return true;
            }
        }
    }
    return hoveredPoint.point >= 0 || hoveredShape >= 0;
}

void VPToolSpline::VPMouseDrag(Viewport* viewport, const vec4& position, int32_t)
{
    // Must run before the edits below, which work from the pointer and parameters it renews.
    // unpackShape and makeLine get false here where the press passes true.
    updateInputParams(viewport, position, false, true);
    moveSelection(viewport);
    transformSelectedShape(viewport);
    unpackShape(viewport, stampShape, false);
    makeLine(viewport, false);
}

// Makes a point the selected one and, while the button is held, also the pressed one, so the drag
// moves to it. That second part happens even with point editing off. A negative point clears the
// point selection, and Shift is passed on for both selection flags.
void VPToolSpline::selectPoint(const SplineSubPoint& index, Viewport* viewport)
{
    SplineDelegate* delegate = getDelegate(viewport);
    if (!delegate)
        return;
    if (mouseHeld)
        pressedPoint = index;
    if (index.point < 0) {
        delegate->clearPointSelection();
        return;
    }
    if (pointEditing) {
        delegate->selectPoint(index.shape, index.point, isShiftDown(), isShiftDown());
        clickChangedSelection = true;
    }
}

ContextMenu* VPToolSpline::createContextMenu(float x, float y, Viewport* viewport)
{
    auto* view = dynamic_cast<ViewportScene*>(viewport);
    if (view && getDelegate(viewport) && getSpline(viewport)) {
        // A menu request brings only coordinates, so the full event parameters are built here. The
        // view has to be stored before the hit tests of shapeContextMenuAt use it.
        const VPInputParams params = view->getWSInputParams(x, y);
        takeEventView(*this, params);
        if (ContextMenu* menu = shapeContextMenuAt(splineToolPointer(params), viewport))
            return menu;
    }
    if (auto* canvas = dynamic_cast<ViewportCanvas*>(viewport))
        if (ContextMenu* menu = canvasShapeContextMenu(canvas, x, y))
            return menu;
    return VPToolPaintBase::createContextMenu(x, y, viewport);
}

// Returns null when no shape lies at the position, so the caller can try the next kind of menu.
// Otherwise the caller receives the newly allocated menu.
ContextMenu* VPToolSpline::shapeContextMenuAt(const vec4& pointer, Viewport* viewport)
{
    SplineDelegate* delegate = getDelegate(viewport);
    if (!delegate || !delegate->getSpline())
        return nullptr;
    const vec4 at(pointer.x, pointer.y, 0.0f, 1.0f);
    const int32_t shape = getShapeAt(at, viewport, nullptr, nullptr);
    // Local results keep this test apart from the drag state: grabOffset, snappedPointer and the
    // hovered region stay as they were.
    vec4 offset, snapped;
    SplineSubPoint clicked = getPointAt(at, viewport, offset, snapped, nullptr);
    // A position along a segment is its shape as a whole.
    if (clicked.shape < 0 || clicked.point < 0 || clicked.t != 0.0f)
        clicked = SplineSubPoint{-1, shape, 0, 0.0f, SplinePointElement::Point};
    if (clicked.shape < 0)
        return nullptr;
    auto* menu = new ContextMenu();
    delegate->populateContextMenuForShape(menu, clicked);
    return menu;
}

void VPToolSpline::mouseLeaveViewport(Viewport*)
{
    // Only the hover is reset. The pressed point, shape and region stay, so a drag in progress
    // keeps what it took.
    hoveredPoint = SplineSubPoint{};
    hoveredShape = -1;
    hoveredRegion = ShapeRegion::None;
    // No add-point preview stays behind once the pointer is gone.
    clearAuditions();
}

void VPToolSpline::clearAuditions()
{
    worldAudition = DSpline::Path();
    planeAudition = DSpline::Path();
}

int32_t VPToolSpline::getMouseCursor(Viewport*, float, float)
{
    constexpr int32_t kArrow = 0, kCrosshair = 2, kResizeNESW = 6, kResizeNWSE = 7;
    if (mode() == SplineToolAction::Measure)
        return kCrosshair;
    if (!settings().allowScale)
        return kArrow;
    // While the button is held the pressed region counts, so the cursor does not change when the
    // pointer slips off the corner. The subtraction below relies on the four BoxCorner values
    // following one another.
    const ShapeRegion region = mouseHeld ? pressedRegion : hoveredRegion;
    const int32_t corner = int32_t(region) - int32_t(ShapeRegion::BoxCorner0);
    if (corner < 0 || corner > 3 || hoveredShape < 0)
        return kArrow;
    const BoundingBox box = getShapeBoundingBox(hoveredShape, editOnPlane, false);
    vec4 d = box.centre() - box.getPoint(corner);
    const float length = std::sqrt(d.x * d.x + d.y * d.y);
    if (length > 0.0f)
        d = d * (1.0f / length);
    // Chooses the diagonal from the direction between corner and centre. For (0.71,0.71) the
    // difference is 0 and the sum 1.42, which gives NESW; for (0.71,-0.71) it is the other way
    // round and gives NWSE. A box without size has direction (0,0) and ends at NESW.
    return std::fabs(d.x - d.y) > std::fabs(d.x + d.y) ? kResizeNWSE : kResizeNESW;
}

bool VPToolSpline::focusedInputKey(const Input& input)
{
    SplineDelegate* delegate = getDelegate(nullptr);
    SplineBase* spline = delegate ? delegate->getSpline() : nullptr;
    if (!spline)
        return false;
    // If both shortcuts arrive together, smoothing wins. Once either is recognised the key counts
    // as used, even with no point selected.
    const bool smooth = input.hasNewShortcut(kSplineSmoothKey, false, false, true);
    if (!smooth && !input.hasNewShortcut(kSplineSharpenKey, false, false, true))
        return false;
    const uint64_t before = spline->getHash();
    // A copy: the edits may touch what the selection holds.
    const std::set<UIDSplineIndex> selected = delegate->selectedPoints;
    for (const UIDSplineIndex& entry : selected) {
        // The selection stores shape UIDs, not indices, so each one is looked up in the spline,
        // and an entry whose shape no longer exists is skipped.
        const int32_t shape = spline->findShapeFromUID(entry.shapeUID);
        if (shape < 0)
            continue;
        const SplineSubPoint index{entry.point, shape};
        if (smooth) {
            spline->autoPlaceHandles(index, settings().smoothing);
            History::setUndoHint("Smooth Point");
        } else {
            spline->retractHandles(index);
            History::setUndoHint("Sharpen Point");
        }
    }
    requestPreprocess(nullptr, before);
    return true;
}

void VPToolSpline::globalInputKey(const Input& input)
{
    // The action and modifier states are read before the base class handles the input, because the
    // comparison below needs the values from before this event.
    const SplineToolAction before = action();
    const bool shiftBefore = isShiftDown(), altBefore = isAltDown();
    metaHeld = input.isMetaModDown(true);
    VPToolPaintBase::globalInputKey(input);

    if (mouseHeld && (before == SplineToolAction::StampShape || before == SplineToolAction::DrawLine) &&
        (shiftBefore != isShiftDown() || altBefore != isAltDown()))
        VPMouseDrag(pressViewport, pointer, 1);
    if (input.hasNewShortcut(kSplineSnapKey, false, false, true))
        Preferences::Global.vectorSnapEnabled = !Preferences::Global.vectorSnapEnabled;
    if (SplineDelegate* delegate = getDelegate(nullptr))
        if (input.hasNewShortcut(kSplineEscapeKey, false, false, true) && mode() != SplineToolAction::Measure) {
            // Escape lets go of shapes and points and removes the preview, which was continuing
            // from the selected point. Measure mode is left out of this.
            delegate->clearShapeSelection();
            delegate->clearPointSelection();
            clearAuditions();
        }
}

void VPToolSpline::onGlobalDelete()
{
    SplineDelegate* delegate = getDelegate(nullptr);
    if (!delegate) {
        VPToolPaintBase::onGlobalDelete();
        return;
    }
    // The base class takes over only when points are selected, point editing is on and no shape is
    // selected. In the other cases the delegate's own deletion runs.
    if (!delegate->getSelectedShapes(false).empty() || !pointEditing || delegate->selectedPoints.empty())
        deleteSelection(nullptr);
    else
        VPToolPaintBase::onGlobalDelete();
}

void VPToolSpline::deleteSelection(Viewport* viewport)
{
    SplineDelegate* delegate = getDelegate(viewport);
    if (!delegate)
        return;
    // With point editing off, points may still be selected from before. They are cleared first so
    // that the deletion does not act on them.
    if (!pointEditing)
        delegate->clearPointSelection();
    const uint64_t before = editedSplineHash(viewport);
    const SplineIndex next = delegate->deleteSelection(false);
    // The delegate names the point to select next. If its index is negative, selectPoint clears
    // the point selection instead.
    selectPoint(SplineSubPoint{next.point, next.shape}, viewport);
    requestPreprocess(viewport, before);
}

}  // namespace qorv
