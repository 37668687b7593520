#pragma once

// Compresses a rectangle of a GPU texture into BC4 (one channel) or BC5 (two channels)
// blocks with compute shaders and copies the blocks into a block-compressed texture,
// without taking the pixels through the processor. Block-compressed textures can be
// neither render targets nor storage images, so the shaders write blocks to a staging
// buffer that is then copied into the destination. Render thread only; every call
// leaves rux::Render's shader and output set as it found them.

#include "core/SmartReference.h"
#include "rux/src/Buffer.h"

#include <cstdint>

namespace rux {
class Texture;
}

namespace qorv {

class ShaderResource;

class TextureCompressor {
public:
    struct Location {
        rux::Texture* texture = nullptr;
        int32_t x = 0, y = 0;
        uint32_t mip = 0;
        uint32_t slice = 0;
        uint32_t component = 0;  // BC4 source channel: 0 to 3 for x, y, z, w

        // The texture is valid, mip and slice exist, and the w x h rectangle at (x, y)
        // fits the level.
        bool validFor(int w, int h) const;
    };

    // fast: a cheaper encoding; recordMetrics: each compression waits for the GPU and
    // logs block count, mode counts and errors.
    TextureCompressor(bool fast = false, bool recordMetrics = false);
    ~TextureCompressor();
    TextureCompressor(const TextureCompressor&) = delete;
    TextureCompressor& operator=(const TextureCompressor&) = delete;

    // Drops the staging buffer now (made again by the next compression).
    void clear() { mBlockBuffer.destroy(); }

    // w or h of -1 take the destination's level-0 size. False (no message) for invalid
    // locations, an array source, a destination that is not BC4 / BC5, or (BC4) a source
    // component of 4 or more. Destination origins must be multiples of 4.
    bool compressBC4(const Location& destination, const Location& source, int w = -1, int h = -1);
    bool compressBC5(const Location& destination, const Location& source, int w = -1, int h = -1);
    // 16-bit single-channel data (the source's first channel) in a BC5 texture: the
    // value and the first channel's encoding loss, rebuilt by recombineBCJOR into a
    // writable (load/store) texture. Neither format is checked by recombineBCJOR.
    bool compressBCJOR(const Location& destination, const Location& source, int w = -1, int h = -1);
    // The second channel holds loss × kJorPackScale + kJorPackBias, the loss in 8-bit
    // levels: ±16 levels, as far as the first channel's eight-value palette can miss on a
    // block spanning 0..1 (span / 14), so hard-edged blocks keep their loss too. Shaders
    // that read such a cache themselves (data/shader/paint/layer/effectmapped.h) unpack
    // with the same two numbers.
    static constexpr float kJorPackScale = 1.0f / 32.0f;
    static constexpr float kJorPackBias = 0.5f;
    bool recombineBCJOR(const Location& destination, const Location& source, int w = -1, int h = -1);

    // The staging buffer's size in bytes (0 when there is none).
    uint64_t blockBufferSize() const { return mBlockBuffer.valid(false) ? mBlockBuffer.getDesc().size : 0; }

    // Blocks across and down, and the 256-aligned row pitch in bytes per pixel row of the
    // staging buffer (block row j starts at byte 4 x pitch x j).
    struct Shape {
        uint32_t blocksX = 0, blocksY = 0, rowPitch = 0;
    };
    static Shape shapeFor(int w, int h, uint32_t blockBytes);

private:
    bool compress(const Location& destination, const Location& source, int w, int h, bool bc5, bool bcjor);

    SmartReference<ShaderResource> mBC4Shaders[4];
    SmartReference<ShaderResource> mBCJorShader;
    SmartReference<ShaderResource> mBC5Shader;
    SmartReference<ShaderResource> mRebuildShader;
    rux::Buffer mBlockBuffer;
    bool mRecordMetrics = false;
};

}  // namespace qorv
