#pragma once

// The label of the settings panels: one line (vertically centred) or wrapped, aligned
// left, centred or right, optionally shortened in the middle with "...".
//
// Main thread only.

#include "core/Vector.h"
#include "gui/Control.h"

namespace qorv {

class Text : public Control {
public:
    enum TextAlignment : int { AlignLeft = 0, AlignCenter = 1, AlignRight = 2 };

    explicit Text(const char* text);

    void getDesiredSize(float& width, float& height, bool& stretchX, bool& stretchY) const override;
    void drawSelf() const override;

    void setFixedWidth(float w) { fixedWidth = w; }
    float getFixedWidth() const { return fixedWidth; }
    void setFixedHeight(float h) { fixedHeight = h; }
    void setAlignment(TextAlignment a) { alignment = a; }
    void setDisableable(bool on) { disableable = on; }
    void setTruncateText(bool on) { truncateText = on; }
    void setColor(const vec4& color) { getFont().setColor(color); }
    // Wraps at the label's current width.
    void wrapToWidth();
    // Where drawSelf puts the first baseline.
    float baselineY() const;

protected:
    float fixedWidth = 0.0f;
    float fixedHeight = 0.0f;
    TextAlignment alignment = AlignLeft;
    bool disableable = false;
    bool truncateText = false;
};

}  // namespace qorv
