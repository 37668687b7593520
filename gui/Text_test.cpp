/*
 * Tests the text controls without a window, by calling the handlers that input and ticks would
 * reach: setFocused, mouseDown, mouseUp, animate and animateBy. Results are read back through
 * getters, callback counters and, for LongText, a running count of group measurements that shows
 * how much work each change caused. Many steps build on the state left by the step before, so
 * their order within a test matters.
 */
#include "gui/DoubleClickText.h"
#include "gui/LongText.h"
#include "gui/SmartText.h"
#include "gui/Text.h"
#include "gui/TextLink.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>

namespace qorv {
namespace {

// The result ends in a line feed, so it holds one more, empty, line: lines(0, 150) counts as 151
// lines.
std::string lines(int from, int count)
{
    std::string s;
    for (int i = 0; i < count; ++i)
        s += "line " + std::to_string(from + i) + "\n";
    return s;
}

TEST(TextTest, DesiredSizeAndBaseline)
{
    SmartReference<Text> t(new Text("Roughness"));
    t->setBounds(GUIRect(0, 0, 100, 20));
    EXPECT_EQ(t->baselineY(), 5.0f) << "floor(10 - (6 - 1))";
    float w, h;
    bool sx, sy;
    t->getDesiredSize(w, h, sx, sy);
    EXPECT_EQ(h, 20.0f) << "a one-line label is a control high";
    t->setFixedWidth(80);
    // A fixed width wins over stretching: the width is asked to stretch here, yet sx must come
    // back false.
    t->setStretchable(true, false);
    t->getDesiredSize(w, h, sx, sy);
    EXPECT_EQ(w, 80.0f);
    EXPECT_FALSE(sx);
    t->setFixedHeight(33);
    t->getDesiredSize(w, h, sx, sy);
    EXPECT_EQ(h, 33.0f);

    SmartReference<Text> wrapped(new Text("one\ntwo\nthree"));
    wrapped->setBounds(GUIRect(0, 0, 100, 50));
    wrapped->wrapToWidth();
    EXPECT_EQ(wrapped->getFont().getWrapWidth(), 100.0f);
    wrapped->getDesiredSize(w, h, sx, sy);
    // The height comes from the font's metrics, so it is checked only when the font file could be
    // loaded. Three lines give 3 * 12 * 1.2 = 43.2.
    if (wrapped->getFont().isLoaded()) {
        EXPECT_FLOAT_EQ(h, 3.0f * 12.0f * 1.2f) << "the wrapped lines' height";
    }
    EXPECT_EQ(wrapped->baselineY(), 50.0f - 12.0f) << "the first line under the top edge";
}

TEST(TextTest, SmartTextTakesItsCaptionEveryTick)
{
    SmartReference<SmartText> t(new SmartText());
    t->setBounds(GUIRect(0, 0, 40, 20));
    int n = 0;
    // The counter goes up on each call, so the captions below also prove that one animate calls
    // textFunction exactly once and that getText does not call it.
    t->textFunction = [&] { return std::to_string(++n) + " fps"; };
    t->animate();
    EXPECT_STREQ(t->getText(), "1 fps");
    t->animate();
    EXPECT_STREQ(t->getText(), "2 fps");
    EXPECT_EQ(t->getBounds().getWidth(), 40.0f) << "layout is not re-run";
}

TEST(TextTest, LinksOpenOnlyWebAndMailAddresses)
{
    const struct {
        const char* url;
        bool accepted;
    } cases[] = {
        {"https://example.org/help", true}, {"HTTP://example.org", true}, {"mailto:support@example.org", true},
        {"file:///etc/passwd", false},      {"javascript:alert(1)", false}, {"/usr/bin/xterm", false},
        {"", false},                        {"https://a\nb", false},        {nullptr, false},
    };
    // A new link for each case keeps an action accepted earlier from hiding a refusal. The action
    // is only tested for being set and never run, so nothing is launched.
    for (auto c : cases) {
        SmartReference<TextLink> link(new TextLink("Help"));
        link->setURL(c.url);
        EXPECT_EQ(bool(link->action), c.accepted) << (c.url ? c.url : "null");
        EXPECT_EQ(TextLink::isLaunchableURL(c.url), c.accepted);
    }
}

TEST(TextTest, LinkClicksInsideOnlyWithTheLeftButton)
{
    Input input;
    SmartReference<TextLink> link(new TextLink("Help"));
    link->setBounds(GUIRect(10, 10, 60, 30));
    link->mouseUp(Input::LMB, 20, 20, input);  // no action: nothing happens
    int runs = 0;
    // Of the three releases that follow, only the first counts: the second lies outside at x =
    // 200, and the third is at the accepted position but with the right button.
    link->action = [&] { ++runs; };
    link->mouseUp(Input::LMB, 20, 20, input);
    link->mouseUp(Input::LMB, 200, 20, input);
    link->mouseUp(Input::RMB, 20, 20, input);
    EXPECT_EQ(runs, 1);
}

TEST(LongTextTest, GroupsOf72LinesAndAppendsReMeasureOnlyTheTail)
{
    // Built from null, the control has measured nothing yet, so the count of 3 expected below
    // belongs to the first extendText alone.
    SmartReference<LongText> t(new LongText(nullptr));
    std::string text = lines(0, 150);
    t->extendText(text);
    EXPECT_TRUE(text.empty()) << "the text is moved in";
    ASSERT_EQ(t->getGroups().size(), 3u);
    // A group's length leaves out the line feed that parts it from the next group, so its lines
    // are its inner line feeds plus one: 71 feeds make 72 lines.
    auto lineCount = [&](const LongText::LineGroup& g, const std::string& all) {
        int n = 1;
        for (uint32_t i = g.start; i < g.start + g.length; ++i)
            n += all[i] == '\n';
        return n;
    };
    const std::string all = lines(0, 150);
    EXPECT_EQ(lineCount(t->getGroups()[0], all), 72);
    EXPECT_EQ(lineCount(t->getGroups()[1], all), 72);
    // The third holds lines 144..149 and the empty line after the last line feed.
    EXPECT_EQ(t->getGroups()[2].start, t->getGroups()[1].start + t->getGroups()[1].length + 1);
    EXPECT_EQ(t->getGroups()[2].start + t->getGroups()[2].length, all.size());
    EXPECT_EQ(t->getMeasureCount(), 3u);

    // extendText takes the whole text again, not just the addition. Now 161 lines split into 72 +
    // 72 + 17, so the third group grows and no fourth appears: 3 + 1 = 4 measurements.
    std::string longer = all + lines(150, 10);
    t->extendText(longer);
    EXPECT_EQ(t->getGroups().size(), 3u);
    EXPECT_EQ(t->getMeasureCount(), 4u) << "only the last group is measured again";
    EXPECT_EQ(t->getTextLength(), all.size() + lines(150, 10).size());

    // 261 lines split into 72 + 72 + 72 + 45. The third group fills up and a fourth is added,
    // which makes 4 + 2 = 6 measurements.
    std::string more = all + lines(150, 10) + lines(160, 100);
    t->extendText(more);
    EXPECT_EQ(t->getGroups().size(), 4u);
    EXPECT_EQ(t->getMeasureCount(), 6u) << "the tail and one new group";

    // Six lines, counting the empty last one, fit in a single group, so the rebuild adds one
    // measurement.
    std::string shorter = lines(0, 5);
    t->extendText(shorter);
    EXPECT_EQ(t->getGroups().size(), 1u) << "a shorter text rebuilds every group";
    EXPECT_EQ(t->getMeasureCount(), 7u);

    t->setText("");
    EXPECT_EQ(t->getGroups().size(), 1u) << "the empty text is one empty group";
    EXPECT_EQ(t->getGroups()[0].length, 0u);
}

TEST(LongTextTest, ABoundsWidthChangeRewrapsAndRebuilds)
{
    SmartReference<LongText> t(new LongText("a\nb\nc"));
    // The constructor may already have measured its text, so the checks compare with this starting
    // count.
    const uint64_t before = t->getMeasureCount();
    t->setBounds(GUIRect(0, 0, 204, 100));
    // The wrap width is 4 less than the bounds' width, and getDesiredSize below adds the 4 back to
    // give 204.
    EXPECT_EQ(t->getFont().getWrapWidth(), 200.0f);
    EXPECT_EQ(t->getMeasureCount(), before + 1);
    // Position and height change here while the width stays 204, and only the width affects
    // wrapping.
    t->setBounds(GUIRect(0, 50, 204, 300));
    EXPECT_EQ(t->getMeasureCount(), before + 1) << "same width: nothing re-measured";
    float w, h;
    bool sx, sy;
    t->getDesiredSize(w, h, sx, sy);
    EXPECT_EQ(w, 204.0f);
    EXPECT_TRUE(sx);
    EXPECT_FALSE(sy);
}

// The cases place the limit between 0.3 s, which still edits, and 0.34 s, which does not. A second
// click that comes too late counts as a new first click, so onFirstClick has then run twice.
TEST(DoubleClickTextTest, TwoClicksInsideTheWindowEdit)
{
    const struct {
        float gap;
        int firstClicks;
        bool editing;
    } cases[] = {{0.2f, 1, true}, {0.5f, 2, false}, {0.3f, 1, true}, {0.34f, 2, false},
                 // The second click handled at once, or a few hundredths after the first.
                 {0.0f, 1, true}, {0.02f, 1, true}};
    for (auto c : cases) {
        // The label needs a parent to tell clicks apart; without one, setFocused only stores the
        // flag.
        SmartReference<Control> parent(new Control());
        SmartReference<DoubleClickText> label(new DoubleClickText("Layer 1"));
        parent->add(label);
        int first = 0, done = 0;
        label->onFirstClick = [&] { ++first; };
        label->onEditDone = [&] { ++done; };
        label->setFocused(true);
        EXPECT_FALSE(label->getFocused()) << "the first click gives the focus back";
        // Time passes in ticks of 0.01 s up to the gap, so 0.2 gives 20 ticks and 0 gives none.
        // The added 1e-4 keeps float rounding from dropping the last tick.
        for (float t = 0.0f; t + 0.01f <= c.gap + 1e-4f; t += 0.01f)
            label->animateBy(0.01f);
        label->setFocused(true);
        EXPECT_EQ(first, c.firstClicks) << c.gap;
        EXPECT_EQ(label->getFocused(), c.editing) << c.gap;
        EXPECT_EQ(done, 0);
        if (!c.editing)
            continue;
        label->animateBy(1.0f);  // the timer stands still while editing
        // Losing the focus is what ends an edit; until then onEditDone must not have run.
        label->setFocused(false);
        EXPECT_EQ(done, 1) << "an edit that ends reaches onEditDone";
        EXPECT_EQ(label->getValue(), "Layer 1");
        // The next click begins a new double click, however soon it comes.
        label->setFocused(true);
        EXPECT_FALSE(label->getFocused()) << "a first click again, not an edit";
        EXPECT_EQ(first, c.firstClicks + 1);
        EXPECT_EQ(done, 1);
    }
}

// The presses as the GUI hands them on: the focus, then the press itself. Two presses a
// second apart by their events' times, handled within the window (a slow machine's
// ticks): the edit begins with the whole name selected, so typing replaces it; a later
// press inside the box places its cursor as usual.
TEST(DoubleClickTextTest, ThePressThatBeginsTheEditKeepsTheNameSelected)
{
    SmartReference<Control> parent(new Control());
    SmartReference<DoubleClickText> label(new DoubleClickText("One"));
    label->setBounds(GUIRect(0, 0, 200, 20));
    parent->add(label);
    Input input;
    // The press time is stored before the handlers run, and the focus comes before mouseDown, so
    // the second mouseDown arrives when the edit has already begun.
    const auto press = [&](double at) {
        input.mouse.pressSeconds[Input::LMB] = at;
        label->setFocused(true);
        label->mouseDown(Input::LMB, 150.0f, 10.0f, input);
    };
    press(10.0);
    // Only this 0.1 s counts towards the double click window, although the press times lie 1 s
    // apart.
    label->animateBy(0.1f);
    press(11.0);
    ASSERT_TRUE(label->getFocused()) << "the second press inside the window edits";
    // Either end of the selection may be the anchor, so the smaller and larger are compared: 0 and
    // 3 span the three letters of the name.
    EXPECT_EQ(std::min(label->getSelectionAnchor(), label->getCursor()), 0u);
    EXPECT_EQ(std::max(label->getSelectionAnchor(), label->getCursor()), 3u) << "the whole name selected";
    label->animateBy(0.1f);
    // The new press time marks this as another press than the one that began the edit. The focus
    // is already held, so setFocused is not called again.
    input.mouse.pressSeconds[Input::LMB] = 12.0;
    label->mouseDown(Input::LMB, 0.0f, 10.0f, input);
    EXPECT_EQ(label->getCursor(), label->getSelectionAnchor()) << "a later press places the cursor";
}

TEST(DoubleClickTextTest, ClicksWhileNotEditingAndWithoutParent)
{
    Input input;
    SmartReference<DoubleClickText> orphan(new DoubleClickText(nullptr));
    int first = 0;
    orphan->onFirstClick = [&] { ++first; };
    orphan->setFocused(true);
    EXPECT_EQ(first, 0) << "a label without a parent stops after storing the flag";
    // With the flag stored, the orphan still reports that it takes input exclusively, although no
    // first click was counted.
    EXPECT_TRUE(orphan->exclusiveFocusInput());
    EXPECT_EQ(orphan->getValue(), "");

    SmartReference<Control> parent(new Control());
    SmartReference<DoubleClickText> label(new DoubleClickText("Name"));
    parent->add(label);
    int clicks = 0;
    label->onClick = [&] { ++clicks; };
    // Both buttons are released at the same point, so the single onClick shows that only the left
    // one counts.
    label->mouseUp(Input::LMB, 0, 0, input);
    label->mouseUp(Input::RMB, 0, 0, input);
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(label->isDraggable(0, 0));
}

}  // namespace
}  // namespace qorv
