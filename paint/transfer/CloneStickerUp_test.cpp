// The way a clone layout's next sticker faces: carried over the surface by the turn of the
// average normal, leaning toward the layout it comes back over.
#include "paint/transfer/CloneStickerStroke.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qorv {
namespace {

void expectNear(const vec4& got, const vec4& want, const char* what)
{
    EXPECT_NEAR(got.x, want.x, 1e-5f) << what;
    EXPECT_NEAR(got.y, want.y, 1e-5f) << what;
    EXPECT_NEAR(got.z, want.z, 1e-5f) << what;
}

TEST(CloneStickerUpTest, TheFirstUpLiesInTheSurfaceAndLaterOnesTurnAsTheNormalAtMostARightAngle)
{
    {
        // A tangent off the surface is laid into it, not made unit again; the normal is.
        CloneStickerStroke stroke;
        stroke.initializeBrushStickerSystem(vec4(2, 0, 1, 0.5f), vec4(0, 0, 3, 0));
        expectNear(stroke.up(), vec4(2.0f / std::sqrt(5.0f), 0, 0, 0), "first up");
        EXPECT_EQ(stroke.up().w, 0.5f) << "the tangent's w is kept";
        expectNear(stroke.prevNormal(), vec4(0, 0, 1, 0), "first normal");
        EXPECT_EQ(stroke.prevNormal().w, 1.0f);
    }
    const float s30 = 0.5f, c30 = std::sqrt(3.0f) * 0.5f;
    struct Case {
        const char* name;
        vec4 normal;  // the new average normal, the last one +z, the up +x
        vec4 up;
    };
    const Case cases[] = {
        {"the normal keeps its way (c = 1): no turn", vec4(0, 0, 1, 1), vec4(1, 0, 0, 0)},
        {"30 degrees about y: the up turns with it", vec4(s30, 0, c30, 1), vec4(c30, 0, -s30, 0)},
        {"30 degrees about the up itself: no turn", vec4(0, -s30, c30, 1), vec4(1, 0, 0, 0)},
        {"120 degrees about y: a right angle at most", vec4(c30, 0, -s30, 1), vec4(0, 0, -1, 0)},
    };
    for (const Case& c : cases) {
        CloneStickerStroke stroke;
        stroke.initializeBrushStickerSystem(vec4(1, 0, 0, 0), vec4(0, 0, 1, 0));
        stroke.updateUVUp(c.normal);
        expectNear(stroke.up(), c.up, c.name);
        expectNear(stroke.prevNormal(), c.normal, c.name);
    }
    // A normal of no length (the mesh was not found) leaves the orientation be.
    CloneStickerStroke stroke;
    stroke.initializeBrushStickerSystem(vec4(1, 0, 0, 0), vec4(0, 0, 1, 0));
    stroke.updateBrushStickerSystem(vec4(), 1.0f);
    expectNear(stroke.up(), vec4(1, 0, 0, 0), "no normal");
    expectNear(stroke.prevNormal(), vec4(0, 0, 1, 0), "no normal");
}

// One triangle of area 0.08 laid by a sticker facing +y, round its centre; the stroke
// then faces +x and follows the layout by as much as the triangle covers of the disc.
TEST(CloneStickerUpTest, TheUpLeansTowardTheStitchedLayoutRoundTheCentreByHowMuchOfTheDiscItCovers)
{
    UVTri tri;
    tri.triangle = 0;
    const vec2 world[3] = {{0, 0}, {0.4f, 0}, {0, 0.4f}};
    for (int k = 0; k < 3; ++k) {
        tri.worldPos[k] = vec4(world[k].x, world[k].y, 0, 1);
        tri.normal[k] = vec4(0, 0, 1, 0);
        tri.stickerUV[k] = vec4(0.3f + world[k].x, 0.3f + world[k].y, 0, 1);
    }
    struct Case {
        const char* name;
        float discArea;  // pi r^2
        bool around;     // the triangle lies round the new centre
        vec4 tangent, facing;  // the stroke's up and normal when it follows
        vec4 up;
    };
    const vec4 z(0, 0, 1, 0), x(1, 0, 0, 0);
    const Case cases[] = {
        {"the disc covered whole: the layout's up", 0.04f, true, x, z, vec4(0, 1, 0, 0)},
        {"half the disc: half way", 0.16f, true, x, z, vec4(0.5f, 0.5f, 0, 0)},
        {"nothing of the layout round the centre", 0.04f, false, x, z, x},
        {"the layout faced across the surface: not followed", 0.04f, true, z, x, z},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CloneStickerStroke stroke;
        stroke.initializeBrushStickerSystem(vec4(0, 1, 0, 0), z);
        stroke.setNeighbourhood({0});
        stroke.setSticker(vec4(0, 0, 0, 0), 1.0f, 0, vec4(0, 0, 0, 1));
        stroke.addTris({tri}, false);
        stroke.stitchBrushSticker(false);
        stroke.initializeBrushStickerSystem(c.tangent, c.facing);
        if (!c.around)
            stroke.setNeighbourhood({});
        stroke.updateFollowUVUp(std::sqrt(c.discArea / 3.1415927f));
        expectNear(stroke.up(), c.up, "up");
    }
}

}  // namespace
}  // namespace qorv
