// The rendered image of a render pass, as the passes drawer's open and preview buttons
// find it: the image output's latest file for the pass and one render camera, chosen
// from a menu when the list holds several.

#include "scene/RenderSceneObject.h"

#include "core/FileSystem.h"
#include "core/Log.h"
#include "gui/ContextMenu.h"
#include "scene/Scene.h"

namespace qorv {

bool (*RenderSceneObject::PreviewImageHook)(const char* path) = nullptr;

std::string RenderSceneObject::getRenderedPassPath(uint32_t mode, uint64_t cameraId) const
{
    const SceneObject* camera = scene ? scene->findObjectByID(cameraId) : nullptr;
    return getOutputFilePath(imageOutput, mode, camera ? camera->name.c_str() : "", true, false);
}

void RenderSceneObject::showRenderedPass(uint32_t mode, uint64_t cameraId, bool preview) const
{
    const std::string path = getRenderedPassPath(mode, cameraId);
    if (!FileSystem::fileExists(path.c_str())) {
        Log::info("no rendered image of this pass yet: %s", path.c_str());
        return;
    }
    if (!preview) {
        FileSystem::launchFile(path.c_str());
        return;
    }
    if (!PreviewImageHook || !PreviewImageHook(path.c_str()))
        Log::warning("cannot preview %s", path.c_str());
}

SmartReference<ContextMenu> RenderSceneObject::makeRenderedPassMenu(uint32_t mode, bool preview)
{
    SmartReference<ContextMenu> menu(new ContextMenu());
    for (const PassOptions::CameraRef& ref : passOptions.cameras) {
        // A camera that is gone has no file to show.
        const SceneObject* camera = scene ? scene->findObjectByID(ref.id) : nullptr;
        if (!camera)
            continue;
        const uint64_t id = ref.id;
        ControlCallback pick;
        pick = [this, mode, id, preview] { showRenderedPass(mode, id, preview); };
        menu->addItem(camera->name.c_str(), pick);
    }
    return menu;
}

void RenderSceneObject::onRenderedPassButton(uint32_t mode, bool preview, Control* button)
{
    if (passOptions.cameras.size() == 1) {
        showRenderedPass(mode, passOptions.cameras[0].id, preview);
        return;
    }
    SmartReference<ContextMenu> menu = makeRenderedPassMenu(mode, preview);
    if (menu->getItemCount() == 0)
        return;
    // At the button's middle, in its own space.
    const GUIRect& bounds = button->getBounds();
    menu->open(bounds.getWidth() * 0.5f, bounds.getHeight() * 0.5f, button);
}

}  // namespace qorv
