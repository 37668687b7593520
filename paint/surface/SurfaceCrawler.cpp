/*
 * Builds per-triangle records for the meshes on a UDIM tile and packs them into three GPU buffers.
 * generateTrianglePatches picks one mesh per owner, generateShaderInfo floods it into UV islands
 * and fills its records, and generateData has them packed into words and uploaded. A record's
 * index is its triangle's index plus the triangle counts of the meshes before it, and neighbour
 * indices rely on that. Island ids also run on from mesh to mesh and index islandEdgeStarts, so
 * all meshes of a tile go through in one pass after the border lists are cleared.
 */
#include "paint/surface/SurfaceCrawler.h"

#include "core/Log.h"
#include "geometry/MeshEditor.h"
#include "rux/src/Render.h"
#include "rux/src/ShaderParam.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>

namespace qorv {

namespace {

// A missing attribute, too few components or a vertex out of range reads as zeros, so callers need
// no check of their own.
vec3 crawlerAttrib(const Mesh& mesh, uint32_t slot, uint32_t vertex, uint32_t components)
{
    vec3 v(0, 0, 0);
    const float* a = mesh.attribs[slot];
    const uint32_t stride = mesh.attribComponents[slot];
    if (!a || stride < components || vertex >= mesh.vertexCount)
        return v;
    for (uint32_t c = 0; c < components; ++c)
        v[(int)c] = a[(uint64_t)vertex * stride + c];
    return v;
}

// Border coordinates past 1 wrap into the tile; 1 itself and negatives stay.
float crawlerWrap(float c) { return c > 1.0f ? std::fmod(c, 1.0f) : c; }

} // namespace

// Scales v so its absolute parts sum to 1, projects it onto x and z and folds the half with y < 0
// over the outer corners. Each coordinate then maps from -1..1 to 0..4095, x in the high 12 bits:
// (1, 0, 0) gives 4095 and 2048, (0, -1, 0) gives 4095 and 4095.
uint32_t SurfaceCrawler::octahedral24(const vec3& v)
{
    const float s = std::fabs(v.x) + std::fabs(v.y) + std::fabs(v.z);
    // Avoids a division by zero; the centre code is also that of (0, 1, 0).
    if (s == 0.0f)
        return (2048u << 12) | 2048u;
    float px = v.x / s, pz = v.z / s;
    if (v.y / s < 0.0f) {
        // Both folds need the unfolded px and pz, hence the temporaries.
        const float nx = (1.0f - std::fabs(pz)) * (px < 0.0f ? -1.0f : 1.0f);
        const float nz = (1.0f - std::fabs(px)) * (pz < 0.0f ? -1.0f : 1.0f);
        px = nx;
        pz = nz;
    }
    // The added 0.5 rounds to nearest, since the cast truncates; at 1 the sum is 4095.5, which
    // still fits 12 bits.
    const uint32_t a = (uint32_t)(px * 2047.5f + 2047.5f + 0.5f);
    const uint32_t b = (uint32_t)(pz * 2047.5f + 2047.5f + 0.5f);
    return (a << 12) | b;
}

void SurfaceCrawler::findContiguousTriangles(Mesh* mesh, std::vector<UVIslandGroup>& groups, uint32_t seed,
                                             std::vector<uint32_t>& ids)
{
    // The last group must exist and be empty on entry: its 1-based number becomes the new island's
    // id.
    uint32_t current = (uint32_t)groups.size();
    const float* uv = mesh->attribs[Mesh::AttribTexCoord];
    const uint32_t uvStride = mesh->attribComponents[Mesh::AttribTexCoord];
    auto coord = [&](uint32_t vertex) {
        return uv && uvStride >= 2 && vertex < mesh->vertexCount ? vec2(uv[(uint64_t)vertex * uvStride], uv[(uint64_t)vertex * uvStride + 1])
                                   : vec2(0, 0);
    };
    std::vector<uint32_t> stack{seed};
    while (!stack.empty()) {
        const uint32_t h = stack.back();
        stack.pop_back();
        // Several neighbours can push a triangle before it gets its id; the later copies are
        // dropped here.
        if (ids[h])
            continue;
        MeshEditor::TrianglePatch patch;
        MeshEditor::getTrianglePatch(mesh, h, patch);
        const uint32_t* hc = mesh->indices + 3ull * h;
        for (int i = 0; i < 3; ++i) {
            const vec2 ci = coord(hc[i]), cn = coord(hc[(i + 1) % 3]);
            bool border = true;
            const int32_t n = patch.neighbours[i];
            const int32_t m = patch.neighbourCorners[i];
            if (n >= 0 && m >= 0) {
                const uint32_t* nc = mesh->indices + 3ull * (uint32_t)n;
                const bool sharesVertices = nc[m] == hc[(i + 1) % 3] && nc[(m + 1) % 3] == hc[i];
                if (sharesVertices) {
                    // A shared edge still counts as a border when both opposite corners have the
                    // same UV, which puts the two triangles on top of each other in the layout;
                    // the walk crosses it all the same. Without texture coordinates each corner
                    // reads (0, 0), so each edge is a border.
                    border = coord(hc[(i + 2) % 3]) == coord(nc[(m + 2) % 3]);
                    const uint32_t other = ids[(uint32_t)n];
                    if (other == 0) {
                        stack.push_back((uint32_t)n);
                    } else if (other != current) {
                        // Earlier walks ran to completion, so another id here means that triangle
                        // does not list h as its neighbour. The groups join under the lower
                        // number, and the emptied one stays in place because ids are positions in
                        // groups: with current 3 and other 1, group 3 moves into 1 and the walk
                        // goes on as 1.
                        const uint32_t keep = std::min(other, current), drop = std::max(other, current);
                        UVIslandGroup& into = groups[keep - 1];
                        UVIslandGroup& from = groups[drop - 1];
                        for (uint32_t t : from.triangles)
                            ids[t] = keep;
                        into.triangles.insert(into.triangles.end(), from.triangles.begin(), from.triangles.end());
                        into.borderEdges.insert(into.borderEdges.end(), from.borderEdges.begin(), from.borderEdges.end());
                        from.triangles.clear();
                        from.borderEdges.clear();
                        current = keep;
                    }
                }
            }
            if (border)
                groups[current - 1].borderEdges.push_back(
                    vec4(crawlerWrap(ci.x), crawlerWrap(ci.y), crawlerWrap(cn.x), crawlerWrap(cn.y)));
        }
        // Written after the three edges, because a merge may have changed current.
        ids[h] = current;
        groups[current - 1].triangles.push_back(h);
    }
}

void SurfaceCrawler::generateShaderInfo(const SmartReference<Mesh>& meshRef, uint64_t ownerId, const TileMap& tiles,
                                        std::vector<TrianglePatchShaderInfo>& out, uint32_t triangleOffset,
                                        uint32_t& islandCounter)
{
    Mesh* mesh = meshRef.get();
    if (!mesh)
        return;
    const uint32_t T = mesh->indexCount / 3;
    std::vector<uint32_t> ids(T, 0);
    std::vector<UVIslandGroup> groups;
    if (mesh->indexCount > 2) {
        for (uint32_t t = 0; t < T; ++t) {
            if (ids[t])
                continue;
            // Every island gets a group of its own, edges or not; only a group
            // emptied by a merge is taken again.
            if (groups.empty() || !groups.back().triangles.empty())
                groups.emplace_back();
            findContiguousTriangles(mesh, groups, t, ids);
        }
    }
    // Dense 1-based ids over the groups that kept triangles.
    std::vector<uint32_t> denseId(groups.size(), 0);
    uint32_t kept = 0;
    // With islandCounter at 2 and groups of 5, 0 and 2 triangles, the dense ids are 3, 0 and 4.
    for (size_t g = 0; g < groups.size(); ++g)
        if (!groups[g].triangles.empty())
            denseId[g] = islandCounter + ++kept;
    const size_t base = out.size();
    // Holds the whole mesh, so a record is found by triangle index. Triangles in no matching
    // sub-mesh keep the defaults: no neighbours and island 0.
    out.resize(base + T);
    // Covers each tile in the map, not just the requested one, so neighbours on other tiles have
    // filled records too. Where ranges overlap, the later one sets the record.
    for (const auto& [tile, subMeshes] : tiles) {
        for (const TileSubMesh& sub : subMeshes) {
            // The owner test separates objects that share a mesh; each gets its own block of
            // records.
            if (sub.mesh.get() != mesh || sub.ownerId != ownerId || sub.indexCount <= 2)
                continue;
            const uint32_t first = sub.firstIndex / 3;
            const uint32_t count = sub.indexCount / 3;
            for (uint32_t t = first; t < first + count && t < T; ++t) {
                TrianglePatchShaderInfo& r = out[base + t];
                const uint32_t* c = mesh->indices + 3ull * t;
                for (int k = 0; k < 3; ++k) {
                    r.positions[k] = crawlerAttrib(*mesh, Mesh::AttribPosition, c[k], 3);
                    const vec3 uv = crawlerAttrib(*mesh, Mesh::AttribTexCoord, c[k], 2);
                    r.uvs[k] = vec2(uv.x, uv.y);
                    r.tangents[k] = crawlerAttrib(*mesh, 2, c[k], 3);
                    r.bitangents[k] = crawlerAttrib(*mesh, 3, c[k], 3);
                    r.normals[k] = crawlerAttrib(*mesh, 4, c[k], 3);
                }
                r.tileU = (uint32_t)tile.u;
                r.tileV = (uint32_t)tile.v;
                MeshEditor::TrianglePatch patch;
                MeshEditor::getTrianglePatch(mesh, t, patch);
                for (int k = 0; k < 3; ++k) {
                    // Turns a mesh-local index into one over all records: with 100 triangles in
                    // earlier meshes, neighbour 7 becomes 107.
                    r.neighbors[k] = patch.neighbours[k] >= 0 ? patch.neighbours[k] + (int32_t)triangleOffset : -1;
                    r.neighborCorners[k] = patch.neighbourCorners[k] >= 0 ? (uint32_t)patch.neighbourCorners[k] : 0;
                }
                r.islandId = ids[t] ? denseId[ids[t] - 1] : 0;
            }
        }
    }
    // Same order and same skips as the dense ids, so island id i has its start at i - 1. Islands
    // with 4 and 3 edges give starts 0 and 4; the last range ends at borderEdges.size().
    for (size_t g = 0; g < groups.size(); ++g) {
        if (groups[g].triangles.empty())
            continue;
        islandEdgeStarts.push_back((uint32_t)borderEdges.size());
        borderEdges.insert(borderEdges.end(), groups[g].borderEdges.begin(), groups[g].borderEdges.end());
    }
    islandCounter += kept;
}

void SurfaceCrawler::generateTrianglePatches(const TileMap& tiles, std::vector<TrianglePatchShaderInfo>& out,
                                             const UDIMTile& tile)
{
    auto it = tiles.find(tile);
    if (it == tiles.end() || tile.u < 0 || tile.v < 0)
        return;
    std::vector<const TileSubMesh*> parents;
    std::set<uint64_t> seen;
    // One entry per owner is enough, since generateShaderInfo finds all of that owner's sub-meshes
    // itself.
    for (const TileSubMesh& sub : it->second)
        if (sub.mesh && seen.insert(sub.ownerId).second)
            parents.push_back(&sub);
    borderEdges.clear();
    islandEdgeStarts.clear();
    // Counting starts at 0, so out must arrive empty for neighbour indices to match record
    // positions.
    uint32_t islandCounter = 0, triangleOffset = 0;
    for (const TileSubMesh* parent : parents) {
        generateShaderInfo(parent->mesh, parent->ownerId, tiles, out, triangleOffset, islandCounter);
        triangleOffset += parent->mesh->indexCount / 3;
    }
}

// For each triangle uvWords holds six UV floats, then a tangent and a normal word per corner;
// posNeighborWords holds x, y, z and a packed neighbour per corner.
void SurfaceCrawler::packRecords(const std::vector<TrianglePatchShaderInfo>& records, bool tileOffsets,
                                 std::vector<uint32_t>& uvWords, std::vector<uint32_t>& posNeighborWords,
                                 std::vector<uint32_t>& islandWords)
{
    const size_t n = records.size();
    uvWords.assign(n * (kUVStride / 4), 0);
    posNeighborWords.assign(n * (kPosNeighborStride / 4), 0);
    islandWords.assign(n, 0);
    auto bits = [](float f) {
        uint32_t u;
        std::memcpy(&u, &f, 4);
        return u;
    };
    for (size_t i = 0; i < n; ++i) {
        const TrianglePatchShaderInfo& r = records[i];
        uint32_t* uv = uvWords.data() + i * (kUVStride / 4);
        uint32_t* pn = posNeighborWords.data() + i * (kPosNeighborStride / 4);
        for (int k = 0; k < 3; ++k) {
            // With offsets, UV (0.25, 0.5) on tile (2, 1) becomes (2.25, 1.5).
            const float du = tileOffsets ? (float)r.tileU : 0.0f, dv = tileOffsets ? (float)r.tileV : 0.0f;
            uv[2 * k] = bits(r.uvs[k].x + du);
            uv[2 * k + 1] = bits(r.uvs[k].y + dv);
            const vec3 t = r.tangents[k], b = r.bitangents[k], nrm = r.normals[k];
            uv[6 + 2 * k] = octahedral24(t);
            // The bitangent is not stored; bit 0 of the normal word keeps only whether it lies on
            // the side of cross(normal, tangent).
            const bool rightHanded = dot(cross(nrm, t), b) > 0.0f;
            uv[6 + 2 * k + 1] = (octahedral24(nrm) << 1) | (rightHanded ? 1u : 0u);
            pn[4 * k] = bits(r.positions[k].x);
            pn[4 * k + 1] = bits(r.positions[k].y);
            pn[4 * k + 2] = bits(r.positions[k].z);
            // Neighbour 107 at corner 2 packs to 107 * 4 + 2 = 430. Corners 0 to 2 never set both
            // low bits, which leaves all ones free to mean no neighbour.
            pn[4 * k + 3] = r.neighbors[k] < 0 ? 0xFFFFFFFFu
                                               : ((uint32_t)r.neighbors[k] << 2) | (r.neighborCorners[k] & 3u);
        }
        islandWords[i] = r.islandId;
    }
}

void SurfaceCrawler::generateData(const TileMap& tiles, const UDIMTile& tile, bool tileOffsets)
{
    std::vector<TrianglePatchShaderInfo> records;
    generateTrianglePatches(tiles, records, tile);
    if (records.empty())
        return;
    std::vector<uint32_t> uvWords, posWords, islandWords;
    packRecords(records, tileOffsets, uvWords, posWords, islandWords);
    struct Upload {
        rux::Buffer* buffer;
        const std::vector<uint32_t>* words;
        uint16_t stride;
        const char* name;
        const char* failure;
    };
    const Upload uploads[3] = {
        {&triangleUVsBuffer, &uvWords, (uint16_t)kUVStride, "triangleUVsBuffer",
         "SurfaceCrawler::generateTrianglePatchBuffer - !triangleUVs.create"},
        {&trianglePosNeighborsBuffer, &posWords, (uint16_t)kPosNeighborStride, "trianglePosNeighborsBuffer",
         "SurfaceCrawler::generateTrianglePatchBuffer - !trianglePosNeighbors.create"},
        {&trislandIDsBuffer, &islandWords, 4, "trislandIDsBuffer",
         "SurfaceCrawler::generateTrianglePatchBuffer - !trislandIDsBuffer.create"},
    };
    for (const Upload& u : uploads) {
        rux::BufferDesc desc;
        desc.data = u.words->data();
        desc.size = u.words->size() * 4;
        desc.shaderStride = u.stride;
        desc.type = rux::BUFFER_SHADER;
        // The old buffer goes first, so a failed create leaves this one without its earlier data,
        // while the loop still uploads the others.
        u.buffer->destroy();
        if (!u.buffer->create(desc)) {
            Log::warn("%s", u.failure);
            continue;
        }
        u.buffer->setDebugName(u.name);
    }
}

void SurfaceCrawler::bindSurfaceCrawler() const
{
    // Island ids are not bound here; a pass that reads trislandIDsBuffer has to bind it itself.
    rux::Render::setParamBuf(RUX_PARAM("bTriangleUVs"), &triangleUVsBuffer);
    rux::Render::setParamBuf(RUX_PARAM("bTrianglePosNeighbors"), &trianglePosNeighborsBuffer);
}

} // namespace qorv
