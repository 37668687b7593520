#pragma once

// Curvature, height and ambient occlusion derived from the normal maps of a project's
// tiles into device textures, for a sync point layer and for the compositor's step that
// renders missing input maps. The caller fills a Context with the source normals of
// every tile and the project's sync-point options, asks generateIntermediateResult for
// each derived kind and applyBlendAndContrast for its final map.
//
// The maps are derived on the device, as SurfaceReconstructionMaps derives them on the
// CPU: the source normals are packed once per context and read by the curvature,
// occlusion and height passes across tile borders through the global texture table;
// tiles of one size are derived as one grid, so the maps run on across tile borders.
// The CPU form (normals read back once per context, results uploaded) stands in where
// the device programs are missing, no device runs, or a height mosaic exceeds the
// device's texture size. Main thread.

#include "core/SmartReference.h"
#include "image/BufferDesc.h"
#include "image/texture/TextureResourceSet.h"
#include "rux/src/Buffer.h"
#include "texproject/InputMap.h"
#include "texproject/SurfaceReconstructionMaps.h"
#include "texproject/SyncPointOptions.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace rux {
class Texture;
}

namespace qorv {

class LinkedMeshes;

namespace SurfaceReconstruction {

struct Context {
    SyncPointOptions options;
    LinkedMeshes* meshes = nullptr;  // may be null
    // Rows (largest v + 1) and columns (largest u + 1) of the project's painting tiles.
    int32_t tileGrid[2] = {0, 0};
    // The normal map of each tile (not owned).
    std::map<UDIMTile, rux::Texture*> sourceNormals;
    // The source normals use the opposite tangent handedness (green flipped); a tile
    // listed in `leftHandedTiles` takes its own flag (one whose normals came from a bump
    // map may differ from the others).
    bool leftHanded = false;
    std::map<UDIMTile, bool> leftHandedTiles;
    // With seam data, skirt normals are turned by the skirts' reorientation when packed.
    bool tangentReorientation = false;
    // An existing map of that kind to blend the derived one into; null for none.
    SmartReference<TextureResourceSet> baseInputs[30];

    // The normals packed on the device (x, y and the stored z in 8 bits), made once per
    // context by packSourceNormals, and the table of them the passes read: two words per slot
    // (column + row x columns), the texture's global index + 1 (0 none) and its size.
    std::map<UDIMTile, std::unique_ptr<rux::Texture>> packedNormals;
    // Tiles whose skirts were packed from their islands (for checks).
    uint32_t seamlessPackedTiles = 0;
    rux::Buffer packedNormalTiles;
    int32_t packedGrid[2] = {0, 0};  // rows, columns of the table
    bool devicePacked = false;
    // The normals read back for the CPU derivations, made once per context.
    std::unique_ptr<SurfaceReconstructionMaps> packed;
    // Intermediate results by kind, kept from generateIntermediateResult for the blend:
    // the CPU maps, or the targets a device pass wrote (not owned).
    std::map<UDIMTile, SurfaceMap> intermediates[30];
    std::map<UDIMTile, rux::Texture*> deviceIntermediates[30];
};

// The most device memory the height derivation may take for its mosaics, pyramids and
// relaxation levels (1 GiB); a project needing more derives height on the CPU, with a
// warning. Tests lower it.
extern uint64_t heightMosaicByteCap;

// Curvature, Height, AO.
const std::vector<InputMapID>& getSupportedInputMaps();
// AO, Curvature and Bump: R16 (RG16 with high precision); Normal: RGBA16; Height: R16;
// others the default channel format. Never sRGB.
ChannelFormat getFormat(InputMapID id, bool highPrecision);
// Packs every tile's source normals on the device once; later calls do nothing. False
// without a device, a program or with a grid beyond the 256 slots.
bool packSourceNormals(Context& context);
// Reads every tile's source normals back once for the CPU derivations; later calls do
// nothing. A texture that cannot be read is left out with a warning.
void readSourceNormals(Context& context);
// Derives the id's map (0 AO, 1 Curvature, 13 Height; others nothing) into the target
// texture of each tile. False when nothing was written.
bool generateIntermediateResult(Context& context, const std::map<UDIMTile, rux::Texture*>& targets, InputMapID id);
// The final map of each tile from its intermediate one (the textures given, else those
// generateIntermediateResult wrote), with the base input blended in.
bool applyBlendAndContrast(Context& context, const std::map<UDIMTile, rux::Texture*>& intermediates,
                           const std::map<UDIMTile, rux::Texture*>& finals, InputMapID id);

}  // namespace SurfaceReconstruction
}  // namespace qorv
