#pragma once
// The gradient tool's settings window ("gradienteditor"): the shape, intensity, scale
// and culling the gradient tool reads when it draws, the symmetry of its strokes, and
// the tool's compact bar. The per-channel colour and alpha gradients belong to the paint
// layer being edited. Main thread only.

#include "core/Function.h"
#include "core/SmartReference.h"
#include "gui/AutoWindow.h"
#include "gui/GradientData.h"
#include "paint/BrushSymmetrySettings.h"
#include "texproject/Channels.h"

#include <array>

namespace qorv {

class Button;
class SymmetryWidget;

class GradientEditor : public AutoWindow {
public:
    static constexpr const char* kWindowId = "gradienteditor";
    static constexpr float kMinWidth = 300.0f;
    static constexpr float kMinHeight = 600.0f;
    enum Mode : int32_t { Linear = 0, Radial = 1, Reflected = 2, Diamond = 3, Knurled = 4 };
    static constexpr int32_t kModeCount = 5;
    // Stores the symmetry the editor changed into the paint layer's gradient tool; the
    // paint layer effect fills it.
    using SymmetryStoreFunction = void (*)(const BrushSymmetrySettings& symmetry);
    static SymmetryStoreFunction SymmetryStoreHook;

    // The colour and opacity ramps, one pair per channel, of the paint layer being
    // edited; the paint layer effect (above this library) fills the hook, which gives
    // nulls while no paint layer is edited.
    struct LayerGradients {
        std::array<GradientData, kChannelCount>* color = nullptr;
        std::array<GradientData, kChannelCount>* alpha = nullptr;
        // Whether the edited layer's project keeps the channel grey.
        Function<bool(int32_t channel)> grayscale;
    };
    static Function<LayerGradients()> paintLayerGradients;

    GradientEditor();
    ~GradientEditor() override;

    // Rebuilds `window` (the editor itself for the gradient tool) with the "Gradient
    // Settings", "Symmetry" and "Culling" drawers; nothing without a selected project.
    void placeGUI(Window& window);
    // The shape buttons, the culling sliders and the symmetry widget's bar controls.
    void placeMinibarUI(Window& window);
    void placeCullSettingsUI(Window& window);
    // One drawer per channel of the mask, in its display order, but never the normal
    // map: the colour ramp with the picker and position of its selected stop, and the
    // opacity ramp likewise, of the paint layer being edited; nothing without one.
    // Each drawer opens as the user last left that channel's.
    static void placeGradientSettings(Window& window, ChannelBitmask mask);
    // Lights the mode's button in the panel and in the bar when asked.
    void setGradientMode(int32_t mode, bool updateButtons);
    void refreshGradientIcons(bool includeMinibar);
    // The invert state of the paint layer being edited; a flag of the editor's own while
    // no paint layer is.
    static bool& gradientInvertState();
    // X (without Ctrl, Alt or Super) while the gradient tool is active: "Invert Gradient",
    // the invert flag toggled, and a gradient being dragged laid again.
    void globalInputKey(const Input& input) override;
    // The invert button's step (and X's): the flag toggled, the button's icon following.
    void toggleInvert();
    void getDesiredSize(float& width, float& height, bool& stretchX, bool& stretchY) const override;
    void animateSelf() override {}

    float mIntensity = 1.0f;
    float mScale = 1.0f;
    int32_t mMode = Linear;
    float mFalloff = 0.0f;
    float mCullAngle = 180.0f;
    bool mUseNormalMapForCulling = false;
    std::array<Button*, kModeCount> mShapeButtons{};
    Button* mInvertButton = nullptr;
    std::array<Button*, kModeCount> mMinibarShapeButtons{};
    SymmetryWidget* mSymmetryWidget = nullptr;  // owned by its drawer
    BrushSymmetrySettings mSymmetrySettings;

private:
    void placeShapeButtons(AutoWindow& panel, std::array<Button*, kModeCount>& buttons);
};

}  // namespace qorv
