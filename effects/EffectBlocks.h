#pragma once
// Reading stored arrays whose count comes from the file. A count never sizes a member:
// the field must hold exactly count elements, and only the first `capacity` of them
// are copied into the caller's fixed storage.

#include "core/SerializerRead.h"

#include <cstdint>
#include <cstring>
#include <type_traits>

namespace qorv {

// Copies min(count, capacity) elements of the field into destination and answers how
// many; -1 (destination untouched, the size error logged) when the field is absent or
// does not hold count elements.
template <class T>
    requires std::is_trivially_copyable_v<T>
int64_t readEffectArray(const ReadBlock& block, Serializer::FieldLabel label, uint64_t count, T* destination,
                        uint32_t capacity)
{
    const Serializer::FieldHeader* field = block.findField(label);
    if (!field)
        return -1;
    const uint64_t expected = count * sizeof(T);
    if (count > (uint64_t(1) << 32) || field->size != expected) {
        block.readSizeError(expected, *field);
        return -1;
    }
    const uint64_t taken = count < capacity ? count : capacity;
    if (taken)
        std::memcpy(static_cast<void*>(destination), block.data.data + field->offset, taken * sizeof(T));
    return int64_t(taken);
}

} // namespace qorv
