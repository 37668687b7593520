#pragma once

// The eyedropper's face: the magnifier ring drawn at the mouse (one coloured band per
// sampled channel, labelled along the ring) and the small input frame that stays under
// the mouse so clicks over other windows or the desktop reach the program.
//
// This file holds the state and the arithmetic of both: which channels get a band and
// in which order, the band's quads, the label's text, colour and placement along the
// ring, when the overlay may show, and where the input frame goes. Drawing the ring
// and owning the input frame's window belong to the program's drawing layer, which
// reads the layout from here.
//
// Main thread only.

#include "core/Matrix.h"
#include "core/Vector.h"
#include "paint/ColorSampler.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qorv {

class ColorSamplerOverlay {
public:
    // The ring texture and its radii, in texels.
    static constexpr int32_t kRingTextureSize = 720;
    static constexpr float kRingCenter = 360.0f;
    static constexpr float kBackgroundInner = 272.0f, kBackgroundOuter = 360.0f;
    static constexpr float kBandInner = 280.0f, kBandOuter = 352.0f, kBandMid = 316.0f;
    static constexpr int32_t kBackgroundQuads = 128;
    static constexpr int32_t kBandQuadBudget = 256;
    static constexpr float kTwoPi = 6.28318f;
    // The ring's drawn size on screen: a quad 180 points wide around the mouse.
    static constexpr float kScreenHalfSize = 90.0f;
    // The input frame is a 50 x 50 point square centred under the mouse; disabled, it
    // moves 500 points away.
    static constexpr int32_t kInputFrameSize = 50;
    static constexpr int32_t kInputFrameAway = 500;

    struct Segment {
        uint32_t channel = 0;
        vec4 color;          // the band's colour, as drawn
        std::string label;
        bool blackLabel = false;  // the label is black on a light band, else white
        float start = 0.0f;  // fraction of the turn where the band starts
        // Boundaries of the band's quads as fractions of the turn (quads + 1 values);
        // empty when more than 256 bands leave no quad for each.
        std::vector<float> boundaries;
    };

    // The bands for the display colours of the 24 channels. With a picker window open
    // (pickerActive) only its source channel gets a band, labelled with the target's
    // name when the two differ, or with the picker's description when it gives one, and
    // drawn grey when the target channel holds no colour. Bands are ordered by their
    // channel's name.
    static std::vector<Segment> layoutRing(const vec4 (&displayColors)[ColorSampler::kChannels], bool pickerActive,
                                           int32_t targetChannel, int32_t sourceChannel, const char* description);
    // The name form of the labels for n bands: 0 full (n <= 4), 2 short (n <= 8), 3 two
    // letters.
    static uint32_t labelForm(size_t bands);
    // Where a label glyph goes: the transform for a glyph's advance a, drop d, width e and
    // height g, on band start t of n bands (rows: x axis, y axis, z axis, translation).
    static matrix labelGlyphTransform(float t, size_t n, float a, float d, float e, float g);

    // The input frame's top-left corner for the desktop mouse (display coordinates, y
    // down) on a monitor whose rectangle (left, right, top, bottom, y up as the frames
    // use it) is given: centred under the mouse, 500 points away while disabled.
    static void inputFramePlacement(int32_t mouseX, int32_t mouseY, const float (&monitor)[4], bool enabled,
                                    int32_t& x, int32_t& y);

    // Per sampling run state (the overlay control's members).
    float mPosition[2] = {0.0f, 0.0f};
    bool mForceHidden = false;
    bool mEnabled = false;
    bool mOverViewport = false;
    bool mInMainFrame = false;
    bool mAltHeld = false;
    int32_t mValidCount = 0;
    vec4 mColors[ColorSampler::kChannels];

    // Display colours from the samples: valid ones opaque, the rest (1, 1, 1, 0).
    void refreshCurrentState(const ColorSampler::ColorSamples& samples);
    // The ring is worth drawing: some sample is valid and the source is a viewport.
    bool canDrawOverlay(uint32_t sourceType) const;
    // Enables or disables with forced hiding taken into account; true when it changed.
    bool enableOverlay(bool enable);
    // What Alt's state this frame changes: pressed while the input frame takes the
    // clicks, the ring hides and the frame steps aside so the click reaches the
    // viewport under it (Alt drags the camera there); released, the ring shows again.
    enum class AltChange : uint8_t { Unchanged, HandedOver, Back };
    AltChange trackAlt(bool held, bool inputFrameEnabled);
    // The cursor a refresh sets while sampling: the pointing hand (3) for full-screen
    // sampling, the crosshair (2) over a viewport; when the overlay does not show, the
    // arrow (0) in place of either. -1 leaves the current one.
    static int32_t samplingCursor(bool show, uint32_t sourceType, int32_t current);
    // The Alt key hides the ring while held; releasing it shows it again.
    void resetFocus()
    {
        if (!mAltHeld)
            mForceHidden = false;
    }
};

}  // namespace qorv
