/*
 * Turns light from all directions into nine four-channel coefficients and edits them in place.
 * loadCubeMap and loadLight get theirs through evaluateBasis, while loadBlack and loadWhite write
 * constants. Every method here that changes coefficients also leaves shaderParams marked stale,
 * and getShaderParams rebuilds that product on demand. Code that writes the public coefficients
 * directly must set shaderParamsStale itself, or the cached form stays out of date.
 */
#include "render/SphereEncoding.h"

#include "image/Image.h"
#include "image/ImagePixels.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qorv {

// Normalisation factors: with them the square of each basis function integrates to 1 over the
// sphere. Entry 0 is 1 / (2 sqrt(pi)) and entries 1 to 3 are sqrt(3 / (4 pi)).
const float SphereEncoding::sEquationConstants[9] = {0.2820947766f, 0.4886024892f, 0.4886024892f,
                                                     0.4886024892f, 1.0925484896f, 1.0925484896f,
                                                     0.3153915703f, 1.0925484896f, 0.5462742448f};

// The direction must have unit length, which both callers here ensure: the constant term in entry
// 6 stands for x^2 + y^2 + z^2. At (0, 0, 1) that entry is 0.3153916 * 2 = 0.6307831.
void SphereEncoding::evaluateBasis(float x, float y, float z, float out[9])
{
    const float* k = sEquationConstants;
    out[0] = k[0];
    out[1] = k[1] * y;
    out[2] = k[2] * z;
    out[3] = k[3] * x;
    out[4] = k[4] * x * y;
    out[5] = k[5] * y * z;
    out[6] = k[6] * (3.0f * z * z - 1.0f);
    out[7] = k[7] * x * z;
    out[8] = k[8] * (x * x - y * y);
}

// Each coefficient is a weighted sum over all texels of colour times basis value, rescaled at the
// end. One pass fills both targets, so the clamped result costs no second read of the image.
bool SphereEncoding::loadCubeMap(const Image* cube, const CubeMapParams& params)
{
    // These refusals come before the targets are cleared, so they keep their previous contents.
    if (!cube || !params.target || cube->getFaceCount() != 6 || cube->getWidth() != cube->getHeight() ||
        cube->getWidth() == 0)
        return false;
    SphereEncoding* targets[2] = {params.target, params.clampedTarget};
    for (SphereEncoding* t : targets)
        if (t)
            t->loadBlack();
    const ImageReader reader(cube->getFormat(), false);
    const uint32_t n = cube->getWidth();
    const uint32_t pixelSize = cube->getPixelSize();
    // Summed in double: a 256-texel cube adds almost 400,000 terms per coefficient.
    double sums[2][9][4] = {};
    double totalWeight = 0.0;
    for (uint32_t f = 0; f < 6; ++f) {
        const Image::MipLevel& level = cube->getLevel(f, 0);
        // Tested face by face, so a bad face 3 is noticed after faces 0 to 2 were summed. The size
        // is computed in 64 bits so that a large face cannot wrap around and pass.
        if (!reader || !level.data || level.size < (uint64_t)n * n * pixelSize || pixelSize == 0) {
            // Whatever was summed so far stays, unnormalised.
            for (int t = 0; t < 2; ++t)
                if (targets[t])
                    for (int i = 0; i < 9; ++i)
                        for (int c = 0; c < 4; ++c)
                            targets[t]->coefficients[i][c] = (float)sums[t][i][c];
            return false;
        }
        for (uint32_t j = 0; j < n; ++j) {
            // Samples at texel centres: with n = 4 the rows lie at -0.75, -0.25, 0.25 and 0.75.
            const float v = ((float)j + 0.5f) * 2.0f / (float)n - 1.0f;
            for (uint32_t k = 0; k < n; ++k) {
                const float u = ((float)k + 0.5f) * 2.0f / (float)n - 1.0f;
                float d[3];
                // Places the texel on a cube reaching from -1 to 1, faces ordered +x, -x, +y, -y,
                // +z, -z. Rows run downwards, so the four side faces take y from -v.
                switch (f) {
                case 0: d[0] = 1.0f, d[1] = -v, d[2] = -u; break;
                case 1: d[0] = -1.0f, d[1] = -v, d[2] = u; break;
                case 2: d[0] = u, d[1] = 1.0f, d[2] = v; break;
                case 3: d[0] = u, d[1] = -1.0f, d[2] = -v; break;
                case 4: d[0] = u, d[1] = -v, d[2] = 1.0f; break;
                default: d[0] = -u, d[1] = -v, d[2] = -1.0f; break;
                }
                const float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
                const float inv = length > 0.0f ? 1.0f / length : 1.0f;
                // Proportional to the solid angle the texel covers: 4 at a face centre, but about
                // 4 / 5.2 = 0.77 near a corner, where length approaches 1.73. The factor 1 / n^2
                // is left out because the normalisation below cancels it.
                const double w = 4.0 / ((double)length * length * length);
                float basis[9];
                evaluateBasis(d[0] * inv, d[1] * inv, d[2] * inv, basis);
                float c[4];
                reader(level.data + ((uint64_t)j * n + k) * pixelSize, c);
                float clamped[4];
                for (int ch = 0; ch < 4; ++ch)
                    clamped[ch] = std::min(c[ch], params.clampValue);
                for (int i = 0; i < 9; ++i) {
                    const double bw = (double)basis[i] * w;
                    for (int ch = 0; ch < 4; ++ch) {
                        sums[0][i][ch] += bw * c[ch];
                        sums[1][i][ch] += bw * clamped[ch];
                    }
                }
                totalWeight += w;
            }
        }
    }
    // Makes the weights add up to 4 pi, the whole sphere. A cube filled with 1 thus gives
    // coefficient 0 the value 0.2820948 * 12.566371 = 3.5449.
    const double norm = totalWeight > 0.0 ? 12.566371 / totalWeight : 0.0;
    for (int t = 0; t < 2; ++t)
        if (targets[t]) {
            for (int i = 0; i < 9; ++i)
                for (int c = 0; c < 4; ++c)
                    targets[t]->coefficients[i][c] = (float)(sums[t][i][c] * norm);
            targets[t]->shaderParamsStale = true;
        }
    return true;
}

void SphereEncoding::loadBlack()
{
    std::memset(coefficients, 0, sizeof(coefficients));
    shaderParamsStale = true;
}

void SphereEncoding::loadWhite()
{
    loadBlack();
    for (float& c : coefficients[0])
        c = 1.0f;
}

void SphereEncoding::loadLight(const float direction[3], const float colour[4])
{
    loadBlack();
    float d[3] = {direction[0], direction[1], direction[2]};
    const float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    // Written as a negation so that a NaN length also returns here, leaving the encoding black.
    if (!(length > 0.0f))
        return;
    for (float& x : d)
        x /= length;
    float basis[9];
    evaluateBasis(d[0], d[1], d[2], basis);
    for (int i = 0; i < 9; ++i)
        for (int c = 0; c < 4; ++c)
            coefficients[i][c] = basis[i] * colour[c];
}

void SphereEncoding::scale(float factor) { multiply(factor, factor, factor, factor); }

void SphereEncoding::multiply(float r, float g, float b, float a)
{
    const float f[4] = {r, g, b, a};
    for (auto& coefficient : coefficients)
        for (int c = 0; c < 4; ++c)
            coefficient[c] *= f[c];
    shaderParamsStale = true;
}

void SphereEncoding::add(const SphereEncoding& other)
{
    for (int i = 0; i < 9; ++i)
        for (int c = 0; c < 4; ++c)
            coefficients[i][c] += other.coefficients[i][c];
    shaderParamsStale = true;
}

void SphereEncoding::diffuseConvolution() { customConvolution(1.0f, 2.0f / 3.0f, 0.25f); }

// Index 0 is band 0, indices 1 to 3 are band 1 and 4 to 8 are band 2; one weight per band keeps
// the filter the same in every direction.
void SphereEncoding::customConvolution(float band0, float band1, float band2)
{
    for (int i = 0; i < 9; ++i) {
        const float w = i == 0 ? band0 : (i < 4 ? band1 : band2);
        for (float& c : coefficients[i])
            c *= w;
    }
    shaderParamsStale = true;
}

const float (*SphereEncoding::getShaderParams())[4]
{
    if (shaderParamsStale) {
        for (int i = 0; i < 9; ++i)
            for (int c = 0; c < 4; ++c)
                shaderParams[i][c] = coefficients[i][c] * sEquationConstants[i];
        shaderParamsStale = false;
    }
    return shaderParams;
}

// Writes into the same array as the cached form, so a pointer from either overload sees its values
// replaced by the next recomputation.
const float (*SphereEncoding::getShaderParams(float r, float g, float b, float a))[4]
{
    const float f[4] = {r, g, b, a};
    for (int i = 0; i < 9; ++i)
        for (int c = 0; c < 4; ++c)
            shaderParams[i][c] = coefficients[i][c] * sEquationConstants[i] * f[c];
    // The array now holds scaled values; without this the unscaled overload would return them as
    // its own.
    shaderParamsStale = true;
    return shaderParams;
}

void SphereEncoding::getScaledCoefficients(float r, float g, float b, float a, float out[36]) const
{
    const float f[4] = {r, g, b, a};
    for (int i = 0; i < 9; ++i)
        for (int c = 0; c < 4; ++c)
            out[i * 4 + c] = coefficients[i][c] * f[c];
}

bool SphereEncoding::operator==(const SphereEncoding& other) const
{
    // Compares bytes, not numbers: 0.0 and -0.0 count as different, and NaNs with equal bits as
    // the same.
    return std::memcmp(coefficients, other.coefficients, sizeof(coefficients)) == 0;
}

}  // namespace qorv
