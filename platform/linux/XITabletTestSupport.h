#pragma once

// Recorded tablet input for tests: the device list a Wacom tablet gives under the X
// driver and device events as the decoder reads them (Xvfb has no tablet).

#include "platform/linux/XITablet.h"

#include <utility>
#include <vector>

namespace qorv::platform::test {

constexpr XITabletLabels kLabels{101, 102, 103};
constexpr uint64_t kAbsX = 104, kAbsY = 105, kWheel = 106;

// A device list as a Wacom tablet under the X driver reports it: the master pair,
// the virtual core slaves, the pen and its eraser end, a touch strip, and a cheap
// tablet whose pressure range is empty.
inline std::vector<XITabletDeviceRecord> recordedTablet()
{
    return {
        {2, 1, true, "Virtual core pointer", {{0, kAbsX, 0, 1599}, {1, kAbsY, 0, 999}}},
        {3, 2, true, "Virtual core keyboard", {}},
        {4, 3, true, "Virtual core XTEST pointer", {{0, kAbsX, 0, 1599}, {1, kAbsY, 0, 999}}},
        {10, 3, true, "Wacom Intuos Pro M Pen stylus",
         {{0, kAbsX, 0, 44800}, {1, kAbsY, 0, 29600}, {2, kLabels.pressure, 0, 2047},
          {3, kLabels.tiltX, -64, 63}, {4, kLabels.tiltY, -64, 63}, {5, kWheel, -900, 899}}},
        {11, 3, true, "Wacom Intuos Pro M Pen eraser",
         {{0, kAbsX, 0, 44800}, {1, kAbsY, 0, 29600}, {2, kLabels.pressure, 0, 2047},
          {3, kLabels.tiltX, -64, 63}, {4, kLabels.tiltY, -64, 63}}},
        {12, 3, true, "Wacom Intuos Pro M Pad pad", {{0, kAbsX, 0, 1}, {1, kAbsY, 0, 1}, {5, kWheel, 0, 71}}},
        {13, 3, true, "Cheap Tablet Pen", {{2, kLabels.pressure, 100, 100}, {3, kLabels.tiltX, 5, 5}}},
        // A master pointer with a pressure axis must never be selected: its presses
        // would no longer reach SDL.
        {14, 1, true, "Pen master", {{2, kLabels.pressure, 0, 1023}}},
        {15, 3, false, "Disabled Pen stylus", {{2, kLabels.pressure, 0, 1023}}},
    };
}

inline XITabletEventRecord event(int32_t type, int32_t device, int32_t button,
                                 std::vector<std::pair<int32_t, double>> values)
{
    XITabletEventRecord e;
    e.type = type;
    e.deviceId = device;
    e.sourceId = device;
    e.button = button;
    e.values = std::move(values);
    return e;
}

// Device ids in recordedTablet().
constexpr int32_t kRecordedPen = 10, kRecordedEraser = 11, kRecordedCheapPen = 13;

}  // namespace qorv::platform::test
