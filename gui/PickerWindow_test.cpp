#include "gui/PickerWindow.h"

#include "app/InputCommand.h"
#include "app/KeyBind.h"
#include "app/Preferences.h"
#include "app/UserKeys.h"
#include "core/FileSystem.h"
#include "gui/ColorPicker.h"
#include "gui/GUIDrawRecorder.h"
#include "gui/ImageBox.h"
#include "gui/TextBox.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace qorv {
namespace {

// The GUI drawing recorder, the shared windows and hooks that log what the editor
// would be asked to do.
class PickerWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto recorder = std::make_unique<GUIDrawRecorder>(rux::Rect{0, 0, 600, 400});
        GUIDraw::setBackend(std::move(recorder));
        GUIDraw::init(1.0f);
        GUIDraw::beginScene(false);
        PickerWindowHooks hooks;
        hooks.show = [this](const char* id, Window*) { log += std::string("show ") + id + "; "; };
        hooks.hide = [this](const char* id) { log += std::string("hide ") + id + "; "; };
        hooks.forceHistory = [this] { log += "history; "; };
        hooks.undoHint = [this](const char* label) { log += std::string("hint ") + label + "; "; };
        PickerWindow::setHooks(std::move(hooks));
        Preferences::Global.reset();
    }
    void TearDown() override
    {
        PickerWindow::pickerHide();
        PickerWindow::freePickerWindow();
        PickerWindow::setHooks(PickerWindowHooks());
        GUIDraw::endScene();
        GUIDraw::destroy();
    }

    std::string log;
};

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
    EXPECT_NEAR(0.0331f, color[0], 1e-3);
    EXPECT_NEAR(0.1329f, color[1], 1e-3);
    EXPECT_NEAR(0.3185f, color[2], 1e-3);
    EXPECT_EQ(0x66, window->getEntries().green);
    EXPECT_EQ("336699", std::string(window->hexBox->getText()));
    EXPECT_EQ("102", std::string(window->greenBox->getText()));
    log.clear();
    window->accept();
    EXPECT_EQ(1, accepts);
    EXPECT_EQ("history; hide colorpicker; ", log);
    EXPECT_EQ(nullptr, PickerWindow::getActiveSwatch());
    EXPECT_NEAR(0.0331f, color[0], 1e-3) << "OK keeps the colour";

    // Cancel restores the colour the well had at opening.
    well->openWindow();
    window->editRGB(300, -5, 128);
    EXPECT_FLOAT_EQ(1.0f, color[0]) << "300 clamps to 255";
    EXPECT_FLOAT_EQ(0.0f, color[1]) << "-5 clamps to 0";
    changes = 0;
    log.clear();
    window->cancel();
    EXPECT_NEAR(0.0331f, color[0], 1e-3);
    EXPECT_EQ(1, changes);
    EXPECT_EQ(1, cancels);
    EXPECT_EQ("hint Color Picker Revert; history; hide colorpicker; ", log);

    // Without edits Cancel writes nothing but still names the step.
    well->openWindow();
    changes = 0;
    log.clear();
    window->cancel();
    EXPECT_EQ(0, changes);
    EXPECT_EQ("hint Color Picker Revert; history; hide colorpicker; ", log);
}

// Keys while a picker is open: Ctrl held samples the whole screen until released,
// Shift+P switches it once per press, Escape cancels; with no picker open nothing.
TEST_F(PickerWindowTest, KeysSwitchFullScreenSamplingAndEscapeCancels)
{
    std::vector<uint32_t> sources;
    PickerWindowHooks hooks;
    hooks.samplerSourceType = [&sources](uint32_t type) { sources.push_back(type); };
    PickerWindow::setHooks(std::move(hooks));
    PickerWindow* window = PickerWindow::allocColorPickerWindow();
    float color[3] = {1.0f, 0.0f, 0.0f};
    SmartReference<ColorPicker> well(new ColorPicker("Base"));
    well->trackColor(color);
    int cancels = 0;
    well->onCancel = [&] { ++cancels; };

    UserKeys::clear();
    UserKeys::setDefaultHotkey(KeyBind("escape"), InputCommand(InputCommand::TypeKey, 0, Input::Escape),
                               InputCommandMetadata());
    Input input{};
    auto tick = [window, &input](bool control, bool shift, bool p, bool escape) {
        input.keys[Input::Ctrl].down = control;
        input.keys[Input::Shift].down = shift;
        input.keys[Input::P].down = p;
        input.keys[Input::Escape].down = escape;
        input.finalize(1.0 / 60.0);
        window->globalInputKey(input);
        input.prepare();
    };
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
    EXPECT_EQ(sources, (std::vector<uint32_t>{2, 1, 2, 1})) << "the running eyedropper follows each switch";

    window->editHex(0x336699);
    tick(false, false, false, true);
    EXPECT_EQ(cancels, 1);
    EXPECT_FLOAT_EQ(color[0], 1.0f) << "Escape restores the colour";
    EXPECT_EQ(PickerWindow::getActiveSwatch(), nullptr);
    PickerWindow::sFullScreenSampling = false;
    UserKeys::clear();
}

TEST_F(PickerWindowTest, SeveralObjectsKeepTheirOwnColoursOnCancel)
{
    PickerWindow* window = PickerWindow::allocColorPickerWindow();
    std::vector<vec4> objects = {vec4(0.1f, 0.2f, 0.3f, 1.0f), vec4(0.9f, 0.8f, 0.7f, 1.0f)};
    SmartReference<ColorPicker> well(new ColorPicker("Mixed"));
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
    PickerColorModel::variations(window->getHSV(), 0, expected);
    float r, g, b, a;
    window->variationBoxes[7]->getBounds().getColorCorner(GUIRect::BottomLeft, r, g, b, a);
    EXPECT_FLOAT_EQ(expected[7][0], r);
    window->similar();
    EXPECT_EQ(1u, window->getVariationSeed());
    window->variationBoxes[7]->getBounds().getColorCorner(GUIRect::BottomLeft, r, g, b, a);
    EXPECT_NE(expected[7][0], r);

    // 21 saves: the last overwrites the first slot, and the file holds the cursor.
    for (int i = 0; i < 21; ++i)
        window->saveSwatch();
    EXPECT_EQ(1u, Preferences::Global.pickerSwatchCoordX);
    EXPECT_EQ(0u, Preferences::Global.pickerSwatchCoordY);
    const std::string path = Preferences::getPreferredPath();
    ASSERT_FALSE(path.empty());
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    EXPECT_NE(std::string::npos, text.str().find("pickerSwatchCoordX 1")) << text.str().substr(0, 200);

    // Opening the same well again toggles its window.
    log.clear();
    PickerWindow::pickerShow(well.get());
    EXPECT_FALSE(PickerWindow::isShown());
    EXPECT_EQ("hide colorpicker; ", log);
}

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
    EXPECT_NEAR(0.214041f, gray[1], 1e-5) << "block 5 (0.5) stored linear";
    window->editGrayValue(150);
    EXPECT_FLOAT_EQ(1.5f, window->getHSV().value) << "the V entry is not clamped";
}

}  // namespace
}  // namespace qorv
