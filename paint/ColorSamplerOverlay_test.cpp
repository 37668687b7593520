// The eyedropper ring's layout: which channels get a band and in which order, the
// band's quads and gap, label names, colours and placement, and where the input frame
// sits under the mouse.
#include "paint/ColorSamplerOverlay.h"
#include "paint/ColorSamplerRing.h"

#include "gui/GUIDraw.h"
#include "gui/GUIDrawRecorder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace qorv {
namespace {

using Colors = vec4[ColorSampler::kChannels];

void clearColors(Colors& colors)
{
    for (vec4& c : colors)
        c = {1.0f, 1.0f, 1.0f, 0.0f};
}

TEST(ColorSamplerOverlayLayout, BandsFollowValidChannelsInNameOrder)
{
    Colors colors;
    clearColors(colors);
    EXPECT_TRUE(ColorSamplerOverlay::layoutRing(colors, false, -1, -1, nullptr).empty());

    // Roughness (5), Metalness (6), Albedo (2), Ambient Occlusion (7).
    for (int32_t c : {5, 6, 2, 7})
        colors[c] = {0.5f, 0.5f, 0.5f, 1.0f};
    const auto segments = ColorSamplerOverlay::layoutRing(colors, false, -1, -1, "ignored without a picker");
    std::vector<uint32_t> order;
    for (const auto& s : segments)
        order.push_back(s.channel);
    EXPECT_EQ(order, (std::vector<uint32_t>{2, 7, 6, 5}));
    EXPECT_EQ(segments[0].label, "Albedo");  // four bands: full names
    EXPECT_EQ(segments[1].label, "Ambient Occlusion");
    // Band k of n starts a quarter turn on, centred: fmod(k/n + 0.75 - 0.5/n, 1).
    EXPECT_NEAR(segments[0].start, 0.625f, 1e-6f);
    EXPECT_NEAR(segments[1].start, 0.875f, 1e-6f);
    EXPECT_NEAR(segments[2].start, 0.125f, 1e-6f);
}

TEST(ColorSamplerOverlayLayout, QuadsAndGapsByBandCount)
{
    struct Case {
        size_t bands;
        size_t quads;
        uint32_t form;
    };
    const Case cases[] = {{1, 256, 0}, {4, 64, 0}, {5, 51, 2}, {8, 32, 2}, {9, 28, 3}, {24, 10, 3}};
    for (const Case& c : cases) {
        Colors colors;
        clearColors(colors);
        for (size_t j = 0; j < c.bands; ++j)
            colors[j] = {0.2f, 0.4f, 0.6f, 1.0f};
        const auto segments = ColorSamplerOverlay::layoutRing(colors, false, -1, -1, nullptr);
        ASSERT_EQ(segments.size(), c.bands);
        EXPECT_EQ(ColorSamplerOverlay::labelForm(c.bands), c.form);
        for (const auto& s : segments) {
            ASSERT_EQ(s.boundaries.size(), c.quads + 1) << c.bands;
            const float gap = c.bands > 1 ? 8.0f / (6.28318f * 280.0f) : 0.0f;
            // One band is a full circle without a gap; several leave a gap before the next.
            EXPECT_NEAR(s.boundaries.back() - s.boundaries.front(), 1.0f / float(c.bands) - gap, 1e-5f) << c.bands;
        }
        if (c.bands == 24) {
            for (const auto& s : segments)
                EXPECT_EQ(s.label.size(), 2u) << s.label;  // two-letter names
        }
    }
}

TEST(ColorSamplerOverlayLayout, APickerShowsItsSourceWithTheTargetsName)
{
    Colors colors;
    clearColors(colors);
    colors[2] = {0.9f, 0.8f, 0.2f, 1.0f};    // Albedo, light yellow
    colors[13] = {0.05f, 0.02f, 0.1f, 1.0f};  // Emissive, dark
    colors[5] = {0.9f, 0.1f, 0.1f, 1.0f};    // Roughness: grey by its brightest component

    struct Case {
        const char* what;
        int32_t target, source;
        const char* description;
        uint32_t channel;
        std::string label;
        bool blackLabel, grey;
    };
    const Case cases[] = {
        {"same channel", 2, 2, nullptr, 2, "Albedo", true, false},
        {"source differs: the target's name", 13, 2, nullptr, 2, "Emissive", true, false},
        {"a description labels the band", 2, 13, "Sheen Tint", 13, "Sheen Tint", false, false},
        {"a target without colour draws grey", 5, 5, nullptr, 5, "Roughness", true, true},
    };
    for (const Case& c : cases) {
        const auto segments = ColorSamplerOverlay::layoutRing(colors, true, c.target, c.source, c.description);
        ASSERT_EQ(segments.size(), 1u) << c.what;
        const auto& s = segments[0];
        EXPECT_EQ(s.channel, c.channel) << c.what;
        EXPECT_EQ(s.label, c.label) << c.what;
        EXPECT_EQ(s.blackLabel, c.blackLabel) << c.what;
        EXPECT_EQ(s.color.x == s.color.y && s.color.y == s.color.z, c.grey) << c.what;
        EXPECT_EQ(s.boundaries.size(), 257u) << c.what;
    }
    // A picker whose source was not sampled shows nothing.
    EXPECT_TRUE(ColorSamplerOverlay::layoutRing(colors, true, 2, 3, nullptr).empty());
}

TEST(ColorSamplerOverlayLayout, LabelGlyphsFollowTheRing)
{
    // One band starts at a quarter turn; a glyph centred on its advance (a = e / 2) sits
    // at the band's middle, three quarters round: straight below the centre.
    const matrix m = ColorSamplerOverlay::labelGlyphTransform(0.25f, 1, 10.0f, 0.0f, 20.0f, 0.0f);
    EXPECT_NEAR(m[12], 0.0f, 1e-3f);
    EXPECT_NEAR(m[13], -316.0f, 1e-3f);
    EXPECT_NEAR(m[15], 1.0f, 0.0f);
    // The glyph's axes stay orthonormal.
    EXPECT_NEAR(m[0] * m[0] + m[1] * m[1], 1.0f, 1e-5f);
    EXPECT_NEAR(m[0] * m[4] + m[1] * m[5], 0.0f, 1e-5f);
    // On the lower half of a ring of several bands the text runs the other way and sits
    // a quarter of its height further out.
    const matrix lower = ColorSamplerOverlay::labelGlyphTransform(0.0f, 4, 0.0f, 0.0f, 0.0f, 8.0f);
    const float radius = std::sqrt(lower[12] * lower[12] + lower[13] * lower[13]);
    EXPECT_NEAR(radius, 318.0f, 1e-3f);
    const matrix upper = ColorSamplerOverlay::labelGlyphTransform(0.5f, 4, 0.0f, 0.0f, 0.0f, 8.0f);
    EXPECT_NEAR(std::sqrt(upper[12] * upper[12] + upper[13] * upper[13]), 314.0f, 1e-3f);
}

TEST(ColorSamplerOverlayState, InputFrameAndVisibility)
{
    const float monitor[4] = {0.0f, 1600.0f, 0.0f, 1000.0f};
    struct Case {
        int32_t mx, my;
        bool enabled;
        int32_t x, y;
    };
    const Case cases[] = {{100, 100, true, 75, 875}, {100, 100, false, 575, 1375}, {0, 1000, true, -25, -25}};
    for (const Case& c : cases) {
        int32_t x = 0, y = 0;
        ColorSamplerOverlay::inputFramePlacement(c.mx, c.my, monitor, c.enabled, x, y);
        EXPECT_EQ(x, c.x) << c.mx << "," << c.my << " " << c.enabled;
        EXPECT_EQ(y, c.y) << c.mx << "," << c.my << " " << c.enabled;
    }

    ColorSamplerOverlay overlay;
    ColorSampler::ColorSamples samples{};
    samples[2].valid = true;
    samples[2].color = {0.1f, 0.2f, 0.3f, 0.0f};
    overlay.refreshCurrentState(samples);
    EXPECT_EQ(overlay.mValidCount, 1);
    EXPECT_EQ(overlay.mColors[2].w, 1.0f);
    EXPECT_EQ(overlay.mColors[3].w, 0.0f);
    EXPECT_FALSE(overlay.canDrawOverlay(0));  // not enabled yet
    EXPECT_TRUE(overlay.enableOverlay(true));
    EXPECT_TRUE(overlay.canDrawOverlay(0));
    EXPECT_TRUE(overlay.canDrawOverlay(1));
    EXPECT_FALSE(overlay.canDrawOverlay(2));  // full-screen sampling draws no ring

    // Holding Alt hides the ring; releasing it shows it again.
    overlay.mAltHeld = true;
    overlay.mForceHidden = true;
    EXPECT_TRUE(overlay.enableOverlay(true));
    EXPECT_FALSE(overlay.mEnabled);
    overlay.resetFocus();
    EXPECT_TRUE(overlay.mForceHidden);
    overlay.mAltHeld = false;
    overlay.resetFocus();
    EXPECT_TRUE(overlay.enableOverlay(true));
    EXPECT_TRUE(overlay.mEnabled);
}

// Alt pressed while the frame takes the clicks hides the ring and hands the click on;
// released, the ring comes back. Alt pressed while the frame stands aside changes
// nothing, and holding it does not hand over again.
TEST(ColorSamplerOverlayState, AltHandsTheClickOverAndBack)
{
    using Change = ColorSamplerOverlay::AltChange;
    ColorSamplerOverlay overlay;
    overlay.enableOverlay(true);
    EXPECT_EQ(overlay.trackAlt(true, true), Change::HandedOver);
    EXPECT_TRUE(overlay.mForceHidden);
    EXPECT_FALSE(overlay.mEnabled);
    EXPECT_FALSE(overlay.enableOverlay(true)) << "held Alt keeps the ring hidden";
    EXPECT_EQ(overlay.trackAlt(true, false), Change::Unchanged);
    EXPECT_EQ(overlay.trackAlt(false, false), Change::Back);
    EXPECT_FALSE(overlay.mForceHidden);
    EXPECT_TRUE(overlay.enableOverlay(true));

    EXPECT_EQ(overlay.trackAlt(true, false), Change::Unchanged) << "the frame stood aside: no click to hand over";
    EXPECT_FALSE(overlay.mForceHidden);
    EXPECT_EQ(overlay.trackAlt(false, true), Change::Unchanged);
}

TEST(ColorSamplerOverlayState, SamplingCursorByVisibilityAndSource)
{
    struct Case {
        bool show;
        uint32_t source;
        int32_t current, set;
    };
    const Case cases[] = {{true, 2, 0, 3},   {true, 0, 0, 2},   {true, 1, 2, -1}, {true, 2, 3, -1},
                          {true, 1, 3, 2},   {false, 1, 2, 0},  {false, 2, 3, 0}, {false, 1, 0, -1},
                          {false, 1, 1, -1}, {false, 1, 8, -1}};
    for (const Case& c : cases)
        EXPECT_EQ(ColorSamplerOverlay::samplingCursor(c.show, c.source, c.current), c.set)
            << c.show << " " << c.source << " " << c.current;
}

// The ring on screen: each band an arc round the mouse at the bands' middle radius from
// its start to the next band's, its label at the arc's middle reading left to right on
// the upper and the lower half; drawn only while enabled over a main-frame viewport
// with a valid sample.
TEST(ColorSamplerRingTest, BandsAreArcsRoundTheMouseAndShowOnlyOverViewports)
{
    std::vector<ColorSamplerOverlay::Segment> segments(2);
    segments[0].start = 0.0f;
    segments[0].label = "Albedo";
    segments[1].start = 0.5f;
    segments[1].label = "Metal";
    const std::vector<ColorSamplerRing::BandShape> shapes = ColorSamplerRing::bandShapes(segments, 100.0f, 50.0f, 1.0f);
    ASSERT_EQ(shapes.size(), 2u);
    const float radius = ColorSamplerOverlay::kBandMid * ColorSamplerOverlay::kScreenHalfSize /
                         ColorSamplerOverlay::kRingCenter;
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        for (const vec4& p : shapes[i].arc)
            EXPECT_NEAR(std::hypot(p.x - 100.0f, p.y - 50.0f), radius, 1e-3f);
        EXPECT_NEAR(std::cos(shapes[i].labelAngle), 1.0f, 1e-4f) << "the label reads left to right";
    }
    EXPECT_NEAR(shapes[0].arc.front().x, 100.0f + radius, 1e-3f);
    EXPECT_NEAR(shapes[0].arc.back().x, 100.0f - radius, 1e-3f) << "to the next band's start";
    EXPECT_NEAR(shapes[0].labelAt.y, 50.0f + radius, 1e-3f) << "the first band's middle is on top";
    EXPECT_NEAR(shapes[1].labelAt.y, 50.0f - radius, 1e-3f);
    EXPECT_NEAR(shapes[1].arc.back().x, 100.0f + radius, 1e-3f) << "the last band closes the ring";

    GUIDraw::setBackend(std::make_unique<GUIDrawRecorder>());
    GUIDraw::init(1.0f);
    auto* recorder = static_cast<GUIDrawRecorder*>(GUIDraw::getBackend());
    ColorSampler::ColorSamples samples{};
    samples[2].valid = true;
    samples[2].color = {0.5f, 0.2f, 0.1f, 1.0f};
    struct Case {
        const char* name;
        bool enabled, overViewport, inMainFrame, valid;
        uint32_t sourceType;
        bool shows;
    } cases[] = {
        {"over a viewport", true, true, true, true, 0, true},
        {"viewport pixels", true, true, true, true, 1, true},
        {"the desktop", true, true, true, true, 2, false},
        {"beside the viewports", true, false, true, true, 0, false},
        {"another frame's viewport", true, true, false, true, 0, false},
        {"no valid sample", true, true, true, false, 0, false},
        {"hidden", false, true, true, true, 0, false},
    };
    for (const Case& c : cases) {
        ColorSamplerRing ring;
        ring.sourceType = c.sourceType;
        ColorSampler::ColorSamples shown = samples;
        shown[2].valid = c.valid;
        ring.state().refreshCurrentState(shown);
        ring.state().enableOverlay(c.enabled);
        ring.state().mOverViewport = c.overViewport;
        ring.state().mInMainFrame = c.inMainFrame;
        ring.state().mPosition[0] = 200.0f;
        ring.state().mPosition[1] = 150.0f;
        EXPECT_EQ(ring.shows(), c.shows) << c.name;
        recorder->draws.clear();
        ring.drawSelfPost();
        GUIDraw::end();
        EXPECT_EQ(!recorder->draws.empty(), c.shows) << c.name;
    }
    GUIDraw::destroy();
}

}  // namespace
}  // namespace qorv
