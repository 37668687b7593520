// The tube profile panel: its rows for a layer and for a brush, the width's floor, the
// taper handles and the taper link, and the preset row against a program folder and a
// per-user folder of its own.
#include "spline/tools/TubeProfilePanel.h"

#include "core/FileSystem.h"
#include "core/JSONObject.h"
#include "gui/Buttons.h"
#include "gui/GUI.h"
#include "gui/GUIDraw.h"
#include "gui/GUIDrawRecorder.h"
#include "gui/IconListBox.h"
#include "gui/Menu.h"
#include "gui/MenuButton.h"
#include "gui/MultiSlider.h"
#include "gui/Slider.h"
#include "gui/TextBox.h"
#include "spline/BezierSpline.h"
#include "spline/SplineProfilePresets.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace qorv {
namespace {

// The controls of a panel in their order, with their texts.
void profileWalk(const Control& root, std::vector<Control*>& out)
{
    for (unsigned i = 0; i < root.getChildCount(); ++i)
        if (Control* c = root.getChild(i).get()) {
            out.push_back(c);
            profileWalk(*c, out);
        }
}

std::vector<Control*> profileControls(const Control& root)
{
    std::vector<Control*> out;
    profileWalk(root, out);
    return out;
}

Control* profileControl(const Control& root, const char* text)
{
    for (Control* c : profileControls(root))
        if (c->getText() && std::string(c->getText()) == text)
            return c;
    return nullptr;
}

int profileIndexOf(const Control& root, const Control* wanted)
{
    const std::vector<Control*> all = profileControls(root);
    for (size_t i = 0; i < all.size(); ++i)
        if (all[i] == wanted)
            return int(i);
    return -1;
}

BezierSpline profileCurve(float height)
{
    BezierSpline spline;
    spline.vertices.push_back({vec2(0.0f, 0.0f), vec2(), vec2(0.1f, 0.0f), true, true});
    spline.vertices.push_back({vec2(1.0f, height), vec2(-0.1f, 0.0f), vec2(), true, true});
    return spline;
}

class TubeProfilePanelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        GUIDraw::setBackend(std::make_unique<GUIDrawRecorder>());
        const char* home = std::getenv("HOME");
        std::string pattern = std::string(home && *home ? home : "/tmp") + "/tubeprofile-XXXXXX";
        if (mkdtemp(pattern.data()))
            app = pattern;
        savedApp = FileSystem::getAppDirectory();
        FileSystem::setAppDirectory(app.c_str());
        write(app + "/data/splineProfile/Default.json", profileCurve(0.5f).toJSON(JSONObject()).toString());
        write(app + "/data/splineProfile/Round.json", profileCurve(0.25f).toJSON(JSONObject()).toString());
        // The user's folder inside this test's own folder, whoever runs the test.
        if (const char* data = std::getenv("XDG_DATA_HOME"))
            savedDataHome = data;
        hadDataHome = std::getenv("XDG_DATA_HOME") != nullptr;
        setenv("XDG_DATA_HOME", (app + "/userdata").c_str(), 1);
        SplineProfilePresets::userFolder(user);
        parent = SmartReference<AutoWindow>(new AutoWindow());
        panel = SmartReference<TubeProfilePanel>(new TubeProfilePanel());
        parent->addElement(panel);
        TubeProfilePanel::askHook = [this](const std::string& question, bool yesNo) {
            questions.push_back(question);
            return yesNo ? answerYes : answerOK;
        };
    }
    void TearDown() override
    {
        TubeProfilePanel::askHook = nullptr;
        panel = nullptr;
        parent = nullptr;
        GUI::reset();
        GUIDraw::destroy();
        FileSystem::setAppDirectory(savedApp.c_str());
        if (hadDataHome)
            setenv("XDG_DATA_HOME", savedDataHome.c_str(), 1);
        else
            unsetenv("XDG_DATA_HOME");
        std::error_code ec;
        std::filesystem::remove_all(app, ec);
    }
    static void write(const std::string& file, const std::string& text)
    {
        std::filesystem::create_directories(std::filesystem::path(file).parent_path());
        std::ofstream(file) << text;
    }
    void layOut(bool rounding = true, bool taper = true)
    {
        // Shown first, as the hosts do: only a shown panel recognises its preset.
        parent->arrangeElements();
        panel->placeContourEditor(rounding, taper);
        panel->setBounds(GUIRect(0.0f, 0.0f, 900.0f, 600.0f));
        panel->arrangeElements();
    }
    std::vector<std::string> listed() const
    {
        std::vector<std::string> names;
        for (unsigned i = 0; i < panel->presetList->getItemCount(); ++i)
            names.push_back(panel->presetList->getMenu()->getItem(int(i))->caption);
        return names;
    }
    std::string selected() const
    {
        return panel->presetList->getSelectedItemName();
    }

    std::string app, user, savedApp, savedDataHome;
    bool hadDataHome = false;
    SmartReference<AutoWindow> parent;
    SmartReference<TubeProfilePanel> panel;
    std::vector<std::string> questions;
    bool answerYes = true, answerOK = true;
    BezierSpline profile = profileCurve(0.5f);
    float amount = 1.0f, width = 0.05f;
    SplineDeformationParams params;
    int changes = 0;
};

// A layer shows amount and length before the width; a brush shows width, minimum and
// pen input in one row and then amount and length. Solid layers have neither rounding
// nor taper rows; only a brush has "Overlap Tubes".
TEST_F(TubeProfilePanelTest, TheRowsFollowTheHostAndItsMode)
{
    panel->trackContour(&profile, &amount, "");
    panel->trackParams(&params, nullptr);
    panel->trackWidthValue(&width, 0.0f, 20.0f, 50.0f);
    layOut();
    for (const char* row : {"Profile Amount", "Length", "Width", "Random Width", "Random Width Frequency", "Warp",
                            "Warp Frequency", "Rounding", "Taper", "Front Taper", "Back Taper", "Edit",
                            "Delete Preset", "Save Preset"})
        EXPECT_NE(profileControl(*panel, row), nullptr) << row;
    EXPECT_EQ(profileControl(*panel, "Min"), nullptr);
    EXPECT_EQ(profileControl(*panel, "Overlap Tubes"), nullptr);
    EXPECT_LT(profileIndexOf(*panel, profileControl(*panel, "Length")),
              profileIndexOf(*panel, profileControl(*panel, "Width")));
    layOut(false, false);
    EXPECT_EQ(profileControl(*panel, "Rounding"), nullptr) << "a Solid layer";
    EXPECT_EQ(profileControl(*panel, "Taper"), nullptr);

    float minimum = 0.2f;
    uint8_t mode = 1;
    bool overlap = false;
    panel->trackParams(&params, &overlap);
    panel->trackBrushWidthValue(&width, &minimum, &mode);
    layOut();
    Control* widthSlider = profileControl(*panel, "Width");
    Control* minSlider = profileControl(*panel, "Min");
    ASSERT_NE(widthSlider, nullptr);
    ASSERT_NE(minSlider, nullptr);
    MenuButton* pen = nullptr;
    for (Control* c : profileControls(*panel))
        if (auto* m = dynamic_cast<MenuButton*>(c))
            pen = m;
    ASSERT_NE(pen, nullptr);
    EXPECT_EQ(pen->getIndex(), 1) << "Pressure";
    EXPECT_FLOAT_EQ(widthSlider->getBounds().getY0(), minSlider->getBounds().getY0()) << "one row";
    EXPECT_FLOAT_EQ(widthSlider->getBounds().getY0(), pen->getBounds().getY0());
    EXPECT_GT(profileIndexOf(*panel, profileControl(*panel, "Profile Amount")), profileIndexOf(*panel, pen));
    EXPECT_NE(profileControl(*panel, "Overlap Tubes"), nullptr);
    EXPECT_FLOAT_EQ(static_cast<Slider*>(widthSlider)->getMax(), 1000.0f);
}

// The width shows scaled and never goes under the slider's end (0.1 on a layer): 0 stores
// 0.1 / scale. The taper handles stop at each other; linked, one taper sets both, and
// linking sets both to their mean. Every edit runs the host's function, unlinking none.
TEST_F(TubeProfilePanelTest, WidthsTapersAndTheLinkKeepTheirRules)
{
    panel->trackContour(&profile, &amount, "");
    panel->trackParams(&params, nullptr);
    panel->trackWidthValue(&width, 0.0f, 20.0f, 50.0f);
    panel->onChanged = [this] { ++changes; };
    layOut();
    auto* widthSlider = static_cast<Slider*>(profileControl(*panel, "Width"));
    ASSERT_NE(widthSlider, nullptr);
    EXPECT_FLOAT_EQ(widthSlider->getValue(), 1.0f) << "0.05 x 20";
    const std::vector<Control*> all = profileControls(*panel);
    auto* widthText = dynamic_cast<TextBox*>(all[size_t(profileIndexOf(*panel, widthSlider)) + 1]);
    ASSERT_NE(widthText, nullptr);
    widthText->setFocused(true);
    widthText->selectAll();
    widthText->focusedInputText("0");
    EXPECT_TRUE(widthText->textToValue());
    EXPECT_FLOAT_EQ(width, 0.1f / 20.0f);
    EXPECT_EQ(changes, 1);
    widthSlider->setValue(4.0f);
    EXPECT_FLOAT_EQ(width, 0.2f);
    EXPECT_EQ(changes, 2);

    auto* taper = static_cast<MultiSlider*>(profileControl(*panel, "Taper"));
    ASSERT_NE(taper, nullptr);
    params.taperEndPos = 0.3f;
    taper->getHandleByName("start")->setValue(0.9f);
    EXPECT_FLOAT_EQ(params.taperStartPos, 0.7f) << "stops at 1 - taperEnd";
    taper->getHandleByName("end")->setValue(0.5f);
    EXPECT_FLOAT_EQ(params.taperEndPos, 0.3f) << "the end stops at the start too";
    taper->getHandleByName("startFO")->setValue(0.25f);
    EXPECT_FLOAT_EQ(params.taperStartFalloff, 0.75f);
    taper->getHandleByName("endFO")->setValue(0.6f);
    EXPECT_FLOAT_EQ(params.taperEndFalloff, 0.6f);

    auto* front = static_cast<Slider*>(profileControl(*panel, "Front Taper"));
    ASSERT_NE(front, nullptr);
    ToggleButton* link = nullptr;
    for (Control* c : profileControls(*panel))
        if (auto* t = dynamic_cast<ToggleButton*>(c))
            link = t;
    ASSERT_NE(link, nullptr);
    EXPECT_TRUE(link->isToggledOn()) << "starts as the parameters say";
    front->setValue(0.3f);
    EXPECT_FLOAT_EQ(params.taperEndAmount, 0.3f) << "linked";
    const int before = changes;
    link->setToggleState(false);
    EXPECT_FALSE(params.taperMirror);
    EXPECT_EQ(changes, before) << "unlinking changes no stroke";
    params.taperStartAmount = 0.2f;
    params.taperEndAmount = 0.6f;
    link->setToggleState(true);
    EXPECT_FLOAT_EQ(params.taperStartAmount, 0.4f);
    EXPECT_FLOAT_EQ(params.taperEndAmount, 0.4f);
    EXPECT_EQ(changes, before + 1);
}

// The list holds the shipped presets and the user's, sorted, a user preset hiding a
// shipped one of that name in any case; the preset the profile equals is selected, an
// edit adds and selects "Custom" and disables Delete. A saved preset is the profile's
// JSON, selected and deletable; deleting asks and turns the list to "Custom". Shipped
// presets apply but never delete; names that would leave the folder save nothing; an
// existing name is overwritten only when the user agrees; a damaged file lists and
// applies nothing.
TEST_F(TubeProfilePanelTest, PresetsListApplySaveAndDeleteInsideTheUsersFolder)
{
    panel->trackContour(&profile, &amount, "");
    panel->onChanged = [this] { ++changes; };
    layOut();
    EXPECT_EQ(listed(), (std::vector<std::string>{"Default", "Round"}));
    EXPECT_EQ(selected(), "Default") << "the profile equals the shipped default";
    EXPECT_FALSE(panel->deleteButton->getEnabled()) << "a shipped preset";
    EXPECT_EQ(panel->presetPath, app + "/data/splineProfile/Default.json");
    EXPECT_EQ(changes, 0) << "recognising a preset changes no stroke";

    panel->profileChanged(true, "", false);  // what the profile editor reports after an edit
    EXPECT_EQ(selected(), "Custom");
    EXPECT_TRUE(panel->presetModified);
    EXPECT_FALSE(panel->deleteButton->getEnabled());
    panel->profileChanged(true, "", false);
    EXPECT_EQ(listed().size(), 3u) << "one Custom entry per run of edits";

    const int beforeApply = changes;
    ASSERT_TRUE(panel->applyPreset(app + "/data/splineProfile/Round.json", 1, false));
    EXPECT_EQ(changes, beforeApply + 1) << "the host draws the new profile";
    EXPECT_EQ(profile.getHash(0xcbf29ce484222325ull), profileCurve(0.25f).getHash(0xcbf29ce484222325ull));
    EXPECT_FALSE(panel->presetModified);
    panel->deletePreset();
    EXPECT_TRUE(std::filesystem::exists(app + "/data/splineProfile/Round.json")) << "shipped stays";
    EXPECT_TRUE(questions.empty()) << "not even asked";

    profile = profileCurve(0.8f);
    ASSERT_TRUE(panel->savePreset("Mine"));
    const std::string mine = user + "/Mine.json";
    const JSONObject saved(mine.c_str());
    ASSERT_TRUE(saved.isValid());
    EXPECT_TRUE(saved.getObject("points").isArray());
    EXPECT_EQ(saved.getObject("points").getChildCount(), 2);
    EXPECT_EQ(listed(), (std::vector<std::string>{"Default", "Mine", "Round"}));
    EXPECT_EQ(selected(), "Mine");
    EXPECT_TRUE(panel->deleteButton->getEnabled()) << "the user's own";
    EXPECT_EQ(panel->presetPath, mine);

    answerOK = false;
    profile = profileCurve(0.9f);
    EXPECT_FALSE(panel->savePreset("MINE")) << "declined overwrite";
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0], "A profile named MINE already exists.  Overwrite it?");
    BezierSpline kept;
    ASSERT_TRUE(SplineProfilePresets::load(mine, kept));
    EXPECT_EQ(kept.getHash(1), profileCurve(0.8f).getHash(1));
    answerOK = true;

    for (const char* bad : {"../../x", "a/b", "\x01", ".hidden", ""}) {
        EXPECT_FALSE(panel->savePreset(bad)) << bad;
    }
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(user).parent_path().parent_path() / "x.json"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(user), std::filesystem::directory_iterator()), 1)
        << "only Mine.json";

    profile = profileCurve(0.8f);
    panel->listPresets();
    EXPECT_EQ(selected(), "Mine");
    answerYes = false;
    questions.clear();
    panel->deletePreset();
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0], "Permanently delete the saved profile \"Mine\"?");
    EXPECT_TRUE(std::filesystem::exists(mine)) << "answered No";
    answerYes = true;
    panel->deletePreset();
    EXPECT_FALSE(std::filesystem::exists(mine));
    EXPECT_EQ(selected(), "Custom");
    EXPECT_FALSE(panel->deleteButton->getEnabled());

    write(user + "/default.json", profileCurve(0.125f).toJSON(JSONObject()).toString());
    write(user + "/Broken.json", "{\"points\": [1, 2");
    panel->listPresets();
    EXPECT_EQ(listed(), (std::vector<std::string>{"Broken", "default", "Round", "Custom"}))
        << "the user's default hides the shipped one";
    const BezierSpline before = profile;
    EXPECT_FALSE(panel->applyPreset(user + "/Broken.json", 0, true));
    EXPECT_EQ(profile.getHash(1), before.getHash(1)) << "a damaged preset applies nothing";
    ASSERT_TRUE(panel->applyPreset(user + "/default.json", 1, true));
    EXPECT_TRUE(panel->deleteButton->getEnabled());
}

}  // namespace
}  // namespace qorv

#include "scene/Editor.h"
#include "spline/tools/BezierWindow.h"

namespace qorv {
namespace {

// The profile editor window edits the panel's curve and reports to the panel laid out
// last: a host that lays out a new panel before dropping the old one keeps the window
// on its curve, and the last panel to go leaves the window on its own spline.
TEST_F(TubeProfilePanelTest, TheProfileEditorFollowsTheLastPanelLaidOut)
{
    auto editor = std::make_unique<Editor>();
    Editor::Main = editor.get();
    SmartReference<BezierWindow> window(new BezierWindow());
    editor->registerWindow(BezierWindow::windowID, window);
    panel->trackContour(&profile, &amount, "");
    layOut();
    EXPECT_EQ(window->bezierEditor->trackedSpline, &profile);

    SmartReference<TubeProfilePanel> rebuilt(new TubeProfilePanel());
    parent->addElement(rebuilt);
    parent->arrangeElements();
    rebuilt->trackContour(&profile, &amount, "");
    rebuilt->placeContourEditor(true, true);
    parent->removeElement(panel);
    parent->arrangeElements();
    panel = nullptr;
    EXPECT_EQ(window->bezierEditor->trackedSpline, &profile) << "the old panel lets go of nothing";
    ASSERT_TRUE(window->bezierEditor->onChange);
    window->bezierEditor->onChange(window->bezierEditor.get());
    EXPECT_TRUE(rebuilt->presetModified) << "edits reach the new panel";
    EXPECT_EQ(rebuilt->presetList->getSelectedItemName(), "Custom");

    parent->removeElement(rebuilt);
    parent->arrangeElements();
    rebuilt = nullptr;
    EXPECT_EQ(window->bezierEditor->trackedSpline, nullptr);
    EXPECT_FALSE(window->bezierEditor->onChange);
    editor->unregisterWindow(BezierWindow::windowID);
    Editor::Main = nullptr;
}

}  // namespace
}  // namespace qorv
