// Fuzzes the tablet decoder with what an X server could send: device lists (valuator
// numbers, labels and ranges of any value) and device events (any valuator mask and
// values) through the conversion from the library's structures. The sample must stay
// in range whatever arrives: pressure 0..1, tilt -1..1, kind 1 or 2 once a tablet
// spoke, and never a read past the event's values.

#include "platform/linux/XITablet.h"

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

struct TabletFuzzBytes {
    const uint8_t* data;
    size_t size;
    size_t at = 0;

    template <typename T>
    T take()
    {
        T value{};
        const size_t n = std::min(sizeof(T), size - at);
        std::memcpy(&value, data + at, n);
        at += n;
        return value;
    }
    bool done() const { return at >= size; }
};

void tabletFuzzCheck(const qorv::platform::XITabletSample& sample)
{
    if (!(sample.pressure >= 0.0f && sample.pressure <= 1.0f) || !(sample.tiltX >= -1.0f && sample.tiltX <= 1.0f) ||
        !(sample.tiltY >= -1.0f && sample.tiltY <= 1.0f) || sample.kind < 0 || sample.kind > 2)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace qorv::platform;
    TabletFuzzBytes in{data, size};
    const XITabletLabels labels{1, 2, 3};

    // Up to four devices of up to six valuators each, built as XIQueryDevice returns them.
    const int deviceCount = in.take<uint8_t>() % 5;
    std::vector<XIValuatorClassInfo> valuators(4 * 6);
    std::vector<XIAnyClassInfo*> classes(4 * 6);
    std::vector<XIDeviceInfo> infos(4);
    char name[] = "fuzz eraser";
    for (int d = 0; d < deviceCount; ++d) {
        XIDeviceInfo& info = infos[d];
        info.deviceid = in.take<uint8_t>() % 8;
        info.use = in.take<uint8_t>() % 6;
        info.enabled = in.take<uint8_t>() & 1;
        info.name = (in.take<uint8_t>() & 1) ? name : nullptr;
        info.num_classes = in.take<uint8_t>() % 7;
        info.classes = &classes[d * 6];
        for (int c = 0; c < info.num_classes; ++c) {
            XIValuatorClassInfo& v = valuators[d * 6 + c];
            v.type = XIValuatorClass;
            v.number = in.take<int8_t>();
            v.label = in.take<uint8_t>() % 5;
            v.min = in.take<double>();
            v.max = in.take<double>();
            classes[d * 6 + c] = reinterpret_cast<XIAnyClassInfo*>(&v);
        }
    }
    XITabletDecoder decoder;
    decoder.setDevices(recordDevices(infos.data(), deviceCount), labels);

    while (!in.done()) {
        const uint8_t op = in.take<uint8_t>();
        if (op % 8 == 0) {
            // A hierarchy change: some devices gone.
            decoder.setDevices(recordDevices(infos.data(), in.take<uint8_t>() % (deviceCount + 1)), labels);
            (void)decoder.strokeEndedByRemoval();
            continue;
        }
        unsigned char mask[8] = {};
        const int maskLen = in.take<uint8_t>() % 9;
        for (int i = 0; i < maskLen; ++i)
            mask[i] = in.take<uint8_t>();
        int bits = 0;
        for (int i = 0; i < maskLen * 8; ++i)
            bits += XIMaskIsSet(mask, i) ? 1 : 0;
        std::vector<double> values(bits);
        for (double& v : values)
            v = in.take<double>();
        XIDeviceEvent event{};
        event.evtype = XI_ButtonPress + op % 3;  // press, release, motion
        event.deviceid = in.take<uint8_t>() % 8;
        event.sourceid = in.take<uint8_t>() % 8;
        event.detail = in.take<uint8_t>() % 4;
        event.valuators = {maskLen, mask, values.empty() ? nullptr : values.data()};
        XITabletEventRecord record;
        if (recordEvent(event.evtype, &event, record))
            decoder.decode(record);
        tabletFuzzCheck(decoder.sample());
    }
    return 0;
}
