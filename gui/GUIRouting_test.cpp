// Input routing of the GUI on headless frames: focus, mouse-over, drags, keys, the
// wheel and tooltips, with a clock the test controls.
#include "gui/GUI.h"

#include "gui/GuiTestSupport.h"
#include "gui/Tooltip.h"
#include "gui/TooltipWindow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace qorv {
namespace {

double sNow = 0.0;
std::vector<std::string>* sRoutingLog = nullptr;
std::vector<Input> sGlobal;

void note(const std::string& s)
{
    if (sRoutingLog)
        sRoutingLog->push_back(s);
}

// Logs every call it receives, by name.
class RoutingProbe : public Control {
public:
    RoutingProbe(const char* name, GUIRect bounds) { setText(name), setBounds(bounds); }
    bool tabStop = false;
    bool steals = false;
    bool eatsWheel = false;
    bool eatsKeys = false;
    bool exclusive = false;

    std::string n() const { return getText(); }
    void setFocused(bool f) override
    {
        Control::setFocused(f);
        note(n() + (f ? " focus" : " blur"));
    }
    void setMouseOver(bool o) override
    {
        Control::setMouseOver(o);
        note(n() + (o ? " over" : " out"));
    }
    void mouseDown(MouseButton b, float, float, const Input&) override { note(n() + " down" + std::to_string(b)); }
    void mouseUp(MouseButton b, float, float, const Input&) override { note(n() + " up" + std::to_string(b)); }
    void mouseDrag(MouseButton b, float, float, float, float, const Input&) override
    {
        note(n() + " drag" + std::to_string(b));
    }
    bool scrollWheel(float, const Input&) override
    {
        note(n() + " wheel");
        if (eatsWheel && onWheel)
            onWheel();
        return eatsWheel;
    }
    std::function<void()> onWheel;  // what a scrolled panel does to its children
    bool focusedInputKey(const Input&) override
    {
        note(n() + " key");
        return eatsKeys;
    }
    void focusedInputText(const char* text) override { note(n() + " text " + text); }
    void globalInputKey(const Input&) override { note(n() + " global"); }
    bool acceptsTabFocus() const override { return tabStop; }
    bool stealsMouseDrag() const override { return steals; }
    bool exclusiveFocusInput() const override { return exclusive; }
};

class GUIRoutingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        sRoutingLog = &log;
        sNow = 100.0;
        sGlobal.clear();
        GUI::setClock([] { return sNow; });
        GUI::EditorHooks hooks;
        // The hotkeys see every tick; keep the ticks in which a key went down.
        hooks.checkGlobalInput = [](const Input& input) {
            for (const Input::ButtonState& k : input.keys)
                if (k.pressed) {
                    sGlobal.push_back(input);
                    return;
                }
        };
        GUI::setEditorHooks(hooks);
        frame = gui.start();
        ASSERT_NE(frame, nullptr);
        root = frame->getRoot();
        panel = add(root, "panel", GUIRect(0, 0, 200, 200));
        a = add(panel, "a", GUIRect(10, 10, 50, 50));
        b = add(panel, "b", GUIRect(60, 10, 100, 50));
        c = add(panel, "c", GUIRect(110, 10, 150, 50));
        tick(300, 250);  // the pointer starts over the root only
        log.clear();
    }
    void TearDown() override
    {
        gui.stop();
        GUI::setClock(nullptr);
        GUI::setEditorHooks(GUI::EditorHooks());
        Tooltip::destroy();
        sRoutingLog = nullptr;
    }

    RoutingProbe* add(Control* parent, const char* name, GUIRect bounds)
    {
        auto* p = new RoutingProbe(name, bounds);
        parent->add(SmartReference<Control>(p));
        return p;
    }

    // One tick with the pointer at (x, y) and the given held state.
    void tick(int32_t x, int32_t y, bool left = false, bool right = false)
    {
        gui.tick(float(x), float(y), left, right);
    }

    void key(Input::Key k, bool shift = false, const char* text = "")
    {
        Input& in = frame->getInput();
        in.keys[k].down = true;
        in.keys[Input::Shift].down = shift;
        std::snprintf(in.text, sizeof(in.text), "%s", text);
        in.finalize(0.0);
        UIFrame::updateAll();
        in.prepare();
        in.keys[k].down = false;
        in.keys[Input::Shift].down = false;
        in.finalize(0.0);
        UIFrame::updateAll();
        in.prepare();
    }

    test::HeadlessGui gui;
    UIFrameHeadless* frame = nullptr;
    GUIRoot* root = nullptr;
    RoutingProbe *panel = nullptr, *a = nullptr, *b = nullptr, *c = nullptr;
    std::vector<std::string> log;
};

TEST_F(GUIRoutingTest, LeftPressFocusesBeforeMouseDownOtherButtonsDoNot)
{
    tick(20, 20);
    log.clear();
    tick(20, 20, true);
    EXPECT_EQ(log, (std::vector<std::string>{"a focus", "a down1"}));
    tick(20, 20);
    log.clear();
    tick(20, 20, false, true);
    EXPECT_EQ(log, (std::vector<std::string>{"a down3"}));
    EXPECT_EQ(GUI::getFocus().get(), a);
}

TEST_F(GUIRoutingTest, DragsStayWithThePressedControlUnlessANeighbourStealsThem)
{
    tick(20, 20);
    tick(20, 20, true);
    log.clear();
    tick(70, 20, true);  // onto b with the button held
    EXPECT_EQ(log, (std::vector<std::string>{"a out", "a drag1"})) << "b is not entered while a holds the button";
    tick(70, 20);
    EXPECT_EQ(log.back(), "a up1");

    b->steals = true;
    tick(20, 20);
    tick(20, 20, true);
    log.clear();
    tick(70, 20, true);
    EXPECT_EQ(log, (std::vector<std::string>{"a out", "b over", "a up1"}));
    EXPECT_EQ(GUI::getMouseDown(Input::LMB).get(), b) << "b took the press over";
    log.clear();
    tick(75, 20, true);
    EXPECT_EQ(log, (std::vector<std::string>{"b drag1"}));
}

TEST_F(GUIRoutingTest, TabCyclesThroughFocusableSiblings)
{
    a->tabStop = c->tabStop = true;  // b takes no tab focus
    struct Step {
        bool shift;
        RoutingProbe* expected;
    };
    tick(20, 20);
    tick(20, 20, true);
    tick(20, 20);
    const Step steps[] = {{false, c}, {false, a}, {true, c}, {true, a}};
    for (const Step& s : steps) {
        key(Input::Tab, s.shift);
        EXPECT_EQ(GUI::getFocus().get(), s.expected) << (s.shift ? "shift+tab" : "tab");
    }
    c->tabStop = false;
    key(Input::Tab);
    EXPECT_EQ(GUI::getFocus().get(), a) << "no other focusable sibling: focus stays";
}

TEST_F(GUIRoutingTest, KeysGoToTheFocusThenItsParentsThenTheHotkeys)
{
    tick(20, 20);
    tick(20, 20, true);
    tick(20, 20);
    log.clear();
    key(Input::Q, false, "q");
    EXPECT_EQ(log, (std::vector<std::string>{"a key", "panel key", "a text q"}));
    ASSERT_FALSE(sGlobal.empty()) << "unconsumed keys reach the editor's hotkeys";
    EXPECT_EQ(sGlobal[0].mouse.x, -1);
    EXPECT_EQ(sGlobal[0].mouse.y, -1);
    EXPECT_EQ(sGlobal[0].mouse.dx, 0);

    sGlobal.clear();
    panel->eatsKeys = true;
    key(Input::W);
    EXPECT_TRUE(sGlobal.empty()) << "a key the focus's parent consumed";

    panel->eatsKeys = false;
    a->exclusive = true;
    log.clear();
    key(Input::E);
    EXPECT_TRUE(sGlobal.empty());
    EXPECT_NE(std::find(log.begin(), log.end(), "a global"), log.end()) << "exclusive focus takes the global keys";
}

TEST_F(GUIRoutingTest, WheelGoesUpToTheFirstControlThatTakesIt)
{
    tick(20, 20);
    panel->eatsWheel = true;
    log.clear();
    Input& in = frame->getInput();
    in.mouse.wheel = 10;
    UIFrame::updateAll();
    in.mouse.wheel = 0;
    EXPECT_EQ(log, (std::vector<std::string>{"a wheel", "panel wheel"}));

    // The pointer left the window (a frame shown under it) and came back without moving:
    // the wheel still reaches what is under it.
    in.outsideView = true;
    in.finalize(0.0);
    UIFrame::updateAll();
    in.outsideView = false;
    in.finalize(0.0);
    UIFrame::updateAll();
    ASSERT_FALSE(GUI::getMouseOver());
    log.clear();
    in.mouse.wheel = 10;
    in.finalize(0.0);
    UIFrame::updateAll();
    in.mouse.wheel = 0;
    EXPECT_EQ(log, (std::vector<std::string>{"a wheel", "panel wheel"}));
}

// A floating frame over the main one: the wheel turned over it scrolls its own list,
// never the control of the frame beneath that was hovered last (the viewport, which
// would zoom). Rows: how the pointer came to rest over the list.
TEST_F(GUIRoutingTest, TheWheelOverAFloatingFrameScrollsItsOwnControls)
{
    panel->eatsWheel = true;  // the main frame's viewport takes every wheel turn
    UIFrameDesc desc;
    desc.x = 5;
    desc.y = 5;
    desc.width = desc.height = 100;
    desc.frameBar = false;
    desc.activate = false;
    auto* floating = static_cast<UIFrameHeadless*>(UIFrame::create(desc));
    UIFrame::updateAll();
    ASSERT_NE(floating->getRoot(), nullptr);
    RoutingProbe* list = add(floating->getRoot(), "list", GUIRect(0, 0, 100, 100));
    list->eatsWheel = true;
    Input& in = floating->getInput();

    const struct {
        const char* name;
        bool movedIn;  // a motion over the floating frame came before the wheel
    } rows[] = {{"the frame came up under a resting pointer", false}, {"the pointer moved onto the frame", true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        tick(20, 20);  // the main frame's "a" is hovered
        ASSERT_EQ(GUI::getMouseOver().get(), a);
        frame->getInput().finalize(0.0);  // and the pointer rests there from now on
        in.mouse.x = in.mouse.y = 40;
        if (row.movedIn) {
            in.mouse.x = in.mouse.y = 30;
            in.prepare();
            in.mouse.x = in.mouse.y = 40;
            in.finalize(0.0);
            UIFrame::updateAll();
        }
        in.prepare();  // from here the pointer rests
        log.clear();
        in.mouse.wheel = 10;
        in.finalize(0.0);
        UIFrame::updateAll();
        in.mouse.wheel = 0;
        in.prepare();
        EXPECT_NE(std::find(log.begin(), log.end(), "list wheel"), log.end());
        for (const char* beneath : {"a wheel", "panel wheel"})
            EXPECT_EQ(std::find(log.begin(), log.end(), beneath), log.end()) << beneath;
        EXPECT_EQ(GUI::getMouseOver().get(), list) << "the hover follows the scroll";
        EXPECT_FALSE(a->getMouseOver());
        // Back over the main frame: its own wheel still reaches its controls.
        tick(20, 20);
        tick(21, 20);
        log.clear();
        frame->getInput().mouse.wheel = 10;
        UIFrame::updateAll();
        frame->getInput().mouse.wheel = 0;
        EXPECT_EQ(log, (std::vector<std::string>{"a wheel", "panel wheel"}));
    }
}

// A panel that rebuilds its rows drops the control under a pointer at rest: the wheel
// goes to what is under the pointer now, so the panel still scrolls.
TEST_F(GUIRoutingTest, WheelAfterTheControlUnderARestingPointerWasRemovedReachesItsReplacement)
{
    tick(20, 20);
    panel->eatsWheel = true;
    ASSERT_EQ(GUI::getMouseOver().get(), a);
    const SmartReference<Control> old(a);
    ASSERT_TRUE(panel->remove(old));
    RoutingProbe* row = add(panel, "row", GUIRect(10, 10, 50, 50));
    log.clear();
    Input& in = frame->getInput();
    in.mouse.wheel = 10;
    in.finalize(0.0);
    UIFrame::updateAll();
    in.mouse.wheel = 0;
    EXPECT_EQ(std::vector<std::string>(log.begin(), log.begin() + std::min<size_t>(log.size(), 2)),
              (std::vector<std::string>{"row wheel", "panel wheel"}));
    EXPECT_EQ(GUI::getMouseOver().get(), row) << "the hover moves to the row under the pointer";
}

TEST_F(GUIRoutingTest, TooltipOpensOnlyAfterMoreThanHalfASecondAtRest)
{
    b->setTooltip("Press me", true);
    tick(70, 20);  // arrive at b at t = 100
    struct Step {
        double at;
        bool open;
    };
    const Step steps[] = {{100.3, false}, {100.5, false}, {100.51, true}};
    for (const Step& s : steps) {
        sNow = s.at;
        tick(70, 20);
        EXPECT_EQ(GUI::isTooltipOpen(), s.open) << s.at;
    }
    EXPECT_EQ(GUI::getTooltipText(), "Press me");
    // The window shows the text in a frame of its own, below the pointer.
    TooltipWindow* window = GUI::getTooltipWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->getCurrentText(), "Press me");
    ASSERT_NE(window->getFrame(), nullptr);
    EXPECT_NE(window->getFrame(), frame);
    // Made below the pointer, not made over it and moved there: a frame shown over the
    // pointer takes a click meant for the control (frame y grows upwards; the restore
    // placement is where the frame was made).
    int32_t px = 70, py = 20;
    frame->convertWorldToFrameCoords(px, py);
    int32_t x = 0, y = 0, w = 0, h = 0;
    bool maximised = false;
    window->getFrame()->getRestorePlacement(x, y, w, h);
    EXPECT_LE(y + h, py - 16) << "made with its top edge 16 points under the pointer";
    window->getFrame()->getPlacement(x, y, w, h, maximised);
    EXPECT_LE(y + h, py - 16) << "and stays there";
    EXPECT_EQ(x, px);
    EXPECT_TRUE(window->getFrame()->getDesc().passesPointer)
        << "a click or wheel turn over the tooltip goes through it to the control it describes";
    sNow = 100.6;
    tick(70, 20);
    EXPECT_EQ(GUI::getTooltipWindow(), window) << "it stays while the pointer rests";
    tick(72, 20);  // any motion closes it
    EXPECT_EQ(GUI::getTooltipWindow(), nullptr);
    sNow = 101.2;
    tick(72, 20);
    ASSERT_NE(GUI::getTooltipWindow(), nullptr) << "resting again reopens it";
    tick(72, 20, true);  // a press closes it
    EXPECT_EQ(GUI::getTooltipWindow(), nullptr);
    tick(72, 20);
    EXPECT_FALSE(GUI::isTooltipOpen());
    sNow = 102.0;
    tick(20, 20);  // a control without a tooltip
    sNow = 103.0;
    tick(20, 20);
    EXPECT_FALSE(GUI::isTooltipOpen());
}

TEST_F(GUIRoutingTest, ScrollingUnderARestingPointerMovesTheHoverAndItsTooltip)
{
    a->setTooltip("Shift along V", true);
    b->setTooltip("Contrast", true);
    // The panel scrolls its children left by 50 points: b comes under the pointer at a's place.
    panel->eatsWheel = true;
    panel->onWheel = [&] {
        a->setBounds(GUIRect(-40, 10, 0, 50));
        b->setBounds(GUIRect(10, 10, 50, 50));
    };
    tick(20, 20);
    sNow = 101.0;
    tick(20, 20);
    ASSERT_EQ(GUI::getTooltipText(), "Shift along V");
    Input& in = frame->getInput();
    in.mouse.wheel = -10;
    UIFrame::updateAll();
    in.mouse.wheel = 0;
    EXPECT_EQ(GUI::getMouseOver().get(), b) << "the control now under the pointer is hovered";
    EXPECT_FALSE(a->getMouseOver());
    EXPECT_TRUE(b->getMouseOver());
    EXPECT_FALSE(GUI::isTooltipOpen()) << "the scrolled-away control's tooltip closes";
    sNow = 101.3;
    tick(20, 20);
    EXPECT_FALSE(GUI::isTooltipOpen()) << "the new control waits its own delay";
    sNow = 101.6;
    tick(20, 20);
    EXPECT_EQ(GUI::getTooltipText(), "Contrast");
}

TEST_F(GUIRoutingTest, DeletingAFrameClearsTheSharedState)
{
    tick(20, 20);
    tick(20, 20, true);
    EXPECT_TRUE(GUI::getMouseOver());
    UIFrame::close(frame);
    UIFrame::close(frame);  // a second close is harmless
    UIFrame::updateAll();
    EXPECT_TRUE(UIFrame::getFrames().empty());
    EXPECT_FALSE(GUI::getMouseOver());
    EXPECT_FALSE(GUI::getFocus());
    EXPECT_FALSE(GUI::getMouseDown(Input::LMB));
    frame = nullptr;
}

TEST_F(GUIRoutingTest, FramesCreatedAndClosedInOneTickAndDelayedDestruction)
{
    UIFrameDesc desc;
    desc.width = desc.height = 50;
    desc.frameBar = false;
    desc.activate = false;
    UIFrame* extra = UIFrame::create(desc);
    UIFrame::close(extra);
    UIFrame::updateAll();  // joins the list, then is destroyed in the same tick
    EXPECT_EQ(UIFrame::getFrames().size(), 1u);

    UIFrame* later = UIFrame::create(desc);
    UIFrame::updateAll();
    UIFrame::close(later);
    UIFrame::delayDestruction();
    UIFrame::updateAll();
    EXPECT_EQ(UIFrame::getFrames().size(), 2u) << "kept one more tick";
    UIFrame::updateAll();
    EXPECT_EQ(UIFrame::getFrames().size(), 1u);
    EXPECT_TRUE(frame->isActive()) << "a frame created without activation does not take the keys";
}

TEST_F(GUIRoutingTest, OneRaisePerTickAndTheModalFramesDelay)
{
    UIFrameDesc desc;
    desc.width = desc.height = 50;
    desc.frameBar = false;
    desc.activate = false;
    auto* first = static_cast<UIFrameHeadless*>(UIFrame::create(desc));
    auto* second = static_cast<UIFrameHeadless*>(UIFrame::create(desc));
    UIFrame::updateAll();
    ASSERT_EQ(UIFrame::getFrames().size(), 3u);
    // Two frames gain focus in one tick: only the lower one is raised.
    first->setActive();
    second->setActive();
    UIFrame::updateAll();
    EXPECT_EQ(UIFrame::getFrames().back(), first);
    EXPECT_EQ(UIFrame::getFrames()[1], second);
    UIFrame::sortZOrder(frame);  // the main frame never moves
    EXPECT_EQ(UIFrame::getFrames().front(), frame);

    UIFrame::setModalFrame(second);
    root->setEnabled(false);
    UIFrame::destroy(second);
    EXPECT_FALSE(UIFrame::isModalOpen());
    EXPECT_TRUE(root->getEnabled()) << "every root is enabled again";
    UIFrame::updateAll();
    EXPECT_EQ(UIFrame::getFrames().size(), 3u) << "the modal frame goes one tick later";
    UIFrame::updateAll();
    EXPECT_EQ(UIFrame::getFrames().size(), 2u);
}

}  // namespace
}  // namespace qorv
