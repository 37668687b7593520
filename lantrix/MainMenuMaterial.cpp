// The Material menu: the scene's material set and the palette's selection.
#include "lantrix/MainMenuMaterial.h"

#include "app/WindowSystem.h"
#include "core/FileSystem.h"
#include "core/Log.h"
#include "material/MaterialFiles.h"
#include "material/MaterialSet.h"
#include "scene/Editor.h"
#include "scene/History.h"
#include "scene/MaterialWindow.h"
#include "scene/Scene.h"
#include "scene/SceneObject.h"
#include "scene/SubMeshSceneObject.h"

#include <set>
#include <string>
#include <vector>

namespace qorv {
namespace {

Scene* materialMenuScene() { return Editor::Main ? Editor::Main->getScene() : nullptr; }

// Null without an editor or an open material window. The palette belongs to the window, so it is
// looked up for each command and not kept.
MaterialPalette* materialMenuPalette()
{
    MaterialWindow* window = Editor::Main ? Editor::Main->getWindow<MaterialWindow>("material") : nullptr;
    return window ? &window->getMaterialPalette() : nullptr;
}

// The result is a plain pointer that keeps nothing alive; a caller that may remove the material
// must hold its own reference.
Material* materialMenuSelected()
{
    MaterialPalette* palette = materialMenuPalette();
    return palette ? palette->getSelected() : nullptr;
}

// The palette shows the material's tile at once and selects it.
void materialMenuSelect(Material* material)
{
    MaterialWindow* window = Editor::Main ? Editor::Main->getWindow<MaterialWindow>("material") : nullptr;
    if (!window)
        return;
    // Null comes through here too, when the selected material was removed; the check that follows
    // then clears whatever is still selected.
    window->showMaterial(material);
    // A material the lists cannot show yet is still the selection.
    if (window->getMaterialPalette().getSelected() != material)
        window->getMaterialPalette().select(material);
}

// Walks the whole subtree, including the children of a sub-mesh. The set takes each sub-mesh once,
// even when both it and one of its ancestors are selected.
void materialMenuCollectSubMeshes(SceneObject* object, std::set<SubMeshSceneObject*>& out)
{
    if (!object)
        return;
    // The type test is what makes the unchecked static_cast valid.
    if (object->getType() == SubMeshSceneObject::kType)
        out.insert(static_cast<SubMeshSceneObject*>(object));
    for (const SmartReference<SceneObject>& child : object->children)
        materialMenuCollectSubMeshes(child.get(), out);
}

}  // namespace

std::string MainMenuMaterial::importedNameFor(const MaterialSet& materials, const std::string& path)
{
    return MaterialPalette::importedNameFor(materials, path);
}

void MainMenuMaterial::onNewMaterial(Control*, void*)
{
    Scene* scene = materialMenuScene();
    if (!scene)
        return;
    // The name is worked out before the material exists, as it has to be free in the set at that
    // moment.
    const std::string name = MaterialWindow::makeNewMaterialName(scene->materials);
    History::setUndoHint("Create Material");
    SmartReference<Material> material = scene->materials.create(name.c_str(), nullptr, true);
    if (!material) {
        Log::error("the material \"%s\" could not be made from the template", name.c_str());
        return;
    }
    // New materials join the group the palette works in.
    if (MaterialPalette* palette = materialMenuPalette())
        if (MaterialGroup* group = palette->getApplicableGroup()) {
            // Opened so that the new tile is not hidden in a folded group when it is selected.
            group->collapsed = false;
            material->setGroup(group);
        }
    // Comes after the grouping, so the palette shows the tile where the material ends up.
    materialMenuSelect(material.get());
}

void MainMenuMaterial::onImportMaterial(Control*, void*)
{
    Scene* scene = materialMenuScene();
    if (!scene)
        return;
    std::vector<std::string> chosen;
    // A cancelled panel leaves before the undo hint is set.
    if (!FileSystem::fileOpen(chosen, FileType::TYPE_LQMAT, true))
        return;
    History::setUndoHint("Import Material");
    Material* last = nullptr;
    for (const std::string& path : chosen) {
        // Named inside the loop, against a set that already has the files imported before it:
        // "a/Oak.lqmat" and "b/Oak.lqmat" become "Oak" and "Oak2".
        const std::string name = importedNameFor(scene->materials, path);
        SmartReference<Material> material = scene->materials.createFromLQMat(name.c_str(), path.c_str(), true);
        if (!material) {
            Log::error("cannot import material file '%s'", path.c_str());
            continue;
        }
        // A file that fails leaves this alone, so the selection goes to the last one that was
        // read, or stays as it was when none was. The plain pointer outlasts the local reference
        // and relies on the set to keep the material.
        last = material.get();
    }
    if (last)
        materialMenuSelect(last);
}

void MainMenuMaterial::onExportMaterial(Control*, void*)
{
    Material* material = materialMenuSelected();
    if (!material) {
        Log::warning("Export Material: no material is selected");
        return;
    }
    const std::string suggested = MaterialFiles::safeFileName(material->name) + ".lqmat";
    std::string path;
    // Cancelling and an empty path both end the command without a message.
    if (!FileSystem::fileSave(path, FileType::TYPE_LQMAT, suggested.c_str()) || path.empty())
        return;
    MaterialFiles::exportMaterial(material, path.c_str());  // logs a failed write
}

void MainMenuMaterial::onDuplicateMaterial(Control*, void*)
{
    Scene* scene = materialMenuScene();
    Material* material = materialMenuSelected();
    if (!scene || !material)
        return;
    SmartReference<Material> copy = MaterialPalette::duplicateMaterial(scene->materials, material, nullptr);
    if (copy)
        materialMenuSelect(copy.get());
}

void MainMenuMaterial::onDeleteUnused(Control*, void*)
{
    Scene* scene = materialMenuScene();
    if (!scene)
        return;
    // The palette must not keep a removed material selected.
    const SmartReference<Material> selected(materialMenuSelected());
    // The reference taken above keeps the selected material alive through the removal, so the
    // lookup below gets a valid object. A material that is still in the set stays selected.
    MaterialWindow::deleteUnusedMaterials(*scene);
    if (selected && !scene->materials.isCached(selected.get()))
        materialMenuSelect(nullptr);
}

void MainMenuMaterial::onApplyMaterial(Control*, void*) { applyToSelection(materialMenuSelected()); }

size_t MainMenuMaterial::applyToSelection(Material* material)
{
    if (!material || !Editor::Main)
        return 0;
    // All targets are gathered before the first one changes. A selected parent with three
    // sub-meshes, one of them selected as well, gives 3 and not 4.
    std::set<SubMeshSceneObject*> subMeshes;
    for (SceneObject* object : Editor::Main->getSelectedObjects())
        materialMenuCollectSubMeshes(object, subMeshes);
    // Returning before the hint means no undo step is named when there is nothing to change.
    if (subMeshes.empty())
        return 0;
    History::setUndoHint("Apply Material");
    // Holds the material for the whole loop, whatever references the sub-meshes let go of as they
    // switch.
    const SmartReference<Material> held(material);
    for (SubMeshSceneObject* subMesh : subMeshes)
        subMesh->setMaterial(held, false);
    return subMeshes.size();
}

void MainMenuMaterial::onSaveTemplate(Control*, void*)
{
    // Checked before the question is asked, so the user never confirms a save that has no source.
    Material* material = materialMenuSelected();
    if (!material) {
        WindowSystem::dialogBox(WindowSystem::DIALOG_OK,
                                "No material is selected. Select a material to be saved as the template.",
                                "Template Material");
        return;
    }
    if (WindowSystem::dialogBox(WindowSystem::DIALOG_OK_CANCEL,
                                "Do you wish to save a copy of the currently selected material as the template for "
                                "new materials?",
                                "Template Material") != WindowSystem::DIALOG_RESULT_AFFIRMATIVE)
        return;
    const std::string path = MaterialSet::getTemplateMaterialPath();
    // An empty path counts as a failed write, and the template in memory is then left as it was.
    if (path.empty() || !MaterialFiles::exportMaterial(material, path.c_str())) {
        Log::error("the template material could not be written to '%s'", path.c_str());
        return;
    }
    // The file alone does not change the template in use; loading it makes the next new material
    // start from it.
    MaterialSet::loadTemplateMaterial();
}

void MainMenuMaterial::onClearTemplate(Control*, void*)
{
    if (WindowSystem::dialogBox(WindowSystem::DIALOG_OK_CANCEL,
                                "Do you wish to clear and reset the template material? This operation cannot be "
                                "undone.",
                                "Clear Template Material") != WindowSystem::DIALOG_RESULT_AFFIRMATIVE)
        return;
    const std::string path = MaterialSet::getTemplateMaterialPath();
    // The tests run in this order so that a missing file is no error; only a deletion that was
    // tried and failed is logged. The template is loaded again in each case.
    if (!path.empty() && FileSystem::fileExists(path.c_str()) && !FileSystem::deleteFile(path.c_str()))
        Log::error("the template material file '%s' could not be deleted", path.c_str());
    MaterialSet::loadTemplateMaterial();  // the built-in default when the file is gone
}

}  // namespace qorv
