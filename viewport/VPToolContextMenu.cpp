/*
 * Builds the context menu for a point in a viewport. A canvas gets a short framing menu; for other
 * viewports the object under the cursor, if there is one, first settles the selection, and the
 * menu then offers either commands on objects or the commands that add them. Entries run after the
 * builder has returned, so they hold a counted reference to the viewport and look up the editor,
 * scene and outline again when clicked. Enabled states, by contrast, are fixed from values copied
 * while building.
 */
#include "viewport/VPToolContextMenu.h"

#include "gui/ContextMenu.h"
#include "scene/Editor.h"
#include "scene/History.h"
#include "scene/Scene.h"
#include "scene/SceneObject.h"
#include "scene/SceneOutline.h"
#include "scene/SceneWindow.h"
#include "scene/SubMeshSceneObject.h"
#include "texproject/LayerProject.h"
#include "texproject/PainterSceneObject.h"
#include "viewport/Viewport.h"
#include "viewport/ViewportCanvas.h"
#include "viewport/ViewportScene.h"

#include <algorithm>
#include <string>
#include <vector>

namespace qorv {

namespace {

// Wraps any callable as a menu callback and returns the item's number, which the callers need to
// attach an enabled test.
template <typename F>
unsigned addContextMenuAction(Menu& menu, const std::string& caption, F action)
{
    ControlCallback callback;
    callback = std::move(action);
    return menu.addItem(caption, callback);
}

// Gives null when there is no editor or no scene window, so callers must check the result.
SceneOutline* contextMenuOutline()
{
    SceneWindow* window = Editor::Main ? Editor::Main->getWindow<SceneWindow>("scene") : nullptr;
    return window ? window->getOutline() : nullptr;
}

Scene* contextMenuScene() { return Editor::Main ? Editor::Main->getScene() : nullptr; }

// Texture projects have no pixel selection yet, so there is none to frame.
bool projectHasPixelSelection(const LayerProject&) { return false; }

// The scene object that stands for the selected texture project: the project object
// its owner's name names.
SceneObject* selectedProjectObject(Scene& scene)
{
    // Walks the tree depth first with its own stack and stops at the first painter object bearing
    // the project's name. Null means no project is selected, the scene has no root, or nothing
    // matches.
    const LayerProject* project = LayerProject::selected;
    if (!project || !scene.root)
        return nullptr;
    SceneObject* found = nullptr;
    std::vector<SceneObject*> pending{scene.root.get()};
    while (!pending.empty() && !found) {
        SceneObject* object = pending.back();
        pending.pop_back();
        if (object->getType() == PainterSceneObject::kType && object->name == project->name)
            found = object;
        // Pushed last to first so that the first child is popped first: with children A and B, A
        // and its whole subtree are searched before B.
        for (auto it = object->children.rbegin(); it != object->children.rend(); ++it)
            if (*it)
                pending.push_back(it->get());
    }
    return found;
}

// Counts over the whole tree, root included, so an object that is itself in the scene contributes
// 1 and a result of 2 means its name is ambiguous.
size_t countObjectsNamed(const Scene& scene, const std::string& name)
{
    size_t count = 0;
    std::vector<const SceneObject*> pending;
    if (scene.root)
        pending.push_back(scene.root.get());
    while (!pending.empty()) {
        const SceneObject* object = pending.back();
        pending.pop_back();
        if (object->name == name)
            ++count;
        for (const SmartReference<SceneObject>& child : object->children)
            if (child)
                pending.push_back(child.get());
    }
    return count;
}

ContextMenu* buildCanvasContextMenu(Viewport* viewport)
{
    ContextMenu* menu = new ContextMenu();
    // Copied into both callbacks, this reference keeps the viewport alive as long as the menu's
    // entries exist.
    SmartReference<Viewport> held(viewport);
    addContextMenuAction(*menu, "Frame All", [held] { held->frameAll(); });
    const unsigned frame = addContextMenuAction(*menu, "Frame Selection", [held] { held->frameSelected(); });
    const bool selection = LayerProject::selected && projectHasPixelSelection(*LayerProject::selected);
    menu->setEnabledFunc(int(frame), [selection](int) { return selection; });
    return menu;
}

void appendObjectCommands(ContextMenu& menu, Viewport* viewport, bool sceneViewport, Scene& scene,
                          SceneObject* subject, SceneObject* acting, const std::string& label)
{
    // Hide works on this copy, the objects selected when the menu was built, whereas Duplicate,
    // Group and Delete act on the selection as it is when clicked.
    const std::vector<SmartReference<SceneObject>> selected = scene.selection;
    // The acting object is remembered by id, name and flags instead of by pointer, so the
    // callbacks never touch an object that has gone in the meantime.
    const uint64_t actingId = acting ? acting->id : 0;
    const std::string actingName = acting ? acting->name : std::string();
    const uint32_t actingFlags = acting ? acting->flags : 0u;

    addContextMenuAction(menu, "Hide " + label, [selected, actingId, actingName] {
        for (const SmartReference<SceneObject>& object : selected)
            if (object)
                object->setHidden(true, true);
        Scene* current = contextMenuScene();
        // Looked up again so that the undo hint shows the current name after a rename; if the
        // object is no longer found, the name copied earlier is used.
        SceneObject* named = current && actingId ? current->findObjectByID(actingId) : nullptr;
        const std::string hint = "Hide " + (named ? named->name : actingName);
        History::setUndoHint(hint.c_str());
    });
    const unsigned duplicate = addContextMenuAction(menu, "Duplicate " + label, [] {
        if (Editor::Main)
            Editor::Main->duplicateSelection();
    });
    menu.setEnabledFunc(int(duplicate), [actingFlags](int) { return !(actingFlags & SceneObject::FlagNoCopy); });
    const unsigned group = addContextMenuAction(menu, "Group " + label, [] {
        // The command is a hook that may not be installed, in which case the entry does nothing.
        if (SceneCommands::addGroup)
            SceneCommands::addGroup();
    });
    menu.setEnabledFunc(int(group), [actingFlags](int) { return !(actingFlags & SceneObject::FlagNoReparent); });
    const unsigned remove = addContextMenuAction(menu, "Delete " + label, [] {
        if (SceneOutline* outline = contextMenuOutline())
            outline->deleteSelection();
    });
    menu.setEnabledFunc(int(remove), [actingFlags](int) { return !(actingFlags & SceneObject::FlagFixed); });

    if (sceneViewport) {
        SmartReference<Viewport> held(viewport);
        addContextMenuAction(menu, "Frame " + label, [held] { held->frameSelected(); });
        const unsigned material = addContextMenuAction(menu, "Select Material", [held] {
            if (auto* scenes = dynamic_cast<ViewportScene*>(held.get()))
                scenes->onSelectMaterial();
        });
        const bool subMesh = subject && subject->getType() == SubMeshSceneObject::kType;
        menu.setEnabledFunc(int(material), [subMesh](int) { return subMesh; });
    }
    // The object's own entries are added only with at most one object selected, since they concern
    // the subject alone.
    if (subject && selected.size() <= 1)
        subject->populateContextMenu(menu, sceneViewport ? 2 : 3);
}

}  // namespace

ContextMenu* buildViewportObjectContextMenu(Viewport* viewport, bool sceneViewport, SceneObject* hit)
{
    if (!viewport)
        return nullptr;
    Scene* scene = contextMenuScene();
    SceneOutline* outline = contextMenuOutline();
    ContextMenu* menu = new ContextMenu();
    // Without a scene there is no selection to settle, so the menu offers the add commands only.
    if (!scene) {
        SceneCommands::appendAddCommands(*menu);
        return menu;
    }
    const bool projectSelected = LayerProject::selected != nullptr;

    // Settle the selection on the object under the cursor.
    bool covered = false;
    if (hit) {
        // A hit whose direct parent is already selected leaves the selection alone, so clicking a
        // part of a selected object does not replace it. The parent test also keeps a parentless
        // hit from matching an empty entry in the selection.
        for (const SmartReference<SceneObject>& object : scene->selection)
            covered = covered || (hit->parent && object.get() == hit->parent);
        if (!covered && !projectSelected && outline)
            outline->select(hit, false, false);
    } else if (!projectSelected && outline) {
        outline->select(nullptr, false, false);
    }
    SceneObject* subject = nullptr;
    // With a texture project selected the scene selection is not changed, and the subject is the
    // project's object instead of the one under the cursor.
    if (hit && projectSelected)
        subject = selectedProjectObject(*scene);
    else if (hit && !covered)
        subject = hit;

    // The object the entries name: the subject, or the ancestor it stands for.
    SceneObject* labelled = subject;
    // Climbs past objects that defer to their parent, so a flagged part under a mesh named Cube is
    // labelled Cube. The subject itself stays the part, because its own entries and the material
    // test depend on it.
    while (labelled && (labelled->flags & SceneObject::FlagPickParent))
        labelled = labelled->parent;
    std::string label = "Objects";
    if (labelled) {
        label = labelled->name;
        // A name that occurs twice is told apart by its parent: Cube under Model becomes "Cube
        // (Model)", and the entry reads "Delete Cube (Model)".
        if (countObjectsNamed(*scene, labelled->name) >= 2 && labelled->parent)
            label += " (" + labelled->parent->name + ")";
    }

    if (scene->selection.size() >= 2 || labelled) {
        // Taking the front is valid here: without a labelled object this branch is reached only
        // with two or more selected, and the label is then "Objects".
        SceneObject* acting = labelled ? labelled : scene->selection.front().get();
        appendObjectCommands(*menu, viewport, sceneViewport, *scene, subject, acting, label);
    } else {
        SceneCommands::appendAddCommands(*menu);
    }
    return menu;
}

ContextMenu* buildViewportToolContextMenu(float x, float y, Viewport* viewport)
{
    if (!viewport)
        return nullptr;
    // Canvases are dealt with before the hit test, which only scene viewports provide. Any other
    // kind goes on with no hit, which clears the selection unless a project is selected.
    if (dynamic_cast<ViewportCanvas*>(viewport))
        return buildCanvasContextMenu(viewport);
    auto* sceneViewport = dynamic_cast<ViewportScene*>(viewport);
    vec4 position;
    SceneObject* hit = sceneViewport ? sceneViewport->findSceneObjectAt(x, y, false, position) : nullptr;
    return buildViewportObjectContextMenu(viewport, sceneViewport != nullptr, hit);
}

}  // namespace qorv
