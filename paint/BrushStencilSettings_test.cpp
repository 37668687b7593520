// The brush's stencil and projection settings.
#include "paint/BrushProjectionSettings.h"
#include "paint/BrushStencilSettings.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qorv {
namespace {

TEST(BrushProjectionSettingsTest, KeptInRange)
{
    struct Case {
        uint8_t mode, sizeMode;
        float falloff, angle;
        uint8_t expectedMode, expectedSizeMode;
        float expectedFalloff, expectedAngle;
    };
    // Finite values go to the nearest end of their range: falloff 1.5 to 1, angle 500 to 180,
    // angle 0 to 0.01. Non-finite ones take a default instead: NaN falloff 0.7, infinite angle 90.
    // Projection modes 6 and 9 fall back to 1 while 5 is kept, and size modes 2 and 9 fall back to
    // 0.
    const Case cases[] = {
        {9, 2, 0.5f, 0.0f, 1, 0, 0.5f, 0.01f},
        {6, 9, 1.5f, 0.0f, 1, 0, 1.0f, 0.01f},
        {5, 1, NAN, 500.0f, 5, 1, 0.7f, 180.0f},
        {0, 0, -1.0f, INFINITY, 0, 0, 0.0f, 90.0f},
    };
    for (const Case& c : cases) {
        BrushProjectionSettings s;
        s.projectionMode = c.mode;
        s.sizeMode = c.sizeMode;
        s.falloffAmount = c.falloff;
        s.maxAngle = c.angle;
        s.checkBounds();
        EXPECT_EQ(s.projectionMode, c.expectedMode);
        EXPECT_EQ(s.sizeMode, c.expectedSizeMode);
        EXPECT_FLOAT_EQ(s.falloffAmount, c.expectedFalloff);
        EXPECT_FLOAT_EQ(s.maxAngle, c.expectedAngle);
    }
    EXPECT_EQ(BrushProjectionSettings().mode(), BrushProjectionMode::Tangent);
}

TEST(BrushProjectionSettingsTest, HashDeltaAndJson)
{
    // A Python FNV-1 over the bytes 1, 0, 0, 0.7f, 90.0f, 3, 3, 0, 0.
    EXPECT_EQ(BrushProjectionSettings().getHash(), 0x678163b6710b8392ull);
    // The delta carries over what differs between before and after. The two agree on sizeMode, so
    // the target's own 1 survives; occlusion differs and still stays behind.
    BrushProjectionSettings before, after, target;
    after.projectionMode = 3;
    after.maxAngle = 100.0f;
    after.occlusion = true;
    target.sizeMode = 1;
    target.applyDelta(before, after);
    EXPECT_EQ(target.projectionMode, 3);
    EXPECT_EQ(target.sizeMode, 1) << "unchanged in the edit";
    EXPECT_FLOAT_EQ(target.maxAngle, 100.0f);
    EXPECT_FALSE(target.occlusion) << "the culling flags are not carried";

    // Values are set away from their defaults so that a key lost on the way through JSON would
    // show up in the hash comparison.
    BrushProjectionSettings source;
    source.projectionMode = 5;
    source.sizeMode = 1;
    source.singleMesh = true;
    source.falloffAmount = 0.25f;
    source.maxAngle = 45.0f;
    source.normalMode = 1;
    source.refNormal = 4;
    source.occlusion = true;
    source.distortionCompensation = true;
    BrushProjectionSettings back;
    back.fromJSON(source.toJSON());
    EXPECT_EQ(back.refNormal, 3) << "the reference normal has no key";
    // Restoring by hand the one field JSON does not carry lets the hash compare the remaining
    // ones.
    back.refNormal = 4;
    EXPECT_EQ(back.getHash(), source.getHash());
}

TEST(BrushStencilSettingsTest, PaddingAspectAndMatrix)
{
    // 0.5 x 512 / 8 = 32, plus the fixed 4.
    EXPECT_EQ(BrushStencilSettings::paddingPixelsFor(0.5f, 512), 36);
    BrushStencilSettings s;
    s.blur = 0.5f;
    s.enabled = true;
    s.repeat = true;
    EXPECT_EQ(s.getPaddingPixels(), 0) << "no texture";
    float xy[2];
    s.getPaddingXY(xy);
    EXPECT_FLOAT_EQ(xy[0], 1.0f);
    BrushStencilSettings::paddingXYFor(36, 512, 512, xy);
    // 36 pixels off both ends of 512 leave 440.
    EXPECT_FLOAT_EQ(xy[1], 512.0f / 440.0f);
    // A texture no taller than twice its padding gives no scale, not a division by zero.
    BrushStencilSettings::paddingXYFor(4, 8, 0, xy);
    EXPECT_FLOAT_EQ(xy[0], 1.0f);
    EXPECT_FLOAT_EQ(xy[1], 1.0f);

    // The texture is present now, so it is the disabled switch that gives the ratio of 1.
    s.texture = SmartReference<TextureResource>(new TextureResource());
    s.enabled = false;
    EXPECT_FLOAT_EQ(s.getTextureAspectRatio(), 1.0f);

    // Offset 0.25 on a square view: the view point (0.5, 0) is the stencil's origin.
    const matrix m = BrushStencilSettings::textureMatrixFor(1.0f, 1.0f, 0.25f, 0.0f, 0.0f, 1.0f, 1.0f);
    // The forward matrix moves the origin by 2 x 0.25 = 0.5 and the inverse takes it off again.
    const vec4 p = m.mulPoint(vec4(0.5f, 0.0f, 0.0f, 1.0f));
    EXPECT_NEAR(p.x, 0.0f, 1e-6f);
    // Tiling 2 halves the stencil's size on screen.
    const matrix tiled = BrushStencilSettings::textureMatrixFor(1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 2.0f, 2.0f);
    // The forward scale is 1/2, so its inverse doubles 0.5 to 1, the point an untiled stencil has
    // at view x 1.
    EXPECT_NEAR(tiled.mulPoint(vec4(0.5f, 0.5f, 0, 1)).x, 1.0f, 1e-6f);
    EXPECT_TRUE(BrushStencilSettings::textureMatrixFor(0.0f, 1.0f, 0, 0, 0, 1, 1) ==
                BrushStencilSettings::textureMatrixFor(1.0f, 1.0f, 0, 0, 0, 1, 1))
        << "a zero view aspect is taken as square, not divided by";
}

TEST(BrushStencilSettingsTest, BoundsHashAndJson)
{
    BrushStencilSettings s;
    s.tileU = 0.0f;
    s.blur = 2.0f;
    s.brightness = NAN;
    s.contrast = 20.0f;
    // One case of each kind: below the minimum, above the maximum, and NaN, which takes the
    // default 1 and not an end of 0..10.
    s.checkBounds();
    EXPECT_FLOAT_EQ(s.tileU, 0.001f);
    EXPECT_FLOAT_EQ(s.blur, 1.0f);
    EXPECT_FLOAT_EQ(s.brightness, 1.0f);
    EXPECT_FLOAT_EQ(s.contrast, 10.0f);

    // The two differ in the enabled switch alone, so turning a stencil on is enough to change its
    // hash.
    BrushStencilSettings a, b;
    b.enabled = true;
    EXPECT_NE(a.getHash(), b.getHash());

    BrushStencilSettings source;
    source.enabled = true;
    source.tileU = 2.0f;
    source.offsetY = 0.5f;
    source.rotation = 30.0f;
    source.invert = true;
    source.repeat = false;
    source.fade = 0.25f;
    BrushStencilSettings back;
    // Starts with a texture so that the null check below shows fromJSON clearing it, not a field
    // that was empty all along.
    back.texture = SmartReference<TextureResource>(new TextureResource());
    back.fromJSON(source.toJSON());
    EXPECT_EQ(back.texture.get(), nullptr) << "no \"texture\" drops the stencil texture";
    // Neither side has a texture by now, so both hashes start from the same basis and compare the
    // settings themselves.
    EXPECT_EQ(back.getHash(), source.getHash());
}

}  // namespace
}  // namespace qorv
