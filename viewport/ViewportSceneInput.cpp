// The 3D viewport's mouse navigation, sampling of the pick image, screen-ray picking and
// framing.
#include "viewport/ViewportScene.h"

#include "core/AxisBounds.h"
#include "geometry/Vec4Math.h"
#include "app/Input.h"
#include "app/KeyBind.h"
#include "gui/GUI.h"
#include "gui/GUIDraw.h"
#include "gui/UIFrame.h"
#include "core/Timer.h"
#include "geometry/Mesh.h"
#include "render/ToolState.h"
#include "scene/Editor.h"
#include "geometry/MeshEditor.h"
#include "image/Image.h"
#include "image/texture/LayerPaintSupport.h"
#include "material/Material.h"
#include "material/MaterialSubroutine.h"
#include "material/subroutines/SRTexture.h"
#include "render/View.h"
#include "scene/camera/CameraSceneObject.h"
#include "scene/History.h"
#include "scene/Scene.h"
#include "scene/sky/SkyBoxSceneObject.h"
#include "scene/SceneOutline.h"
#include "scene/SceneWindow.h"
#include "scene/SubMeshSceneObject.h"
#include "viewport/PickImage.h"
#include "viewport/VPInputParams.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

namespace qorv {

namespace {

constexpr uint32_t kShift = 1, kControl = 2, kAlt = 4;

// Null counts as unlocked, so callers test for a missing object themselves.
bool inputLocked(const SceneObject* object) { return object && (object->flags & SceneObject::FlagLocked) != 0; }

// Solves for the t at which origin + direction * t lies on the plane. From (0, 0, 5) along (0, 0,
// -1) to the plane z = 0 with normal (0, 0, 1): k = -1, t = -5 / -1 = 5, hit = (0, 0, 0). A ray
// parallel to the plane or a plane behind the origin gives false, and hit is then left unwritten.
bool rayPlaneIntersect(const vec4& origin, const vec4& direction, const vec4& point, const vec4& normal, vec4& hit)
{
    const float k = geom::dot3(normal, direction);
    if (std::fabs(k) <= 1e-6f)
        return false;
    const float t = geom::dot3(normal, point - origin) / k;
    if (!(t >= 0.0f))
        return false;
    hit = origin + direction * t;
    // findPanAnchor and onMouseDrag read w != 0 as "anchor set", so a hit copied into mPanAnchor
    // keeps it set.
    hit.w = 1.0f;
    return true;
}

// The pick render and the ray disagree at triangle edges: the hit becomes the point of
// the triangle's nearest edge, just inside the triangle, and the direction turns to it.
// False (nothing changed) for a degenerate or unreadable triangle.
bool fixIntersect(MeshEditor::TriangleIntersection& hit, const vec4& origin, vec4& direction, const Mesh* mesh,
                  uint32_t triangle)
{
    const float* positions[3] = {};
    const float* texCoords[3] = {};
    if (!MeshEditor::getTriangle(mesh, triangle, positions, texCoords) || !positions[0] || !positions[1] ||
        !positions[2])
        return false;
    const vec4 A(positions[0][0], positions[0][1], positions[0][2], 0.0f);
    const vec4 B(positions[1][0], positions[1][1], positions[1][2], 0.0f);
    const vec4 C(positions[2][0], positions[2][1], positions[2][2], 0.0f);
    // For a proper triangle n has length 1, so the test below sees about 1; written as a negation
    // it also turns away NaN.
    const vec4 n = geom::normalize3(geom::cross3(geom::normalize3(B - A), geom::normalize3(C - A)));
    if (!(geom::dot3(n, n) >= 1e-9f))
        return false;
    // q becomes the point where the ray meets the triangle's plane. For a ray almost parallel to
    // the plane the division is skipped and the origin itself stands in.
    vec4 q = origin;
    const float k = geom::dot3(n, direction);
    if (std::fabs(k) > 1e-6f)
        q = origin + direction * (geom::dot3(n, A - origin) / k);
    const vec4* corners[3] = {&A, &B, &C};
    // best holds a squared distance. If no edge comes nearer than this start value, edge 0 with g
    // = 0 remains, which is corner A.
    float best = 1e9f, bestG = 0.0f;
    int bestEdge = 0;
    for (int e = 0; e < 3; ++e) {
        const vec4& a = *corners[e];
        const vec4& b = *corners[(e + 1) % 3];
        const vec4 ab = b - a;
        const float len2 = geom::dot3(ab, ab);
        // g is the place on the edge nearest to q, 0 at a and 1 at b; the clamp keeps it on the
        // edge. An edge with almost no length takes its middle instead of dividing by nearly zero.
        float g = len2 < 1e-9f ? 0.5f : std::clamp(geom::dot3(q - a, ab) / len2, 0.0f, 1.0f);
        if (geom::dot3(q - a, q - a) < 1e-9f)
            g = 0.0f;
        const vec4 p = a + ab * g;
        const float d = geom::dot3(q - p, q - p);
        // The strict comparison lets the earlier edge win a tie, as happens at a corner two edges
        // share.
        if (d < best)
            best = d, bestG = g, bestEdge = e;
    }
    float w[3] = {0, 0, 0};
    // Turns the edge position into corner weights: edge 1 (B to C) with g = 0.25 gives (0, 0.75,
    // 0.25).
    w[bestEdge] = 1.0f - bestG;
    w[(bestEdge + 1) % 3] = bestG;
    vec4 point(0, 0, 0, 0);
    for (int i = 0; i < 3; ++i) {
        // Pulls the point off the edge while the weights still add up to 1 within rounding: (0,
        // 0.75, 0.25) becomes about (0.000033, 0.749958, 0.250008). No weight stays 0, so the
        // point lies inside the triangle.
        w[i] = w[i] * 0.9999f + 0.000033333f;
        point = point + *corners[i] * w[i];
    }
    for (int i = 0; i < 3; ++i)
        hit.weights[i] = w[i];
    // Direction and distance are rebuilt from the moved point so they agree with the new weights.
    // hit.triangle is not set here; samplePixel does that for both ways of hitting.
    direction = geom::normalize3(point - origin);
    hit.distance = std::sqrt(geom::dot3(point - origin, point - origin));
    hit.hit = true;
    return true;
}

// A uniform value in [0, 1) from the top 16 bits of the next state.
float nextUniform(uint32_t& s)
{
    // The unsigned arithmetic wraps by design. From state 0 the next state is 2531011, whose top
    // bits are 38, so the value is 38 / 65536, about 0.00058.
    s = s * 214013u + 2531011u;
    return float(s >> 16) / 65536.0f;
}

}  // namespace

// Maps a button (1 left, 2 middle, 3 right) and the exact set of modifiers to an action. The first
// block holds rules for presses only; what it does not settle falls through to the table that
// presses and drags share. Left with Alt (4) rotates and left with Alt + Shift (5) pans, while a
// combination without an entry, such as left with Alt + Control, goes to the tool.
int32_t ViewportScene::getAction(uint32_t button, uint32_t modifiers, bool dragging)
{
    if (!dragging) {
        if (button == 2 && modifiers == (kShift | kControl))
            return ActOrbit;
        // A press with no modifier, or with Control alone, is offered to the tool. Must follow the
        // middle-button test above, which would otherwise still match but come after rules meant
        // for the other buttons.
        if (!(modifiers & (kShift | kAlt)))
            return ActTool;
        if (modifiers == (kShift | kControl))
            return ActTool;
        // All three modifiers together with the right button; it lies past the Shift + Control
        // test because that one compares for equality.
        if (button == 3 && modifiers == (kShift | kControl | kAlt))
            return ActOrbit;
    }
    if (button == 1 && modifiers == kAlt)
        return ActRotate;
    if (button == 2 && modifiers == kAlt)
        return ActPan;
    if (button == 3 && modifiers == kAlt)
        return ActZoom;
    if (button == 1 && modifiers == (kAlt | kShift))
        return ActPan;
    if (button == 3 && modifiers == (kAlt | kControl))
        return ActZoom;
    if (button == 3 && modifiers == kShift)
        return ActSky;
    return ActTool;
}

// One press is tracked for all viewports together. The flag and the button are set when a tool
// accepts mouseDown and cleared on that button's release; sToolClickOwner is the viewport that
// received the press, held as a plain pointer without ownership.
bool ViewportScene::sVPToolHasClick = false;
uint32_t ViewportScene::sVPMouseButton = 0;
const ViewportScene* ViewportScene::sToolClickOwner = nullptr;

// Every mouse handler calls this before asking for tool parameters, since getVPToolInputParams
// builds them from the event stored here. Without an input a default one is stored, so nothing
// from an earlier event lingers.
void ViewportScene::recordToolEvent(uint32_t button, float x, float y, float dx, float dy, uint32_t modifiers,
                                    const Input* input)
{
    mToolEvent = ToolEvent{button, x, y, dx, dy, modifiers};
    mToolEventInput = input ? *input : Input();
}

// Replays the motions that came before this event as separate drags, then leaves the remaining
// step recorded for the caller's own mouseDrag. With x = 10, dx = 6 and a trail of 6, 8, 10 the
// start is 4: the tool gets drags to 6 and 8 with dx = 2 each, and the event left behind goes to
// 10 with dx = 2. The caller must keep the tool alive meanwhile.
void ViewportScene::dragThroughMotionTrail(VPTool& tool, uint32_t button, float x, float y, float dx, float dy,
                                           uint32_t modifiers, const Input& input)
{
    // The trail is in the frame's points, as the event is; one whose last motion is not
    // this event's place belongs to another frame or was made up by a caller.
    const uint32_t count = std::min(input.motionCount, Input::kMotionTrail);
    // With fewer than two motions there is nothing between the start and the event to replay.
    if (count < 2 || float(input.motionTrail[count - 1].x) != x || float(input.motionTrail[count - 1].y) != y)
        return;
    float fromX = x - dx, fromY = y - dy;
    // A copy, so each replayed drag can carry its own mouse position and stylus state while the
    // rest of the input stays that of the event.
    Input at = input;
    // The last motion is left out because it is the event itself.
    for (uint32_t i = 0; i + 1 < count; ++i) {
        const Input::MotionSample& motion = input.motionTrail[i];
        const float mx = float(motion.x), my = float(motion.y);
        // A motion that ends where the last one did would be a drag of zero length.
        if (mx == fromX && my == fromY)
            continue;
        at.mouse.x = motion.x;
        at.mouse.y = motion.y;
        at.mouse.dx = int32_t(mx - fromX);
        at.mouse.dy = int32_t(my - fromY);
        at.stylus = motion.stylus;
        recordToolEvent(button, mx, my, mx - fromX, my - fromY, modifiers, &at);
        tool.mouseDrag(getVPToolInputParams());
        fromX = mx;
        fromY = my;
    }
    // The tick's own drag then moves on from the last of them.
    recordToolEvent(button, x, y, x - fromX, y - fromY, modifiers, &input);
}

// Collects everything a tool needs for one event. The button, deltas and modifiers come from the
// event, the mouse state from the stored input, and the rays from the point passed in; both
// callers pass the event's own position.
VPInputParams ViewportScene::makeToolInput(const ToolEvent& event, float rayX, float rayY) const
{
    VPInputParams p;
    p.view = viewForRays();
    // Only the size inside p.view is multiplied by the pixel ratio; with a ratio of 2, a width of
    // 400 becomes 800, while viewWidth, viewHeight and the local x and y below keep their scale.
    if (mSettings.resolution == 2) {
        const float ratio = GUIDraw::getPixelRatio();
        p.view.width = uint32_t(float(p.view.width) * ratio);
        p.view.height = uint32_t(float(p.view.height) * ratio);
    }
    p.viewWidth = std::trunc(std::max(0.0f, getBounds().getWidth()));
    p.viewHeight = std::trunc(std::max(0.0f, getBounds().getHeight()));
    p.pixelScale = getPixelScale();
    // The parameters carry a non-const viewport although this method is const.
    p.viewport = const_cast<ViewportScene*>(this);
    p.scene = scene();
    p.input = mToolEventInput;
    p.guidesShown = mSettings.showGuides;
    // The previous rays start from the point before the motion, so a tool can work out the
    // movement in the scene. With zero deltas the previous and current rays are the same.
    const float px = rayX - event.dx, py = rayY - event.dy;
    p.rayOrigin = screenCoordsToRayOrigin(rayX, rayY);
    p.rayOriginPrev = screenCoordsToRayOrigin(px, py);
    p.rayDirection = screenCoordsToRayDirection(rayX, rayY, false);
    p.rayDirectionPrev = screenCoordsToRayDirection(px, py, false);
    p.rayDirectionDistorted = screenCoordsToRayDirection(rayX, rayY, true);
    p.rayDirectionDistortedPrev = screenCoordsToRayDirection(px, py, true);
    p.button = event.button;
    const vec4 local = localPoint(event.x, event.y);
    p.x = local.x;
    p.y = local.y;
    p.dx = event.dx;
    p.dy = event.dy;
    p.modifiers = event.modifiers;
    const Input::MouseState& mouse = mToolEventInput.mouse;
    // A bit mask of what is held, unlike p.button, which names the button of this event: left and
    // right together give 1 | 4 = 5.
    p.buttons = (mouse.left.down ? 1u : 0u) | (mouse.middle.down ? 2u : 0u) | (mouse.right.down ? 4u : 0u);
    return p;
}

VPInputParams ViewportScene::getVPToolInputParams() const
{
    return makeToolInput(mToolEvent, mToolEvent.x, mToolEvent.y);
}

// Builds parameters for a point that had no mouse event of its own, such as a drop. Button,
// modifiers and input remain those of the last recorded event, and the copy leaves mToolEvent
// unchanged. The zero deltas make the previous rays equal to the current ones.
VPInputParams ViewportScene::getWSInputParams(float x, float y) const
{
    ToolEvent event = mToolEvent;
    event.x = x, event.y = y, event.dx = 0.0f, event.dy = 0.0f;
    return makeToolInput(event, x, y);
}

void ViewportScene::onMouseDown(uint32_t button, float x, float y, uint32_t modifiers, const Input* input)
{
    recordToolEvent(button, x, y, 0.0f, 0.0f, modifiers, input);
    // A tool owns the button it took until that button's release.
    if (sVPToolHasClick && button != sVPMouseButton)
        return;
    setCurrentViewport(this);
    // A right press with modifiers is navigation, never a context menu.
    setContextMenuBlock(modifiers != 0);
    int32_t action = getAction(button, modifiers, false);
    if (action == ActTool) {
        // Without an active tool the press ends here, and the fallbacks for a refused press are
        // not tried.
        VPTool* tool = ToolState::editor().getActiveTool();
        if (!tool)
            return;
        // Kept alive through its handler, which may change the active tool.
        const SmartReference<VPTool> keep(tool);
        // Taking the press makes later drags go to the tool until the release, and keeps the
        // context menu from opening on it.
        if (tool->mouseDown(getVPToolInputParams())) {
            sVPToolHasClick = true;
            sVPMouseButton = button;
            sToolClickOwner = this;
            GUI::skipContextMenu();
            return;
        }
        // Refused: Shift + Control focuses (left) or orbits (right); a plain middle
        // press focuses.
        if (modifiers == (kShift | kControl))
            action = button == 1 ? ActFocus : button == 3 ? ActOrbit : ActTool;
        else if (button == 2 && !(modifiers & (kShift | kAlt)))
            action = ActFocus;
    }
    // Rotate, zoom and sky need no work at the press because they live on the drag's deltas. Pan
    // needs its anchor before the first drag arrives.
    switch (action) {
    case ActPan: findPanAnchor(x, y); break;
    case ActOrbit: orbitAtPoint(x, y); break;
    case ActFocus: setFocusFromScreenCoords(x, y); break;
    default: break;
    }
}

void ViewportScene::onMouseMove(float x, float y, float dx, float dy, uint32_t modifiers, const Input* input)
{
    // Button 0 marks an event that belongs to no button.
    recordToolEvent(0, x, y, dx, dy, modifiers, input);
    if (VPTool* tool = ToolState::editor().getActiveTool()) {
        const SmartReference<VPTool> keep(tool);
        tool->mouseMove(getVPToolInputParams());
    }
}

void ViewportScene::applySkyBoxRotation(float amount)
{
    Scene* s = scene();
    if (!s || !s->sky || inputLocked(s->sky))
        return;
    // Half a unit of rotation per unit of drag: an amount of 40 adds 20.
    s->sky->setRotation(s->sky->getRotation() + amount * 0.5f);
    History::setUndoHint("Rotate Sky");
}

// The order sets who gets a key first: duplicate and group come before the tool, which therefore
// cannot take them, and the tool comes before the arrows, which it can. A true result means the
// key is used up, even if there was no editor or outline to act on it.
bool ViewportScene::focusedInputKey(const Input& input)
{
    static constexpr KeyBind kDuplicate("duplicate"), kGroup("group");
    static constexpr KeyBind kArrows[4] = {KeyBind("up"), KeyBind("down"), KeyBind("left"), KeyBind("right")};
    if (input.hasNewShortcut(kDuplicate, false, false, true)) {
        if (Editor::Main)
            Editor::Main->duplicateSelection();
        return true;
    }
    if (input.hasNewShortcut(kGroup, false, false, true)) {
        if (Editor::Main)
            Editor::Main->groupSelection();
        return true;
    }
    if (VPTool* tool = ToolState::editor().getActiveTool()) {
        const SmartReference<VPTool> keep(tool);
        if (tool->focusedInputKey(input))
            return true;
    }
    for (const KeyBind& arrow : kArrows) {
        if (!input.hasNewShortcut(arrow, false, false, true))
            continue;
        // The arrow keys walk the scene outline.
        SceneWindow* window = Editor::Main ? Editor::Main->getWindow<SceneWindow>("scene") : nullptr;
        if (SceneOutline* outline = window ? window->getOutline() : nullptr) {
            // Focus moves first and the same key is then passed on, so the first arrow press
            // already moves in the outline instead of only changing focus.
            const SmartReference<Control> target(outline);
            GUI::setFocus(target, GUI::getFocus());
            outline->focusedInputKey(input);
        }
        return true;
    }
    return false;
}

// Turns the camera to the point under the cursor and makes that point the orbit centre without
// changing the distance to it. frameBounds chooses the new view, then the camera is put back at
// the old distance.
void ViewportScene::orbitAtPoint(float x, float y)
{
    const MouseOverSample s = samplePixel(x, y, true);
    CameraSceneObject* camera = getCurrentCamera();
    if (!s.hitObject || !camera || isCameraLocked())
        return;
    const vec4 p = s.position;
    const matrix before = camera->getWorldTransform();
    const vec4 c(before.m[12], before.m[13], before.m[14], 1.0f);
    const vec4 pc = p - c;
    const float d = std::sqrt(geom::dot3(pc, pc));
    AxisBounds box;
    // The three points span a box centred on p and as long as the distance d. With the camera at
    // (0, 0, 5) and p at the origin they lie at z = 0, -2.5 and 2.5.
    for (const vec4& q : {p, p + pc * 0.5f, p - pc * 0.5f})
        box.grow(vec3(q.x, q.y, q.z));
    if (box.isValid())
        camera->frameBounds(box);
    const matrix after = camera->getWorldTransform();
    const vec4 c2(after.m[12], after.m[13], after.m[14], 1.0f);
    // Steps back from p along the new line of sight by the old distance. If framing left the
    // camera at (0, 0, 8) with p at the origin and d = 5, placed is (0, 0, 5).
    const vec4 placed = p - geom::normalize3(p - c2) * d;
    // Keeps the rotation that framing chose and replaces only the translation.
    matrix m = after;
    m.m[12] = placed.x, m.m[13] = placed.y, m.m[14] = placed.z;
    camera->setWorldTransform(m);
    // The radius has to match the distance just set, or later orbiting would turn about a point
    // other than p.
    camera->setOrbitRadius(d);
    History::setUndoHint("Frame Camera");
}

void ViewportScene::setFocusFromScreenCoords(float x, float y)
{
    CameraSceneObject* camera = getCurrentCamera();
    if (!camera || isCameraLocked())
        return;
    History::setUndoHint("Set Camera Focus");
    vec4 hit;
    if (!findSceneObjectAt(x, y, true, hit))
        return;
    // An orthographic focus point goes on the camera's own axis, at the straight-line distance of
    // the hit. Camera (0, 0, 5), axis (0, 0, 1) and hit (3, 0, 1) give a gap of length 5 and a
    // focus of (0, 0, 0). The axis points backwards, hence the minus.
    if (camera->getView().isOrthographic()) {
        const matrix& m = camera->getView().transform;
        const vec4 position(m.m[12], m.m[13], m.m[14], 1.0f);
        const vec4 axis(m.m[8], m.m[9], m.m[10], 0.0f);
        const vec4 gap = position - hit;
        camera->setFocusPoint(position - axis * std::sqrt(geom::dot3(gap, gap)));
    } else {
        camera->setFocusPoint(hit);
    }
}

// Estimates the depth that a pan should follow by averaging many samples, so a press just beside a
// mesh still finds one. onMouseDrag then moves the camera so that the anchor stays under the
// pointer.
void ViewportScene::findPanAnchor(float x0, float y0)
{
    const CameraSceneObject* camera = getCurrentCamera();
    // Reset first: w = 0 tells onMouseDrag that there is no anchor, which holds for each early
    // return and when no sample hits.
    mPanAnchor = vec4(0, 0, 0, 0);
    if (!camera)
        return;
    const int W = int(getBounds().getWidth()), H = int(getBounds().getHeight());
    // Also keeps the two remainders below from dividing by zero.
    if (W <= 0 || H <= 0)
        return;
    const matrix& m = camera->getView().transform;
    const vec4 F = geom::normalize3(vec4(m.m[8], m.m[9], m.m[10], 0.0f));
    const vec4 P(m.m[12], m.m[13], m.m[14], 0.0f);
    const GUIRect world = getWorldBounds();
    // The fixed start state gives the same sample pattern on every press, so equal presses over an
    // unchanged scene find equal anchors.
    uint32_t s = 0;
    float sum = 0.0f;
    int hits = 0;
    // The first 151 samples lie around the pointer and the last 49 anywhere in the viewport, which
    // still gives a depth when nothing is near the pointer.
    for (int i = 0; i < 200; ++i) {
        const float angle = nextUniform(s) * 6.28f;
        const float u2 = nextUniform(s);
        // Squaring draws the samples towards the pointer: u2 = 0.5 gives a radius of 6, not 12,
        // and the radius stays below 24.
        const float radius = 24.0f * u2 * u2;
        float px = x0 + std::cos(angle) * radius, py = y0 + std::sin(angle) * radius;
        if (i >= 151) {
            s = s * 214013u + 2531011u;
            // samplePixel takes the same coordinates as the mouse events, so the viewport's world
            // corner is added to the local pixel.
            px = float((s >> 16) % uint32_t(W)) + world.getX0();
            s = s * 214013u + 2531011u;
            py = float((s >> 16) % uint32_t(H)) + world.getY0();
        }
        const MouseOverSample sample = samplePixel(px, py, true);
        if (sample.hitObject) {
            // Depth along the view axis rather than distance to the camera, so samples on a wall
            // facing the camera all count the same.
            sum += std::fabs(geom::dot3(P - sample.position, F));
            ++hits;
        }
    }
    if (hits == 0)
        return;
    const vec4 origin = screenCoordsToRayOrigin(x0, y0);
    // The mean depth is laid off along the pointer's ray: 150 hits at depth 5 and 50 at depth 9
    // give 1200 / 200 = 6.
    mPanAnchor = origin + screenCoordsToRayDirection(x0, y0, false) * (sum / float(hits));
    mPanAnchor.w = 1.0f;
}

// Makes the tracked object follow the camera, so it must run after the camera has moved. With no
// tracked object, or a locked one, it does nothing and the caller's undo hint stands.
void ViewportScene::afterNavigation(const char* hint)
{
    CameraSceneObject* camera = getCurrentCamera();
    if (mTrackedObjectID != 0)
        if (Scene* s = scene())
            if (SceneObject* o = s->findObjectByID(mTrackedObjectID); o && !inputLocked(o) && camera) {
                o->setWorldTransform(camera->getWorldTransform());
                History::setUndoHint((std::string(hint) + (inputLocked(camera) ? "Camera" : camera->name)).c_str());
            }
}

void ViewportScene::onMouseDrag(uint32_t button, float x, float y, float dx, float dy, uint32_t modifiers,
                                const Input* input)
{
    recordToolEvent(button, x, y, dx, dy, modifiers, input);
    setCurrentViewport(this);
    // While a tool holds the press, its drags are the tool's whatever the modifiers.
    const int32_t action = sVPToolHasClick ? int32_t(ActTool) : getAction(button, modifiers, true);
    CameraSceneObject* camera = getCurrentCamera();
    // Relies on the action values from ActRotate to ActZoom being consecutive and holding just the
    // camera moves handled here.
    if (action >= ActRotate && action <= ActZoom) {
        // An orthographic view along a main axis is not turned by dragging.
        if (action == ActRotate && isOrthoCardinalCamera())
            return;
        if (camera && !isCameraLocked()) {
            const std::string& name = camera->name;
            if (action == ActZoom) {
                History::setUndoHint(("Zoom " + name).c_str());
                // A tenth of the drag: dy = 20 moves the camera back by 2.
                camera->panBackward(dy / 10.0f);
            } else if (action == ActPan) {
                History::setUndoHint(("Pan " + name).c_str());
                // The pan plane passes through the anchor and faces the camera.
                const vec4 normal = geom::normalize3(vec4(camera->getView().transform.m[8], camera->getView().transform.m[9],
                                               camera->getView().transform.m[10], 0.0f));
                vec4 hit;
                if (mPanAnchor.w != 0.0f &&
                    rayPlaneIntersect(screenCoordsToRayOrigin(x, y), screenCoordsToRayDirection(x, y, false),
                                      mPanAnchor, normal, hit)) {
                    // The inverse brings the world offset into the camera's own axes, where x is
                    // right and y is up. If the pointer now meets the plane 0.3 to the right of
                    // the anchor, the camera moves 0.3 to the left and the anchor is under the
                    // pointer again.
                    matrix inverse = camera->getWorldTransform();
                    inverse.invertAffine();
                    const vec4 offset = inverse.mulVector(hit - mPanAnchor);
                    camera->panRight(-offset.x);
                    camera->panUp(-offset.y);
                    // Intersected again because the camera has moved. The next drag starts from
                    // where the pointer's ray now meets the plane, so a remaining difference does
                    // not carry over.
                    vec4 moved;
                    if (rayPlaneIntersect(screenCoordsToRayOrigin(x, y), screenCoordsToRayDirection(x, y, false),
                                          mPanAnchor, normal, moved))
                        mPanAnchor = moved;
                } else {
                    // With no anchor, or no hit on its plane, the pan runs at a fixed rate: dx =
                    // 10 moves the camera left by 1.
                    camera->panRight(dx / -10.0f);
                    camera->panUp(dy / -10.0f);
                }
            } else {
                // Damps small motions for fine control and leaves large ones nearly linear. dx = 1
                // gives ax = 0.5 and a yaw of -0.1; dx = 9 gives ax = 0.9 and about -2.92, against
                // -3.6 undamped.
                const float ax = std::fabs(dx) / (1.0f + std::fabs(dx)), ay = std::fabs(dy) / (1.0f + std::fabs(dy));
                camera->yaw(-0.4f * dx * ax * ax);
                camera->pitch(0.4f * dy * ay * ay);
                History::setUndoHint(("Rotate " + name).c_str());
            }
        }
        afterNavigation("Rotate ");
    } else if (action == ActSky) {
        // The sky turns with sideways motion only.
        applySkyBoxRotation(dx);
    } else if (action == ActTool && sVPToolHasClick && !UIFrame::mUserIsResizingAny) {
        if (VPTool* tool = ToolState::editor().getActiveTool()) {
            const SmartReference<VPTool> keep(tool);
            // The trail is replayed only for tools that ask for it and when there is an input to
            // take it from; other tools get one drag with the whole delta.
            if (input && tool->tracesEveryMotion())
                dragThroughMotionTrail(*tool, button, x, y, dx, dy, modifiers, *input);
            tool->mouseDrag(getVPToolInputParams());
        }
    }
    updateCursor();
}

void ViewportScene::onMouseUp(uint32_t button, float x, float y, uint32_t modifiers, const Input* input)
{
    recordToolEvent(button, x, y, 0.0f, 0.0f, modifiers, input);
    // Releasing another button does not end the press that a tool holds.
    if (sVPToolHasClick && button != sVPMouseButton)
        return;
    ToolState& tools = ToolState::editor();
    VPTool* tool = tools.getActiveTool();
    const SmartReference<VPTool> keep(tool);
    // Remembered before the shared state is cleared. The clearing comes before mouseUp, so code
    // the tool runs from there already finds the press released.
    const bool held = sVPToolHasClick;
    sVPToolHasClick = false;
    sVPMouseButton = 0;
    sToolClickOwner = nullptr;
    if (tool && held)
        tool->mouseUp(getVPToolInputParams());
    // The first button's release also goes to the active tool in render pixels (the
    // view's size already carries the resolution setting), whether or not it took the
    // press: the shell's one-click tools answer only this.
    tool = tools.getActiveTool();
    // The width test also guards the division in the call below.
    if (button != 1 || !tool || getBounds().getWidth() <= 0.0f)
        return;
    const View view = getView();
    const vec4 local = localPoint(x, y);
    // The last argument is the number of render pixels per unit of width: a view 800 wide in
    // bounds of 400 gives 2.
    tool->onMouseRelease(tools, local.x, local.y, float(view.height), float(view.width) / getBounds().getWidth());
}

// The time Option must still be held before the fly keys work. It is shared by all viewports.
float ViewportScene::sTimerHack = 0.0f;

// Only the current viewport flies, which also keeps several viewports from counting down the
// shared timer in the same tick.
void ViewportScene::globalInputKey(const Input& input)
{
    Viewport::globalInputKey(input);
    if (!Editor::Main || Editor::Main->getCurrentViewport() != this || isCameraLocked())
        return;
    flyKeys(input, AppClock::Step);
}

void ViewportScene::flyKeys(const Input& input, float step)
{
    // Option held alone for a quarter of a second turns W, A, S, D, Q, E into fly keys.
    if (input.isControlModDown(true) || input.isMetaModDown(true) || !input.isAltModDown(true)) {
        // Any tick without Option alone restarts the wait.
        sTimerHack = 0.25f;
        return;
    }
    // The wait is counted in steps, and the step that uses it up does not move yet: with a step of
    // 0.1 the timer goes 0.15, 0.05, -0.05, and the fourth call flies.
    if (sTimerHack > 0.0f) {
        sTimerHack -= step;
        return;
    }
    const auto held = [&](Input::Key key) { return input.keys[key].down; };
    if (!(held(Input::W) || held(Input::A) || held(Input::S) || held(Input::D) || held(Input::Q) || held(Input::E)))
        return;
    // Opposite keys cancel out. Scaling by the step ties the distance to time rather than to the
    // number of ticks. Forward is minus z, so W subtracts.
    const vec4 move((held(Input::D) ? step : 0.0f) - (held(Input::A) ? step : 0.0f),
                    (held(Input::Q) ? step : 0.0f) - (held(Input::E) ? step : 0.0f),
                    (held(Input::S) ? step : 0.0f) - (held(Input::W) ? step : 0.0f), 0.0f);
    CameraSceneObject* camera = getCurrentCamera();
    camera->move(move);
    independentTransformCheck(AxisBounds());
    afterNavigation("Frame ");
    History::setUndoHint(("Move " + camera->name).c_str());
}

// Control chooses zoom over moving the camera.
void ViewportScene::onMouseScroll(float amount, uint32_t modifiers)
{
    setCurrentViewport(this);
    scrollCameraInOut(amount, (modifiers & kControl) != 0);
}

void ViewportScene::scrollCameraInOut(float amount, bool zoom)
{
    CameraSceneObject* camera = getCurrentCamera();
    if (!camera || isCameraLocked())
        return;
    History::setUndoHint(("Zoom " + camera->name).c_str());
    // The two scales have opposite signs: an amount of 10 calls zoom with 0.05 or panBackward with
    // -0.8, which moves the camera forward.
    if (zoom)
        camera->zoom(amount * 0.005f);
    else
        camera->panBackward(amount * -0.08f);
}

// Finds the surface under a point in two stages: the pick image names the object and triangle,
// then a ray against that one triangle gives the exact place. Any failure returns a sample without
// hitObject, which callers test before using the other fields.
Viewport::MouseOverSample ViewportScene::samplePixel(float x, float y, bool ignoreScene) const
{
    MouseOverSample sample;
    // Comes before getPickImage so that the image read is the one this call has asked for.
    updateLookups(false, ignoreScene);
    const Image* image = getPickImage();
    if (!image)
        return sample;
    const vec4 local = localPoint(x, y);
    if (!(local.x >= 0.0f) || !(local.y >= 0.0f) || local.x >= float(image->getWidth()) ||
        local.y >= float(image->getHeight()))
        return sample;
    // Object ID 0 means nothing was drawn at the pixel. Rows are counted from the other end: in an
    // image 300 high, local y = 0 reads row 299.
    uint32_t objectID = 0, triangle = 0;
    if (!pick::read(image, pick::Layout::Uint32x2, int(local.x), int(image->getHeight()) - 1 - int(local.y), objectID,
                    triangle) ||
        objectID == 0)
        return sample;
    Scene* s = scene();
    SceneObject* object = s ? s->findObjectByID(objectID) : nullptr;
    if (!object || object->getType() != SubMeshSceneObject::kType)
        return sample;
    auto* sub = static_cast<SubMeshSceneObject*>(object);
    // The range test below is done in 64 bits because triangle * 3 + 3 can overflow: 0x55555555
    // would wrap to 2 and pass.
    const Mesh* mesh = sub->getMesh();
    // The image may be older than the mesh (ignoreScene, or an edit since): a triangle
    // past the mesh's indices is not read.
    if (!mesh || uint64_t(triangle) * 3 + 3 > mesh->indexCount)
        return sample;
    // A transform that cannot be inverted, such as one with a zero scale, gives no sample.
    matrix inverse = sub->getWorldTransform();
    if (!inverse.invertAffine())
        return sample;
    const vec4 origin = screenCoordsToRayOrigin(x, y);
    // The distorted direction is used here, and the ray then goes into the sub-mesh's space, where
    // the mesh's positions are.
    const vec4 direction = screenCoordsToRayDirection(x, y, true);
    const vec4 localOrigin = inverse.mulPoint(vec4(origin.x, origin.y, origin.z, 1.0f));
    vec4 localDirection = geom::normalize3(inverse.mulVector(direction));
    // Tests just the three indices of the picked triangle, not the whole mesh.
    MeshEditor::TriangleIntersection hit =
        MeshEditor::rayIntersect(mesh, localOrigin, localDirection, true, triangle * 3, 3);
    if (!hit.hit && !fixIntersect(hit, localOrigin, localDirection, mesh, triangle))
        return sample;
    // The image counts triangles from the start of the mesh, getSurfaceData from the start of the
    // sub-mesh. With a first index of 3, triangle 1 becomes 0.
    hit.triangle = triangle - sub->getIndexRange().firstIndex / 3;
    const LayerPaintSupport::SurfaceData surface = LayerPaintSupport::getSurfaceData(hit, sub);
    if (!surface.valid)
        return sample;
    // Filled in only after every check has passed, so a sample with hitObject set is complete.
    sample.hitObject = sub;
    sample.point[0] = x;
    sample.point[1] = y;
    sample.position = surface.position;
    sample.uv = surface.uv;
    // Starts as the plain UV, which remains when textureStageUV finds no texture.
    sample.textureUV = surface.uv;
    sample.triangle = surface.triangle;
    sample.barycentric = vec4(hit.weights[0], hit.weights[1], hit.weights[2], 0.0f);
    textureStageUV(sub, sample.textureUV);
    return sample;
}

// Applies the transform of the first layer of the texture slot. It returns false and leaves uv
// alone when the material, the slot or its texture data is absent.
bool ViewportScene::textureStageUV(const SubMeshSceneObject* sub, vec4& uv)
{
    const Material* material = sub ? sub->getMaterial() : nullptr;
    const MaterialSubroutine* texture = material ? material->getSubroutine(SlotTexture) : nullptr;
    const auto* data = texture ? dynamic_cast<const SRTextureData*>(texture->getLayerData(0)) : nullptr;
    if (!data)
        return false;
    // As a point: the rotation centre and the offset are translations.
    uv = data->getTextureMatrix().mulPoint(vec4(uv.x, uv.y, 0.0f, 1.0f));
    // Drops the w = 1 that was needed for the translation.
    uv.z = uv.w = 0.0f;
    return true;
}

// Accepts a world ray only if it is one this viewport would cast itself, then samples that pixel.
// True means that the ray belongs here, not that something was hit.
bool ViewportScene::tryRaycast(const vec4& origin, const vec4& direction, MouseOverSample& sample,
                               bool ignoreScene) const
{
    // Projecting a point one step along the ray gives the pixel the ray passes through.
    const vec4 p = worldPosToVPPixelCoords(origin + direction);
    const GUIRect world = getWorldBounds();
    if (!(p.x >= 0.0f && p.y >= 0.0f && p.x < getBounds().getWidth() && p.y < getBounds().getHeight()))
        return false;
    const float wx = p.x + world.getX0(), wy = p.y + world.getY0();
    // The viewport's own ray through that pixel is the reference: the origins must lie within 0.1
    // of each other and the directions nearly agree, or the ray came from somewhere else.
    const vec4 O = screenCoordsToRayOrigin(wx, wy);
    const vec4 D = geom::normalize3(screenCoordsToRayDirection(wx, wy, true));
    const vec4 d = geom::normalize3(direction);
    const vec4 gap = origin - O;
    const float cross = D.y * d.x - D.x * d.y;
    if (std::sqrt(geom::dot3(gap, gap)) < 0.1f && std::fabs(cross) < 0.001f) {
        sample = samplePixel(wx, wy, ignoreScene);
        return true;
    }
    return false;
}

// Searches the scene tree with a ray instead of reading the pick image, so it can also find
// objects that are not sub-meshes. position is written only on a hit.
SceneObject* ViewportScene::findSceneObjectAt(float x, float y, bool meshesOnly, vec4& position) const
{
    Scene* s = scene();
    const CameraSceneObject* camera = getCurrentCamera();
    if (!s || !s->root || !camera)
        return nullptr;
    const vec4 origin = screenCoordsToRayOrigin(x, y);
    const vec4 direction = screenCoordsToRayDirection(x, y, true);
    const View view = viewForRays();
    // Starts at infinity so that any hit is nearer; afterwards it is the distance along the ray
    // used for position.
    float t = std::numeric_limits<float>::infinity();
    // Hidden guides cannot be picked, whatever the caller asks. The size argument is the view
    // height for an orthographic view and the field of view otherwise, and the last flag tells
    // which.
    SmartReference<SceneObject> hit = s->root->select(origin, direction, t, meshesOnly || !mSettings.showGuides,
        view.isOrthographic() ? view.orthoHeight : view.fieldOfView, !view.isOrthographic());
    if (hit)
        position = origin + direction * t;
    // The local reference ends here, so a caller that needs the object for longer takes its own,
    // as getObjectUnder does.
    return hit.get();
}

SmartReference<SceneObject> ViewportScene::getObjectUnder(float x, float y) const
{
    vec4 position;
    return SmartReference<SceneObject>(findSceneObjectAt(x, y, !mSettings.showGuides, position));
}

bool ViewportScene::getSceneObjectAt(float x, float y, bool meshesOnly, vec4& position) const
{
    return findSceneObjectAt(x, y, meshesOnly, position) != nullptr;
}

bool ViewportScene::gatherBounds(const SceneObject* object, AxisBounds& bounds) const
{
    // The second pass, with the first flag set, runs only when the first found nothing, so an
    // object that yields bounds at once is not enlarged by it.
    object->getBoundsDeep(bounds, false, true);
    if (!bounds.isValid())
        object->getBoundsDeep(bounds, true, true);
    return bounds.isValid();
}

// The shared end of the framing methods. Callers have checked that there is a camera, that it is
// not locked and that the bounds are valid; none of that is tested again.
void ViewportScene::frameBoundsTail(const AxisBounds& bounds)
{
    CameraSceneObject* camera = getCurrentCamera();
    camera->frameBounds(bounds);
    independentTransformCheck(bounds);
    afterNavigation("Frame ");
}

void ViewportScene::frameSelected()
{
    Scene* s = scene();
    CameraSceneObject* camera = getCurrentCamera();
    if (!s || !camera || isCameraLocked())
        return;
    // A camera cannot frame itself.
    if (s->selection.size() == 1 && s->selection[0].get() == camera)
        return;
    AxisBounds bounds;
    for (const SmartReference<SceneObject>& o : s->selection) {
        // A box for each object, so the fallback in gatherBounds is decided per object and not by
        // what earlier ones added.
        AxisBounds b;
        if (o && gatherBounds(o.get(), b))
            bounds.grow(b);
    }
    // An empty selection, or one without bounds, leaves the camera where it is.
    if (bounds.isValid())
        frameBoundsTail(bounds);
}

void ViewportScene::frameObject(const SceneObject* object)
{
    // Null stands for the whole scene.
    if (!object) {
        frameAll();
        return;
    }
    CameraSceneObject* camera = getCurrentCamera();
    if (!camera || isCameraLocked() || object == camera)
        return;
    AxisBounds bounds;
    if (gatherBounds(object, bounds))
        frameBoundsTail(bounds);
}

void ViewportScene::frameAll()
{
    Scene* s = scene();
    CameraSceneObject* camera = getCurrentCamera();
    if (!s || !camera || inputLocked(camera))
        return;
    AxisBounds bounds;
    s->findBounds(bounds);
    // An empty scene has no valid bounds and does not move the camera.
    if (bounds.isValid())
        frameBoundsTail(bounds);
}

}  // namespace qorv
