#pragma once

// The image viewer's canvas: the 2D canvas with what the viewer hands it for the image
// shown (its flags and channel mask, meta text and tile-coverage record) and the name
// of the reference image it is compared with.
//
// It draws the shown texture (or, while Left is held and a reference is set, the
// reference; while Right is held, the image alone) with V reversed for flipped images
// and the channel mask applied through the colour multipliers. The adjustment shader
// (gamma, range, colour maps, debug decodings, channel reordering) and the comparison
// shading are not here yet: the colour maps and the channel order are kept for them.
//
// Main thread only.

#include "geometry/SparseData.h"
#include "image/Image.h"
#include "image/ui/CanvasInputSurface.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qorv {

class PreviewInputSurface : public CanvasInputSurface {
public:
    // One key of a colour map: position 0 to 1, colour and alpha.
    struct MapPair {
        float position = 0.0f;
        float r = 0.0f, g = 0.0f, b = 0.0f, a = 1.0f;
    };
    static constexpr uint32_t kColorMapWidth = 256, kColorMapHeight = 16;

    // The 256 x 16 RGBA float picture of a colour map (keys sorted by position); null for
    // no keys. linearise converts it from sRGB.
    static SmartReference<Image> colorMapImage(std::vector<MapPair> keys, bool linearise);
    // Appends the map's texture; false for no keys or when the texture cannot be made.
    bool addColorMap(const std::vector<MapPair>& keys, bool linearise);
    const std::vector<SmartReference<TextureResource>>& getColorMaps() const { return mColorMaps; }
    // The grey ramp, the linear grey ramp, yellow to purple and heat, in that order.
    void addStandardColorMaps();

    // What the adjustment view reads per output channel: with mask 15 the base colour
    // multipliers in order; otherwise each set bit, lowest first, fills the next output
    // with multiplier 1, the rest keep their own channel with multiplier 0.
    static void channelSelection(uint32_t mask, const float base[4], float multipliers[4], int order[4]);

    // 0 comparison (or the image when there is no reference), 1 the reference alone
    // (Left held), 2 the image alone (Right held).
    int getCompareView() const { return mCompareView; }

    // The 16 x 16 grid over the image and the meta text over it (the drawing of both is
    // not here yet; the options menu keeps the choices).
    bool showSparseGrid = false;
    bool overlayMetadata = true;

    // Image flags: shown with V reversed, and a two-channel texture as red and green.
    static constexpr uint32_t kFlipY = 1;
    static constexpr uint32_t kRespectRG = 8;

    void setImageFlags(uint32_t flags);
    uint32_t getImageFlags() const { return mFlags; }
    void setChannelMask(uint32_t channels) { mChannels = channels; }
    uint32_t getChannelMask() const { return mChannels; }
    void setMeta(const std::string& meta) { mMeta = meta; }
    const std::string& getMeta() const { return mMeta; }
    void setSparse(const SparseData_t<16, 16>& sparse) { mSparse = sparse; }
    const SparseData_t<16, 16>& getSparse() const { return mSparse; }

    // The image compared with: its name (empty for none) and texture.
    void setReference(const std::string& name, const SmartReference<TextureResource>& texture)
    {
        mReferenceName = name;
        mReferenceTexture = texture;
    }
    const std::string& getReferenceName() const { return mReferenceName; }
    const SmartReference<TextureResource>& getReferenceTexture() const { return mReferenceTexture; }
    void clearReference() { setReference(std::string(), SmartReference<TextureResource>()); }
    bool hasReference() const { return !mReferenceName.empty() || mReferenceTexture; }

    // ---- Canvas ----
    UVBounds getCanvasUVBounds() const override;
    GUIRect getCanvasRect() const override;
    void drawSelf() const override;
    void globalInputKey(const Input& input) override;

    // Shows nothing (the texture, meta and record go).
    void showNothing();
    // The first valid texture of the set shown, or null.
    TextureResource* getFirstTexture() const;

private:
    uint32_t mFlags = 0;
    uint32_t mChannels = 15;
    std::string mMeta;
    SparseData_t<16, 16> mSparse;
    std::string mReferenceName;
    SmartReference<TextureResource> mReferenceTexture;
    std::vector<SmartReference<TextureResource>> mColorMaps;
    int mCompareView = 0;
};

}  // namespace qorv
