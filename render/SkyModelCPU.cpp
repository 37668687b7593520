/*
 * Computes a daylight sky for one direction or for a whole cube of texels. SkyEvaluator's
 * constructor does the work that depends only on the sun, haze and ground settings, blending the
 * coefficient tables into two turbidity rows per channel and reading the sun table once. After
 * that radiance() only reads members, so several threads can share one evaluator. evaluateCube()
 * submits BandJobs that draw band numbers from a shared atomic counter until they run out. The
 * jobs hold references to its local evaluator and counter, so it must wait for them before
 * returning.
 */
#include "render/SkyModelCPU.h"

#include "core/Job.h"
#include "core/JobQueue.h"
#include "image/Image.h"
#include "render/SkyModelData.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <vector>

namespace qorv::skymodel {

namespace {

// Both arrays are indexed by the same channel number, so their order must agree.
const float* const kTables[3] = {skydata::datasetXYZ1, skydata::datasetXYZ2, skydata::datasetXYZ3};
const float* const kMeans[3] = {skydata::datasetXYZRad1, skydata::datasetXYZRad2, skydata::datasetXYZRad3};

float saturate(float x)
{
    return std::clamp(x, 0.0f, 1.0f);
}

// Entries are four floats wide and stored row by row: row 1, column 2, channel 1 is float (10 + 2)
// * 4 + 1 = 49. Indices are not checked here.
float sunEntry(int row, int column, int channel)
{
    return skydata::sunLUT[(row * skydata::kSunLUTColumns + column) * 4 + channel];
}

// Rows of the cube handed to a worker at a time: small enough to even out the faces
// below the horizon (cheap) against those above it.
constexpr uint32_t kBandRows = 8;

class BandJob : public Job {
public:
    BandJob(const SkyEvaluator& sky, Image& cube, std::atomic<uint32_t>& next)
        : mSky(sky), mCube(cube), mNext(next)
    {
    }

    void execute() override
    {
        const uint32_t n = mCube.getWidth();
        // Rounded up so a partial band is kept: n = 20 gives 3 bands, the last holding rows 16 to
        // 19.
        const uint32_t bandsPerFace = (n + kBandRows - 1) / kBandRows;
        // Band numbers run through the six faces in turn. With n = 20, band 7 is face 2, rows 8 to
        // 15. fetch_add gives a number to one job only, so no two jobs write the same rows.
        for (uint32_t band = mNext.fetch_add(1); band < 6 * bandsPerFace; band = mNext.fetch_add(1)) {
            const uint32_t face = band / bandsPerFace;
            const uint32_t first = (band % bandsPerFace) * kBandRows, last = std::min(n, first + kBandRows);
            float* pixels = reinterpret_cast<float*>(mCube.getLevel(face, 0).data);
            for (uint32_t row = first; row < last; ++row)
                for (uint32_t column = 0; column < n; ++column) {
                    // Relies on rows being packed without padding, four floats to a texel.
                    float* out = pixels + ((size_t)row * n + column) * 4;
                    mSky.radiance(cubeTexelDirection(face, row, column, n), out);
                    out[3] = 1.0f;
                }
        }
    }

private:
    const SkyEvaluator& mSky;
    Image& mCube;
    std::atomic<uint32_t>& mNext;
};

}  // namespace

// The weights are the terms of (r + s)^5, so they sum to 1. At s = 0 only the first control point
// counts, at s = 1 only the last.
void bezierWeights(double s, double w[6])
{
    const double r = 1.0 - s;
    w[0] = r * r * r * r * r;
    w[1] = 5.0 * r * r * r * r * s;
    w[2] = 10.0 * r * r * r * s * s;
    w[3] = 10.0 * r * r * s * s * s;
    w[4] = 5.0 * r * s * s * s * s;
    w[5] = s * s * s * s * s;
}

ChannelModel channelModel(int channel, int albedo, int turbidityRow, const double w[6])
{
    // A turbidity row is 6 * 9 = 54 floats and an albedo block ten of those, so albedo 1, row 2
    // starts at 648. The means have one float per control point, giving 60 + 12 = 72 for the same
    // case.
    const float* table = kTables[channel] + albedo * 540 + turbidityRow * 54;
    const float* means = kMeans[channel] + albedo * 60 + turbidityRow * 6;
    ChannelModel m;
    for (int i = 0; i < 9; ++i) {
        double sum = 0.0;
        for (int p = 0; p < 6; ++p)
            sum += w[p] * table[p * 9 + i];
        m.c[i] = (float)sum;
    }
    double mean = 0.0;
    for (int p = 0; p < 6; ++p)
        mean += w[p] * means[p];
    m.mean = (float)mean;
    return m;
}

// cosTheta must not be negative, or the square root below yields NaN.
float channelRadiance(const ChannelModel& m, float cosTheta, float gamma, float cosGamma)
{
    const float* c = m.c;
    const float expM = std::exp(c[4] * gamma);
    const float rayM = cosGamma * cosGamma;
    // The base of the power falls to zero when c[8] and cosGamma are both 1; the floor avoids
    // dividing by zero there.
    const float mieM =
        (1.0f + cosGamma * cosGamma) / std::pow(std::max(1.0f + c[8] * c[8] - 2.0f * c[8] * cosGamma, 1e-6f), 1.5f);
    const float zenith = std::sqrt(cosTheta);
    // The 0.01 keeps the exponent finite on the horizon, where cosTheta is 0.
    const float f = (1.0f + c[0] * std::exp(c[1] / (cosTheta + 0.01f))) *
                    (c[2] + c[3] * expM + c[5] * rayM + c[6] * mieM + c[7] * zenith);
    return f * m.mean;
}

vec3 cubeTexelDirection(uint32_t face, uint32_t row, uint32_t column, uint32_t n)
{
    // Samples texel centres: n = 2 gives u = -0.5 and 0.5. v grows down the image, hence its
    // negation for y on the side faces.
    const float u = ((float)column + 0.5f) * 2.0f / (float)n - 1.0f;
    const float v = ((float)row + 0.5f) * 2.0f / (float)n - 1.0f;
    vec3 d;
    switch (face) {
    case 0: d = vec3(1, -v, -u); break;
    case 1: d = vec3(-1, -v, u); break;
    case 2: d = vec3(u, 1, v); break;
    case 3: d = vec3(u, -1, -v); break;
    case 4: d = vec3(u, -v, 1); break;
    default: d = vec3(-u, -v, -1); break;
    }
    const float len = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    return vec3(d.x / len, d.y / len, d.z / len);
}

SkyEvaluator::SkyEvaluator(const SkyBoxResource::ProceduralSkyParams& params, bool backgroundPass)
    : mGenerator(SkyBoxResource::computeGeneratorParams(params, backgroundPass)),
      mWhiteBalance(params.whiteBalance),
      mTint(params.tint),
      mSaturation(params.saturation)
{
    double w[6];
    bezierWeights(mGenerator.sunHeight, w);
    const int albedo = params.albedo ? 1 : 0;
    // Row turbidityRow + 1 is read too, so turbidityRow may be at most 8.
    for (int ch = 0; ch < 3; ++ch)
        for (int row = 0; row < 2; ++row)
            mRows[ch][row] = channelModel(ch, albedo, (int)mGenerator.turbidityRow + row, w);
    for (int ch = 0; ch < 3; ++ch) {
        mGroundNear[ch] = params.groundColorNear[ch];
        mGroundFar[ch] = params.groundColorFar[ch];
    }

    // The sun table between texel centres, as the generator samples it.
    const float u = std::clamp(mGenerator.sunTurbidityCoord * 10.0f - 0.5f, 0.0f, 8.5f);
    // A sun height of 0.5 gives v = 127.5, an even mix of rows 127 and 128. The upper limits keep
    // i + 1 and j + 1 inside the table.
    const float v = std::clamp(saturate(mGenerator.sunDirection.y) * 256.0f - 0.5f, 0.0f, 254.5f);
    const int i = (int)u, j = (int)v;
    const float fu = u - (float)i, fv = v - (float)j;
    for (int ch = 0; ch < 3; ++ch) {
        const float near = sunEntry(j, i, ch) + (sunEntry(j, i + 1, ch) - sunEntry(j, i, ch)) * fu;
        const float far = sunEntry(j + 1, i, ch) + (sunEntry(j + 1, i + 1, ch) - sunEntry(j + 1, i, ch)) * fu;
        mSun[ch] = near + (far - near) * fv;
    }
}

void SkyEvaluator::radiance(const vec3& d, float rgb[3]) const
{
    const SkyBoxResource::GeneratorParams& g = mGenerator;
    float c[3];
    if (d.y >= 0.0f) {
        // Rounding can push the dot product of two unit vectors just past 1, where acos would
        // return NaN.
        const float cosGamma =
            std::clamp(d.x * g.sunDirection.x + d.y * g.sunDirection.y + d.z * g.sunDirection.z, -1.0f, 1.0f);
        const float gamma = std::acos(cosGamma);
        float xyz[3];
        for (int ch = 0; ch < 3; ++ch) {
            const float a = channelRadiance(mRows[ch][0], d.y, gamma, cosGamma);
            const float b = channelRadiance(mRows[ch][1], d.y, gamma, cosGamma);
            xyz[ch] = a + (b - a) * g.turbidityBlend;
        }
        // The disc fades linearly to nothing at sunSize[1] radians, with sunSize[2] as the slope.
        // It is added before the matrix below because mSun is in XYZ, like the sky.
        if (gamma < g.sunSize[1]) {
            const float disc = g.sunBright * saturate((g.sunSize[1] - gamma) * g.sunSize[2]);
            for (int ch = 0; ch < 3; ++ch)
                xyz[ch] += mSun[ch] * disc;
        }
        c[0] = 3.24097f * xyz[0] - 1.537383f * xyz[1] - 0.498611f * xyz[2];
        c[1] = -0.969244f * xyz[0] + 1.875968f * xyz[1] + 0.041555f * xyz[2];
        c[2] = 0.05563f * xyz[0] - 0.203977f * xyz[1] + 1.056972f * xyz[2];
    } else {
        // Blends from the far colour at the horizon to the near colour straight down; d.y = -0.25
        // is already halfway.
        const float t = std::sqrt(saturate(-d.y));
        for (int ch = 0; ch < 3; ++ch)
            c[ch] = mGroundFar[ch] + (mGroundNear[ch] - mGroundFar[ch]) * t;
    }
    for (int ch = 0; ch < 3; ++ch)
        c[ch] *= g.twilightFade[ch];

    // The white point moved along and across the daylight locus, in LMS.
    const float x = 0.31271f - mWhiteBalance * (mWhiteBalance < 0.0f ? 0.1667f : 0.08335f);
    // With white balance and tint at 0, x = 0.31271 gives y of about 0.329, the D65 white. The
    // three gains below then come to about 1 and the colour is nearly unchanged.
    const float y = mTint * 0.08335f + 2.87f * x - 3.0f * x * x - 0.275095075f;
    const float xw = x / y, zw = (1.0f - x - y) / y;
    float l = 0.390405f * c[0] + 0.549941f * c[1] + 0.00892632f * c[2];
    float m = 0.0708416f * c[0] + 0.963172f * c[1] + 0.00135775f * c[2];
    float s = 0.0231082f * c[0] + 0.128021f * c[1] + 0.936245f * c[2];
    l *= 0.949237f / (0.7328f * xw + 0.4296f - 0.1624f * zw);
    m *= 1.03542f / (-0.7036f * xw + 1.6975f + 0.0061f * zw);
    s *= 1.08728f / (0.003f * xw + 0.0136f + 0.9834f * zw);
    c[0] = 2.85847f * l - 1.62879f * m - 0.024891f * s;
    c[1] = -0.210182f * l + 1.1582f * m + 0.000324281f * s;
    c[2] = -0.041812f * l - 0.118169f * m + 1.06867f * s;

    const float luma = 0.299f * c[0] + 0.587f * c[1] + 0.114f * c[2];
    // Saturation 0 gives grey and 1 keeps the colour. The clamp comes last because the matrices,
    // or a saturation above 1, can leave a channel negative.
    for (int ch = 0; ch < 3; ++ch)
        rgb[ch] = std::max(luma * (1.0f - mSaturation) + c[ch] * mSaturation, 0.0f);
}

bool evaluateCube(const SkyBoxResource::ProceduralSkyParams& params, bool backgroundPass, Image& cube,
                  JobQueue& queue)
{
    const ImageDesc& desc = cube.getDesc();
    // Checked before any job starts, since BandJob casts the data to float and assumes six square
    // faces.
    if (desc.format != ImageFormat::RGBA_FLOAT32 || desc.faceCount != 6 || desc.width != desc.height ||
        desc.depth != 1 || desc.width == 0 || !cube.isAllocated())
        return false;
    const SkyEvaluator sky(params, backgroundPass);
    std::atomic<uint32_t> next{0};
    // At least one job is made even if the queue reports no threads, as otherwise the cube would
    // be reported filled without being written.
    std::vector<SmartReference<BandJob>> jobs(std::max(1u, queue.threadCount()));
    for (SmartReference<BandJob>& job : jobs) {
        job = new BandJob(sky, cube, next);
        queue.submit(job);
    }
    for (SmartReference<BandJob>& job : jobs)
        queue.wait(job.get());
    return true;
}

SmartReference<Image> createCube(const SkyBoxResource::ProceduralSkyParams& params, bool backgroundPass,
                                 uint32_t size, JobQueue& queue)
{
    ImageDesc desc(size, size, ImageFormat::RGBA_FLOAT32);
    desc.faceCount = 6;
    SmartReference<Image> cube(Image::create(desc, "procedural sky (CPU)"));
    // A cube that evaluateCube() refuses, such as one of size 0, also ends as null.
    if (!cube || !evaluateCube(params, backgroundPass, *cube, queue))
        return nullptr;
    return cube;
}

}  // namespace qorv::skymodel
