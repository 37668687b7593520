#include "core/Resource.h"

#include "core/Log.h"

#include <cstring>
#include <map>
#include <string>

namespace qorv {

namespace {

using RegistryMap = std::map<ResourceKey, SmartReference<Resource>>;

struct Registry {
    RegistryMap map;

    ~Registry()
    {
        // One entry at a time, each out of the map before its resource is released,
        // so a destructor that looks the registry up finds it consistent.
        while (!map.empty()) {
            auto first = map.begin();
            SmartReference<Resource> held = std::move(first->second);
            map.erase(first);
        }
    }
};

RegistryMap& registry()
{
    static Registry sRegistry;
    return sRegistry.map;
}

// The entry leaves the map before the registry's reference is released: the
// resource's destructor frees the text the entry's key points at, and may itself
// use the registry.
void eraseEntry(RegistryMap::iterator entry)
{
    SmartReference<Resource> held = std::move(entry->second);
    registry().erase(entry);
}

// Erases the entry and returns the one that now follows its key. Looked up again
// after the release, because a destructor may have changed the map.
RegistryMap::iterator eraseAndAdvance(RegistryMap::iterator entry)
{
    const std::string key(entry->first.mName);
    eraseEntry(entry);
    return registry().upper_bound(ResourceKey(key.c_str()));
}

// The entry under the resource's key, when it holds this very resource. A resource
// whose name was taken by another, or that was removed, evicted or displaced, keeps
// its key; operations on it must not touch the other resource's entry.
RegistryMap::iterator ownEntry(const Resource* resource)
{
    RegistryMap& map = registry();
    if (!resource->getKey())
        return map.end();
    auto entry = map.find(ResourceKey(resource->getKey()));
    if (entry != map.end() && entry->second.get() != resource)
        return map.end();
    return entry;
}

struct IterationState : SmartReferenceObject {
    RegistryMap::iterator next;
};

}  // namespace

bool ResourceKey::operator<(const ResourceKey& other) const
{
    return std::strcmp(mName, other.mName) < 0;
}

Resource::~Resource()
{
    delete[] mKey;
}

bool Resource::reload()
{
    return false;
}

void Resource::setKey(const char* name)
{
    const size_t length = std::strlen(name);
    char* copy = new char[length + 1];
    std::memcpy(copy, name, length + 1);
    delete[] mKey;
    mKey = copy;
}

Resource* Resource::get(const char* name)
{
    if (!name)
        return nullptr;
    RegistryMap& map = registry();
    auto entry = map.find(ResourceKey(name));
    return entry == map.end() ? nullptr : entry->second.get();
}

void Resource::store(Resource* resource, const char* name)
{
    if (!resource || !name)
        return;
    SmartReference<Resource> keep(resource);

    auto own = ownEntry(resource);
    if (own != registry().end())
        eraseEntry(own);

    if (name != resource->mKey)
        resource->setKey(name);

    // try_emplace builds no handle when the name is taken: the earlier resource stays.
    registry().try_emplace(ResourceKey(resource->mKey), resource);
}

bool Resource::remove(const char* name)
{
    if (!name)
        return false;
    RegistryMap& map = registry();
    auto entry = map.find(ResourceKey(name));
    if (entry == map.end())
        return false;
    eraseEntry(entry);
    return true;
}

bool Resource::remove(Resource* resource)
{
    if (!resource)
        return false;
    auto own = ownEntry(resource);
    if (own == registry().end())
        return false;
    eraseEntry(own);
    return true;
}

void Resource::rename(Resource* resource, const char* newName)
{
    if (!resource || !newName)
        return;
    SmartReference<Resource> keep(resource);

    RegistryMap& map = registry();
    auto own = ownEntry(resource);
    const bool wasStored = own != map.end();
    if (wasStored)
        eraseEntry(own);

    resource->setKey(newName);

    if (wasStored) {
        // A stored resource keeps its place under the new name, displacing what
        // was stored there.
        auto taken = map.find(ResourceKey(resource->mKey));
        if (taken != map.end())
            eraseEntry(taken);
        store(resource, resource->mKey);
    }
}

bool Resource::isCached(const Resource* resource)
{
    if (!resource)
        return false;
    RegistryMap& map = registry();
    auto entry = map.find(ResourceKey(resource->mKey ? resource->mKey : ""));
    return entry != map.end() && entry->second.get() != nullptr;
}

void Resource::clearKey()
{
    if (!mKey)
        return;
    // The registry may hold the last reference; this one keeps the object alive
    // until its key is gone.
    SmartReference<Resource> keep(this);
    auto own = ownEntry(this);
    if (own != registry().end())
        eraseEntry(own);
    delete[] mKey;
    mKey = nullptr;
}

Resource* Resource::iterate(SmartReference<SmartReferenceObject>& state, const char** name)
{
    RegistryMap& map = registry();
    if (!state) {
        IterationState* fresh = new IterationState;
        fresh->next = map.begin();
        state = fresh;
    }
    IterationState* walk = dynamic_cast<IterationState*>(state.get());
    if (!walk) {
        Log::error("Resource::iterate - state was not made by iterate");
        return nullptr;
    }
    if (walk->next == map.end())
        return nullptr;
    Resource* resource = walk->next->second.get();
    if (name)
        *name = walk->next->first.mName;
    ++walk->next;
    return resource;
}

void Resource::clearCache(uint32_t type)
{
    RegistryMap& map = registry();
    for (auto entry = map.begin(); entry != map.end();) {
        Resource* resource = entry->second.get();
        if (resource && resource->getType() == type)
            entry = eraseAndAdvance(entry);
        else
            ++entry;
    }
}

void Resource::cleanCache(uint32_t type)
{
    RegistryMap& map = registry();
    bool evictedAny = true;
    while (evictedAny && !map.empty()) {
        evictedAny = false;
        for (auto entry = map.begin(); entry != map.end();) {
            Resource* resource = entry->second.get();
            const bool onlyRegistry = !resource || resource->refCount <= 1;
            if (onlyRegistry && (type == 0 || (resource && resource->getType() == type))) {
                Log::info("evicting resource: %s", entry->first.mName);
                entry = eraseAndAdvance(entry);
                evictedAny = true;
            } else {
                ++entry;
            }
        }
    }
}

void Resource::reloadAll(uint32_t type)
{
    RegistryMap& map = registry();
    for (auto entry = map.begin(); entry != map.end();) {
        Resource* resource = entry->second.get();
        if (!resource || resource->getType() != type) {
            ++entry;
            continue;
        }
        // A reload may load and store other resources; continue after this key.
        const std::string key(entry->first.mName);
        if (!resource->reload())
            Log::error("resource (%s) failed to reload!", key.c_str());
        entry = map.upper_bound(ResourceKey(key.c_str()));
    }
}

}  // namespace qorv
