/*
 * Draws a viewport's accumulation bar in two layers: a fill image clipped to the progress, then an
 * overlay image on top. Each draw asks the parent viewport for its render options and renderer,
 * and stops early when the parent is no ViewportScene or isShownFor rejects the options. The
 * completion state changes only while drawing, so the switch from the done to the flash image
 * shows on the first draw after the interval ends.
 */
#include "viewport/VPRenderProgress.h"

#include "core/Timer.h"
#include "gui/GUIDraw.h"
#include "render/RenderState.h"
#include "render/SceneRenderer.h"
#include "viewport/ViewportScene.h"

namespace qorv {

uint64_t (*VPRenderProgress::Clock)() = &Timer::ticks;

VPRenderProgress::VPRenderProgress()
    : mFrame(GUIDraw::createTexture("viewportprogressframe.tga", 0, 1)),
      mDone(GUIDraw::createTexture("viewportprogressdone.tga", 0, 1)),
      mFlash(GUIDraw::createTexture("viewportprogressflash.tga", 0, 1)),
      mBar(GUIDraw::createTexture("viewportprogressbar.tga", 0, 1))
{
    setPickable(false);
}

VPRenderProgress::~VPRenderProgress() = default;

void VPRenderProgress::getDesiredSize(float& width, float& height, bool& stretchX, bool& stretchY) const
{
    Control::getDesiredSize(width, height, stretchX, stretchY);
    // Without a frame image the size from Control stands.
    if (mFrame) {
        width = mFrame->pointWidth();
        height = mFrame->pointHeight();
    }
}

bool VPRenderProgress::isShownFor(const SceneRenderOptions& o)
{
    if (o.renderer == 1)
        return true;
    if (o.renderer != 2)
        return false;
    const int32_t mode = o.componentViewMode;
    if (!(mode == 0 || (mode >= 21 && mode <= 30)))
        return false;
    const int32_t samples = o.raytraceAccumFrameCount;
    const int32_t denoise = o.denoise.rayTraceDenoiseMode;
    // With one sample, denoise mode 1 shows the bar and mode 2 does not; with zero samples mode 2
    // shows it as well.
    return samples > 1 || (samples == 1 && denoise > 0 && denoise != 2) || (samples < 1 && denoise > 0);
}

void VPRenderProgress::drawSelf() const
{
    const auto* viewport = dynamic_cast<const ViewportScene*>(getParent());
    if (!viewport)
        return;
    const SceneRenderOptions& options = viewport->getRenderOptions();
    if (!isShownFor(options))
        return;
    const SceneRenderer* renderer = viewport->getSceneRenderer();
    const float progress = renderer ? renderer->getAccumulationProgress(options) : 0.0f;

    const GUITexture* overlay = mFrame.get();
    mLastOverlay = Overlay::Frame;
    if (options.denoise.rayTraceDenoiseMode > 0 && progress == 1.0f) {
        const uint64_t now = Clock();
        // Only the first complete draw stores the time and later draws measure from it, so the
        // done image cannot start over until a draw finds progress below 1 or denoising off.
        if (!mComplete) {
            mComplete = true;
            mCompletionTicks = now;
        }
        const double seconds = double(now - mCompletionTicks) / double(Timer::sTicksPerSecond);
        const bool done = seconds < double(kDoneTime);
        overlay = done ? mDone.get() : mFlash.get();
        mLastOverlay = done ? Overlay::Done : Overlay::Flash;
    } else {
        mComplete = false;
        mCompletionTicks = 0;
    }
    mLastProgress = progress;

    const GUIRect world = getWorldBounds();
    GUIDraw::setBlend(GUIDraw::BlendStraight);
    // The scissor cuts the bar image instead of scaling it: at progress 0.25 and width 200 the
    // left 50 show.
    GUIDraw::pushScissor(GUIRect::fromXYWH(world.getX0(), world.getY0(), progress * world.getWidth(), world.getHeight()),
                         true);
    GUIDraw::begin(mBar.get());
    GUIDraw::rect(getBounds());
    GUIDraw::end();
    GUIDraw::popScissor();
    GUIDraw::begin(overlay);
    GUIDraw::rect(getBounds());
    GUIDraw::end();
    GUIDraw::setBlend(GUIDraw::BlendPremultiplied);
}

}  // namespace qorv
