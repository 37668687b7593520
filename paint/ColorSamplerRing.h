#pragma once

// The eyedropper's magnifier ring on screen: a control over the main frame's GUI that,
// while the sampler runs over a viewport, draws round the mouse one band per sampled
// channel in the sampled colour, each labelled with its channel's name along the ring.
// It keeps the overlay state (ColorSamplerOverlay) the sampler's hooks update.
//
// Main thread only.

#include "gui/Control.h"
#include "paint/ColorSamplerOverlay.h"

#include <vector>

namespace qorv {

class ColorSamplerRing : public Control {
public:
    ColorSamplerRing();

    ColorSamplerOverlay& state() { return mState; }
    // The source type of the run (the ring shows over viewports only: 0 and 1).
    uint32_t sourceType = 1;

    // Where each band's arc and label go, in points around `centre`: polylines of the
    // band's middle, a label position and its angle (radians, the text's baseline
    // direction), for a ring drawn at `scale`.
    struct BandShape {
        std::vector<vec4> arc;  // x, y of successive points
        vec4 color;
        vec4 labelAt;           // x, y
        float labelAngle = 0.0f;
        std::string label;
        bool blackLabel = false;
    };
    static std::vector<BandShape> bandShapes(const std::vector<ColorSamplerOverlay::Segment>& segments, float centreX,
                                             float centreY, float scale);
    // Whether the ring draws this frame.
    bool shows() const;

    void drawSelfPost() const override;
    // The ring of the current samples centred on (x, y) of the frame being drawn.
    void drawRing(float x, float y) const;

private:
    ColorSamplerOverlay mState;
};

}  // namespace qorv
