// Collapsing bake projects: the low meshes keep the baked maps in their materials and
// move into a plain group; the project leaves the scene with its high meshes.

#include "bake/BakerSceneObjects.h"

#include "app/WindowSystem.h"
#include "gui/Menu.h"
#include "scene/Editor.h"
#include "scene/History.h"
#include "scene/MeshSceneObject.h"
#include "scene/Scene.h"
#include "scene/SceneOutline.h"
#include "scene/SceneWindow.h"
#include "scene/SubMeshSceneObject.h"
#include "scene/TransformSceneObject.h"

#include <algorithm>
#include <cstdio>

namespace qorv {

// Set from outside and empty until then; pushToLayerProject tests it before calling, so a linked
// project collapses without it too.
Function<void(BakerSceneObject&)> BakerSceneObject::pushToLayerProjectHook;

namespace {

// The projects the selection names (a project once) and how many matches came through
// a linked texture project (a project met twice counts twice).
std::vector<BakerSceneObject*> bakerCollapseChosen(const Scene& scene, size_t& linked) {
    linked = 0;
    std::vector<SceneObject*> all;
    scene.findObjectsByType(all, BakerSceneObject::kType);
    std::vector<BakerSceneObject*> chosen;
    // Keeps each project once, in the order in which the selection first leads to it. The list is
    // later walked to delete the projects, so a double entry would collapse one twice.
    auto choose = [&chosen](BakerSceneObject* project) {
        if (std::find(chosen.begin(), chosen.end(), project) == chosen.end())
            chosen.push_back(project);
    };
    if (all.empty())
        return chosen;
    for (const SmartReference<SceneObject>& selected : scene.selection) {
        if (!selected)
            continue;
        if (selected->getType() == BakerSceneObject::kType) {
            choose(static_cast<BakerSceneObject*>(selected.get()));
        } else if (selected->getType() == SceneOutline::kPaintProject) {
            for (SceneObject* object : all) {
                auto* project = static_cast<BakerSceneObject*>(object);
                // An id of 0 means no link and is ruled out first, so unlinked projects cannot
                // match a selected object whose id is 0.
                if (project->linkedProjectId != 0 && project->linkedProjectId == selected->id) {
                    choose(project);
                    ++linked;
                }
            }
        }
    }
    return chosen;
}

// Takes one project apart. The maps are applied and pushed while the project is still whole, the
// low meshes are moved out next, and the project is deleted last, because what is still under it
// then goes with it.
void bakerCollapseOne(BakerSceneObject& project, SceneOutline* outline) {
    Scene& scene = *project.scene;
    BakerSceneObject::onApplyPreviewMaterial(nullptr, &project);
    project.pushToLayerProject();

    SmartReference<GroupSceneObject> meshes(new GroupSceneObject(&scene));
    meshes->name = "Meshes";
    // The new group takes the project's place under its parent, or goes under the scene root if
    // there is none.
    SceneObject* parent = project.parent ? project.parent : scene.root.get();
    parent->addChild(meshes.get(), true);

    // When the low meshes show their source materials, the result materials are put on first, so
    // the meshes leave with the baked ones.
    if (project.geometryMode == 1 && project.materialSwap.getAssignment() == BakerMaterialSwap::Source)
        project.onApplyLowToLowMats(BakerMaterialSwap::Result);
    for (const BakerGroup& group : project.findPairings(true, false))
        for (SubMeshSceneObject* destination : group.destinations)
            if (MeshSceneObject* mesh = destination->getParentMesh())
                if (mesh->parent != meshes.get())
                    meshes->addChild(mesh, true);

    // This reference keeps the project alive while the selection and the scene let go of theirs;
    // deleteSceneObject still needs the pointer.
    const SmartReference<SceneObject> keep(&project);
    if (outline) {
        outline->deselect(&project);
    } else {
        // Without an outline the project is taken out of the selection directly, so that the
        // selection does not go on holding a deleted object.
        auto& selection = scene.selection;
        selection.erase(std::remove_if(selection.begin(), selection.end(),
                                       [&](const SmartReference<SceneObject>& s) { return s.get() == &project; }),
                        selection.end());
    }
    SceneOutline::deleteSceneObject(&project);
}

}  // namespace

std::string BakerSceneObject::collapseFoundText(size_t found, size_t linked) {
    // Signed, because linked counts matches and can reach or pass the number of projects found.
    // One project both selected and matched through its link gives 1 - 1 = 0 and is reported as
    // linked only. With 2 found and 1 linked the text is "Found 1 linked, and 1 selected bake
    // project to collapse".
    const long selected = (long)found - (long)linked;
    char text[128];
    if (linked > 0 && selected > 0)
        std::snprintf(text, sizeof(text), "Found %i linked, and %i selected bake project%s to collapse", (int)linked,
                      (int)selected, selected >= 2 ? "s" : "");
    else if (linked > 0)
        std::snprintf(text, sizeof(text), "Found %i linked bake project%s to collapse", (int)linked,
                      linked != 1 ? "s" : "");
    else
        std::snprintf(text, sizeof(text), "Found %i selected bake project%s to collapse", (int)selected,
                      selected >= 2 ? "s" : "");
    return text;
}

// Singular and plural follow the total found, not the two partial counts in the first sentence.
std::string BakerSceneObject::collapseQuestion(size_t found, size_t linked) {
    const bool several = found >= 2;
    char text[512];
    std::snprintf(text, sizeof(text),
                  "%s. %s project%s and %s high-poly meshes will be deleted from the scene.\n\nContinue?",
                  collapseFoundText(found, linked).c_str(), several ? "These" : "This", several ? "s" : "",
                  several ? "their" : "its");
    return text;
}

// Runs the same search as the collapse itself, so the menu item is enabled exactly when there is
// something to collapse.
bool BakerSceneObject::canCollapseSelected() {
    const Scene* scene = Editor::Main ? Editor::Main->getScene() : nullptr;
    if (!scene)
        return false;
    size_t linked = 0;
    return !bakerCollapseChosen(*scene, linked).empty();
}

void BakerSceneObject::onCollapseSelected() {
    Scene* scene = Editor::Main ? Editor::Main->getScene() : nullptr;
    if (!scene)
        return;
    SceneOutline* outline = nullptr;
    if (SceneWindow* window = Editor::Main->getWindow<SceneWindow>("scene"))
        outline = window->getOutline();
    // A cancelled question or an empty choice returns false and leaves no history step behind.
    if (collapseSelected(*scene, outline))
        Editor::Main->setHistoryPushPending(true);
}

// Nothing in the scene changes before the question is answered with OK. The outline may be null;
// the selection is then edited directly.
bool BakerSceneObject::collapseSelected(Scene& scene, SceneOutline* outline) {
    size_t linked = 0;
    const std::vector<BakerSceneObject*> chosen = bakerCollapseChosen(scene, linked);
    if (chosen.empty())
        return false;
    const std::string question = collapseQuestion(chosen.size(), linked);
    if (WindowSystem::dialogBox(WindowSystem::DIALOG_OK_CANCEL, question.c_str(), "Bake Project Collapse") !=
        WindowSystem::DIALOG_RESULT_AFFIRMATIVE)
        return false;
    History::setUndoHint("Collapse Bake Project");
    // Held: each collapse drops its project from the scene, which may hold the last
    // reference.
    std::vector<SmartReference<SceneObject>> held;
    // All projects are held before the first collapse, so the raw pointers in chosen stay valid
    // for the whole loop.
    for (BakerSceneObject* project : chosen)
        held.emplace_back(project);
    for (BakerSceneObject* project : chosen)
        bakerCollapseOne(*project, outline);
    return true;
}

void BakerSceneObject::populateContextMenu(Menu& menu, int32_t kind) {
    if (kind != 1)
        return;
    menu.addSeparator();
    ControlCallback collapse;
    collapse = [] { onCollapseSelected(); };
    const unsigned item = menu.addItem("Collapse Bake Project", collapse);
    // The function is stored with the item and looks at the selection each time it is called, not
    // once when the menu is built.
    menu.setEnabledFunc((int)item, [](int) { return canCollapseSelected(); });
}

void BakerSceneObject::pushToLayerProject() {
    if (linkedProjectId != 0 && pushToLayerProjectHook)
        pushToLayerProjectHook(*this);
}

// Clears the link only if it points at the given object, and returns whether it did, so a caller
// can offer the same id to project after project.
bool BakerSceneObject::unlinkLayerProject(uint64_t objectId) {
    if (linkedProjectId != objectId)
        return false;
    linkedProjectId = 0;
    return true;
}

}  // namespace qorv
