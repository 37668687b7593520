/*
 * Turns a rectangular or elliptical drag, made in a 3D viewport or on the UV canvas, into a
 * selection on the painting tiles of the selected project. Press and drag events only record
 * positions; the release packs a MarqueeView and hands it to commit, which draws the area into
 * incomingSelection tile by tile and passes each result to the base class for post-processing and
 * blending. Viewport drags are kept in pixels and need the camera that ViewHook reports, while
 * canvas drags are kept in UVs and need no camera.
 */
#include "paint/VPToolPaintSelect.h"

#include "image/texture/TextureResource.h"
#include "rux/src/Context.h"
#include "rux/src/Output.h"
#include "rux/src/Render.h"
#include "rux/src/ShaderParam.h"
#include "rux/src/ShaderResource.h"
#include "texproject/LayerProject.h"
#include "texproject/PaintingTile.h"

#include <algorithm>

namespace qorv {

VPToolPaintSelectMarquee::ViewFunction VPToolPaintSelectMarquee::ViewHook = nullptr;

VPToolPaintSelectMarquee::VPToolPaintSelectMarquee() : VPToolPaintSelectMarquee(kType, "Marquee Select") {}

VPToolPaintSelectMarquee::VPToolPaintSelectMarquee(uint32_t typeCode, const char* name)
    : VPToolPaintSelect3D(typeCode, name)
{
    setPostProcess("data/shader/paint/selection/marqueepostprocess.frag", "Marquee Select Postprocess");
}

VPToolPaintSelectMarquee::~VPToolPaintSelectMarquee() = default;

bool VPToolPaintSelectMarquee::mouseDown(const VPInputParams& params)
{
    EventInfo e;
    if (!DescribeHook || !DescribeHook(params, e) || e.button != 1)
        return false;
    pressAt(e.x, e.y);
    return true;
}

void VPToolPaintSelectMarquee::mouseDrag(const VPInputParams& params)
{
    EventInfo e;
    if (dragging && DescribeHook && DescribeHook(params, e))
        dragTo(e.x, e.y);
}

void VPToolPaintSelectMarquee::mouseUp(const VPInputParams& params)
{
    if (!dragging)
        return;
    MarqueeView view;
    if (!ViewHook || !ViewHook(params, view)) {
        // Without the viewport's camera the drag cannot be placed on the surface.
        dragging = false;
        return;
    }
    commit(view);
}

// Pixel positions go through pressAt as in a viewport, but the area itself comes from the UVs
// recorded here. Both ends start at the same UV, so a click without a drag compares equal in
// commit.
bool VPToolPaintSelectMarquee::canvasMouseDown(const CanvasInputParams& params)
{
    EventInfo e;
    vec2 uv(0.0f, 0.0f);
    if (!CanvasDescribeHook || !CanvasDescribeHook(params, e, uv) || e.button != 1)
        return false;
    pressAt(e.x, e.y);
    mCanvasStartUV = mCanvasEndUV = vec4(uv.x, uv.y, 0.0f, 0.0f);
    return true;
}

void VPToolPaintSelectMarquee::canvasMouseDrag(const CanvasInputParams& params)
{
    EventInfo e;
    vec2 uv(0.0f, 0.0f);
    if (!dragging || !CanvasDescribeHook || !CanvasDescribeHook(params, e, uv))
        return;
    dragTo(e.x, e.y);
    mCanvasEndUV = vec4(uv.x, uv.y, 0.0f, 0.0f);
}

void VPToolPaintSelectMarquee::canvasMouseUp(const CanvasInputParams& params)
{
    if (!dragging)
        return;
    EventInfo e;
    vec2 uv(0.0f, 0.0f);
    // The release's own place ends the drag when the canvas tells it.
    if (CanvasDescribeHook && CanvasDescribeHook(params, e, uv))
        mCanvasEndUV = vec4(uv.x, uv.y, 0.0f, 0.0f);
    MarqueeView view;
    view.canvas = true;
    view.startUV = mCanvasStartUV;
    view.endUV = mCanvasEndUV;
    commit(view);
}

void VPToolPaintSelectMarquee::pressAt(float x, float y)
{
    dragging = true;
    dragStart = dragEnd = vec4(x, y, 0, 0);
}

void VPToolPaintSelectMarquee::dragTo(float x, float y)
{
    if (dragging)
        dragEnd = vec4(x, y, 0, 0);
}

// Ends a drag of either kind. The dragging flag and the depth texture are reset on both the click
// path and the draw path, so the next press starts fresh.
void VPToolPaintSelectMarquee::commit(const MarqueeView& view)
{
    if (!dragging)
        return;
    // The comparison is exact and uses the units that define the area: a press and release at
    // pixel (120, 80) is a click and clears the selection, while a release at (121, 80) already
    // draws.
    const bool moved = view.canvas ? (view.startUV.x != view.endUV.x || view.startUV.y != view.endUV.y)
                                   : (dragStart.x != dragEnd.x || dragStart.y != dragEnd.y);
    if (!moved) {
        clearSelection();
    } else if (LayerProject* project = LayerProject::selected) {
        const vec4 reference = view.canvas ? vec4(0, 0, 0, 0) : view.cameraZ;
        // One depth pass serves the whole loop, because the view is the same for each tile; it has
        // to come before drawToBuffer, which binds the result for viewport drags.
        renderShadowDepth(*project, view);
        for (const PaintingTile& tile : project->getPaintingTiles()) {
            drawToBuffer(tile, view);
            if (incomingSelection)
                processAndBlendIncomingSelection(tile, reference);
        }
    }
    dragging = false;
    mShadowDepth = SmartReference<TextureResource>();
}

void VPToolPaintSelectMarquee::drawToBuffer(const PaintingTile& tile, const MarqueeView& view)
{
    LayerProject* project = LayerProject::selected;
    if (!project || !shadersReady())
        return;
    // A reference to the member, so the shader loaded on first use is kept for later tiles and
    // drags.
    SmartReference<ShaderResource>& shader = view.canvas ? mMarqueeShader2D : mMarqueeShader3D;
    if (!shader)
        shader = view.canvas ? loadSelectShader("data/shader/paint/selection/marqueeselect2d.vert",
                                             "data/shader/paint/selection/marqueeselect2d.frag", "Marquee Select 2D")
                             : loadSelectShader("data/shader/paint/selection/marqueeselect.vert",
                                             "data/shader/paint/selection/marqueeselect.frag", "Marquee Select 3D");
    if (!shader || !shader->finalize())
        return;
    const SelectionSettings& s = selectionSettings();
    incomingSelection = makeSelectionTexture(getBufferDesc(tile.tile, s.antiAliased));
    if (!incomingSelection)
        return;
    const rux::TextureDesc& d = incomingSelection->getTexture().getDesc();
    // Canvas drags measure in texels of the mask; the viewport branch below replaces this with the
    // viewport's size, since its drag is in pixels.
    int32_t size[2] = {int32_t(d.width), int32_t(d.height)};
    vec4 a, b;
    if (view.canvas) {
        a = view.startUV;
        b = view.endUV;
        // Canvas UVs cover the whole layout. A tile that is not a UDIM gets them relative to its
        // own place, so 1.25 becomes 0.25 for the tile at u = 1. A UDIM tile keeps layout UVs here
        // and sends its place in uTileOffset.
        if (!tile.isUDIM) {
            const UDIMTile at = tile.getUITile();
            a = vec4(a.x - float(at.u), a.y - float(at.v), 0, 0);
            b = vec4(b.x - float(at.u), b.y - float(at.v), 0, 0);
        }
    } else {
        // Guards the divisions below. In an 800 by 600 viewport, a drag from (200, 150) to (600,
        // 450) becomes (0.25, 0.25) to (0.75, 0.75).
        if (view.width < 1.0f || view.height < 1.0f)
            return;
        size[0] = int32_t(view.width);
        size[1] = int32_t(view.height);
        a = vec4(dragStart.x / view.width, dragStart.y / view.height, 0, 0);
        b = vec4(dragEnd.x / view.width, dragEnd.y / view.height, 0, 0);
    }
    // Sorted into low and high corners, so a drag up, down, left or right describes the same area.
    const float rect[4] = {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
    const float offset[2] = {tile.isUDIM ? -float(tile.tile.u) : 0.0f, tile.isUDIM ? -float(tile.tile.v) : 0.0f};

    rux::Render::pushRasterState(&mRasterState);
    rux::Render::pushBlendState(&mBlendMax);
    rux::Output output;
    rux::Output* previous = rux::Render::getOutput();
    if (output.create(&incomingSelection->getTexture(), nullptr)) {
        rux::Render::setOutput(&output);
        // Texels that no triangle covers keep this zero and stay outside the selection.
        rux::Render::clear(rux::CLEAR_COLOR0, 0.0f, 0.0f, 0.0f, 0.0f);
        rux::Render::setShader(&shader->getShader());
        rux::Render::setParam2f(RUX_PARAM("uTileOffset"), offset);
        rux::Render::setParam2i(RUX_PARAM("uSize"), size);
        if (!view.canvas) {
            rux::Render::setParam44f(RUX_PARAM("uViewProjection"), view.viewProjection.m);
            bindShadowDepth(view);
        }
        rux::Render::setParam4f(RUX_PARAM("uRect"), rect);
        rux::Render::setParam1i(RUX_PARAM("uFeather"), clampFeather(s.feather));
        rux::Render::setParam1f(RUX_PARAM("uEllipse"), mEllipse ? 1.0f : 0.0f);
        rux::Render::setParam1i(RUX_PARAM("uAntiAliased"), s.antiAliased ? 1 : 0);
        rux::Render::setParam1f(RUX_PARAM("uFlip"), rux::Render::getContext().textureOriginTopLeft ? 1.0f : -1.0f);
        drawTileMeshes(*project, tile);
        rux::Render::setShader(nullptr);
        rux::Render::setOutput(previous);
    }
    // Popped outside the branch, so the state stacks stay balanced even when the output could not
    // be created.
    rux::Render::popBlendState();
    rux::Render::popRasterState();
}

}  // namespace qorv
