/*
 * Stores a box by walking it down from the root in a loop, and answers queries by recursing from
 * the root into the children. After a split a node keeps the boxes that no child holds whole, so a
 * query has to look at both the node's own items and its children. It tests the cell's bounds
 * first and skips the whole subtree on a miss. The eight children are created together and live
 * until the destructor, which is why the subdivided flag is checked before the child pointers are
 * used.
 */
#include "geometry/BBOctree.h"

#include <algorithm>

namespace qorv {

BBOctree::BBOctree(const AxisBounds& cell, int32_t treeDepth, bool keep)
    : keepLeafItems(keep), bounds(cell), depth(treeDepth)
{
    const vec3 c = (cell.min + cell.max) * 0.5f;
    center = vec4(c, 1.0f);
}

BBOctree::~BBOctree()
{
    for (BBOctree*& child : children) {
        delete child;
        child = nullptr;
    }
}

uint32_t BBOctree::octantOf(const AxisBounds& box) const
{
    // The min corner alone is enough: a box whose min lies below the centre cannot fit the upper
    // cell on that axis, and one at or above it belongs there. With the centre at 4, a min of (1,
    // 6, 1) gives octant 2. Whether the max corner fits too is left to the caller.
    return (box.min.x >= center.x ? 1u : 0u) | (box.min.y >= center.y ? 2u : 0u) | (box.min.z >= center.z ? 4u : 0u);
}

bool BBOctree::completelyContainsBounds(const AxisBounds& box) const
{
    return box.min.x >= bounds.min.x && box.min.y >= bounds.min.y && box.min.z >= bounds.min.z &&
           box.max.x <= bounds.max.x && box.max.y <= bounds.max.y && box.max.z <= bounds.max.z;
}

void BBOctree::insertBounds(const NodeData& item)
{
    BBOctree* node = this;
    for (;;) {
        // Comes before the containment test, so a cell at this depth keeps or drops whatever
        // reaches it, even a box outside its bounds.
        if (node->depth <= 1) {
            if (node->keepLeafItems)
                node->items.push_back(item);
            return;
        }
        // Such a box causes no split itself, but it counts toward the four when the next fitting
        // box arrives.
        if (!node->completelyContainsBounds(item.bounds)) {
            node->items.push_back(item);
            return;
        }
        if (!node->subdivided) {
            node->items.push_back(item);
            // The split can cascade: four small boxes in one corner all move into the same child,
            // whose fourth insert splits it in turn, until depth reaches 1.
            if (node->items.size() >= 4)
                node->subdivide();
            return;
        }
        BBOctree* child = node->children[node->octantOf(item.bounds)];
        if (!child->completelyContainsBounds(item.bounds)) {
            node->items.push_back(item);
            return;
        }
        node = child;
    }
}

void BBOctree::subdivide()
{
    if (subdivided)
        return;
    const vec3 c(center.x, center.y, center.z);
    for (uint32_t k = 0; k < 8; ++k) {
        // Cell k spans from the corner its bits pick to the centre, using the same bits as
        // octantOf. With bounds 0 to 8 on each axis, k = 5 picks (8, 0, 8) and gives the cell (4,
        // 0, 4) to (8, 4, 8).
        const vec3 corner(k & 1 ? bounds.max.x : bounds.min.x, k & 2 ? bounds.max.y : bounds.min.y,
                          k & 4 ? bounds.max.z : bounds.min.z);
        const AxisBounds cell({std::min(corner.x, c.x), std::min(corner.y, c.y), std::min(corner.z, c.z)},
                              {std::max(corner.x, c.x), std::max(corner.y, c.y), std::max(corner.z, c.z)});
        children[k] = new BBOctree(cell, depth - 1, keepLeafItems);
        children[k]->parent = this;
    }
    // Children exist before items move, so an item inserted into a child that
    // subdivides in turn finds its own children there.
    subdivided = true;
    // Items a child holds whole move down; the rest close up in their order.
    uint64_t kept = 0;
    for (uint64_t i = 0; i < items.size(); ++i) {
        const NodeData item = items[i];
        BBOctree* child = children[octantOf(item.bounds)];
        if (child->completelyContainsBounds(item.bounds))
            child->insertBounds(item);
        else
            items[kept++] = item;
    }
    while (items.size() > kept)
        items.pop_back();
}

bool BBOctree::intersectsBounds(const AxisBounds& box) const
{
    if (!bounds.intersectsBounds(box, 0.0f))
        return false;
    // Nothing is stored in such a cell, so meeting its bounds already counts as a hit.
    if (depth <= 1 && !keepLeafItems)
        return true;
    return childIntersectsBounds(box) || containedBoundsIntersectBounds(box);
}

bool BBOctree::intersectsBounds(const AxisBounds& box, float margin) const
{
    const vec3 m(margin, margin, margin);
    return intersectsBounds(AxisBounds(box.min - m, box.max + m));
}

bool BBOctree::containsPoint(const vec3& point) const
{
    if (!bounds.containsPoint(point, 0.0f))
        return false;
    if (depth <= 1 && !keepLeafItems)
        return true;
    return childContainsPoint(point) || containedBoundsContainPoint(point);
}

bool BBOctree::containsPoint(const vec3& point, float margin) const
{
    // A zero or negative margin means the plain point test, whereas the box overload of
    // intersectsBounds shrinks its query by a negative margin.
    if (margin > 0.0f) {
        const vec3 m(margin, margin, margin);
        return intersectsBounds(AxisBounds(point - m, point + m));
    }
    return containsPoint(point);
}

bool BBOctree::childIntersectsBounds(const AxisBounds& box) const
{
    if (!subdivided)
        return false;
    for (const BBOctree* child : children)
        if (child->intersectsBounds(box))
            return true;
    return false;
}

bool BBOctree::childContainsPoint(const vec3& point) const
{
    if (!subdivided)
        return false;
    for (const BBOctree* child : children)
        if (child->containsPoint(point))
            return true;
    return false;
}

bool BBOctree::containedBoundsIntersectBounds(const AxisBounds& box) const
{
    for (const NodeData& item : items)
        if (item.bounds.intersectsBounds(box, 0.0f))
            return true;
    return false;
}

bool BBOctree::containedBoundsContainPoint(const vec3& point) const
{
    for (const NodeData& item : items)
        if (item.bounds.containsPoint(point, 0.0f))
            return true;
    return false;
}

void BBOctree::findContainedBoundsIntersections(const AxisBounds& box, Array<NodeData>& out) const
{
    for (const NodeData& item : items)
        if (item.bounds.intersectsBounds(box, 0.0f))
            out.push_back(item);
}

void BBOctree::findChildIntersections(const AxisBounds& box, Array<NodeData>& out) const
{
    if (!subdivided)
        return;
    for (const BBOctree* child : children)
        child->findIntersections(box, out);
}

void BBOctree::findIntersections(const AxisBounds& box, Array<NodeData>& out) const
{
    if (!bounds.intersectsBounds(box, 0.0f))
        return;
    findContainedBoundsIntersections(box, out);
    findChildIntersections(box, out);
}

void BBOctree::findIntersections(const AxisBounds& box, float margin, Array<NodeData>& out) const
{
    const vec3 m(margin, margin, margin);
    findIntersections(AxisBounds(box.min - m, box.max + m), out);
}

void BBOctree::findIntersections(const vec3& point, float margin, Array<NodeData>& out) const
{
    const vec3 m(margin, margin, margin);
    findIntersections(AxisBounds(point - m, point + m), out);
}

// Counts the levels built so far, not the depth still allowed: an unsplit root made with depth 8
// returns 1.
int32_t BBOctree::getDepth() const
{
    if (!subdivided)
        return 1;
    int32_t deepest = 0;
    for (const BBOctree* child : children)
        deepest = std::max(deepest, child->getDepth());
    return 1 + deepest;
}

uint64_t BBOctree::getItemCount() const
{
    uint64_t count = items.size();
    if (subdivided)
        for (const BBOctree* child : children)
            count += child->getItemCount();
    return count;
}

} // namespace qorv
