#pragma once

// The texture-space G-buffer of one painting tile, as the project model uses it: the
// paint engine (a library above this one) makes, fills and pads it; the project keeps
// one per tile in its linked meshes, asks it to move between the device and CPU memory,
// to refresh its samples, and reaches its textures through the bindless table. Here only
// the interface and the generator hook the paint engine installs.
//
// Main thread only.

#include "core/SmartReference.h"
#include "image/texture/TextureResourceSet.h"

#include <cstdint>
#include <functional>
#include <limits>

namespace rux {
class Buffer;
class Texture;
}  // namespace rux

namespace qorv {

class Blob;
class LayerPaddingLUT;
class LinkedMeshes;
class ProjectVRAMDetails;

class GBuffer : public SmartReferenceObject {
public:
    // Levels 0 to 3; a level is the tile's size divided by its UNDERSAMPLE entry.
    static constexpr uint32_t kLevelCount = 4;
    static constexpr uint32_t UNDERSAMPLE[kLevelCount] = {1, 2, 4, 8};
    // 0: the data lives in CPU memory; 1: on the device; 2: the levels' textures in CPU
    // memory, the seam data (padding lookups) still on the device, so padding goes on
    // without an upload while the surface is not needed.
    enum State : uint32_t { kDeflated = 0, kInflated = 1, kPartlyDeflated = 2 };
    static constexpr uint32_t kSkirtBufferCount = 3;

    // The level whose divisor is the undersample factor, level 0 for a factor no level
    // divides by (3, 16); for a size, per side the coarsest level whose side is still at
    // least that size, the coarser of the two sides.
    static uint32_t getLevel(uint32_t undersample);
    uint32_t getClosestLevel(uint32_t levelWidth, uint32_t levelHeight) const;
    // The level of exactly that size; 0 when no level has it (hasValidLevel tells).
    uint32_t getLevel(uint32_t levelWidth, uint32_t levelHeight) const;
    bool hasValidLevel(uint32_t levelWidth, uint32_t levelHeight) const;

    UDIMTile tile;
    uint32_t width = 0;
    uint32_t height = 0;

    virtual State getState() const = 0;
    // Whether the level carries seam (skirt) data.
    virtual bool seamlessAvailable(uint32_t level) const = 0;
    // Restores the device data; true when something changed.
    virtual bool inflate() = 0;
    // kDeflated moves everything to CPU memory, kPartlyDeflated all but the seam data
    // the smudge and the bindless passes read while painting (index maps, skirt and
    // reorientation buffers); nothing happens when the G-buffer is already as far or farther (0 is farthest).
    virtual void deflate(State state) = 0;
    // A CPU copy of the buffer's whole contents (read back, the buffer unmapped again);
    // null for an invalid buffer or one that cannot be mapped.
    static SmartReference<Blob> buffer2Blob(rux::Buffer& buffer);
    virtual void refreshGBufferSamples(uint32_t undersample, uint32_t padding, bool flag) = 0;
    virtual void unloadSkirtsSDFBuffer() = 0;
    // The level's texture, skirt texture and skirt buffers (0 to 2); null when absent.
    virtual rux::Texture* getTexture(uint32_t level) const = 0;
    virtual rux::Texture* getSkirtTexture(uint32_t level) const = 0;
    virtual rux::Buffer* getSkirtBuffer(uint32_t level, uint32_t index) const = 0;
    // The level's raster skirt index map, skirt pixels and skirt reorientation buffer
    // (skirt buffers 1 and 2), as the passes that read skirts bindlessly list them. A
    // G-buffer all in CPU memory comes back first; a partly deflated one keeps them on
    // the device.
    rux::Texture* getRasterSkirtIndexMap(uint32_t level) const { return getSkirtTexture(level); }
    rux::Buffer* getRasterSkirtPixelsBuffer(uint32_t level) const { return getSkirtBuffer(level, 1); }
    rux::Buffer* getRasterSkirtReorientationBuffer(uint32_t level) const { return getSkirtBuffer(level, 2); }
    // The level's surface: world position (xyz, 1 in w where covered) and unit world
    // normal (xyz, 1 in w); null for G-buffers that keep only coverage flags.
    virtual rux::Texture* getPositionTexture(uint32_t level) const { (void)level; return nullptr; }
    virtual rux::Texture* getNormalTexture(uint32_t level) const { (void)level; return nullptr; }
    // The level's padding lookup (island and skirt texels) that padded displays read;
    // null for G-buffers that make none or a level whose UVs leave no skirt.
    virtual LayerPaddingLUT* getPaddingLUT(uint32_t level) const { (void)level; return nullptr; }
    // The level's limiter mask (per texel the texel padding copies, or none), made by
    // refreshing the samples; null for G-buffers that keep none or a level without seam
    // data. Padding goes through it where there is one, else through the seam data.
    virtual rux::Texture* getLimiterMask(uint32_t level) const { (void)level; return nullptr; }
    // How far, in a level's texels, skirts copy their island when padding (the project's
    // UV padding over the undersampling, set by refreshGBufferSamples); farther skirt
    // texels take the average colour. Unlimited until set.
    virtual float getPaddingReach() const { return std::numeric_limits<float>::infinity(); }

    // Adds the device memory to a project's report: each level's coverage flags under
    // "G-Buffers", its skirt texture and buffers under "Seamless Data". A deflated
    // G-buffer holds nothing on the device and counts nothing. G-buffers that keep a
    // surface count it themselves (its getters may render it, which a report must not).
    virtual void collectVRAMDetails(ProjectVRAMDetails* details) const;

    // The share of the level's texels on the UV islands, from its padding lookup's
    // count; 1 (all covered) where no count was taken.
    float getCoverage(uint32_t level) const;
    // A level's size: the tile's divided by the level's divisor, at least 1.
    uint32_t levelWidth(uint32_t level) const;
    uint32_t levelHeight(uint32_t level) const;
    // Without seam data the whole UV area counts as filled.
    bool UVAreaFilled(uint32_t level) const { return !seamlessAvailable(level); }
    // Brings the data back to the device when needed, then binds the level for the
    // shader: "tGBuffer" (coverage flags) and "uGBufferSize". Binds nothing for a level
    // beyond the last.
    void bind(uint32_t level);
    // The level's surface where the G-buffer keeps one: "tGBufferPosition" and
    // "tGBufferNormal".
    void bindSurface(uint32_t level);
    // Brings the data back to the device when needed and binds the level's padding
    // lookup (index map, island, skirt and reorientation buffers); nothing without seam
    // data.
    void bindSkirtPadding(uint32_t level);
    // Writes `source` into `destination` padded across the level's UV seams: island
    // texels kept, skirt texels within the padding reach from the island texel their
    // record names, the rest the `average` colour (the averager's buffer of the
    // channel), through the level's limiter mask where it has one. Both textures must
    // have the level's size. False, nothing written, without seam data or on a
    // mismatch; the caller then copies. The tile is the G-buffer's own.
    bool applyPadding(uint32_t level, const rux::Texture& source, rux::Texture& destination, const UDIMTile& tile,
                      const rux::Buffer& average) const;

    // Makes a tile's G-buffer of the linked meshes at that size (tile mode as the
    // project's "tmode"); installed at start-up by the paint engine. Unset, or a null
    // answer, leaves the tile without one.
    static std::function<SmartReference<GBuffer>(LinkedMeshes& meshes, uint32_t width, uint32_t height,
                                                 const UDIMTile& tile, int32_t tileMode)>
        generator;
    static SmartReference<GBuffer> generateGBuffer(LinkedMeshes& meshes, uint32_t width, uint32_t height,
                                                   const UDIMTile& tile, int32_t tileMode);
};

}  // namespace qorv
