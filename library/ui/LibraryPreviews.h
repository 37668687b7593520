#pragma once

// The device-drawn previews of user assets: an image file (the first frame of a frame
// strip), a sky from its cube map or panorama, either of a sky object or straight from an
// image file. Each draws into an offscreen 8-bit RGBA sRGB target of the asked size and
// returns a new image of that size, rows top first; null (logged where the Part says)
// when it cannot. Main thread only, between frames: they use the device's current
// output, shader and matrix stacks, and put the current output back before they return.

#include "core/SmartReference.h"
#include "image/Image.h"

#include <cstdint>
#include <string>

namespace rux {
class Texture;
}

namespace qorv {

class Material;
class SkyBoxSceneObject;

// The material rendered on its preview object by the material editor's previewer; null
// while no previewer is installed or when it cannot render.
SmartReference<Image> createMaterialPreview(const SmartReference<Material>& material, int32_t width, int32_t height);

// The picture of an image file stretched over the whole preview; for a frame strip
// (LibraryHelper::getImageFrameCount above 0) only its first frame. One-channel images
// are drawn as gray. The loaded texture stays registered under the path.
SmartReference<Image> createTexturePreview(const std::string& path, int32_t width, int32_t height);

// A sky texture (a cube map, or a 2D latitude-longitude panorama) as a square-mapped
// sphere at the brightness given; null for a null texture or a target that cannot be made.
SmartReference<Image> skyTextureToThumbnail(const rux::Texture* texture, int32_t width, int32_t height,
                                            float brightness);

// An image file as a sky: a 3:4 or 4:3 cross becomes a cube map, any other picture is a
// panorama; 8- and 16-bit pictures are taken as sRGB and made linear first.
SmartReference<Image> generateSkyboxPreviewFromImage(const std::string& path, int32_t width, int32_t height);

// A sky object's reflection cube map at its brightness; null without one.
SmartReference<Image> createSkyPreview(const SkyBoxSceneObject* sky, int32_t width, int32_t height);

}  // namespace qorv
