#pragma once

// Shared by the displacement, surface and texture subroutine tests: materials from text,
// one record bound through a binder and words read back (the half reference is
// SubroutineTestSupport.h's).

#include "material/Material.h"
#include "material/MaterialSubroutine.h"
#include "material/subroutines/SubroutineTestSupport.h"
#include "render/Binder.h"
#include "render/RenderState.h"
#include "render/SceneRenderer.h"
#include "rux/src/ShaderResource.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace qorv::testing {

inline uint16_t halfTruncatedReference(float v) { return truncatedHalfReference(v); }
inline uint32_t floatBits(float f) { return bitsOf(f); }

// One subroutine's record for one layer: the bytes it left pending (empty when it wrote
// nothing).
struct Record {
    std::vector<uint8_t> bytes;
    uint32_t word(uint32_t offset) const
    {
        uint32_t w = 0;
        if (offset + 4 <= bytes.size())
            std::memcpy(&w, bytes.data() + offset, 4);
        return w;
    }
    float real(uint32_t offset) const
    {
        const uint32_t w = word(offset);
        float f;
        std::memcpy(&f, &w, 4);
        return f;
    }
};

inline Record bindRecord(MaterialSubroutine* sub, MaterialRenderer kind, const RenderState& state, uint32_t layer = 0,
                         Binder* shared = nullptr)
{
    Binder local;
    return Record{pendingRecord(sub, shared ? *shared : local, kind, &state, layer)};
}

}  // namespace qorv::testing
