/*
 * Smooths noise in a colour image while albedo, normal and luminance weights hold back averaging
 * across edges. `denoiseEdgeAvoiding` prepares the guides, then sends its passes one after another
 * through `EdgeAvoidingPassRunner`: demodulation, variance, the widening filter levels and
 * remodulation. The runner cuts a pass into tiles for the thread pool and turns a callback answer
 * of false into an early exit. Tiles of a pass read shared planes and write only their own pixels;
 * planes are swapped between levels, once the whole pass has finished.
 */
#include "render/denoise/EdgeAvoidingDenoise.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>

namespace qorv {

namespace {

// Tiles are the unit of work and of cancellation.
constexpr uint32_t kEdgeAvoidingTileSize = 64;
// Demodulation divides by at least this, so black albedo does not blow noise up.
constexpr float kEdgeAvoidingMinAlbedo = 0.02f;
// How many local standard deviations a luminance step may be and still be averaged.
constexpr float kEdgeAvoidingLuminanceSigma = 4.0f;
// The five weights sum to 1. A tap's kernel weight is the product of its column and row entries,
// so the centre gets 3/8 * 3/8 = 9/64.
constexpr float kEdgeAvoidingB3[5] = { 1.0f / 16.0f, 1.0f / 4.0f, 3.0f / 8.0f, 1.0f / 4.0f, 1.0f / 16.0f };

// The clamp at zero matters to the callers: they compute l / (1 + l), which would divide by zero
// at l = -1.
float edgeAvoidingLuminance(const float* rgb)
{
    return std::max(0.0f, 0.2126f * rgb[0] + 0.7152f * rgb[1] + 0.0722f * rgb[2]);
}

// Compares two pixels by the guide planes, which it points to but does not own. A null plane drops
// out of the test; with both null the factor is 1 and the exponent stays as it was.
struct EdgeAvoidingGuides {
    const float* albedo = nullptr;
    const float* normal = nullptr;  // unit length, or zero where there is no surface
    float albedoScale = 0.0f;       // 1 / sigma^2 of albedo differences
    int normalSquarings = 0;        // the normal weight is cos^(2^normalSquarings)

    // The guides' weight of q for p: a factor (0 stops the tap) and a term added to
    // the exponent the caller takes once.
    float weight(size_t p, size_t q, float& exponent) const
    {
        float w = 1.0f;
        if (normal) {
            const float* a = normal + 3 * p;
            const float* b = normal + 3 * q;
            const bool surfaceA = a[0] != 0.0f || a[1] != 0.0f || a[2] != 0.0f;
            const bool surfaceB = b[0] != 0.0f || b[1] != 0.0f || b[2] != 0.0f;
            // Pixels without a surface only average among themselves.
            if (surfaceA != surfaceB)
                return 0.0f;
            // When neither pixel has a surface the factor stays 1, and only the albedo term can
            // still separate them.
            if (surfaceA) {
                float c = a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
                if (c <= 0.0f)
                    return 0.0f;
                c = std::min(c, 1.0f);
                // Each squaring doubles the power: 4 give cos^16 and 6 give cos^64. For a cosine
                // of 0.9 that is about 0.185 against 0.001, so more squarings mean a sharper edge.
                for (int i = 0; i < normalSquarings; ++i)
                    c *= c;
                w = c;
            }
        }
        if (albedo) {
            const float* a = albedo + 3 * p;
            const float* b = albedo + 3 * q;
            const float d0 = a[0] - b[0], d1 = a[1] - b[1], d2 = a[2] - b[2];
            // Added to the exponent rather than applied here, so the caller takes one exp for all
            // terms. A difference of 0.1 in one channel adds 0.25 at scale 25 and 1 at scale 100.
            exponent += (d0 * d0 + d1 * d1 + d2 * d2) * albedoScale;
        }
        return w;
    }
};

// Runs one pass over all tiles; false when cancelled.
class EdgeAvoidingPassRunner {
public:
    EdgeAvoidingPassRunner(DenoiseThreadPool& pool, uint32_t width, uint32_t height, uint32_t passCount,
        const EdgeAvoidingDenoiseProgress& progress)
        : mPool(pool), mWidth(width), mHeight(height), mPassCount(passCount), mProgress(progress)
    {
        // Rounds up, so a remainder gets a tile of its own: a width of 130 gives (130 + 63) / 64 =
        // 3 tiles, the last one 2 pixels wide.
        mTilesX = (width + kEdgeAvoidingTileSize - 1) / kEdgeAvoidingTileSize;
        mTilesY = (height + kEdgeAvoidingTileSize - 1) / kEdgeAvoidingTileSize;
    }

    // `rows`(y0, y1, x0, x1) filters one tile.
    bool run(const std::function<void(uint32_t, uint32_t, uint32_t, uint32_t)>& tile)
    {
        // Asks the callback before any work is queued; after a cancel `report` answers false
        // without calling it again.
        if (!report(double(mPass) / mPassCount))
            return false;
        const uint32_t tiles = mTilesX * mTilesY;
        uint32_t doneTiles = 0;
        mPool.run(tiles, [&](uint32_t index) {
            // The pool still hands out the remaining indices after a cancel, so each of them
            // returns here without filtering.
            if (mCancelled.load(std::memory_order_relaxed))
                return;
            const uint32_t tx = index % mTilesX, ty = index / mTilesX;
            const uint32_t x0 = tx * kEdgeAvoidingTileSize, y0 = ty * kEdgeAvoidingTileSize;
            tile(y0, std::min(mHeight, y0 + kEdgeAvoidingTileSize), x0, std::min(mWidth, x0 + kEdgeAvoidingTileSize));
            // Held over the count and the callback, so shares rise in order and two threads never
            // call back at once. Halfway through the third of 8 passes the share is (2 + 0.5) / 8
            // = 0.3125.
            std::lock_guard<std::mutex> lock(mProgressMutex);
            ++doneTiles;
            // The flag is read again under the lock: another tile may have cancelled while this
            // one was being filtered, and the callback must not be called after it has answered
            // false.
            if (!mCancelled.load(std::memory_order_relaxed) && mProgress
                && !mProgress((mPass + double(doneTiles) / tiles) / mPassCount))
                mCancelled.store(true);
        });
        ++mPass;
        return !mCancelled.load();
    }

    bool finish() { return report(1.0); }

private:
    bool report(double value)
    {
        if (mCancelled.load())
            return false;
        if (mProgress && !mProgress(value))
            mCancelled.store(true);
        return !mCancelled.load();
    }

    DenoiseThreadPool& mPool;
    uint32_t mWidth, mHeight, mPassCount;
    uint32_t mTilesX = 0, mTilesY = 0;
    uint32_t mPass = 0;
    // Held by reference, so the callback must outlive the runner.
    const EdgeAvoidingDenoiseProgress& mProgress;
    std::mutex mProgressMutex;
    std::atomic<bool> mCancelled{ false };
};

}  // namespace

bool denoiseEdgeAvoiding(DenoiseThreadPool& pool, const EdgeAvoidingDenoiseInput& input, std::vector<float>& result,
    const EdgeAvoidingDenoiseProgress& progress)
{
    const uint32_t w = input.width, h = input.height;
    const size_t count = size_t(w) * h;
    // A plane whose size does not match the image counts as absent, which keeps the indexing below
    // within bounds.
    const bool useAlbedo = !input.selfGuided && input.albedo.size() == count * 3;
    const bool useNormal = !input.selfGuided && input.normal.size() == count * 3;
    const bool useLuminance = !input.selfGuided;

    EdgeAvoidingGuides guides;
    // A self-guided run compares the raw colour at all levels, since this pointer stays on the
    // input and not on the filtered planes.
    guides.albedo = input.selfGuided ? input.color.data() : useAlbedo ? input.albedo.data() : nullptr;
    // Normals are compared as unit vectors; a (near) zero one marks "no surface".
    std::vector<float> unitNormals;
    if (useNormal) {
        unitNormals.resize(count * 3, 0.0f);
        for (size_t p = 0; p < count; ++p) {
            const float* n = &input.normal[3 * p];
            const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
            if (length > 1e-3f)
                for (int c = 0; c < 3; ++c)
                    unitNormals[3 * p + c] = n[c] / length;
        }
    }
    guides.normal = useNormal ? unitNormals.data() : nullptr;
    // Noisy guides get softer edges so their own noise does not stop the filter.
    guides.albedoScale = input.cleanAux ? 1.0f / (0.1f * 0.1f) : 1.0f / (0.2f * 0.2f);
    guides.normalSquarings = input.cleanAux ? 6 : 4;

    std::vector<float> signal(count * 3), next(count * 3);
    std::vector<float> luminance(count), nextLuminance(count), variance(count), nextVariance(count);
    result.resize(count * 3);

    // The three fixed passes are demodulation, variance and remodulation. The number must match
    // the `run` calls below, or the reported share would end short of 1 or go past it.
    const uint32_t passCount = 3 + input.levels;
    EdgeAvoidingPassRunner runner(pool, w, h, passCount, progress);

    // Demodulate and compress luminance, so a bright pixel does not own its neighbours.
    const bool ok = runner.run([&](uint32_t y0, uint32_t y1, uint32_t x0, uint32_t x1) {
        for (uint32_t y = y0; y < y1; ++y)
            for (uint32_t x = x0; x < x1; ++x) {
                const size_t p = size_t(y) * w + x;
                for (int c = 0; c < 3; ++c) {
                    float v = input.color[3 * p + c];
                    if (useAlbedo)
                        v /= std::max(input.albedo[3 * p + c], kEdgeAvoidingMinAlbedo);
                    signal[3 * p + c] = v;
                }
                const float l = edgeAvoidingLuminance(&signal[3 * p]);
                // The HDR curve maps 1 to 0.5 and 9 to 0.9, so luminance stays below 1 and
                // differences among very bright pixels shrink. Only the weights use it; the signal
                // itself stays uncompressed.
                luminance[p] = input.hdr ? l / (1.0f + l) : std::min(l, 1.0f);
            }
    });
    if (!ok)
        return false;

    // The noise estimate: luminance variance among alike neighbours.
    if (!runner.run([&](uint32_t y0, uint32_t y1, uint32_t x0, uint32_t x1) {
            for (uint32_t y = y0; y < y1; ++y)
                for (uint32_t x = x0; x < x1; ++x) {
                    const size_t p = size_t(y) * w + x;
                    float sw = 0.0f, s1 = 0.0f, s2 = 0.0f;
                    for (int dy = -2; dy <= 2; ++dy) {
                        const int64_t qy = int64_t(y) + dy;
                        if (qy < 0 || qy >= int64_t(h))
                            continue;
                        for (int dx = -2; dx <= 2; ++dx) {
                            const int64_t qx = int64_t(x) + dx;
                            if (qx < 0 || qx >= int64_t(w))
                                continue;
                            const size_t q = size_t(qy) * w + size_t(qx);
                            float exponent = 0.0f;
                            float g = guides.weight(p, q, exponent);
                            // A pixel compared with itself has exponent 0 and a factor of about 1,
                            // so `sw` is above zero even when no neighbour is alike.
                            if (g > 0.0f && exponent > 0.0f)
                                g *= std::exp(-exponent);
                            sw += g;
                            s1 += g * luminance[q];
                            s2 += g * luminance[q] * luminance[q];
                        }
                    }
                    const float mean = s1 / sw;
                    // Mean of the squares minus square of the mean. Two equal weights on 0.2 and
                    // 0.6 give 0.2 - 0.16 = 0.04. Rounding can push a flat area slightly below
                    // zero, and the square root taken later needs the clamp.
                    variance[p] = std::max(0.0f, s2 / sw - mean * mean);
                }
        }))
        return false;

    for (uint32_t level = 0; level < input.levels; ++level) {
        // Taps lie `step` pixels apart: level 0 reaches 2 pixels to each side, level 4 with step
        // 16 reaches 32. The number of taps stays at 25 at most.
        const int step = 1 << level;
        if (!runner.run([&](uint32_t y0, uint32_t y1, uint32_t x0, uint32_t x1) {
                for (uint32_t y = y0; y < y1; ++y)
                    for (uint32_t x = x0; x < x1; ++x) {
                        const size_t p = size_t(y) * w + x;
                        const float lp = luminance[p];
                        // With variance 0.04 the divisor is about 4 * 0.2 = 0.8, so a luminance
                        // step of 0.4 adds 0.5 to the exponent. The small constant keeps the
                        // division defined where the variance is zero.
                        const float inverseSigma = 1.0f / (kEdgeAvoidingLuminanceSigma * std::sqrt(variance[p]) + 1e-4f);
                        float sw = 0.0f, sv = 0.0f, rgb[3] = { 0.0f, 0.0f, 0.0f };
                        for (int dy = -2; dy <= 2; ++dy) {
                            const int64_t qy = int64_t(y) + int64_t(dy) * step;
                            if (qy < 0 || qy >= int64_t(h))
                                continue;
                            for (int dx = -2; dx <= 2; ++dx) {
                                const int64_t qx = int64_t(x) + int64_t(dx) * step;
                                if (qx < 0 || qx >= int64_t(w))
                                    continue;
                                const size_t q = size_t(qy) * w + size_t(qx);
                                float wq = kEdgeAvoidingB3[dx + 2] * kEdgeAvoidingB3[dy + 2];
                                // The centre tap skips the edge tests and keeps its 9/64. That
                                // keeps `sw` above zero when all other taps are stopped, so the
                                // divisions below are defined.
                                if (q != p) {
                                    float exponent = 0.0f;
                                    const float g = guides.weight(p, q, exponent);
                                    if (g <= 0.0f)
                                        continue;
                                    if (useLuminance)
                                        exponent += std::fabs(lp - luminance[q]) * inverseSigma;
                                    wq *= g * std::exp(-exponent);
                                    if (wq <= 0.0f)
                                        continue;
                                }
                                sw += wq;
                                // Weights are squared because this is the variance of a weighted
                                // mean, with the taps taken as independent. Four equal weights
                                // over equal variances leave a quarter of the variance after the
                                // division by sw * sw.
                                sv += wq * wq * variance[q];
                                for (int c = 0; c < 3; ++c)
                                    rgb[c] += wq * signal[3 * q + c];
                            }
                        }
                        for (int c = 0; c < 3; ++c)
                            next[3 * p + c] = rgb[c] / sw;
                        nextVariance[p] = sv / (sw * sw);
                        // Later levels compare filtered luminance.
                        const float l = edgeAvoidingLuminance(&next[3 * p]);
                        nextLuminance[p] = input.hdr ? l / (1.0f + l) : std::min(l, 1.0f);
                    }
            }))
            return false;
        // All three planes move together, so the next level sees colour, variance and luminance of
        // the same pass. The swap only exchanges storage; the old planes are overwritten next.
        signal.swap(next);
        variance.swap(nextVariance);
        luminance.swap(nextLuminance);
    }

    if (!runner.run([&](uint32_t y0, uint32_t y1, uint32_t x0, uint32_t x1) {
            for (uint32_t y = y0; y < y1; ++y)
                for (uint32_t x = x0; x < x1; ++x) {
                    const size_t p = size_t(y) * w + x;
                    for (int c = 0; c < 3; ++c) {
                        float v = signal[3 * p + c];
                        // The floor must equal the one used in demodulation, or dark pixels would
                        // change brightness. An albedo of 0.005 was divided as 0.02 and is
                        // multiplied back as 0.02.
                        if (useAlbedo)
                            v *= std::max(input.albedo[3 * p + c], kEdgeAvoidingMinAlbedo);
                        result[3 * p + c] = v;
                    }
                }
        }))
        return false;
    // The callback can still cancel at 1.0, in which case the answer is false although `result`
    // has been filled.
    return runner.finish();
}

}  // namespace qorv
