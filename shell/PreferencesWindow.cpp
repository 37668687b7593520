/*
 * Builds the modal preferences dialog and keeps its widgets in step with a Preferences object.
 * Most rows bind straight to fields of that object, so an edit there takes hold at once. The ray
 * tracing backend and budget are instead edited in copies held by the window, which onShow reloads
 * and onRayTraceApply writes back. Closing the window applies those copies, saves the preferences
 * and then starts an update check if one was requested. Work beyond the window goes through the
 * optional functions of one shared Host record, each tested before it is called.
 */
#include "shell/PreferencesWindow.h"

#include "app/Preferences.h"
#include "app/WindowSystem.h"
#include "core/FileSystem.h"
#include "core/Units.h"
#include "geometry/TangentGenerator.h"
#include "gui/Buttons.h"
#include "gui/GUIDraw.h"
#include "gui/Drawer.h"
#include "gui/GUI.h"
#include "gui/ListBox.h"
#include "gui/ScrollBox.h"
#include "gui/Slider.h"
#include "gui/Spinner.h"
#include "gui/Text.h"
#include "gui/TextBox.h"
#include "render/TraceBackend.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace qorv {

namespace {

// A text box that shows a value and never writes one: what is typed into it is
// replaced by the value again when the edit ends.
void showOnly(TextBox* box, const Function<std::string()>& value)
{
    box->trackLambda<std::string>(value, [](std::string) {});
}

// How far the widest laid-out row runs past the right edge of its section; 0 when all fit.
float rowOverflow(const std::vector<SmartReference<Control>>& controls)
{
    float overflow = 0.0f;
    for (const SmartReference<Control>& c : controls) {
        // Only controls placed directly in an AutoWindow are measured. Hidden ones, such as the
        // path error labels at startup, add nothing. A control ending at 372 in a section 350 wide
        // gives 22.
        const Control* panel = c->getParent();
        if (!c->getHidden() && dynamic_cast<const AutoWindow*>(panel))
            overflow = std::max(overflow, c->getBounds().getX1() - panel->getBounds().getWidth());
    }
    return overflow;
}

PreferencesWindow::Host& host()
{
    // Built on first use and shared by all windows, so setHost can run before a window exists. It
    // replaces the whole record, not single functions.
    static PreferencesWindow::Host h;
    return h;
}

}  // namespace

void PreferencesWindow::setHost(const Host& h) { host() = h; }
PreferencesWindow::Host& PreferencesWindow::getHost() { return host(); }

// Keeps the folder limit the same amount when its unit changes: 1536 MB becomes 1.5 GB and turns
// back into 1536 MB. Going to MB rounds to a whole number, so 0.3 GB gives 307. Equal units, or
// any other pair, leave the number as it is.
float PreferencesWindow::convertFolderSize(float size, int32_t fromUnit, int32_t toUnit)
{
    if (fromUnit == Preferences::MBs && toUnit == Preferences::GBs)
        return size / 1024.0f;
    if (fromUnit == Preferences::GBs && toUnit == Preferences::MBs)
        return std::round(size * 1024.0f);  // halves away from zero
    return size;
}

std::string PreferencesWindow::usageText(float megabytes)
{
    char buffer[64];
    // Dividing by 102.4 turns megabytes into tenths of a gigabyte, which are rounded and then
    // divided by ten: 1536 gives 15 and prints "1.5", while 50 rounds to 0 and prints "0.0".
    std::snprintf(buffer, sizeof buffer, "%.1f", double(std::round(megabytes / 102.4f) / 10.0f));
    return buffer;
}

// Records a control in mAll, which holds a reference to it, and hands back the plain pointer so
// creation and setup can be chained. The order of calls matters, because findControl returns the
// first match.
template <typename T>
T* PreferencesWindow::keep(T* control)
{
    mAll.push_back(SmartReference<Control>(control));
    return control;
}

PreferencesWindow::PreferencesWindow(Preferences& prefs) : AutoWindow("Preferences"), mPrefs(prefs)
{
    // The copies are filled before build() because the backend list and the budget slider bind to
    // them there.
    mRayTraceBackend = prefs.rayTraceBackend2;
    mRayTraceBudget = prefs.rayTraceMemoryBudget;
    setMinimumWidth(350);
    setMinimumHeight(612);
    setDefaultWidth(350);
    setDefaultHeight(612);
    setModal();
    setPadding(0, 4, 0, 0);
    build();
    // Our font is wider than these rows were planned for: widen the window by what the
    // widest row runs past its section's edge, where its last control would be cut.
    if (const float overflow = rowOverflow(mAll); overflow > 0.0f) {
        // Rounding up keeps the width whole: an overflow of 12.3 on 350 gives 363. The minimum
        // rises too, and the bounds are set again because build() already applied the narrower
        // default.
        const float width = getDefaultWidth() + std::ceil(overflow);
        setMinimumWidth(width);
        setDefaultWidth(width);
        setBounds(GUIRect::fromXYWH(0, 0, width, getDefaultHeight()));
    }
    notifyGUI();
    onRayTraceBackendChange();
    onRayTraceMemoryBudgetChange();
}

PreferencesWindow::~PreferencesWindow() = default;

// Creates the rows section by section, in the order they appear, then lays them out from the
// inside outward. The helper lambdas capture locals by reference and are used only during this
// call; callbacks left in the widgets hold the window or a preference field instead.
void PreferencesWindow::build()
{
    Preferences& p = mPrefs;
    mInner = new AutoWindow(nullptr);

    // One drawer per section around a panel that the rows go into.
    AutoWindow* panel = nullptr;
    // Starts a section and points panel at its contents, so each row added afterwards lands there
    // until the next call. The returned reference goes into panels for the layout pass at the end.
    const auto section = [&](const char* title) {
        SmartReference<AutoWindow> contents(new AutoWindow(nullptr));
        SmartReference<Drawer> drawer(keep(new Drawer(title)));
        drawer->setContainedWindow(SmartReference<Window>(contents.get()), false);
        mInner->addElement(SmartReference<Control>(drawer.get()));
        mInner->addReturn();
        panel = contents.get();
        return contents;
    };
    std::vector<SmartReference<AutoWindow>> panels;
    const auto add = [&](Control* c) { panel->addElement(SmartReference<Control>(c)); };
    // The bool is bound by reference, so the Preferences object must outlive the window. The box
    // is returned for callers that attach a callback or change its state.
    const auto check = [&](const char* caption, bool& value, const char* tooltip) {
        CheckBox* box = keep(new CheckBox(caption));
        box->trackValue(value);
        box->setTooltip(tooltip, false);
        add(box);
        return box;
    };
    const auto list = [&](const char* caption, int32_t& value, const char* tooltip,
                          std::initializer_list<const char*> items) {
        ListBox* box = keep(new ListBox(caption));
        for (const char* item : items)
            box->addItem(item);
        box->trackValue(value);
        box->setTooltip(tooltip, false);
        add(box);
        return box;
    };
    const auto label = [&](const char* caption, const char* tooltip) {
        Text* t = keep(new Text(caption));
        if (tooltip)
            t->setTooltip(tooltip, false);
        add(t);
        return t;
    };
    const auto pathBox = [&](std::string& value, const char* tooltip) {
        TextBox* box = keep(new TextBox());
        // Capturing value by reference reaches the preference field itself, not this lambda's
        // parameter, so the getter stays valid after pathBox returns and shows a newly chosen
        // folder.
        showOnly(box, [&value]() { return value; });
        box->setStretchable(true, false);
        box->setTooltip(tooltip, false);
        add(box);
        return box;
    };
    // The window is passed as the user pointer, which the static handlers cast back to
    // PreferencesWindow.
    const auto button = [&](const char* caption, const char* tooltip, void (*handler)(Control*, void*)) {
        Button* b = keep(new Button(caption, ControlCallback(handler, this)));
        b->setTooltip(tooltip, false);
        add(b);
        return b;
    };
    // Adds a hidden message on a row of its own, so it must be called right after the path row it
    // belongs to has ended. onChangePath shows and hides it.
    const auto errorLabel = [&]() {
        Text* t = keep(new Text(kReservedPathError));
        t->setHidden(true);
        add(t);
        panel->addReturn();
        return t;
    };
    // The path is looked up again at each call, so a template file added or removed later is
    // noticed. The item index passed in is ignored.
    const auto templateExists = [](int) { return FileSystem::fileExists(Preferences::getTemplateScenePath().c_str()); };

    // ---- App ----
    panels.push_back(section("App"));
    CheckBox* updates = check("Check for Updates", p.updateCheck, "preferences_app_updates");
    panel->addStretchSpace();
    mBeta = check("Beta Updates", p.updateCheckAllowBeta, "preferences_app_updates_beta");
    mBeta->setEnabled(p.updateCheck);
    // Beta updates can be ticked only while update checks are on. The check itself waits for
    // onHide, so toggling here merely records the request.
    updates->callback = [this]() {
        mBeta->setEnabled(mPrefs.updateCheck);
        if (mPrefs.updateCheck)
            mUpdateCheckRequested = true;  // switching off again does not cancel it
    };
    mBeta->callback = [this]() {
        if (mPrefs.updateCheckAllowBeta)
            mUpdateCheckRequested = true;
    };
    panel->addReturn();
    check("Remember Window Position", p.rememberDimensions, "preferences_app_windowposition");
    panel->addReturn();
    check("Tablet-Friendly Input", p.tabletCompatibilityMode, "preferences_app_tabletfriendly");
    panel->addReturn();
    check("Prompt for Unsaved Changes", p.unsavedChangesPrompts, "preferences_app_promptunsaved");
    panel->addReturn();
    check("Display Tooltips", p.displayTooltips, "preferences_app_tooltips");
    panel->addReturn();
    // The 2 is the position of "Template" in this list, and the 1 below is its position in the
    // shorter one. Both must change if items are inserted ahead of it.
    list("Startup Scene", p.sceneStartPref, "preferences_app_openpref", {"Empty", "Last Opened", "Template"})
        ->setEnabledFunc(2, templateExists);
    panel->addReturn();
    list("New Scenes", p.newScenePref, "preferences_app_newscenepref", {"Empty", "Template"})
        ->setEnabledFunc(1, templateExists);
    panel->addReturn();
    list("Default Baker", p.bakeDefaultSchedule, "preferences_app_bakerscheduling", {"Offline", "Interactive"});

    // ---- Content ----
    panels.push_back(section("Content"));
    check("Browse for Missing Files", p.browseForMissingFiles, "preferences_content_browsemissing");
    panel->addReturn();
    check("Browse for Missing Meshes", p.browseForMissingMeshes, "preferences_content_browsemissingmeshes");
    panel->addReturn();
    check("Auto-Reload Textures", p.autoTextureReload, "preferences_content_autoreloadtext");
    panel->addReturn();
    check("Auto-Reload Model References", p.autoModelReload, "preferences_content_autoreloadmodels");
    panel->addReturn();
    check("Import Models As References", p.importModelsAsReferences, "preferences_content_importmodelsasrefs");
    panel->addReturn();
    label("Import Materials With Models", nullptr);
    panel->addReturn();
    const char* materials = "preferences_content_importmodelmaterials";
    check("8ML", p.import8mlWithMaterials, materials);
    panel->addSpace(1);
    check("ABC", p.importAbcWithMaterials, materials);
    panel->addStretchSpace();
    check("FBX", p.importFbxWithMaterials, materials);
    panel->addSpace(1);
    check("OBJ", p.importObjWithMaterials, materials);
    panel->addSpace(1);
    check("PLY", p.importPlyWithMaterials, materials);
    panel->addSpace(1);
    check("STL", p.importStlWithMaterials, materials);
    panel->addSpace(1);
    check("USD", p.importUsdWithMaterials, materials);
    panel->addReturn();
    list("Existing Materials", p.duplicateMaterialImport, "preferences_content_existingmaterials",
         {"Retain", "Replace", "Create Unique"});
    panel->addReturn();
    ListBox* tangents = list("Default Tangent Space", p.defaultTangentMethod, "preferences_content_tangentspace", {});
    for (int32_t m = 0; m < 4; ++m)
        tangents->addItem(TangentGenerator::getMethodName(m));
    // list() bound this value while the box was still empty, so it is bound again now that the
    // items exist. The orientation and units lists below do the same.
    tangents->trackValue(p.defaultTangentMethod);
    panel->addReturn();
    ListBox* handedness =
        list("Default Tangent Orientation", p.defaultTangentHandedness, "preferences_content_tangentorientation", {});
    for (int32_t h = 0; h < 2; ++h)
        handedness->addItem(TangentGenerator::getHandednessName(h));
    handedness->trackValue(p.defaultTangentHandedness);
    panel->addReturn();
    ListBox* units = list("Default Units", p.defaultSceneUnit, "preferences_content_units", {});
    for (uint32_t u = 0; u < Units::kCount; ++u)
        units->addItem(Units::getName(u));
    units->trackValue(p.defaultSceneUnit);

    // ---- Autosave ----
    panels.push_back(section("Autosave"));
    check("Autosave Scenes", p.autoSaves, "preferences_autosave");
    panel->addStretchSpace();
    check("Save Relative to Scene", p.autoSaveRelativeToMaster, "preferences_autosave_relative")->callback =
        [this]() { resizeWindow(); };
    panel->addReturn();
    pathBox(p.autoSaveLocation, "preferences_autosave_path");
    button("...", "preferences_autosave_path", &PreferencesWindow::onChangeAutoSavePath);
    panel->addReturn();
    mAutoSaveError = errorLabel();
    label("Timer (mins)", "preferences_autosave_duration");
    // The spinner and the text box share one getter and one setter, so both edit the same field
    // under the same rules.
    const Function<float()> getDuration = [this]() { return mPrefs.autoSaveDuration; };
    // A typed -5 is stored as 5, and zero is accepted. Each change also asks the host to reset the
    // autosave time.
    const Function<void(float)> setDuration = [this](float v) {
        mPrefs.autoSaveDuration = std::fabs(v);
        if (host().resetAutoSaveTime)
            host().resetAutoSaveTime();
    };
    Spinner* timer = keep(new Spinner(nullptr));
    timer->setIncrement(0.5f);
    timer->trackLambda<float>(getDuration, setDuration);
    add(timer);
    TextBox* timerText = keep(new TextBox());
    // This box has no caption of its own, so it is registered under a name for findNamed.
    mNamed["Timer"] = timerText;
    timerText->trackLambda<float>(getDuration, setDuration);
    add(timerText);
    panel->addStretchSpace();
    label("Max Saves", "preferences_autosave_maxcount");
    const Function<int()> getCount = [this]() { return int(mPrefs.autoSaveMaxCount); };
    // The sign is dropped before the cap is applied: -120 becomes 120 and then 99. Zero passes
    // through.
    const Function<void(int)> setCount = [this](int v) { mPrefs.autoSaveMaxCount = std::min(std::abs(v), 99); };
    Spinner* count = keep(new Spinner(nullptr));
    count->setIncrement(1.0f);
    count->trackLambda<int>(getCount, setCount);
    add(count);
    TextBox* countText = keep(new TextBox());
    mNamed["Max Saves"] = countText;
    countText->trackLambda<int>(getCount, setCount);
    add(countText);
    panel->addReturn();
    label("Max Autosave Folder Size", "preferences_autosave_maxsize");
    const Function<float()> getSize = [this]() { return mPrefs.autoSaveFolderSize; };
    Spinner* size = keep(new Spinner(nullptr));
    size->setIncrement(1.0f);
    size->setDrag(0.05f, true);
    // Stepping or dragging below zero stops at 0, whereas the text box below drops the sign, so a
    // typed -3 becomes 3.
    size->trackLambda<float>(getSize, [this](float v) { mPrefs.autoSaveFolderSize = std::max(0.0f, v); });
    add(size);
    TextBox* sizeText = keep(new TextBox());
    mNamed["Max Autosave Folder Size"] = sizeText;
    sizeText->setStretchable(true, false);
    sizeText->trackLambda<float>(getSize, [this](float v) { mPrefs.autoSaveFolderSize = std::fabs(v); });
    add(sizeText);
    ListBox* unit = keep(new ListBox(nullptr));
    unit->addItem("MB");
    unit->addItem("GB");
    unit->trackValue(p.autoSaveUnits);
    unit->setTooltip("preferences_autosave_maxsize_units", false);
    // The limit is converted along with the unit, so 2048 MB turns into 2 GB. The old unit comes
    // from the previous selection, with the stored unit used only when nothing was selected. The
    // chosen index is passed on as a unit, so the item order must match the values of
    // Preferences::MBs and GBs.
    unit->selectFunction = [this](std::vector<int> before, int chosen) {
        const int32_t from = before.empty() ? mPrefs.autoSaveUnits : before[0];
        mPrefs.autoSaveFolderSize = convertFolderSize(mPrefs.autoSaveFolderSize, from, chosen);
    };
    add(unit);
    panel->addReturn();
    Text* usage = label("Usage", "preferences_autosave_foldersize");
    usage->getFont().setColor(0.2f, 0.2f, 0.2f, 1.0f);
    TextBox* usageBox = keep(new TextBox());
    // Shows the cached figure, which is held in megabytes and formatted as gigabytes. drawSelf and
    // onHide refresh it.
    showOnly(usageBox, [this]() { return usageText(mAutoSaveUsage); });
    usageBox->setStretchable(true, false);
    add(usageBox);
    Text* gb = label("GB", nullptr);
    gb->getFont().setColor(0.2f, 0.2f, 0.2f, 1.0f);
    panel->addSpace(12);
    button("Clear", "preferences_autosave_clear", &PreferencesWindow::onClearAutoSaves);
    button("Open Folder", "preferences_autosave_open", &PreferencesWindow::onOpenAutoSaves);

    // ---- Library ----
    panels.push_back(section("Library"));
    check("Automatic Updates", p.libraryAutoUpdate, "preferences_library_auto_update");
    panel->addReturn();
    label("Downloads", "preferences_library_local_path");
    pathBox(p.libraryLocalPath, "preferences_library_local_path");
    button("...", "preferences_library_local_path", &PreferencesWindow::onChangeLocalPath);
    panel->addReturn();
    mLocalError = errorLabel();
    label("User Files", "preferences_library_user_path");
    panel->addSpace(5);
    pathBox(p.libraryUserPath, "preferences_library_user_path");
    button("...", "preferences_library_user_path", &PreferencesWindow::onChangeUserPath);
    panel->addReturn();
    mUserError = errorLabel();

    // ---- GPU ----
    panels.push_back(section("GPU"));
    ListBox* engine = keep(new ListBox("Ray Tracing"));
    engine->addItem(TraceBackend::getTypeName(TraceBackend::Auto));
    engine->addItem(TraceBackend::getTypeName(TraceBackend::Generic));
    engine->trackValue(mRayTraceBackend);
    engine->setTooltip("preferences_gpu_rayengine", false);
    // The status text and budget controls are updated first, then the choice is applied at once. A
    // budget edit still waiting in the copy is applied with it.
    engine->selectCallback = [this]() {
        onRayTraceBackendChange();
        onRayTraceApply();
    };
    add(engine);
    mStatusBox = keep(new TextBox());
    showOnly(mStatusBox.get(), [this]() { return mStatusText; });
    mStatusBox->setStretchable(true, false);
    add(mStatusBox.get());
    panel->addReturn();
    mBudgetSlider = keep(new Slider("Ray Tracing VRAM Budget (%)"));
    mBudgetSlider->setRange(5, 25);
    mBudgetSlider->trackValue(mRayTraceBudget);
    mBudgetSlider->setTooltip("preferences_gpu_raybudget", false);
    // Moving the slider refreshes only the size readout. The new budget reaches the preferences
    // when a backend is picked or the window closes.
    mBudgetSlider->changeCallback = [this]() { onRayTraceMemoryBudgetChange(); };
    add(mBudgetSlider.get());
    mBudgetBox = keep(new TextBox());
    mNamed["Ray Tracing VRAM Budget"] = mBudgetBox;
    mBudgetBox->trackLambda<int>([this]() { return int(mRayTraceBudget); },
                                 [this](int v) {
                                     // Typing allows more than the slider, whose range ends at 25:
                                     // 60 is kept, 200 becomes 100 and 2 becomes 5.
                                     mRayTraceBudget = std::clamp(v, 5, 100);
                                     onRayTraceMemoryBudgetChange();
                                 });
    mBudgetBox->setTooltip("preferences_gpu_raybudget", false);
    add(mBudgetBox.get());
    mBudgetBytes = keep(new TextBox());
    showOnly(mBudgetBytes.get(), [this]() { return mBudgetText; });
    mBudgetBytes->setFixedWidth(50);
    add(mBudgetBytes.get());

    // ---- Output ----
    panels.push_back(section("Output"));
    TextBox* output = keep(new TextBox());
    output->trackValue(p.outputDirectory);
    output->setStretchable(true, false);
    output->setTooltip("preferences_output_defaultdir", false);
    add(output);
    button("...", "preferences_output_defaultdir", &PreferencesWindow::onChangeOutputPath);
    panel->addReturn();
    check("Show Watermark by Default", p.defaultWatermark, "preferences_output_watermark");

    // Each section gets its size before mInner is arranged, since the drawers stacked in mInner
    // are laid out around those sections.
    for (const SmartReference<AutoWindow>& w : panels) {
        w->arrangeElements();
        w->autoSize();
    }
    mInner->setPadding(4, 4, 4, 4);
    mInner->arrangeElements();
    mInner->autoSize();
    mScroll = new ScrollBox();
    mScroll->setContainedControl(SmartReference<Control>(mInner.get()));
    // Rows only stretch across: setBounds gives the box the window's height.
    mScroll->setStretchable(true, false);
    addElement(SmartReference<Control>(mScroll.get()));
    // Comes after mScroll is created so that the override below can set its height. It relies on
    // the default size the constructor chose before calling build().
    setBounds(GUIRect::fromXYWH(0, 0, getDefaultWidth(), getDefaultHeight()));
}

void PreferencesWindow::setBounds(const GUIRect& rect)
{
    // mScroll is null until build() makes it, so earlier calls go straight to the base class. A
    // window 612 high gives a box of 608, and one less than 4 high gives 0 instead of a negative
    // height.
    if (mScroll) {
        GUIRect r = mScroll->getBounds();
        r.setHeight(std::max(0.0f, rect.getHeight() - 4.0f));
        mScroll->setBounds(r);
    }
    AutoWindow::setBounds(rect);
}

// Lays the window out again after something inside has changed size, working outward: the contents
// first, then the scroll box around them, then the window itself.
void PreferencesWindow::resizeWindow()
{
    mInner->arrangeElements();
    mInner->autoSize();
    mScroll->checkResize();
    arrangeElements();
}

void PreferencesWindow::setAllDrawersOpen(bool open)
{
    for (const SmartReference<Control>& c : mAll)
        if (Drawer* d = dynamic_cast<Drawer*>(c.get()))
            d->setOpen(open);
    // One layout pass after the loop covers all the drawers.
    resizeWindow();
}

// Finds the text boxes that build() registered by name, and returns null for a name that is not
// there.
Control* PreferencesWindow::findNamed(const char* name) const
{
    auto it = mNamed.find(name);
    return it == mNamed.end() ? nullptr : it->second;
}

// Captions must match exactly, and the first control in build order wins. Several buttons share
// the caption "...", so that search yields the autosave one. Returns null when nothing matches.
Control* PreferencesWindow::findControl(const char* caption) const
{
    for (const SmartReference<Control>& c : mAll)
        if (std::string(c->getText()) == caption)
            return c.get();
    return nullptr;
}

Text* PreferencesWindow::getErrorLabel(int which) const
{
    // 0 selects the library download path and 1 the user files path; any other number gives the
    // autosave label.
    return which == 0 ? mLocalError.get() : which == 1 ? mUserError.get() : mAutoSaveError.get();
}

// The tooltip box has no callback of its own, so a change to it takes effect when onHide calls
// this.
void PreferencesWindow::notifyGUI() { GUI::setTooltipDisplay(mPrefs.displayTooltips); }

void PreferencesWindow::onShow()
{
    AutoWindow::onShow();
    // Reloading the copies makes the window show the current preferences even if they were changed
    // elsewhere since it was last open. The two calls below then bring the dependent texts and
    // enabled states in line.
    mRayTraceBackend = mPrefs.rayTraceBackend2;
    mRayTraceBudget = mPrefs.rayTraceMemoryBudget;
    onRayTraceBackendChange();
    onRayTraceMemoryBudgetChange();
}

void PreferencesWindow::onHide()
{
    AutoWindow::onHide();
    // Must run before the save below, or a pending budget change would be missing from the file.
    onRayTraceApply();
    if (host().autoSaveFolderSize)
        mAutoSaveUsage = float(host().autoSaveFolderSize());
    const std::string path = Preferences::getPreferredPath();
    // save keeps a user file that did not read (beside it as ".bak", or untouched).
    if (!path.empty())
        mPrefs.save(path);
    notifyGUI();
    if (mUpdateCheckRequested) {
        // Cleared before the call so that one request leads to one check, even if the host closes
        // this window again during it.
        mUpdateCheckRequested = false;
        if (host().checkForUpdates)
            host().checkForUpdates();
    }
}

// While Auto is selected, follows the backend actually in use. With any other choice the status
// stays blank, as onRayTraceBackendChange left it.
void PreferencesWindow::animateSelf()
{
    AutoWindow::animateSelf();
    if (mRayTraceBackend != TraceBackend::Auto)
        return;
    // A missing host function counts as -1 and reads "None"; 0 reads "Generic" and anything above
    // 0 reads as accelerated.
    const int32_t current = host().currentBackend ? host().currentBackend() : -1;
    const char* status = current < 0 ? "None" : current > 0 ? "Accelerated / RTX" : "Generic";
    // The box is rewritten only when the text differs, not on each animation step.
    if (mStatusText != status) {
        mStatusText = status;
        mStatusBox->valueToText();
    }
}

void PreferencesWindow::drawSelf() const
{
    AutoWindow::drawSelf();
    // Keeps the usage figure current while the window is visible, at the cost of one host query
    // per draw. The cast is needed because drawing is const but the figure is stored in the
    // window.
    if (host().autoSaveFolderSize)
        const_cast<PreferencesWindow*>(this)->mAutoSaveUsage = float(host().autoSaveFolderSize());
}

// Blanks the status for a fixed backend and leaves it to animateSelf for Auto. The budget controls
// are disabled when the backend is DXR.
void PreferencesWindow::onRayTraceBackendChange()
{
    if (mRayTraceBackend != TraceBackend::Auto) {
        mStatusText.clear();
        mStatusBox->valueToText();
    }
    const bool budget = mRayTraceBackend != TraceBackend::DXR;
    mBudgetSlider->setEnabled(budget);
    mBudgetBox->setEnabled(budget);
}

void PreferencesWindow::onRayTraceMemoryBudgetChange()
{
    char buffer[64];
    // A negative budget is raised to 0 before the cast, since -1 would otherwise wrap to
    // 4294967295. The divisor is 2 to the power 30, so 3221225472 bytes prints as "3.0 GB".
    const double gb = double(Preferences::getRayTraceMemoryBudgetBytes(uint32_t(std::max(0, mRayTraceBudget)))) /
                      double(1ull << 30);
    std::snprintf(buffer, sizeof buffer, "%.1f GB", gb);
    mBudgetText = buffer;
    mBudgetBytes->valueToText();
}

// Returns early when neither copy differs from the preferences, so closing the window without an
// edit does not disturb the renderer. Otherwise the preferences are written before the scene test,
// which keeps the choice even when no scene is open.
void PreferencesWindow::onRayTraceApply()
{
    if (mRayTraceBackend == mPrefs.rayTraceBackend2 && mRayTraceBudget == mPrefs.rayTraceMemoryBudget)
        return;
    mPrefs.rayTraceBackend2 = mRayTraceBackend;
    mPrefs.rayTraceMemoryBudget = mRayTraceBudget;
    if (!host().hasScene || !host().hasScene())
        return;
    // Only the value sent to the host is lowered to Generic on memory-limited hardware; the stored
    // preference stays Auto.
    int32_t effective = mRayTraceBackend;
    if (effective == TraceBackend::Auto && host().isHardwareMemoryLimited && host().isHardwareMemoryLimited())
        effective = TraceBackend::Generic;
    if (host().setTraceBackend)
        host().setTraceBackend(effective);
    if (host().resetMemoryLimit)
        host().resetMemoryLimit();
}

// Asks for a folder and returns it, or an empty string if the dialog was cancelled or the folder
// is in reserved. Callers take empty to mean that the old path stays. Cancelling leaves the error
// label as it was.
std::string PreferencesWindow::onChangePath(PreferencesWindow* window, const char* title, const std::string& current,
                                            const std::vector<std::string>& reserved, Text* errorLabel)
{
    (void)title;
    (void)current;
    std::string path;
    if (!FileSystem::folderOpen(path, title, current.c_str()))
        return std::string();
    // One trailing separator is dropped because the test below compares exact text: "lib/" would
    // not match a reserved "lib". The returned path goes without it too.
    if (!path.empty() && path.back() == '/')
        path.pop_back();
    else if (!path.empty() && path.back() == '\\')
        path.pop_back();
    for (const std::string& r : reserved)
        if (path == r) {
            // Showing the label changes the height of the section, so the window is laid out again
            // before returning.
            if (errorLabel)
                errorLabel->setHidden(false);
            if (window)
                window->resizeWindow();
            return std::string();
        }
    // An accepted folder clears the message left by an earlier rejected one.
    if (errorLabel)
        errorLabel->setHidden(true);
    if (window)
        window->resizeWindow();
    return path;
}

// The two library folders are reserved here, and the handlers below reserve the other two folders
// in turn, so a choice equal to one of them is refused and its error label shown.
void PreferencesWindow::onChangeAutoSavePath(Control*, void* user)
{
    auto* w = static_cast<PreferencesWindow*>(user);
    Preferences& p = w->mPrefs;
    const std::string path = onChangePath(w, "Quorvane Auto Save Folder", p.autoSaveLocation,
                                          {p.libraryLocalPath, p.libraryUserPath}, w->mAutoSaveError.get());
    if (!path.empty())
        p.autoSaveLocation = path;
}

void PreferencesWindow::onChangeLocalPath(Control*, void* user)
{
    auto* w = static_cast<PreferencesWindow*>(user);
    Preferences& p = w->mPrefs;
    // Passes the download folder's own error label, so the message appears under the row whose
    // button was pressed.
    const std::string path = onChangePath(w, "Quorvane Library Folder", p.libraryLocalPath,
                                          {p.libraryUserPath, p.autoSaveLocation}, w->mLocalError.get());
    if (!path.empty())
        p.libraryLocalPath = path;
}

void PreferencesWindow::onChangeUserPath(Control*, void* user)
{
    auto* w = static_cast<PreferencesWindow*>(user);
    Preferences& p = w->mPrefs;
    const std::string path = onChangePath(w, "User Library Folder", p.libraryUserPath,
                                          {p.libraryLocalPath, p.autoSaveLocation}, w->mUserError.get());
    if (!path.empty())
        p.libraryUserPath = path;
}

void PreferencesWindow::onChangeOutputPath(Control*, void* user)
{
    auto* w = static_cast<PreferencesWindow*>(user);
    std::string path;
    // Unlike the folders above, the output folder is not compared with the others, and it is
    // stored just as the dialog returned it. Cancelling keeps the old one.
    if (FileSystem::folderOpen(path, "Select a folder for image output", w->mPrefs.outputDirectory.c_str()))
        w->mPrefs.outputDirectory = path;
}

void PreferencesWindow::onClearAutoSaves(Control*, void*)
{
    // Any answer other than yes, including closing the dialog without one, leaves the backups
    // alone.
    if (WindowSystem::dialogBox(WindowSystem::DIALOG_YES_NO, "Are you sure you want to clear all backups?",
                                "Clear Backups") != WindowSystem::DIALOG_RESULT_AFFIRMATIVE)
        return;
    // Only the backups this program wrote, never the open scene's own file (the folder
    // can be any folder the user picked).
    if (host().clearAutoSaves)
        host().clearAutoSaves();
}

void PreferencesWindow::onOpenAutoSaves(Control*, void* user)
{
    auto* w = static_cast<PreferencesWindow*>(user);
    // Opens the folder as currently set in the preferences, including a change made since the
    // window was shown.
    if (host().openFolder)
        host().openFolder(w->mPrefs.autoSaveLocation.c_str());
}

}  // namespace qorv
