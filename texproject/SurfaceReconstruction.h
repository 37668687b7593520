#pragma once

// Curvature, height and ambient occlusion derived from the normal maps of a project's
// tiles into device textures, for a sync point layer and for the compositor's step that
// renders missing input maps. The caller fills a Context with the source normals of
// every tile and the project's sync-point options, asks generateIntermediateResult for
// each derived kind and applyBlendAndContrast for its final map.
//
// The derivation runs on the CPU (SurfaceReconstructionMaps): the source normals are
// read back once per context, the results uploaded into the targets. Tiles of one size
// are derived as one grid, so maps run on across tile borders. Main thread.

#include "core/SmartReference.h"
#include "image/BufferDesc.h"
#include "image/texture/TextureResourceSet.h"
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
    bool tangentReorientation = false;
    // An existing map of that kind to blend the derived one into; null for none.
    SmartReference<TextureResourceSet> baseInputs[30];

    // The normals read back, made once per context by packSourceNormals.
    std::unique_ptr<SurfaceReconstructionMaps> packed;
    // Intermediate results by kind, kept from generateIntermediateResult for the blend.
    std::map<UDIMTile, SurfaceMap> intermediates[30];
};

// Curvature, Height, AO.
const std::vector<InputMapID>& getSupportedInputMaps();
// AO, Curvature and Bump: R16 (RG16 with high precision); Normal: RGBA16; Height: R16;
// others the default channel format. Never sRGB.
ChannelFormat getFormat(InputMapID id, bool highPrecision);
// Reads every tile's source normals back once; later calls do nothing. A texture that
// cannot be read is left out with a warning.
void packSourceNormals(Context& context);
// Derives the id's map (0 AO, 1 Curvature, 13 Height; others nothing) into the target
// texture of each tile. False when nothing was written.
bool generateIntermediateResult(Context& context, const std::map<UDIMTile, rux::Texture*>& targets, InputMapID id);
// The final map of each tile from its intermediate one (the textures given, else those
// generateIntermediateResult wrote), with the base input blended in.
bool applyBlendAndContrast(Context& context, const std::map<UDIMTile, rux::Texture*>& intermediates,
                           const std::map<UDIMTile, rux::Texture*>& finals, InputMapID id);

}  // namespace SurfaceReconstruction
}  // namespace qorv
