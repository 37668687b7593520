/*
 * Drives a real window over a private preferences record, with the editor replaced by lambdas that
 * count calls or store arguments in the fixture, and the folder dialog replaced by a function that
 * answers from a global string. Tests act through the window's own controls and handlers, then
 * compare the record, the window's working copies and the fixture's counters. The host and the
 * folder function are process-wide, so each test installs them before building its window and
 * takes them out afterwards. Several tests run as sequences in which a step relies on what the
 * previous one stored.
 */
#include "shell/PreferencesWindow.h"

#include "app/Preferences.h"
#include "app/WindowSystem.h"
#include "core/FileSystem.h"
#include "gui/AutoWindow.h"
#include "gui/Buttons.h"
#include "gui/Drawer.h"
#include "gui/GUIDraw.h"
#include "gui/GUI.h"
#include "gui/GUIDraw.h"
#include "gui/ListBox.h"
#include "gui/Slider.h"
#include "gui/Text.h"
#include "gui/TextBox.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace qorv {
namespace {

// The folder the next picker answers with; empty: cancel.
std::string sPicked;
int sPanels = 0;

// Stands in for the folder dialog. Returning false with nothing appended is how a cancel looks to
// the caller; otherwise the one chosen path goes out exactly as set, trailing slashes included, so
// that any trimming seen later was done by the window.
bool pickFolder(const FileSystem::PanelRequest&, std::vector<std::string>& chosen)
{
    ++sPanels;
    if (sPicked.empty())
        return false;
    chosen.push_back(sPicked);
    return true;
}

// The host lambdas capture this fixture, so a test can change currentBackend or memoryLimited
// midway and the window sees it on its next query, without installing a new host.
class PreferencesWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Questions need an answer at once; the folder picker is the seam below.
        WindowSystem::setHeadless(true);
        // Unlike the window system, the file system must not be headless here, because the tests
        // need the folder request to reach pickFolder.
        FileSystem::setHeadless(false);
        FileSystem::setPanelFunction(&pickFolder);
        sPicked.clear();
        sPanels = 0;
        // The record starts from defaults, then gets three distinct folders: the reserved-path
        // checks compare them with each other, so equal ones would get valid choices refused.
        prefs.reset();
        prefs.updateCheck = false;
        prefs.updateCheckAllowBeta = false;
        prefs.libraryLocalPath = "/data/downloads";
        prefs.libraryUserPath = "/data/user";
        prefs.autoSaveLocation = "/data/autosave";
        PreferencesWindow::Host h;
        h.checkForUpdates = [this]() { ++updateChecks; };
        h.setTraceBackend = [this](int32_t type) {
            backendSet = type;
            return true;
        };
        h.hasScene = []() { return true; };
        h.isHardwareMemoryLimited = [this]() { return memoryLimited; };
        h.resetMemoryLimit = [this]() { ++limitResets; };
        h.resetAutoSaveTime = [this]() { ++countdownResets; };
        h.clearAutoSaves = [this]() { ++clears; };
        h.currentBackend = [this]() { return currentBackend; };
        PreferencesWindow::setHost(h);
        // Built last, so that construction already finds the finished record and the installed
        // host.
        window = new PreferencesWindow(prefs);
    }
    void TearDown() override
    {
        // The window goes first, while the host, the record and the drawing resources it may use
        // still exist.
        window = nullptr;
        // The installed lambdas hold a pointer to this fixture, which is destroyed after TearDown;
        // an empty host keeps later code from calling through it.
        PreferencesWindow::setHost(PreferencesWindow::Host());
        FileSystem::setPanelFunction(nullptr);
        WindowSystem::setHeadless(false);
        GUIDraw::destroy();
    }
    // Types text into a value box and commits it.
    static void type(Control* box, const char* text)
    {
        ASSERT_NE(box, nullptr);
        auto* t = static_cast<TextBox*>(box);
        t->setFocused(true);
        t->selectAll();
        t->focusedInputText(text);
        // A failed ASSERT leaves only this helper, not the calling test, which goes on to its own
        // checks. The typed text is added to the message to show which input was refused.
        ASSERT_TRUE(t->textToValue()) << text;
        t->setFocused(false);
    }
    // Null when no control has the caption or when it is of another kind, so callers check before
    // use.
    ListBox* list(const char* caption) { return dynamic_cast<ListBox*>(window->findControl(caption)); }
    CheckBox* check(const char* caption) { return dynamic_cast<CheckBox*>(window->findControl(caption)); }
    void toggle(const char* caption)
    {
        CheckBox* box = check(caption);
        ASSERT_NE(box, nullptr) << caption;
        box->setChecked(!box->isChecked());
        // The callback is run by hand, with the box as its sender, so that the window reacts as
        // well as the box changing its state.
        box->callback(box);
    }

    // Declared before window because the window keeps a reference to it: members are destroyed in
    // reverse order, so the record outlives the window.
    Preferences prefs;
    SmartReference<PreferencesWindow> window;
    int updateChecks = 0, limitResets = 0, countdownResets = 0, clears = 0;
    // Starts at -1, which no test expects the window to pass, so -1 still there means
    // setTraceBackend was not called.
    int32_t backendSet = -1;
    int32_t currentBackend = -1;
    bool memoryLimited = false;
};

// Every row fits inside its section at the window's size: no control is laid out past
// its panel's right edge, where it would be cut ("USD" showed as "US").
TEST_F(PreferencesWindowTest, EveryRowFitsItsSection)
{
    window->setAllDrawersOpen(true);
    int checked = 0;
    for (const SmartReference<Control>& c : window->getControls()) {
        const Control* panel = c->getParent();
        // Hidden controls, drawers themselves and controls not placed directly in a panel are left
        // out, as the width rule is about visible rows.
        if (c->getHidden() || !dynamic_cast<const AutoWindow*>(panel) || dynamic_cast<const Drawer*>(c.get()))
            continue;
        ++checked;
        // Bounds are relative to the parent, so the right edge is compared with the panel's width
        // and not with its own right edge.
        EXPECT_LE(c->getBounds().getX1(), panel->getBounds().getWidth())
            << "\"" << c->getText() << "\" ends past its panel's edge";
        // In world coordinates this also catches a panel that itself sticks out of the window,
        // which the check above would pass.
        EXPECT_LE(c->getWorldBounds().getX1(), window->getWorldBounds().getX1())
            << "\"" << c->getText() << "\" ends past the window's edge";
    }
    // Guards against a filter that skips nearly everything and lets the loop pass without testing
    // much.
    EXPECT_GT(checked, 40);
    ASSERT_NE(check("USD"), nullptr);
}

TEST_F(PreferencesWindowTest, ValueBoxesLimitWhatTheyStore)
{
    struct Case {
        const char* box;
        const char* typed;
        std::function<double(const Preferences&, const PreferencesWindow&)> stored;
        double expected;
    };
    // Out-of-range input is accepted and adjusted, not rejected. A minus sign is dropped, so -3
    // stores 3, and large values stop at the limit, so 150 saves become 99. The budget is held
    // between 5 and 100, and is read from the window because the record does not have it yet.
    const Case cases[] = {
        {"Timer", "-3", [](const Preferences& p, const PreferencesWindow&) { return p.autoSaveDuration; }, 3},
        {"Max Saves", "150", [](const Preferences& p, const PreferencesWindow&) { return p.autoSaveMaxCount; }, 99},
        {"Max Saves", "-7", [](const Preferences& p, const PreferencesWindow&) { return p.autoSaveMaxCount; }, 7},
        {"Max Autosave Folder Size", "-2.5",
         [](const Preferences& p, const PreferencesWindow&) { return p.autoSaveFolderSize; }, 2.5},
        {"Ray Tracing VRAM Budget", "2", [](const Preferences&, const PreferencesWindow& w) { return w.getWorkingBudget(); }, 5},
        {"Ray Tracing VRAM Budget", "300",
         [](const Preferences&, const PreferencesWindow& w) { return w.getWorkingBudget(); }, 100},
    };
    for (const Case& c : cases) {
        type(window->findNamed(c.box), c.typed);
        EXPECT_EQ(c.stored(prefs, *window), c.expected) << c.box << " " << c.typed;
    }
    // Only the first row edits the timer, so a count of one also shows that the other boxes leave
    // the countdown alone.
    EXPECT_EQ(countdownResets, 1) << "the timer restarts the countdown";
    EXPECT_EQ(prefs.rayTraceMemoryBudget, Preferences().rayTraceMemoryBudget) << "the budget is a working copy";
}

TEST_F(PreferencesWindowTest, FolderSizeUnits)
{
    EXPECT_EQ(PreferencesWindow::convertFolderSize(4, Preferences::GBs, Preferences::MBs), 4096.0f);
    EXPECT_EQ(PreferencesWindow::convertFolderSize(4096, Preferences::MBs, Preferences::GBs), 4.0f);
    // Dividing by 1024 is exact in a float, so the product is exactly 1.5 and the result tests the
    // rounding alone.
    EXPECT_EQ(PreferencesWindow::convertFolderSize(1.5f / 1024.0f, Preferences::GBs, Preferences::MBs), 2.0f)
        << "halves round away from zero";
    EXPECT_EQ(PreferencesWindow::convertFolderSize(7, Preferences::MBs, Preferences::MBs), 7.0f);

    // Through the list: GB with 4 gives 4096 MB, and back.
    prefs.autoSaveUnits = Preferences::GBs;
    prefs.autoSaveFolderSize = 4;
    ListBox* units = nullptr;
    // The unit list has no caption to search by, so it is recognised by its empty text and its two
    // entries.
    for (const auto& c : window->getControls())
        if (auto* l = dynamic_cast<ListBox*>(c.get()); l && l->getItemCount() == 2 && !l->getText()[0])
            units = l;
    ASSERT_NE(units, nullptr);
    // The record was just edited directly, not through the list, so the list is brought up to date
    // before an entry is picked. Entry 0 is MB and entry 1 is GB.
    units->newValueTracked();
    ASSERT_TRUE(units->selectItem(0, true));
    EXPECT_EQ(prefs.autoSaveUnits, Preferences::MBs);
    EXPECT_EQ(prefs.autoSaveFolderSize, 4096.0f);
    ASSERT_TRUE(units->selectItem(1, true));
    EXPECT_EQ(prefs.autoSaveFolderSize, 4.0f);

    EXPECT_EQ(PreferencesWindow::usageText(2048), "2.0");
    // 100 / 1024 is about 0.098, which shows as 0.1 with one decimal.
    EXPECT_EQ(PreferencesWindow::usageText(100), "0.1");
}

TEST_F(PreferencesWindowTest, FolderChoice)
{
    struct Case {
        const char* what;
        void (*handler)(Control*, void*);
        const char* picked;
        std::string Preferences::*target;
        const char* stored;
        int errorLabel;  // which label is visible after, -1 none
    };
    // The rows build on each other, so their order matters. The third is refused because
    // "/data/autosave/" loses its slash and then equals the auto-save folder, leaving "/data/new/"
    // from the first row. The fifth is refused because the fourth made "/data/other" the downloads
    // folder.
    const Case cases[] = {
        {"one trailing slash removed", &PreferencesWindow::onChangeLocalPath, "/data/new//", &Preferences::libraryLocalPath,
         "/data/new/", -1},
        {"a backslash when there is no slash", &PreferencesWindow::onChangeUserPath, "/data/u\\", &Preferences::libraryUserPath,
         "/data/u", -1},
        {"the auto-save folder is reserved for downloads", &PreferencesWindow::onChangeLocalPath, "/data/autosave/",
         &Preferences::libraryLocalPath, "/data/new/", 0},
        {"a later valid choice hides the message", &PreferencesWindow::onChangeLocalPath, "/data/other",
         &Preferences::libraryLocalPath, "/data/other", -1},
        {"downloads reserved for auto-save", &PreferencesWindow::onChangeAutoSavePath, "/data/other",
         &Preferences::autoSaveLocation, "/data/autosave", 2},
        {"cancel changes nothing", &PreferencesWindow::onChangeUserPath, "", &Preferences::libraryUserPath, "/data/u", -1},
        {"output keeps the path as chosen", &PreferencesWindow::onChangeOutputPath, "/out/", &Preferences::outputDirectory,
         "/out/", -1},
    };
    for (const Case& c : cases) {
        sPicked = c.picked;
        c.handler(nullptr, window.get());
        EXPECT_EQ(prefs.*(c.target), c.stored) << c.what;
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(!window->getErrorLabel(i)->getHidden(), i == c.errorLabel) << c.what << " label " << i;
        // The refused auto-save row leaves its message showing, and the rows after it do not
        // choose an auto-save folder, so it is hidden here to let them expect no visible label.
        window->getErrorLabel(2)->setHidden(true);
    }
    EXPECT_STREQ(window->getErrorLabel(0)->getText(), "Error: Cannot save to reserved path.");
}

TEST_F(PreferencesWindowTest, TemplateChoicesNeedTheTemplateFile)
{
    const std::string path = Preferences::getTemplateScenePath();
    ASSERT_FALSE(path.empty());
    // A file left by an earlier run would enable the entries and break the first half.
    std::remove(path.c_str());
    for (const char* caption : {"Startup Scene", "New Scenes"}) {
        ListBox* box = list(caption);
        ASSERT_NE(box, nullptr) << caption;
        // The template choice is the last entry in both lists.
        const int templateIndex = int(box->getItemCount()) - 1;
        const Menu::MenuItem* item = box->getMenu()->getItem(templateIndex);
        ASSERT_TRUE(item && item->enabledFunc) << caption;
        EXPECT_FALSE(item->enabledFunc(templateIndex)) << caption;
    }
    FileSystem::createFolder(FileSystem::getDirectoryOf(path.c_str()).c_str());
    // The temporary stream closes at the end of this statement, so the file exists on disk before
    // the entries are asked again. The same window is used, which shows that they look at the disk
    // on each call.
    std::ofstream(path) << "x";
    for (const char* caption : {"Startup Scene", "New Scenes"}) {
        const int index = int(list(caption)->getItemCount()) - 1;
        EXPECT_TRUE(list(caption)->getMenu()->getItem(index)->enabledFunc(index)) << caption;
    }
    std::remove(path.c_str());
}

TEST_F(PreferencesWindowTest, UpdateCheckOnHideAfterSwitchingOnThenOff)
{
    toggle("Check for Updates");
    EXPECT_TRUE(prefs.updateCheck);
    EXPECT_TRUE(check("Beta Updates")->getEnabled());
    toggle("Check for Updates");
    EXPECT_FALSE(check("Beta Updates")->getEnabled());
    // Hiding is what runs the check; the toggles above only record that one is wanted.
    window->onHide();
    EXPECT_EQ(updateChecks, 1) << "switching off does not cancel the request";
    window->onHide();
    EXPECT_EQ(updateChecks, 1) << "the request is used up";
}

TEST_F(PreferencesWindowTest, HideWritesThePreferencesFileAndTooltips)
{
    const std::string path = Preferences::getPreferredPath();
    ASSERT_FALSE(path.empty());
    FileSystem::createFolder(FileSystem::getDirectoryOf(path.c_str()).c_str());
    std::remove(path.c_str());
    toggle("Display Tooltips");
    EXPECT_FALSE(prefs.displayTooltips);
    window->onHide();
    EXPECT_FALSE(GUI::getTooltipDisplay());
    // Binary mode keeps the "\r\n" line ending intact on Windows, where text mode would turn it
    // into "\n" and the search below would fail.
    std::ifstream in(path, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("displayTooltips 0\r\n"), std::string::npos);
    // The tooltip setting is shared by every GUI, so it is switched back on for the tests that
    // follow.
    GUI::setTooltipDisplay(true);
}

TEST_F(PreferencesWindowTest, RayTracingSettings)
{
    // A record holding back end 2 disables the budget controls.
    prefs.rayTraceBackend2 = 2;
    // A second window is needed because the fixture's own was built before the record held 2; this
    // one must disable the controls during construction, without being shown.
    SmartReference<PreferencesWindow> dxr(new PreferencesWindow(prefs));
    EXPECT_FALSE(dxr->getBudgetSlider()->getEnabled());
    EXPECT_FALSE(dxr->getBudgetBox()->getEnabled());
    prefs.rayTraceBackend2 = 0;
    window->onShow();
    EXPECT_TRUE(window->getBudgetSlider()->getEnabled());

    // The status box names the editor's back end while "Auto" is chosen.
    const struct {
        int32_t current;
        const char* text;
    } statuses[] = {{-1, "None"}, {0, "Generic"}, {1, "Accelerated / RTX"}};
    for (const auto& s : statuses) {
        currentBackend = s.current;
        // Called by hand in place of a frame, so the status is read from the host again for each
        // value.
        window->animateSelf();
        EXPECT_EQ(window->getStatusText(), s.text);
        EXPECT_STREQ(window->getStatusBox()->getText(), s.text);
    }

    // Nothing changed: nothing applied.
    window->onRayTraceApply();
    EXPECT_EQ(backendSet, -1);
    // A budget change with "Auto" on a memory-limited scene switches the editor to
    // Generic while the record keeps Auto.
    memoryLimited = true;
    type(window->findNamed("Ray Tracing VRAM Budget"), "20");
    window->onHide();
    EXPECT_EQ(backendSet, 1);
    EXPECT_EQ(prefs.rayTraceBackend2, 0);
    EXPECT_EQ(prefs.rayTraceMemoryBudget, 20);
    EXPECT_EQ(limitResets, 1);
    // Not limited: Auto stays Auto.
    memoryLimited = false;
    // Showing the window again starts a new edit, and 10 differs from the 20 just applied, so
    // hiding has a change to apply.
    window->onShow();
    type(window->findNamed("Ray Tracing VRAM Budget"), "10");
    window->onHide();
    // The earlier apply left 1 here, so 0 proves that a second call was made.
    EXPECT_EQ(backendSet, 0);
}

TEST_F(PreferencesWindowTest, ClearAsksFirstAndOpenUsesTheHost)
{
    PreferencesWindow::onClearAutoSaves(nullptr, window.get());
    EXPECT_EQ(clears, 1) << "headless answers yes";
    std::string opened;
    // getHost returns the installed host itself, so this one entry is replaced in place. The
    // lambda refers to a local string, which is fine because TearDown drops the host before
    // anything else can call it.
    PreferencesWindow::getHost().openFolder = [&](const char* path) { opened = path; };
    PreferencesWindow::onOpenAutoSaves(nullptr, window.get());
    EXPECT_EQ(opened, "/data/autosave");
}

}  // namespace
}  // namespace qorv
