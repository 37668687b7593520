// The denoiser against an analytic reference and on made-up noise: error and structure
// against the reference, edges kept where a blur loses them, noise variance, mean and
// edge width, image layouts, cancellation and thread-count independence.
//
// The scene is the ray-tracing fixture seen from the top (orthographic, x, z in
// [-4, 4], 128 x 128): a sphere of radius 1 on the plane y = 0 under a uniform sky of
// radiance 1, both Lambertian; the sphere's albedo is 0.5, the plane's 0.8 where
// floor(2x) + floor(2z) is even, else 0.2. Light bounces once: a pixel's radiance is
// its albedo times the cosine-weighted share of its hemisphere that sees the sky.
// That has a closed form (the reference): a plane point at distance d from the
// contact point sees the sphere with form factor 1 / (1 + d^2)^1.5, a sphere point
// with normal height n_y sees the sky with (1 + n_y) / 2 (the plane, taken as
// unbounded, hides the rest). The noisy image estimates the same with 4
// cosine-distributed rays a pixel through each pixel's centre, so its expectation is
// the reference; the guides are the albedo and normal at the centre.

#include "core/Log.h"
#include "image/Image.h"
#include "image/ImagePixels.h"
#include "image/codecs/ImageLoader.h"
#include "render/denoise/DenoiseDevice.h"
#include "render/denoise/DenoiseFilter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

using namespace qorv;

namespace {

// The view is 8 units wide, so a pixel covers 8 / 128 = 0.0625 units and a checker square of half
// a unit is 8 pixels wide.
constexpr uint32_t kDnSize = 128;

// Four images of the same view and layout, so one index addresses the same pixel and channel in
// each.
struct DnScene {
    std::vector<float> noisy, reference, albedo, normal;  // 3 floats a pixel
};

// A point on the sphere's or the plane's surface seen through pixel (i, j).
struct DnHit {
    // The height also tells the surfaces apart: exactly 0 on the plane, at least 1 on the visible
    // upper half of the sphere. The functions below branch on it.
    float position[3];
    float normal[3];
    float albedo;
};

// Looks straight down, so a pixel's x and z are those of the surface point and only the height
// must be found. Pixel 0 has its centre at -4 + 0.5 * 0.0625 = -3.96875.
DnHit dnHitAt(uint32_t i, uint32_t j)
{
    const float x = -4.0f + (float(i) + 0.5f) * 8.0f / kDnSize;
    const float z = -4.0f + (float(j) + 0.5f) * 8.0f / kDnSize;
    DnHit hit;
    const float r2 = x * x + z * z;
    // Inside the unit circle the sphere hides the plane. Its centre is at height 1, so the offset
    // from the centre is the unit normal, and the point lies 1 above the normal's height.
    if (r2 < 1.0f) {
        const float ny = std::sqrt(1.0f - r2);
        hit = { { x, 1.0f + ny, z }, { x, ny, z }, 0.5f };
    } else {
        // `floor` keeps the squares equally wide across zero, where a plain cast would merge two
        // of them. A negative even sum still has remainder 0: at -3.96875 on both axes the sum is
        // -8 + -8 = -16, a bright square.
        const bool even = (int(std::floor(2.0f * x)) + int(std::floor(2.0f * z))) % 2 == 0;
        hit = { { x, 0.0f, z }, { 0.0f, 1.0f, 0.0f }, even ? 0.8f : 0.2f };
    }
    return hit;
}

float dnReferenceAt(const DnHit& hit)
{
    // At the top of the sphere the normal height is 1 and the result 0.5 * 0.5 * 2 = 0.5; towards
    // the rim it falls to 0.25.
    if (hit.position[1] > 0.0f)
        return hit.albedo * 0.5f * (1.0f + hit.normal[1]);
    const float d2 = hit.position[0] * hit.position[0] + hit.position[2] * hit.position[2];
    // Right beside the sphere's outline, at distance 1, the open share is 1 - 1 / 2^1.5 = 0.646,
    // so a bright square has radiance 0.517 and a dark one 0.129.
    return hit.albedo * (1.0f - 1.0f / std::pow(1.0f + d2, 1.5f));
}

// Whether a ray from a surface point reaches the sky.
bool dnSeesSky(const DnHit& hit, const float* dir)
{
    if (hit.position[1] > 0.0f)
        return dir[1] > 0.0f;  // the sphere is convex; only the plane can block it
    // The origin is taken relative to the sphere's centre, which reduces the hit test to a
    // quadratic in the distance. `dir` must have unit length, since the leading coefficient is
    // taken as 1.
    const float o[3] = { hit.position[0], hit.position[1] - 1.0f, hit.position[2] };
    const float b = o[0] * dir[0] + o[1] * dir[1] + o[2] * dir[2];
    const float c = o[0] * o[0] + o[1] * o[1] + o[2] * o[2] - 1.0f;
    const float disc = b * b - c;
    // The ray is blocked only if it meets the sphere ahead of it. A line that meets the sphere
    // behind the origin has negative distances and still reaches the sky.
    return !(disc > 0.0f && -b - std::sqrt(disc) > 0.0f);
}

// Builds the noisy image and its exact counterpart from the same hits, so that the two differ by
// sampling noise alone.
DnScene dnMakeScene(uint32_t samples)
{
    DnScene scene;
    const size_t floats = size_t(kDnSize) * kDnSize * 3;
    scene.noisy.resize(floats);
    scene.reference.resize(floats);
    scene.albedo.resize(floats);
    scene.normal.resize(floats);
    // A fixed seed and a fixed pixel order give the same noise in each call with the same sample
    // count, so the tests work on repeatable input.
    std::mt19937 rng(1234);
    std::uniform_real_distribution<float> uniform(0.0f, 1.0f);
    for (uint32_t j = 0; j < kDnSize; ++j)
        for (uint32_t i = 0; i < kDnSize; ++i) {
            const size_t p = (size_t(j) * kDnSize + i) * 3;
            const DnHit hit = dnHitAt(i, j);
            // An orthonormal frame around the normal.
            const float* n = hit.normal;
            // Choosing the sign after the normal's z keeps the divisor at least 1 in size, so no
            // direction divides by zero. For the plane's normal (0, 1, 0) the frame is t = (1, 0,
            // 0) and s = (0, 0, -1).
            const float sign = n[2] >= 0.0f ? 1.0f : -1.0f;
            const float a = -1.0f / (sign + n[2]);
            const float bxy = n[0] * n[1] * a;
            const float t[3] = { 1.0f + sign * n[0] * n[0] * a, sign * bxy, -sign * n[0] };
            const float s[3] = { bxy, sign + n[1] * n[1] * a, -n[1] };
            uint32_t sky = 0;
            for (uint32_t k = 0; k < samples; ++k) {
                const float u1 = uniform(rng), u2 = uniform(rng);
                // The square root spreads points evenly over the unit disc; lifted onto the
                // hemisphere they are distributed by the cosine. The weight is thus in the
                // directions, and a plain count of rays that see the sky is enough.
                const float r = std::sqrt(u1), phi = 6.2831853f * u2;
                const float lx = r * std::cos(phi), ly = r * std::sin(phi), lz = std::sqrt(std::max(0.0f, 1.0f - u1));
                const float dir[3] = { lx * t[0] + ly * s[0] + lz * n[0], lx * t[1] + ly * s[1] + lz * n[1],
                    lx * t[2] + ly * s[2] + lz * n[2] };
                sky += dnSeesSky(hit, dir) ? 1 : 0;
            }
            // With 4 rays the share moves in quarters, so a bright plane pixel can only be 0, 0.2,
            // 0.4, 0.6 or 0.8. That coarse step is the noise to be removed.
            const float value = hit.albedo * float(sky) / float(samples);
            const float reference = dnReferenceAt(hit);
            // Radiance and albedo are grey and repeated over the channels; only the normal differs
            // from one channel to the next.
            for (int c = 0; c < 3; ++c) {
                scene.noisy[p + c] = value;
                scene.reference[p + c] = reference;
                scene.albedo[p + c] = hit.albedo;
                scene.normal[p + c] = hit.normal[c];
            }
        }
    return scene;
}

// Uses EXPECT because the ASSERT macros return without a value and so cannot stand in a function
// that returns one.
std::shared_ptr<DenoiseDevice> dnDevice(int32_t threads)
{
    std::shared_ptr<DenoiseDevice> device = DenoiseDevice::create();
    device->set("numThreads", threads);
    EXPECT_TRUE(device->commit());
    return device;
}

// Denoises packed float images of the fixture's size; the device's error on failure.
std::vector<float> dnDenoise(DenoiseDevice& device, std::vector<float> color, std::vector<float>* albedo,
    std::vector<float>* normal, uint32_t width, uint32_t height, int32_t quality = 6, bool cleanAux = true)
{
    // The colour is taken by value as `setImage` wants writable memory; it and `out` live until
    // `execute` has returned. Filling `out` with -1 makes pixels that were never written stand
    // out.
    std::vector<float> out(color.size(), -1.0f);
    std::unique_ptr<DenoiseFilter> filter = device.newFilter("RT");
    filter->setImage("color", color.data(), DenoiseFormat::Float3, width, height);
    if (albedo)
        filter->setImage("albedo", albedo->data(), DenoiseFormat::Float3, width, height);
    if (normal)
        filter->setImage("normal", normal->data(), DenoiseFormat::Float3, width, height);
    filter->setImage("output", out.data(), DenoiseFormat::Float3, width, height);
    filter->set("quality", quality);
    filter->set("hdr", true);
    filter->set("cleanAux", cleanAux);
    EXPECT_TRUE(filter->commit());
    EXPECT_TRUE(filter->execute());
    std::string message;
    // Reading the error also clears it, so a device can serve several calls without one run's
    // error showing up in the next.
    EXPECT_EQ(device.getError(&message), DenoiseError::None) << message;
    return out;
}

// Averages over all values of all channels. Both vectors must have the same length and not be
// empty.
double dnRmse(const std::vector<float>& a, const std::vector<float>& b)
{
    double sum = 0.0;
    for (size_t i = 0; i < a.size(); ++i)
        sum += double(a[i] - b[i]) * (a[i] - b[i]);
    return std::sqrt(sum / double(a.size()));
}

// Mean SSIM of the first channel over 8 x 8 windows, 4 pixels apart.
double dnSsim(const std::vector<float>& a, const std::vector<float>& b, uint32_t size)
{
    // The usual stabilising constants for values in a range of 1. They keep flat windows, where
    // means or variances are near 0, from dividing by almost nothing.
    const double c1 = 0.01 * 0.01, c2 = 0.03 * 0.03;
    double total = 0.0;
    uint32_t windows = 0;
    // Only whole windows count: 128 pixels give 31 positions on each axis, 961 in all. `size` must
    // be at least 8, or there is nothing to average.
    for (uint32_t y = 0; y + 8 <= size; y += 4)
        for (uint32_t x = 0; x + 8 <= size; x += 4) {
            double ma = 0, mb = 0, va = 0, vb = 0, cov = 0;
            for (uint32_t v = y; v < y + 8; ++v)
                for (uint32_t u = x; u < x + 8; ++u) {
                    ma += a[(size_t(v) * size + u) * 3];
                    mb += b[(size_t(v) * size + u) * 3];
                }
            ma /= 64;
            mb /= 64;
            // A second pass is needed because the deviations refer to the finished window means.
            for (uint32_t v = y; v < y + 8; ++v)
                for (uint32_t u = x; u < x + 8; ++u) {
                    const double da = a[(size_t(v) * size + u) * 3] - ma, db = b[(size_t(v) * size + u) * 3] - mb;
                    va += da * da;
                    vb += db * db;
                    cov += da * db;
                }
            // 64 pixels less one, the sample variance; the covariance uses the same divisor so
            // that equal windows score 1.
            va /= 63;
            vb /= 63;
            cov /= 63;
            total += (2 * ma * mb + c1) * (2 * cov + c2) / ((ma * ma + mb * mb + c1) * (va + vb + c2));
            ++windows;
        }
    return total / windows;
}

// Forward differences to the right and downwards, so x and y must stay below `size` - 1; the loops
// in `dnEdgeKept` stop one short for that reason.
double dnGradientAt(const std::vector<float>& image, uint32_t x, uint32_t y, uint32_t size)
{
    const float p = image[(size_t(y) * size + x) * 3];
    return std::fabs(image[(size_t(y) * size + x + 1) * 3] - p) + std::fabs(image[(size_t(y + 1) * size + x) * 3] - p);
}

// The share of the reference's gradient `image` keeps where the reference's edges are
// strongest (gradient at least half the largest).
double dnEdgeKept(const std::vector<float>& image, const std::vector<float>& reference, uint32_t size)
{
    // The threshold hangs on the largest gradient, so it takes a pass of its own. The reference
    // must not be flat, or the share would be 0 / 0.
    double largest = 0.0;
    for (uint32_t y = 0; y + 1 < size; ++y)
        for (uint32_t x = 0; x + 1 < size; ++x)
            largest = std::max(largest, dnGradientAt(reference, x, y, size));
    double kept = 0.0, wanted = 0.0;
    for (uint32_t y = 0; y + 1 < size; ++y)
        for (uint32_t x = 0; x + 1 < size; ++x) {
            const double g = dnGradientAt(reference, x, y, size);
            if (g >= 0.5 * largest) {
                wanted += g;
                // Each pixel is capped at what the reference has there, so extra gradient from
                // noise cannot pay for an edge lost elsewhere. With wanted 0.6 and 0.4 and found
                // 0.9 and 0.2, the share is (0.6 + 0.2) / 1.0 = 0.8.
                kept += std::min(g, dnGradientAt(image, x, y, size));
            }
        }
    return kept / wanted;
}

std::vector<float> dnBoxBlur5(const std::vector<float>& image, uint32_t size)
{
    std::vector<float> out(image.size());
    for (uint32_t y = 0; y < size; ++y)
        for (uint32_t x = 0; x < size; ++x)
            for (int c = 0; c < 3; ++c) {
                float sum = 0.0f;
                int n = 0;
                for (int dy = -2; dy <= 2; ++dy)
                    for (int dx = -2; dx <= 2; ++dx) {
                        const int u = int(x) + dx, v = int(y) + dy;
                        // Pixels outside are left out and the divisor counts those present, 9 in a
                        // corner and 25 inside, so the border does not darken.
                        if (u < 0 || v < 0 || u >= int(size) || v >= int(size))
                            continue;
                        sum += image[(size_t(v) * size + size_t(u)) * 3 + size_t(c)];
                        ++n;
                    }
                out[(size_t(y) * size + x) * 3 + size_t(c)] = sum / float(n);
            }
    return out;
}

// Writes "<name>.exr" into $LANTRIX_TEST_IMAGES when that is set.
void dnWriteJudged(const std::vector<float>& rgb, uint32_t size, const char* name)
{
    const char* folder = std::getenv("LANTRIX_TEST_IMAGES");
    // An empty value counts as unset, so ordinary runs write no files.
    if (!folder || !*folder)
        return;
    SmartReference<Image> image = Image::create(ImageDesc(size, size, ImageFormat::RGBA_FLOAT32), name);
    ASSERT_TRUE(image);
    float* out = reinterpret_cast<float*>(image->getData());
    // Widens three channels to the four of the image format, with opaque alpha.
    for (size_t p = 0; p < size_t(size) * size; ++p) {
        for (int c = 0; c < 3; ++c)
            out[4 * p + c] = rgb[3 * p + c];
        out[4 * p + 3] = 1.0f;
    }
    EXPECT_TRUE(ImageLoader::writeFile(image.get(), (std::string(folder) + "/" + name + ".exr").c_str()));
}

}  // namespace

// Ties the measures together: the error must drop and the structure improve, while the strong
// edges stay. A plain blur could pass on noise but fails on edges.
TEST(Denoiser, FixtureBeatsNoiseAndKeepsEdgesABlurLoses)
{
    DnScene scene = dnMakeScene(4);
    std::shared_ptr<DenoiseDevice> device = dnDevice(2);
    const std::vector<float> denoised = dnDenoise(*device, scene.noisy, &scene.albedo, &scene.normal, kDnSize, kDnSize);
    dnWriteJudged(scene.noisy, kDnSize, "dn_noisy");
    dnWriteJudged(denoised, kDnSize, "dn_denoised");
    dnWriteJudged(scene.reference, kDnSize, "dn_ref");

    const double noisyError = dnRmse(scene.noisy, scene.reference);
    const double denoisedError = dnRmse(denoised, scene.reference);
    std::printf("RMSE %.4f -> %.4f, SSIM %.3f -> %.3f, edges kept %.2f (5 x 5 box %.2f)\n", noisyError, denoisedError,
        dnSsim(scene.noisy, scene.reference, kDnSize), dnSsim(denoised, scene.reference, kDnSize),
        dnEdgeKept(denoised, scene.reference, kDnSize), dnEdgeKept(dnBoxBlur5(scene.noisy, kDnSize), scene.reference, kDnSize));
    // A noisy error of 0.15, for instance, would have to come down to 0.05 or less.
    EXPECT_GE(noisyError / denoisedError, 3.0) << noisyError << " -> " << denoisedError;
    EXPECT_GT(dnSsim(denoised, scene.reference, kDnSize), dnSsim(scene.noisy, scene.reference, kDnSize));
    EXPECT_GE(dnEdgeKept(denoised, scene.reference, kDnSize), 0.8);
    // The measure tells a blur apart: a 5 x 5 box keeps a fraction of those edges.
    EXPECT_LT(dnEdgeKept(dnBoxBlur5(scene.noisy, kDnSize), scene.reference, kDnSize), 0.5);
}

// Flat guides offer no edges to keep, so the filter is free to average, and what is measured is
// its smoothing alone.
TEST(Denoiser, ConstantWithGaussianNoiseLosesVarianceNotMean)
{
    const uint32_t size = 96;
    const size_t floats = size_t(size) * size * 3;
    std::vector<float> color(floats), albedo(floats, 0.5f), normal(floats);
    std::mt19937 rng(77);
    // A deviation of 0.2 is a variance of 0.04, which the ratio of 4 below requires to fall to
    // about 0.01.
    std::normal_distribution<float> noise(0.0f, 0.2f);
    for (size_t i = 0; i < floats; ++i)
        color[i] = 1.0f + noise(rng);
    // Sets each pixel's third channel only, which gives the unit normal (0, 0, 1) everywhere.
    for (size_t p = 0; p < floats; p += 3)
        normal[p + 2] = 1.0f;
    std::shared_ptr<DenoiseDevice> device = dnDevice(2);
    // The bounds hold for each quality, including the one with the fewest levels.
    for (int32_t quality : { 4, 5, 6 }) {
        const std::vector<float> out = dnDenoise(*device, color, &albedo, &normal, size, size, quality);
        auto stats = [](const std::vector<float>& v, double& mean, double& variance) {
            mean = 0.0;
            for (float x : v)
                mean += x;
            mean /= double(v.size());
            variance = 0.0;
            for (float x : v)
                variance += (x - mean) * (x - mean);
            variance /= double(v.size());
        };
        double inMean, inVariance, outMean, outVariance;
        stats(color, inMean, inVariance);
        stats(out, outMean, outVariance);
        EXPECT_GE(inVariance / outVariance, 4.0) << "quality " << quality;
        // Averaging must not shift the brightness: the mean may move by at most one percent of its
        // input value.
        EXPECT_NEAR(outMean, inMean, 0.01 * inMean) << "quality " << quality;
    }
}

// Leaves the normal out, so the albedo is the only guide that marks the step.
TEST(Denoiser, AlbedoStepStaysSharp)
{
    const uint32_t width = 64, height = 32;
    const size_t floats = size_t(width) * height * 3;
    std::vector<float> color(floats), albedo(floats);
    std::mt19937 rng(5);
    std::normal_distribution<float> noise(0.0f, 0.2f);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c) {
                const size_t i = (size_t(y) * width + x) * 3 + size_t(c);
                albedo[i] = x < width / 2 ? 0.2f : 0.8f;
                // The noise scales with the albedo, as it does for lit surfaces: a deviation of
                // 0.04 on the dark side and 0.16 on the bright one.
                color[i] = albedo[i] * (1.0f + noise(rng));
            }
    std::shared_ptr<DenoiseDevice> device = dnDevice(2);
    const std::vector<float> out = dnDenoise(*device, color, &albedo, nullptr, width, height);
    // The column means across the step: count the columns between 10 % and 90 %.
    std::vector<double> profile(width, 0.0);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            profile[x] += out[(size_t(y) * width + x) * 3] / height;
    // Columns 4 and 59 stand for the two flat sides, away from both the image border and the step
    // at column 32.
    const double low = profile[4], high = profile[width - 5];
    // The true difference is 0.6. Without a step of real height the 10 % and 90 % marks below
    // would mean nothing, so the test stops here.
    ASSERT_GT(high - low, 0.4);
    uint32_t between = 0;
    // With sides of 0.2 and 0.8 the marks lie at 0.26 and 0.74. A box of 5 columns would leave
    // 0.32, 0.44, 0.56 and 0.68 between them, four columns where two are allowed.
    for (double v : profile)
        between += v > low + 0.1 * (high - low) && v < low + 0.9 * (high - low) ? 1 : 0;
    EXPECT_LE(between, 2u);
}

// Runs the same scene through packed, padded and half layouts. The packed result is the yardstick
// for the other two.
TEST(Denoiser, LayoutsAndFormatsAgree)
{
    const DnScene scene = dnMakeScene(4);
    std::shared_ptr<DenoiseDevice> device = dnDevice(2);
    // The scene is const while `setImage` takes writable memory, hence the copies.
    std::vector<float> albedo = scene.albedo, normal = scene.normal;
    const std::vector<float> packed = dnDenoise(*device, scene.noisy, &albedo, &normal, kDnSize, kDnSize);

    // Float pixels of 16 bytes in rows padded by 40 bytes, denoised in place: the
    // fourth channel and the padding stay as they were.
    const size_t rowFloats = kDnSize * 4 + 10;
    // A value the scene cannot produce, so any write outside the three channels shows.
    const float kSentinel = 123.0f;
    std::vector<float> padded(rowFloats * kDnSize, kSentinel);
    for (uint32_t y = 0; y < kDnSize; ++y)
        for (uint32_t x = 0; x < kDnSize; ++x)
            for (int c = 0; c < 3; ++c)
                padded[y * rowFloats + x * 4 + size_t(c)] = scene.noisy[(size_t(y) * kDnSize + x) * 3 + size_t(c)];
    {
        std::unique_ptr<DenoiseFilter> filter = device->newFilter("RT");
        // The row stride is in bytes: 522 floats make 2088, of which the pixels use 2048.
        filter->setImage("color", padded.data(), DenoiseFormat::Float3, kDnSize, kDnSize, 0, 16, rowFloats * 4);
        filter->setImage("albedo", albedo.data(), DenoiseFormat::Float3, kDnSize, kDnSize);
        filter->setImage("normal", normal.data(), DenoiseFormat::Float3, kDnSize, kDnSize);
        filter->setImage("output", padded.data(), DenoiseFormat::Float3, kDnSize, kDnSize, 0, 16, rowFloats * 4);
        // The filter's default is false whereas `dnDenoise` passes true; without this line the two
        // runs would differ in more than their layout. Quality and hdr already agree by default.
        filter->set("cleanAux", true);
        ASSERT_TRUE(filter->commit());
        ASSERT_TRUE(filter->execute());
    }
    double largest = 0.0;
    for (uint32_t y = 0; y < kDnSize; ++y) {
        for (uint32_t x = 0; x < kDnSize; ++x) {
            for (int c = 0; c < 3; ++c)
                largest = std::max(largest,
                    double(std::fabs(padded[y * rowFloats + x * 4 + size_t(c)] - packed[(size_t(y) * kDnSize + x) * 3 + size_t(c)])));
            ASSERT_EQ(padded[y * rowFloats + x * 4 + 3], kSentinel);
        }
        for (size_t i = kDnSize * 4; i < rowFloats; ++i)
            ASSERT_EQ(padded[y * rowFloats + i], kSentinel);
    }
    // Exact equality is right here: strides matter only while copying in and out, and the filter
    // itself sees the same floats.
    EXPECT_EQ(largest, 0.0);

    // Three halves in 8-byte pixels, in a separate output after a 16-byte offset.
    std::vector<uint16_t> halves(size_t(kDnSize) * kDnSize * 4, 0xBEEF), halfOut(size_t(kDnSize) * kDnSize * 4 + 8, 0xBEEF);
    for (size_t p = 0; p < size_t(kDnSize) * kDnSize; ++p)
        for (int c = 0; c < 3; ++c)
            halves[4 * p + size_t(c)] = HalfFloat::fromFloat(scene.noisy[3 * p + size_t(c)]);
    {
        std::unique_ptr<DenoiseFilter> filter = device->newFilter("RT");
        filter->setImage("color", halves.data(), DenoiseFormat::Half3, kDnSize, kDnSize, 0, 8);
        filter->setImage("albedo", albedo.data(), DenoiseFormat::Float3, kDnSize, kDnSize);
        filter->setImage("normal", normal.data(), DenoiseFormat::Float3, kDnSize, kDnSize);
        // The byte offset puts pixel 0 at `halfOut[8]`, which is why the checks below add 8 to the
        // index.
        filter->setImage("output", halfOut.data(), DenoiseFormat::Half3, kDnSize, kDnSize, 16, 8);
        filter->set("cleanAux", true);
        ASSERT_TRUE(filter->commit());
        ASSERT_TRUE(filter->execute());
    }
    double halfError = 0.0;
    for (size_t p = 0; p < size_t(kDnSize) * kDnSize; ++p) {
        for (int c = 0; c < 3; ++c)
            halfError = std::max(halfError,
                double(std::fabs(HalfFloat::toFloat(halfOut[8 + 4 * p + size_t(c)]) - packed[3 * p + size_t(c)])));
        ASSERT_EQ(halfOut[8 + 4 * p + 3], 0xBEEF);
    }
    // The halves before the offset belong to no pixel and must keep their marker.
    for (size_t i = 0; i < 8; ++i)
        ASSERT_EQ(halfOut[i], 0xBEEF);
    // Halves carry about three decimal digits of the noisy input.
    EXPECT_LT(halfError, 0.01);
    EXPECT_EQ(device->getError(), DenoiseError::None);
}

// One worker and eight divide the work differently, yet the result must not depend on who computed
// what or when.
TEST(Denoiser, ThreadCountDoesNotChangeBytes)
{
    DnScene scene = dnMakeScene(4);
    std::shared_ptr<DenoiseDevice> one = dnDevice(1);
    std::shared_ptr<DenoiseDevice> eight = dnDevice(8);
    const std::vector<float> a = dnDenoise(*one, scene.noisy, &scene.albedo, &scene.normal, kDnSize, kDnSize);
    const std::vector<float> b = dnDenoise(*eight, scene.noisy, &scene.albedo, &scene.normal, kDnSize, kDnSize);
    ASSERT_EQ(a.size(), b.size());
    // Comparing bytes is stricter than comparing floats, which would take 0 and -0 as equal. The
    // sizes are asserted first because this reads the same length from both.
    EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(float)), 0);
}

// Covers a stop at the first report, one on the way and one close to the end, where most of the
// result has been computed but still must not reach the output.
TEST(Denoiser, CancellingStopsWithoutLogAndKeepsOutput)
{
    DnScene scene = dnMakeScene(1);
    std::shared_ptr<DenoiseDevice> device = dnDevice(4);
    // The monitor answers false once the run is that far (0: at its first report).
    for (double stopAt : { 0.0, 0.3, 0.99 }) {
        std::vector<float> out(scene.noisy.size(), -1.0f);
        std::unique_ptr<DenoiseFilter> filter = device->newFilter("RT");
        filter->setImage("color", scene.noisy.data(), DenoiseFormat::Float3, kDnSize, kDnSize);
        filter->setImage("output", out.data(), DenoiseFormat::Float3, kDnSize, kDnSize);
        // Plain variables are enough, since the monitor is never called by two threads at once.
        double last = -1.0;
        bool monotonic = true;
        filter->setProgressMonitor([&](double progress) {
            monotonic = monotonic && progress >= last;
            last = progress;
            // At `stopAt` 0 no progress is below the limit, so the very first report cancels.
            return progress < stopAt;
        });
        ASSERT_TRUE(filter->commit());
        // Taken after `commit`, so that only what `execute` logs can change the lengths.
        const uint32_t logBefore = Log::getBufferLength(false), errorsBefore = Log::getBufferLength(true);
        EXPECT_FALSE(filter->execute());
        EXPECT_EQ(device->getError(), DenoiseError::Cancelled);
        EXPECT_EQ(Log::getBufferLength(false), logBefore);
        EXPECT_EQ(Log::getBufferLength(true), errorsBefore);
        EXPECT_TRUE(monotonic);
        // A single pixel that differs from the fill value would mean that part of a cancelled run
        // had been written.
        EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](float v) { return v == -1.0f; })) << "stop at " << stopAt;
    }
}

TEST(Denoiser, NonFiniteInputIsReplacedAndCountedOnce)
{
    const uint32_t size = 32;
    std::vector<float> color(size_t(size) * size * 3, 0.5f);
    // One NaN in the green of pixel (16, 16) and one infinity in the red of pixel (7, 3): two
    // values in different pixels, to be reported in one count.
    color[(16 * size + 16) * 3 + 1] = std::nanf("");
    color[(3 * size + 7) * 3] = INFINITY;
    std::shared_ptr<DenoiseDevice> device = dnDevice(2);
    std::string before;
    Log::getBuffer(before, false);
    const std::vector<float> out = dnDenoise(*device, color, nullptr, nullptr, size, size);
    std::string after;
    Log::getBuffer(after, false);
    // Only the text added during the run is searched. The start is limited to the new length
    // because `substr` throws when it begins past the end.
    const std::string added = after.substr(std::min(before.size(), after.size()));
    EXPECT_NE(added.find("2 non-finite"), std::string::npos) << added;
    for (float v : out)
        ASSERT_TRUE(std::isfinite(v));
    // Neighbours of the bad pixel stay near the flat value.
    EXPECT_NEAR(out[(16 * size + 17) * 3 + 1], 0.5f, 0.05f);
}

// Sets no colour, so the albedo itself is the image to filter, and input and output are the same
// memory.
TEST(Denoiser, PrefilteringAGuideInPlaceSmoothsItAndKeepsItsEdge)
{
    const uint32_t width = 64, height = 32;
    std::vector<float> albedo(size_t(width) * height * 3);
    std::mt19937 rng(9);
    std::normal_distribution<float> noise(0.0f, 0.03f);
    // The pixel index modulo the width is the column, which places a step of 0.6 in the middle,
    // twenty times the noise deviation.
    for (size_t p = 0; p < size_t(width) * height; ++p)
        for (int c = 0; c < 3; ++c)
            albedo[3 * p + size_t(c)] = (p % width < width / 2 ? 0.2f : 0.8f) + noise(rng);
    // Filtering in place overwrites the input, so a copy is kept to measure the error before it.
    const std::vector<float> original = albedo;
    std::shared_ptr<DenoiseDevice> device = dnDevice(2);
    std::unique_ptr<DenoiseFilter> filter = device->newFilter("RT");
    filter->setImage("albedo", albedo.data(), DenoiseFormat::Float3, width, height);
    filter->setImage("output", albedo.data(), DenoiseFormat::Float3, width, height);
    ASSERT_TRUE(filter->commit());
    ASSERT_TRUE(filter->execute());
    double before = 0.0, after = 0.0;
    for (size_t p = 0; p < size_t(width) * height; ++p) {
        const float truth = p % width < width / 2 ? 0.2f : 0.8f;
        // Summing errors against the true step punishes both faults at once. Leftover noise counts
        // everywhere, and blurring counts at the edge: a box of 5 would miss the column beside it
        // by 0.24, against a mean noise of about 0.024.
        before += std::fabs(original[3 * p] - truth);
        after += std::fabs(albedo[3 * p] - truth);
    }
    EXPECT_LT(after, 0.5 * before);
}

// Each case makes one mistake and must end in false and in exactly the error listed.
TEST(Denoiser, MisuseIsReportedOnTheDevice)
{
    std::vector<float> a(16 * 16 * 3, 0.5f), b(8 * 8 * 3, 0.5f);
    struct Case {
        const char* name;
        std::function<bool(DenoiseDevice&)> run;
        DenoiseError error;
    };
    // `run` hands back what the last step reported. Where a setter is at fault it returns a fixed
    // false, since setters return nothing and the device's error is the only sign.
    const Case cases[] = {
        { "unknown filter", [](DenoiseDevice& d) { return d.newFilter("Sharpen") != nullptr; }, DenoiseError::InvalidArgument },
        { "no output",
            [&](DenoiseDevice& d) {
                auto f = d.newFilter("RT");
                f->setImage("color", a.data(), DenoiseFormat::Float3, 16, 16);
                return f->commit();
            },
            DenoiseError::InvalidOperation },
        { "sizes differ",
            [&](DenoiseDevice& d) {
                auto f = d.newFilter("RT");
                f->setImage("color", a.data(), DenoiseFormat::Float3, 16, 16);
                // The colour sets the expected size, so it is the output that gets reported as
                // different.
                f->setImage("output", b.data(), DenoiseFormat::Float3, 8, 8);
                return f->commit();
            },
            DenoiseError::InvalidArgument },
        { "quality 3",
            [&](DenoiseDevice& d) {
                auto f = d.newFilter("RT");
                f->set("quality", 3);
                return false;
            },
            DenoiseError::InvalidArgument },
        { "execute before commit",
            [&](DenoiseDevice& d) {
                auto f = d.newFilter("RT");
                f->setImage("color", a.data(), DenoiseFormat::Float3, 16, 16);
                f->setImage("output", a.data(), DenoiseFormat::Float3, 16, 16);
                // The images are in order; only the missing `commit` stands in the way.
                return f->execute();
            },
            DenoiseError::InvalidOperation },
        { "lightmap with a guide",
            [&](DenoiseDevice& d) {
                auto f = d.newFilter("RTLightmap");
                // The name is valid for "RT" but unknown to a lightmap filter, so it is refused at
                // once.
                f->setImage("albedo", a.data(), DenoiseFormat::Float3, 16, 16);
                return false;
            },
            DenoiseError::InvalidArgument },
        { "strides too small",
            [&](DenoiseDevice& d) {
                auto f = d.newFilter("RT");
                // Pixels 8 bytes apart would overlap, as three floats take 12. `setImage` accepts
                // the stride and `commit` finds it.
                f->setImage("color", a.data(), DenoiseFormat::Float3, 16, 16, 0, 8);
                f->setImage("output", a.data(), DenoiseFormat::Float3, 16, 16);
                return f->commit();
            },
            DenoiseError::InvalidArgument },
    };
    for (const Case& c : cases) {
        // A new device for each case, so that an error left by one cannot be taken for the next
        // one's.
        std::shared_ptr<DenoiseDevice> device = dnDevice(1);
        EXPECT_FALSE(c.run(*device)) << c.name;
        std::string message;
        EXPECT_EQ(device->getError(&message), c.error) << c.name;
        EXPECT_FALSE(message.empty()) << c.name;
        EXPECT_EQ(device->getError(), DenoiseError::None) << c.name << ": the error is cleared once read";
    }
    // A device that is not committed runs no filter.
    std::shared_ptr<DenoiseDevice> idle = DenoiseDevice::create();
    // A filter may be made and given images before the device is committed; the refusal comes with
    // `commit`. The images are valid, so the error can only be about the device.
    auto filter = idle->newFilter("RT");
    filter->setImage("color", a.data(), DenoiseFormat::Float3, 16, 16);
    filter->setImage("output", a.data(), DenoiseFormat::Float3, 16, 16);
    EXPECT_FALSE(filter->commit());
    EXPECT_EQ(idle->getError(), DenoiseError::InvalidOperation);
}
