/*
 * Edits the selected project's sync point options in place, with no apply step between a control
 * and the project. syncUI compares the window's project with the selection and has placeGUI
 * rebuild the rows when they differ. Each row is built on a reference into that project's options,
 * so the rows belong to one project and cannot be carried over to the next. Edits and resets both
 * end in changed(), which files the recomposite request.
 */
#include "effects/SyncPointSettingsWindow.h"

#include "gui/Buttons.h"
#include "gui/Drawer.h"
#include "gui/GUIDraw.h"
#include "gui/ListBox.h"
#include "gui/Slider.h"
#include "gui/TextBox.h"
#include "scene/Editor.h"
#include "texproject/LayerProject.h"

namespace qorv {

SyncPointSettingsWindow::SyncPointSettingsWindow() : AutoWindow(kWindowId)
{
    setText("Sync Point Settings");
    setMinimumWidth(330.0f);
    setMinimumHeight(160.0f);
    setDefaultWidth(330.0f);
    setDefaultHeight(500.0f);
    setModal();
}

void SyncPointSettingsWindow::changed(const char* reason)
{
    if (mProject)
        mProject->requestComposite({LayerProject::RequestInputMaps | LayerProject::RequestSyncRecompute |
                                        LayerProject::RequestFull,
                                    reason},
                                   reason);
}

// Assigning a fresh SyncPointOptions covers every field, so an option added later needs no line
// here. The rows are rebuilt last so that the controls start from the new values.
void SyncPointSettingsWindow::resetDefaults()
{
    if (!mProject)
        return;
    mProject->syncPointOptions = SyncPointOptions();
    changed("Sync Point Settings Reset");
    placeGUI();
}

// Clearing first lets this run again on a filled window without doubling the rows.
void SyncPointSettingsWindow::placeGUI()
{
    clearElements();
    if (!mProject)
        return;
    SyncPointOptions& o = mProject->syncPointOptions;
    ControlCallback onChange;
    onChange = [this]() { changed("Sync Point Settings Changed"); };
    // Returns a raw pointer to the panel after the local references end, so it relies on the
    // drawer holding the panel and on this window holding the drawer.
    const auto group = [this](const char* title) {
        SmartReference<AutoWindow> contents(new AutoWindow());
        contents->setVisibleFrame(false);
        SmartReference<Drawer> drawer(new Drawer(title));
        drawer->setContainedWindow(contents, false);
        addElement(drawer);
        addReturn();
        return contents.get();
    };
    // The slider and the text box track the same float, so either one edits the option. Capturing
    // onChange by reference works because row is called only while placeGUI runs.
    const auto row = [&onChange](AutoWindow* panel, const char* label, float& value, float minimum, float maximum,
                                 const char* tooltip) {
        SmartReference<Slider> slider(new Slider(label));
        slider->trackValue(value);
        slider->setRange(minimum, maximum);
        slider->changeCallback = onChange;
        slider->setTooltip(tooltip, false);
        panel->addElement(slider);
        SmartReference<TextBox> number(new TextBox());
        number->trackValue(value);
        number->changeCallback = onChange;
        number->setTooltip(tooltip, false);
        panel->addElement(number);
        panel->addReturn();
    };
    AutoWindow* curvature = group("Curvature");
    row(curvature, "Contrast", o.curvatureContrast, 0.0f, 2.0f, "painteffect_sync_curvature_contrast");
    row(curvature, "Scale", o.curvatureScale, 1.0f, 2.0f, "painteffect_sync_curvature_scale");
    AutoWindow* height = group("Height");
    row(height, "Contrast", o.heightContrast, 0.0f, 2.0f, "painteffect_sync_height_contrast");
    row(height, "Scale", o.heightScale, 0.0f, 2.0f, "painteffect_sync_height_scale");
    AutoWindow* occlusion = group("AO");
    SmartReference<ListBox> quality(new ListBox("Quality"));
    quality->addItem("Low", uint64_t(0));
    quality->addItem("Medium", uint64_t(1));
    quality->addItem("High", uint64_t(2));
    // An out-of-range quality is shown as "High" (7 becomes min(7, 2) = 2), while the stored
    // option keeps its value until the user picks an item.
    quality->selectItemByID(uint64_t(std::min(o.occlusionQuality, 2u)), false);
    quality->setTooltip("painteffect_sync_ao_quality", false);
    // Item ids equal the option's values, so the selected id is stored directly. The project is
    // checked again because this runs long after placeGUI and mProject may be null by then.
    quality->selectCallback = [this](Control* sender) {
        uint64_t id = 0;
        auto* list = dynamic_cast<ListBox*>(sender);
        if (!mProject || !list || !list->getSelectedItemID(id))
            return;
        mProject->syncPointOptions.occlusionQuality = uint32_t(id);
        changed("Sync Point Settings Changed");
    };
    occlusion->addElement(quality);
    occlusion->addReturn();
    row(occlusion, "Contrast", o.occlusionContrast, 0.0f, 2.0f, "painteffect_sync_ao_contrast");
    row(occlusion, "Scale", o.occlusionScale, 0.0f, 1.0f, "painteffect_sync_ao_scale");
    for (AutoWindow* panel : {curvature, height, occlusion})
        panel->arrangeElements();
    addStretchSpace();
    SmartReference<Button> reset(new Button("Reset Defaults"));
    reset->setTooltip("painteffect_sync_reset_defaults", false);
    reset->callback = [this]() { resetDefaults(); };
    addElement(reset);
    arrangeElements();
    autoSize();
}

void SyncPointSettingsWindow::syncUI()
{
    LayerProject* selected = LayerProject::selected;
    // Calls for the same project skip the rebuild and keep the existing controls.
    if (selected != mProject) {
        mProject = selected;
        if (mProject)
            placeGUI();
        else
            clearElements();
    }
    // The identity check keeps an instance that is not the editor's own "syncpoint" window from
    // hiding that one.
    if (!mProject && Editor::Main && Editor::Main->getWindow(kWindowId) == this)
        Editor::Main->hideWindow(kWindowId);
    autoSize();
}

void SyncPointSettingsWindow::selectedProjectChanged()
{
    if (!Editor::Main)
        return;
    if (auto* window = Editor::Main->getWindow<SyncPointSettingsWindow>(kWindowId))
        window->syncUI();
}

}  // namespace qorv
