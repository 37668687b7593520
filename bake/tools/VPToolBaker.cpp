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

#include <cmath>

namespace qorv {

namespace {

BakerPaintWindow* bakerToolWindow() {
    return Editor::Main ? Editor::Main->getWindow<BakerPaintWindow>(BakerPaintWindow::kWindowId) : nullptr;
}

bool bakerToolWindowShown(const BakerPaintWindow* window) {
    return window && Editor::Main && Editor::Main->isWindowVisible(window);
}

void bakerToolResetBrush() {
    VPGuideBaker::BrushPos = vec3(-1e20f, -1e20f, -1e20f);
    VPGuideBaker::BrushRadius = 1.0f;
}

}  // namespace

BakerDestinationSceneObject* bakerToolDestination(const Scene* scene) {
    if (!scene || scene->selection.size() != 1 || !scene->selection[0] ||
        scene->selection[0]->getType() != BakerDestinationSceneObject::kType)
        return nullptr;
    return static_cast<BakerDestinationSceneObject*>(scene->selection[0].get());
}

VPToolBaker::VPToolBaker(bool offsetTool, uint32_t type, const char* name)
    : VPTool(type, name), mOffsetTool(offsetTool) {
    bakerToolResetBrush();
}

void VPToolBaker::setActive(bool active) {
    BakerPaintWindow* window = bakerToolWindow();
    if (VPTool::mLastActiveToolType != getType() && window && !bakerToolWindowShown(window))
        Editor::Main->showWindow(window);
    VPTool::setActive(active);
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
    if (command.modifiers() & ((1u << Input::kModifierCount) - 1))
        mInverse = input.hasModifiers(kInverse);
    else
        mInverse = command.applied(input, true, true, false);
}

bool VPToolBaker::trace(const BakerDestinationSceneObject& destination, const vec4& origin, const vec4& direction,
                        MeshEditor::TriangleIntersection& hit, SubMeshSceneObject** sub) {
    hit = MeshEditor::TriangleIntersection();
    if (sub)
        *sub = nullptr;
    bool found = false;
    for (SubMeshSceneObject* candidate : bakerPaintSubMeshes(destination, true, nullptr)) {
        const MeshSceneObject* parent = candidate->getParentMesh();
        const Mesh* mesh = parent ? parent->getMesh().get() : nullptr;
        if (!mesh)
            continue;
        matrix inverse = parent->getRenderable().transform;
        if (!inverse.invert())
            continue;
        const SubMeshRenderable& renderable = candidate->getRenderable();
        // The affine map keeps the ray parameter, so distances compare across meshes.
        const MeshEditor::TriangleIntersection local =
            MeshEditor::rayIntersect(mesh, inverse.mulPoint(origin), inverse.mulVector(direction),
                                     !parent->getRenderable().cullBackFaces, renderable.range.firstIndex,
                                     renderable.range.indexCount);
        if (!local.hit || local.distance >= hit.distance)
            continue;
        hit = local;
        found = true;
        if (sub)
            *sub = candidate;
    }
    return found;
}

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
    const uint32_t triangle = found->getRenderable().range.firstIndex / 3 + hit.triangle;
    if (!mesh || !MeshEditor::getTriangle(mesh, triangle, positions, texCoords) || !texCoords[0] || !texCoords[1] ||
        !texCoords[2])
        return false;
    u = hit.weights[0] * texCoords[0][0] + hit.weights[1] * texCoords[1][0] + hit.weights[2] * texCoords[2][0];
    v = hit.weights[0] * texCoords[0][1] + hit.weights[1] * texCoords[1][1] + hit.weights[2] * texCoords[2][1];
    if (sub)
        *sub = found;
    return true;
}

bool VPToolBaker::paint3D(const VPInputParams& params, uint32_t mode, BakerPaintWindow& window) {
    const BakerDestinationSceneObject* destination = bakerToolDestination(params.scene);
    vec3 position;
    float radius = 1.0f;
    SubMeshSceneObject* sub = nullptr;
    if (!destination || !trace3D(*destination, window, params.rayOrigin, params.rayDirection, position, radius, &sub))
        return false;
    VPGuideBaker::BrushPos = position;
    VPGuideBaker::BrushRadius = radius;
    const float pressure = BakerPaintWindow::strokePressure(params.input);
    const std::vector<BakerPaintWindowTarget>& targets = window.getTargets();
    for (size_t i = 0; i < targets.size(); ++i) {
        if (targets[i].material && targets[i].material.get() != sub->getMaterial())
            continue;
        if (window.tileMode == 0) {
            window.paint3D(position, radius, pressure, mode, targets[i].material ? (int)i : -1);
        } else if (window.tileMode == 2) {
            for (const BakerPaintWindowTarget& target : targets)
                window.paint3D(position, radius, pressure, mode, target.tile);
        } else if (window.tileMode == 1) {
            for (size_t j = 0; j < targets.size(); ++j)
                window.paint3D(position, radius, pressure, mode, (int)j);
        } else {
            continue;
        }
        return true;
    }
    return false;
}

bool VPToolBaker::paintUV(const VPInputParams& params, uint32_t mode, BakerPaintWindow& window) {
    const BakerDestinationSceneObject* destination = bakerToolDestination(params.scene);
    float u = 0.0f, v = 0.0f;
    SubMeshSceneObject* sub = nullptr;
    if (!destination || !traceUV(*destination, params.rayOrigin, params.rayDirection, u, v, &sub))
        return false;
    // One dab an event: its size follows the event's own pressure.
    const float pressure = BakerPaintWindow::strokePressure(params.input);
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

bool VPToolBaker::paint(const VPInputParams& params) {
    BakerPaintWindow* window = bakerToolWindow();
    if (!window || (params.buttons & 1u) == 0)
        return false;
    const uint32_t mode = BakerPaintWindow::strokeMode(params.input, mInverse);
    return window->getViewportPaintMode() == 0 ? paintUV(params, mode, *window) : paint3D(params, mode, *window);
}

bool VPToolBaker::mouseDown(const VPInputParams& params) { return paint(params); }

void VPToolBaker::mouseDrag(const VPInputParams& params) { paint(params); }

void VPToolBaker::mouseUp(const VPInputParams&) {
    BakerPaintWindow* window = bakerToolWindow();
    if (bakerToolWindowShown(window))
        window->flush();
}

void VPToolBaker::mouseMove(const VPInputParams& params) {
    const BakerDestinationSceneObject* destination = bakerToolDestination(params.scene);
    BakerPaintWindow* window = bakerToolWindow();
    if (!destination || !window)
        return;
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
            window->setBrushPos(-1.0f, -1.0f);
        } else {
            bakerToolResetBrush();
        }
        return;
    }
    float u = 0.0f, v = 0.0f;
    if (traceUV(*destination, params.rayOrigin, params.rayDirection, u, v, nullptr))
        window->setBrushPos(u, v);
    else
        window->clearBrushPos();
}

void registerBakerTools() {
    BakerDestinationSceneObject::MaskToolMaker = [](bool offset) -> VPTool* {
        if (offset)
            return new VPToolBakerOffset();
        return new VPToolBakerSkew();
    };
}

}  // namespace qorv
