#pragma once

// The wand's preview in its settings panel: the texture the last fill read, drawn
// stretched over the control, with the pointer's place on it (0 to 1 across each side,
// from the lower left) handed to the owner on a press and while dragging. Holding the
// texture keeps it alive until the control goes or shows another.
//
// Main thread only.

#include "core/Function.h"
#include "gui/InputSurface.h"

#include <cstdint>

namespace qorv {

class TextureResource;
class GUITexture;

class SampleSurface : public InputSurface {
public:
    SampleSurface();
    ~SampleSurface() override;

    void setTexture(const SmartReference<TextureResource>& texture);
    const SmartReference<TextureResource>& getTexture() const { return mTexture; }
    // The size it asks for: the texture's texels (256 x 256 without one) fitted by
    // aspect into a `width` by `height` rectangle.
    static void fittedSize(const TextureResource* texture, float width, float height, float& outWidth,
                           float& outHeight);
    // The same for a texture of texelsW x texelsH (0: none).
    static void fittedSize(uint32_t texelsW, uint32_t texelsH, float width, float height, float& outWidth,
                           float& outHeight);

    Function<void(float u, float v)> onPick;

    void drawSelf() const override;

private:
    // Hands the owner the last pointer place on the control.
    void pick();

    SmartReference<TextureResource> mTexture;
    SmartReference<GUITexture> mImage;
};

}  // namespace qorv
