#pragma once

// Gathers what one draw or dispatch needs from the materials it uses: the packed
// per-layer parameter records, the device textures and buffers they refer to, and the
// UDIM tile tables. Shaders reach a texture through a 32-bit handle:
//   single texture: global resource index | channel code (bits 29, 30)
//   tile table:     bit 31 | channel code | (10 x rows + columns - 1) << 16 | first entry
// Record writers reserve, fill and set `pending`; the binding sequence commits after
// each writer. Reserved bytes start zeroed. Main thread only.

#include <cstdint>
#include <memory>
#include <vector>

namespace rux {
class Buffer;
class GlobalBindingSet;
class Texture;
}  // namespace rux

namespace qorv {

class TextureResourceSet;

class Binder {
public:
    class ParamBuffer {
    public:
        ParamBuffer() { mBytes.reserve(kGrowStep); }
        // Room for n bytes at `used` (zeroed); returns the write position. `used` stays.
        uint8_t* reserve(uint32_t used, uint32_t n);
        const uint8_t* data() const { return mBytes.data(); }
        size_t capacity() const { return mBytes.size(); }
        static constexpr uint32_t kGrowStep = 0x4000;

    private:
        std::vector<uint8_t> mBytes;
    };

    Binder() = default;

    // Room for n more bytes after what was committed.
    uint8_t* reserve(uint32_t n) { return params.reserve(used, n); }
    void commit()
    {
        used += uint32_t(pending);
        pending = 0;
    }

    // 0 for an invalid texture; records it once.
    uint32_t bindResource(rux::Texture* texture, int32_t channel);
    // A buffer's global resource index; records it once. 0 for an invalid buffer.
    uint32_t bindResource(rux::Buffer* buffer);
    // The handle of a texture set: its first texture, or its tile table when tiles are
    // enabled and the set holds tiles.
    uint32_t textures(const TextureResourceSet* set, int32_t channel);
    // Appends rows x columns zero entries; returns the first one's index.
    uint32_t allocateTileDescs(int32_t rows, int32_t columns);

    // Uploads the committed bytes into `buffer` when it fits (valid, long enough, same
    // stride, flag and type); otherwise makes a new buffer into it.
    void createParamBufferGPU(std::unique_ptr<rux::Buffer>& buffer, const char* debugName, bool global,
                              uint8_t type) const;
    std::unique_ptr<rux::Buffer> createParamBufferGPU(const char* debugName, bool global, uint8_t type) const;

    // Starts a new parameter block (bytes, stride); the resource lists and tile
    // descriptions stay, so handles given out earlier remain valid.
    void resetParams()
    {
        used = 0;
        pending = 0;
        stride = 0;
    }
    // The tile descriptions gathered so far ("Tile description buffer", at least 4 bytes).
    std::unique_ptr<rux::Buffer> createTileDescBufferGPU() const;
    // A binding set over the buffers and textures made resident.
    std::unique_ptr<rux::GlobalBindingSet> createBindingSet() const;

    static uint32_t channelCode(bool singleChannelFormat, int32_t channel);
    // Two floats as IEEE 754 half floats in one word, a in bits 0-15 and b in 16-31.
    // Truncates (no rounding): the shaders' records were laid out against this exact
    // conversion. Magnitudes from 65536 up keep the all-ones exponent with the
    // truncated mantissa, so callers clamp their values first.
    static uint32_t packedVec2(float a, float b);
    static uint16_t halfTruncated(float f);

    ParamBuffer params;
    uint32_t used = 0;
    uint16_t stride = 0;
    uint64_t pending = 0;
    bool tilesEnabled = true;
    std::vector<uint32_t> tileDescs;
    std::vector<rux::Buffer*> buffers;
    std::vector<rux::Texture*> boundTextures;

private:
    struct SetEntry {
        const TextureResourceSet* set;
        int32_t channel;
        uint32_t handle;
    };
    std::vector<SetEntry> mSetCache;
};

}  // namespace qorv
