/*
 * Runs the transform gizmo: it finds the handle under the mouse, turns mouse movement into a
 * matrix and passes that matrix to a target. A press goes through grab(), further movement through
 * drag(), and the release through ungrab(), which closes the change sequence and clears what the
 * drag has accumulated. The scene target applies the matrix to the selected objects, while the
 * tool gathers the same steps in a user matrix that the typed fields show and edit. Pivot mode is
 * static, so tools share it, and setActive() decides when it is dropped or restored. A click that
 * meets no handle may select an object instead.
 */
#include "viewport/VPToolTransform.h"

#include "anim/Timeline.h"
#include "app/Input.h"
#include "app/KeyBind.h"
#include "app/WindowSystem.h"
#include "core/Log.h"
#include "core/Timer.h"
#include "gui/AutoWindow.h"
#include "gui/Buttons.h"
#include "gui/GUIDraw.h"  // the panel controls' texture references
#include "gui/Spinner.h"
#include "gui/Text.h"
#include "gui/TextBox.h"
#include "scene/Editor.h"
#include "scene/History.h"
#include "scene/MaterialWindow.h"
#include "scene/Scene.h"
#include "scene/SceneOutline.h"
#include "scene/SceneWindow.h"
#include "scene/SubMeshSceneObject.h"
#include "viewport/VPInputParams.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

namespace qorv {

// One switch for the transform tools together: while it is set, drags and typed values move the
// pivots and leave the objects where they are.
bool VPToolTransform::pivotmode = false;
// Id of the first selected object when a pivot-capable tool was last activated; setActive()
// compares it before restoring pivot mode.
uint64_t VPToolTransform::lastSelectedObject = 0;
// Set when a tool is deactivated in pivot mode, and cleared once a tool that can edit pivots is
// activated with something selected.
bool VPToolTransform::checkRestorePivotMode = false;
double VPToolTransform::SceneObjectSelector::mLastGrabTime = 0.0;

namespace {

// The limits for one drag event are inverses of each other, so a full step up followed by a full
// step down returns to the starting size.
constexpr float kGizmoMinScaleStep = 0.7692308f;  // 1 / 1.3
constexpr float kGizmoMaxScaleStep = 1.3f;
constexpr float kGizmoMaxLocalScale = 1e9f;

vec3 gizmoXyz(const vec4& v) { return {v.x, v.y, v.z}; }
// Directions carry w = 0 and points w = 1.
vec4 gizmoDir(const vec3& v) { return {v.x, v.y, v.z, 0.0f}; }
vec4 gizmoPoint(const vec3& v) { return {v.x, v.y, v.z, 1.0f}; }
// Axis a sits in elements 4a to 4a + 2 and the position in 12 to 14. The helpers here and the
// matrix products below depend on that layout.
vec3 gizmoAxis(const matrix& m, int axis) { return {m.m[4 * axis], m.m[4 * axis + 1], m.m[4 * axis + 2]}; }
vec3 gizmoPosition(const matrix& m) { return {m.m[12], m.m[13], m.m[14]}; }

vec3 gizmoNormalized(const vec3& v)
{
    const float l = length(v);
    // A zero vector is returned unchanged, which avoids a division by zero.
    return l > 0.0f ? v * (1.0f / l) : v;
}

void gizmoSetAxis(matrix& m, int axis, const vec3& v)
{
    m.m[4 * axis] = v.x;
    m.m[4 * axis + 1] = v.y;
    m.m[4 * axis + 2] = v.z;
}

void gizmoSetPosition(matrix& m, const vec3& p)
{
    m.m[12] = p.x;
    m.m[13] = p.y;
    m.m[14] = p.z;
}

// Each axis scaled to unit length; a zero axis stays as it is.
matrix gizmoUnitAxes(matrix m)
{
    for (int a = 0; a < 3; ++a) {
        const vec3 v = gizmoAxis(m, a);
        if (length(v) > 0.0f)
            gizmoSetAxis(m, a, gizmoNormalized(v));
    }
    return m;
}

// X normalised, Y made orthogonal to X, Z to both; a zero axis is left unscaled.
matrix gizmoOrthoNormalized(matrix m)
{
    vec3 x = gizmoAxis(m, 0), y = gizmoAxis(m, 1), z = gizmoAxis(m, 2);
    // The order gives X priority: it keeps its direction, Y gives way to X, and Z gives way to
    // both.
    x = gizmoNormalized(x);
    y = gizmoNormalized(y - x * dot(x, y));
    z = gizmoNormalized(z - x * dot(x, z) - y * dot(y, z));
    gizmoSetAxis(m, 0, x);
    gizmoSetAxis(m, 1, y);
    gizmoSetAxis(m, 2, z);
    return m;
}

// The point where the ray meets the plane, if ahead of the origin.
bool gizmoRayPlaneIntersect(vec3& out, const vec3& origin, const vec3& direction, const vec3& normal, const vec3& point)
{
    const float d = dot(normal, direction);
    // A ray almost parallel to the plane has no usable meeting point, and dividing by d would
    // throw the result far away.
    if (std::fabs(d) <= 0.000001f)
        return false;
    const float t = dot(normal, point - origin) / d;
    // Written as a negation so that a NaN is refused along with points behind the origin.
    if (!(t >= 0.0f))
        return false;
    out = origin + direction * t;
    return true;
}

// v rounded to a multiple of step, halves away from zero.
float gizmoSnap(float v, float step) { return step > 0.0f ? std::round(v / step) * step : v; }

float gizmoClampScale(float f) { return std::clamp(f, kGizmoMinScaleStep, kGizmoMaxScaleStep); }

// The normal of the plane that contains the axis and faces the camera (zero when the
// camera looks along the axis).
vec3 gizmoAxisPlaneNormal(const vec3& axis, const vec3& viewZ)
{
    // Removes the part of the view direction that runs along the axis, which assumes an axis of
    // unit length.
    const vec3 n = viewZ - axis * dot(axis, viewZ);
    return length(n) > 1e-6f ? gizmoNormalized(n) : vec3(0, 0, 0);
}

bool gizmoIsScaleHandle(uint32_t h)
{
    // ScaleUniform is not among these: it uses one factor for all three axes, so it does not need
    // the object's own axes.
    return (h >= VPToolTransform::ScaleX && h <= VPToolTransform::ScaleZ) ||
           (h >= VPToolTransform::ScaleXY && h <= VPToolTransform::ScaleYZ);
}

uint64_t gizmoHashBytes(uint64_t hash, uint64_t value, int bytes)
{
    // Takes the low byte first and multiplies before each byte, so the same ids in another order
    // give another key.
    for (int i = 0; i < bytes; ++i) {
        hash *= 0x100000001b3ull;
        hash ^= (value >> (8 * i)) & 0xFFu;
    }
    return hash;
}

SceneOutline* gizmoOutline()
{
    SceneWindow* window = Editor::Main ? Editor::Main->getWindow<SceneWindow>("scene") : nullptr;
    return window ? window->getOutline() : nullptr;
}

}  // namespace

// ---- The scene target ----------------------------------------------------------------

std::vector<SceneObject*> VPToolTransform::TargetScene::topLevelSelection() const
{
    // An object below a selected ancestor is left out, because it already moves with that ancestor
    // and would otherwise be transformed twice. With a group and its child both selected, only the
    // group is returned.
    std::vector<SceneObject*> objects;
    if (!mScene)
        return objects;
    const auto selected = [this](const SceneObject* o) {
        for (const SmartReference<SceneObject>& s : mScene->selection)
            if (s.get() == o)
                return true;
        return false;
    };
    for (const SmartReference<SceneObject>& object : mScene->selection) {
        if (!object || !(object->flags & SceneObject::FlagGizmoMovable))
            continue;
        bool nested = false;
        // Looks at the whole chain of ancestors, since a selected grandparent carries the object
        // along as well.
        for (const SceneObject* a = object->parent; a && !nested; a = a->parent)
            nested = selected(a);
        if (!nested)
            objects.push_back(object.get());
    }
    return objects;
}

bool VPToolTransform::TargetScene::empty() const { return !mScene || mScene->selection.empty(); }

bool VPToolTransform::TargetScene::locked() const
{
    if (!mScene)
        return false;
    // One locked movable object is enough to block the drag for the entire selection.
    for (const SmartReference<SceneObject>& object : mScene->selection)
        if (object && (object->flags & SceneObject::FlagGizmoMovable) && (object->flags & SceneObject::FlagLocked))
            return true;
    return false;
}

uint64_t VPToolTransform::TargetScene::groupKey() const
{
    // Built from the selected ids, the current frame and the active tool's activation count, but
    // not from any object's position. Moving the objects therefore does not renew the cached group
    // frame; multiply() carries it along. The caller must have checked mScene.
    uint64_t key = 0xcbf29ce484222325ull;
    for (const SmartReference<SceneObject>& object : mScene->selection)
        key = gizmoHashBytes(key, object ? object->id : 0, 8);
    key = gizmoHashBytes(key, mScene->timeline ? mScene->timeline->currentFrame : 0u, 4);
    if (const VPTool* active = ToolState::editor().getActiveTool())
        key = gizmoHashBytes(key, uint32_t(active->getActivationCount()), 4);
    return key;
}

matrix VPToolTransform::TargetScene::getTransform(bool worldSpace)
{
    if (!mScene)
        return matrix();
    const size_t count = mScene->selection.size();
    // A group, or a single object in world space, uses the cached frame. A single object in local
    // space gets its own pivot frame, read afresh on each call.
    if (count > 1 || (worldSpace && count > 0)) {
        const uint64_t key = groupKey();
        if (key != mGroupKey) {
            vec3 low(0, 0, 0), high(0, 0, 0);
            bool any = false;
            for (SceneObject* object : topLevelSelection()) {
                // Uses the middle of the box around the pivots, not their average: pivots at x =
                // 0, 1 and 5 put the gizmo at 2.5.
                const vec3 p = gizmoPosition(object->getWorldTransformPivot());
                low = any ? vec3(std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z)) : p;
                high = any ? vec3(std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z)) : p;
                any = true;
            }
            // A new group frame starts with world axes. It is recomputed only when the key
            // changes, so later rotations stay visible in it.
            mGroupFrame = matrix();
            gizmoSetPosition(mGroupFrame, (low + high) * 0.5f);
            mGroupKey = key;
        }
        // multiply() may have scaled the frame; unit axes keep that scale out of the gizmo's size
        // and of handleAt()'s distances.
        return gizmoUnitAxes(mGroupFrame);
    }
    if (count == 1 && mScene->selection.front())
        return gizmoOrthoNormalized(mScene->selection.front()->getWorldTransformPivot());
    return matrix();
}

void VPToolTransform::TargetScene::multiplySequenceStarted()
{
    for (SceneObject* object : topLevelSelection())
        object->transformChangeSequenceStarted();
}

void VPToolTransform::TargetScene::multiplySequenceFinished()
{
    for (SceneObject* object : topLevelSelection())
        object->transformChangeSequenceEnded();
}

void VPToolTransform::TargetScene::multiply(const matrix& m, bool local, bool pivot, bool scaleOnly, const char* text)
{
    if (!mScene)
        return;
    for (SceneObject* object : topLevelSelection()) {
        // Moves only the pivot. Here and below, a local m goes on the right of the product and a
        // world m on the left.
        if (pivot) {
            const matrix p = object->getWorldTransformPivot();
            object->setWorldTransformPivot(local ? p.mul44(m) : m.mul44(p));
        } else if (local && scaleOnly) {
            // Scale about the object's pivot in its own axes.
            matrix r = m;
            if (object->parent) {
                matrix q = object->parent->getWorldTransform();
                q.invertAffine();
                r = gizmoUnitAxes(q).mul44(m);
            }
            matrix l = object->getLocalTransform();
            const vec4 p = object->getLocalPivot();
            // The pivot is stored in the object's own axes, so this turns it into an offset from
            // the object's position for a given matrix.
            const auto pivotOffset = [&p](const matrix& t) {
                return gizmoAxis(t, 0) * p.x + gizmoAxis(t, 1) * p.y + gizmoAxis(t, 2) * p.z;
            };
            // Taken before the axes change, so that the position can be corrected afterwards.
            const vec3 pivotPoint = gizmoPosition(l) + pivotOffset(l);
            for (int a = 0; a < 3; ++a) {
                const vec3 axis = gizmoAxis(l, a);
                // Lengths multiply while directions stay. The cap stops repeated scaling from
                // running out of range, and an axis of zero length stays zero.
                const float len = std::min(length(axis) * length(gizmoAxis(r, a)), kGizmoMaxLocalScale);
                gizmoSetAxis(l, a, gizmoNormalized(axis) * len);
            }
            // Puts the pivot back where it was. With the object at 0, its pivot at x = 1 and a
            // scale of 2, the pivot would move to 2, so the position becomes -1.
            gizmoSetPosition(l, pivotPoint - pivotOffset(l));
            object->setLocalTransform(l);
        } else {
            const matrix w = object->getWorldTransform();
            object->setWorldTransform(local ? w.mul44(m) : m.mul44(w));
        }
    }
    // Keeps the group gizmo with its objects. Their movement does not alter the key, so
    // getTransform() would otherwise go on returning the old place.
    mGroupFrame = local ? mGroupFrame.mul44(m) : m.mul44(mGroupFrame);
    std::string hint = text ? text : "";
    // Gives, for example, "Translate Rock" for one object and "Translate Objects" for several.
    if (mScene->selection.size() == 1 && mScene->selection.front())
        hint += " " + mScene->selection.front()->name;
    else
        hint += " Objects";
    History::setUndoHint(hint.c_str());
}

// ---- Click selection -------------------------------------------------------------------

bool VPToolTransform::SceneObjectSelector::select(const VPInputParams& params)
{
    Scene* scene = Editor::Main ? Editor::Main->getScene() : params.scene;
    SmartReference<SceneObject> hit;
    SmartReference<SceneObject> chosen;
    if (scene && scene->root) {
        float distance = std::numeric_limits<float>::infinity();
        const View& view = params.view;
        hit = scene->root->select(params.rayOrigin, params.rayDirection, distance, !params.guidesShown,
                                  view.isOrthographic() ? view.orthoHeight : view.fieldOfView, !view.isOrthographic());
        chosen = hit;
        // A part that asks for its parent to be picked hands over the selection, but hit still
        // refers to the part, whose material the click may need below.
        if (chosen && (chosen->flags & SceneObject::FlagPickParent) && chosen->parent)
            chosen = SmartReference<SceneObject>(chosen->parent);
        if (chosen)
            if (SmartReference<SceneObject> instead = chosen->selectionOverride()) {
                // An override replaces both, so the material lookup no longer sees the part that
                // was clicked.
                chosen = instead;
                hit = instead;
            }
    }
    // An outline is found only when Editor::Main is set, so the material branch can use
    // Editor::Main without another test.
    if (SceneOutline* outline = gizmoOutline()) {
        if (params.modifiers & 0x2u) {
            // With this modifier a click adds to the selection, and a click into empty space
            // leaves it as it is.
            if (chosen)
                outline->select(chosen.get(), true, false);
        } else {
            // Has to be worked out before the outline changes the selection. Only a repeated click
            // on the one selected object reaches the material step.
            const bool alone = scene && scene->selection.size() == 1 && chosen && scene->selection.front() == chosen;
            if (alone && AppClock::Current - mLastGrabTime < 0.5 && hit && hit->getType() == SubMeshSceneObject::kType)
                if (const Material* material = static_cast<SubMeshSceneObject*>(hit.get())->getMaterial())
                    if (auto* window = Editor::Main->getWindow<MaterialWindow>("material")) {
                        Material* selected = nullptr;
                        window->getMaterialPalette().selectByName(material->name.c_str(), selected);
                    }
            // chosen may be null here, after a click that met nothing.
            outline->select(chosen.get(), false, false);
        }
    }
    // Recorded after misses too, so the 0.5 limit runs from the previous click, whatever it met.
    mLastGrabTime = AppClock::Current;
    return true;
}

// ---- The tool ------------------------------------------------------------------------

VPToolTransform::VPToolTransform(Target* target, uint32_t modeFlags, uint32_t type, const char* name)
    : VPTool(type, name), mTarget(target), mModeFlags(modeFlags)
{
}

VPToolTransform::~VPToolTransform()
{
    // A tool destroyed in the middle of a drag gets no mouseUp(), so the mouse is released here.
    if (mMouseLocked)
        WindowSystem::lockMouse(false);
}

VPToolTransform::TransformSettings& VPToolTransform::settings()
{
    // Loaded on first use. The cast relies on loadSettings() leaving a TransformSettings record in
    // mToolSettings.
    if (!mToolSettings)
        loadSettings();
    return *static_cast<TransformSettings*>(mToolSettings);
}

// A tool without handles selects no matter what the setting says, and setSelectionEnabled()
// ignores it in turn: selecting is all it does with a press.
bool VPToolTransform::selectionEnabled() { return selectionAvailable() && (mModeFlags == 0 || settings().selectionEnabled); }

void VPToolTransform::setSelectionEnabled(bool enabled)
{
    if (mModeFlags != 0)
        settings().selectionEnabled = enabled;
}

matrix VPToolTransform::getTransform()
{
    return mTarget ? mTarget->getTransform(settings().worldSpace) : matrix();
}

float VPToolTransform::getSize(const View& view)
{
    // A view without a height would divide by zero, so the size falls back to 1.
    if (view.height == 0)
        return 1.0f;
    float h;
    if (view.isOrthographic()) {
        h = view.orthoHeight * 0.5f;
    } else {
        const vec3 camera = gizmoPosition(view.transform);
        const vec3 at = gizmoPosition(getTransform());
        h = length(at - camera) * std::tan(view.fieldOfView * 0.5f * 3.14159265358979f / 180.0f);
    }
    // h is half the visible height in world units at the gizmo, so the result spans 160 pixels at
    // any distance. With a height of 800, a 90 degree field of view and a distance of 10, h is 10
    // and the size 4: 400 pixels cover 10 units, so 4 units cover 160.
    return 320.0f / float(view.height) * h;
}

bool VPToolTransform::planarWidgetIsVisible(int plane, const View& view)
{
    const matrix f = getTransform();
    // Planes 0, 1 and 2 are XY, XZ and YZ, with the normals Z, Y and X.
    const vec3 normal = gizmoNormalized(gizmoAxis(f, plane == 0 ? 2 : plane == 1 ? 1 : 0));
    // Hides a plane seen within about 3 degrees of edge-on, where a small mouse movement would
    // mean a huge one in the plane.
    return std::fabs(dot(normal, gizmoAxis(view.transform, 2))) > 0.05f;
}

void VPToolTransform::setActive(bool active)
{
    if (pivotAvailable()) {
        Scene* scene = Editor::Main ? Editor::Main->getScene() : nullptr;
        if (active) {
            // Activating a tool that is already active switches pivot mode off.
            if (mActive && pivotmode)
                pivotmode = false;
            const bool single = scene && scene->selection.size() == 1 && scene->selection.front();
            // Restores pivot mode only for the same tool type and the same single object. The
            // comparison has to come before lastSelectedObject is overwritten below.
            if (checkRestorePivotMode && single && mLastActiveToolType == getType() &&
                lastSelectedObject == scene->selection.front()->id)
                pivotmode = true;
            // With nothing selected the pending restore is kept for a later activation.
            if (scene && !scene->selection.empty() && scene->selection.front()) {
                lastSelectedObject = scene->selection.front()->id;
                checkRestorePivotMode = false;
            }
        } else if (mActive && pivotmode) {
            checkRestorePivotMode = true;
            pivotmode = false;
        }
    }
    VPTool::setActive(active);
    // The typed fields count from the moment of activation, so they start again at no movement, no
    // rotation and a scale of 1.
    mUserMatrix = matrix();
    mUserTransform = mUserMatrix;
}

void VPToolTransform::globalInputKey(const Input& input)
{
    VPTool::globalInputKey(input);
    static constexpr KeyBind kWorldSpace("vpt_transform_world_space");
    static constexpr KeyBind kPivot("vpt_transform_pivot");
    if (input.hasNewShortcut(kWorldSpace, false, false, true))
        settings().worldSpace = !settings().worldSpace;
    if (input.hasNewShortcut(kPivot, false, false, true) && pivotAvailable())
        pivotmode = !pivotmode;
    // Snapping by key needs Control alone, so shortcuts that combine it with Shift, Alt or Meta do
    // not switch it on.
    mSnapModifier = input.isControlModDown(true) && !input.isShiftModDown(true) && !input.isAltModDown(true) &&
                    !input.isMetaModDown(true);
}

bool VPToolTransform::mouseDown(const VPInputParams& params)
{
    if (params.button != 1)
        return false;
    // The handles are tried first, so a gizmo in front of an object wins over selecting that
    // object.
    if (grab(params, false))
        return true;
    if (selectionAvailable() && (mModeFlags == 0 || settings().selectionEnabled))
        return SceneObjectSelector::select(params);
    return false;
}

void VPToolTransform::mouseDrag(const VPInputParams& params)
{
    View view = params.view;
    // getSize() and the projection work with the view's pixel size, so it is taken from the event.
    view.width = uint32_t(params.viewWidth);
    view.height = uint32_t(params.viewHeight);
    drag(view, params.rayOriginPrev, params.rayOrigin, params.rayDirectionPrev, params.rayDirection);
}

void VPToolTransform::mouseUp(const VPInputParams&)
{
    ungrab();
    WindowSystem::lockMouse(false);
    mMouseLocked = false;
}

void VPToolTransform::mouseMove(const VPInputParams& params)
{
    // grab() begins by clearing the grabbed handle, so a hover test during a drag would end that
    // drag.
    if (mGrabbedHandle == None)
        grab(params, true);
}

void VPToolTransform::ungrab()
{
    // Pairs with the start announced in grab(), which makes the same test for an empty target.
    if (mGrabbedHandle != None && mTarget && !mTarget->empty())
        mTarget->multiplySequenceFinished();
    if (mMouseLocked) {
        WindowSystem::lockMouse(false);
        mMouseLocked = false;
    }
    mGrabbedHandle = None;
    // grab() does not reset these totals. Left over, they would shift the next drag's reference
    // point and its snapping.
    mRawTranslation = vec4();
    mAppliedTranslation = vec4();
    mRawAngle = 0.0f;
    mAppliedAngle = 0.0f;
}

bool VPToolTransform::grab(const VPInputParams& params, bool hover)
{
    mGrabbedHandle = None;
    mHoverHandle = None;
    if (!params.viewport || !mTarget)
        return false;
    const SubHandle best = handleAt(params);
    // Hovering only records the handle for display; the mouse lock and the change sequence belong
    // to a real press.
    if (hover) {
        mHoverHandle = best;
        return best != None;
    }
    mGrabbedHandle = best;
    if (best == None)
        return false;
    // Rotating and scaling along one axis use the movement of the mouse rather than its place on
    // screen, so the mouse is locked for them.
    if ((best >= RotateX && best <= ScaleZ) || best == RotateView) {
        WindowSystem::lockMouse(true);
        mMouseLocked = true;
    }
    if (!mTarget->empty())
        mTarget->multiplySequenceStarted();
    return true;
}

VPToolTransform::SubHandle VPToolTransform::handleAt(const VPInputParams& params)
{
    if (!mTarget)
        return None;
    View view = params.view;
    view.width = uint32_t(params.viewWidth);
    view.height = uint32_t(params.viewHeight);
    const matrix frame = getTransform();
    const vec4 centre = view.project(gizmoPoint(gizmoPosition(frame)));
    // Mouse position in pixels from the projected gizmo centre, used by the round handles below.
    const vec2 m(params.x - centre.x, params.y - centre.y);
    const float mouseDistance = length(m);
    const uint32_t flags = activeModeFlags();

    float score[HandleCount];
    // A handle that is not hit keeps an infinite score. The lowest score wins at the end.
    std::fill(std::begin(score), std::end(score), std::numeric_limits<float>::infinity());
    if (!mTarget->empty()) {
        // Moves the ray into the gizmo's frame, where the handles lie on the coordinate axes
        // around the origin.
        matrix inverse = frame;
        inverse.invertAffine();
        const vec3 o = gizmoXyz(inverse.mulPoint(gizmoPoint(gizmoXyz(params.rayOrigin))));
        const vec3 d = gizmoNormalized(gizmoXyz(inverse.mulVector(gizmoDir(gizmoXyz(params.rayDirection)))));
        const float s = getSize(view);
        // With d of unit length this is how far along the ray it passes closest to the centre. A
        // negative value means the gizmo lies behind, and a ray that misses the surrounding sphere
        // skips the handle tests.
        const float t0 = -dot(o, d);
        const float reach = (flags & AxisScale) ? 1.1f * s : 1.0f * s;
        if (t0 >= 0.0f && length(o + d * t0) < reach) {
            if (flags & (AxisTranslate | AxisScale))
                for (int a = 0; a < 3; ++a) {
                    const float ad = a == 0 ? d.x : a == 1 ? d.y : d.z;
                    const float ao = a == 0 ? o.x : a == 1 ? o.y : o.z;
                    const float denom = 1.0f - ad * ad;
                    if (!(denom > 1e-8f))
                        continue;  // the ray runs along the axis
                    const float doo = dot(d, o);
                    // Closest points of two lines: t lies on the ray and u on the axis. Clamping
                    // both at 0 leaves out the part behind the viewer and the negative half of the
                    // axis.
                    const float t = std::max(0.0f, (ad * ao - doo) / denom);
                    const float u = std::max(0.0f, (ao - ad * doo) / denom);
                    vec3 axisPoint(0, 0, 0);
                    (a == 0 ? axisPoint.x : a == 1 ? axisPoint.y : axisPoint.z) = u;
                    // With s standing for 160 pixels, the arm can be hit within about 13 pixels
                    // and up to 176 pixels from the centre.
                    if (length(o + d * t - axisPoint) < 0.08f * s && u < 1.1f * s) {
                        // The score is the distance along the ray, so of two arms under the mouse
                        // the nearer one wins. Where an axis offers both kinds, the arm itself
                        // means moving.
                        score[(flags & AxisTranslate) ? TranslateX + a : ScaleX + a] = t;
                        // Remembers where on the arm the press was. drag() subtracts it, or the
                        // object would jump until its centre lay under the mouse.
                        mAxisGrabOffset[a] = u;
                        // The outer tip scales instead. Its score of -2 beats even the centre
                        // handles, which score -1.
                        if ((flags & AxisTranslate) && (flags & AxisScale) && u > 0.9f * s)
                            score[ScaleX + a] = -2.0f;
                    }
                }
            if (flags & (PlanarTranslate | PlanarScale)) {
                const vec3 normals[3] = {{0, 0, 1}, {0, 1, 0}, {1, 0, 0}};
                const vec3 centres[3] = {{0.65f, 0.65f, 0}, {0.65f, 0, 0.65f}, {0, 0.65f, 0.65f}};
                for (int i = 0; i < 3; ++i) {
                    if (!planarWidgetIsVisible(i, view))
                        continue;
                    vec3 hit;
                    if (!gizmoRayPlaneIntersect(hit, o, d, normals[i], vec3(0, 0, 0)))
                        continue;
                    // Compared in units of the gizmo size: a disc of radius 0.15 around a point
                    // 0.65 out along both axes.
                    const float distance = length(hit * (1.0f / s) - centres[i]);
                    if (distance < 0.15f)
                        score[((flags & PlanarTranslate) ? TranslateXY : ScaleXY) + i] = distance;
                }
            }
            if (flags & Rotate) {
                const float radius = 0.5f * s;
                for (int a = 0; a < 3; ++a) {
                    vec3 axis(0, 0, 0);
                    (a == 0 ? axis.x : a == 1 ? axis.y : axis.z) = 1.0f;
                    float best = std::numeric_limits<float>::infinity();
                    // Walks along the ray in small steps around the closest approach, 540 of them
                    // across 2.16 s, and keeps the smallest distance to the ring.
                    for (float t = t0 - 1.08f * s; t <= t0 + 1.08f * s; t += 0.004f * s) {
                        const vec3 p = o + d * t;
                        const vec3 perpendicular = p - axis * dot(p, axis);
                        const float l = length(perpendicular);
                        // On the axis itself every ring point is equally far and there is no
                        // direction to scale, so the sample is skipped.
                        if (l <= 0.0f)
                            continue;
                        // Stretching the perpendicular part to the radius gives the ring point
                        // nearest to the sample.
                        best = std::min(best, length(p - perpendicular * (radius / l)));
                    }
                    if (best < 0.048f * s)
                        score[RotateX + a] = best;
                }
            }
            // The outer ring is tested in pixels: from 89 to 105 away from the centre.
            if ((flags & ViewRotate) && std::fabs(mouseDistance - 97.0f) < 8.0f)
                score[RotateView] = 0.0f;
            // When both centre handles exist, free movement takes the inner 12 pixels and uniform
            // scaling the band from there to 22.
            if ((flags & FreeTranslate) && mouseDistance < ((flags & UniformScale) ? 12.0f : 16.0f))
                score[TranslateFree] = -1.0f;
            else if ((flags & UniformScale) && mouseDistance < 22.0f)
                score[ScaleUniform] = -1.0f;
        }
    }

    SubHandle best = None;
    float bestScore = std::numeric_limits<float>::infinity();
    for (uint32_t h = 0; h < HandleCount; ++h)
        if (handleAvailable(SubHandle(h)) && score[h] < bestScore) {
            best = SubHandle(h);
            bestScore = score[h];
        }
    return best;
}

void VPToolTransform::drag(const View& view, const vec4& previousOrigin, const vec4& origin,
                           const vec4& previousDirection, const vec4& direction)
{
    // A press that took no handle (a click selection) moves nothing.
    if (!mTarget || mGrabbedHandle == None || mTarget->locked())
        return;
    TransformSettings& set = settings();
    const bool savedWorldSpace = set.worldSpace;
    if (gizmoIsScaleHandle(mGrabbedHandle))
        set.worldSpace = false;

    matrix m;
    const char* text = "Scale";
    bool local = false;
    bool scaleOnly = false;
    const matrix frame = getTransform();
    // Where the gizmo would be without snapping. After a raw movement of 0.7 with a step of 1 the
    // object has moved 1, but the mouse is still measured from 0.7.
    const vec3 p0 = gizmoPosition(frame) - gizmoXyz(mAppliedTranslation) + gizmoXyz(mRawTranslation);
    const vec3 right = gizmoAxis(view.transform, 0), up = gizmoAxis(view.transform, 1);
    const vec3 viewZ = gizmoAxis(view.transform, 2), camera = gizmoPosition(view.transform);
    const bool snapTranslation = set.translationSnapping || mSnapModifier;
    const bool snapRotation = set.rotationSnapping || mSnapModifier;
    const vec3 o0 = gizmoXyz(previousOrigin), o1 = gizmoXyz(origin);
    const vec3 d0 = gizmoXyz(previousDirection), d1 = gizmoXyz(direction);
    const auto applyTranslation = [&](const vec3& newApplied) {
        // Passes on only what has not been applied yet. With a step of 1, raw movements of 0.4,
        // 0.6 and 0.8 give changes of 0, 1 and 0.
        const vec3 delta = newApplied - gizmoXyz(mAppliedTranslation);
        mAppliedTranslation = gizmoDir(newApplied);
        if (length(delta) > 0.0f)
            gizmoSetPosition(m, delta);
    };
    const uint32_t h = mGrabbedHandle;

    if (h >= TranslateX && h <= TranslateZ) {
        text = "Translate";
        const int a = int(h - TranslateX);
        const vec3 axis = gizmoAxis(frame, a);
        const vec3 normal = gizmoAxisPlaneNormal(axis, viewZ);
        vec3 hit;
        // Looking straight along the axis leaves no plane to work in, so that event moves nothing.
        if (length(normal) > 0.0f && gizmoRayPlaneIntersect(hit, o1, d1, normal, p0)) {
            // Gives an increment, because p0 already includes the raw movement so far. The
            // division keeps it correct for an axis that is not of unit length.
            const float k = dot(axis, hit - p0 - axis * mAxisGrabOffset[a]) / dot(axis, axis);
            mRawTranslation += gizmoDir(axis * k);
            // The total is rounded, not the single step, so slow movements still add up. Steps
            // count from the start of the drag, not from a world grid.
            if (snapTranslation)
                applyTranslation(axis * gizmoSnap(dot(axis, gizmoXyz(mRawTranslation)), set.translationStep));
            else
                applyTranslation(gizmoXyz(mRawTranslation));
        }
    } else if ((h >= TranslateXY && h <= TranslateYZ) || h == TranslateFree) {
        text = "Translate";
        vec3 normal = viewZ;
        if (h != TranslateFree) {
            const int axisOfNormal = h == TranslateXY ? 2 : h == TranslateXZ ? 1 : 0;
            normal = set.worldSpace ? gizmoAxis(matrix(), axisOfNormal) : gizmoAxis(frame, axisOfNormal);
        }
        vec3 hit1, hit0;
        // Both hits lie in the same plane through p0, so their difference is the movement since
        // the previous event.
        if (gizmoRayPlaneIntersect(hit1, o1, d1, normal, p0) && gizmoRayPlaneIntersect(hit0, o0, d0, normal, p0)) {
            mRawTranslation += gizmoDir(hit1 - hit0);
            if (snapTranslation) {
                vec3 first = up, second = right;
                if (h != TranslateFree) {
                    // Chooses two directions to snap separately. In world space these are world
                    // axes: the normal Z gives X as the reference and Y from the cross product.
                    const vec3 reference = std::fabs(normal.x) > 0.1f ? vec3(0, 1, 0) : vec3(1, 0, 0);
                    first = gizmoNormalized(cross(normal, reference));
                    second = reference;
                }
                const vec3 raw = gizmoXyz(mRawTranslation);
                applyTranslation(first * gizmoSnap(dot(raw, first), set.translationStep) +
                                 second * gizmoSnap(dot(raw, second), set.translationStep));
            } else {
                applyTranslation(gizmoXyz(mRawTranslation));
            }
        }
    } else if ((h >= RotateX && h <= RotateZ) || h == RotateView) {
        text = "Rotate";
        const vec3 axis = gizmoNormalized(h == RotateView ? viewZ : gizmoAxis(frame, int(h - RotateX)));
        // Orthographic rays keep their direction and shift their origin, while perspective rays
        // turn. Dividing by the view height makes the turn independent of the zoom.
        const vec3 step = view.isOrthographic() ? (o1 - o0) * (1.0f / view.orthoHeight) : d1 - d0;
        const float x = dot(step, right), y = dot(step, up);
        // A change of 0.1 between the two rays turns by 40 degrees; the sign comes from the side
        // of the diagonal it points to.
        float angle = 400.0f * std::sqrt(x * x + y * y);
        if (x + y > 0.0f)
            angle = -angle;
        // Reverses the turn when the axis points away from the camera, so that the same mouse
        // movement looks the same from both sides.
        if (h == RotateView || dot(camera - p0, axis) < 0.0f)
            angle = -angle;
        mRawAngle += angle;
        float applied = angle;
        if (snapRotation) {
            // Snaps the total angle and applies the difference. With a step of 15, totals of 7, 8
            // and 20 give turns of 0, 15 and 0.
            const float snapped = gizmoSnap(mRawAngle, set.rotationStep);
            applied = snapped - mAppliedAngle;
            mAppliedAngle = snapped;
        } else {
            mAppliedAngle = mRawAngle;
        }
        if (std::fabs(applied) > 0.01f) {
            matrix rotation;
            // Turns about p0 instead of the world origin: the point is moved to the origin,
            // rotated and moved back.
            gizmoSetPosition(rotation, p0);
            rotation.rotate(applied, axis);
            rotation.translate(-p0.x, -p0.y, -p0.z);
            m = rotation;
        }
    } else if (h >= ScaleX && h <= ScaleZ) {
        scaleOnly = true;
        const int a = int(h - ScaleX);
        const vec3 axis = gizmoAxis(frame, a);
        const vec3 normal = gizmoAxisPlaneNormal(axis, viewZ);
        vec3 hit1, hit0;
        if (length(normal) > 0.0f && gizmoRayPlaneIntersect(hit1, o1, d1, normal, p0) &&
            gizmoRayPlaneIntersect(hit0, o0, d0, normal, p0)) {
            const float s1 = dot(axis, hit1 - p0), s0 = dot(axis, hit0 - p0);
            // A hit exactly level with the centre has no ratio, so the event is skipped.
            if (s1 != 0.0f && s0 != 0.0f) {
                // Outward grows on every axis.
                gizmoSetAxis(m, a, gizmoAxis(m, a) * gizmoClampScale(std::fabs(s1) / std::fabs(s0)));
                local = true;
            }
        }
    } else if (h >= ScaleXY && h <= ScaleYZ) {
        scaleOnly = true;
        const int first = h == ScaleYZ ? 1 : 0;
        const int second = h == ScaleXY ? 1 : 2;
        // Movement is measured along the diagonal between the two axes, and both get the same
        // factor.
        const vec3 along =
            gizmoNormalized(gizmoNormalized(gizmoAxis(frame, first)) + gizmoNormalized(gizmoAxis(frame, second)));
        const vec3 normal = gizmoNormalized(viewZ);
        vec3 hit1, hit0;
        if (gizmoRayPlaneIntersect(hit1, o1, d1, normal, p0) && gizmoRayPlaneIntersect(hit0, o0, d0, normal, p0)) {
            const float s1 = dot(along, hit1 - p0), s0 = dot(along, hit0 - p0);
            if (s1 != 0.0f && s0 != 0.0f) {
                const float factor = gizmoClampScale(std::fabs(s1 / s0));
                gizmoSetAxis(m, first, gizmoAxis(m, first) * factor);
                gizmoSetAxis(m, second, gizmoAxis(m, second) * factor);
                local = true;
            }
        }
    } else if (h == ScaleUniform) {
        scaleOnly = true;
        const vec3 normal = gizmoNormalized(viewZ);
        vec3 hit1, hit0;
        if (gizmoRayPlaneIntersect(hit1, o1, d1, normal, p0) && gizmoRayPlaneIntersect(hit0, o0, d0, normal, p0)) {
            const float g = getSize(view) * 0.5f;
            const auto grow = [&](const vec3& hit) {
                const float a = g > 0.0f ? dot(hit - p0, right + up) / g : 0.0f;
                // Maps an offset to a positive size that is continuous at the centre: 1 gives 2, 0
                // gives 1 and -1 gives 1/2. It never reaches 0, so the ratio below is defined.
                return a > 0.0f ? a + 1.0f : 1.0f / (1.0f - a);
            };
            const float factor = gizmoClampScale(grow(hit1) / grow(hit0));
            for (int a = 0; a < 3; ++a)
                gizmoSetAxis(m, a, gizmoAxis(m, a) * factor);
            local = true;
        }
    }
    if (pivotmode)
        text = "Modify Pivot";
    // m may still be the identity here, when a ray missed its plane or no snapping step was
    // crossed.
    mTarget->multiply(m, local, pivotmode, scaleOnly, text);
    // Repeats the change in the tool's own record, so the typed fields follow the drag.
    mUserMatrix = local ? mUserMatrix.mul44(m) : m.mul44(mUserMatrix);
    mUserTransform = mUserMatrix;
    set.worldSpace = savedWorldSpace;
}

// ---- The settings panel and the typed-in transform -------------------------------------

void VPToolTransform::placeUI(Window& window, bool compact)
{
    auto* panel = dynamic_cast<AutoWindow*>(&window);
    if (!panel || mModeFlags == 0)
        return;
    // In compact form the controls stay on one row.
    const auto rowBreak = [panel, compact] {
        if (!compact)
            panel->addReturn();
    };
    TransformSettings& set = settings();
    TransformSettings* record = &set;  // kept for the process by the settings store
    if (selectionAvailable()) {
        auto* box = panel->emplaceElement<CheckBox>("Enable Selection");
        // This and several controls below capture the tool, so the panel must not be used after
        // the tool is gone.
        box->trackLambda<bool>([this] { return selectionEnabled(); }, [this](bool v) { setSelectionEnabled(v); });
        rowBreak();
    }
    // A step field and its spinner; a written value is taken when accept says so.
    const auto stepControls = [panel](float* value, const Function<bool(float&)>& accept) {
        auto* field = panel->emplaceElement<TextBox>();
        auto* spinner = panel->emplaceElement<Spinner>(nullptr);
        for (ValueTracker* control : {(ValueTracker*)field, (ValueTracker*)spinner})
            control->trackLambda<float>([value] { return *value; },
                                        [value, accept](float v) {
                                            // A refused value is not written, and the controls go
                                            // on showing the old one.
                                            if (accept(v))
                                                *value = v;
                                        });
    };
    if (mModeFlags & (Rotate | ViewRotate)) {
        auto* box = panel->emplaceElement<CheckBox>("Rotation Snapping");
        // Shows as ticked while the snap modifier is held, without changing the stored setting.
        box->trackLambda<bool>([this, record] { return record->rotationSnapping || mSnapModifier; },
                               [record](bool v) { record->rotationSnapping = v; });
        box->setTooltip("objecttransform_rotation_snapping", false);
        if (!compact) {
            stepControls(&set.rotationStep, [](float& v) {
                // A value just under 1, such as 0.995, counts as 1. Smaller steps are refused.
                if (v > 0.99f && v < 1.0f)
                    v = 1.0f;
                return v >= 1.0f;
            });
            rowBreak();
        }
    }
    if (mModeFlags & PivotFlags) {
        auto* box = panel->emplaceElement<CheckBox>("Translation Snapping");
        box->trackLambda<bool>([this, record] { return record->translationSnapping || mSnapModifier; },
                               [record](bool v) { record->translationSnapping = v; });
        box->setTooltip("objecttransform_translation_snapping", false);
        if (!compact) {
            stepControls(&set.translationStep, [](float& v) { return v > 0.001f; });
            rowBreak();
        }
    }
    auto* world = panel->emplaceElement<CheckBox>("World Space");
    world->trackValue(set.worldSpace);
    world->setTooltip("objecttransform_world_space", false);
    if (pivotAvailable()) {
        rowBreak();
        auto* pivot = panel->emplaceElement<CheckBox>("Edit Pivot");
        pivot->trackValue(pivotmode);
        pivot->setTooltip("objecttransform_edit_pivot_mode", false);
        rowBreak();
        auto* center = panel->emplaceElement<Button>("Center Pivot");
        center->callback = [this] { centerPivot(); };
        center->setTooltip("objecttransform_center_pivot", false);
        panel->arrangeElements();
    } else {
        // The switch is shared, so a tool without a pivot must not inherit it from another tool.
        pivotmode = false;
    }
    if (!compact) {
        rowBreak();
        const struct {
            const char* label;
            vec3 SceneTransform::Components::*component;
            TypedGroup group;
        } rows[3] = {{"Translate:", &SceneTransform::Components::translation, TypedGroup::Translate},
                     {"Rotate:", &SceneTransform::Components::rotation, TypedGroup::Rotate},
                     {"Scale:", &SceneTransform::Components::scale, TypedGroup::Scale}};
        for (const auto& row : rows) {
            if (row.group == TypedGroup::Scale && !userScaleAvailable())
                continue;
            panel->emplaceElement<Text>(row.label);
            panel->addStretchSpace();
            for (int axis = 0; axis < 3; ++axis) {
                // Points into mUserTransform, so a field shows drags as well as typed numbers.
                float* value = axis == 0   ? &(mUserTransform.components.*row.component).x
                               : axis == 1 ? &(mUserTransform.components.*row.component).y
                                           : &(mUserTransform.components.*row.component).z;
                const TypedGroup group = row.group;
                auto* field = panel->emplaceElement<TextBox>();
                field->setFixedWidth(45.0f);
                auto* spinner = panel->emplaceElement<Spinner>(nullptr);
                for (ValueTracker* control : {(ValueTracker*)field, (ValueTracker*)spinner})
                    control->trackLambda<float>([value] { return *value; },
                                                [this, value, group](float v) {
                                                    *value = v;
                                                    applyUserTransform(group);
                                                });
                panel->addSpace(10.0f);
            }
            rowBreak();
        }
    }
    panel->arrangeElements();
}

void VPToolTransform::applyUserTransform(TypedGroup group)
{
    if (!mTarget)
        return;
    // Inverted only as a test: typed values whose matrix has no inverse are ignored.
    matrix typed = mUserTransform.getMatrix();
    if (!typed.invertAffine())
        return;
    vec3& scale = mUserTransform.components.scale;
    // Keeps each factor at 0.001 or more, so that the matrix recorded below can be inverted next
    // time.
    scale = vec3(std::max(scale.x, 0.001f), std::max(scale.y, 0.001f), std::max(scale.z, 0.001f));
    const matrix u = mUserTransform.getMatrix();
    matrix applied = mUserMatrix;
    if (!applied.invertAffine()) {
        Log::warn("Broken matrix when trying to apply user transform!");
        return;
    }
    const char* name = group == TypedGroup::Translate ? "Translate" : group == TypedGroup::Rotate ? "Rotate" : "Scale";
    if (pivotmode)
        name = "Modify Pivot";
    mTarget->multiplySequenceStarted();
    // Applies only the difference from the last recorded state. If a move of 2 along X was in
    // effect and 5 is typed, the objects move by 3.
    mTarget->multiply(applied.mul44(u), true, pivotmode, group == TypedGroup::Scale, name);
    mTarget->multiplySequenceFinished();
    mUserMatrix = u;
}

void VPToolTransform::centerPivot()
{
    History::setUndoHint("Center Pivot");
    Scene* scene = Editor::Main ? Editor::Main->getScene() : nullptr;
    if (!scene)
        return;
    // Works on a copy that holds its own references, so a change to the selection during the loop
    // cannot upset it.
    const std::vector<SmartReference<SceneObject>> selection = scene->selection;
    for (const SmartReference<SceneObject>& object : selection)
        if (object)
            object->centerPivot();
}

namespace {

// Read when a tool is made, and its target keeps this scene from then on. Null is possible without
// an editor.
Scene* transformToolScene() { return Editor::Main ? Editor::Main->getScene() : nullptr; }

template <class Tool>
VPTool* makeSceneTransformTool()
{
    return new Tool(new VPToolTransform::TargetScene(transformToolScene()));
}

// Separate from the template because the full tool needs its handle flags passed in, while the
// others take a target alone.
VPTool* makeFullTransformTool()
{
    return new VPToolTransform(new VPToolTransform::TargetScene(transformToolScene()), VPToolTransform::kFullFlags);
}

}  // namespace

void registerTransformTools()
{
    VPTool::registerType(VPToolTransform::kType, &makeFullTransformTool);
    VPTool::registerType(VPToolSelectionOnly::kType, &makeSceneTransformTool<VPToolSelectionOnly>);
    VPTool::registerType(VPToolTranslationOnly::kType, &makeSceneTransformTool<VPToolTranslationOnly>);
    VPTool::registerType(VPToolScaleOnly::kType, &makeSceneTransformTool<VPToolScaleOnly>);
    VPTool::registerType(VPToolRotationOnly::kType, &makeSceneTransformTool<VPToolRotationOnly>);
}

}  // namespace qorv
