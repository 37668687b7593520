/*
 * Shows the selected scene objects, their animated properties and the material palette's selected
 * material as a tree of rows. resetTree() saves the fold and selection states, frees the tree,
 * loads it anew and puts the states back; animateSelf() triggers this when the palette's material
 * changes. The outline reads rows through getRoot(), getChild() and the like, whose entries carry
 * a node pointer that the edit methods turn back into a node. The tree owns its nodes, while
 * mNodes and mSelection hold plain pointers to them, so both lists must be purged before a node is
 * deleted.
 */
#include "gui/explorer/PropertyExplorerControl.h"

#include "anim/AnimatedProperty.h"
#include "anim/AnimatedPropertyEditor.h"
#include "anim/AnimatedPropertySet.h"
#include "anim/ImportedAnimationSet.h"
#include "anim/PropertyGroup.h"
#include "core/Log.h"
#include "material/Material.h"
#include "material/MaterialAnimator.h"
#include "render/Light.h"
#include "scene/Editor.h"
#include "scene/MaterialWindow.h"
#include "scene/Scene.h"
#include "scene/SceneObject.h"
#include "scene/SceneObjectAnimator.h"
#include "scene/SceneOutline.h"

#include <algorithm>

namespace qorv {
namespace {

// Bit of SceneObject::flags that setLocked() sets or clears on an object and its child objects.
constexpr uint32_t kExplorerLockFlag = 16;

// Object kinds with an icon of their own, and the icon files in the same order.
constexpr uint32_t kExplorerObjectTypes[14] = {
    fourCC("BAKO"), fourCC("BDRO"), fourCC("BKDO"), fourCC("BKSO"), fourCC("CAMO"), fourCC("DOCO"), fourCC("EXTO"),
    fourCC("FOGO"), fourCC("HARO"), fourCC("MSHO"), fourCC("RNDO"), fourCC("SKYO"), fourCC("SMHO"), fourCC("LITO")};
// iconFor() finds a kind's index in the table above and uses it in mObjectIcons, which the
// constructor fills from this one. A new kind needs both tables, that array and the two loops to
// 14 changed together.
const char* const kExplorerObjectIcons[14] = {
    "outlineiconbaker.tga",    "outlineiconbackdrop.tga", "outlineiconbakerdst.tga", "outlineiconbakersrc.tga",
    "outlineiconcamera.tga",   "outlineicondocument.tga", "outlineiconexternal.tga", "outlineiconfog.tga",
    "outlineiconhair.tga",     "outlineiconmesh.tga",     "outlineiconrender.tga",   "outlineiconsky.tga",
    "outlineiconsubmesh.tga",  "outlineiconlight.tga"};

// The test looks one level down only: a group whose sole content is an empty child group still
// counts as having content.
bool explorerGroupHasContent(const PropertyGroup* group)
{
    return group && (!group->groupProperties.empty() || !group->children.empty());
}

// Sets and masks the flags word of the object and its subtree, or of its parent chain.
void explorerFlagTraverse(SceneObject* object, uint32_t set, uint32_t mask, bool upwards)
{
    if (!object)
        return;
    // Setting comes before masking. Locking passes 16 and ~0, so flags 5 become 21; unlocking
    // passes 0 and ~16, so 21 goes back to 5 and the other bits stay.
    object->flags = (object->flags | set) & mask;
    if (upwards) {
        explorerFlagTraverse(object->parent, set, mask, true);
        return;
    }
    for (const SmartReference<SceneObject>& child : object->children)
        explorerFlagTraverse(child.get(), set, mask, false);
}

void explorerClearReferences(PropertyExplorerEntry* node)
{
    node->property = nullptr;
    node->group = nullptr;
    node->transform = nullptr;
    node->ownerSet = nullptr;
    // Children with an object id stand for other objects with references of their own, so the
    // clearing stops at them.
    for (PropertyExplorerEntry* child : node->children)
        if (child->objectId == 0)
            explorerClearReferences(child);
}

}  // namespace

// ---- Nodes -------------------------------------------------------------------------

PropertyExplorerEntry::~PropertyExplorerEntry()
{
    // A node owns its children. One that is deleted alone must first be out of its parent's list,
    // or the parent would delete it again.
    for (PropertyExplorerEntry* child : children)
        delete child;
}

// Hashes a node's place in the tree into its key, in the manner of FNV-1: multiply by the prime,
// then xor the next byte. The numbers are split low byte first by shifts, so the key does not
// depend on the machine's byte order; index 258 gives the bytes 2, 1, 0, 0.
uint64_t PropertyExplorerEntry::continueKey(uint64_t key, uint64_t parentKey, uint32_t index, uint32_t depth)
{
    uint8_t bytes[16];
    for (int i = 0; i < 8; ++i)
        bytes[i] = uint8_t(parentKey >> (8 * i));
    for (int i = 0; i < 4; ++i) {
        bytes[8 + i] = uint8_t(index >> (8 * i));
        bytes[12 + i] = uint8_t(depth >> (8 * i));
    }
    for (const uint8_t byte : bytes)
        key = (key * kKeyPrime) ^ byte;
    return key;
}

bool PropertyExplorerEntry::registerChild(PropertyExplorerEntry* child)
{
    // Refuses a child that is this node or one of its ancestors, which would make a cycle that the
    // recursive walks and the destructor never leave. The child is then unchanged.
    for (const PropertyExplorerEntry* up = this; up; up = up->parent)
        if (up == child)
            return false;
    child->parent = this;
    child->index = uint32_t(children.size());
    child->depth = depth + 1;
    // The key builds on this node's key and depth, so a node must be registered with its own
    // parent before it takes children. The loaders therefore register first and descend
    // afterwards.
    child->key = continueKey(child->key, key, child->index, child->depth);
    children.push_back(child);
    return true;
}

// ---- Control -----------------------------------------------------------------------

PropertyExplorerControl::PropertyExplorerControl()
{
    columns.clear();
    Column name;
    name.name = "Name";
    columns.push_back(name);
    mPropertyIcon = GUIDraw::createIcon("animationoutlineiconproperty.tga");
    mMaterialIcon = GUIDraw::createIcon("animationoutlineiconmaterial.tga");
    mGroupIcon = GUIDraw::createIcon("animationoutlineicongroup.tga");
    for (int i = 0; i < 14; ++i)
        mObjectIcons[i] = GUIDraw::createIcon(kExplorerObjectIcons[i]);
    autoResize = false;
    renameEnabled = false;
    showLockColumn = false;
    showVisibilityColumn = false;
}

PropertyExplorerControl::~PropertyExplorerControl() { freeTree(); }

// The editor's scene wins over the one last given to resetTree(), which serves only when there is
// no editor or it has no scene.
Scene* PropertyExplorerControl::currentScene() const
{
    if (Editor::Main && Editor::Main->getScene())
        return Editor::Main->getScene();
    return mScene;
}

void PropertyExplorerControl::freeTree()
{
    // Deleting the root deletes the whole tree, which leaves every pointer in the two lists
    // dangling until they are cleared here.
    delete mRoot;
    mRoot = nullptr;
    mNodes.clear();
    mSelection.clear();
}

// Takes a node and its whole subtree out of mNodes and mSelection. It walks the children, so it
// must run before the node is deleted, and it does not report the changed selection.
void PropertyExplorerControl::forget(PropertyExplorerEntry* node)
{
    std::vector<const PropertyExplorerEntry*> gone;
    std::vector<PropertyExplorerEntry*> stack{node};
    while (!stack.empty()) {
        PropertyExplorerEntry* at = stack.back();
        stack.pop_back();
        gone.push_back(at);
        stack.insert(stack.end(), at->children.begin(), at->children.end());
    }
    auto isGone = [&gone](const PropertyExplorerEntry* n) { return std::find(gone.begin(), gone.end(), n) != gone.end(); };
    mNodes.erase(std::remove_if(mNodes.begin(), mNodes.end(), isGone), mNodes.end());
    mSelection.erase(std::remove_if(mSelection.begin(), mSelection.end(), isGone), mSelection.end());
}

bool PropertyExplorerControl::refreshScene()
{
    resetTree(currentScene());
    return true;
}

void PropertyExplorerControl::resetTree(Scene* scene)
{
    mScene = scene;
    std::vector<PropertyExplorerEntryState> states;
    // Reads mNodes, so it has to come before freeTree(). The states identify nodes by key and name
    // because the pointers do not outlive the rebuild.
    gatherEntryStates(states);
    freeTree();
    MaterialWindow* window = Editor::Main ? Editor::Main->getWindow<MaterialWindow>("material") : nullptr;
    Material* material = window ? window->getMaterialPalette().getSelected() : nullptr;
    // animateSelf() compares this name with the palette's each time; storing it here keeps one
    // change from causing a rebuild on every call.
    mPaletteMaterial = material ? material->name : std::string();
    mRoot = new PropertyExplorerEntry();
    mRoot->name = "Keyframes";
    if (scene)
        for (const SmartReference<SceneObject>& object : scene->selection) {
            if (!object)
                continue;
            auto* child = new PropertyExplorerEntry();
            mRoot->registerChild(child);
            loadRecursive(child, object.get());
        }
    if (material)
        registerSelectedMaterial(material);
    // Lists the nodes depth first, parents before children. The root is not in the list, so code
    // that resets all nodes handles it separately.
    fillNodeList(mRoot);
    // Properties stored as selected are listed too, so their rows and curves agree.
    for (PropertyExplorerEntry* node : mNodes)
        if (node->selected)
            mSelection.push_back(node);
    // Runs after the loop above, so nodes already listed through their stored selection are
    // skipped and not added twice.
    applyEntryStates(states);
    // Reported even if the same rows end up selected, because the nodes behind them are new.
    selectionChanged();
}

void PropertyExplorerControl::fillNodeList(PropertyExplorerEntry* node)
{
    for (PropertyExplorerEntry* child : node->children) {
        mNodes.push_back(child);
        fillNodeList(child);
    }
}

// The animator's root group gets no row of its own: its properties and groups hang directly on the
// object's node, followed by the child objects. An object without an animator still gets its row
// and its children.
void PropertyExplorerControl::loadRecursive(PropertyExplorerEntry* node, SceneObject* object)
{
    node->objectId = object->id;
    node->name = object->name;
    if (object->animator) {
        node->ownerSet = &object->animator->properties;
        if (PropertyGroup* root = object->animator->properties.root())
            loadRecursive(node, root, false);
    }
    for (const SmartReference<SceneObject>& childObject : object->children) {
        if (!childObject)
            continue;
        auto* child = new PropertyExplorerEntry();
        node->registerChild(child);
        loadRecursive(child, childObject.get());
    }
}

void PropertyExplorerControl::loadRecursive(PropertyExplorerEntry* node, PropertyGroup* group, bool material)
{
    // For an object or material node this is the root group's fold and lock state, since the node
    // stands in for that group.
    node->collapsed = group->uiCollapsed;
    node->locked = group->uiLock;
    if (material)
        node->isMaterial = true;
    // Properties are registered before groups. updateGroupsRecursive() keeps this order, on which
    // the indexes and so the keys depend.
    for (AnimatedProperty* property : group->groupProperties) {
        if (!property || property->hidden)
            continue;
        auto* child = new PropertyExplorerEntry();
        child->property = property;
        child->selected = property->uiSelected;
        child->name = property->name;
        node->registerChild(child);
    }
    for (PropertyGroup* sub : group->children) {
        if (!explorerGroupHasContent(sub))
            continue;
        auto* child = new PropertyExplorerEntry();
        child->group = sub;
        child->name = sub->name;
        node->registerChild(child);
        loadRecursive(child, sub, material);
    }
}

void PropertyExplorerControl::loadTransform(PropertyExplorerEntry* node, AnimatedTransform* transform, bool includeAll)
{
    if (!node || !transform)
        return;
    node->name = "Animated Transform";
    node->transform = transform;
    node->collapsed = transform->collapsed;
    for (AnimatedProperty* property : transform->channels.property) {
        // Without includeAll, a channel needs at least two key frames to get a row: one with 0 or
        // 1 is left out, one with 2 is listed.
        if (!property || property->hidden || (!includeAll && property->sequence.numKeyFrames() < 2))
            continue;
        auto* child = new PropertyExplorerEntry();
        child->property = property;
        child->selected = property->uiSelected;
        child->name = property->name;
        node->registerChild(child);
    }
}

void PropertyExplorerControl::registerSelectedMaterial(Material* material)
{
    auto* child = new PropertyExplorerEntry();
    mRoot->registerChild(child);
    child->name = material->name;
    AnimatedPropertySet& set = material->getAnimator().propertySet();
    // An owner set without an object id marks a material's node: dropOrphanedReferences() then
    // looks the material up in the scene by the node's name.
    child->ownerSet = &set;
    child->isMaterial = true;
    if (PropertyGroup* root = set.root())
        loadRecursive(child, root, true);
}

// A root of an object and a node named "Materials": the latter lists every material of
// the scene, kept in step each frame.
void PropertyExplorerControl::refreshMaterials()
{
    if (!mRoot || mRoot->children.size() != 2 || mRoot->children[1]->name != "Materials")
        return;
    Scene* scene = currentScene();
    PropertyExplorerEntry* list = mRoot->children[1];
    std::vector<PropertyExplorerEntry*> kept;
    // Empties the list but keeps its nodes at hand. Materials still in the scene take theirs back
    // in the scene's order, and what is left in `kept` at the end has no material any more.
    kept.swap(list->children);
    bool changed = false;
    if (scene)
        scene->materials.iterate([&](Material* material) {
            if (!material)
                return;
            AnimatedPropertySet& set = material->getAnimator().propertySet();
            auto same = std::find_if(kept.begin(), kept.end(),
                                     [&](const PropertyExplorerEntry* n) { return n->name == material->name; });
            // The name alone is not enough: a different material under the same name has another
            // property set. Its old node then stays in `kept`, to be deleted below, and a new one
            // is built.
            if (same != kept.end() && (*same)->ownerSet == &set) {
                PropertyExplorerEntry* node = *same;
                kept.erase(same);
                list->registerChild(node);
                if (set.root())
                    updateGroupsRecursive(node, material, set.root());
                return;
            }
            auto* node = new PropertyExplorerEntry();
            node->name = material->name;
            node->ownerSet = &set;
            node->isMaterial = true;
            list->registerChild(node);
            if (set.root())
                loadRecursive(node, set.root(), true);
            changed = true;
        });
    // These nodes are already out of list->children, so only the two pointer lists must let go of
    // them before the delete.
    for (PropertyExplorerEntry* gone : kept) {
        forget(gone);
        delete gone;
        changed = true;
    }
    if (changed) {
        // New nodes are not in mNodes yet, so the list is built again from the tree; unchanged
        // materials cost no rebuild.
        mNodes.clear();
        fillNodeList(mRoot);
    }
}

// Matches a material node's group rows by name with the groups below `group`, recursing into those
// that match. Matched nodes are reused, so their fold and selection last.
void PropertyExplorerControl::updateGroupsRecursive(PropertyExplorerEntry* node, Material* material, PropertyGroup* group)
{
    std::vector<PropertyExplorerEntry*> kept, stay;
    // Property rows go back first and in their old order; only the rows without a property are up
    // for matching.
    for (PropertyExplorerEntry* child : node->children)
        (child->property ? stay : kept).push_back(child);
    node->children.clear();
    for (PropertyExplorerEntry* child : stay)
        node->registerChild(child);
    bool changed = false;
    for (PropertyGroup* sub : group->children) {
        if (!explorerGroupHasContent(sub))
            continue;
        auto same = std::find_if(kept.begin(), kept.end(), [&](const PropertyExplorerEntry* n) { return n->name == sub->name; });
        if (same != kept.end()) {
            PropertyExplorerEntry* child = *same;
            kept.erase(same);
            // The name matched, but the group behind it may be another object, so the pointer is
            // renewed before the recursion uses the node.
            child->group = sub;
            node->registerChild(child);
            updateGroupsRecursive(child, material, sub);
            continue;
        }
        auto* child = new PropertyExplorerEntry();
        child->group = sub;
        child->name = sub->name;
        node->registerChild(child);
        loadRecursive(child, sub, true);
        changed = true;
    }
    for (PropertyExplorerEntry* gone : kept) {
        forget(gone);
        delete gone;
        changed = true;
    }
    (void)changed;
}

// Looks up each owner again, an object by id and a material by name, and clears the references
// below it if its property set is no longer the one the node was built from. The rows themselves
// stay, with their names. Returns whether anything was cleared.
bool PropertyExplorerControl::dropOrphanedReferences()
{
    if (!mRoot)
        return false;
    Scene* scene = currentScene();
    bool dropped = false;
    // Object and material nodes own the references below them.
    std::vector<PropertyExplorerEntry*> stack(mRoot->children.begin(), mRoot->children.end());
    while (!stack.empty()) {
        PropertyExplorerEntry* node = stack.back();
        stack.pop_back();
        // Pushed before the node's own check, so child objects are visited even below a node that
        // has no owner set or gets cleared.
        for (PropertyExplorerEntry* child : node->children)
            if (child->objectId != 0 || child->ownerSet)
                stack.push_back(child);
        // Also passes over nodes cleared by an earlier call, whose ownerSet is null by now.
        if (!node->ownerSet)
            continue;
        const AnimatedPropertySet* now = nullptr;
        if (node->objectId != 0) {
            SceneObject* object = scene ? scene->findObjectByID(node->objectId) : nullptr;
            now = object && object->animator ? &object->animator->properties : nullptr;
        } else if (Material* material = scene ? scene->materials.get(node->name.c_str()) : nullptr) {
            now = &material->getAnimator().propertySet();
        }
        // The stored pointer is only compared, not followed, so it may point to a set that is
        // gone. Without a scene `now` stays null and each node with an owner set is cleared.
        if (now == node->ownerSet)
            continue;
        // Not the object's own subtree: its child objects are checked on their own.
        const uint64_t keepId = node->objectId;
        node->objectId = 0;
        explorerClearReferences(node);
        node->objectId = keepId;
        dropped = true;
    }
    return dropped;
}

// ---- Outline queries ---------------------------------------------------------------

PropertyExplorerEntry* PropertyExplorerControl::nodeOf(const Entry& entry)
{
    // The entry holds the bare pointer that fillEntry() stored, so an entry from before a
    // resetTree() must not be used after it.
    return reinterpret_cast<PropertyExplorerEntry*>(entry.userData);
}

// Squeezes an unbounded brightness into a tint between 0.3 and 1 for colours from 0 to 1.
// Brightness 1 gives k = 3/4, so a full channel becomes 0.3 + 0.7 * 0.75 = 0.825; brightness 0 or
// below gives 0.3 in each channel, so the icon never goes black.
vec4 PropertyExplorerControl::lightTint(float brightness, const float color[3])
{
    const float b = std::max(brightness, 0.0f);
    const float k = 3.0f * b / (3.0f * b + 1.0f);
    return vec4{0.3f + 0.7f * k * color[0], 0.3f + 0.7f * k * color[1], 0.3f + 0.7f * k * color[2], 1.0f};
}

const GUITexture* PropertyExplorerControl::iconFor(const PropertyExplorerEntry* node, vec4& tint) const
{
    tint = vec4{1.0f, 1.0f, 1.0f, 1.0f};
    if (node->objectId != 0) {
        Scene* scene = currentScene();
        SceneObject* object = scene ? scene->findObjectByID(node->objectId) : nullptr;
        // The row can outlast its object until the next rebuild; it then shows no icon.
        if (!object)
            return nullptr;
        const uint32_t type = object->getType();
        for (int i = 0; i < 14; ++i) {
            if (kExplorerObjectTypes[i] != type)
                continue;
            // renderLight is a hook that may be unset and may return null; the icon then keeps the
            // white tint.
            if (type == fourCC("LITO") && SceneCommands::renderLight)
                if (const Light* light = SceneCommands::renderLight(object)) {
                    float color[3];
                    light->getEffectiveColor(color);
                    tint = lightTint(light->brightness, color);
                }
            return mObjectIcons[i].get();
        }
        // An object of a kind that is not in the table falls back to the group icon.
        return mGroupIcon.get();
    }
    // Must come before the material test: loadRecursive() marks group nodes inside a material with
    // isMaterial too, and they would otherwise get the material icon.
    if (node->group)
        return mGroupIcon.get();
    if (node->property) {
        // Exact names only, so the colour channels stand out in red, green and blue while a
        // property called "Red" stays white.
        if (node->name == "R")
            tint = vec4{1.0f, 0.3f, 0.3f, 1.0f};
        else if (node->name == "G")
            tint = vec4{0.3f, 1.0f, 0.3f, 1.0f};
        else if (node->name == "B")
            tint = vec4{0.3f, 0.3f, 1.0f, 1.0f};
        return mPropertyIcon.get();
    }
    if (node->isMaterial)
        return mMaterialIcon.get();
    if (node->transform)
        return nullptr;
    return mGroupIcon.get();
}

void PropertyExplorerControl::fillEntry(Entry& entry, PropertyExplorerEntry* node) const
{
    // Points into the node's own string, so the text lasts only as long as the node lives and its
    // name is unchanged.
    entry.text = node->name.c_str();
    entry.userData = reinterpret_cast<uint64_t>(node);
    entry.childCount = uint32_t(node->children.size());
    entry.selected = node->selected;
    entry.collapsed = node->collapsed;
    entry.locked = node->locked;
    entry.visible = false;
    entry.leaf = node->children.empty();
    entry.reorderOnly = true;
    entry.marked = true;
    entry.icon = iconFor(node, entry.iconColor);
}

bool PropertyExplorerControl::getRoot(Entry& root)
{
    if (!mRoot)
        return false;
    // Both steps run before the root is handed out, and refreshMaterials() may delete nodes, so
    // entries taken before this call should be fetched again.
    dropOrphanedReferences();
    refreshMaterials();
    root = Entry();
    fillEntry(root, mRoot);
    return true;
}

bool PropertyExplorerControl::getChild(const Entry& parent, unsigned index, Entry& child)
{
    PropertyExplorerEntry* node = nodeOf(parent);
    if (!node || index >= node->children.size())
        return false;
    child = Entry();
    fillEntry(child, node->children[index]);
    return true;
}

bool PropertyExplorerControl::getParent(const Entry& entry, Entry& parent)
{
    PropertyExplorerEntry* node = nodeOf(entry);
    if (!node || !node->parent)
        return false;
    parent = Entry();
    fillEntry(parent, node->parent);
    return true;
}

// The index follows the order in which rows were added to the selection, not their order on
// screen; false past the end lets a caller count up from 0.
bool PropertyExplorerControl::getSelected(Entry& entry, unsigned index)
{
    if (index >= mSelection.size())
        return false;
    entry = Entry();
    fillEntry(entry, mSelection[index]);
    return true;
}

// ---- Selection ---------------------------------------------------------------------

void PropertyExplorerControl::select(const Entry& entry, bool add, bool toggle)
{
    if (PropertyExplorerEntry* node = nodeOf(entry))
        select(node, add, toggle);
}

void PropertyExplorerControl::deselect(const Entry& entry)
{
    if (PropertyExplorerEntry* node = nodeOf(entry))
        deselect(node);
}

void PropertyExplorerControl::deselectAll()
{
    mSelection.clear();
    // The root is not in mNodes, so the loop below would miss its flag.
    if (mRoot)
        mRoot->selected = false;
    for (PropertyExplorerEntry* node : mNodes)
        node->selected = false;
    selectionChanged();
}

void PropertyExplorerControl::select(PropertyExplorerEntry* node, bool add, bool toggle)
{
    if (!node)
        return;
    if (!add) {
        mSelection.clear();
        if (mRoot)
            mRoot->selected = false;
        for (PropertyExplorerEntry* n : mNodes)
            n->selected = false;
    }
    // Can only match when adding, since the list was just emptied otherwise. A second pick of a
    // listed node removes it with `toggle` and does nothing without it.
    if (std::find(mSelection.begin(), mSelection.end(), node) != mSelection.end()) {
        if (add && toggle)
            deselect(node);
        return;
    }
    // Set before the recursion on purpose: selectRecursively() lists nodes whose flag is still
    // off, so it adds just the descendants and the push below adds this node once.
    node->selected = true;
    if (node->group || node->transform)
        selectRecursively(node, true);
    mSelection.push_back(node);
    // Starts at the node itself, so a selected row is unfolded as well as brought into view by its
    // ancestors.
    for (PropertyExplorerEntry* up = node; up; up = up->parent)
        up->collapsed = false;
    selectionChanged();
}

// Takes out this one node only; descendants that were selected along with a group stay selected.
void PropertyExplorerControl::deselect(PropertyExplorerEntry* node)
{
    if (!node)
        return;
    node->selected = false;
    auto at = std::find(mSelection.begin(), mSelection.end(), node);
    if (at != mSelection.end())
        mSelection.erase(at);
    selectionChanged();
}

// Changes the flag and the list together, so that no node is listed twice. It reports nothing,
// which leaves selectionChanged() to the caller.
void PropertyExplorerControl::selectRecursively(PropertyExplorerEntry* node, bool on)
{
    if (on && !node->selected)
        mSelection.push_back(node);
    if (!on && node->selected) {
        auto at = std::find(mSelection.begin(), mSelection.end(), node);
        if (at != mSelection.end())
            mSelection.erase(at);
    }
    node->selected = on;
    for (PropertyExplorerEntry* child : node->children)
        selectRecursively(child, on);
}

void PropertyExplorerControl::deselectOrphans()
{
    const size_t before = mSelection.size();
    // A node without a parent is taken as detached. The root has none either, so it leaves the
    // selection too.
    mSelection.erase(std::remove_if(mSelection.begin(), mSelection.end(),
                                    [](const PropertyExplorerEntry* n) { return n->parent == nullptr; }),
                     mSelection.end());
    if (mSelection.size() != before)
        selectionChanged();
}

// To be called once mSelection is up to date, as the keyframe window is refreshed right away if it
// is open.
void PropertyExplorerControl::selectionChanged()
{
    ++mSelectionChanges;
    if (auto* keyframes = Editor::Main ? Editor::Main->getWindow<AnimatedPropertyEditor>("animprops") : nullptr)
        keyframes->refreshSelectedPropertyView();
}

bool PropertyExplorerControl::animatedPropertyIsSelected(const AnimatedProperty* property) const
{
    return property && std::any_of(mSelection.begin(), mSelection.end(),
                                   [property](const PropertyExplorerEntry* n) { return n->property == property; });
}

// Adds to the selection without clearing it, and does not call selectionChanged(). False means
// that the property has no row or that its row was listed already.
bool PropertyExplorerControl::selectAnimatedProperty(AnimatedProperty* property)
{
    return mRoot && property && selectAnimatedPropertyEntry(mRoot, property);
}

bool PropertyExplorerControl::selectAnimatedPropertyEntry(PropertyExplorerEntry* node, AnimatedProperty* property)
{
    if (node->property == property) {
        node->selected = true;
        if (std::find(mSelection.begin(), mSelection.end(), node) != mSelection.end()) {
            Log::warning("PropertyExplorerControl::selectAnimatedPropertyEntry was already selected");
            return false;
        }
        mSelection.push_back(node);
        // Unfolds the ancestors only, unlike select(), which unfolds the node as well.
        for (PropertyExplorerEntry* up = node->parent; up; up = up->parent)
            up->collapsed = false;
        return true;
    }
    for (PropertyExplorerEntry* child : node->children)
        if (selectAnimatedPropertyEntry(child, property))
            return true;
    return false;
}

void PropertyExplorerControl::lockPropertyExplorerEntry(PropertyExplorerEntry*)
{
    Log::warning("PropertyExplorerControl::lockPropertyExplorerEntry");
}

void PropertyExplorerControl::unlockPropertyExplorerEntry(PropertyExplorerEntry*)
{
    Log::warning("PropertyExplorerControl::unlockPropertyExplorerEntry");
}

// ---- States ------------------------------------------------------------------------

bool PropertyExplorerControl::gatherEntryStates(std::vector<PropertyExplorerEntryState>& out) const
{
    // Folded, unselected nodes are not recorded, so after a rebuild they keep the state that
    // loading gave them.
    for (const PropertyExplorerEntry* node : mNodes)
        if (!node->collapsed || node->selected)
            out.push_back({node->name, node->objectId, node->collapsed, node->selected, node->index, node->depth, node->key});
    return !out.empty();
}

void PropertyExplorerControl::applyEntryStates(const std::vector<PropertyExplorerEntryState>& states)
{
    for (const PropertyExplorerEntryState& state : states) {
        // The key depends on the index and depth along the path, so a state returns only to a node
        // in the same place with the same name. An object that was second in the selection and is
        // now first does not get its old state back.
        auto at = std::find_if(mNodes.begin(), mNodes.end(), [&state](const PropertyExplorerEntry* n) {
            return n->key == state.key && n->name == state.name;
        });
        if (at == mNodes.end())
            continue;
        // select() unfolds the node, so the stored fold state has to be written after it.
        if (state.selected && !(*at)->selected)
            select(*at, true, false);
        (*at)->collapsed = state.collapsed;
    }
}

// ---- Row edits ---------------------------------------------------------------------

void PropertyExplorerControl::setCollapsed(const Entry& entry, bool collapsed)
{
    PropertyExplorerEntry* node = nodeOf(entry);
    if (!node)
        return;
    // Must precede the writes below: it nulls group and transform pointers whose owner is gone,
    // and the tests then skip them.
    dropOrphanedReferences();
    node->collapsed = collapsed;
    // Written back to the group because loadRecursive() reads the fold state from there on the
    // next rebuild.
    if (node->group)
        node->group->uiCollapsed = collapsed;
    if (node->transform)
        node->transform->collapsed = collapsed;
}

void PropertyExplorerControl::setLocked(const Entry& entry, bool locked)
{
    PropertyExplorerEntry* node = nodeOf(entry);
    if (!node)
        return;
    // As in setCollapsed(), stale pointers are cleared before the lock is written through them.
    dropOrphanedReferences();
    node->locked = locked;
    if (node->group)
        node->group->uiLock = locked;
    if (node->property)
        node->property->locked = locked;
    if (node->objectId != 0) {
        Scene* scene = currentScene();
        // Only an object's lock spreads down, to its child objects' flags. Locking a group or a
        // property changes just that one.
        if (SceneObject* object = scene ? scene->findObjectByID(node->objectId) : nullptr)
            explorerFlagTraverse(object, locked ? kExplorerLockFlag : 0u, locked ? ~0u : ~kExplorerLockFlag, false);
    }
}

void PropertyExplorerControl::setVisible(const Entry& entry, bool visible)
{
    PropertyExplorerEntry* node = nodeOf(entry);
    Scene* scene = currentScene();
    // The conditional applies to the whole `&&` chain, so the lookup needs a node, an object id
    // and a scene. Rows of groups, properties and materials are ignored.
    if (SceneObject* object = node && node->objectId && scene ? scene->findObjectByID(node->objectId) : nullptr)
        object->setHidden(!visible, true);
}

void PropertyExplorerControl::setName(const Entry& entry, const char* text)
{
    PropertyExplorerEntry* node = nodeOf(entry);
    Scene* scene = currentScene();
    // Only object rows can be renamed; the name of a material, group or property is left alone.
    if (!text || !node || !node->objectId || !scene)
        return;
    if (SceneObject* object = scene->findObjectByID(node->objectId)) {
        object->name = text;
        // Keeps the row in step without a rebuild, and lets applyEntryStates(), which compares
        // names, find the object again after the next one.
        node->name = text;
    }
}

// ---- Layout ------------------------------------------------------------------------

void PropertyExplorerControl::setBounds(const GUIRect& rect)
{
    // The base must store the new bounds first, since the tiling below is worked out from them.
    Control::setBounds(rect);
    if (mBackground)
        getBounds().tileTexCoord(mBackground->pointWidth(), mBackground->pointHeight(), 0);
}

void PropertyExplorerControl::getDesiredSize(float& width, float& height, bool& stretchX, bool& stretchY) const
{
    Outline::getDesiredSize(width, height, stretchX, stretchY);
    stretchX = false;
    stretchY = true;
    // Replaces the base's height with that of all rows: 20 rows of 18 points ask for 360.
    height = float(getRowCount()) * getRowHeight();
}

void PropertyExplorerControl::animateSelf()
{
    // A rebuild follows a change of the palette's material, as it does the selection.
    if (mRoot) {
        MaterialWindow* window = Editor::Main ? Editor::Main->getWindow<MaterialWindow>("material") : nullptr;
        Material* material = window ? window->getMaterialPalette().getSelected() : nullptr;
        if ((material ? material->name : std::string()) != mPaletteMaterial)
            refreshScene();
    }
    // Comes after a possible rebuild, so the comparison below sees the new tree's row count.
    refreshRowCount();
    if (getRowCount() != mShownRows) {
        mShownRows = getRowCount();
        if (Control* parent = Control::getParent()) {
            // Frames are y-up: the top edge stays where it is.
            GUIRect bounds = getBounds();
            // With the top at 500 and rows of 20 points, going from 10 rows to 12 moves the bottom
            // from 300 to 260.
            bounds.setPos(bounds.getX0(), bounds.getY1() - float(mShownRows) * getRowHeight(), bounds.getX1(),
                          bounds.getY1());
            setBounds(bounds);
            const GUIRect parentBounds = parent->getBounds();
            // The parent gets its own bounds again, unchanged, so that its setBounds() runs now
            // that this control has a new height.
            parent->setBounds(parentBounds);
        }
    }
    arrangeColumns();
}

}  // namespace qorv
