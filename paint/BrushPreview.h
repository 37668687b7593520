#pragma once
// The brush editor's preview: the brush's stroke thumbnail, twice as wide as high, drawn
// again only when the brush's hash changes. Without a device it keeps no texture and
// draws nothing. Main thread.

#include "gui/Control.h"
#include "paint/Brush.h"

#include <cstdint>

namespace qorv {

class GUITexture;

class BrushPreview : public Control {
public:
    static constexpr int kWidth = 512;
    static constexpr int kHeight = 256;

    BrushPreview();
    ~BrushPreview() override;

    // Renders the brush unless it is the one shown.
    void update(const Brush& brush);
    // Forgets the brush shown, so the next update renders.
    void invalidate() { mHash = 0; }
    uint32_t renderCount() const { return mRenders; }

    void getDesiredSize(float& width, float& height, bool& stretchX, bool& stretchY) const override;
    void drawSelf() const override;

private:
    SmartReference<GUITexture> mTexture;
    uint64_t mHash = 0;
    uint32_t mRenders = 0;
};

}  // namespace qorv
