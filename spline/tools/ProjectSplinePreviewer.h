#pragma once

// The texture project's shared stroke previewer, drawn by a SplinePreviewer on the
// panel's horizontal curve (registerVectorLayerEffect installs the factory).
//
// Main thread only.

#include "spline/tools/SplinePreviewer.h"
#include "texproject/StrokePreviewer.h"

namespace qorv {

class ProjectSplinePreviewer : public StrokePreviewer {
public:
    ProjectSplinePreviewer(uint32_t width, uint32_t height, ChannelBitmask channels);

    void resize(uint32_t width, uint32_t height) override { mPreviewer->resize(width, height); }
    // A vector layer, or a paint layer whose brush draws tubes; other sources draw
    // the last one again.
    void preview(const LayerEffect* source) override;
    TextureResource* previewTexture() const override { return mPreviewer->output.get(); }

    SplinePreviewer& previewer() const { return *mPreviewer; }

    static SmartReference<StrokePreviewer> make(uint32_t width, uint32_t height, ChannelBitmask channels);

private:
    SmartReference<SplinePreviewer> mPreviewer;
};

}  // namespace qorv
