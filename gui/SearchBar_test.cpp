/*
 * Works the search bar through its own entry points and the buttons' clicks, recording each change
 * and each typed-text report. The tests compare chip texts, positions, focus and the number of
 * callbacks, since the owner depends on all of them. Positions are mostly checked against one
 * another, because chip widths depend on the font.
 */
#include "gui/SearchBar.h"

#include "app/UserKeys.h"
#include "gui/GUI.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qorv {
namespace {

class SearchBarTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        UserKeys::clear();
        UserKeys::registerCommonHotkeys();  // Backspace reaches the field through its binding
        bar = new SearchBar();
        bar->setBounds(GUIRect(0, 0, 400, 20));
        bar->changeFunction = [this] { ++changes; };
        bar->typedTextFunction = [this](const std::string& t) { typed.push_back(t); };
    }
    void TearDown() override
    {
        // Drops the fixture's reference to the bar before the GUI state and the key bindings it
        // used are reset.
        bar = nullptr;
        GUI::reset();
        UserKeys::clear();
    }

    // The chip texts in the order they were added, which is also their order in the row.
    std::vector<std::string> chips() const
    {
        std::vector<std::string> out;
        for (const SearchTag* t : bar->getTags())
            out.push_back(t->getText());
        return out;
    }
    void enter(const char* text) { bar->forceTags(text); }

    SmartReference<SearchBar> bar;
    int changes = 0;
    std::vector<std::string> typed;
};

TEST_F(SearchBarTest, ReturnTurnsWordsIntoChips)
{
    // Covers outer and double spaces, a repeat in another case, bracketed words at either end, a
    // bracket inside a word, and both modes of splitting. The blank phrase yields no chip.
    const struct {
        const char* phrase;
        bool split;
        std::vector<std::string> expected;
    } cases[] = {
        {"  red  car ", true, {"red", "car"}},
        {"red Red", true, {"red"}},
        {"(draft) wood", true, {"wood"}},
        {"wood (draft)", true, {"wood"}},
        {"a(b", true, {"a(b"}},
        {"  two words ", false, {"two words"}},
        {"(x)", false, {"(x)"}},
        {"    ", true, {}},
    };
    for (const auto& c : cases) {
        bar->removeAllTags();
        bar->splitWords = c.split;
        // removeAllTags has just fired the callback, so the count starts again here.
        changes = 0;
        enter(c.phrase);
        EXPECT_EQ(chips(), c.expected) << "'" << c.phrase << "'";
        EXPECT_STREQ(bar->getText().c_str(), "") << "the field is emptied";
        // One report per phrase, however many chips it made, even for the blank one.
        EXPECT_EQ(changes, 1);
        EXPECT_TRUE(bar->isFocused());
    }
    bar->removeAllTags();
    bar->splitWords = true;
    enter("red");
    enter("Red");
    EXPECT_EQ(chips(), std::vector<std::string>{"red"}) << "no second chip, whatever the case";
}

TEST_F(SearchBarTest, ChipsSitInARowAndRemovalsCloseTheGap)
{
    enter("alpha beta gamma");
    // A copy, because the click below changes the bar's own vector. The middle pointer must not be
    // used after that click, so the measurements are taken first.
    const std::vector<SearchTag*> tags = bar->getTags();
    ASSERT_EQ(tags.size(), 3u);
    EXPECT_EQ(tags[0]->getBounds().getX0(), 26.0f);
    // Neighbouring chips, and the field after them, are 2 points apart.
    EXPECT_EQ(tags[1]->getBounds().getX0(), tags[0]->getBounds().getX1() + 2.0f);
    EXPECT_EQ(bar->getTextBox()->getBounds().getX0(), tags[2]->getBounds().getX1() + 2.0f);
    const float firstLeft = tags[0]->getBounds().getX0();
    const float thirdLeft = tags[2]->getBounds().getX0();
    const float middleWidth = tags[1]->getBounds().getWidth();
    tags[1]->getCloseButton()->click();  // the chip's close button
    ASSERT_EQ(chips(), (std::vector<std::string>{"alpha", "gamma"}));
    EXPECT_EQ(bar->getTags()[0]->getBounds().getX0(), firstLeft) << "chips left of it stay";
    // The last chip moves left by the removed width plus the gap. This counts on it still ending
    // at 56 or beyond, since otherwise handleRemoveTag would also push the row right.
    EXPECT_EQ(bar->getTags()[1]->getBounds().getX0(), thirdLeft - middleWidth - 2.0f);
}

TEST_F(SearchBarTest, BackspaceClearsTheFilterFirstThenTheRightmostChip)
{
    bar->forceBackspace();
    EXPECT_TRUE(chips().empty());
    EXPECT_EQ(changes, 0) << "an empty field without chips changes nothing";

    enter("wood metal");
    // Makes text pending, which the first Backspace has to clear before any chip may go.
    bar->forceString("x");
    ASSERT_FALSE(typed.empty());
    EXPECT_EQ(typed.back(), "x");
    typed.clear();
    bar->forceBackspace();
    EXPECT_EQ(chips().size(), 2u) << "erasing the pending text only clears the filter";
    // Exactly one report, with the empty text, tells the owner to drop its filter.
    ASSERT_EQ(typed.size(), 1u);
    EXPECT_EQ(typed[0], "");
    bar->forceBackspace();
    EXPECT_EQ(chips(), std::vector<std::string>{"wood"}) << "then the rightmost chip goes";
}

TEST_F(SearchBarTest, TheClearButtonEmptiesEverything)
{
    enter("wood metal");
    bar->forceString("abc");
    EXPECT_FALSE(bar->getClearButton()->getHidden());
    // Entering the chips has already raised the count, so it is cleared to measure the click
    // alone.
    changes = 0;
    typed.clear();
    bar->getClearButton()->click();
    EXPECT_TRUE(chips().empty());
    EXPECT_STREQ(bar->getText().c_str(), "");
    EXPECT_EQ(changes, 2) << "from replaceString and removeAllTags";
    ASSERT_EQ(typed.size(), 1u);
    EXPECT_EQ(typed[0], "");

    enter("one two");
    // Entering chips focuses the field, so the focus is taken away first to show that clearing
    // does not bring it back.
    GUI::setFocus(nullptr, nullptr);
    bar->clearSearchTags();
    EXPECT_TRUE(chips().empty());
    EXPECT_FALSE(bar->isFocused()) << "Clear Search leaves the focus where it is";
    // clearSearchTags lets the field run to the bar's full width, where rearrangeTextBox would end
    // it at 380.
    EXPECT_EQ(bar->getTextBox()->getBounds().getX1(), 400.0f);
}

TEST_F(SearchBarTest, HeldArrowsScrollOnlyWhenTheRowOverflows)
{
    enter("a b");
    Input in;
    in.keys[Input::Right].down = in.keys[Input::Right].pressed = true;
    bar->processInputKey(in);
    const float before = bar->getTags()[0]->getBounds().getX0();
    // Longer than the 0.4 second delay, so one scroll step really is attempted and turned down.
    bar->animateBy(0.5f);
    EXPECT_EQ(bar->getTags()[0]->getBounds().getX0(), before) << "everything fits: nothing moves";

    // A long row: the field is pushed right, holding Right scrolls it left to 56.
    bar->removeAllTags();
    enter("aaaaaaaaaaaaaaaa bbbbbbbbbbbbbbbbbbb cccccccccccccccccc dddddddddddddddddd eeeeeeeeeeeeeeeeee ffffffffffffffff");
    if (bar->getTextBox()->getBounds().getX0() <= 31.0f)
        GTEST_SKIP() << "no font: chips have no width";
    bar->processInputKey(in);
    // Each tick of 0.03 brings the countdown to exactly 0, which is not yet below it, so a step
    // comes every second tick. After the first delay that makes about 190 steps of 5 points,
    // around 950 in all.
    for (int i = 0; i < 400; ++i)
        bar->animateBy(0.03f);
    EXPECT_EQ(bar->getTextBox()->getBounds().getX0(), 56.0f);
    in.keys[Input::Right].down = in.keys[Input::Right].pressed = false;
    // Passing on the release stops the right-hand countdown; otherwise both directions would run
    // at once.
    bar->processInputKey(in);
    in.keys[Input::Left].down = in.keys[Input::Left].pressed = true;
    bar->processInputKey(in);
    for (int i = 0; i < 400; ++i)
        bar->animateBy(0.03f);
    // The last step to the left is shortened, so the first chip returns to exactly its starting
    // place.
    EXPECT_EQ(bar->getTags()[0]->getBounds().getX0(), 26.0f);
}

}  // namespace
}  // namespace qorv
