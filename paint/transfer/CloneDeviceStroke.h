#pragma once
// A clone stroke laid on the device, dab by dab: each dab's sticker (its footprint
// unwrapped over the surface round its contact) takes the stack under the source's
// sticker, the source moved over its mesh from the clone source by as much as the dab
// lies from the stroke's first contact, so the copy keeps its place relative to the
// brush as the stroke goes. Each tile keeps a copy of its target that follows the dabs
// laid, so overlapping dabs mix over one another. A hand-over lays only the dabs new
// since the last one of the tile.
//
// Main thread only (device work).

#include "image/texture/TextureResourceSet.h"
#include "paint/StrokePoint.h"
#include "paint/sticker/StickerSolver.h"
#include "paint/transfer/TransferStickerComposite.h"
#include "rux/src/Texture.h"

#include <cstddef>
#include <map>
#include <memory>
#include <vector>

namespace qorv {

class CloneDeviceStroke {
public:
    CloneDeviceStroke();
    ~CloneDeviceStroke();

    // Lays the dabs of `dabs` not laid on this tile yet onto `target` (a render target of
    // the tile), each from `stack` (the tile's texture of what the stroke copies) by its
    // hardness and flow times `opacity`. `source` is the clone source, `start` the
    // stroke's first contact, both on a mesh; `worldScale` turns a dab's radius into
    // world units (the engine's 3D scale factor). A dab whose stickers find no surface
    // lays nothing. False when the tile's copy cannot be made, a dab's passes fail, or
    // the source lies on no mesh.
    bool lay(const UDIMTile& tile, const std::vector<StrokePoint>& dabs, const SurfaceContact& source,
             const SurfaceContact& start, float worldScale, float opacity, const rux::Texture& stack,
             rux::Texture& target);

    // Dabs laid on the tile so far.
    size_t laid(const UDIMTile& tile) const;

private:
    struct TileState {
        std::unique_ptr<rux::Texture> kept;
        const rux::Texture* target = nullptr;
        size_t laid = 0;
    };
    // A sticker of half-size `radius` (world) under `frame` (storage rows U, V, normal,
    // origin) on `subMeshes`; null when it finds no surface.
    SmartReference<StickerBuffer> sticker(const std::vector<SubMeshSceneObject*>& subMeshes, float radius,
                                          const matrix& frame);

    std::map<UDIMTile, TileState> mTiles;
    StickerSolver mSolver;
    TransferStickerComposite mComposite;
};

}  // namespace qorv
