/*
 * Works out where a dab lands on a mesh's textures: which UDIM tiles and UV islands it touches,
 * and the UV box it covers on each. Sticker triangles or walked surface paths feed a shared
 * TileIslands map, whose boxes start as min/max pairs. finishDestRanges then rewrites them in
 * place as start and size and raises the copy factor, which texturesSide and snapDestRange turn
 * into whole texels. The gathering must therefore be complete before that step, and the border and
 * single-tile queries read what it leaves. The remaining functions are small helpers for brush
 * scale, barycentric tests, change hashes and table slots.
 */
#include "paint/transfer/TransferPaintTool.h"

#include "core/Log.h"
#include "geometry/GeomUtil.h"
#include "paint/surface/SurfaceCrawler.h"
#include "scene/MeshSceneObject.h"
#include "scene/SubMeshSceneObject.h"
#include "texproject/UDIMLayout.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qorv {
namespace {

// Mixes in the lowest `bytes` bytes of the value, least significant first, so the result does not
// depend on the machine's byte order. Chain calls by passing the previous result as h; more than 8
// bytes would shift past the value's width.
uint64_t transferFnvBytes(uint64_t h, uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        h = (h * 0x100000001b3ull) ^ ((value >> (8 * i)) & 0xFF);
    return h;
}

// A texel-sized margin around each range, so bilinear reads at its edge stay inside.
constexpr float kTransferRangeMargin = 0.5f * 0.0013704896f;

// Mode 0 puts everything on tile (0, 0), mode 1 asks the callback by triangle, and other modes go
// by the first corner's UV alone, so a triangle that spans two tiles is filed under one. Mode 1
// without a callback files under npos.
UDIMTile transferTileOf(int32_t tileMode, const std::function<UDIMTile(int32_t)>& setTileOf, int32_t triangle,
                        const vec4& firstModelUV)
{
    if (tileMode == 0)
        return UDIMTile{0, 0};
    if (tileMode == 1)
        return setTileOf ? setTileOf(triangle) : UDIMTile::npos;
    return UDIMLayout::convertUVToUDIM(firstModelUV.x, firstModelUV.y);
}

// An empty list, a negative triangle or one past the end gives -1, which both gather functions
// take as "no island" and skip.
int32_t transferIslandOf(const std::vector<int32_t>& islandIds, int64_t triangle)
{
    return triangle >= 0 && (uint64_t)triangle < islandIds.size() ? islandIds[(size_t)triangle] : -1;
}

// The model UVs of a triangle's corners; false without positions, UVs or for a
// triangle out of range.
bool transferCornerUVs(const Mesh& mesh, uint64_t triangle, vec4 position[3], vec4 uv[3])
{
    const float* p = mesh.attrib(Mesh::AttribPosition);
    const float* t = mesh.attrib(Mesh::AttribTexCoord);
    const uint32_t ps = mesh.components(Mesh::AttribPosition), ts = mesh.components(Mesh::AttribTexCoord);
    if (!p || !t || ps < 3 || ts < 2 || !mesh.indices || 3 * triangle + 3 > mesh.indexCount)
        return false;
    for (int k = 0; k < 3; ++k) {
        const uint64_t v = mesh.indices[3 * triangle + (uint64_t)k];
        // An index past the vertices fails the whole triangle. Corners before it are already
        // written by then, so the outputs mean nothing after a false return.
        if (v >= mesh.vertexCount)
            return false;
        position[k] = vec4(p[v * ps], p[v * ps + 1], p[v * ps + 2], 1.0f);
        uv[k] = vec4(t[v * ts], t[v * ts + 1], 0.0f, 1.0f);
    }
    return true;
}

}  // namespace

float TransferPaintTool::sCheckBarycentricThreshold = 0.01f;
uint64_t TransferPaintTool::sLastProjectTargetHash = TransferPaintTool::kFnvOffset;

float TransferPaintTool::hardnessFactor(float hardness)
{
    // Blends linearly from 0.707 at hardness 0 to 1 at hardness 1.
    return ((1.0f - hardness) * 1.414f + 2.0f * hardness) * 0.5f;
}

float TransferPaintTool::computeUVScale(float radius, float sceneScale, float hardness)
{
    // With radius 0.1 and scene scale 1, a hard brush gives 0.2 and a fully soft one 0.2 / 0.707,
    // about 0.283. The cap keeps the scale within one UV unit.
    return std::min(1.0f, 2.0f * radius * sceneScale / hardnessFactor(hardness));
}

uint32_t TransferPaintTool::texturesSide(uint32_t maxTileSize, float textureScale, float copyFactor)
{
    const double side = std::trunc((double)maxTileSize * (double)textureScale * (double)copyFactor);
    // Written as a negation so that NaN also ends here, along with zero and negative products.
    if (!(side > 0.0))
        return 0;
    // Clamped before the cast, since converting a double too large for uint32_t is undefined.
    return side >= 4294967295.0 ? 0xFFFFFFFFu : (uint32_t)side;
}

bool TransferPaintTool::checkBarycentric(const vec4& weights)
{
    return GeomUtil::checkBarycentric(weights, sCheckBarycentricThreshold);
}

// The tolerance applies only to the sum of the weights; each weight must lie in 0 to 1 exactly.
// NaN weights fail, because the comparisons are negated. The weights are written to `barycentric`
// even when the result is false.
bool TransferPaintTool::isUVOffsetOnUVTri(const TransferUVTri& tri, const vec4& uv, vec4& barycentric,
                                          float tolerance)
{
    barycentric = GeomUtil::uvToBarycentric(uv, tri.stickerUV[0], tri.stickerUV[1], tri.stickerUV[2]);
    const float b[3] = {barycentric.x, barycentric.y, barycentric.z};
    if (!(std::fabs(b[0] + b[1] + b[2] - 1.0f) < tolerance))
        return false;
    for (float w : b)
        if (!(w >= 0.0f && w <= 1.0f))
            return false;
    return true;
}

void TransferPaintTool::addTriTiles(const TransferUVTri& tri, int32_t tileMode, const UDIMTile& setTile,
                                    const std::set<UDIMTile>& paintTiles, std::set<UDIMTile>& touched)
{
    // Mode 0 has a single tile, so it is inserted without consulting paintTiles.
    if (tileMode == 0) {
        touched.insert(UDIMTile{0, 0});
        return;
    }
    for (const vec4& uv : tri.modelUV) {
        const UDIMTile tile = setTile != UDIMTile::npos ? setTile : UDIMLayout::convertUVToUDIM(uv.x, uv.y);
        if (paintTiles.count(tile))
            touched.insert(tile);
    }
}

// Fills ids with one island id per triangle of the whole parent mesh, indexed by mesh triangle,
// though only the submesh's index range is crawled. On failure ids stays empty, so later lookups
// find no island.
void TransferPaintTool::initializeUVIslandsData(const SubMeshSceneObject* submesh, std::vector<int32_t>& ids)
{
    ids.clear();
    const MeshSceneObject* parent = submesh ? submesh->getParentMesh() : nullptr;
    if (!parent || !parent->getMesh())
        return;
    const SmartReference<Mesh>& mesh = parent->getMesh();
    const SubMeshIndexRange& range = submesh->getIndexRange();
    SurfaceCrawler::TileMap tiles;
    tiles[UDIMTile{0, 0}].push_back({parent->id, mesh, range.firstIndex, range.indexCount});
    SmartReference<SurfaceCrawler> crawler = new SurfaceCrawler();
    std::vector<SurfaceCrawler::TrianglePatchShaderInfo> patches;
    crawler->generateTrianglePatches(tiles, patches, UDIMTile{0, 0});
    // A patch list of any other length could not be indexed by triangle number.
    if (patches.empty() || patches.size() != mesh->indexCount / 3)
        return;
    ids.reserve(patches.size());
    for (const SurfaceCrawler::TrianglePatchShaderInfo& patch : patches)
        ids.push_back((int32_t)patch.islandId);
}

// Packed as min u, max u, min v, max v. The inverted infinities let the first extendRange set both
// ends, and a range that is never extended stays infinite, by which finishDestRanges knows to drop
// it.
vec4 TransferPaintTool::emptyRange()
{
    const float inf = std::numeric_limits<float>::infinity();
    return vec4(inf, -inf, inf, -inf);
}

void TransferPaintTool::extendRange(vec4& range, float u, float v)
{
    // The running bound comes first in each min and max, so a NaN coordinate leaves the range as
    // it was.
    range.x = std::min(range.x, u);
    range.y = std::max(range.y, u);
    range.z = std::min(range.z, v);
    range.w = std::max(range.w, v);
}

// Bounds the part of each sticker triangle inside the circle of radius 0.5 about the sticker's
// centre, in model UVs. Corners inside the circle count directly; a corner outside contributes the
// points where its two edges cross the circle.
void TransferPaintTool::gatherStickerRanges(const std::vector<UVTri>& sticker, const std::vector<int32_t>& islandIds,
                                            int32_t tileMode,
                                            const std::function<UDIMTile(int32_t triangle)>& setTileOf,
                                            TileIslands& out)
{
    const vec2 centre(0.5f, 0.5f);
    for (const UVTri& tri : sticker) {
        // The tile's entry is made before the island is known, so it can stay without ranges;
        // finishDestRanges erases such entries.
        TileUVIslandsData& entry = out[transferTileOf(tileMode, setTileOf, tri.triangle, tri.meshUV[0])];
        const int32_t island = transferIslandOf(islandIds, tri.triangle);
        if (island == -1)
            continue;
        auto found = entry.ranges.find(island);
        if (found == entry.ranges.end())
            found = entry.ranges.emplace(island, emptyRange()).first;
        vec4& range = found->second;
        for (int c = 0; c < 3; ++c) {
            const vec2 p(tri.stickerUV[c].x, tri.stickerUV[c].y);
            if (length(p - centre) <= 0.5f) {
                extendRange(range, tri.meshUV[c].x, tri.meshUV[c].y);
                continue;
            }
            for (int other : {(c + 1) % 3, (c + 2) % 3}) {
                // |p + t (q - p) - centre| = 0.5 for t in [0, 1].
                const vec2 q(tri.stickerUV[other].x, tri.stickerUV[other].y);
                // Squaring the distance gives a t² + b t + k = 0. For p (1.5, 0.5) and q (0.5,
                // 0.5): a = 1, b = -2, k = 0.75, disc = 1, so t is 0.5 or 1.5. Only 0.5 lies on
                // the edge, at (1.0, 0.5).
                const vec2 d = q - p, f = p - centre;
                const float a = dot(d, d), b = 2.0f * dot(f, d), k = dot(f, f) - 0.25f;
                const float disc = b * b - 4.0f * a * k;
                // A zero-length edge would divide by zero below, and a negative discriminant means
                // the edge's line misses the circle.
                if (!(a > 0.0f) || disc < 0.0f)
                    continue;
                const float root = std::sqrt(disc);
                for (float t : {(-b - root) / (2.0f * a), (-b + root) / (2.0f * a)}) {
                    if (!(t >= 0.0f && t <= 1.0f))
                        continue;
                    // Sticker and model UVs both vary linearly along an edge, so the same t serves
                    // for both.
                    const vec4 uv = tri.meshUV[c] + (tri.meshUV[other] - tri.meshUV[c]) * t;
                    extendRange(range, uv.x, uv.y);
                }
            }
        }
    }
}

// Adds one point per path to its island's range: where the path leaves the sticker's circle of
// radius 0.5, or its last point if no segment crosses. Paths of fewer than two points are skipped,
// and a size that is not positive adds nothing.
void TransferPaintTool::gatherPathRanges(const Mesh& mesh, const std::vector<SurfacePath>& paths, float size,
                                         const std::vector<int32_t>& islandIds, int32_t tileMode,
                                         const std::function<UDIMTile(int32_t triangle)>& setTileOf,
                                         TileIslands& out)
{
    if (!(size > 0.0f))
        return;
    for (const SurfacePath& path : paths) {
        const std::vector<SurfaceTracePoint>& points = path.points;
        if (points.size() < 2)
            continue;
        // A ray is straight in the sticker: its distance from the centre in sticker
        // units is half its walked length over the half-size.
        auto radius = [&](size_t i) { return 0.5f * points[i].dist / size; };
        vec4 at = points.back().pos;
        uint64_t triangle = points.back().tri;
        // Runs from the far end inwards, so the outermost crossing wins.
        for (size_t i = points.size() - 1; i > 0; --i) {
            const float outer = radius(i), inner = radius(i - 1);
            if (outer >= 0.5f && inner <= 0.5f) {
                // With size 2 and distances 1.5 and 2.5 the radii are 0.375 and 0.625, so t is
                // 0.5. Equal radii would divide zero by zero, hence the fallback to the inner
                // point.
                const float t = outer > inner ? (0.5f - inner) / (outer - inner) : 0.0f;
                at = points[i - 1].pos + (points[i].pos - points[i - 1].pos) * t;
                triangle = points[i].tri;  // the triangle the segment runs over
                break;
            }
        }
        vec4 corners[3], uvs[3];
        // The bound keeps the later narrowing to int32_t from changing the triangle number.
        if (triangle > 0x7FFFFFFFull || !transferCornerUVs(mesh, triangle, corners, uvs))
            continue;
        const int32_t island = transferIslandOf(islandIds, (int64_t)triangle);
        if (island == -1)
            continue;
        const vec4 b = GeomUtil::posToBarycentric(at, corners[0], corners[1], corners[2]);
        const vec4 uv = uvs[0] * b.x + uvs[1] * b.y + uvs[2] * b.z;
        TileUVIslandsData& entry = out[transferTileOf(tileMode, setTileOf, (int32_t)triangle, uvs[0])];
        auto found = entry.ranges.find(island);
        if (found == entry.ranges.end())
            found = entry.ranges.emplace(island, emptyRange()).first;
        extendRange(found->second, uv.x, uv.y);
    }
}

// Turns each min/max box into start u, start v, width and height, so it must run only once on a
// map. copyFactor is only ever raised, which makes the caller's value its lower limit.
void TransferPaintTool::finishDestRanges(TileIslands& tiles, float textureScale, bool tileModeZero,
                                         const int32_t hitCell[2], float& copyFactor)
{
    const float m = textureScale * kTransferRangeMargin;
    for (auto tile = tiles.begin(); tile != tiles.end();) {
        auto& ranges = tile->second.ranges;
        for (auto island = ranges.begin(); island != ranges.end();) {
            const vec4 r = island->second;
            const float lo[2] = {r.x, r.z}, hi[2] = {r.y, r.w};
            if (!std::isfinite(lo[0]) || !std::isfinite(lo[1]) || !std::isfinite(hi[0]) || !std::isfinite(hi[1])) {
                island = ranges.erase(island);
                continue;
            }
            float start[2], size[2];
            int32_t cell[2];
            for (int a = 0; a < 2; ++a) {
                // The box is widened by the margin but kept within the unit cell of its low
                // corner. From 0.9 to 1.2 with a margin of 0.01, the start is 0.89 and the size is
                // cut from 0.32 to 0.11.
                const float floorLo = std::floor(lo[a]);
                cell[a] = (int32_t)floorLo;
                start[a] = std::clamp(lo[a] - m, floorLo, floorLo + 1.0f);
                size[a] = std::min(hi[a] - lo[a] + 2.0f * m, floorLo + 1.0f - start[a]);
            }
            if (tileModeZero) {
                // The flag records that the dab also reached another cell. It lasts only while the
                // tile keeps a range, since an emptied entry is erased below.
                if (cell[0] != hitCell[0] || cell[1] != hitCell[1]) {
                    tile->second.offHitTile = true;
                    island = ranges.erase(island);
                    continue;
                }
                // Moves the start into the 0 to 1 tile after the cell test, which needs the
                // original cell: 2.25 becomes 0.25.
                start[0] -= std::floor(start[0]);
                start[1] -= std::floor(start[1]);
            }
            island->second = vec4(start[0], start[1], size[0], size[1]);
            // Tracks the largest side in units of textureScale. A side of 0.375 at scale 0.25
            // gives 1.5, and texturesSide then makes 2048 * 0.25 * 1.5 = 768 texels, which is
            // 0.375 of the tile.
            if (textureScale > 0.0f)
                copyFactor = std::max({copyFactor, size[0] / textureScale, size[1] / textureScale});
            ++island;
        }
        if (ranges.empty())
            tile = tiles.erase(tile);
        else
            ++tile;
    }
}

// Floors the start to a texel edge: on 64 texels, 0.26 becomes 16 / 64 = 0.25. The range's own
// size is ignored; each box gets the same square side, a whole number of texels from the shared
// copyFactor. Zero texels returns early to avoid dividing by zero.
vec4 TransferPaintTool::snapDestRange(const vec4& range, uint32_t tileTexels, float textureScale, float copyFactor)
{
    if (tileTexels == 0)
        return vec4();
    const float n = (float)tileTexels;
    const float side = std::trunc(textureScale * n * copyFactor) / n;
    return vec4(std::floor(range.x * n) / n, std::floor(range.y * n) / n, side, side);
}

// True when the dab spans several tiles, several islands, or cells besides the hit one. It relies
// on finishDestRanges having dropped empty ranges and set offHitTile.
bool TransferPaintTool::mustHandleBorders(const TileIslands& tiles)
{
    if (tiles.empty())
        return false;
    if (tiles.size() >= 2)
        return true;
    const TileUVIslandsData& only = tiles.begin()->second;
    return only.ranges.size() >= 2 || only.offHitTile;
}

UDIMTile TransferPaintTool::getUniqueTile(const TileIslands& tiles)
{
    // npos stands both for no tile and for more than one.
    return tiles.size() == 1 ? tiles.begin()->first : UDIMTile::npos;
}

// Depends on the order of the tiles: the same set listed differently hashes differently. A null
// targetId mixes in nothing.
uint64_t TransferPaintTool::projectTargetHash(const uint64_t* targetId, uint32_t channels,
                                              const std::vector<UDIMTile>& tiles, int32_t selectFrom,
                                              uint32_t toolType)
{
    uint64_t h = kFnvOffset;
    if (targetId)
        h = transferFnvBytes(h, *targetId, 8);
    // Mixes the index of each set bit, so channels 0b101 adds 0 and then 2. Bits from 24 up do not
    // affect the hash.
    for (uint32_t c = 0; c < 24; ++c)
        if (channels & (1u << c))
            h = transferFnvBytes(h, c, 4);
    for (const UDIMTile& t : tiles) {
        h = transferFnvBytes(h, (uint32_t)t.u, 4);
        h = transferFnvBytes(h, (uint32_t)t.v, 4);
    }
    h = transferFnvBytes(h, (uint32_t)selectFrom, 4);
    return transferFnvBytes(h, toolType, 4);
}

// Entries are compared position by position, so a reordered set also counts as changed, as does a
// missing one.
bool TransferPaintTool::channelSetNeedsReplacing(const std::vector<SetEntry>* existing,
                                                 const std::vector<SetEntry>& wanted)
{
    if (!existing || existing->size() != wanted.size())
        return true;
    for (size_t i = 0; i < wanted.size(); ++i) {
        const SetEntry &a = (*existing)[i], &b = wanted[i];
        if (a.tile != b.tile || a.width != b.width || a.height != b.height)
            return true;
    }
    return false;
}

int32_t TransferPaintTool::bindlessSlot(const UDIMTile& tile, int32_t columns)
{
    if (tile.u < 0 || tile.v < 0 || columns < 0)
        return -1;
    // Rows of ten are repacked into rows of `columns`: tile (3, 2) with 4 columns has index 23 and
    // slot 3 + 2 * 4 = 11. Columns must exceed the largest u in use, or rows share slots: with 4,
    // (5, 0) and (1, 1) both give 5. The 64-bit arithmetic keeps large tile numbers from
    // overflowing before the range check.
    const int64_t index = (int64_t)tile.u + 10 * (int64_t)tile.v;
    const int64_t slot = index % 10 + (index / 10) * (int64_t)columns;
    if (slot >= kBindlessSlots) {
        // Only the first tile past the table is logged; later ones return -1 silently.
        static bool warned = false;
        if (!warned) {
            warned = true;
            Log::warn("Transfer painting: UDIM tile %s lies past the %d-entry sample table and is skipped",
                      tile.toString().c_str(), (int)kBindlessSlots);
        }
        return -1;
    }
    return (int32_t)slot;
}

}  // namespace qorv
