/*
 * Drives the editor through its boxes, spinners and callbacks and checks the bound integers.
 * Covered are the aspect lock, the arrow steps, the maximums and the submit callbacks.
 */
#include "gui/SizeEditor.h"

#include <gtest/gtest.h>

namespace qorv {
namespace {

void type(TextBox* box, const char* text)
{
    box->setFocused(true);  // selects all
    box->focusedInputText(text);
    box->setFocused(false);  // commits
}

TEST(SizeEditorTest, TheLockKeepsTheAspectWithOneChangePerEdit)
{
    SmartReference<SizeEditor> e(new SizeEditor(1, 1));
    int w = 1024, h = 512;
    e->trackValues(w, h);
    e->setLockAspect(true);
    EXPECT_FLOAT_EQ(e->getAspect(), 2.0f);
    int changes = 0;
    e->onChange = [&] { ++changes; };
    // At ratio 2 the height becomes 512 / 2 = 256. It is written silently, so the edit counts as
    // one change.
    type(e->getWidthBox(), "512");
    EXPECT_EQ(w, 512);
    EXPECT_EQ(h, 256);
    EXPECT_EQ(changes, 1);
    type(e->getHeightBox(), "300");
    EXPECT_EQ(w, 600);
    EXPECT_EQ(h, 300);
    EXPECT_EQ(changes, 2);

    e->setLockAspect(false);
    // Unlocked, the edit measures the ratio again: 600 / 100 = 6.
    type(e->getHeightBox(), "100");
    EXPECT_EQ(w, 600) << "unlocked: the other value stays";
    EXPECT_FLOAT_EQ(e->getAspect(), 6.0f);
    EXPECT_EQ(changes, 3);
}

TEST(SizeEditorTest, ArrowStepsByOneOrBetweenPowersOfTwo)
{
    const struct {
        bool powerOfTwo;
        int start;
        bool down;
        int expected;
    } cases[] = {
        {true, 1000, false, 1024}, {true, 1024, false, 2048}, {true, 1000, true, 512}, {true, 1024, true, 512},
        {true, 1, false, 2},       {true, 1, true, 1},        {false, 7, false, 8},    {false, 7, true, 6},
        {false, 1, true, 1},  // a step below 1 is ignored
    };
    for (auto c : cases) {
        SmartReference<SizeEditor> e(new SizeEditor(1, 1));
        int w = c.start, h = 64;
        e->trackValues(w, h);
        e->powerOfTwo = c.powerOfTwo;
        Spinner* arrows = e->getWidthSpinner();
        // Only the direction of the move matters, so a step of one in the spinner can take the
        // size from 1000 to 1024.
        arrows->setValue(arrows->getValue() + (c.down ? -1.0f : 1.0f));
        EXPECT_EQ(w, c.expected) << c.start << (c.down ? " down" : " up") << " pow2 " << c.powerOfTwo;
        EXPECT_EQ(h, 64);
    }
}

TEST(SizeEditorTest, MaximumsClampAndTheLockedHeightFollows)
{
    SmartReference<SizeEditor> e(new SizeEditor(1, 1));
    int w = 8192, h = 4096;
    e->trackValues(w, h);
    e->setLockAspect(true);
    e->setMaximums(4096, 4096);
    EXPECT_EQ(w, 4096);
    EXPECT_EQ(h, 2048);

    int w2 = 100, h2 = 5000;
    e->setLockAspect(false);
    e->trackValues(w2, h2);
    // The width of 100 is within its maximum, so the check goes on to the height and cuts 5000 to
    // 4096.
    e->setMaximums(4096, 4096);
    EXPECT_EQ(w2, 100);
    EXPECT_EQ(h2, 4096);
    e->setWidth(0.5f, true);
    EXPECT_EQ(w2, 100) << "values below 1 are ignored";
    // The maximum applies without notification too.
    e->setWidth(9000, false);
    EXPECT_EQ(w2, 4096);

    int submits = 0;
    e->onSubmit = [&] { ++submits; };
    // The enter callbacks are called directly, and both boxes lead to the same onSubmit.
    e->getWidthBox()->enterCallback(e->getWidthBox());
    e->getHeightBox()->enterCallback(e->getHeightBox());
    EXPECT_EQ(submits, 2);
    EXPECT_EQ(e->getChildCount() > 0, true);
    EXPECT_EQ(e->getBounds().getWidth(), 136.0f);
}

}  // namespace
}  // namespace qorv
