#pragma once

// The scene guide that stamps the watermark image into the picture's overlay, in the
// viewports and in final renders, as the scene's render settings ask: on or off, hidden
// in viewports, darkened or in two tones, its height a fraction of the picture's smaller
// side, placed from the left/top edge (0) to the right/bottom edge (1), as the render
// object stores it.
//
// Device objects are made on the first draw, so a guide list can be built without a
// device. Main thread only.

#include "render/VPGuides.h"
#include "rux/src/Buffer.h"
#include "rux/src/States.h"
#include "rux/src/ShaderResource.h"
#include "rux/src/VertexLayout.h"

namespace qorv {

class TextureResource;

class VPGuideWatermark : public VPGuide {
public:
    static constexpr uint32_t kType = guideTypeCode("WTMK");

    // Where the stamp goes in a view of width x height pixels, as a ±1 quad: its size in
    // pixels and its centre in normalised device coordinates. (sx, sy) scale the view
    // (1 in a viewport); (iw, ih) is the image's size, taken as it is when under 2
    // pixels either way; `size` the fraction of the smaller side; (px, py) the position,
    // 0 against the left or bottom edge, 1 against the right or top.
    struct Placement {
        float width = 0, height = 0;
        float offsetX = 0, offsetY = 0;
    };
    static Placement place(float width, float height, float sx, float sy, float imageWidth, float imageHeight,
                           float size, float px, float py);

    VPGuideWatermark();
    ~VPGuideWatermark() override;
    uint32_t getType() const override { return kType; }
    void drawOverlay(const VPDrawParams& params) override;

private:
    bool prepare();

    bool mPrepared = false;
    bool mReady = false;
    SmartReference<TextureResource> mImage;
    SmartReference<ShaderResource> mShader;
    rux::Buffer mQuad;
    rux::VertexLayout mLayout;
    rux::BlendState mBlend;
    rux::DepthStencilState mDepth;
};

}  // namespace qorv
