/*
 * Turns 256 bins per channel into curves drawn by a shader. On each draw the control first lets
 * mergeTiles refresh the shown histogram from the per-tile ones, then scaleFor picks the vertical
 * factors, and drawCurves uploads bins and factors and draws. The merge is skipped while a hash
 * over the counted tiles is unchanged. One shader, created on first use, serves all instances
 * until releaseShader drops it.
 */
#include "image/ui/HistogramDisplay.h"

#include "rux/src/Render.h"
#include "rux/src/ShaderResource.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qorv {

using namespace rux::literals;

namespace {

SmartReference<ShaderResource> sShader;

// Passing the previous result back in as hash chains several values into one, so their order
// affects the outcome.
uint64_t fnv1(uint64_t hash, const void* bytes, size_t size)
{
    const auto* p = static_cast<const uint8_t*>(bytes);
    for (size_t i = 0; i < size; ++i) {
        hash *= 0x100000001b3ull;
        hash ^= p[i];
    }
    return hash;
}

}  // namespace

HistogramDisplay::HistogramDisplay()
{
    mFrameTexture = GUIDraw::createTexture("splineframe.tga");
    mLineTexture = GUIDraw::createTexture("splineline.tga");
}

HistogramDisplay::~HistogramDisplay() = default;

void HistogramDisplay::setTilesHistogram(TileHistograms* tiles, Function<std::vector<uint32_t>()> countedTiles)
{
    mTiles = tiles;
    mCountedTiles = std::move(countedTiles);
}

void HistogramDisplay::getDesiredSize(float& width, float& height, bool& stretchX, bool& stretchY) const
{
    Control::getDesiredSize(width, height, stretchX, stretchY);
    // desiredHeight is a lower bound: a larger height from the base class stands.
    height = std::max(height, desiredHeight);
    stretchX = true;
}

vec4 HistogramDisplay::scaleFor(const Histogram& histogram, int32_t mode)
{
    if (mode == ModeNone || !histogram.bins || histogram.pixelCount == 0)
        return vec4(0.0f, 0.0f, 0.0f, 0.0f);
    uint32_t largest[4];
    for (int c = 0; c < 4; ++c) {
        const uint32_t* bins = histogram.bins.get() + 256 * c;
        // At least 1, so that a channel with empty bins does not divide by zero.
        largest[c] = std::max(1u, *std::max_element(bins, bins + 256));
    }
    switch (mode) {
    case ModeRed: return vec4(1.0f / float(largest[0]), 0.0f, 0.0f, 0.0f);
    case ModeGreen: return vec4(0.0f, 1.0f / float(largest[1]), 0.0f, 0.0f);
    case ModeBlue: return vec4(0.0f, 0.0f, 1.0f / float(largest[2]), 0.0f);
    case ModeAlpha: return vec4(0.0f, 0.0f, 0.0f, 1.0f / float(largest[3]));
    default: {
        // One factor for all three keeps the curves comparable: with peaks of 200, 50 and 400 each
        // is scaled by 1 / 400, and red reaches half the height.
        float s = 1.0f / float(std::max({largest[0], largest[1], largest[2]}));
        return vec4(s, s, s, 0.0f);
    }
    }
}

bool HistogramDisplay::mergeTiles(Histogram& target, const TileHistograms& tiles, const std::vector<uint32_t>& counted)
{
    uint64_t hash = Histogram::kHashBasis;
    std::vector<const Histogram*> parts;
    for (uint32_t index : counted) {
        auto it = tiles.find(index);
        if (it == tiles.end())
            continue;
        // Index and content hash both go in, so swapping a tile or repainting it forces a rebuild.
        // Indices without a histogram were skipped and leave no trace.
        hash = fnv1(hash, &index, sizeof index);
        hash = fnv1(hash, &it->second.hash, sizeof it->second.hash);
        parts.push_back(&it->second);
    }
    if (hash == target.hash)
        return false;
    target.clear(0.0f, 0.0f, 0.0f, 0.0f);
    target.hash = hash;
    // The trailing parentheses zero the bins, which the loop below adds to.
    target.bins.reset(new uint32_t[Histogram::kBinCount]());
    target.pixelCount = 0;
    for (const Histogram* part : parts) {
        if (!part->bins || part->pixelCount == 0)
            continue;
        for (uint32_t i = 0; i < Histogram::kBinCount; ++i)
            target.bins[i] += part->bins[i];
        target.pixelCount += part->pixelCount;
    }
    return true;
}

bool HistogramDisplay::drawCurves(const Histogram& histogram, const vec4& scale, float offsetY, bool light)
{
    if (!rux::Render::getInitialized() || !histogram.bins)
        return false;
    if (!sShader) {
        sShader = ShaderResource::create("data/shader/paint/histogram.vert", "data/shader/paint/histogram.frag",
                                         ShaderResourceDesc());
        if (!sShader)
            return false;
        sShader->setDebugName("Histogram Display");
    }
    if (!sShader->finalize())
        return false;
    // The uniforms are signed, so counts above the largest int32_t are capped instead of turning
    // negative.
    int32_t bins[4][256];
    for (int c = 0; c < 4; ++c)
        for (int j = 0; j < 256; ++j)
            bins[c][j] = int32_t(std::min<uint32_t>(histogram.bins[256 * c + j], 0x7fffffffu));
    const float scaleV[4] = {scale.x, scale.y, scale.z, scale.w};
    const float tint[4] = {light ? 1.0f : 0.0f, light ? 1.0f : 0.0f, light ? 1.0f : 0.0f, 0.5f};
    rux::Render::setShader(&sShader->getShader());
    rux::Render::setParam1i("uBinsRed"_sp, bins[0], 256);
    rux::Render::setParam1i("uBinsGreen"_sp, bins[1], 256);
    rux::Render::setParam1i("uBinsBlue"_sp, bins[2], 256);
    rux::Render::setParam1i("uBinsAlpha"_sp, bins[3], 256);
    rux::Render::setParam4f("uScale"_sp, scaleV);
    rux::Render::setParam1f("uOffsetY"_sp, offsetY);
    rux::Render::setParam4f("uTint"_sp, tint);
    rux::Render::setVertexLayout(nullptr);
    rux::Render::setPrimitiveType(rux::PRIMITIVE_TRIANGLES);
    rux::Render::draw(3);
    return true;
}

void HistogramDisplay::releaseShader()
{
    sShader = nullptr;
}

void HistogramDisplay::drawSelf() const
{
    const GUIRect& r = getBounds();
    const float x0 = r.getX0(), y0 = r.getY0(), x1 = r.getX1(), y1 = r.getY1();
    if (drawFrame && mFrameTexture)
        GUIDraw::frame(mFrameTexture.get(), r, true);
    if (drawGrid) {
        GUIDraw::begin(mLineTexture.get());
        for (int i = 1; i <= 3; ++i) {
            // Splits the extent less one point into quarters: a height of 101 puts lines at 25, 50
            // and 75.
            float y = y0 + float(i) * (y1 - y0 - 1.0f) / 4.0f;
            float x = x0 + float(i) * (x1 - x0 - 1.0f) / 4.0f;
            GUIDraw::line(x0, y, x0 + (x1 - x0 - 1.0f), y, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f);
            GUIDraw::line(x, y0, x, y0 + (y1 - y0 - 1.0f), 1.0f, 1.0f, 1.0f, 1.0f, 1.0f);
        }
        GUIDraw::end();
    }
    GUIDraw::pushScissor(getWorldBounds(), true);
    // Runs before the checks below, which read the bins and pixel count it may replace.
    if (mTiles && mHistogram && mCountedTiles)
        mergeTiles(*mHistogram, *mTiles, mCountedTiles());
    if (mHistogram && channelMode != ModeNone && mHistogram->bins && mHistogram->pixelCount != 0 &&
        rux::Render::getInitialized()) {
        const float ratio = GUIDraw::getPixelRatio();
        float wx = 1.0f, wy = 1.0f;
        makeWorldSpace(wx, wy);
        rux::Rect view;
        // The curves sit one point inside the frame. The view's origin is unsigned, so a negative
        // position is cut to 0 here.
        view.x = uint32_t(std::max(0.0f, std::trunc(wx * ratio)));
        view.y = uint32_t(std::max(0.0f, std::trunc(wy * ratio)));
        view.width = uint32_t(std::max(0.0f, std::trunc(std::max(1.0f, r.getWidth() - 2.0f) * ratio)));
        view.height = uint32_t(std::max(0.0f, std::trunc(std::max(1.0f, r.getHeight() - 2.0f) * ratio)));
        const rux::Rect saved = rux::Render::getViewRect();
        rux::Render::setViewRect(view);
        // Makes up for a cut-off y origin as a fraction of the view's height: y = -10 at ratio 2
        // with 200 pixels gives -0.1. Otherwise it is 0.
        float offsetY = view.height > 0 ? std::min(ratio * wy, 0.0f) / float(view.height) : 0.0f;
        drawCurves(*mHistogram, scaleFor(*mHistogram, channelMode), offsetY, lightTint);
        // The view rectangle is shared render state, so what is drawn next needs the old one back.
        rux::Render::setViewRect(saved);
    }
    GUIDraw::popScissor();
}

}  // namespace qorv
