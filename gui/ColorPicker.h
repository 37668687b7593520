#pragma once

// The colour swatch of the settings panels: a rectangle in the colour it edits, framed
// like a paint well, then its caption. A left click opens the shared picker window on
// it. It binds to three floats, a getter/setter pair, or a pair over several objects
// whose colours may disagree (shown as a "mixed" pattern). Copy Color and Paste Color
// go through the clipboard as "#RRGGBB" text and a "color" payload of four sRGB floats.
//
// Colours are linear RGB inside, sRGB on the clipboard. Main thread only.

#include "core/Function.h"
#include "core/Vector.h"
#include "gui/GUIDraw.h"
#include "gui/Window.h"

#include <string>
#include <vector>

namespace qorv {

class PastePayload;

class ColorPicker : public Window {
public:
    // What multiSetter writes: every object its own colour (colors), or one for all.
    struct VectWrapper {
        const std::vector<vec4>* colors = nullptr;
        vec4 color;
    };

    // The clipboard payload kind.
    static constexpr const char* kPayloadKind = "color";

    // What the picker window offers while it edits this well.
    struct ColorPickerOptions {
        bool useMaterialSource = false;  // the screen sampler reads the material under the mouse
        bool showMapList = false;        // "Map": the texture-project channel the sampler reads
        bool showFromList = false;       // "From": all layers, the current layer or its group
        int32_t channel = 2;             // the channel the well edits (Albedo)
    };

    explicit ColorPicker(const char* caption);
    ~ColorPicker() override;

    void trackColor(float* rgb);
    void trackLambda(const Function<void(float*)>& get, const Function<void(const float*)>& set);
    void trackLambdaMulti(const Function<void(std::vector<vec4>&)>& get, const Function<void(const VectWrapper&)>& set);
    void getColors(std::vector<vec4>& out) const;
    vec4 getColor() const;
    bool valuesAgree() const;
    void setColor(const float* rgb, bool notify);
    void setColors(const std::vector<vec4>& colors, bool notify);
    void setGrayscale(bool on) { grayscale = on; }
    bool getGrayscale() const { return grayscale; }
    void addOverlay(const SmartReference<GUITexture>& image) { overlay = image; }
    bool openWindow();

    // Copy Color: "#RRGGBB" text and the "color" payload.
    bool copyColor() const;
    // The colour Paste Color would write (linear), from the clipboard.
    static bool findPasteColor(vec4& linear);
    // Paste Color with a colour found by findPasteColor.
    void pasteColor(const vec4& linear);

    // "#RRGGBB" of a linear colour.
    static std::string hexText(const vec4& linear);
    // An sRGB colour from a "color" payload's bytes (at least 16, four finite floats)
    // or, failing that, from hexadecimal text with every component in [0, 1].
    static bool parseClipboardColor(const std::vector<uint8_t>* payload, const char* text, vec4& sRGB);

    void mouseUp(MouseButton button, float x, float y, const Input& input) override;
    void getDesiredSize(float& width, float& height, bool& stretchX, bool& stretchY) const override;
    void drawSelf() const override;
    // Copy Color and Paste Color (disabled without a usable clipboard colour), then
    // extendContextMenu.
    ContextMenu* createContextMenu(float x, float y, const Input& input) override;

    ControlCallback onOpen;
    ControlCallback onChange;
    ControlCallback onCancel;
    ControlCallback onAccept;
    ControlCallback onSampleFinished;
    // Names the edited value while the picker works on this swatch (the screen colour
    // sampler shows it); empty for none.
    std::string targetDescription;
    bool linearGrayscale = false;
    bool grayscale = false;
    ColorPickerOptions options;
    float ownColor[3] = {1.0f, 1.0f, 1.0f};
    float* colorStorage = ownColor;
    SmartReference<GUITexture> wellTexture;
    SmartReference<GUITexture> overlay;
    SmartReference<GUITexture> mixedTexture;
    SmartReference<GUITexture> mixedGrayTexture;
    Function<void(float*)> getter;
    Function<void(const float*)> setter;
    Function<void(std::vector<vec4>&)> multiGetter;
    Function<void(const VectWrapper&)> multiSetter;
    Function<void(ContextMenu*)> extendContextMenu;
};

}  // namespace qorv
