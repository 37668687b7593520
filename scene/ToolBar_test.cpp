#include "scene/ToolBar.h"
#include "scene/ToolSettingsWindow.h"

#include "app/Input.h"
#include "app/UserKeys.h"
#include "render/ToolState.h"
#include "gui/DragDrop.h"
#include "scene/EditorTestSupport.h"
#include "scene/Event.h"
#include "scene/LightSceneObject.h"
#include "scene/Scene.h"
#include "scene/VPToolLightController.h"
#include "scene/camera/CameraSceneObject.h"
#include "scene/camera/VPToolCamera.h"

#include <gtest/gtest.h>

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
    void placeUI(Window&) override { ++placedUI; }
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
    bar->selectTool(toolBarCode("SLCT"));
    ASSERT_EQ(activeType(), toolBarCode("SLCT"));
    auto* select = static_cast<ToolBarProbeTool*>(ToolState::editor().getActiveTool());
    EXPECT_TRUE(select->isActive());
    EXPECT_EQ(select->placedMiniUI, 1);
    EventQueue::clearEvents();

    bar->selectTool(toolBarCode("SASE"));
    EXPECT_FALSE(select->isActive());
    EXPECT_EQ(activeType(), toolBarCode("SASE"));
    SmartReference<Event> event = EventQueue::nextEvent();
    auto* change = dynamic_cast<EventToolChange*>(event.get());
    ASSERT_NE(change, nullptr);
    EXPECT_EQ(change->previousTool, toolBarCode("SLCT"));
    EXPECT_EQ(change->newTool, toolBarCode("SASE"));

    // A type the bar does not offer changes nothing.
    bar->selectTool(toolBarCode("TRSL"));
    EXPECT_EQ(activeType(), toolBarCode("SASE"));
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

TEST_F(ToolBarTest, RenderModesSelectTheRenderMethodByTheirPosition)
{
    struct Case {
        const char* code;
        int32_t method;
    };
    const Case cases[] = {{"RMHy", 1}, {"RMRT", 2}, {"RMRa", 0}, {"SLCT", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        bar->selectRenderMode(toolBarCode(c.code));
        EXPECT_EQ(bar->getRenderMethod(), c.method);
    }
    EXPECT_EQ(bar->getSelectedRenderMode(), toolBarCode("RMRa")) << "no render mode changes nothing";
}

}  // namespace
}  // namespace qorv

namespace qorv {
namespace {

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
    EXPECT_EQ(select->placedUI, 1);
    EXPECT_EQ(select->placedMiniUI, 1);
    ToolState::editor().setActiveTool(nullptr);
}

}  // namespace
}  // namespace qorv
