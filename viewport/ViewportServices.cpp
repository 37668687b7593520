#include "viewport/ViewportServices.h"

#include "scene/camera/CameraSceneObject.h"
#include "scene/EditorViewports.h"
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

// Whether a viewport shows a ray-traced method: traced occlusion, the occlusion view or a
// traced renderer.
bool viewportNeedsRayTracing(const ViewportScene* viewport) { return viewport && viewport->needsRayTracing(); }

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

}  // namespace

void registerViewportServices()
{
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
