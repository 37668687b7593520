#pragma once

// Smart materials and smart masks: the non-paint part of a project's selected layers
// (effects, masks, settings, children), or a layer's mask stack, saved as a folder that
// another project can apply. The folder holds the layer tree ("<name>.smartmat" or
// "<name>.smartmask", the root layer's "LyrBase" block), one "<material>.lqmat" per
// material the layers use, copies of their textures and, when content-library items
// are used, "refs.txt" with one library folder per line.
//
// Names that become file names are made safe first (no folder separators, no "..", no
// leading dot, no control characters), whatever the layers, materials or textures are
// called. Main thread.

#include "core/SmartReference.h"
#include "texproject/Channels.h"
#include "texproject/SmartProject.h"

#include <memory>
#include <string>
#include <vector>

namespace qorv {

class Layer;
class LayerProject;
class Material;

namespace SmartMaterial {

// The library path token of content-library references.
inline constexpr const char* kLibraryToken = "%ZARUDIDEDIZ%";

// The selected layers (outermost only) that make a smart material: layers with
// non-paint content, or with colour children that have some; never mask layers.
std::vector<SmartReference<Layer>> getSmartMaterialSelection(const LayerProject* project);
// One selected mask layer with non-paint content, or one selected layer whose mask
// stack has some (that layer); of several selected layers, the mask layers with
// non-paint content.
std::vector<SmartReference<Layer>> getSmartMaskSelection(const LayerProject* project);
// Clones of the qualifying layers under one root in a private project, paint stripped
// and no tile switched off; empty when nothing qualifies.
SmartProject isolateSmartLayers(const LayerProject* project, bool mask);
// Writes the folder. False (with an error) for an empty smart project and when the
// smart file itself cannot be written; a material or texture that cannot be written is
// an error and the export goes on; "refs.txt" that cannot be written is a warning.
bool exportSmartMaterial(SmartProject& smart, const std::string& folder, const std::string& name);
// Asks for the path through the file panel and exports there; after a written export
// "preview256.png" and "preview1024.png" beside it (one that cannot be rendered or
// written is a warning). False when nothing qualifies, the panel was
// cancelled or the export failed.
bool exportSmartMaterialToDisk(const LayerProject* project, bool mask);
// The read tree's root, in no project, with fresh ids and each channel's default blend;
// the folder's materials are made in the editor scene's material set. Null (logged)
// when the file cannot be opened.
SmartReference<Layer> importSmartMaterial(const std::string& path);
// The target with the read mask stack after its own masks (the read mask effect only
// when it has none), or without a target the read root. Null (logged) when the file
// cannot be opened.
SmartReference<Layer> importSmartMask(const std::string& path, const SmartReference<Layer>& target);

// Traversal order in the layer's tree.
bool layerCompare(const SmartReference<Layer>& a, const SmartReference<Layer>& b);
// No tile switched off, for the layer and all its descendants.
void removeDisabledTiles(Layer* layer);
// A name usable as one file name: separators, "..", control characters and leading
// dots removed; "unnamed" when nothing is left.
std::string safeFileName(const std::string& name);
// A dependency as listed: cut before its first "contents".
std::string dependencyFolder(const std::string& dependency);

}  // namespace SmartMaterial
}  // namespace qorv
