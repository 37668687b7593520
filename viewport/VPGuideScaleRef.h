#pragma once

// The scene guide that shows a figure of real-world height (204.8 cm in any scene unit)
// at the scene origin, tinted with the viewport's scale reference colour, while the
// viewport's "Show Scale Reference" setting is on. It stands upright and turns about the
// vertical axis to face the camera; an orthographic cardinal view sees it face on.
//
// The image, program and quad are made on the first draw and kept. Main thread only.

#include "core/Matrix.h"
#include "render/VPGuides.h"
#include "rux/src/Buffer.h"
#include "rux/src/ShaderResource.h"
#include "rux/src/States.h"
#include "rux/src/VertexLayout.h"

namespace qorv {

class TextureResource;
struct View;

class VPGuideScaleRef : public VPGuide {
public:
    static constexpr uint32_t kType = guideTypeCode("SREF");
    // The figure's height in centimetres.
    static constexpr float kHeightCm = 204.8f;

    // The figure's model matrix for a view: its axes (columns 0 to 2) and its centre
    // (column 3). `cardinal` when the view is an orthographic cardinal one; `unit` converts
    // centimetres into scene units.
    static matrix placement(const View& view, bool cardinal, float unit);

    VPGuideScaleRef();
    ~VPGuideScaleRef() override;
    uint32_t getType() const override { return kType; }
    void drawInterface(const VPDrawParams& params) override;

private:
    bool prepare();

    rux::BlendState mBlend;
    rux::DepthStencilState mDepth;
    SmartReference<TextureResource> mImage;
    SmartReference<ShaderResource> mShader;
    rux::Buffer mQuad;
    rux::VertexLayout mLayout;
    bool mPrepared = false;
    bool mReady = false;
};

}  // namespace qorv
