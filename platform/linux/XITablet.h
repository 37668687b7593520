#pragma once

// Pens and erasers of graphics tablets, read through the X Input extension (version 2).
//
// SDL2 sees a pen only as the core pointer, without pressure or tilt. The tablet's own
// slave devices carry those as valuators labelled "Abs Pressure", "Abs Tilt X" and
// "Abs Tilt Y". This file holds the part that needs no server: plain records of the
// server's device list and events (made from the library's structures by
// recordDevices and recordEvent, or written by tests and the fuzz target) and a decoder
// that turns them into the latest pen sample. XITabletReader.h connects it to a
// window.
//
// What the server sends is outside input: valuator numbers, ranges and masks are
// checked before use, and a degenerate range gives the neutral value (pressure 1,
// tilt 0) instead of a division by zero.
//
// Main thread only.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace qorv::platform {

// Labels the server uses for the three axes (atoms; any distinct non-zero values in
// tests).
struct XITabletLabels {
    uint64_t pressure = 0;
    uint64_t tiltX = 0;
    uint64_t tiltY = 0;
};

struct XITabletValuator {
    int32_t number = 0;  // index into an event's valuator values
    uint64_t label = 0;
    double min = 0.0, max = 0.0;
};

// One entry of the server's device list.
struct XITabletDeviceRecord {
    int32_t id = 0;
    int32_t use = 0;  // XIMasterPointer 1, XIMasterKeyboard 2, XISlavePointer 3, ...
    bool enabled = true;
    std::string name;
    std::vector<XITabletValuator> valuators;
};

// One device event: XI_Motion 6, XI_ButtonPress 4, XI_ButtonRelease 5.
struct XITabletEventRecord {
    int32_t type = 0;
    int32_t deviceId = 0;
    int32_t sourceId = 0;
    int32_t button = 0;
    std::vector<std::pair<int32_t, double>> values;  // valuator number, value
};

// The pen as the last event left it.
struct XITabletSample {
    int32_t kind = 0;         // 0 no tablet device, 1 pen tip, 2 eraser end
    float pressure = 1.0f;    // 0..1
    float tiltX = 0.0f;       // -1..1
    float tiltY = 0.0f;       // -1..1
    bool down = false;        // the tip (or eraser) touches the tablet
};

class XITabletDecoder {
public:
    static constexpr int32_t kMotion = 6;
    static constexpr int32_t kButtonPress = 4;
    static constexpr int32_t kButtonRelease = 5;
    static constexpr int32_t kSlavePointer = 3;
    // Valuator numbers above this are ignored (a tablet has about six).
    static constexpr int32_t kMaxValuators = 64;

    // Takes a new device list (at start and after every hierarchy change): tablet
    // devices are the enabled slave pointers with a pressure valuator. A device that
    // held the tip down and is gone from the list ends its stroke: the sample is
    // lifted and strokeEndedByRemoval reports it once.
    void setDevices(const std::vector<XITabletDeviceRecord>& devices, const XITabletLabels& labels);
    // Ids of the tablet devices, the ones whose events the reader selects.
    std::vector<int32_t> tabletDeviceIds() const;
    bool isTabletDevice(int32_t id) const { return findDevice(id) != nullptr; }

    // Applies one event; false when it came from no tablet device (and changed nothing).
    bool decode(const XITabletEventRecord& event);

    const XITabletSample& sample() const { return mSample; }
    // True once after a device was removed while its tip was down.
    bool strokeEndedByRemoval();

    // Valuator value scaled by its range: pressure to 0..1 (1 for a range with
    // max <= min), tilt to -1..1 with a range around 0 keeping 0 at 0 (0 for a
    // degenerate range). Non-finite input gives the neutral value.
    static float scalePressure(double value, double min, double max);
    static float scaleTilt(double value, double min, double max);
    // Eraser ends are their own devices, named "... eraser" by the X drivers.
    static int32_t kindFromName(const std::string& name);

private:
    struct Axis {
        int32_t number = -1;
        double min = 0.0, max = 0.0;
    };
    struct Device {
        int32_t id = 0;
        int32_t kind = 1;
        Axis pressure, tiltX, tiltY;
        float lastPressure = 1.0f, lastTiltX = 0.0f, lastTiltY = 0.0f;
    };
    const Device* findDevice(int32_t id) const;
    Device* findDevice(int32_t id);

    std::vector<Device> mDevices;
    XITabletSample mSample;
    int32_t mDownDevice = 0;  // device whose tip is down, 0 none
    bool mRemovalRelease = false;
};

// Records of the library's device list (an XIDeviceInfo array from XIQueryDevice);
// null or count <= 0 gives an empty list. Class entries other than valuators are
// skipped.
std::vector<XITabletDeviceRecord> recordDevices(const void* deviceInfos, int count);
// A record of a device event (XIDeviceEvent passed as its generic cookie data);
// false for event types the decoder does not read. The valuator mask is walked within
// its stated length and at most kMaxValuators bits.
bool recordEvent(int evtype, const void* deviceEvent, XITabletEventRecord& record);

}  // namespace qorv::platform
