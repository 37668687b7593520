/*
 * Replaces each triangle of the original mesh by a cubic patch bent by its corner normals and
 * samples the patches on a regular grid to make a finer mesh. initFromMesh must run first: it
 * computes the control points and finds which edges triangles share. generateMesh then builds the
 * sampling tables, joins points along shared edges, lays out indices and ranges, and lets
 * processVertices fill the vertex data. The tables, vertex list and seam pairs it keeps let
 * refreshMesh follow a moved mesh without redoing the topology. Throughout, the lower-numbered
 * triangle of a shared edge supplies the points on it.
 */
#include "geometry/subdivision/PNTriangleMesh.h"

#include "core/Log.h"
#include "geometry/MeshSubdivisionDescriptor.h"
#include "geometry/subdivision/WireframeSubdivision.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace qorv {

namespace {

// Ten control points of three floats per triangle: the corners at 0, 3 and 6, the centre at 9,
// then six edge points from 12 on. The basis values in generateLookupTables follow this same
// order, so neither may be rearranged alone.
constexpr uint32_t kPNBlockFloats = 30;

// First point of each row; rows are numbered from row m down to row 0.
std::vector<uint32_t> pnRowStarts(uint32_t m)
{
    // Row i holds i + 1 points, so m = 2 gives start[2] = 0, start[1] = 3 and start[0] = 5, six
    // points in all. The descending loop tests before it decrements, which lets an unsigned index
    // reach row 0.
    std::vector<uint32_t> start(m + 1);
    uint32_t next = 0;
    for (uint32_t i = m + 1; i-- > 0;) {
        start[i] = next;
        next += i + 1;
    }
    return start;
}

}  // namespace

// Derives the edge and centre points from the three corners, which the caller must already have
// written to the front of `block`. Corners are only read, so this can run again after a change of
// smoothing or of normals.
void PNTriangle::generateControlPoints(float* block, const float* normals, float smoothing) const
{
    float n[3][3];
    for (int i = 0; i < 3; ++i) {
        const float* N = normals + 3 * (size_t)vertex[i];
        const float length = std::sqrt(N[0] * N[0] + N[1] * N[1] + N[2] * N[2]);
        // The scaled normal enters the edge offset twice, in d and again in d * ni, so the bulge
        // grows with the square of the smoothing: 0.5 gives a quarter of it, 0 a flat triangle. A
        // zero normal stays zero and leaves its edge points on the straight edge.
        const float scale = length > 0.0f ? smoothing / length : 1.0f;
        for (int a = 0; a < 3; ++a)
            n[i][a] = N[a] * scale;
    }
    // Edge points in block order: b01, b10, b12, b21, b20, b02.
    static constexpr int kPairs[6][2] = {{0, 1}, {1, 0}, {1, 2}, {2, 1}, {2, 0}, {0, 2}};
    float edgeMean[3] = {0, 0, 0};
    for (int e = 0; e < 6; ++e) {
        const float* Pi = block + 3 * kPairs[e][0];
        const float* Pj = block + 3 * kPairs[e][1];
        const float* ni = n[kPairs[e][0]];
        float L[3];
        for (int a = 0; a < 3; ++a)
            L[a] = (2.0f * Pi[a] + Pj[a]) / 3.0f;
        // Projects the point a third of the way along the edge onto the tangent plane at Pi. With
        // Pi = (0,0,0), Pj = (3,0,0), a unit normal (0.6,0.8,0) and smoothing 1, L is (1,0,0), d
        // is -0.6 and the edge point becomes (0.64,-0.48,0).
        const float d = (Pi[0] - L[0]) * ni[0] + (Pi[1] - L[1]) * ni[1] + (Pi[2] - L[2]) * ni[2];
        float* b = block + 12 + 3 * e;
        for (int a = 0; a < 3; ++a) {
            b[a] = L[a] + d * ni[a];
            edgeMean[a] += b[a] / 6.0f;
        }
    }
    // The centre goes half as far again beyond the edge mean as that mean lies from the corner
    // mean V: a mean raised by 0.2 puts it at 0.3. On a flat triangle both means agree and the
    // centre is V.
    for (int a = 0; a < 3; ++a) {
        const float V = (block[a] + block[3 + a] + block[6 + a]) / 3.0f;
        block[9 + a] = edgeMean[a] + (edgeMean[a] - V) * 0.5f;
    }
}

// Fails, dropping the base mesh, unless there are three-component normals; generateMesh and
// refreshMesh then refuse to run. Triangles are cleared before they are resized, so no neighbour
// or mask of an earlier mesh carries over.
bool PNTriangleMesh::initFromMesh(const MeshSubdivisionDescriptor& descriptor)
{
    mTriangles.clear();
    mControlPoints.clear();
    mBase = descriptor.originalMesh;
    const Mesh* mesh = mBase.get();
    if (!mesh || mesh->components(Mesh::AttribNormal) != 3 || !mesh->attrib(Mesh::AttribNormal)) {
        Log::warn("PNTriangleMesh::initFromMesh - the mesh has no normals to curve its triangles by");
        mBase = nullptr;
        return false;
    }
    const uint32_t T = mesh->indexCount / 3;
    mBaseVertexCount = mesh->vertexCount;
    // mGenerated may still describe the previous mesh at this point. The zero count makes
    // refreshMesh turn down any mesh with vertices until generateMesh has rebuilt that list.
    mGeneratedVertexCount = 0;
    const float* positions = mesh->attrib(Mesh::AttribPosition);
    const float* normals = mesh->attrib(Mesh::AttribNormal);
    mSmoothing = descriptor.pnSmoothing;
    mTriangles.resize(T);
    mControlPoints.assign((size_t)T * kPNBlockFloats, 0.0f);
    for (uint32_t t = 0; t < T; ++t) {
        PNTriangle& tri = mTriangles[t];
        float* block = &mControlPoints[(size_t)t * kPNBlockFloats];
        for (int k = 0; k < 3; ++k) {
            tri.vertex[k] = mesh->indices[3 * (size_t)t + k];
            std::memcpy(block + 3 * k, positions + 3 * (size_t)tri.vertex[k], 3 * sizeof(float));
        }
        tri.generateControlPoints(block, normals, mSmoothing);
    }

    // Welded neighbours: triangles listed per welded vertex, searched in order.
    const std::vector<uint32_t> fused = WireframeSubdivision::getFusedVertices(positions, mesh->vertexCount);
    // Counts go one slot late so that the running sum turns them into offsets: the triangles
    // around welded vertex v end up in incident[start[v]] to incident[start[v + 1] - 1].
    std::vector<uint32_t> start((size_t)mesh->vertexCount + 1, 0);
    for (uint32_t i = 0; i < 3 * T; ++i)
        ++start[fused[mesh->indices[i]] + 1];
    for (uint32_t v = 0; v < mesh->vertexCount; ++v)
        start[v + 1] += start[v];
    std::vector<uint32_t> incident(start.back());
    {
        // Filling advances a copy of the offsets, because `start` is still needed for the search
        // below. Corners are visited in index order, so each vertex's list is in ascending
        // triangle order.
        std::vector<uint32_t> fill(start.begin(), start.end() - 1);
        for (uint32_t i = 0; i < 3 * T; ++i)
            incident[fill[fused[mesh->indices[i]]]++] = i / 3;
    }
    for (uint32_t t = 0; t < T; ++t) {
        PNTriangle& tri = mTriangles[t];
        for (uint32_t e = 0; e < 3; ++e) {
            const uint32_t a = fused[tri.vertex[e]], b = fused[tri.vertex[(e + 1) % 3]];
            // A neighbour must run the edge the other way, b to a, so two triangles with opposed
            // winding are not joined. The search stops at the first match, which is the
            // lowest-numbered one when more than two triangles meet at the edge.
            for (uint32_t i = start[a]; i < start[a + 1] && tri.neighbor[e] == 0; ++i) {
                const uint32_t n = incident[i];
                if (n == t)
                    continue;
                const PNTriangle& other = mTriangles[n];
                for (uint32_t f = 0; f < 3; ++f)
                    if (fused[other.vertex[f]] == b && fused[other.vertex[(f + 1) % 3]] == a) {
                        // Stored plus one, since 0 means that the edge has no neighbour.
                        tri.neighbor[e] = n + 1;
                        tri.neighborEdge[e] = f;
                        break;
                    }
            }
        }
    }
    for (uint32_t t = 0; t < T; ++t) {
        PNTriangle& tri = mTriangles[t];
        for (uint32_t e = 0; e < 3; ++e) {
            if (tri.neighbor[e] == 0 || tri.neighbor[e] - 1 >= t)
                continue;
            // Only the higher-numbered triangle of a pair gets the bit, so generateMesh handles
            // the edge from one side. The edge is also continuous when both triangles use the same
            // vertex indices; if they merely share positions, it is a seam where normals or
            // texture coordinates may differ.
            tri.sharedEdgeMask |= 1u << e;
            const PNTriangle& other = mTriangles[tri.neighbor[e] - 1];
            const uint32_t f = tri.neighborEdge[e];
            if (other.vertex[f] == tri.vertex[(e + 1) % 3] && other.vertex[(f + 1) % 3] == tri.vertex[e])
                tri.continuousEdgeMask |= 1u << e;
        }
    }
    return true;
}

// Recomputes edge and centre points from the corners already in the blocks and the base mesh's
// current normals. It does not reload corner positions, so refreshMesh copies those in before
// calling it.
void PNTriangleMesh::updateControlPoints(const MeshSubdivisionDescriptor& descriptor)
{
    mSmoothing = descriptor.pnSmoothing;
    if (!mBase)
        return;
    const float* normals = mBase->attrib(Mesh::AttribNormal);
    for (size_t t = 0; t < mTriangles.size(); ++t)
        mTriangles[t].generateControlPoints(&mControlPoints[t * kPNBlockFloats], normals, mSmoothing);
}

// Fills the tables shared by all triangles: three corner weights and ten basis values per grid
// point, plus the small triangles and their outlines as point numbers. Level n cuts each edge into
// m = n + 1 parts, giving m * m small triangles.
bool PNTriangleMesh::generateLookupTables(uint32_t level, std::vector<std::vector<float>>& rows,
                                          std::vector<float>& basis, std::vector<uint32_t>& triangleIndices,
                                          std::vector<uint32_t>& wireIndices, std::vector<float>& weights)
{
    const uint32_t m = level + 1;
    rows.assign(m + 1, {});
    for (uint32_t i = 0; i <= m; ++i) {
        // Row 0 is corner 1 alone and row m is the edge from corner 0 to corner 2. The divisions
        // give exactly 1 at the three corners, which processVertices relies on to recognise them.
        const float v = 1.0f - (float)i / (float)m;
        for (uint32_t k = 0; k <= i; ++k) {
            const float along = i == 0 ? 0.0f : (float)k / (float)i;
            rows[i].insert(rows[i].end(), {(1.0f - along) * (1.0f - v), v, along * (1.0f - v)});
        }
    }
    weights.clear();
    basis.clear();
    // Points are written from row m down to row 0, the numbering pnRowStarts assumes. The ten
    // basis values sum to 1; at the middle of the triangle they are 1/27 three times, 6/27 once
    // and 3/27 six times.
    for (uint32_t i = m + 1; i-- > 0;)
        for (size_t k = 0; k < rows[i].size(); k += 3) {
            const float u = rows[i][k], v = rows[i][k + 1], w = rows[i][k + 2];
            weights.insert(weights.end(), {u, v, w});
            basis.insert(basis.end(), {u * u * u, v * v * v, w * w * w, 6.0f * u * v * w, 3.0f * u * u * v,
                                       3.0f * u * v * v, 3.0f * v * v * w, 3.0f * v * w * w, 3.0f * u * w * w,
                                       3.0f * u * u * w});
        }
    triangleIndices.clear();
    wireIndices.clear();
    const std::vector<uint32_t> rowStart = pnRowStarts(m);
    // B is a point in row i and B + r the one at the same place in the next, shorter row. For m =
    // 2 this gives {0,3,1}, {1,4,2}, {1,3,4} and {3,5,4}, all wound like the base triangle. Each
    // small triangle lists its own three lines, so inner lines appear twice.
    for (uint32_t i = m; i >= 1; --i) {
        const uint32_t r = i + 1, B0 = rowStart[i];
        for (uint32_t j = 1; j <= r - 1; ++j) {
            const uint32_t B = B0 + j - 1;
            triangleIndices.insert(triangleIndices.end(), {B, B + r, B + 1});
            wireIndices.insert(wireIndices.end(), {B, B + r, B + r, B + 1, B + 1, B});
            if (j >= 2) {
                triangleIndices.insert(triangleIndices.end(), {B, B + r - 1, B + r});
                wireIndices.insert(wireIndices.end(), {B, B + r, B + r, B + r - 1, B + r - 1, B});
            }
        }
    }
    return true;
}

// Returns null when not set up or when the counts are too large, and throws when the mesh's arrays
// cannot be allocated. The descriptor's ranges are written only after those exits, so a failure
// leaves them as they were.
SmartReference<Mesh> PNTriangleMesh::generateMesh(MeshSubdivisionDescriptor& descriptor)
{
    if (!mBase || mTriangles.empty()) {
        Log::warn("PNTriangleMesh::generateMesh - mesh not setup");
        return nullptr;
    }
    if (descriptor.pnSmoothing != mSmoothing)
        updateControlPoints(descriptor);
    const uint32_t level = descriptor.pnTessellation > 0 ? (uint32_t)descriptor.pnTessellation : 0;
    // The tables grow with the square of the level; past this their counts would
    // not fit 32 bits for a single triangle.
    if (level > 65534) {
        Log::warn("PNTriangleMesh::generateMesh - unsafe triangle count at level %u", level);
        return nullptr;
    }
    std::vector<std::vector<float>> rows;
    std::vector<uint32_t> subTriangles, subWires;
    generateLookupTables(level, rows, mBasis, subTriangles, subWires, mWeights);
    const uint32_t m = level + 1;
    const uint32_t P = (m + 1) * (m + 2) / 2;
    const uint32_t S = m * m;
    const uint32_t T = (uint32_t)mTriangles.size();
    mPointsPerTriangle = P;
    // Point ids t * P + p and the wireframe indices, six per small triangle, are 32-bit; the
    // triangle indices are half as many and then fit too.
    if ((uint64_t)T * P > UINT32_MAX || 6ull * S * T > UINT32_MAX) {
        Log::warn("PNTriangleMesh::generateMesh - unsafe triangle count at level %u", level);
        return nullptr;
    }

    // The points along each edge, in the edge's direction, and each point's edge bits.
    const std::vector<uint32_t> rowStart = pnRowStarts(m);
    // Each list runs from the edge's first corner to its second. For m = 2 they are 0,3,5 then
    // 5,4,2 then 2,1,0, so a corner lies on two edges and carries two bits.
    std::vector<uint32_t> edgePoints[3];
    std::vector<uint8_t> edgeBits(P, 0);
    for (uint32_t i = m + 1; i-- > 0;)
        edgePoints[0].push_back(rowStart[i]);
    for (uint32_t i = 0; i <= m; ++i)
        edgePoints[1].push_back(rowStart[i] + i);
    for (uint32_t k = m + 1; k-- > 0;)
        edgePoints[2].push_back(rowStart[m] + k);
    for (uint32_t e = 0; e < 3; ++e)
        for (uint32_t p : edgePoints[e])
            edgeBits[p] |= (uint8_t)(1u << e);

    // Points along continuous edges join the neighbour's point; across a seam
    // they stay apart and remember whose position to take. Joining is a union,
    // not a copy of the neighbour's identity: around a vertex whose triangles are
    // numbered out of fan order, two lower neighbours may not have been joined
    // yet, and a copy would leave that corner split in two vertices (at level 0
    // every edge point is a corner, so the triangles would come apart).
    std::vector<uint32_t> root((size_t)T * P);
    for (uint32_t i = 0; i < root.size(); ++i)
        root[i] = i;
    auto find = [&root](uint32_t x) {
        // Follows the links to the set's root, shortening the path on the way. Roots are always
        // joined towards the smaller id, so a set is identified by its lowest point.
        while (root[x] != x)
            x = root[x] = root[root[x]];
        return x;
    };
    std::vector<std::pair<uint32_t, uint32_t>> seams;
    for (uint32_t t = 0; t < T; ++t) {
        const PNTriangle& tri = mTriangles[t];
        for (uint32_t e = 0; e < 3; ++e) {
            if (!(tri.sharedEdgeMask & (1u << e)))
                continue;
            const uint32_t n = tri.neighbor[e] - 1, f = tri.neighborEdge[e];
            for (uint32_t i = 0; i <= m; ++i) {
                const uint32_t here = t * P + edgePoints[e][i];
                // The neighbour runs the same edge backwards, hence m - i.
                const uint32_t there = n * P + edgePoints[f][m - i];
                if (tri.continuousEdgeMask & (1u << e)) {
                    const uint32_t a = find(here), b = find(there);
                    root[std::max(a, b)] = std::min(a, b);
                } else {
                    seams.emplace_back(here, there);
                }
            }
        }
    }
    std::vector<uint32_t> identity((size_t)T * P);
    for (uint32_t i = 0; i < identity.size(); ++i)
        identity[i] = find(i);
    // Output numbers are handed out in the order the small triangles first use a point, and joined
    // points share one number.
    std::vector<uint32_t> number((size_t)T * P, UINT32_MAX);
    uint32_t vertexCount = 0;
    for (uint32_t t = 0; t < T; ++t)
        for (uint32_t c : subTriangles) {
            uint32_t& slot = number[identity[t * P + c]];
            if (slot == UINT32_MAX)
                slot = vertexCount++;
        }
    mGenerated.clear();
    for (uint32_t t = 0; t < T; ++t)
        for (uint32_t p = 0; p < P; ++p) {
            // No output vertex is lost by this skip: the lowest point of a joined set cannot lie
            // on a continuous edge to a lower triangle, as it would have been joined to a lower id
            // there. A corner may be listed by several triangles, but each entry copies the same
            // original vertex.
            if (edgeBits[p] & mTriangles[t].continuousEdgeMask)
                continue;  // the neighbour generates it
            const uint32_t o = number[identity[t * P + p]];
            if (o == UINT32_MAX) {
                Log::warn("PNTriangleMesh::processVertices - used vertex not mapped?");
                continue;
            }
            mGenerated.push_back({o, t, p});
        }

    const Mesh& base = *mBase;
    SmartReference<Mesh> out = new Mesh(MeshDesc{3 * S * T, vertexCount, 6 * S * T, true});
    out->allocAttrib(Mesh::AttribPosition, 3);
    out->allocAttrib(Mesh::AttribNormal, 3);
    out->allocAttrib(Mesh::AttribTexCoord, 2);
    if (base.components(Mesh::AttribTexCoordSecondary) == 2 && base.attrib(Mesh::AttribTexCoordSecondary))
        out->allocAttrib(Mesh::AttribTexCoordSecondary, 2);
    const uint32_t colorComponents = base.components(Mesh::AttribColor);
    if (colorComponents > 0 && base.attrib(Mesh::AttribColor))
        out->allocAttrib(Mesh::AttribColor, colorComponents);
    // The mesh's arrays come from malloc: one missing is out of memory, which the caller
    // refuses like a throw.
    if (!out->indices || !out->wireframeIndices || !out->attrib(Mesh::AttribPosition) ||
        !out->attrib(Mesh::AttribNormal) || !out->attrib(Mesh::AttribTexCoord) ||
        (base.components(Mesh::AttribTexCoordSecondary) == 2 && base.attrib(Mesh::AttribTexCoordSecondary) &&
         !out->attrib(Mesh::AttribTexCoordSecondary)) ||
        (colorComponents > 0 && base.attrib(Mesh::AttribColor) && !out->attrib(Mesh::AttribColor)))
        throw std::bad_alloc();

    mSeamPairs.clear();
    for (const auto& s : seams) {
        const uint32_t a = number[identity[s.first]], b = number[identity[s.second]];
        if (a == UINT32_MAX || b == UINT32_MAX) {
            Log::warn("PNTriangleMesh::generateMesh - uv seams vertices not mapped?");
            mSeamPairs.emplace_back(0, 0);
        } else {
            mSeamPairs.emplace_back(a, b);
        }
    }
    auto outputOf = [&](uint32_t t, uint32_t point) {
        const uint32_t o = number[identity[t * P + point]];
        if (o != UINT32_MAX)
            return o;
        Log::warn("PNTriangleMesh::generateMesh - vertex %i of %i not mapped?", (int)identity[t * P + point],
                  (int)(T * P));
        return 0u;
    };
    for (uint32_t t = 0; t < T; ++t) {
        for (size_t k = 0; k < subTriangles.size(); ++k)
            out->indices[(size_t)t * 3 * S + k] = outputOf(t, subTriangles[k]);
        for (size_t k = 0; k < subWires.size(); ++k)
            out->wireframeIndices[(size_t)t * 6 * S + k] = outputOf(t, subWires[k]);
    }

    // Material ranges keep their order; each base triangle became S triangles.
    std::vector<SubMeshIndexRange> ranges;
    // The starts of the original ranges are not read, so those ranges must follow one another from
    // the first index without gaps. With ranges of 6 and 3 indices at level 1 (S = 4), the new
    // ones start at 0 and 24 with 24 and 12 indices, and their wireframe parts at 0 and 48 with 48
    // and 24.
    if (descriptor.originalRanges.size() >= 2) {
        uint64_t first = 0, firstWire = 0;
        for (const SubMeshIndexRange& r : descriptor.originalRanges) {
            const uint64_t count = (uint64_t)r.indexCount * S;
            ranges.push_back({(uint32_t)first, (uint32_t)count, (uint32_t)firstWire, (uint32_t)(2 * count)});
            first += count;
            firstWire += 2 * count;
        }
    } else {
        ranges.push_back({0, out->indexCount, 0, out->wireframeIndexCount});
    }
    descriptor.subdividedRanges = ranges;

    processVertices(descriptor, *out);
    mGeneratedVertexCount = vertexCount;
    return out;
}

// Writes into a mesh that generateMesh laid out, using the weights, basis and vertex list of its
// last run. A changed smoothing or refineUVs takes effect here, a changed pnTessellation does not.
// The checks all come before the first write, so false means nothing was touched.
bool PNTriangleMesh::refreshMesh(const MeshSubdivisionDescriptor& descriptor, Mesh& mesh)
{
    const Mesh* base = mBase.get();
    if (!base || base != descriptor.originalMesh.get() || base->vertexCount != mBaseVertexCount ||
        mGenerated.empty() || mesh.vertexCount != mGeneratedVertexCount || !base->attrib(Mesh::AttribPosition) ||
        base->components(Mesh::AttribPosition) != 3 || base->components(Mesh::AttribNormal) != 3 ||
        !base->attrib(Mesh::AttribNormal) || mesh.components(Mesh::AttribPosition) != 3 ||
        mesh.components(Mesh::AttribNormal) != 3 || mesh.components(Mesh::AttribTexCoord) != 2)
        return false;
    // The refined attributes are written as generateMesh laid them out: the original must
    // still hold the same ones (a second UV set, colours of the same width).
    const bool baseUV2 = base->components(Mesh::AttribTexCoordSecondary) == 2 &&
                         base->attrib(Mesh::AttribTexCoordSecondary);
    const uint32_t colors = mesh.components(Mesh::AttribColor);
    if (baseUV2 != (mesh.attrib(Mesh::AttribTexCoordSecondary) != nullptr) ||
        (colors && (base->components(Mesh::AttribColor) != colors || !base->attrib(Mesh::AttribColor))))
        return false;
    const float* positions = base->attrib(Mesh::AttribPosition);
    // The corners in the blocks are copies, so the moved positions must be loaded before the edge
    // and centre points are derived from them.
    for (size_t t = 0; t < mTriangles.size(); ++t)
        for (int k = 0; k < 3; ++k)
            std::memcpy(&mControlPoints[t * kPNBlockFloats + 3 * size_t(k)],
                        positions + 3 * size_t(mTriangles[t].vertex[k]), 3 * sizeof(float));
    updateControlPoints(descriptor);
    processVertices(descriptor, mesh);
    return true;
}

// Fills every vertex attribute from the generated list. It needs the control points, weights and
// basis to be current, and changes only `mesh`.
void PNTriangleMesh::processVertices(const MeshSubdivisionDescriptor& descriptor, Mesh& mesh) const
{
    const Mesh& base = *mBase;
    const float* srcPositions = base.attrib(Mesh::AttribPosition);
    const float* srcNormals = base.attrib(Mesh::AttribNormal);
    const bool refine = descriptor.refineUVs;
    const float* srcUV = base.components(Mesh::AttribTexCoord) == 2 ? base.attrib(Mesh::AttribTexCoord) : nullptr;
    const float* srcUV2 =
        base.components(Mesh::AttribTexCoordSecondary) == 2 ? base.attrib(Mesh::AttribTexCoordSecondary) : nullptr;
    const uint32_t colorComponents = mesh.components(Mesh::AttribColor);
    const float* srcColor = colorComponents ? base.attrib(Mesh::AttribColor) : nullptr;
    float* position = mesh.attrib(Mesh::AttribPosition);
    float* normal = mesh.attrib(Mesh::AttribNormal);
    float* uv = mesh.attrib(Mesh::AttribTexCoord);
    float* uv2 = mesh.attrib(Mesh::AttribTexCoordSecondary);
    float* color = mesh.attrib(Mesh::AttribColor);
    // Texture coordinates and colours start at zero and stay so when refineUVs is off or the base
    // mesh lacks them.
    std::memset(uv, 0, sizeof(float) * 2 * mesh.vertexCount);
    if (uv2)
        std::memset(uv2, 0, sizeof(float) * 2 * mesh.vertexCount);
    if (color)
        std::memset(color, 0, sizeof(float) * colorComponents * mesh.vertexCount);

    auto blend = [](const float* values, uint32_t components, const uint32_t* corners, const float* w, float* out) {
        for (uint32_t a = 0; a < components; ++a)
            out[a] = w[0] * values[(size_t)components * corners[0] + a] +
                     w[1] * values[(size_t)components * corners[1] + a] +
                     w[2] * values[(size_t)components * corners[2] + a];
    };
    for (const GeneratedVertex& g : mGenerated) {
        const PNTriangle& tri = mTriangles[g.triangle];
        const float* w = &mWeights[3 * (size_t)g.point];
        const size_t o = g.output;
        if (refine) {
            if (srcUV)
                blend(srcUV, 2, tri.vertex, w, uv + 2 * o);
            if (srcUV2)
                blend(srcUV2, 2, tri.vertex, w, uv2 + 2 * o);
            if (srcColor)
                blend(srcColor, colorComponents, tri.vertex, w, color + colorComponents * o);
        }
        int corner = -1;
        for (int k = 0; k < 3; ++k)
            if (w[k] == 1.0f)
                corner = k;
        // Corners take the original position and normal bit for bit, with no rounding from the
        // basis sum and no change to the normal's length.
        if (corner >= 0) {
            std::memcpy(position + 3 * o, srcPositions + 3 * (size_t)tri.vertex[corner], 3 * sizeof(float));
            std::memcpy(normal + 3 * o, srcNormals + 3 * (size_t)tri.vertex[corner], 3 * sizeof(float));
            continue;
        }
        const float* block = &mControlPoints[(size_t)g.triangle * kPNBlockFloats];
        const float* basis = &mBasis[10 * (size_t)g.point];
        for (int a = 0; a < 3; ++a) {
            float sum = 0.0f;
            for (int b = 0; b < 10; ++b)
                sum += basis[b] * block[3 * b + a];
            position[3 * o + a] = sum;
        }
        float* n = normal + 3 * o;
        // Normals are blended linearly and then brought to unit length; the smoothing has no part
        // in it. If the corner normals cancel out, the result stays zero rather than being divided
        // by zero.
        blend(srcNormals, 3, tri.vertex, w, n);
        const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        if (length > 0.0f)
            for (int a = 0; a < 3; ++a)
                n[a] /= length;
    }
    // The two sides of a seam can curve differently because their normals differ, which would open
    // a gap. The higher-numbered triangle's point takes the neighbour's position, while normals,
    // texture coordinates and colours stay separate. This has to follow the loop above, which
    // writes both positions.
    for (const auto& pair : mSeamPairs)
        std::memcpy(position + 3 * (size_t)pair.first, position + 3 * (size_t)pair.second, 3 * sizeof(float));
}

}  // namespace qorv
