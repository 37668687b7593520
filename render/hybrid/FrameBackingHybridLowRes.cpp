#include "render/hybrid/FrameBackingHybrid.h"

#include "core/Log.h"
#include "rux/src/Render.h"

#include <algorithm>

namespace qorv {

namespace {

rux::TextureDesc lowResTargetDesc(uint32_t w, uint32_t h, uint8_t format, uint32_t layers)
{
    rux::TextureDesc d = FrameBacking::targetDesc(w, h, format, true);
    d.loadStore = true;
    d.global = false;
    if (layers > 0) {
        d.type = rux::TEXTURE_2D_ARRAY;
        d.depth = uint16_t(layers);
    }
    return d;
}

}  // namespace

bool FrameBackingHybrid::allocateLowResolutionGI(uint32_t w, uint32_t h, const Options& o)
{
    mHistoryWidth = std::max({o.historyExtentA[0], o.historyExtentB[0], 1u});
    mHistoryHeight = std::max({o.historyExtentA[1], o.historyExtentB[1], 1u});
    if (!allocateTexture("FBH ReSTIR Downsample0", downsample0,
                         lowResTargetDesc(mHistoryWidth, mHistoryHeight, rux::PIXEL_FORMAT_RGBA32_UINT, 2)) ||
        !allocateTexture("FBH ReSTIR Downsample1", downsample1,
                         lowResTargetDesc(mHistoryWidth, mHistoryHeight, rux::PIXEL_FORMAT_RGBA_FLOAT32, 2)))
        return false;
    // Only a checkerboarded frame traces its bounce light at reduced resolution.
    return !o.checkerboard ||
           allocateTexture("FBH diffuse GI upsample", giUpsample,
                           lowResTargetDesc(w, h, rux::PIXEL_FORMAT_RGBA_FLOAT16, 0));
}

void FrameBackingHybrid::attachHitRecords(rux::OutputDesc& d, uint32_t i)
{
    d.loadStoreAttachments[0].buffer = &pathState0[i & 1u];
    d.loadStoreAttachments[1].buffer = &pathState1[1];
    d.loadStoreAttachments[3].buffer = &tempBuffer;
    d.loadStoreAttachments[4].buffer = &pathState1[0];
}

bool FrameBackingHybrid::makeLowResolutionGISets()
{
    for (uint32_t i = 0; i < 2; ++i) {
        rux::OutputDesc down, write, up;
        for (rux::OutputDesc* d : {&down, &write, &up})
            attachHitRecords(*d, i);
        down.loadStoreAttachments[5].texture = &downsample0;
        down.loadStoreAttachments[6].texture = &downsample1;
        attachRadianceBuffer(write, 5, i);
        up.loadStoreAttachments[5].texture = &giUpsample;
        if (!giDownsampleOutput[i].create(down) || !giWriteOutput[i].create(write) ||
            (giUpsample.valid(false) && !giUpsampleOutput[i].create(up))) {
            Log::error("hybrid frame backing: cannot make the reduced-resolution bounce light's outputs");
            return false;
        }
    }
    return true;
}

void FrameBackingHybrid::releaseLowResolutionGI()
{
    for (uint32_t i = 0; i < 2; ++i)
        for (rux::Output* output : {&giDownsampleOutput[i], &giWriteOutput[i], &giUpsampleOutput[i]})
            output->destroy();
    for (rux::Texture* t : {&downsample0, &downsample1, &giUpsample})
        t->destroy();
    mHistoryWidth = mHistoryHeight = 0;
}

}  // namespace qorv
