/*
 * Exercises the converters through the Converter interface a tracker hands out, over a variable, a
 * getter and setter pair, several objects and an array. Change checks depend on order, because a
 * reported change updates the remembered values that the next check compares against.
 */
#include "gui/ValueTracker.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace qorv {
namespace {

TEST(ValueTrackerTest, VariableBindingsReportOutsideChangesOnce)
{
    ValueTracker t;
    float value = 2.0f;
    t.trackValue(value);
    // Fetched after binding, since trackValue replaces the tracker's converter with a new one.
    ValueTracker::Converter& c = t.getConverter();
    // Binding records the current value, so the first check finds no difference.
    EXPECT_FALSE(c.detectChange());
    value = 3.0f;
    EXPECT_TRUE(c.detectChange());
    EXPECT_FALSE(c.detectChange());
    // NaN differs from 3, so it is reported once. A plain comparison would then report it forever,
    // as NaN never equals itself.
    value = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE(c.detectChange());
    EXPECT_FALSE(c.detectChange()) << "two NaNs count as equal";
}

TEST(ValueTrackerTest, TextForms)
{
    ValueTracker t;
    float f = 0.0f;
    t.trackValue(f);
    EXPECT_TRUE(t.getConverter().fromString("1,5"));
    EXPECT_EQ(f, 1.5f);
    EXPECT_FALSE(t.getConverter().fromString("abc"));
    EXPECT_FALSE(t.getConverter().fromString("2.5.1")) << "only a whole number is taken";
    EXPECT_TRUE(t.getConverter().fromString(" 1,5 "));
    EXPECT_EQ(f, 1.5f) << "nothing stored";
    std::string text;
    t.getConverter().toString(text);
    EXPECT_EQ(text, "1.500000");
    EXPECT_TRUE(t.getConverter().toBool());
    EXPECT_EQ(t.getConverter().toInt(), 1);

    ValueTracker::HexInt hex = 255;
    t.trackValue(hex);
    t.getConverter().toString(text);
    EXPECT_EQ(text, "0000ff");
    // Hexadecimal without a prefix: 1 * 16 + 10 = 26.
    EXPECT_TRUE(t.getConverter().fromString("1a"));
    EXPECT_EQ(hex.value, 26);

    bool flag = false;
    t.trackValue(flag);
    EXPECT_TRUE(t.getConverter().fromString("7"));
    EXPECT_TRUE(flag);
    t.getConverter().toString(text);
    EXPECT_EQ(text, "1");

    std::string s = "12";
    t.trackValue(s);
    EXPECT_EQ(t.getConverter().toInt(), 12);
    t.getConverter().fromFloat(2.5f);
    EXPECT_EQ(s, "2.500000");
    t.getConverter().fromBool(false);
    EXPECT_EQ(s, "0");
}

// With an empty getter, reads yield T() and detectChange returns false before comparing anything;
// the setter still works on its own.
TEST(ValueTrackerTest, LambdaWithoutGetterReadsZeroAndNeverChanges)
{
    ValueTracker t;
    int stored = 0;
    t.trackLambda<int>(Function<int()>(), [&stored](int v) { stored = v; });
    EXPECT_EQ(t.getConverter().toInt(), 0);
    EXPECT_FALSE(t.getConverter().detectChange());
    t.getConverter().fromInt(5);
    EXPECT_EQ(stored, 5);
}

struct Thing {
    int value;
};

TEST(ValueTrackerTest, MultipleTargetsAgreeOrShowMixed)
{
    Thing a{1}, b{1}, c{2};
    std::vector<Thing*> selection = {&a, &b, &c};
    ValueTracker t;
    // Obj and T are spelled out because they cannot be deduced from lambdas; Base comes from the
    // selection.
    t.trackMulti<Thing, int>(selection, [](Thing* o) { return o->value; }, [](Thing* o, int v) { o->value = v; });
    ValueTracker::Converter& conv = t.getConverter();
    // Single-value reads use the first object, here a.
    EXPECT_EQ(conv.toInt(), 1);
    EXPECT_FALSE(conv.valuesAgree());
    EXPECT_EQ(conv.toInts(), (std::vector<int>{1, 1, 2}));
    EXPECT_FALSE(conv.detectChange()) << "nothing changed since binding";
    // The check sees 5 against 1 and resets all remembered values to 5. At the next check b and c,
    // still 1 and 2, differ from 5, so it reports again.
    a.value = 5;
    EXPECT_TRUE(conv.detectChange());
    EXPECT_TRUE(conv.detectChange()) << "disagreeing targets report a change on every check after one";
    // Writes 3 to all three objects. The remembered values are still 5, so one more change is
    // reported before the checks settle.
    conv.fromInt(3);
    EXPECT_TRUE(conv.valuesAgree());
    EXPECT_EQ(c.value, 3);
    EXPECT_TRUE(conv.detectChange());
    EXPECT_FALSE(conv.detectChange());
}

TEST(ValueTrackerTest, ArrayBindingTracksEveryElement)
{
    struct Watcher : ValueTracker {
        int refreshes = 0;
        void newValueTracked() override { ++refreshes; }
    };
    std::vector<float> values = {1.0f, 1.0f, 2.0f};
    Watcher t;
    // The base constructor binds too, but its virtual call runs ValueTracker's own version, so
    // only the difference from this count matters.
    const int before = t.refreshes;
    t.trackMulti(values);
    EXPECT_EQ(t.refreshes, before) << "the array form does not refresh the control";
    ValueTracker::Converter& conv = t.getConverter();
    EXPECT_FLOAT_EQ(conv.toFloat(), 1.0f);
    EXPECT_FALSE(conv.valuesAgree());
    EXPECT_EQ(conv.toInts(), (std::vector<int>{1, 1, 2}));
    EXPECT_FALSE(conv.detectChange()) << "nothing changed since binding";
    // The first check compares 4 with 2 and sets the remembered values to 1, the first element;
    // the second then finds 4 against 1.
    values[2] = 4.0f;
    EXPECT_TRUE(conv.detectChange());
    EXPECT_TRUE(conv.detectChange()) << "disagreeing elements report a change on every check";
    EXPECT_TRUE(conv.fromString("3"));
    EXPECT_EQ(values, (std::vector<float>{3.0f, 3.0f, 3.0f}));
    EXPECT_TRUE(conv.valuesAgree());
    EXPECT_TRUE(conv.detectChange());
    EXPECT_FALSE(conv.detectChange());
    // The remembered values are 3 at the first check and NaN at the second, where a NaN first
    // element is no longer a change.
    values.assign(3, std::nanf(""));
    EXPECT_TRUE(conv.detectChange());
    EXPECT_FALSE(conv.detectChange()) << "NaN over NaN is not a change";
    EXPECT_FALSE(conv.valuesAgree()) << "NaN never agrees";
}

}  // namespace
}  // namespace qorv
