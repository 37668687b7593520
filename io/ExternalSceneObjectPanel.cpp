// The external-model object's settings panel: the file, its reload switches and import
// options, bound to every selected object; the browse panel.

#include "io/ExternalSceneObject.h"

#include "anim/Timeline.h"
#include "app/WindowSystem.h"
#include "core/FileSystem.h"
#include "core/FileType.h"
#include "gui/AutoWindow.h"
#include "gui/Buttons.h"
#include "gui/GUIDraw.h"
#include "gui/Text.h"
#include "gui/TextBox.h"
#include "scene/Scene.h"
#include "scene/SceneObjectAnimator.h"

namespace qorv {

namespace {

// Builds the settings controls for external model objects and turns their edits into reloads. The
// panel filters the selection down to model objects, binds the text and check boxes to that list,
// and gives the reloading callbacks a counted copy of it, so a change of path or import option
// reloads each of them through onReload. Animation controls appear for a single model and reach it
// through a set of hooks. The open states here are shared by every panel in the process, so they
// outlast a panel rebuild.
bool sExternalFileOpen = true;
bool sExternalAnimationOpen = true;
bool sExternalAnimationEditorOpen = true;

// The wait cursor (kind 9) while chosen files are imported.
struct ExternalImportWaitCursor {
    ExternalImportWaitCursor() : pushed(WindowSystem::pushMouseCursor(WindowSystem::MouseCursor(9))) {}
    ~ExternalImportWaitCursor()
    {
        // Pops only what was pushed, so a failed push can't remove a cursor that belongs to
        // someone else.
        if (pushed)
            WindowSystem::popMouseCursor();
    }
    bool pushed;
};

using ExternalSelection = std::vector<SmartReference<ExternalSceneObject>>;

// Reloads one object after another; onReload is a static callback, so the object travels as its
// user argument and the control is null.
void reloadEachExternal(const ExternalSelection& objects)
{
    for (const SmartReference<ExternalSceneObject>& object : objects)
        ExternalSceneObject::onReload(nullptr, object.get());
}

// A check box bound to one flag of every selected object.
CheckBox* placeExternalFlag(AutoWindow* drawer, const std::vector<SceneObject*>& objects, const char* label,
                            bool ExternalSceneObject::*field, const char* tooltip)
{
    // The member pointer is captured by value, so the bindings stay valid after this function
    // returns. The objects must all be ExternalSceneObject, which the caller's type filter
    // ensures. The box is returned so that a caller can add a callback.
    auto* box = drawer->emplaceElement<CheckBox>(label);
    box->trackMulti<ExternalSceneObject, bool>(
        objects, [field](ExternalSceneObject* o) { return o->*field; },
        [field](ExternalSceneObject* o, bool v) { o->*field = v; });
    box->setTooltip(tooltip, false);
    return box;
}

// What the model's animation panel asks of its object: every part posed again at the
// timeline's time (after taking its existing keys from the scene when the entry changed),
// and the timeline's rate. The set keeps these, so they hold the object by pointer; the
// panel's controls hold it by count.
AnimationSet::PanelHooks externalAnimationPanelHooks(ExternalSceneObject* kept)
{
    AnimationSet::PanelHooks hooks;
    hooks.owner = kept;
    hooks.controls = kept->animator ? &kept->animator->properties : nullptr;
    hooks.repose = [kept](bool keepKeys) {
        const Timeline* timeline = kept->scene ? kept->scene->timeline.get() : nullptr;
        // Without a scene or timeline the parts are posed at time 0.
        const float time = timeline ? timeline->currentTime() : 0.0f;
        std::vector<SceneObject*> pending{kept};
        while (!pending.empty()) {
            SceneObject* o = pending.back();
            pending.pop_back();
            // Children are queued before the skip below, so a part without an animator still has
            // its descendants posed.
            for (const SmartReference<SceneObject>& child : o->children)
                pending.push_back(child.get());
            if (!o->animator || (keepKeys && o == kept))
                continue;
            // Keys are taken before the time is set, because posing first would replace the scene
            // state they are read from.
            if (keepKeys && timeline)
                o->animator->properties.updateExistingKeyFramesFromCurrentSceneState(timeline->currentFrame);
            o->animator->setCurrentTime(time, true);
        }
    };
    // Looked up at each call, so a changed rate is seen; 0 means there is no timeline.
    hooks.fps = [kept] { return kept->scene && kept->scene->timeline ? kept->scene->timeline->fps : 0.0f; };
    hooks.importTakes = [kept] {
        std::vector<std::string> chosen;
        if (!FileSystem::fileOpen(chosen, FileType::TYPE_FBX, false) || chosen.empty())
            return;
        // Created after the dialog has closed, so the wait cursor covers only the import and is
        // removed on leaving the scope.
        ExternalImportWaitCursor cursor;
        kept->importAnimationTakes(chosen.front());
    };
    return hooks;
}

}  // namespace

void ExternalSceneObject::onBrowse(Control*, void* user)
{
    auto* self = static_cast<ExternalSceneObject*>(user);
    if (!self)
        return;
    std::vector<std::string> chosen;
    if (!FileSystem::fileOpen(chosen, FileType::MODEL_ALL, false) || chosen.empty())
        return;
    // Holds a count through the reload, so the object can't be destroyed while its own import
    // runs.
    SmartReference<ExternalSceneObject> keep(self);
    self->path = chosen.front();
    onReload(nullptr, self);
}

void ExternalSceneObject::placeGUI(AutoWindow* window)
{
    placeGUIMultiSelect(window, std::vector<SceneObject*>(1, this));
}

// The base class gets the whole selection, while the controls below work on its model objects
// only. With one model and one light selected, the model alone is bound and its animation drawer
// still appears.
void ExternalSceneObject::placeGUIMultiSelect(AutoWindow* window, const std::vector<SceneObject*>& selection)
{
    TransformSceneObject::placeGUIMultiSelect(window, selection);
    std::vector<SceneObject*> objects;
    // Skips null entries and other types, which is what makes the static_casts below valid.
    for (SceneObject* object : selection)
        if (object && object->getType() == kType)
            objects.push_back(object);
    // Keeps the list from being empty, so front() is valid further down.
    if (objects.empty())
        objects.push_back(this);
    // Held by count: the controls can outlive a deletion until the panel is rebuilt.
    ExternalSelection kept;
    for (SceneObject* object : objects)
        kept.emplace_back(static_cast<ExternalSceneObject*>(object));

    AutoWindow* drawer = placeGUIDrawer(window, "File Reference", &sExternalFileOpen, false, nullptr);
    if (!drawer)
        return;
    auto* path = drawer->emplaceElement<TextBox>();
    path->trackMulti<ExternalSceneObject, std::string>(
        objects, [](ExternalSceneObject* o) { return o->path; },
        [](ExternalSceneObject* o, std::string v) { o->path = std::move(v); });
    path->setTooltip("scene_external_path", false);
    // Each callback copies the list and so owns its own references, independent of this call's
    // locals.
    path->changeCallback = [kept] { reloadEachExternal(kept); };
    auto* browse = drawer->emplaceElement<Button>("...");
    browse->setTooltip("scene_external_browse", false);
    browse->callback = [kept] {
        std::vector<std::string> chosen;
        if (!FileSystem::fileOpen(chosen, FileType::MODEL_ALL, false) || chosen.empty())
            return;
        ExternalImportWaitCursor cursor;
        // All the objects take the same file, and one wait cursor spans all the imports.
        for (const SmartReference<ExternalSceneObject>& object : kept) {
            object->path = chosen.front();
            onReload(nullptr, object.get());
        }
    };
    drawer->addReturn();

    placeExternalFlag(drawer, objects, "Auto-Reload", &ExternalSceneObject::autoReload, "scene_external_autoreload");
    drawer->addStretchSpace();
    auto* reload = drawer->emplaceElement<Button>("Reload");
    reload->setTooltip("scene_external_reload", false);
    reload->callback = [kept] { reloadEachExternal(kept); };
    drawer->addReturn();
    placeExternalFlag(drawer, objects, "Replace Transforms on Reload", &ExternalSceneObject::replaceTransforms,
                      "scene_external_replacetransforms");
    drawer->addReturn();

    if (AutoWindow* options = placeGUIDrawer(drawer, "Import Options", &sExternalFileOpen, true, nullptr)) {
        // The two switches lay the boxes out in two rows: Meshes, a stretch, then Materials and a
        // return; Lights, then Cameras and a return.
        const struct {
            const char* label;
            bool ExternalSceneObject::*field;
            bool stretchAfter, returnAfter;
        } rows[] = {
            {"Import Meshes", &ExternalSceneObject::importMeshes, true, false},
            {"Import Materials", &ExternalSceneObject::importMaterials, false, true},
            {"Import Lights", &ExternalSceneObject::importLights, false, false},
            {"Import Cameras", &ExternalSceneObject::importCameras, false, true},
        };
        for (const auto& row : rows) {
            CheckBox* box = placeExternalFlag(options, objects, row.label, row.field, "scene_external_meshlightcam");
            // An import option changes what is read from the file, so toggling it re-imports at
            // once. The two reload switches above have no such callback and just store their
            // value.
            box->callback = [kept] { reloadEachExternal(kept); };
            if (row.stretchAfter)
                options->addStretchSpace();
            if (row.returnAfter)
                options->addReturn();
        }
    }

    // The hooks serve one owner, so the drawer is left out when several models are selected.
    if (objects.size() == 1)
        if (AutoWindow* animation = placeGUIDrawer(window, "Model Animation", &sExternalAnimationOpen, false, nullptr)) {
            const auto* external = static_cast<const ExternalSceneObject*>(objects.front());
            const uint32_t clips = external->importedAnimationSet().getNumAnimations();
            // Three clips give "Imported animations: 3"; zero gives "No imported animation".
            const std::string summary =
                clips ? "Imported animations: " + std::to_string(clips) : std::string("No imported animation");
            animation->emplaceElement<Text>(summary.c_str());
            animation->addReturn();
            // The object was reached through a non-const pointer, so dropping const here is well
            // defined.
            auto* owner = const_cast<ExternalSceneObject*>(external);
            owner->animations.placeGUIHeader(animation, externalAnimationPanelHooks(owner));
            // The remembered open state is passed only when the object has animation data, so a
            // model without any leaves it unchanged.
            AutoWindow* table = placeGUIDrawer(animation, "Animation Set Editor",
                                               external->hasAnimationData() ? &sExternalAnimationEditorOpen : nullptr,
                                               true, nullptr);
            owner->animations.placeGUIPanel(table);
        }
    window->autoSize();
}

}  // namespace qorv
