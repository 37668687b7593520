// The sky object's settings panel and its file and library actions. Every control edits
// all selected skies at once and shows a mixed state when they disagree.
#include "scene/SkyBoxSceneObject.h"

#include "core/FileSystem.h"
#include "core/FileType.h"
#include "core/Log.h"
#include "core/Resource.h"
#include "gui/AutoWindow.h"
#include "gui/Buttons.h"
#include "gui/ColorPicker.h"
#include "gui/ListBox.h"
#include "gui/Slider.h"
#include "gui/Spinner.h"
#include "gui/Text.h"
#include "gui/TextBox.h"
#include "gui/Theme.h"
#include "library/LibraryHelper.h"
#include "scene/Editor.h"
#include "scene/Scene.h"
#include "scene/SkyBoxLightEditor.h"

namespace qorv {

// Static, so a drawer's open state is shared by all skies and outlasts the rebuilding of a panel.
bool SkyBoxSceneObject::sSourceOpenClose = true;
bool SkyBoxSceneObject::sLocationOpenClose = false;
bool SkyBoxSceneObject::sSkyOpenClose = true;
bool SkyBoxSceneObject::sBackdropOpenClose = true;

namespace {

using Sky = SkyBoxSceneObject;

// The order matters: the list's integer value is stored unchanged as the render settings' mode.
constexpr const char* kBackdropModes[] = {"Color", "Sky", "Blurred Sky", "Ambient Sky"};

// The buttons whose enabled state follows the selection's agreement, held by count:
// setters run from controls that outlive the call that made them.
struct ExportButtons {
    // Plain pointers: this struct does not keep the skies alive, only the two buttons.
    std::vector<Sky*> skies;
    SmartReference<Control> exportButton;
    SmartReference<Control> saveButton;
    // Both buttons stay null when the source drawer gets no image controls, as for a procedural
    // sky; the call then changes nothing.
    void update() const
    {
        const bool same = Sky::areImageSettingsSame(skies);
        for (Control* c : {exportButton.get(), saveButton.get()})
            if (c)
                c->setEnabled(same);
    }
};

// Adds one labelled row in which a slider and a text box track the same value through the same
// getter and setter, so either one can edit it. The optional outputs hand the two controls back to
// a caller that must enable or disable them later.
template <class Get, class Set>
void sliderRow(AutoWindow* drawer, const char* label, const char* tooltip, const std::vector<Sky*>& skies,
               float maximum, float logScale, Get get, Set set, SmartReference<Control>* slider = nullptr,
               SmartReference<Control>* box = nullptr)
{
    auto* s = drawer->emplaceElement<Slider>(label);
    s->setRange(0.0f, maximum);
    s->setLogScale(logScale);
    auto* t = drawer->emplaceElement<TextBox>();
    // The casts give the braced list a single element type; two different pointer types would not
    // compile here.
    for (ValueTracker* control : {(ValueTracker*)s, (ValueTracker*)t}) {
        control->trackMulti<Sky, float>(skies, get, set);
        control->setTooltip(tooltip, false);
    }
    if (slider)
        *slider = s;
    if (box)
        *box = t;
    drawer->addReturn();
}

// Blur has controls to enable only in the blurred mode. The sky passed in both supplies the mode
// and holds the controls; they are null if its panel has not been built, hence the check.
void updateBlurControls(Sky* sky)
{
    const bool blurred = sky->getRenderSettings().mode == SkyRenderSettings::BlurredSky;
    for (Control* c : {sky->blurSlider.get(), sky->blurTextBox.get()})
        if (c)
            c->setEnabled(blurred);
}

}  // namespace

// Tells whether one sky's image settings can stand for the whole selection. Comparing with the
// first is enough, since equality with it means equality among the rest. Floats are compared
// exactly: brightnesses 1, 1 and 2 fail at the third sky. An empty list counts as agreeing.
bool SkyBoxSceneObject::areImageSettingsSame(const std::vector<SkyBoxSceneObject*>& skies)
{
    if (skies.empty())
        return true;
    const Sky* first = skies.front();
    for (const Sky* s : skies)
        if (s->skyBox.get() != first->skyBox.get() || s->brightness != first->brightness ||
            s->childLightBrightness != first->childLightBrightness || s->importanceSample != first->importanceSample)
            return false;
    return true;
}

// A single sky is a selection of one, so both entry points build the panel with the same code.
void SkyBoxSceneObject::placeGUI(AutoWindow* window)
{
    placeGUIMultiSelect(window, std::vector<SceneObject*>(1, this));
}

void SkyBoxSceneObject::placeGUIMultiSelect(AutoWindow* window, const std::vector<SceneObject*>& selection)
{
    if (!window)
        return;
    // The old controls go first, so placing the panel again in the same window replaces them
    // instead of adding a second set.
    window->clearElements();
    SceneObject::placeGUI(window);
    std::vector<Sky*> skies;
    // The type test is what makes the static_cast valid; null entries and other kinds of object
    // are skipped.
    for (SceneObject* object : selection)
        if (object && object->getType() == kType)
            skies.push_back(static_cast<Sky*>(object));
    // From here on the list has at least one entry, which the image button's use of skies.front()
    // depends on.
    if (skies.empty())
        skies.push_back(this);

    // The rest of the panel depends on whether the sky is procedural, so a selection that mixes
    // both kinds gets only a message and the early return below.
    bool sameSource = true;
    for (const Sky* s : skies)
        sameSource = sameSource && s->procedural == procedural;

    AutoWindow* source = placeGUIDrawer(window, "Source:", &sSourceOpenClose, false, nullptr);
    if (!sameSource) {
        window->addStretchSpace();
        auto* text = window->emplaceElement<Text>("Select one source type");
        text->setColor(Theme::drawerTextDisabledColor);
        window->addStretchSpace();
        window->autoSize();
        return;
    }

    // Shared ownership, because the setters below copy this pointer and run long after this
    // function has returned. All of them must reach the same record, whose buttons are filled in
    // only if the source drawer gets them.
    auto buttons = std::make_shared<ExportButtons>();
    buttons->skies = skies;
    if (source && !procedural) {
        auto* image = source->emplaceElement<Button>("Image...");
        image->setTooltip("scene_sky_image", false);
        // The file dialog opens once, for the first sky; the others then take over its resource
        // instead of asking again. The list is captured by value, as the local one is gone by the
        // time of a click.
        image->callback = [skies](Control* control) {
            onImport(control, skies.front());
            for (size_t i = 1; i < skies.size(); ++i)
                skies[i]->setSkyBox(skies.front()->getSkyBox(), false);
        };
        auto* exportButton = source->emplaceElement<Button>("Export...");
        exportButton->setTooltip("scene_sky_export", false);
        // Export and save act on the panel's own sky alone. That is enough because the buttons are
        // enabled only while the selection's image settings agree.
        exportButton->callback = [this](Control* control) { onExport(control, this); };
        source->addStretchSpace();
        auto* save = source->emplaceElement<Button>("Save...");
        save->setTooltip("scene_sky_library_export", false);
        save->callback = [this](Control* control) { onLibraryExport(control, this); };
        auto* library = source->emplaceElement<Button>("Library...");
        library->setTooltip("scene_sky_presets", false);
        library->callback = [this](Control* control) { onBrowsePresets(control, this); };
        source->addReturn();
        buttons->exportButton = exportButton;
        buttons->saveButton = save;
        // Sets the starting state; later changes reach the buttons through the setters of
        // brightness, child-light brightness and importance sampling.
        buttons->update();
    }

    if (AutoWindow* light = placeGUIDrawer(window, "Sky Light", &sSkyOpenClose, false, nullptr)) {
        sliderRow(light, "Brightness", "scene_sky_brightness", skies, 100.0f, 4.0f,
                  [](Sky* s) { return s->getBrightness(); },
                  [buttons](Sky* s, float v) {
                      s->setBrightness(v);
                      // The setter works on one sky at a time, so the buttons may go off and on
                      // within one edit. With two otherwise equal skies going from 1 to 2, the
                      // first call leaves 2 and 1, which disables them, and the second leaves 2
                      // and 2, which enables them.
                      buttons->update();
                  });
        sliderRow(light, "Child-Light Brightness", "scene_sky_childlightbright", skies, 100.0f, 4.0f,
                  [](Sky* s) { return s->getLightBrightness(); },
                  [buttons](Sky* s, float v) {
                      s->setLightBrightness(v);
                      // Follows the setter so that the new value is in place when the change is
                      // applied; the buttons are compared last for the same reason.
                      s->onChangeBrightness();
                      buttons->update();
                  });
        auto* sample = light->emplaceElement<CheckBox>("Importance Sample");
        sample->trackMulti<Sky, bool>(
            skies, [](Sky* s) { return s->getImportanceSample(); },
            [buttons](Sky* s, bool v) {
                s->setImportanceSample(v);
                buttons->update();
            });
        sample->setTooltip("scene_sky_sample", false);
        light->addStretchSpace();
        auto* rotation = light->emplaceElement<Spinner>("Rotation");
        rotation->setIncrement(3.0f);
        rotation->setDrag(0.1f, false);
        auto* rotationText = light->emplaceElement<TextBox>();
        // The spinner and the text box are two views of one rotation. It is not among the settings
        // areImageSettingsSame compares, so this setter leaves the export buttons alone.
        for (ValueTracker* control : {(ValueTracker*)rotation, (ValueTracker*)rotationText}) {
            control->trackMulti<Sky, float>(skies, [](Sky* s) { return s->getRotation(); },
                                            [](Sky* s, float v) { s->setRotation(v); });
            control->setTooltip("scene_sky_rotation", false);
        }
        light->addReturn();
        // A counted reference holds the editor while it is set up, before the drawer is given it.
        // It receives the whole selection, like the other controls of this drawer.
        SmartReference<SkyBoxLightEditor> editor(new SkyBoxLightEditor());
        editor->setObjects(skies);
        editor->setTooltip("scene_sky_lighteditor", false);
        light->addElement(editor.get());
        light->addReturn();
    }

    if (AutoWindow* backdrop = placeGUIDrawer(window, "Backdrop", &sBackdropOpenClose, false, nullptr)) {
        auto* mode = backdrop->emplaceElement<ListBox>("Mode");
        for (const char* name : kBackdropModes)
            mode->addItem(name);
        mode->trackMulti<Sky, int>(
            skies, [](Sky* s) { return (int)s->getRenderSettings().mode; },
            [](Sky* s, int v) {
                // The settings are copied, changed in one field and set as a whole, so changing
                // the mode keeps the blur and setRenderSettings gets to see the change. The blur
                // row below does the same the other way round.
                SkyRenderSettings settings = s->getRenderSettings();
                settings.mode = v;
                s->setRenderSettings(settings);
            });
        mode->setTooltip("scene_sky_backdrop_mode", false);
        // Follows the mode of the panel's own sky, even when several are selected.
        mode->selectCallback = [this] { updateBlurControls(this); };
        backdrop->addStretchSpace();
        auto* color = backdrop->emplaceElement<ColorPicker>("Background Color");
        // The getter lists one colour for each sky in selection order, and the setter relies on
        // the same order to give them back by index.
        color->trackLambdaMulti(
            [skies](std::vector<vec4>& out) {
                out.clear();
                for (const Sky* s : skies)
                    out.emplace_back(s->backgroundColor.x, s->backgroundColor.y, s->backgroundColor.z, 1.0f);
            },
            [skies](const ColorPicker::VectWrapper& value) {
                for (size_t i = 0; i < skies.size(); ++i) {
                    // The picker may return a list or a single colour. A sky with an entry at its
                    // index takes that; the others take the single one. With two entries and three
                    // skies, the third gets value.color.
                    const vec4 c = value.colors && i < value.colors->size() ? (*value.colors)[i] : value.color;
                    vec4& kept = skies[i]->backgroundColor;
                    // The fourth component is left as it was, since the getter reports a fixed 1
                    // for it and not the stored value.
                    kept.x = c.x, kept.y = c.y, kept.z = c.z;
                }
            });
        color->setTooltip("scene_sky_backdrop_color", false);
        backdrop->addReturn();
        sliderRow(backdrop, "Backdrop Brightness", "scene_sky_backdrop_bright", skies, 100.0f, 4.0f,
                  [](Sky* s) { return s->backgroundBrightness; },
                  [this](Sky* s, float v) {
                      s->backgroundBrightness = v;
                      // Only the panel's own sky is reapplied: the others take the value
                      // when they are next shown.
                      if (s == this)
                          onChangeBrightness();
                  });
        // The two controls are stored in this sky's fields, where updateBlurControls finds them
        // when the mode changes.
        sliderRow(
            backdrop, "Backdrop Blur", "scene_sky_backdrop_blur", skies, 0.1f, 2.0f,
            [](Sky* s) { return s->getRenderSettings().blur; },
            [](Sky* s, float v) {
                SkyRenderSettings settings = s->getRenderSettings();
                settings.blur = v;
                s->setRenderSettings(settings);
            },
            &blurSlider, &blurTextBox);
    }
    // Sets the blur row's starting state, as the mode list's callback covers only later
    // selections.
    updateBlurControls(this);
    window->autoSize();
}

// Loads a file of the user's choice into one sky. An image is imported by the sky itself, while a
// sky file becomes a resource shared by path, so two skies loading the same file use one object. A
// cancelled dialog or an unknown file type leaves the sky as it is; the latter is logged.
void SkyBoxSceneObject::onImport(Control*, SkyBoxSceneObject* sky)
{
    if (!sky)
        return;
    // One dialog offers both kinds; the type of the chosen file decides the branch below.
    FileType::TypeList types = FileType::IMAGE_ALL;
    types.add(FileType::TypeList(FileType::TYPE_LQSKY));
    std::vector<std::string> chosen;
    if (!FileSystem::fileOpen(chosen, types) || chosen.empty())
        return;
    const std::string& path = chosen.front();
    if (FileType::fileIsOfType(path.c_str(), FileType::IMAGE_ALL)) {
        sky->importImage(path.c_str());
    } else if (FileType::fileIsOfType(path.c_str(), FileType::TypeList(FileType::TYPE_LQSKY))) {
        if (SkyBoxResource* resource = SkyBoxResource::create(path.c_str()))
            sky->setSkyBox(resource, false);
        Resource::cleanCache(0);
    } else {
        Log::error("invalid file type; load a .lqsky file or a panoramic image");
    }
}

// Writes the sky's current resource to a chosen path. Nothing happens without a resource or when
// the dialog is cancelled.
void SkyBoxSceneObject::onExport(Control*, SkyBoxSceneObject* sky)
{
    if (!sky || !sky->getSkyBox())
        return;
    std::string path;
    if (FileSystem::fileSave(path, FileType::TypeList(FileType::TYPE_LQSKY)))
        sky->getSkyBox()->write(path.c_str());
}

void SkyBoxSceneObject::onLibraryExport(Control*, SkyBoxSceneObject* sky)
{
    if (!sky || !sky->getSkyBox())
        return;
    // The callback below holds this reference, so the sky stays alive for as long as the callback
    // does, even if it is deleted from the scene meanwhile.
    SmartReference<SkyBoxSceneObject> kept(sky);
    LibraryHelper::createUserAsset(
        LibraryHelper::Sky, sky->name,
        [kept](const std::string& folder, const std::string& name, std::vector<std::string>&) {
            return kept->writeLibrarySky(folder, name);
        },
        // Previews need the library's renderer; until then the asset has none.
        [](int, int) { return false; });
}

// Opens the library window and, when the pressed control is known, places it relative to that
// control; without one the window stays where it was created.
void SkyBoxSceneObject::onBrowsePresets(Control* control, SkyBoxSceneObject*)
{
    if (!Editor::Main)
        return;
    Window* window = Editor::Main->createLibraryWindow();
    if (window && control)
        Editor::Main->repositionWindow(window->getId(), *control, 126.0f, 0.0f);
}

}  // namespace qorv
