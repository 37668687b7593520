/*
 * Checks the encoding against values that can be worked out by hand: a constant cube, images that
 * must be refused, and a single light carried through the arithmetic and the shader form. The cube
 * helper supplies the float images, and no test depends on another.
 */
#include "render/SphereEncoding.h"

#include "image/Image.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace qorv {
namespace {

// Fills all four channels of every texel, the fourth included, so expectations hold for each
// channel alike. Sizes and face count are free so that shapes loadCubeMap must refuse can be built
// too.
SmartReference<Image> cube(uint32_t w, uint32_t h, uint16_t faces, float value)
{
    ImageDesc desc(w, h, ImageFormat::RGBA_FLOAT32);
    desc.faceCount = faces;
    SmartReference<Image> image(Image::create(desc));
    for (uint32_t f = 0; f < faces; ++f) {
        float* p = reinterpret_cast<float*>(image->getLevel(f, 0).data);
        for (uint64_t i = 0; i < (uint64_t)w * h * 4; ++i)
            p[i] = value;
    }
    return image;
}

TEST(SphereEncoding, ConstantCubeProjectsToBandZero)
{
    SmartReference<Image> white = cube(32, 32, 6, 1.0f);
    SphereEncoding plain, clamped;
    SphereEncoding::CubeMapParams params;
    params.target = &plain;
    params.clampedTarget = &clamped;
    params.clampValue = std::numeric_limits<float>::infinity();
    ASSERT_TRUE(SphereEncoding::loadCubeMap(white.get(), params));
    // The integral of the constant basis function over the sphere, about 3.5449.
    for (int c = 0; c < 4; ++c)
        EXPECT_NEAR(plain.coefficients[0][c], 4.0f * 3.14159265f * 0.2820948f, 1e-3f);
    // The higher basis functions cancel over a symmetric set of directions; the tolerance absorbs
    // rounding in the sums.
    for (int i = 1; i < 9; ++i)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(plain.coefficients[i][c], 0.0f, 1e-4f);
    EXPECT_EQ(plain, clamped);  // an infinite clamp changes nothing

    params.clampValue = 0.5f;
    // Both targets are reused without a reset, which works because loadCubeMap blackens them
    // before summing.
    ASSERT_TRUE(SphereEncoding::loadCubeMap(white.get(), params));
    EXPECT_NEAR(clamped.coefficients[0][0], 0.5f * plain.coefficients[0][0], 1e-3f);
}

// The cases are a null image, faces that are not square, a single face, and a block-compressed
// cube. The last has a valid shape, so it gets past the first check and is refused inside the face
// loop.
TEST(SphereEncoding, RefusesWhatIsNotACube)
{
    SphereEncoding target;
    SphereEncoding::CubeMapParams params;
    params.target = &target;
    EXPECT_FALSE(SphereEncoding::loadCubeMap(nullptr, params));
    EXPECT_FALSE(SphereEncoding::loadCubeMap(cube(256, 128, 6, 1.0f).get(), params));
    EXPECT_FALSE(SphereEncoding::loadCubeMap(cube(16, 16, 1, 1.0f).get(), params));
    ImageDesc desc(8, 8, ImageFormat::BC6);
    desc.faceCount = 6;
    SmartReference<Image> compressed(Image::create(desc));
    EXPECT_FALSE(SphereEncoding::loadCubeMap(compressed.get(), params));
}

TEST(SphereEncoding, OperationsAndShaderForm)
{
    SphereEncoding s;
    // The length is 2 on purpose: without normalisation the y term would come out twice as large.
    const float up[3] = {0, 2, 0}, colour[4] = {1, 2, 3, 4};
    s.loadLight(up, colour);
    EXPECT_NEAR(s.coefficients[1][1], 0.4886025f * 2.0f, 1e-6f);  // the y term, unit direction
    EXPECT_EQ(s.coefficients[3][0], 0.0f);
    const float zero[3] = {0, 0, 0};
    SphereEncoding none;
    none.loadLight(zero, colour);
    EXPECT_EQ(none, SphereEncoding());

    SphereEncoding convolved = s;
    convolved.diffuseConvolution();
    EXPECT_EQ(convolved.coefficients[0][2], s.coefficients[0][2]);
    EXPECT_FLOAT_EQ(convolved.coefficients[1][1], s.coefficients[1][1] * 2.0f / 3.0f);
    EXPECT_FLOAT_EQ(convolved.coefficients[6][0], s.coefficients[6][0] * 0.25f);

    SphereEncoding white;
    white.loadWhite();
    const float b = 3.0f;
    const float(*params)[4] = white.getShaderParams(b, b, b, 1.0f);
    EXPECT_FLOAT_EQ(params[0][0], 0.2820948f * b);
    EXPECT_FLOAT_EQ(params[0][3], 0.2820948f);
    EXPECT_TRUE(white.shaderParamsStale);
    EXPECT_FLOAT_EQ(white.getShaderParams()[0][0], 0.2820948f);  // recomputed unscaled
    EXPECT_FALSE(white.shaderParamsStale);

    // The cached form does not take part in comparisons.
    SphereEncoding other;
    // white has just refreshed its cache and other has not, so equality here shows that neither
    // the flag nor the cached array counts.
    other.loadWhite();
    EXPECT_EQ(white, other);
    other.add(white);
    // Doubling and halving are exact in floating point, so 1 + 1 times 0.5 returns to the same
    // bytes.
    other.multiply(0.5f, 0.5f, 0.5f, 0.5f);
    EXPECT_EQ(white, other);
    other.scale(2.0f);
    EXPECT_NE(white, other);
}

}  // namespace
}  // namespace qorv
