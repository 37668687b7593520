/*
 * Keeps a sliding window of values and draws it as a filled area on the device, or as line
 * segments where that is not possible. addValue appends and tracks the extremes; once per frame
 * animateSelf derives the window's length from the width, drops what no longer fits and uploads
 * the rest as a texture. drawSelf then draws frame, curve and guides in that order, so the guides
 * stay on top. A dirty flag links the two halves: edits set it and only a successful upload or a
 * clear resets it.
 */
#include "gui/GraphView.h"

#include "core/Log.h"
#include "gui/GUIDraw.h"
#include "gui/GUIDrawRecorder.h"
#include "rux/src/Render.h"
#include "rux/src/RenderDevice.h"
#include "rux/src/ShaderResource.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qorv {

using namespace rux::literals;

namespace {

// The full-screen triangle and the graph's pixel stage, shared by every graph; they go
// with the device and a later device makes them again.
struct GraphShader {
    SmartReference<ShaderResource> shader;
    // Set before the shader is created, so that a failure is tried and logged once per device and
    // not at each draw.
    bool tried = false;
};
GraphShader sGraph;

ShaderResource* graphShader()
{
    if (!sGraph.tried) {
        sGraph.tried = true;
        // Registered before the result is known, so a failed attempt is forgotten with its device
        // too.
        RenderDevice::addReleaseHook([] { sGraph = GraphShader(); });
        sGraph.shader = ShaderResource::create("data/shader/scene/fullscreenAuto.vert", "data/shader/ui/graph.frag",
                                               ShaderResourceDesc());
        if (!sGraph.shader)
            Log::error("GraphView - the graph shader could not be created; graphs are drawn as lines");
    }
    // A shader that does not finalize gives null for this call only; the next draw asks again.
    return sGraph.shader && sGraph.shader->finalize() ? sGraph.shader.get() : nullptr;
}

// A recorder only notes GUI calls, so direct device calls would be lost to it; it gets the line
// version even when a device exists.
bool deviceDrawing()
{
    return rux::Render::getInitialized() && GUIDraw::isInitialized() &&
           !dynamic_cast<GUIDrawRecorder*>(GUIDraw::getBackend());
}

// The device's largest texture side: a wider history is cut to its newest values.
constexpr size_t kMaxTexels = 16384;

}  // namespace

// With these infinities the first value sets both extremes, and a graph without values leaves the
// set range as it is.
GraphView::GraphView()
    : mObservedMin(std::numeric_limits<float>::infinity()),
      mObservedMax(-std::numeric_limits<float>::infinity()),
      mFrame(GUIDraw::createTexture("splineframe.tga", 0, 1))
{
}

void GraphView::addValue(float value)
{
    if (!std::isfinite(value))
        return;
    mValues.push_back(value);
    mObservedMin = std::min(mObservedMin, value);
    mObservedMax = std::max(mObservedMax, value);
    mDirty = true;
    trimValues();
}

// A dropped value may have been an extreme, and a running minimum or maximum cannot shrink back,
// so the kept values are scanned again.
void GraphView::recomputeExtremes()
{
    mObservedMin = std::numeric_limits<float>::infinity();
    mObservedMax = -std::numeric_limits<float>::infinity();
    for (float v : mValues) {
        mObservedMin = std::min(mObservedMin, v);
        mObservedMax = std::max(mObservedMax, v);
    }
}

void GraphView::clearValues()
{
    mValues.clear();
    // Without this the device path would still have the old curve's texture.
    mTexture.reset();
    mDirty = false;
    recomputeExtremes();
}

// A length of 64 and 80 values erase the first 16. A negative length means that no frame has set
// it yet and keeps everything; a length of 0 empties the graph.
void GraphView::trimValues()
{
    if (mHistoryLength < 0 || mValues.size() <= size_t(mHistoryLength))
        return;
    mValues.erase(mValues.begin(), mValues.end() - mHistoryLength);
    recomputeExtremes();
    mDirty = true;
}

// The set range can widen but not narrow: 0..1 with values 0.2..0.6 stays 0..1, and a value of 3
// makes it 0..3.
void GraphView::getDrawnRange(float& lo, float& hi) const
{
    lo = std::min(mRangeMin, mObservedMin);
    hi = std::max(mRangeMax, mObservedMax);
}

void GraphView::getDesiredSize(float& width, float& height, bool& stretchX, bool& stretchY) const
{
    Control::getDesiredSize(width, height, stretchX, stretchY);
    width = std::max(width, mMinWidth);
    height = std::max(height, mMinHeight);
}

void GraphView::animateSelf()
{
    Control::animateSelf();
    // A width of 12 gives 10 values. The clamp makes widths below 2 give 0, since a negative
    // length would mean unlimited.
    mHistoryLength = std::max(int32_t(getBounds().getWidth()), 2) - 2;
    trimValues();
    // Comes after the trim, so the upload holds just the kept values. Empty graphs are skipped
    // because a texture cannot be 0 wide.
    if (mDirty && !mValues.empty() && rux::Render::getInitialized())
        rebuildTexture();
}

void GraphView::rebuildTexture()
{
    const size_t count = std::min(mValues.size(), kMaxTexels);
    rux::TextureDesc desc;
    desc.width = uint16_t(count);
    desc.height = 1;
    desc.format = rux::PIXEL_FORMAT_R_FLOAT32;
    desc.global = false;
    auto texture = std::make_unique<rux::Texture>();
    // The offset skips the oldest values: with 20000 of them the upload starts at 3616. On failure
    // the dirty flag stays set, so the next frame tries again, and the missing texture makes
    // drawSelf use lines.
    if (!texture->create(desc, mValues.data() + (mValues.size() - count))) {
        Log::error("GraphView - cannot create a %zu x 1 values texture", count);
        mTexture.reset();
        return;
    }
    texture->setDebugName("Graph Values");
    mTexture = std::move(texture);
    mDirty = false;
}

void GraphView::drawSelf() const
{
    const GUIRect& b = getBounds();
    if (mFrame) {
        GUIDraw::begin(mFrame.get());
        GUIDraw::stretchedFrameRect(b, mFrame->pointWidth(), mFrame->pointHeight(), true);
        GUIDraw::end();
    }
    const float x0 = b.getX0() + 1.0f, y0 = b.getY0() + 1.0f, x1 = b.getX1() - 1.0f, y1 = b.getY1() - 1.0f;
    if (x1 <= x0 || y1 <= y0)
        return;
    float lo, hi;
    getDrawnRange(lo, hi);
    const float span = hi - lo;
    // Written so that NaN is caught as well as 0; span is a divisor below.
    if (!(span > 0.0f))
        return;
    // The length is -1 before the first animation and 0 in a very narrow graph; drawLines divides
    // by it.
    if (!mValues.empty() && mHistoryLength > 0 && !drawOnDevice(x0, y0, x1, y1, lo, hi))
        drawLines(x0, y0, x1, y1, lo, hi);
    GUIDraw::begin(nullptr, GUIDraw::FillStandard);
    for (const Guide& guide : mGuides) {
        const float t = (guide.value - lo) / span;
        if (t < 0.0f || t > 1.0f)
            continue;
        const float y = b.getY0() + t * b.getHeight();
        GUIDraw::line(x0, y, x1, y, 1.0f, guide.color.x, guide.color.y, guide.color.z, guide.color.w);
    }
    GUIDraw::end();
}

// Returns true also when the area is less than a pixel wide or high: nothing is left to draw, so
// lines must not take over.
bool GraphView::drawOnDevice(float x0, float y0, float x1, float y1, float lo, float hi) const
{
    // A texture one edit behind (values added after this frame's animation) still draws:
    // better than switching to lines for a frame.
    if (!deviceDrawing() || !mTexture)
        return false;
    ShaderResource* shader = graphShader();
    if (!shader)
        return false;
    // The inner area in device pixels; the view rectangle counts from the bottom like
    // the GUI's world.
    float wx = 1.0f, wy = 1.0f;
    makeWorldSpace(wx, wy);
    const float ratio = GUIDraw::getPixelRatio();
    // Clamped before the cast, because converting a negative float to unsigned is undefined. At a
    // ratio of 2 an inner width of 64 points becomes 128 pixels.
    const rux::Rect view{uint32_t(std::max(0.0f, std::trunc(wx * ratio))), uint32_t(std::max(0.0f, std::trunc(wy * ratio))),
                         uint32_t(std::max(0.0f, std::trunc((x1 - x0) * ratio))),
                         uint32_t(std::max(0.0f, std::trunc((y1 - y0) * ratio)))};
    if (view.width == 0 || view.height == 0)
        return true;
    // Read from the texture and not from mValues, which may already hold newer values. With 32
    // texels and a length of 64, fill is 0.5 and its reciprocal in uScale is 2.
    const float count = float(mTexture->getDesc().width);
    const float fill = mHistoryLength < 1 ? 1.0f : std::min(1.0f, count / float(mHistoryLength));
    const float scale[4] = {1.0f / (hi - lo), -lo, 1.0f / fill, count};
    const float color[4] = {mGraphColor.x, mGraphColor.y, mGraphColor.z, mGraphColor.w};
    const rux::Rect previous = rux::Render::getViewRect();
    rux::Render::setViewRect(view);
    rux::Render::setVertexLayout(nullptr);
    rux::Render::setPrimitiveType(rux::PRIMITIVE_TRIANGLES);
    rux::Render::setShader(&shader->getShader());
    rux::Render::setParamTex("tValues"_sp, mTexture.get());
    rux::Render::setParam4f("uScale"_sp, scale);
    rux::Render::setParam4f("uColor"_sp, color);
    rux::Render::draw(3);
    // The guides and later controls need the whole view back.
    rux::Render::setViewRect(previous);
    return true;
}

// Needs a positive history length and hi above lo, which drawSelf checks. Each point sits in the
// middle of its column: with a step of 1, value 3 is at x0 + 3.5. A single value gives no segment.
void GraphView::drawLines(float x0, float y0, float x1, float y1, float lo, float hi) const
{
    // One point per value, the newest at the right when the history is full.
    const float span = hi - lo;
    const float step = (x1 - x0) / float(mHistoryLength);
    GUIDraw::begin(nullptr, GUIDraw::FillStandard);
    float px = x0, py = y0;
    for (size_t i = 0; i < mValues.size(); ++i) {
        const float x = x0 + step * (float(i) + 0.5f);
        const float y = y0 + (mValues[i] - lo) / span * (y1 - y0);
        if (i > 0)
            GUIDraw::line(px, py, x, y, 1.0f, mGraphColor.x, mGraphColor.y, mGraphColor.z, mGraphColor.w);
        px = x, py = y;
    }
    GUIDraw::end();
}

}  // namespace qorv
