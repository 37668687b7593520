#pragma once

// The animated-property window "Keyframes" (registered as "animprops"): the property
// explorer on the left; on the right the curve editor with the timeline slider below it
// and the vertical scale slider and its reset button at its right edge; above the curves
// the selected keys' style buttons (lit while a selected key has that style), the key
// insert and delete buttons and the display toggles. The explorer sits above the scene:
// the program makes it through a hook, and the curves follow its selection through
// another; the selection kept across undo is not here yet.
//
// Main thread only.

#include "anim/KeyFrame.h"
#include "app/WindowSystem.h"
#include "core/SmartReference.h"
#include "gui/Window.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qorv {

class AnimatedProperty;
class AnimatedPropertySet;
class Button;
class GUITexture;
class PropertyCurveEditor;
class ScrollBox;
class Slider;
class Timeline;

class AnimatedPropertyEditor : public Window {
public:
    // The size the window opens at when it floats.
    static constexpr float kDefaultWidth = 760.0f;
    static constexpr float kDefaultHeight = 380.0f;

    AnimatedPropertyEditor();
    ~AnimatedPropertyEditor() override;

    // The main scene's timeline (the scene sits above this library); unset, none.
    static Timeline* (*TimelineHook)();

    // A selected explorer entry that carries an animated property: the scene objects its
    // ancestors name, nearest first, and whether an ancestor is the material entry.
    struct SelectedPropertyEntry {
        AnimatedProperty* property = nullptr;
        std::vector<uint64_t> objectIds;
        bool underMaterial = false;
    };
    // The explorer's selected entries in order; unset, none. The program fills these
    // three: the explorer and the scene sit above this library.
    static std::vector<SelectedPropertyEntry> (*SelectedPropertiesHook)();
    // Makes the explorer shown on the left; unset, an empty control stands there.
    static SmartReference<Control> (*MakeExplorerHook)();
    // Rebuilds the explorer from the scene and its selection; unset, nothing.
    static void (*RefreshExplorerHook)(Control* explorer);
    // The explorer's open and selected rows, kept across an undo or redo step by the
    // program (the explorer sits above this library): kept before, rebuilt and put back
    // after. Unset, the rows are not kept.
    static void (*SaveExplorerStateHook)(Control* explorer);
    static void (*RestoreExplorerStateHook)(Control* explorer);
    // Whether the main scene has the object and its animator's set holds the property.
    static bool (*ObjectHoldsPropertyHook)(uint64_t objectId, const AnimatedProperty* property);
    // The name of the material window's selected material; empty for none.
    static std::string (*SelectedMaterialHook)();
    // The property sets of the scene's selected objects and of the selected material.
    static std::vector<AnimatedPropertySet*> (*SelectedPropertySetsHook)();

    // After a Yes to the warning: every key of the selected objects and the selected
    // material ("Delete All Keyframes"). False without a selection or without a Yes.
    bool deleteAllKeyFrames();
    // The question's answer (tests answer it themselves).
    std::function<int32_t(WindowSystem::DialogType, const char*, const char*)> dialogBox = &WindowSystem::dialogBox;

    // The curves become the explorer's selection: for each selected property an object
    // curve for its nearest ancestor object that holds it, and a material curve for the
    // selected material when an ancestor is the material entry.
    void refreshSelectedPropertyView();
    // Rebuilds the curves when the explorer's selection changed since the last call;
    // whether it did. The program calls it every tick, before anything reads the curves,
    // and the window every frame it animates.
    bool syncCurvesWithSelection();
    void animateSelf() override;

    // Explorer on the left (300 wide); curve editor, sliders and reset button on the right.
    void setBounds(const GUIRect& rect) override;

    // Rebuilds the explorer (the object selection or the palette's material changed).
    void refreshExplorer();
    // Around an undo or redo step: the explorer's rows, the curves shown and their
    // selected keys are kept, and made again on the re-read scene.
    void saveEditorState();
    void restoreEditorState();
    uint32_t getExplorerRefreshCount() const { return mExplorerRefreshes; }
    // Never null; inside a scroll box of the explorer's column.
    Control* getPropertyExplorerControl() const { return mExplorer.get(); }
    ScrollBox* getExplorerScrollBox() const { return mExplorerScroll.get(); }
    PropertyCurveEditor* getPropertyCurveEditor() const { return mCurveEditor.get(); }
    Slider* getTimelineSlider() const { return mTimelineSlider.get(); }
    Slider* getVerticalScaleSlider() const { return mVerticalScaleSlider.get(); }
    bool autoFitCurveData() const { return autofit; }
    // The curve editor's desired height + 74.
    float getDesiredHeight() const;

    // The timeline slider spans the selected range's start to its last frame's time and
    // shows the current time; the curve editor follows the range. Always true.
    bool refreshTimeline();
    // Slider 0 .. 1 is the scale itself; 1 .. 2 reaches maxVerticalScale linearly.
    static float verticalScaleForSlider(float value, float maxVerticalScale);

    // Lights each style button while a selected key of any curve has that style.
    void updateLerpButtonStates();
    void setLerpStyle(KeyFrameInterpolationStyle style);
    Button* getInsertKeysButton() const { return mInsertKeysButton.get(); }
    Button* getDeleteKeysButton() const { return mDeleteKeysButton.get(); }
    Button* getDeleteAllKeysButton() const { return mDeleteAllKeysButton.get(); }
    Button* getStyleButton(KeyFrameInterpolationStyle style) const { return mStyleButtons[uint32_t(style) & 3u].get(); }
    Button* getShowOverlappedButton() const { return mShowOverlappedButton.get(); }

    static void UITimelineSlider(Control*, void* window);
    static void UIInsertKeys(Control*, void* window);
    static void UIDeleteKeys(Control*, void* window);
    static void UIDeleteAllKeys(Control*, void* window);
    static void UIStyleLinear(Control*, void* window);
    static void UIStyleSpline(Control*, void* window);
    static void UIStyleStep(Control*, void* window);
    static void UIStyleSplineBreak(Control*, void* window);
    static void UIToggleOverlapped(Control*, void* window);
    static void UIToggleValues(Control*, void* window);
    static void UIToggleAutofit(Control*, void* window);
    static void UIVerticalScaleSlider(Control*, void* window);
    static void UIResetView(Control*, void* window);

    bool autofit = true;
    float maxVerticalScale = 5.0f;

private:
    SmartReference<Control> mExplorer;
    SmartReference<ScrollBox> mExplorerScroll;
    uint32_t mExplorerRefreshes = 0;
    SmartReference<PropertyCurveEditor> mCurveEditor;
    SmartReference<Slider> mTimelineSlider;
    SmartReference<Slider> mVerticalScaleSlider;
    SmartReference<Button> mResetViewButton;
    // By style: linear, spline, step, spline break.
    SmartReference<Button> mStyleButtons[4];
    SmartReference<Button> mShowOverlappedButton, mShowValuesButton, mAutofitButton;
    SmartReference<Button> mInsertKeysButton, mDeleteKeysButton, mDeleteAllKeysButton;
    // What the curves were built from: property, object id and material name per curve.
    struct ShownCurve {
        const AnimatedProperty* property;
        uint64_t objectId;
        std::string materialName;
        bool operator==(const ShownCurve&) const = default;
    };
    std::vector<ShownCurve> wantedCurves() const;
    std::vector<ShownCurve> mShownCurves;
    SmartReference<GUITexture> mStackedIcon, mOverlappedIcon;
    float mTimelineSeconds = 0.0f;
    float mVerticalScale = 1.0f;
};

}  // namespace qorv
