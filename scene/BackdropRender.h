#pragma once

// The scene's backdrop images drawn as screen-aligned quads over the current output,
// in one of four placements: stretched over the view, filling it (cropped), fitting in
// it (letter- or pillar-boxed) or centred at one image pixel per view pixel. The frame
// scale of the render options shrinks or widens the frame about the view's centre, and
// the view's crop window moves and scales the result like the scene.
//
// Main thread only. It reads the scene's backdrop list.

#include "core/SmartReference.h"
#include "rux/src/States.h"

#include <cstdint>

namespace qorv {

class Scene;
class ShaderResource;
struct SceneRenderOptions;
struct View;

class BackdropRender : public SmartReferenceObject {
public:
    BackdropRender();
    ~BackdropRender() override;

    // Draws every backdrop that has an image, in list order; nothing when the options
    // do not use the scene's background or the scene lists no backdrops.
    void render(const SceneRenderOptions& options, const Scene* scene);

    // (left, right, bottom, top) in 0..1 screen space for an image of w x h pixels in a
    // frame of vw x vh; modes outside 0..3 stretch. Sizes that are not positive and
    // finite stretch too (there is no aspect to keep).
    static void placement(uint32_t mode, float w, float h, float vw, float vh, float out[4]);
    // The quad (x0, x1, y0, y1) in normalised device coordinates for a placement.
    static void deviceRect(const float placement[4], const float frameScale[2], const View& view, float out[4]);

    // How many backdrops the last render drew.
    uint32_t getLastDrawCount() const { return mLastDraws; }

private:
    SmartReference<ShaderResource> mShader;
    rux::DepthStencilState mNoDepth;
    rux::BlendState mOver;
    uint32_t mLastDraws = 0;
};

}  // namespace qorv
