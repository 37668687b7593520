/*
 * Builds the gradient tool's settings panel and compact bar, and keeps the shape, culling and
 * symmetry values that their controls edit. Placing either one records its shape buttons in an
 * array indexed by mode, through which setGradientMode lights the current shape and
 * refreshGradientIcons swaps the pictures. The bar takes its symmetry controls from the widget
 * that placeGUI makes, so it shows them only if the panel was placed first. The invert button and
 * the X key both go through toggleInvert, which flips one static flag. Button callbacks capture
 * the editor, so the controls must not outlive it.
 */
#include "paint/GradientEditor.h"

#include "gui/Buttons.h"
#include "gui/Drawer.h"
#include "gui/GUIDraw.h"
#include "gui/Slider.h"
#include "gui/TextBox.h"
#include "paint/FalloffWidget.h"
#include "paint/PanelSlider.h"
#include "paint/SymmetryWidget.h"
#include "paint/VPToolPaintGradient.h"
#include "render/ToolState.h"
#include "scene/History.h"
#include "texproject/LayerProject.h"

#include <algorithm>
#include <string>

namespace qorv {

namespace {

// In panel order; each names its mode and icon.
struct GradientShape {
    int32_t mode;
    const char* icon;
    const char* tooltip;
};
// The order here is only the order on screen and differs from the enum's: the second button is
// Reflected, whose mode is 2. Code that stores or looks up a button must therefore use `mode`, not
// the position in this table.
constexpr GradientShape kGradientShapes[] = {
    {GradientEditor::Linear, "gradientlinear", "gradientprojector_linear"},
    {GradientEditor::Reflected, "gradientreflected", "gradientprojector_reflected"},
    {GradientEditor::Radial, "gradientradial", "gradientprojector_radial"},
    {GradientEditor::Diamond, "gradientdiamond", "gradientprojector_diamond"},
    {GradientEditor::Knurled, "gradientknurled", "gradientprojector_knurled"},
};

}  // namespace

// Null until set from outside, so the symmetry callback tests it before calling.
GradientEditor::SymmetryStoreFunction GradientEditor::SymmetryStoreHook = nullptr;

GradientEditor::GradientEditor()
{
    setText("Gradient Editor");
    setMinimumWidth(kMinWidth);
    setMinimumHeight(kMinHeight);
    setDefaultWidth(kMinWidth);
    setDefaultHeight(kMinHeight);
}

GradientEditor::~GradientEditor() = default;

// The flag is a function static, so every editor shares it, and it starts false. Callers get a
// reference and may write through it, as toggleInvert does.
bool& GradientEditor::gradientInvertState()
{
    static bool sInvert = false;
    return sInvert;
}

// Leaves the buttons without icon and unlit; the caller follows up with setGradientMode and
// refreshGradientIcons. Each button lands in the slot of its mode, so `buttons` must have an entry
// for every mode in the table.
void GradientEditor::placeShapeButtons(AutoWindow& panel, std::array<Button*, kModeCount>& buttons)
{
    for (const GradientShape& shape : kGradientShapes) {
        auto* button = panel.emplaceElement<Button>();
        button->setTooltip(shape.tooltip, false);
        const int32_t mode = shape.mode;
        button->callback = [this, mode]() { setGradientMode(mode, true); };
        buttons[size_t(mode)] = button;
    }
}

void GradientEditor::placeGUI(Window& window)
{
    // Both checks come before clearElements, so a call without a selected project leaves the
    // present panel untouched.
    auto* panel = dynamic_cast<AutoWindow*>(&window);
    if (!panel || !LayerProject::selected)
        return;
    // Static, because the drawers are made anew on each call and would otherwise forget whether
    // the user had closed them.
    static bool sGradientSettingsOpenClose = true;
    static bool sCullSettingsOpenClose = true;
    panel->clearElements();
    // These point at controls of the panel just cleared, so they are reset before anything can use
    // them again.
    mShapeButtons.fill(nullptr);
    mSymmetryWidget = nullptr;
    AutoWindow* settings = panel->placeGUIDrawer("Gradient Settings", &sGradientSettingsOpenClose, nullptr, nullptr);
    if (settings) {
        placePanelSlider(*settings, "Intensity", "painttool_gradientpainter_intensity", mIntensity, 0.0f, 16.0f, 4.0f,
                       false);
        auto* invert = settings->emplaceElement<Button>();
        invert->setTooltip("painttool_gradientpainter_invert", false);
        invert->setIcon(GUIDraw::createIcon(gradientInvertState() ? "invert_on.tga" : "invert_off.tga").get());
        invert->callback = [this]() { toggleInvert(); };
        mInvertButton = invert;
        settings->addReturn();
        placePanelSlider(*settings, "Scale", "painttool_gradientpainter_scale", mScale, 0.0f, 64.0f, 4.0f, false);
        settings->addReturn();
        placeShapeButtons(*settings, mShapeButtons);
        settings->addReturn();
        settings->arrangeElements();
    }
    if (AutoWindow* symmetry = panel->placeGUIDrawer("Symmetry", nullptr, nullptr, nullptr)) {
        SmartReference<SymmetryWidget> widget(new SymmetryWidget(SymmetryWidget::Gradient, mSymmetrySettings, false));
        widget->setBounds(GUIRect::fromXYWH(0, 0, 200, 50));
        widget->mSymmetrySource = [this]() { return &mSymmetrySettings; };
        widget->mChangeCallback = [this](Control* sender) {
            // The cast is unchecked: the widget must pass itself as the sender. The symmetry is
            // bounded before the hook runs, so what gets stored is the same bounded copy the
            // editor keeps.
            auto* from = static_cast<SymmetryWidget*>(sender);
            mSymmetrySettings = from->mSymmetry;
            // The gradient passes hold one matrix per copy in 16-entry arrays.
            mSymmetrySettings.checkBounds(VPToolPaintGradient::kMaxSymmetryCopies);
            if (SymmetryStoreHook)
                SymmetryStoreHook(mSymmetrySettings);
        };
        widget->mLayoutCallback = [this]() { arrangeElements(); };
        // Evaluated when asked, not when placed, so the widget's hotkeys follow tool changes.
        // There may be no active tool at all.
        widget->mHotkeysActive = []() {
            VPTool* active = ToolState::editor().getActiveTool();
            return active && active->getType() == VPToolPaintGradient::kType;
        };
        symmetry->addElement(widget);
        symmetry->arrangeElements();
        mSymmetryWidget = widget.get();
        widget->refresh();
    }
    if (AutoWindow* culling = panel->placeGUIDrawer("Culling", &sCullSettingsOpenClose, nullptr, nullptr))
        placeCullSettingsUI(*culling);
    panel->arrangeElements();
    // The new buttons have neither light nor icon yet. Passing the current mode back in changes no
    // setting and only lights its button; the bar's icons are left alone here.
    setGradientMode(mMode, true);
    refreshGradientIcons(false);
}

void GradientEditor::placeCullSettingsUI(Window& window)
{
    auto* panel = dynamic_cast<AutoWindow*>(&window);
    if (!panel)
        return;
    panel->emplaceElement<FalloffWidget>()->trackValues(mFalloff, mCullAngle);
    panel->addReturn();
    auto* box = panel->emplaceElement<CheckBox>("Use Normal Map for Culling");
    box->setTooltip("painttool_use_normal_map_for_culling", false);
    box->trackValue(mUseNormalMapForCulling);
    panel->addReturn();
    panel->arrangeElements();
}

// Appends to the bar without clearing it. The two culling sliders work on the same mCullAngle and
// mFalloff as the panel's falloff widget.
void GradientEditor::placeMinibarUI(Window& window)
{
    auto* bar = dynamic_cast<AutoWindow*>(&window);
    if (!bar)
        return;
    mMinibarShapeButtons.fill(nullptr);
    placeShapeButtons(*bar, mMinibarShapeButtons);
    placePanelSlider(*bar, "Backface Culling", "painttool_backface_culling", mCullAngle, 0.01f, 180.0f, 0.0f, true);
    placePanelSlider(*bar, "Backface Falloff", "painttool_backface_falloff", mFalloff, 0.0f, 1.0f, 0.0f, true);
    if (mSymmetryWidget)
        mSymmetryWidget->placeMinibarUI(bar);
    bar->addStretchSpace();
    bar->arrangeElements();
    setGradientMode(mMode, true);
    refreshGradientIcons(true);
}

// Out-of-range modes are clamped to the nearest valid one: -1 becomes 0 (Linear) and 7 becomes 4
// (Knurled).
void GradientEditor::setGradientMode(int32_t mode, bool updateButtons)
{
    mMode = std::clamp(mode, 0, kModeCount - 1);
    if (!updateButtons)
        return;
    // Both sets are walked in full, so the previously lit button goes dark as the new one lights.
    // Slots are null while the panel or the bar has not been placed.
    for (const std::array<Button*, kModeCount>* set : {&mShapeButtons, &mMinibarShapeButtons})
        for (int32_t m = 0; m < kModeCount; ++m)
            if (Button* b = (*set)[size_t(m)])
                b->setLit(m == mMode);
}

void GradientEditor::refreshGradientIcons(bool includeMinibar)
{
    const bool inverted = gradientInvertState();
    for (const GradientShape& shape : kGradientShapes) {
        // For Radial this gives "gradientradial.tga", or "gradientradialinv.tga" when inverted, so
        // each shape needs both pictures.
        const std::string name = std::string(shape.icon) + (inverted ? "inv.tga" : ".tga");
        SmartReference<GUITexture> icon = GUIDraw::createIcon(name.c_str());
        if (Button* b = mShapeButtons[size_t(shape.mode)])
            b->setIcon(icon.get());
        if (Button* b = mMinibarShapeButtons[size_t(shape.mode)]; b && includeMinibar)
            b->setIcon(icon.get());
    }
}

// Always asks for the minimum size, fixed in width and free to grow in height.
void GradientEditor::getDesiredSize(float& width, float& height, bool& stretchX, bool& stretchY) const
{
    width = kMinWidth;
    height = kMinHeight;
    stretchX = false;
    stretchY = true;
}

void GradientEditor::toggleInvert()
{
    History::setUndoHint("Invert Gradient");
    bool& inverted = gradientInvertState();
    inverted = !inverted;
    if (mInvertButton)
        mInvertButton->setIcon(GUIDraw::createIcon(inverted ? "invert_on.tga" : "invert_off.tga").get());
}

void GradientEditor::globalInputKey(const Input& input)
{
    AutoWindow::globalInputKey(input);
    if (!input.keys[Input::X].pressed || input.isControlModDown(true) || input.isAltModDown(true) ||
        input.isMetaModDown(true))
        return;
    // The type test also justifies the static_cast further down, so the two must stay together.
    VPTool* active = ToolState::editor().getActiveTool();
    if (!active || active->getType() != VPToolPaintGradient::kType)
        return;
    toggleInvert();
    // A drag in progress shows the inverted ramp at once; the step keeps its name.
    auto* gradient = static_cast<VPToolPaintGradient*>(active);
    if (gradient->dragging) {
        gradient->repaintGradient();
        History::setUndoHint("Invert Gradient");
    }
}

}  // namespace qorv
