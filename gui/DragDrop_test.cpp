/*
 * Checks the drag state on two levels. The first tests call DragDrop directly on a small tree of
 * logging controls and cover the search for an origin, the hover notifications and the cursor. The
 * later ones run a headless GUI with a control that hands out payloads, first calling mouseDrag
 * themselves and at the end feeding pointer ticks so that the GUI drives the drag. The drag, the
 * cursor and the GUI are static state, so it is cleared after use to keep one test from affecting
 * the next.
 */
#include "gui/DragDrop.h"
#include "app/WindowSystem.h"

#include "gui/Control.h"
#include "gui/DragWindow.h"
#include "gui/GUI.h"
#include "gui/GuiTestSupport.h"
#include "gui/docking/WindowStack.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qorv {
namespace {

// Points at the running fixture's log, since the probes have no link to the fixture. It is null
// outside a DragDropTest, and dragEnter and dragExit use it unchecked, so probes may be notified
// only between SetUp and TearDown.
std::vector<std::string>* sDragLog = nullptr;

// A control that can be dragged, takes drops, or both, and logs the notifications.
class DragProbe : public Control {
public:
    DragProbe(const char* name, bool draggable, bool accepts) : mName(name), mDraggable(draggable), mAccepts(accepts) {}
    bool isDraggable(float, float) const override { return mDraggable; }
    bool dragHover(float, float, const SmartReference<DragPayload>&) override { return mAccepts; }
    void dragEnter(float, float, const SmartReference<DragPayload>&) override { sDragLog->push_back("enter " + mName); }
    void dragExit(float, float, const SmartReference<DragPayload>&) override { sDragLog->push_back("exit " + mName); }

private:
    std::string mName;
    bool mDraggable, mAccepts;
};

class DragDropTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        sDragLog = &log;
        root = new DragProbe("root", false, false);
        row = new DragProbe("row", true, true);
        label = new DragProbe("label", false, false);
        other = new DragProbe("other", false, true);
        // label sits inside row and neither drags nor accepts, so calls on it must climb to row.
        // root does neither and has no parent, so a climb that reaches it finds nothing.
        root->add(row);
        row->add(label);
        root->add(other);
    }
    void TearDown() override
    {
        // Comes before the log pointer is reset, because a probe notified here would write through
        // it.
        DragDrop::clear();
        sDragLog = nullptr;
    }

    std::vector<std::string> log;
    SmartReference<DragProbe> root, row, label, other;
};

TEST_F(DragDropTest, APressOnAChildStartsFromTheDraggableAncestor)
{
    DragDrop::mouseDown(root.get(), 1, 2);
    EXPECT_EQ(DragDrop::getOriginControl(), nullptr) << "nothing draggable: nothing changes";
    DragDrop::mouseDown(label.get(), 3, 4);
    EXPECT_EQ(DragDrop::getOriginControl(), row.get());
    float x = 0, y = 0;
    DragDrop::getClickPos(x, y);
    EXPECT_EQ(x, 3.0f);
    EXPECT_EQ(y, 4.0f);
    DragDrop::mouseUp();
    EXPECT_EQ(DragDrop::getOriginControl(), nullptr) << "a release always starts fresh";
}

TEST_F(DragDropTest, HoverExitsTheOldTargetBeforeEnteringTheNew)
{
    DragDrop::setPayload(SmartReference<DragPayload>(new DragPayload()));
    constexpr WindowSystem::MouseCursor kNotAllowed = 10;
    WindowSystem::setMouseCursor(kNotAllowed);
    EXPECT_FALSE(DragDrop::dragMoved(root.get(), 4, 4));
    EXPECT_EQ(WindowSystem::getMouseCursor(), kNotAllowed) << "no target leaves the cursor";
    EXPECT_TRUE(DragDrop::dragMoved(label.get(), 5, 5)) << "the accepting ancestor takes it";
    EXPECT_EQ(WindowSystem::getMouseCursor(), 0) << "a target shows the arrow";
    EXPECT_EQ(DragDrop::getDragTarget(), row.get());
    // label resolved to row before and row resolves to itself now, so the target is unchanged and
    // the log keeps its single entry.
    EXPECT_TRUE(DragDrop::dragMoved(row.get(), 6, 5));
    EXPECT_EQ(log, (std::vector<std::string>{"enter row"})) << "moving within one target sends nothing";
    EXPECT_TRUE(DragDrop::dragMoved(other.get(), 7, 5));
    EXPECT_EQ(log, (std::vector<std::string>{"enter row", "exit row", "enter other"}));
    // root accepts nothing, so the old target gets its exit and no enter follows. The position is
    // still recorded, as (8, 9) below shows.
    EXPECT_FALSE(DragDrop::dragMoved(root.get(), 8, 9));
    EXPECT_EQ(log.back(), "exit other");
    EXPECT_EQ(DragDrop::getDragTarget(), nullptr);
    float x = 0, y = 0;
    DragDrop::getWorldPos(x, y);
    EXPECT_EQ(x, 8.0f);
    EXPECT_EQ(y, 9.0f);
    DragDrop::setDragTarget(other.get());
    EXPECT_EQ(log.size(), 4u) << "setting the target sends nothing";
    WindowSystem::setMouseCursor(kNotAllowed);
    DragDrop::clear();
    EXPECT_EQ(WindowSystem::getMouseCursor(), 0) << "ending a drag resets the cursor";
    // The first clear already ended the drag, so this one must not touch a cursor that something
    // else has set.
    WindowSystem::setMouseCursor(kNotAllowed);
    DragDrop::clear();
    EXPECT_EQ(WindowSystem::getMouseCursor(), kNotAllowed) << "without a drag the cursor is left alone";
    WindowSystem::setMouseCursor(0);
    EXPECT_FALSE(DragDrop::isDragging());
    EXPECT_EQ(DragDrop::getDragTarget(), nullptr);
}

TEST_F(DragDropTest, ALibraryItemShowsNotAllowedUntilATargetTakesIt)
{
    constexpr WindowSystem::MouseCursor kNotAllowed = 10;
    const struct {
        bool library;
        Control* over;
        WindowSystem::MouseCursor cursor;
    } cases[] = {
        {true, root.get(), kNotAllowed},  // nothing accepts: not allowed
        {true, label.get(), 0},           // the accepting row: the arrow
        {false, root.get(), 5},           // other payloads leave the cursor alone
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.library);
        // 5 differs from both 10 and 0, so the check can tell a cursor left alone from one that
        // was set.
        WindowSystem::setMouseCursor(5);
        DragDrop::setPayload(c.library ? SmartReference<DragPayload>(new DragPayloadLibrary())
                                       : SmartReference<DragPayload>(new DragPayload()));
        DragDrop::dragMoved(c.over, 1, 1);
        EXPECT_EQ(WindowSystem::getMouseCursor(), c.cursor);
        DragDrop::clear();
    }
    WindowSystem::setMouseCursor(0);
}

// ---- Starting a drag: the threshold, the payload and the drag frame ----

// A draggable control with a size that hands out a payload (or none) and counts the asks.
class Source : public Control {
public:
    explicit Source(GUIRect bounds) { setBounds(bounds); }
    bool isDraggable(float, float) const override { return true; }
    SmartReference<DragPayload> getDragPayload(float, float) override
    {
        ++asked;
        return payload;
    }
    void onBeginMouseDrag() override { ++begun; }

    SmartReference<DragPayload> payload{new DragPayload()};
    int asked = 0, begun = 0;
};

class DragFrameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        main = gui.start();
        ASSERT_NE(main, nullptr);
        source = new Source(GUIRect(100, 100, 160, 120));
        main->getRoot()->add(SmartReference<Control>(source.get()));
    }
    void TearDown() override
    {
        // The drag is cleared and the GUI reset before source is dropped and the headless GUI
        // stops, while the controls they may refer to still exist.
        DragDrop::clear();
        // The flag is static, so a test that stops with it cleared would otherwise pass it on to
        // the next one.
        DragDrop::setForceRepositionOnDrag(true);
        GUI::reset();
        source = nullptr;
        gui.stop();
    }

    // One tick of the main frame with the pointer at (x, y).
    void tick(int32_t x, int32_t y, bool left) { gui.tick(float(x), float(y), left); }

    // The stack and drag window a drag frame carries.
    static DragWindow* dragWindowOf(UIFrame* frame)
    {
        // Looks two levels down, from the root to a WindowStack to a DragWindow. The result is
        // null for a frame without one.
        for (const SmartReference<Control>& c : frame->getRoot()->getChildren())
            if (auto* stack = dynamic_cast<WindowStack*>(c.get()))
                for (const SmartReference<Control>& w : stack->getChildren())
                    if (auto* window = dynamic_cast<DragWindow*>(w.get()))
                        return window;
        return nullptr;
    }

    test::HeadlessGui gui;
    UIFrameHeadless* main = nullptr;
    SmartReference<Source> source;
};

TEST_F(DragFrameTest, TheDragStartsAtTheScaledThresholdAndAsksForThePayloadOnce)
{
    struct Case {
        float multiplier;
        float below, at;  // pointer travel just under the threshold, and at it
    };
    // The threshold is ceil(5 x multiplier): 5, then ceil(7.5) = 8, then 10. Reaching it exactly
    // starts the drag.
    for (const Case& c : {Case{1.0f, 4.0f, 5.0f}, Case{1.5f, 7.0f, 8.0f}, Case{2.0f, 9.0f, 10.0f}}) {
        SCOPED_TRACE(c.multiplier);
        main->setPointToPixelMultiplier(c.multiplier);
        source->asked = 0;
        DragDrop::mouseDown(source.get(), 110, 105);
        EXPECT_EQ(DragDrop::mouseDrag(110, 105 + c.below), nullptr);
        // The factors 0.6 and 0.8 keep the length equal to below: for 4 the offset is (2.4, 3.2),
        // of length 4, while its axes add up to 5.6 and would pass the threshold of 5.
        EXPECT_EQ(DragDrop::mouseDrag(110 - c.below * 0.6f, 105 + c.below * 0.8f), nullptr) << "distance, not axes";
        EXPECT_EQ(source->asked, 0) << "no payload is asked for below the threshold";
        UIFrame* frame = DragDrop::mouseDrag(110 + c.at, 105);
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(source->asked, 1);
        EXPECT_EQ(source->begun, 1);
        EXPECT_TRUE(DragDrop::isDragging());
        // The test called mouseDrag itself, so it also disposes of the frame it got before the
        // next multiplier is tried.
        DragDrop::clear();
        UIFrame::destroy(frame);
        UIFrame::updateAll();
        source->begun = 0;
    }
}

TEST_F(DragFrameTest, TheDragFrameCarriesTheImageAtThePointerWithTheOpacity)
{
    // The platform's pointer is set apart from the (120, 105) passed to mouseDrag, so the position
    // checks show which of the two places the frame.
    gui.platform.mouseX = 500;
    gui.platform.mouseY = 400;
    struct Case {
        float opacity;
        bool image;
        int32_t transparency;  // on the frame's 0..255 scale
        int32_t width, height;
    };
    // Without an image the window takes the origin's size (60 x 20).
    for (const Case& c : {Case{0.7f, false, 76, 60, 20}, Case{1.0f, true, 0, 32, 16}, Case{0.0f, true, 255, 32, 16},
                          Case{1.5f, false, 0, 60, 20}}) {
        // Transparency is the reverse of opacity: 0.7 leaves 0.3 x 255 = 76.5, expected as 76, and
        // 1.5 counts as fully opaque, which is 0.
        SCOPED_TRACE(c.opacity);
        SmartReference<DragPayload> payload(new DragPayload());
        payload->opacity = c.opacity;
        if (c.image) {
            payload->dragImage = new Control();
            payload->dragImage->setBounds(GUIRect(7, 9, 39, 25));
        }
        source->payload = payload;
        DragDrop::mouseDown(source.get(), 110, 105);
        auto* frame = static_cast<UIFrameHeadless*>(DragDrop::mouseDrag(120, 105));
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(frame->getTransparency(), c.transparency);
        EXPECT_FALSE(frame->getDesc().frameBar);
        EXPECT_EQ(frame->getDesc().borderWidth, 0);
        EXPECT_EQ(frame->getDesc().width, c.width);
        EXPECT_EQ(frame->getDesc().height, c.height);
        EXPECT_EQ(frame->getDesc().x, 500) << "the frame's top-left corner is at the pointer";
        // y counts upwards, so the frame's lower edge lies its own height below the pointer: 400 -
        // 20 = 380 without an image, 400 - 16 = 384 with one.
        EXPECT_EQ(frame->getDesc().y, 400 - c.height);
        DragWindow* window = dragWindowOf(frame);
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(GUI::getMouseDown(Input::LMB).get(), window) << "the drag window holds the press";
        if (c.image) {
            ASSERT_EQ(window->getChildCount(), 1u);
            EXPECT_EQ(window->getChild(0).get(), payload->dragImage.get());
        }
        DragDrop::clear();
        // The drag window still holds the press, so that is dropped before its frame is destroyed.
        GUI::clearMouseDown();
        UIFrame::destroy(frame);
        UIFrame::updateAll();
    }
}

TEST_F(DragFrameTest, WithoutPayloadNoDragStartsAndTheNextMotionAsksAgain)
{
    source->payload = nullptr;
    DragDrop::mouseDown(source.get(), 110, 105);
    // Both motions are past the threshold. A null payload leaves the origin in place, so each of
    // them asks again, which makes 2.
    EXPECT_EQ(DragDrop::mouseDrag(120, 105), nullptr);
    EXPECT_EQ(DragDrop::mouseDrag(121, 105), nullptr);
    EXPECT_EQ(source->asked, 2);
    EXPECT_EQ(source->begun, 0);
    EXPECT_FALSE(DragDrop::isDragging());
    EXPECT_EQ(DragDrop::getOriginControl(), source.get());
    DragDrop::clear();
    EXPECT_EQ(DragDrop::mouseDrag(130, 105), nullptr) << "no origin, no ask";
    EXPECT_EQ(source->asked, 2);
}

TEST_F(DragFrameTest, AClearedForceRepositionAppliesToOneDragOnly)
{
    // The false pass clears the flag and the true pass does not touch it, so the second result
    // shows that the first drag restored the default. Swapping the two would lose that check.
    for (bool force : {false, true}) {
        SCOPED_TRACE(force);
        if (!force)
            DragDrop::setForceRepositionOnDrag(false);
        DragDrop::mouseDown(source.get(), 110, 105);
        UIFrame* frame = DragDrop::mouseDrag(120, 105);
        ASSERT_NE(frame, nullptr);
        // The headless frame records a begun reposition; a forced one leaves no mark.
        EXPECT_EQ(frame->userIsPositioning(), !force);
        DragDrop::clear();
        GUI::clearMouseDown();
        UIFrame::destroy(frame);
        UIFrame::updateAll();
    }
}

TEST_F(DragFrameTest, TheGUIStartsTheDragOnMotionAndDestroysTheFrameOnRelease)
{
    tick(110, 105, false);
    tick(110, 105, true);  // press on the source
    EXPECT_EQ(DragDrop::getOriginControl(), source.get());
    const size_t frames = UIFrame::getFrames().size();
    tick(114, 105, true);
    tick(114, 105, true);
    EXPECT_EQ(UIFrame::getFrames().size(), frames) << "4 points: no drag frame";
    EXPECT_EQ(source->asked, 0);
    tick(115, 105, true);
    tick(118, 107, true);
    tick(125, 110, true);
    EXPECT_EQ(UIFrame::getFrames().size(), frames + 1) << "5 points: one drag frame";
    EXPECT_EQ(source->asked, 1) << "later motion asks no more";
    EXPECT_EQ(source->begun, 1);
    EXPECT_TRUE(DragDrop::isDragging());
    // The drag frame is the newest and so the last in the list. The pointer must not be used after
    // the release below, which destroys the frame.
    UIFrame* dragFrame = UIFrame::getFrames().back();
    EXPECT_NE(dragWindowOf(dragFrame), nullptr);

    tick(125, 110, false);  // release
    EXPECT_FALSE(DragDrop::isDragging());
    EXPECT_EQ(DragDrop::getOriginControl(), nullptr);
    EXPECT_EQ(DragDrop::getDragTarget(), nullptr);
    tick(125, 110, false);
    EXPECT_EQ(UIFrame::getFrames().size(), frames) << "the drag frame is gone";

    // A release without a drag also starts the next press fresh.
    tick(110, 105, true);
    EXPECT_EQ(DragDrop::getOriginControl(), source.get());
    tick(110, 105, false);
    EXPECT_EQ(DragDrop::getOriginControl(), nullptr);
}

}  // namespace
}  // namespace qorv
