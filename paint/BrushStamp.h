#pragma once
// Stamps: folders of images named "<anything>_<SUFFIX>.<image>", one per texture channel
// (ALBEDO, NORMAL, ROUGHNESS, METAL, AO, HEIGHT) and a BRUSH image for the tip. A stamp
// becomes the first tool's surface maps and tip, from where the stamp export writes it
// out as a whole brush preset. The textures belong to the stamp alone: their paths are
// dropped from the resource registry, so a later load reads the files again.
//
// Main thread; needs the device.

#include "core/SmartReference.h"
#include "image/texture/TextureResource.h"
#include "texproject/Channels.h"

#include <array>
#include <string>

namespace qorv {

class ToolPalette;

namespace BrushExport {

using ChannelSlots = std::array<SmartReference<TextureResource>, kChannelCount>;

// What a stamp file's suffix stands for.
enum : int32_t { kStampNoChannel = -1, kStampIgnored = -2 };
// The suffix after the last "_" of the name without folder and extension, upper case.
// False (with the warning the user sees) for a name without "_".
bool stampSuffix(const std::string& path, std::string& suffix);
// The channel of an upper-case suffix; kStampIgnored for CURVE, kStampNoChannel otherwise.
int32_t stampChannel(const std::string& suffix);

// Fills the slots of the channels the folder's images name; an image that does not load
// keeps its slot (warned). Always true.
bool loadProjectMapsFromDirectory(const char* folder, ChannelSlots& slots);
// The folder's maps become the surface textures of the palette's first tool (channels
// without a map lose theirs) and its last loadable BRUSH image the brush tip (none: no
// tip), with one frame.
void loadStampIntoPalette(const char* folder, ToolPalette& palette);

}  // namespace BrushExport

}  // namespace qorv
