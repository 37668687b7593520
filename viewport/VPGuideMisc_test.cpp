// The selected lights' reach lines, without a device.
#include "viewport/VPGuideMisc.h"

#include "core/Units.h"
#include "render/Light.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace qorv {
namespace {

// Measures from the light's origin; an empty list gives 0.
float reachFarthest(const std::vector<VPGuideMisc::ReachVertex>& lines)
{
    float farthest = 0.0f;
    for (const VPGuideMisc::ReachVertex& v : lines)
        farthest = std::max(farthest, length(v.position));
    return farthest;
}

TEST(GuideMiscReach, PointLightCirclesReachTheSquareRootOfBrightnessOverATenthInSceneUnits)
{
    // The radius is in scene units: sqrt(10 / 0.1) = 10 m, which is 1000 when the unit is
    // centimetres.
    struct Case {
        const char* what;
        float brightness;
        uint32_t sceneUnit;
        float radius;  // 0: no lines
    };
    const Case cases[] = {
        {"metres", 10.0f, 2, 10.0f},
        {"centimetres", 10.0f, 1, 1000.0f},
        {"no brightness", 0.0f, 2, 0.0f},
        {"negative brightness", -4.0f, 2, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Light light;
        light.type = Light::Omni;
        light.brightness = c.brightness;
        std::vector<VPGuideMisc::ReachVertex> lines;
        uint32_t seed = 0;
        const float width =
            VPGuideMisc::reachLines(light, Units::getConversionFactor(2, c.sceneUnit), 5.0f, 0.0, seed, lines);
        // Both results are checked, since callers may go by the width or by the list.
        if (c.radius == 0.0f) {
            EXPECT_EQ(width, 0.0f);
            EXPECT_TRUE(lines.empty());
            continue;
        }
        EXPECT_EQ(width, 1.0f);
        // 48 steps, each adding a two-vertex segment to three circles, make 288 vertices.
        ASSERT_EQ(lines.size(), 48u * 6u);
        // The tolerance grows with the radius, so the large centimetre values are held to the same
        // relative precision as metres.
        for (const VPGuideMisc::ReachVertex& v : lines)
            ASSERT_NEAR(length(v.position), c.radius, c.radius * 1e-5f);
    }
}

TEST(GuideMiscReach, SpotLightConeHasHalfItsAngleAndItsOutermostRingIsTheFaintest)
{
    Light light;
    light.type = Light::Spot;
    // The full opening, so the rays are expected at 30 degrees from the axis.
    light.spotAngle = 60.0f;
    light.brightness = 10.0f;
    light.color[0] = light.color[1] = light.color[2] = 1.0f;
    std::vector<VPGuideMisc::ReachVertex> lines;
    uint32_t seed = 0;
    EXPECT_EQ(VPGuideMisc::reachLines(light, 1.0f, 5.0f, 0.0, seed, lines), 1.0f);
    // Eight rays of two vertices come first, then four rings of 32 segments: 16 + 256 = 272.
    ASSERT_EQ(lines.size(), 8u * 2u + 4u * 32u * 2u);
    EXPECT_NEAR(reachFarthest(lines), 10.0f, 1e-4f);
    // Each ray's far end lies 30 degrees off the light's -z axis, faded to a tenth.
    for (int j = 0; j < 8; ++j) {
        // Rays are stored as apex then far end, so the odd indices are the far ends. The light
        // points along -z, and -z over the length is the cosine of the angle from that axis.
        const VPGuideMisc::ReachVertex& end = lines[2 * j + 1];
        EXPECT_NEAR(std::acos(-end.position.z / length(end.position)) * 180.0f / 3.14159265f, 30.0f, 1e-3f);
        EXPECT_NEAR(end.color.w, 0.05f, 1e-6f);
    }
    // Index 16 is the first vertex after the rays and belongs to the widest ring; the last vertex
    // belongs to the smallest. Full strength is alpha 0.5, so the widest ring has 0.05.
    const VPGuideMisc::ReachVertex& outer = lines[16];
    const VPGuideMisc::ReachVertex& inner = lines.back();
    EXPECT_NEAR(outer.color.w, 0.5f * 0.1f, 1e-6f);
    EXPECT_GT(inner.color.w, outer.color.w);
}

// The seed is carried from the first call into the second and then reset, which mimics two lights
// in one frame followed by a new frame. Clock and distance stay equal, so only the seed can change
// the result.
TEST(GuideMiscReach, DirectionalRaysFlickerFromOneSeedPerFrameAndOtherTypesHaveNone)
{
    Light light;
    light.type = Light::Directional;
    std::vector<VPGuideMisc::ReachVertex> first, again, second;
    uint32_t seed = 0;
    EXPECT_EQ(VPGuideMisc::reachLines(light, 1.0f, 10.0f, 1.5, seed, first), 2.0f);
    ASSERT_EQ(first.size(), 14u);
    // The second light of a frame draws further numbers; a new frame starts over.
    VPGuideMisc::reachLines(light, 1.0f, 10.0f, 1.5, seed, second);
    seed = 0;
    VPGuideMisc::reachLines(light, 1.0f, 10.0f, 1.5, seed, again);
    // Exact equality is intended: the same seed and clock run through the same arithmetic.
    EXPECT_EQ(first[0].color.w, again[0].color.w);
    EXPECT_NE(first[0].color.w, second[0].color.w);
    for (size_t i = 1; i < first.size(); i += 2)
        EXPECT_EQ(first[i].color.w, 0.0f) << "rays fade out towards their far end";

    // A value beyond the three light types, so it takes the default branch and must add nothing.
    light.type = 3;
    std::vector<VPGuideMisc::ReachVertex> none;
    EXPECT_EQ(VPGuideMisc::reachLines(light, 1.0f, 10.0f, 0.0, seed, none), 0.0f);
    EXPECT_TRUE(none.empty());
}

}  // namespace
}  // namespace qorv

namespace qorv {
namespace {

// Checks every vertex for unit length and for signs that match its own position, so a wrong wrap
// at the last column or a wrong sign at a pole would show.
TEST(GuideMiscShape, TheUnitSphereCarriesTheSignsThatStretchItIntoARectangle)
{
    const std::vector<float> v = VPGuideMisc::lightShapeVertices();
    ASSERT_EQ(v.size(), VPGuideMisc::kLightShapeVertices * 5u);
    for (size_t i = 0; i < v.size(); i += 5) {
        ASSERT_NEAR(v[i] * v[i] + v[i + 1] * v[i + 1] + v[i + 2] * v[i + 2], 1.0f, 1e-5f);
        // The threshold separates the poles from their neighbours: the nearest row lies 7.5
        // degrees away, where z is about 0.991.
        const bool pole = std::abs(v[i + 2]) > 0.99999f;
        ASSERT_EQ(v[i + 3], pole ? 0.0f : (v[i] < 0.0f ? -1.0f : 1.0f));
        ASSERT_EQ(v[i + 4], pole ? 0.0f : (v[i + 1] < 0.0f ? -1.0f : 1.0f));
    }
}

TEST(GuideMiscShape, ShapeColoursAreBrightnessPerSquareMetreOrTranslucentWhenSelected)
{
    // `red` is the premultiplied output, so the selected sphere expects 0.5 * 0.3 = 0.15. Where
    // `drawn` is false, red and alpha are not compared.
    struct Case {
        const char* what;
        uint32_t shape;
        float lengthX, lengthY, diameter;
        bool normalize, selected;
        float unitToMetres;
        bool drawn;
        float red, alpha;
    };
    // Brightness 8 and colour (0.5, 1, 1).
    const Case cases[] = {
        {"a 2 x 2 m rectangle, normalised", Light::Rectangle, 2.0f, 2.0f, 0.0f, true, false, 1.0f, true, 0.5f * 8.0f / 4.0f, 1.0f},
        {"the same in centimetres", Light::Rectangle, 200.0f, 200.0f, 0.0f, true, false, 0.01f, true, 0.5f * 8.0f / 4.0f, 1.0f},
        {"not normalised", Light::Rectangle, 2.0f, 2.0f, 0.0f, false, false, 1.0f, true, 0.5f * 8.0f, 1.0f},
        {"selected", Light::Sphere, 0.0f, 0.0f, 1.0f, true, true, 1.0f, true, 0.5f * 0.3f, 0.3f},
        {"a sphere without size", Light::Sphere, 1.0f, 1.0f, 0.0f, true, false, 1.0f, false, 0.0f, 0.0f},
        {"a rectangle without size", Light::Rectangle, 0.0f, 0.0f, 1.0f, true, false, 1.0f, false, 0.0f, 0.0f},
        {"another shape", 7, 1.0f, 1.0f, 1.0f, true, false, 1.0f, false, 0.0f, 0.0f},
    };
    // The metre and centimetre rectangles must give the same colour, 0.5 * 8 / 4 = 1, which shows
    // that the area is converted with the squared factor. The shapes without size carry the other
    // shape's dimensions, so reading the wrong field would make them drawn.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Light light;
        light.brightness = 8.0f;
        light.color[0] = 0.5f;
        light.color[1] = light.color[2] = 1.0f;
        light.shape = c.shape;
        light.rectLength[0] = c.lengthX;
        light.rectLength[1] = c.lengthY;
        light.sphereDiameter = c.diameter;
        light.normalize = c.normalize;
        float color[4] = {0, 0, 0, 0};
        // Stops the test on a mismatch, because the colour below means something only when the
        // function returned true.
        ASSERT_EQ(VPGuideMisc::lightShapeColor(light, c.selected, c.unitToMetres, color), c.drawn);
        if (!c.drawn)
            continue;
        EXPECT_NEAR(color[0], c.red, c.red * 1e-4f);
        EXPECT_NEAR(color[3], c.alpha, 1e-6f);
    }
}

}  // namespace
}  // namespace qorv
