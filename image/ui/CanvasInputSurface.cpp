/*
 * Lays the entries of a texture set out in unit UV cells, fits that area into the surface, and
 * draws, pans and zooms it. getCanvasUVBounds and getCanvasAspect feed getCanvasRect; the pointer
 * conversions, the matrix, the pan limits and the drawing derive from that rectangle, so they
 * agree. Gestures change the view through setZoom and then setPan, in that order, because the pan
 * limits depend on the zoomed size. drawSelf records which entry sits on which tile before the
 * wireframe looks it up.
 */
#include "image/ui/CanvasInputSurface.h"

#include "app/WindowSystem.h"
#include "image/Image.h"
#include "image/ui/CanvasQuad.h"
#include "rux/src/Render.h"
#include "rux/src/ShaderResource.h"
#include "geometry/MeshBuffer.h"
#include "scene/MeshSceneObject.h"
#include "scene/SubMeshSceneObject.h"

#include <algorithm>
#include <cmath>

namespace qorv {

using namespace rux::literals;

namespace {

// A function-local static is built on the first call, so setting the hooks does not depend on the
// initialisation order of other globals.
CanvasProjectHooks& canvasProjectHooksStore()
{
    static CanvasProjectHooks hooks;
    return hooks;
}

constexpr WindowSystem::MouseCursor kCanvasOpenHandCursor = 12;
constexpr float kCanvasPanMargin = 12.0f;

// The tile of a set entry: (index mod 10, index div 10) of its UDIM number; tile 0 for
// an empty entry or one without a number.
UDIMTile canvasEntryTile(const TextureResource* texture)
{
    // Index 11, for example, gives u = 1, v = 1.
    UDIMTile tile;
    if (texture) {
        uint32_t index = texture->getTileIndex();
        tile.u = int32_t(index % 10u);
        tile.v = int32_t(index / 10u);
    }
    return tile;
}

int32_t canvasTileMode()
{
    const CanvasProjectHooks& hooks = getCanvasProjectHooks();
    return hooks.tileMode ? hooks.tileMode() : -1;
}

}  // namespace

void setCanvasProjectHooks(CanvasProjectHooks hooks) { canvasProjectHooksStore() = std::move(hooks); }
const CanvasProjectHooks& getCanvasProjectHooks() { return canvasProjectHooksStore(); }

CanvasInputSurface::CanvasInputSurface() : mChecker(GUIDraw::createTexture("checkers_bg.png", 1, 0)) {}

CanvasInputSurface::~CanvasInputSurface()
{
    // Destroyed while Shift and Alt are held, the surface still owes the pop for the cursor that
    // globalInputKey pushed.
    if (mPanMode)
        WindowSystem::popMouseCursor();
}

void CanvasInputSurface::setTexture(const SmartReference<TextureResource>& texture)
{
    mDisplaySet = TextureResourceSet::create(texture);
}

bool CanvasInputSurface::renderTileOf(int32_t index, int32_t count, int32_t mode, UDIMTile& out) const
{
    // The local reference keeps the set, and so the raw texture pointer below, alive through the
    // hook call.
    SmartReference<TextureResourceSet> set = getDisplayTextures();
    const TextureResource* texture = set && size_t(index) < set->getEntries().size()
                                         ? set->getEntries()[size_t(index)].get()
                                         : nullptr;
    UDIMTile tile = canvasEntryTile(texture);
    const CanvasProjectHooks& hooks = getCanvasProjectHooks();
    if (hooks.renderTile)
        return hooks.renderTile(index, tile, count, std::max(mode, 0), out);
    // Without the hook each entry sits on its own UDIM tile and always has a place.
    out = tile;
    return true;
}

// The union of the unit cells of all placed entries. Cells (0, 0) and (1, 1) give 0..2 both ways;
// a single cell at u = 3 gives 3..4, so the canvas starts at the first used column, not at 0.
CanvasInputSurface::UVBounds CanvasInputSurface::getCanvasUVBounds() const
{
    UVBounds bounds;
    SmartReference<TextureResourceSet> set = getDisplayTextures();
    if (!set || set->getEntries().empty())
        return bounds;
    const int32_t mode = std::max(canvasTileMode(), 0);
    const int32_t count = int32_t(set->getEntries().size());
    float minU = 9999.0f, minV = 9999.0f, maxU = 0.0f, maxV = 0.0f;
    for (int32_t i = 0; i < count; ++i) {
        UDIMTile rt;
        if (!renderTileOf(i, count, mode, rt))
            continue;
        minU = std::min(minU, float(rt.u));
        minV = std::min(minV, float(rt.v));
        maxU = std::max(maxU, float(rt.u + 1));
        maxV = std::max(maxV, float(rt.v + 1));
    }
    // With nothing placed the seeds remain, 9999 against 0, and the default 0..1 square is
    // returned.
    if (minU > maxU || minV > maxV)
        return bounds;  // no entry has a place
    bounds.minU = minU;
    bounds.minV = minV;
    bounds.maxU = maxU;
    bounds.maxV = maxV;
    return bounds;
}

// The first entry alone sets the aspect, so textures of other proportions are stretched to its
// cell shape. A missing or zero-sized one counts as square, which avoids a division by zero.
float CanvasInputSurface::getCanvasAspect() const
{
    SmartReference<TextureResourceSet> set = getDisplayTextures();
    if (!set || set->getEntries().empty() || !set->getEntries()[0])
        return 1.0f;
    const rux::TextureDesc& desc = set->getEntries()[0]->getDesc();
    if (desc.width == 0 || desc.height == 0)
        return 1.0f;
    return float(desc.width) / float(desc.height);
}

GUIRect CanvasInputSurface::getCanvasRect() const
{
    const float cw = getBounds().getWidth(), ch = getBounds().getHeight();
    const UVBounds uv = getCanvasUVBounds();
    const float sx = uv.maxU - uv.minU, sy = uv.maxV - uv.minV;
    // getCanvasUVBounds is virtual, so an override may return an empty extent; this also keeps sy
    // from being a zero divisor.
    if (sx * sy <= 0.0f)
        return GUIRect(0.0f, 0.0f, cw, ch);
    GUIRect r(0.0f, 0.0f, getCanvasAspect() * sx / sy, 1.0f);
    r.aspectFitInside(GUIRect(0.0f, 0.0f, cw, ch));
    const float wf = r.getWidth(), hf = r.getHeight();
    const CanvasViewState view = getView();
    // The pan moves the rectangle the opposite way. On an 800 x 600 surface with one square tile
    // the fit is 600 x 600; zoom 2 and pan 0.25 give a width of 1200 and cx = 400 - 300 = 100, so
    // the rectangle spans -500 to 700 and its point at 0.75 lies at 400, the centre.
    const float cx = cw * 0.5f - wf * view.zoom * view.pan[0];
    const float cy = ch * 0.5f - hf * view.zoom * view.pan[1];
    const float w = wf * view.zoom, h = hf * view.zoom;
    GUIRect out(cx - w * 0.5f, cy - h * 0.5f, cx + w * 0.5f, cy + h * 0.5f);
    out.setTexCoord(uv.minU, uv.minV, uv.maxU, uv.maxV);
    return out;
}

// Uses only the rectangle's size, which the pan does not affect, so the limits hold for any
// current pan. With a surface 800 wide and a canvas 600 wide the limit is (400 + 300 - 12) / 600 =
// 1.147; at that pan the canvas's right edge lies at 12.
CanvasInputSurface::Vec2 CanvasInputSurface::getPanLimits() const
{
    const GUIRect r = getCanvasRect();
    const float cw = getBounds().getWidth(), ch = getBounds().getHeight();
    Vec2 limits;
    // The floor of 0 keeps the lower bound of setPan's clamp from exceeding the upper one, which
    // std::clamp does not allow.
    if (r.getWidth() > 0.0f)
        limits.x = std::max(0.0f, (cw * 0.5f + r.getWidth() * 0.5f - kCanvasPanMargin) / r.getWidth());
    if (r.getHeight() > 0.0f)
        limits.y = std::max(0.0f, (ch * 0.5f + r.getHeight() * 0.5f - kCanvasPanMargin) / r.getHeight());
    return limits;
}

// Leaves the pan as it is, so a caller must re-clamp it afterwards, as zoomCentered does with a
// zero pan.
void CanvasInputSurface::setZoom(float zoom)
{
    if (!std::isfinite(zoom))
        return;  // a NaN would stick: every later clamp keeps it
    getView().zoom = std::clamp(zoom, kMinZoom, kMaxZoom);
}

void CanvasInputSurface::setPan(float x, float y)
{
    // One bad coordinate rejects both, so the view never takes half a move.
    if (!std::isfinite(x) || !std::isfinite(y))
        return;
    const Vec2 limits = getPanLimits();
    CanvasViewState& view = getView();
    view.pan[0] = std::clamp(x, -limits.x, limits.x);
    view.pan[1] = std::clamp(y, -limits.y, limits.y);
}

void CanvasInputSurface::pan(float dx, float dy)
{
    const CanvasViewState view = getView();
    setPan(view.pan[0] + dx, view.pan[1] + dy);
}

void CanvasInputSurface::zoomCentered(float zoom)
{
    setZoom(zoom);
    // A move by zero re-applies the limits for the new size: with the surface 800 wide, a canvas
    // growing from 600 to 1200 lowers the limit from 1.147 to 0.823.
    pan(0.0f, 0.0f);
}

void CanvasInputSurface::zoomTo(Vec2 point, float zoom)
{
    const float before = getView().zoom;
    setZoom(zoom);
    CanvasViewState& view = getView();
    // The ratio uses the zoom after clamping, so at a zoom limit k is 1, t is 0 and the pan stays
    // put instead of drifting.
    const float k = view.zoom / before;
    if (k > 0.0f && std::isfinite(k)) {
        // Zooming from 1 to 2 about x = 0.75 with pan 0 gives t = 0.5 and pan 0.125. On the
        // 800-wide surface with a 600-wide fit, that point is at 100 + 450 = 550 before and -350 +
        // 900 = 550 after.
        const float t = 1.0f - 1.0f / k;
        view.pan[0] += t * ((point.x - 0.5f) - view.pan[0]);
        view.pan[1] += t * ((point.y - 0.5f) - view.pan[1]);
    }
    pan(0.0f, 0.0f);
}

void CanvasInputSurface::frameAll()
{
    CanvasViewState& view = getView();
    view.pan[0] = view.pan[1] = 0.0f;
    view.zoom = 1.0f;
}

void CanvasInputSurface::frameSelection() { frameAll(); }

InputSurfaceRecord CanvasInputSurface::getLocalInputParams() const { return getLocalInputParams(mParams.x, mParams.y); }

// The copy keeps the record's other fields. Positions off the canvas are not clamped and come out
// below 0 or above 1.
InputSurfaceRecord CanvasInputSurface::getLocalInputParams(float x, float y) const
{
    InputSurfaceRecord p = mParams;
    makeLocalSpace(x, y);
    const GUIRect r = getCanvasRect();
    const float w = r.getWidth(), h = r.getHeight();
    p.x = w != 0.0f ? (x - r.getX0()) / w : 0.0f;
    p.y = h != 0.0f ? (y - r.getY0()) / h : 0.0f;
    // Motion is a difference, so it is scaled without subtracting an origin.
    p.dx = w != 0.0f ? mParams.dx / w : 0.0f;
    p.dy = h != 0.0f ? mParams.dy / h : 0.0f;
    return p;
}

// With the rectangle at 100..700 and bounds 0..2, x = 550 gives u = 450 * 2 / 600 = 1.5. A flat
// rectangle yields the lower bound.
void CanvasInputSurface::localToUV(float x, float y, float& u, float& v) const
{
    const GUIRect r = getCanvasRect();
    const UVBounds b = getCanvasUVBounds();
    u = r.getWidth() != 0.0f ? b.minU + (x - r.getX0()) * (b.maxU - b.minU) / r.getWidth() : b.minU;
    v = r.getHeight() != 0.0f ? b.minV + (y - r.getY0()) * (b.maxV - b.minV) / r.getHeight() : b.minV;
}

// The inverse of localToUV while neither the rectangle nor the bounds are empty; an empty extent
// falls back to the rectangle's lower edge.
void CanvasInputSurface::UVToLocal(float u, float v, float& x, float& y) const
{
    const GUIRect r = getCanvasRect();
    const UVBounds b = getCanvasUVBounds();
    const float su = b.maxU - b.minU, sv = b.maxV - b.minV;
    x = su != 0.0f ? r.getX0() + (u - b.minU) * r.getWidth() / su : r.getX0();
    y = sv != 0.0f ? r.getY0() + (v - b.minV) * r.getHeight() / sv : r.getY0();
}

bool CanvasInputSurface::getScissorRect(rux::Rect& rect) const
{
    float x = 0.0f, y = 0.0f;
    // Starting from the local origin turns (0, 0) into the surface's own world position.
    makeWorldSpace(x, y);
    if (x < 0.0f || y < 0.0f)
        return false;
    rect.x = int32_t(x);
    rect.y = int32_t(y);
    rect.width = uint32_t(getBounds().getWidth());
    rect.height = uint32_t(getBounds().getHeight());
    return true;
}

void CanvasInputSurface::getViewProjectionMatrix(float m[16]) const
{
    const GUIRect r = getCanvasRect();
    const UVBounds b = getCanvasUVBounds();
    const float cw = getBounds().getWidth(), ch = getBounds().getHeight();
    const float su = b.maxU - b.minU, sv = b.maxV - b.minV;
    // ndc = 2 (R.left + (u - uMin) R.width / su) / CW - 1, likewise v.
    const float ax = (cw > 0.0f && su != 0.0f) ? 2.0f * r.getWidth() / (su * cw) : 0.0f;
    const float ay = (ch > 0.0f && sv != 0.0f) ? 2.0f * r.getHeight() / (sv * ch) : 0.0f;
    // With a surface 800 wide, the rectangle at 100..700 and bounds 0..1, ax = 1.5 and bx = 0.25 -
    // 1 = -0.75, so u = 0 and u = 1 land at -0.75 and 0.75.
    const float bx = cw > 0.0f ? 2.0f * r.getX0() / cw - 1.0f - ax * b.minU : -1.0f;
    const float by = ch > 0.0f ? 2.0f * r.getY0() / ch - 1.0f - ay * b.minV : -1.0f;
    std::fill(m, m + 16, 0.0f);
    m[0] = ax;
    m[5] = ay;
    m[10] = 1.0f;
    m[12] = bx;
    m[13] = by;
    m[15] = 1.0f;
}

void CanvasInputSurface::fireViewChanged()
{
    onViewChanged(this);
}

void CanvasInputSurface::zoomAbout(float amount)
{
    // Read before zooming, since the normalised position depends on the rectangle that zoomTo is
    // about to change. It comes from mParams, which must therefore already hold the pointer's
    // position.
    const InputSurfaceRecord local = getLocalInputParams();
    // An amount of 10 multiplies the zoom by about 1.105 and -10 by about 0.904, so equal steps
    // out and back end slightly below the start.
    const float factor = amount > 0.0f ? std::pow(1.01f, std::fabs(amount))
                                       : (amount < 0.0f ? std::pow(0.99f, std::fabs(amount)) : 1.0f);
    zoomTo(Vec2{local.x, local.y}, factor * getView().zoom);
    fireViewChanged();
}

void CanvasInputSurface::scrollCameraInOut(float amount, float x, float y)
{
    mParams.scroll = amount;
    mParams.x = x;
    mParams.y = y;
    zoomAbout(amount);
}

void CanvasInputSurface::globalInputKey(const Input& input)
{
    InputSurface::globalInputKey(input);
    const bool both = input.isShiftModDown(true) && input.isAltModDown(true);
    // Acts only on a change of state, because repeated key events would otherwise push the cursor
    // several times for a single pop.
    if (both && !mPanMode) {
        mPanMode = true;
        WindowSystem::pushMouseCursor(kCanvasOpenHandCursor);
    } else if (!both && mPanMode) {
        mPanMode = false;
        WindowSystem::popMouseCursor();
    }
}

void CanvasInputSurface::mouseDown(MouseButton button, float x, float y, const Input& input)
{
    Control::mouseDown(button, x, y, input);
    storeButtonEvent(button, x, y, input);
    const bool alt = input.isAltModDown(true);
    // Pan mode is tested before Alt + right, so with Shift and Alt held the right button pans and
    // does not zoom. A middle press with neither Alt nor pan mode falls through to the handler.
    if (button == MouseButton::MMB) {
        if (alt || mPanMode) {
            mPanning = true;
            return;
        }
    } else if (mPanMode) {
        mPanning = true;
        return;
    } else if (button == MouseButton::RMB && alt) {
        mZooming = true;
        return;
    }
    if (onMouseDown)
        onMouseDown(button, x, y, input);
}

void CanvasInputSurface::mouseUp(MouseButton button, float x, float y, const Input& input)
{
    storeButtonEvent(button, x, y, input);
    // The gesture ends here and not when the keys are released, and whichever button goes up ends
    // it. Returning keeps the handler from seeing a release whose press it was not given.
    if (mPanning) {
        mPanning = false;
        return;
    }
    if (mZooming) {
        mZooming = false;
        return;
    }
    if (onMouseUp)
        onMouseUp(button, x, y, input);
}

void CanvasInputSurface::mouseDrag(MouseButton button, float x, float y, float dx, float dy, const Input& input)
{
    storeMotionEvent(x, y, dx, dy, input);
    mParams.button = button;
    if (mPanning) {
        const InputSurfaceRecord local = getLocalInputParams();
        // The sign is reversed so the canvas follows the pointer: 60 points to the right on a
        // 600-wide canvas is a pan of -0.1, which moves the rectangle by +60.
        pan(-local.dx, -local.dy);
        fireViewChanged();
        return;
    }
    if (mZooming) {
        // A dy of -20 enlarges by about 1.105. Because setZoom leaves the pan alone, the point at
        // the surface's centre stays there, unlike the wheel's zoom about the pointer.
        const float factor = dy < 0.0f ? std::pow(1.005f, std::fabs(dy))
                                       : (dy > 0.0f ? std::pow(0.995f, std::fabs(dy)) : 1.0f);
        setZoom(factor * getView().zoom);
        pan(0.0f, 0.0f);
        fireViewChanged();
        return;
    }
    if (onMouseDrag)
        onMouseDrag(button, x, y, dx, dy, input);
}

bool CanvasInputSurface::scrollWheel(float amount, const Input& input)
{
    Control::scrollWheel(amount, input);
    mParams.scroll = amount;
    zoomAbout(amount);
    return true;
}

void CanvasInputSurface::renderTileUI(const GUIRect& rect, const std::string& label) const
{
    const CanvasViewState view = getView();
    if (view.showTileBorder) {
        GUIDraw::begin(nullptr, GUIDraw::FillStandard);
        GUIDraw::outlineRect(rect, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f);
        GUIDraw::end();
    }
    if (view.showTileText && !label.empty()) {
        GUIRect strip = rect;
        strip.setHeight(36.0f);
        strip.shift(-2.0f, -9.0f);
        // Flooring puts the text on a whole point even when pan and zoom leave the tile at a
        // fractional position.
        GUIDraw::drawText(label.c_str(), strip.getX0(), std::floor(strip.getCenterY() - 5.0f) + 1.0f);
    }
}

void CanvasInputSurface::drawSelf() const
{
    // Cleared ahead of the early returns, so a draw without a set leaves no entries from the
    // previous one.
    mTileIndices.clear();
    GUIRect r = getCanvasRect();
    const float ox = getBounds().getX0(), oy = getBounds().getY0();
    // The canvas rectangle is local; the shift brings it into the space of the bounds, which also
    // serve as the clip.
    r.shift(ox, oy);
    const GUIRect& clip = getBounds();

    if (mChecker && mChecker->pointWidth() > 0.0f && mChecker->pointHeight() > 0.0f) {
        GUIRect checker = r;
        // The repeat count follows the size in points, so the squares keep their size while
        // zooming: 600 points over a 32-point image is 18.75 repeats.
        checker.setTexCoord(0.0f, 0.0f, r.getWidth() / mChecker->pointWidth(), r.getHeight() / mChecker->pointHeight());
        checker.clipToParent(clip);
        GUIDraw::begin(mChecker.get(), GUIDraw::FillSRGB);
        GUIDraw::rect(checker);
        GUIDraw::end();
    }

    SmartReference<TextureResourceSet> set = getDisplayTextures();
    if (!set)
        return;
    const UVBounds b = getCanvasUVBounds();
    const float su = b.maxU - b.minU, sv = b.maxV - b.minV;
    if (su <= 0.0f || sv <= 0.0f)
        return;
    // The raw mode is kept for the labels, where -1 must differ from 0; layout uses the clamped
    // one.
    const int32_t projectMode = canvasTileMode();
    const int32_t mode = std::max(projectMode, 0);
    const int32_t count = int32_t(set->getEntries().size());
    const CanvasProjectHooks& hooks = getCanvasProjectHooks();
    for (int32_t i = 0; i < count; ++i) {
        const SmartReference<TextureResource>& entry = set->getEntries()[size_t(i)];
        if (!entry)
            continue;
        UDIMTile rt;
        if (!renderTileOf(i, count, mode, rt))
            continue;
        // Keyed by the texture's own tile, not by the cell it is drawn in, because
        // wireframeTileOffset searches by tile. If two entries share a tile, the later one wins.
        mTileIndices[canvasEntryTile(entry.get()).toTileIndex()] = i;
        const float w = r.getWidth() / su, h = r.getHeight() / sv;
        // One cell is one UV unit: with bounds 0..2 on a canvas 1200 wide, the tile at u = 1
        // starts 600 points in.
        const float x0 = r.getX0() + r.getWidth() * (float(rt.u) - b.minU) / su;
        const float y0 = r.getY0() + r.getHeight() * (float(rt.v) - b.minV) / sv;
        GUIRect tile(x0, y0, x0 + w, y0 + h);
        tile.setTexCoord(0.0f, 0.0f, 1.0f, 1.0f);
        // Only the image is clipped here; the border and label below take the whole tile, so they
        // keep to its real edges.
        GUIRect shown = tile;
        shown.clipToParent(clip);
        shown.setColor(channelColor[0], channelColor[1], channelColor[2], channelColor[3]);
        GUIDraw::setBlend(blendTextures ? 2 : 0);
        if (!drawTile(entry.get(), shown)) {
            // The GUI's fill takes channelColor through the rectangle but is given neither gamma
            // nor the grey switches.
            SmartReference<GUITexture> image = GUIDraw::wrapTexture(entry);
            if (image) {
                GUIDraw::begin(image.get(), GUIDraw::FillStandard);
                GUIDraw::rect(shown);
                GUIDraw::end();
            }
        }
        std::string label;
        if (projectMode == 2)
            label = rt.toString();
        else if (projectMode == 1 && hooks.materialNameForTile)
            label = hooks.materialNameForTile(rt);
        renderTileUI(tile, label);
        GUIDraw::setBlend(1);
    }
    // The GUI's scene stays: the wireframe pushes its own states over it and pops them.
    drawWireframe(Vec2{0.0f, 0.0f});
}

void CanvasInputSurface::wireframeScaleBias(Vec2 offset, float sb[4]) const
{
    const GUIRect r = getCanvasRect();
    const UVBounds b = getCanvasUVBounds();
    // At least one point each way, so a collapsed surface cannot cause a division by zero.
    const float cw = std::max(getBounds().getWidth(), 1.0f), ch = std::max(getBounds().getHeight(), 1.0f);
    const float su = b.maxU - b.minU, sv = b.maxV - b.minV;
    // u lands at R.left + 0.5 + R.width (offset) + (u - uMin) (R.width - 1) / su points.
    sb[0] = su != 0.0f ? (r.getWidth() - 1.0f) / (su * cw) : 0.0f;
    sb[1] = sv != 0.0f ? (r.getHeight() - 1.0f) / (sv * ch) : 0.0f;
    // The half point and the width less one put the outermost edges half a point inside the
    // canvas: for 100..700, u = 0 lands at 100.5 and u = 1 at 699.5.
    sb[2] = (r.getX0() + 0.5f + r.getWidth() * offset.x) / cw - b.minU * sb[0];
    sb[3] = (r.getY0() + 0.5f + r.getHeight() * offset.y) / ch - b.minV * sb[1];
}

CanvasInputSurface::Vec2 CanvasInputSurface::wireframeTileOffset(const SubMeshSceneObject* sub) const
{
    const CanvasProjectHooks& hooks = getCanvasProjectHooks();
    if (!sub || !hooks.tileMode || hooks.tileMode() != 1 || !hooks.tileForSubMesh || !hooks.renderTile)
        return Vec2{0.0f, 0.0f};
    const UDIMTile tile = hooks.tileForSubMesh(sub);
    if (tile == UDIMTile::npos)
        return Vec2{0.0f, 0.0f};
    // Relies on the map filled by the current or last drawSelf; a tile with no drawn texture uses
    // index 0.
    const auto found = mTileIndices.find(tile.toTileIndex());
    const int32_t index = found != mTileIndices.end() ? found->second : 0;
    const int32_t count = hooks.linkedMaterialCount ? hooks.linkedMaterialCount() : 1;
    UDIMTile cell;
    if (!hooks.renderTile(index, tile, count, 1, cell) || cell == UDIMTile::npos)
        return Vec2{0.0f, 0.0f};
    const UVBounds b = getCanvasUVBounds();
    const float su = b.maxU - b.minU, sv = b.maxV - b.minV;
    // The cell becomes a fraction of the canvas, as wireframeScaleBias expects: column 1 of two is
    // 0.5.
    return Vec2{su != 0.0f ? float(cell.u) / su : 0.0f, sv != 0.0f ? float(cell.v) / sv : 0.0f};
}

void CanvasInputSurface::drawWireframe(Vec2 offset) const
{
    if (!wireframeSource || !getView().showWireframe || !canvasquad::deviceDrawing())
        return;
    const std::vector<SubMeshSceneObject*> meshes = wireframeSource();
    if (meshes.empty())
        return;
    const float ratio = GUIDraw::getPixelRatio();
    float wx = 0.0f, wy = 0.0f;
    makeWorldSpace(wx, wy);
    const rux::Rect view = rux::Render::getViewRect();
    // Points become pixels here. Negative origins are raised to 0 first, since converting a
    // negative float to unsigned is undefined.
    const uint32_t x0 = uint32_t(std::max(0.0f, wx * ratio)), y0 = uint32_t(std::max(0.0f, wy * ratio));
    // Also guards the unsigned subtractions below, which would wrap to a huge size if the origin
    // lay past the view.
    if (x0 >= view.x + view.width || y0 >= view.y + view.height)
        return;
    const uint32_t w = std::min(uint32_t(getBounds().getWidth() * ratio), view.x + view.width - x0);
    const uint32_t h = std::min(uint32_t(getBounds().getHeight() * ratio), view.y + view.height - y0);
    std::vector<UVWireframe::Piece> pieces;
    for (SubMeshSceneObject* sub : meshes) {
        const MeshSceneObject* parent = sub ? sub->getParentMesh() : nullptr;
        if (!parent)
            continue;
        UVWireframe::Piece piece{parent->getRenderable().meshBuffer.get(), sub->getIndexRange().indexCount,
                                 sub->getIndexRange().firstIndex};
        const Vec2 cell = wireframeTileOffset(sub);
        // The caller's offset and the material's cell add up, so each piece carries its own
        // placement.
        wireframeScaleBias(Vec2{offset.x + cell.x, offset.y + cell.y}, piece.scaleBias);
        pieces.push_back(piece);
    }
    mWireframe.draw(rux::Rect{x0, y0, w, h}, getView().wireframeColor, pieces);
}

bool CanvasInputSurface::drawTile(TextureResource* texture, const GUIRect& rect) const
{
    if (!canvasquad::deviceDrawing())
        return false;
    const bool adjusted = gamma != 1.0f;
    // A reference to the cached slot, so the shader created below is stored in the variant that
    // gamma selects and is reused by later tiles.
    SmartReference<ShaderResource>& shader = adjusted ? mGammaShader : mShader;
    if (!shader) {
        ShaderResourceDesc desc;
        if (adjusted)
            desc.defines.emplace_back("GAMMA_ADJUSTMENT");
        shader = canvasquad::createShader("data/shader/ui/canvas.frag", desc);
    }
    const rux::Sampler* sampler = getCanvasSampler();
    // Failing before any parameter is set or anything is drawn lets the caller fall back to the
    // GUI's fill.
    if (!sampler || !canvasquad::bind(shader.get()))
        return false;
    const uint32_t channels = ImageFormat::channelCount(texture->getDesc().format);
    rux::Render::setParam1i("uLinearData"_sp, getDisplayLinearGamma() ? 1 : 0);
    // One channel is grey regardless of the flag; two channels need dualChannelAsGray, and then
    // uTwoChannel is set as well.
    rux::Render::setParam1i("uGray"_sp, channels == 1 || (channels == 2 && dualChannelAsGray) ? 1 : 0);
    rux::Render::setParam1i("uTwoChannel"_sp, channels == 2 && dualChannelAsGray ? 1 : 0);
    if (adjusted)
        rux::Render::setParam1f("uGamma"_sp, gamma);
    rux::Render::setParamTex("tTexture"_sp, &texture->getTexture());
    rux::Render::setParam4f("uColor"_sp, channelColor);
    rux::Render::setParamSamp("sCanvas"_sp, sampler);
    canvasquad::draw(rect);
    return true;
}

void CanvasInputSurface::setSamplerLodBias(float lod)
{
    if (!std::isfinite(lod) || lod == mSamplerLod)
        return;
    mSamplerLod = lod;
    // The bias is fixed when the sampler is created, so the old one is dropped and
    // getCanvasSampler builds another on next use. Pointers it returned earlier end here.
    mSampler.reset();
}

const rux::Sampler* CanvasInputSurface::getCanvasSampler() const
{
    if (!rux::Render::getInitialized())
        return nullptr;
    if (!mSampler) {
        auto sampler = std::make_unique<rux::Sampler>();
        // The member is assigned only after success, so a failed creation is tried again on the
        // next call.
        if (!sampler->create(canvasquad::samplerDesc(mSamplerLod)))
            return nullptr;
        mSampler = std::move(sampler);
    }
    return mSampler.get();
}

}  // namespace qorv
