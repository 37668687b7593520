/*
 * Answers which triangles touch a given triangle, which connected island it lies in and how
 * densely the mesh is textured, filling tables as questions arrive. setMesh decides by token
 * whether those tables survive. Single lookups and the island walk both go through
 * getNeighborsFast, which runs getAttachedTris for a triangle and stores the record for later
 * calls. That search tries the editor's welded patch first and falls back on comparing corner
 * positions. Since the tables are sized and filled for one token, an in-place edit needs a new
 * token and another setMesh call before the next query.
 */
#include "geometry/MeshConnectivityData.h"

#include "geometry/MeshEditor.h"
#include "geometry/MeshTree.h"

namespace qorv {

MeshConnectivityData::MeshConnectivityData(const SmartReference<Mesh>& mesh) { setMesh(mesh); }

MeshConnectivityData::~MeshConnectivityData() { setMesh(nullptr); }

// Counts and tables have to be reset together: getNeighborsFast takes mComputedCount equal to
// mTriangleCount as proof that mNeighbors is complete, and the next island id must again be the
// next index into mIslandSizes.
void MeshConnectivityData::discardTables()
{
    mComputed.clear();
    mComputed.shrink_to_fit();
    mNeighbors.clear();
    mNeighbors.shrink_to_fit();
    mComputedCount = 0;
    mIslandIds.clear();
    mIslandIds.shrink_to_fit();
    mIslandCount = 0;
    mIslandSizes.clear();
    mTexelDensity = -1.0f;
    mTexelFigure = -1.0;
}

void MeshConnectivityData::setMesh(const SmartReference<Mesh>& mesh)
{
    // The same mesh edited in place carries a new token: its tables are stale.
    if (mesh.get() == mMesh.get() && (mesh ? mesh->token : 0) == mMeshToken)
        return;
    mMesh = mesh;
    const uint64_t token = mesh ? mesh->token : 0;
    // Only the token decides here. Another mesh object with an equal token replaces the held
    // reference but inherits the tables.
    if (token != mMeshToken) {
        mMeshToken = token;
        discardTables();
    }
    // Integer division drops an incomplete last triangle: 11 indices give 3 triangles.
    mTriangleCount = mesh ? mesh->indexCount / 3 : 0;
}

bool MeshConnectivityData::getNeighbors(uint64_t triangle, TriNeighborData& out)
{
    if (!mMesh || triangle >= mTriangleCount)
        return false;
    return getNeighborsFast(triangle, out);
}

bool MeshConnectivityData::getNeighborsFast(uint64_t triangle, TriNeighborData& out)
{
    if (mComputedCount < mTriangleCount) {
        // The tables are allocated at the first request, so a mesh that is only held costs nothing
        // per triangle.
        if (mComputed.empty()) {
            mComputed.assign(mTriangleCount, 0);
            mNeighbors.assign(mTriangleCount, TriNeighborData());
        }
        if (!mComputed[triangle]) {
            TriNeighborData found;
            if (!getAttachedTris(mMesh, (uint32_t)triangle, found.neighbors, found.edges))
                return false;
            mNeighbors[triangle] = found;
            mComputed[triangle] = 1;
            // Once the last record is stored the flags are freed. The outer count test then keeps
            // later calls away from mComputed, whose emptiness would otherwise look like a table
            // not allocated yet.
            if (++mComputedCount == mTriangleCount) {
                mComputed.clear();
                mComputed.shrink_to_fit();
            }
        }
    }
    out = mNeighbors[triangle];
    return true;
}

// The exits before the patch lookup leave edges as the caller passed it, so callers that read it
// should preset -1, as TriNeighborData does.
bool MeshConnectivityData::getAttachedTris(const SmartReference<Mesh>& meshRef, uint32_t triangle,
                                           uint32_t neighbors[3], int8_t edges[3])
{
    neighbors[0] = neighbors[1] = neighbors[2] = TriNeighborData::kNone;
    if (!meshRef)
        return false;
    Mesh* mesh = meshRef.get();
    if ((uint64_t)triangle * 3 + 3 > mesh->indexCount || !mesh->attribs[Mesh::AttribPosition])
        return true;
    // Corners past the vertices have no position (nor weld) to search by.
    const uint32_t* own = mesh->indices + 3ull * triangle;
    if (own[0] >= mesh->vertexCount || own[1] >= mesh->vertexCount || own[2] >= mesh->vertexCount)
        return true;
    MeshEditor::TrianglePatch patch;
    if (MeshEditor::getTrianglePatch(mesh, triangle, patch)) {
        for (int k = 0; k < 3; ++k) {
            neighbors[k] = patch.neighbours[k] >= 0 ? (uint32_t)patch.neighbours[k] : TriNeighborData::kNone;
            edges[k] = (int8_t)patch.neighbourCorners[k];
        }
        // One open slot is enough to go on to the position search, since the weld may have missed
        // a triangle that touches only by position. If there is no tree, the partial patch answer
        // stands.
        if (patch.neighbours[0] >= 0 && patch.neighbours[1] >= 0 && patch.neighbours[2] >= 0)
            return true;
    }
    MeshTree* tree = MeshEditor::getMeshTree(mesh);
    if (!tree)
        return true;
    const uint32_t stride = mesh->attribComponents[Mesh::AttribPosition];
    const float* positions = mesh->attribs[Mesh::AttribPosition];
    auto position = [&](uint32_t vertex) {
        const float* p = positions + (uint64_t)vertex * stride;
        return vec3(p[0], p[1], p[2]);
    };
    // The limit is on the squared distance: 1e-14 is a distance of 1e-7, the same tolerance the
    // tree is queried with below.
    auto liesAt = [](const vec3& a, const vec3& b) { return dot(a - b, a - b) < 1e-14f; };
    const uint32_t* corners = mesh->indices + 3ull * triangle;
    const vec3 cornerPos[3] = {position(corners[0]), position(corners[1]), position(corners[2])};
    MeshTree::TriangleSet around[3];
    for (int k = 0; k < 3; ++k)
        tree->containsPoint(cornerPos[k], 1e-7f, around[k]);
    // The position search rebuilds all three slots, so nothing from the partial patch is mixed
    // into its result.
    for (int k = 0; k < 3; ++k) {
        neighbors[k] = TriNeighborData::kNone;
        edges[k] = -1;
    }
    const uint32_t triangleCount = mesh->indexCount / 3;
    for (int k = 0; k < 3; ++k) {
        const vec3& a = cornerPos[k];
        const vec3& b = cornerPos[(k + 1) % 3];
        // A triangle across edge k must appear around both of its end corners. When several
        // triangles share the edge, the last one visited takes the slot.
        for (uint32_t other : around[k]) {
            if (other == triangle || other >= triangleCount || !around[(k + 1) % 3].count(other))
                continue;
            const uint32_t* oc = mesh->indices + 3ull * other;
            if (oc[0] >= mesh->vertexCount || oc[1] >= mesh->vertexCount || oc[2] >= mesh->vertexCount)
                continue;
            // Each corner of the candidate can stand for only one end of the edge, so a single
            // corner cannot satisfy both ends of a very short edge.
            bool hasA = false, hasB = false;
            for (int c = 0; c < 3; ++c) {
                const vec3 p = position(oc[c]);
                if (!hasA && liesAt(p, a))
                    hasA = true;
                else if (!hasB && liesAt(p, b))
                    hasB = true;
            }
            if (hasA && hasB)
                neighbors[k] = other;
        }
    }
    // Vertex v of the neighbour ends its edge (v + 2) mod 3.
    static constexpr int8_t kEdgeEndingAt[3] = {2, 0, 1};
    // The neighbour runs along the shared edge in the opposite direction, so its edge ends where
    // ours starts, at corner k. If that corner is the neighbour's vertex 0, the edge is 2, which
    // runs from vertex 2 to vertex 0.
    for (int k = 0; k < 3; ++k) {
        if (neighbors[k] == TriNeighborData::kNone)
            continue;
        const uint32_t* oc = mesh->indices + 3ull * neighbors[k];
        for (int c = 0; c < 3; ++c) {
            if (oc[c] == corners[k] || liesAt(position(oc[c]), cornerPos[k])) {
                edges[k] = kEdgeEndingAt[c];
                break;
            }
        }
    }
    return true;
}

uint32_t MeshConnectivityData::getNeighborIndex(uint32_t a, uint32_t b)
{
    TriNeighborData data;
    if (!getNeighbors(a, data))
        return 0xFFFFFFFFu;
    for (uint32_t k = 0; k < 3; ++k)
        if (data.neighbors[k] == b)
            return k;
    return 0xFFFFFFFFu;
}

// Floods outward from the asked triangle with an explicit stack, so a large island cannot exhaust
// the call stack. The whole island is labelled in one call, and later queries for its members are
// plain lookups.
uint32_t MeshConnectivityData::getIslandID(uint32_t triangle)
{
    if (!mMesh || triangle >= mTriangleCount)
        return kNoIsland;
    if (mIslandIds.empty())
        mIslandIds.assign(mTriangleCount, kNoIsland);
    if (mIslandIds[triangle] != kNoIsland)
        return mIslandIds[triangle];
    const uint32_t id = mIslandCount;
    std::vector<uint32_t> stack{triangle};
    mIslandIds[triangle] = id;
    uint32_t size = 1;
    while (!stack.empty()) {
        const uint32_t t = stack.back();
        stack.pop_back();
        TriNeighborData data;
        if (!getNeighborsFast(t, data))
            continue;
        for (uint32_t n : data.neighbors) {
            if (n < mTriangleCount && mIslandIds[n] == kNoIsland) {
                // The id is written before the push, so a triangle reached from two sides is
                // stacked and counted once.
                mIslandIds[n] = id;
                stack.push_back(n);
                ++size;
            }
        }
    }
    // The size lands at index id because the size list and mIslandCount grow together.
    mIslandSizes.push_back(size);
    ++mIslandCount;
    return id;
}

uint32_t MeshConnectivityData::getIslandSize(uint32_t island) const
{
    return island < mIslandSizes.size() ? mIslandSizes[island] : 0;
}

float MeshConnectivityData::getTexelDensity()
{
    // -1 means not computed yet. A mesh without positions or UVs also yields -1, so for it the
    // call is repeated at each request, and mTexelFigure keeps its own -1.
    if (mTexelDensity != -1.0f)
        return mTexelDensity;
    mTexelDensity = (float)MeshEditor::computeTexelDensity(mMesh, &mTexelFigure);
    return mTexelDensity;
}

} // namespace qorv
