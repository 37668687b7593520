/*
 * Stores shader parameter records in a growing array and finds them by name hash through a
 * bucketed index. setParameter looks for an existing (name, stage) record by text; failing that,
 * it enters the next free position in the index as an ID, then fills the record there. getIDs
 * searches the index alone. Records own their name text, except for one static empty string that
 * default and moved-from records share. Growth replaces the record array, so a storage pointer
 * from setParameter holds only until the next growth, clear or move assignment to the list.
 */
#include "rux/src/ShaderParam.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "rux/src/Callback.h"

namespace rux {

namespace {

// Never freed: default records share it.
char sEmptyName[1] = {0};

char* copyText(const char* text)
{
    const size_t length = strlen(text);
    // The terminator is copied too. An empty text still gets a one-byte block of its own, not the
    // shared name.
    char* copy = static_cast<char*>(malloc(length + 1));
    // Falling back to the shared text keeps name non-null, which the strcmp in setParameter needs.
    if (!copy)
        return sEmptyName;
    memcpy(copy, text, length + 1);
    return copy;
}

void freeName(char* name)
{
    // The shared text is static storage and must never reach free.
    if (name && name != sEmptyName)
        free(name);
}

} // namespace

// ---- ShaderParam ----

ShaderParam::ShaderParam() : name(sEmptyName) {}

ShaderParam::~ShaderParam() { freeName(name); }

ShaderParam::ShaderParam(ShaderParam&& other) noexcept
    : name(other.name), stage(other.stage), type(other.type), size(other.size), storage(other.storage)
{
    other.name = sEmptyName;
    other.stage = SHADER_NONE;
    other.type = PARAM_NONE;
    other.size = 0;
    other.storage = 0;
}

ShaderParam& ShaderParam::operator=(ShaderParam&& other) noexcept
{
    // Without this test a self-assignment would free the name and then keep the dangling pointer.
    if (this == &other)
        return *this;
    freeName(name);
    name = other.name;
    stage = other.stage;
    type = other.type;
    size = other.size;
    storage = other.storage;
    other.name = sEmptyName;
    other.stage = SHADER_NONE;
    other.type = PARAM_NONE;
    other.size = 0;
    other.storage = 0;
    return *this;
}

void ShaderParam::copyFrom(ShaderParam& source)
{
    if (this == &source)
        return;
    freeName(name);
    name = source.name;
    stage = source.stage;
    type = source.type;
    size = source.size;
    storage = source.storage;
    // Ownership of the name passes here: when setParameter deletes the old array, the source's
    // destructor finds the shared name and frees nothing. The source's other fields keep their
    // values.
    source.name = sEmptyName;
}

void ShaderParam::setName(const char* text)
{
    freeName(name);
    name = text ? copyText(text) : sEmptyName;
}

void ShaderParam::clearName()
{
    freeName(name);
    name = sEmptyName;
}

const char* ShaderParam::emptyName() { return sEmptyName; }

// ---- ShaderConstantParam ----

void ShaderConstantParam::setRowMajor44f(const float* matrices, uint32_t count) const
{
    if (!slot || !matrices || count == 0)
        return;
    float* out = reinterpret_cast<float*>(static_cast<uintptr_t>(*slot));
    if (!out)
        return;
    for (uint32_t m = 0; m < count; ++m) {
        const float* in = matrices + 16 * m;
        float* o = out + 16 * m;
        // With r = 0 and c = 1, input element 1 lands in output element 4. The two arrays must not
        // overlap, since elements are written while others are still to be read.
        for (int c = 0; c < 4; ++c)
            for (int r = 0; r < 4; ++r)
                o[4 * c + r] = in[4 * r + c];
    }
}

// ---- IndexImpl ----

ShaderParamList::IndexImpl::~IndexImpl() { delete[] entries; }

uint32_t ShaderParamList::IndexImpl::entryCount() const
{
    // A bucket's first is the sum of all counts before it, so the last bucket gives the total even
    // when it is empty itself.
    const Bucket& last = buckets[kBuckets - 1];
    return static_cast<uint32_t>(last.first) + last.count;
}

uint64_t ShaderParamList::IndexImpl::find(uint64_t hash) const
{
    const Bucket& bucket = buckets[hash & (kBuckets - 1)];
    for (uint32_t i = bucket.first; i < static_cast<uint32_t>(bucket.first) + bucket.count; ++i) {
        const Entry& entry = entries[i];
        if (entry.hash == hash) {
            uint64_t ids = 0;
            // The cast to uint16_t stops an unused -1 from sign-extending over the higher slots.
            // IDs {0, 2, -1, -1} pack to 0xFFFFFFFF00020000.
            for (int slot = 0; slot < 4; ++slot)
                ids |= static_cast<uint64_t>(static_cast<uint16_t>(entry.ids[slot])) << (16 * slot);
            return ids;
        }
    }
    return kNoIDs;
}

void ShaderParamList::IndexImpl::add(uint64_t hash, int16_t id)
{
    const uint32_t b = hash & (kBuckets - 1);
    Bucket& bucket = buckets[b];
    for (uint32_t i = bucket.first; i < static_cast<uint32_t>(bucket.first) + bucket.count; ++i) {
        Entry& entry = entries[i];
        if (entry.hash != hash)
            continue;
        // Slot 0 was filled when the entry was made, so the search for a free one starts at 1.
        for (int slot = 1; slot < 4; ++slot) {
            if (entry.ids[slot] == -1) {
                entry.ids[slot] = id;
                return;
            }
        }
        RUX_ERROR("A parameter can be used in up to 4 shader stages.");
        return;
    }

    const uint32_t used = entryCount();
    // A new entry goes to the end of its bucket, which moves the entries of all later buckets up
    // by one.
    const uint32_t at = static_cast<uint32_t>(bucket.first) + bucket.count;
    if (used == entryCapacity) {
        // The list holds at most 65,520 records, so the entry count stays far below
        // what the 16-bit bucket fields can address.
        Entry* grown = new (std::nothrow) Entry[entryCapacity + kGrowStep];
        if (!grown) {
            RUX_ERROR("cannot grow the parameter index");
            return;
        }
        if (entries) {
            // The two copies leave a gap at the new position: with used = 16 and at = 5, entries 0
            // to 4 stay and 5 to 15 move to 6 to 16.
            memcpy(grown, entries, sizeof(Entry) * at);
            memcpy(grown + at + 1, entries + at, sizeof(Entry) * (used - at));
        }
        delete[] entries;
        entries = grown;
        entryCapacity += kGrowStep;
    } else if (used > at) {
        // Source and target overlap, so memcpy would not do here.
        memmove(entries + at + 1, entries + at, sizeof(Entry) * (used - at));
    }
    entries[at] = Entry{hash, {id, -1, -1, -1}};
    bucket.count++;
    // Restores the rule that each bucket begins where the one before it ends.
    for (uint32_t later = b + 1; later < kBuckets; ++later)
        buckets[later].first++;
}

// ---- ShaderParamList ----

ShaderParamList::ShaderParamList(ShaderParamList&& other) noexcept
    : index(other.index), params(other.params), count(other.count), capacity(other.capacity)
{
    other.index = nullptr;
    other.params = nullptr;
    other.count = 0;
    other.capacity = 0;
}

ShaderParamList& ShaderParamList::operator=(ShaderParamList&& other) noexcept
{
    if (this == &other)
        return *this;
    clear();
    index = other.index;
    params = other.params;
    count = other.count;
    capacity = other.capacity;
    other.index = nullptr;
    other.params = nullptr;
    other.count = 0;
    other.capacity = 0;
    return *this;
}

uint64_t ShaderParamList::getIDs(const char* name) { return getIDs(hashShaderParamName(name)); }

uint64_t ShaderParamList::getIDs(ShaderParamName name)
{
    if (!index) {
        index = new (std::nothrow) IndexImpl();
        if (!index)
            return kNoIDs;
    }
    return index->find(name);
}

uint64_t* ShaderParamList::setParameter(const char* name, uint32_t stage, ShaderParamType type,
                                        uint32_t size)
{
    if (!name)
        name = "";
    for (uint32_t i = 0; i < count; ++i) {
        ShaderParam& p = params[i];
        // An update leaves storage and the ID alone, so a value written earlier survives.
        if (p.stage == stage && strcmp(p.name, name) == 0) {
            p.type = type;
            p.size = static_cast<uint16_t>(size);
            return &p.storage;
        }
    }
    // 65,520 is 4095 steps of 16, so the 16-bit count and capacity cannot wrap, and the highest
    // ID, 65,519 (0xFFEF), never equals the 0xFFFF end mark.
    if (count >= kMaxRecords) {
        RUX_ERROR("too many shader parameters");
        return nullptr;
    }
    if (count == capacity) {
        ShaderParam* grown = new (std::nothrow) ShaderParam[capacity + kGrowStep];
        if (!grown) {
            RUX_ERROR("cannot grow the parameter list");
            return nullptr;
        }
        for (uint32_t i = 0; i < count; ++i)
            grown[i].copyFrom(params[i]);
        delete[] params;
        params = grown;
        capacity = static_cast<uint16_t>(capacity + kGrowStep);
    }
    if (!index)
        index = new (std::nothrow) IndexImpl();
    // The ID is the position the record is about to take, so count may only be raised afterwards.
    // When the index refuses a fifth stage, the record is still stored.
    if (index)
        index->add(hashShaderParamName(name), static_cast<int16_t>(count));

    ShaderParam& p = params[count];
    p.setName(name);
    p.stage = stage;
    p.type = type;
    p.size = static_cast<uint16_t>(size);
    p.storage = 0;
    count++;
    return &p.storage;
}

void ShaderParamList::clear()
{
    delete[] params;
    params = nullptr;
    count = 0;
    capacity = 0;
    delete index;
    index = nullptr;
}

void ShaderParamList::detachAndRetain()
{
    for (uint32_t i = 0; i < count; ++i) {
        params[i].type = PARAM_NONE;
        params[i].size = 0;
        params[i].storage = 0;
    }
}

} // namespace rux
