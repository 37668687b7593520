/*
 * Keeps the records in one map whose existence is the enabled flag: enabling creates it, disabling
 * destroys it. The header's typed templates wrap and unwrap values around the two untyped calls,
 * which give up early when there is no map. Payloads are counted, so one taken out lives on in the
 * caller's reference.
 */
#include "scene/StasisLocker.h"

#include "core/Log.h"

#include <map>
#include <memory>

namespace qorv {

namespace {
std::unique_ptr<std::map<uint64_t, SmartReference<StasisLocker::Storage>>> sStore;
}

void StasisLocker::enable()
{
    if (!sStore)
        sStore = std::make_unique<std::map<uint64_t, SmartReference<Storage>>>();
}

void StasisLocker::disable()
{
    // Move out first: a payload's destructor must see the store disabled.
    auto released = std::move(sStore);
    released.reset();
}

bool StasisLocker::isEnabled() { return sStore != nullptr; }

bool StasisLocker::storeUntyped(const SmartReference<Storage>& payload, uint64_t key)
{
    if (!payload || !sStore)
        return false;
    auto found = sStore->find(key);
    if (found != sStore->end()) {
        Log::error("StasisLocker hash collision (removing all records with this key):\n  (%s)\n  (key: %llu)",
                   payload->typeName(), (unsigned long long)key);
        // With both records gone, a later retrieve finds nothing instead of possibly another
        // owner's data.
        sStore->erase(found);
        return false;
    }
    sStore->emplace(key, payload);
    return true;
}

SmartReference<StasisLocker::Storage> StasisLocker::retrieveUntyped(uint64_t key, bool remove)
{
    if (!sStore)
        return nullptr;
    auto found = sStore->find(key);
    if (found == sStore->end())
        return nullptr;
    // Taken before the erase, which could otherwise release the last reference.
    SmartReference<Storage> payload = found->second;
    if (remove)
        sStore->erase(found);
    return payload;
}

void StasisLocker::reportMismatch(const char* stored, const char* wanted)
{
    Log::error("Stasis::retrieve payload is of type %s, cannot cast to %s", stored, wanted);
}

}  // namespace qorv
