#pragma once

// A control that owns a render texture of its own pixel size: whenever the box is
// resized, or the owner asks (dirty, needsRefresh), the owner's render function draws
// into it; the box then shows the texture fitted into its bounds with its aspect kept.
// Texture sizes are clamped to 1..4096 pixels each way: a box 0 high still gets a texture
// one pixel high, and one wider than 4096 pixels shows its 4096-wide texture scaled. Owners
// also attach drop, context-menu and per-tick handlers.
//
// Main thread only. Without a device the box keeps no texture and draws nothing.

#include "gui/Control.h"
#include "image/texture/TextureResource.h"

#include <memory>

namespace rux {
class BlendState;
class DepthStencilState;
class Output;
class RasterState;
}  // namespace rux

namespace qorv {

class AutoImageBox : public Control {
public:
    static constexpr uint32_t kMaxTextureSize = 4096;

    AutoImageBox();
    ~AutoImageBox() override;

    Function<bool()> needsRefresh;
    // Draws the content; it binds its own output (normally getOutput()).
    Function<void()> render;
    Function<bool(const SmartReference<DragPayload>&)> onDragDropped;
    Function<bool(const SmartReference<DragPayload>&)> onDragHover;
    Function<ContextMenu*(float, float, const Input&)> onContextMenu;
    ControlCallback onAnimate;
    // Width over height wanted by the owner; 0 or less for none.
    float aspect = -1.0f;
    bool flipV = false;
    // The owner sets it to force a redraw.
    bool dirty = true;

    // The texture's pixel size for a box of (width, height) points at a pixel ratio.
    static void targetSize(float width, float height, float pixelRatio, uint32_t& outWidth, uint32_t& outHeight);

    // Makes the texture fit the box and runs render when needed.
    void checkRefresh();
    const SmartReference<TextureResource>& getTexture() const { return mTexture; }
    rux::Output* getOutput() const { return mOutput.get(); }
    float getHeightForWidth(float width) const;

    void getDesiredSize(float& width, float& height, bool& stretchX, bool& stretchY) const override;
    void animateSelf() override;
    void drawSelf() const override;
    bool dragHover(float x, float y, const SmartReference<DragPayload>& payload) override;
    bool dragDropped(float x, float y, const SmartReference<DragPayload>& payload) override;
    ContextMenu* createContextMenu(float x, float y, const Input& input) override;

private:
    bool makeStates();

    SmartReference<TextureResource> mTexture;
    std::unique_ptr<rux::Output> mOutput;
    std::unique_ptr<rux::BlendState> mBlend;
    std::unique_ptr<rux::RasterState> mRaster;
    std::unique_ptr<rux::DepthStencilState> mDepth;
    mutable bool mFirstDraw = true;
};

}  // namespace qorv
