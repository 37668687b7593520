/*
 * Turns pointer rays into brush dabs on the masks of the single selected bake destination. A mouse
 * event arrives with a world ray; a press or drag becomes a stroke point, the drag's way is cut
 * into dabs, and each dab is traced against the meshes again before it goes to the paint window as
 * a UV or a 3D position. The window holds the brush settings and targets, so the tool itself keeps
 * only the inverse flag and the stroke's last point. The brush shown on the cage guide is static
 * state in VPGuideBaker, shared by the tools. A press must come before its drags, and the release
 * flushes what was painted.
 */
#include "bake/tools/VPToolBaker.h"

#include "app/Input.h"
#include "app/InputCommand.h"
#include "app/KeyBind.h"
#include "app/UserKeys.h"
#include "bake/BakerPaintMeshes.h"
#include "bake/BakerPaintWindow.h"
#include "bake/BakerSceneObjects.h"
#include "bake/VPGuideBaker.h"
#include "core/Matrix.h"
#include "geometry/Mesh.h"
#include "scene/Editor.h"
#include "scene/MeshSceneObject.h"
#include "scene/Scene.h"
#include "scene/SubMeshSceneObject.h"
#include "viewport/VPInputParams.h"

#include <algorithm>
#include <cmath>

namespace qorv {

namespace {

// Null when no editor is running, so callers test the pointer before they use it.
BakerPaintWindow* bakerToolWindow() {
    return Editor::Main ? Editor::Main->getWindow<BakerPaintWindow>(BakerPaintWindow::kWindowId) : nullptr;
}

// A null window counts as not shown; mouseUp relies on that and passes the pointer on untested.
bool bakerToolWindowShown(const BakerPaintWindow* window) {
    return window && Editor::Main && Editor::Main->isWindowVisible(window);
}

// The brush is "hidden" by moving it far outside any usual scene, not by a flag. The radius goes
// back to 1 rather than 0.
void bakerToolResetBrush() {
    VPGuideBaker::BrushPos = vec3(-1e20f, -1e20f, -1e20f);
    VPGuideBaker::BrushRadius = 1.0f;
}

}  // namespace

// Exactly one object must be selected: with two destinations selected the result is null, just as
// with none. The type code is compared before the static_cast, which does no check itself. The
// returned pointer is borrowed from the selection's reference, so look it up again for each event
// rather than storing it.
BakerDestinationSceneObject* bakerToolDestination(const Scene* scene) {
    if (!scene || scene->selection.size() != 1 || !scene->selection[0] ||
        scene->selection[0]->getType() != BakerDestinationSceneObject::kType)
        return nullptr;
    return static_cast<BakerDestinationSceneObject*>(scene->selection[0].get());
}

// Creating either tool clears the shared guide brush, even if another tool had placed it.
VPToolBaker::VPToolBaker(bool offsetTool, uint32_t type, const char* name)
    : VPTool(type, name), mOffsetTool(offsetTool) {
    bakerToolResetBrush();
}

void VPToolBaker::setActive(bool active) {
    BakerPaintWindow* window = bakerToolWindow();
    // The last tool's type is read ahead of the base call, which may change it. A non-null window
    // implies Editor::Main is set, so it can be dereferenced here.
    if (VPTool::mLastActiveToolType != getType() && window && !bakerToolWindowShown(window))
        Editor::Main->showWindow(window);
    VPTool::setActive(active);
    // Deactivation ends here: the destination's mask stays in editing and the window stays open.
    if (!active || !Editor::Main)
        return;
    if (BakerDestinationSceneObject* destination = bakerToolDestination(Editor::Main->getScene()))
        destination->editMask(mOffsetTool ? BakerMask::Offset : BakerMask::Direction);
}

void VPToolBaker::globalInputKey(const Input& input) {
    VPTool::globalInputKey(input);
    static constexpr KeyBind kInverse("vpt_baker_paint_inverse");
    // A binding with modifiers inverts while they are held; one without (the default,
    // "I") while its key is held. "The bound modifiers are held" alone is also true of
    // a binding with none whenever no modifier is down: every stroke then painted the
    // opposite value.
    const InputCommand command = UserKeys::getInputCommand(kInverse);
    // The low kModifierCount bits of the command are its modifiers; with a count of 4, for
    // example, the mask would be 15. The flag is assigned anew on each call, so it can't stick
    // after a release, and paint reads it per event, so it may switch in the middle of a stroke.
    if (command.modifiers() & ((1u << Input::kModifierCount) - 1))
        mInverse = input.hasModifiers(kInverse);
    else
        mInverse = command.applied(input, true, true, false);
}

bool VPToolBaker::trace(const BakerDestinationSceneObject& destination, const vec4& origin, const vec4& direction,
                        MeshEditor::TriangleIntersection& hit, SubMeshSceneObject** sub) {
    // Both outputs are reset first, so a miss never leaves the result of an earlier trace behind.
    hit = MeshEditor::TriangleIntersection();
    if (sub)
        *sub = nullptr;
    bool found = false;
    for (SubMeshSceneObject* candidate : bakerPaintSubMeshes(destination, true, nullptr)) {
        const MeshSceneObject* parent = candidate->getParentMesh();
        const Mesh* mesh = parent ? parent->getMesh().get() : nullptr;
        if (!mesh)
            continue;
        // The ray is taken into the mesh's local space instead of moving the vertices to the
        // world. A transform that can't be inverted, such as one with a zero scale, makes the mesh
        // unhittable and it is skipped.
        matrix inverse = parent->getRenderable().transform;
        if (!inverse.invert())
            continue;
        const SubMeshRenderable& renderable = candidate->getRenderable();
        // The affine map keeps the ray parameter, so distances compare across meshes.
        const MeshEditor::TriangleIntersection local =
            MeshEditor::rayIntersect(mesh, inverse.mulPoint(origin), inverse.mulVector(direction),
                                     !parent->getRenderable().cullBackFaces, renderable.range.firstIndex,
                                     renderable.range.indexCount);
        // Only a strictly nearer hit replaces the current one, so of two sub-meshes at the same
        // distance the first in the list wins.
        if (!local.hit || local.distance >= hit.distance)
            continue;
        hit = local;
        found = true;
        if (sub)
            *sub = candidate;
    }
    return found;
}

// The radius is that of a cone around the ray, opened by the spray angle: with 60 degrees and a
// hit at t = 2 it is sin(30°) * 2 = 1. So the brush grows with the distance to the surface. The
// parameter t equals a world length only if the direction has unit length.
bool VPToolBaker::trace3D(const BakerDestinationSceneObject& destination, const BakerPaintWindow& window,
                          const vec4& origin, const vec4& direction, vec3& position, float& radius,
                          SubMeshSceneObject** sub) {
    MeshEditor::TriangleIntersection hit;
    if (!trace(destination, origin, direction, hit, sub))
        return false;
    const float t = hit.distance;
    position = vec3(origin.x + t * direction.x, origin.y + t * direction.y, origin.z + t * direction.z);
    const float pi = 3.14159265358979f;
    radius = std::sin(window.getSprayAngle() * 0.5f * pi / 180.0f) * t;
    return true;
}

bool VPToolBaker::traceUV(const BakerDestinationSceneObject& destination, const vec4& origin, const vec4& direction,
                          float& u, float& v, SubMeshSceneObject** sub) {
    MeshEditor::TriangleIntersection hit;
    SubMeshSceneObject* found = nullptr;
    if (!trace(destination, origin, direction, hit, &found) || !found)
        return false;
    const Mesh* mesh = found->getMesh();
    const float* positions[3] = {};
    const float* texCoords[3] = {};
    // The hit counts its triangles from the start of the sub-mesh's index range, while getTriangle
    // counts from the start of the mesh. With firstIndex 36 and hit triangle 4 the mesh triangle
    // is 36 / 3 + 4 = 16.
    const uint32_t triangle = found->getRenderable().range.firstIndex / 3 + hit.triangle;
    if (!mesh || !MeshEditor::getTriangle(mesh, triangle, positions, texCoords) || !texCoords[0] || !texCoords[1] ||
        !texCoords[2])
        return false;
    // The corner coordinates are blended by the hit's barycentric weights: weights 0.5, 0.25, 0.25
    // on u values 0, 1, 1 give u = 0.5.
    u = hit.weights[0] * texCoords[0][0] + hit.weights[1] * texCoords[1][0] + hit.weights[2] * texCoords[2][0];
    v = hit.weights[0] * texCoords[0][1] + hit.weights[1] * texCoords[1][1] + hit.weights[2] * texCoords[2][1];
    if (sub)
        *sub = found;
    return true;
}

bool VPToolBaker::paint3D(const Scene* scene, const StrokePoint& point, uint32_t mode, BakerPaintWindow& window) {
    const BakerDestinationSceneObject* destination = bakerToolDestination(scene);
    vec3 position;
    float radius = 1.0f;
    SubMeshSceneObject* sub = nullptr;
    if (!destination || !trace3D(*destination, window, point.origin, point.direction, position, radius, &sub))
        return false;
    // The guide brush moves to any hit, even when no target below accepts its material.
    VPGuideBaker::BrushPos = position;
    VPGuideBaker::BrushRadius = radius;
    const float pressure = point.pressure;
    const std::vector<BakerPaintWindowTarget>& targets = window.getTargets();
    // Looks for the first target that accepts the hit's material; a target without a material
    // accepts any. That one match decides the whole dab, and the return after it keeps the modes
    // that loop over the targets from painting once per match.
    for (size_t i = 0; i < targets.size(); ++i) {
        if (targets[i].material && targets[i].material.get() != sub->getMaterial())
            continue;
        if (window.tileMode == 0) {
            window.paint3D(position, radius, pressure, mode, targets[i].material ? (int)i : -1);
        } else if (window.tileMode == 2) {
            // The window is given each target's tile number here, not its index in the list as in
            // the other modes.
            for (const BakerPaintWindowTarget& target : targets)
                window.paint3D(position, radius, pressure, mode, target.tile);
        } else if (window.tileMode == 1) {
            // The dab is a sphere in world space, so its position means the same for each texture
            // set and all of them get it. A UV has no such shared meaning, which is why paintUV
            // differs here.
            for (size_t j = 0; j < targets.size(); ++j)
                window.paint3D(position, radius, pressure, mode, (int)j);
        } else {
            // An unknown tile mode paints nothing, and the method ends up returning false.
            continue;
        }
        return true;
    }
    return false;
}

bool VPToolBaker::paintUV(const Scene* scene, const StrokePoint& point, uint32_t mode, BakerPaintWindow& window) {
    const BakerDestinationSceneObject* destination = bakerToolDestination(scene);
    float u = 0.0f, v = 0.0f;
    SubMeshSceneObject* sub = nullptr;
    if (!destination || !traceUV(*destination, point.origin, point.direction, u, v, &sub))
        return false;
    // One dab a point, its size following the point's own pressure: a segment in UV
    // space would cross seams and islands the pointer never passed over.
    const float pressure = point.pressure;
    const std::vector<BakerPaintWindowTarget>& targets = window.getTargets();
    for (size_t i = 0; i < targets.size(); ++i) {
        if (targets[i].material && targets[i].material.get() != sub->getMaterial())
            continue;
        if (window.tileMode == 0) {
            window.paint(u, v, 0.0f, 0.0f, pressure, pressure, mode, targets[i].material ? (int)i : -1);
        } else if (window.tileMode == 2) {
            // A dab across a tile border reaches the neighbouring tile too.
            for (const BakerPaintWindowTarget& target : targets)
                window.paint(u, v, 0.0f, 0.0f, pressure, pressure, mode, target.tile);
        } else if (window.tileMode == 1) {
            // Only the texture set whose material owns the hit: at this UV the other sets
            // hold unrelated surfaces.
            window.paint(u, v, 0.0f, 0.0f, pressure, pressure, mode, (int)i);
        } else {
            continue;
        }
        return true;
    }
    return false;
}

// Mode 0 paints in UV space, any other value with the 3D sphere.
bool VPToolBaker::paintAt(const Scene* scene, const StrokePoint& point, uint32_t mode, BakerPaintWindow& window) {
    return window.getViewportPaintMode() == 0 ? paintUV(scene, point, mode, window)
                                              : paint3D(scene, point, mode, window);
}

uint32_t VPToolBaker::dabsBetween(const BakerDestinationSceneObject& destination, const BakerPaintWindow& window,
                                  const StrokePoint& to) const {
    // Where both ends meet the mesh, their distance over a quarter of the brush there;
    // a way that leaves the mesh at an end is cut into a fixed number of steps. Each
    // step traces the meshes and draws a dab: a very long jump gets wider spacing
    // rather than a stall.
    constexpr uint32_t kOffMeshSteps = 16, kMostSteps = 128;
    float distance = 0.0f, spacing = 0.0f;
    if (window.getViewportPaintMode() == 0) {
        float u0 = 0.0f, v0 = 0.0f, u1 = 0.0f, v1 = 0.0f;
        if (!traceUV(destination, mLast.origin, mLast.direction, u0, v0, nullptr) ||
            !traceUV(destination, to.origin, to.direction, u1, v1, nullptr))
            return kOffMeshSteps;
        distance = std::hypot(u1 - u0, v1 - v0);
        // The weaker pressure of the two ends sets the spacing, so the smaller dabs still overlap.
        // The floor of 0.05 keeps a feather-light touch from asking for endless dabs. With
        // brushSize 0.08 and full pressure the spacing is 0.02, so a way of 0.05 takes ceil(2.5) =
        // 3 steps.
        spacing = 0.25f * window.brushSize * std::max(std::min(mLast.pressure, to.pressure), 0.05f);
    } else {
        vec3 p0, p1;
        float r0 = 0.0f, r1 = 0.0f;
        if (!trace3D(destination, window, mLast.origin, mLast.direction, p0, r0, nullptr) ||
            !trace3D(destination, window, to.origin, to.direction, p1, r1, nullptr))
            return kOffMeshSteps;
        distance = std::sqrt((p1.x - p0.x) * (p1.x - p0.x) + (p1.y - p0.y) * (p1.y - p0.y) +
                             (p1.z - p0.z) * (p1.z - p0.z));
        // In 3D the radius differs at the two ends too, so each is scaled by its own pressure
        // before the smaller is taken.
        spacing = 0.25f * std::min(r0 * std::max(mLast.pressure, 0.05f), r1 * std::max(to.pressure, 0.05f));
    }
    // Written as a negated comparison so that a NaN spacing is caught as well as zero. One step
    // means just the dab at the new point.
    if (!(spacing > 0.0f) || !std::isfinite(distance))
        return 1;
    // Clamped as a float before the cast, since converting a value too large for uint32_t is
    // undefined. A pointer that did not move gives 0, raised to 1 so the caller's loop still
    // paints the new point.
    return (uint32_t)std::clamp(std::ceil(distance / spacing), 1.0f, (float)kMostSteps);
}

bool VPToolBaker::paint(const VPInputParams& params) {
    BakerPaintWindow* window = bakerToolWindow();
    if (!window || (params.buttons & 1u) == 0)
        return false;
    const uint32_t mode = BakerPaintWindow::strokeMode(params.input, mInverse);
    StrokePoint to;
    to.origin = params.rayOrigin;
    to.direction = params.rayDirection;
    to.pressure = BakerPaintWindow::strokePressure(params.input);
    const BakerDestinationSceneObject* destination = bakerToolDestination(params.scene);
    // The first point of a stroke is a single dab with nothing to join. The stroke counts as
    // started even if this dab misses, so a press beside the mesh followed by a drag onto it is
    // filled from the press point.
    if (!mStroking || !destination) {
        mStroking = true;
        mLast = to;
        return paintAt(params.scene, to, mode, *window);
    }
    // The rays between the last point's and this one's (the view stays put during a
    // drag) pass through the pointer's way on the screen; the last point is painted.
    const uint32_t steps = dabsBetween(*destination, *window, to);
    bool painted = false;
    // Starts at 1 because the last point had its turn in the previous event. With 4 steps f runs
    // 0.25, 0.5, 0.75, 1.
    for (uint32_t i = 1; i <= steps; ++i) {
        const float f = (float)i / (float)steps;
        StrokePoint at;
        at.origin = mLast.origin + (to.origin - mLast.origin) * f;
        at.direction = mLast.direction + (to.direction - mLast.direction) * f;
        at.pressure = mLast.pressure + (to.pressure - mLast.pressure) * f;
        // The final step uses the event's own point, free of rounding. paintAt must stay left of
        // the ||: the other way round, the first dab that lands would short-circuit all later
        // ones.
        painted = paintAt(params.scene, i == steps ? to : at, mode, *window) || painted;
    }
    mLast = to;
    return painted;
}

// Dropping the flag first makes paint treat this as a new stroke, even if the last one never got
// its release.
bool VPToolBaker::mouseDown(const VPInputParams& params) {
    mStroking = false;
    return paint(params);
}

void VPToolBaker::mouseDrag(const VPInputParams& params) { paint(params); }

// The stroke ends even when the window is hidden; only the flush depends on it being shown.
void VPToolBaker::mouseUp(const VPInputParams&) {
    mStroking = false;
    BakerPaintWindow* window = bakerToolWindow();
    if (bakerToolWindowShown(window))
        window->flush();
}

void VPToolBaker::mouseMove(const VPInputParams& params) {
    const BakerDestinationSceneObject* destination = bakerToolDestination(params.scene);
    BakerPaintWindow* window = bakerToolWindow();
    if (!destination || !window)
        return;
    // With the painter hidden both brush displays are cleared, the sphere on the guide and the UV
    // marker, whichever mode is set.
    if (!bakerToolWindowShown(window)) {
        bakerToolResetBrush();
        window->clearBrushPos();
        return;
    }
    if (window->getViewportPaintMode() == 1) {
        vec3 position;
        float radius = 1.0f;
        if (trace3D(*destination, *window, params.rayOrigin, params.rayDirection, position, radius, nullptr)) {
            VPGuideBaker::BrushPos = position;
            VPGuideBaker::BrushRadius = radius;
            // Puts the UV marker outside the 0 to 1 range while the sphere is the brush on
            // display.
            window->setBrushPos(-1.0f, -1.0f);
        } else {
            bakerToolResetBrush();
        }
        return;
    }
    // Only the UV marker is touched in this mode; the sphere stays where it was last put.
    float u = 0.0f, v = 0.0f;
    if (traceUV(*destination, params.rayOrigin, params.rayDirection, u, v, nullptr))
        window->setBrushPos(u, v);
    else
        window->clearBrushPos();
}

// Installs a static factory through which destination objects create the tool for a mask, true
// giving the offset tool and false the skew tool. Each call allocates a new tool that nothing here
// keeps or deletes, so it belongs to the caller.
void registerBakerTools() {
    BakerDestinationSceneObject::MaskToolMaker = [](bool offset) -> VPTool* {
        if (offset)
            return new VPToolBakerOffset();
        return new VPToolBakerSkew();
    };
}

}  // namespace qorv
