#pragma once
// The small controls of the recolor panel: a detected main colour as a framed swatch,
// the column that holds the swatches, one colour setting's row and an inner column of a
// row.
//
// Main thread only.

#include "effects/EffectFactory.h"
#include "gui/AutoWindow.h"

namespace qorv {

class GUITexture;

// One main colour: a swatch of `swatchSize` points at (offsetX, offsetY) inside a
// control `verticalExtra` points taller, in the linked colour (taken as sRGB and shown
// linear unless linearColor), with the obsolete frame when the slot's analysis is stale.
class MainColorSquare : public Control {
public:
    MainColorSquare(const float* rgb, uint32_t slot, bool obsolete, bool linearColor);
    uint32_t getType() const { return effectTypeCode("MCSC"); }
    void getDesiredSize(float& width, float& height, bool& stretchX, bool& stretchY) const override;
    void drawSelf() const override;

    float swatchSize = 20.0f;
    float verticalExtra = 36.0f;
    float offsetX = 4.0f;
    float offsetY = 18.0f;
    bool linearColor = false;
    const float* color = nullptr; // not owned
    uint32_t slot = 0;
    bool obsolete = false;

private:
    SmartReference<GUITexture> mFrame, mObsoleteFrame;
};

// The column of swatches: 28 points wide, as tall as its contents.
class MainColorsContainer : public AutoWindow {
public:
    MainColorsContainer();
    uint32_t getType() const { return effectTypeCode("MCCC"); }
    void getDesiredSize(float& width, float& height, bool& stretchX, bool& stretchY) const override;
    void drawSelf() const override;
    float fixedWidth = 28.0f;
    vec4 outline = vec4(0.012f, 0.012f, 0.012f, 1.0f);
};

// One colour setting; outlined in the list modes.
class MainColorRow : public AutoWindow {
public:
    explicit MainColorRow(bool list);
    uint32_t getType() const { return effectTypeCode("MCRC"); }
    void getDesiredSize(float& width, float& height, bool& stretchX, bool& stretchY) const override;
    void drawSelf() const override;
    bool list;
};

// An inner column of a row: at least minimumWidth wide, stretching vertically.
class MainColorPanelWindow : public AutoWindow {
public:
    MainColorPanelWindow() = default;
    void getDesiredSize(float& width, float& height, bool& stretchX, bool& stretchY) const override;
    float minimumWidth = 0.0f;
};

} // namespace qorv
