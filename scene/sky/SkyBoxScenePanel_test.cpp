// The sky object's panel on the headless frame: its rows for one and several skies, the
// export buttons' agreement rule, importing through the file-panel seam and saving to
// the user library.

#include "scene/sky/SkyBoxSceneObject.h"

#include "app/Preferences.h"
#include "core/FileSystem.h"
#include "core/FileSystem_testutil.h"
#include "gui/Buttons.h"
#include "gui/ColorPicker.h"
#include "gui/Drawer.h"
#include "gui/ListBox.h"
#include "gui/Slider.h"
#include "gui/Spinner.h"
#include "gui/Text.h"
#include "library/Library.h"
#include "library/LibraryHelper.h"
#include "scene/Event.h"
#include "scene/LightSceneObject.h"
#include "scene/PanelTestSupport.h"
#include "scene/Scene.h"
#include "scene/sky/SkyBoxLightEditor.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace qorv {
namespace {

// The path answerPanel hands back. An empty string plays a user who cancels.
std::string sPanelAnswer;
// Lets a test check that one click asked exactly once, even when the answer was a cancel and left
// no other trace.
int sPanelsShown = 0;

// Plays the user at the file panel. The "Export..." and "Image..." buttons both end up here, so
// the same answer serves as a save target or as a file to open. Each request must offer the
// "lqsky" extension, or the test that clicked fails.
bool answerPanel(const FileSystem::PanelRequest& request, std::vector<std::string>& chosen)
{
    ++sPanelsShown;
    bool offersSky = false;
    for (const std::string& e : request.extensions)
        offersSky = offersSky || e == "lqsky";
    EXPECT_TRUE(offersSky);
    if (sPanelAnswer.empty())
        return false;
    chosen.push_back(sPanelAnswer);
    return true;
}

// The name that was last put up for confirmation. It stays empty after a clear if nobody asked,
// which is how a test proves that the question was never put.
std::string sConfirmedName;
// SetUp does not reset this, so a test that installs confirmAsset sets it before the first save.
bool sConfirm = true;

// Answers the question asked before a user asset is written. The name comes in by reference and is
// left as it is, so an accepted asset is written under the proposed name.
bool confirmAsset(int type, std::string& name)
{
    EXPECT_EQ(type, LibraryHelper::Sky);
    sConfirmedName = name;
    return sConfirm;
}

struct SkyPanelTest : ::testing::Test {
    void SetUp() override
    {
        scene = new Scene(nullptr, true);
        FileSystem::setPanelFunction(&answerPanel);
        sPanelAnswer.clear();
        sPanelsShown = 0;
    }
    // The seams are process-wide and would otherwise reach the next test. The panel is released
    // before the scene because its rows work on that scene's skies, and the events are cleared
    // last so that what the release queues goes too.
    void TearDown() override
    {
        FileSystem::setPanelFunction(nullptr);
        LibraryHelper::setConfirmFunction(nullptr);
        panel = nullptr;
        scene = nullptr;
        EventQueue::clearEvents();
    }
    // Adds a hidden sky that shares the resource of the scene's own sky, so the two agree until a
    // test changes one. The scene holds the object after the local reference ends, which keeps the
    // returned raw pointer good.
    SkyBoxSceneObject* addSky(const char* name)
    {
        SmartReference<SkyBoxSceneObject> sky(new SkyBoxSceneObject(scene.get()));
        sky->name = name;
        sky->setHidden(true, true);
        scene->addObject(sky);
        sky->setSkyBox(scene->sky->getSkyBox(), false);
        return sky.get();
    }
    // Builds a new panel for the selection and lets go of the previous one. Control pointers found
    // before the call must not be used after it, so tests look their controls up again.
    void place(SkyBoxSceneObject* sky, const std::vector<SceneObject*>& selection)
    {
        panel = new AutoWindow();
        sky->placeGUIMultiSelect(panel.get(), selection);
    }
    // Returns null when no control of that type carries the caption, which tests also use to prove
    // that a row is absent. A null caption looks by type alone.
    template <class T>
    T* find(const char* caption)
    {
        return testing::findControl<T>(panel.get(), caption);
    }
    SmartReference<Scene> scene;
    SmartReference<AutoWindow> panel;
};

TEST_F(SkyPanelTest, ImageSkyShowsItsRowsAndBlurFollowsTheMode)
{
    SkyBoxSceneObject* a = scene->sky;
    SkyBoxSceneObject* b = addSky("B");
    place(a, {a, b});
    for (const char* caption : {"Image...", "Export...", "Save...", "Library..."})
        EXPECT_NE(find<Button>(caption), nullptr) << caption;
    for (const char* caption : {"Brightness", "Child-Light Brightness", "Backdrop Brightness", "Backdrop Blur"})
        EXPECT_NE(find<Slider>(caption), nullptr) << caption;
    auto* editor = find<SkyBoxLightEditor>(nullptr);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->skies.size(), 2u);

    // Ambient sky by default: the blur pair starts disabled.
    auto* blur = find<Slider>("Backdrop Blur");
    EXPECT_FALSE(blur->getEnabled());
    EXPECT_FALSE(a->blurTextBox->getEnabled());
    auto* mode = find<ListBox>("Mode");
    ASSERT_NE(mode, nullptr);
    // Item 2 is the blurred mode. The choice has to reach both skies, not just the one that built
    // the panel.
    ASSERT_TRUE(mode->selectItem(2, true));
    EXPECT_EQ(a->getRenderSettings().mode, SkyRenderSettings::BlurredSky);
    EXPECT_EQ(b->getRenderSettings().mode, SkyRenderSettings::BlurredSky);
    EXPECT_TRUE(blur->getEnabled());
    ASSERT_TRUE(mode->selectItem(0, true));
    EXPECT_FALSE(blur->getEnabled());

    // A panel built on a blurred sky starts with the pair enabled.
    SkyRenderSettings blurred = b->getRenderSettings();
    // The mode is set on the object and not through the list, so the enabled slider below can only
    // come from the way the panel is built.
    blurred.mode = SkyRenderSettings::BlurredSky;
    b->setRenderSettings(blurred);
    place(b, {b});
    EXPECT_TRUE(find<Slider>("Backdrop Blur")->getEnabled());
}

TEST_F(SkyPanelTest, RowsApplyToEverySelectedSky)
{
    SkyBoxSceneObject* a = scene->sky;  // the active one
    SkyBoxSceneObject* b = addSky("B");
    // An odd value in the fourth component, which shows below whether the colour row leaves it
    // alone.
    b->backgroundColor.w = 0.25f;
    place(a, {a, b});

    auto* sample = find<CheckBox>("Importance Sample");
    ASSERT_NE(sample, nullptr);
    // Going through the converter acts like an edit of the control, so the row's own code applies
    // the value to the selection.
    sample->getConverter().fromBool(false);
    EXPECT_FALSE(a->getImportanceSample());
    EXPECT_FALSE(b->getImportanceSample());
    EXPECT_FALSE(a->getSkyBox()->useImportanceSampling);  // the active sky's resource follows

    auto* rotation = find<Spinner>("Rotation");
    ASSERT_NE(rotation, nullptr);
    rotation->getConverter().fromFloat(90.0f);
    EXPECT_EQ(a->getRotation(), 90.0f);
    EXPECT_EQ(b->getRotation(), 90.0f);

    find<Slider>("Child-Light Brightness")->getConverter().fromFloat(2.0f);
    EXPECT_EQ(a->getLightBrightness(), 2.0f);
    EXPECT_EQ(b->getLightBrightness(), 2.0f);

    // The colour well writes red, green and blue only.
    auto* color = find<ColorPicker>("Background Color");
    ASSERT_NE(color, nullptr);
    const float red[3] = {1.0f, 0.0f, 0.0f};
    color->setColor(red, true);
    EXPECT_EQ(b->backgroundColor.x, 1.0f);
    EXPECT_EQ(b->backgroundColor.y, 0.0f);
    EXPECT_EQ(b->backgroundColor.w, 0.25f);
    EXPECT_EQ(a->backgroundColor.x, 1.0f);
}

TEST_F(SkyPanelTest, MixedSourcesShowOnlyTheSourceMessage)
{
    SkyBoxSceneObject* a = scene->sky;
    SkyBoxSceneObject* b = addSky("B");
    // Only the flag is set and no sky is generated. That is enough for the panel to see one image
    // sky and one procedural sky, for which neither set of rows would fit.
    b->procedural = true;
    place(a, {a, b});
    EXPECT_NE(find<Text>("Select one source type"), nullptr);
    EXPECT_EQ(find<Slider>("Brightness"), nullptr);
    EXPECT_EQ(find<Button>("Image..."), nullptr);
    EXPECT_EQ(find<ListBox>("Mode"), nullptr);
}

TEST_F(SkyPanelTest, SourceSwitchBuildsTheProceduralRowsAndTheSun)
{
    SkyBoxSceneObject* sky = scene->sky;
    place(sky, {sky});
    auto* drawer = find<Drawer>("Source:");
    ASSERT_NE(drawer, nullptr);
    // The list hangs on the drawer as its secondary control, so it is reached through the drawer.
    auto* source = dynamic_cast<ListBox*>(drawer->getSecondaryControl());
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->getSelectedItem(), 0);
    EXPECT_EQ(find<Slider>("Latitude"), nullptr);

    // The choice rebuilds the panel, which drops the list: keep it for the call.
    SmartReference<Control> keep(source);
    ASSERT_TRUE(source->selectItem(1, true));
    EXPECT_TRUE(sky->isProcedural());
    EXPECT_TRUE(sky->appliedProcedural);
    ASSERT_NE(sky->findSunLight(), nullptr);
    EXPECT_NE(find<Slider>("Latitude"), nullptr);
    EXPECT_NE(find<Slider>("Haze"), nullptr);
    EXPECT_EQ(find<Button>("Image..."), nullptr);
    EXPECT_NE(find<Slider>("Brightness"), nullptr);

    // Back to an image: the default sky, and the sun light stays.
    source = dynamic_cast<ListBox*>(find<Drawer>("Source:")->getSecondaryControl());
    ASSERT_NE(source, nullptr);
    keep = source;
    ASSERT_TRUE(source->selectItem(0, true));
    EXPECT_FALSE(sky->isProcedural());
    EXPECT_STREQ(sky->getSkyBox()->getKey(), "data/sky/default.lqsky");
    EXPECT_NE(sky->findSunLight(), nullptr);
    EXPECT_NE(find<Button>("Image..."), nullptr);
    EXPECT_EQ(find<Slider>("Latitude"), nullptr);
}

TEST_F(SkyPanelTest, CalendarAndClock)
{
    using Sky = SkyBoxSceneObject;
    // Days count from 1 to 365 with no leap day: 60 is 31 + 28 + 1, so the first of March. Days
    // outside the range are clamped, which makes 0 the first of January and 400 the last of
    // December.
    struct DayCase {
        int day, month, dayOfMonth;
    } days[] = {{60, 3, 1}, {90, 3, 31}, {365, 12, 31}, {0, 1, 1}, {1, 1, 1}, {400, 12, 31}, {59, 2, 28}};
    for (const DayCase& c : days) {
        EXPECT_EQ(Sky::monthOfDay(c.day), c.month) << c.day;
        EXPECT_EQ(Sky::dayOfMonth(c.day), c.dayOfMonth) << c.day;
    }
    // Day 90 is 31 + 28 + 31, the 31st of March. February ends at its 28th day, so the result is
    // 31 + 28 = 59.
    EXPECT_EQ(Sky::dayWithMonth(90, 2), 59);   // the 31st becomes the 28th
    EXPECT_EQ(Sky::dayWithMonth(90, 13), 365);  // month clamped to December
    // Day 40 is the 9th of February. The day of the month is clamped to 1 to 28 there, so 31 gives
    // 31 + 28 = 59 and 0 gives 31 + 1 = 32.
    EXPECT_EQ(Sky::dayWithDayOfMonth(40, 31), 59);
    EXPECT_EQ(Sky::dayWithDayOfMonth(40, 0), 32);

    // The slider counts steps of five minutes: 17.5 hours are 1050 minutes, and 1050 / 5 = 210.
    EXPECT_EQ(Sky::timeSliderValue(17.5f), 210);
    EXPECT_EQ(Sky::timeText(17.5f), "17:30");
    EXPECT_EQ(Sky::timeText(7.0f), "7:00");
    // Typed text is read leniently. Minutes stop at 59, a leading letter is skipped, a missing
    // minute part counts as zero, seconds are ignored and empty text is midnight. A number too
    // long for an integer ends at a fixed cap instead of overflowing.
    struct TimeCase {
        const char* text;
        float time;
    } times[] = {{"8:75", 8.0f + 59.0f / 60.0f}, {"7", 7.0f}, {"x9:5", 9.0f + 5.0f / 60.0f}, {"", 0.0f},
                 {"12:30:45", 12.5f}, {"99999999999999999999", 1000000.0f}};
    for (const TimeCase& c : times)
        EXPECT_NEAR(Sky::parseTimeText(c.text), c.time, 1e-4f) << c.text;

    // Through the rows of a procedural sky.
    SkyBoxSceneObject* sky = scene->sky;
    sky->generateProcSky(true);
    // The same day and time as in the checks above, so the rows must open at month 3 and slider
    // step 210.
    sky->proceduralParams.day = 90;
    sky->proceduralParams.time = 17.5f;
    place(sky, {sky});
    auto* month = find<Spinner>("Month");
    ASSERT_NE(month, nullptr);
    EXPECT_EQ(month->getValue(), 3.0f);
    // The spinner keeps the day of the month as far as the new month allows: day 90 becomes 59,
    // the 28th of February. Setting the day to 10 then stays in February and gives 31 + 10 = 41.
    month->getConverter().fromFloat(2.0f);
    EXPECT_EQ(sky->proceduralParams.day, 59);
    find<Spinner>("Day")->getConverter().fromFloat(10.0f);
    EXPECT_EQ(sky->proceduralParams.day, 41);
    auto* time = find<Slider>("Time of Day");
    ASSERT_NE(time, nullptr);
    EXPECT_EQ(time->getValue(), 210.0f);
    // Step 100 is 500 minutes, or about 8.33 hours. The stored time is in hours, hence the
    // division by 60.
    time->getConverter().fromFloat(100.0f);
    EXPECT_NEAR(sky->proceduralParams.time, 100.0f * 5.0f / 60.0f, 1e-5f);

    // The time zone follows the longitude only while guessing is on.
    auto* longitude = find<Slider>("Longitude");
    ASSERT_NE(longitude, nullptr);
    // A time zone spans 15 degrees: -97 / 15 is about -6.47 and gives -6, and 97 gives 6 in the
    // same way.
    longitude->getConverter().fromFloat(-97.0f);
    EXPECT_EQ(sky->proceduralParams.timeZone, -6);
    longitude->getConverter().fromFloat(97.0f);
    EXPECT_EQ(sky->proceduralParams.timeZone, 6);
    // Typed far outside the slider's range, the guess stays a real time zone.
    longitude->getConverter().fromFloat(1e30f);
    EXPECT_EQ(sky->proceduralParams.timeZone, 12);
    find<CheckBox>("Guess Time Zone")->getConverter().fromBool(false);
    // With guessing on, 30 degrees would give zone 2. The zone staying at 12 while the longitude
    // changes shows that the check box cuts only that link.
    longitude->getConverter().fromFloat(30.0f);
    EXPECT_EQ(sky->proceduralParams.timeZone, 12);
    EXPECT_EQ(sky->proceduralParams.longitude, 30.0f);

    // A procedural row regenerates the sun.
    const float before = sky->findSunLight()->getWorldTransform().m[9];
    find<Slider>("Latitude")->getConverter().fromFloat(-60.0f);
    EXPECT_EQ(sky->proceduralParams.latitude, -60.0f);
    EXPECT_NE(sky->findSunLight()->getWorldTransform().m[9], before);
}

TEST_F(SkyPanelTest, ExportButtonsNeedAgreeingSkies)
{
    SkyBoxSceneObject* a = scene->sky;
    SkyBoxSceneObject* b = addSky("B");
    // Each case changes one setting of a new sky, so a disabled button can be put down to that
    // setting alone. The lambdas capture nothing, which lets them convert to a plain function
    // pointer.
    struct Case {
        const char* what;
        void (*change)(SkyBoxSceneObject*);
        bool enabled;
    } cases[] = {
        {"same", [](SkyBoxSceneObject*) {}, true},
        {"brightness", [](SkyBoxSceneObject* s) { s->brightness = 2.0f; }, false},
        {"child-light brightness", [](SkyBoxSceneObject* s) { s->childLightBrightness = 0.5f; }, false},
        // The flag comes from the shared sky resource, which an earlier case in the same
        // process may have switched: the fresh sky takes the other value.
        {"importance flag", [](SkyBoxSceneObject* s) { s->importanceSample = !s->getSkyBox()->useImportanceSampling; },
         false},
        {"resource", [](SkyBoxSceneObject* s) { s->setSkyBox(SkyBoxResource::create("data/sky/blank.lqsky"), false); },
         false},
    };
    for (const Case& c : cases) {
        // Skies from earlier rounds stay in the scene but are not selected, so their changes do
        // not count here.
        SkyBoxSceneObject* fresh = addSky(c.what);
        c.change(fresh);
        place(a, {a, fresh});
        EXPECT_EQ(find<Button>("Export...")->getEnabled(), c.enabled) << c.what;
        EXPECT_EQ(find<Button>("Save...")->getEnabled(), c.enabled) << c.what;
    }
    // An empty selection counts as agreeing, since it holds no two skies that could differ.
    EXPECT_TRUE(SkyBoxSceneObject::areImageSettingsSame({}));

    // Moving "Brightness" sets every sky, which makes them agree again.
    b->brightness = a->brightness + 1.0f;
    place(a, {a, b});
    ASSERT_FALSE(find<Button>("Export...")->getEnabled());
    // The panel is not built again here, so the row itself has to refresh the state of both
    // buttons.
    find<Slider>("Brightness")->getConverter().fromFloat(2.0f);
    EXPECT_EQ(a->getBrightness(), 2.0f);
    EXPECT_EQ(b->getBrightness(), 2.0f);
    EXPECT_TRUE(find<Button>("Export...")->getEnabled());
    EXPECT_TRUE(find<Button>("Save...")->getEnabled());
}

TEST_F(SkyPanelTest, ImportThroughTheFilePanelGivesEverySelectedSkyTheFirstOnesSky)
{
    testing::ScratchFolder dir;
    const std::string file = dir / "exported.lqsky";
    SkyBoxSceneObject* a = scene->sky;
    SkyBoxSceneObject* b = addSky("B");
    SkyBoxSceneObject* c = addSky("C");
    SkyBoxResource* before = a->getSkyBox();

    // Export writes the panel sky's resource where the save panel says.
    place(a, {a, b, c});
    // The export comes first because the last case below imports the very file it writes.
    sPanelAnswer = file;
    find<Button>("Export...")->click();
    ASSERT_TRUE(std::filesystem::exists(file));

    // The cases that must change nothing come first, since each result is compared with the
    // resource held before any import.
    struct Case {
        std::string answer;
        bool changes;
    } cases[] = {
        {"", false},                        // cancelled
        {dir / "notes.txt", false},         // neither an image nor a sky
        {dir / "missing.lqsky", false},     // a sky file that cannot be opened
        {file, true},
    };
    // The file really exists, so it is refused for what it is and not because it is missing.
    testing::writeFile(dir / "notes.txt", "not a sky");
    for (const Case& k : cases) {
        sPanelsShown = 0;
        sPanelAnswer = k.answer;
        find<Button>("Image...")->click();
        // One question per click, however many skies are selected.
        EXPECT_EQ(sPanelsShown, 1);
        EXPECT_EQ(a->getSkyBox() != before, k.changes) << k.answer;
        // The pointers are compared, so the skies must share one resource rather than hold equal
        // copies, both after a refusal and after the import.
        EXPECT_EQ(b->getSkyBox(), a->getSkyBox()) << k.answer;
        EXPECT_EQ(c->getSkyBox(), a->getSkyBox()) << k.answer;
    }
    EXPECT_STREQ(a->getSkyBox()->getKey(), file.c_str());
}

// The program's library on folders below a scratch home, put back afterwards.
struct SkyPanelLibrary {
    // The old paths are saved in the initialiser list, before the body overwrites them. The new
    // ones are set before boot and buildIndex, so both work below the scratch home.
    explicit SkyPanelLibrary(const std::string& home)
        : savedLocal(Preferences::Global.libraryLocalPath), savedUser(Preferences::Global.libraryUserPath)
    {
        Preferences::Global.libraryLocalPath = home + "/library";
        Preferences::Global.libraryUserPath = home + "/userlibrary";
        Library::boot(false);
        library.buildIndex();
        Library::setMain(&library);
    }
    ~SkyPanelLibrary()
    {
        // The body runs before the library member is destroyed, so the main library never points
        // at a dead object.
        Library::setMain(nullptr);
        Preferences::Global.libraryLocalPath = savedLocal;
        Preferences::Global.libraryUserPath = savedUser;
    }
    std::string savedLocal;
    std::string savedUser;
    Library library;
};

TEST_F(SkyPanelTest, SaveWritesASafelyNamedSkyIntoTheUserLibrary)
{
    // Declared first and therefore destroyed last, after the library and the environment override
    // that use its path.
    testing::ScratchFolder home;
    testing::EnvOverride data("XDG_DATA_HOME", home.path().c_str());
    SkyPanelLibrary library(home.path());
    LibraryHelper::setConfirmFunction(&confirmAsset);
    SkyBoxSceneObject* sky = scene->sky;
    sky->name = "Evening";
    std::string folder;
    // This only works out the path. The folder must still be absent after the declined save below.
    ASSERT_TRUE(LibraryHelper::getUserAssetFolder(LibraryHelper::Sky, folder));
    EXPECT_EQ(folder, home.path() + "/userlibrary/Skies/");

    place(sky, {sky});
    // Declining still shows the proposed name, but leaves nothing on disk, not even the root of
    // the user library.
    sConfirm = false;
    find<Button>("Save...")->click();
    EXPECT_EQ(sConfirmedName, "Evening");
    EXPECT_FALSE(std::filesystem::exists(home.path() + "/userlibrary"));

    // A user asset of the library: its folder, contents and description, and its node.
    sConfirm = true;
    find<Button>("Save...")->click();
    const std::string written = folder + "Evening/contents/Evening.lqsky";
    EXPECT_TRUE(std::filesystem::exists(written)) << written;
    EXPECT_TRUE(std::filesystem::exists(folder + "Evening/info.json"));
    // The index is not rebuilt by the test, so the save itself must have added the node.
    Library::Node* saved = library.library.getTree()->getNodeFromPath("Skies/Evening", true);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->type, Library::AssetType::Sky);
    EXPECT_TRUE(saved->verifyContents());

    // A name with a path in it stays one folder below the sky folder.
    sky->name = "../Dusk";
    find<Button>("Save...")->click();
    EXPECT_TRUE(std::filesystem::is_directory(folder + ".._Dusk/contents"));
    EXPECT_FALSE(std::filesystem::exists(home.path() + "/userlibrary/Dusk"));
    EXPECT_FALSE(std::filesystem::exists(home.path() + "/userlibrary/Skies/Dusk"));

    // Without a resource there is nothing to save, and the library is not asked.
    sConfirmedName.clear();
    SmartReference<SkyBoxSceneObject> empty(new SkyBoxSceneObject(scene.get()));
    empty->skyBox = nullptr;
    empty->exportToLibrary();
    EXPECT_TRUE(sConfirmedName.empty());
}

TEST_F(SkyPanelTest, UserAssetsNeedBothFunctionsAndAHeadlessRunCancels)
{
    testing::ScratchFolder home;
    testing::EnvOverride data("XDG_DATA_HOME", home.path().c_str());
    int written = 0;
    // Writes no file and only counts its calls, so the count tells whether a request got past the
    // checks in createUserAsset.
    auto serialize = [&written](const std::string&, const std::string&, std::vector<std::string>&) {
        ++written;
        return true;
    };
    // Returns an empty image. The last call still succeeds with it, so a thumbnail function is
    // required but a picture is not.
    auto thumbnail = [](int32_t, int32_t) { return SmartReference<Image>(); };
    EXPECT_FALSE(LibraryHelper::createUserAsset(LibraryHelper::Sky, "A", nullptr, thumbnail));
    EXPECT_FALSE(LibraryHelper::createUserAsset(LibraryHelper::Sky, "A", serialize, nullptr));
    // No confirm function is installed yet, so a headless run has nobody to ask and counts as a
    // cancel. The flag is process-wide and is put back before the next step.
    const bool wasHeadless = FileSystem::isHeadless();
    FileSystem::setHeadless(true);
    EXPECT_FALSE(LibraryHelper::createUserAsset(LibraryHelper::Sky, "A", serialize, thumbnail));
    FileSystem::setHeadless(wasHeadless);
    EXPECT_EQ(written, 0);
    LibraryHelper::setConfirmFunction(&confirmAsset);
    sConfirm = true;
    // No library to write into: refused.
    EXPECT_FALSE(LibraryHelper::createUserAsset(LibraryHelper::Sky, "A", serialize, thumbnail));
    EXPECT_EQ(written, 0);
    SkyPanelLibrary library(home.path());
    EXPECT_TRUE(LibraryHelper::createUserAsset(LibraryHelper::Sky, "A", serialize, thumbnail));
    EXPECT_EQ(written, 1);
}

}  // namespace
}  // namespace qorv
