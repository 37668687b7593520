/*
 * Draws one textured quad over the picture, sized and placed from the scene's render settings. The
 * draw checks the settings first, so a disabled watermark creates no device objects, then prepares
 * those objects once and turns the view rectangle and image size into a centre and two half axes
 * for the shader. The sizing is plain arithmetic without device state. Blend state, depth state
 * and vertex layout are put back after the draw.
 */
#include "viewport/VPGuideWatermark.h"

#include "gui/GUIDraw.h"
#include "image/texture/TextureResource.h"
#include "render/PassStates.h"
#include "render/VPDrawParams.h"
#include "rux/src/Render.h"
#include "rux/src/Rect.h"
#include "rux/src/ShaderParam.h"
#include "scene/RenderSceneObject.h"
#include "scene/Scene.h"
#include "viewport/VPGuideStates.h"

#include <cmath>

namespace qorv {

using namespace rux::literals;

VPGuideWatermark::Placement VPGuideWatermark::place(float width, float height, float sx, float sy, float imageWidth,
                                                    float imageHeight, float size, float px, float py)
{
    Placement p;
    const float base = width < height ? width * sx : height * sy;
    // Sizes are rounded down to whole pixels. In a 1920 x 1080 view at scale 1, a 400 x 100 image
    // with size 0.25 gets height 1080 * 0.25 = 270 and width 4 * 270 = 1080.
    if (imageWidth >= 2.0f && imageHeight >= 2.0f) {
        const float whole = std::floor(base);
        p.height = std::floor(whole * size);
        p.width = std::floor(imageWidth / imageHeight * whole * size);
    } else {
        p.width = imageWidth;
        p.height = imageHeight;
    }
    // From -(C - T) at position 0 to C - T at 1: the quad's edge meets the picture's.
    const float cx = width * sx, cy = height * sy;
    // With that 1080 pixel wide stamp at px 1, the offset is (1920 - 1080) / 1920 = 0.4375. The
    // quad reaches 1080 / 1920 = 0.5625 to either side, so its right edge lands on 1. The lower
    // limit of 1 avoids a division by zero for an empty view.
    p.offsetX = std::floor((cx - p.width) * px + (1.0f - px) * (p.width - cx)) / std::max(width, 1.0f);
    p.offsetY = std::floor((cy - p.height) * py + (1.0f - py) * (p.height - cy)) / std::max(height, 1.0f);
    return p;
}

VPGuideWatermark::VPGuideWatermark() = default;
VPGuideWatermark::~VPGuideWatermark() = default;

bool VPGuideWatermark::prepare()
{
    if (mPrepared)
        return mReady;
    // Set before any work, so a failed attempt is not repeated at every draw: later calls return
    // mReady, which is still false.
    mPrepared = true;
    rux::TextureDesc desc;
    desc.format = rux::PIXEL_FORMAT_BGRA8;
    desc.sRGB = true;
    desc.mipLevels = 1;
    desc.global = false;
    desc.sampler.minifyFilter = desc.sampler.magnifyFilter = 1;
    desc.sampler.wrap[0] = desc.sampler.wrap[1] = desc.sampler.wrap[2] = 0;
    mImage = loadGuideImage("data/gui/viewport/watermark.qimg", desc, TextureFlags::SRGB);
    mShader = ShaderResource::create("data/shader/ui/watermark.vert", "data/shader/ui/watermark.frag",
                                     ShaderResourceDesc());
    // A missing quad or shader fails the preparation; a missing image does not, and the draw
    // allows for it.
    if (!createGuideQuad(mQuad, mLayout, false) || !mShader)
        return false;
    // Straight alpha over the picture; the alpha channel keeps the picture's coverage.
    createOverBlend(mBlend, rux::BLEND_SRC_ALPHA);
    createGuideDepthState(mDepth, false, false);
    mReady = true;
    return true;
}

void VPGuideWatermark::drawOverlay(const VPDrawParams& params)
{
    const RenderSceneObject* render = params.scene ? params.scene->render : nullptr;
    if (!render)
        return;
    const RenderSceneObject& s = *render;
    if (!s.watermarkEnabled || (!params.finalRender && s.watermarkHideInViewport))
        return;
    if (!prepare())
        return;
    const rux::Rect view = rux::Render::getViewRect();
    if (view.width == 0 || view.height == 0)
        return;
    // Without an image, the 1 x 1 size takes the small-image path of place() and the stamp covers
    // one pixel.
    float iw = 1.0f, ih = 1.0f;
    if (mImage) {
        const rux::TextureDesc& d = mImage->getDesc();
        const float half = (mImage->getFlags() & GUITexture::kDoubleResolution) ? 0.5f : 1.0f;
        iw = float(d.width) * half;
        ih = float(d.height) * half;
    }
    // A final render may draw at a scale of its view; a viewport draws at 1.
    const float scale = params.finalRender ? params.scale : 1.0f;
    // The stored vertical position counts from the top and place() counts from the bottom, so it
    // is flipped: a stored 0 becomes 1, the top edge.
    const Placement p = place(float(view.width), float(view.height), scale, scale, iw, ih, s.watermarkSize,
                              s.watermarkPosition[0], 1.0f - s.watermarkPosition[1]);

    rux::Render::pushBlendState(&mBlend);
    rux::Render::pushDepthStencilState(&mDepth);
    mShader->finalize();
    rux::Render::setShader(&mShader->getShader());
    rux::VertexLayout* previous = rux::Render::getVertexLayout();
    rux::Render::setVertexLayout(&mLayout);
    const float position[4] = {p.offsetX, p.offsetY, 0.0f, 1.0f};
    // The quad runs from -1 to 1, so a half axis of p.width / view.width covers p.width pixels.
    // The empty-view check above keeps these divisors from being zero.
    const float basisX[2] = {p.width / float(view.width), 0.0f};
    const float basisY[2] = {0.0f, p.height / float(view.height)};
    rux::Render::setParam4f("uPosition"_sp, position);
    rux::Render::setParam1i("uDark"_sp, s.watermarkDark ? 1 : 0);
    rux::Render::setParam1i("uTwoTone"_sp, s.watermarkColored ? 1 : 0);
    rux::Render::setParam2f("uBasisX"_sp, basisX);
    rux::Render::setParam2f("uBasisY"_sp, basisY);
    rux::Render::setParamTex("tImage"_sp, mImage ? &mImage->getTexture() : nullptr);
    rux::Render::setPrimitiveType(rux::PRIMITIVE_TRIANGLES);
    rux::Render::draw(6, 0);
    rux::Render::setVertexLayout(previous);
    rux::Render::popDepthStencilState();
    rux::Render::popBlendState();
}

}  // namespace qorv
