#pragma once

// Device objects a module keeps for as long as the device lives: made on first use,
// let go by the device's release hook, made again for a later device.

#include "core/Resource.h"
#include "rux/src/RenderDevice.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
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
            if (held) {
                RenderDevice::addReleaseHook(&release);
                // At exit they go before the statics their making set up first (caches,
                // the registry, the device layer's state), as a static of their own would.
                std::atexit(&release);
            }
        }
        return held.get();
    }

    // The held objects, made by T's default constructor when there are none.
    static T& instance()
    {
        return *get([] { return std::make_unique<T>(); });
    }

    // The held objects, or null, without making them.
    static T* peek() { return slot().get(); }

    static void release() { slot().reset(); }

private:
    // Never destroyed itself: what it holds goes through release().
    static std::unique_ptr<T>& slot()
    {
        static std::unique_ptr<T>* const sHeld = new std::unique_ptr<T>;
        return *sHeld;
    }
};

class ShaderResource;

// Slot `index` of N references (programs unless Ref says otherwise) that a module fills
// on first use and the device's release empties. Tag: a type declared (only) in the
// unnamed namespace of the module's file, one per set of slots: two files naming the
// same tag would share the slots.
template <class Tag, size_t N = 1, class Ref = SmartReference<ShaderResource>>
Ref& deviceResidentSlot(size_t index = 0)
{
    struct Slots {
        Ref held[N];
    };
    return DeviceResident<Slots>::instance().held[index < N ? index : 0];
}

// Resources of registry type `Type` hold device objects. Called wherever one is stored:
// as the device goes, every entry of the type leaves the registry (a holder elsewhere
// lets go in a release hook of its own), so a request on a later device makes the
// resource again instead of handing out objects of the old one.
template <uint32_t Type>
void releaseRegisteredWithDevice()
{
    static const bool hooked = (RenderDevice::addReleaseHook(+[] { Resource::clearCache(Type); }), true);
    (void)hooked;
}

} // namespace qorv
