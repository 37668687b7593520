/*
 * Keeps the list of spline shapes, their parent and child hierarchy, and the per-shape settings,
 * tiles and hashes. Shapes are addressed by index, which shifts as shapes are inserted or moved,
 * while the hierarchy stores uids in rootKids and in the kidsByID of each shape. findShapeFromUID
 * and getShapeParent bridge the two through caches that are checked before use, so a stale index
 * costs a scan instead of giving a wrong answer. An instance names its original in sourceUID, and
 * several queries go to that original first. Most queries answer a bad index with a neutral value
 * such as false, -1 or an empty list.
 */
#include "spline/SplineBase.h"

#include "core/Hash.h"

#include <algorithm>
#include <unordered_set>

namespace qorv {

namespace {

// The point at index, or null when there is none.
template <typename Shapes>
auto splinePointAt(Shapes& shapes, SplineIndex index) -> decltype(&shapes[0].points[0])
{
    // Constness follows the container, so const getters and setters share this lookup. The pointer
    // holds only until the shape list or its points are resized.
    if (index.shape < 0 || size_t(index.shape) >= shapes.size() || index.point < 0 ||
        size_t(index.point) >= shapes[size_t(index.shape)].points.size())
        return nullptr;
    return &shapes[size_t(index.shape)].points[size_t(index.point)];
}

// Maps a position along the shape to a slot, the last slot being reached only at the very end:
// with 5 slots, 0.375 gives 1.5 and slot 1, while 1.0 gives slot 4. The small addend keeps a
// product that rounds just below a whole number from falling into the slot before.
int32_t splineTileSlotOf(float t, int32_t slotCount)
{
    // Clamped first: a position outside 0..1 must not overflow the conversion.
    const float slot = std::clamp(t, 0.0f, 1.0f) * float(slotCount - 1) + 0.00001f;
    return int32_t(slot);
}

} // namespace

SplineShape& SplineBase::addShape()
{
    // A sourceUID of all ones marks a shape that is no instance. The new shape goes right after
    // the last such shape, ahead of instances that follow it.
    int32_t lastOrdinary = -1;
    for (int32_t i = 0; i < getShapeCount(); ++i)
        if (shapes[size_t(i)].sourceUID == ~uint64_t(0))
            lastOrdinary = i;
    auto it = shapes.insert(shapes.begin() + (lastOrdinary + 1), SplineShape());
    baseCount += 100;
    it->uid = baseCount;
    rootKids.push_back(it->uid);
    shapesChanged();
    // Looked up again by index, so that nothing depends on the iterator outliving shapesChanged.
    return shapes[size_t(lastOrdinary + 1)];
}

// An id of 0 asks for a new one; another value is kept, and baseCount moves up to a multiple of
// 100 at or above it. Registering 250 when baseCount is 100 leaves 300, so the next new id is 400.
void SplineBase::generateOrRegisterUID(uint64_t& id)
{
    if (id == 0) {
        baseCount += 100;
        id = baseCount;
        return;
    }
    baseCount = std::max(baseCount, id);
    if (baseCount % 100 != 0)
        baseCount += 100 - baseCount % 100;
}

uint64_t SplineBase::getShapeUID(int32_t shape) const
{
    return shapeExists(shape) ? shapes[size_t(shape)].uid : ~uint64_t(0);
}

int32_t SplineBase::findShapeFromUID(uint64_t uid) const
{
    auto cached = mUidIndexCache.find(uid);
    // The cached index may date from before an insert or a renumbering, so it counts only if the
    // shape there still has this uid.
    if (cached != mUidIndexCache.end() && shapeExists(cached->second) && shapes[size_t(cached->second)].uid == uid)
        return cached->second;
    for (int32_t i = 0; i < getShapeCount(); ++i)
        if (shapes[size_t(i)].uid == uid) {
            mUidIndexCache[uid] = i;
            return i;
        }
    // A miss is not cached, so a shape that gets this uid later is found.
    return -1;
}

// The list to edit when a shape moves or changes uid. It falls back to rootKids when there is no
// parent, so the caller still has to look for the uid in it. The reference points into shapes and
// must not be kept across a change of that list.
std::vector<uint64_t>& SplineBase::listHolding(int32_t shape)
{
    const int32_t parent = getShapeParent(shape);
    return parent < 0 ? rootKids : shapes[size_t(parent)].kidsByID;
}

void SplineBase::overrideShapeUID(int32_t shape, uint64_t newId)
{
    if (!shapeExists(shape))
        return;
    const uint64_t old = shapes[size_t(shape)].uid;
    // The holding list is renamed while the shape still has its old uid, because finding the
    // parent searches for that uid.
    for (uint64_t& entry : listHolding(shape))
        if (entry == old)
            entry = newId;
    shapes[size_t(shape)].uid = newId;
}

int32_t SplineBase::getPointsInShape(int32_t shape) const
{
    return shapeExists(shape) ? shapes[size_t(shape)].size() : 0;
}

bool SplineBase::indexExists(const SplineSubPoint& index) const
{
    return shapeExists(index.shape) && index.point >= 0 && index.point < shapes[size_t(index.shape)].size();
}

void SplineBase::renameShape(int32_t shape, const std::string& name)
{
    if (shapeExists(shape))
        shapes[size_t(shape)].name = name;
}

int32_t SplineBase::getShapeOriginal(int32_t shape) const
{
    if (!shapeExists(shape))
        return -1;
    return shapeIsInstance(shape) ? findShapeFromUID(shapes[size_t(shape)].sourceUID) : shape;
}

// The original comes first, then its instances in index order, whichever of them was passed in.
// The result is empty when the original cannot be found.
std::vector<int32_t> SplineBase::findInstancesOfShape(int32_t shape) const
{
    std::vector<int32_t> result;
    const int32_t source = getShapeOriginal(shape);
    if (source < 0)
        return result;
    result.push_back(source);
    const uint64_t uid = shapes[size_t(source)].uid;
    for (int32_t i = 0; i < getShapeCount(); ++i)
        if (shapes[size_t(i)].sourceUID == uid)
            result.push_back(i);
    return result;
}

// Returns -1 for a root shape, but also for a missing shape and for one with an instanceIndex
// above 0, so -1 alone does not prove that the shape is in rootKids.
int32_t SplineBase::getShapeParent(int32_t shape) const
{
    if (!shapeExists(shape) || shapes[size_t(shape)].instanceIndex > 0)
        return -1;
    // Const queries refresh the parent caches, as the hierarchy walks depend on them.
    SplineShape& s = const_cast<SplineShape&>(shapes[size_t(shape)]);
    if (s.parentCache == -1 || shapeExists(s.parentCache)) {
        const std::vector<uint64_t>& list = s.parentCache == -1 ? rootKids : shapes[size_t(s.parentCache)].kidsByID;
        // The cache holds only if the remembered slot still has this uid. That catches reordered
        // children as well as a parent index that now means another shape.
        if (s.parentSlotCache >= 0 && size_t(s.parentSlotCache) < list.size() && list[size_t(s.parentSlotCache)] == s.uid)
            return s.parentCache;
    }
    for (int32_t i = 0; i < getShapeCount(); ++i) {
        const std::vector<uint64_t>& kids = shapes[size_t(i)].kidsByID;
        auto it = std::find(kids.begin(), kids.end(), s.uid);
        if (it != kids.end()) {
            s.parentCache = i;
            s.parentSlotCache = int32_t(it - kids.begin());
            return i;
        }
    }
    s.parentCache = -1;
    auto it = std::find(rootKids.begin(), rootKids.end(), s.uid);
    if (it != rootKids.end())
        s.parentSlotCache = int32_t(it - rootKids.begin());
    return -1;
}

// Index -1 stands for the root. Instances are added only while symmetry is enabled, even if the
// caller asks for them.
std::vector<uint64_t> SplineBase::getShapeChildren(int32_t shape, bool withInstances) const
{
    if (shape != -1 && !shapeExists(shape))
        return {};
    const std::vector<uint64_t>& kids = shape == -1 ? rootKids : shapes[size_t(shape)].kidsByID;
    if (!withInstances || !symmetrySettings.enabled)
        return kids;
    // Each child followed by its instances, in index order.
    std::vector<uint64_t> result;
    for (uint64_t kid : kids)
        for (const SplineShape& s : shapes)
            if (s.uid == kid || s.sourceUID == kid)
                result.push_back(s.uid);
    return result;
}

std::vector<int32_t> SplineBase::getShapeChildrenByIndex(int32_t shape, bool withInstances) const
{
    std::vector<int32_t> result;
    // A uid without a shape stays in the result as -1, so positions match the uid list and callers
    // must skip negative entries.
    for (uint64_t uid : getShapeChildren(shape, withInstances))
        result.push_back(findShapeFromUID(uid));
    return result;
}

int32_t SplineBase::getShapeChildOrder(int32_t shape) const
{
    if (!shapeExists(shape))
        return -1;
    const int32_t parent = getShapeParent(shape);
    const std::vector<uint64_t>& list = parent < 0 ? rootKids : shapes[size_t(parent)].kidsByID;
    auto it = std::find(list.begin(), list.end(), shapes[size_t(shape)].uid);
    return it == list.end() ? -1 : int32_t(it - list.begin());
}

// Searches downwards from the ancestor. The root, -1, is an ancestor of every existing shape, and
// a shape does not count as its own ancestor unless the child lists form a loop.
bool SplineBase::shapeIsAncestor(int32_t ancestor, int32_t shape) const
{
    if (!shapeExists(shape))
        return false;
    if (ancestor == -1)
        return true;
    if (!shapeExists(ancestor))
        return false;
    const uint64_t uid = shapes[size_t(shape)].uid;
    // Each shape is expanded once, so the search ends even if the child lists form a loop.
    std::unordered_set<int32_t> visited{ancestor};
    std::vector<int32_t> pending{ancestor};
    while (!pending.empty()) {
        const int32_t at = pending.back();
        pending.pop_back();
        for (uint64_t kid : shapes[size_t(at)].kidsByID) {
            if (kid == uid)
                return true;
            const int32_t k = findShapeFromUID(kid);
            if (k >= 0 && visited.insert(k).second)
                pending.push_back(k);
        }
    }
    return false;
}

// Moves a child under a new parent, or to the root with -1, and returns false without changing
// anything if the move is refused. Instances can be neither parent nor child here.
bool SplineBase::addShapeChild(int32_t parent, int32_t child, int32_t position)
{
    if (parent != -1 && (!shapeExists(parent) || shapeIsInstance(parent)))
        return false;
    if (!shapeExists(child) || shapeIsInstance(child) || position < 0)
        return false;
    // Putting a shape below itself or one of its descendants would cut that branch off from the
    // root and make a loop.
    if (parent == child || (parent != -1 && shapeIsAncestor(child, parent)))
        return false;
    std::vector<uint64_t>& target = parent < 0 ? rootKids : shapes[size_t(parent)].kidsByID;
    if (parent >= 0)
        position = std::min(position, int32_t(target.size()));
    const uint64_t uid = shapes[size_t(child)].uid;
    std::vector<uint64_t>& current = listHolding(child);
    // Walks backwards so that erasing leaves the indices still to be visited valid.
    for (size_t i = current.size(); i-- > 0;)
        if (current[i] == uid) {
            current.erase(current.begin() + ptrdiff_t(i));
            // The position counts in the list as it was before the removal. In A, B, C, D, moving
            // A to 3 erases slot 0 and lowers the position to 2, which gives B, C, A, D.
            if (&current == &target && int32_t(i) < position)
                --position;
        }
    const size_t at = std::min(size_t(std::max(position, 0)), target.size());
    target.insert(target.begin() + ptrdiff_t(at), uid);
    return true;
}

// Only the index changes; parents and children refer to uids and stay as they are. The target
// counts after the removal: with 4 shapes, moving 1 to 4 is clamped to 3, the last place.
void SplineBase::renumberShape(int32_t from, int32_t to)
{
    const int32_t count = getShapeCount();
    if (from < 0 || from == to || from >= count || to < 0 || to > count)
        return;
    SplineShape moved = std::move(shapes[size_t(from)]);
    shapes.erase(shapes.begin() + from);
    to = std::min(to, int32_t(shapes.size()));
    shapes.insert(shapes.begin() + to, std::move(moved));
}

std::vector<int32_t> SplineBase::getShapeIndicesInDrawTraversalOrder() const
{
    std::vector<int32_t> result;
    std::unordered_set<int32_t> visited;
    // Depth first with an explicit stack; children are pushed in reverse to keep order.
    std::vector<int32_t> pending{-1};
    while (!pending.empty()) {
        const int32_t at = pending.back();
        pending.pop_back();
        // A hidden shape drops its whole branch, whereas one that merely cannot render or has no
        // points is left out itself and its children are still walked.
        if (at != -1 && !shapeIsVisible(at, true))
            continue;
        if (at != -1 && shapeCanRender(at) && !shapes[size_t(at)].points.empty())
            result.push_back(at);
        const std::vector<int32_t> kids = getShapeChildrenByIndex(at, true);
        for (auto it = kids.rbegin(); it != kids.rend(); ++it)
            if (*it >= 0 && visited.insert(*it).second)
                pending.push_back(*it);
    }
    return result;
}

// Mixes shape indices, not uids, in depth-first order starting with -1 for the root. Renumbering
// shapes can therefore change the value although no parent changed.
uint64_t SplineBase::getHierarchyHash() const
{
    Hash h;
    std::unordered_set<int32_t> visited;
    std::vector<int32_t> pending{-1};
    while (!pending.empty()) {
        const int32_t at = pending.back();
        pending.pop_back();
        h.mix(at);
        const std::vector<uint64_t>& kids = at < 0 ? rootKids : shapes[size_t(at)].kidsByID;
        for (auto it = kids.rbegin(); it != kids.rend(); ++it) {
            const int32_t k = findShapeFromUID(*it);
            if (k >= 0 && visited.insert(k).second)
                pending.push_back(k);
        }
    }
    return h.value;
}

// Tiles are stored by position, not slot, so the same tile can answer for another slot when
// slotCount changes. If several fall into one slot, the first in the list wins.
SplineTileID SplineBase::findTextureTile(int32_t shape, int32_t slot, int32_t slotCount) const
{
    if (!shapeExists(shape) || slotCount < 0)
        return SplineTileID();
    for (const SplineTileAssignment& tile : shapes[size_t(shape)].tiles)
        if (splineTileSlotOf(tile.t, slotCount) == slot)
            return tile.id;
    return SplineTileID();
}

void SplineBase::setTextureTile(int32_t shape, int32_t slot, int32_t slotCount, SplineTileID id)
{
    if (!shapeExists(shape) || slotCount < 0)
        return;
    std::vector<SplineTileAssignment>& tiles = shapes[size_t(shape)].tiles;
    // Clears every tile that falls into the slot at this slotCount, which may be several if they
    // were set with a larger count.
    tiles.erase(std::remove_if(tiles.begin(), tiles.end(),
                               [&](const SplineTileAssignment& a) { return splineTileSlotOf(a.t, slotCount) == slot; }),
                tiles.end());
    // This id means no tile, so the slot is left empty.
    if (id.column == -1 && id.row == 0)
        return;
    // An inner slot stores its middle, so that splineTileSlotOf leads back to it: slot 1 of 5
    // gives 1.5 / 4 = 0.375. The first and last slots store the exact ends.
    float t = 1.0f;
    if (slot == 0)
        t = 0.0f;
    else if (slot < slotCount - 1)
        t = (float(slot) + 0.5f) / float(std::max(1, slotCount - 1));
    tiles.push_back({id, t});
    std::stable_sort(tiles.begin(), tiles.end(),
                     [](const SplineTileAssignment& a, const SplineTileAssignment& b) { return a.t < b.t; });
}

void SplineBase::swapTextureTiles(int32_t shape, int32_t slotA, int32_t slotB, int32_t slotCount, bool move)
{
    // Both tiles are read before either slot is written, as each write erases what its slot held.
    const SplineTileID a = findTextureTile(shape, slotA, slotCount);
    const SplineTileID b = findTextureTile(shape, slotB, slotCount);
    SplineTileID intoA = b;
    // A move leaves one of two fixed ids in slot A, chosen by the low flag bit of the tile taken
    // from it. That bit is cleared on the copy that goes to slot B.
    if (move)
        intoA = (a.flags & 1) ? SplineTileID{1, 0, 0} : SplineTileID{-1, 0, 0};
    setTextureTile(shape, slotA, slotCount, intoA);
    SplineTileID intoB = a;
    intoB.flags &= ~1;
    setTextureTile(shape, slotB, slotCount, intoB);
}

bool SplineBase::shapeIsClosed(int32_t shape) const
{
    return shapeExists(shape) && shapes[size_t(shape)].looped;
}

// Solid mode treats every existing shape as a loop, whatever its own flag says; shapeIsClosed
// reports the flag alone.
bool SplineBase::shapeIsLooped(int32_t shape) const
{
    return shapeExists(shape) && (shapes[size_t(shape)].looped || renderMode == SplineRenderMode::Solid);
}

void SplineBase::setShapeLooped(int32_t shape, bool looped)
{
    if (!shapeExists(shape))
        return;
    shapes[size_t(shape)].looped = looped;
    syncShapeFromInstance(shape);
    shapesChanged();
}

bool SplineBase::shapeIsVisible(int32_t shape, bool withAncestors) const
{
    int32_t at = getShapeOriginal(shape);
    if (at < 0)
        return false;
    if (!withAncestors)
        return shapes[size_t(at)].visible;
    std::unordered_set<int32_t> visited;
    // The climb ends at the root or, if the parents form a loop, at the first shape met twice.
    while (at >= 0 && visited.insert(at).second) {
        if (!shapes[size_t(at)].visible)
            return false;
        at = getShapeParent(at);
    }
    return true;
}

void SplineBase::setShapeVisible(int32_t shape, bool visible)
{
    if (!shapeExists(shape))
        return;
    shapes[size_t(shape)].visible = visible;
    shapesChanged();
}

// The stored flag has an effect only in Tube mode and is kept while another mode is active.
bool SplineBase::shapeIsUFlipped(int32_t shape) const
{
    return shapeExists(shape) && shapes[size_t(shape)].flipU && renderMode == SplineRenderMode::Tube;
}

void SplineBase::setShapeUFlipped(int32_t shape, bool flipped)
{
    if (!shapeExists(shape))
        return;
    shapes[size_t(shape)].flipU = flipped;
    syncShapeFromInstance(shape);
    shapesChanged();
}

bool SplineBase::shapeIsFilled(int32_t shape) const
{
    if (renderMode != SplineRenderMode::Solid || !shapeIsLooped(shape))
        return false;
    const SplineShape& s = shapes[size_t(shape)];
    if (s.size() < 2)
        return false;
    // Two points enclose an area only if a handle bends the outline. The limit is on the squared
    // length, so a handle of 0.002 gives 0.000004 and passes, while one of 0.0005 does not.
    if (s.size() == 2) {
        for (const SplinePoint& p : s.points)
            for (const vec4* h : {&p.inHandle, &p.outHandle})
                if (h->x * h->x + h->y * h->y + h->z * h->z >= 0.000001f)
                    return true;
        return false;
    }
    return true;
}

void SplineBase::setShapeFilled(int32_t shape, bool filled)
{
    if (!shapeExists(shape))
        return;
    // Filling closes the shape too; switching it off later leaves the shape looped.
    if (filled)
        shapes[size_t(shape)].looped = true;
    shapes[size_t(shape)].filled = filled;
    shapesChanged();
}

SplineBooleanMode SplineBase::getShapeMode(int32_t shape) const
{
    const int32_t source = getShapeOriginal(shape);
    return source < 0 ? SplineBooleanMode::Normal : shapes[size_t(source)].mode;
}

// Called on an original, it writes the mode to that shape and its instances together, so they
// agree. A call on an instance does nothing.
void SplineBase::setShapeMode(int32_t shape, SplineBooleanMode mode)
{
    if (!shapeExists(shape) || shapeIsInstance(shape))
        return;
    const uint64_t uid = shapes[size_t(shape)].uid;
    for (SplineShape& s : shapes)
        if (&s == &shapes[size_t(shape)] || s.sourceUID == uid)
            s.mode = mode;
    shapesChanged();
}

bool SplineBase::shapeCanRender(int32_t shape) const
{
    // The visibility test comes first because it is false for a missing shape, which keeps the
    // index below in range.
    return shapeIsVisible(shape, true) && shapes[size_t(shape)].renderable;
}

bool SplineBase::pointCanBeRounded(SplineIndex index) const
{
    if (!shapeExists(index.shape) || index.point < 0 || index.point >= shapes[size_t(index.shape)].size())
        return false;
    // The ends of an open shape have a neighbour on one side only, so there is no corner to round.
    return shapeIsLooped(index.shape) || (index.point != 0 && index.point != shapes[size_t(index.shape)].size() - 1);
}

bool SplineBase::getPointMirroredHandles(SplineIndex index) const
{
    const SplinePoint* p = splinePointAt(shapes, index);
    return p && p->mirroredHandles;
}

// Stores the flag alone; the handles stay where they are. A missing point is ignored.
void SplineBase::setPointMirroredHandles(SplineIndex index, bool mirrored)
{
    if (SplinePoint* p = splinePointAt(shapes, index))
        p->mirroredHandles = mirrored;
}

bool SplineBase::getPointLinkedLengths(SplineIndex index) const
{
    const SplinePoint* p = splinePointAt(shapes, index);
    return p && p->linkedLengths;
}

void SplineBase::setPointLinkedLengths(SplineIndex index, bool linked)
{
    if (SplinePoint* p = splinePointAt(shapes, index))
        p->linkedLengths = linked;
}

void SplineBase::reverseShape(int32_t shape)
{
    if (!shapeExists(shape))
        return;
    // The test includes the render mode, so in Solid mode a shape with its looped flag off is
    // reversed without the rotation.
    if (!shapeIsLooped(shape))
        shapes[size_t(shape)].rotatePointOrder();
    shapes[size_t(shape)].reverse();
    syncShapeFromInstance(shape);
    shapesChanged();
}

void SplineBase::rotatePointsInShape(int32_t shape)
{
    if (!shapeExists(shape))
        return;
    shapes[size_t(shape)].rotatePointOrder();
    syncShapeFromInstance(shape);
    shapesChanged();
}

bool SplineBase::shapeIsCollapsedInUI(int32_t shape) const
{
    return shapeExists(shape) && shapes[size_t(shape)].collapsed;
}

void SplineBase::setShapeCollapsedInUI(int32_t shape, bool collapsed)
{
    if (shapeExists(shape))
        shapes[size_t(shape)].collapsed = collapsed;
}

uint64_t SplineBase::getLocalHashForShape(int32_t shape) const
{
    // A missing shape gives the hash's starting value, not 0.
    return shapeExists(shape) ? shapes[size_t(shape)].getHash() : Hash::Basis;
}

uint64_t SplineBase::getHash() const
{
    Hash h;
    for (int32_t i = 0; i < getShapeCount(); ++i)
        h.mix(getLocalHashForShape(i));
    // A setting influences this hash only if it is mixed here or in the hash of a shape.
    h.mix(width).mix(subdivisionTolerance).mix(lookupUsesAlpha).mix(renderMode).mix(curveDistMult);
    h.mix(shaderTestValue).mix(quantizedAA).mix(symmetrySettings.hash).mix(getHierarchyHash());
    return h.value;
}

} // namespace qorv
