#include "image/Image.h"

#include "core/Log.h"

#include <new>

namespace qorv {

uint32_t ImageFormat::pixelSize(uint8_t format)
{
    switch (format) {
    case R8: return 1;
    case RG8: return 2;
    case RGBA8: return 4;
    case BGRA8: return 4;
    case R16: return 2;
    case RG16: return 4;
    case RGBA16: return 8;
    default: return 0;
    }
}

Image* Image::create(const ImageDesc& desc)
{
    const uint32_t pixel = ImageFormat::pixelSize(desc.format);
    if (desc.width == 0 || desc.height == 0 || pixel == 0) {
        Log::error("Image::create - invalid description %ux%u format %u", desc.width, desc.height,
                   (unsigned)desc.format);
        return nullptr;
    }
    const uint64_t bytes = (uint64_t)desc.width * desc.height * pixel;
    uint8_t* data = new (std::nothrow) uint8_t[bytes]();
    if (!data) {
        Log::error("Image::create - cannot allocate %llu bytes", (unsigned long long)bytes);
        return nullptr;
    }
    return new Image(desc, data);
}

Image::~Image() { delete[] mData; }

}  // namespace qorv
