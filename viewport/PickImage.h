#pragma once

// What the 3D viewport and the 2D canvas share of their pick images: the render into an
// id target of a given size and format, the read-back with rows turned top first, the
// decoding of one pixel, and the byte hash the cache keys are made of.
//
// A pick image holds 8 bytes a pixel, top row first. Two layouts:
// - Halves16: an RGBA16 UNORM target holding exact 16-bit halves (id low, id high,
//   triangle low, triangle high), for the canvas;
// - Uint32x2: an RG32_UINT target (id low 32 bits, triangle), for the 3D view.
//
// Main thread only.

#include "core/Function.h"
#include "core/SmartReference.h"

#include <cstddef>
#include <cstdint>

namespace qorv {

class Image;
class ShaderResource;

namespace pick {

enum class Layout : uint8_t { Halves16, Uint32x2 };

// FNV-1 over the bytes: multiply by the prime, then xor the byte.
uint64_t fnv1(const void* data, size_t size, uint64_t hash = 14695981039346656037ull);
// The same over a value's little-endian bytes.
uint64_t fnv1Value(uint64_t value, size_t bytes, uint64_t hash);

// One program per pair of sources for the whole process, made on first use and released
// (with its registry entry) before the device. Null when it cannot be made.
// `define` (may be null) is defined for both stages.
ShaderResource* sharedShader(const char* vertex, const char* fragment, const char* define, const char* debugName);

// Clears an id target of w x h (and a colour target beside it; with depthTest a depth
// buffer, tested and written, so the nearest surface wins, else the last drawn), binds the shader, runs `draw` and reads the ids back. Null when the device is not up,
// the size is not 1..65535 or a resource could not be made. The device's output, view,
// shader, vertex layout and states are restored.
SmartReference<Image> render(int w, int h, Layout layout, ShaderResource* shader, const Function<void()>& draw,
    bool depthTest);

// The id and triangle at column x, row y (top row 0). False outside the image.
bool read(const Image* image, Layout layout, int x, int y, uint32_t& objectID, uint32_t& triangle);

// A colour for the side target, from the id's hash (only for looking at the layout).
void idColor(uint64_t id, float out[4]);

}  // namespace pick
}  // namespace qorv
