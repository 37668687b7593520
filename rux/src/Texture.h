#pragma once

// A GPU texture: 2D, 2D array, 3D or cube, with mips, optional initial data, its own
// sampler, optional use as render target or load/store image, and an optional slot in
// the global resource table. Main thread only.

#include <cstdint>

#include "rux/src/TextureDesc.h"
#include "rux/src/Backend.h"

namespace rux {

class Buffer;
class VulkanTexture;

struct MappedTexture {
    void* data = nullptr;
    uint32_t rowPitch = 0;
    uint32_t slicePitch = 0;
};

class Texture {
public:
    Texture() = default;
    ~Texture() { destroy(true); }
    Texture(Texture&& other) noexcept;
    Texture& operator=(Texture&& other) noexcept;
    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;

    // One data record per slice, or null with count 0. globalIndex -1 asks for a new slot.
    bool create(const TextureDesc& desc, const TextureData* data, uint32_t count, int32_t globalIndex = -1);
    // Level 0 of one slice from a pixel pointer (pitches from the description); a cube or
    // a null pointer is created without data.
    bool create(const TextureDesc& desc, const void* pixels = nullptr);
    bool create(const TextureDesc& desc, const TextureData& data);
    bool createWithGlobalIndex(const TextureDesc& desc, int32_t globalIndex, const void* pixels = nullptr);
    bool createWithGlobalIndex(const TextureDesc& desc, int32_t globalIndex, const TextureData& data);
    // A run of `count` consecutive slots of the global table for textures of `type`, for
    // an owner that places textures side by side (an atlas whose shaders index from a
    // base); the first slot, or -1 when the table has no such run. Textures created into
    // the run do not own their slots; the owner hands the run back with releaseGlobalRange.
    static int32_t allocateGlobalRange(uint8_t type, uint32_t count);
    // Frees a run from allocateGlobalRange. A negative first does nothing.
    static void releaseGlobalRange(uint8_t type, int32_t first, uint32_t count);
    bool createSampler(const SamplerDesc& desc);
    bool valid(bool report = true) const;

    MappedTexture map(uint8_t mode, uint32_t mip = 0, uint32_t slice = 0);
    bool unmap(uint32_t mip = 0, uint32_t slice = 0);
    bool copyFrom(const Texture& other);
    bool copyFrom(const Buffer& buffer, uint32_t x, uint32_t y, uint32_t z, uint32_t width, uint32_t height,
                  uint32_t depth, uint32_t rowPitch, uint32_t mipLevel, uint32_t slice, uint64_t bufferOffset);
    bool generateMipmaps();

    bool setGlobalResourceIndex(int32_t index);
    int32_t getGlobalResourceIndex() const;
    void* getHandle() const;
    uint32_t getResourceState() const { return 0; }
    void setResourceState(uint32_t) {}
    void setDebugName(const char* name);
    // releaseGlobalIndex false keeps a slot of a caller-owned run reserved.
    void destroy(bool releaseGlobalIndex = true);

    const TextureDesc& getDesc() const { return mDesc; }
    const VulkanTexture& getDelegate() const { return *mDelegate; }

private:
    TextureDesc mDesc;
    Backend<VulkanTexture> mDelegate;
};

} // namespace rux
