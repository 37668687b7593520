#include "texproject/TexProjectServices.h"

#include "scene/Editor.h"
#include "scene/SceneObjectTypes.h"
#include "texproject/LayerProject.h"
#include "texproject/LayerUtil.h"
#include "texproject/PainterSceneObject.h"
#include "texproject/PainterSettingsPanels.h"

namespace qorv {

void registerTexProjectServices()
{
    // A read object is made as the scene file always made it: not a new project.
    SceneObjectTypes::registerType(PainterSceneObject::kType, [](Scene* scene) {
        return SmartReference<SceneObject>(new PainterSceneObject(scene, false));
    });
    Editor::HistoryAddedHook = [] { LayerProject::processRecompositePile(false); };
    // Sparse meshes take what the layer's mask caches say it covers.
    LayerProject::effectiveMaskCoverage = [](const Layer& layer, const UDIMTile& tile) {
        return layer.getEffectiveMaskCoverage(tile, nullptr, nullptr);
    };
    // Selecting a project cleans the caches of the editor scene's other projects.
    LayerProject::forEachSceneProject = [](const std::function<void(LayerProject*)>& visit) {
        for (LayerProject* project : LayerUtil::getAllProjects(Editor::Main ? Editor::Main->getScene() : nullptr))
            if (project)
                visit(project);
    };
    PainterSettingsPanels::install();
}

}  // namespace qorv
