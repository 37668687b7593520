#pragma once
// The settings panel of a brush stencil: its tone (fade, brightness, contrast, blur,
// invert), wrapping, the overlay preferences and a "Transform" drawer with tiling,
// offset and rotation. The widget edits a copy of the stencil; its owner says where the
// real settings live, copies the widget's `settings` back after each edit (the change
// callback) and calls refresh when they changed elsewhere. The stencil texture arrives
// by a dropped image or library texture.
//
// The class also keeps the stencil's two process-wide services: the preprocessed stencil
// (the image blurred on the device into one 16-bit channel inside a border of
// BrushStencilSettings::getPaddingPixels texels, rebuilt only when the texture, blur or
// wrap change; the image itself when there is nothing to blur), which painting passes
// sample through stencil.h, and the translucent overlay the painting tools draw over the
// viewport under the pointer, fading in over 0.1 + 0.05 o seconds (o the overlay's
// opacity preference) whenever it appears in a viewport.
//
// Main thread.

#include "core/Function.h"
#include "gui/AutoWindow.h"
#include "paint/BrushStencilSettings.h"

namespace rux {
class Texture;
}

namespace qorv {

class Button;
class CheckBox;
class Drawer;

class StencilWidget : public AutoWindow {
public:
    static constexpr float kMinWidth = 273.0f;

    StencilWidget();

    // Copies the source's settings into the widget (nothing without a source or when it
    // gives null).
    void refresh();
    // A tiling value was typed: with the tiling linked the other follows at the kept
    // ratio, else the ratio is taken anew. Then notifies.
    void adjustScaling(bool fromU);
    // An image file or library texture becomes the stencil, with its placement and tone
    // reset (fade kept); anything else is refused.
    bool dragDropped(float x, float y, const SmartReference<DragPayload>& payload) override;
    bool setStencilTexture(const std::string& path);
    void getDesiredSize(float& width, float& height, bool& stretchX, bool& stretchY) const override;
    // Each GUI frame: the stencil the source gives (the edited brush's) is preprocessed.
    void animateSelf() override;

    // Keeps the preprocessed stencil up to date with `s` (see above); a disabled or
    // textureless stencil empties it.
    static void preprocessStencil(BrushStencilSettings s);
    static SmartReference<TextureResource> getPreprocessedStencil();
    static void clearPreprocessedStencil();
    // The preprocessed stencil when it was made from paint tool `tool`'s brush stencil
    // (the edited palette's), else null: what the layer utilities' getStencilTexture asks
    // (installed by installStencilTextureService).
    static rux::Texture* preprocessedStencilOfTool(int32_t tool);
    static void installStencilTextureService();
    // The key the preprocessed stencil was built from; 0 when it is the image itself or
    // nothing. The FNV-1 step over the texture's hash, the blur's four bytes (lowest
    // first) and the wrap flag.
    static uint64_t preprocessedStencilKey();
    static uint64_t stencilKey(const BrushStencilSettings& s);
    // Draws the stencil over the bound view, `viewport` naming the viewport (only its
    // identity is used, for the fade); nothing for a disabled or textureless stencil, or
    // while a stroke runs with "Hide When Painting" on (the engine's stroke, or the
    // caller's `strokeActive`). Shows the blur: the preprocessed stencil is kept up to date
    // with `s` first. The shader and states are as they were afterwards. False when
    // nothing was drawn.
    static bool drawStencilOverlay(const void* viewport, BrushStencilSettings s);
    static bool drawStencilOverlay(const void* viewport, BrushStencilSettings s, bool strokeActive);
    // The overlay's strength t seconds after it appeared, for opacity o:
    // clamp(t / (0.1 + 0.05 o), 0, 1) o.
    static float overlayAlpha(double t, float opacity);
    // Binds `s` for a pass that samples it through stencil.h ("uStencilTexture" and the
    // stencil parameters) for a view of this aspect: the preprocessed stencil when it was
    // made from `s` (with the padding scale of that copy), else the image; a disabled or textureless stencil lets everything
    // pass. `fallback` is bound as the texture then (a pass must bind one).
    static void bindStencil(const BrushStencilSettings& s, float viewAspect, const rux::Texture* fallback);
    // Seconds of the monotonic clock the fade reads; tests replace it.
    static double (*OverlayClock)();

    Function<BrushStencilSettings*()> settingsSource;
    Function<void()> changeCallback;
    // Whether the owner's tool is the one that paints with this stencil; kept for owners.
    Function<bool()> activityTest;
    BrushStencilSettings settings;
    bool linkTiling = true;

private:
    void notify();
    void showToggles();

    float mAspect = 1.0f;
    CheckBox* mEnabled = nullptr;
    Button* mInvert = nullptr;
    Button* mLink = nullptr;
    Drawer* mTransform = nullptr;
};

}  // namespace qorv
