#pragma once
// What the clone stamp and smudge tools share on the CPU side: the brush-to-buffer
// scale, the sticker-stroke records of each side (source and destination), the
// destination UV ranges per tile and island, the stack-set upkeep decision, the change
// hash that decides a full-size recomposite, and the bindless slot of a tile.
//
// Main thread only.

#include "core/Vector.h"
#include "image/texture/TextureResourceSet.h"
#include "paint/surface/SurfacePath.h"
#include "paint/transfer/TransferUVTri.h"

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <unordered_map>
#include <vector>

namespace qorv {

class SubMeshSceneObject;
class PaintStickerStroke;

class TransferPaintTool {
public:
    enum SplotType { Source = 0, Destination = 1 };

    // The destination UV ranges of one tile.
    struct TileUVIslandsData {
        bool offHitTile = false;  // a range lay outside the stroke's hit cell
        // Island id -> (min u, min v, size u, size v) once finished; while a sticker's
        // corners are gathered, (min u, max u, min v, max v).
        std::unordered_map<int32_t, vec4> ranges;
    };
    using TileIslands = std::map<UDIMTile, TileUVIslandsData>;

    // Normal and anisotropic direction: channels that need rotation data.
    static constexpr uint32_t kDirectionChannels = 0x10002u;
    static constexpr uint32_t kAllChannels = 0xFFFFFFu;
    static constexpr uint64_t kFnvOffset = 0xcbf29ce484222325ull;
    static constexpr uint32_t kCloneStampType = 0x434C5354u;  // 'CLST'
    static constexpr uint32_t kSmudgeType = 0x534D4447u;      // 'SMDG'
    // Entries of the device's UDIM sample table.
    static constexpr int32_t kBindlessSlots = 256;
    static float sCheckBarycentricThreshold;

    // k(h): a soft brush's footprint reaches past its radius (by sqrt 2 at hardness 0).
    static float hardnessFactor(float hardness);
    // The fraction of a tile's resolution the paint buffers need, at most 1.
    static float computeUVScale(float radius, float sceneScale, float hardness);
    // The square paint buffers' side.
    static uint32_t texturesSide(uint32_t maxTileSize, float textureScale, float copyFactor);

    // Accepts every input (the weights are not checked); kept so callers read as before.
    static bool checkBarycentric(const vec4& weights);
    // The barycentric weights of `uv` in the triangle's sticker UVs; true when they sum to
    // 1 within `tolerance` and each lies in [0, 1].
    static bool isUVOffsetOnUVTri(const TransferUVTri& tri, const vec4& uv, vec4& barycentric, float tolerance);

    // The tiles a sticker triangle registers: tile mode 0 (one set without UDIM tiles)
    // gives (0, 0) alone; otherwise each corner's tile (`setTile` when it is a tile, else
    // the UDIM tile of its model UV) when it is one the stroke may paint.
    static void addTriTiles(const TransferUVTri& tri, int32_t tileMode, const UDIMTile& setTile,
                            const std::set<UDIMTile>& paintTiles, std::set<UDIMTile>& touched);

    // The UV island id of every triangle of the sub-mesh's mesh, from the surface
    // crawler's patches of the sub-mesh; left empty without a mesh or when the patches
    // do not match the mesh's triangles one for one.
    static void initializeUVIslandsData(const SubMeshSceneObject* submesh, std::vector<int32_t>& ids);
    // Widens an island's gathering range (min u, max u, min v, max v) by a model UV.
    static void extendRange(vec4& range, float u, float v);
    // An empty gathering range: every bound infinite.
    static vec4 emptyRange();
    // Gathers a destination sticker's model-UV ranges per tile and island: corners
    // within the sticker's circle (radius 0.5 round the square's centre) count, and of
    // a corner outside it, the points where its two edges cross the circle. The tile of
    // a triangle: (0, 0) in tile mode 0, `setTileOf` (its texture-set tile) in mode 1,
    // else the UDIM tile of its first model UV. Triangles without an island (-1, or
    // past `islandIds`) add nothing.
    static void gatherStickerRanges(const std::vector<UVTri>& sticker, const std::vector<int32_t>& islandIds,
                                    int32_t tileMode, const std::function<UDIMTile(int32_t triangle)>& setTileOf,
                                    TileIslands& out);
    // Widens the ranges by the sticker's rays (paths walked from its centre for a
    // half-size `size`): each ray adds the model UV where it last crosses the circle, or
    // its end when it never leaves it. Tiles and islands as for the corners.
    static void gatherPathRanges(const Mesh& mesh, const std::vector<SurfacePath>& paths, float size,
                                 const std::vector<int32_t>& islandIds, int32_t tileMode,
                                 const std::function<UDIMTile(int32_t triangle)>& setTileOf, TileIslands& out);
    // Turns gathered ranges into (min, size) with a texel margin, dropping ranges that
    // stayed empty. In tile mode 0 a range outside the hit cell is dropped and flags its
    // tile off-hit-tile; the rest keep the fractional part of their minimum. Tiles left
    // without ranges go. `copyFactor` rises to every size over `textureScale`.
    static void finishDestRanges(TileIslands& tiles, float textureScale, bool tileModeZero, const int32_t hitCell[2],
                                 float& copyFactor);
    // A destination range snapped to the texels of an N-texel tile: its start floored to
    // a texel, its size the destination buffer's side (texture scale x N x copy factor,
    // truncated) in texels.
    static vec4 snapDestRange(const vec4& range, uint32_t tileTexels, float textureScale, float copyFactor);
    // Whether a side's sticker crosses tile or island borders (its buffers then need the
    // border passes).
    static bool mustHandleBorders(const TileIslands& tiles);
    // The side's only tile, or none.
    static UDIMTile getUniqueTile(const TileIslands& tiles);

    // FNV-1 over what decides the stacks: the target's id (8 bytes, when there is a
    // target), each channel in the mask, each tile's u and v, the layer source and the
    // tool type; 4 bytes each, least significant first.
    static uint64_t projectTargetHash(const uint64_t* targetId, uint32_t channels, const std::vector<UDIMTile>& tiles,
                                      int32_t selectFrom, uint32_t toolType);

    // One texture of a channel's stack set.
    struct SetEntry {
        UDIMTile tile;
        uint32_t width = 0;
        uint32_t height = 0;
    };
    // Whether a channel's stack set must be made anew for the wanted tiles and sizes:
    // when there is none, or when any entry differs in count, tile or size (keeping a set
    // of the right count but other tiles would sample the wrong tile).
    static bool channelSetNeedsReplacing(const std::vector<SetEntry>* existing, const std::vector<SetEntry>& wanted);

    // The UDIM sample table slot of a tile: (i mod 10) + (i div 10) columns, i the tile
    // index; -1 for a tile that would land past the table (or before it).
    static int32_t bindlessSlot(const UDIMTile& tile, int32_t columns);
};

}  // namespace qorv
