#pragma once

// The file imports whose loaders sit above the library: a sky (a sky file, or an image
// taken as a sky) and a USD model. Each loads the file into a private object and writes it
// as a user asset of the program's library (Library::createUserAsset) with its
// device-drawn previews. Main thread only; they block until the asset is written.
// Failures are logged; nothing is written then. The program installs them as
// LibraryHelper's importers at start-up.

#include "library/LibraryHelper.h"

#include <cstdint>

namespace qorv {

// A ".lqsky" file, or an image built into a sky; contents "<name>.lqsky". A sky file's
// previews are drawn from its cube map, an image's from the image.
void importLibrarySkyBox(const ImportAssetData& data);

// A ".usda" or ".usdc" file, copied as "<name><its extension>"; previews drawn by the
// USD previewer. A file that does not open as USD makes no asset.
void importLibraryUsdObject(const ImportAssetData& data);
// The same with the previews accumulating this many samples (tests judge what is written,
// not how smooth the previews are).
void importLibraryUsdObject(const ImportAssetData& data, int32_t previewSamples);

}  // namespace qorv
