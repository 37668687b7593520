/*
 * Builds and frees the output sets through which the reduced-resolution bounce light writes, one
 * group for each of the two frame indices. The sets of an index share the same hit-record buffers
 * and differ in the result targets at slots 5 and 6. Nothing here creates a texture: the sets only
 * hold pointers to the members, so release destroys sets and textures together.
 */
#include "render/hybrid/FrameBackingHybrid.h"

#include "core/Log.h"
#include "rux/src/Render.h"

namespace qorv {

// Only pathState0 alternates with i, so i = 1 binds pathState0[1]. Both pathState1 buffers are
// bound for either index, [1] at slot 1 and [0] at slot 4. Slot 2 stays unset.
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
        rux::OutputDesc down, temporal, spatial, history, specularHistory, write, up;
        for (rux::OutputDesc* d : {&down, &temporal, &spatial, &history, &specularHistory, &write, &up})
            attachHitRecords(*d, i);
        down.loadStoreAttachments[5].texture = &downsample0;
        down.loadStoreAttachments[6].texture = &downsample1;
        temporal.loadStoreAttachments[5].texture = &temp0Result;
        temporal.loadStoreAttachments[6].texture = &temp1Result;
        spatial.loadStoreAttachments[5].texture = &spatial0Result;
        spatial.loadStoreAttachments[6].texture = &spatial1Result;
        history.loadStoreAttachments[5].texture = &giHistory0;
        history.loadStoreAttachments[6].texture = &giHistory1;
        specularHistory.loadStoreAttachments[5].texture = &specularHistory0;
        specularHistory.loadStoreAttachments[6].texture = &specularHistory1;
        // Radiance may be a texture or a buffer, so the helper fills slot 5 with whichever form is
        // in use.
        attachRadianceBuffer(write, 5, i);
        up.loadStoreAttachments[5].texture = &giUpsample;
        // The chain stops at the first failure, and sets already made stay until they are
        // destroyed. A missing giUpsample is no failure; its set is just skipped.
        if (!giDownsampleOutput[i].create(down) || !giTemporalOutput[i].create(temporal) ||
            !giSpatialOutput[i].create(spatial) || !giHistoryOutput[i].create(history) ||
            !specularHistoryOutput[i].create(specularHistory) || !giWriteOutput[i].create(write) ||
            (giUpsample.valid(false) && !giUpsampleOutput[i].create(up))) {
            Log::error("hybrid frame backing: cannot make the reduced-resolution bounce light's outputs");
            return false;
        }
    }
    return true;
}

void FrameBackingHybrid::releaseLowResolutionGI()
{
    // Sets go before the textures they point to.
    for (uint32_t i = 0; i < 2; ++i)
        for (rux::Output* output : {&giDownsampleOutput[i], &giTemporalOutput[i], &giSpatialOutput[i], &giHistoryOutput[i],
                                    &specularHistoryOutput[i], &giWriteOutput[i], &giUpsampleOutput[i]})
            output->destroy();
    for (rux::Texture* t : {&downsample0, &downsample1, &giHistory0, &giHistory1, &specularHistory0, &specularHistory1,
                            &temp0Result, &temp1Result, &spatial0Result, &spatial1Result, &giUpsample})
        t->destroy();
    mHistoryWidth = mHistoryHeight = 0;
}

}  // namespace qorv
