#pragma once

// The tiles of a texture project: the descriptor the project options hold per tile
// ("TileOpt" block) and the painting tile made from it, which the compositor, the
// effects and the paint engine use as a map key and render target.

#include "core/Serializer.h"
#include "core/Vector.h"
#include "image/texture/TextureResourceSet.h"

#include <cstdint>
#include <string>
#include <utility>

namespace qorv {

class LayerProject;
class TileVolumetricData;

struct PaintingTileDesc {
    // Tile sizes a file may give: the device's textures are 16-bit, and larger sizes
    // would only allocate memory no painting needs.
    static constexpr uint32_t kMaxSize = 8192;

    bool active = true;
    // The size follows the project's size.
    bool link = true;
    uint32_t width = 4096;
    uint32_t height = 4096;
    UDIMTile tile;
    std::string matname;

    // FNV-1 over link, height, u, v, matname and active; width is not an input.
    uint64_t getHash() const;
    void write(Serializer& serializer) const;
    // Reads one "TileOpt" block; absent block or fields leave the members as they
    // are. A size outside 1..kMaxSize is refused with a warning (the member stays); a
    // UDIM number in 1..1000 names no tile the project can address: `tile` becomes
    // UDIMTile::npos and the project drops the descriptor. False when the block is
    // absent.
    bool read(Serializer& serializer);
    // The tile of a stored UDIM number: 0 is (0, 0); n reads as ((n - 1001) mod 10,
    // (n - 1001) div 10) in unsigned arithmetic; 1..1000 give UDIMTile::npos.
    static UDIMTile tileFromUDIMIndex(uint32_t index);
};

class PaintingTile {
public:
    // Copies the descriptor; the project may be null for a stand-alone tile.
    PaintingTile(const PaintingTileDesc& desc, bool isUDIM, LayerProject* project);

    // FNV-1 over the descriptor hash, isUDIM and uvScaleBias.
    uint64_t getHash() const;
    // Null without a project or when its linked meshes have none for the tile.
    TileVolumetricData* getVolumetricData() const;
    // (scale, offset) of the tile's UV window.
    std::pair<vec2, vec2> getUVScaleBias() const;
    // The tile's place on the canvas: in "Multiple Texture Sets" the grid cell of its
    // position among the project's painting tiles; otherwise the tile itself.
    UDIMTile getUITile() const;

    bool active = true;
    bool link = true;
    uint32_t width = 4096;
    uint32_t height = 4096;
    UDIMTile tile;
    std::string matname;
    LayerProject* project = nullptr;  // not owned
    bool isUDIM = false;
    // Scale x, scale y, offset x, offset y.
    float uvScaleBias[4] = {1.0f, 1.0f, 0.0f, 0.0f};

private:
    PaintingTileDesc desc() const;
};

// Cell i of a grid of ceil(sqrt(count)) columns, filled row by row; (0, 0) for a
// count of 0.
UDIMTile gridCell(uint32_t index, uint32_t count);

}  // namespace qorv
