#pragma once

// One image of the image viewer: what its canvas shows and compares with. Copies share
// the texture and the CPU image.

#include "geometry/SparseData.h"
#include "image/Image.h"
#include "image/texture/TextureResource.h"

#include <cstdint>
#include <string>

namespace qorv {

struct ViewerImagePair {
    SmartReference<TextureResource> texture;
    SmartReference<Image> image;
    std::string name;  // the tab caption
    std::string meta;
    SparseData_t<16, 16> sparse;
    uint32_t flags = 0;  // 1 flip Y, 2 unique name, 4 copy texture, 8 respect RG
    uint32_t channels = 15;
};

}  // namespace qorv
