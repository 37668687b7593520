#pragma once

// Lays the flood fill's masks onto the edited paint layer: from a fill's first mask to
// its end, one paint-layer target lays each tile's latest mask over what the tile
// showed before the fill, in the colour and opacity the painter lays; the end keeps
// the last masks and lets the undo step take the change. Main thread only.

#include "core/SmartReference.h"
#include "image/texture/TextureResourceSet.h"

#include <vector>

namespace qorv {

class Layer;
class LayerProject;
class TextureResource;

// VPToolPaintFloodFill::ApplyMaskHook: lays `mask` (null: the tile's pre-fill state)
// into the tile and asks the project for a recomposite. Logs and lays nothing when the
// edited layer is no paint layer.
void applyPaintLayerFillMask(LayerProject& project, const UDIMTile& tile, const SmartReference<TextureResource>& mask,
                             bool updateOutputs);
// VPToolPaintFloodFill::FinishHook: ends the fill in every tile it laid into.
void finishPaintLayerFill(LayerProject& project, const std::vector<UDIMTile>& filledTiles);
// VPToolPaintWand::CurrentLayerSourceHook, for the fill and the wand: the edited paint
// layer's pixels of the channel, one texture per active painting tile (transparent where
// the layer has painted nothing); null when the edited layer holds no painted pixels.
SmartReference<TextureResourceSet> currentPaintLayerSource(LayerProject& project, int32_t channel, const UDIMTile& tile);
// Whether a fill is laid and not yet finished.
bool paintLayerFillOpen();
// LayerProject::selectionIntoMask: lays every tile's pixel selection into `mask`'s paint
// layer (its mask channel) at the grey level `value`; logs what could not be laid.
void paintLayerSelectionIntoMask(LayerProject& project, Layer& mask, float value);
// Installs the hooks above into the flood fill and wand tools and the project.
void registerPaintLayerFill();

}  // namespace qorv
