
/*
 * Ties the editor, scene and tool code to the viewports by storing the functions of this file in
 * hooks that the other side calls. The container functions receive a plain Window and cast it
 * down, the camera and ray-tracing functions walk ViewportScene::getAllViewports, and the tool
 * functions turn VPInputParams into the event structs of the light and camera tools.
 * registerViewportServices at the end hands them out, partly through static pointers and partly
 * through one EditorViewports::Hooks value. The functions keep no state here: they look up the
 * viewports, Editor::Main and LayerProject::selected when they are called.
 */
#include "app/KeyBind.h"
#include "bake/VPGuideBaker.h"
#include "geometry/Mesh.h"
#include "paint/VPToolPaintSelect.h"
#include "render/ToolState.h"
#include "scene/Editor.h"
#include "scene/EditorViewports.h"
#include "scene/SceneWindow.h"
#include "scene/SubMeshSceneObject.h"
#include "scene/VPToolLightController.h"
#include "scene/camera/CameraSceneObject.h"
#include "scene/camera/VPToolCamera.h"
#include "texproject/LayerProject.h"
#include "viewport/QuickDraw.h"
#include "viewport/VPGuideDragMaterial.h"
#include "viewport/VPGuideMisc.h"
#include "viewport/VPGuidePath.h"
#include "viewport/VPGuideScaleRef.h"
#include "viewport/VPGuideSelection.h"
#include "viewport/VPGuideTexturePreviewDraw.h"
#include "viewport/VPGuideWatermark.h"
#include "viewport/VPInputParams.h"
#include "viewport/VPToolAreaSelect.h"
#include "viewport/VPToolCameraDraw.h"
#include "viewport/VPToolContextMenu.h"
#include "viewport/VPToolTransform.h"
#include "viewport/Viewport.h"
#include "viewport/ViewportContainer.h"
#include "viewport/ViewportScene.h"
#include "viewport/ViewportServices.h"
#include "viewport/VPCast.h"

namespace qorv {

namespace {

SmartReference<Window> createContainer(const std::string& id)
{
    SmartReference<Window> container(new ViewportContainer());
    container->setId(id);
    return container;
}

// Null for a null window and for a window that is no viewport, so the result doubles as the type
// test.
Viewport* asViewport(Window* window) { return dynamic_cast<Viewport*>(window); }

bool isContainer(const Window& window) { return dynamic_cast<const ViewportContainer*>(&window) != nullptr; }

// The cast is unchecked, so the window must be one that isContainer accepts. The same holds for
// saveContainer and resetContainer.
bool loadContainer(Window& container, const Workspace::ViewportContainerDesc& desc)
{
    return static_cast<ViewportContainer&>(container).deserialize(desc);
}

void saveContainer(const Window& container, Workspace::ViewportContainerDesc& desc)
{
    static_cast<const ViewportContainer&>(container).serialize(desc);
}

void resetContainer(Window& container) { static_cast<ViewportContainer&>(container).reset(); }

void releaseAllResources() { ViewportScene::releaseResourcesForAllViewports(nullptr); }

// Whether a viewport shows a ray-traced method: traced occlusion, the occlusion view or a
// traced renderer.
bool viewportNeedsRayTracing(const ViewportScene* viewport) { return viewport && viewport->needsRayTracing(); }

bool anyNeedsRayTracing()
{
    bool needed = false;
    // Once one viewport has answered yes, the || skips the question for the rest.
    for (ViewportScene* viewport : ViewportScene::getAllViewports())
        needed = needed || viewportNeedsRayTracing(viewport);
    return needed;
}

// Adds to what the list already holds. Viewports without a camera add nothing, and a camera that
// is current in two viewports is added twice.
void appendCameras(std::vector<const SceneObject*>& cameras)
{
    for (const ViewportScene* viewport : ViewportScene::getAllViewports())
        if (const CameraSceneObject* camera = viewport->getCurrentCamera())
            cameras.push_back(camera);
}

void frameCameras(const AxisBounds& bounds)
{
    for (ViewportScene* viewport : ViewportScene::getAllViewports())
        if (CameraSceneObject* camera = viewport->getCurrentCamera())
            camera->frameBounds(bounds);
}

// The scene's guides in drawing order (the ones not built yet are left out of it).
void makeSceneGuides(std::vector<SmartReference<VPGuide>>& guides)
{
    // Each call makes new guides, owned by the references in the list. The position in the list is
    // the drawing position, so a new guide belongs where it should be drawn, not simply at the
    // end.
    guides.emplace_back(new VPGuideTexturePreviewOnMeshes());
    guides.emplace_back(new VPGuideTextureSetPreviewOnMeshes());
    guides.emplace_back(new VPGuideTextureTriplanarPreviewOnMeshes());
    guides.emplace_back(new VPGuideDragMaterial());
    guides.emplace_back(new VPGuideMisc());
    guides.emplace_back(new VPGuideWatermark());
    guides.emplace_back(new VPGuideScaleRef());
    guides.emplace_back(new VPGuidePath());
    guides.emplace_back(new VPGuideOutline());
    guides.emplace_back(new VPGuideSelection());
    guides.emplace_back(new VPGuideBaker());
}

// A newly active tool shows its own cursor and none of the last tool's overlay.
void toolActivated()
{
    Viewport::syncCursor();
    QuickDraw::clearBuffers();
}

// The Delete key for the active tool. While a texture project is selected the key is
// the project's (its layers), never the scene objects behind it: nothing here deletes
// layers yet, so it deletes nothing then.
void toolGlobalDelete()
{
    // Without a main editor there is no selection to reach either, so both cases end here before
    // Editor::Main is used.
    if (LayerProject::selected || !Editor::Main)
        return;
    if (SceneWindow* window = Editor::Main->getWindow<SceneWindow>("scene"))
        window->deleteSelection();
}

// The mesh point under the pointer of a 3D viewport with a camera: the pick image's
// triangle, its normal interpolated with the hit's barycentric weights, in world space.
bool pickLightControllerPoint(const VPInputParams& params, VPToolLightController::SurfacePoint& point)
{
    // The cast also gives null when the event has no viewport at all, so the next test covers that
    // case as well as a viewport of another kind.
    auto* viewport = dynamic_cast<ViewportScene*>(params.viewport);
    if (!viewport || !viewport->getCurrentCamera())
        return false;
    Viewport::MouseOverSample sample;
    // These tests must come before the lines below: the type test is what permits the static_cast,
    // and a negative triangle would become a huge index once it is converted to unsigned.
    if (!viewport->tryRaycast(params.rayOrigin, params.rayDirection, sample, false) || !sample.hitObject ||
        sample.hitObject->getType() != SubMeshSceneObject::kType || sample.triangle < 0)
        return false;
    auto* subMesh = static_cast<SubMeshSceneObject*>(sample.hitObject);
    const Mesh* mesh = subMesh->getMesh();
    const float* normals = mesh ? mesh->attrib(Mesh::AttribNormal) : nullptr;
    // Three indices per triangle: triangle 5 uses indices 15, 16 and 17, so the mesh needs an
    // indexCount of at least 18. The product is taken in 64 bits so that a large triangle number
    // does not overflow it.
    const uint64_t first = uint64_t(sample.triangle) * 3;
    if (!normals || mesh->components(Mesh::AttribNormal) < 3 || !mesh->indices || first + 2 >= mesh->indexCount)
        return false;
    vec3 normal(0, 0, 0);
    const float weights[3] = {sample.barycentric.x, sample.barycentric.y, sample.barycentric.z};
    for (int k = 0; k < 3; ++k) {
        const uint32_t v = mesh->indices[first + k];
        // One index past the vertices refuses the whole pick. The texture coordinate loop further
        // down reads the same three indices without testing them again and relies on this check.
        if (v >= mesh->vertexCount)
            return false;
        const float* n = normals + size_t(v) * mesh->components(Mesh::AttribNormal);
        normal = normal + vec3(n[0], n[1], n[2]) * weights[k];
    }
    const matrix world = subMesh->getWorldTransform();
    // A w of 0 keeps the object's translation out of the direction. The point is written only from
    // here on, so a refused pick leaves the caller's value as it was.
    const vec4 worldNormal = world.mulVector(vec4(normal.x, normal.y, normal.z, 0.0f));
    point.position = vec3(sample.position.x, sample.position.y, sample.position.z);
    point.normal = vec3(worldNormal.x, worldNormal.y, worldNormal.z);
    point.material = subMesh->getMaterial();
    const float* uvs = mesh->attrib(Mesh::AttribTexCoord);
    // A mesh without texture coordinates is still a valid pick: hasUV is false, uv stays 0, 0 and
    // the loop does not run. Otherwise, weights of 0.5, 0.25 and 0.25 over u values 0, 1 and 1
    // give u = 0.5.
    point.hasUV = uvs && mesh->components(Mesh::AttribTexCoord) >= 2;
    point.uv[0] = point.uv[1] = 0.0f;
    for (int k = 0; k < 3 && point.hasUV; ++k) {
        const float* uv = uvs + size_t(mesh->indices[first + k]) * mesh->components(Mesh::AttribTexCoord);
        point.uv[0] += uv[0] * weights[k];
        point.uv[1] += uv[1] * weights[k];
    }
    return true;
}

bool readLightControllerEvent(const VPInputParams& params, VPToolLightController::PointerEvent& event)
{
    static constexpr KeyBind kClick("lmb");
    event.fromViewport = params.viewport != nullptr;
    event.clickHeld = params.input.hasShortcut(kClick, true, true, true);
    event.dx = params.dx;
    event.dy = params.dy;
    const matrix& camera = params.view.transform;
    event.viewZ = vec3(camera.m[8], camera.m[9], camera.m[10]);
    event.cameraPosition = vec3(camera.m[12], camera.m[13], camera.m[14]);
    event.orthographic = params.view.isOrthographic();
    // The ray is cast only while the click is held over a viewport. Otherwise event.point is not
    // written, so it has a meaning only when picked is true.
    event.picked = event.fromViewport && event.clickHeld && pickLightControllerPoint(params, event.point);
    return true;
}

bool readCameraToolEvent(const VPInputParams& params, CameraToolEvent& event)
{
    static constexpr KeyBind kClick("lmb");
    // True for a 3D viewport only, whereas the light tool's fromViewport accepts a viewport of any
    // kind.
    event.fromSceneViewport = dynamic_cast<ViewportScene*>(params.viewport) != nullptr;
    event.clickHeld = params.input.hasShortcut(kClick, true, true, true);
    event.ctrl = (params.modifiers & Input::ModControl) != 0;
    event.button = params.button;
    event.dx = params.dx;
    event.view = params.view;
    event.rayOrigin = params.rayOrigin;
    event.rayOriginPrev = params.rayOriginPrev;
    event.rayDirection = params.rayDirection;
    event.rayDirectionPrev = params.rayDirectionPrev;
    return true;
}

// The pointer in the viewport's GUI space.
template <void (ViewportScene::*Act)(float, float)>
void actAtCameraToolPointer(const VPInputParams& params)
{
    auto* viewport = dynamic_cast<ViewportScene*>(params.viewport);
    if (!viewport)
        return;
    // Moves the pointer by the viewport's own corner: x = 10 in a viewport whose left edge lies at
    // 200 becomes 210.
    const GUIRect world = viewport->getWorldBounds();
    (viewport->*Act)(params.x + world.getX0(), params.y + world.getY0());
}

bool isSceneViewport(const Viewport* viewport) { return dynamic_cast<const ViewportScene*>(viewport) != nullptr; }

VPTool* makeLightControllerTool()
{
    // The registry's function takes no arguments, so the scene is looked up when the tool is made;
    // without an editor the tool gets a null scene.
    return new VPToolLightController(Editor::Main ? Editor::Main->getScene() : nullptr, 0);
}

}  // namespace

void registerViewportServices()
{
    // No editor or viewport has to exist yet, since the functions stored here look for them when
    // called. The test programs depend on this: they run the registration while static objects are
    // being initialised.
    VPToolLightController::EventHook = &readLightControllerEvent;
    VPToolLightController::SceneViewportHook = &isSceneViewport;
    CameraToolHooks::read = &readCameraToolEvent;
    // The method is a template argument, so each instance is an ordinary function whose address
    // fits the hook.
    CameraToolHooks::orbitAt = &actAtCameraToolPointer<&ViewportScene::orbitAtPoint>;
    CameraToolHooks::focusAt = &actAtCameraToolPointer<&ViewportScene::setFocusFromScreenCoords>;
    registerCameraToolDrawing();
    VPTool::registerType(VPToolLightController::kType, &makeLightControllerTool);
    VPGuide::MakeSceneGuidesHook = &makeSceneGuides;
    VPTool::ActivationHook = &toolActivated;
    VPTool::GlobalDeleteHook = &toolGlobalDelete;
    VPTool::ContextMenuHook = &buildViewportToolContextMenu;
    registerTransformTools();
    registerAreaSelectTools();
    registerPaintTools();
    registerPaintToolCast();
    // Filled in completely before it is handed over in one call; a hook added to the struct needs
    // its line here too.
    EditorViewports::Hooks hooks;
    hooks.createContainer = &createContainer;
    hooks.asViewport = &asViewport;
    hooks.isContainer = &isContainer;
    hooks.loadContainer = &loadContainer;
    hooks.saveContainer = &saveContainer;
    hooks.resetContainer = &resetContainer;
    hooks.releaseAllResources = &releaseAllResources;
    hooks.anyNeedsRayTracing = &anyNeedsRayTracing;
    hooks.appendCameras = &appendCameras;
    hooks.frameCameras = &frameCameras;
    EditorViewports::setHooks(hooks);
}

}  // namespace qorv
