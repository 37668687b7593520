#pragma once

// Edits one colour gradient: a preview strip and, along its lower edge, a strip of
// handles (one per stop, one per weight between neighbouring stops). Stops and weights
// are dragged, a click on the background inserts a stop, dragging a stop 10 points below
// the slider tears it off for deletion, and a double click edits the stop's colour in
// the shared picker window. The handles are bound to the stops' fields, so drags write
// the gradient directly. The slider does not own the gradient.
//
// Main thread only.

#include "gui/ColorPicker.h"
#include "gui/GradientData.h"
#include "gui/GradientSliderHandle.h"
#include "gui/ImageBox.h"
#include "gui/MultiSlider.h"

namespace qorv {

class GradientSlider : public Control {
public:
    // A stop torn this far below the slider is deleted on release.
    static constexpr float kTearOffDistance = -10.0f;

    GradientSlider(GradientData& gradient, const char* label);
    ~GradientSlider() override;

    void setVertical(bool vertical, float height);
    void displayGrayscale(bool grayscale, bool linearGray);
    void refreshHandles();
    void refreshImageBox();
    void selectHandle(unsigned index, bool notify);
    void showWeightHandles(bool show, bool all);
    void sortHandles();
    void validateSelectedHandle();

    static void onUpdatePreview(Control*, void* slider);
    // The context menu's actions (the menu passes the slider as user data).
    static void editMouseoverHandle(Control*, void* slider);
    static void deleteMouseoverHandle(Control*, void* slider);
    static void normalizeHandles(Control*, void* slider);
    static void resetGradient(Control*, void* slider);
    static void copyGradient(Control*, void* slider);
    static void pasteGradient(Control*, void* slider);
    // The handles' callbacks.
    static void onLeftClickMainHandle(Control* handle, void* slider);
    static void onDoubleClickMainHandle(Control* handle, void* slider);
    static void onLeftClickWeightHandle(Control* handle, void* slider);
    static void onRightClickMainHandle(Control*, void*) {}
    static void onRightClickWeightHandle(Control*, void*) {}
    static void onDoubleClickWeightHandle(Control*, void*) {}
    // The gradient "Copy Gradient" copied, shared by every slider.
    static GradientData& clipboardGradient();
    // The captions of the context menu for the handle under the pointer (the menu
    // classes build it from these); sets contextUid.
    std::vector<const char*> contextMenuItems();

    void setBounds(const GUIRect& rect) override;
    void getDesiredSize(float& width, float& height, bool& stretchX, bool& stretchY) const override;
    void setEnabled(bool enabled) override;
    void drawSelf() const override;
    void releaseInputFocus() const override;
    void mouseDown(MouseButton button, float x, float y, const Input& input) override;
    void mouseUp(MouseButton button, float x, float y, const Input& input) override;
    void mouseDrag(MouseButton button, float x, float y, float dx, float dy, const Input& input) override;
    void mouseMove(float x, float y, float dx, float dy, const Input& input) override;
    ContextMenu* createContextMenu(float x, float y, const Input& input) override;
    void setMouseOver(bool over) override;

    MultiSlider& getHandleStrip() { return *handleStrip; }
    ImageBox& getPreview() { return *preview; }
    ColorPicker& getColorWell() { return *colorWell; }
    GradientData& getGradient() { return *gradient; }
    int getContextUid() const { return contextUid; }
    void setContextUid(int uid) { contextUid = uid; }

    ControlCallback changeCallback;
    ControlCallback selectCallback;
    ControlCallback selectWeightCallback;
    float handleStripHeight = 16.0f;
    float previewHeight = 20.0f;
    bool alphaGradient = false;
    bool grayscale = false;

private:
    void setStopArt(GradientSliderHandle* handle, bool selected) const;
    static GradientSliderHandle* stopHandle(const GradientData::GradientColor& c);
    static GradientSliderHandle* weightHandle(const GradientData::GradientColor& c);

    int contextUid = 0;
    bool vertical = false;
    float verticalHeight = 0.0f;

public:
    bool showAllWeights = false;

private:
    SmartReference<MultiSlider> handleStrip;
    SmartReference<ImageBox> preview;
    SmartReference<ColorPicker> colorWell;
    GradientData* gradient;
};

}  // namespace qorv
