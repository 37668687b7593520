#pragma once
// The texture-space G-buffer of one painting tile rendered from the project's linked
// meshes: every sub-mesh of the tile drawn at its texture coordinates, at four levels
// (full size, half, quarter, eighth). Per level a coverage flag texture (8-bit, 1 where
// a triangle covers the texel centre), made with the G-buffer, and the surface: the
// interpolated world position (32-bit float, 1 in w where covered) and the unit world
// normal (16-bit float, 1 in w), 24 bytes a texel, rendered when first asked for (only
// positional composites read them). The G-buffer keeps the meshes' GPU buffers, ranges
// and transforms it was made from for that; the project makes a new G-buffer when they
// change.
//
// Each level's padding lookup (which texels are island, which skirt and whom they copy)
// is made from the sub-meshes' UVs with the G-buffer, on the device where its programs
// build: it is the level's seam data. A
// level whose UVs leave no island or no skirt texel (or whose records would not fit a
// shader binding) has none, and the UV-area fills treat its whole tile as filled.
// Deflating keeps the lookup's maps and drops its device objects; the next request
// uploads them again.
//
// Making the G-buffer also marks, per level, the ring of uncovered texels touching an
// island in its flags (GBufferPad).
//
// Refreshing the samples (and making the G-buffer, with no limit) marks each level's
// fringe in its flags (the skirt texels within the padding reach) and renders its
// limiter mask (16-bit two-channel: the texel each texel's padding copies), through
// which the level pads.
//
// Deflating reads the textures back into CPU images once and releases them; inflating
// re-creates them from those images. Partly deflated, each level's pixel-descriptor
// (island texel) buffer leaves the device too, copied once into a blob: only what the
// smudge and the bindless passes read while painting stays (index map, skirt and
// reorientation buffers). Handing out a level's lookup brings its buffer back from the
// blob. Main thread only.

#include "core/Blob.h"
#include "core/Matrix.h"
#include "core/SmartReference.h"
#include "geometry/MeshBuffer.h"
#include "image/Image.h"
#include "rux/src/Buffer.h"
#include "rux/src/Texture.h"
#include "texproject/GBuffer.h"

#include <array>
#include <cstdint>
#include <limits>
#include <vector>

namespace qorv {

class LayerPaddingLUT;
class LinkedMeshes;
class Mesh;
class MeshBuffer;

class TileGBuffer : public GBuffer {
public:
    // The textures of a level: the three in render-target order, then the limiter mask.
    enum Slot : uint32_t { kFlags = 0, kPosition = 1, kNormal = 2, kLimiterMask = 3, kSlotCount = 4 };
    static constexpr uint32_t kMaxSide = 32768;

    // Null for a zero size or a side above kMaxSide, a tile without meshes, a missing
    // shader or a texture the device refuses. The sub-meshes' coordinates are taken
    // relative to the tile in UDIM mode (2); in the other modes each texture set's
    // meshes fill (0, 0) to (1, 1) of its own tile.
    static SmartReference<GBuffer> generate(LinkedMeshes& meshes, uint32_t width, uint32_t height,
                                            const UDIMTile& tile, int32_t tileMode);
    // Installs generate as GBuffer::generator.
    static void install();

    State getState() const override { return mState; }
    // Whether the level has seam data (on the device or kept to be uploaded again).
    bool seamlessAvailable(uint32_t level) const override;
    bool inflate() override;
    void deflate(State state) override;
    // The padding reach becomes padding / undersample texels at every level; every level
    // with seam data gets its fringe marked and its limiter mask rendered anew (the
    // flag changes nothing: the fringe pass rewrites every texel's mark). A deflated or
    // partly deflated G-buffer is brought back to the device for it and left there (its
    // owner deflates it again); the CPU copies of the rewritten textures are dropped so
    // that the next deflate keeps the new ones.
    void refreshGBufferSamples(uint32_t undersample, uint32_t padding, bool flag) override;
    float getPaddingReach() const override { return mPaddingReach; }
    void unloadSkirtsSDFBuffer() override;
    rux::Texture* getTexture(uint32_t level) const override { return texture(level, kFlags); }
    // Null while not on the device or for a level whose mask was not rendered.
    rux::Texture* getLimiterMask(uint32_t level) const override;
    // The level's index map and its island, skirt and reorientation buffers (0 to 2),
    // brought back to the device when deflated; null without seam data.
    rux::Texture* getSkirtTexture(uint32_t level) const override;
    rux::Buffer* getSkirtBuffer(uint32_t level, uint32_t index) const override;
    // Rendered on first request; null when that fails.
    rux::Texture* getPositionTexture(uint32_t level) const override { return surface(level, kPosition); }
    rux::Texture* getNormalTexture(uint32_t level) const override { return surface(level, kNormal); }
    // Null while deflated, for a level beyond the last or one without seam data.
    LayerPaddingLUT* getPaddingLUT(uint32_t level) const override;
    // Every texture the levels hold on the device but the limiter masks under
    // "G-Buffers", the lookups' index
    // maps and buffers under "Seamless Data"; a surface not yet rendered is not
    // rendered for it, a deflated lookup not uploaded.
    void collectVRAMDetails(ProjectVRAMDetails* details) const override;
    // Whether the level's surface was rendered (or is kept in CPU memory).
    bool hasSurface(uint32_t level) const;

    // Read-backs made by deflate (for tests: the second deflate makes none).
    uint32_t readBackCount = 0;
    // Pixel-descriptor buffers re-created from their blobs.
    uint32_t pixelDescUploads = 0;

private:
    struct Level {
        std::array<rux::Texture, kSlotCount> textures;
        std::array<rux::TextureDesc, kSlotCount> descs;
        std::array<SmartReference<Image>, kSlotCount> images;
        // The slots the padding passes rewrite, by their own names: the limiter mask and
        // the CPU copies of the flags and of the limiter mask.
        rux::Texture& limiterMasks() { return textures[kLimiterMask]; }
        SmartReference<Image>& flagsImages() { return images[kFlags]; }
        SmartReference<Image>& limiterMaskImages() { return images[kLimiterMask]; }
    };
    // One sub-mesh as drawn: its mesh's GPU buffers (kept alive), range and transform.
    struct Draw {
        SmartReference<MeshBuffer> buffer;
        SmartReference<Mesh> mesh;  // numbers the triangles of the padding lookup
        uint32_t firstIndex = 0;
        uint32_t indexCount = 0;
        matrix world;
    };

    rux::Texture* texture(uint32_t level, Slot slot) const;
    // The level's lookup, uploaded again when fully deflated, without bringing back a
    // pixel-descriptor buffer a partial deflate moved; null as getPaddingLUT.
    LayerPaddingLUT* lookup(uint32_t level) const;
    // Makes every level's padding lookup from the sub-meshes' UVs: on the device where
    // its programs build, else on the CPU.
    void makePaddingLUTs();
    rux::Texture* surface(uint32_t level, Slot slot) const;
    // Marks the fringe within `reach` texels and renders the limiter mask of every level
    // with seam data (a level whose passes fail pads through its seam data).
    void refreshLimiterMasks(float reach);
    bool createTextures(uint32_t level, Slot first, Slot last) const;
    // Copies the level's pixel-descriptor buffer into its blob (once) and releases it;
    // a buffer that cannot be read back stays on the device.
    void deflatePixelDescs(uint32_t level);
    // Re-creates the level's pixel-descriptor buffer from its blob when it is gone.
    void inflatePixelDescs(uint32_t level) const;
    // Draws every sub-mesh into the level's textures of the slots first to last.
    bool render(uint32_t level, Slot first, Slot last) const;

    State mState = kInflated;
    mutable std::array<Level, kLevelCount> mLevels;
    std::vector<Draw> mDraws;
    // What the padding lookups are made from: the meshes' geometry (kept, not the scene
    // objects, which must not outlive their scene) and ranges of the tile's sub-meshes,
    // in the order they were found, and the tile mode.
    struct PaddingRange {
        SmartReference<Mesh> mesh;
        uint32_t firstIndex = 0;
        uint32_t indexCount = 0;
    };
    std::vector<PaddingRange> mPaddingRanges;
    int32_t mTileMode = 0;
    // Null for a level without seam data.
    mutable std::array<SmartReference<LayerPaddingLUT>, kLevelCount> mPadding;
    // Deflated: the lookup's maps are kept, its device buffers to be uploaded again.
    mutable std::array<bool, kLevelCount> mPaddingDeflated{};
    float mTileOffset[2] = {0.0f, 0.0f};
    float mPaddingReach = std::numeric_limits<float>::infinity();
    std::array<bool, kLevelCount> mLimiterMade{};
    // The CPU copies of the levels' pixel-descriptor buffers and their descriptions,
    // made by the first deflate that moves them; they stay for the next deflate.
    std::array<SmartReference<Blob>, kLevelCount> pixelDescBlobs;
    std::array<rux::BufferDesc, kLevelCount> pixelDescDescs;
};

} // namespace qorv
