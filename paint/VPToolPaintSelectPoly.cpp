/*
 * Collects an outline through a ShapeInput, in one viewport or on the canvas, and turns the
 * finished shape into a selection on the selected project's tiles. Mouse events refresh mView
 * where needed and are then passed on to the shape; its onComplete callback runs finalizeShape
 * with that view. There the outline becomes an 8-bit mask the size of the view, is feathered on
 * the CPU, and is projected onto each tile through a 3D or a 2D shader before the base class
 * blends it. Since completion reads mView at the moment it fires, the view has to be stored before
 * an event is forwarded.
 */
#include "paint/VPToolPaintSelect.h"

#include "image/Image.h"
#include "image/texture/TextureResource.h"
#include "rux/src/Context.h"
#include "rux/src/Output.h"
#include "rux/src/PixelFormat.h"
#include "rux/src/Render.h"
#include "rux/src/ShaderParam.h"
#include "rux/src/ShaderResource.h"
#include "texproject/LayerProject.h"
#include "texproject/PaintingTile.h"

#include <algorithm>
#include <cstring>

namespace qorv {

namespace {

constexpr uint32_t kPolyLeftButton = 1;

// The outline's mask as a texture the selection pass reads texel by texel.
SmartReference<TextureResource> polyShapeTexture(const std::vector<uint8_t>& pixels, int width, int height)
{
    // The texture descriptor stores its size in 16 bits, so a larger side would wrap, and the copy
    // below needs exactly one byte per texel.
    if (width <= 0 || height <= 0 || width > 0xFFFF || height > 0xFFFF ||
        pixels.size() != size_t(width) * size_t(height))
        return SmartReference<TextureResource>();
    SmartReference<Image> image = Image::create(ImageDesc(uint32_t(width), uint32_t(height), ImageFormat::R8), "shape");
    if (!image || !image->getData())
        return SmartReference<TextureResource>();
    std::memcpy(image->getData(), pixels.data(), pixels.size());
    rux::TextureDesc desc;
    desc.width = uint16_t(width);
    desc.height = uint16_t(height);
    desc.format = rux::PIXEL_FORMAT_R8;
    desc.sampler.wrap[0] = desc.sampler.wrap[1] = desc.sampler.wrap[2] = 0;
    return TextureResource::create(desc, image, 0, 1001);
}

// One box pass of radius r along rows (step 1) or columns (step width), by running sums;
// texels past the edge count as outside.
void polyBoxPass(std::vector<uint8_t>& pixels, int width, int height, int r, bool columns)
{
    // A row pass walks height lines of width texels; a column pass swaps the two and steps a whole
    // row at a time.
    const int lines = columns ? width : height, length = columns ? height : width;
    const size_t step = columns ? size_t(width) : 1u;
    // Results are written back in place, so the running sum has to read from this untouched copy
    // of the line.
    std::vector<uint8_t> line(static_cast<size_t>(length));
    for (int l = 0; l < lines; ++l) {
        const size_t first = columns ? size_t(l) : size_t(l) * size_t(width);
        for (int i = 0; i < length; ++i)
            line[size_t(i)] = pixels[first + size_t(i) * step];
        // The window around texel 0 reaches from -r to r, but only 0 to r exist. The bound also
        // keeps a line shorter than the radius in range.
        int sum = 0;
        for (int i = 0; i <= std::min(r, length - 1); ++i)
            sum += line[size_t(i)];
        for (int i = 0; i < length; ++i) {
            pixels[first + size_t(i) * step] = uint8_t((sum + r) / (2 * r + 1));
            // Slides the window on for the next texel: the one entering on the right is added, the
            // one leaving on the left is dropped.
            if (i + r + 1 < length)
                sum += line[size_t(i + r + 1)];
            if (i - r >= 0)
                sum -= line[size_t(i - r)];
        }
    }
}

// The feather of the outline, in viewport pixels: two box passes each way, a soft edge
// about `radius` wide on either side.
void polyFeatherMask(std::vector<uint8_t>& pixels, int width, int height, int radius)
{
    // A radius of zero leaves the outline's mask as it was drawn.
    if (radius <= 0 || width <= 0 || height <= 0 || pixels.size() != size_t(width) * size_t(height))
        return;
    // Two passes of radius r spread an edge by 2r, hence the half: a radius of 8 gives r = 4 and a
    // reach of 8 texels. The minimum of 1 keeps a radius of 1 from turning into no blur at all.
    const int r = std::max(1, radius / 2);
    for (int pass = 0; pass < 2; ++pass) {
        polyBoxPass(pixels, width, height, r, false);
        polyBoxPass(pixels, width, height, r, true);
    }
}

}  // namespace

VPToolPaintSelectPoly::ShapeFunction VPToolPaintSelectPoly::ShapeHook = nullptr;

VPToolPaintSelectPoly::VPToolPaintSelectPoly(uint32_t typeCode, const char* name)
    : VPToolPaintSelect3D(typeCode, name)
{
    setPostProcess("data/shader/paint/selection/marqueepostprocess.frag", "Poly Select Postprocess");
}

VPToolPaintSelectPoly::~VPToolPaintSelectPoly() = default;

// Creates the shape on first use and reports whether there is one. ShapeHook receives mLasso to
// choose what it builds. The callback captures a bare this, so it is valid only while the tool
// lives.
bool VPToolPaintSelectPoly::ensureShape()
{
    if (!mShape && ShapeHook) {
        mShape = ShapeHook(mLasso);
        if (mShape)
            mShape->onComplete = [this]() {
                // Without a view the outline cannot be placed on the surface, so it is discarded
                // and the selection stays unchanged.
                if (mViewKnown)
                    finalizeShape(*mShape, mView);
                else
                    mShape->clear();
            };
    }
    return mShape != nullptr;
}

// The hook writes straight into mView, and mViewKnown tells whether it succeeded; readers must
// check the flag before they rely on the contents.
void VPToolPaintSelectPoly::noteView(const VPInputParams& params)
{
    mViewKnown = VPToolPaintSelectMarquee::ViewHook && VPToolPaintSelectMarquee::ViewHook(params, mView);
}

bool VPToolPaintSelectPoly::mouseDown(const VPInputParams& params)
{
    EventInfo e;
    if (!DescribeHook || !DescribeHook(params, e) || e.button != kPolyLeftButton)
        return false;
    MarqueeView view;
    // A missing view does not refuse the press. The outline starts anyway, and a later drag or
    // release can still supply the view through noteView.
    const bool known = VPToolPaintSelectMarquee::ViewHook && VPToolPaintSelectMarquee::ViewHook(params, view);
    return press(e.viewport, e.x, e.y, known ? &view : nullptr);
}

// Shared by viewport and canvas presses. A null view marks the view as unknown but leaves the old
// contents of mView in place.
bool VPToolPaintSelectPoly::press(const void* viewport, float x, float y, const MarqueeView* view)
{
    if (!ensureShape())
        return false;
    // A shape is drawn in one viewport: a press in another starts over there.
    if (viewport != shapeViewport) {
        shapeViewport = viewport;
        mShape->clear();
    }
    mViewKnown = view != nullptr;
    if (view)
        mView = *view;
    // Comes last, so that a shape which completes on this press finds the viewport and view
    // already set.
    mShape->mouseDown(x, y);
    return true;
}

void VPToolPaintSelectPoly::mouseDrag(const VPInputParams& params)
{
    EventInfo e;
    // Positions from another viewport would not share the outline's coordinates, so those events
    // are ignored.
    if (mShape && DescribeHook && DescribeHook(params, e) && e.viewport == shapeViewport) {
        noteView(params);
        mShape->mouseDrag(e.x, e.y);
    }
}

void VPToolPaintSelectPoly::mouseUp(const VPInputParams& params)
{
    EventInfo e;
    if (mShape && DescribeHook && DescribeHook(params, e) && e.viewport == shapeViewport) {
        noteView(params);
        mShape->mouseUp(e.x, e.y);
    }
}

void VPToolPaintSelectPoly::mouseMove(const VPInputParams& params)
{
    EventInfo e;
    if (mShape && DescribeHook && DescribeHook(params, e) && e.viewport == shapeViewport)
        mShape->mouseMove(e.x, e.y);
}

// Describes the canvas by the UVs at its lower left corner and at (width, height). Here startUV
// and endUV are the corners of the visible canvas, not the ends of a drag as in the marquee tool.
// Fails if any of the hooks is unset or declines, leaving the view argument untouched.
bool VPToolPaintSelectPoly::canvasView(const CanvasInputParams& params, EventInfo& e, MarqueeView& view) const
{
    vec2 uv(0.0f, 0.0f), low(0.0f, 0.0f), high(0.0f, 0.0f);
    if (!CanvasDescribeHook || !CanvasDescribeHook(params, e, uv) || !CanvasUVAtHook ||
        !CanvasUVAtHook(params, 0.0f, 0.0f, low) || !CanvasUVAtHook(params, e.width, e.height, high))
        return false;
    view = MarqueeView();
    view.canvas = true;
    view.width = e.width;
    view.height = e.height;
    view.startUV = vec4(low.x, low.y, 0.0f, 0.0f);
    view.endUV = vec4(high.x, high.y, 0.0f, 0.0f);
    return true;
}

bool VPToolPaintSelectPoly::canvasMouseDown(const CanvasInputParams& params)
{
    EventInfo e;
    MarqueeView view;
    if (!canvasView(params, e, view) || e.button != kPolyLeftButton)
        return false;
    return press(e.viewport, e.x, e.y, &view);
}

// Drags and releases differ only in the call made at the end. The view is taken anew each time, so
// panning or zooming between events is reflected when the shape completes.
void VPToolPaintSelectPoly::canvasShapeEvent(const CanvasInputParams& params, bool release)
{
    EventInfo e;
    MarqueeView view;
    if (!mShape || !canvasView(params, e, view) || e.viewport != shapeViewport)
        return;
    mView = view;
    mViewKnown = true;
    if (release)
        mShape->mouseUp(e.x, e.y);
    else
        mShape->mouseDrag(e.x, e.y);
}

void VPToolPaintSelectPoly::canvasMouseDrag(const CanvasInputParams& params) { canvasShapeEvent(params, false); }

void VPToolPaintSelectPoly::canvasMouseUp(const CanvasInputParams& params) { canvasShapeEvent(params, true); }

void VPToolPaintSelectPoly::canvasMouseMove(const CanvasInputParams& params)
{
    EventInfo e;
    vec2 uv(0.0f, 0.0f);
    // Hovering changes no stored view, so the corner UVs are not asked for here.
    if (mShape && CanvasDescribeHook && CanvasDescribeHook(params, e, uv) && e.viewport == shapeViewport)
        mShape->mouseMove(e.x, e.y);
}

void VPToolPaintSelectPoly::drawOverlay(const VPDrawParams& params)
{
    VPToolPaintSelect3D::drawOverlay(params);
    // The outline is drawn only in the kind of view it was started in, which mView.canvas records,
    // and not before a first press has set shapeViewport.
    if (mShape && shapeViewport && !mView.canvas)
        mShape->drawOverlay(params);
}

void VPToolPaintSelectPoly::drawCanvasOverlay(const CanvasDrawParams& params)
{
    VPToolPaintSelect3D::drawCanvasOverlay(params);
    if (mShape && shapeViewport && mView.canvas)
        mShape->drawCanvasOverlay(params);
}

bool VPToolPaintSelectPoly::focusedInputKey(const Input& input) { return mShape && mShape->key(input); }

void VPToolPaintSelectPoly::onDeactivate()
{
    VPToolPaintSelect3D::onDeactivate();
    if (mShape)
        mShape->clear();
    // With no viewport recorded, the overlays stay hidden and the next press starts a new outline.
    shapeViewport = nullptr;
}

// Applies the shape to the tiles of the selected project. Without a project, or with a view less
// than one pixel wide or high, no mask is made and the selection is left alone; the outline is
// cleared either way.
void VPToolPaintSelectPoly::finalizeShape(const ShapeInput& shape, const MarqueeView& view)
{
    LayerProject* project = LayerProject::selected;
    const int width = int(view.width), height = int(view.height);
    SmartReference<TextureResource> mask;
    if (project) {
        std::vector<uint8_t> pixels = shape.mask(width, height);
        polyFeatherMask(pixels, width, height, clampFeather(selectionSettings().feather));
        mask = polyShapeTexture(pixels, width, height);
    }
    if (mask) {
        renderShadowDepth(*project, view);
        // The canvas has no view direction to cull by.
        const vec4 reference = view.canvas ? vec4(0, 0, 0, 0) : view.cameraZ;
        for (const PaintingTile& tile : project->getPaintingTiles()) {
            if (view.canvas)
                drawCanvasShape(tile, view, mask.get());
            else
                drawToBuffer(tile, view, mask.get());
            if (incomingSelection)
                processAndBlendIncomingSelection(tile, reference);
        }
        mShadowDepth = SmartReference<TextureResource>();
    }
    // The shape may be one the caller owns, and only the tool's own outline is cleared.
    if (mShape.get() == &shape)
        mShape->clear();
}

void VPToolPaintSelectPoly::drawToBuffer(const PaintingTile& tile, const MarqueeView& view, TextureResource* shapeMask)
{
    LayerProject* project = LayerProject::selected;
    // Dropped before the early return, so finalizeShape finds null for an abandoned tile and does
    // not blend the previous tile's mask again.
    incomingSelection = SmartReference<TextureResource>();
    if (!project || !shapeMask)
        return;
    if (!mPolyShader3D)
        mPolyShader3D = loadSelectShader("data/shader/paint/selection/marqueeselect.vert",
                                         "data/shader/paint/selection/threedselect.frag", "Poly Select");
    // The lambda refers to tile and view by reference, so it may run only while this call is
    // active.
    renderIncomingSelection(tile, mPolyShader3D.get(), [this, project, &tile, &view, shapeMask]() {
        const rux::TextureDesc& m = shapeMask->getTexture().getDesc();
        // The mask is as large as the viewport in whole pixels, so its size also stands for the
        // viewport's.
        const int32_t size[2] = {int32_t(m.width), int32_t(m.height)};
        const float offset[2] = {tile.isUDIM ? -float(tile.tile.u) : 0.0f, tile.isUDIM ? -float(tile.tile.v) : 0.0f};
        rux::Render::setParamTex(RUX_PARAM("tShape"), &shapeMask->getTexture());
        rux::Render::setParam2f(RUX_PARAM("uTileOffset"), offset);
        rux::Render::setParam2i(RUX_PARAM("uSize"), size);
        rux::Render::setParam44f(RUX_PARAM("uViewProjection"), view.viewProjection.m);
        bindShadowDepth(view);
        drawTileMeshes(*project, tile);
    });
}

void VPToolPaintSelectPoly::drawCanvasShape(const PaintingTile& tile, const MarqueeView& view, TextureResource* shapeMask)
{
    LayerProject* project = LayerProject::selected;
    incomingSelection = SmartReference<TextureResource>();
    if (!project || !shapeMask)
        return;
    if (!mPolyShader2D)
        mPolyShader2D = loadSelectShader("data/shader/paint/selection/marqueeselect2d.vert",
                                         "data/shader/paint/selection/twodselect.frag", "Poly Select 2D");
    renderIncomingSelection(tile, mPolyShader2D.get(), [project, &tile, &view, shapeMask]() {
        const rux::TextureDesc& m = shapeMask->getTexture().getDesc();
        const int32_t size[2] = {int32_t(m.width), int32_t(m.height)};
        const float offset[2] = {tile.isUDIM ? -float(tile.tile.u) : 0.0f, tile.isUDIM ? -float(tile.tile.v) : 0.0f};
        // The canvas shows UVs of the whole layout; the pass reads the tile's own.
        const UDIMTile at = tile.isUDIM ? tile.tile : tile.getUITile();
        // Origin and extent of the canvas in this tile's UVs. If the canvas shows u from -0.5 to
        // 2.5, the tile at u = 1 gets an origin of -1.5 and an extent of 3, so its own u = 0.5
        // lies (0.5 + 1.5) / 3, or two thirds, of the way across.
        const float rect[4] = {view.startUV.x - float(at.u), view.startUV.y - float(at.v),
                               view.endUV.x - view.startUV.x, view.endUV.y - view.startUV.y};
        rux::Render::setParamTex(RUX_PARAM("tShape"), &shapeMask->getTexture());
        rux::Render::setParam2f(RUX_PARAM("uTileOffset"), offset);
        rux::Render::setParam2i(RUX_PARAM("uSize"), size);
        rux::Render::setParam4f(RUX_PARAM("uCanvasRect"), rect);
        drawTileMeshes(*project, tile);
    });
}

}  // namespace qorv
