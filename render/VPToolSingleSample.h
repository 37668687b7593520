#pragma once

// One texel of a UDIM texture set read back from the device: a single-thread compute
// dispatch samples the set at a UV point and writes the four values into a 16-byte
// buffer, which read() maps (waiting for the device). Used by the tools that pick a
// value off a surface (the light controller's normal map, colour pickers).
//
// Main thread only.

#include "core/SmartReference.h"
#include "rux/src/Buffer.h"
#include "rux/src/Output.h"
#include "rux/src/ShaderResource.h"

#include <array>
#include <cstdint>

namespace qorv {

class TextureResourceSet;
struct UDIMTile;

namespace util {

class SingleSample {
public:
    static constexpr int kTableSize = 256;

    // The set as the shader sees it. Slot (t mod 10) + (t div 10) x columns of a texture
    // on tile index t holds 1 + its global resource index in the low 30 bits and its
    // channel count - 1 in the top two; 0 is an empty slot (so a texture at global index
    // 0 is not mistaken for none). Textures on tiles beyond the table are left out.
    // sizes holds each slot's texture width and height in pixels (0 for an empty slot).
    struct Tables {
        std::array<uint32_t, kTableSize> entries{};
        std::array<float, 2 * kTableSize> sizes{};
        int32_t columns = 0;
        int32_t rows = 0;
    };
    static Tables makeTables(const TextureResourceSet& set);

    // Where a point falls once moved into a material's tile: the fraction of each
    // coordinate plus the tile's column and row.
    static void moveIntoTile(float uv[2], const UDIMTile& tile);

    // Samples `set` at uv (nearest or linear texel filtering, level 0); with `tile`, uv is
    // first moved into that tile. False (logged) when the device is not up, the shader or
    // the result buffer cannot be made or the set is empty; the result then stays as it was.
    bool execute(const float uv[2], const TextureResourceSet* set, bool nearest, const UDIMTile* tile = nullptr);

    // The last result's four values (0 where the set has no texture for the point's
    // tile). False when nothing was sampled yet or the buffer cannot be mapped.
    bool read(float out[4]);

private:
    bool prepare();

    SmartReference<ShaderResource> mShader;
    rux::Buffer mResult;
    rux::Output mOutput;
    bool mSampled = false;
};

}  // namespace util
}  // namespace qorv
