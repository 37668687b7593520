// Where the watermark and the scale reference go, without a device.
#include "render/View.h"
#include "viewport/VPGuideScaleRef.h"
#include "viewport/VPGuideWatermark.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qorv {
namespace {

TEST(GuidePlacement, TheWatermarkTakesItsSizeFromTheSmallerSideAndMeetsTheEdges)
{
    struct Case {
        const char* what;
        float width, height, imageWidth, imageHeight, size, x, y;
        float tw, th;
        // The quad's right and bottom edges in normalised device coordinates.
        float right, bottom;
    };
    const Case cases[] = {
        {"1920 x 1080 at 0.1, bottom right", 1920, 1080, 400, 200, 0.1f, 1, 0, 216, 108, 1.0f, -1.0f},
        {"portrait: the width is the base", 1080, 1920, 400, 200, 0.1f, 1, 0, 216, 108, 1.0f, -1.0f},
        {"centred", 1920, 1080, 400, 200, 0.1f, 0.5f, 0.5f, 216, 108, 216.0f / 1920.0f, -108.0f / 1080.0f},
        {"an image under 2 pixels keeps its size", 1920, 1080, 1, 1, 0.1f, 1, 0, 1, 1, 1.0f, -1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const VPGuideWatermark::Placement p =
            VPGuideWatermark::place(c.width, c.height, 1, 1, c.imageWidth, c.imageHeight, c.size, c.x, c.y);
        EXPECT_EQ(p.width, c.tw);
        EXPECT_EQ(p.height, c.th);
        EXPECT_NEAR(p.offsetX + p.width / c.width, c.right, 1e-6f);
        EXPECT_NEAR(p.offsetY - p.height / c.height, c.bottom, 1e-6f);
    }
}

TEST(GuidePlacement, TheScaleReferenceStandsUprightFacingTheCamera)
{
    struct Case {
        const char* what;
        vec3 backward;  // the camera's backward axis
        vec3 facing;    // the figure's z axis
    };
    const float r = std::sqrt(0.5f);
    const Case cases[] = {
        {"looking along -z", vec3(0, 0, 1), vec3(0, 0, 1)},
        {"looking along -x", vec3(1, 0, 0), vec3(1, 0, 0)},
        {"from above and the side", vec3(r, r, 0), vec3(1, 0, 0)},
        {"straight down: faces +z", vec3(0, 1, 0), vec3(0, 0, 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        View view;
        view.transform.m[8] = c.backward.x, view.transform.m[9] = c.backward.y, view.transform.m[10] = c.backward.z;
        const matrix m = VPGuideScaleRef::placement(view, false, 1.0f);
        EXPECT_NEAR(m.m[8], c.facing.x, 1e-5f);
        EXPECT_NEAR(m.m[9], c.facing.y, 1e-5f);
        EXPECT_NEAR(m.m[10], c.facing.z, 1e-5f);
        EXPECT_EQ(m.m[5], 1.0f) << "upright";
        // Centred half its height up, its bottom edge 1.7 cm under the ground.
        EXPECT_NEAR(m.m[13], 102.4f - 1.7f, 1e-4f);
    }
    // In metres the height is 2.048 units.
    View view;
    EXPECT_NEAR(VPGuideScaleRef::placement(view, false, 0.01f).m[13], 1.024f - 0.017f, 1e-6f);
}

}  // namespace
}  // namespace qorv
