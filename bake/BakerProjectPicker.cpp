// The bake project's texture-project link as the user picks it: unlinked, a new texture
// project matching the outputs, or one of the scene's texture projects.

#include "bake/BakerSceneObjects.h"

#include "core/Log.h"
#include "gui/AutoWindow.h"
#include "gui/ListBox.h"
#include "scene/Scene.h"
#include "scene/SceneOutline.h"

#include <vector>

namespace qorv {

Function<uint64_t(BakerSceneObject&)> BakerSceneObject::createLayerProjectHook;

void BakerSceneObject::linkLayerProject(uint64_t objectId) {
    if (scene) {
        std::vector<SceneObject*> projects;
        scene->findObjectsByType(projects, kType);
        for (SceneObject* other : projects)
            static_cast<BakerSceneObject*>(other)->unlinkLayerProject(objectId);
    }
    linkedProjectId = objectId;
    pushToLayerProject();
}

uint64_t BakerSceneObject::pickLayerProject(int index, uint64_t objectId) {
    if (index <= 0) {
        // The texture project keeps the input maps it has.
        linkedProjectId = 0;
        return 0;
    }
    if (index == 1) {
        const uint64_t made = createLayerProjectHook ? createLayerProjectHook(*this) : 0;
        if (made == 0) {
            Log::error("Bake Project \"%s\": no texture project could be made", name.c_str());
            return linkedProjectId;
        }
        objectId = made;
    }
    const bool again = objectId == linkedProjectId;
    linkLayerProject(objectId);
    // Picking the linked project again refreshes the tiles it is linked through.
    if (again)
        requestTilePanel();
    return objectId;
}

void BakerSceneObject::placeProjectPickerGUI(AutoWindow* window) {
    auto* list = window->emplaceElement<ListBox>("Texture Project Link");
    list->setTooltip("baker_textureprojectlink", false);
    const uint64_t self = id;
    Scene* owner = scene;
    // The project is looked up by id: the list may outlive it in the panel.
    auto project = [owner, self]() -> BakerSceneObject* {
        SceneObject* object = owner ? owner->findObjectByID(self) : nullptr;
        return object && object->getType() == kType ? static_cast<BakerSceneObject*>(object) : nullptr;
    };
    auto refresh = [list, owner, project] {
        list->clearItems();
        list->addItem("(None)", (uint64_t)0);
        list->addItem("(New Project)", (uint64_t)0);
        if (owner) {
            std::vector<SceneObject*> painters;
            owner->findObjectsByType(painters, SceneOutline::kPaintProject);
            for (SceneObject* painter : painters)
                list->addItem(painter->name.c_str(), painter->id);
        }
        BakerSceneObject* current = project();
        if (!current || current->linkedProjectId == 0 || list->selectItemByID(current->linkedProjectId, false) < 0)
            list->selectItem(0, false);
    };
    refresh();
    list->openCallback = refresh;
    list->selectCallback = [list, project, refresh] {
        BakerSceneObject* current = project();
        if (!current)
            return;
        uint64_t picked = 0;
        list->getSelectedItemID(picked);
        current->pickLayerProject(list->getSelectedItem(), picked);
        refresh();
    };
    window->addReturn();
}

}  // namespace qorv
