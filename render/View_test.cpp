#include "render/View.h"

#include "rux/src/Mat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace qorv {
namespace {

// The projection a view pushes, taken off the stack again.
void projectionOf(const View& v, float jx, float jy, float out[16])
{
    const int mode = rux::Mat::getMode();
    const int depth = rux::Mat::sProjectionStack.depth();
    v.pushProjectionMatrix(0.0f, jx, jy);
    EXPECT_EQ(mode, rux::Mat::getMode()) << "the active stack must be restored";
    EXPECT_EQ(depth + 1, rux::Mat::sProjectionStack.depth());
    memcpy(out, rux::Mat::getProjection(), 16 * sizeof(float));
    rux::Mat::setMode(rux::Mat::PROJECTION);
    rux::Mat::pop();
    rux::Mat::setMode(mode);
}

void clipOf(const float* m, const float p[4], float out[4])
{
    for (int r = 0; r < 4; ++r)
        out[r] = m[r] * p[0] + m[4 + r] * p[1] + m[8 + r] * p[2] + m[12 + r] * p[3];
}

// A camera turned and moved, so axes and position all matter.
View turnedCamera(uint32_t projection)
{
    View v;
    v.width = 160;
    v.height = 90;
    v.projection = projection;
    v.orthoHeight = 8.0f;
    const float a = 0.6f;
    // x axis, y axis, z axis (rotation about y), then the position.
    v.transform = matrix(std::cos(a), 0, -std::sin(a), 0, 0, 1, 0, 0, std::sin(a), 0, std::cos(a), 0, 2, -1, 7, 1);
    return v;
}

TEST(ViewTest, FocalLengthAndFieldOfViewOnA24mmFilm)
{
    View v;
    EXPECT_NEAR(28.97f, v.getFocalLength(0.0f), 0.005f);  // 45 degrees, its own
    EXPECT_NEAR(24.0f / (2.0f * std::tan(0.5f)), v.getFocalLength(180.0f / 3.14159265f), 1e-3f);
    v.setFocalLength(50.0f);
    EXPECT_NEAR(26.99f, v.fieldOfView, 0.005f);
    EXPECT_NEAR(50.0f, v.getFocalLength(0.0f), 1e-3f);
}

TEST(ViewTest, PerspectiveNearPlaneNeverReachesZero)
{
    struct Case {
        float nearPlane, nearScale, expected;
    } cases[] = {
        {0.0f, 1.0f, 1.1920929e-7f},
        {0.1f, 1.0f, 0.1f},
        {0.1f, 0.5f, 0.05f},
        {-3.0f, 1.0f, 1.1920929e-7f},
    };
    for (const Case& c : cases) {
        View v;
        v.nearPlane = c.nearPlane;
        v.nearScale = c.nearScale;
        float m[16];
        projectionOf(v, 0, 0, m);
        // The infinite projection carries -near in its depth translation.
        EXPECT_FLOAT_EQ(-c.expected, m[14]) << c.nearPlane << " x " << c.nearScale;
    }
}

TEST(ViewTest, AspectOverrideProjectsButUnprojectUsesTheImageSize)
{
    View v;
    v.width = 100;
    v.height = 100;
    v.aspect = 2.0f;
    EXPECT_FLOAT_EQ(2.0f, v.getAspectRatio());
    float m[16];
    projectionOf(v, 0, 0, m);
    EXPECT_FLOAT_EQ(m[5] / 2.0f, m[0]);

    // The right edge of the middle row: x = tan(fov/2) * 1 with aspect 1.
    float d[3];
    v.unproject(d, 100.0f, 50.0f);
    const float r = std::tan(22.5f * 3.14159265f / 180.0f);
    const float len = std::sqrt(r * r + 1.0f);
    EXPECT_NEAR(r / len, d[0], 1e-6f);
    EXPECT_NEAR(0.0f, d[1], 1e-6f);
    EXPECT_NEAR(-1.0f / len, d[2], 1e-6f);
}

TEST(ViewTest, JitterMovesTheImageByPixelsAndCropMapsDeviceCoordinates)
{
    View v;
    v.width = 100;
    v.height = 50;
    float j[2];
    v.getJitter(0.5f, -1.0f, j);
    EXPECT_FLOAT_EQ(0.01f, j[0]);
    EXPECT_FLOAT_EQ(-0.04f, j[1]);

    const float p[4] = {0.3f, -0.2f, -4.0f, 1.0f};
    float plain[16], jittered[16], c0[4], c1[4];
    projectionOf(v, 0, 0, plain);
    projectionOf(v, 0.5f, 0, jittered);
    clipOf(plain, p, c0);
    clipOf(jittered, p, c1);
    // Half a pixel to the right: 1 / width in device coordinates, w unchanged.
    EXPECT_NEAR(c0[0] / c0[3] + 0.01f, c1[0] / c1[3], 1e-6f);
    EXPECT_NEAR(c0[1] / c0[3], c1[1] / c1[3], 1e-6f);
    EXPECT_FLOAT_EQ(c0[3], c1[3]);

    // Crop: p' = (p + offset) * scale in device coordinates.
    View cropped = v;
    cropped.cropScale[0] = 2.0f;
    cropped.cropScale[1] = 4.0f;
    cropped.cropOffset[0] = -0.25f;
    cropped.cropOffset[1] = 0.5f;
    float crop[16], c2[4];
    projectionOf(cropped, 0, 0, crop);
    clipOf(crop, p, c2);
    EXPECT_NEAR((c0[0] / c0[3] - 0.25f) * 2.0f, c2[0] / c2[3], 1e-5f);
    EXPECT_NEAR((c0[1] / c0[3] + 0.5f) * 4.0f, c2[1] / c2[3], 1e-5f);
}

// unproject and project are inverse: a point along the ray through a pixel projects
// back onto that pixel, in both projections, with the camera turned and moved.
TEST(ViewTest, ProjectInvertsUnproject)
{
    const float pixels[][2] = {{0.5f, 0.5f}, {80.0f, 45.0f}, {159.5f, 10.25f}, {3.0f, 88.0f}};
    for (uint32_t projection : {View::kPerspective, View::kOrthographic}) {
        const View v = turnedCamera(projection);
        for (const auto& px : pixels) {
            float u[3];
            v.unproject(u, px[0], px[1]);
            vec4 world;
            if (projection == View::kPerspective) {
                const vec3 eye(v.transform[12], v.transform[13], v.transform[14]);
                EXPECT_NEAR(1.0f, std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]), 1e-5f);
                world = vec4(eye.x + 5 * u[0], eye.y + 5 * u[1], eye.z + 5 * u[2], 1.0f);
            } else {
                // Move further along the view axis: the pixel must not change.
                world = vec4(u[0] - 3 * v.transform[8], u[1] - 3 * v.transform[9], u[2] - 3 * v.transform[10], 1.0f);
            }
            const vec4 back = v.project(world);
            EXPECT_NEAR(px[0], back.x, 2e-3f) << "projection " << projection;
            EXPECT_NEAR(px[1], back.y, 2e-3f) << "projection " << projection;
        }
    }
    // A point straight ahead lands in the centre, lower-left origin, y up.
    View v;
    v.width = 64;
    v.height = 32;
    const vec4 centre = v.project(vec4(0, 0, -10, 1));
    EXPECT_NEAR(32.0f, centre.x, 1e-4f);
    EXPECT_NEAR(16.0f, centre.y, 1e-4f);
    EXPECT_NEAR(10.0f, centre.w, 1e-4f);
    const vec4 above = v.project(vec4(0, 1, -10, 1));
    EXPECT_GT(above.y, 16.0f);
}

TEST(ViewTest, ViewMatrixIsTheInverseCameraTransform)
{
    const View v = turnedCamera(View::kPerspective);
    const int mode = rux::Mat::getMode();
    v.pushViewMatrix();
    EXPECT_EQ(mode, rux::Mat::getMode());
    float out[16];
    rux::Mat::multiply(rux::Mat::getView(), v.transform.m, out);
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(rux::Mat::sIdentity.m[i], out[i], 1e-5f) << i;
    rux::Mat::setMode(rux::Mat::VIEW);
    rux::Mat::pop();
    rux::Mat::setMode(mode);
}

TEST(ViewTest, HashCoversTheImageFieldsOnly)
{
    const View base;
    // FNV-1a over the default fields, primed with one zero byte (worked out by hand
    // from the field bytes).
    EXPECT_EQ(0xfdbc5f8c27662da8ull, base.getHash());

    View same = base;
    same.farPlane = 5.0f;
    same.fullWidth = 4000;
    same.fullHeight = 3000;
    same.pixelScale = 2.0f;
    same.spare0 = 1.0f;
    EXPECT_EQ(base.getHash(), same.getHash());

    View oneBit = base;
    uint32_t bits;
    memcpy(&bits, &oneBit.transform.m[13], 4);
    bits ^= 1u;
    memcpy(&oneBit.transform.m[13], &bits, 4);
    EXPECT_NE(base.getHash(), oneBit.getHash());

    View changes[6];
    changes[0].width = 2;
    changes[1].nearScale = 0.5f;
    changes[2].orthoHeight = 1.0f;
    changes[3].projection = View::kOrthographic;
    changes[4].cropScale[1] = 0.5f;
    changes[5].cropOffset[0] = 0.5f;
    for (const View& c : changes)
        EXPECT_NE(base.getHash(), c.getHash());
}

TEST(ViewTest, TiledNoiseBasisAndDimensions)
{
    View v;
    v.width = 64;
    v.height = 32;
    float out[4];
    v.computeTiledNoise(16, 8, 0, out);
    // r1 = 2531011, r2 = 2531011 * 214013 + 2531011 mod 2^32 = 505908858.
    EXPECT_FLOAT_EQ(4.0f, out[0]);
    EXPECT_FLOAT_EQ(4.0f, out[1]);
    EXPECT_FLOAT_EQ(0.5f * float(2531011u >> 16) / 65536.0f * 64.0f, out[2]);
    EXPECT_FLOAT_EQ(0.5f * float(505908858u >> 16) / 65536.0f * 32.0f, out[3]);

    vec4 right, up;
    v.fullHeight = 100;  // the whole image's height sets the pixel size
    v.getBasis(right, up);
    const float s = 2.0f * std::tan(22.5f * 3.14159265f / 180.0f) / 100.0f;
    EXPECT_NEAR(s, right.x, 1e-7f);
    EXPECT_NEAR(0.0f, right.y, 1e-7f);
    EXPECT_NEAR(s, up.y, 1e-7f);

    View target = turnedCamera(View::kOrthographic);
    View source;
    source.width = 7;
    source.height = 9;
    source.fullWidth = 70;
    source.fullHeight = 90;
    source.aspect = 1.5f;
    source.pixelScale = 2.0f;
    source.cropScale[0] = 3.0f;
    source.cropOffset[1] = -1.0f;
    source.fieldOfView = 10.0f;
    target.copyDimensionsFrom(source);
    EXPECT_EQ(7u, target.width);
    EXPECT_EQ(90u, target.fullHeight);
    EXPECT_EQ(1.5f, target.aspect);
    EXPECT_EQ(2.0f, target.pixelScale);
    EXPECT_EQ(3.0f, target.cropScale[0]);
    EXPECT_EQ(-1.0f, target.cropOffset[1]);
    EXPECT_EQ(45.0f, target.fieldOfView);  // the lens is not a dimension
    EXPECT_EQ(View::kOrthographic, target.projection);
    EXPECT_EQ(7.0f, target.transform[14]);
}

}  // namespace
}  // namespace qorv
