#include "scene/ToolBar.h"
#include "scene/ToolSettingsWindow.h"

#include "app/Input.h"
#include "app/UserKeys.h"
#include "render/ToolState.h"
#include "gui/DragDrop.h"
#include "gui/Buttons.h"
#include "gui/GUI.h"
#include "gui/UIFrame.h"
#include "gui/UIFrameHeadless.h"
#include "scene/EditorTestSupport.h"
#include "scene/RenderSceneObject.h"
#include "scene/Event.h"
#include "scene/LightSceneObject.h"
#include "scene/Scene.h"
#include "scene/VPToolLightController.h"
#include "scene/camera/CameraSceneObject.h"
#include "scene/camera/VPToolCamera.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <filesystem>

#include <string>

namespace qorv {
namespace {

uint32_t toolBarCode(const char* text) { return makeToolCode(text[0], text[1], text[2], text[3]); }

std::string toolBarCodeText(uint32_t code)
{
    if (code == 0)
        return "----";
    return {char(code >> 24), char(code >> 16), char(code >> 8), char(code)};
}

// Scene tools that log their activations, in place of the viewport library's.
class ToolBarProbeTool : public VPTool {
public:
    ToolBarProbeTool(uint32_t code, const char* name) : VPTool(code, name) {}
    // One labelled row in the settings panel, as a tool's panel would be.
    void placeUI(Window& window) override
    {
        ++placedUI;
        if (auto* host = dynamic_cast<AutoWindow*>(&window)) {
            SmartReference<Control> row(new Control());
            row->setText(getName());
            host->addElement(row);
        }
    }
    void placeMiniUI(Window&) override { ++placedMiniUI; }
    void globalInputKey(const Input& input) override
    {
        VPTool::globalInputKey(input);
        ++keyFrames;
    }
    int placedUI = 0;
    int placedMiniUI = 0;
    int keyFrames = 0;
};

template <char A, char B, char C, char D>
VPTool* makeToolBarProbe()
{
    static const char name[] = {A, B, C, D, '\0'};
    return new ToolBarProbeTool(makeToolCode(A, B, C, D), name);
}

class ToolBarTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        VPTool::registerType(toolBarCode("SLCT"), &makeToolBarProbe<'S', 'L', 'C', 'T'>);
        VPTool::registerType(toolBarCode("XFRM"), &makeToolBarProbe<'X', 'F', 'R', 'M'>);
        VPTool::registerType(toolBarCode("SASM"), &makeToolBarProbe<'S', 'A', 'S', 'M'>);
        VPTool::registerType(toolBarCode("SASE"), &makeToolBarProbe<'S', 'A', 'S', 'E'>);
        VPTool::requestTool(0);
        VPTool::RequestPaletteRebuild = false;
        EventQueue::clearEvents();
    }
    void TearDown() override
    {
        ToolState::editor().restoreActiveTool();
        ToolState::editor().setActiveTool(nullptr);
        VPTool::requestTool(0);
        EventQueue::clearEvents();
        scene = nullptr;
    }

    std::string toolCodes() const
    {
        std::string out;
        for (const SmartReference<VPTool>& tool : bar->getTools())
            out += (tool ? toolBarCodeText(tool->getType()) : std::string("|")) + " ";
        return out;
    }
    uint32_t activeType() const
    {
        const VPTool* active = ToolState::editor().getActiveTool();
        return active ? active->getType() : 0u;
    }

    SmartReference<Scene> scene = new Scene();
    SmartReference<ToolBar> bar = new ToolBar();
};

TEST_F(ToolBarTest, TheToolListFollowsTheSelection)
{
    SmartReference<LightSceneObject> light(new LightSceneObject(scene.get())),
        other(new LightSceneObject(scene.get()));
    CameraSceneObject* camera = scene->camera;
    struct Case {
        const char* what;
        std::vector<SmartReference<SceneObject>> selection;
        const char* tools;
    };
    const Case cases[] = {
        {"nothing selected", {}, "SLCT XFRM SASM SASE | "},
        {"a light adds its controller after the last transform tool", {light.get()},
         "SLCT XFRM LCON SASM SASE | "},
        {"two lights: the first one's tools", {light.get(), other.get()}, "SLCT XFRM LCON SASM SASE | "},
        {"a camera's tools at the end", {camera}, "SLCT XFRM CAMR FOCU CENT SASM SASE | "},
        {"mixed types supply nothing", {light.get(), camera}, "SLCT XFRM SASM SASE | "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        bar->setTools(c.selection);
        EXPECT_EQ(toolCodes(), c.tools);
        ASSERT_EQ(bar->getRenderModeTools().size(), 3u);
        EXPECT_EQ(bar->getRenderModeTools()[2]->getType(), toolBarCode("RMRT"));
    }
    EXPECT_TRUE(bar->hasToolType(toolBarCode("SASE")));
    EXPECT_FALSE(bar->hasToolType(toolBarCode("TRSL"))) << "no library made it";
    EXPECT_FALSE(bar->hasToolType(0)) << "the separator is no tool";
}

TEST_F(ToolBarTest, SelectingAToolActivatesItAndQueuesTheChange)
{
    bar->setTools({});
    ASSERT_EQ(activeType(), toolBarCode("SLCT")) << "a rebuild without an active tool selects the first";
    auto* select = static_cast<ToolBarProbeTool*>(ToolState::editor().getActiveTool());
    EXPECT_TRUE(select->isActive());
    EXPECT_EQ(select->placedMiniUI, 1);
    bar->selectTool(toolBarCode("SLCT"));
    EXPECT_EQ(select->placedMiniUI, 2) << "reselected: placed again";
    EventQueue::clearEvents();

    bar->selectTool(toolBarCode("SASE"));
    EXPECT_FALSE(select->isActive());
    EXPECT_EQ(activeType(), toolBarCode("SASE"));
    SmartReference<Event> event = EventQueue::nextEvent();
    auto* change = dynamic_cast<EventToolChange*>(event.get());
    ASSERT_NE(change, nullptr);
    EXPECT_EQ(change->previousTool, toolBarCode("SLCT"));
    EXPECT_EQ(change->newTool, toolBarCode("SASE"));

    // A type the bar does not offer leaves no tool active and queues nothing.
    EXPECT_FALSE(bar->selectTool(toolBarCode("TRSL")));
    EXPECT_EQ(activeType(), 0u);
    EXPECT_FALSE(ToolState::editor().hasSuspendedTool());
    EXPECT_EQ(EventQueue::size(), 0u);
}

TEST_F(ToolBarTest, SelectingAToolFirstGivesBackATemporaryOne)
{
    bar->setTools({});
    bar->selectTool(toolBarCode("SLCT"));
    SmartReference<VPTool> temporary(new VPTool(toolBarCode("TEMP"), "Temporary"));
    ASSERT_TRUE(ToolState::editor().suspendActiveTool(temporary));
    bar->selectTool(toolBarCode("XFRM"));
    EXPECT_FALSE(ToolState::editor().hasSuspendedTool());
    EXPECT_FALSE(temporary->isActive());
    EXPECT_EQ(activeType(), toolBarCode("XFRM"));

    // A rebuild under a temporary tool remembers its type, which the bar does not offer:
    // the suspended tool is given back and the first tool chosen.
    ASSERT_TRUE(ToolState::editor().suspendActiveTool(temporary));
    EventQueue::clearEvents();
    bar->setTools({});
    EXPECT_FALSE(ToolState::editor().hasSuspendedTool());
    EXPECT_EQ(activeType(), toolBarCode("SLCT"));
}

TEST_F(ToolBarTest, RequestsAreCarriedOutOnceOrDropped)
{
    bar->setTools({});
    bar->selectTool(toolBarCode("SLCT"));
    struct Case {
        const char* what;
        const char* request;
        bool rebuild;
        const char* activeAfter;
    };
    const Case cases[] = {
        {"offered", "SASM", false, "SASM"},
        {"not offered: dropped", "TRSL", false, "SASM"},
        {"offered, with a rebuild", "XFRM", true, "XFRM"},
        // The rebuild made new tools; a request for the active type would restart it.
        {"the active type during a rebuild: dropped", "XFRM", true, "XFRM"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const VPTool* before = ToolState::editor().getActiveTool();
        VPTool::requestTool(toolBarCode(c.request));
        VPTool::RequestPaletteRebuild = c.rebuild;
        bar->update();
        EXPECT_EQ(VPTool::requestedTool(), 0u);
        EXPECT_FALSE(VPTool::RequestPaletteRebuild);
        EXPECT_EQ(toolBarCodeText(activeType()), c.activeAfter);
        if (std::string(c.what).find("dropped") != std::string::npos) {
            EXPECT_EQ(ToolState::editor().getActiveTool(), before) << "the same tool stays";
        }
    }
}

TEST_F(ToolBarTest, HotkeysReachTheActiveToolAndBecomeRequests)
{
    UserKeys::clear();
    UserKeys::loadDefaultHotkeys();
    bar->setTools({});
    bar->selectTool(toolBarCode("SASM"));
    auto* marquee = static_cast<ToolBarProbeTool*>(ToolState::editor().getActiveTool());

    Input input{};
    input.keys[Input::M].down = true;
    input.finalize(1.0 / 60.0);
    bar->globalInputKey(input);
    EXPECT_EQ(marquee->keyFrames, 1);
    EXPECT_EQ(VPTool::requestedTool(), toolBarCode("SASE"));
    bar->update();
    EXPECT_EQ(activeType(), toolBarCode("SASE"));

    input.prepare();
    input.keys[Input::M].down = false;
    input.keys[Input::Shift].down = true;
    input.finalize(1.0 / 60.0);
    bar->globalInputKey(input);
    EXPECT_TRUE(ToolState::editor().getActiveTool()->isShiftDown());
    EXPECT_EQ(VPTool::requestedTool(), 0u);
    UserKeys::clear();
}

TEST_F(ToolBarTest, RenderModesLightTheirButtonByPosition)
{
    bar->setTools({});
    struct Case {
        const char* code;
        int32_t method;
        const char* lit;
    };
    const Case cases[] = {{"RMHy", 1, "-X-"}, {"RMRT", 2, "--X"}, {"RMRa", 0, "X--"}, {"SLCT", -1, "---"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        bar->selectRenderMode(toolBarCode(c.code));
        EXPECT_EQ(bar->getRenderMethod(), c.method);
        std::string lit;
        for (const Button* button : bar->getRenderModeButtons())
            lit += button->getLit() ? "X" : "-";
        EXPECT_EQ(lit, c.lit);
    }
    EXPECT_EQ(bar->getSelectedRenderMode(), toolBarCode("RMRa")) << "no render mode changes nothing";
    bar->selectRenderModeAt(3);
    bar->selectRenderModeAt(-1);
    EXPECT_EQ(bar->getRenderMethod(), -1) << "an index out of range does nothing";
    bar->selectRenderModeAt(1);
    EXPECT_EQ(bar->getRenderMethod(), 1);
}

// The drawn bar: 28-point buttons at a 32-point pitch, render modes from 4, tools from
// 32 R + 12, the separators between and the compact panel right of the last button.
TEST_F(ToolBarTest, ButtonsSitAtTheirPitchWithTheSeparatorsAndThePanel)
{
    SmartReference<LightSceneObject> light(new LightSceneObject(scene.get()));
    bar->setTools({light.get()});
    ASSERT_EQ(bar->getRenderModeButtons().size(), 3u);
    ASSERT_EQ(bar->getToolButtons().size(), 5u) << "SLCT XFRM LCON SASM SASE; the end marker has none";
    EXPECT_EQ(bar->getChildren().front().get(), bar->getMiniPanel()) << "the panel is always the first child";
    for (size_t i = 0; i < 3; ++i) {
        const GUIRect& b = bar->getRenderModeButtons()[i]->getBounds();
        EXPECT_FLOAT_EQ(b.getX0(), 4.0f + 32.0f * float(i));
        EXPECT_FLOAT_EQ(b.getWidth(), 28.0f);
        EXPECT_FLOAT_EQ(b.getHeight(), 28.0f);
    }
    for (size_t i = 0; i < 5; ++i)
        EXPECT_FLOAT_EQ(bar->getToolButtons()[i]->getBounds().getX0(), 32.0f * 3 + 12.0f + 32.0f * float(i));
    EXPECT_FLOAT_EQ(bar->getRenderModeSeparator()->getBounds().getX0(), 32.0f * 3 + 8.0f);
    EXPECT_FLOAT_EQ(bar->getToolsSeparator()->getBounds().getX0(), 32.0f * 8 + 12.0f);
    EXPECT_FLOAT_EQ(bar->getMiniPanel()->getBounds().getX0(), 32.0f * 8 + 16.0f);
    EXPECT_FLOAT_EQ(bar->getMiniPanel()->getBounds().getX1(), 400.0f);
    // The probes place mini settings through the window, which shows the separator.
    EXPECT_EQ(bar->getToolsSeparator()->getHidden(), bar->getMiniPanel()->getChildCount() == 0);
    // A tool with art shows its icon; one without shows the first letter of its name.
    const Button* hybrid = bar->getRenderModeButtons()[1];
    EXPECT_EQ(std::string(hybrid->getText()), hybrid->getIcon() ? "" : "H");
    EXPECT_NE(bar->getToolButtons()[2]->getIcon(), nullptr) << "the light controller's art";
    EXPECT_STREQ(bar->getToolButtons()[2]->getText(), "");

    // A click on a button selects its tool and lights it alone.
    bar->getToolButtons()[4]->click();
    EXPECT_EQ(activeType(), toolBarCode("SASE"));
    std::string lit;
    for (const Button* button : bar->getToolButtons())
        lit += button->getLit() ? "X" : "-";
    EXPECT_EQ(lit, "----X");

    // A rebuild keeps the active type; a type the new list lacks falls back to the first.
    bar->setTools({});
    EXPECT_EQ(activeType(), toolBarCode("SASE"));
    bar->setTools({light.get()});
    bar->getToolButtons()[2]->click();
    EXPECT_EQ(activeType(), toolBarCode("LCON"));
    bar->setTools({});
    EXPECT_EQ(activeType(), toolBarCode("SLCT"));
    EXPECT_EQ(bar->getChildren().front().get(), bar->getMiniPanel());
}

// A control of a fixed size in a compact settings strip.
class ToolBarStripBox : public Control {
public:
    explicit ToolBarStripBox(float width) { setBounds(GUIRect(0.0f, 0.0f, width, 20.0f)); }
};

// A tool whose compact settings are groups of boxes with a space after each group, as
// the painting tools lay out a label, its slider and its box.
class ToolBarStripTool : public VPTool {
public:
    ToolBarStripTool(std::vector<std::vector<float>> groups) : VPTool(makeToolCode('S', 'T', 'R', 'P'), "Strip"), groups(std::move(groups)) {}
    void placeMiniUI(Window& window) override
    {
        auto* bar = dynamic_cast<AutoWindow*>(&window);
        ASSERT_NE(bar, nullptr);
        for (const std::vector<float>& group : groups) {
            for (float width : group)
                bar->addElement(SmartReference<Control>(new ToolBarStripBox(width)));
            bar->addSpace(6.0f);
        }
        bar->addStretchSpace();
        bar->arrangeElements();
    }
    std::vector<std::vector<float>> groups;
};

// At the window's default width (and narrower) every control of the compact settings
// shows whole inside the strip; the groups that do not fit leave it whole for the
// overflow button, and come back when the bar grows.
TEST_F(ToolBarTest, TheCompactSettingsShowWholeOrFoldIntoTheOverflow)
{
    const std::vector<float> pair = {120.0f, 40.0f};
    const struct {
        const char* name;
        float width;
        std::vector<std::vector<float>> groups;
        bool folds;
    } cases[] = {
        {"three pairs fit", 1280.0f, {pair, pair, pair}, false},
        {"ten pairs at the default width", 1280.0f, std::vector<std::vector<float>>(10, pair), true},
        {"the painter's strip at the default width", 1280.0f,
         {pair, pair, pair, pair, pair, {70.0f, 58.0f, 64.0f, 40.0f, 16.0f}}, true},
        {"a first group wider than the strip", 700.0f, {std::vector<float>(20, 40.0f)}, true},
        {"one pair in a narrow bar", 800.0f, {pair}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SmartReference<ToolBarStripTool> tool(new ToolBarStripTool(c.groups));
        std::vector<SmartReference<VPTool>> modes, tools;
        // The painter's tool count: its buttons take the left of the bar.
        for (int i = 0; i < 12; ++i)
            tools.emplace_back(new ToolBarProbeTool(makeToolCode('P', 'R', 'B', char('a' + i)), "Probe"));
        tools.insert(tools.begin(), SmartReference<VPTool>(tool.get()));
        bar->setBounds(GUIRect(0.0f, 0.0f, c.width, ToolBar::kBarHeight));
        bar->setTools(modes, tools);
        ASSERT_EQ(activeType(), tool->getType());
        auto* mini = dynamic_cast<ToolBar::ToolSettings*>(bar->getMiniPanel());
        ASSERT_NE(mini, nullptr);
        const GUIRect panel = mini->getBounds();
        ASSERT_GT(panel.getWidth(), 200.0f);
        EXPECT_LE(panel.getX1(), c.width);

        size_t boxes = 0;
        for (const auto& group : c.groups)
            boxes += group.size();
        size_t shownBoxes = 0;
        float lastRight = 0.0f;
        for (unsigned i = 0; i < mini->getChildCount(); ++i) {
            const SmartReference<Control> child = mini->getChild(i);
            const GUIRect r = child->getBounds();
            if (r.getHeight() <= 0.0f)
                continue;  // a space
            EXPECT_GE(r.getX0(), 0.0f) << i;
            EXPECT_LE(r.getX1(), panel.getWidth() - ToolBar::ToolSettings::kPadX) << i;
            EXPECT_GE(r.getY0(), 0.0f) << i;
            EXPECT_LE(r.getY1(), panel.getHeight()) << i;
            EXPECT_GE(r.getX0(), lastRight) << "control " << i << " lies over the one before";
            lastRight = r.getX1();
            if (dynamic_cast<ToolBarStripBox*>(child.get()))
                ++shownBoxes;
        }
        size_t foldedBoxes = 0;
        for (const SmartReference<Control>& folded : mini->getFoldedControls())
            if (dynamic_cast<ToolBarStripBox*>(folded.get()))
                ++foldedBoxes;
        EXPECT_EQ(shownBoxes + foldedBoxes, boxes);
        EXPECT_EQ(foldedBoxes > 0, c.folds);
        EXPECT_EQ(mini->getOverflowButton() != nullptr, c.folds);
        if (c.folds) {
            EXPECT_GT(shownBoxes, 0u) << "what fits stays on the strip";
            // Whole groups leave, unless the first group alone is too wide.
            if (c.groups.size() > 1) {
                size_t kept = 0;
                for (const auto& group : c.groups) {
                    if (kept + group.size() > shownBoxes)
                        break;
                    kept += group.size();
                }
                EXPECT_EQ(kept, shownBoxes) << "a group was split";
            }
            const GUIRect more = mini->getOverflowButton()->getBounds();
            EXPECT_EQ(mini->getOverflowButton()->getParent(), mini);
            EXPECT_LE(more.getX1(), panel.getWidth());
            EXPECT_GE(more.getY0(), 0.0f);
            EXPECT_LE(more.getY1(), panel.getHeight());
        }

        // Wide enough again, everything is back on the strip and the button gone.
        bar->setBounds(GUIRect(0.0f, 0.0f, 4000.0f, ToolBar::kBarHeight));
        EXPECT_TRUE(mini->getFoldedControls().empty());
        EXPECT_EQ(mini->getOverflowButton(), nullptr);
        size_t all = 0;
        for (unsigned i = 0; i < mini->getChildCount(); ++i)
            if (dynamic_cast<ToolBarStripBox*>(mini->getChild(i).get()))
                ++all;
        EXPECT_EQ(all, boxes);
        bar->setTools({}, {});
    }
}

// A tool someone else made active (not one of the bar's) survives a rebuild; one of the
// bar's keeps its instance across a new selection, with no change event.
TEST_F(ToolBarTest, ARebuildKeepsTheToolInUse)
{
    SmartReference<VPTool> foreign(new VPTool(toolBarCode("FRGN"), "Foreign"));
    ToolState::editor().setActiveTool(foreign);
    bar->setTools({});
    EXPECT_EQ(ToolState::editor().getActiveTool(), foreign.get());
    for (const Button* button : bar->getToolButtons())
        EXPECT_FALSE(button->getLit());

    ASSERT_TRUE(bar->selectTool(toolBarCode("XFRM")));
    VPTool* inUse = ToolState::editor().getActiveTool();
    EventQueue::clearEvents();
    bar->setTools({});
    EXPECT_EQ(ToolState::editor().getActiveTool(), inUse) << "the same instance";
    EXPECT_TRUE(bar->getToolButtons()[1]->getLit());
    EXPECT_EQ(EventQueue::size(), 0u);
}

// A tool in use that cannot stand for the fresh one of its type (it edits something the
// new selection replaced) gives way to it: the fresh instance becomes the tool in use.
class ToolBarBoundProbe : public ToolBarProbeTool {
public:
    ToolBarBoundProbe() : ToolBarProbeTool(toolBarCode("PFUL"), "Transform") {}
    bool mayStandFor(const VPTool&) const override { return false; }
};

TEST_F(ToolBarTest, AToolInUseOverReplacedDataGivesWayToTheFreshOne)
{
    SmartReference<VPTool> first(new ToolBarBoundProbe());
    bar->setTools({}, {SmartReference<VPTool>(), first});
    ASSERT_TRUE(bar->selectTool(toolBarCode("PFUL")));
    ASSERT_EQ(ToolState::editor().getActiveTool(), first.get());
    SmartReference<VPTool> fresh(new ToolBarBoundProbe());
    bar->setTools({}, {SmartReference<VPTool>(), fresh});
    EXPECT_EQ(ToolState::editor().getActiveTool(), fresh.get()) << "the fresh instance";
    EXPECT_FALSE(first->isActive());
}

TEST_F(ToolBarTest, ReselectingTheActiveTypeQueuesAChangeToItself)
{
    bar->setTools({});
    ASSERT_TRUE(bar->selectTool(toolBarCode("XFRM")));
    EventQueue::clearEvents();
    ASSERT_TRUE(bar->selectTool(toolBarCode("XFRM")));
    SmartReference<Event> event = EventQueue::nextEvent();
    auto* change = dynamic_cast<EventToolChange*>(event.get());
    ASSERT_NE(change, nullptr);
    EXPECT_EQ(change->previousTool, toolBarCode("XFRM"));
    EXPECT_EQ(change->newTool, toolBarCode("XFRM"));
    EXPECT_FALSE(bar->selectTool(toolBarCode("TRSL")));
    EXPECT_EQ(activeType(), 0u) << "a type no entry has leaves no tool active";
}

}  // namespace
}  // namespace qorv

namespace qorv {
namespace {

// Every tool type with art names an image the art script made (a misspelt name would
// leave its button blank), and one type per code.
TEST(ToolBarIcons, EveryNamedImageIsInTheData)
{
    std::vector<uint32_t> types = ToolBar::typesWithIcons();
    ASSERT_GT(types.size(), 40u);
    for (uint32_t type : types) {
        const std::string image = ToolBar::iconImageFor(type);
        EXPECT_TRUE(std::filesystem::exists("data/gui/control/" + image)) << image;
    }
    std::sort(types.begin(), types.end());
    EXPECT_EQ(std::adjacent_find(types.begin(), types.end()), types.end()) << "a tool type listed twice";
    EXPECT_EQ(ToolBar::iconImageFor(makeToolCode('T', 'E', 'S', 'T')), nullptr);
}

// Content that asks for a fixed height, as a tool's settings panel does.
class ToolSettingsTall : public Control {
public:
    explicit ToolSettingsTall(float h) { setBounds(GUIRect(0.0f, 0.0f, 280.0f, h)); }
};

// Shown floating before any tool had settings, the window is made at its minimum; the
// first settings placed grow its frame to the default size, later ones leave the size
// the user set alone, and a window shown with settings is never resized by them.
TEST(ToolSettingsWindowTest, AFloatingWindowShownEmptyGrowsOnceForTheFirstSettings)
{
    UIFrameHeadlessPlatform desktop;
    UIFrame::setPlatform(&desktop);
    UIFrameDesc desc;
    desc.width = 1024;
    desc.height = 900;
    desc.frameBar = false;
    UIFrame::create(desc);
    UIFrame::updateAll();
    {
        SmartReference<ToolSettingsWindow> window(new ToolSettingsWindow());
        UIFrame::showWindow(window);
        UIFrame* frame = UIFrame::getFrame("toolsettings");
        ASSERT_NE(frame, nullptr);
        ASSERT_NE(frame, UIFrame::getMainFrame());
        const int emptyHeight = frame->getViewHeight();
        EXPECT_NEAR(window->getBounds().getHeight(), ToolSettingsWindow::kMinHeight, 1.0f);
        window->settingsPanel().addElement(SmartReference<Control>(new ToolSettingsTall(900.0f)));
        window->settingsPlaced();
        // The dock's layout of the frame's borders, title and tab strip may round a few
        // points away.
        EXPECT_GE(frame->getViewHeight(), emptyHeight + 450);
        EXPECT_NEAR(window->getBounds().getHeight(), ToolSettingsWindow::kMaxDefaultHeight, 8.0f);
        const int grown = frame->getViewHeight();
        // The user makes it short again; the next tool's settings leave it so.
        frame->setPlacement(0, 0, frame->getViewWidth(), emptyHeight, false);
        frame->getRoot()->resize(GUIRect(0.0f, 0.0f, float(frame->getViewWidth()), float(emptyHeight)), true, 0);
        window->clearSettings();
        window->settingsPanel().addElement(SmartReference<Control>(new ToolSettingsTall(900.0f)));
        window->settingsPlaced();
        EXPECT_EQ(frame->getViewHeight(), emptyHeight);
        EXPECT_GT(grown, emptyHeight);
    }
    UIFrame::destroyAll();
    UIFrame::setPlatform(nullptr);
}

TEST(ToolSettingsWindowTest, TakesNoGlobalInputAndAcceptsOnlyLibraryBrushes)
{
    SmartReference<ToolSettingsWindow> window(new ToolSettingsWindow());
    EXPECT_EQ(window->getId(), "toolsettings");
    EXPECT_FALSE(window->receivesGlobalInput());
    EXPECT_EQ(window->getMinWidth(), 300.0f);
    EXPECT_EQ(window->getMinHeight(), 180.0f);
    EXPECT_EQ(window->getDefaultWidth(), 300.0f);
    EXPECT_EQ(window->getDefaultHeight(), 180.0f);
    struct Case {
        const char* what;
        SmartReference<DragPayload> payload;
        bool accepted;
    };
    auto library = [](int32_t kind) {
        SmartReference<DragPayloadLibrary> payload(new DragPayloadLibrary());
        payload->nodeKind = kind;
        payload->path = "brushes/Round.lqbrush";
        return SmartReference<DragPayload>(payload.get());
    };
    const Case cases[] = {
        {"a library brush", library(DragPayloadLibrary::kKindBrush), true},
        {"a library material", library(DragPayloadLibrary::kKindMaterial), false},
        {"another payload", SmartReference<DragPayload>(new DragPayload()), false},
        {"nothing", SmartReference<DragPayload>(), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(window->dragHover(5.0f, 5.0f, c.payload), c.accepted) << c.what;
}

struct ToolBarEditorTest : testing::EditorFixture {};

// The render mode lives in the scene's render object: a rebuild lights the stored one,
// a render-mode button stores its index.
TEST_F(ToolBarEditorTest, RenderModeButtonsStoreTheRenderersIndex)
{
    RenderSceneObject* render = editor->getScene()->render;
    ASSERT_NE(render, nullptr);
    render->renderOptions.renderer = 1;
    SmartReference<ToolBar> bar(new ToolBar());
    bar->setTools({});
    ASSERT_EQ(bar->getRenderModeButtons().size(), 3u);
    EXPECT_TRUE(bar->getRenderModeButtons()[1]->getLit()) << "Hybrid";
    EXPECT_FALSE(bar->getRenderModeButtons()[0]->getLit());
    bar->getRenderModeButtons()[2]->click();
    EXPECT_EQ(render->renderOptions.renderer, 2);
    EXPECT_EQ(ToolBar::storedRenderer(), 2);
    bar->selectRenderMode(toolBarCode("SLCT"));
    EXPECT_EQ(render->renderOptions.renderer, 2) << "no match keeps the renderer";
    ToolState::editor().setActiveTool(nullptr);
}

// A tool hotkey's request waits while a control holds the left mouse button.
TEST_F(ToolBarEditorTest, RequestsWaitWhileTheLeftButtonIsHeld)
{
    VPTool::registerType(toolBarCode("SLCT"), &makeToolBarProbe<'S', 'L', 'C', 'T'>);
    VPTool::registerType(toolBarCode("XFRM"), &makeToolBarProbe<'X', 'F', 'R', 'M'>);
    SmartReference<ToolBar> bar(new ToolBar());
    bar->setTools({});
    bar->selectTool(toolBarCode("SLCT"));
    SmartReference<Control> held(new Control());
    GUI::forceMouseDown(Input::LMB, held);
    VPTool::requestTool(toolBarCode("XFRM"));
    bar->update();
    EXPECT_EQ(VPTool::requestedTool(), toolBarCode("XFRM")) << "kept for a later tick";
    EXPECT_EQ(ToolState::editor().getActiveTool()->getType(), toolBarCode("SLCT"));
    GUI::clearMouseDown();
    bar->update();
    EXPECT_EQ(ToolState::editor().getActiveTool()->getType(), toolBarCode("XFRM"));
    EXPECT_EQ(VPTool::requestedTool(), 0u);

    // A selection made by the press (a marquee's release) does not replace the tool
    // handling it: the rebuild waits for the update after the release.
    VPTool* handling = ToolState::editor().getActiveTool();
    const int32_t rebuilds = bar->getRebuildCount();
    GUI::forceMouseDown(Input::LMB, held);
    bar->setTools({});
    EXPECT_EQ(ToolState::editor().getActiveTool(), handling);
    EXPECT_EQ(bar->getRebuildCount(), rebuilds);
    EXPECT_TRUE(VPTool::RequestPaletteRebuild);
    GUI::clearMouseDown();
    bar->update();
    EXPECT_EQ(bar->getRebuildCount(), rebuilds + 1);
    EXPECT_FALSE(VPTool::RequestPaletteRebuild);
    EXPECT_EQ(ToolState::editor().getActiveTool()->getType(), toolBarCode("XFRM")) << "the same type again";
    ToolState::editor().setActiveTool(nullptr);
}

TEST_F(ToolBarEditorTest, TheNewToolFillsTheEditorsToolSettingsWindow)
{
    VPTool::registerType(toolBarCode("SLCT"), &makeToolBarProbe<'S', 'L', 'C', 'T'>);
    auto* settings = editor->getWindow<ToolSettingsWindow>("toolsettings");
    ASSERT_NE(settings, nullptr);
    SmartReference<ToolBar> bar(new ToolBar());
    bar->setTools({});
    bar->selectTool(toolBarCode("SLCT"));
    auto* select = static_cast<ToolBarProbeTool*>(ToolState::editor().getActiveTool());
    ASSERT_NE(select, nullptr);
    EXPECT_EQ(select->placedUI, 2) << "once by the rebuild, once by the selection";
    EXPECT_EQ(select->placedMiniUI, 2);
    // The settings go into the window's scrolled panel, and the next tool's replace them
    // (the last tool's rows stayed in the layout before and came back with the next one).
    ASSERT_EQ(settings->settingsPanel().getElementCount(), 1u);
    EXPECT_STREQ(settings->settingsPanel().getElement(0)->getText(), "SLCT");
    VPTool::registerType(toolBarCode("XFRM"), &makeToolBarProbe<'X', 'F', 'R', 'M'>);
    bar->setTools({});
    ASSERT_TRUE(bar->selectTool(toolBarCode("XFRM")));
    ASSERT_EQ(settings->settingsPanel().getElementCount(), 1u);
    EXPECT_STREQ(settings->settingsPanel().getElement(0)->getText(), "XFRM");
    ToolState::editor().setActiveTool(nullptr);
}

// The overflow button a folded strip shows opens the editor's Tool Settings window,
// where the folded controls are whole; it is pressed as the pointer presses it.
struct ToolBarFramedTest : testing::FramedEditorFixture {
    ToolBarFramedTest() { frameWidth = 1280, frameHeight = 720; }
};

TEST_F(ToolBarFramedTest, TheOverflowButtonOpensTheToolSettingsWindow)
{
    Window* settings = editor->getWindow("toolsettings");
    ASSERT_NE(settings, nullptr);
    ASSERT_FALSE(editor->isWindowVisible(settings));
    SmartReference<ToolBarStripTool> tool(new ToolBarStripTool(std::vector<std::vector<float>>(10, {120.0f, 40.0f})));
    SmartReference<ToolBar> bar(new ToolBar());
    bar->setBounds(GUIRect(0.0f, 0.0f, 1280.0f, ToolBar::kBarHeight));
    bar->setTools({}, {SmartReference<VPTool>(tool.get())});
    auto* mini = dynamic_cast<ToolBar::ToolSettings*>(bar->getMiniPanel());
    ASSERT_NE(mini, nullptr);
    Button* more = mini->getOverflowButton();
    ASSERT_NE(more, nullptr) << "ten pairs fold at this width";
    const GUIRect r = more->getBounds();
    const float x = 0.5f * (r.getX0() + r.getX1()), y = 0.5f * (r.getY0() + r.getY1());
    const Input input;
    more->mouseDown(Input::LMB, x, y, input);
    EXPECT_FALSE(editor->isWindowVisible(settings)) << "the press alone opens nothing";
    more->mouseUp(Input::LMB, x, y, input);
    EXPECT_TRUE(editor->isWindowVisible(settings));
    // A second press keeps the one window shown.
    more->mouseDown(Input::LMB, x, y, input);
    more->mouseUp(Input::LMB, x, y, input);
    EXPECT_TRUE(editor->isWindowVisible(settings));
    EXPECT_EQ(editor->getWindow("toolsettings"), settings);
    bar->setTools({}, {});
    ToolState::editor().setActiveTool(nullptr);
}

}  // namespace
}  // namespace qorv
