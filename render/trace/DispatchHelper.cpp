/*
 * Picks one of three variants of a compute shader by which offsets are set, then records it as a
 * single group that writes indirect arguments, clears counters or does both. The constructor
 * builds the shared variants if none exist and takes references to them; offsets are read at
 * selection, so callers set them after construction. The static size calculation is separate CPU
 * arithmetic and touches no shader.
 */
#include "render/trace/DispatchHelper.h"

#include "core/Log.h"
#include "rux/src/Output.h"
#include "rux/src/Render.h"
#include "rux/src/RenderDevice.h"
#include "rux/src/ShaderParam.h"

#include <memory>

namespace qorv {

using namespace rux::literals;

namespace {

constexpr const char* kSource = "data/shader/common/dispatch.comp";

// The three programs every helper shares, built once on first use.
struct ShaderInitializer {
    SmartReference<ShaderResource> args, clear, combined;
    ShaderInitializer()
    {
        // One description is edited between builds, so the order matters: the first define alone,
        // then both, then the first erased to leave only the clearing one.
        ShaderResourceDesc desc;
        desc.defines.emplace_back("DISPATCH_CALCARGS_OP");
        args = ShaderResource::create(kSource, desc);
        desc.defines.emplace_back("DISPATCH_CLEAR_OP");
        combined = ShaderResource::create(kSource, desc);
        desc.defines.erase(desc.defines.begin());
        clear = ShaderResource::create(kSource, desc);
    }
};

// The shared set lives until the device goes (its programs are device objects); the
// next helper after that builds it again.
std::unique_ptr<ShaderInitializer> sShaders;

void releaseShaders() { sShaders.reset(); }

// Works in 64 bits so that the sum cannot wrap for a 32-bit count near its maximum; b must not be
// zero.
uint64_t dispatchCeilDiv(uint64_t a, uint64_t b) { return (a + b - 1) / b; }

}  // namespace

DispatchHelper::DispatchHelper()
{
    if (!sShaders) {
        sShaders = std::make_unique<ShaderInitializer>();
        RenderDevice::addReleaseHook(&releaseShaders);
    }
    mArgsShader = sShaders->args;
    mClearShader = sShaders->clear;
    mCombinedShader = sShaders->combined;
}

ShaderResource* DispatchHelper::selectShader() const
{
    if (countArgsOffset >= 0)
        return clearOffset >= 0 ? mCombinedShader.get() : mArgsShader.get();
    return clearOffset >= 0 ? mClearShader.get() : nullptr;
}

void DispatchHelper::prepareDispatchIndirect(rux::Output* output, uint64_t writeMask) const
{
    ShaderResource* shader = selectShader();
    if (!shader) {
        Log::error("dispatch helper: neither an argument counter nor a run to clear was given");
        return;
    }
    // Both failure exits come before the first render call here, so the output and shader are not
    // set for a preparation that fails.
    if (!shader->finalize()) {
        Log::error("dispatch helper: %s did not compile", kSource);
        return;
    }
    rux::Render::setOutput(output, writeMask);
    rux::Render::setShader(&shader->getShader());
    if (countArgsOffset >= 0) {
        rux::Render::setParam3i("uGroupSize"_sp, groupSize);
        rux::Render::setParam1i("uCountArgsOffset"_sp, countArgsOffset);
    }
    if (clearOffset >= 0) {
        rux::Render::setParam1i("uClearOffset"_sp, clearOffset);
        rux::Render::setParam1i("uClearCount"_sp, int32_t(clearCount));
    }
    rux::Render::dispatch(1, 1, 1);
}

DispatchHelper::GroupCount DispatchHelper::dispatchSize(uint32_t count, uint32_t gx, uint32_t gy, uint32_t gz)
{
    constexpr uint32_t kLimit = 65536;
    gx = gx ? gx : 1;
    gy = gy ? gy : 1;
    gz = gz ? gz : 1;
    uint64_t x = dispatchCeilDiv(count, gx);
    if (x <= kLimit)
        return {uint32_t(x), 1, 1};
    // Dividing by the number of slices, rounded down, keeps x within the limit: 65537 groups need
    // 2 slices, which gives 32768 columns.
    x = x / dispatchCeilDiv(x, kLimit);
    uint64_t y = dispatchCeilDiv(dispatchCeilDiv(count, gx * x), gy);
    if (y <= kLimit)
        return {uint32_t(x), uint32_t(y), 1};
    y = y / dispatchCeilDiv(y, kLimit);
    const uint64_t z = dispatchCeilDiv(dispatchCeilDiv(count, gx * x * gy * y), gz);
    return {uint32_t(x), uint32_t(y), uint32_t(z)};
}

}  // namespace qorv
