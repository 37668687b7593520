#pragma once

// A texture project's selected smart layers stored as a user asset of the content
// library: a smart mask when the selection holds mask content and no smart material
// layers, else a smart material; the asset holds "<name>.smartmat" or
// "<name>.smartmask" with the materials and textures the layers use, and the library
// assets they refer to become its dependencies. The previews are the smart project's
// thumbnails (none while the program has no material previewer). Main thread only.

#include "library/Library.h"

namespace qorv {

class LayerProject;

namespace LibrarySmartLayers {

// With details the asset is written at once under them (true when written); without,
// the create-asset window asks for name and place ("Smart Material" or "Smart Mask"
// proposed; true when it opened). False when nothing suitable is selected.
bool addToLibrary(const LayerProject* project, const Library::UserAssetDetails* details);
// The same for the kind asked for: a smart mask of the mask selection when `mask`, else
// a smart material of the smart material selection.
bool addKindToLibrary(const LayerProject* project, bool mask, const Library::UserAssetDetails* details);

}  // namespace LibrarySmartLayers

}  // namespace qorv
