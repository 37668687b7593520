#include "viewport/ViewportServices.h"

#include "render/ToolState.h"
#include "scene/camera/CameraSceneObject.h"
#include "scene/Editor.h"
#include "scene/EditorViewports.h"
#include "scene/SceneWindow.h"
#include "texproject/LayerProject.h"
#include "viewport/QuickDraw.h"
#include "viewport/VPToolContextMenu.h"
#include "viewport/VPToolTransform.h"
#include "viewport/Viewport.h"
#include "viewport/ViewportContainer.h"
#include "viewport/ViewportScene.h"

namespace qorv {

namespace {

SmartReference<Window> createContainer(const std::string& id)
{
    SmartReference<Window> container(new ViewportContainer());
    container->setId(id);
    return container;
}

Viewport* asViewport(Window* window) { return dynamic_cast<Viewport*>(window); }

bool isContainer(const Window& window) { return dynamic_cast<const ViewportContainer*>(&window) != nullptr; }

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

// Whether a viewport shows a ray-traced method. Viewports report none until the
// viewports subsystem gives them render methods.
bool viewportNeedsRayTracing(const ViewportScene*) { return false; }

bool anyNeedsRayTracing()
{
    bool needed = false;
    for (ViewportScene* viewport : ViewportScene::getAllViewports())
        needed = needed || viewportNeedsRayTracing(viewport);
    return needed;
}

void appendCameras(std::vector<const SceneObject*>& cameras)
{
    for (const ViewportScene* viewport : ViewportScene::getAllViewports())
        if (const CameraSceneObject* camera = viewport->getCurrentCamera())
            cameras.push_back(camera);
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
    if (LayerProject::selected || !Editor::Main)
        return;
    if (SceneWindow* window = Editor::Main->getWindow<SceneWindow>("scene"))
        window->deleteSelection();
}

}  // namespace

void registerViewportServices()
{
    VPTool::ActivationHook = &toolActivated;
    VPTool::GlobalDeleteHook = &toolGlobalDelete;
    VPTool::ContextMenuHook = &buildViewportToolContextMenu;
    registerTransformTools();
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
    EditorViewports::setHooks(hooks);
}

}  // namespace qorv
