#pragma once

// PNG reading and writing for the clipboard, through libpng.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qorv::platform {

struct DecodedPNG {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t channels = 0;  // 1 grey, 2 grey + alpha, 3 RGB, 4 RGBA
    uint32_t bitDepth = 0;  // 8 or 16; 16-bit samples are in host byte order
    std::vector<uint8_t> pixels;  // rows top-down, width × channels × bitDepth / 8 bytes each
};

// Decoded images larger than this are refused.
inline constexpr uint64_t kMaxDecodedPNGBytes = 1ull << 30;
inline constexpr uint32_t kMaxPNGDimension = 65536;

// Decodes a PNG of any colour type: palettes become RGB(A), grey below 8 bits becomes
// 8 bits, transparency chunks become an alpha channel; 8 and 16 bits stay as they are.
// False for data that is not a complete PNG or exceeds the limits; out is then unchanged.
bool decodePNG(const void* data, size_t size, DecodedPNG& out, uint64_t maxBytes = kMaxDecodedPNGBytes);

// Encodes rows given top-down (channels 1-4, bitDepth 8 or 16 with host-order samples).
bool encodePNG(const uint8_t* pixels, uint32_t width, uint32_t height, uint32_t channels, uint32_t bitDepth,
               std::vector<uint8_t>& out);

}  // namespace qorv::platform
