// The decal target over a real decal effect: depth, falloff and offset relative to the
// scaling factor (and never an infinity while it is 0), the placement without scale,
// the UV rotation and scale that turn and size the decal, and an effect-less target.
#include "paint/viewtools/DecalTarget.h"

#include "effects/EffectDecal.h"
#include "scene/History.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace qorv {
namespace {

// The hook is static, so TearDown empties it to keep one test's factor out of the next. Tests
// write the projector's stored values directly and read them back through the target, or the other
// way round.
class DecalTargetTest : public ::testing::Test {
protected:
    void SetUp() override { setFactor(1.0f); }
    void TearDown() override { ToolTargetDecal::ScalingFactorHook = {}; }

    // Captures the factor by value and ignores the effect, so a test can call this again midway to
    // change the factor under a live target.
    void setFactor(float f)
    {
        ToolTargetDecal::ScalingFactorHook = [f](const EffectDecal&) { return f; };
    }

    EffectDecal effect;
    // Bound to the effect's own projector, so it has to stay declared after `effect`: members are
    // initialised in declaration order.
    Projector& projector = effect.surface.projector;
};

TEST_F(DecalTargetTest, DepthFalloffAndOffsetFollowTheScalingFactor)
{
    SmartReference<ToolTargetDecal> target(new ToolTargetDecal(&effect));
    // The factor changes after the target was made, so a target that kept the factor from its
    // construction would fail the checks below.
    setFactor(2.0f);
    projector.decalDepth = 0.1f;
    projector.decalDepthFalloff = 0.3f;
    projector.decalOffset = -0.1f;
    EXPECT_FLOAT_EQ(target->getDepth(), 0.2f);
    // The stored falloff is the share of the depth that fades: 0.1 x 2 = 0.2 deep, of which 1 -
    // 0.3 = 0.7 stays solid, giving 0.14.
    EXPECT_FLOAT_EQ(target->getDepthFalloff(), 0.2f * 0.7f);
    EXPECT_FLOAT_EQ(target->getOffset(), -0.2f);

    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // One setter call and the projector field it should change, both as member pointers so that a
    // single loop runs all the rows.
    struct Case {
        const char* what;
        void (ToolTargetDecal::*set)(float);
        float value;
        float Projector::*field;
        float stored;
    };
    // With a factor of 2 a depth of 0.5 is stored as 0.25, and the stored floor of 0.0000005 reads
    // back as 0.000001. The falloff rows work on a scaled depth of 0.2: a falloff at 0.1 stores 1
    // - 0.1 / 0.2 = 0.5, and results outside 0 to 1 are clamped.
    const Case cases[] = {
        {"depth", &ToolTargetDecal::setDepth, 0.5f, &Projector::decalDepth, 0.25f},
        {"depth below the floor", &ToolTargetDecal::setDepth, -3.0f, &Projector::decalDepth, 0.0000005f},
        {"depth NaN keeps it", &ToolTargetDecal::setDepth, nan, &Projector::decalDepth, 0.1f},
        {"offset", &ToolTargetDecal::setOffset, -0.5f, &Projector::decalOffset, -0.25f},
        {"a positive offset stores 0", &ToolTargetDecal::setOffset, 0.5f, &Projector::decalOffset, 0.0f},
        {"offset -inf keeps it", &ToolTargetDecal::setOffset, -inf, &Projector::decalOffset, -0.1f},
        {"falloff at the depth: none", &ToolTargetDecal::setDepthFalloff, 0.2f, &Projector::decalDepthFalloff, 0.0f},
        {"falloff beyond the depth: none", &ToolTargetDecal::setDepthFalloff, 5.0f, &Projector::decalDepthFalloff, 0.0f},
        {"falloff at 0: all fades", &ToolTargetDecal::setDepthFalloff, 0.0f, &Projector::decalDepthFalloff, 1.0f},
        {"negative falloff: all fades", &ToolTargetDecal::setDepthFalloff, -1.0f, &Projector::decalDepthFalloff, 1.0f},
        {"falloff at half the depth", &ToolTargetDecal::setDepthFalloff, 0.1f, &Projector::decalDepthFalloff, 0.5f},
    };
    for (const Case& c : cases) {
        // Reset for each row: the falloff rows need the depth of 0.1, and the rows that keep a
        // value compare with these.
        projector.decalDepth = 0.1f;
        projector.decalDepthFalloff = 0.3f;
        projector.decalOffset = -0.1f;
        ((*target).*c.set)(c.value);
        EXPECT_FLOAT_EQ(projector.*c.field, c.stored) << c.what;
    }
}

TEST_F(DecalTargetTest, AZeroScalingFactorStoresNoInfinity)
{
    SmartReference<ToolTargetDecal> target(new ToolTargetDecal(&effect));
    setFactor(0.0f);
    projector.decalDepth = 0.1f;
    projector.decalOffset = -0.1f;
    // Dividing by the factor would store 0.5 / 0, an infinity, so both setters have to leave the
    // fields alone.
    target->setDepth(0.5f);
    target->setOffset(-0.5f);
    // Compared exactly, since a refused write must not touch the value at all.
    EXPECT_EQ(projector.decalDepth, 0.1f);
    EXPECT_EQ(projector.decalOffset, -0.1f);
    EXPECT_EQ(target->getDepth(), 0.0f);
    EXPECT_EQ(target->getOffset(), 0.0f);
    // The half sizes use 1 in the factor's place.
    projector.setUVScale(vec2(4.0f, 2.0f));
    // Half sizes are the inverse of the tiling: 1 / 4 = 0.25 and 1 / 2 = 0.5.
    EXPECT_FLOAT_EQ(target->getTransformScale().x, 0.25f);
    EXPECT_FLOAT_EQ(target->getTransformScale().y, 0.5f);
    // A broken factor counts as 0 too.
    setFactor(std::numeric_limits<float>::quiet_NaN());
    target->setDepth(0.5f);
    EXPECT_EQ(projector.decalDepth, 0.1f);
    // A tiling of 0 never gives an infinite size.
    setFactor(1.0f);
    projector.setUVScale(vec2(0.0f, 2.0f));
    EXPECT_TRUE(std::isfinite(target->getTransformScale().x));
}

TEST_F(DecalTargetTest, PlacementKeepsScaleOneAndNamesTheUndoStep)
{
    SmartReference<ToolTargetDecal> target(new ToolTargetDecal(&effect));
    // A gizmo that scales by 2 and moves to (1, 2, 3).
    matrix m;
    // Elements 0, 5 and 10 are the diagonal that carries the scale; 12 to 14 are the translation.
    m[0] = 2.0f, m[5] = 2.0f, m[10] = 2.0f;
    m[12] = 1.0f, m[13] = 2.0f, m[14] = 3.0f;
    const vec2 sizeBefore = target->getTransformScale();
    // Drops a hint left from earlier, so the one read after setTransform can only come from that
    // call.
    History::getAndClearHint();
    target->setTransform(m, "Center");
    EXPECT_EQ(History::getAndClearHint(), "Center Transform");
    EXPECT_EQ(projector.scale.x, 1.0f);
    EXPECT_EQ(projector.scale.y, 1.0f);
    EXPECT_EQ(projector.scale.z, 1.0f);
    // The size comes from the UV tiling, so the gizmo's factor of 2 must not show up here either.
    EXPECT_EQ(target->getTransformScale().x, sizeBefore.x);
    const vec4 p = target->getTransformPosition();
    EXPECT_FLOAT_EQ(p.x, 1.0f);
    EXPECT_FLOAT_EQ(p.y, 2.0f);
    EXPECT_FLOAT_EQ(p.z, 3.0f);

    // A rotated decal: the translation-only frame keeps only the position.
    projector.rotation = vec3{30.0f, 45.0f, 60.0f};
    const matrix full = target->getTransform(false);
    const matrix moved = target->getTransform(true);
    // Makes sure the rotation really is in the full frame; otherwise the identity checks on
    // `moved` would prove nothing.
    EXPECT_NE(full[0], 1.0f);
    for (int i : {0, 5, 10, 15})
        EXPECT_EQ(moved[i], 1.0f) << i;
    for (int i : {1, 2, 3, 4, 6, 7, 8, 9, 11})
        EXPECT_EQ(moved[i], 0.0f) << i;
    EXPECT_FLOAT_EQ(moved[12], full[12]);
    EXPECT_FLOAT_EQ(moved[13], full[13]);
    EXPECT_FLOAT_EQ(moved[14], full[14]);
}

TEST_F(DecalTargetTest, UVRotationAndScaleTurnAndSizeTheDecal)
{
    SmartReference<ToolTargetDecal> target(new ToolTargetDecal(&effect));
    projector.setUVRotation(10.0f);
    // The step is subtracted and the angle wrapped: 10 - 30 = -20, which is stored as 340.
    target->multiplyUVRotation(30.0f);
    EXPECT_FLOAT_EQ(projector.uvRotation, 340.0f);

    projector.setUVScale(vec2(10.0f, 10.0f));
    const vec2 before = target->getTransformScale();
    // Half the tiling means twice the size: x goes from 10 to 5, so the decal widens from 1 / 10
    // to 1 / 5 while y stays.
    target->multiplyUVScale(vec2(0.5f, 1.0f));
    EXPECT_FLOAT_EQ(projector.uvScale.x, 5.0f);
    EXPECT_FLOAT_EQ(projector.uvScale.y, 10.0f);
    EXPECT_FLOAT_EQ(target->getTransformScale().x, 2.0f * before.x);
    EXPECT_FLOAT_EQ(target->getTransformScale().y, before.y);
    // A factor that is not finite is refused, so x keeps the 5 from the step before.
    target->multiplyUVScale(vec2(std::numeric_limits<float>::infinity(), 1.0f));
    EXPECT_FLOAT_EQ(projector.uvScale.x, 5.0f);

    // The UV transform is the inverse rotation after the inverse tiling.
    projector.setUVRotation(90.0f);
    const matrix uv = target->getUVTransform();
    const matrix rotation = target->getUVRotation();
    // The tiling is (5, 10) by now, so elements 0 and 1 are divided by 5 and elements 4 and 5 by
    // 10. An absolute tolerance is used because the cosine of 90 degrees comes out as a tiny
    // number rather than 0, where a relative comparison is too strict.
    EXPECT_NEAR(uv[0], rotation[0] / 5.0f, 1e-6f);
    EXPECT_NEAR(uv[1], rotation[1] / 5.0f, 1e-6f);
    EXPECT_NEAR(uv[4], rotation[4] / 10.0f, 1e-6f);
    EXPECT_NEAR(uv[5], rotation[5] / 10.0f, 1e-6f);
}

TEST_F(DecalTargetTest, WithoutAnEffectTheTargetIsInert)
{
    // Without an effect the getters answer NaN for "no value" and the setters must return before
    // they reach a projector.
    SmartReference<ToolTargetDecal> target(new ToolTargetDecal(nullptr));
    EXPECT_TRUE(target->empty());
    EXPECT_TRUE(target->locked());
    EXPECT_TRUE(std::isnan(target->getDepth()));
    EXPECT_TRUE(std::isnan(target->getDepthFalloff()));
    EXPECT_TRUE(std::isnan(target->getOffset()));
    // These calls have no result to compare; the test is that they return without dereferencing
    // the null effect.
    target->setDepth(1.0f);
    target->setOffset(-1.0f);
    target->setDepthFalloff(1.0f);
    target->multiplyUVRotation(5.0f);
    target->setTransform(matrix(), "Center");
    EXPECT_EQ(target->getSymmetry(), nullptr);
    EXPECT_EQ(target->getTranslation().count, 0u);
    EXPECT_FALSE(target->isDepthSliderGrabbed());
    EXPECT_FALSE(target->isDepthFalloffSliderGrabbed());
}

// The panel's Depth and Falloff sliders, while held, have the tool show the depth planes.
TEST_F(DecalTargetTest, TheHeldDepthSlidersAreSeen)
{
    SmartReference<ToolTargetDecal> target(new ToolTargetDecal(&effect));
    // The two mixed rows would catch a getter that reads the other slider's flag. The target is
    // made once, so the flags must be read at each call.
    const struct {
        bool depth, falloff;
    } cases[] = {{false, false}, {true, false}, {false, true}, {true, true}};
    for (const auto& c : cases) {
        effect.depthSliderGrabbed = c.depth;
        effect.depthFalloffSliderGrabbed = c.falloff;
        EXPECT_EQ(target->isDepthSliderGrabbed(), c.depth);
        EXPECT_EQ(target->isDepthFalloffSliderGrabbed(), c.falloff);
    }
}

}  // namespace
}  // namespace qorv
