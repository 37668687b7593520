#pragma once

// Turns decoded input-map images into textures: the image's mip level that fits the
// wanted size is uploaded, and files that changed on disk are read again.

#include "core/SmartReference.h"
#include "image/Image.h"
#include "image/texture/TextureResource.h"
#include "rux/src/TextureDesc.h"

#include <cstdint>
#include <vector>

namespace qorv {

class InputMap;

class InputMapLoader {
public:
    // Upload data starting at the first mip level that fits the description (the chain
    // is made first when the image has none and must shrink). The description takes
    // the image's format and one level. False when the image cannot be converted.
    static bool getTextureData(Image* image, rux::TextureDesc& desc, uint32_t& flags,
                               std::vector<rux::TextureData>& data);
    // Uploads the image (empty data without one). Flag 8 flips for the upload only:
    // the kept image is flipped back.
    static bool load(TextureResource& texture, const rux::TextureDesc& desc, const SmartReference<Image>& image,
                     uint32_t flags, uint32_t udim);
    // Reads the texture's file again; false without a key or an image.
    static bool reload(TextureResource& texture, const rux::TextureDesc& desc, uint32_t flags);
    // Reads the map's files whose modification time changed, on the job queue, and
    // remakes their textures; true when any was read.
    static bool reloadIfModified(InputMap& map, const rux::TextureDesc& desc, uint32_t flags);
};

}  // namespace qorv
