#pragma once

// The picture of a tile row: while the project keeps a texture set per tile, the UV
// layout of the meshes painted into that tile, as lines on a 128 x 128 texture (white
// for an active tile, half grey for an inactive one; v = 0 on the first row, as the
// tile's own textures).
//
// Main thread only.

#include "core/SmartReference.h"

namespace qorv {

class LayerProject;
class TextureResource;
struct PaintingTileDesc;

inline constexpr uint32_t kMTSTilePreviewSize = 128;

// The project's paintable meshes whose material is the scene material the descriptor
// names (every one when it names none; none when no scene material has that name).
// Null without a device or when the picture cannot be made; an empty (clear) picture
// when no mesh is drawn.
SmartReference<TextureResource> renderMTSTilePreview(LayerProject* project, const PaintingTileDesc& tile);

// The same picture for a UDIM tile: the UV layout of every paintable mesh of the project
// inside the descriptor's tile (the tile's unit square fills the picture), white for an
// active tile, half grey for an inactive one.
SmartReference<TextureResource> renderUDIMTilePreview(LayerProject* project, const PaintingTileDesc& tile);

}  // namespace qorv
