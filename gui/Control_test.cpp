/*
 * Exercises Control through a small tree of test controls, mostly of a subclass that draws one
 * rectangle and can log when it is animated or destroyed. Tests build trees with add(), call the
 * root or a leaf, then compare return values, that log, or the draws a recording backend
 * collected. Ownership runs through SmartReference, so a test that wants to see a destruction
 * first drops its own reference. The draw backend and the undo hint handler are shared by the
 * whole process, so the tests that set them also take them down.
 */
#include "gui/Control.h"

#include "gui/GUIDraw.h"
#include "gui/GUIDrawRecorder.h"
#include "rux/src/Mat.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qorv {
namespace {

// A control that draws one rectangle over its bounds and logs what happens to it.
class Probe : public Control {
public:
    explicit Probe(const char* name, std::vector<std::string>* log = nullptr) : mLog(log) { setText(name); }
    // Runs before Control's own destructor, so the text is still there to be logged.
    ~Probe() override
    {
        if (mLog)
            mLog->push_back(std::string("destroyed ") + getText());
    }
    // One begin/end pair per control, which lets the draw test count drawn controls by counting
    // recorded draws.
    void drawSelf() const override
    {
        GUIDraw::begin(nullptr);
        GUIDraw::rect(getBounds());
        GUIDraw::end();
    }
    void animateSelf() override
    {
        if (mLog)
            mLog->push_back(std::string("animate ") + getText());
    }

private:
    std::vector<std::string>* mLog;
};

// The control writes to the log even while it is being destroyed, so the log must outlive it.
// Tests declare the log before the references for that reason.
SmartReference<Control> probe(const char* name, GUIRect bounds, std::vector<std::string>* log = nullptr)
{
    SmartReference<Control> c(new Probe(name, log));
    c->setBounds(bounds);
    return c;
}

TEST(ControlTest, FreshControlIsTheUnitSquare)
{
    Control c;
    float w, h;
    bool sx, sy;
    c.getDesiredSize(w, h, sx, sy);
    EXPECT_EQ(w, 1.0f);
    EXPECT_EQ(h, 1.0f);
    EXPECT_FALSE(sx || sy);
    // Only the width may stretch, so autoSize() keeps the 10 points between x 2 and 12 instead of
    // shrinking to the desired width of 1. The position stays as well.
    c.setStretchable(true, false);
    c.getBounds().setPos(2, 3, 12, 8);
    c.autoSize();
    EXPECT_EQ(c.getBounds().getX0(), 2.0f);
    EXPECT_EQ(c.getBounds().getWidth(), 10.0f);
}

TEST(ControlTest, ChildrenAddRemoveAndRemoveSelf)
{
    std::vector<std::string> log;
    SmartReference<Control> parent = probe("parent", GUIRect(0, 0, 100, 100));
    SmartReference<Control> a = probe("a", GUIRect(), &log);
    EXPECT_FALSE(parent->add(nullptr));
    EXPECT_TRUE(parent->add(a));
    EXPECT_FALSE(parent->add(a)) << "already a child";
    EXPECT_EQ(a->getParent(), parent.get());
    EXPECT_EQ(parent->getChild(0).get(), a.get());
    EXPECT_FALSE(parent->getChild(1));
    // A second SmartReference would keep the control alive and hide its destruction. The raw
    // pointer is good for the one call below and dangles afterwards.
    Control* raw = a.get();
    a = nullptr;  // only the parent holds it now
    EXPECT_TRUE(raw->removeSelf());
    EXPECT_EQ(log, std::vector<std::string>{"destroyed a"}) << "destroyed after the call, not during it";
    EXPECT_EQ(parent->getChildCount(), 0u);
    SmartReference<Control> b = probe("b", GUIRect());
    // The control was never added, so there is no link to undo, whether asked from the parent's
    // side or from its own.
    EXPECT_FALSE(parent->remove(b));
    EXPECT_FALSE(b->removeSelf());
    parent->add(b);
    // This was the only reference to the parent, so the parent is destroyed here while b lives on
    // through its own reference.
    parent = nullptr;
    EXPECT_EQ(b->getParent(), nullptr) << "a child that outlives its parent is detached";
}

TEST(ControlTest, PickingFollowsVisibilityMasksAndPriority)
{
    SmartReference<Control> root = probe("root", GUIRect(0, 0, 100, 100));
    // Bounds are in the parent's space. With the panel at (10, 10), "under" covers 10 to 40 of the
    // root on both axes, "over" 20 to 50 and "popup" 70 to 90, which lies beyond the panel's edge
    // at 60.
    SmartReference<Control> panel = probe("panel", GUIRect(10, 10, 60, 60));
    SmartReference<Control> under = probe("under", GUIRect(0, 0, 30, 30));
    SmartReference<Control> over = probe("over", GUIRect(10, 10, 40, 40));
    SmartReference<Control> popup = probe("popup", GUIRect(60, 60, 80, 80));  // outside its parent
    popup->setPickPriority(Control::PickHigh);
    root->add(panel);
    panel->add(under);
    panel->add(over);
    panel->add(popup);
    struct Case {
        const char* name;
        float x, y;
        const char* expected;  // null: nothing
    };
    // The point (25, 25) is (15, 15) inside the panel and lies in both siblings, so the one added
    // later wins. (12, 12) becomes (2, 2), which only "under" covers.
    const Case cases[] = {
        {"later sibling on top", 25, 25, "over"},
        {"earlier sibling where alone", 12, 12, "under"},
        {"parent where no child", 55, 50, "panel"},
        {"root outside the panel", 90, 5, "root"},
        {"high priority outside its parent", 75, 75, "popup"},
        {"outside the root", 150, 150, nullptr},
    };
    for (const Case& c : cases) {
        SmartReference<Control> hit = root->pick(c.x, c.y);
        // EXPECT_STREQ accepts null on both sides and treats two nulls as equal, so the case that
        // hits nothing needs no branch of its own.
        EXPECT_STREQ(hit ? hit->getText() : nullptr, c.expected) << c.name;
    }
    over->setHidden(true);
    EXPECT_STREQ(root->pick(25, 25)->getText(), "under") << "hidden controls are never picked";
    panel->setPickable(false);
    EXPECT_STREQ(root->pick(25, 25)->getText(), "root") << "an unpickable control hides its subtree";
    EXPECT_STREQ(root->pick(75, 75)->getText(), "popup") << "except from the high pass";
    // A pass can also be asked for by itself; outside the root the normal one finds nothing.
    EXPECT_FALSE(root->pick(150, 150, Control::PickNormal));
}

TEST(ControlTest, SpacesRoundTrip)
{
    SmartReference<Control> root = probe("root", GUIRect(0, 0, 100, 100));
    SmartReference<Control> a = probe("a", GUIRect(10, 20, 50, 60));
    SmartReference<Control> b = probe("b", GUIRect(5, 5, 10, 10));
    root->add(a);
    a->add(b);
    float x = 1, y = 2;
    // The origins add up: b sits at (10 + 5, 20 + 5) = (15, 25) in the world, so its local (1, 2)
    // becomes (16, 27).
    b->makeWorldSpace(x, y);
    EXPECT_EQ(x, 16.0f);
    EXPECT_EQ(y, 27.0f);
    b->makeLocalSpace(x, y);
    EXPECT_EQ(x, 1.0f);
    EXPECT_EQ(y, 2.0f);
    x = 16, y = 27;
    // Starts from world coordinates again and takes off only the origin of a: 16 - 10 = 6.
    b->makeParentSpace(x, y);
    EXPECT_EQ(x, 6.0f);  // in a's space
    EXPECT_EQ(b->getWorldBounds().getX0(), 15.0f);
}

TEST(ControlTest, DrawsChildrenInLocalSpaceAndSkipsHiddenSubtrees)
{
    auto recorder = std::make_unique<GUIDrawRecorder>();
    // The backend takes over the recorder below, so this plain pointer is kept for reading the
    // draws. It is not used after GUIDraw::destroy().
    GUIDrawRecorder* rec = recorder.get();
    GUIDraw::setBackend(std::move(recorder));
    GUIDraw::init(1.0f);
    rux::Mat::setMode(rux::Mat::MODEL);
    rux::Mat::loadIdentity();

    SmartReference<Control> root = probe("root", GUIRect(0, 0, 100, 100));
    SmartReference<Control> a = probe("a", GUIRect(10, 10, 20, 20));
    SmartReference<Control> hidden = probe("hidden", GUIRect(0, 0, 5, 5));
    // The inner control is not hidden itself. It must stay undrawn because its parent is.
    hidden->add(probe("inner", GUIRect()));
    root->add(a);
    root->add(hidden);
    hidden->setHidden(true);
    root->draw();
    EXPECT_EQ(rec->draws.size(), 2u) << "root and a; nothing of the hidden subtree";
    // Entry 12 is zero in the identity loaded above, so a change left in that entry would show
    // here.
    EXPECT_EQ(rux::Mat::getModel()[12], 0.0f) << "the model matrix is restored";
    GUIDraw::destroy();
}

TEST(ControlTest, AnimationAndEventsReachEveryChild)
{
    std::vector<std::string> log;
    SmartReference<Control> root = probe("root", GUIRect(), &log);
    SmartReference<Control> child = probe("child", GUIRect(), &log);
    // Hiding stops drawing and picking but not animation, so the child still has to appear in the
    // log, after its parent.
    child->setHidden(true);
    root->add(child);
    int hooks = 0;
    child->animateCallback = [&hooks](Control*) { ++hooks; };
    root->animate();
    EXPECT_EQ(log, (std::vector<std::string>{"animate root", "animate child"}));
    EXPECT_EQ(hooks, 1);
}

TEST(ControlTest, UndoTagsComeFromTheInnermostTaggedAncestor)
{
    // The handler has no captures and can reach the list only because it is static. A static list
    // survives a repeated run of the test, hence the clear().
    static std::vector<std::string> hints;
    hints.clear();
    Control::setUndoHintHandler([](const char* tag) { hints.push_back(tag); });
    SmartReference<Control> window = probe("window", GUIRect());
    SmartReference<Control> row = probe("row", GUIRect());
    SmartReference<Control> field = probe("field", GUIRect());
    window->add(row);
    row->add(field);
    field->applyUndoTag();
    EXPECT_TRUE(hints.empty());
    // The row has no tag yet, so the field's request passes through it to the window. Once the row
    // is tagged, it is nearer and wins.
    window->setUndoTagFormat("Move %s", "Layers");
    field->applyUndoTag();
    row->setUndoTag("Edit Row");
    field->applyUndoTag();
    EXPECT_EQ(hints, (std::vector<std::string>{"Move Layers", "Edit Row"}));
    // Null does not clear a tag; the earlier one stays.
    row->setUndoTag(nullptr);
    EXPECT_STREQ(row->getUndoTag(), "Edit Row");
    // The handler belongs to the class, not to a control, so leaving it set would affect tests
    // that run later.
    Control::setUndoHintHandler(nullptr);
}

TEST(ControlTest, CallbackRunsExactlyOneHandler)
{
    static int pointerCalls = 0;
    int lambdaCalls = 0;
    Control* seen = nullptr;
    ControlCallback both(
        [](Control*, void* user) {
            ++pointerCalls;
            EXPECT_EQ(user, &pointerCalls);
        },
        &pointerCalls);
    // Assigning a callable does not displace the function pointer given at construction. With both
    // present the pointer runs and the callable does not.
    both = [&lambdaCalls] { ++lambdaCalls; };
    both(nullptr);
    EXPECT_EQ(pointerCalls, 1);
    EXPECT_EQ(lambdaCalls, 0);

    ControlCallback sender;
    sender = [&seen](Control* c) { seen = c; };
    Control c;
    sender(&c);
    EXPECT_EQ(seen, &c);
    // The copy carries the handler along, including its reference to the same local variable.
    ControlCallback copy = sender;
    seen = nullptr;
    copy(&c);
    EXPECT_EQ(seen, &c);
    ControlCallback empty;
    empty(&c);  // nothing set: nothing runs
}

}  // namespace
}  // namespace qorv
