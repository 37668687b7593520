#pragma once

// The base of every object in a scene: name, scene-unique id, place in the object
// tree, local transform with pivot, flags, the hidden state inherited down the tree,
// an animator, and the "SObject" block through which it is written to scene files,
// undo snapshots and the clipboard. Kinds derive from it and override the virtual
// operations; the scene owns the tree through its root.
//
// Main thread only; reference counts are plain integers.

#include "core/AxisBounds.h"
#include "core/Matrix.h"
#include "core/Serializer.h"
#include "core/SmartReference.h"
#include "scene/SceneTransform.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qorv {

class AutoWindow;
class Event;
class Material;
class Menu;
class Scene;
class SceneObjectAnimator;
class TextureResource;
class VPTool;

// A four-character type code, first letter in the most significant byte.
constexpr uint32_t fourCC(const char (&code)[5])
{
    return (uint32_t)(uint8_t)code[0] << 24 | (uint32_t)(uint8_t)code[1] << 16 | (uint32_t)(uint8_t)code[2] << 8 |
           (uint32_t)(uint8_t)code[3];
}

class SceneObject : public SmartReferenceObject {
public:
    // Flag bits shared by all kinds.
    enum Flags : uint32_t {
        FlagCollapsed = 0x1,          // collapsed in the outline (extra history track only)
        FlagFixed = 0x2,              // the user cannot delete it
        FlagGizmoMovable = 0x4,
        FlagHidden = 0x8,             // hidden by its own choice
        FlagLocked = 0x10,
        FlagNoReparent = 0x20,
        FlagSubMesh = 0x40,
        FlagPickParent = 0x80,
        FlagNoCopy = 0x200,
        FlagExclusiveVisible = 0x400,  // showing it hides every other object of its type
        FlagShadowCatcherMesh = 0x800,
        FlagSubMesh2 = 0x1000,
        FlagWriteWithoutId = 0x80000000u,
    };

    // Something outside the tree the object needs (for the clipboard): one is set.
    struct Dependency {
        TextureResource* texture = nullptr;
        Material* material = nullptr;
    };

    explicit SceneObject(Scene* scene);
    ~SceneObject() override;
    SceneObject(const SceneObject&) = delete;
    SceneObject& operator=(const SceneObject&) = delete;

    // --- Virtual operations ---------------------------------------------------
    virtual uint32_t getType() const = 0;
    // Scales translation, pivot and the translation keys.
    virtual void scaleUnits(float factor, bool importOnly);
    virtual void parentChanged() {}
    virtual void transformChangeSequenceStarted() {}
    virtual void transformChanged() {}
    virtual void transformChangeSequenceEnded() {}
    virtual void hideChanged() {}
    virtual void selectionChanged(bool) {}
    // World-space box of the object itself, or null.
    virtual const AxisBounds* getBounds() const { return nullptr; }
    // origin and direction in the object's local space; distance in and out.
    virtual bool rayIntersect(const vec4& origin, const vec4& direction, float& distance, bool, float, bool) const
    {
        (void)origin, (void)direction, (void)distance;
        return false;
    }
    virtual SmartReference<SceneObject> selectionOverride() { return nullptr; }
    virtual void placeGUI(AutoWindow*) {}
    virtual void placeGUIMultiSelect(AutoWindow* window, const std::vector<SceneObject*>&) { placeGUI(window); }
    virtual void update() {}
    virtual void updateRayTracing() {}
    virtual void handleEvent(const Event*) {}
    virtual void supplyTools(std::vector<SmartReference<VPTool>>&) {}
    // The "SObject" block, then the animator's blocks.
    virtual void write(Serializer& serializer) const;
    virtual void writeHistoryExtra(Serializer& serializer) const;
    virtual void read(Serializer& serializer);
    virtual void readHistoryExtra(Serializer& serializer);
    virtual void readFinalize(Serializer::Hint) {}
    virtual void duplicateFinalize() {}
    virtual void stasisGather() {}
    // Whether the transform belongs to the main undo snapshot (cameras answer false:
    // theirs travels in the camera track).
    virtual bool transformInMainHistory() const { return true; }
    virtual void populateContextMenu() {}
    // The object's own entries of a context menu: flags 1 from the outline's row menu,
    // 2 from a 3D scene viewport, 3 from any other.
    virtual void populateContextMenu(Menu&, int32_t) {}
    virtual bool motionHint() const { return false; }
    virtual bool motionHistoryHint() const { return true; }
    virtual void collectDeps(std::vector<Dependency>& out) const;

    // --- Tree -------------------------------------------------------------------
    // The first direct child with exactly this name, or null.
    SceneObject* findChild(const char* name) const;
    // Appends child. Nothing happens for null, a child already listed, this object,
    // or an ancestor of this object (which would close a cycle; logged).
    void addChild(SceneObject* child, bool keepWorld);
    // Moves or inserts child at index (appends at or past the end).
    void addChildAtIndex(SceneObject* child, uint32_t index, bool keepWorld);
    void setParent(SceneObject* newParent, bool keepWorld);
    // False when child is not a direct child.
    bool removeChild(SceneObject* child);
    void clearChildren();
    void notifyChildHierarchy();
    void notifyTransformHierarchy();
    // Drops the world transforms and hidden-ancestor states kept for this object and
    // every object below it. Tree changes, setLocalTransform and the notify calls above
    // do this already; call it after writing the local transform's components (or the
    // hidden flag) of an object that has children without notifying.
    void invalidateWorldTransforms();
    // Whether `object` is this object or one of its ancestors.
    bool isSelfOrAncestor(const SceneObject* object) const;

    // Changes the id. Write ids only through here: the scene's id index follows.
    void setID(uint64_t newId);

    // --- Hiding -----------------------------------------------------------------
    void setHidden(bool hide, bool own);

    // --- Transforms -------------------------------------------------------------
    const matrix& getLocalTransform() const { return localTransform; }
    void setLocalTransform(const matrix& m);
    // Kept between calls (see the private entries below): moving one object costs a
    // walk of its subtree, asking again costs nothing.
    matrix getWorldTransform() const;
    void setWorldTransform(const matrix& w);
    matrix getAnimatedLocalTransform() const;
    matrix getAnimatedWorldTransform() const;
    void setLocalPivot(const vec4& pivot);
    vec4 getLocalPivot() const;
    void centerPivot();
    void setWorldTransformPivot(const matrix& p);
    matrix getWorldTransformPivot() const;

    // --- Queries ----------------------------------------------------------------
    // The nearest object of the subtree hit by a world-space ray (unit direction),
    // or null; distance is the nearest hit so far, in and out.
    SmartReference<SceneObject> select(const vec4& origin, const vec4& direction, float& distance, bool a, float b,
                                       bool c) const;
    void getBoundsDeep(AxisBounds& box, bool includePositions, bool includeHidden) const;

    static AutoWindow* placeGUIDrawer(AutoWindow* window, const char* title, bool* open, bool, const char* tooltip);

    Scene* scene;
    SceneObject* parent = nullptr;
    std::string name;
    uint64_t id;  // read freely; change with setID
    std::vector<SmartReference<SceneObject>> children;
    SceneTransform localTransform;
    std::unique_ptr<SceneObjectAnimator> animator;
    uint32_t flags = 0;
    bool hidden = false;
    bool setCameraTarget = false;

protected:
    // Rises each time a destroyed object leaves children that live on without a parent
    // (they are not notified): answers kept from an earlier walk up the tree may no
    // longer hold.
    static uint64_t sOrphanedUnnotified;

private:
    friend class Scene;
    // setHidden for this object alone; true when its children are to be walked.
    // hiddenAbove: whether an ancestor is hidden by its own choice; -1 while unknown
    // (only when hiding, where it does not matter).
    bool applyHidden(bool hide, bool own, int hiddenAbove);
    // The local transform, after the animated local transform when the animator is linked.
    matrix ownTransform() const;
    bool hasHiddenAncestor() const;

    // Kept between queries so that a deep tree is not walked to its root on every one
    // (an import of a long chain asks for each new object's world several times). An
    // entry holds while it is marked valid and was made under the current parent; the
    // world entry also while the object's own transform is what it was made from.
    mutable matrix mWorld;
    mutable matrix mWorldOwn;
    mutable const SceneObject* mWorldParent = nullptr;
    mutable const SceneObject* mHiddenParent = nullptr;
    mutable bool mWorldValid = false;
    // Whether an object above the parent is hidden by its own choice (the parent's own
    // flag is read when asked).
    mutable bool mHiddenBeyondParent = false;
    mutable bool mHiddenAboveValid = false;
    // The scene whose tree holds this object and whose id index lists it; null
    // while the object is outside every scene's tree.
    Scene* indexedIn = nullptr;
};

}  // namespace qorv
