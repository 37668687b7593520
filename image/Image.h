#pragma once

// A CPU image: one mip level of width × height pixels of one pixel format, rows stored
// bottom-up. Reference counted; the pixel buffer belongs to the image.

#include "core/SmartReference.h"

#include <cstdint>

namespace qorv {

// Pixel format codes, the same numbers as the device layer's pixel formats.
namespace ImageFormat {
inline constexpr uint8_t R8 = 0;
inline constexpr uint8_t RG8 = 3;
inline constexpr uint8_t RGBA8 = 6;
inline constexpr uint8_t BGRA8 = 9;
inline constexpr uint8_t R16 = 10;
inline constexpr uint8_t RG16 = 14;
inline constexpr uint8_t RGBA16 = 18;

// Bytes per pixel of the formats above; 0 for any other code.
uint32_t pixelSize(uint8_t format);
}  // namespace ImageFormat

struct ImageDesc {
    uint32_t width = 0;
    uint32_t height = 0;
    uint8_t format = ImageFormat::BGRA8;
};

class Image : public SmartReferenceObject {
public:
    // Null (logged) for a zero size, an unknown format or a buffer that cannot be had.
    static Image* create(const ImageDesc& desc);
    ~Image() override;
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    const ImageDesc& getDesc() const { return mDesc; }
    uint32_t getWidth() const { return mDesc.width; }
    uint32_t getHeight() const { return mDesc.height; }
    uint8_t getFormat() const { return mDesc.format; }
    uint32_t getPixelSize() const { return ImageFormat::pixelSize(mDesc.format); }
    // Bytes of one row and of the whole buffer.
    uint64_t getRowSize() const { return (uint64_t)mDesc.width * getPixelSize(); }
    uint64_t getDataSize() const { return getRowSize() * mDesc.height; }

    uint8_t* getData() { return mData; }
    const uint8_t* getData() const { return mData; }

private:
    Image(const ImageDesc& desc, uint8_t* data) : mDesc(desc), mData(data) {}

    ImageDesc mDesc;
    uint8_t* mData;
};

}  // namespace qorv
