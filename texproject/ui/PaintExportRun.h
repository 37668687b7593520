#pragma once

// The texture export run: the project is composited at the export size (its size times
// the multiplier, no undersampling) for the length of the run, every output map of the
// export settings is packed from the channel textures tile by tile and written where
// the settings say, and the project gets its own size and composite back; a material export then links the written
// files into a copy of each linked material ("<name>_export"), or into the linked
// materials themselves when the project is collapsed.
//
// Main thread only; needs the device (channel textures are read back).

#include "texproject/PaintExport.h"

#include "core/SmartReference.h"

#include <array>
#include <string>
#include <vector>

namespace qorv {

class Image;
class LayerProject;
class PaintingTile;
struct UDIMTile;
namespace PaintExportRun {

constexpr uint32_t kAssetSourceChannels = 24;
// The channel images one output map packs from, by channel; null for the channels it
// does not read or the project lacks.
using AssetSources = std::array<SmartReference<Image>, kAssetSourceChannels>;

// The read-back half of buildAssetImage: the channels' textures on the painting tile
// at the map's depth and encoding. All null for a tile index the project lacks.
AssetSources readAssetSources(const LayerProject& project, const PaintExport::Asset& asset, size_t tileIndex);
// The packing half: the map's image from those sources (white and opaque where a
// component has none, or one of another size than the tile). Null for a tile index the
// project lacks.
SmartReference<Image> packAssetImage(const LayerProject& project, const PaintExport::Asset& asset, size_t tileIndex,
                                     const AssetSources& sources);

// The packed image of one output map on a painting tile: white and opaque where a
// component has no channel texture. Null for a tile index the project lacks.
SmartReference<Image> buildAssetImage(const LayerProject& project, const PaintExport::Asset& asset,
                                      size_t tileIndex);
// The packed image of output map `index` on the first painting tile at the export size
// (the project composited at it for the call), no file written. Null for an index out
// of range or sizes the multiplier takes outside 1..16384.
SmartReference<Image> exportAssetImage(LayerProject& project, const PaintExport::Settings& settings, size_t index);
// The folder the settings export to, absolute, with a trailing "/" (empty: none set).
std::string exportFolder(const PaintExport::Settings& settings);
// The file of an output map on a tile (folder and name).
std::string assetPath(const LayerProject& project, const PaintExport::Settings& settings,
                      const PaintExport::Asset& asset, const PaintingTile& tile);
// Writes every output map for every painting tile; the paths written, in order. A map
// that cannot be written is logged and left out (an older file of its name stays whole)
// and clears `allWritten`. Sizes times the multiplier outside 1..16384 write nothing and
// leave the project as it was.
// "exr" maps are written as linear half floats. With `onlyTiles`, only the painting
// tiles listed there are written. Afterwards whatever shows a written file (textures,
// UDIM sets of the export folder) shows the new one.
std::vector<std::string> exportAllAssets(LayerProject& project, const PaintExport::Settings& settings,
                                         bool* allWritten = nullptr, const std::vector<UDIMTile>* onlyTiles = nullptr);
// exportAllAssets, then the materials: a UDIM project's take each channel's files over
// all tiles as one set, a texture set per material its own tile's files, a single set
// the first tile's. False (with an error) when nothing was written, when a map could
// not be written (the materials still take the others), and for copies of a project in
// no scene (the images are written; the linked materials stay as they were).
bool exportAllMaterials(LayerProject& project, const PaintExport::Settings& settings, bool collapse);

}  // namespace PaintExportRun

// Installs the export into the painter object's menu commands.
void registerTexProjectExport();

}  // namespace qorv
