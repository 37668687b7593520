/*
 * Drives the two shared picker windows through their public calls and checks three things after
 * each step: the colour in the tracked well, the window's own controls and entries, and what the
 * hooks were asked to do. One fixture logs show, hide, history and hint calls into a string, so a
 * test can compare the order of side effects. A second fixture adds a fake sampler whose stored
 * run the tests fire by hand. The windows, hooks, preferences and sampling flags are global, so
 * set-up and tear-down have to put them back around each test. Tests that look at a log or a
 * counter clear it just before the call they examine.
 */
#include "gui/PickerWindow.h"

#include "app/InputCommand.h"
#include "app/KeyBind.h"
#include "app/Preferences.h"
#include "app/UserKeys.h"
#include "core/FileSystem.h"
#include "gui/ColorPicker.h"
#include "gui/GUIDrawRecorder.h"
#include "gui/Buttons.h"
#include "gui/ImageBox.h"
#include "gui/ListBox.h"
#include "gui/Menu.h"
#include "gui/TextBox.h"
#include "gui/UIFrame.h"
#include "gui/UIFrameHeadless.h"
#include "gui/docking/DockTestKit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace qorv {
namespace {

// The GUI drawing recorder, the shared windows and hooks that log what the editor
// would be asked to do.
class PickerWindowTest : public ::testing::Test {
protected:
    // The draw backend and an open scene are in place before a test body first allocates a window,
    // because that allocation also builds the controls. Resetting the preferences puts the
    // saved-swatch cursor at its start, which the test that counts 21 saves depends on.
    void SetUp() override
    {
        auto recorder = std::make_unique<GUIDrawRecorder>(rux::Rect{0, 0, 600, 400});
        GUIDraw::setBackend(std::move(recorder));
        GUIDraw::init(1.0f);
        GUIDraw::beginScene(false);
        PickerWindowHooks hooks;
        // The lambdas capture this fixture while the hooks live in static state, so they must be
        // replaced before the fixture is destroyed. TearDown does that.
        hooks.show = [this](const char* id, Window*) { log += std::string("show ") + id + "; "; };
        hooks.hide = [this](const char* id) { log += std::string("hide ") + id + "; "; };
        hooks.forceHistory = [this] { log += "history; "; };
        hooks.undoHint = [this](const char* label) { log += std::string("hint ") + label + "; "; };
        PickerWindow::setHooks(std::move(hooks));
        Preferences::Global.reset();
    }
    // Order matters here: the picker is hidden while the hooks still point at a living fixture,
    // then the windows are freed, and then the capturing hooks are dropped. The sampling flags are
    // statics and would otherwise carry over into the next test. Drawing is shut down last, after
    // the windows that use it are gone.
    void TearDown() override
    {
        PickerWindow::pickerHide();
        PickerWindow::freePickerWindow();
        PickerWindow::setHooks(PickerWindowHooks());
        PickerWindow::sFullScreenSampling = PickerWindow::sSingleShotFullScreen = false;
        GUIDraw::endScene();
        GUIDraw::destroy();
    }

    // Hook calls in the order they happened, each ending in "; ", so one string comparison checks
    // both which calls were made and their sequence.
    std::string log;
};

// One well goes through three openings: edit and OK, edit and Cancel, and Cancel with no edit. The
// well and its colour are shared by all three, so each opening starts from what the previous one
// left behind.
TEST_F(PickerWindowTest, HexThenOKWritesTheLinearColourAndCancelRestores)
{
    PickerWindow* window = PickerWindow::allocColorPickerWindow();
    ASSERT_EQ(window, PickerWindow::allocColorPickerWindow()) << "one shared window";
    EXPECT_EQ("Color Picker", std::string(window->getText()));
    float color[3] = {1.0f, 0.0f, 0.0f};
    SmartReference<ColorPicker> well(new ColorPicker("Base"));
    well->trackColor(color);
    int changes = 0, accepts = 0, cancels = 0;
    well->onChange = [&] { ++changes; };
    well->onAccept = [&] { ++accepts; };
    well->onCancel = [&] { ++cancels; };

    well->openWindow();
    EXPECT_EQ(well.get(), PickerWindow::getActiveSwatch());
    EXPECT_TRUE(PickerWindow::isShown());
    EXPECT_NE(std::string::npos, log.find("show colorpicker"));
    EXPECT_EQ(255, window->getEntries().red);
    window->editHex(0x336699);
    // The entries are display values and the well holds linear ones. For red, 0x33 is 51, 51 / 255
    // is 0.2, and the sRGB curve takes 0.2 to about 0.0331. In the same way 0x66 (0.4) gives
    // 0.1329 and 0x99 (0.6) gives 0.3185.
    EXPECT_NEAR(0.0331f, color[0], 1e-3);
    EXPECT_NEAR(0.1329f, color[1], 1e-3);
    EXPECT_NEAR(0.3185f, color[2], 1e-3);
    EXPECT_EQ(0x66, window->getEntries().green);
    EXPECT_EQ("336699", std::string(window->hexBox->getText()));
    // The hex box shows base 16 and the green box base 10, so the same 0x66 reads as 102 here.
    EXPECT_EQ("102", std::string(window->greenBox->getText()));
    log.clear();
    window->accept();
    EXPECT_EQ(1, accepts);
    // No hint appears: OK asks for an undo step but does not name it. The step is requested before
    // the window is hidden.
    EXPECT_EQ("history; hide colorpicker; ", log);
    EXPECT_EQ(nullptr, PickerWindow::getActiveSwatch());
    EXPECT_NEAR(0.0331f, color[0], 1e-3) << "OK keeps the colour";

    // Cancel restores the colour the well had at opening.
    well->openWindow();
    window->editRGB(300, -5, 128);
    EXPECT_FLOAT_EQ(1.0f, color[0]) << "300 clamps to 255";
    EXPECT_FLOAT_EQ(0.0f, color[1]) << "-5 clamps to 0";
    // Zeroed after the edit so that the next count covers the revert alone. One change is expected
    // for the whole colour, not one per channel.
    changes = 0;
    log.clear();
    window->cancel();
    EXPECT_NEAR(0.0331f, color[0], 1e-3);
    EXPECT_EQ(1, changes);
    // The counter has run since the top of the test, so a value of 1 also proves that the earlier
    // OK did not run the cancel handler.
    EXPECT_EQ(1, cancels);
    // The hint has to come before the history call, since a hint names the undo step that follows
    // it.
    EXPECT_EQ("hint Color Picker Revert; history; hide colorpicker; ", log);

    // Without edits Cancel writes nothing but still names the step.
    well->openWindow();
    changes = 0;
    log.clear();
    window->cancel();
    // The opening colours equal the current ones, so the revert skips the write and the change
    // handler stays silent, while the undo step is still requested.
    EXPECT_EQ(0, changes);
    EXPECT_EQ("hint Color Picker Revert; history; hide colorpicker; ", log);
}

// Keys while a picker is open: Ctrl held samples the whole screen until released,
// Shift+P switches it once per press, Escape cancels; with no picker open nothing.
TEST_F(PickerWindowTest, KeysSwitchFullScreenSamplingAndEscapeCancels)
{
    std::vector<uint32_t> sources;
    // This set replaces the fixture's logging hooks and fills a single member, so the picker also
    // runs here with no show, hide or sampler start hook.
    PickerWindowHooks hooks;
    hooks.samplerSourceType = [&sources](uint32_t type) { sources.push_back(type); };
    PickerWindow::setHooks(std::move(hooks));
    PickerWindow* window = PickerWindow::allocColorPickerWindow();
    float color[3] = {1.0f, 0.0f, 0.0f};
    SmartReference<ColorPicker> well(new ColorPicker("Base"));
    well->trackColor(color);
    int cancels = 0;
    well->onCancel = [&] { ++cancels; };

    // Key bindings are global, so the test starts from an empty table, binds Escape itself and
    // clears the table again at the end. The checks in between are EXPECTs, which do not leave the
    // function, so that clean-up is reached even when one fails.
    UserKeys::clear();
    UserKeys::setDefaultHotkey(KeyBind("escape"), InputCommand(InputCommand::TypeKey, 0, Input::Escape),
                               InputCommandMetadata());
    Input input{};
    // Plays one frame: set the key states, finalize, hand the input to the window, then prepare
    // for the next frame. The same Input object is kept across calls, so a key left down counts as
    // held and not as a new press.
    auto tick = [window, &input](bool control, bool shift, bool p, bool escape) {
        input.keys[Input::Ctrl].down = control;
        input.keys[Input::Shift].down = shift;
        input.keys[Input::P].down = p;
        input.keys[Input::Escape].down = escape;
        input.finalize(1.0 / 60.0);
        window->globalInputKey(input);
        input.prepare();
    };
    // Ctrl stays down after this frame, so the first row of the table below finds it already held
    // when the well opens. Full-screen sampling must still switch on, which means Ctrl works by
    // its held state and not by the moment of pressing.
    tick(true, false, false, false);
    EXPECT_FALSE(PickerWindow::sFullScreenSampling) << "no picker open";

    well->openWindow();
    const struct {
        bool control, shift, p;
        bool fullScreen;
    } steps[] = {
        {true, false, false, true},   // Ctrl down
        {true, false, false, true},   // held
        {false, false, false, false}, // released
        {false, true, true, true},    // Shift+P
        {false, true, true, true},    // still held: no second switch
        {false, false, false, true},  // released
        {false, true, true, false},   // pressed again
    };
    for (const auto& step : steps) {
        tick(step.control, step.shift, step.p, false);
        EXPECT_EQ(step.fullScreen, PickerWindow::sFullScreenSampling)
            << step.control << step.shift << step.p;
    }
    // Seven steps give four switches: on in step 1, off in step 3, on in step 4 and off in step 7.
    // The held and released steps in between send nothing. Switching off sends 1 because this
    // well's options leave the default source on viewport pixels.
    EXPECT_EQ(sources, (std::vector<uint32_t>{2, 1, 2, 1})) << "the running eyedropper follows each switch";

    window->editHex(0x336699);
    tick(false, false, false, true);
    EXPECT_EQ(cancels, 1);
    EXPECT_FLOAT_EQ(color[0], 1.0f) << "Escape restores the colour";
    EXPECT_EQ(PickerWindow::getActiveSwatch(), nullptr);
    PickerWindow::sFullScreenSampling = false;
    UserKeys::clear();
}

// Several objects behind one well: an edit gives them one common colour, yet Cancel must hand each
// object its own colour back.
TEST_F(PickerWindowTest, SeveralObjectsKeepTheirOwnColoursOnCancel)
{
    PickerWindow* window = PickerWindow::allocColorPickerWindow();
    std::vector<vec4> objects = {vec4(0.1f, 0.2f, 0.3f, 1.0f), vec4(0.9f, 0.8f, 0.7f, 1.0f)};
    SmartReference<ColorPicker> well(new ColorPicker("Mixed"));
    // The first lambda reads every object's colour and the second writes them. On a write, a
    // non-null colors pointer carries one entry per object in the same order, and a null one means
    // that the single color goes to all. The edit below takes the second form, and Cancel has to
    // take the first to restore two different colours.
    well->trackLambdaMulti([&](std::vector<vec4>& out) { out = objects; },
                           [&](const ColorPicker::VectWrapper& w) {
                               for (size_t i = 0; i < objects.size(); ++i)
                                   objects[i] = w.colors ? (*w.colors)[i] : w.color;
                           });
    well->openWindow();
    // Colours that disagree put the square cursor off the square.
    EXPECT_LT(window->squareCursor->getBounds().getCenterX(), window->square->getBounds().getX0());
    window->editSquare(0.5f, 0.5f);
    EXPECT_FLOAT_EQ(objects[0].x, objects[1].x) << "one colour for all";
    window->cancel();
    // An exact match is expected because the saved colours themselves are written back. Both
    // objects held the same colour after the edit, so nothing in the HSV state could tell them
    // apart.
    EXPECT_FLOAT_EQ(0.1f, objects[0].x);
    EXPECT_FLOAT_EQ(0.9f, objects[1].x);
}

TEST_F(PickerWindowTest, SwatchesVariationsAndToggling)
{
    PickerWindow* window = PickerWindow::allocColorPickerWindow();
    float color[3] = {0.2f, 0.5f, 0.8f};
    SmartReference<ColorPicker> well(new ColorPicker("Base"));
    well->trackColor(color);
    well->openWindow();

    // The boxes show the model's variations; Similar gives another set.
    float expected[PickerColorModel::kVariationCount][3];
    // The model gives the same set for the same HSV and seed, and a new window starts at seed 0,
    // so the expected colours can be computed here independently of the window.
    PickerColorModel::variations(window->getHSV(), 0, expected);
    float r, g, b, a;
    window->variationBoxes[7]->getBounds().getColorCorner(GUIRect::BottomLeft, r, g, b, a);
    EXPECT_FLOAT_EQ(expected[7][0], r);
    window->similar();
    EXPECT_EQ(1u, window->getVariationSeed());
    window->variationBoxes[7]->getBounds().getColorCorner(GUIRect::BottomLeft, r, g, b, a);
    // One red component of one box is enough to show that the boxes were refilled after the seed
    // went from 0 to 1.
    EXPECT_NE(expected[7][0], r);

    // 21 saves: the last overwrites the first slot, and the file holds the cursor.
    for (int i = 0; i < 21; ++i)
        window->saveSwatch();
    // The cursor names the slot the next save will use. Twenty saves fill the grid and bring it
    // back to 0, 0; the twenty-first writes that first slot and moves the cursor to column 1 of
    // row 0.
    EXPECT_EQ(1u, Preferences::Global.pickerSwatchCoordX);
    EXPECT_EQ(0u, Preferences::Global.pickerSwatchCoordY);
    const std::string path = Preferences::getPreferredPath();
    ASSERT_FALSE(path.empty());
    // Reads the file itself and not the Preferences object, because saving a swatch must reach the
    // disk at once. The failure message is cut to 200 characters to keep it readable.
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    EXPECT_NE(std::string::npos, text.str().find("pickerSwatchCoordX 1")) << text.str().substr(0, 200);

    // Opening the same well again toggles its window.
    log.clear();
    PickerWindow::pickerShow(well.get());
    EXPECT_FALSE(PickerWindow::isShown());
    // The log holds the hide and nothing else: closing by toggling is neither OK nor Cancel, so no
    // undo step is requested or named.
    EXPECT_EQ("hide colorpicker; ", log);
}

// With linearGrayscale set, the window works in display values and the well stores linear ones, so
// the numbers are converted in both directions: 0.5 in the well shows as 0.735357, and 0.5 picked
// in the window is stored as 0.214041.
TEST_F(PickerWindowTest, GrayscaleBlocksAndLinearWells)
{
    PickerWindow* window = PickerWindow::allocGrayscalePickerWindow();
    EXPECT_TRUE(window->isGrayscale());
    EXPECT_EQ("Grayscale Picker", std::string(window->getText()));
    float gray[3] = {0.5f, 0.5f, 0.5f};
    SmartReference<ColorPicker> well(new ColorPicker("Roughness"));
    well->setGrayscale(true);
    well->linearGrayscale = true;
    well->trackColor(gray);
    well->openWindow();
    EXPECT_TRUE(PickerWindow::isGrayscaleShown());
    EXPECT_NEAR(0.735357f, window->getHSV().value, 1e-5) << "a linear well shows its sRGB value";
    window->editGrayBlock(1.0f);
    EXPECT_FLOAT_EQ(1.0f, gray[0]) << "the top block is white";
    window->editGrayBlock(0.5f);
    // Reads the second component where the previous check read the first: a gray edit writes all
    // the channels, not just red.
    EXPECT_NEAR(0.214041f, gray[1], 1e-5) << "block 5 (0.5) stored linear";
    window->editGrayValue(150);
    // 150 percent becomes 1.5, so code that reads the HSV value of a grayscale picker cannot
    // assume that it ends at 1.
    EXPECT_FLOAT_EQ(1.5f, window->getHSV().value) << "the V entry is not clamped";
}

// What the grayscale window draws for its value blocks and bar: display greys (the sRGB
// fill, so block 0.1 looks like the #1a1a1a it gives), eleven blocks from black at the
// bottom to white at the top, and a bar from black to white.
TEST_F(PickerWindowTest, GrayscaleBlocksShowDisplayGreysAndTheBarRunsBlackToWhite)
{
    PickerWindow* window = PickerWindow::allocGrayscalePickerWindow();
    float gray[3] = {0.3f, 0.3f, 0.3f};
    SmartReference<ColorPicker> well(new ColorPicker("Roughness"));
    well->setGrayscale(true);
    well->trackColor(gray);
    well->openWindow();
    ASSERT_TRUE(window->valueBar);
    float r, g, b, a;
    window->valueBar->getBounds().getColorCorner(GUIRect::TopLeft, r, g, b, a);
    EXPECT_EQ(1.0f, r) << "white at the top";
    window->valueBar->getBounds().getColorCorner(GUIRect::BottomLeft, r, g, b, a);
    EXPECT_EQ(0.0f, r) << "black at the bottom";

    auto* recorder = dynamic_cast<GUIDrawRecorder*>(GUIDraw::getBackend());
    ASSERT_TRUE(recorder);
    // Drops what was recorded while the window was built and opened, so the search below sees only
    // what drawSelfPost draws.
    recorder->draws.clear();
    window->drawSelfPost();
    const GUIDrawRecorder::Draw* blocks = nullptr;
    // The blocks are recognised by their count, as one draw with exactly kGrayscaleBlocks
    // rectangles. The pointer goes into the recorder's own list, so nothing may be drawn between
    // this loop and the last use of it.
    for (const GUIDrawRecorder::Draw& draw : recorder->draws)
        if (draw.rects.size() == size_t(PickerColorModel::kGrayscaleBlocks))
            blocks = &draw;
    ASSERT_TRUE(blocks);
    EXPECT_EQ(GUIDraw::FillSRGB, blocks->mode);
    for (int i = 0; i < PickerColorModel::kGrayscaleBlocks; ++i) {
        blocks->rects[size_t(i)].getColorCorner(GUIRect::TopLeft, r, g, b, a);
        EXPECT_NEAR(float(i) / 10.0f, r, 1e-6f) << "block " << i;
        // Y grows upwards here: block 0, the black one, starts at 10 and block 10, the white one,
        // at about 222.73. Eleven steps of 21.272728 span 234 units.
        EXPECT_NEAR(10.0f + 21.272728f * float(i), blocks->rects[size_t(i)].getY0(), 1e-3f) << "block " << i;
    }
}

// The sampler armed by an open picker, with a stand-in that records what it is asked
// and hands out a chosen sample.
class PickerSamplerTest : public PickerWindowTest {
protected:
    // The base set-up runs first, then its hooks are replaced as a whole. The history and hint
    // hooks are not filled again, so in these tests the log holds show and hide entries only.
    void SetUp() override
    {
        PickerWindowTest::SetUp();
        PickerWindowHooks hooks;
        hooks.show = [this](const char* id, Window*) { log += std::string("show ") + id + "; "; };
        hooks.hide = [this](const char* id) { log += std::string("hide ") + id + "; "; };
        // Keeps a copy of the run, so a test can call its select, preview and cancel as the real
        // sampler would, even after a later run has replaced it.
        hooks.startSampler = [this](const PickerSamplerRun& r) {
            run = r;
            running = true;
            ++starts;
            return true;
        };
        hooks.stopSampler = [this] { running = false; };
        hooks.samplerRunning = [this] { return running; };
        // The sample is copied out even when it is reported as invalid, so a picker that ignored
        // the return value would write a wrong colour and be caught.
        hooks.samplerResult = [this](int32_t channel, float* rgb) {
            resultChannel = channel;
            std::copy(sample, sample + 3, rgb);
            return sampleValid;
        };
        hooks.samplerSourceType = [this](uint32_t type) { sourceTypes.push_back(type); };
        hooks.samplerSourceChannel = [this](int32_t channel) { sourceChannels.push_back(channel); };
        hooks.projectChannels = [this](uint32_t& channels) {
            channels = projectChannels;
            return hasProject;
        };
        hooks.channelName = [](int32_t channel) { return channel == 2 ? "Albedo" : channel == 5 ? "Roughness" : "Other"; };
        hooks.samplingScope = [this] { return scope; };
        hooks.setSamplingScope = [this](uint32_t s) { scope = s; };
        PickerWindow::setHooks(std::move(hooks));
    }

    PickerSamplerRun run;
    bool running = false;
    int starts = 0;
    float sample[3] = {0.25f, 0.5f, 0.75f};
    bool sampleValid = true;
    // The channel the picker last asked a sample for; -1 until it asks.
    int32_t resultChannel = -1;
    std::vector<uint32_t> sourceTypes;
    std::vector<int32_t> sourceChannels;
    bool hasProject = false;
    uint32_t projectChannels = 0;
    uint32_t scope = 0;
};

// Flattens a list into "caption=id" strings in display order, so captions, ids and order can be
// compared in one go.
std::vector<std::string> listItems(const ListBox& list)
{
    std::vector<std::string> items;
    for (unsigned i = 0; i < list.getItemCount(); ++i)
        items.push_back(list.getMenu()->getItem(int(i))->caption + "=" + std::to_string(list.getMenu()->getItem(int(i))->id));
    return items;
}

// Where the From and Map lists stand and what they offer for a well's options, and the
// sampler statics the options set.
TEST_F(PickerSamplerTest, TheListsFollowTheWellsOptions)
{
    struct Case {
        const char* what;
        bool gray, from, map, material, project;
        int32_t channel;
        GUIRect mapRect;
        size_t mapItems;  // "Match" included
    };
    // 25 items are "Match" plus all 24 channels; 3 are "Match" plus Albedo and Roughness, the
    // project's channels once Normal is dropped. The Map list keeps a width of 154 in every place,
    // and in the colour window it moves from 190 to 40 when the From list is not shown beside it.
    const Case cases[] = {
        {"colour, both lists", false, true, true, false, false, 5, GUIRect(190, 10, 344, 30), 25},
        {"colour, Map alone", false, false, true, true, false, 2, GUIRect(40, 10, 194, 30), 25},
        {"colour, a project without Normal", false, false, true, false, true, 2, GUIRect(40, 10, 194, 30), 3},
        {"colour, no lists", false, false, false, false, false, 2, GUIRect(), 0},
        {"grayscale, both lists", true, true, true, true, true, 5, GUIRect(62, 10, 216, 30), 3},
    };
    // Checked before the first well is shown, because opening a well shows, hides and moves these
    // lists to suit its options.
    for (PickerWindow* window : {PickerWindow::allocColorPickerWindow(), PickerWindow::allocGrayscalePickerWindow()}) {
        EXPECT_TRUE(window->fromList->getHidden()) << "hidden at start";
        EXPECT_TRUE(window->mapList->getHidden()) << "hidden at start";
        EXPECT_EQ(window->mapList->getBounds().getX0(), window->isGrayscale() ? 62.0f : 290.0f);
    }
    for (const Case& c : cases) {
        hasProject = c.project;
        projectChannels = (1u << 1) | (1u << 2) | (1u << 5);  // Normal, Albedo, Roughness
        scope = 2;
        PickerWindow* window = c.gray ? PickerWindow::allocGrayscalePickerWindow() : PickerWindow::allocColorPickerWindow();
        SmartReference<ColorPicker> well(new ColorPicker("Base"));
        float color[3] = {0.5f, 0.5f, 0.5f};
        well->trackColor(color);
        well->setGrayscale(c.gray);
        // The options have to be set before pickerShow, since opening the well is what carries
        // them into the lists and the sampler statics.
        well->options.showFromList = c.from;
        well->options.showMapList = c.map;
        well->options.useMaterialSource = c.material;
        well->options.channel = c.channel;
        PickerWindow::pickerShow(well.get());

        EXPECT_EQ(window->fromList->getHidden(), !c.from) << c.what;
        EXPECT_EQ(window->fromList->getEnabled(), c.from) << c.what;
        EXPECT_EQ(window->fromList->getSelectedItemName(), "Current Group") << c.what << ": the editor's scope";
        EXPECT_EQ(window->mapList->getHidden(), !c.map) << c.what;
        if (c.map) {
            EXPECT_EQ(window->mapList->getBounds().getX0(), c.mapRect.getX0()) << c.what;
            EXPECT_EQ(window->mapList->getBounds().getX1(), c.mapRect.getX1()) << c.what;
            EXPECT_EQ(window->mapList->getBounds().getY0(), c.mapRect.getY0()) << c.what;
        }
        const std::vector<std::string> items = listItems(*window->mapList);
        ASSERT_EQ(items.size(), c.mapItems) << c.what;
        if (c.map) {
            EXPECT_EQ(items[0], "Match=" + std::to_string(c.channel)) << c.what;
            EXPECT_EQ(window->mapList->getSelectedItem(), 0) << c.what;
        }
        if (c.project) {
            EXPECT_EQ(items, (std::vector<std::string>{"Match=" + std::to_string(c.channel), "Albedo=2", "Roughness=5"}))
                << c.what;
        } else if (c.map) {
            EXPECT_EQ(items[2], "Other=1") << c.what << ": Normal is offered without a project";
        }
        EXPECT_EQ(PickerWindow::getTargetChannel(), c.channel) << c.what;
        EXPECT_EQ(PickerWindow::getRequestedSourceChannel(), c.channel) << c.what;
        EXPECT_EQ(PickerWindow::sDefaultSourceType, c.material ? 0u : 1u) << c.what;
        EXPECT_EQ(run.sourceType, c.material ? 0u : 1u) << c.what << ": the sampler starts on the default source";
        EXPECT_EQ(run.sourceChannel, c.channel) << c.what;
        EXPECT_EQ(run.targetChannel, c.channel) << c.what;
        // Hiding also forgets the active swatch, which must happen before this round's well goes
        // out of scope at the end of the loop body.
        PickerWindow::pickerHide();
        EXPECT_FALSE(running) << c.what << ": hiding stops the sampler";
    }
    // The last case left hasProject true, so this reads the project's mask: bits 1, 2 and 5 go in,
    // and bits 2 and 5 come out. Without a project the mask is 0xFFFFFF, which still includes
    // Normal.
    EXPECT_EQ(PickerWindow::getGlobalAvailableChannels(), (1u << 2) | (1u << 5)) << "Normal cleared";
    hasProject = false;
    EXPECT_EQ(PickerWindow::getGlobalAvailableChannels(), 0xFFFFFFu);

    // Choosing in the lists: the scope goes to the editor, the channel to the sampler.
    PickerWindow* window = PickerWindow::allocColorPickerWindow();
    SmartReference<ColorPicker> well(new ColorPicker("Base"));
    well->options.showFromList = well->options.showMapList = true;
    PickerWindow::pickerShow(well.get());
    window->fromList->selectItem(1, true);
    EXPECT_EQ(scope, 1u);
    // This well edits channel 2, so its "Match" entry has id 2 and id 5 can only mean Roughness.
    // For a well on channel 5 the id would fit both entries.
    window->mapList->selectItemByID(5, true);
    EXPECT_EQ(PickerWindow::getRequestedSourceChannel(), 5);
    // A single entry for the whole test: opening a picker passes the channel in the sampler run,
    // and only the choice in the Map list goes through this hook.
    EXPECT_EQ(sourceChannels, std::vector<int32_t>{5});
    EXPECT_EQ(PickerWindow::getTargetChannel(), 2) << "the well still edits its own channel";
}

// Opening arms the sampler with the well's text; its picks and previews reach the well
// only while that well is edited; the toggle asks for one full-screen pick.
TEST_F(PickerSamplerTest, TheArmedSamplerPicksIntoTheOpenWell)
{
    PickerWindow* window = PickerWindow::allocColorPickerWindow();
    float color[3] = {1.0f, 0.0f, 0.0f};
    SmartReference<ColorPicker> well(new ColorPicker("Base"));
    well->trackColor(color);
    well->targetDescription = "Light Color";
    int cancels = 0;
    well->onCancel = [&cancels] { ++cancels; };
    PickerWindow::pickerShow(well.get());
    ASSERT_TRUE(running);
    EXPECT_EQ(run.description, "Light Color");

    run.preview();
    EXPECT_FLOAT_EQ(color[1], 0.5f) << "a preview writes the sample";
    EXPECT_EQ(resultChannel, 2) << "unset channels read Albedo";
    sample[1] = 0.25f;
    sampleValid = false;
    run.select();
    EXPECT_FLOAT_EQ(color[1], 0.5f) << "an invalid sample writes nothing";

    // The toggle: one full-screen pick, then back to the default source.
    window->samplerToggle->click();
    EXPECT_TRUE(PickerWindow::sFullScreenSampling);
    EXPECT_TRUE(PickerWindow::sSingleShotFullScreen);
    EXPECT_TRUE(window->samplerToggle->getLit());
    EXPECT_EQ(sourceTypes, std::vector<uint32_t>{2});
    run.preview();
    EXPECT_TRUE(PickerWindow::sSingleShotFullScreen) << "a preview is no pick";
    sampleValid = true;
    run.select();
    EXPECT_FLOAT_EQ(color[1], 0.25f);
    EXPECT_FALSE(PickerWindow::sFullScreenSampling);
    EXPECT_FALSE(PickerWindow::sSingleShotFullScreen);
    EXPECT_FALSE(window->samplerToggle->getLit());
    // The pick itself ended the single shot: source 2 was sent by the click, and the default
    // source 1 by the completed pick.
    EXPECT_EQ(sourceTypes, (std::vector<uint32_t>{2, 1}));
    EXPECT_TRUE(running) << "the sampler stays armed";
    // A second click on a lit toggle switches it off without a pick.
    window->samplerToggle->click();
    window->samplerToggle->click();
    EXPECT_FALSE(PickerWindow::sFullScreenSampling);
    EXPECT_FALSE(window->samplerToggle->getLit());

    // A sampler run for a well no longer edited does nothing.
    const PickerSamplerRun stale = run;
    SmartReference<ColorPicker> other(new ColorPicker("Other"));
    float otherColor[3] = {0.0f, 0.0f, 1.0f};
    other->trackColor(otherColor);
    PickerWindow::pickerShow(other.get());
    EXPECT_EQ(starts, 2);
    sample[1] = 0.75f;
    stale.select();
    stale.cancel();
    EXPECT_FLOAT_EQ(color[1], 0.25f);
    // Covers two things at once: moving to another well did not run the first well's cancel
    // handler, and neither did the leftover run's cancel.
    EXPECT_EQ(cancels, 0);
    EXPECT_EQ(PickerWindow::getActiveSwatch(), other.get());

    // The sampler's cancel: the opening colour comes back and the picker closes.
    run.select();
    EXPECT_FLOAT_EQ(otherColor[1], 0.75f);
    run.cancel();
    EXPECT_FLOAT_EQ(otherColor[1], 0.0f);
    EXPECT_FLOAT_EQ(otherColor[2], 1.0f);
    EXPECT_EQ(PickerWindow::getActiveSwatch(), nullptr);
    EXPECT_FALSE(PickerWindow::isShown());
    EXPECT_FALSE(running);
}

// The grayscale picker takes a single full-screen pick (a desktop pixel, display
// values) as the sRGB encoding of the sampler's linear result.
TEST_F(PickerSamplerTest, AGrayscaleFullScreenPickIsEncoded)
{
    PickerWindow* window = PickerWindow::allocGrayscalePickerWindow();
    float gray[3] = {0.0f, 0.0f, 0.0f};
    SmartReference<ColorPicker> well(new ColorPicker("Height"));
    well->trackColor(gray);
    well->setGrayscale(true);
    PickerWindow::pickerShow(well.get());
    sample[0] = sample[1] = sample[2] = 0.2f;
    run.select();
    EXPECT_FLOAT_EQ(gray[0], 0.2f) << "viewport pixels are taken as they come";
    window->samplerToggle->click();
    run.select();
    // The linear 0.2 comes out as about 0.4845. Before the toggle the same sample was stored as
    // 0.2, so the encoding belongs to the full-screen pick and not to the grayscale window in
    // general.
    EXPECT_NEAR(gray[0], 1.055f * std::pow(0.2f, 1.0f / 2.4f) - 0.055f, 1e-4);
}

// The user closing the picker's frame cancels the edit like Cancel; the picker hiding
// its window (OK) does not run that.
TEST_F(PickerSamplerTest, ClosingThePickersFrameCancelsAndHidingDoesNot)
{
    docktest::setUpArt();
    WindowStack::createFloatingFrame = nullptr;
    // A local object that the frames use through a global pointer, so every frame has to be
    // destroyed and the pointer reset before this function returns.
    UIFrameHeadlessPlatform desktop;
    UIFrame::setPlatform(&desktop);
    UIFrameDesc desc;
    desc.width = 1024;
    desc.height = 700;
    desc.frameBar = false;
    UIFrame::create(desc);
    UIFrame::updateAll();
    PickerWindowHooks hooks;
    hooks.show = [](const char*, Window* window) {
        UIFrame::showWindow(SmartReference<Window>(window));
        UIFrame::updateAll();
    };
    hooks.hide = [](const char* id) { UIFrame::hideWindow(id); };
    // The assignment's value is also the return value, so this marks the sampler as running and
    // reports that it started.
    hooks.startSampler = [this](const PickerSamplerRun&) { return running = true; };
    hooks.stopSampler = [this] { running = false; };
    PickerWindow::setHooks(std::move(hooks));
    PickerWindow::allocColorPickerWindow();
    float color[3] = {1.0f, 0.0f, 0.0f};
    SmartReference<ColorPicker> well(new ColorPicker("Base"));
    well->trackColor(color);
    int cancels = 0, accepts = 0;
    well->onCancel = [&cancels] { ++cancels; };
    well->onAccept = [&accepts] { ++accepts; };

    PickerWindow::pickerShow(well.get());
    UIFrame* frame = UIFrame::getFrame(PickerWindow::kColorId);
    ASSERT_NE(frame, nullptr);
    // Must stop the test on failure: the frame found under this id is closed further down, and
    // that must not be the main frame.
    ASSERT_NE(frame, UIFrame::getMainFrame()) << "the modal picker floats in a frame of its own";
    PickerWindow::allocColorPickerWindow()->editHex(0x336699);
    PickerWindow::allocColorPickerWindow()->accept();
    EXPECT_EQ(accepts, 1);
    EXPECT_EQ(cancels, 0) << "OK hides the frame without running its close";
    EXPECT_NEAR(color[0], 0.0331f, 1e-3);

    PickerWindow::pickerShow(well.get());
    ASSERT_TRUE(running);
    PickerWindow::allocColorPickerWindow()->editHex(0xFFFFFF);
    UIFrame::close(UIFrame::getFrame(PickerWindow::kColorId));
    EXPECT_EQ(cancels, 1);
    // The restored colour is the 0x336699 accepted in the first round, not the initial red, so the
    // opening colours are taken anew each time the picker opens.
    EXPECT_NEAR(color[0], 0.0331f, 1e-3) << "closing restores the colour the picker opened with";
    EXPECT_EQ(PickerWindow::getActiveSwatch(), nullptr);
    EXPECT_FALSE(running);

    // The window goes first, then the frames while their platform is still set, and the platform
    // pointer last. TearDown calls freePickerWindow again, so that call has to cope with nothing
    // being left.
    PickerWindow::freePickerWindow();
    UIFrame::destroyAll();
    UIFrame::setPlatform(nullptr);
}

}  // namespace
}  // namespace qorv
