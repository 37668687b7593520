#pragma once

// The Keyframes window's tree of what can be animated in the current selection: a root
// row "Keyframes" holding one subtree per selected scene object (the object, its property
// groups and animated properties, then its child objects) and one for the material
// selected in the material palette. The user picks the properties whose curves the window
// shows from it.
//
// Unlike the other outlines it keeps a tree of its own nodes, rebuilt from the scene on
// request (refreshScene). A node's key hashes its path of indices from the root, so the
// open and selected rows survive a rebuild when they kept their place and name.
//
// Nodes point at properties and groups owned by objects and materials. Those can go
// between two frames: every frame (getRoot) and every selection read first drops the
// pointers of subtrees whose owner is gone, so no stale pointer is ever followed.
//
// Main thread only.

#include "gui/Outline.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qorv {

class AnimatedProperty;
class AnimatedPropertySet;
class AnimatedTransform;
class Material;
class PropertyGroup;
class Scene;
class SceneObject;

struct PropertyExplorerEntry {
    PropertyExplorerEntry() = default;
    ~PropertyExplorerEntry();
    PropertyExplorerEntry(const PropertyExplorerEntry&) = delete;
    PropertyExplorerEntry& operator=(const PropertyExplorerEntry&) = delete;

    static constexpr uint64_t kKeyBasis = 14695981039346656037ull;
    static constexpr uint64_t kKeyPrime = 1099511628211ull;

    // Takes ownership: sets the child's parent, index and depth, continues its key over
    // this node's key, its index and depth (FNV-1 64, each little-endian), and appends it.
    // A child that is this node or one of its ancestors is refused (false, not owned).
    bool registerChild(PropertyExplorerEntry* child);
    // The key registerChild gives a child with `key` at that index and depth.
    static uint64_t continueKey(uint64_t key, uint64_t parentKey, uint32_t index, uint32_t depth);

    std::string name = "NONE";
    bool collapsed = false;
    bool locked = false;
    bool selected = false;
    bool isMaterial = false;
    PropertyExplorerEntry* parent = nullptr;
    uint32_t index = 0;
    uint32_t depth = 0;
    uint64_t key = kKeyBasis;
    uint64_t objectId = 0;
    AnimatedProperty* property = nullptr;
    AnimatedTransform* transform = nullptr;
    PropertyGroup* group = nullptr;
    std::vector<PropertyExplorerEntry*> children;
    // The set the subtree's properties and groups belong to; set on the object and
    // material nodes only, for the check that their owner still holds it.
    const AnimatedPropertySet* ownerSet = nullptr;
};

struct PropertyExplorerEntryState {
    std::string name;
    uint64_t objectId = 0;
    bool collapsed = false;
    bool selected = false;
    uint32_t index = 0;
    uint32_t depth = 0;
    uint64_t key = 0;
};

class PropertyExplorerControl : public Outline {
public:
    PropertyExplorerControl();
    ~PropertyExplorerControl() override;

    // ---- Outline ----
    // False before the first rebuild; first drops what lost its owner.
    bool getRoot(Entry& root) override;
    bool getChild(const Entry& parent, unsigned index, Entry& child) override;
    bool getParent(const Entry& entry, Entry& parent) override;
    // Rows are never moved by dragging.
    bool addChild(const Entry&, const Entry&, unsigned) override { return false; }
    bool getSelected(Entry& entry, unsigned index) override;
    unsigned getSelectedCount() override { return unsigned(mSelection.size()); }
    void select(const Entry& entry, bool add, bool toggle) override;
    void deselect(const Entry& entry) override;
    void deselectAll() override;
    void setCollapsed(const Entry& entry, bool collapsed) override;
    void setLocked(const Entry& entry, bool locked) override;
    void setVisible(const Entry& entry, bool visible) override;
    void setName(const Entry& entry, const char* text) override;

    // ---- Control ----
    void setBounds(const GUIRect& rect) override;
    void getDesiredSize(float& width, float& height, bool& stretchX, bool& stretchY) const override;
    void animateSelf() override;

    // Rebuilds from the main editor's scene. Always true.
    bool refreshScene();
    // Rebuilds from the scene: states gathered, one subtree per selected object, one for
    // the palette's material, states applied, the Keyframes window's curves refreshed.
    void resetTree(Scene* scene);
    void freeTree();

    // Appends the states of the open or selected nodes; whether `out` holds any.
    bool gatherEntryStates(std::vector<PropertyExplorerEntryState>& out) const;
    void applyEntryStates(const std::vector<PropertyExplorerEntryState>& states);

    void select(PropertyExplorerEntry* node, bool add, bool toggle);
    void deselect(PropertyExplorerEntry* node);
    void selectRecursively(PropertyExplorerEntry* node, bool on);
    // Drops the listed nodes without a parent; refreshes the curves when any went.
    void deselectOrphans();
    // Refreshes the Keyframes window's curves.
    void selectionChanged();
    void lockPropertyExplorerEntry(PropertyExplorerEntry* node);
    void unlockPropertyExplorerEntry(PropertyExplorerEntry* node);

    bool animatedPropertyIsSelected(const AnimatedProperty* property) const;
    bool selectAnimatedProperty(AnimatedProperty* property);
    bool selectAnimatedPropertyEntry(PropertyExplorerEntry* node, AnimatedProperty* property);

    // Clears the property, group and transform pointers of every subtree whose object or
    // material is gone (or holds another property set now). Whether any were cleared.
    bool dropOrphanedReferences();

    // The selected nodes in the order they were selected.
    const std::vector<PropertyExplorerEntry*>& getSelectionList() const { return mSelection; }
    // Every node below the root, pre-order.
    const std::vector<PropertyExplorerEntry*>& getNodeList() const { return mNodes; }
    PropertyExplorerEntry* getRootNode() const { return mRoot; }
    // The curve window's view is refreshed this many times (tests watch it).
    uint32_t getSelectionChangeCount() const { return mSelectionChanges; }

    // The icon a node shows and its tint.
    const GUITexture* iconFor(const PropertyExplorerEntry* node, vec4& tint) const;
    // A light row's tint for a brightness and effective colour.
    static vec4 lightTint(float brightness, const float color[3]);
    // The scene the tree was built from (the main editor's when it has one).
    Scene* currentScene() const;
    // Fills node as "Animated Transform": one property row per channel that is not
    // hidden and, unless includeAll, has at least two keys (one key animates nothing).
    void loadTransform(PropertyExplorerEntry* node, AnimatedTransform* transform, bool includeAll);

private:
    void fillEntry(Entry& entry, PropertyExplorerEntry* node) const;
    static PropertyExplorerEntry* nodeOf(const Entry& entry);
    void loadRecursive(PropertyExplorerEntry* node, SceneObject* object);
    void loadRecursive(PropertyExplorerEntry* node, PropertyGroup* group, bool material);
    void registerSelectedMaterial(Material* material);
    void refreshMaterials();
    void updateGroupsRecursive(PropertyExplorerEntry* node, Material* material, PropertyGroup* group);
    void fillNodeList(PropertyExplorerEntry* node);
    // Takes a freed subtree out of both lists.
    void forget(PropertyExplorerEntry* node);

    PropertyExplorerEntry* mRoot = nullptr;
    std::vector<PropertyExplorerEntry*> mNodes;
    std::vector<PropertyExplorerEntry*> mSelection;
    Scene* mScene = nullptr;
    std::string mPaletteMaterial;
    int mShownRows = -1;
    uint32_t mSelectionChanges = 0;
    SmartReference<GUITexture> mPropertyIcon, mMaterialIcon, mGroupIcon;
    // By object kind, in the order of kObjectIconTypes in the source.
    SmartReference<GUITexture> mObjectIcons[14];
};

}  // namespace qorv
