/*
 * Gathers a stroke's dabs into per-texel coverage, then paints or erases RGBA pixels with it. A
 * dab that raises coverage also marks its block and widens the changed rectangle; painting and
 * erasing share one walk that skips unmarked blocks, so a texel's coverage only counts once its
 * block is marked. With content set, the dabs also build up a premultiplied colour per texel,
 * which painting prefers to the stroke's single colour. Block marks last until clear, while the
 * changed rectangle can be reset on its own between composites.
 */
#include "paint/StrokeBuffer.h"

#include <algorithm>
#include <cmath>

namespace qorv {

float brushFootprint(float d, float hardness, float tightness)
{
    // Written as a negation so that a NaN distance gives 0 as well.
    if (!(d < 1.0f))
        return 0.0f;
    const float h = std::clamp(hardness, 0.0f, 1.0f);
    // Also protects the division below: at hardness 1 each distance that gets here returns, so 1 -
    // h is never 0.
    if (d <= h)
        return 1.0f;
    // With d = 0.75 and h = 0.5, t is 0.5 and `smooth` 0.5; tightness 0 squares that to 0.25,
    // while tightness 1 takes its root, about 0.71.
    const float t = (d - h) / (1.0f - h);
    const float smooth = 1.0f - t * t * (3.0f - 2.0f * t);
    // Tightness 0 gives a soft quadratic-like tail, 1 a narrow shoulder.
    const float exponent = 2.0f - 1.5f * std::clamp(tightness, 0.0f, 1.0f);
    return std::pow(smooth, exponent);
}

StrokeBuffer::StrokeBuffer(int width, int height)
{
    if (width < 1 || height < 1)
        return;
    mWidth = width;
    mHeight = height;
    // Rounded up, so a partial block at the edge gets its own mark: a width of 100 needs 4 blocks,
    // the last one 4 texels wide.
    mBlocksX = (width + kSparseBlock - 1) / kSparseBlock;
    mBlocksY = (height + kSparseBlock - 1) / kSparseBlock;
    mCoverage.assign(size_t(width) * size_t(height), 0.0f);
    mBlockRefs.assign(size_t(mBlocksX) * size_t(mBlocksY), 0);
}

void StrokeBuffer::setPlacedContent(std::shared_ptr<const PlacedContent> content)
{
    // Coverage and block marks stay as they are; only the placed colour starts over.
    mContent = std::move(content);
    if (mContent)
        mPlaced.assign(mCoverage.size() * 4, 0.0f);
    else
        mPlaced.clear();
}

void StrokeBuffer::clear()
{
    std::fill(mCoverage.begin(), mCoverage.end(), 0.0f);
    std::fill(mPlaced.begin(), mPlaced.end(), 0.0f);
    std::fill(mBlockRefs.begin(), mBlockRefs.end(), uint8_t(0));
    resetChanged();
}

void StrokeBuffer::resetChanged()
{
    // The bounds are inclusive, so empty is written as an end before its start; 0 to 0 would
    // already be one texel.
    mChangedX0 = mChangedY0 = 0;
    mChangedX1 = mChangedY1 = -1;
}

// Grows the changed rectangle only. No block is marked, so compositing and erasing here still skip
// blocks that no dab has touched.
void StrokeBuffer::markChanged(int x, int y, int width, int height)
{
    // Clipping keeps the part inside: x = -5 with width 10 becomes texels 0 to 4.
    const int x0 = std::max(x, 0), y0 = std::max(y, 0);
    const int x1 = std::min(x + width, mWidth) - 1, y1 = std::min(y + height, mHeight) - 1;
    if (x1 < x0 || y1 < y0)
        return;
    // The first rectangle replaces the empty one; merging with it would drag the start to 0, 0.
    if (mChangedX1 < mChangedX0 || mChangedY1 < mChangedY0) {
        mChangedX0 = x0, mChangedY0 = y0, mChangedX1 = x1, mChangedY1 = y1;
        return;
    }
    mChangedX0 = std::min(mChangedX0, x0);
    mChangedY0 = std::min(mChangedY0, y0);
    mChangedX1 = std::max(mChangedX1, x1);
    mChangedY1 = std::max(mChangedY1, y1);
}

void StrokeBuffer::changedBounds(int& x, int& y, int& width, int& height) const
{
    if (mChangedX1 < mChangedX0 || mChangedY1 < mChangedY0) {
        x = y = width = height = 0;
        return;
    }
    x = mChangedX0;
    y = mChangedY0;
    width = mChangedX1 - mChangedX0 + 1;
    height = mChangedY1 - mChangedY0 + 1;
}

bool StrokeBuffer::stampDab(const StrokePoint& dab, uint8_t sparseRef)
{
    const float cu = dab.uvPosition.x;
    const float cv = dab.uvPosition.y;
    if (mWidth == 0 || !std::isfinite(cu) || !std::isfinite(cv) || !std::isfinite(dab.radius) ||
        !(dab.radius > 0.0f) || !std::isfinite(dab.flow) || !std::isfinite(dab.hardness) ||
        !std::isfinite(dab.tightness))
        return false;

    // In texels; x and y scale alike since radii are in v units.
    const double rTex = double(dab.radius) * mHeight;
    // The half texel moves from UV to texel indices, whose centres lie at x + 0.5: u = 0.5 on 64
    // texels gives 31.5, midway between 31 and 32.
    const double cx = double(cu) * mWidth - 0.5;
    const double cy = double(cv) * mHeight - 0.5;
    // Clamped while still double, so a huge radius cannot overflow the int conversions in the
    // loops. A centre of 31.5 with a radius of 3.2 texels visits 29 to 34.
    const double x0 = std::max(std::ceil(cx - rTex), 0.0);
    const double x1 = std::min(std::floor(cx + rTex), double(mWidth - 1));
    const double y0 = std::max(std::ceil(cy - rTex), 0.0);
    const double y1 = std::min(std::floor(cy + rTex), double(mHeight - 1));
    if (x0 > x1 || y0 > y1)
        return false;

    const float flow = std::clamp(dab.flow, 0.0f, 1.0f);
    bool changed = false;
    for (int y = int(y0); y <= int(y1); ++y) {
        for (int x = int(x0); x <= int(x1); ++x) {
            const double dx = x - cx;
            const double dy = y - cy;
            const size_t at = size_t(y) * size_t(mWidth) + size_t(x);
            float a = 0.0f;
            if (mContent) {
                // The dab stamps the content's square over its own (top at +v).
                const float sx = float(dx / rTex), sy = float(dy / rTex);
                if (!(std::fabs(sx) < 1.0f && std::fabs(sy) < 1.0f))
                    continue;
                float texel[4];
                const int sheet = std::max(mContent->frames, 1);
                // A frame count below 1 acts as one frame, and frame numbers wrap both ways: frame
                // -1 of 4 is cell 3.
                const int cell = ((dab.frame % sheet) + sheet) % sheet;
                // On a sheet the repeat is folded back into the dab's own frame, or it would run
                // into the neighbour. With 4 frames, cell 1 and cu = 1.25, the fold gives 0.25 and
                // the sample lies at 1.25 / 4 = 0.3125.
                const float cu = (0.5f + 0.5f * sx) * mContent->scale.x, cv = (0.5f - 0.5f * sy) * mContent->scale.y;
                mContent->sample((float(cell) + (sheet > 1 ? cu - std::floor(cu) : cu)) / float(sheet), cv, texel);
                a = std::clamp(texel[3], 0.0f, 1.0f) * flow;
                // Colour is blended premultiplied, with the same step the coverage takes below, so
                // its alpha follows the coverage.
                float* p = &mPlaced[at * 4];
                for (int i = 0; i < 3; ++i)
                    p[i] = texel[i] * a + p[i] * (1.0f - a);
                p[3] = a + p[3] * (1.0f - a);
            } else {
                const float d = float(std::sqrt(dx * dx + dy * dy) / rTex);
                a = brushFootprint(d, dab.hardness, dab.tightness) * flow;
            }
            if (a <= 0.0f)
                continue;
            float& c = mCoverage[at];
            // Two dabs of 0.5 give 0.5 and then 0.75; the sum approaches 1 without passing it.
            const float next = c + (1.0f - c) * a;
            if (next != c) {
                c = next;
                if (mChangedX1 < mChangedX0) {
                    mChangedX0 = mChangedX1 = x;
                    mChangedY0 = mChangedY1 = y;
                } else {
                    mChangedX0 = std::min(mChangedX0, x), mChangedX1 = std::max(mChangedX1, x);
                    mChangedY0 = std::min(mChangedY0, y), mChangedY1 = std::max(mChangedY1, y);
                }
                changed = true;
                // The latest dab's value replaces an earlier one. It has to be nonzero, since 0
                // reads as untouched and the block would be skipped.
                mBlockRefs[size_t(y / kSparseBlock) * size_t(mBlocksX) + size_t(x / kSparseBlock)] = sparseRef;
            }
        }
    }
    return changed;
}

void StrokeBuffer::touchedBounds(int& x, int& y, int& width, int& height) const
{
    // Starts inside out, so the first marked block sets all four bounds and a negative bx1
    // afterwards means none was found.
    int bx0 = mBlocksX, by0 = mBlocksY, bx1 = -1, by1 = -1;
    for (int by = 0; by < mBlocksY; ++by)
        for (int bx = 0; bx < mBlocksX; ++bx)
            if (blockRef(bx, by) != 0) {
                bx0 = std::min(bx0, bx), by0 = std::min(by0, by);
                bx1 = std::max(bx1, bx), by1 = std::max(by1, by);
            }
    if (bx1 < 0) {
        x = y = width = height = 0;
        return;
    }
    x = bx0 * kSparseBlock;
    y = by0 * kSparseBlock;
    // The last block may stick out past the buffer: at width 100, block 3 runs from 96 to 128 and
    // is cut to 4 texels.
    width = std::min((bx1 + 1) * kSparseBlock, mWidth) - x;
    height = std::min((by1 + 1) * kSparseBlock, mHeight) - y;
}

namespace {

// Calls `apply(texel, k)` for every texel the stroke covers, k its coverage (at most 1)
// times the clamped opacity; false when the sizes do not fit.
template <class Apply>
bool strokeBufferForCovered(const StrokeBuffer& stroke, float opacity, std::vector<float>& rgba, int width,
                            int height, Apply apply)
{
    // Checked before the first texel is handed out, so a refused call leaves the pixels as they
    // were.
    if (width != stroke.width() || height != stroke.height() ||
        rgba.size() < size_t(width) * size_t(height) * 4 || !std::isfinite(opacity))
        return false;
    const float o = std::clamp(opacity, 0.0f, 1.0f);
    for (int by = 0; by < stroke.blocksY(); ++by) {
        for (int bx = 0; bx < stroke.blocksX(); ++bx) {
            if (stroke.blockRef(bx, by) == 0)
                continue;
            const int yEnd = std::min((by + 1) * StrokeBuffer::kSparseBlock, height);
            const int xEnd = std::min((bx + 1) * StrokeBuffer::kSparseBlock, width);
            for (int y = by * StrokeBuffer::kSparseBlock; y < yEnd; ++y) {
                for (int x = bx * StrokeBuffer::kSparseBlock; x < xEnd; ++x) {
                    const float k = std::min(stroke.at(x, y), 1.0f) * o;
                    const size_t i = size_t(y) * size_t(width) + size_t(x);
                    if (k > 0.0f)
                        apply(&rgba[i * 4], k, i);
                }
            }
        }
    }
    return true;
}

}  // namespace

void StrokeBuffer::PlacedContent::sample(float u, float v, float out[4]) const
{
    for (int i = 0; i < 4; ++i)
        out[i] = 0.0f;
    if (width < 1 || height < 1 || rgba.size() < size_t(width) * size_t(height) * 4)
        return;
    // Between texels, repeating, as the device samples it.
    const float x = u * float(width) - 0.5f, y = v * float(height) - 0.5f;
    const float fx0 = std::floor(x), fy0 = std::floor(y);
    const float fx = x - fx0, fy = y - fy0;
    // The second modulo brings negative indices back into range. At u = 0, x is -0.5, so the last
    // and the first column are mixed half and half.
    const auto wrap = [](float t, int n) { return ((int(t) % n) + n) % n; };
    const int xs[2] = {wrap(fx0, width), wrap(fx0 + 1.0f, width)};
    const int ys[2] = {wrap(fy0, height), wrap(fy0 + 1.0f, height)};
    for (int j = 0; j < 2; ++j)
        for (int i = 0; i < 2; ++i) {
            const float w = (i ? fx : 1.0f - fx) * (j ? fy : 1.0f - fy);
            const float* p = &rgba[(size_t(ys[j]) * size_t(width) + size_t(xs[i])) * 4];
            float c[4] = {p[0], p[1], p[2], p[3]};
            // Alpha is taken from `p`, because c[1], which held it, has just been overwritten with
            // the grey.
            if (grey)
                c[1] = c[2] = c[0], c[3] = p[1];
            for (int k = 0; k < 4; ++k)
                out[k] += c[k] * w;
        }
}

bool compositeStrokeOnto(const StrokeBuffer& stroke, const vec4& colour, float opacity, std::vector<float>& rgba,
                         int width, int height)
{
    // A surface laid by the dabs gives each texel the colour they laid there.
    const std::vector<float>& placed = stroke.placedColour();
    return strokeBufferForCovered(stroke, opacity, rgba, width, height, [&colour, &placed](float* p, float k, size_t t) {
        vec4 c = colour;
        // Dividing by the laid alpha turns the premultiplied colour back into a straight one.
        // Without content `placed` is empty, the size test fails and `colour` stands.
        if (t * 4 + 3 < placed.size() && placed[t * 4 + 3] > 0.0f)
            for (int i = 0; i < 3; ++i)
                c[i] = placed[t * 4 + i] / placed[t * 4 + 3];
        // Straight alpha, "over": a texel that was transparent takes the paint's colour,
        // not a darkened one.
        const float sourceAlpha = k * c.w;
        const float keptAlpha = p[3] * (1.0f - sourceAlpha);
        const float alpha = sourceAlpha + keptAlpha;
        // Skips the division by zero when clear paint meets a clear texel. Otherwise the colours
        // are weighted by alpha: white at 0.5 over black at 0.5 gives alpha 0.75 and a grey of 0.5
        // / 0.75, about 0.67.
        if (alpha > 0.0f) {
            for (int i = 0; i < 3; ++i)
                p[i] = (c[i] * sourceAlpha + p[i] * keptAlpha) / alpha;
        }
        p[3] = alpha;
    });
}

bool eraseStrokeFrom(const StrokeBuffer& stroke, float opacity, std::vector<float>& rgba, int width, int height)
{
    // Coverage 0.5 at opacity 0.5 takes a quarter of the alpha away, 0.8 becoming 0.6. Colours
    // stay, even where alpha reaches 0.
    return strokeBufferForCovered(stroke, opacity, rgba, width, height,
                                  [](float* p, float k, size_t) { p[3] *= 1.0f - k; });
}

}  // namespace qorv
