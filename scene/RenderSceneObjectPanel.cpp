// The render object's settings panel: the "Lighting" drawer with the render-method
// list, the render cameras and the watermark. Every control edits the object
// directly; a rebuild makes all controls anew, and the drawers' open states live in
// process-wide flags so they survive it.

#include "scene/RenderSceneObject.h"

#include "gui/Buttons.h"
#include "gui/Drawer.h"
#include "gui/GUIDraw.h"
#include "gui/ListBox.h"
#include "gui/MenuButton.h"
#include "gui/Slider.h"
#include "gui/TextBox.h"
#include "render/ToolState.h"
#include "scene/Editor.h"
#include "scene/RenderSceneObjectPassWindow.h"
#include "scene/Scene.h"
#include "scene/ToolBar.h"
#include "scene/camera/CameraSceneObject.h"

#include <algorithm>

namespace qorv {

bool RenderSceneObject::sLightingOpen = true;
bool RenderSceneObject::sCamerasOpen = true;
bool RenderSceneObject::sPassesOpen = true;
bool RenderSceneObject::sResOpen = true;
// Whether the "Watermark" drawer is open; watermarkEnabled is what the "Use Watermark" box
// switches.
bool RenderSceneObject::sWatermark = true;

namespace {

// A power of two, so the two helpers below can stop exactly on it. It limits stepped and typed
// counts alike.
constexpr uint32_t kRenderPanelMaxSamples = 65536;
// The position is the renderer number: 0 raster, 1 hybrid, 2 ray tracing. refreshGUI stores the
// selected index as the renderer, so reordering the names would change what they select.
const char* const kRenderPanelMethods[] = {"Raster", "Hybrid", "Ray Tracing"};

// The smallest power of two not below count, up to the limit: 5 gives 8, 8 gives 8 and 0 gives 1.
// Without the limit, a count above 2^31 would shift power to 0 and the loop would not end.
uint32_t renderPanelPowerAtLeast(uint32_t count)
{
    uint32_t power = 1;
    while (power < count && power < kRenderPanelMaxSamples)
        power <<= 1;
    return power;
}

// The largest power of two not above count, up to the limit: 5 gives 4 and 8 gives 8. A count of 0
// still gives 1.
uint32_t renderPanelPowerAtMost(uint32_t count)
{
    uint32_t power = 1;
    while ((power << 1) <= count && power < kRenderPanelMaxSamples)
        power <<= 1;
    return power;
}

// The list is as wide as its chosen item, so the drawer's title keeps its room.
void renderPanelFitMethodList(ListBox* list)
{
    const float width = list->getFont().getStringWidth(list->getSelectedItemName().c_str()) + 17.0f;
    list->setFixedWidth(width);
    // The drawer places its title-row control by its bounds, not its desired size.
    GUIRect bounds = list->getBounds();
    bounds.setWidth(width);
    list->setBounds(bounds);
    list->checkResize();
}

// A slider and its number box bound to one float.
void renderPanelPlaceSlider(AutoWindow* window, const char* label, const char* tooltip, float* value,
                            std::vector<Control*>& governed)
{
    auto* slider = window->emplaceElement<Slider>(label);
    slider->setRange(0.0f, 1.0f);
    auto* box = window->emplaceElement<TextBox>();
    for (ValueTracker* control : {(ValueTracker*)slider, (ValueTracker*)box}) {
        control->trackValue(*value);
        control->setTooltip(tooltip, false);
        governed.push_back(control);
    }
    window->addReturn();
}

}  // namespace

// Rounds in the given direction and leaves an exact power of two alone: 65 goes up to 128, 63 goes
// down to 32, and 64 stays 64 either way. stepOutputSamples differs in that it moves on from a
// power of two.
uint32_t RenderSceneObject::stepViewportSamples(uint32_t count, bool up)
{
    const uint32_t stepped = up ? renderPanelPowerAtLeast(count) : renderPanelPowerAtMost(count);
    return std::clamp<uint32_t>(stepped, 1, kRenderPanelMaxSamples);
}

// Moves to the next power of two even from an exact one: 64 goes to 128 or 32, and 100 to 128 or
// 64. To do so, it rounds against the direction of the step and then shifts once.
uint32_t RenderSceneObject::stepOutputSamples(uint32_t count, bool up)
{
    uint32_t stepped;
    if (up)
        stepped = count >= kRenderPanelMaxSamples ? kRenderPanelMaxSamples : renderPanelPowerAtMost(count) << 1;
    else
        stepped = renderPanelPowerAtLeast(count) >> 1;
    // Halving 1 gives 0, which the clamp turns back into 1.
    return std::clamp<uint32_t>(stepped, 1, kRenderPanelMaxSamples);
}

uint32_t RenderSceneObject::clampTypedSamples(double typed)
{
    // Written so that NaN also gives 1.
    if (!(typed >= 2.0))
        return 1;
    // The limit is tested before the cast, since converting a too large double to uint32_t is
    // undefined. Fractions are cut off, so 2.9 gives 2.
    if (typed > kRenderPanelMaxSamples)
        return kRenderPanelMaxSamples;
    return uint32_t(typed);
}

// Remembers the window and leaves the building to refreshGUI, which the add and remove handlers
// also call to rebuild the panel in place.
void RenderSceneObject::placeGUI(AutoWindow* window)
{
    // The check boxes belong to the previous panel, which may be gone.
    cameraLabels.clear();
    settingsPanel = window;
    refreshGUI();
}

// Rebuilds the whole panel from the object's state. The camera list is refreshed even when there
// is no panel. The pass options are verified before the rows are made, because the rows hold
// indices into those lists.
void RenderSceneObject::refreshGUI()
{
    refreshCameraList();
    AutoWindow* panel = settingsPanel.get();
    if (!panel)
        return;
    verifyPassOptions();
    // Before the old check boxes go with the elements.
    cameraLabels.clear();
    panel->clearElements();
    panel->setPadding(4, 4, 4, 4);

    SmartReference<AutoWindow> lighting(new AutoWindow());
    // Built by hand rather than with placeGUIDrawer because its title row also carries the method
    // list. The callback stores the open state for the next rebuild.
    SmartReference<Drawer> lightingDrawer(new Drawer("Lighting"));
    lightingDrawer->setContainedWindow(lighting, false);
    lightingDrawer->setOpen(sLightingOpen);
    lightingDrawer->callback = [](Control* sender) { sLightingOpen = static_cast<Drawer*>(sender)->getOpen(); };

    SmartReference<ListBox> methods(new ListBox());
    methods->setBoxless(true);
    methods->setMenuAlignment(ListBox::Right);
    for (const char* name : kRenderPanelMethods)
        methods->addItem(name);
    // The list's own value; the method change step writes the render options.
    methods->selectItem(std::min<int>(int(renderOptions.renderer), 2), false);
    renderPanelFitMethodList(methods.get());
    lightingDrawer->setSecondaryControl(methods);
    panel->addElement(lightingDrawer);
    panel->addReturn();

    if (AutoWindow* cameras = placeGUIDrawer(panel, "Render Cameras", &sCamerasOpen, false, nullptr))
        placeCamerasUI(cameras);
    if (AutoWindow* passes = placeGUIDrawer(panel, "Render Passes", &sPassesOpen, false, nullptr))
        placePassesUI(passes);
    // Left empty here; methodChanged fills it, as its controls depend on the render method.
    AutoWindow* outputContent = placeGUIDrawer(panel, "Output", &sResOpen, false, nullptr);
    if (AutoWindow* watermark = placeGUIDrawer(panel, "Watermark", &sWatermark, false, nullptr))
        placeWatermarkUI(watermark);

    // Plain pointers, because methodChanged is stored in the list's own callback, where a counted
    // reference to the list would keep it alive through itself.
    ListBox* list = methods.get();
    AutoWindow* lightingContent = lighting.get();
    // Shared by the first build and later picks. It writes the method first, since
    // renderOptions.renderer decides what the Lighting and Output drawers are then refilled with.
    // With no selection the renderer stays as it was.
    auto methodChanged = [this, list, lightingContent, outputContent](bool initial) {
        const int selected = list->getSelectedItem();
        if (selected >= 0)
            renderOptions.renderer = uint32_t(selected);
        renderPanelFitMethodList(list);
        lightingContent->clearElements();
        if (renderOptions.renderer == 1)
            placeHybridUI(lightingContent);
        else if (renderOptions.renderer == 2)
            placeRayTracingUI(lightingContent);
        else
            placeRasterUI(lightingContent);
        lightingContent->checkResize();
        // The outputs' samples and denoiser follow the method.
        if (outputContent) {
            outputContent->clearElements();
            placeImageAndVideoUI(outputContent);
            outputContent->checkResize();
        }
        if (!initial) {
            // The tool bar's method buttons follow the method.
            VPTool::RequestPaletteRebuild = true;
            if (Editor::Main)
                if (ToolBar* bar = Editor::Main->getWindow<ToolBar>("toolbar"))
                    bar->update();
        }
    };
    list->selectCallback = [methodChanged] { methodChanged(false); };
    // Needs both drawers to exist already, as it fills them.
    methodChanged(true);
    panel->checkResize();
}

void RenderSceneObject::placeCamerasUI(AutoWindow* window)
{
    cameraLabels.clear();
    std::vector<PassOptions::CameraRef>& list = passOptions.cameras;
    // i is the position in passOptions.cameras, not the row's number, so the callbacks stay right
    // when a camera that is not found in the scene is skipped.
    for (size_t i = 0; i < list.size(); ++i) {
        const SceneObject* camera = scene ? scene->findObjectByID(list[i].id) : nullptr;
        if (!camera)
            continue;
        auto* check = window->emplaceElement<CheckBox>(camera->name.c_str());
        // The only render camera always renders. An undo can shorten the list under a
        // panel that is not rebuilt yet: the index is checked on every use.
        check->trackLambda<bool>(
            [this, i] {
                const auto& cams = passOptions.cameras;
                return i < cams.size() && (cams.size() == 1 || cams[i].enabled);
            },
            [this, i](bool on) {
                auto& cams = passOptions.cameras;
                if (i < cams.size())
                    cams[i].enabled = on || cams.size() == 1;
            });
        check->setTooltip("rendersceneobject_render_camera_check", false);
        cameraLabels[camera->id] = check;
        window->addStretchSpace();
        auto* remove = window->emplaceElement<Button>();
        remove->setIcon(GUIDraw::createIcon("textureboxclear.tga").get());
        remove->setTooltip("rendersceneobject_remove_camera", false);
        // Greys out the button when one camera is left. The handler tests the size again because
        // the list may have changed since the panel was built.
        remove->setEnabled(list.size() > 1);
        // The rebuild frees this button: it is held until its handler returns.
        remove->callback = [this, i](Control* sender) {
            SmartReference<Control> keep(sender);
            if (passOptions.cameras.size() <= 1 || i >= passOptions.cameras.size())
                return;
            passOptions.cameras.erase(passOptions.cameras.begin() + ptrdiff_t(i));
            refreshGUI();
        };
        window->addReturn();
    }

    auto* add = window->emplaceElement<MenuButton>("Add New");
    add->setTooltip("rendersceneobject_add_camera", false);
    add->setCheckable(false);
    // The menu is filled when it opens, so it lists cameras added to the scene after the panel was
    // built. Clearing first keeps a second opening from doubling the items.
    add->openCallback = [this, add] {
        add->clearItems();
        Scene* editing = Editor::Main && Editor::Main->getScene() ? Editor::Main->getScene() : scene;
        if (!editing)
            return;
        std::vector<SceneObject*> cameras;
        editing->findObjectsByType(cameras, CameraSceneObject::kType);
        for (const SceneObject* camera : cameras) {
            // The pick handler keeps the ID and not the pointer, so it does not depend on the
            // camera still existing when the item is chosen.
            const uint64_t id = camera->id;
            const bool listed = std::any_of(passOptions.cameras.begin(), passOptions.cameras.end(),
                                            [id](const PassOptions::CameraRef& ref) { return ref.id == id; });
            if (listed)
                continue;
            ControlCallback pick;
            pick = [this, id](Control* sender) {
                SmartReference<Control> keep(sender);
                passOptions.cameras.push_back({id, true});
                refreshGUI();
            };
            add->addItem(camera->name.c_str(), nullptr, pick);
        }
    };
    window->arrangeElements();
}

const char* RenderSceneObject::getPassDisplayName(uint32_t mode)
{
    return mode == 0 ? "Final Composite" : getComponentViewName(ComponentViewMode(mode));
}

// The check box and the remove button go by list index, while the settings and file buttons go by
// mode, which stays right if the list shifts. The "Add New" menu is filled here and not on
// opening, unlike the camera one, since adding or removing a pass rebuilds the panel.
void RenderSceneObject::placePassesUI(AutoWindow* window)
{
    std::vector<PassOptions::RenderPassRef>& list = passOptions.passes;
    for (size_t i = 0; i < list.size(); ++i) {
        auto* check = window->emplaceElement<CheckBox>(getPassDisplayName(uint32_t(list[i].mode)));
        // The only pass always renders; the index is checked as for the cameras.
        check->trackLambda<bool>(
            [this, i] {
                const auto& passes = passOptions.passes;
                return i < passes.size() && (passes.size() == 1 || passes[i].enabled);
            },
            [this, i](bool on) {
                auto& passes = passOptions.passes;
                if (i < passes.size())
                    passes[i].enabled = on || passes.size() == 1;
            });
        check->setTooltip("rendersceneobject_render_passes_check", false);
        window->addStretchSpace();
        auto* settings = window->emplaceElement<Button>();
        settings->setIcon(GUIDraw::createIcon("textureboxoptions.tga").get());
        settings->setTooltip("rendersceneobject_render_passes", false);
        const uint32_t mode = uint32_t(list[i].mode);
        settings->setEnabled(passHasSettings(mode));
        settings->callback = [this, mode, window] { openPassSettings(mode, window); };
        const struct {
            const char* icon;
            const char* tooltip;
            bool preview;
        } fileButtons[] = {{"textureboxedit.tga", "rendersceneobject_pencil", false},
                           {"textureboxpreview.tga", "rendersceneobject_magnify", true}};
        for (const auto& f : fileButtons) {
            auto* button = window->emplaceElement<Button>();
            button->setIcon(GUIDraw::createIcon(f.icon).get());
            button->setTooltip(f.tooltip, false);
            // Copied out of f, because the button table is a local that is gone when the callback
            // runs.
            const bool preview = f.preview;
            button->callback = [this, mode, preview](Control* sender) {
                SmartReference<Control> keep(sender);
                onRenderedPassButton(mode, preview, sender);
            };
        }
        auto* remove = window->emplaceElement<Button>();
        remove->setIcon(GUIDraw::createIcon("textureboxclear.tga").get());
        remove->setTooltip("rendersceneobject_remove", false);
        remove->setEnabled(list.size() > 1);
        // The rebuild frees this button: it is held until its handler returns.
        remove->callback = [this, i](Control* sender) {
            SmartReference<Control> keep(sender);
            if (passOptions.passes.size() <= 1 || i >= passOptions.passes.size())
                return;
            passOptions.passes.erase(passOptions.passes.begin() + ptrdiff_t(i));
            refreshGUI();
        };
        window->addReturn();
    }

    auto* add = window->emplaceElement<MenuButton>("Add New");
    add->setTooltip("rendersceneobject_render_passes_add", false);
    add->setCheckable(false);
    Menu* top = add->getMenu().get();
    // Each mode is offered once; Velocity and the debug views are not offered.
    auto offer = [this](Menu* menu, uint32_t mode) {
        const bool listed = std::any_of(passOptions.passes.begin(), passOptions.passes.end(),
                                        [mode](const PassOptions::RenderPassRef& ref) { return uint32_t(ref.mode) == mode; });
        if (listed)
            return;
        ControlCallback pick;
        pick = [this, mode](Control* sender) {
            SmartReference<Control> keep(sender);
            passOptions.passes.push_back({ComponentViewMode(mode), true});
            refreshGUI();
        };
        menu->addItem(getPassDisplayName(mode), pick);
    };
    offer(top, 0);
    offer(top, 4);
    // Both ends of a range count: Geometry offers the five modes 5 to 9. A new mode outside these
    // ranges needs its own entry to appear in the menu.
    const struct {
        const char* title;
        uint32_t first, last;
    } groups[] = {{"Geometry", 5, 9}, {"IDs", 11, 12}, {"Lighting", 21, 29}, {"Material Values", 13, 20}};
    for (const auto& group : groups) {
        Menu* sub = top->addSubmenu(group.title);
        sub->setCheckMarkMode(Menu::Exclusive);
        for (uint32_t mode = group.first; mode <= group.last; ++mode)
            offer(sub, mode);
    }
    window->arrangeElements();
}

// Reuses one editor window for whichever pass was asked for. Without an editor or that window
// nothing happens.
void RenderSceneObject::openPassSettings(uint32_t mode, AutoWindow* passes)
{
    Editor* editor = Editor::Main;
    auto* window = editor ? editor->getWindow<ComponentViewSettingsWindow>("componentviewsettings") : nullptr;
    if (!window)
        return;
    // The window is shared between render objects, so the owner records whose pass it now edits.
    sPassSettingsOwner = this;
    window->setText(getPassSettingsTitle(mode).c_str());
    window->setUndoTag("Modify Render Passes Settings");
    editor->showWindow(window);
    // Removes the controls of the pass shown before; otherwise the new ones would be added to
    // them.
    window->clearElements();
    editor->repositionWindow("componentviewsettings", *passes, passes->getBounds().getWidth() + 4.0f, 0.0f);
    placePassSettingsUI(window, mode);
    window->checkResize();
}

void RenderSceneObject::placeWatermarkUI(AutoWindow* window)
{
    // Collects the controls that follow the "Use Watermark" box. The box itself is left out, or it
    // would disable itself and could not be ticked again.
    std::vector<Control*> governed;
    auto* use = window->emplaceElement<CheckBox>("Use Watermark");
    use->trackValue(watermarkEnabled);
    use->setTooltip("render_watermark", false);
    window->addStretchSpace();
    // rowEnd closes the row after a box: "Dark" leaves it open, so "Two-Tone" stands on the same
    // line.
    const struct {
        const char* label;
        const char* tooltip;
        bool* value;
        bool rowEnd;
    } flags[] = {{"Hide in Viewport", "render_watermark_hide", &watermarkHideInViewport, true},
                 {"Dark   ", "render_watermark_dark", &watermarkDark, false},
                 {"Two-Tone", "render_watermark_twotone", &watermarkColored, true}};
    for (const auto& flag : flags) {
        auto* check = window->emplaceElement<CheckBox>(flag.label);
        check->trackValue(*flag.value);
        check->setTooltip(flag.tooltip, false);
        governed.push_back(check);
        if (flag.rowEnd)
            window->addReturn();
        else
            window->addStretchSpace();
    }
    renderPanelPlaceSlider(window, "Size", "render_watermark_size", &watermarkSize, governed);
    renderPanelPlaceSlider(window, "X Position", "render_watermark_xposition", &watermarkPosition[0], governed);
    renderPanelPlaceSlider(window, "Y Position", "render_watermark_yposition", &watermarkPosition[1], governed);

    // governed is copied into the callback because that runs after this method has returned. The
    // direct call at the end sets the first state.
    auto enable = [this, governed] {
        for (Control* control : governed)
            control->setEnabled(watermarkEnabled);
    };
    use->callback = enable;
    enable();
}

}  // namespace qorv
