// What a fill decides before drawing: its switches, the adjustment word and the levels
// the fill program applies, checked against values worked out by hand.
#include "texproject/MaterialSurface.h"

#include "image/Histogram.h"
#include "material/Material.h"
#include "texproject/LayerProject.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qorv {
namespace {

// A material channel's mean is derived from the material: cached, or drawn when a device
// is up (an earlier case of the program may have brought one up). The cases give the
// material the mean they are about through the cache, so they judge the same numbers
// with a device or without, and leave the cache as they found it: empty.
class MaterialSurfaceFillParams : public ::testing::Test {
protected:
    void SetUp() override { HistogramDB::clear(); }
    void TearDown() override { HistogramDB::clear(); }
    // The mean the surface's material gives `channel`, and the channel's own copy.
    static void giveMaterialMean(MaterialSurface& surface, int32_t channel, const vec4& mean)
    {
        const bool projectSwitch = getSurfaceFillParams(channel, 1, surface).projectSwitch;
        HistogramDB::storeMaterialChannelMean(
            HistogramDB::materialChannelKey(uint32_t(channel), projectSwitch, surface.getMaterial()->getHash()), mean);
        surface.channel(channel).params().histmn = mean;
    }
};

TEST_F(MaterialSurfaceFillParams, TheMaskOfAMaterialSurfaceReadsItsSourceChannelAndComponent)
{
    MaterialSurface plain;
    SurfaceFillParams p = getSurfaceFillParams(0, 0, plain);
    EXPECT_TRUE(p.adjust) << "fill method 0 adjusts";
    EXPECT_TRUE(p.projectSwitch);
    EXPECT_EQ(p.sourceChannel, 0u);
    EXPECT_EQ(p.sourceColor, 257u);
    EXPECT_TRUE(p.defines.empty());
    EXPECT_FALSE(getSurfaceFillParams(2, 1, plain).adjust);

    MaterialSurface surface(SmartReference<Material>(new Material()));
    surface.channel(0).paramSets[1].srcChan = 5;
    const struct {
        uint32_t srcCol;
        bool combine;
    } cases[] = {{257, true}, {256, true}, {1, false}, {0, false}, {2, false}};
    for (const auto& c : cases) {
        surface.channel(0).paramSets[1].srcCol = c.srcCol;
        p = getSurfaceFillParams(0, 1, surface);
        EXPECT_EQ(p.sourceChannel, 5u) << c.srcCol;
        EXPECT_EQ(p.sourceColor, c.srcCol);
        ASSERT_EQ(p.defines.size(), c.combine ? 1u : 0u) << c.srcCol;
        if (c.combine) {
            EXPECT_EQ(p.defines[0].name, "LAYER_OUTPUT_MASK_COMBINE");
        }
    }
    // Other channels, and a Mask in custom mode, read themselves.
    EXPECT_EQ(getSurfaceFillParams(2, 1, surface).sourceChannel, 0u);
    surface.channel(0).chMode = 0;
    EXPECT_EQ(getSurfaceFillParams(0, 1, surface).sourceChannel, 0u);
}

// The adjustment word, case by case: a channel that simply reproduces its source needs
// no adjustment; anything that changes it, or a source without a mean, does.
TEST_F(MaterialSurfaceFillParams, TheAdjustmentWordFollowsWhatTheChannelChanges)
{
    constexpr uint32_t kGray = MaterialSurface::kAdjustGrayProject, kNoMean = MaterialSurface::kAdjustNoMean,
                       kNeeded = MaterialSurface::kAdjustNeeded, kAniso = MaterialSurface::kAdjustAnisoPaint;
    ASSERT_EQ(LayerProject::selected, nullptr);
    SurfaceFillParams adjusting;
    adjusting.adjust = true;
    const UDIMTile tile{0, 0};
    struct Case {
        const char* what;
        int32_t channel;
        void (*edit)(MaterialSurface::Channel::ChannelParams&);
        bool paintComposite;
        uint32_t word;
    };
    const Case cases[] = {
        {"reproduces its source", 2, [](MaterialSurface::Channel::ChannelParams&) {}, false, 0},
        // Below 1 a float step is 5.96e-8, within the tolerance; above 1 it is the
        // tolerance itself, which is not below it.
        {"contrast one float step below 1 still reproduces", 2,
         [](MaterialSurface::Channel::ChannelParams& p) { p.cont = std::nextafter(1.0f, 0.0f); }, false, 0},
        {"contrast one float step above 1 does not", 2,
         [](MaterialSurface::Channel::ChannelParams& p) { p.cont = std::nextafter(1.0f, 2.0f); }, false, kNeeded},
        {"contrast 0.5", 2, [](MaterialSurface::Channel::ChannelParams& p) { p.cont = 0.5f; }, false, kNeeded},
        {"inverted", 2, [](MaterialSurface::Channel::ChannelParams& p) { p.invert = true; }, false, kNeeded},
        {"custom goal", 2, [](MaterialSurface::Channel::ChannelParams& p) { p.custGoal = true; }, false, kNeeded},
        {"no source mean", 2, [](MaterialSurface::Channel::ChannelParams& p) { p.histmn = vec4(0, 0, 0, 1); },
         false, kNoMean | kNeeded},
        {"a grey channel (no project)", 5, [](MaterialSurface::Channel::ChannelParams&) {}, false, kGray},
        {"Normal always adjusts", 1, [](MaterialSurface::Channel::ChannelParams&) {}, false, kNeeded},
        {"Anisotropic Dir. always adjusts", 16, [](MaterialSurface::Channel::ChannelParams&) {}, false,
         kNeeded | kGray},
        {"Anisotropic Dir. painted without a texture", 16, [](MaterialSurface::Channel::ChannelParams&) {}, true,
         kNeeded | kGray | kAniso},
    };
    for (const Case& c : cases) {
        MaterialSurface surface(SmartReference<Material>(new Material()));
        MaterialSurface::Channel::ChannelParams& p = surface.channel(c.channel).params();
        p.histmn = vec4(0.5f, 0.25f, 0.25f, 1.0f);
        c.edit(p);
        giveMaterialMean(surface, c.channel, p.histmn);
        const uint32_t expected = c.word & ~(LayerProject::channelIsGrayscale(nullptr, c.channel) ? 0u : kGray);
        EXPECT_EQ(surface.adjustWord(c.channel, adjusting, c.paintComposite, tile), expected) << c.what;
        EXPECT_EQ(surface.adjustWord(c.channel, SurfaceFillParams(), c.paintComposite, tile), 0u)
            << c.what << ": nothing without adjust";
    }
    // A channel without any source (a colour fill) does not reproduce one.
    MaterialSurface custom;
    custom.channel(2).params().histmn = vec4(1, 1, 1, 1);
    EXPECT_EQ(custom.adjustWord(2, adjusting, false, tile), kNeeded);
}

// The levels the fill program applies, from the source's and the target's HSV.
TEST_F(MaterialSurfaceFillParams, LevelsMeasureTheSourceAgainstTheGoal)
{
    MaterialSurface surface(SmartReference<Material>(new Material()));
    MaterialSurface::Channel& albedo = surface.channel(2);
    MaterialSurface::Channel::ChannelParams& p = albedo.params();
    // Source HSV (0, 0.5, 0.5); goal HSV (0, 0.5, 0.8).
    giveMaterialMean(surface, 2, vec4(0.5f, 0.25f, 0.25f, 1.0f));
    p.custGoal = true;
    p.color = vec4(0.8f, 0.4f, 0.4f, 1.0f);
    p.cont = 0.5f;
    ASSERT_EQ(surface.whatMethod(2), MaterialSurface::Channel::MaterialValue);
    SurfaceFillAdjustment a = surface.fillAdjustment(2, MaterialSurface::kAdjustNeeded);
    EXPECT_NEAR(a.levels.x, -0.5f, 1e-6f);
    EXPECT_NEAR(a.levels.y, 0.5f - 0.5f * 0.5f, 1e-6f);
    EXPECT_NEAR(a.levels.z, 0.4f, 1e-6f);
    EXPECT_NEAR(a.levels.w, 0.8f, 1e-6f) << "0.8 x 0.5 / 0.5";
    EXPECT_EQ(a.goalFlag, 1);
    EXPECT_FLOAT_EQ(a.contrast, 0.5f);
    EXPECT_NEAR(a.goalHSV[0], 0.0f, 1e-6f);
    EXPECT_NEAR(a.goalHSV[1], 0.5f, 1e-6f);
    EXPECT_NEAR(a.goalHSV[2], 0.8f, 1e-6f);
    EXPECT_FLOAT_EQ(a.goal[1], 0.4f);

    // A grey project channel measures value only.
    a = surface.fillAdjustment(2, MaterialSurface::kAdjustGrayProject);
    EXPECT_NEAR(a.levels.y, 0.8f - 0.5f * 0.5f, 1e-6f);
    EXPECT_EQ(a.levels.z, 0.0f);
    EXPECT_EQ(a.levels.w, 1.0f);

    // A colour fill keeps nothing of its white source: contrast 0, the goal's own HSV.
    MaterialSurface flat;
    flat.setColor(2, vec4(0.2f, 0.4f, 0.8f, 1.0f));
    a = flat.fillAdjustment(2, MaterialSurface::kAdjustNeeded);
    EXPECT_EQ(a.contrast, 0.0f);
    EXPECT_NEAR(a.levels.x, -1.0f, 1e-6f);
    EXPECT_NEAR(a.levels.y, 0.75f, 1e-6f) << "the goal's saturation";
    EXPECT_NEAR(a.levels.z, 0.8f, 1e-6f) << "the goal's value";
    EXPECT_EQ(a.levels.w, 0.0f);
    EXPECT_NEAR(a.goalHSV[0], 220.0f / 180.0f, 1e-5f) << "hue over 180";

    // A Normal texture aims at the flat normal, scaled by contrast alone.
    p.custGoal = false;
    a = surface.fillAdjustment(1, MaterialSurface::kAdjustNeeded);
    EXPECT_EQ(a.goalFlag, 0);
    EXPECT_FLOAT_EQ(a.goal[0], 0.5f);
    EXPECT_FLOAT_EQ(a.goal[2], 1.0f);
    surface.channel(1).params().lefty = true;
    EXPECT_EQ(surface.fillAdjustment(1, MaterialSurface::kAdjustNeeded).leftHanded, 1.0f);
}

}  // namespace
}  // namespace qorv
