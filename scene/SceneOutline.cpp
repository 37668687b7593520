/*
 * Drives the scene tree panel: scene objects become outline rows, and clicks, menus, drops and
 * renames on those rows become changes of the scene. The selection lives in the scene's list;
 * select() and deselect() edit it and then call selectionChanged(), which rebinds the property
 * panel and copies the ids to the editor. followScene() goes the other way when that id list was
 * written elsewhere. Filtering keeps a set of matching objects that object events mark stale and
 * catchUp() rebuilds at the next frame. Menu and drop actions run through the replaceable
 * SceneCommands functions, which reset() fills.
 */
#include "scene/SceneOutline.h"

#include "anim/AnimatedPropertyEditor.h"
#include "app/WindowSystem.h"
#include "app/WindowSystemPayload.h"
#include "core/Log.h"
#include "core/SerializerRead.h"
#include "core/StringFormat.h"
#include "gui/ContextMenu.h"
#include "gui/DragDrop.h"
#include "gui/LockableControl.h"
#include "gui/ScrollBox.h"
#include "gui/TextBox.h"
#include "material/DragPayloadMaterial.h"
#include "render/Light.h"
#include "render/VPGuides.h"
#include "scene/camera/CameraSceneObject.h"
#include "scene/Editor.h"
#include "scene/EditorViewports.h"
#include "scene/Event.h"
#include "scene/History.h"
#include "scene/PropertiesWindow.h"
#include "scene/RenderSceneObject.h"
#include "scene/Scene.h"
#include "scene/SceneWindow.h"
#include "scene/ToolBar.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

namespace qorv {

// ---- Commands of other parts of the program --------------------------------------

namespace {

// Null without an editor or when it has no "scene" window, so the result must be tested before
// use.
SceneOutline* editorOutline()
{
    SceneWindow* window = Editor::Main ? Editor::Main->getWindow<SceneWindow>("scene") : nullptr;
    return window ? window->getOutline() : nullptr;
}

// Until the commands subsystem provides the add commands: an object of the kind from
// the scene's factory, named with the first free number, added under the root and
// selected alone.
SceneObject* addStandIn(uint32_t type, const char* nameFormat, const char* undo)
{
    // Scene, root and the new object are all checked before the undo hint is set, so an early
    // return adds nothing and leaves no hint behind.
    Scene* scene = Editor::Main ? Editor::Main->getScene() : nullptr;
    if (!scene || !scene->root)
        return nullptr;
    SmartReference<SceneObject> object = scene->allocateObjectByType(type);
    if (!object)
        return nullptr;
    History::setUndoHint(undo);
    // The name is chosen before the object joins the scene, so the search for a free number cannot
    // meet the object itself.
    object->name = nameObject(*scene, nameFormat);
    scene->addObject(object);
    if (SceneOutline* outline = editorOutline())
        outline->select(object.get(), false, false);
    // The undo step is not written here, just marked as pending on the editor.
    if (Editor::Main)
        Editor::Main->setHistoryPushPending(true);
    return object.get();
}

void notAvailable(const char* what) { Log::info("%s: not available in this build", what); }

}  // namespace

namespace SceneCommands {

// Replaceable hooks through which menus and drops reach other parts of the program. A hook may be
// empty, so the callers below test it before running it.
Function<void()> importModel, addSky, addCamera, addFog, addBaker, addPaintProject, addBackdrop, addShadowCatcher,
    addTurntable, addGroup, duplicate;
Function<void(int32_t)> addLight;
Function<void()> exportSelection, saveSelectionToLibrary;
Function<void(SceneObject*)> exportSkyToLibrary;
Function<void(Material*)> applyMaterial;
Function<void(SceneObject*, Material*)> linkMaterialToProject;
Function<void(const std::string&, const std::string&)> applyLibraryMaterial;
Function<bool(int32_t, const std::string&)> loadLibraryAsset;
Function<SceneObject*(const std::string&)> addSkyFromFile;
Function<const Light*(const SceneObject*)> renderLight;
Function<void(const std::vector<SceneObject*>&)> updateMeshStats;

// Gives each hook its default and so drops whatever was installed before. Code that installs its
// own hooks has to do so after this has run.
void reset()
{
    importModel = [] { notAvailable("Import Model"); };
    addLight = [](int32_t) { addStandIn(SceneOutline::kLight, "Light %i", "Add Light"); };
    addSky = [] { addStandIn(SceneOutline::kSky, "Sky %i", "Add Sky"); };
    addCamera = [] { addStandIn(SceneOutline::kCamera, "Camera %i", "Add Camera"); };
    addFog = [] { addStandIn(SceneOutline::kFog, "Fog %i", "Add Fog"); };
    addBaker = [] { addStandIn(SceneOutline::kBaker, "Bake Project %i", "Add Bake Project"); };
    addPaintProject = [] { addStandIn(SceneOutline::kPaintProject, "Texture Project %i", "Add Texture Project"); };
    addBackdrop = [] { addStandIn(SceneOutline::kBackdrop, "Backdrop %i", "Add Backdrop"); };
    addShadowCatcher = [] { addStandIn(SceneOutline::kShadowCatcher, "Shadow Catcher %i", "Add Shadow Catcher"); };
    addTurntable = [] { addStandIn(SceneOutline::kTurntable, "Turntable %i", "Add Turntable"); };
    // Grouping and duplicating already exist on the editor, so these two hooks just forward to it
    // when there is one.
    addGroup = [] {
        if (Editor::Main)
            Editor::Main->groupSelection();
    };
    duplicate = [] {
        if (Editor::Main)
            Editor::Main->duplicateSelection();
    };
    exportSelection = [] { notAvailable("Export Object(s)"); };
    saveSelectionToLibrary = [] { notAvailable("Save Object(s) to Library"); };
    exportSkyToLibrary = [](SceneObject*) { notAvailable("Export to Library"); };
    applyMaterial = [](Material*) { notAvailable("material drop"); };
    linkMaterialToProject = [](SceneObject*, Material*) { notAvailable("material link"); };
    applyLibraryMaterial = [](const std::string&, const std::string&) { notAvailable("library material drop"); };
    loadLibraryAsset = [](int32_t, const std::string&) {
        notAvailable("library asset drop");
        return false;
    };
    // Returns the new sky and leaves the selection alone; dragDropped() selects it afterwards.
    // Null means that nothing was added.
    addSkyFromFile = [](const std::string&) -> SceneObject* {
        Scene* scene = Editor::Main ? Editor::Main->getScene() : nullptr;
        if (!scene || !scene->root)
            return nullptr;
        SmartReference<SceneObject> sky = scene->allocateObjectByType(SceneOutline::kSky);
        if (!sky)
            return nullptr;
        sky->name = nameObject(*scene, "Sky %i");
        scene->addObject(sky);
        // Showing a sky makes it the scene's active one.
        sky->setHidden(false, true);
        sky->hideChanged();
        return sky.get();
    };
    // These two have no default. While they are empty, light rows keep the plain icon colour and
    // refreshMeshStats() returns without doing anything.
    renderLight = nullptr;
    updateMeshStats = nullptr;
}

namespace {
// Runs reset() during static initialisation. It must stay below the hook definitions: variables of
// one source file are initialised in the order of their definition, so higher up it would assign
// to hooks that are not constructed yet.
const bool kFilled = (reset(), true);
}

}  // namespace SceneCommands

// Returns the first name, counting from 1, that no object in the scene has. With "Sky 1" and "Sky
// 3" taken, "Sky %i" gives "Sky 2", so gaps are filled again. The format must contain exactly one
// integer conversion, since one int is passed to it.
std::string nameObject(const Scene& scene, const char* format)
{
    char buffer[256];
    for (int i = 1;; ++i) {
        std::snprintf(buffer, sizeof buffer, format, i);
        if (!scene.findObjectByName(buffer))
            return buffer;
    }
}

// ---- Kind names --------------------------------------------------------------------

const std::vector<SceneOutline::TypeName>& SceneOutline::typeNames()
{
    // Words that the search box understands as kinds, singular and plural, in lower case because
    // setSearchStrings() lowers a term before looking it up. As a local static the table is built
    // at the first call and so does not depend on initialisation order.
    static const std::vector<TypeName> names{
        {"file references", kExternal}, {"file reference", kExternal},
        {"meshes", kMesh}, {"mesh", kMesh},
        {"grooms", kHair}, {"groom", kHair},
        {"groups", kGroup}, {"group", kGroup},
        {"cameras", kCamera}, {"camera", kCamera},
        {"lights", kLight}, {"light", kLight},
        {"skies", kSky}, {"sky", kSky},
        {"bake projects", kBaker}, {"bake project", kBaker},
        {"highs", kBakerSource}, {"high", kBakerSource},
        {"lows", kBakerDestination}, {"low", kBakerDestination},
        {"cages", kBakerCage}, {"cage", kBakerCage},
        {"texture projects", kPaintProject}, {"texture project", kPaintProject},
        {"backdrops", kBackdrop}, {"backdrop", kBackdrop},
        {"fogs", kFog}, {"fog", kFog},
        {"shadow catchers", kShadowCatcher}, {"shadow catcher", kShadowCatcher},
        {"turntables", kTurntable}, {"turntable", kTurntable},
    };
    return names;
}

// The whole word must match: "light" gives kLight, while "ligh" gives 0 and is then searched for
// as ordinary text. 0 is reserved for "not a kind", so no kind in the table may have that value.
uint32_t SceneOutline::typeOfName(const std::string& word)
{
    for (const TypeName& t : typeNames())
        if (word == t.name)
            return t.type;
    return 0;
}

namespace {

std::string outlineLower(const std::string& s) { return StringFormat::getLowerCase(s.c_str()); }

// Decides whether a material may be dropped on the object. Meshes, sub-meshes, file references and
// groups accept it directly, even an empty group; an object of another kind accepts it if
// something below it does.
bool acceptsMaterials(const SceneObject* object)
{
    if (!object)
        return false;
    const uint32_t t = object->getType();
    if (t == SceneOutline::kMesh || t == SceneOutline::kSubMesh || t == SceneOutline::kExternal ||
        t == SceneOutline::kGroup)
        return true;
    for (const SmartReference<SceneObject>& child : object->children)
        if (acceptsMaterials(child.get()))
            return true;
    return false;
}

// The order must be the same as that of kTypes in iconIndex(), as both share one index. The index
// is not checked, so it has to be within 0 to 17; a caller must filter out the -1 of iconIndex()
// first.
const char* iconFile(int index)
{
    static const char* const kFiles[18] = {
        "outlineiconmesh.tga", "outlineiconsubmesh.tga", "outlineicongroup.tga", "outlineicondocument.tga",
        "outlineiconsky.tga", "outlineiconlight.tga", "outlineiconcamera.tga", "outlineiconexternal.tga",
        "outlineiconfog.tga", "outlineiconbaker.tga", "outlineiconbakersrc.tga", "outlineiconbakerdst.tga",
        "outlineiconbakerdstcage.tga", "outlineiconbackdrop.tga", "outlineiconshadowcatcher.tga",
        "outlineiconturntable.tga", "outlineiconpaintproject.tga", "outlineiconhair.tga"};
    return kFiles[index];
}

// Index into the icon list; -1 for none (the render settings object).
int iconIndex(uint32_t type)
{
    // Entry i belongs to file i in iconFile(). A new kind needs an entry at the same place in both
    // arrays, and the sizes and loop bounds of 18 have to grow with them.
    static const uint32_t kTypes[18] = {
        SceneOutline::kMesh, SceneOutline::kSubMesh, SceneOutline::kGroup, SceneOutline::kDocument,
        SceneOutline::kSky, SceneOutline::kLight, SceneOutline::kCamera, SceneOutline::kExternal,
        SceneOutline::kFog, SceneOutline::kBaker, SceneOutline::kBakerSource, SceneOutline::kBakerDestination,
        SceneOutline::kBakerCage, SceneOutline::kBackdrop, SceneOutline::kShadowCatcher, SceneOutline::kTurntable,
        SceneOutline::kPaintProject, SceneOutline::kHair};
    if (type == SceneOutline::kRender)
        return -1;
    for (int i = 0; i < 18; ++i)
        if (kTypes[i] == type)
            return i;
    return 2;  // the group icon
}

// Reads the "count" of a "SceneObjects" clipboard payload: 0 without one.
uint32_t clipboardObjectCount()
{
    SmartReference<PastePayload> payload = WindowSystem::getPayloadFromClipboard("SceneObjects");
    if (!payload)
        return 0;
    Serializer serializer(&payload->stream, Serializer::HintSceneFile);
    // Starts at 1, and a stored 0 is raised to 1 below, so a payload that exists counts as at
    // least one object and 0 is left to mean that there is none.
    uint32_t count = 1;
    ReadBlock meta("Meta", serializer);
    meta.read("count", &count);
    return std::max(count, 1u);
}

// Whether "SceneObject-Props" on the clipboard is for objects of this kind.
bool clipboardPropsMatch(uint32_t type)
{
    SmartReference<PastePayload> payload = WindowSystem::getPayloadFromClipboard("SceneObject-Props");
    if (!payload)
        return false;
    Serializer serializer(&payload->stream, Serializer::HintCopyPaste);
    uint32_t stored = 0;
    ReadBlock meta("Meta", serializer);
    // A payload without a stored kind matches nothing, rather than being compared as kind 0.
    if (!meta.read("type", &stored))
        return false;
    return stored == type;
}

// Set by the row menu's "Delete": the next enable test of "Paste Object Settings" must
// not read the row's object, which that delete may just have freed.
bool gRecentlyDeleted = false;

// Moves permanent descendants that may change parent to newParent; false when the node
// itself was moved out (its parent's child list got shorter).
bool rescuePermanent(SceneObject* node, SceneObject* newParent)
{
    // Moves a fixed node together with its whole subtree, so there is no need to look below it.
    // Fixed nodes marked as not reparentable stay where they are, but their children are still
    // visited. With a null newParent nothing moves.
    if ((node->flags & SceneObject::FlagFixed) && newParent && !(node->flags & SceneObject::FlagNoReparent) &&
        node->parent != newParent) {
        newParent->addChild(node, true);
        return false;
    }
    // The index advances only when the child stayed. If child 0 moves out, the former child 1
    // takes its place at index 0, and advancing would skip it.
    for (size_t i = 0; i < node->children.size();) {
        // The reference keeps the child alive while it changes parent.
        SmartReference<SceneObject> child = node->children[i];
        if (rescuePermanent(child.get(), newParent))
            ++i;
    }
    return true;
}

}  // namespace

// ---- Construction and tree -------------------------------------------------------

SceneOutline::SceneOutline(PropertiesWindow* properties, LockableControl* lockWall)
    : mProperties(properties), mLockWall(lockWall)
{
    // Slot i holds the icon for index i of iconIndex(), which fillEntry() relies on.
    for (int i = 0; i < 18; ++i)
        mIcons[i] = GUIDraw::createIcon(iconFile(i));
}

SceneOutline::~SceneOutline() = default;

// Asked for anew at each use instead of being kept in a member, so the outline follows when the
// editor switches to another scene.
Scene* SceneOutline::scene() const { return Editor::Main ? Editor::Main->getScene() : nullptr; }

// Points at the scene's own selection and not at a copy: changes made through it change the scene
// at once. Null without a scene, which callers have to test.
std::vector<SmartReference<SceneObject>>* SceneOutline::list() const
{
    Scene* s = scene();
    return s ? &s->selection : nullptr;
}

bool SceneOutline::isSelected(const SceneObject* object) const
{
    const auto* l = list();
    if (!l || !object)
        return false;
    for (const auto& o : *l)
        if (o.get() == object)
            return true;
    return false;
}

// The editor's id list follows the scene's selection: the clipboard, scripts and the
// undo path read it.
void SceneOutline::syncEditorSelection() const
{
    Editor* editor = Editor::Main;
    const auto* l = list();
    if (!editor || !l)
        return;
    // The ids are written in the order of the scene's list, because followScene() compares the two
    // position by position.
    std::vector<uint64_t>& ids = editor->getSelection();
    ids.clear();
    for (const auto& o : *l)
        ids.push_back(o->id);
}

// False without a scene or root, which makes the tree empty.
bool SceneOutline::getRoot(Entry& root)
{
    Scene* s = scene();
    if (!s || !s->root)
        return false;
    fillEntry(root, s->root.get());
    // While the filter cache is being built the root is marked hidden whatever its name, so it
    // does not count as a match of the search.
    if (mBuildingCache)
        root.hiddenRow = true;
    return true;
}

// False past the last child and also for an empty slot. The same object pointer travels inside the
// entry, so rows need no lookup table.
bool SceneOutline::getChild(const Entry& parent, unsigned index, Entry& child)
{
    SceneObject* object = objectOf(parent);
    if (!object || index >= object->children.size() || !object->children[index])
        return false;
    fillEntry(child, object->children[index].get());
    return true;
}

bool SceneOutline::getParent(const Entry& entry, Entry& parent)
{
    SceneObject* object = objectOf(entry);
    if (!object || !object->parent)
        return false;
    fillEntry(parent, object->parent);
    return true;
}

// Tints a light's icon by its colour and, on a logarithmic scale, by its brightness, so that
// lights many powers of ten apart remain distinguishable. The fourth component of base is kept.
vec4 SceneOutline::lightTint(float brightness, const float color[3], vec4 base)
{
    // Maps brightness from 1e-6 to 1e10 onto 0 to 1: 16 powers of ten, hence the factor 0.0625.
    // Brightness 1 gives (0 + 6) * 0.0625 = 0.375. The lower bound of 1e-30 keeps log10 away from
    // zero and negative input.
    const float t = std::clamp((std::log10(std::max(brightness, 1e-30f)) + 6.0f) * 0.0625f, 0.0f, 1.0f);
    // The square root lifts dim lights and the offset keeps s at 0.35 or more. For brightness 1, s
    // is about 0.75 and a white light gets about 0.80 per channel; for brightness 0 it gets 0.35 *
    // 0.8 + 0.2 = 0.48. A colour channel of 0 still gives 0.2, so the icon does not turn black.
    const float s = std::sqrt(t) * 0.65f + 0.35f;
    base.x = color[0] * s * 0.8f + 0.2f;
    base.y = color[1] * s * 0.8f + 0.2f;
    base.z = color[2] * s * 0.8f + 0.2f;
    return base;
}

// The type filter and the search must both accept an object, but within the search one matching
// term is enough. With the filter on lights and the terms "key" and "rim", a light named "Rim 2"
// passes and a mesh of that name does not.
bool SceneOutline::rowMatches(SceneObject* object) const
{
    const uint32_t type = object->getType();
    // Sub-meshes and the render settings are never matches of their own, even if their name
    // contains the term.
    if (type == kSubMesh || type == kRender)
        return false;
    if (!mTypeFilter.empty() && std::find(mTypeFilter.begin(), mTypeFilter.end(), type) == mTypeFilter.end())
        return false;
    if (mTextTerms.empty() && mTypeTermNames.empty())
        return true;
    const std::string name = outlineLower(object->name);
    for (const std::string& term : mTextTerms)
        if (name.find(term) != std::string::npos)
            return true;
    // A kind word also searches the names: "light" finds all lights and, besides these, a mesh
    // called "Lightbox".
    for (const std::string& term : mTypeTermNames)
        if (name.find(term) != std::string::npos)
            return true;
    return std::find(mTypeTerms.begin(), mTypeTerms.end(), type) != mTypeTerms.end();
}

// Builds a row from an object's present state. The entry owns nothing: its text points into the
// object's name and userData is the bare object pointer, so it may be used only while the object
// lives and keeps its name.
void SceneOutline::fillEntry(Entry& entry, SceneObject* object)
{
    entry = Entry();
    if (!object)
        return;
    const uint32_t type = object->getType();
    entry.text = object->name.c_str();
    const int icon = iconIndex(type);
    // The render settings have index -1 and get no icon; the test keeps that value from being used
    // as an array index.
    entry.icon = icon >= 0 ? mIcons[icon].get() : nullptr;
    entry.userData = reinterpret_cast<uint64_t>(object);
    entry.childCount = (uint32_t)object->children.size();
    entry.selected = isSelected(object);
    entry.collapsed = (object->flags & SceneObject::FlagCollapsed) != 0;
    entry.locked = (object->flags & SceneObject::FlagLocked) != 0;
    entry.visible = (object->flags & SceneObject::FlagHidden) == 0;
    entry.hiddenRow = type == kRender;
    // Both the hook and the light it returns may be null. In either case the row keeps the default
    // icon colour.
    if (type == kLight && SceneCommands::renderLight)
        if (const Light* light = SceneCommands::renderLight(object)) {
            float color[3];
            light->getEffectiveColor(color);
            entry.iconColor = lightTint(light->brightness, color, entry.iconColor);
        }
    // Without a filter the row keeps the hiddenRow set above, where just the render settings are
    // hidden.
    if (!filtered)
        return;
    // Looks the object up in the finished cache. While the cache is being built or is out of date,
    // each row is matched directly, which gives a current answer at the price of a text search per
    // row.
    if (mCacheValid)
        entry.hiddenRow = mFilterCache.empty() || !mFilterCache.count(object);
    else
        entry.hiddenRow = !rowMatches(object);
}

// ---- Selection -------------------------------------------------------------------

void SceneOutline::select(SceneObject* object, bool add, bool toggle)
{
    // With add false the selection is replaced, and a null object then simply empties it. Toggle
    // has an effect only together with add, because otherwise the list has been emptied before the
    // object is looked up in it.
    auto* l = list();
    if (!l)
        return;
    // An open rename box is handed to onRename() first, while the selection it was opened for is
    // still in place.
    if (TextBox* rename = getRenameBox(); rename && !rename->getHidden())
        onRename(rename, this);
    if (!add) {
        // The old list is moved out and the scene's list emptied before the objects are told, so a
        // callback that looks at the selection no longer finds them there. The moved references
        // keep the objects alive through the loop.
        const std::vector<SmartReference<SceneObject>> old = std::move(*l);
        l->clear();
        for (const auto& o : old)
            o->selectionChanged(false);
    }
    if (object) {
        if (isSelected(object)) {
            if (toggle)
                deselect(object);
            // Adding an object that is already selected changes nothing, and deselect() has done
            // its own notification, so selectionChanged() is not run again.
            return;
        }
        // Expands all ancestors, as the row of the new selection would otherwise stay hidden
        // inside a collapsed parent.
        if (object->parent)
            flagTraverse(object->parent, 0, ~uint32_t(SceneObject::FlagCollapsed), true);
        object->selectionChanged(true);
        l->push_back(SmartReference<SceneObject>(object));
    }
    selectionChanged();
}

void SceneOutline::select(const Entry& entry, bool add, bool toggle)
{
    if (SceneObject* object = objectOf(entry))
        select(object, add, toggle);
}

// Runs selectionChanged() even when the object was not in the list, so the panel and the id list
// are brought up to date in any case.
void SceneOutline::deselect(SceneObject* object)
{
    if (auto* l = list())
        for (size_t i = 0; i < l->size(); ++i)
            if ((*l)[i].get() == object) {
                // The list may hold the last reference, so a second one is taken before the erase;
                // the object is told only after it has left the list.
                const SmartReference<SceneObject> keep = (*l)[i];
                l->erase(l->begin() + (ptrdiff_t)i);
                keep->selectionChanged(false);
                break;
            }
    selectionChanged();
}

void SceneOutline::deselect(const Entry& entry)
{
    if (SceneObject* object = objectOf(entry))
        deselect(object);
}

void SceneOutline::deselectAll() { select(nullptr, false, false); }

// Drops selected objects that are no longer part of the scene's tree, and refreshes the panel only
// if something was dropped.
void SceneOutline::deselectOrphans()
{
    Scene* s = scene();
    auto* l = list();
    if (!s || !l)
        return;
    // A camera a viewport looks through stays selectable even when it is not in the
    // tree (the axis and perspective views' private cameras).
    std::vector<const SceneObject*> viewportCameras;
    if (EditorViewports::hooks().appendCameras)
        EditorViewports::hooks().appendCameras(viewportCameras);
    auto isViewportCamera = [&](const SceneObject* o) {
        return std::find(viewportCameras.begin(), viewportCameras.end(), o) != viewportCameras.end();
    };
    const size_t before = l->size();
    for (size_t i = 0; i < l->size();) {
        SceneObject* o = (*l)[i].get();
        // Having a parent is not proof enough: an object below a removed group still has that
        // group as its parent. So the scene is searched as well. The root has no parent and is
        // kept by the first test.
        const bool keep = o == s->root.get() || (o->parent ? (s->findObject(o) || isViewportCamera(o)) : isViewportCamera(o));
        if (keep) {
            ++i;
            continue;
        }
        const SmartReference<SceneObject> gone = (*l)[i];
        l->erase(l->begin() + (ptrdiff_t)i);
        gone->selectionChanged(false);
    }
    if (l->size() != before)
        selectionChanged();
}

bool SceneOutline::getSelected(Entry& entry, unsigned index)
{
    auto* l = list();
    if (!l || index >= l->size())
        return false;
    fillEntry(entry, (*l)[index].get());
    return true;
}

unsigned SceneOutline::getSelectedCount()
{
    auto* l = list();
    return l ? (unsigned)l->size() : 0u;
}

// Returns references in selection order, so the result stays usable even if the selection changes
// while a caller works through it.
std::vector<SmartReference<SceneObject>> SceneOutline::getSelectedByType(uint32_t type) const
{
    std::vector<SmartReference<SceneObject>> out;
    if (const auto* l = list())
        for (const auto& o : *l)
            if (o->getType() == type)
                out.push_back(o);
    return out;
}

// Leaves out objects that have a selected ancestor. With a group and a mesh inside it selected,
// just the group is returned, so an operation on whole subtrees does not handle the mesh twice.
std::vector<SmartReference<SceneObject>> SceneOutline::getSelectedFiltered() const
{
    std::vector<SmartReference<SceneObject>> out;
    if (const auto* l = list())
        for (const auto& o : *l) {
            bool under = false;
            // Walks all the way up and not just to the parent, because the selected ancestor may
            // be several levels above.
            for (const SceneObject* p = o->parent; p && !under; p = p->parent)
                under = isSelected(p);
            if (!under)
                out.push_back(o);
        }
    return out;
}

// Brings everything that depends on the selection in line with it: the set of kinds, the property
// panel, the previews, the tools and the editor's id list. Code that edits the scene's list
// directly must call this afterwards.
void SceneOutline::selectionChanged()
{
    auto* l = list();
    mSelectedTypes.clear();
    if (l)
        for (const auto& o : *l)
            mSelectedTypes.insert(o->getType());
    // A mesh selected along with sub-meshes is treated as a mesh selection and still gets a
    // property panel. Another mixture of kinds clears the panel, as does an empty selection.
    const bool meshWithParts = mSelectedTypes.size() == 2 && mSelectedTypes.count(kMesh) && mSelectedTypes.count(kSubMesh);
    if (l && !l->empty() && (mSelectedTypes.size() == 1 || meshWithParts)) {
        refreshProperties();
    } else {
        mPropertyObjects.clear();
        // The argument tells the two empty panels apart: true when nothing is selected, false when
        // the selection mixes kinds.
        if (mProperties)
            mProperties->clearProperties(!l || l->empty());
        if (mLockWall)
            mLockWall->setLocked(false);
    }
    // Texture previews show a texture of what was selected: they end with the selection.
    for (const SmartReference<VPGuide>& guide : VPGuide::sceneGuides()) {
        if (auto* preview = dynamic_cast<VPGuideTexturePreview*>(guide.get()))
            preview->clearPreview(false);
        else if (auto* set = dynamic_cast<VPGuideTextureSetPreview*>(guide.get()))
            set->clearPreview(true);
    }
    // The tools on offer and the animatable properties both follow the selection.
    if (Editor* editor = Editor::Main) {
        static const std::vector<SmartReference<SceneObject>> kNone;
        if (ToolBar* bar = editor->getWindow<ToolBar>("toolbar"))
            bar->setTools(l ? *l : kNone);
        if (auto* props = editor->getWindow<AnimatedPropertyEditor>("animprops"))
            props->refreshExplorer();
    }
    // Records the list just handled so that followScene() can tell whether it has changed since.
    // It compares these bare pointers by address and does not follow them.
    mSeen.clear();
    if (l)
        for (const auto& o : *l)
            mSeen.push_back(o.get());
    // Without this copy, the next followScene() would find the ids different from the list and
    // rebuild the selection from the outdated ids.
    syncEditorSelection();
}

// Detects selection changes made outside select() and deselect(). With force, the dependants are
// refreshed even if the same objects are still selected.
void SceneOutline::followScene(bool force)
{
    // The editor's id list written on its own (scripts select by id): it wins, and the
    // scene's list is rebuilt from it.
    Editor* editor = Editor::Main;
    Scene* s = scene();
    if (editor && s) {
        // A copy is needed: select() below rewrites the editor's id list through
        // syncEditorSelection(), which would empty the very list being read.
        const std::vector<uint64_t> ids = editor->getSelection();
        bool match = ids.size() == s->selection.size();
        for (size_t i = 0; match && i < ids.size(); ++i)
            match = s->selection[i]->id == ids[i];
        if (!match) {
            // Cleared first and then added one by one in id order. Ids that the scene does not
            // know are passed over, and the editor's list loses them as well when it is written
            // back.
            select(nullptr, false, false);
            for (uint64_t id : ids)
                if (SceneObject* object = s->findObjectByID(id))
                    select(object, true, false);
            return;
        }
    }
    const auto* l = list();
    // A missing list counts as changed, so the panel is cleared when the scene has gone.
    bool same = !force && l && l->size() == mSeen.size();
    for (size_t i = 0; same && i < l->size(); ++i)
        same = (*l)[i].get() == mSeen[i];
    if (!same)
        selectionChanged();
}

// Binds the panel to the selection. It relies on mSelectedTypes being current, so
// selectionChanged() fills that set first. The first selected object supplies the name in the undo
// tag and the state of the lock.
void SceneOutline::refreshProperties()
{
    auto* l = list();
    if (!l || l->empty())
        return;
    SceneObject* primary = (*l)[0].get();
    if (mProperties)
        mProperties->setUndoTagFormat("Modify %s", primary->name.c_str());
    mPropertyObjects.clear();
    // With two kinds of which one is sub-mesh, the sub-meshes are left out, so the panel edits the
    // meshes alone.
    const bool skipParts = mSelectedTypes.size() == 2 && mSelectedTypes.count(kSubMesh);
    for (const auto& o : *l)
        if (!skipParts || o->getType() != kSubMesh)
            mPropertyObjects.push_back(o.get());
    if (mProperties)
        mProperties->setProperties(mPropertyObjects.empty() ? nullptr : mPropertyObjects[0], mPropertyObjects);
    if (mLockWall)
        mLockWall->setLocked((primary->flags & SceneObject::FlagLocked) != 0);
}

// ---- Editing ---------------------------------------------------------------------

void SceneOutline::deleteSelection()
{
    auto* l = list();
    if (!l)
        return;
    // The hint is set before anything is removed, because it needs the name of the selected
    // object.
    if (l->size() == 1)
        History::setUndoHint(("Delete " + (*l)[0]->name).c_str());
    else if (l->size() > 1)
        History::setUndoHint("Delete Objects");
    // The copy keeps every object alive until the whole selection is handled.
    const std::vector<SmartReference<SceneObject>> selected = *l;
    bool camera = false;
    for (const auto& o : selected) {
        // Noted for the whole loop, as the camera list needs a single refresh after the last
        // delete and not one per camera.
        camera = camera || o->getType() == kCamera;
        deleteSceneObject(o.get());
    }
    // The render settings offer the scene's cameras to render through.
    if (Scene* s = scene(); camera && s && s->render)
        s->render->refreshGUI();
    EventQueue::pushEvent(SmartReference<Event>(new EventSceneChange(false, false)), "DeletedSelection");
    select(nullptr, false, false);
}

// Removes an object from its parent along with what is below it. Fixed objects are left alone, and
// so is an object without a parent, such as the root.
void SceneOutline::deleteSceneObject(SceneObject* object)
{
    if (!object || (object->flags & SceneObject::FlagFixed))
        return;
    const SmartReference<SceneObject> keep(object);
    // Must come before the removal: fixed descendants move up to the object's parent and so
    // survive. Deleting a group with a fixed camera in it leaves the camera beside where the group
    // was.
    rescuePermanent(object, object->parent);
    if (object->parent)
        object->parent->removeChild(object);
}

// Sets and clears flags in one pass: setBits are added first, then everything outside keepMask is
// removed. Setting passes the bit and ~0u, clearing passes 0 and the inverted bit. The object
// itself is included; upward continues with its ancestors, otherwise all its descendants follow.
void SceneOutline::flagTraverse(SceneObject* object, uint32_t setBits, uint32_t keepMask, bool upward)
{
    if (!object)
        return;
    object->flags = (object->flags | setBits) & keepMask;
    if (upward) {
        for (SceneObject* p = object->parent; p; p = p->parent)
            p->flags = (p->flags | setBits) & keepMask;
        return;
    }
    for (const SmartReference<SceneObject>& child : object->children)
        flagTraverse(child.get(), setBits, keepMask, false);
}

// Locks the whole subtree. The panel is refreshed because the locked object may be the one it
// shows.
void SceneOutline::lockSceneObject(SceneObject* object)
{
    flagTraverse(object, SceneObject::FlagLocked, ~0u, false);
    refreshProperties();
}

void SceneOutline::unlockSceneObject(SceneObject* object)
{
    flagTraverse(object, 0, ~uint32_t(SceneObject::FlagLocked), false);
    refreshProperties();
}

void SceneOutline::setCollapsed(const Entry& entry, bool collapsed)
{
    SceneObject* object = objectOf(entry);
    if (!object)
        return;
    History::setUndoHint(collapsed ? "Collapse" : "Expand");
    // The flag is set only on objects with children, so a childless one does not stay marked and
    // later hide its first child.
    if (collapsed && !object->children.empty())
        object->flags |= SceneObject::FlagCollapsed;
    else
        object->flags &= ~uint32_t(SceneObject::FlagCollapsed);
    refreshRowCount();
}

void SceneOutline::setLocked(const Entry& entry, bool locked)
{
    SceneObject* object = objectOf(entry);
    if (!object)
        return;
    History::setUndoHint(((locked ? "Lock " : "Unlock ") + object->name).c_str());
    if (locked)
        lockSceneObject(object);
    else
        unlockSceneObject(object);
}

void SceneOutline::setVisible(const Entry& entry, bool visible)
{
    SceneObject* object = objectOf(entry);
    if (!object)
        return;
    History::setUndoHint(((visible ? "Show " : "Hide ") + object->name).c_str());
    object->setHidden(!visible, true);
    // The counter is raised by hand, since hiding an object does not pass through a call here that
    // reports a scene change.
    if (Scene* s = scene())
        ++s->changeCount;
}

// A null name keeps the old one, but the refreshes and the event still run.
void SceneOutline::setName(const Entry& entry, const char* name)
{
    SceneObject* object = objectOf(entry);
    if (!object)
        return;
    History::setUndoHint("Rename");
    if (name)
        object->name = name;
    if (Scene* s = scene(); object->getType() == kCamera && s && s->render)
        s->render->refreshCameraList();
    EventQueue::pushEvent(SmartReference<Event>(new EventObjectRename(object)),
                          "Object name changed in outline to ");
    // The new name may match the search where the old one did not, or the reverse, so the cached
    // matches are rebuilt at once.
    fillFilterCache();
}

// Moves one dragged row under another at the given position. False when either row has no object
// behind it. The undo hint is worded by the size of the whole selection, not by the single row.
bool SceneOutline::addChild(const Entry& parentRow, const Entry& childRow, unsigned index)
{
    const auto* l = list();
    if (l && l->size() == 1)
        History::setUndoHint(("Reparent " + (*l)[0]->name).c_str());
    else if (l && l->size() > 1)
        History::setUndoHint("Reparent Objects");
    SceneObject* parent = objectOf(parentRow);
    SceneObject* child = objectOf(childRow);
    if (!parent || !child)
        return false;
    if (child->getType() == kCamera)
        History::setSecondaryUndoHint("Transform updated due to reparenting");
    EventQueue::pushEvent(SmartReference<Event>(new EventUDIMChange()), "Possible UDIM changes due to reparenting");
    parent->addChildAtIndex(child, index, true);
    return true;
}

// ---- Filtering -------------------------------------------------------------------

namespace {
// Does nothing when the outline does not sit in a scroll box.
void scrollHomeIn(Control* parent)
{
    if (auto* box = dynamic_cast<ScrollBox*>(parent))
        box->scrollHome();
}
}  // namespace

// Toggles one kind: calling it twice with the same kind restores the previous filter. Several
// kinds may be on at once, and a row then needs to have any one of them.
void SceneOutline::setTypeFilter(uint32_t type)
{
    const auto it = std::find(mTypeFilter.begin(), mTypeFilter.end(), type);
    if (it != mTypeFilter.end())
        mTypeFilter.erase(it);
    else
        mTypeFilter.push_back(type);
    // Clearing the last kind does not end filtering while search terms remain, so all three lists
    // are checked.
    filtered = !mTypeFilter.empty() || !mTextTerms.empty() || !mTypeTerms.empty();
    fillFilterCache();
    refreshRowCount();
    // The filtered list can be much shorter than the old scroll position, so the view goes back to
    // the top.
    scrollHomeIn(Control::getParent());
}

// Replaces the previous terms entirely; an empty list ends the search but leaves the type filter
// in force.
void SceneOutline::setSearchStrings(const std::vector<std::string>& terms)
{
    mTypeTerms.clear();
    mTypeTermNames.clear();
    mTextTerms.clear();
    filtered = !terms.empty() || !mTypeFilter.empty();
    for (const std::string& term : terms) {
        const std::string word = outlineLower(term);
        // A term that names a kind is stored twice, as type and as word, so rowMatches() can find
        // both the objects of that kind and those with the word in their name.
        if (const uint32_t type = typeOfName(word)) {
            mTypeTerms.push_back(type);
            mTypeTermNames.push_back(word);
        } else {
            mTextTerms.push_back(word);
        }
    }
    fillFilterCache();
    refreshRowCount();
    scrollHomeIn(Control::getParent());
}

// Rebuilds the set of objects that pass the filter by walking the tree from the root. Without a
// filter it just clears the stale mark, because fillEntry() does not use the cache then.
void SceneOutline::fillFilterCache()
{
    mCacheStale = false;
    if (!filtered)
        return;
    mFilterCache.clear();
    // Must be off before the walk: fillEntry() would otherwise answer from the cache that has just
    // been emptied and hide all rows, and the new cache would stay empty.
    mCacheValid = false;
    mBuildingCache = true;
    Entry root;
    if (getRoot(root)) {
        std::vector<Entry> rows;
        filterTraverse(root, rows);
        for (const Entry& row : rows)
            if (SceneObject* object = objectOf(row))
                mFilterCache.insert(object);
    }
    mBuildingCache = false;
    mCacheValid = true;
}

// Appends to out without clearing it. The names follow the order of the cache and not that of the
// tree.
void SceneOutline::getFilteredNames(std::vector<std::string>& out)
{
    // A stale cache may hold pointers to objects that have been destroyed, so it is rebuilt before
    // any of them is read.
    if (mCacheStale)
        fillFilterCache();
    for (const SceneObject* object : mFilterCache)
        out.push_back(object->name);
}

// ---- Drag and drop ---------------------------------------------------------------

bool SceneOutline::canDrop(const DragPayload* payload, SceneObject* target) const
{
    if (!payload)
        return false;
    // A dragged material also goes onto a texture project, which drop() links instead of applying.
    // A material from the library does not have that extra case.
    if (dynamic_cast<const DragPayloadMaterial*>(payload))
        return acceptsMaterials(target) || (target && target->getType() == kPaintProject);
    if (const auto* library = dynamic_cast<const DragPayloadLibrary*>(payload)) {
        if (library->nodeKind == DragPayloadLibrary::kKindMaterial)
            return acceptsMaterials(target);
        // Skies and objects from the library are loaded into the scene and need no target, so they
        // are accepted over empty space too.
        return library->nodeKind == DragPayloadLibrary::kKindSky ||
               library->nodeKind == DragPayloadLibrary::kKindObject;
    }
    return false;
}

// Only a row's cell or icon counts as the object. Any other hit gives null, and a drop there is
// treated as one without a target.
SceneObject* SceneOutline::findAt(float x, float y)
{
    Entry entry;
    const Hit hit = find(x, y, entry, nullptr, nullptr, nullptr, nullptr);
    return hit == HitCell || hit == HitIcon ? objectOf(entry) : nullptr;
}

bool SceneOutline::dragHover(float x, float y, const SmartReference<DragPayload>& payload)
{
    const bool accepted = canDrop(payload.get(), findAt(x, y));
    if (accepted) {
        Entry entry;
        int row = -1;
        // findAt() returns just the object, so the position is looked up a second time for the row
        // number to highlight.
        find(x, y, entry, nullptr, nullptr, &row, nullptr);
        mDropHighlight = row;
    }
    return accepted;
}

void SceneOutline::dragExit(float, float, const SmartReference<DragPayload>&) { mDropHighlight = -1; }

bool SceneOutline::dragDropped(float x, float y, const SmartReference<DragPayload>& payload)
{
    mDropHighlight = -1;
    // Several assets dragged together are handled here without a target. Skies are added and other
    // kinds skipped; as each new sky is selected alone, the last one added remains selected.
    if (const auto* multi = dynamic_cast<const DragPayloadLibraryMulti*>(payload.get())) {
        for (const DragPayloadLibraryMulti::Asset& asset : multi->assets) {
            if (asset.nodeKind != DragPayloadLibrary::kKindSky || !SceneCommands::addSkyFromFile)
                continue;
            History::setUndoHint("Add Sky");
            if (SceneObject* sky = SceneCommands::addSkyFromFile(asset.path)) {
                select(sky, false, false);
                scrollToSelection();
            }
        }
        return true;
    }
    return drop(payload.get(), findAt(x, y));
}

// Carries out a drop and returns whether it was handled. canDrop() is asked again because the
// target under the cursor at the drop need not be the one last hovered over.
bool SceneOutline::drop(const DragPayload* payload, SceneObject* target)
{
    if (!canDrop(payload, target))
        return false;
    // The target may be deleted by what the drop runs.
    const SmartReference<SceneObject> keep(target);
    // applyMaterial and applyLibraryMaterial take no target object, so the target becomes the sole
    // selection before they run.
    if (target) {
        select(target, false, false);
        scrollToSelection();
    }
    if (const auto* material = dynamic_cast<const DragPayloadMaterial*>(payload)) {
        if (!material->material)
            return false;
        select(target, false, false);
        if (target && target->getType() == kPaintProject) {
            if (SceneCommands::linkMaterialToProject)
                SceneCommands::linkMaterialToProject(target, material->material.get());
        } else if (SceneCommands::applyMaterial) {
            SceneCommands::applyMaterial(material->material.get());
        }
        return true;
    }
    const auto* library = dynamic_cast<const DragPayloadLibrary*>(payload);
    if (!library)
        return false;
    if (library->nodeKind == DragPayloadLibrary::kKindMaterial && target) {
        select(target, false, false);
        // Takes the material's name from its path: the folders go first, then the last extension,
        // so "metal/steel.v2.mat" gives "steel.v2". In this order a dot in a folder name cannot
        // cut the result. Both kinds of slash are accepted.
        std::string name = library->path;
        const size_t slash = name.find_last_of("/\\");
        if (slash != std::string::npos)
            name = name.substr(slash + 1);
        const size_t dot = name.find_last_of('.');
        if (dot != std::string::npos)
            name = name.substr(0, dot);
        if (SceneCommands::applyLibraryMaterial)
            SceneCommands::applyLibraryMaterial(library->path, name);
        return true;
    }
    if (library->nodeKind == DragPayloadLibrary::kKindSky || library->nodeKind == DragPayloadLibrary::kKindObject)
        return SceneCommands::loadLibraryAsset && SceneCommands::loadLibraryAsset(library->nodeKind, library->path);
    return false;
}

// ---- Menus and events ------------------------------------------------------------

namespace {

// Wraps any callable as a menu callback and returns the item's index, which setEnabledFunc()
// needs.
template <typename F>
unsigned addAction(Menu& menu, const char* caption, F action)
{
    ControlCallback callback;
    callback = std::move(action);
    return menu.addItem(caption, callback);
}

// The clipboard is read once, when the menu is built; caption and enabled state both use that
// count. The target is remembered by id, with 0 for none, and if it has gone by the time of the
// click the paste runs without a target.
void addPasteItem(Menu& menu, SceneObject* target)
{
    const uint32_t count = clipboardObjectCount();
    const uint64_t targetId = target ? target->id : 0;
    const unsigned item = addAction(menu, count >= 2 ? "Paste Objects" : "Paste Object", [targetId] {
        Editor* editor = Editor::Main;
        if (!editor)
            return;
        SceneObject* object = targetId && editor->getScene() ? editor->getScene()->findObjectByID(targetId) : nullptr;
        editor->pasteSelection(object);
    });
    menu.setEnabledFunc((int)item, [count](int) { return count > 0; });
}

}  // namespace

ContextMenu* SceneOutline::buildRowMenu(SceneObject* object)
{
    ContextMenu* menu = new ContextMenu();
    if (!object)
        return menu;
    // Actions find the row's object again by id: a menu can outlive it.
    const uint64_t id = object->id;
    // Kind and flags are copied as they are when the menu is built, so the enable tests can run
    // without touching an object that may have been deleted.
    const uint32_t type = object->getType();
    const uint32_t flags = object->flags;
    const auto objectById = [id]() -> SceneObject* {
        Editor* editor = Editor::Main;
        return editor && editor->getScene() ? editor->getScene()->findObjectByID(id) : nullptr;
    };
    // Captured by the "Delete" action, so the outline lives at least as long as the menu item that
    // calls it.
    SmartReference<SceneOutline> self(this);

    unsigned item = addAction(*menu, "Delete", [self] {
        self->deleteSelection();
        gRecentlyDeleted = true;
    });
    // Tests just the clicked row, while the action deletes the whole selection;
    // deleteSceneObject() then skips the fixed objects in it.
    menu->setEnabledFunc((int)item, [flags](int) { return !(flags & SceneObject::FlagFixed); });
    item = addAction(*menu, "Duplicate", [] {
        if (SceneCommands::duplicate)
            SceneCommands::duplicate();
    });
    menu->setEnabledFunc((int)item, [flags](int) { return !(flags & SceneObject::FlagNoCopy); });
    addAction(*menu, "Group", [] {
        if (SceneCommands::addGroup)
            SceneCommands::addGroup();
    });
    addAction(*menu, "Copy", [] {
        if (Editor::Main)
            Editor::Main->copySelection();
    });
    addAction(*menu, "Copy Object Settings", [objectById] {
        if (Editor::Main)
            if (SceneObject* o = objectById())
                Editor::Main->copyProperties(o);
    });
    addPasteItem(*menu, object);
    item = addAction(*menu, "Paste Object Settings", [] {
        if (Editor::Main)
            Editor::Main->pasteObjectProperties();
    });
    // Tested at each call and not when the menu is built, since it depends on the clipboard.
    // Settings can be pasted only onto an object of the kind they were copied from.
    menu->setEnabledFunc((int)item, [objectById](int) {
        if (gRecentlyDeleted) {
            gRecentlyDeleted = false;
            return false;
        }
        const SceneObject* o = objectById();
        return o && clipboardPropsMatch(o->getType());
    });
    // A single sky has its own export. Several selected objects get the general items, even when
    // all of them are skies.
    if (getSelectedCount() <= 1 && type == kSky) {
        addAction(*menu, "Export to Library", [objectById] {
            if (SceneCommands::exportSkyToLibrary)
                if (SceneObject* o = objectById())
                    SceneCommands::exportSkyToLibrary(o);
        });
    } else {
        addAction(*menu, "Export Object(s)", [] {
            if (SceneCommands::exportSelection)
                SceneCommands::exportSelection();
        });
        addAction(*menu, "Save Object(s) to Library", [] {
            if (SceneCommands::saveSelectionToLibrary)
                SceneCommands::saveSelectionToLibrary();
        });
    }
    object->populateContextMenu();
    object->populateContextMenu(*menu, 1);
    return menu;
}

void SceneCommands::appendAddCommands(Menu& menu)
{
    // Captures the address of the hook and not its current content, so a hook installed after the
    // menu was built is still the one that runs.
    const auto run = [](Function<void()>* command) {
        return [command] {
            if (*command)
                (*command)();
        };
    };
    addAction(menu, "Import Model", run(&SceneCommands::importModel));
    menu.addSeparator();
    addAction(menu, "Add Camera", run(&SceneCommands::addCamera));
    addAction(menu, "Add Turntable", run(&SceneCommands::addTurntable));
    menu.addSeparator();
    Menu* lights = menu.addSubmenu("Add Light");
    const char* kLightNames[3] = {"Directional", "Spot", "Omni"};
    // The loop index is passed to addLight as the light's type, so the order of the names is part
    // of the meaning. It is captured by value, as the loop is over when the item is clicked.
    for (int32_t type = 0; type < 3; ++type)
        addAction(*lights, kLightNames[type], [type] {
            if (SceneCommands::addLight)
                SceneCommands::addLight(type);
        });
    addAction(menu, "Add Sky", run(&SceneCommands::addSky));
    addAction(menu, "Add Fog", run(&SceneCommands::addFog));
    menu.addSeparator();
    addAction(menu, "Add Backdrop", run(&SceneCommands::addBackdrop));
    addAction(menu, "Add Shadow Catcher", run(&SceneCommands::addShadowCatcher));
    menu.addSeparator();
    addAction(menu, "Add Bake Project", run(&SceneCommands::addBaker));
    addAction(menu, "Add Texture Project", run(&SceneCommands::addPaintProject));
}

ContextMenu* SceneOutline::buildEmptyMenu()
{
    ContextMenu* menu = new ContextMenu();
    addPasteItem(*menu, nullptr);
    SceneCommands::appendAddCommands(*menu);
    return menu;
}

// Chooses the menu by what lies under the cursor: header and empty space get the paste and add
// commands, a row gets the commands for its object.
ContextMenu* SceneOutline::createContextMenu(float x, float y, const Input&)
{
    Entry entry;
    const Hit hit = find(x, y, entry, nullptr, nullptr, nullptr, nullptr);
    SceneObject* object = hit != HitNothing && hit != HitHeader ? objectOf(entry) : nullptr;
    if (!object)
        return buildEmptyMenu();
    // A click on an unselected row selects it first, because "Delete", "Copy" and others act on
    // the selection. On a row that is already selected, the multiple selection is kept.
    if (!isSelected(object))
        selectAt(x, y, false);
    return buildRowMenu(object);
}

// Hands the selected meshes to the statistics hook; called when an EventVRAMCommit arrives.
void SceneOutline::refreshMeshStats()
{
    if (getSelectedCount() == 0 || !mSelectedTypes.count(kMesh) || !SceneCommands::updateMeshStats)
        return;
    // Bare pointers are enough here, as the scene's selection still holds a reference to each mesh
    // during the call.
    std::vector<SceneObject*> meshes;
    for (const auto& o : getSelectedByType(kMesh))
        meshes.push_back(o.get());
    SceneCommands::updateMeshStats(meshes);
}

void SceneOutline::handleEvent(const Event* event)
{
    if (dynamic_cast<const EventSceneChange*>(event)) {
        // A new or re-read scene: the panel must not stay bound to the objects it had.
        followScene(true);
        fillFilterCache();
        refreshRowCount();
    } else if (dynamic_cast<const EventVRAMCommit*>(event)) {
        refreshMeshStats();
    } else if (const auto* change = dynamic_cast<const SceneObjectEvent*>(event)) {
        // Every object made or destroyed posts one (an undo of a large scene posts
        // thousands): the rebuild runs once, at the next frame or query. Until then
        // rows are matched one by one.
        if (filtered) {
            mCacheValid = false;
            mCacheStale = true;
        }
        mRowsStale = true;
        // Only a created object asks for scrolling. The request is kept until catchUp() serves it,
        // even if events for destroyed objects follow.
        mScrollPending = mScrollPending || change->created;
    }
}

void SceneOutline::animateSelf()
{
    Outline::animateSelf();
    catchUp();
}

// Does the work that object events have put off. The order matters: the cache decides which rows
// are hidden, the row count depends on that, and scrolling needs the final rows.
void SceneOutline::catchUp()
{
    if (mCacheStale)
        fillFilterCache();
    if (mRowsStale) {
        mRowsStale = false;
        refreshRowCount();
    }
    if (mScrollPending) {
        mScrollPending = false;
        const auto* l = list();
        // With a filter on, the view scrolls only if the first selected object passes it, since a
        // filtered-out object has no row to scroll to.
        if (!filtered || (l && !l->empty() && passesFilter((*l)[0].get())))
            scrollToSelection();
    }
}

// Meaningful only while a filter is on, which catchUp() checks first: fillFilterCache() does not
// rebuild the set otherwise.
bool SceneOutline::passesFilter(const SceneObject* object)
{
    if (mCacheStale)
        fillFilterCache();
    return mFilterCache.count(object) != 0;
}

}  // namespace qorv
