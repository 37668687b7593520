#pragma once

// The scene, or its selected objects, saved as a USD object asset of the user library:
// the create-asset window proposes a name, and Save writes "<name>.usdc" into the asset's
// contents with the textures in "Resources" beside it, lists the content-library assets
// the materials use as its dependencies, and renders the previews from the written file.
// The program installs open as LibraryHelper's USD asset window at start-up. Main thread.

#include "core/SmartReference.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qorv {

class Editor;
class Image;

namespace LibraryUsdAsset {

// The USD file the last export for an asset wrote; cleared when the next one starts.
std::string& writtenPath();

// The object selected alone in the scene window's outline, else the scene file's name
// without folder and extension, else "Object".
std::string defaultName(const Editor& editor);

// Writes the editor's scene (its selected objects when asked) with the document's USD
// options as "<contents><name>.usdc", textures copied into "<contents>Resources"; the
// library assets its materials refer to are appended to dependencies. False, logged,
// without a scene or when the folder or the file cannot be written.
bool serialize(bool selectedOnly, const std::string& contents, const std::string& name,
               std::vector<std::string>& dependencies);

// The file writtenPath names, drawn by the USD previewer at the size with that many
// samples; null when it does not load or draw.
SmartReference<Image> thumbnail(int32_t width, int32_t height, int32_t samples);

// Opens the create-asset window for the asset; false (logged) when it cannot open.
bool open(bool selectedOnly);

}  // namespace LibraryUsdAsset

}  // namespace qorv
