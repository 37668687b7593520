#pragma once
// An octree of axis-aligned boxes with caller ids: does anything overlap a box
// or contain a point, and which stored boxes overlap a box. Each item goes to
// the smallest existing cell that holds it completely; a cell splits into
// octants when it holds four items. At the deepest level items are kept, or
// dropped with the cell counting as full (keepLeafItems false).

#include "core/Array.h"
#include "core/AxisBounds.h"
#include "core/SmartReference.h"
#include "core/Vector.h"

#include <cstdint>

namespace qorv {

class BBOctree : public SmartReferenceObject {
public:
    struct NodeData {
        AxisBounds bounds;
        int64_t id = -1;
    };

    BBOctree(const AxisBounds& bounds, int32_t depth, bool keepLeafItems);
    ~BBOctree() override;
    BBOctree(const BBOctree&) = delete;
    BBOctree& operator=(const BBOctree&) = delete;

    void insertBounds(const NodeData& item);
    bool completelyContainsBounds(const AxisBounds& box) const;
    void subdivide();

    bool intersectsBounds(const AxisBounds& box) const;
    bool intersectsBounds(const AxisBounds& box, float margin) const;
    bool containsPoint(const vec3& point) const;
    bool containsPoint(const vec3& point, float margin) const;
    // Append every stored item whose box intersects the query (stored order,
    // this node before its children).
    void findIntersections(const AxisBounds& box, Array<NodeData>& out) const;
    void findIntersections(const AxisBounds& box, float margin, Array<NodeData>& out) const;
    void findIntersections(const vec3& point, float margin, Array<NodeData>& out) const;

    bool childIntersectsBounds(const AxisBounds& box) const;
    bool childContainsPoint(const vec3& point) const;
    bool containedBoundsIntersectBounds(const AxisBounds& box) const;
    bool containedBoundsContainPoint(const vec3& point) const;
    void findChildIntersections(const AxisBounds& box, Array<NodeData>& out) const;
    void findContainedBoundsIntersections(const AxisBounds& box, Array<NodeData>& out) const;

    int32_t getDepth() const;
    uint64_t getItemCount() const;

    bool keepLeafItems = false;
    Array<NodeData> items;
    BBOctree* children[8] = {};
    bool subdivided = false;
    AxisBounds bounds;
    vec4 center;
    BBOctree* parent = nullptr;
    int32_t depth = 0;

private:
    uint32_t octantOf(const AxisBounds& box) const;
};

} // namespace qorv
