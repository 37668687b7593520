#pragma once

// Where a shader parameter that names a texture, sampler or buffer sits in one stage:
// the four 16-bit fields of its parameter record's storage. 0 in a register field
// means none.

#include <cstdint>
#include <cstring>

namespace rux {

struct ParamSlots {
    uint16_t sampler = 0; // sampler register + 1
    uint16_t resource = 0; // resource register + 1
    uint16_t stage = 6; // rux::ShaderType
    uint16_t inputKind = 0; // reflected resource kind

    static ParamSlots fromStorage(uint64_t storage)
    {
        ParamSlots s;
        uint16_t f[4];
        memcpy(f, &storage, sizeof(f));
        s.sampler = f[0];
        s.resource = f[1];
        s.stage = f[2];
        s.inputKind = f[3];
        return s;
    }
    uint64_t toStorage() const
    {
        const uint16_t f[4] = {sampler, resource, stage, inputKind};
        uint64_t storage = 0;
        memcpy(&storage, f, sizeof(f));
        return storage;
    }
};

} // namespace rux
