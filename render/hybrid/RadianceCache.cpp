/*
 * Runs two compute passes over the hash tables held by the frame backing: one adds the frame's
 * samples, the other ages the entries. Both take the table size from the checksum buffer, bind an
 * output of the backing, dispatch groups of 64 and unbind the output again. Within a frame the
 * fills come before the decay, which folds in what they gathered. Each pass returns false before
 * binding anything when its program or tables are not ready.
 */
#include "render/hybrid/RadianceCache.h"

#include "render/RenderState.h"
#include "render/hybrid/FrameBackingHybrid.h"
#include "render/hybrid/RenderStateHybrid.h"
#include "rux/src/ProfileGroupScope.h"
#include "rux/src/Render.h"
#include "rux/src/ShaderParam.h"
#include "rux/src/ShaderResource.h"

namespace qorv {

using namespace rux::literals;

namespace {

// The program is finalized on use, so a shader that fails to build makes its pass return false
// instead of dispatching.
ShaderResource* radianceCacheProgram(const SmartReference<ShaderResource>& s)
{
    return s && s->finalize() ? s.get() : nullptr;
}

}  // namespace

RadianceCache::RadianceCache()
{
    mPropagate = ShaderResource::create("data/shader/scene/raytracing/spatialhash/spatialhashPropagate.comp",
                                        ShaderResourceDesc());
    mDecay = ShaderResource::create("data/shader/scene/raytracing/spatialhash/spatialhashDecay.comp",
                                    ShaderResourceDesc());
}

RadianceCache::~RadianceCache() = default;

uint32_t RadianceCache::entryCount(const FrameBackingHybrid& backing)
{
    // Counted by the entry's bytes, not the buffer's 4-byte element stride: the stride
    // would count four times the entries and age past the end of the other tables.
    if (!backing.hashChecksum.valid(false))
        return 0;
    // A checksum buffer of 1024 bytes holds 1024 / 16 = 64 entries.
    return uint32_t(backing.hashChecksum.getDesc().size / kChecksumEntryBytes);
}

bool RadianceCache::enabled(const SceneRenderOptions& o)
{
    return o.hrcr > 0.0f && !o.finalRender;
}

bool RadianceCache::fill(const FrameBackingHybrid& backing, const RenderStateHybrid& state) const
{
    rux::ProfileGroupScope group("SpatialHashPropagate");
    ShaderResource* program = radianceCacheProgram(mPropagate);
    const uint32_t entries = entryCount(backing);
    if (!program || entries == 0 || !backing.hashIndirectSubmission.valid(false))
        return false;
    // One sample a pixel, multiplied in 64 bits: a backing of 1920 x 1080 gives 2073600 samples
    // and 32400 groups, one of 8 x 4 gives 32 samples and a single group.
    const uint64_t n = uint64_t(backing.getWidth()) * backing.getHeight();
    rux::Render::setOutput(const_cast<rux::Output*>(&backing.cacheUpdateOutput));
    rux::Render::setShader(&program->getShader());
    rux::Render::setParam1i("uSampleCount"_sp, int32_t(n));
    rux::Render::setParam1i("uHashCapacity"_sp, int32_t(entries));
    rux::Render::setParam1f("uSceneRadius"_sp, state.sceneRadius);
    rux::Render::setParamBuf("bHashSubmission"_sp, const_cast<rux::Buffer*>(&backing.hashIndirectSubmission));
    rux::Render::dispatch(dispatchGroups(n), 1, 1);
    rux::Render::setOutput(nullptr);
    return true;
}

// Sized by the table and not by the frame, so its cost stays the same at any resolution. The
// render state is not read.
bool RadianceCache::decay(const FrameBackingHybrid& backing, const RenderStateHybrid&, int32_t decayValue) const
{
    rux::ProfileGroupScope group("SpatialHashDecay");
    ShaderResource* program = radianceCacheProgram(mDecay);
    const uint32_t entries = entryCount(backing);
    if (!program || entries == 0)
        return false;
    rux::Render::setOutput(const_cast<rux::Output*>(&backing.cacheDecayOutput));
    rux::Render::setShader(&program->getShader());
    rux::Render::setParam1i("uEntryCount"_sp, int32_t(entries));
    // A negative value acts as 0. With 3, a cell outlasts three passes without samples and is
    // freed on the fourth.
    rux::Render::setParam1i("uDecayFrames"_sp, decayValue < 0 ? 0 : decayValue);
    rux::Render::dispatch(dispatchGroups(entries), 1, 1);
    rux::Render::setOutput(nullptr);
    return true;
}

}  // namespace qorv
