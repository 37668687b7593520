#pragma once
// The selection of one editable vector spline (whole shapes and single points) and the
// edits that act on it: delete, group, duplicate, automatic names, and the right-click
// menu of a shape. Tools, the shape menu and the shape table keep no selection of
// their own; they all go through the delegate of the spline they edit.
//
// Selections name shapes by uid, since indices move whenever a shape before them is
// added or removed. Ids of shapes deleted elsewhere may linger in the sets: every query
// that turns them into indices skips them. Every operation asks getSpline first and
// does nothing (false, -1, {-1, -1} or an empty set) when there is none.
//
// Main thread only.

#include "spline/SplineRecords.h"

#include <cstdint>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

namespace qorv {

class ContextMenu;
class SplineBase;

// A selected point by shape uid. Ordered by uid, then point.
struct UIDSplineIndex {
    uint64_t shapeUID = ~uint64_t(0);
    int32_t point = -1;
    // The low 32 bits of the uid lead; the whole uid settles ties so that two shapes
    // can never share an entry.
    uint64_t key() const { return (shapeUID << 32) + uint64_t(int64_t(point)); }
    bool operator<(const UIDSplineIndex& other) const
    {
        if (key() != other.key())
            return key() < other.key();
        return shapeUID < other.shapeUID;
    }
    bool operator==(const UIDSplineIndex& other) const
    {
        return shapeUID == other.shapeUID && point == other.point;
    }
};

class SplineDelegate {
public:
    virtual ~SplineDelegate() = default;

    virtual SplineBase* getSpline() = 0;
    virtual const SplineBase* getSpline() const = 0;

    // Unless additive the whole selection is cleared first; toggle deselects a shape
    // that is (still) selected.
    virtual void selectShape(int32_t shape, bool additive, bool toggle);
    // Deselects the shape's points, then the shape.
    virtual void deselectShape(int32_t shape);
    // With originals: the source of every selected shape and of every shape whose
    // source or instance is selected.
    virtual std::unordered_set<int32_t> getSelectedShapes(bool originals) const;
    virtual bool shapeIsSelected(int32_t shape) const;
    virtual bool shapeOrInstanceIsSelected(int32_t shape) const;
    virtual bool shapeOrAncestorIsSelected(int32_t shape) const;
    // The first selected shape from the shape itself up through its parents, or -1.
    virtual int32_t getSelectedAncestorOfShape(int32_t shape) const;
    // At least one point, all of them selected.
    virtual bool shapeIsFullySelected(int32_t shape) const;
    virtual bool shapeIsPartlyButNotFullySelected(int32_t shape) const;
    virtual void clearShapeSelection();
    // Makes sure the clicked shape or point is selected, then adds the delete,
    // duplicate, group and point items and the spline's own shape items.
    virtual void populateContextMenuForShape(ContextMenu* menu, SplineSubPoint clicked);
    // Selecting a point selects its shape too; deselecting it leaves the shape selected.
    virtual void selectPoint(int32_t shape, int32_t point, bool additive, bool toggle);
    virtual void deselectPoint(int32_t shape, int32_t point);
    virtual void deselectPoint(SplineIndex index);
    virtual bool pointIsSelected(int32_t shape, int32_t point) const;
    virtual bool pointIsSelected(SplineIndex index) const;
    // The selected shape made first (smallest uid) that still exists, or -1.
    virtual int32_t getFirstSelectedShape() const;
    // The selected point with the smallest (uid, point) that still exists, or {-1, -1}.
    virtual SplineIndex getFirstSelectedPoint() const;
    virtual void clearPointSelection();
    // Selected points whose shape and point still exist, as indices.
    virtual std::set<SplineIndex> getSelectedPoints() const;
    // Deletes the shape with its subtree and instances and clears the selection.
    virtual void deleteShape(int32_t shape);
    // Deletes selected shapes (fully selected ones too, and partly selected ones when
    // shapesOnly), else the selected points. Returns the point to select next.
    virtual SplineIndex deleteSelection(bool shapesOnly);
    // The shapes without a selected ancestor all share one parent.
    virtual bool selectionCanBeGrouped() const;
    virtual void groupSelection();
    virtual void duplicateSelection();
    // Names the shape "<base> N" with the first N from 1 that no shape carries.
    virtual void autoNameShape(int32_t shape, const std::string& base);

    // The selected shapes that have no selected ancestor.
    std::set<int32_t> getSanitizedShapeSelection() const;
    // Position in the parent's child list (or the root list); -1 when not found.
    int32_t getChildOrderForChild(int32_t shape) const;
    // Depth-first visit number from 1, parents before children; -1 when not in the tree.
    int32_t getTraversalOrderForShape(int32_t shape) const;
    // The uids of the valid indices, in ascending index order.
    std::vector<uint64_t> getUIDList(const std::set<int32_t>& shapes) const;

    std::set<UIDSplineIndex> selectedPoints;
    std::set<uint64_t> selectedShapeUIDs;

private:
    int32_t countSelectedPointsOfShape(int32_t shape) const;
    // Fills target (by index) from a copy of source and reproduces source's subtree
    // below it, every copy given a free name.
    void duplicateShapeInto(const SplineShape& source, int32_t target);
};

} // namespace qorv
