#pragma once
// The brush editor's preview: the brush's sample stroke (BrushPreviewStroke), twice as
// wide as high, laid on the device by the paint engine, drawn again only when the brush
// or the picture's size change. Without a device it keeps no texture and draws nothing.
// Main thread.

#include "gui/Control.h"
#include "paint/Brush.h"

#include <cstdint>

namespace qorv {

class GUITexture;
class TextureResource;

class BrushPreview : public Control {
public:
    static constexpr int kWidth = 512;
    static constexpr int kHeight = 256;
    // The preview kind the change key carries: the editor's is the only one.
    static constexpr uint32_t kEditorPreview = 0;

    BrushPreview();
    ~BrushPreview() override;

    // Renders the brush unless it is the one shown (`tileStripFrames` as the sample
    // stroke's previewBrush takes it; a change of it renders again).
    void update(const Brush& brush, int32_t tileStripFrames = 0);
    // Forgets the brush shown, so the next update renders.
    void invalidate() { mHash = 0; }
    uint32_t renderCount() const { return mRenders; }

    void getDesiredSize(float& width, float& height, bool& stretchX, bool& stretchY) const override;
    void drawSelf() const override;

private:
    SmartReference<GUITexture> mTexture;
    // The device's picture, painted over where it lies for the next brush.
    SmartReference<TextureResource> mPicture;
    uint64_t mHash = 0;
    uint32_t mRenders = 0;
};

}  // namespace qorv
