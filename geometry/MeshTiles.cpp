// UDIM tile split of MeshEditor.

#include "geometry/MeshEditor.h"

#include <cmath>
#include <set>
#include <vector>

namespace qorv {

namespace {

// |c| mod 1, except that a coordinate on the tile's far edge (c = tile + 1)
// stays 1: wrapping it to 0 would stretch its triangle across the whole tile.
float wrapIntoTile(float c, int32_t tile)
{
    // In tile 0, 1.0 stays 1.0 and 1.25 becomes 0.25. In tile 1, 1.0 becomes 0 and 2.0 becomes 1.
    // A negative value loses its sign, so -0.25 becomes 0.25.
    if (c == (float)tile + 1.0f)
        return 1.0f;
    return std::fmod(std::fabs(c), 1.0f);
}

// Holds positions in the source index arrays, not vertex numbers; they are translated once the
// vertex set is complete.
struct TileParts {
    MeshEditor::Tile tile;
    std::vector<uint32_t> corners;   // source index positions
    std::vector<uint32_t> wireframe; // source wireframe index positions
    std::set<uint32_t> vertices;     // source vertices, ascending
};

} // namespace

// Triangles are first sorted into tiles by their UV centre, then each tile becomes a mesh with
// renumbered vertices. A vertex used by triangles of two tiles is copied into both. Tiles come out
// in the order in which their first triangle appears.
Array<MeshEditor::TileMesh> MeshEditor::splitMeshIntoTiles(const Mesh* mesh, uint32_t firstIndex, uint32_t indexCount,
                                                           uint32_t firstWireframeIndex, uint32_t wireframeIndexCount)
{
    Array<TileMesh> result;
    if (!mesh || !mesh->indices || !mesh->attribs[Mesh::AttribTexCoord] ||
        mesh->attribComponents[Mesh::AttribTexCoord] != 2)
        return result;
    const float* uv = mesh->attribs[Mesh::AttribTexCoord];
    std::vector<TileParts> tiles;
    std::unordered_map<uint64_t, size_t> tileIndex;
    for (uint64_t p = firstIndex; p - firstIndex < indexCount && p + 3 <= mesh->indexCount; p += 3) {
        const uint32_t a = mesh->indices[p], b = mesh->indices[p + 1], c = mesh->indices[p + 2];
        if (a >= mesh->vertexCount || b >= mesh->vertexCount || c >= mesh->vertexCount)
            continue;
        float cu = (uv[2ull * a] + uv[2ull * b] + uv[2ull * c]) / 3.0f;
        float cv = (uv[2ull * a + 1] + uv[2ull * b + 1] + uv[2ull * c + 1]) / 3.0f;
        // A centre at u = 1.4, v = 0.3 falls in tile (1, 0); a negative centre coordinate counts
        // as 0. NaN passes through these two lines unchanged.
        cu = cu < 0.0f ? 0.0f : cu;
        cv = cv < 0.0f ? 0.0f : cv;
        // Must come before the casts below, as converting a NaN, infinite or too large float to
        // int32_t is undefined.
        if (!std::isfinite(cu) || !std::isfinite(cv) || cu >= 2147483647.0f || cv >= 214748364.0f)
            continue; // no tile can hold it
        const Tile tile{(int32_t)std::floor(cu), (int32_t)std::floor(cv)};
        // u fills the high half of the key and v the low half: tile (2, 1) gives 0x200000001.
        const uint64_t key = (uint64_t)(uint32_t)tile.u << 32 | (uint32_t)tile.v;
        auto found = tileIndex.find(key);
        if (found == tileIndex.end()) {
            // The map stores a position, not a pointer, because growing the vector may move its
            // elements.
            found = tileIndex.emplace(key, tiles.size()).first;
            tiles.push_back(TileParts{tile, {}, {}, {}});
        }
        TileParts& parts = tiles[found->second];
        parts.corners.insert(parts.corners.end(), {(uint32_t)p, (uint32_t)p + 1, (uint32_t)p + 2});
        parts.vertices.insert({a, b, c});
    }
    if (mesh->wireframeIndices) {
        for (uint64_t w = firstWireframeIndex;
             w - firstWireframeIndex < wireframeIndexCount && w + 2 <= mesh->wireframeIndexCount; w += 2) {
            const uint32_t a = mesh->wireframeIndices[w], b = mesh->wireframeIndices[w + 1];
            // An edge whose two ends are both in several tiles is copied to each of them; one
            // whose ends share no tile is dropped.
            for (TileParts& parts : tiles)
                if (parts.vertices.count(a) && parts.vertices.count(b))
                    parts.wireframe.insert(parts.wireframe.end(), {(uint32_t)w, (uint32_t)w + 1});
        }
    }
    result.reserve(tiles.size());
    for (const TileParts& parts : tiles) {
        TileMesh out;
        out.tile = parts.tile;
        out.mesh = new Mesh(MeshDesc{(uint32_t)parts.corners.size(), (uint32_t)parts.vertices.size(),
                                     (uint32_t)parts.wireframe.size(), false});
        Mesh& tileMesh = *out.mesh;
        for (uint32_t s = 0; s <= Mesh::AttribTexCoordSecondary; ++s)
            if (mesh->attribs[s])
                tileMesh.allocAttrib(s, mesh->attribComponents[s]);
        uint32_t k = 0;
        // The set runs in ascending order, so source vertices 4, 7 and 9 become 0, 1 and 2.
        for (uint32_t source : parts.vertices) {
            out.vertexMap[source] = k;
            for (uint32_t s = 0; s <= Mesh::AttribTexCoordSecondary; ++s) {
                if (!mesh->attribs[s])
                    continue;
                const uint32_t count = mesh->attribComponents[s];
                const float* in = mesh->attribs[s] + (uint64_t)source * count;
                float* to = tileMesh.attribs[s] + (uint64_t)k * count;
                for (uint32_t i = 0; i < count; ++i) {
                    if (s == Mesh::AttribTexCoord)
                        to[i] = wrapIntoTile(in[i], i == 0 ? parts.tile.u : parts.tile.v);
                    else if (s == Mesh::AttribTexCoordSecondary)
                        to[i] = std::fmod(std::fabs(in[i]), 1.0f);
                    else
                        to[i] = in[i];
                }
            }
            ++k;
        }
        // Each corner's vertex entered the set together with the corner, so the map already has an
        // entry for it.
        for (size_t i = 0; i < parts.corners.size(); ++i)
            tileMesh.indices[i] = out.vertexMap[mesh->indices[parts.corners[i]]];
        for (size_t i = 0; i < parts.wireframe.size(); ++i)
            tileMesh.wireframeIndices[i] = out.vertexMap[mesh->wireframeIndices[parts.wireframe[i]]];
        result.push_back(std::move(out));
    }
    return result;
}

} // namespace qorv
