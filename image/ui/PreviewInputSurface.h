#pragma once

// The image viewer's canvas: the 2D canvas with what the viewer hands it for the image
// shown (its flags and channel mask, meta text and tile-coverage record) and the name
// of the reference image it is compared with.
//
// It draws the shown texture through the adjustment shader (input range, gamma, colour
// map, channel selection and the debug decodings), or, with a reference set, through
// the comparison shader; while Left is held the reference alone is shown, while Right
// is held the image alone. Flipped images show with V reversed. Over the image: an
// optional 16 x 16 grid and the image's meta text. Without a device the image is drawn
// with the GUI's plain fill (the adjustments need the shaders).
//
// Main thread only.

#include "geometry/SparseData.h"
#include "image/Image.h"
#include "image/ui/CanvasInputSurface.h"
#include "image/ui/ViewerImage.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qorv {

class ShaderResource;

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

    // The 16 x 16 grid over the image and the meta text over it.
    bool showSparseGrid = false;
    bool overlayMetadata = true;

    // Input range of both views, the map of the normal view (an index into the colour
    // maps) and that of the comparison's heat map.
    float low = 0.0f, high = 1.0f;
    int colorMapIndex = 0;
    SmartReference<TextureResource> comparisonColorMap;
    // 0 "Default", 1 "GBuffer Flags", 2 "R4+1G12".
    int debugMode = 0;
    static constexpr int kDebugModeCount = 3;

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

    // The image compared with; a reference is set when it has a texture.
    void setRefTexture(const ViewerImagePair& reference) { mReference = reference; }
    const ViewerImagePair& getReference() const { return mReference; }
    const std::string& getReferenceName() const { return mReference.name; }
    const SmartReference<TextureResource>& getReferenceTexture() const { return mReference.texture; }
    void clearReference() { mReference = ViewerImagePair(); }
    bool hasReference() const { return bool(mReference.texture); }

    // The comparison of texture with the reference over rect (points, texture
    // coordinates set), as the comparison view draws it; overlay makes alpha mark the
    // pixels that differ. The caller has set the blend state. False without a device,
    // a usable shader or a reference.
    bool drawComparison(TextureResource* texture, const GUIRect& rect, float gammaValue, float lowValue,
                        float highValue, bool overlay) const;

    // ---- Canvas ----
    UVBounds getCanvasUVBounds() const override;
    GUIRect getCanvasRect() const override;
    void drawSelf() const override;
    void globalInputKey(const Input& input) override;

    // Shows nothing (the texture, meta and record go).
    void showNothing();
    PreviewInputSurface();
    ~PreviewInputSurface() override;
    // The first valid texture of the set shown, or null.
    TextureResource* getFirstTexture() const;

private:
    bool drawAdjusted(TextureResource* texture, const GUIRect& rect) const;
    void drawPlain(TextureResource* texture, const GUIRect& rect) const;
    void drawSparseGrid(const GUIRect& rect) const;
    void drawMeta() const;
    // The flags the shaders take for a texture: grey, two channels as grey with alpha.
    void channelFlags(const TextureResource* texture, int& gray, int& twoChannel) const;

    SmartReference<ShaderResource> mAdjustShaders[kDebugModeCount];
    SmartReference<ShaderResource> mDiffShader;
    uint32_t mFlags = 0;
    uint32_t mChannels = 15;
    std::string mMeta;
    SparseData_t<16, 16> mSparse;
    ViewerImagePair mReference;
    std::vector<SmartReference<TextureResource>> mColorMaps;
    int mCompareView = 0;
};

}  // namespace qorv
