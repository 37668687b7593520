/*
 * Checks how a stroke turns stylus samples into dabs, with expected numbers worked out by hand or
 * by a second copy of the random generator. The stroke tests set up a PaintStroke, call clear() so
 * that the first dab's numbers are drawn, then place dabs singly with addPoint() or walk queued
 * samples with generateStrokeOutput(). A fixture with a small flat grid serves the tests that need
 * a surface: hit positions, recasting scattered dabs, smudge spacing and binding contacts to a
 * sub-mesh. The remaining tests send contacts and stored strokes through an in-memory serializer,
 * partly with damaged data, and check the interpolation between samples. The mesh tests share one
 * static hook, which the fixture resets after each of them.
 */
#include "paint/PaintStroke.h"

#include "core/MemoryStream.h"
#include "core/Serializer.h"
#include "core/SerializerRead.h"
#include "core/SerializerWrite.h"
#include "paint/RecastJob.h"
#include "paint/SmudgeSpacing.h"
#include "paint/StoredStroke.h"
#include "paint/StrokeWalk.h"
#include "material/Material.h"
#include "paint/surface/SurfaceTestShapes.h"
#include "scene/MeshSceneObject.h"
#include "scene/Scene.h"
#include "scene/SceneTestSupport.h"
#include "scene/SubMeshSceneObject.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace qorv {
namespace {

// The generator written out independently: x <- x * 214013 + 2531011, u = (x >> 16) / 65536.
struct StrokeTestLcg {
    // The whole state of the generator. It is unsigned 32-bit, so the multiplication wraps modulo
    // 2^32 by definition, and comparing it with the stroke's own state shows whether both have
    // made the same number of steps.
    uint32_t x;
    float next()
    {
        // From 12345 the state becomes 2644521496; its upper 16 bits are 40352, so the result is
        // 40352 / 65536, about 0.6157. The result is at least 0 and stays below 1.
        x = x * 214013u + 2531011u;
        return float(x >> 16) / 65536.0f;
    }
    // Uses one step and maps it to -1 up to but not including 1: 0.6157 becomes about 0.2314.
    float nextSigned() { return 2.0f * next() - 1.0f; }
};

// Builds a sample whose UV and surface position share the same two numbers, so one expectation
// fits both. The origin row of the frame is set to the hit position too, because interpolation
// moves that row along with the position.
InputStrokePoint strokeTestSample(float u, float v)
{
    InputStrokePoint p;
    p.contact.uv = vec4(u, v, 0, 0);
    p.contact.hitPos = vec4(u, v, 0, 1);
    p.contact.setFrameRow(3, p.contact.hitPos);
    return p;
}

// Draws the numbers of the next dab as addPoint does between dabs.
void strokeTestNextDab(PaintStroke& stroke)
{
    // Both values have to be in place before the call: generateNextSplot() starts drawing from
    // splotSeed and picks the new tip frame relative to previousFrame.
    stroke.splotSeed = stroke.random.state;
    stroke.previousFrame = stroke.splot.frame;
    stroke.generateNextSplot();
}

TEST(PaintStrokeTest, DabNumbersComeFromTheGeneratorInTheirOrder)
{
    PaintStroke stroke;
    // A sequential tip frame is counted rather than drawn, so the random state afterwards reflects
    // the dab's other numbers alone.
    stroke.brush.texSequential = true;
    stroke.splotSeed = 12345;
    stroke.previousFrame = 41;
    stroke.generateNextSplot();

    StrokeTestLcg lcg{12345};
    const MetaSplot& s = stroke.splot;
    // The angle is the first number drawn and the only unsigned one. With the seed 12345 it is
    // about 0.6157 * 6.283 = 3.869 radians.
    EXPECT_FLOAT_EQ(s.scatterAngle, lcg.next() * 6.283f);
    // The order of this list is the order of the draws. Swapping two draws in the stroke would
    // give existing seeds different dabs, and this comparison would fail.
    const float* const signedInOrder[] = {&s.hardnessRandom, &s.tightnessRandom, &s.spacingRandom, &s.sizeRandom,
                                          &s.scatterRandom,  &s.opacityRandom,   &s.flowRandom,    &s.angleRandom,
                                          &s.squishRandom,   &s.warpRandom};
    for (const float* value : signedInOrder)
        EXPECT_FLOAT_EQ(*value, lcg.nextSigned());
    // Equal states mean exactly eleven draws, one for the angle and ten signed ones. An extra draw
    // at the end would pass the value checks above but shift the numbers of the following dab.
    EXPECT_EQ(stroke.random.state, lcg.x) << "sequential frames draw nothing more";
    EXPECT_EQ(s.frame, 42);
}

TEST(PaintStrokeTest, TipFramesFollowTheirRules)
{
    struct Case {
        bool sequential;
        int32_t frames;
    };
    // Sequential frames count on without wrapping at the number of tip frames, so the raw values
    // are compared. Random frames are compared modulo that number; with two frames the rule forces
    // them to alternate.
    for (const Case c : {Case{true, 4}, Case{false, 4}, Case{false, 2}, Case{false, 1}}) {
        SCOPED_TRACE(::testing::Message() << "sequential " << c.sequential << ", frames " << c.frames);
        PaintStroke stroke;
        stroke.brush.texSequential = c.sequential;
        stroke.brush.texFrames = c.frames;
        stroke.splotSeed = 99;
        // clear() already draws the first dab's numbers, so the loop has a real frame to compare
        // its first draw with.
        stroke.clear();
        // A plain even choice among four frames would repeat its predecessor about once in four
        // dabs, so 200 dabs leave such a repeat practically no chance to go unnoticed.
        for (int i = 0; i < 200; ++i) {
            const int32_t before = stroke.splot.frame;
            strokeTestNextDab(stroke);
            const int32_t after = stroke.splot.frame;
            if (c.sequential)
                ASSERT_EQ(after, before + 1);
            else if (c.frames > 1)
                ASSERT_NE(after % c.frames, before % c.frames) << "a random frame never repeats the one before";
            else
                ASSERT_EQ(after % c.frames, 0);
        }
    }
}

TEST(PaintStrokeTest, RestartReplaysTheSameDabsWithTheirNumbers)
{
    PaintStroke stroke;
    // Size, position and angle all vary at random here, so a replay with different numbers would
    // show in the radius, the scatter offset or the angle.
    stroke.brush.size.jitter = 0.5f;
    stroke.brush.positionJitter.value = 0.3f;
    stroke.brush.angle.jitter = 1.0f;
    stroke.brush.setValue(BrushSlot::Spacing, 0.3f);
    stroke.splotSeed = 2024;
    stroke.clear();
    StrokeWalkSettings s;
    for (const vec2 p : {vec2(0.2f, 0.2f), vec2(0.35f, 0.3f), vec2(0.5f, 0.25f), vec2(0.6f, 0.4f)})
        ASSERT_TRUE(addInputPoint(stroke, strokeTestSample(p.x, p.y), s));
    generateStrokeOutput(stroke, s, false);
    // A copy is needed because the second walk replaces the contents of newPoints.
    const std::vector<StrokePoint> first = stroke.newPoints;
    // Guards against an empty success: two walks without dabs would compare equal as well.
    ASSERT_GT(first.size(), 5u);

    generateStrokeOutput(stroke, s, true);
    ASSERT_EQ(stroke.newPoints.size(), first.size());
    for (size_t i = 0; i < first.size(); ++i) {
        SCOPED_TRACE(i);
        const StrokePoint& a = first[i];
        const StrokePoint& b = stroke.newPoints[i];
        // The comparisons are exact, without a tolerance, since a replay repeats the same
        // arithmetic on the same samples and random numbers.
        EXPECT_EQ(a.uvPosition, b.uvPosition);
        EXPECT_EQ(a.scatterOffset, b.scatterOffset);
        EXPECT_EQ(a.radius, b.radius);
        EXPECT_EQ(a.angle, b.angle);
        EXPECT_EQ(a.frame, b.frame);
        EXPECT_EQ(a.splotRandoms.sizeRandom, b.splotRandoms.sizeRandom);
    }
}

// One addPoint on a still window of a UV stroke.
struct StrokeTestDab {
    // False when the dab was too small to keep; the other fields are meaningful in both cases.
    bool added;
    float advance;  // nextDistance gained
    uint32_t randomBefore, randomAfter;
};
StrokeTestDab strokeTestAddOne(PaintStroke& stroke, const InputStrokePoint& at)
{
    // Four equal samples give the curve neither length nor tangent. What nextDistance gains
    // therefore comes from the dab's size and spacing alone, and the dab's direction has to come
    // from a fallback.
    const InputStrokePoint window[4] = {at, at, at, at};
    const float before = stroke.nextDistance;
    // The numbers for the dab about to be placed are already in splot, drawn by clear() or by the
    // previous addPoint(). The change of state seen here belongs to the dab after it.
    const uint32_t randomBefore = stroke.random.state;
    const bool added = stroke.addPoint(window, 0.5f, false, false, 0.0f, 1.0f);
    return {added, stroke.nextDistance - before, randomBefore, stroke.random.state};
}

TEST(PaintStrokeTest, SpacingAndTinyDabs)
{
    struct Case {
        const char* name;
        float totalScale;
        float spacing;  // stored value, bypassing the slider's range
        bool added;
        float advance;  // spacing x size x scale, spacing at least 0.01
    };
    // With size 25 the advances are 0.0125, 0.00025 and 0.000005. The second would be ten times
    // smaller without the lower limit of 0.01. In the third the diameter is 0.00001 and the radius
    // half of that, so no dab is added, yet the distance moves on; otherwise the same dab would
    // stay due at the same place.
    const Case cases[] = {
        {"an ordinary dab", 0.001f, 0.5f, true, 0.5f * 25.0f * 0.001f},
        {"spacing below the least", 0.001f, 0.001f, true, 0.01f * 25.0f * 0.001f},
        {"radius x squish at most 1e-5", 0.0000004f, 0.5f, false, 0.5f * 25.0f * 0.0000004f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PaintStroke stroke;
        stroke.brush.setValue(BrushSlot::Size, 25.0f);
        stroke.brush.spacing.value = c.spacing;
        stroke.totalScale = c.totalScale;
        stroke.clear();
        const StrokeTestDab dab = strokeTestAddOne(stroke, strokeTestSample(0.5f, 0.5f));
        EXPECT_EQ(dab.added, c.added);
        EXPECT_EQ(stroke.newPoints.size(), c.added ? 1u : 0u);
        // The tolerance is a share of the expected advance, because the advances differ by a
        // factor of 2500 and a fixed one would either fail the largest or accept anything for the
        // smallest.
        EXPECT_NEAR(dab.advance, c.advance, c.advance * 1e-4f);
        EXPECT_NE(dab.randomBefore, dab.randomAfter) << "the next dab's numbers are drawn either way";
    }
}

TEST(PaintStrokeTest, ADirectionalBrushOnCoincidingSamplesTakesThePreviewDirection)
{
    PaintStroke stroke;
    stroke.brush.directional = true;
    stroke.clear();
    // strokeTestAddOne() passes no cursor direction, so the default zero vector applies, which
    // counts as unknown, and the stroke's own direction is the one left to use.
    stroke.previewDirection = vec4(0.6f, 0.8f, 0, 0);
    strokeTestAddOne(stroke, strokeTestSample(0.3f, 0.3f));
    ASSERT_EQ(stroke.newPoints.size(), 1u);
    // The direction is taken over unchanged. U is the first argument of atan2, so the angle is
    // measured from the V axis: (0.6, 0.8) gives about 36.87 degrees.
    EXPECT_EQ(stroke.newPoints[0].direction, vec4(0.6f, 0.8f, 0, 0));
    // The tip turns with that direction: atan2(d.u, d.v) in degrees.
    EXPECT_NEAR(stroke.newPoints[0].angle, std::atan2(0.6f, 0.8f) * 180.0f / 3.14159f, 1e-3f);
}

TEST(PaintStrokeTest, ClearKeepsTheLastSamplesAndTheOwedDistance)
{
    PaintStroke stroke;
    stroke.inputs = {strokeTestSample(0.1f, 0.1f), strokeTestSample(0.2f, 0.1f)};
    // The next dab is due at 0.45 and 0.3 has been travelled, so 0.15 is still owed. Carrying it
    // over keeps the dabs evenly spaced when a stroke continues the one before.
    stroke.distance = 0.3f;
    stroke.nextDistance = 0.45f;
    stroke.clear();
    EXPECT_TRUE(stroke.inputs.empty());
    ASSERT_EQ(stroke.lastInputs.size(), 2u);
    EXPECT_FLOAT_EQ(stroke.leftoverDistance, 0.15f);
    EXPECT_EQ(stroke.splot.scatterRandom, 0.0f) << "the first dab of a stroke is not scattered";

    stroke.inputs = {strokeTestSample(0.3f, 0.1f)};
    // The two earlier samples go in front of the new one, giving 0.1, 0.2, 0.3, and the owed 0.15
    // becomes the distance of the next dab.
    stroke.pickUpFromLastStroke();
    ASSERT_EQ(stroke.inputs.size(), 3u);
    EXPECT_EQ(stroke.inputs[0].contact.uv.x, 0.1f);
    EXPECT_FLOAT_EQ(stroke.nextDistance, 0.15f);

    // The extra sample is inserted at index 1 and replaces nothing. The first segment runs from
    // 0.1 to 0.2, so one hundredth of the way along it is 0.101.
    stroke.addExtraStartPoint();
    ASSERT_EQ(stroke.inputs.size(), 4u);
    EXPECT_FLOAT_EQ(stroke.inputs[1].contact.uv.x, 0.101f);
}

TEST(PaintStrokeTest, CacheHashFollowsBrushAndSamples)
{
    PaintStroke stroke;
    stroke.inputs = {strokeTestSample(0.1f, 0.1f)};
    const uint64_t base = stroke.getHashForCache();
    // Each copy differs from the base stroke in exactly one respect: a sample's place, its
    // pressure, or the brush size. A hash that ignored one of them would let a cached result stand
    // for a different stroke.
    PaintStroke moved = stroke;
    moved.inputs[0].contact.uv.x = 0.2f;
    PaintStroke pressed = stroke;
    pressed.inputs[0].dynamics.pressure = 0.5f;
    PaintStroke bigger = stroke;
    bigger.brush.setValue(BrushSlot::Size, 40.0f);
    for (const PaintStroke* other : {&moved, &pressed, &bigger})
        EXPECT_NE(other->getHashForCache(), base);
    // With the queue walked, the consumed samples stand for it.
    PaintStroke walked = stroke;
    walked.consumedInputs = std::move(walked.inputs);
    // A moved-from vector is only guaranteed to be valid, not empty, and the hash turns to the
    // consumed samples only when nothing is queued.
    walked.inputs.clear();
    EXPECT_EQ(walked.getHashForCache(), base);
}

// A scene with one 2 x 2 grid (positions 0..2 in x and y, z 0, UV = position / 2).
class PaintStrokeMeshTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        scene = SmartReference<Scene>(new Scene(nullptr, true));
        SmartReference<MeshSceneObject> object(new MeshSceneObject(scene.get()));
        scene->addObject(object);
        SmartReference<Mesh> mesh = testing::gridMesh(2);
        object->setMesh(mesh, 0);
        SmartReference<SubMeshSceneObject> s(new SubMeshSceneObject(scene.get()));
        object->addChild(s.get(), false);
        // The sub-mesh covers the whole index range of the mesh, so its triangles have the same
        // numbers, 0 to 7, as those of the grid.
        s->setSubMesh(SmartReference<Material>(), 0, mesh->indexCount, 0, mesh->wireframeIndexCount);
        // This pointer owns nothing. It outlives the local references here because the scene holds
        // the object and the object holds its child.
        sub = s.get();
    }
    // The hook is static and would outlast the test. Left in place, it would hand later tests a
    // pointer to a sub-mesh destroyed with this scene.
    void TearDown() override { SurfaceContact::LinkedSubMeshHook = nullptr; }

    SmartReference<Scene> scene;
    SubMeshSceneObject* sub = nullptr;
};

// For the weights 0.5, 0.25 and 0.25, x is 0.25 + 0.25 = 0.5 and y is 0.25 from the third corner
// alone. The weights sum to 1, which gives w = 1 and marks a point.
TEST_F(PaintStrokeMeshTest, HitPositionIsTheBarycentricSumOfTheCorners)
{
    // Triangle 0 is (0,0), (1,0), (1,1).
    EXPECT_EQ(PaintStroke::getHitPosition(sub, 0, vec3(0.5f, 0.25f, 0.25f)), vec4(0.5f, 0.25f, 0, 1));
    // Failure is reported as a zero vector, whose w of 0 sets it apart from a real hit at the
    // origin. Triangle 8 is the first index past the grid's eight triangles.
    EXPECT_EQ(PaintStroke::getHitPosition(sub, -1, vec3(1, 0, 0)), vec4(0, 0, 0, 0));
    EXPECT_EQ(PaintStroke::getHitPosition(nullptr, 0, vec3(1, 0, 0)), vec4(0, 0, 0, 0));
    EXPECT_EQ(PaintStroke::getHitPosition(sub, 8, vec3(1, 0, 0)), vec4(0, 0, 0, 0)) << "beyond the mesh";
}

// A sticker dab's scatter walks over the surface: across a fold it climbs the wall, where
// a ray through the offset would fly past the mesh.
TEST(PaintStrokeSticker, AScatterWalksOverTheFold)
{
    // A floor (y 0, x and z 0..1) and a wall rising from its edge x = 1; UV = (x + y, z).
    SmartReference<Mesh> mesh = test::surfaceMesh(
        {0, 0, 0, 1, 0, 0, 1, 0, 1, 0, 0, 1, 1, 1, 0, 1, 1, 1}, {0, 0, 1, 0, 1, 1, 0, 1, 2, 0, 2, 1},
        {0, 3, 2, 0, 2, 1, 1, 2, 5, 1, 5, 4});
    SmartReference<Scene> scene(new Scene(nullptr, true));
    SmartReference<MeshSceneObject> object(new MeshSceneObject(scene.get()));
    scene->addObject(object);
    object->setMesh(mesh, 0);
    SmartReference<SubMeshSceneObject> sub(new SubMeshSceneObject(scene.get()));
    object->addChild(sub.get(), false);
    sub->setSubMesh(SmartReference<Material>(), 0, mesh->indexCount, 0, 0);

    struct Case {
        const char* what;
        bool symmetry;
        int32_t triangle;
    };
    // Both cases end at the same place with the same frame. With symmetry, however, the dab still
    // names the floor triangle it started from, so the triangle need not contain the position
    // afterwards.
    const Case cases[] = {{"alone: the wall's triangle", false, 2}, {"with symmetry: the triangle stays", true, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StrokePoint p;
        p.subMesh = sub.get();
        p.triangle = 1;  // the floor's triangle (0,0,0) (1,0,1) (1,0,0)
        p.position = vec4(0.8f, 0.0f, 0.4f, 1.0f);
        p.normal = vec4(0, 1, 0, 0);
        p.axisU = vec4(1, 0, 0, 0);
        p.scatterOffset = vec4(0.5f, 0.0f, 0.0f, 0.0f);
        // The viewer stands 5 above the dab. A straight ray through the displaced point (1.3, 0,
        // 0.4) would cross x = 1 at height 3, well over the wall, whose top is at 1, so a hit here
        // can only come from walking over the surface.
        EXPECT_TRUE(p.recast(vec4(0.8f, 5.0f, 0.4f, 1.0f), int(BrushProjectionMode::Sticker), false, c.symmetry));
        EXPECT_EQ(p.scatterOffset, vec4(0, 0, 0, 0));
        // 0.2 to the edge, then 0.3 up the wall.
        EXPECT_NEAR(p.position.x, 1.0f, 1e-4f);
        EXPECT_NEAR(p.position.y, 0.3f, 1e-4f);
        EXPECT_NEAR(p.position.z, 0.4f, 1e-4f);
        // U is x + y in this layout, so 1.0 + 0.3 gives 1.3, while V is still z.
        EXPECT_NEAR(p.uvPosition.x, 1.3f, 1e-4f);
        EXPECT_NEAR(p.uvPosition.y, 0.4f, 1e-4f);
        // Only the size of the component is checked, so the wall's normal may point to either
        // side.
        EXPECT_NEAR(std::fabs(p.normal.x), 1.0f, 1e-4f) << "the frame turned onto the wall";
        EXPECT_NEAR(std::fabs(p.axisU.y), 1.0f, 1e-4f) << "U follows the walk up the wall";
        EXPECT_EQ(p.triangle, c.triangle);
    }
    // Without a triangle to walk from there is nothing to walk on.
    StrokePoint lost;
    // The offset is cleared even though the walk fails, so a caller that goes on with this dab
    // does not add the scatter after all.
    lost.subMesh = sub.get();
    lost.scatterOffset = vec4(0.5f, 0, 0, 0);
    EXPECT_FALSE(lost.recastSticker(false));
    EXPECT_EQ(lost.scatterOffset, vec4(0, 0, 0, 0));
}

// The smudge's own spacing: the next dab a texel of the tile on, whatever the brush's
// size and spacing; the dab mark every 0.01 of spacing at least.
TEST_F(PaintStrokeMeshTest, TheSmudgeLaysItsDabsATexelApart)
{
    // UV = position / 2: a 256 texel tile puts 128 texels on a world unit.
    constexpr int kSide = 256;
    // The tile's 256 texels span UV 0 to 1, which is 2 world units on this grid, so one texel is
    // 0.0078125 units.
    constexpr float kTexel = 1.0f / 128.0f;
    struct Case {
        const char* what;
        float size;      // brush size; diameter = size x 0.001 world
        bool onMesh;
        float advance;   // nextDistance gained per dab (at spacing scale 1, whatever it was)
        std::vector<int> marks;  // the first dabs' transfer marks
    };
    // A mark needs at least 0.01 of the dab size since the last one. A texel is about 0.078 of the
    // 0.1 unit dab, so each dab is marked. It is about 0.0078 of the 1 unit dab, so the second
    // falls short and the third, at about 0.0156, is marked. The 0.001 unit dab is smaller than a
    // texel and advances by its own size instead.
    const Case cases[] = {
        {"a 12.8 texel dab", 100.0f, true, kTexel, {1, 1, 1, 1}},
        {"a 128 texel dab", 1000.0f, true, kTexel, {1, 0, 1, 0}},
        {"a dab below a texel: a dab size on", 1.0f, true, 0.001f, {1, 1, 1, 1}},
        {"on no triangle: the brush's spacing", 1000.0f, false, 0.01f, {1, 1, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PaintStroke stroke;
        stroke.brush.setValue(BrushSlot::Size, c.size);
        stroke.brush.spacing.value = 0.01f;
        stroke.totalScale = 0.001f;
        // Deliberately not 1: if this scale still applied to the smudge, the dabs would lie three
        // texels apart. The hook has to bring it back to 1, which is checked after the dabs.
        stroke.spacingScale = 3.0f;
        stroke.spacingHook = smudgeSpacingHook([]() { return kSide; });
        stroke.clear();
        InputStrokePoint at = strokeTestSample(0.5f, 0.5f);
        // The hook needs a triangle to learn how large a texel is on the surface. Without one the
        // brush's spacing holds: 0.01 x 1000 x 0.001 = 0.01.
        if (c.onMesh) {
            at.contact.subMesh = sub;
            at.contact.triIndex = 0;
        }
        for (size_t i = 0; i < c.marks.size(); ++i) {
            const StrokeTestDab dab = strokeTestAddOne(stroke, at);
            ASSERT_TRUE(dab.added);
            EXPECT_NEAR(dab.advance, c.advance, c.advance * 1e-3f) << "dab " << i;
            EXPECT_EQ(stroke.newPoints.back().transferMark, c.marks[i]) << "dab " << i;
        }
        EXPECT_EQ(stroke.spacingScale, 1.0f) << "the stroke's spacing scale is the brush's alone";
    }
    // An object twice the mesh's size holds half the texels a world unit: a 128 texel
    // dab is then 64 texels wide.
    matrix doubled;
    // These are the three diagonal elements, so the object is scaled evenly by 2 and a texel grows
    // to 2 / 128 = 0.015625 units.
    doubled.m[0] = doubled.m[5] = doubled.m[10] = 2.0f;
    sub->getParentMesh()->setWorldTransform(doubled);
    {
        PaintStroke stroke;
        stroke.brush.setValue(BrushSlot::Size, 1000.0f);
        stroke.totalScale = 0.001f;
        stroke.spacingHook = smudgeSpacingHook([]() { return kSide; });
        stroke.clear();
        InputStrokePoint at = strokeTestSample(0.5f, 0.5f);
        at.contact.subMesh = sub;
        at.contact.triIndex = 0;
        EXPECT_NEAR(strokeTestAddOne(stroke, at).advance, 2.0f * kTexel, 1e-5f);
    }
    // The doubled size would otherwise stay on the object for the rest of this test.
    sub->getParentMesh()->setWorldTransform(matrix());

    // Without the hook the brush's spacing and scale hold.
    PaintStroke plain;
    plain.brush.setValue(BrushSlot::Size, 1000.0f);
    plain.brush.spacing.value = 0.01f;
    plain.totalScale = 0.001f;
    plain.clear();
    InputStrokePoint at = strokeTestSample(0.5f, 0.5f);
    at.contact.subMesh = sub;
    at.contact.triIndex = 0;
    // The sample lies on the mesh as before, so a texel step would have given about 0.0078. The
    // tolerance is fine enough to tell the two apart.
    EXPECT_NEAR(strokeTestAddOne(plain, at).advance, 0.01f, 1e-5f);
}

TEST_F(PaintStrokeMeshTest, AScatteredDabIsCastBackOntoTheSurface)
{
    StrokePoint dab;
    dab.subMesh = sub;
    dab.position = vec4(0.5f, 0.5f, 0, 1);
    // The displaced point is (1, 1.25, 0), which already lies in the plane of the grid. The ray
    // from the viewer through it therefore hits exactly there, and halving gives the UV (0.5,
    // 0.625).
    dab.scatterOffset = vec4(0.5f, 0.75f, 0, 0);
    // Viewer 3 units above the grid: far compared with the offset.
    EXPECT_TRUE(dab.recast(vec4(0.5f, 0.5f, 3, 1), int(BrushProjectionMode::Tangent), false));
    EXPECT_NEAR(dab.position.x, 1.0f, 1e-5f);
    EXPECT_NEAR(dab.position.y, 1.25f, 1e-5f);
    EXPECT_NEAR(dab.uvPosition.x, 0.5f, 1e-5f);
    EXPECT_NEAR(dab.uvPosition.y, 0.625f, 1e-5f);
    // The offset is now part of the position. Leaving it set would scatter the dab a second time
    // when it is laid.
    EXPECT_EQ(dab.scatterOffset, vec4(0, 0, 0, 0));

    // Off the mesh: no hit, the offset is gone all the same.
    StrokePoint off = dab;
    // The copy starts at x = 1, so the offset takes it to x = 6, while the grid ends at 2.
    off.scatterOffset = vec4(5, 0, 0, 0);
    EXPECT_FALSE(off.recast(vec4(0.5f, 0.5f, 3, 1), int(BrushProjectionMode::Tangent), false));
    EXPECT_EQ(off.scatterOffset, vec4(0, 0, 0, 0));

    // A UV dab keeps its offset for the dab to add.
    StrokePoint uv = dab;
    uv.scatterOffset = vec4(0.1f, 0, 0, 0);
    EXPECT_TRUE(uv.recast(vec4(0, 0, 3, 1), int(BrushProjectionMode::UV), false));
    EXPECT_EQ(uv.scatterOffset, vec4(0.1f, 0, 0, 0));
}

TEST_F(PaintStrokeMeshTest, AStoredContactBindsToItsSubMeshOnlyWithAValidTriangle)
{
    struct Case {
        uint64_t id;
        int64_t triangle;
        bool bound;
        int64_t triangleAfter;
    };
    SubMeshSceneObject* const target = sub;
    static SubMeshSceneObject* linked = nullptr;
    // Assigned separately because a static local is initialised only once, while the sub-mesh is a
    // new object on each run of the test. The hook below captures nothing and reads this variable.
    linked = target;
    SurfaceContact::LinkedSubMeshHook = []() { return std::vector<SubMeshSceneObject*>{linked}; };
    // A matching id binds the sub-mesh even when the triangle is out of range, and the index then
    // falls to -1. Without a match the contact keeps its index and stays unbound.
    const Case cases[] = {
        {0, 3, false, 3},                   // no id: nothing to bind
        {target->id, 3, true, 3},           // a triangle of the sub-mesh
        {target->id, 8, true, -1},          // beyond its eight triangles
        {target->id, -1, true, -1},         // none
        {target->id + 1000, 3, false, 3},   // another object's id
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "id " << c.id << ", triangle " << c.triangle);
        SurfaceContact contact;
        contact.cSMID = c.id;
        contact.triIndex = c.triangle;
        contact.initializeSubMesh();
        EXPECT_EQ(contact.subMesh, c.bound ? target : nullptr);
        EXPECT_EQ(contact.triIndex, c.triangleAfter);
    }
}

std::string strokeTestWrite(const std::function<void(Serializer&)>& write)
{
    MemoryWriteStream out(0, 1 << 12);
    Serializer serializer(&out, Serializer::HintSceneFile);
    write(serializer);
    // Copies the bytes out before the stream goes away. The length is passed explicitly because
    // binary data may contain zero bytes, at which a C string would end.
    return std::string(reinterpret_cast<const char*>(out.data), size_t(out.length()));
}

TEST(SurfaceContactTest, TheBlockKeepsEveryStoredFieldAndNoPointer)
{
    SurfaceContact c;
    c.uv = vec4(1.25f, 0.5f, 0, 0);
    // Set to something other than zero so that the zeros found after reading prove that the field
    // was left out.
    c.castData = vec4(9, 9, 9, 9);
    c.normal = vec4(0, 0, 1, 0);
    c.tangent = vec4(1, 0, 0, 0);
    c.bitang = vec4(0, 1, 0, 0);
    c.faceN = vec4(0, 0.6f, 0.8f, 0);
    c.hitPos = vec4(3, 4, 5, 1);
    c.hitRay = vec4(0, 0, -2, 0);
    c.hitBary = vec4(0.2f, 0.3f, 0.5f, 0);
    // A made-up address that must not be followed. Only the id goes into the block, so the contact
    // read back has a null pointer until it is bound again.
    c.subMesh = reinterpret_cast<SubMeshSceneObject*>(uintptr_t(0x1000));
    // Needs more than 32 bits, so an id cut short on the way would be noticed.
    c.cSMID = 0x1234567890ull;
    c.mat.translate(1, 2, 3);
    c.refNorm = vec4(0, 1, 0, 0);

    // -1 stands for no triangle and has to come back as -1, not as a large positive index.
    for (const int64_t triangle : {int64_t(17), int64_t(-1)}) {
        SCOPED_TRACE(triangle);
        c.triIndex = triangle;
        const std::string bytes = strokeTestWrite([&c](Serializer& s) { c.write(s); });
        MemoryReadStream in(bytes.data(), int64_t(bytes.size()));
        Serializer serializer(&in, Serializer::HintSceneFile);
        SurfaceContact back;
        back.read(serializer);
        EXPECT_EQ(back.uv, c.uv);
        EXPECT_EQ(back.castData, vec4(0, 0, 0, 0)) << "not stored";
        EXPECT_EQ(back.faceN, c.faceN);
        EXPECT_EQ(back.hitPos, c.hitPos);
        EXPECT_EQ(back.hitRay, c.hitRay);
        EXPECT_EQ(back.hitBary, c.hitBary);
        EXPECT_EQ(back.mat, c.mat);
        EXPECT_EQ(back.refNorm, c.refNorm);
        EXPECT_EQ(back.cSMID, c.cSMID);
        EXPECT_EQ(back.triIndex, triangle);
        EXPECT_EQ(back.subMesh, nullptr);
    }
}

TEST(SurfaceContactTest, AnAbsentTriangleLeavesTheIndexAndCastDataChangesTheHash)
{
    const std::string bytes = strokeTestWrite([](Serializer& s) {
        WriteBlock block("SContact", s);
        block.write("uv", vec4(0.5f, 0.5f, 0, 0));
        block.commit();
    });
    MemoryReadStream in(bytes.data(), int64_t(bytes.size()));
    Serializer serializer(&in, Serializer::HintSceneFile);
    SurfaceContact c;
    // A value that is neither a real result nor -1, to show that reading leaves a field alone when
    // its entry is absent from the block.
    c.triIndex = 5;
    c.read(serializer);
    EXPECT_EQ(c.triIndex, 5);
    EXPECT_EQ(c.uv, vec4(0.5f, 0.5f, 0, 0));

    SurfaceContact other = c;
    EXPECT_EQ(other.getHash(), c.getHash());
    // The cast data counts in the hash although it is not stored, so a contact may hash
    // differently after being written and read back.
    other.castData.x = 1.0f;
    EXPECT_NE(other.getHash(), c.getHash());
}

StoredStroke strokeTestRead(const std::string& bytes)
{
    MemoryReadStream in(bytes.data(), int64_t(bytes.size()));
    Serializer serializer(&in, Serializer::HintSceneFile);
    StoredStroke stored;
    stored.read(serializer);
    return stored;
}

TEST(StoredStrokeTest, StoringAndReadingBackKeepsTheSamples)
{
    PaintStroke stroke;
    stroke.brush.setValue(BrushSlot::Size, 40.0f);
    InputStrokePoint a = strokeTestSample(0.1f, 0.2f);
    a.dynamics = StrokeDynamicState{0.3f, 0.7f, 0.1f};
    a.contact.mat.rotate(30.0f, 2);
    a.contact.triIndex = 4;
    // The already walked sample comes before the queued one in the stored stroke, so a replay sees
    // them in the order in which they were drawn.
    stroke.consumedInputs = {a};
    stroke.inputs = {strokeTestSample(0.4f, 0.5f)};
    const StoredStroke stored = stroke.store(true, true, false, MaterialSurface());
    ASSERT_EQ(stored.inputs.size(), 2u);
    EXPECT_EQ(stored.seed, stroke.startSeed);
    EXPECT_TRUE(stored.surface.unloaded);
    EXPECT_TRUE(stored.points.empty());

    const StoredStroke back = strokeTestRead(strokeTestWrite([&stored](Serializer& s) { stored.write(s); }));
    ASSERT_EQ(back.inputs.size(), 2u);
    EXPECT_EQ(back.inputs[0].contact.uv, a.contact.uv);
    EXPECT_EQ(back.inputs[0].contact.mat, a.contact.mat);
    EXPECT_EQ(back.inputs[0].dynamics.tilt, 0.7f);
    // The sample went in with triangle 4. Unlike a contact written by itself, a stored stroke
    // drops the index, so it has to be found again before use.
    EXPECT_EQ(back.inputs[0].contact.triIndex, -1) << "triangles are not stored";
    EXPECT_EQ(back.inputs[1].contact.uv.x, 0.4f);
    EXPECT_TRUE(back.erase);
    EXPECT_FALSE(back.vpStroke);
    EXPECT_EQ(back.seed, stored.seed);
    EXPECT_EQ(back.brush.size.value, 40.0f);

    const StoredStroke dabs = stroke.store(false, false, true, MaterialSurface());
    EXPECT_TRUE(dabs.inputs.empty());
}

TEST(StoredStrokeTest, DamagedSampleArraysReadAsAStrokeWithoutSamples)
{
    struct Case {
        const char* name;
        uint32_t count;
        std::vector<std::pair<const char*, uint32_t>> arrays;  // label, bytes
        size_t samples;
    };
    // A sample takes 16 bytes of UV, 64 of frame and 12 of dynamics, so three need 48, 192 and 36.
    // In the third case 0x40000000 samples of 16 bytes make 2^34, which would wrap to 0 in 32 bits
    // and seem to fit. One array that is too short discards all samples, not just the missing one.
    const Case cases[] = {
        {"every array", 3, {{"uv", 48}, {"mat", 192}, {"dyna", 36}}, 3},
        {"only UVs: frames identity, full pressure", 2, {{"uv", 32}}, 2},
        {"a count far beyond the arrays", 0x40000000u, {{"uv", 48}}, 0},
        {"a count and no array", 0xFFFFFFFFu, {}, 0},
        {"one array a sample short", 3, {{"uv", 48}, {"dyna", 24}}, 0},
        {"no samples", 0, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string bytes = strokeTestWrite([&c](Serializer& s) {
            WriteBlock block("StrkData", s);
            block.write("numPts", c.count);
            for (const auto& [label, size] : c.arrays) {
                // Filled with 0.25 rather than zero, so that samples really read from the array
                // differ from untouched ones.
                std::vector<float> zeros(size / 4, 0.25f);
                block.write(label, zeros.data(), uint32_t(zeros.size()));
            }
            // The seed and the brush follow the damaged arrays. Finding both intact shows that a
            // rejected array does not leave the reader at a wrong position.
            block.write("seed", uint32_t(77));
            block.commit();
            Brush brush;
            brush.setValue(BrushSlot::Size, 33.0f);
            brush.write(s);
        });
        testing::QuietLog quiet;
        const StoredStroke back = strokeTestRead(bytes);
        ASSERT_EQ(back.inputs.size(), c.samples);
        EXPECT_EQ(back.seed, 77u) << "the rest of the block is read";
        EXPECT_EQ(back.brush.size.value, 33.0f) << "and the brush after it";
        for (const InputStrokePoint& p : back.inputs) {
            EXPECT_EQ(p.contact.uv, vec4(0.25f, 0.25f, 0.25f, 0.25f));
            // Only the case that stores UVs alone gets here with samples, so the frame and the
            // dynamics must be the defaults.
            if (c.arrays.size() == 1) {
                EXPECT_EQ(p.contact.mat, matrix());
                EXPECT_EQ(p.dynamics.pressure, 1.0f);
                EXPECT_EQ(p.dynamics.tilt, 1.0f);
            }
        }
    }
}

TEST(StrokeInterpolationTest, EndsAreExactAndEqualFramesStay)
{
    InputStrokePoint a = strokeTestSample(0, 0);
    InputStrokePoint b = strokeTestSample(1, 0);
    a.contact.mat.rotate(33.3f, vec3(0.3f, 0.5f, 0.8f));
    b.contact.mat.rotate(71.7f, vec3(0.9f, 0.1f, 0.2f));
    a.contact.setFrameRow(3, vec4(0, 0, 0, 1));
    b.contact.setFrameRow(3, vec4(1, 0, 0, 1));
    // The ends must match bit for bit, which a trip through quaternions would not ensure because
    // of rounding.
    EXPECT_EQ(InputStrokePoint(a, b, 0.0f).contact.mat, a.contact.mat);
    EXPECT_EQ(InputStrokePoint(a, b, 1.0f).contact.mat, b.contact.mat);

    InputStrokePoint same = b;
    same.contact.mat = a.contact.mat;
    for (const float t : {0.25f, 0.5f, 0.8f})
        EXPECT_EQ(InputStrokePoint(a, same, t).contact.mat, a.contact.mat) << "t " << t;
    // Frames that differ only in their origin turn through quaternions; the axes stay
    // within rounding and the origin moves linearly.
    same.contact.setFrameRow(3, vec4(1, 0, 0, 1));
    const InputStrokePoint moved(a, same, 0.25f);
    // The first twelve elements are the three axis rows. The last row is the origin, which is
    // meant to move and is checked separately.
    for (int k = 0; k < 12; ++k)
        EXPECT_NEAR(moved.contact.mat.m[k], a.contact.mat.m[k], 1e-5f);
    EXPECT_FLOAT_EQ(moved.contact.frameRow(3).x, 0.25f);
    // Halfway between two frames the rotation is halfway too: still a unit frame.
    const InputStrokePoint mid(a, b, 0.5f);
    // Averaging two turned axes directly would give a vector shorter than 1, and a dab laid with
    // such a frame would shrink between samples.
    EXPECT_NEAR(length(vec3(mid.contact.mat.m[0], mid.contact.mat.m[1], mid.contact.mat.m[2])), 1.0f, 1e-5f);
}

TEST(StrokeInterpolationTest, DirectionsAndTriangles)
{
    struct Case {
        const char* name;
        vec4 a, b;
        float t;
        vec4 expected;
    };
    const float h = std::sqrt(0.5f);
    // Angle and length are blended separately: between lengths 2 and 4 the result has length 3 at
    // 45 degrees, hence 3 * h in both components. Opposite directions leave no single plane to
    // turn in, so they are blended linearly and cancel out halfway.
    const Case cases[] = {
        {"a quarter turn halfway", vec4(1, 0, 0, 0), vec4(0, 1, 0, 0), 0.5f, vec4(h, h, 0, 0)},
        {"length grows linearly", vec4(2, 0, 0, 0), vec4(0, 4, 0, 0), 0.5f, vec4(3 * h, 3 * h, 0, 0)},
        {"opposite: linear, short", vec4(0, 0, 1, 0), vec4(0, 0, -1, 0), 0.5f, vec4(0, 0, 0, 0)},
        {"parallel: linear", vec4(1, 0, 0, 0), vec4(3, 0, 0, 0), 0.5f, vec4(2, 0, 0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const vec4 r = interpolateStrokeDirection(c.a, c.b, c.t);
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(r[i], c.expected[i], 1e-5f);
    }

    InputStrokePoint a = strokeTestSample(0, 0);
    InputStrokePoint b = strokeTestSample(1, 0);
    a.contact.triIndex = b.contact.triIndex = 6;
    EXPECT_EQ(InputStrokePoint(a, b, 0.5f).contact.triIndex, 6);
    b.contact.triIndex = 7;
    // A point between two different triangles may lie on neither, so the index becomes -1 instead
    // of being taken from one end.
    EXPECT_EQ(InputStrokePoint(a, b, 0.5f).contact.triIndex, -1);
}

TEST(StrokeInterpolationTest, TheCurveThroughFourSamples)
{
    // Equally spaced on a line: the curve is the line.
    const InputStrokePoint line[4] = {strokeTestSample(0, 0), strokeTestSample(0.1f, 0.05f),
                                      strokeTestSample(0.2f, 0.1f), strokeTestSample(0.3f, 0.15f)};
    // The curve runs from the second sample to the third, and the outer two only shape it. So t =
    // 0 gives u = 0.1 and t = 1 gives 0.2.
    for (const float t : {0.0f, 0.3f, 0.5f, 1.0f}) {
        const InputStrokePoint p(line, t);
        EXPECT_NEAR(p.contact.uv.x, 0.1f + 0.1f * t, 1e-6f);
        EXPECT_NEAR(p.contact.uv.y, 0.05f + 0.05f * t, 1e-6f);
        EXPECT_NEAR(p.contact.hitPos.x, 0.1f + 0.1f * t, 1e-6f);
        EXPECT_NEAR(p.contact.frameRow(3).x, 0.1f + 0.1f * t, 1e-6f);
    }
    // Around a corner the curve bulges outwards from the chord.
    const InputStrokePoint corner[4] = {strokeTestSample(0, 0), strokeTestSample(1, 0), strokeTestSample(1, 1),
                                        strokeTestSample(0, 1)};
    // The chord between the middle samples has u = 1 throughout, so any value above 1 shows the
    // outward bend.
    EXPECT_GT(InputStrokePoint(corner, 0.5f).contact.uv.x, 1.0f);
    // Repeated end samples (a stroke's first segment): the straight line, never NaN.
    const InputStrokePoint ends[4] = {line[1], line[1], line[2], line[2]};
    const InputStrokePoint p(ends, 0.5f);
    EXPECT_NEAR(p.contact.uv.x, 0.15f, 1e-6f);
    EXPECT_TRUE(std::isfinite(p.contact.hitPos.x));
}

}  // namespace
}  // namespace qorv
