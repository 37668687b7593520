/*
 * Turns X Input device lists and events into one current pen sample. recordDevices and recordEvent
 * copy the library's structures into plain records; setDevices picks the tablets out of the device
 * records, and decode applies event records to them. Each device remembers its last axis values,
 * while a single device id tracks whose tip is down, so a new device list must be set before
 * events from its devices can be decoded.
 */
#include "platform/linux/XITablet.h"

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

#include <algorithm>
#include <cctype>
#include <cmath>

namespace qorv::platform {

float XITabletDecoder::scalePressure(double value, double min, double max)
{
    if (!std::isfinite(value) || !std::isfinite(min) || !std::isfinite(max) || !(max > min))
        return 1.0f;
    // A value of 256 in a range of 0 to 1024 gives 0.25; values outside the range are clamped to
    // its ends.
    return float(std::clamp((value - min) / (max - min), 0.0, 1.0));
}

float XITabletDecoder::scaleTilt(double value, double min, double max)
{
    if (!std::isfinite(value) || !std::isfinite(min) || !std::isfinite(max) || !(max > min))
        return 0.0f;
    double t;
    if (min < 0.0 && max > 0.0)
        // Drivers report ranges such as -64..63: scale each side on its own so an upright
        // pen reads exactly 0.
        t = value >= 0.0 ? value / max : value / -min;
    else
        t = 2.0 * (value - min) / (max - min) - 1.0;
    // For -64..63 both ends reach exactly -1 and 1. A one-sided range is mapped around its middle
    // instead: in 0..120, 0 gives -1, 60 gives 0 and 90 gives 0.5.
    return float(std::clamp(t, -1.0, 1.0));
}

int32_t XITabletDecoder::kindFromName(const std::string& name)
{
    std::string lower(name);
    // The cast matters for names with non-ASCII bytes: std::tolower is undefined for negative
    // values other than EOF.
    for (char& c : lower)
        c = char(std::tolower(uint8_t(c)));
    return lower.find("eraser") != std::string::npos ? 2 : 1;
}

const XITabletDecoder::Device* XITabletDecoder::findDevice(int32_t id) const
{
    for (const Device& device : mDevices)
        if (device.id == id)
            return &device;
    return nullptr;
}

XITabletDecoder::Device* XITabletDecoder::findDevice(int32_t id)
{
    for (Device& device : mDevices)
        if (device.id == id)
            return &device;
    return nullptr;
}

void XITabletDecoder::setDevices(const std::vector<XITabletDeviceRecord>& devices, const XITabletLabels& labels)
{
    // Built apart from mDevices, because findDevice below must still see the old list.
    std::vector<Device> next;
    for (const XITabletDeviceRecord& record : devices) {
        // Ids of 0 or less are refused since mDownDevice uses 0 for "none".
        if (record.use != kSlavePointer || !record.enabled || record.id <= 0)
            continue;
        Device device;
        device.id = record.id;
        device.kind = kindFromName(record.name);
        for (const XITabletValuator& valuator : record.valuators) {
            // Label 0 is skipped so that an unlabelled valuator cannot match a label left at its
            // default of 0.
            if (valuator.number < 0 || valuator.number >= kMaxValuators || valuator.label == 0)
                continue;
            Axis axis{valuator.number, valuator.min, valuator.max};
            if (valuator.label == labels.pressure)
                device.pressure = axis;
            else if (valuator.label == labels.tiltX)
                device.tiltX = axis;
            else if (valuator.label == labels.tiltY)
                device.tiltY = axis;
        }
        // The number is still -1 when no pressure valuator was found, so the device is not kept as
        // a tablet.
        if (device.pressure.number < 0)
            continue;
        // A device that stays keeps its last readings, so plugging in something else mid-stroke
        // does not jump the pressure back to 1.
        if (const Device* old = findDevice(device.id)) {
            device.lastPressure = old->lastPressure;
            device.lastTiltX = old->lastTiltX;
            device.lastTiltY = old->lastTiltY;
        }
        next.push_back(device);
    }
    mDevices = std::move(next);
    if (mDownDevice != 0 && !findDevice(mDownDevice)) {
        // Unplugged mid-stroke: no release will ever come from that device.
        mDownDevice = 0;
        mSample.down = false;
        mRemovalRelease = true;
    }
}

std::vector<int32_t> XITabletDecoder::tabletDeviceIds() const
{
    std::vector<int32_t> ids;
    for (const Device& device : mDevices)
        ids.push_back(device.id);
    return ids;
}

bool XITabletDecoder::decode(const XITabletEventRecord& event)
{
    // Rejected events return before anything is written, so the sample stays as it was.
    if (event.type != kMotion && event.type != kButtonPress && event.type != kButtonRelease)
        return false;
    // Events selected on a slave device name it in both fields; prefer the source.
    Device* device = findDevice(event.sourceId);
    if (!device)
        device = findDevice(event.deviceId);
    if (!device)
        return false;
    // An event may carry only some of the axes; the others keep their last value. An axis the
    // device lacks has number -1, which no accepted number equals.
    for (const auto& [number, value] : event.values) {
        if (number < 0 || number >= kMaxValuators || !std::isfinite(value))
            continue;
        if (number == device->pressure.number)
            device->lastPressure = scalePressure(value, device->pressure.min, device->pressure.max);
        else if (number == device->tiltX.number)
            device->lastTiltX = scaleTilt(value, device->tiltX.min, device->tiltX.max);
        else if (number == device->tiltY.number)
            device->lastTiltY = scaleTilt(value, device->tiltY.min, device->tiltY.max);
    }
    // Only button 1 counts as contact, so the pen's other buttons leave the down state alone. A
    // release clears it only when it comes from the device that is down.
    if (event.button == 1) {
        if (event.type == kButtonPress)
            mDownDevice = device->id;
        else if (event.type == kButtonRelease && mDownDevice == device->id)
            mDownDevice = 0;
    }
    mSample.kind = device->kind;
    mSample.pressure = device->lastPressure;
    mSample.tiltX = device->lastTiltX;
    mSample.tiltY = device->lastTiltY;
    // If device 12 is down and device 13 moves, the sample reads as up, but mDownDevice stays 12
    // and the next event from 12 reads as down again.
    mSample.down = mDownDevice == device->id;
    return true;
}

bool XITabletDecoder::strokeEndedByRemoval()
{
    // Reading clears the flag, so one removal is reported once.
    const bool ended = mRemovalRelease;
    mRemovalRelease = false;
    return ended;
}

std::vector<XITabletDeviceRecord> recordDevices(const void* deviceInfos, int count)
{
    std::vector<XITabletDeviceRecord> records;
    const XIDeviceInfo* infos = static_cast<const XIDeviceInfo*>(deviceInfos);
    if (!infos || count <= 0)
        return records;
    for (int i = 0; i < count; ++i) {
        const XIDeviceInfo& info = infos[i];
        XITabletDeviceRecord record;
        record.id = info.deviceid;
        record.use = info.use;
        record.enabled = info.enabled != 0;
        // Constructing a std::string from a null pointer is undefined, so a missing name stays
        // empty.
        if (info.name)
            record.name = info.name;
        for (int c = 0; info.classes && c < info.num_classes; ++c) {
            const XIAnyClassInfo* any = info.classes[c];
            if (!any || any->type != XIValuatorClass)
                continue;
            // The type check above makes this cast valid: every class structure begins with the
            // fields of XIAnyClassInfo.
            const auto* valuator = reinterpret_cast<const XIValuatorClassInfo*>(any);
            record.valuators.push_back({valuator->number, uint64_t(valuator->label), valuator->min, valuator->max});
        }
        records.push_back(std::move(record));
    }
    return records;
}

bool recordEvent(int evtype, const void* deviceEvent, XITabletEventRecord& record)
{
    if (!deviceEvent || (evtype != XI_Motion && evtype != XI_ButtonPress && evtype != XI_ButtonRelease))
        return false;
    const XIDeviceEvent& event = *static_cast<const XIDeviceEvent*>(deviceEvent);
    // Starts from an empty record so that a reused one keeps no values from an earlier event.
    record = XITabletEventRecord{};
    record.type = evtype;
    record.deviceId = event.deviceid;
    record.sourceId = event.sourceid;
    record.button = evtype == XI_Motion ? 0 : event.detail;
    // The values array holds one entry per set mask bit, in bit order.
    const int maskBits = std::min(std::max(event.valuators.mask_len, 0) * 8, int(XITabletDecoder::kMaxValuators));
    // Counts set bits, not positions: with bits 0, 1 and 3 set, values[2] belongs to valuator 3.
    int valueIndex = 0;
    for (int bit = 0; event.valuators.mask && event.valuators.values && bit < maskBits; ++bit) {
        if (!XIMaskIsSet(event.valuators.mask, bit))
            continue;
        record.values.emplace_back(bit, event.valuators.values[valueIndex]);
        ++valueIndex;
    }
    return true;
}

}  // namespace qorv::platform
