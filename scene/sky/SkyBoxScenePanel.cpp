// The sky object's settings panel and its file and library actions. Every control edits
// all selected skies at once and shows a mixed state when they disagree.
#include "scene/sky/SkyBoxSceneObject.h"

#include "core/FileSystem.h"
#include "core/FileType.h"
#include "core/Log.h"
#include "core/Resource.h"
#include "gui/AutoWindow.h"
#include "gui/Buttons.h"
#include "gui/ColorPicker.h"
#include "gui/Drawer.h"
#include "gui/ListBox.h"
#include "gui/Slider.h"
#include "gui/Spinner.h"
#include "gui/Text.h"
#include "gui/TextBox.h"
#include "gui/Theme.h"
#include "library/LibraryHelper.h"
#include "scene/Editor.h"
#include "scene/Scene.h"
#include "scene/sky/SkyBoxLightEditor.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace qorv {

// Builds the settings panel for one or more selected skies and carries out its import, export and
// library commands. Each control gets a getter and a setter over the list of skies; setters write
// into the sky objects and, for procedural settings, regenerate the sky at once. The panel is
// thrown away and rebuilt when the source type changes, because image and procedural skies show
// different rows. Small calendar and clock helpers translate between the stored day of the year
// and time in hours and what the rows display. Callbacks run long after the building call has
// returned, so they capture copies or counted references rather than its locals.
bool SkyBoxSceneObject::sSourceOpenClose = true;
// The open states are static, so they are shared by all sky objects and survive a rebuild of the
// panel.
bool SkyBoxSceneObject::sLocationOpenClose = false;
bool SkyBoxSceneObject::sSkyOpenClose = true;
bool SkyBoxSceneObject::sBackdropOpenClose = true;

namespace {

using Sky = SkyBoxSceneObject;

// The position in this list is stored directly as the render mode, so the order must match the
// mode values in SkyRenderSettings.
constexpr const char* kBackdropModes[] = {"Color", "Sky", "Blurred Sky", "Ambient Sky"};
// The sky an object gets when its source is switched from procedural back to image.
constexpr const char* kSkyPanelDefault = "data/sky/default.lqsky";

// The buttons whose enabled state follows the selection's agreement, held by count:
// setters run from controls that outlive the call that made them.
struct ExportButtons {
    // Plain pointers that keep no sky alive, unlike the two buttons below.
    std::vector<Sky*> skies;
    SmartReference<Control> exportButton;
    SmartReference<Control> saveButton;
    void update() const
    {
        // Runs after edits in procedural mode as well. The buttons don't exist there, so null
        // entries are skipped.
        const bool same = Sky::areImageSettingsSame(skies);
        for (Control* c : {exportButton.get(), saveButton.get()})
            if (c)
                c->setEnabled(same);
    }
};

// Builds one labelled row in which a slider and a text box track the same value through the same
// getter and setter. The range starts at zero and the slider is logarithmic. The optional last two
// arguments hand the controls back to a caller that must enable or disable them later.
template <class Get, class Set>
void skySliderRow(AutoWindow* drawer, const char* label, const char* tooltip, const std::vector<Sky*>& skies,
               float maximum, float logScale, Get get, Set set, SmartReference<Control>* slider = nullptr,
               SmartReference<Control>* box = nullptr)
{
    auto* s = drawer->emplaceElement<Slider>(label);
    s->setRange(0.0f, maximum);
    s->setLogScale(logScale);
    auto* t = drawer->emplaceElement<TextBox>();
    // The casts give the list a single element type, since a Slider pointer and a TextBox pointer
    // alone would not agree on one.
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

// Calendar of the procedural sky's day of the year (no leap years).
constexpr int daysPerMonth[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// Days count from 1, so 0 becomes 1 and 400 becomes 365.
int clampDay(int day) { return std::clamp(day, 1, 365); }

// Days in the year before the first of the month: 0 for January, 31 + 28 = 59 for March. The month
// must be 1 to 12, as the loop indexes the table without a check.
int daysBefore(int month)
{
    int days = 0;
    for (int m = 1; m < month; ++m)
        days += daysPerMonth[m - 1];
    return days;
}

// Halves away from zero, as the time rows show them.
int roundHalfAway(double v) { return (int)(v < 0.0 ? std::ceil(v - 0.5) : std::floor(v + 0.5)); }

// Like skySliderRow, but with a free minimum, and a log scale of zero leaves the slider linear.
// Ranges that go below zero, such as latitude, use it that way.
template <class Get, class Set>
void rangeRow(AutoWindow* drawer, const char* label, const char* tooltip, const std::vector<Sky*>& skies,
              float minimum, float maximum, float logScale, Get get, Set set)
{
    auto* s = drawer->emplaceElement<Slider>(label);
    s->setRange(minimum, maximum);
    if (logScale > 0.0f)
        s->setLogScale(logScale);
    auto* t = drawer->emplaceElement<TextBox>();
    for (ValueTracker* control : {(ValueTracker*)s, (ValueTracker*)t}) {
        control->trackMulti<Sky, float>(skies, get, set);
        control->setTooltip(tooltip, false);
    }
    drawer->addReturn();
}

// A row of one procedural setting that regenerates the sky (and its sun) on change.
void proceduralRow(AutoWindow* drawer, const char* label, const char* tooltip, const std::vector<Sky*>& skies,
                   float minimum, float maximum, float logScale, float SkyBoxResource::ProceduralSkyParams::*field)
{
    // The member pointer is captured by value, so both functions stay valid after this call
    // returns.
    rangeRow(
        drawer, label, tooltip, skies, minimum, maximum, logScale, [field](Sky* s) { return s->proceduralParams.*field; },
        [field](Sky* s, float v) {
            // Store first: the generation reads the parameters from the object, so the other order
            // would draw the previous value.
            s->proceduralParams.*field = v;
            s->generateProcSky(true);
        });
}

// Blur has an effect only in the blurred mode, so the two controls are disabled in the others.
// They are null until the backdrop row has been built.
void updateBlurControls(Sky* sky)
{
    const bool blurred = sky->getRenderSettings().mode == SkyRenderSettings::BlurredSky;
    for (Control* c : {sky->blurSlider.get(), sky->blurTextBox.get()})
        if (c)
            c->setEnabled(blurred);
}

}  // namespace

// Adds up month lengths until the sum reaches the day. Day 59 stops at 31 + 28 and is February;
// day 60 needs March's 90. The table sums to 365 and the day is clamped to that, so the loop finds
// a month.
int SkyBoxSceneObject::monthOfDay(int day)
{
    day = clampDay(day);
    int sum = 0;
    for (int m = 1; m <= 12; ++m) {
        sum += daysPerMonth[m - 1];
        if (sum >= day)
            return m;
    }
    return 12;
}

// Day 60 falls in March, and 60 - 59 gives the 1st. The result is at least 1.
int SkyBoxSceneObject::dayOfMonth(int day)
{
    day = clampDay(day);
    return day - daysBefore(monthOfDay(day));
}

// Moves a day to another month and keeps the day of the month where it fits. Day 31 moved to month
// 2 is cut to the 28th, giving 31 + 28 = 59. The cut is lasting: moving on to March gives the
// 28th, not the 31st. A month outside 1 to 12 is clamped rather than wrapped into another year.
int SkyBoxSceneObject::dayWithMonth(int day, int month)
{
    month = std::clamp(month, 1, 12);
    const int dom = std::clamp(dayOfMonth(day), 1, daysPerMonth[month - 1]);
    return daysBefore(month) + dom;
}

// Changes the day without leaving its month. For day 45, which is February 14, a value of 31 is
// held at 28 and gives 59, and a value of 0 gives February 1, day 32.
int SkyBoxSceneObject::dayWithDayOfMonth(int day, int value)
{
    const int month = monthOfDay(day);
    return daysBefore(month) + std::clamp(value, 1, daysPerMonth[month - 1]);
}

// The slider counts steps of five minutes, so 12.5 hours is 750 minutes and step 150. Times
// between two steps go to the nearer one.
int SkyBoxSceneObject::timeSliderValue(float time) { return roundHalfAway((double)time * 60.0 / 5.0); }

std::string SkyBoxSceneObject::timeText(float time)
{
    const int hours = (int)time;
    const int minutes = roundHalfAway(((double)time - hours) * 60.0);
    char text[32];
    std::snprintf(text, sizeof(text), "%d:%02d", hours, minutes);
    return text;
}

// Turns typed text into hours: "7:30" gives 7 + 30 / 60 = 7.5. Null or empty text gives 0. Text
// without a colon is read as whole hours, and digits after a second colon are dropped, so
// "7:30:45" is 7.5 as well.
float SkyBoxSceneObject::parseTimeText(const char* text)
{
    // Every character but the digits and the first two colons is skipped; a long run of
    // digits saturates instead of overflowing.
    long long hours = 0, minutes = 0;
    int colons = 0;
    for (const char* c = text ? text : ""; *c; ++c) {
        if (*c == ':') {
            ++colons;
            continue;
        }
        if (*c < '0' || *c > '9')
            continue;
        long long& target = colons == 0 ? hours : minutes;
        // The cap applies after each digit, so the product never goes far beyond ten million and a
        // long long has ample room.
        if (colons < 2)
            target = std::min(target * 10 + (*c - '0'), 1000000LL);
    }
    // Minutes above 59 are held at 59 and don't carry into the hour: "7:75" reads as 7:59.
    return (float)hours + (float)std::clamp(minutes, 0LL, 59LL) / 60.0f;
}

// Compares each sky with the first, which is enough because equality carries over. Resources are
// compared by pointer and brightness values exactly. Rotation and backdrop settings play no part,
// so their setters have no need to refresh the buttons. An empty list counts as agreement.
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

void SkyBoxSceneObject::placeGUI(AutoWindow* window)
{
    // A single sky is a selection of one, so both entry points build the panel with the same code.
    placeGUIMultiSelect(window, std::vector<SceneObject*>(1, this));
}

void SkyBoxSceneObject::placeGUIMultiSelect(AutoWindow* window, const std::vector<SceneObject*>& selection)
{
    if (!window)
        return;
    // Start from an empty window: this function also runs on a panel that is already filled, when
    // the source list asks for a rebuild.
    window->clearElements();
    SceneObject::placeGUI(window);
    std::vector<Sky*> skies;
    // A mixed selection may hold other kinds of objects. The type check is what makes the cast
    // below valid.
    for (SceneObject* object : selection)
        if (object && object->getType() == kType)
            skies.push_back(static_cast<Sky*>(object));
    // Falling back to this object keeps the list non-empty, which the later use of skies.front()
    // depends on.
    if (skies.empty())
        skies.push_back(this);

    bool sameSource = true;
    for (const Sky* s : skies)
        sameSource = sameSource && s->procedural == procedural;

    Drawer* sourceDrawer = nullptr;
    AutoWindow* source = window->placeGUIDrawer("Source:", &sSourceOpenClose, nullptr, &sourceDrawer);
    if (sourceDrawer) {
        SmartReference<ListBox> list(new ListBox());
        list->addItem("Image");
        list->addItem("Procedural");
        list->setFixedHeight(14.0f);
        list->setBoxless(true);
        list->setMenuAlignment(ListBox::Right);
        // The width follows the text shown, including "mixed" when the skies disagree.
        list->setFixedWidth(list->getFont().getStringWidth(sameSource ? (procedural ? "Procedural" : "Image") : "mixed") +
                            17.0f);
        // The setter only changes the flag. The heavy work waits for selectCallback, which reads
        // the flag, so the flag must be set by then.
        list->trackMulti<Sky, int>(
            skies, [](Sky* s) { return s->procedural ? 1 : 0; }, [](Sky* s, int v) { s->procedural = v == 1; });
        // A copy, because the caller's vector may be gone when the list is used.
        const std::vector<SceneObject*> kept(selection.begin(), selection.end());
        // Raw links: the window owns the list, which owns this callback.
        list->selectCallback = [this, skies, panel = window, kept, list = list.get()] {
            // Rebuilding the panel below releases this list and its callback: keep both,
            // and work on copies of what it holds.
            SmartReference<Control> keepList(list);
            SmartReference<AutoWindow> keepPanel(panel);
            SkyBoxSceneObject* self = this;
            const std::vector<Sky*> targets = skies;
            const std::vector<SceneObject*> selected = kept;
            const bool chosen = list->getSelectedItem() == 1;
            for (Sky* s : targets) {
                // The flag has already been overwritten by the setter, so appliedProcedural
                // remembers which source was last put into effect. Choosing the same entry again
                // skips these skies and regenerates nothing.
                if (s->appliedProcedural == chosen)
                    continue;
                s->appliedProcedural = chosen;
                if (s->procedural)
                    s->generateProcSky(true);
                else
                    s->setSkyBox(SkyBoxResource::create(kSkyPanelDefault), false);
            }
            // Done last, once the skies have their new source, so the rebuilt panel shows the rows
            // that belong to it.
            self->placeGUIMultiSelect(keepPanel.get(), selected);
        };
        sourceDrawer->setSecondaryControl(list);
    }
    // The rows below differ by source type, so a selection that disagrees gets only the source
    // list and this notice. Choosing an entry in the list brings the skies into line and rebuilds
    // the full panel.
    if (!sameSource) {
        window->addStretchSpace();
        auto* text = window->emplaceElement<Text>("Select one source type");
        text->setColor(Theme::drawerTextDisabledColor);
        window->addStretchSpace();
        window->autoSize();
        return;
    }

    // Shared by the setters created further down, which keep it alive after this function returns.
    // It is made before the rows so that they all refer to the same buttons.
    auto buttons = std::make_shared<ExportButtons>();
    buttons->skies = skies;
    if (source && procedural)
        placeProceduralRows(source, skies);
    if (source && !procedural) {
        auto* image = source->emplaceElement<Button>("Image...");
        image->setTooltip("scene_sky_image", false);
        image->callback = [skies](Control* control) {
            onImport(control, skies.front());
            for (size_t i = 1; i < skies.size(); ++i)
                skies[i]->setSkyBox(skies.front()->getSkyBox(), false);
        };
        auto* exportButton = source->emplaceElement<Button>("Export...");
        exportButton->setTooltip("scene_sky_export", false);
        // Export, save and library act on this object alone. Export and save are disabled when the
        // selected skies differ, so that one file can stand for all of them.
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
        // Setters refresh the buttons only after an edit, so the first state has to be set here.
        buttons->update();
    }

    if (AutoWindow* light = placeGUIDrawer(window, "Sky Light", &sSkyOpenClose, false, nullptr)) {
        skySliderRow(light, "Brightness", "scene_sky_brightness", skies, 100.0f, 4.0f,
                  [](Sky* s) { return s->getBrightness(); },
                  [buttons](Sky* s, float v) {
                      s->setBrightness(v);
                      buttons->update();
                  });
        skySliderRow(light, "Child-Light Brightness", "scene_sky_childlightbright", skies, 100.0f, 4.0f,
                  [](Sky* s) { return s->getLightBrightness(); },
                  [buttons](Sky* s, float v) {
                      s->setLightBrightness(v);
                      // Setting the light brightness only stores it; this call rescales the child
                      // lights. Refreshing the buttons comes last, when the values to compare are
                      // final.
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
        // Rotation has no range here, unlike the slider rows. It is dragged or typed, and both
        // controls share one value.
        for (ValueTracker* control : {(ValueTracker*)rotation, (ValueTracker*)rotationText}) {
            control->trackMulti<Sky, float>(skies, [](Sky* s) { return s->getRotation(); },
                                            [](Sky* s, float v) { s->setRotation(v); });
            control->setTooltip("scene_sky_rotation", false);
        }
        light->addReturn();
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
                // Copy, change one field and hand the whole back: the mode changes, the blur and
                // other settings stay, and the change passes through setRenderSettings.
                SkyRenderSettings settings = s->getRenderSettings();
                settings.mode = v;
                s->setRenderSettings(settings);
            });
        mode->setTooltip("scene_sky_backdrop_mode", false);
        // Only this object's mode decides whether the blur controls are enabled, even when several
        // skies are selected.
        mode->selectCallback = [this] { updateBlurControls(this); };
        backdrop->addStretchSpace();
        auto* color = backdrop->emplaceElement<ColorPicker>("Background Color");
        // The picker gets one colour per sky, in the order of the list, so that it can tell when
        // they differ. Alpha is shown as 1 whatever is stored.
        color->trackLambdaMulti(
            [skies](std::vector<vec4>& out) {
                out.clear();
                for (const Sky* s : skies)
                    out.emplace_back(s->backgroundColor.x, s->backgroundColor.y, s->backgroundColor.z, 1.0f);
            },
            [skies](const ColorPicker::VectWrapper& value) {
                for (size_t i = 0; i < skies.size(); ++i) {
                    // The picker may return a colour for each sky or one for all. Skies beyond the
                    // end of its list take the single colour.
                    const vec4 c = value.colors && i < value.colors->size() ? (*value.colors)[i] : value.color;
                    vec4& kept = skies[i]->backgroundColor;
                    // Only the three colour channels are written; the stored fourth component
                    // keeps its value.
                    kept.x = c.x, kept.y = c.y, kept.z = c.z;
                }
            });
        color->setTooltip("scene_sky_backdrop_color", false);
        backdrop->addReturn();
        skySliderRow(backdrop, "Backdrop Brightness", "scene_sky_backdrop_bright", skies, 100.0f, 4.0f,
                  [](Sky* s) { return s->backgroundBrightness; },
                  [this](Sky* s, float v) {
                      s->backgroundBrightness = v;
                      // Only the panel's own sky is reapplied: the others take the value
                      // when they are next shown.
                      if (s == this)
                          onChangeBrightness();
                  });
        // The two controls are kept in members so that updateBlurControls can reach them whenever
        // the mode changes.
        skySliderRow(
            backdrop, "Backdrop Blur", "scene_sky_backdrop_blur", skies, 0.1f, 2.0f,
            [](Sky* s) { return s->getRenderSettings().blur; },
            [](Sky* s, float v) {
                SkyRenderSettings settings = s->getRenderSettings();
                settings.blur = v;
                s->setRenderSettings(settings);
            },
            &blurSlider, &blurTextBox);
    }
    // Comes after the backdrop rows, since it sets the first enabled state of controls that they
    // create.
    updateBlurControls(this);
    window->autoSize();
}

// Adds the rows of the procedural source. Apart from the time zone guess, their setters store a
// value and then call generateProcSky(true), so the sky and its sun light follow each edit.
void SkyBoxSceneObject::placeProceduralRows(AutoWindow* source, const std::vector<SkyBoxSceneObject*>& skies)
{
    using P = SkyBoxResource::ProceduralSkyParams;
    if (AutoWindow* location = source->placeGUIDrawer("Location", &sLocationOpenClose, "scene_sky_proc_location", nullptr)) {
        proceduralRow(location, "Latitude", "scene_sky_proc_latitude", skies, -90.0f, 90.0f, 0.0f, &P::latitude);
        rangeRow(
            location, "Longitude", "scene_sky_proc_longitude", skies, -180.0f, 180.0f, 0.0f,
            [](Sky* s) { return s->proceduralParams.longitude; },
            [](Sky* s, float v) {
                s->proceduralParams.longitude = v;
                // Fifteen degrees make one hour, and the fraction is cut toward zero: 100 / 15 =
                // 6.67 gives zone 6, and -100 gives -6. The clamp limits the result to -12 to 12.
                // The finite check matters because converting NaN to an integer is undefined.
                if (s->guessTimeZone && std::isfinite(v))
                    s->proceduralParams.timeZone = (int32_t)std::trunc(std::clamp(v, -180.0f, 180.0f) / 15.0f);
                s->generateProcSky(true);
            });
        auto* guess = location->emplaceElement<CheckBox>("Guess Time Zone");
        // Ticking the box only sets the flag. The zone is worked out at the next change of
        // longitude.
        guess->trackMulti<Sky, bool>(
            skies, [](Sky* s) { return s->guessTimeZone; }, [](Sky* s, bool v) { s->guessTimeZone = v; });
        guess->setTooltip("scene_sky_proc_guessTZ", false);
        location->addStretchSpace();
        location->emplaceElement<Text>("Time Zone:");
        auto* zoneText = location->emplaceElement<TextBox>();
        auto* zone = location->emplaceElement<Spinner>("");
        zone->setIncrement(1.0f);
        for (ValueTracker* control : {(ValueTracker*)zoneText, (ValueTracker*)zone}) {
            control->trackMulti<Sky, int>(
                skies, [](Sky* s) { return (int)s->proceduralParams.timeZone; },
                [](Sky* s, int v) {
                    // A zone entered by hand leaves the guess switched on, so while the box is
                    // ticked the next longitude edit replaces it.
                    s->proceduralParams.timeZone = v;
                    s->generateProcSky(true);
                });
            control->setTooltip("scene_sky_proc_TZ", false);
        }
        location->addReturn();
    }

    auto* month = source->emplaceElement<Spinner>("Month");
    month->setIncrement(1.0f);
    auto* monthText = source->emplaceElement<TextBox>();
    for (ValueTracker* control : {(ValueTracker*)month, (ValueTracker*)monthText}) {
        control->trackMulti<Sky, int>(
            skies, [](Sky* s) { return monthOfDay(s->proceduralParams.day); },
            [](Sky* s, int v) {
                // Only the day of the year is stored, so a new month has to be combined with the
                // current day of the month.
                s->proceduralParams.day = dayWithMonth(s->proceduralParams.day, v);
                s->generateProcSky(true);
            });
        control->setTooltip("scene_sky_proc_month", false);
    }
    source->addStretchSpace();
    auto* day = source->emplaceElement<Spinner>("Day");
    day->setIncrement(1.0f);
    auto* dayText = source->emplaceElement<TextBox>();
    for (ValueTracker* control : {(ValueTracker*)day, (ValueTracker*)dayText}) {
        control->trackMulti<Sky, int>(
            skies, [](Sky* s) { return dayOfMonth(s->proceduralParams.day); },
            [](Sky* s, int v) {
                s->proceduralParams.day = dayWithDayOfMonth(s->proceduralParams.day, v);
                s->generateProcSky(true);
            });
        control->setTooltip("scene_sky_proc_day", false);
    }
    source->addReturn();

    auto* time = source->emplaceElement<Slider>("Time of Day");
    // 24 hours at five minutes a step make 288 steps.
    time->setRange(0.0f, 288.0f);
    time->trackMulti<Sky, int>(
        skies, [](Sky* s) { return timeSliderValue(s->proceduralParams.time); },
        [](Sky* s, int v) {
            // The inverse of timeSliderValue: step 150 gives 150 * 5 / 60 = 12.5 hours. A time
            // typed between two steps keeps its exact value until the slider is moved.
            s->proceduralParams.time = (float)v * 5.0f / 60.0f;
            s->generateProcSky(true);
        });
    time->setTooltip("scene_sky_proc_time", false);
    auto* timeBox = source->emplaceElement<TextBox>();
    timeBox->trackMulti<Sky, std::string>(
        skies, [](Sky* s) { return timeText(s->proceduralParams.time); },
        [](Sky* s, std::string v) {
            s->proceduralParams.time = parseTimeText(v.c_str());
            s->generateProcSky(true);
        });
    timeBox->setTooltip("scene_sky_proc_time", false);
    source->addReturn();

    // The number before the field is the log scale; rows that pass zero stay linear.
    proceduralRow(source, "Sun Brightness", "scene_sky_proc_sunbright", skies, 0.0f, 10.0f, 3.0f, &P::sunBrightness);
    proceduralRow(source, "Sun Scale", "scene_sky_proc_sunscale", skies, 0.0f, 20.0f, 2.0f, &P::sunScale);
    proceduralRow(source, "Haze", "scene_sky_proc_haze", skies, 0.0f, 1.0f, 0.0f, &P::turbidity);
    proceduralRow(source, "White Balance", "scene_sky_proc_whitebalance", skies, -1.0f, 1.0f, 0.0f, &P::whiteBalance);
    proceduralRow(source, "Tint", "scene_sky_proc_tint", skies, -1.0f, 1.0f, 0.0f, &P::tint);
    proceduralRow(source, "Saturation", "scene_sky_proc_saturation", skies, 0.0f, 2.0f, 0.0f, &P::saturation);

    source->emplaceElement<Text>("Ground Color:");
    for (int which = 0; which < 2; ++which) {
        auto* well = source->emplaceElement<ColorPicker>(which == 0 ? "Ground Color Near" : "Ground Color Far");
        // Returns a pointer into the sky's own parameters, so the setter can write through it. The
        // index is captured by value because the function outlives the loop.
        auto field = [which](Sky* s) { return which == 0 ? s->proceduralParams.groundColorNear : s->proceduralParams.groundColorFar; };
        well->trackLambdaMulti(
            [skies, field](std::vector<vec4>& out) {
                out.clear();
                for (Sky* s : skies) {
                    const float* c = field(s);
                    out.emplace_back(c[0], c[1], c[2], 1.0f);
                }
            },
            [skies, field](const ColorPicker::VectWrapper& value) {
                for (size_t i = 0; i < skies.size(); ++i) {
                    const vec4 c = value.colors && i < value.colors->size() ? (*value.colors)[i] : value.color;
                    float* kept = field(skies[i]);
                    kept[0] = c.x, kept[1] = c.y, kept[2] = c.z;
                    // Each sky has its own parameters, so each is regenerated after its three
                    // channels are stored.
                    skies[i]->generateProcSky(true);
                }
            });
        well->setTooltip("scene_sky_proc_groundcolor", false);
    }
    source->addReturn();
}

void SkyBoxSceneObject::onImport(Control*, SkyBoxSceneObject* sky)
{
    if (!sky)
        return;
    FileType::TypeList types = FileType::IMAGE_ALL;
    types.add(FileType::TypeList(FileType::TYPE_LQSKY));
    std::vector<std::string> chosen;
    // Cancelling the dialog or choosing nothing leaves the sky as it was.
    if (!FileSystem::fileOpen(chosen, types) || chosen.empty())
        return;
    const std::string& path = chosen.front();
    // Images and sky files take different routes: an image has to be converted by importImage,
    // while a .lqsky file is loaded as a resource directly.
    if (FileType::fileIsOfType(path.c_str(), FileType::IMAGE_ALL)) {
        sky->importImage(path.c_str());
    } else if (FileType::fileIsOfType(path.c_str(), FileType::TypeList(FileType::TYPE_LQSKY))) {
        // If the file can't be loaded, the sky keeps its current resource. The cache is cleaned
        // only after the switch.
        if (SkyBoxResource* resource = SkyBoxResource::create(path.c_str()))
            sky->setSkyBox(resource, false);
        Resource::cleanCache(0);
    } else {
        Log::error("invalid file type; load a .lqsky file or a panoramic image");
    }
}

void SkyBoxSceneObject::onExport(Control*, SkyBoxSceneObject* sky)
{
    // Without a resource there is nothing to write, so the dialog isn't even opened.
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
    // The library calls back later, so the functions hold a counted reference that keeps the sky
    // alive even if it is deleted from the scene meanwhile.
    SmartReference<SkyBoxSceneObject> kept(sky);
    LibraryHelper::createUserAsset(
        LibraryHelper::Sky, sky->name,
        [kept](const std::string& folder, const std::string& name, std::vector<std::string>&) {
            return kept->writeLibrarySky(folder, name);
        },
        // Previews need the library's renderer; until then the asset has none.
        [](int32_t, int32_t) { return SmartReference<Image>(); });
}

void SkyBoxSceneObject::onBrowsePresets(Control* control, SkyBoxSceneObject*)
{
    // Without a main editor there is no library window to open.
    if (!Editor::Main)
        return;
    Window* window = Editor::Main->createLibraryWindow();
    // Placing the window needs both the window and the control it is placed against; without a
    // control it stays where it opened.
    if (window && control)
        Editor::Main->repositionWindow(window->getId(), *control, 126.0f, 0.0f);
}

}  // namespace qorv
