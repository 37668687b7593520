#pragma once

// A thumbnail button: its icon scaled to fit with the aspect ratio kept, optionally over
// a checkerboard and outlined when lit. It tells single, double, middle and Shift
// presses apart, and after the pointer rests on it for a second shows a larger popup
// preview of the image.
//
// Main thread only.

#include "core/Function.h"
#include "core/Vector.h"
#include "gui/Buttons.h"
#include "gui/GUIDraw.h"
#include "gui/PopupImagePreview.h"

namespace qorv {

class PreviewButton : public Button {
public:
    static constexpr double kDoubleClickSeconds = 0.333;
    static constexpr float kPopupDelay = 1.0f;

    PreviewButton();
    ~PreviewButton() override;

    void setHighlightColor(const float* rgba) { highlightColor = vec4(rgba[0], rgba[1], rgba[2], rgba[3]); }
    void hidePopup();
    // Where the icon goes inside the bounds (parent space).
    GUIRect imageRect() const;

    void animateSelf() override;
    // animateSelf with an explicit tick length.
    void animateBy(float step);
    void drawSelf() const override;
    void mouseDown(MouseButton button, float x, float y, const Input& input) override;
    void mouseMove(float x, float y, float dx, float dy, const Input& input) override;
    PopupImagePreview* getPopup() const { return popup.get(); }

    ControlCallback pressCallback;
    ControlCallback doubleClickCallback;
    ControlCallback middleClickCallback;
    ControlCallback shiftClickCallback;
    Function<SmartReference<GUITexture>()> previewImageSource;
    bool checkerBackground = false;
    bool flipVertically = false;
    bool popupEnabled = false;
    vec4 highlightColor{0.291771f, 0.693872f, 0.046665f, 1.0f};
    double lastPressTime = 0.0;
    double lastPressEventTime = 0.0;  // that press event's own time, 0: not known
    SmartReference<GUITexture> borderTexture;

private:
    SmartReference<PopupImagePreview> popup;
    float hoverTime = 0.0f;
    SmartReference<GUITexture> chexTex;
};

}  // namespace qorv
