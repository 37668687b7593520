#pragma once

// A keyed store that keeps derived data (mesh buffers, subdivision results, caches)
// across one undo or redo step: objects store it just before the scene is torn down
// and their successors take it back while the snapshot is read. The editor enables
// the store only for the length of that step; outside it every store fails and
// every retrieve finds nothing, so callers fall back to rebuilding.
//
// Keys are chosen by the owners (for example object id << 32 | "MESH"). Main
// thread only.

#include "core/SmartReference.h"

#include <cstdint>
#include <typeinfo>

namespace qorv {

class StasisLocker {
public:
    class Storage : public SmartReferenceObject {
    public:
        ~Storage() override = default;
        // The payload's type, for messages.
        virtual const char* typeName() const = 0;
    };

    template <class T>
    class StoragePayload : public Storage {
    public:
        explicit StoragePayload(const T& value) : value(value) {}
        const char* typeName() const override { return typeid(T).name(); }
        T value;
    };

    static void enable();
    // Drops every payload still stored.
    static void disable();
    static bool isEnabled();

    // False for a null payload or a disabled store. A key that is taken already is a
    // collision: the stored record is removed, the new one refused (logged), false.
    static bool storeUntyped(const SmartReference<Storage>& payload, uint64_t key);
    // The payload under the key (removed from the store when `remove`), or null.
    static SmartReference<Storage> retrieveUntyped(uint64_t key, bool remove);

    template <class T>
    static bool store(const T& value, uint64_t key)
    {
        if (!isEnabled())
            return false;
        return storeUntyped(SmartReference<Storage>(new StoragePayload<T>(value)), key);
    }

    // False when nothing is stored under the key, or (logged) when the payload is of
    // another type; with `remove` a mismatched payload is gone all the same.
    template <class T>
    static bool retrieve(T& out, uint64_t key, bool remove)
    {
        SmartReference<Storage> payload = retrieveUntyped(key, remove);
        if (!payload)
            return false;
        if (auto* typed = dynamic_cast<StoragePayload<T>*>(payload.get())) {
            out = typed->value;
            return true;
        }
        reportMismatch(payload->typeName(), typeid(T).name());
        return false;
    }

private:
    static void reportMismatch(const char* stored, const char* wanted);
};

}  // namespace qorv
