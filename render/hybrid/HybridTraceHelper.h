#pragma once

// The hybrid renderer's five ray-tracing passes: primary and secondary shadow rays,
// primary and secondary subsurface probe rays, and diffuse/indirect continuation rays.
// This part fixes each ray type's program, extra defines, indirect-argument record,
// attachment mask and shader-feature flags, and how a pass draws its noise seed.

#include "rux/src/ShaderResource.h"

#include <cstdint>
#include <functional>

namespace qorv {

class HybridTraceHelper {
public:
    enum RayType : uint32_t {
        PrimaryShadow = 0,
        PrimarySubsurface = 1,
        Indirect = 2,
        SecondarySubsurface = 3,
        SecondaryShadow = 4,
    };
    static constexpr uint32_t kRayTypeCount = 5;

    struct RayTypeInfo {
        const char* source;
        const char* defines[2];   // null where there are fewer
        uint32_t argumentOffset;  // byte offset of the indirect-dispatch record
        int64_t attachmentMask;   // -1 all attachments
        bool shadow;              // shader-feature flags of the pass
        bool subsurface;
    };
    // The table of a ray type (types past 4 read as 4).
    static const RayTypeInfo& rayType(uint32_t type);

    // The five passes' program descriptions from the renderer's `desc`: a copy with the
    // type's defines added, then `prepare` (the traced structure's defines for the type's
    // features, and the renderer's own). Types 1 and 3 are one description compiled twice.
    static void buildShaders(const ShaderResourceDesc& desc,
                             const std::function<void(RayType, ShaderResourceDesc&)>& prepare,
                             ShaderResourceDesc out[kRayTypeCount]);

    // Every pass advances the renderer's seed by two generator steps s1, s2 (s2 is kept)
    // and traces with the noise seed (s1 & 0xFFFF0000) | (s2 >> 16).
    static uint32_t nextNoiseSeed(uint32_t& seed);
};

}  // namespace qorv
