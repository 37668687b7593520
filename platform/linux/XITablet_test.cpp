// Tablet pens through the XI2 decoder, fed recorded device lists and events (Xvfb has
// no tablet): which devices count as tablets, how valuators scale into pressure and
// tilt, the eraser end, degenerate ranges, unplugging mid-stroke, and the conversion
// from the library's own structures.
#include "platform/linux/XITablet.h"
#include "platform/linux/XITabletTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

// After gtest: Xlib's macros (None, Bool) clash with its names.
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

namespace qorv::platform {
namespace {

using test::event;
using test::kAbsX;
using test::kAbsY;
using test::kLabels;
using test::kWheel;
using test::recordedTablet;

constexpr int32_t kMotion = XITabletDecoder::kMotion;
constexpr int32_t kPress = XITabletDecoder::kButtonPress;
constexpr int32_t kRelease = XITabletDecoder::kButtonRelease;

TEST(XITabletDecoder, ValuatorsScaleByTheirRanges)
{
    struct Case {
        const char* what;
        bool pressure;
        double value, min, max;
        float expected;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Tilt on a range that spans zero is scaled by the end on its own side: 31.5 of 63 gives 0.5
    // and -64 of -64 gives -1. A 0-based range has its upright position in the middle, so 50 in
    // 0..100 gives 0.
    const Case cases[] = {
        {"pressure at the bottom", true, 0, 0, 2047, 0.0f},
        {"pressure at the top", true, 2047, 0, 2047, 1.0f},
        {"pressure a tenth", true, 204.7, 0, 2047, 0.1f},
        {"pressure with an offset range", true, 150, 100, 200, 0.5f},
        {"pressure above the range clamps", true, 5000, 0, 2047, 1.0f},
        {"pressure below the range clamps", true, -5, 0, 2047, 0.0f},
        {"pressure with max == min", true, 100, 100, 100, 1.0f},
        {"pressure with max < min", true, 3, 10, 0, 1.0f},
        {"pressure NaN", true, nan, 0, 2047, 1.0f},
        {"pressure infinite range", true, 5, 0, inf, 1.0f},
        {"tilt upright is exactly 0", false, 0, -64, 63, 0.0f},
        {"tilt full left", false, -64, -64, 63, -1.0f},
        {"tilt full right", false, 63, -64, 63, 1.0f},
        {"tilt half right", false, 31.5, -64, 63, 0.5f},
        {"tilt on a 0-based range", false, 50, 0, 100, 0.0f},
        {"tilt on a 0-based range, low end", false, 0, 0, 100, -1.0f},
        {"tilt past the range clamps", false, 500, -64, 63, 1.0f},
        {"tilt with max == min", false, 5, 5, 5, 0.0f},
        {"tilt with max < min", false, 1, 63, -64, 0.0f},
        {"tilt NaN", false, nan, -64, 63, 0.0f},
    };
    for (const Case& c : cases) {
        const float got = c.pressure ? XITabletDecoder::scalePressure(c.value, c.min, c.max)
                                     : XITabletDecoder::scaleTilt(c.value, c.min, c.max);
        // The tolerance is tight enough to catch a plain linear map of -64..63, whose midpoint of
        // -0.5 would turn an upright pen into about 0.008.
        EXPECT_NEAR(got, c.expected, 1e-6f) << c.what;
    }
}

TEST(XITabletDecoder, OnlyEnabledSlavePointersWithPressureAreTablets)
{
    XITabletDecoder decoder;
    decoder.setDevices(recordedTablet(), kLabels);
    // Ids 2 and 14 are masters, 15 is disabled, and 3, 4 and 12 have no pressure axis. Id 13
    // counts even though its pressure range is empty, since having the axis is what qualifies it.
    EXPECT_EQ(decoder.tabletDeviceIds(), (std::vector<int32_t>{10, 11, 13}));

    struct Case {
        const char* name;
        int32_t kind;
    };
    // Kind 2 needs the word eraser in the name, in lower or upper case; the other names, the empty
    // one too, give kind 1.
    const Case names[] = {
        {"Wacom Intuos Pro M Pen stylus", 1},
        {"Wacom Intuos Pro M Pen eraser", 2},
        {"HUION Tablet Pen ERASER", 2},
        {"Cheap Tablet Pen", 1},
        {"", 1},
    };
    for (const Case& c : names)
        EXPECT_EQ(XITabletDecoder::kindFromName(c.name), c.kind) << c.name;
}

// Feeds one stroke as partial events: an axis absent from an event must keep the device's last
// value.
TEST(XITabletDecoder, APenStrokeRampsPressureAndTheEraserEndIsKindTwo)
{
    XITabletDecoder decoder;
    decoder.setDevices(recordedTablet(), kLabels);

    // Hover, touch down light, press harder, lift.
    EXPECT_TRUE(decoder.decode(event(kMotion, 10, 0, {{0, 1000}, {1, 1000}, {2, 0}, {3, 0}, {4, 0}})));
    EXPECT_FALSE(decoder.sample().down);
    EXPECT_EQ(decoder.sample().kind, 1);
    EXPECT_TRUE(decoder.decode(event(kPress, 10, 1, {{2, 204.7}})));
    EXPECT_TRUE(decoder.sample().down);
    EXPECT_NEAR(decoder.sample().pressure, 0.1f, 1e-5f);
    float previous = decoder.sample().pressure;
    // Step 1 sends 409.4 of 2047, about 0.2; step 9 sends 2047 and a tilt of 27, which end the
    // ramp at 1.0 and 27/63.
    for (int step = 1; step <= 9; ++step) {
        // Only the axes that changed are sent: x moves, pressure rises, tilt leans right.
        ASSERT_TRUE(decoder.decode(event(kMotion, 10, 0, {{0, 1000.0 + 100 * step}, {2, 204.7 + 204.7 * step}, {3, 3.0 * step}})));
        EXPECT_GT(decoder.sample().pressure, previous) << step;
        previous = decoder.sample().pressure;
    }
    EXPECT_NEAR(decoder.sample().pressure, 1.0f, 1e-5f);
    EXPECT_NEAR(decoder.sample().tiltX, 27.0f / 63.0f, 1e-5f);
    EXPECT_NEAR(decoder.sample().tiltY, 0.0f, 1e-6f);
    EXPECT_TRUE(decoder.decode(event(kRelease, 10, 1, {})));
    EXPECT_FALSE(decoder.sample().down);

    // Flipped over: the eraser end is its own device.
    EXPECT_TRUE(decoder.decode(event(kPress, 11, 1, {{2, 1023.5}})));
    EXPECT_EQ(decoder.sample().kind, 2);
    EXPECT_TRUE(decoder.sample().down);
    EXPECT_NEAR(decoder.sample().pressure, 0.5f, 1e-4f);
    // A barrel button is not the tip.
    EXPECT_TRUE(decoder.decode(event(kRelease, 11, 2, {})));
    EXPECT_TRUE(decoder.sample().down);
    EXPECT_TRUE(decoder.decode(event(kRelease, 11, 1, {})));
    EXPECT_FALSE(decoder.sample().down);
}

// Takes the cheap pen through the whole decode path, where its 100..100 pressure and 5..5 tilt
// ranges have no width to divide by. The comparisons are exact because the fallbacks are
// constants; tilt Y is 0 because this device has no such axis.
TEST(XITabletDecoder, DegenerateRangesGiveTheNeutralValues)
{
    XITabletDecoder decoder;
    decoder.setDevices(recordedTablet(), kLabels);
    ASSERT_TRUE(decoder.decode(event(kPress, 13, 1, {{2, 100}, {3, 5}})));
    EXPECT_EQ(decoder.sample().pressure, 1.0f);
    EXPECT_EQ(decoder.sample().tiltX, 0.0f);
    EXPECT_EQ(decoder.sample().tiltY, 0.0f);
}

TEST(XITabletDecoder, EventsOfOtherDevicesAndBadValuesChangeNothing)
{
    XITabletDecoder decoder;
    decoder.setDevices(recordedTablet(), kLabels);
    ASSERT_TRUE(decoder.decode(event(kPress, 10, 1, {{2, 1023.5}})));
    const XITabletSample before = decoder.sample();

    struct Case {
        const char* what;
        XITabletEventRecord e;
        bool decoded;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // False marks events that decode must refuse. The last two rows come from the pen itself and
    // are accepted, but their bad entries must not count: a NaN passed on to scalePressure would
    // give 1 rather than the held 0.5.
    const Case cases[] = {
        {"the master pointer", event(kMotion, 2, 0, {{2, 0}}), false},
        {"the pad", event(kPress, 12, 1, {}), false},
        {"an unknown device", event(kRelease, 99, 1, {}), false},
        {"a key event type", event(2, 10, 1, {{2, 0}}), false},
        {"a NaN pressure", event(kMotion, 10, 0, {{2, nan}}), true},
        {"valuator numbers out of range", event(kMotion, 10, 0, {{-1, 0}, {64, 0}, {1 << 30, 0}}), true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(decoder.decode(c.e), c.decoded) << c.what;
        EXPECT_EQ(decoder.sample().pressure, before.pressure) << c.what;
    }
    // The eraser lifting what it never pressed does not lift the pen.
    ASSERT_TRUE(decoder.decode(event(kRelease, 11, 1, {})));
    EXPECT_FALSE(decoder.sample().down);  // the sample is the eraser's now
    // A motion without valuators is enough to make the pen's sample current again, which shows
    // that the tip state is kept per device.
    ASSERT_TRUE(decoder.decode(event(kMotion, 10, 0, {})));
    EXPECT_TRUE(decoder.sample().down);
}

TEST(XITabletDecoder, UnpluggingMidStrokeEndsTheStrokeOnce)
{
    XITabletDecoder decoder;
    decoder.setDevices(recordedTablet(), kLabels);
    ASSERT_TRUE(decoder.decode(event(kPress, 10, 1, {{2, 2047}})));

    // A hierarchy change that keeps the pen keeps the stroke and the last values.
    decoder.setDevices(recordedTablet(), kLabels);
    EXPECT_FALSE(decoder.strokeEndedByRemoval());
    EXPECT_TRUE(decoder.sample().down);
    // Only X is sent, so the full pressure checked next can come only from values kept across
    // setDevices.
    ASSERT_TRUE(decoder.decode(event(kMotion, 10, 0, {{0, 5}})));
    EXPECT_EQ(decoder.sample().pressure, 1.0f);

    std::vector<XITabletDeviceRecord> unplugged = recordedTablet();
    // Indices 3 and 4 are the pen and the eraser, ids 10 and 11; the end index is exclusive.
    unplugged.erase(unplugged.begin() + 3, unplugged.begin() + 5);
    decoder.setDevices(unplugged, kLabels);
    EXPECT_FALSE(decoder.sample().down);
    // Reading the flag clears it, so a caller that ends the stroke as a release does so once. The
    // second call must return false.
    EXPECT_TRUE(decoder.strokeEndedByRemoval());
    EXPECT_FALSE(decoder.strokeEndedByRemoval());
    EXPECT_FALSE(decoder.decode(event(kMotion, 10, 0, {{2, 5}})));

    // Unplugging a pen that hovers ends nothing.
    decoder.setDevices(recordedTablet(), kLabels);
    ASSERT_TRUE(decoder.decode(event(kMotion, 10, 0, {})));
    decoder.setDevices(unplugged, kLabels);
    EXPECT_FALSE(decoder.strokeEndedByRemoval());
}

// Builds the library's structures by hand, checks recordDevices and recordEvent on them, then
// passes their output to a decoder, so the converted records are shown to be what decoding needs.
TEST(XITabletRecords, TheLibrarysStructuresConvert)
{
    // One device list as XIQueryDevice returns it.
    XIValuatorClassInfo x{XIValuatorClass, 10, 0, Atom(kAbsX), 0, 44800, 0, 0, XIModeAbsolute};
    XIValuatorClassInfo pressure{XIValuatorClass, 10, 2, Atom(kLabels.pressure), 0, 2047, 0, 0, XIModeAbsolute};
    XIButtonClassInfo buttons{};
    buttons.type = XIButtonClass;
    // The button class and the null entry sit between the two valuators, so the converter must
    // skip both and carry on; stopping at either would lose the pressure axis.
    XIAnyClassInfo* classes[] = {reinterpret_cast<XIAnyClassInfo*>(&x), reinterpret_cast<XIAnyClassInfo*>(&buttons),
                                 nullptr, reinterpret_cast<XIAnyClassInfo*>(&pressure)};
    char penName[] = "Pen stylus";
    XIDeviceInfo infos[2] = {};
    infos[0] = {10, penName, XISlavePointer, 2, True, 4, classes};
    infos[1] = {3, nullptr, XIMasterKeyboard, 2, True, 0, nullptr};
    const std::vector<XITabletDeviceRecord> records = recordDevices(infos, 2);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].name, "Pen stylus");
    ASSERT_EQ(records[0].valuators.size(), 2u);
    EXPECT_EQ(records[0].valuators[1].number, 2);
    EXPECT_EQ(records[0].valuators[1].label, kLabels.pressure);
    EXPECT_EQ(records[0].valuators[1].max, 2047);
    EXPECT_TRUE(records[1].name.empty());
    EXPECT_TRUE(recordDevices(nullptr, 3).empty());
    EXPECT_TRUE(recordDevices(infos, -1).empty());

    // An event carrying valuators 0, 2 and 9: one value per set bit, in bit order.
    unsigned char mask[2] = {};
    XISetMask(mask, 0);
    XISetMask(mask, 2);
    XISetMask(mask, 9);
    // The values are packed: the one for valuator 9 is at index 2, not 9.
    double values[3] = {40, 1023.5, 7};
    XIDeviceEvent e{};
    e.evtype = XI_ButtonPress;
    e.deviceid = 10;
    e.sourceid = 10;
    e.detail = 1;
    e.valuators = {2, mask, values};
    XITabletEventRecord record;
    ASSERT_TRUE(recordEvent(XI_ButtonPress, &e, record));
    EXPECT_EQ(record.button, 1);
    ASSERT_EQ(record.values.size(), 3u);
    EXPECT_EQ(record.values[1], (std::pair<int32_t, double>{2, 1023.5}));
    EXPECT_EQ(record.values[2], (std::pair<int32_t, double>{9, 7}));

    // A mask length claiming more than the valuator limit stops at the limit.
    unsigned char wide[64] = {};
    XISetMask(wide, 63);
    XISetMask(wide, 200);
    double wideValues[1] = {5};
    // 64 bytes claim 512 valuators. Bit 200 has no value behind it, so a converter that went past
    // valuator 63 would read beyond the one-element array.
    e.valuators = {64, wide, wideValues};
    ASSERT_TRUE(recordEvent(XI_Motion, &e, record));
    // The event still holds detail 1 and the type XI_ButtonPress, so button 0 shows that the type
    // passed as argument decides.
    EXPECT_EQ(record.button, 0);
    ASSERT_EQ(record.values.size(), 1u);
    EXPECT_EQ(record.values[0].first, 63);

    EXPECT_FALSE(recordEvent(XI_KeyPress, &e, record));
    EXPECT_FALSE(recordEvent(XI_Motion, nullptr, record));

    XITabletDecoder decoder;
    decoder.setDevices(records, kLabels);
    // Puts back the small mask, since the event still points at the wide one. Valuator 2 is then
    // 1023.5 of the range 0..2047 read from the device list, about half pressure.
    e.valuators = {2, mask, values};
    ASSERT_TRUE(recordEvent(XI_ButtonPress, &e, record));
    ASSERT_TRUE(decoder.decode(record));
    EXPECT_NEAR(decoder.sample().pressure, 0.5f, 1e-4f);
    EXPECT_TRUE(decoder.sample().down);
}

}  // namespace
}  // namespace qorv::platform
