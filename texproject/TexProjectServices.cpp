#include "texproject/TexProjectServices.h"

#include "material/Material.h"
#include "scene/Editor.h"
#include "scene/History.h"
#include "scene/MaterialPalette.h"
#include "scene/Scene.h"
#include "scene/SceneOutline.h"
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
    Editor::HistoryAddedHook = [] {
        LayerProject::checkMeshChanges();
        LayerProject::processRecompositePile(false);
    };
    // The palette's "Create Texture Project": a project in the material's texture mode,
    // linked to it, selected alone.
    MaterialPalette::createTextureProject = [](Material* material) {
        Scene* scene = Editor::Main ? Editor::Main->getScene() : nullptr;
        if (!scene || !material)
            return;
        History::setUndoHint("Create Texture Project From Material");
        SmartReference<PainterSceneObject> painter(new PainterSceneObject(scene, true));
        painter->name = nameObject(*scene, "Texture Project %i");
        LayerProject& project = *painter->getProject();
        project.name = painter->name;
        scene->addObject(SmartReference<SceneObject>(painter.get()));
        LayerProject::ProjectOptions options = project.options;
        options.tmode = material->getTextureMode() == MaterialTextureMode::UDIM ? LayerProject::kTileModeUDIM
                                                                                 : LayerProject::kTileModeSingle;
        project.setProjectOptions(options);
        painter->linkMaterial(material, LayerProject::kLinkFresh | LayerProject::kLinkInputs);
        Editor::Main->selectObject(painter.get(), false);
    };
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
    // Input maps edited in another program come back when the editor regains focus,
    // and the panel shows them.
    Editor::ReloadInputMapsHook = [] {
        LayerProject* project = LayerProject::selected;
        if (!project || !project->autoReloadInputMaps())
            return false;
        if (auto* painter = dynamic_cast<PainterSceneObject*>(project->owner))
            painter->rebuildSection(PainterSceneObject::kSectionInputMaps);
        return true;
    };
    PainterSettingsPanels::install();
}

}  // namespace qorv
