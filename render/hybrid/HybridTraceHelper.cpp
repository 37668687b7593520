/*
 * Keeps the fixed per-type table of the trace passes and derives from it each pass's shader
 * description. The noise seed is separate: it depends only on the caller's running seed, which
 * each call moves on.
 */
#include "render/hybrid/HybridTraceHelper.h"

#include "core/Random.h"

namespace qorv {

namespace {

// Rows are indexed by RayType value, so their order must match the enum. Bit n of the mask stands
// for attachment n: 737 = 512 + 128 + 64 + 32 + 1 selects 0, 5, 6, 7 and 9.
const HybridTraceHelper::RayTypeInfo kHybridRayTypes[HybridTraceHelper::kRayTypeCount] = {
    {"data/shader/trace/traceHybridShadow.comp", {"PRIMARY_DL", nullptr}, 0, -1, true, false},
    {"data/shader/trace/traceHybridSSS.comp", {"TraceSubsurfaceDiffusion", "SSS_RAY"}, 16, 1, false, true},
    {"data/shader/trace/traceHybridIndirect.comp", {nullptr, nullptr}, 16, 737, false, false},
    {"data/shader/trace/traceHybridSSS.comp", {"TraceSubsurfaceDiffusion", "SSS_RAY"}, 16, 1, false, true},
    // Every attachment but 3.
    {"data/shader/trace/traceHybridShadow.comp", {"SECONDARY_DL", nullptr}, 0, -9, true, false},
};

}  // namespace

const HybridTraceHelper::RayTypeInfo& HybridTraceHelper::rayType(uint32_t type)
{
    return kHybridRayTypes[type < kRayTypeCount ? type : kRayTypeCount - 1];
}

void HybridTraceHelper::buildShaders(const ShaderResourceDesc& desc,
                                     const std::function<void(RayType, ShaderResourceDesc&)>& prepare,
                                     ShaderResourceDesc out[kRayTypeCount])
{
    for (uint32_t t = 0; t < kRayTypeCount; ++t) {
        out[t] = desc;
        for (const char* define : rayType(t).defines)
            if (define)
                out[t].defines.emplace_back(define);
        // An empty std::function throws when called, hence the check.
        if (prepare)
            prepare(RayType(t), out[t]);
    }
}

uint32_t HybridTraceHelper::nextNoiseSeed(uint32_t& seed)
{
    RandGenerator g(seed);
    const uint32_t s1 = g.step();
    const uint32_t s2 = g.step();
    seed = s2;
    // With s1 = 0x12345678 and s2 = 0x9ABCDEF0 this gives 0x12349ABC.
    return (s1 & 0xFFFF0000u) | (s2 >> 16);
}

}  // namespace qorv
