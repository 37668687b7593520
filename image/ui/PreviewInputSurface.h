#pragma once

// The image viewer's canvas: the 2D canvas with what the viewer hands it for the image
// shown (its flags and channel mask, meta text and tile-coverage record) and the name
// of the reference image it is compared with.
//
// The colour-map, range and comparison drawing are not here yet: the canvas draws the
// texture as the 2D canvas does, with the channel mask applied through its colour.
//
// Main thread only.

#include "geometry/SparseData.h"
#include "image/ui/CanvasInputSurface.h"

#include <cstdint>
#include <string>

namespace qorv {

class PreviewInputSurface : public CanvasInputSurface {
public:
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
};

}  // namespace qorv
