#pragma once

// A reference-counted block of bytes, typically the payload of a raw serializer block.

#include "core/SmartReference.h"

#include <cstdint>

namespace qorv {

class Blob : public SmartReferenceObject {
public:
    // Takes ownership of bytes allocated with new uint8_t[size].
    Blob(uint8_t* bytes, uint64_t size) : data(bytes), size(size) {}
    ~Blob() override;
    Blob(const Blob&) = delete;
    Blob& operator=(const Blob&) = delete;

    uint8_t* data;
    uint64_t size;
};

}  // namespace qorv
