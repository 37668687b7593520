#pragma once

// Packs several images into one BGRA8 atlas for the viewer's extra material maps: a
// grid of equal cells (columns and rows doubling in turn until every image has a
// cell), each cell the image resampled with a gutter that repeats the opposite edge,
// so the viewer's bilinear filter wraps cleanly. Each tile records where it landed as
// a scale and bias of texture coordinates.

#include "core/SmartReference.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qorv {

class Image;

class ImageTiler {
public:
    struct ImageTile {
        SmartReference<Image> image;
        std::string name;
        // (scale u, scale v, bias u, bias v) into the atlas; (1, 1, 0, 0) until compute.
        float scaleBias[4] = {1.0f, 1.0f, 0.0f, 0.0f};
    };

    // Appends a tile; nothing for a null image or an empty name.
    void addImage(const SmartReference<Image>& image, const char* name);
    // The atlas atlasWidth wide (its height follows from the first image's aspect), and
    // every tile's scale and bias. Null when there are no tiles or the width leaves a
    // cell without pixels.
    SmartReference<Image> compute(uint32_t atlasWidth);

    // Columns and rows of the grid for a tile count: 1 x 1, 2 x 1, 2 x 2, 4 x 2, ...
    static void gridFor(uint32_t count, uint32_t& columns, uint32_t& rows);

    std::vector<ImageTile> tiles;
};

}  // namespace qorv
