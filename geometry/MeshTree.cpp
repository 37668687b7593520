/*
 * Builds an octree over a mesh's triangles and answers box, point, ray and plane queries with
 * candidate triangle numbers. The constructor runs the build in a fixed order: vertex bounds in
 * parallel slices, root cell, eight children, triangle boxes in parallel, insertion by box centre,
 * then content boxes and finalizing. Cells (bounds) only steer where a triangle is stored. Queries
 * prune by contentBounds, which encloses the stored triangles even where they stick out of their
 * cell. The four query kinds share one recursive walk and differ in the box test they hand to it.
 */
#include "geometry/MeshTree.h"

#include "core/Job.h"
#include "core/JobQueue.h"
#include "core/SmartReference.h"
#include "geometry/GeomUtil.h"
#include "geometry/Mesh.h"

#include <algorithm>
#include <cmath>

namespace qorv {

namespace {

// Both job classes split their work by this count, and their last slice takes the remainder, so it
// must equal the number of jobs the constructor submits in each wave.
constexpr uint32_t kSlices = 8;
// Starting values of a slice's box. A slice without vertices reports them; for
// meshes inside +-999,999 they vanish in the union, and otherwise the root cell
// only grows, so it always holds every triangle.
const vec3 kStartMinimum(999999.0f, 9999999.0f, 9999999.0f);
const vec3 kStartMaximum(-999999.0f, -9999999.0f, -9999999.0f);

// The stride is the attribute's component count, so positions with four components work too. At
// least three are required, which the constructor checks before it submits a job. The 64-bit
// product keeps the offset from wrapping on large meshes.
vec3 positionOf(const Mesh& mesh, uint32_t v)
{
    const float* p = mesh.attribs[0] + (uint64_t)v * mesh.attribComponents[0];
    return {p[0], p[1], p[2]};
}

vec3 centreOf(const AxisBounds& b) { return (b.min + b.max) * 0.5f; }

// Bounds of one slice of the vertex array. Each job writes only its own output box, so the jobs
// need no lock. The mesh and the box are held by reference and must outlive the job.
class ComputeSharedBoundsJob : public Job {
public:
    ComputeSharedBoundsJob(uint32_t slice, const Mesh& mesh, AxisBounds& out) : mSlice(slice), mMesh(mesh), mOut(out)
    {
    }
    void execute() override
    {
        AxisBounds box(kStartMinimum, kStartMaximum);
        const uint32_t V = mMesh.vertexCount;
        // With 20 vertices the step is 2: slices 0 to 6 take two vertices each and slice 7 takes
        // 14 to 19. Below 8 vertices the step is 0 and slice 7 does all the work.
        const uint32_t step = V / kSlices;
        const uint32_t first = mSlice * step;
        const uint32_t end = mSlice == kSlices - 1 ? V : first + step;
        for (uint32_t v = first; v < end; ++v) {
            const vec3 p = positionOf(mMesh, v);
            // The box is the first argument on purpose: a NaN coordinate compares false and leaves
            // the box as it was.
            box.min = {std::min(box.min.x, p.x), std::min(box.min.y, p.y), std::min(box.min.z, p.z)};
            box.max = {std::max(box.max.x, p.x), std::max(box.max.y, p.y), std::max(box.max.z, p.z)};
        }
        mOut = box;
    }

private:
    uint32_t mSlice;
    const Mesh& mMesh;
    AxisBounds& mOut;
};

// Fills one slice of the root's element array. That array must already have its final size,
// because the jobs write into it in place and at the same time.
class OctJob : public Job {
public:
    OctJob(uint32_t slice, MeshTree& root, const Mesh& mesh) : mSlice(slice), mRoot(root), mMesh(mesh) {}
    void execute() override
    {
        const uint32_t T = mMesh.indexCount / 3;
        // An eighth of the triangle count, as 24 is 3 indices times 8 slices. With 30 indices T is
        // 10 and the step 1, so slice 7 takes triangles 7 to 9.
        const uint32_t step = mMesh.indexCount / 24;
        const uint32_t first = std::min(mSlice * step, T);
        const uint32_t end = mSlice == kSlices - 1 ? T : std::min(first + step, T);
        for (uint32_t t = first; t < end; ++t) {
            MeshTree::Element& e = mRoot.elements[t];
            const vec3 a = positionOf(mMesh, mMesh.indices[3ull * t]);
            const vec3 b = positionOf(mMesh, mMesh.indices[3ull * t + 1]);
            const vec3 c = positionOf(mMesh, mMesh.indices[3ull * t + 2]);
            e.bounds.min = {std::min({a.x, b.x, c.x}), std::min({a.y, b.y, c.y}), std::min({a.z, b.z, c.z})};
            e.bounds.max = {std::max({a.x, b.x, c.x}), std::max({a.y, b.y, c.y}), std::max({a.z, b.z, c.z})};
            e.triangle = t;
            e.pinned = false;
        }
    }

private:
    uint32_t mSlice;
    MeshTree& mRoot;
    const Mesh& mMesh;
};

void unite(AxisBounds& into, const AxisBounds& other)
{
    into.min = {std::min(into.min.x, other.min.x), std::min(into.min.y, other.min.y),
                std::min(into.min.z, other.min.z)};
    into.max = {std::max(into.max.x, other.max.x), std::max(into.max.y, other.max.y),
                std::max(into.max.z, other.max.z)};
}

} // namespace

MeshTree::MeshTree(const AxisBounds& cell)
{
    setCell(cell);
}

// center is derived from bounds and steers insertion, so the two must change together.
void MeshTree::setCell(const AxisBounds& cell)
{
    bounds = cell;
    const vec3 c = centreOf(cell);
    center = vec4(c, 1.0f);
}

// The mesh is only borrowed: the tree keeps its token, not a pointer. The calling thread blocks
// until both job waves are done, so the references held by the jobs stay valid.
MeshTree::MeshTree(const Mesh* mesh, int32_t treeDepth)
{
    depth = treeDepth;
    if (!mesh)
        return;
    meshToken = mesh->token;
    const uint32_t T = mesh->indexCount / 3;
    // Without usable positions the tree still gets its eight children, but they stay empty and no
    // index is followed.
    const bool readable = mesh->attribs[0] && mesh->attribComponents[0] >= 3;

    AxisBounds slices[kSlices];
    if (readable) {
        SmartReference<ComputeSharedBoundsJob> jobs[kSlices];
        for (uint32_t i = 0; i < kSlices; ++i) {
            jobs[i] = new ComputeSharedBoundsJob(i, *mesh, slices[i]);
            JobQueue::Main.submit(jobs[i]);
        }
        // All slices must be finished before their boxes are united below.
        for (uint32_t i = 0; i < kSlices; ++i)
            JobQueue::Main.wait(jobs[i]);
    } else {
        for (AxisBounds& s : slices)
            s = AxisBounds(kStartMinimum, kStartMaximum);
    }
    AxisBounds root = slices[0];
    for (uint32_t i = 1; i < kSlices; ++i)
        unite(root, slices[i]);
    // The cell has to be set first, since subdivide derives the child cells from bounds and
    // center.
    setCell(root);
    subdivide();

    if (readable && T > 0) {
        // Sized before the jobs start, so no reallocation can move the elements while they are
        // written.
        elements.resize(T);
        SmartReference<OctJob> jobs[kSlices];
        for (uint32_t i = 0; i < kSlices; ++i) {
            jobs[i] = new OctJob(i, *this, *mesh);
            JobQueue::Main.submit(jobs[i]);
        }
        for (uint32_t i = 0; i < kSlices; ++i)
            JobQueue::Main.wait(jobs[i]);
    }
    // The root hands its elements down itself instead of calling insertElement on itself. Within a
    // child, insertElement then picks the deeper cell and splits as needed.
    for (uint32_t i = 0; i < 8; ++i) {
        MeshTree& child = children[i];
        for (const Element& e : elements)
            if (child.bounds.containsPoint(centreOf(e.bounds), 0.0f))
                child.insertElement(e, false);
        child.calculateContentBounds();
        child.finalize();
    }
    // The children hold copies by now. The root keeps no triangles of its own, so its content box
    // is just the union of theirs.
    elements.clear();
    contentBounds = AxisBounds();
    for (uint32_t i = 0; i < 8; ++i)
        unite(contentBounds, children[i].contentBounds);
    finalized = true;
}

MeshTree::~MeshTree()
{
    delete[] children;
    children = nullptr;
}

// Splits a node into eight cells and passes its elements down. It does nothing on a node that is
// already split.
void MeshTree::subdivide()
{
    if (subdivided)
        return;
    // Set before the elements are inserted again below, otherwise insertElement would put them
    // straight back into this node.
    subdivided = true;
    children = new MeshTree[8];
    for (uint32_t i = 0; i < 8; ++i) {
        // Bits 0, 1 and 2 of the number choose the upper half on x, y and z: child 5 has upper x,
        // lower y and upper z. insertElement computes its child number by the same scheme, so both
        // must agree.
        const vec3 corner(i & 1 ? bounds.max.x : bounds.min.x, i & 2 ? bounds.max.y : bounds.min.y,
                          i & 4 ? bounds.max.z : bounds.min.z);
        const vec3 c(center.x, center.y, center.z);
        MeshTree& child = children[i];
        child.setCell(AxisBounds({std::min(corner.x, c.x), std::min(corner.y, c.y), std::min(corner.z, c.z)},
                                 {std::max(corner.x, c.x), std::max(corner.y, c.y), std::max(corner.z, c.z)}));
        child.parent = this;
        child.depth = depth - 1;
    }
    // Moved out first, because a pinned element is put back into this node's own array during the
    // loop.
    Array<Element> held = std::move(elements);
    elements = Array<Element>();
    for (const Element& e : held)
        insertElement(e, false);
}

// Goes down to the leaf whose cell holds the box centre, so a triangle is stored once even if its
// box spans several cells. A centre exactly on a dividing plane goes to the upper side. Pinned
// elements stay in the node the call was made on.
void MeshTree::insertElement(const Element& element, bool noSubdivide)
{
    MeshTree* node = this;
    if (!element.pinned) {
        const vec3 c = centreOf(element.bounds);
        while (node->subdivided) {
            const uint32_t i = (c.x >= node->center.x ? 1 : 0) + (c.y >= node->center.y ? 2 : 0) +
                               (c.z >= node->center.z ? 4 : 0);
            node = &node->children[i];
        }
    }
    node->elements.push_back(element);
    // The fourth element splits a leaf, provided its depth is at least 2. With a root depth of 3
    // the children have depth 2 and may split once more; their children, at depth 1, collect any
    // number of triangles.
    if (node->elements.size() > 3 && !noSubdivide && node->depth >= 2 && !element.pinned)
        node->subdivide();
}

// Works bottom up and needs the element boxes, so it has to run before finalize drops them.
void MeshTree::calculateContentBounds()
{
    contentBounds = AxisBounds();
    if (subdivided) {
        for (uint32_t i = 0; i < 8; ++i) {
            children[i].calculateContentBounds();
            unite(contentBounds, children[i].contentBounds);
        }
    }
    for (const Element& e : elements)
        unite(contentBounds, e.bounds);
}

// Reduces each element to its triangle number. The element boxes are gone afterwards, so content
// boxes can't be computed again from this tree.
void MeshTree::finalize()
{
    finalized = true;
    triangles.clear();
    triangles.reserve(elements.size());
    for (const Element& e : elements)
        triangles.push_back(e.triangle);
    elements.clear();
    if (subdivided)
        for (uint32_t i = 0; i < 8; ++i)
            children[i].finalize();
}

// A node whose content box fails the test is dropped with its whole subtree. The result says
// whether a node that passed holds triangles, even if `out` already contained them.
template <class Test>
bool MeshTree::walk(const Test& test, TriangleSet& out) const
{
    if (!test(contentBounds))
        return false;
    bool any = false;
    // The recursive call stands left of the `||`; the other way round, the first hit would
    // short-circuit the remaining children.
    if (subdivided)
        for (uint32_t i = 0; i < 8; ++i)
            any = children[i].walk(test, out) || any;
    for (uint32_t t : triangles)
        out.insert(t);
    return any || !triangles.empty();
}

bool MeshTree::intersectsBounds(const AxisBounds& box, TriangleSet& out) const
{
    return walk([&](const AxisBounds& b) { return b.intersectsBounds(box, 0.0f); }, out);
}

bool MeshTree::intersectsBounds(const AxisBounds& box, float margin, TriangleSet& out) const
{
    AxisBounds grown(box.min - vec3(margin, margin, margin), box.max + vec3(margin, margin, margin));
    return intersectsBounds(grown, out);
}

bool MeshTree::containsPoint(const vec3& point, TriangleSet& out) const
{
    return walk([&](const AxisBounds& b) { return b.containsPoint(point, 0.0f); }, out);
}

bool MeshTree::containsPoint(const vec3& point, float radius, TriangleSet& out) const
{
    // The radius spans a cube, not a ball, so candidates near its corners can be farther away than
    // the radius. Zero and negative radii fall through to the plain point test.
    if (radius > 0.0f)
        return intersectsBounds(AxisBounds(point - vec3(radius, radius, radius), point + vec3(radius, radius, radius)),
                                out);
    return containsPoint(point, out);
}

bool MeshTree::checkRay(const vec4& origin, const vec4& direction, TriangleSet& out) const
{
    return walk(
        [&](const AxisBounds& b) {
            // Empty boxes are rejected before they are widened.
            if (!b.isValid())
                return false;
            // The box test computes the entry point in floats; widening each
            // box by a few units in the last place keeps a ray that grazes a
            // triangle's box from being rounded out of it.
            float lo[3], hi[3];
            for (int a = 0; a < 3; ++a) {
                // The slack grows with the coordinate: about 4e-5 at 100, and 4e-10 near zero,
                // where the 1e-3 floor keeps it from vanishing. Flat boxes get some thickness this
                // way too.
                const float slack = 4e-7f * std::max({std::fabs(b.min[a]), std::fabs(b.max[a]), 1e-3f});
                lo[a] = b.min[a] - slack;
                hi[a] = b.max[a] + slack;
            }
            vec4 hit;
            return GeomUtil::rayAABBIntersect(lo, hi, origin, direction, hit);
        },
        out);
}

bool MeshTree::checkPlane(const vec4& planePoint, const vec4& normal, TriangleSet& out) const
{
    return walk(
        [&](const AxisBounds& b) {
            return b.isValid() && GeomUtil::planeAABBIntersect(&b.min.x, &b.max.x, planePoint, normal);
        },
        out);
}

// Compares with the cell, not the content box, so a true result says nothing about stored
// triangles.
bool MeshTree::completelyContainsBounds(const AxisBounds& box) const
{
    return box.min.x >= bounds.min.x && box.min.y >= bounds.min.y && box.min.z >= bounds.min.z &&
           box.max.x <= bounds.max.x && box.max.y <= bounds.max.y && box.max.z <= bounds.max.z;
}

// Counts levels that exist, not the depth limit: a leaf gives 1, and a tree built from a mesh at
// least 2.
int32_t MeshTree::getDepth() const
{
    if (!subdivided)
        return 1;
    int32_t deepest = 0;
    for (uint32_t i = 0; i < 8; ++i)
        deepest = std::max(deepest, children[i].getDepth());
    return 1 + deepest;
}

uint64_t MeshTree::getItemCount() const
{
    uint64_t count = triangles.size() + elements.size();
    if (subdivided)
        for (uint32_t i = 0; i < 8; ++i)
            count += children[i].getItemCount();
    return count;
}

// Each node adds its own size, so the child arrays are covered by the recursion. Array contents
// count by size, not by reserved capacity.
uint64_t MeshTree::getMemorySize() const
{
    uint64_t bytes = sizeof(MeshTree) + triangles.size() * sizeof(uint32_t) + elements.size() * sizeof(Element);
    if (subdivided)
        for (uint32_t i = 0; i < 8; ++i)
            bytes += children[i].getMemorySize();
    return bytes;
}

} // namespace qorv
