#include "scene/SceneObject.h"

#include "core/Log.h"
#include "core/SerializerWrite.h"
#include "gui/AutoWindow.h"
#include "gui/GUIDraw.h"
#include "scene/Event.h"
#include "scene/FindBlock.h"
#include "scene/Scene.h"
#include "scene/SceneObjectAnimator.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qorv {

namespace {
// Elements of two matrices closer than this count as equal in setLocalTransform.
constexpr float kTransformEpsilon = 1.1920929e-07f;

matrix inverseOf(const matrix& m)
{
    matrix inverse = m;
    if (!inverse.invert())
        return matrix();
    return inverse;
}

vec4 mul3x3(const matrix& m, const vec4& v) { return m.mulVector(vec4(v.x, v.y, v.z, 0.0f)); }

bool sameBits(const matrix& a, const matrix& b) { return std::memcmp(a.m, b.m, sizeof(a.m)) == 0; }

// Counts changes of any object's own hidden flag made by setHidden: a walk down the
// tree that passes the hidden state of the ancestors along recomputes it when a
// handler (an exclusive object hiding its rivals) changed one meanwhile.
uint64_t sHiddenFlagChanges = 0;

// Objects whose last reference an object's destructor dropped while an outer destructor
// runs: the outer one releases them one after another, so dropping a long chain needs no
// stack frame per level.
thread_local std::vector<SmartReference<SceneObject>>* tReleasing = nullptr;

// `visit` on `top` and then on every object below it in pre-order, each child list read
// again at every step (a handler may change it), with a stack of its own: trees read
// from files can be far deeper than the call stack allows.
template <class Visit>
void walkPreOrder(SceneObject* top, Visit&& visit)
{
    struct Frame {
        SceneObject* object;
        size_t next;
    };
    visit(top);
    std::vector<Frame> stack{{top, 0}};
    while (!stack.empty()) {
        Frame& frame = stack.back();
        if (frame.next >= frame.object->children.size()) {
            stack.pop_back();
            continue;
        }
        SceneObject* child = frame.object->children[frame.next++].get();
        if (!child)
            continue;
        visit(child);
        stack.push_back({child, 0});
    }
}
}  // namespace

uint64_t SceneObject::sOrphanedUnnotified = 0;

SceneObject::SceneObject(Scene* scene) : scene(scene), id(scene ? scene->generateID() : 0)
{
    animator = std::make_unique<SceneObjectAnimator>(this);
    animator->properties.registerAnimatedProperty("SetCameraTarget", setCameraTarget, -1, "Set Camera Target");
    EventQueue::pushEvent(SmartReference<Event>(new SceneObjectEvent(true)), "SceneObject created");
}

SceneObject::~SceneObject()
{
    // Normally the tree is left through removeChild or a new root; an object
    // dropped while still listed must not leave a dangling index entry.
    if (indexedIn)
        indexedIn->unindexSubtree(this);
    EventQueue::pushEvent(SmartReference<Event>(new SceneObjectEvent(false)), "SceneObject destroyed");
    animator.reset();
    // Children held elsewhere outlive this object: they must not keep the link.
    std::vector<SmartReference<SceneObject>> released;
    released.swap(children);
    for (auto& child : released)
        if (child && child->parent == this) {
            child->parent = nullptr;
            // One held elsewhere lives on without this object above it.
            if (child->refCount > 1) {
                child->invalidateWorldTransforms();
                ++sOrphanedUnnotified;
            }
        }
    if (tReleasing) {
        for (auto& child : released)
            if (child)
                tReleasing->push_back(std::move(child));
        return;
    }
    std::vector<SmartReference<SceneObject>> pending;
    pending.swap(released);
    tReleasing = &pending;
    while (!pending.empty()) {
        SmartReference<SceneObject> next = std::move(pending.back());
        pending.pop_back();
        next = nullptr;  // may add its own children to `pending`
    }
    tReleasing = nullptr;
}

void SceneObject::scaleUnits(float factor, bool)
{
    localTransform.components.translation *= factor;
    localTransform.components.pivot *= factor;
    notifyTransformHierarchy();
    if (animator) {
        // Keyed positions are lengths too: without this the next pose would put the
        // object back where it stood in the old units.
        for (const char* name : {"Translation X", "Translation Y", "Translation Z"})
            animator->scaleKeyFrameValues(name, factor);
        animator->setCurrentTime(animator->getCurrentTime(), true);
    }
}

void SceneObject::collectDeps(std::vector<Dependency>& out) const
{
    for (const auto& child : children)
        if (child)
            child->collectDeps(out);
}

// --- Tree ---------------------------------------------------------------------

SceneObject* SceneObject::findChild(const char* childName) const
{
    if (!childName)
        return nullptr;
    for (const auto& child : children)
        if (child && child->name == childName)
            return child.get();
    return nullptr;
}

bool SceneObject::isSelfOrAncestor(const SceneObject* object) const
{
    for (const SceneObject* p = this; p; p = p->parent)
        if (p == object)
            return true;
    return false;
}

namespace {
void joinParent(SceneObject* parent, SceneObject* child)
{
    if (parent->hidden || !(child->flags & SceneObject::FlagHidden))
        child->setHidden(parent->hidden, false);
}
}  // namespace

void SceneObject::addChild(SceneObject* child, bool keepWorld)
{
    if (!child)
        return;
    // A listed child has this object as its parent; only then can it be listed (the
    // scan is linear, and a reader appends thousands of children to one parent).
    if (child->parent == this)
        for (const auto& existing : children)
            if (existing.get() == child)
                return;
    // Only an object with children can be an ancestor (parents are set only here and
    // in addChildAtIndex, which list the child at once): a new leaf skips the walk.
    if (child == this || (!child->children.empty() && isSelfOrAncestor(child))) {
        Log::warn("SceneObject::addChild - cannot parent %s to one of its own children", child->name.c_str());
        return;
    }
    SmartReference<SceneObject> keep(child);  // leaving the old parent may drop its last reference
    child->setParent(this, keepWorld);
    children.push_back(keep);
    if (indexedIn)
        indexedIn->indexSubtree(child);
    joinParent(this, child);
    child->notifyChildHierarchy();
}

void SceneObject::addChildAtIndex(SceneObject* child, uint32_t index, bool keepWorld)
{
    if (!child)
        return;
    if (child == this || (!child->children.empty() && isSelfOrAncestor(child))) {
        Log::warn("SceneObject::addChildAtIndex - cannot parent %s to one of its own children", child->name.c_str());
        return;
    }
    SmartReference<SceneObject> keep(child);
    auto found = std::find_if(children.begin(), children.end(), [&](const auto& c) { return c.get() == child; });
    if (found != children.end())
        children.erase(found);
    child->setParent(this, keepWorld);
    if (index < children.size())
        children.insert(children.begin() + index, keep);
    else
        children.push_back(keep);
    if (indexedIn)
        indexedIn->indexSubtree(child);
    joinParent(this, child);
    child->notifyChildHierarchy();
}

void SceneObject::setID(uint64_t newId)
{
    if (newId == id)
        return;
    const uint64_t oldId = id;
    id = newId;
    if (indexedIn)
        indexedIn->reindex(this, oldId);
}

void SceneObject::setParent(SceneObject* newParent, bool keepWorld)
{
    SmartReference<SceneObject> keep(this);
    if (!keepWorld) {
        if (parent && parent != newParent)
            parent->removeChild(this);
        parent = newParent;
        notifyTransformHierarchy();
        return;
    }
    matrix world;
    if (parent) {
        world = getWorldTransform();
        if (parent != newParent)
            parent->removeChild(this);
    }
    parent = newParent;
    // The local transform below may come out unchanged, sending no notification.
    invalidateWorldTransforms();
    if (animator && animator->isLinked())
        animator->verifyLinkToExternalAnimationData();
    const matrix frame = getAnimatedWorldTransform();
    setLocalTransform(inverseOf(frame).mul44(world));
}

bool SceneObject::removeChild(SceneObject* child)
{
    auto found = std::find_if(children.begin(), children.end(), [&](const auto& c) { return c.get() == child; });
    if (!child || found == children.end())
        return false;
    SmartReference<SceneObject> keep = *found;
    children.erase(found);
    if (child->indexedIn)
        child->indexedIn->unindexSubtree(child);
    child->parent = nullptr;
    child->notifyChildHierarchy();
    return true;
}

void SceneObject::clearChildren()
{
    std::vector<SmartReference<SceneObject>> former;
    former.swap(children);
    for (auto& child : former) {
        if (!child)
            continue;
        if (child->indexedIn)
            child->indexedIn->unindexSubtree(child.get());
        child->parent = nullptr;
        child->notifyChildHierarchy();
    }
}

void SceneObject::notifyChildHierarchy()
{
    // The whole subtree first: a handler may ask for the world of any object below.
    invalidateWorldTransforms();
    walkPreOrder(this, [](SceneObject* o) { o->parentChanged(); });
}

void SceneObject::notifyTransformHierarchy()
{
    invalidateWorldTransforms();
    walkPreOrder(this, [](SceneObject* o) { o->transformChanged(); });
}

void SceneObject::invalidateWorldTransforms()
{
    // Without recursion: chains from files can be far deeper than the stack allows.
    std::vector<SceneObject*> pending{this};
    while (!pending.empty()) {
        SceneObject* o = pending.back();
        pending.pop_back();
        o->mWorldValid = false;
        o->mHiddenAboveValid = false;
        for (const auto& child : o->children)
            if (child)
                pending.push_back(child.get());
    }
}

bool SceneObject::hasHiddenAncestor() const
{
    // Up to the first object whose entry holds, then down again filling the entries.
    std::vector<const SceneObject*> stale;
    bool beyond = false;  // for the object the upward walk stopped at
    const SceneObject* o = this;
    for (; o && o->parent; o = o->parent) {
        if (o->mHiddenAboveValid && o->mHiddenParent == o->parent) {
            beyond = o->mHiddenBeyondParent;
            break;
        }
        stale.push_back(o);
    }
    // A root has nothing above it.
    bool above = o && o->parent ? (o->parent->flags & FlagHidden) || beyond : false;
    for (size_t i = stale.size(); i-- > 0;) {
        const SceneObject* s = stale[i];
        // `above` is the state of s's parent: hidden by an ancestor of it.
        s->mHiddenBeyondParent = above;
        s->mHiddenParent = s->parent;
        s->mHiddenAboveValid = true;
        above = (s->parent->flags & FlagHidden) || above;
    }
    return above;
}

// --- Hiding -------------------------------------------------------------------

void SceneObject::setHidden(bool hide, bool own)
{
    // Hiding does not depend on the ancestors, down the whole walk.
    if (!applyHidden(hide, own, hide ? -1 : hasHiddenAncestor()))
        return;
    // Each child in order gets the same `hide`, not as its own choice, and then its own
    // children, with a stack of its own (see walkPreOrder). The children's ancestors are
    // their parent's and the parent; handlers run on the way (an exclusive object hiding
    // its rivals) may change an ancestor's flag, and then the state is asked again.
    struct Frame {
        SceneObject* object;
        size_t next;
        uint64_t seen;
        int childAbove;
    };
    std::vector<Frame> stack{{this, 0, sHiddenFlagChanges - 1, -1}};
    while (!stack.empty()) {
        Frame& frame = stack.back();
        SceneObject* o = frame.object;
        if (frame.next >= o->children.size()) {
            stack.pop_back();
            continue;
        }
        SceneObject* child = o->children[frame.next++].get();
        if (!child)
            continue;
        if (!hide && frame.seen != sHiddenFlagChanges) {
            frame.seen = sHiddenFlagChanges;
            frame.childAbove = (o->flags & FlagHidden) || o->hasHiddenAncestor();
        }
        if (child->applyHidden(hide, false, frame.childAbove))
            stack.push_back({child, 0, sHiddenFlagChanges - 1, -1});
    }
}

bool SceneObject::applyHidden(bool hide, bool own, int hiddenAbove)
{
    const bool ancestorHidden = hiddenAbove > 0;
    const uint32_t ownBefore = flags & FlagHidden;
    bool newHidden = true;
    bool walkChildren = true;
    bool show = false;
    if (own && hide) {
        flags |= FlagHidden;
    } else if (own) {
        flags &= ~FlagHidden;
        show = !ancestorHidden;
    } else if (ancestorHidden || hide) {
        walkChildren = hide;
    } else if (flags & FlagHidden) {
        walkChildren = false;
    } else {
        show = true;
    }
    if (show) {
        newHidden = false;
        if ((flags & FlagExclusiveVisible) && scene) {
            const uint32_t type = getType();
            std::vector<SceneObject*> rivals;
            scene->forObjects([&](SceneObject* o) {
                if (o != this && o->getType() == type)
                    rivals.push_back(o);
            });
            for (SceneObject* rival : rivals)
                rival->setHidden(true, true);
        }
    }
    if ((flags & FlagHidden) != ownBefore) {
        ++sHiddenFlagChanges;
        invalidateWorldTransforms();
    }
    if (newHidden != hidden) {
        hidden = newHidden;
        hideChanged();
        if (animator)
            animator->hideChanged();
    }
    return walkChildren;
}

// --- Transforms ---------------------------------------------------------------

void SceneObject::setLocalTransform(const matrix& m)
{
    const matrix& current = localTransform;
    bool same = true;
    for (int k = 0; k < 16 && same; ++k)
        same = std::fabs(m[k] - current[k]) < kTransformEpsilon;
    if (same)
        return;
    localTransform = m;
    notifyTransformHierarchy();
}

matrix SceneObject::ownTransform() const
{
    if (animator && animator->isLinked())
        return getAnimatedLocalTransform().mul44(localTransform);
    return localTransform;
}

matrix SceneObject::getWorldTransform() const
{
    // The world is the parent's world after the object's own transform. Up to the first
    // object whose entry holds, then down again filling the entries; the own transform
    // is compared every time, so a component written without a notification is seen
    // at least for the object itself.
    struct Stale {
        const SceneObject* object;
        matrix own;
    };
    std::vector<Stale> stale;
    const SceneObject* o = this;
    for (; o; o = o->parent) {
        matrix own = o->ownTransform();
        if (o->mWorldValid && o->mWorldParent == o->parent && sameBits(own, o->mWorldOwn))
            break;
        // A valid entry whose own transform changed unseen: the entries below it
        // were made from its old world.
        if (o->mWorldValid && o->mWorldParent == o->parent)
            const_cast<SceneObject*>(o)->invalidateWorldTransforms();
        stale.push_back({o, own});
    }
    if (stale.empty())
        return mWorld;
    matrix world;
    for (size_t i = stale.size(); i-- > 0;) {
        const SceneObject* s = stale[i].object;
        world = s->parent ? s->parent->mWorld.mul44(stale[i].own) : stale[i].own;
        s->mWorld = world;
        s->mWorldOwn = stale[i].own;
        s->mWorldParent = s->parent;
        s->mWorldValid = true;
    }
    return world;
}

matrix SceneObject::getAnimatedLocalTransform() const
{
    if (!animator || !animator->isLinked()) {
        Log::warn("WARNING: SceneObject::getAnimatedLocalTransform !animationControl()->hasModelAnimation()");
        return matrix();
    }
    if (parent && parent->animator && parent->animator->isLinked())
        return inverseOf(parent->animator->animationMatrix).mul44(animator->animationMatrix);
    return animator->animationMatrix;
}

matrix SceneObject::getAnimatedWorldTransform() const
{
    if (animator && animator->isLinked()) {
        if (!parent) {
            Log::error("INTERNAL ERROR SceneObject::getAnimatedWorldTransform should not get here - used animxform but "
                       "no parent");
            return matrix();
        }
        return parent->getWorldTransform().mul44(getAnimatedLocalTransform());
    }
    return parent ? parent->getWorldTransform() : matrix();
}

void SceneObject::setWorldTransform(const matrix& w)
{
    matrix frame;
    if (animator && animator->isLinked())
        frame = getAnimatedWorldTransform();
    else if (parent)
        frame = parent->getWorldTransform();
    else {
        setLocalTransform(w);
        return;
    }
    setLocalTransform(inverseOf(frame).mul44(w));
}

void SceneObject::setLocalPivot(const vec4& pivot)
{
    localTransform.components.pivot = vec3(pivot.x, pivot.y, pivot.z);
    // The matrix moves with the pivot; callers notify (if at all) after the next change.
    invalidateWorldTransforms();
}

vec4 SceneObject::getLocalPivot() const { return vec4(localTransform.components.pivot, 0.0f); }

void SceneObject::centerPivot()
{
    const matrix local = localTransform;
    const AxisBounds* bounds = getBounds();
    if (!bounds) {
        localTransform.components.pivot = vec3(0, 0, 0);
    } else {
        const matrix world = getWorldTransform();
        const vec3 centre = (bounds->min + bounds->max) * 0.5f;
        const vec4 d(centre.x - world[12], centre.y - world[13], centre.z - world[14], 0.0f);
        const vec4 p = mul3x3(inverseOf(world), d);
        localTransform.components.pivot = vec3(p.x, p.y, p.z);
    }
    invalidateWorldTransforms();
    setLocalTransform(local);
}

void SceneObject::setWorldTransformPivot(const matrix& target)
{
    const matrix local = localTransform;
    const matrix world = getWorldTransform();
    const vec3 pivot = localTransform.components.pivot;
    const vec4 worldPivot = world.mulPoint(vec4(pivot, 1.0f));
    const vec4 d(worldPivot.x - target[12], worldPivot.y - target[13], worldPivot.z - target[14], 0.0f);
    const vec4 shift = mul3x3(inverseOf(world), d);
    localTransform.components.pivot = pivot - vec3(shift.x, shift.y, shift.z);
    invalidateWorldTransforms();
    setLocalTransform(local);
    if (animator) {
        animator->properties.updateExistingKeyFramesFromCurrentSceneState(0);
        setLocalTransform(animator->getLocalTransformAtTime(animator->getCurrentTime()));
    }
}

matrix SceneObject::getWorldTransformPivot() const
{
    matrix world = getWorldTransform();
    const vec3& p = localTransform.components.pivot;
    world.translate(p.x, p.y, p.z);
    return world;
}

// --- Queries ------------------------------------------------------------------

SmartReference<SceneObject> SceneObject::select(const vec4& origin, const vec4& direction, float& distance, bool a,
                                                float b, bool c) const
{
    // Children before their parent (a parent wins only when strictly nearer), every
    // object tested against the nearest hit so far; with a stack of its own.
    struct Frame {
        const SceneObject* object;
        size_t next;
    };
    SmartReference<SceneObject> result;
    std::vector<Frame> stack{{this, 0}};
    while (!stack.empty()) {
        Frame& frame = stack.back();
        const SceneObject* node = frame.object;
        if (frame.next < node->children.size()) {
            if (const SceneObject* child = node->children[frame.next++].get())
                stack.push_back({child, 0});
            continue;
        }
        stack.pop_back();
        if (node->hidden)
            continue;
        const matrix world = node->getWorldTransform();
        matrix inverse = world;
        if (!inverse.invertAffine())
            continue;
        const vec4 o = inverse.mulPoint(origin);
        vec4 v = mul3x3(inverse, direction);
        const float len = length(vec3(v.x, v.y, v.z));
        if (len > 0.0f)
            v = v / len;
        v.w = 0.0f;
        float t = distance;
        if (node->rayIntersect(o, v, t, a, b, c)) {
            const vec4 h = world.mulPoint(o + v * t);
            const float worldDistance =
                (h.x - origin.x) * direction.x + (h.y - origin.y) * direction.y + (h.z - origin.z) * direction.z;
            if (worldDistance < distance) {
                distance = worldDistance;
                result = const_cast<SceneObject*>(node);
            }
        }
    }
    return result;
}

void SceneObject::getBoundsDeep(AxisBounds& box, bool includePositions, bool includeHidden) const
{
    // Pre-order, a hidden object leaving out its subtree unless asked; with a stack of its own.
    std::vector<const SceneObject*> pending{this};
    while (!pending.empty()) {
        const SceneObject* node = pending.back();
        pending.pop_back();
        if (node->hidden && !includeHidden)
            continue;
        if (const AxisBounds* own = node->getBounds()) {
            box.grow(*own);
        } else if (includePositions) {
            const matrix world = node->getWorldTransform();
            box.grow(vec3(world[12], world[13], world[14]));
        }
        for (size_t i = node->children.size(); i-- > 0;)
            if (node->children[i])
                pending.push_back(node->children[i].get());
    }
}

AutoWindow* SceneObject::placeGUIDrawer(AutoWindow* window, const char* title, bool* open, bool, const char* tooltip)
{
    if (!window)
        return nullptr;
    AutoWindow* contents = window->placeGUIDrawer(title, open, tooltip, nullptr);
    if (!contents)
        Log::warn("SceneObject::placeGUIDrawer - !placeGUIDrawerContents");
    return contents;
}

// --- Blocks -------------------------------------------------------------------

void SceneObject::write(Serializer& serializer) const
{
    WriteBlock block("SObject", serializer);
    block.write("name", name);
    if (!(serializer.hint == Serializer::HintUndoHistory && !transformInMainHistory()))
        localTransform.write(block);
    uint32_t stored = flags;
    if (serializer.hint == Serializer::HintUndoHistory)
        stored &= ~FlagCollapsed;
    if (flags & FlagWriteWithoutId)
        stored &= ~(FlagWriteWithoutId | FlagFixed);
    block.write("flags", stored);
    if (!(flags & FlagWriteWithoutId))
        block.write("uid", id);
    block.write("ctlData", (uint8_t)1);
    block.commit();
    if (serializer.hint != Serializer::HintCopyPaste && animator)
        animator->write(serializer);
}

void SceneObject::read(Serializer& serializer)
{
    FindBlock block("SObject", serializer);
    if (!block.found())
        return;
    if (serializer.hint != Serializer::HintCopyPaste) {
        block.read("name", &name);
        if (block.findField("xform") || block.findField("xformT"))
            localTransform.read(block);
        block.read("flags", &flags);
        // The bit is set only while objects are being copied; one stored in a file or a
        // pasted payload would keep the object's id out of every later write.
        flags &= ~FlagWriteWithoutId;
        uint64_t uid = 0;
        if (block.read("uid", &uid))
            setID(uid);
    }
    // Transform and hidden flag were written directly.
    invalidateWorldTransforms();
    uint8_t controlData = 0;
    block.read("ctlData", &controlData);
    if (controlData && serializer.hint != Serializer::HintCopyPaste && animator)
        animator->read(serializer);
}

void SceneObject::writeHistoryExtra(Serializer& serializer) const
{
    if (serializer.hint == Serializer::HintSecondaryHistoryB) {
        WriteBlock block("SOTimels", serializer);
        block.write("OLColap", (uint8_t)(flags & FlagCollapsed));
        block.commit();
    } else if (serializer.hint == Serializer::HintSecondaryHistoryA && !transformInMainHistory()) {
        WriteBlock block("SOSub", serializer);
        localTransform.write(block);
        block.commit();
    }
}

void SceneObject::readHistoryExtra(Serializer& serializer)
{
    if (serializer.hint == Serializer::HintSecondaryHistoryB) {
        FindBlock block("SOTimels", serializer);
        uint8_t collapsed = 0;
        block.read("OLColap", &collapsed);
        flags = collapsed ? (flags | FlagCollapsed) : (flags & ~FlagCollapsed);
    } else if (serializer.hint == Serializer::HintSecondaryHistoryA && !transformInMainHistory()) {
        FindBlock block("SOSub", serializer);
        if (block.found()) {
            SceneTransform previous = localTransform;
            localTransform.read(block);
            if (!(previous == localTransform))
                notifyTransformHierarchy();
        }
    }
}

}  // namespace qorv
