#pragma once

// The scene's tree view and the one place that changes the scene's selection: every
// part of the program selects, deselects, locks, unlocks and deletes scene objects
// through the outline the scene window hands out. Rows are the objects below the
// scene's root; it also renames, hides, collapses, locks and reparents from rows,
// filters by kind and search terms, takes material and library drops, and builds the
// right-click menus.
//
// The selection itself lives in the scene (Scene::selection, counted references,
// first selected first); the outline keeps the editor's id list in step with it.
//
// Commands that belong to other parts of the program (adding objects, importing,
// exporting, applying materials, loading library assets) go through SceneCommands,
// which those parts fill in; until they do, the entries hold stand-ins.
//
// Main thread only.

#include "core/Function.h"
#include "core/SmartReference.h"
#include "gui/GUIDraw.h"
#include "gui/Outline.h"
#include "scene/SceneObject.h"

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

namespace qorv {

class DragPayload;
class Event;
class Light;
class LockableControl;
class Material;
class Menu;
class PropertiesWindow;
class Scene;
class SceneObject;

namespace SceneCommands {
// The add commands of the main menu and the scene window's buttons.
extern Function<void()> importModel;
extern Function<void(int32_t)> addLight;  // 0 directional, 1 spot, 2 omni
extern Function<void()> addSky, addCamera, addFog, addBaker, addPaintProject, addBackdrop, addShadowCatcher,
    addTurntable, addGroup, duplicate;
// Row menu actions.
extern Function<void()> exportSelection;        // the exporter window, selection only
extern Function<void()> saveSelectionToLibrary;  // a user asset of the selection
extern Function<void(SceneObject*)> exportSkyToLibrary;
// Drops: a material onto the selection, a material onto a texture project, a library
// material by asset path (imported when the scene lacks it), a library model or sky.
extern Function<void(Material*)> applyMaterial;
extern Function<void(SceneObject*, Material*)> linkMaterialToProject;
extern Function<void(const std::string&, const std::string&)> applyLibraryMaterial;  // path, name
extern Function<bool(int32_t, const std::string&)> loadLibraryAsset;                // kind, path
// A new sky object from a library sky file, added to the scene and made active; null
// when it cannot be made.
extern Function<SceneObject*(const std::string&)> addSkyFromFile;
// The render light of a light object, for the row tint; null for none.
extern Function<const Light*(const SceneObject*)> renderLight;
// The mesh statistics of the selected meshes (the first one reports for all).
extern Function<void(const std::vector<SceneObject*>&)> updateMeshStats;
// Puts every entry back to its stand-in.
void reset();
// The add commands as menu entries: "Import Model", the camera, light, environment,
// backdrop and project commands in their groups, with the "Add Light" submenu.
void appendAddCommands(Menu& menu);
}  // namespace SceneCommands

// The first of format(1), format(2), ... (one integer, at most 255 characters) that no
// object of the scene is named.
std::string nameObject(const Scene& scene, const char* format);

class SceneOutline : public Outline {
public:
    static constexpr uint32_t kMesh = fourCC("MSHO");
    static constexpr uint32_t kSubMesh = fourCC("SMHO");
    static constexpr uint32_t kGroup = fourCC("GRPO");
    static constexpr uint32_t kDocument = fourCC("DOCO");
    static constexpr uint32_t kSky = fourCC("SKYO");
    static constexpr uint32_t kLight = fourCC("LITO");
    static constexpr uint32_t kCamera = fourCC("CAMO");
    static constexpr uint32_t kExternal = fourCC("EXTO");
    static constexpr uint32_t kFog = fourCC("FOGO");
    static constexpr uint32_t kBaker = fourCC("BAKO");
    static constexpr uint32_t kBakerSource = fourCC("BKSO");
    static constexpr uint32_t kBakerDestination = fourCC("BKDO");
    static constexpr uint32_t kBakerCage = fourCC("BKCO");
    static constexpr uint32_t kBackdrop = fourCC("BDRO");
    static constexpr uint32_t kShadowCatcher = fourCC("SCAO");
    static constexpr uint32_t kTurntable = fourCC("TTBL");
    static constexpr uint32_t kPaintProject = fourCC("PNTO");
    static constexpr uint32_t kHair = fourCC("HARO");
    static constexpr uint32_t kRender = fourCC("RNDO");

    struct TypeName {
        const char* name;
        uint32_t type;
    };
    // The 32 search words that name a kind (plural and singular), lower case, in the
    // order the scene window offers them.
    static const std::vector<TypeName>& typeNames();
    // The kind a lower-case word names, 0 for none.
    static uint32_t typeOfName(const std::string& word);

    // Both links are non-owning and may be null (tests).
    SceneOutline(PropertiesWindow* properties, LockableControl* lockWall);
    ~SceneOutline() override;

    // ---- Tree ----
    bool getRoot(Entry& root) override;
    bool getChild(const Entry& parent, unsigned index, Entry& child) override;
    bool getParent(const Entry& entry, Entry& parent) override;
    bool addChild(const Entry& parent, const Entry& child, unsigned index) override;
    void fillEntry(Entry& entry, SceneObject* object);
    static SceneObject* objectOf(const Entry& entry) { return reinterpret_cast<SceneObject*>(entry.userData); }

    // ---- Selection ----
    // Without add the selection is replaced; add with toggle flips membership; add
    // without toggle on a selected object changes nothing (no reactions). Null clears.
    void select(SceneObject* object, bool add, bool toggle);
    void select(const Entry& entry, bool add, bool toggle) override;
    void deselect(SceneObject* object);
    void deselect(const Entry& entry) override;
    void deselectAll() override;
    // Drops selected objects that left the scene (viewport cameras and the root stay).
    void deselectOrphans();
    bool getSelected(Entry& entry, unsigned index) override;
    unsigned getSelectedCount() override;
    std::vector<SmartReference<SceneObject>> getSelectedByType(uint32_t type) const;
    // The selected objects none of whose ancestors is selected too.
    std::vector<SmartReference<SceneObject>> getSelectedFiltered() const;
    void selectionChanged();
    void refreshProperties();
    // Catches up with selection changes made past the outline: the editor's own paste,
    // group and undo paths write the scene's list directly (the reactions run when the
    // list differs from the one last reacted to, or always when forced: the objects
    // were re-created); scripts write the editor's id list alone (the scene's list is
    // rebuilt from the ids).
    void followScene(bool force);
    const std::unordered_set<uint32_t>& getSelectedTypes() const { return mSelectedTypes; }
    const std::vector<SceneObject*>& getPropertyObjects() const { return mPropertyObjects; }

    // ---- Editing ----
    // Deletes every selected object as one undo step.
    void deleteSelection();
    // Removes the object from its parent, hoisting movable permanent descendants to that
    // parent. A permanent object stays.
    static void deleteSceneObject(SceneObject* object);
    void lockSceneObject(SceneObject* object);
    void unlockSceneObject(SceneObject* object);
    // flags = (flags | setBits) & keepMask on the object, then up to the root or down
    // the subtree.
    static void flagTraverse(SceneObject* object, uint32_t setBits, uint32_t keepMask, bool upward);
    void setCollapsed(const Entry& entry, bool collapsed) override;
    void setLocked(const Entry& entry, bool locked) override;
    void setVisible(const Entry& entry, bool visible) override;
    void setName(const Entry& entry, const char* name) override;

    // ---- Filtering ----
    void setTypeFilter(uint32_t type);
    void setSearchStrings(const std::vector<std::string>& terms);
    void fillFilterCache();
    const std::vector<std::string>& getSearchStrings() const { return mTextTerms; }
    void getFilteredNames(std::vector<std::string>& out);
    bool isFilterCacheValid() const { return mCacheValid; }
    // Whether the object is in the filter cache (rebuilt first when objects came or went).
    bool passesFilter(const SceneObject* object);

    // ---- Drag and drop ----
    bool dragHover(float x, float y, const SmartReference<DragPayload>& payload) override;
    void dragExit(float x, float y, const SmartReference<DragPayload>& payload) override;
    bool dragDropped(float x, float y, const SmartReference<DragPayload>& payload) override;
    bool canDrop(const DragPayload* payload, SceneObject* target) const;
    bool drop(const DragPayload* payload, SceneObject* target);
    SceneObject* findAt(float x, float y);
    int getDropHighlight() const { return mDropHighlight; }

    // ---- Menus and events ----
    ContextMenu* createContextMenu(float x, float y, const Input& input) override;
    // The row menu for the object of a row, and the menu of empty space, new and not yet
    // owned, as createContextMenu returns them (tests build them without a pointer).
    ContextMenu* buildRowMenu(SceneObject* object);
    ContextMenu* buildEmptyMenu();
    void handleEvent(const Event* event) override;
    void animateSelf() override;
    // What object events left for later: the filter cache, the row count, the scroll to
    // a new selection (animateSelf runs it every frame).
    void catchUp();
    void refreshMeshStats();

    // The row tint of a light of this brightness and effective colour (alpha stays).
    static vec4 lightTint(float brightness, const float color[3], vec4 base);

private:
    Scene* scene() const;
    std::vector<SmartReference<SceneObject>>* list() const;
    void syncEditorSelection() const;
    bool isSelected(const SceneObject* object) const;
    bool rowMatches(SceneObject* object) const;

    PropertiesWindow* mProperties;
    LockableControl* mLockWall;
    std::vector<SceneObject*> mPropertyObjects;
    std::vector<const SceneObject*> mSeen;  // the list the reactions last ran for
    std::unordered_set<uint32_t> mSelectedTypes;
    std::vector<uint32_t> mTypeFilter;
    std::vector<uint32_t> mTypeTerms;
    std::vector<std::string> mTypeTermNames;
    std::vector<std::string> mTextTerms;
    std::unordered_set<const SceneObject*> mFilterCache;
    bool mCacheValid = false;
    bool mBuildingCache = false;
    bool mCacheStale = false;
    bool mRowsStale = false;
    bool mScrollPending = false;
    int mDropHighlight = -1;
    SmartReference<GUITexture> mIcons[18];
};

}  // namespace qorv
