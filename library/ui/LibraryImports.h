#pragma once

// The file imports whose loaders sit above the library: a sky (a sky file, or an image
// taken as a sky) and a USD model. Each loads the file into a private object and writes it
// as a user asset of the program's library (Library::createUserAsset) with its
// device-drawn previews. Main thread only; they block until the asset is written.
// Failures are logged; nothing is written then. The program installs them as
// LibraryHelper's importers at start-up.

#include "library/LibraryHelper.h"

#include "core/SmartReference.h"

#include <cstdint>
#include <string>

namespace qorv {

class Material;

// A ".lqmat" file read into the editor's scene for the call ("importassetmat") and
// written as "<name>.lqmat", with its texture files copied beside it when the record asks;
// the material leaves the scene again whatever the outcome.
void importLibraryMaterial(const ImportAssetData& data);

// Copies the material's texture files into the folder of `path` (an existing file of the
// same name is kept and shared) and points the material's texture fields at the copies.
// Textures without a file on disk are left as they are.
void updateMaterialDeps(const SmartReference<Material>& material, const std::string& path);

// A ".lqsky" file, or an image built into a sky; contents "<name>.lqsky". A sky file's
// previews are drawn from its cube map, an image's from the image.
void importLibrarySkyBox(const ImportAssetData& data);

// A ".smartmat" or ".smartmask" file read into a private texture project (as what the
// record's top-level folder names, whatever the extension) and written again as a smart
// material or smart mask asset: "<name>.smartmat" or "<name>.smartmask" with the
// materials and textures it uses; the library assets it refers to become dependencies.
// Its previews are rendered from the imported layers, as a saved smart layer's are.
void importLibrarySmartLayer(const ImportAssetData& data);

// A ".lqtool" brush preset written again as "<name>.lqtool" with the files it names
// copied beside it (relative names found beside the imported file); the library assets
// it uses become dependencies. Previews come from the preset thumbnail renderer.
void importLibraryBrush(const ImportAssetData& data);

// A ".usda" or ".usdc" file, copied as "<name><its extension>"; previews drawn by the
// USD previewer. A file that does not open as USD makes no asset.
void importLibraryUsdObject(const ImportAssetData& data);
// The same with the previews accumulating this many samples (tests judge what is written,
// not how smooth the previews are).
void importLibraryUsdObject(const ImportAssetData& data, int32_t previewSamples);

}  // namespace qorv
