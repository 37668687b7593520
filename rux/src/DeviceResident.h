#pragma once

// Device objects a module keeps for as long as the device lives: made on first use,
// let go by the device's release hook, made again for a later device.

#include "rux/src/RenderDevice.h"

#include <memory>

namespace qorv {

// One holder per type T: name a struct local to the file that keeps the objects.
template <class T>
class DeviceResident {
public:
    // The held objects; when there are none, make() (a std::unique_ptr<T>, null when
    // they cannot be made: asked again next time) makes them.
    template <class Make>
    static T* get(Make&& make)
    {
        std::unique_ptr<T>& held = slot();
        if (!held) {
            held = make();
            if (held)
                RenderDevice::addReleaseHook(&release);
        }
        return held.get();
    }

    // The held objects, or null, without making them.
    static T* peek() { return slot().get(); }

    static void release() { slot().reset(); }

private:
    static std::unique_ptr<T>& slot()
    {
        static std::unique_ptr<T> sHeld;
        return sHeld;
    }
};

} // namespace qorv
