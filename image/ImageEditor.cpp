#include "image/ImageEditor.h"

#include "image/Image.h"

#include <algorithm>
#include <vector>

namespace qorv {

void ImageEditor::flipVertical(Image* image)
{
    if (!image || !image->getData())
        return;
    const uint64_t row = image->getRowSize();
    std::vector<uint8_t> scratch(row);
    uint8_t* data = image->getData();
    for (uint32_t top = 0, bottom = image->getHeight() - 1; top < bottom; ++top, --bottom) {
        uint8_t* a = data + row * top;
        uint8_t* b = data + row * bottom;
        std::copy(a, a + row, scratch.data());
        std::copy(b, b + row, a);
        std::copy(scratch.begin(), scratch.end(), b);
    }
}

void ImageEditor::swizzle(Image* image, const uint8_t order[4])
{
    if (!image || !image->getData() || image->getPixelSize() != 4)
        return;
    const uint8_t format = image->getFormat();
    if (format != ImageFormat::BGRA8 && format != ImageFormat::RGBA8)
        return;
    for (int i = 0; i < 4; ++i)
        if (order[i] > 3)
            return;
    uint8_t* p = image->getData();
    const uint64_t pixels = (uint64_t)image->getWidth() * image->getHeight();
    for (uint64_t i = 0; i < pixels; ++i, p += 4) {
        const uint8_t source[4] = {p[0], p[1], p[2], p[3]};
        for (int c = 0; c < 4; ++c)
            p[c] = source[order[c]];
    }
}

}  // namespace qorv
