#pragma once

// Picks one value out of a fixed list, drawn like the scale of a lens ring: a strip of
// tick marks with labels scrolling under a fixed centre between two icons. Dragging the
// strip scrolls it; a click left or right of the centre selects the tick there. The bound
// value is always one of the tick values; a mixed selection shows "MIXED".
//
// Main thread only.

#include "core/Function.h"
#include "gui/ValueTracker.h"

#include <string>
#include <vector>

namespace qorv {

class Dial : public ValueTracker {
public:
    struct Tick {
        std::string label;  // empty for a minor tick
        float value = 0.0f;
    };

    Dial();

    // Takes the scale; labels widen the automatic spacing. The selection stays.
    void setValues(std::vector<Tick> values);
    void setTickSpacing(float spacing) { tickSpacing = spacing; }
    void setIcons(const SmartReference<GUITexture>& left, const SmartReference<GUITexture>& right);
    void setTick(unsigned index);
    // Selects the nearest tick (the first of equal distances) and writes its value; a
    // mixed selection selects the middle tick and writes nothing.
    void setSelected(float value);
    // Parent space.
    GUIRect getStripRect() const;
    unsigned findCurrentSelection() const;
    // Points between neighbouring ticks.
    float getStep() const;

    void newValueTracked() override;
    void animateSelf() override;
    void drawSelf() const override;
    void mouseDown(MouseButton button, float x, float y, const Input& input) override;
    void mouseUp(MouseButton button, float x, float y, const Input& input) override;
    void mouseDrag(MouseButton button, float x, float y, float dx, float dy, const Input& input) override;
    void mouseMove(float x, float y, float dx, float dy, const Input& input) override;

    unsigned getSelectedIndex() const { return selectedIndex; }
    unsigned getDisplayIndex() const { return displayIndex; }
    int getHoverIndex() const { return hoverIndex; }
    const std::vector<Tick>& getTicks() const { return ticks; }

    Function<void()> rightClickAction;
    SmartReference<GUITexture> backgroundTexture;
    SmartReference<GUITexture> stripTexture;
    SmartReference<GUITexture> stripBorderTexture;
    SmartReference<GUITexture> stripOverlayTexture;
    SmartReference<GUITexture> leftIcon;
    SmartReference<GUITexture> rightIcon;
    SmartReference<GUITexture> tickMarkerTexture;
    SmartReference<GUITexture> selectedMarkerTexture;
    SmartReference<GUITexture> hoverMarkerTexture;

private:
    // The tick a click at parent-space x inside the strip selects; -1 at the centre.
    int clickIndex(float x) const;
    void writeTick(unsigned index);

    std::vector<Tick> ticks;
    float labelMargin = 3.0f;
    float majorTickHeight = 8.0f;
    float minorTickHeight = 6.0f;
    float autoSpacing = 0.0f;
    float tickSpacing = 0.0f;
    bool dragging = false;
    float dragOffset = 0.0f;
    unsigned selectedIndex = 0;
    unsigned displayIndex = 0;
    int hoverIndex = -1;
};

}  // namespace qorv
