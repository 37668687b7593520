/*
 * Keeps a render texture matched to the control's size in pixels, lets a callback draw into it and
 * shows the result as an image. drawSelf is the entry point: on the first draw, or while dirty is
 * set, it runs checkRefresh before drawing the texture. Only checkRefresh compares sizes and asks
 * needsRefresh, so a clean control keeps showing the texture it has. The remaining overrides
 * mostly pass control events on to optional callbacks.
 */
#include "gui/AutoImageBox.h"

#include "core/Log.h"
#include "gui/GUIDraw.h"
#include "image/Image.h"
#include "rux/src/Output.h"
#include "rux/src/Render.h"
#include "rux/src/States.h"

#include <algorithm>
#include <cmath>

namespace qorv {

AutoImageBox::AutoImageBox() = default;

AutoImageBox::~AutoImageBox()
{
    // The output was created on top of the texture, so it is released first.
    mOutput.reset();
    mTexture = nullptr;
}

void AutoImageBox::targetSize(float width, float height, float pixelRatio, uint32_t& outWidth, uint32_t& outHeight)
{
    auto pixels = [pixelRatio](float points) {
        const float p = points * pixelRatio;
        // Written as a negation so that NaN also ends up at 1. A texture side is never 0, even for
        // an empty control.
        if (!(p >= 1.0f))
            return 1u;
        // Clamping before the cast keeps infinity and huge values out of the integer conversion.
        // Fractions are cut off: 100.5 points at ratio 1.5 is 150.75, giving 150.
        return p >= float(kMaxTextureSize) ? kMaxTextureSize : uint32_t(p);
    };
    outWidth = pixels(width);
    outHeight = pixels(height);
}

float AutoImageBox::getHeightForWidth(float width) const
{
    // aspect is width over height, so 300 wide at aspect 2 gives 150. Without a positive aspect
    // the current height is kept.
    return aspect > 0.0f ? width / aspect : getBounds().getHeight();
}

void AutoImageBox::getDesiredSize(float& width, float& height, bool& stretchX, bool& stretchY) const
{
    // Of the base class's answers only stretchY survives; the other three are replaced below.
    Control::getDesiredSize(width, height, stretchX, stretchY);
    width = getBounds().getWidth();
    height = getHeightForWidth(width);
    stretchX = true;
}

void AutoImageBox::animateSelf()
{
    Control::animateSelf();
    onAnimate(this);
}

bool AutoImageBox::dragHover(float, float, const SmartReference<DragPayload>& payload)
{
    return onDragHover ? onDragHover(payload) : false;
}

bool AutoImageBox::dragDropped(float, float, const SmartReference<DragPayload>& payload)
{
    return onDragDropped ? onDragDropped(payload) : false;
}

ContextMenu* AutoImageBox::createContextMenu(float x, float y, const Input& input)
{
    return onContextMenu ? onContextMenu(x, y, input) : nullptr;
}

bool AutoImageBox::makeStates()
{
    // mBlend stands for all three states, since they are stored together only after every create
    // has succeeded.
    if (mBlend)
        return true;
    rux::BlendStateDesc blend;  // blending off, all four channels written
    rux::RasterStateDesc raster;
    raster.cullMode = 0;
    // With scissoring on, the callback's drawing is clipped to the scissor rectangle, which is why
    // checkRefresh widens it before calling render.
    raster.scissorEnable = 1;
    rux::DepthStencilStateDesc depth;
    std::unique_ptr<rux::BlendState> b(new rux::BlendState());
    std::unique_ptr<rux::RasterState> r(new rux::RasterState());
    std::unique_ptr<rux::DepthStencilState> d(new rux::DepthStencilState());
    // On failure the locals free what was created and the members stay null, so the next call
    // tries again.
    if (!b->create(blend) || !r->create(raster) || !d->create(depth))
        return false;
    mBlend = std::move(b);
    mRaster = std::move(r);
    mDepth = std::move(d);
    return true;
}

void AutoImageBox::checkRefresh()
{
    // Cleared before the early returns, so after a failed first attempt only dirty brings drawSelf
    // back here.
    mFirstDraw = false;
    if (!rux::Render::getInitialized() || !makeStates())
        return;
    uint32_t w = 0, h = 0;
    targetSize(getBounds().getWidth(), getBounds().getHeight(), GUIDraw::getPixelRatio(), w, h);
    bool redraw = false;
    if (!mTexture || mTexture->getDesc().width != w || mTexture->getDesc().height != h) {
        rux::TextureDesc desc;
        if (mTexture) {
            // A resize carries over the old description, so format and mip count stay as they were
            // and just the size changes.
            desc = mTexture->getDesc();
        } else {
            desc.format = rux::PIXEL_FORMAT_BGRA8;
            desc.mipLevels = 1;
        }
        desc.width = uint16_t(w);
        desc.height = uint16_t(h);
        desc.renderTarget = true;
        desc.global = false;
        // Released before mTexture is replaced, because it refers to the old texture.
        mOutput.reset();
        mTexture = TextureResource::create(desc, nullptr, TextureFlags::MipOneLevel, 0);
        if (!mTexture) {
            Log::error("AutoImageBox - cannot create a %ux%u render texture", w, h);
            return;
        }
        mTexture->setTile(1001);
        std::unique_ptr<rux::Output> output(new rux::Output());
        if (!output->create(&mTexture->getTexture(), nullptr)) {
            Log::error("AutoImageBox - cannot render into a %ux%u texture", w, h);
            // Dropping the texture makes drawSelf skip the image, and the next refresh starts from
            // scratch.
            mTexture = nullptr;
            return;
        }
        mOutput = std::move(output);
        // The clear may happen in the middle of GUI drawing, so output, view and scissor are saved
        // and put back around it.
        rux::Output* previous = rux::Render::getOutput();
        const rux::Rect previousView = rux::Render::getViewRect(), previousScissor = rux::Render::getScissorRect();
        const rux::Rect full{0, 0, w, h};
        rux::Render::setOutput(mOutput.get());
        rux::Render::setViewRect(full);
        rux::Render::setScissorRect(full);
        rux::Render::clear(rux::CLEAR_COLOR0, 0.0f, 0.0f, 0.0f, 0.0f);
        rux::Render::setOutput(previous);
        rux::Render::setViewRect(previousView);
        rux::Render::setScissorRect(previousScissor);
        // The new texture holds nothing but transparent black, so it needs rendering even if dirty
        // is false.
        redraw = true;
    }
    if (needsRefresh && needsRefresh())
        redraw = true;
    // Without a render callback dirty is never cleared here, and a dirty control comes back on
    // each draw.
    if ((redraw || dirty) && render) {
        // The GUI scene is closed while the callback changes render state, and opened again once
        // output and scissor are restored.
        GUIDraw::endScene();
        rux::Output* previous = rux::Render::getOutput();
        const rux::Rect previousScissor = rux::Render::getScissorRect();
        // Opens the scissor to the whole view; otherwise the clip left by GUI drawing would cut
        // the callback's output.
        rux::Render::setScissorRect(rux::Render::getViewRect());
        rux::Render::pushRasterState(mRaster.get());
        rux::Render::pushBlendState(mBlend.get());
        rux::Render::pushDepthStencilState(mDepth.get());
        render();
        // States are popped in the reverse order of the pushes above.
        rux::Render::popDepthStencilState();
        rux::Render::popBlendState();
        rux::Render::popRasterState();
        rux::Render::setOutput(previous);
        rux::Render::setScissorRect(previousScissor);
        GUIDraw::beginScene(false);
        // Reached only after render has run, so the early returns above leave a pending request in
        // place.
        dirty = false;
    }
}

void AutoImageBox::drawSelf() const
{
    // Drawing is const but a refresh replaces the texture and clears flags, hence the cast.
    if (dirty || mFirstDraw)
        const_cast<AutoImageBox*>(this)->checkRefresh();
    if (!mTexture || mTexture->getDesc().height == 0 || !(getBounds().getHeight() > 0.0f))
        return;
    SmartReference<GUITexture> image = GUIDraw::wrapTexture(mTexture);
    if (!image)
        return;
    GUIDraw::setBlend(GUIDraw::BlendStraight);
    // Starts at the texture's pixel size purely to carry its proportions into the fit. A 200x100
    // texture enters as 2:1 whatever the pixel ratio.
    GUIRect r = GUIRect::fromXYWH(0.0f, 0.0f, float(mTexture->getDesc().width), float(mTexture->getDesc().height));
    r.aspectFitInside(getBounds());
    // Swapping the two v coordinates turns the image upside down without touching the texture.
    if (flipV)
        r.setTexCoord(0.0f, 1.0f, 1.0f, 0.0f);
    else
        r.setTexCoord(0.0f, 0.0f, 1.0f, 1.0f);
    GUIDraw::begin(image.get(), GUIDraw::FillStandard);
    GUIDraw::rect(r);
    GUIDraw::end();
    // Leaves premultiplied blending set for whatever draws next, regardless of the mode on entry.
    GUIDraw::setBlend(GUIDraw::BlendPremultiplied);
}

}  // namespace qorv
