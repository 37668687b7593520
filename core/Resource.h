#pragma once

// Named resources loaded once and shared: textures, texture sets, skies, fonts,
// shader programs and shader source files. One process-wide registry maps a name
// (usually a path, or a key built from paths and options) to the one resource
// stored under it and holds a reference to it, so a resource stays loaded until
// it is removed or evicted.
//
// Threads: the registry has no lock. All its operations, and every creation and
// release of references to stored resources, belong to the main thread.

#include "core/SmartReference.h"

#include <cstdint>

namespace qorv {

// A registry name. Ordered byte-wise and case-sensitively (strcmp). Does not own
// the text: an entry's key points at the stored resource's own key text.
struct ResourceKey {
    const char* mName = "";

    ResourceKey() = default;
    explicit ResourceKey(const char* name) : mName(name) {}
    bool operator<(const ResourceKey& other) const;
};

class Resource : public SmartReferenceObject {
public:
    Resource() = default;
    // Frees the key text.
    ~Resource() override;
    Resource(const Resource&) = delete;
    Resource& operator=(const Resource&) = delete;

    // The resource kind as a four-character code, first letter in the most
    // significant byte ("TEXR", "SHAD", ...).
    virtual uint32_t getType() const = 0;
    // Rebuilds the resource from its source. Kinds that cannot reload keep this
    // version, which reloads nothing and returns false.
    virtual bool reload();

    // The name the resource was last stored or renamed under, or null. The
    // resource may no longer be the one stored under it.
    const char* getKey() const { return mKey; }

    // The resource stored under exactly this name, or null (also for a null name).
    // Adds no reference: wrap the result in a SmartReference to keep it.
    static Resource* get(const char* name);

    // Stores the resource under the name and makes the name its key. A name that is
    // already taken keeps its resource: the new one then only gets the key and is
    // destroyed here if nobody else references it. Storing under a new name first
    // takes the resource out of the entry under its old key. Null resource or null
    // name: nothing happens.
    static void store(Resource* resource, const char* name);

    // Removes the entry under the name, releasing the registry's reference (which
    // destroys the resource when that was the last one). False when there is none.
    static bool remove(const char* name);
    // Removes the resource's own entry; false when it has no key or is not the
    // resource stored under its key. The resource keeps its key.
    static bool remove(Resource* resource);

    // Gives the resource a new key. A resource stored under its old key is stored
    // again under the new one, replacing whatever was stored under that name.
    // Nothing for a null resource or a null name.
    static void rename(Resource* resource, const char* newName);

    // Whether some resource is stored under this resource's key (the empty name when
    // it has none). Compares names only, not which resource the entry holds.
    static bool isCached(const Resource* resource);

    // Takes the resource out of the registry (when it is the one stored under its
    // key) and drops its key.
    void clearKey();

    // Walks the registry in key order. Pass an empty `state` to begin; each call
    // returns the next resource (and its key through `name` when given) and null at
    // the end. Drop `state` afterwards. Removing the entry just returned is safe;
    // removing others during the walk is not.
    static Resource* iterate(SmartReference<SmartReferenceObject>& state, const char** name = nullptr);

    // Removes every entry holding a resource of this type, whoever else holds it.
    static void clearCache(uint32_t type);
    // Evicts the resources of this type (0: of every type) that only the registry
    // references, repeating while a pass evicts something, since destroying one
    // resource may leave another referenced by the registry alone.
    static void cleanCache(uint32_t type);
    // Calls reload() on every stored resource of this type in key order; failures
    // are logged and the resource stays stored with its previous content.
    static void reloadAll(uint32_t type);

private:
    // Replaces the key with a copy of `name`; `name` may point into the old key.
    void setKey(const char* name);

    char* mKey = nullptr;
};

}  // namespace qorv
