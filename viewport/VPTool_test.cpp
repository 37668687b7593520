/*
 * Exercises the viewport tools from outside: making them by four-character code, activation and
 * suspension, shared settings, modifier keys, double clicks and hotkeys. Two probe classes derived
 * from VPTool record which virtual calls reach them and expose state the tests read back. Much of
 * what is tested lives in statics of VPTool or in UserKeys and so outlasts a single test. A test
 * that replaces a hook or the frame counter therefore saves the old value first and puts it back
 * at its end. Key input is built by setting a key down and then calling finalize, before the tool
 * sees it.
 */
#include "render/ToolState.h"
#include "render/VPToolRenderMode.h"

#include "app/Input.h"
#include "app/UserKeys.h"
#include "core/Log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qorv {
namespace {

// The text must hold at least four characters, because indices 0 to 3 are read without a length
// check.
uint32_t toolCodeFromText(const char* text) { return makeToolCode(text[0], text[1], text[2], text[3]); }

std::string toolCodeText(uint32_t code)
{
    // Zero is the answer for no tool, and four NUL characters would make an unreadable failure
    // message.
    if (code == 0)
        return "0";
    // The first character sits in the top byte. Each cast keeps the low eight bits, so no masks
    // are needed: RMRa is 0x524D5261, shifting by 16 gives 0x524D, and the cast leaves 0x4D, which
    // is M.
    return {char(code >> 24), char(code >> 16), char(code >> 8), char(code)};
}

TEST(VPToolFactoryTest, KnownCodesMakeTheirToolsAndOthersLogTheCode)
{
    struct Case {
        const char* code;
        const char* name;  // null: no tool
    };
    const Case cases[] = {
        {"RMRa", "Raster"},
        {"RMHy", "Hybrid"},
        {"RMRT", "RT"},
        {"LPNT", nullptr},  // only the objects that supply it make it
        {"ABCD", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // The last error is global, so a message left by an earlier case would otherwise be read
        // as this one's.
        Log::clearLastError();
        SmartReference<VPTool> tool(VPTool::allocByType(toolCodeFromText(c.code)));
        std::string error;
        Log::getLastError(error);
        if (c.name) {
            // Fatal on purpose: the checks below dereference the tool.
            ASSERT_NE(tool.get(), nullptr);
            EXPECT_EQ(tool->getType(), toolCodeFromText(c.code));
            EXPECT_STREQ(tool->getName(), c.name);
            EXPECT_TRUE(VPTool::knowsType(tool->getType()));
            EXPECT_EQ(error, "");
        } else {
            EXPECT_EQ(tool.get(), nullptr);
            EXPECT_FALSE(VPTool::knowsType(toolCodeFromText(c.code)));
            // Searched for rather than compared whole, so text the log puts around the message
            // does not matter.
            EXPECT_NE(error.find(std::string("VPToolType ") + c.code + " not accounted for in AllocByType"),
                      std::string::npos)
                << error;
        }
    }
}

TEST(VPToolFactoryTest, ListsHoldTheirCodesInOrder)
{
    // Each code is followed by a blank, which is why the expected strings end in one. Comparing
    // the joined text checks content, order and length of a list at once.
    auto texts = [](const std::vector<uint32_t>& codes) {
        std::string out;
        for (uint32_t code : codes)
            out += toolCodeText(code) + " ";
        return out;
    };
    EXPECT_EQ(texts(VPTool::getSortedRenderModes()), "RMRa RMHy RMRT ");
    EXPECT_EQ(texts(VPTool::getSortedPaintSelectionTools()), "LPMS LPME LPPL LPPS LPFS LPUS LPCS WAND ");
    EXPECT_EQ(texts(VPTool::getSortedSceneSelectionTools()), "SASM SASE LAPL LAPS ");
    EXPECT_EQ(texts(VPTool::getSortedSceneTransformTools()), "SLCT TRSL ROT8 SCLE XFRM ");
    EXPECT_EQ(texts(VPTool::getSortedProjectorTransformTools()), "PTRS PROT PSCL PFUL ");
}

// A tool type with a settings record of its own.
class SettingsProbeTool : public VPTool {
public:
    // The default of 0.25 marks a fresh record; the sharing test writes 0.75 to tell a kept record
    // from a new one.
    struct ProbeSettings : Settings {
        float strength = 0.25f;
    };
    static constexpr uint32_t kType = makeToolCode('T', 'S', 'E', 'T');
    SettingsProbeTool() : VPTool(kType, "Settings Probe") {}
    void loadSettings() override { _loadSettings<ProbeSettings>(); }
    // Counts how often settings are bound, which the tests use to tell a full activation from a
    // resumption.
    void initSettings() override { ++initCount; }
    // Valid only after the first activation, since the pointer is null until then. The cast relies
    // on loadSettings having asked for a ProbeSettings record.
    ProbeSettings& settings() { return *static_cast<ProbeSettings*>(getToolSettings()); }
    void onActivate() override { log += "+"; }
    void onDeactivate() override { log += "-"; }
    int initCount = 0;
    // Order of the calls, plus for activate and minus for deactivate.
    std::string log;
};

TEST(VPToolTest, EveryInstanceOfATypeSharesOneSettingsRecord)
{
    SmartReference<SettingsProbeTool> first(new SettingsProbeTool());
    EXPECT_EQ(first->getToolSettings(), nullptr) << "bound on the first activation";
    first->setActive(true);
    ASSERT_NE(first->getToolSettings(), nullptr);
    EXPECT_EQ(first->initCount, 1);
    // Needs a record whose strength nobody has written yet in this process. The other tests
    // activate this probe type too but leave strength alone, so their order does not matter.
    EXPECT_FLOAT_EQ(first->settings().strength, 0.25f);
    first->settings().strength = 0.75f;
    first->setActive(false);
    // Gives up the first tool before the second is made, so the value read below has to come from
    // the store and not from a tool still in use.
    first = nullptr;

    SmartReference<SettingsProbeTool> second(new SettingsProbeTool());
    second->setActive(true);
    EXPECT_FLOAT_EQ(second->settings().strength, 0.75f) << "the store keeps the record for the process";
}

// The hooks are saved and set as plain function pointers, and only a lambda without captures
// converts to one, so the counts live at namespace scope.
int gToolActivationHookCalls = 0;
int gToolDeleteHookCalls = 0;

TEST(VPToolTest, ActivationAndSuspensionKeepTheirBookkeepingApart)
{
    void (*savedHook)() = VPTool::ActivationHook;
    VPTool::ActivationHook = [] { ++gToolActivationHookCalls; };
    gToolActivationHookCalls = 0;
    SmartReference<SettingsProbeTool> tool(new SettingsProbeTool());
    // A tool of another type goes active while the probe is suspended. It overwrites
    // mLastActiveToolType, so the later check proves that resuming writes it again.
    SmartReference<VPTool> other(new VPToolRenderModeRT());

    tool->setActive(true);
    EXPECT_TRUE(tool->isActive());
    EXPECT_EQ(tool->getActivationCount(), 1);
    EXPECT_EQ(VPTool::mLastActiveToolType, SettingsProbeTool::kType);
    EXPECT_EQ(gToolActivationHookCalls, 1);

    tool->suspendActive(false);
    EXPECT_FALSE(tool->isActive());
    other->setActive(true);
    EXPECT_EQ(VPTool::mLastActiveToolType, VPToolRenderModeRT::kType);
    EXPECT_EQ(gToolActivationHookCalls, 2);
    other->setActive(false);

    tool->suspendActive(true);  // resumed: counted and noted, but no cursor or buffers
    EXPECT_TRUE(tool->isActive());
    EXPECT_EQ(tool->getActivationCount(), 2);
    EXPECT_EQ(VPTool::mLastActiveToolType, SettingsProbeTool::kType);
    // Still 2, one call for each setActive(true); the resumption added none although it raised the
    // probe's activation count to 2.
    EXPECT_EQ(gToolActivationHookCalls, 2);
    EXPECT_EQ(tool->initCount, 1) << "resuming binds no settings";
    // Suspending and resuming do reach the virtual callbacks: plus from setActive, minus and plus
    // from the two suspendActive calls.
    EXPECT_EQ(tool->log, "+-+");
    VPTool::ActivationHook = savedHook;
}

TEST(VPToolTest, TheToolStateSuspendsAndResumesThroughTheTools)
{
    ToolState state;
    SmartReference<SettingsProbeTool> base(new SettingsProbeTool());
    SmartReference<VPTool> temporary(new VPToolRenderModeHybrid());
    state.setActiveTool(SmartReference<VPTool>(base.get()));
    // Fatal on failure, because restoring says nothing unless the base tool was really suspended.
    ASSERT_TRUE(state.suspendActiveTool(temporary));
    EXPECT_FALSE(base->isActive());
    EXPECT_TRUE(temporary->isActive());
    EXPECT_EQ(temporary->getActivationCount(), 1);
    state.restoreActiveTool();
    EXPECT_FALSE(temporary->isActive());
    EXPECT_TRUE(base->isActive());
    // One activation from setActiveTool and one from the restore. With initCount still 1 below,
    // the restore must have taken the resuming path that binds no settings.
    EXPECT_EQ(base->getActivationCount(), 2);
    EXPECT_EQ(base->initCount, 1);
    EXPECT_EQ(VPTool::mLastActiveToolType, SettingsProbeTool::kType);
}

class DeleteProbeTool : public VPTool {
public:
    explicit DeleteProbeTool(bool responds) : VPTool(makeToolCode('T', 'D', 'E', 'L'), "Delete Probe")
    {
        // Set in the constructor body because a derived class cannot name an inherited member in
        // its initializer list.
        mRespondsToGlobalDelete = responds;
    }
};

TEST(VPToolTest, TheDeleteKeyActsOnlyForToolsThatRespondToIt)
{
    void (*savedHook)() = VPTool::GlobalDeleteHook;
    VPTool::GlobalDeleteHook = [] { ++gToolDeleteHookCalls; };
    gToolDeleteHookCalls = 0;
    SmartReference<VPTool> responds(new DeleteProbeTool(true)), deaf(new DeleteProbeTool(false));
    // The deaf tool goes first, while the count is still 0, so a wrong call cannot hide behind the
    // one that is expected.
    deaf->onGlobalDelete();
    EXPECT_EQ(gToolDeleteHookCalls, 0);
    responds->onGlobalDelete();
    EXPECT_EQ(gToolDeleteHookCalls, 1);
    VPTool::GlobalDeleteHook = savedHook;
}

TEST(VPToolTest, GlobalKeysRecordTheHeldModifiers)
{
    struct Case {
        const char* what;
        uint32_t key;
        bool shift, ctrl, alt;
    };
    const Case cases[] = {
        {"shift", Input::Shift, true, false, false},
        {"ctrl", Input::Ctrl, false, true, false},
        {"alt", Input::Alt, false, false, true},
        {"super is neither", Input::Cmd, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new tool for each case, so no modifier flag recorded by the previous one carries over.
        SmartReference<VPTool> tool(new VPToolRenderModeRaster());
        Input input{};
        // The braces above leave the other keys up, so exactly one key is held in each case.
        input.keys[c.key].down = true;
        input.finalize(1.0 / 60.0);
        tool->globalInputKey(input);
        EXPECT_EQ(tool->isShiftDown(), c.shift);
        EXPECT_EQ(tool->isCtrlDown(), c.ctrl);
        EXPECT_EQ(tool->isAltDown(), c.alt);
    }
}

TEST(VPToolTest, DoubleClicksPairByFrameOrTimeAtTheExactSpot)
{
    // Two distinct viewport addresses; the tool only compares them.
    const int viewportStorage[2] = {};
    const Viewport* here = reinterpret_cast<const Viewport*>(&viewportStorage[0]);
    const Viewport* there = reinterpret_cast<const Viewport*>(&viewportStorage[1]);
    struct Press {
        const Viewport* viewport;
        vec2 position;
        int32_t button;
        uint32_t frame;
        double seconds;
        bool doubleClick;
    };
    struct Case {
        const char* what;
        std::vector<Press> presses;
    };
    // The rows fix the rule: viewport, position and button must match exactly, and the presses
    // must be either one frame apart or close in time. Frames 100 and 101 pair at 0.5 s, while
    // frames 100 and 102 pair at 0.2 s but not at 0.5 s. In the last row the press in frame 12 is
    // only one frame and 0.1 s after the one in frame 11, yet does not pair, because a double
    // click uses up both of its presses.
    const Case cases[] = {
        {"0.5 s apart in consecutive frames", {{here, {10, 20}, 1, 100, 1.0, false}, {here, {10, 20}, 1, 101, 1.5, true}}},
        {"0.2 s apart two frames apart", {{here, {10, 20}, 1, 100, 1.0, false}, {here, {10, 20}, 1, 102, 1.2, true}}},
        {"0.5 s apart two frames apart", {{here, {10, 20}, 1, 100, 1.0, false}, {here, {10, 20}, 1, 102, 1.5, false}}},
        {"a fraction of a pixel away", {{here, {10, 20}, 1, 100, 1.0, false}, {here, {10.25f, 20}, 1, 101, 1.1, false}}},
        {"another button", {{here, {10, 20}, 1, 100, 1.0, false}, {here, {10, 20}, 2, 101, 1.1, false}}},
        {"another viewport", {{here, {10, 20}, 1, 100, 1.0, false}, {there, {10, 20}, 1, 101, 1.1, false}}},
        {"no viewport", {{nullptr, {10, 20}, 1, 100, 1.0, false}, {nullptr, {10, 20}, 1, 101, 1.1, false}}},
        {"third starts anew, fourth pairs",
         {{here, {5, 5}, 1, 10, 2.0, false},
          {here, {5, 5}, 1, 11, 2.1, true},
          {here, {5, 5}, 1, 12, 2.2, false},
          {here, {5, 5}, 1, 13, 2.3, true}}},
    };
    const uint32_t savedFrame = VPTool::_frameCounter;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The tool remembers the last press, so sharing one between cases could pair the end of
        // one with the start of the next.
        SmartReference<VPTool> tool(new VPToolRenderModeRaster());
        for (size_t i = 0; i < c.presses.size(); ++i) {
            const Press& p = c.presses[i];
            // The frame number is not an argument of checkDoubleClickAt; it is read from this
            // static, which has to be set before the call.
            VPTool::_frameCounter = p.frame;
            EXPECT_EQ(tool->checkDoubleClickAt(p.viewport, p.position, p.button, p.seconds), p.doubleClick)
                << "press " << i;
        }
    }
    VPTool::_frameCounter = savedFrame;
}

class ToolHotkeyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The hotkey table is global. Clearing it before loading keeps bindings left by other
        // tests out of the result.
        UserKeys::clear();
        UserKeys::loadDefaultHotkeys();
    }
    void TearDown() override { UserKeys::clear(); }

    // The code the hotkey of `key` switches to with `active` active and `offered` offered.
    static std::string shortcut(uint32_t key, const char* active, const std::vector<const char*>& offered,
                                uint32_t modifierKey = Input::Nil)
    {
        Input input{};
        input.keys[key].down = true;
        if (modifierKey != Input::Nil)
            input.keys[modifierKey].down = true;
        // Turns the raw down flags into this frame's key state; flags set after this call would
        // not count as a press.
        input.finalize(1.0 / 60.0);
        auto isOffered = [&offered](uint32_t code) {
            for (const char* text : offered)
                if (toolCodeFromText(text) == code)
                    return true;
            return false;
        };
        // A null active text becomes code 0, which stands for no active tool.
        return toolCodeText(VPTool::checkToolShortcut(input, isOffered, active ? toolCodeFromText(active) : 0u));
    }
};

TEST_F(ToolHotkeyTest, RepeatedPressesCycleThroughTheOfferedToolsOfTheGroup)
{
    const std::vector<const char*> scene = {"SLCT", "TRSL", "ROT8", "SCLE", "XFRM", "SASM", "SASE", "LAPL", "LAPS"};
    std::vector<const char*> painting = scene;
    // The paint codes are appended after the scene ones, but this order has no effect: the list is
    // only asked whether it contains a code.
    painting.insert(painting.end(), {"LPMS", "LPME", "LPPL", "LPPS", "LPFS", "LPUS", "LPCS", "WAND"});
    struct Case {
        const char* what;
        uint32_t key;
        const char* active;
        std::vector<const char*> offered;
        const char* expected;
    };
    // The search starts after the active tool, skips what is not offered and wraps round. With
    // scene offered, M goes from SASM to SASE and back; with painting offered, LPME comes before
    // SASE. If the active tool is outside the group the first offered one wins, and if it is the
    // only one offered it is returned again.
    const Case cases[] = {
        {"marquee to ellipse", Input::M, "SASM", scene, "SASE"},
        {"ellipse wraps to marquee", Input::M, "SASE", scene, "SASM"},
        {"paint tools offered: marquee to paint ellipse", Input::M, "SASM", painting, "LPME"},
        {"tool outside the group: first offered", Input::M, "XFRM", scene, "SASM"},
        {"no tool active", Input::M, nullptr, painting, "LPMS"},
        {"transform wraps to the projector's", Input::T, "XFRM", {"XFRM", "PFUL"}, "PFUL"},
        {"projector's to transform", Input::T, "PFUL", {"XFRM", "PFUL"}, "XFRM"},
        {"only the active one offered", Input::T, "XFRM", {"XFRM"}, "XFRM"},
        {"none of the group offered", Input::K, "SLCT", scene, "0"},
        {"a key of no tool hotkey", Input::Z, "SLCT", scene, "0"},
        {"select", Input::Q, "SASM", scene, "SLCT"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(shortcut(c.key, c.active, c.offered), c.expected);
    }
}

TEST_F(ToolHotkeyTest, AHotkeyNeedsExactlyItsModifiersAndANewPress)
{
    const std::vector<const char*> offered = {"SASM", "SASE"};
    // M alone would give SASE here, so the 0 is due to the extra modifier.
    EXPECT_EQ(shortcut(Input::M, "SASM", offered, Input::Ctrl), "0");
    EXPECT_EQ(shortcut(Input::M, "SASM", offered, Input::Shift), "0");

    Input input{};
    input.keys[Input::M].down = true;
    input.finalize(1.0 / 60.0);
    // Begins a second frame with M still down, so finalize sees a held key and no new press.
    input.prepare();
    input.finalize(1.0 / 60.0);  // still held in the next frame
    // Accepts SASE, so the 0 below cannot come from having nothing to switch to.
    auto isOffered = [](uint32_t code) { return code == toolCodeFromText("SASE"); };
    EXPECT_EQ(VPTool::checkToolShortcut(input, isOffered, toolCodeFromText("SASM")), 0u);
}

}  // namespace
}  // namespace qorv
