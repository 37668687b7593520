#pragma once

// The small progress bar near a 3D viewport's lower right corner while its renderer
// accumulates samples: always with the hybrid method, with path tracing when more than
// one sample (or a CPU denoise of one sample) is to come. The fill follows the
// renderer's accumulation progress; once accumulation is complete with a denoiser on,
// the frame shows the "done" image for half a second, then the "flash" image. It takes
// no mouse input.
//
// Main thread only.

#include "gui/Control.h"

#include <cstdint>

namespace qorv {

class GUITexture;
struct SceneRenderOptions;

class VPRenderProgress : public Control {
public:
    VPRenderProgress();
    ~VPRenderProgress() override;

    // The frame image's size in points.
    void getDesiredSize(float& width, float& height, bool& stretchX, bool& stretchY) const override;
    void drawSelf() const override;

    // Whether the bar shows for these render settings.
    static bool isShownFor(const SceneRenderOptions& options);
    // What the bar drew last: its fill (0..1) and overlay; none until it draws.
    enum class Overlay { None, Frame, Done, Flash };
    Overlay getLastOverlay() const { return mLastOverlay; }
    float getLastProgress() const { return mLastProgress; }

    // Seconds the done image stays before the flash image.
    static constexpr float kDoneTime = 0.5f;
    // The monotonic clock the done interval is measured on, in nanoseconds (tests
    // replace it; wall time could step backwards or jump).
    static uint64_t (*Clock)();

    const GUITexture* getFrameImage() const { return mFrame.get(); }
    const GUITexture* getDoneImage() const { return mDone.get(); }
    const GUITexture* getFlashImage() const { return mFlash.get(); }
    const GUITexture* getBarImage() const { return mBar.get(); }

private:
    SmartReference<GUITexture> mFrame;
    SmartReference<GUITexture> mDone;
    SmartReference<GUITexture> mFlash;
    SmartReference<GUITexture> mBar;
    mutable bool mComplete = false;
    mutable uint64_t mCompletionTicks = 0;
    mutable Overlay mLastOverlay = Overlay::None;
    mutable float mLastProgress = 0.0f;
};

}  // namespace qorv
