#pragma once
// A decal layer's settings in Layer Settings: its material surface editor (decal
// projections, a "Symmetry" drawer, the channel rows and a "Decal Alpha" row for the
// alpha mask with its component and flip-book frames), its preview in the tool area.
// The editor lives above the effects, so the program places it here.

#include "texproject/Channels.h"

namespace qorv {

class AutoWindow;
class LayerEffect;

// False (nothing placed) when the effect is not a decal.
bool placeDecalLayerPanel(LayerEffect* effect, AutoWindow* panel, AutoWindow* tools, ChannelBitmask channels);

}  // namespace qorv
