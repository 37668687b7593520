#pragma once
// Test support: with $LANTRIX_TEST_IMAGES set, the surface tests leave their
// inputs and results there for outside checks (meshes as OFF or OBJ, cases as
// JSON, tile images as PNG with row 0 at v 0).

#include "image/Image.h"
#include "image/codecs/ImageLoader.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace qorv::test {

// The folder, or empty when the variable is not set.
inline std::string surfaceOutputFolder()
{
    const char* folder = std::getenv("LANTRIX_TEST_IMAGES");
    return folder && *folder ? std::string(folder) + "/" : std::string();
}

inline bool surfaceOutputText(const std::string& name, const std::string& text)
{
    const std::string folder = surfaceOutputFolder();
    if (folder.empty())
        return true;
    std::ofstream out(folder + name, std::ios::binary);
    out << text;
    return (bool)out;
}

// Images hold their bottom row first; the file gets the tile's row 0 (v near 0) first.
inline bool surfaceOutputImage(const Image& image, const std::string& name)
{
    const std::string folder = surfaceOutputFolder();
    if (folder.empty())
        return true;
    SmartReference<Image> flipped = new Image(image.getDesc());
    const uint64_t row = image.getRowSize();
    const uint32_t h = image.getHeight();
    for (uint32_t y = 0; y < h; ++y)
        std::memcpy(flipped->getData() + row * (h - 1 - y), image.getData() + row * y, row);
    return ImageLoader::writeFile(flipped.get(), (folder + name).c_str());
}

} // namespace qorv::test
