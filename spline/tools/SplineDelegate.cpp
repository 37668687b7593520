/*
 * Keeps the selection of a spline's shapes and points, and deletes, groups and duplicates what is
 * selected. The selection is stored by shape UID, while callers speak in shape indices, so methods
 * translate at each call and skip entries whose shape has gone. Selecting a point also selects its
 * shape, and clearing the shapes clears the points as well. Grouping and duplicating take the
 * symmetry instances out first, look shapes up again by UID after each change because indices may
 * shift, then rebuild the instances and call shapesChanged.
 */
#include "spline/tools/SplineDelegate.h"

#include "core/StringFormat.h"
#include "scene/History.h"
#include "spline/SplineBase.h"

#include <algorithm>

namespace qorv {

namespace {

bool splineDelegateNameTaken(const SplineBase& spline, const char* name)
{
    for (const SplineShape& s : spline.shapes)
        if (s.name == name)
            return true;
    return false;
}

} // namespace

void SplineDelegate::selectShape(int32_t shape, bool additive, bool toggle)
{
    const SplineBase* spline = getSpline();
    if (!spline || !spline->shapeExists(shape))
        return;
    // Clearing comes before the toggle test, so toggle can only deselect when additive is set;
    // without it the shape always ends up selected.
    if (!additive) {
        clearShapeSelection();
        clearPointSelection();
    }
    if (toggle && shapeIsSelected(shape))
        deselectShape(shape);
    else
        selectedShapeUIDs.insert(spline->getShapeUID(shape));
}

void SplineDelegate::deselectShape(int32_t shape)
{
    const SplineBase* spline = getSpline();
    if (!spline || !spline->shapeExists(shape))
        return;
    // The points go too, otherwise a deselected shape would keep selected points that
    // deleteSelection would still delete.
    for (int32_t p = 0; p < spline->getPointsInShape(shape); ++p)
        deselectPoint(shape, p);
    selectedShapeUIDs.erase(spline->getShapeUID(shape));
}

std::unordered_set<int32_t> SplineDelegate::getSelectedShapes(bool originals) const
{
    std::unordered_set<int32_t> result;
    const SplineBase* spline = getSpline();
    if (!spline)
        return result;
    for (uint64_t uid : selectedShapeUIDs) {
        // A UID whose shape was deleted is skipped here rather than removed from the selection.
        const int32_t shape = spline->findShapeFromUID(uid);
        if (shape < 0)
            continue;
        result.insert(originals ? spline->getShapeOriginal(shape) : shape);
    }
    if (originals) {
        // A shape counts when its source or one of its source's instances is selected.
        for (int32_t i = 0; i < spline->getShapeCount(); ++i)
            if (shapeOrInstanceIsSelected(i))
                result.insert(spline->getShapeOriginal(i));
        // A shape without a valid source can put -1 into the set; callers expect indices only.
        result.erase(-1);
    }
    return result;
}

bool SplineDelegate::shapeIsSelected(int32_t shape) const
{
    const SplineBase* spline = getSpline();
    if (!spline || !spline->shapeExists(shape))
        return false;
    return selectedShapeUIDs.count(spline->getShapeUID(shape)) > 0;
}

bool SplineDelegate::shapeOrInstanceIsSelected(int32_t shape) const
{
    const SplineBase* spline = getSpline();
    if (!spline || !spline->shapeExists(shape))
        return false;
    // Two shapes match when they share a source, so selecting any one instance makes the source
    // and all its other instances count as selected.
    const int32_t original = spline->getShapeOriginal(shape);
    for (uint64_t uid : selectedShapeUIDs) {
        const int32_t selected = spline->findShapeFromUID(uid);
        if (selected >= 0 && spline->getShapeOriginal(selected) == original)
            return true;
    }
    return false;
}

bool SplineDelegate::shapeOrAncestorIsSelected(int32_t shape) const
{
    return getSelectedAncestorOfShape(shape) != -1;
}

int32_t SplineDelegate::getSelectedAncestorOfShape(int32_t shape) const
{
    const SplineBase* spline = getSpline();
    if (!spline)
        return -1;
    // Bounded by the shape count, so that a damaged hierarchy cannot make this loop.
    for (int32_t steps = 0; spline->shapeExists(shape) && steps <= spline->getShapeCount(); ++steps) {
        if (shapeIsSelected(shape))
            return shape;
        shape = spline->getShapeParent(shape);
    }
    return -1;
}

int32_t SplineDelegate::countSelectedPointsOfShape(int32_t shape) const
{
    const SplineBase* spline = getSpline();
    if (!spline || !spline->shapeExists(shape))
        return 0;
    // Stored points beyond the shape's present count are left out; otherwise stale entries could
    // make a shape look fully selected.
    const uint64_t uid = spline->getShapeUID(shape);
    const int32_t count = spline->getPointsInShape(shape);
    int32_t selected = 0;
    for (const UIDSplineIndex& p : selectedPoints)
        if (p.shapeUID == uid && p.point >= 0 && p.point < count)
            ++selected;
    return selected;
}

bool SplineDelegate::shapeIsFullySelected(int32_t shape) const
{
    const SplineBase* spline = getSpline();
    if (!spline || !spline->shapeExists(shape))
        return false;
    const int32_t count = spline->getPointsInShape(shape);
    // An empty shape is never fully selected, although 0 equals 0.
    return count > 0 && countSelectedPointsOfShape(shape) == count;
}

bool SplineDelegate::shapeIsPartlyButNotFullySelected(int32_t shape) const
{
    const SplineBase* spline = getSpline();
    if (!spline || !spline->shapeExists(shape))
        return false;
    const int32_t selected = countSelectedPointsOfShape(shape);
    // With four points, one to three selected are partly selected; none and all four are not.
    return selected > 0 && selected < spline->getPointsInShape(shape);
}

void SplineDelegate::clearShapeSelection()
{
    if (!getSpline())
        return;
    selectedShapeUIDs.clear();
    // Points go with their shapes, so a caller that wants to keep the points must not use this.
    clearPointSelection();
}

void SplineDelegate::selectPoint(int32_t shape, int32_t point, bool additive, bool toggle)
{
    const SplineBase* spline = getSpline();
    SplineSubPoint index;
    index.shape = shape;
    index.point = point;
    // A negative point is refused before indexExists is asked.
    if (!spline || point < 0 || !spline->indexExists(index))
        return;
    if (!additive) {
        selectedPoints.clear();
        selectedShapeUIDs.clear();
    }
    const UIDSplineIndex entry{spline->getShapeUID(shape), point};
    // Toggling a point off leaves its shape selected, and as the selection was cleared above
    // unless additive, this branch needs additive.
    if (toggle && selectedPoints.count(entry)) {
        selectedPoints.erase(entry);
        return;
    }
    selectedPoints.insert(entry);
    // Keeps the rule that a newly selected point's shape is selected too; deleteSelection relies
    // on the partial test to tell such a shape from one selected as a whole.
    selectedShapeUIDs.insert(entry.shapeUID);
}

void SplineDelegate::deselectPoint(int32_t shape, int32_t point)
{
    const SplineBase* spline = getSpline();
    if (!spline || !spline->shapeExists(shape))
        return;
    // Only the point is dropped; its shape stays selected even when this was its last selected
    // point.
    selectedPoints.erase(UIDSplineIndex{spline->getShapeUID(shape), point});
}

void SplineDelegate::deselectPoint(SplineIndex index)
{
    deselectPoint(index.shape, index.point);
}

bool SplineDelegate::pointIsSelected(int32_t shape, int32_t point) const
{
    const SplineBase* spline = getSpline();
    if (!spline || !spline->shapeExists(shape))
        return false;
    return selectedPoints.count(UIDSplineIndex{spline->getShapeUID(shape), point}) > 0;
}

bool SplineDelegate::pointIsSelected(SplineIndex index) const
{
    return pointIsSelected(index.shape, index.point);
}

int32_t SplineDelegate::getFirstSelectedShape() const
{
    const SplineBase* spline = getSpline();
    if (!spline)
        return -1;
    // First in the order of the stored UIDs, which need not be the order of the shapes in the
    // spline.
    for (uint64_t uid : selectedShapeUIDs) {
        const int32_t shape = spline->findShapeFromUID(uid);
        if (shape >= 0)
            return shape;
    }
    return -1;
}

SplineIndex SplineDelegate::getFirstSelectedPoint() const
{
    const SplineBase* spline = getSpline();
    if (!spline)
        return {};
    for (const UIDSplineIndex& p : selectedPoints) {
        const int32_t shape = spline->findShapeFromUID(p.shapeUID);
        // Skips entries whose shape has gone or whose point lies past the end, so the result can
        // be used as an index at once; the default index means nothing was found.
        if (shape >= 0 && p.point >= 0 && p.point < spline->getPointsInShape(shape))
            return {shape, p.point};
    }
    return {};
}

void SplineDelegate::clearPointSelection()
{
    if (!getSpline())
        return;
    selectedPoints.clear();
}

std::set<SplineIndex> SplineDelegate::getSelectedPoints() const
{
    std::set<SplineIndex> result;
    const SplineBase* spline = getSpline();
    if (!spline)
        return result;
    // Translates to present indices and drops stale entries, so the result can be smaller than the
    // stored selection.
    for (const UIDSplineIndex& p : selectedPoints) {
        const int32_t shape = spline->findShapeFromUID(p.shapeUID);
        if (shape >= 0 && p.point >= 0 && p.point < spline->getPointsInShape(shape))
            result.insert({shape, p.point});
    }
    return result;
}

void SplineDelegate::deleteShape(int32_t shape)
{
    SplineBase* spline = getSpline();
    if (!spline || !spline->shapeExists(shape))
        return;
    spline->deleteShape(shape, true);
    // The whole selection is dropped, not just the deleted shape's part.
    clearShapeSelection();
    clearPointSelection();
}

SplineIndex SplineDelegate::deleteSelection(bool shapesOnly)
{
    SplineBase* spline = getSpline();
    if (!spline)
        return {};
    if (spline->getShapeCount() == 0) {
        clearPointSelection();
        clearShapeSelection();
        return {};
    }
    // Sources are collected before anything is deleted, because deletion would shift the indices
    // this loop walks.
    std::vector<int32_t> doomed;
    for (int32_t i = 0; i < spline->getShapeCount(); ++i) {
        const bool taken = shapeIsSelected(i) || shapeIsFullySelected(i);
        // A shape with one of its four points selected is itself selected but only partly, so it
        // is passed over and loses just that point below. With no points or all four selected it
        // goes whole. With shapesOnly, partial selection does not protect it.
        if (taken && (shapesOnly || !shapeIsPartlyButNotFullySelected(i))) {
            const int32_t original = spline->getShapeOriginal(i);
            // Several selected instances of one source add it once, so it is not deleted twice.
            if (original >= 0 && std::find(doomed.begin(), doomed.end(), original) == doomed.end())
                doomed.push_back(original);
        }
    }
    if (!doomed.empty()) {
        // When any shape is deleted, selected points of other shapes are not deleted; the
        // selection is simply cleared.
        spline->deleteShapes(doomed, true);
        clearPointSelection();
        clearShapeSelection();
        History::setUndoHint("Delete Spline Shape");
        return {};
    }
    if (shapesOnly) {
        selectedPoints.clear();
        return {};
    }
    // Each deletion moves the later points of its shape down by one; the stored
    // indices are corrected by the number already deleted from that shape.
    SplineIndex next;
    uint64_t currentUID = ~uint64_t(0);
    int32_t deletedFromShape = 0;
    // A copy, so the walk does not depend on the live selection while the spline changes. The
    // count below needs a shape's points to come together and in ascending order.
    const std::set<UIDSplineIndex> points = selectedPoints;
    for (const UIDSplineIndex& p : points) {
        if (p.shapeUID != currentUID) {
            currentUID = p.shapeUID;
            deletedFromShape = 0;
        }
        const int32_t shape = spline->findShapeFromUID(p.shapeUID);
        if (shape < 0)
            continue;
        SplineSubPoint index;
        index.shape = shape;
        // With points 1 and 3 selected, 1 goes first; the old 3 is then at 3 - 1 = 2.
        index.point = p.point - deletedFromShape;
        if (index.point < 0 || !spline->indexExists(index))
            continue;
        // Each deletion overwrites the last, so the caller gets the index deletePoint returned for
        // the final one.
        next = {shape, spline->deletePoint(index)};
        History::setUndoHint("Delete Spline Point");
        ++deletedFromShape;
    }
    return next;
}

std::set<int32_t> SplineDelegate::getSanitizedShapeSelection() const
{
    std::set<int32_t> result;
    const SplineBase* spline = getSpline();
    if (!spline)
        return result;
    const std::unordered_set<int32_t> selected = getSelectedShapes(false);
    for (int32_t shape : selected) {
        // Keeps only the topmost selected shapes: with a group and its child both selected, just
        // the group remains. Moving or copying both would handle the child twice.
        bool hasSelectedAncestor = false;
        for (int32_t other : selected)
            if (other != shape && spline->shapeIsAncestor(other, shape)) {
                hasSelectedAncestor = true;
                break;
            }
        if (!hasSelectedAncestor)
            result.insert(shape);
    }
    return result;
}

bool SplineDelegate::selectionCanBeGrouped() const
{
    const SplineBase* spline = getSpline();
    if (!spline || selectedShapeUIDs.empty())
        return false;
    const std::set<int32_t> sanitized = getSanitizedShapeSelection();
    if (sanitized.empty())
        return false;
    // Groupable shapes must be siblings. Only the topmost ones are compared, so a selected child
    // under a selected parent does not get in the way.
    const int32_t parent = spline->getShapeParent(*sanitized.begin());
    for (int32_t shape : sanitized)
        if (spline->getShapeParent(shape) != parent)
            return false;
    return true;
}

int32_t SplineDelegate::getChildOrderForChild(int32_t shape) const
{
    const SplineBase* spline = getSpline();
    if (!spline || !spline->shapeExists(shape))
        return -1;
    return spline->getShapeChildOrder(shape);
}

int32_t SplineDelegate::getTraversalOrderForShape(int32_t shape) const
{
    const SplineBase* spline = getSpline();
    if (!spline || !spline->shapeExists(shape))
        return -1;
    // Gives a 1-based position in depth-first order: with roots A (kids B and C) and D, the
    // results are A 1, B 2, C 3, D 4. A shape not reachable from the roots gives -1.
    const uint64_t wanted = spline->getShapeUID(shape);
    int32_t counter = 0;
    std::unordered_set<uint64_t> visited;
    // Depth first; children pushed in reverse so that they are visited in list order.
    std::vector<uint64_t> pending(spline->rootKids.rbegin(), spline->rootKids.rend());
    while (!pending.empty()) {
        const uint64_t uid = pending.back();
        pending.pop_back();
        // A UID met twice is counted once, which also ends the walk on a hierarchy that loops.
        if (!visited.insert(uid).second)
            continue;
        ++counter;
        if (uid == wanted)
            return counter;
        const int32_t at = spline->findShapeFromUID(uid);
        if (at < 0)
            continue;
        const std::vector<uint64_t>& kids = spline->getShape(at).kidsByID;
        pending.insert(pending.end(), kids.rbegin(), kids.rend());
    }
    return -1;
}

std::vector<uint64_t> SplineDelegate::getUIDList(const std::set<int32_t>& shapes) const
{
    std::vector<uint64_t> result;
    const SplineBase* spline = getSpline();
    if (!spline)
        return result;
    // Results follow ascending shape index; indices that no longer exist are left out, so the list
    // can be shorter than the set.
    for (int32_t shape : shapes)
        if (spline->shapeExists(shape))
            result.push_back(spline->getShapeUID(shape));
    return result;
}

void SplineDelegate::groupSelection()
{
    SplineBase* spline = getSpline();
    if (!spline)
        return;
    // With nothing selected an empty group is made at the root; a selection whose shapes have
    // different parents is refused.
    const bool nothingSelected = getSelectedShapes(false).empty();
    if (!selectionCanBeGrouped() && !nothingSelected)
        return;
    spline->deleteSymmetryInstances(-1);
    const uint64_t groupUID = spline->addShape().uid;

    // Read after the instances are removed and the group is added, so that the indices are
    // current.
    std::set<int32_t> sanitized = getSanitizedShapeSelection();
    uint64_t parentUID = ~uint64_t(0);
    int32_t position = -1;
    if (!sanitized.empty()) {
        const int32_t parent = spline->getShapeParent(*sanitized.begin());
        parentUID = parent < 0 ? ~uint64_t(0) : spline->getShapeUID(parent);
        // The group takes the slot of its foremost member: members at child orders 4, 2 and 5 give
        // position 2. It is read before the members move, since their orders change then.
        position = 999999;
        for (int32_t shape : sanitized)
            position = std::min(position, getChildOrderForChild(shape));
    }

    std::vector<int32_t> members(sanitized.begin(), sanitized.end());
    std::vector<int32_t> order;
    for (int32_t shape : members)
        order.push_back(getTraversalOrderForShape(shape));
    std::vector<size_t> byOrder(members.size());
    for (size_t i = 0; i < byOrder.size(); ++i)
        byOrder[i] = i;
    // Traversal orders 2, 5 and 3 are sorted to 5, 3, 2; the reverse walk below then adds them as
    // 2, 3, 5.
    std::stable_sort(byOrder.begin(), byOrder.end(), [&](size_t a, size_t b) { return order[a] > order[b]; });
    std::vector<uint64_t> memberUIDs;
    // UIDs are taken now because indices may shift as members are moved into the group.
    for (size_t i : byOrder)
        memberUIDs.push_back(spline->getShapeUID(members[i]));
    // Walking from the end of the descending list appends in depth-first order.
    for (auto it = memberUIDs.rbegin(); it != memberUIDs.rend(); ++it) {
        const int32_t group = spline->findShapeFromUID(groupUID);
        const int32_t member = spline->findShapeFromUID(*it);
        if (group >= 0 && member >= 0)
            spline->addShapeChild(group, member, 9999);
    }

    autoNameShape(spline->findShapeFromUID(groupUID), "Group");
    const int32_t parent = parentUID == ~uint64_t(0) ? -1 : spline->findShapeFromUID(parentUID);
    // The group goes to the root when its members had no parent. If a parent was recorded but can
    // no longer be found, this step is skipped.
    if (parentUID == ~uint64_t(0) || parent >= 0)
        spline->addShapeChild(parent, spline->findShapeFromUID(groupUID), position);

    spline->populateSymmetryInstances(-1);
    // Replaces the old selection, points included, with the group alone.
    selectShape(spline->findShapeFromUID(groupUID), false, false);
    spline->shapesChanged();
}

void SplineDelegate::duplicateShapeInto(const SplineShape& source, int32_t target)
{
    SplineBase* spline = getSpline();
    SplineShape& t = spline->getShape(target);
    // The target's own UID is saved before the assignment overwrites it; sharing the source's UID
    // would make lookups ambiguous.
    const uint64_t uid = t.uid;
    t = source;
    // Without this the copy would list the source's children as its own; they are duplicated one
    // by one below.
    t.kidsByID.clear();
    t.children.clear();
    t.uid = uid;

    char name[256];
    StringFormat::makeDuplicateName(
        t.name.c_str(), name, sizeof(name),
        [spline](const char* candidate) { return !splineDelegateNameTaken(*spline, candidate); }, true);
    spline->renameShape(target, name);

    for (uint64_t kidUID : source.kidsByID) {
        const int32_t kid = spline->findShapeFromUID(kidUID);
        if (kid < 0)
            continue;
        // Copied by value so that adding a shape to the spline cannot disturb the source while it
        // is read.
        const SplineShape kidCopy = spline->getShape(kid);
        const uint64_t newKidUID = spline->addShape().uid;
        duplicateShapeInto(kidCopy, spline->findShapeFromUID(newKidUID));
        // The target index may be out of date after the recursion, so the parent is looked up by
        // its UID. Appending at the end keeps the children in the source's order.
        const int32_t parent = spline->findShapeFromUID(uid);
        spline->addShapeChild(parent, spline->findShapeFromUID(newKidUID), 9999);
    }
}

void SplineDelegate::duplicateSelection()
{
    SplineBase* spline = getSpline();
    if (!spline)
        return;
    spline->deleteSymmetryInstances(-1);
    // Only topmost shapes are listed, as duplicateShapeInto brings their children along; a
    // selected child would otherwise be copied twice.
    const std::vector<uint64_t> sources = getUIDList(getSanitizedShapeSelection());
    std::vector<uint64_t> copies;
    for (uint64_t sourceUID : sources) {
        const int32_t source = spline->findShapeFromUID(sourceUID);
        if (source < 0)
            continue;
        const SplineShape copy = spline->getShape(source);
        const uint64_t newUID = spline->addShape().uid;
        duplicateShapeInto(copy, spline->findShapeFromUID(newUID));
        copies.push_back(newUID);

        // Looked up again, as adding the copies may have moved the source. The copy goes right
        // behind it under the same parent: a source at child order 2 asks for 3.
        const int32_t original = spline->findShapeFromUID(sourceUID);
        const int32_t order = getChildOrderForChild(original);
        if (order != -1)
            spline->addShapeChild(spline->getShapeParent(original), spline->findShapeFromUID(newUID), order + 1);
    }
    clearShapeSelection();
    clearPointSelection();
    // Added one by one to the emptied selection, so the copies end up selected in place of the
    // sources.
    for (uint64_t uid : copies)
        selectShape(spline->findShapeFromUID(uid), true, false);
    spline->populateSymmetryInstances(-1);
    spline->shapesChanged();
}

void SplineDelegate::autoNameShape(int32_t shape, const std::string& base)
{
    SplineBase* spline = getSpline();
    if (!spline || !spline->shapeExists(shape))
        return;
    // Built as a string rather than in a fixed buffer: a cut-off long base would give
    // every candidate the same name and the walk would never end.
    std::string name = base + " 1";
    // Takes the first free number: with "Group 1" and "Group 2" in use the result is "Group 3".
    // The shape's own present name counts as taken too.
    for (int32_t n = 2; splineDelegateNameTaken(*spline, name.c_str()); ++n)
        name = base + " " + std::to_string(n);
    spline->renameShape(shape, name);
}

} // namespace qorv
