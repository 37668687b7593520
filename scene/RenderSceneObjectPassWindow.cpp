// The render pass settings: which modes have them, the window's title and the controls
// of each mode. They edit the render options' component-mode fields, which every pass
// of that mode and the viewport's component view share.

#include "scene/RenderSceneObjectPassWindow.h"

#include "gui/Buttons.h"
#include "gui/ColorPicker.h"
#include "gui/ListBox.h"
#include "gui/Slider.h"
#include "gui/TextBox.h"
#include "scene/RenderSceneObject.h"

namespace qorv {

namespace {

// Modes 0, 4, 6, 8, 9, 10, 13, 14, 21, 22, 24, 25, 26, 27 and 29 have settings.
constexpr uint32_t kPassWindowModesWithSettings = 0x2F606751u;

// Both controls track the same float, so the slider and the number box are two ways to edit one
// setting. The range and log scale go to the slider alone. No row break follows, so the caller
// decides what shares the row.
void passWindowSlider(AutoWindow* window, const char* label, const char* tooltip, float* value, float high,
                      float logScale)
{
    auto* slider = window->emplaceElement<Slider>(label);
    slider->setRange(0.0f, high);
    slider->setLogScale(logScale);
    auto* box = window->emplaceElement<TextBox>();
    slider->trackValue(*value);
    box->trackValue(*value);
    // A null tooltip leaves both controls without one; the Max Velocity row relies on this.
    if (tooltip) {
        slider->setTooltip(tooltip, false);
        box->setTooltip(tooltip, false);
    }
}

void passWindowCheck(AutoWindow* window, const char* label, const char* tooltip, bool* value)
{
    auto* check = window->emplaceElement<CheckBox>(label);
    check->trackValue(*value);
    if (tooltip)
        check->setTooltip(tooltip, false);
}

// The items go in before the value is tracked, so the list is complete by the time it is bound to
// the stored integer.
void passWindowList(AutoWindow* window, const char* label, const char* tooltip, int32_t* value,
                    std::initializer_list<const char*> items)
{
    auto* list = window->emplaceElement<ListBox>(label);
    for (const char* item : items)
        list->addItem(item);
    list->trackValue(*value);
    if (tooltip)
        list->setTooltip(tooltip, false);
}

// The wireframe strength is the colour's fourth component; the picker edits the rest.
void passWindowWireframe(AutoWindow* window, float* color)
{
    // Needs an array of at least four floats, since color[3] is bound here.
    passWindowSlider(window, "Wireframe", "render_scene_wireframestrength", &color[3], 1.0f, 1.75f);
    auto* picker = window->emplaceElement<ColorPicker>("Wireframe Color");
    picker->trackColor(color);
    picker->setTooltip("render_scene_wireframecolor", false);
}

}  // namespace

// Sets up the empty frame only; placePassSettingsUI adds the controls. The minimum width equals
// the default width, while the minimum height of 20 leaves room to shrink to a mode with a single
// row.
ComponentViewSettingsWindow::ComponentViewSettingsWindow()
{
    setText("Render Pass Settings");
    setMinimumWidth(225.0f);
    setMinimumHeight(20.0f);
    setDefaultWidth(225.0f);
    setDefaultHeight(250.0f);
    setModal();
}

ComponentViewSettingsWindow::~ComponentViewSettingsWindow() = default;

// Bit n of the mask stands for mode n: shifting right by 13 brings a 1 to the lowest bit, shifting
// by 5 brings a 0. The test against 30 has to come first, because a mode such as 0xFFFFFFFF would
// shift a 32-bit value by more than its width, which is undefined. Keep the mask in step with the
// cases of placePassSettingsUI.
bool RenderSceneObject::passHasSettings(uint32_t mode)
{
    return mode < 30 && (kPassWindowModesWithSettings >> mode & 1u);
}

// Mode 0 goes without the word "Pass": a display name of "Normals" for another mode gives "Normals
// Pass Settings".
std::string RenderSceneObject::getPassSettingsTitle(uint32_t mode)
{
    return std::string(getPassDisplayName(mode)) + (mode == 0 ? "" : " Pass") + " Settings";
}

// Adds the controls of one mode and then lays the window out. Nothing is cleared here, so controls
// already in the window would stay ahead of the new ones.
void RenderSceneObject::placePassSettingsUI(AutoWindow* window, uint32_t mode)
{
    SceneRenderOptions& o = renderOptions;
    ComponentModeOptions& c = o.componentOptions;
    // Modes 6 and 9 share this list. It is a named variable because the array behind an
    // initializer_list lives as long as the list object it initialised, here until the function
    // returns.
    const std::initializer_list<const char*> normalizations = {"Bounding Sphere", "Bounding Box", "Disabled"};
    // Modes 24, 25 and 26 show the same tooltip, yet each binds its own flag.
    const char* hideRefraction = "render_componentview_lighting_hide_refraction";
    switch (mode) {
    case 0:
        passWindowCheck(window, "Wireframe", "render_scene_wireframe", &o.drawWireframe);
        passWindowWireframe(window, o.wireframeColor);
        break;
    case 4:
        // The same colour and strength as in mode 0, so a change made on either page shows on the
        // other. The drawWireframe switch is offered for mode 0 only.
        passWindowWireframe(window, o.wireframeColor);
        window->addReturn();
        passWindowCheck(window, "Cull Wireframe", "render_componentview_cullwireframe", &c.wireframeCull);
        break;
    case 6:
        passWindowList(window, "Normalization", "render_componentview_depthnormalization", &c.depNorm,
                       normalizations);
        window->addReturn();
        passWindowCheck(window, "Dither", "render_componentview_dither", &c.depthDither);
        break;
    case 9:
        passWindowList(window, "Normalization", "render_componentview_positionnormalization", &c.posNorm,
                       normalizations);
        window->addReturn();
        passWindowCheck(window, "Dither", "render_componentview_dither", &c.positionDither);
        break;
    case 10:
        passWindowList(window, "Mode", nullptr, &c.velSpace, {"Screen Space", "View Space"});
        window->addStretchSpace();
        passWindowCheck(window, "Normalize", nullptr, &c.velNorm);
        window->addReturn();
        passWindowSlider(window, "Max Velocity", nullptr, &c.velScale, 128.0f, 3.0f);
        window->addReturn();
        break;
    // The braces are required: the arrays below have initialisers, and the case labels after them
    // may not jump past those into the same scope.
    case 8: {
        passWindowList(window, "Mode", "render_componentview_normalmode", &c.norSpace,
                       {"Object Space", "Tangent Space", "View Space"});
        window->addReturn();
        const char* const labels[3] = {"Flip X", "Flip Y", "Flip Z"};
        const char* const tooltips[3] = {"render_componentview_flipx", "render_componentview_flipy",
                                         "render_componentview_flipz"};
        // The index ties label, tooltip and norFlip entry together, with X at 0, Y at 1 and Z at
        // 2.
        for (int axis = 0; axis < 3; ++axis) {
            passWindowCheck(window, labels[axis], tooltips[axis], &c.norFlip[axis]);
            window->addStretchSpace();
        }
        break;
    }
    case 13:
        passWindowCheck(window, "Energy Conservation", "render_componentview_albedoenergy",
                        &c.albedoEnergyConservation);
        break;
    case 21:
        // These fields belong to the component view. The raster panel's ray-traced occlusion has
        // the same ranges but edits its own occRTStr, occRTURD, occRTRD and occRTRO, so the two
        // sets can differ.
        passWindowSlider(window, "Occlusion Strength", "render_lighting_aostrength", &c.aoStr, 32.0f, 3.0f);
        window->addReturn();
        passWindowCheck(window, "Ray Traced Distance", "render_lighting_ao_use_ray_dist", &c.aoRTURD);
        window->addReturn();
        passWindowSlider(window, "Ray Distance", "render_lighting_ao_ray_dist", &c.aoRTRD, 10000.0f, 5.0f);
        window->addReturn();
        passWindowSlider(window, "Ray Offset", "render_lighting_ao_ray_offset", &c.aoRTRO, 1000.0f, 3.0f);
        window->addReturn();
        break;
    case 24:
        // Watch the letter case: lpdA of this mode and lpDA of mode 22 are different fields.
        passWindowCheck(window, "Albedo", "render_componentview_lighting_albedo", &c.lpdA);
        window->addReturn();
        passWindowCheck(window, "Refraction Invisible to Camera", hideRefraction, &c.lpdTs);
        window->addReturn();
        break;
    case 26:
        passWindowCheck(window, "Refraction Invisible to Camera", hideRefraction, &c.lpIdTs);
        window->addReturn();
        break;
    case 22:
        passWindowCheck(window, "Albedo", "render_componentview_lighting_albedo", &c.lpDA);
        window->addStretchSpace();
        passWindowCheck(window, "Scattering", "render_componentview_lighting_scatter", &c.lpDS);
        window->addReturn();
        break;
    case 25:
        passWindowCheck(window, "Albedo", "render_componentview_lighting_albedo", &c.lpDdA);
        window->addStretchSpace();
        passWindowCheck(window, "Scattering", "render_componentview_lighting_scatter", &c.lpDdS);
        window->addReturn();
        passWindowCheck(window, "Refraction Invisible to Camera", hideRefraction, &c.lpDdTs);
        window->addReturn();
        break;
    case 27:
        passWindowCheck(window, "Refraction", "render_componentview_lighting_refraction", &c.lpsTs);
        window->addReturn();
        break;
    case 29:
        passWindowCheck(window, "Refraction", "render_componentview_lighting_refraction", &c.lpIsTs);
        window->addReturn();
        break;
    case 14:
        passWindowSlider(window, "Contrast", "render_componentview_displacement_contrast", &c.dispCont, 10.0f,
                         3.32193f);
        window->addReturn();
        break;
    // A mode without a case gets no controls. If its bit were set in the mask, its settings window
    // would open empty.
    default:
        break;
    }
    // Reached from each case, which is why the cases break and do not return.
    window->arrangeElements();
}

}  // namespace qorv
