#pragma once

// Clipboard payloads: something the user copied, in the program's own serialised form
// (usually one tagged block stream), and what a paste of one kind brings back.

#include "core/MemoryStream.h"
#include "core/SmartReference.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qorv {

class CopyPayload : public SmartReferenceObject {
public:
    static constexpr int64_t kInitialCapacity = 1048576;
    static constexpr int64_t kGrowStep = 16777216;

    explicit CopyPayload(const char* kind) : kind(kind ? kind : ""), stream(kInitialCapacity, kGrowStep) {}

    std::string kind;
    // The copying code writes its bytes here.
    MemoryWriteStream stream;
};

class PastePayload : public SmartReferenceObject {
    // Declared first: the stream below reads these bytes.
    std::vector<uint8_t> mBytes;

public:
    // Takes the pasted bytes; the stream reads them from the start.
    PastePayload(std::vector<uint8_t>&& bytes, std::string&& projectDir);
    PastePayload(const PastePayload&) = delete;
    PastePayload& operator=(const PastePayload&) = delete;

    // Left empty: the caller knows the kind it asked for.
    std::string kind;
    // Over bytes the payload owns, so it stays valid as long as the payload lives.
    MemoryReadStream stream;
    // The project folder of the copying program; empty when none came with it.
    std::string projectDir;

    const std::vector<uint8_t>& bytes() const { return mBytes; }
};

}  // namespace qorv
