#pragma once
// An octree over the triangles of one mesh, narrowing ray casts, point, box
// and plane queries to candidate triangles. Queries are conservative: every
// triangle stored in a cell whose content box passes the test is returned, and
// callers test candidates exactly. Built completely by the constructor (two
// waves of 8 jobs on the main job queue, waited for on the calling thread,
// while the mesh is only read); read-only afterwards, so queries may run on
// several threads at once.

#include "core/Array.h"
#include "core/AxisBounds.h"
#include "core/Vector.h"

#include <cstdint>
#include <set>

namespace qorv {

class Mesh;

class MeshTree {
public:
    struct Element {
        AxisBounds bounds;
        uint32_t triangle = 0;
        bool pinned = false; // stays where inserted; the builder never sets it
    };
    using TriangleSet = std::set<uint32_t>;

    // Builds the tree over the mesh's triangles, `depth` levels at most below
    // and including the root (the root is subdivided whatever the depth). A
    // null mesh leaves an empty, unsubdivided root.
    MeshTree(const Mesh* mesh, int32_t depth);
    // An empty node with this cell.
    explicit MeshTree(const AxisBounds& cell);
    MeshTree() = default;
    ~MeshTree();
    MeshTree(const MeshTree&) = delete;
    MeshTree& operator=(const MeshTree&) = delete;

    // Queries: add the triangle numbers of every node whose content box passes
    // the test to `out` (ascending, no duplicates). True when something was added.
    bool intersectsBounds(const AxisBounds& box, TriangleSet& out) const;
    bool intersectsBounds(const AxisBounds& box, float margin, TriangleSet& out) const;
    bool containsPoint(const vec3& point, TriangleSet& out) const;
    // Radius > 0: the box point +- radius; otherwise the point itself.
    bool containsPoint(const vec3& point, float radius, TriangleSet& out) const;
    bool checkRay(const vec4& origin, const vec4& direction, TriangleSet& out) const;
    bool checkPlane(const vec4& planePoint, const vec4& normal, TriangleSet& out) const;
    // Whether the box lies inside this node's cell (inclusive).
    bool completelyContainsBounds(const AxisBounds& box) const;
    int32_t getDepth() const;
    uint64_t getItemCount() const;
    uint64_t getMemorySize() const;

    // Build steps.
    void subdivide();
    void insertElement(const Element& element, bool noSubdivide);
    void calculateContentBounds();
    void finalize();

    AxisBounds bounds;
    AxisBounds contentBounds;
    Array<Element> elements;
    Array<uint32_t> triangles;
    MeshTree* children = nullptr; // 8 or none
    bool subdivided = false;
    vec4 center;
    MeshTree* parent = nullptr;
    int32_t depth = 0;
    bool finalized = false;
    uint64_t meshToken = 0;

private:
    void setCell(const AxisBounds& cell);
    template <class Test>
    bool walk(const Test& test, TriangleSet& out) const;
};

} // namespace qorv
