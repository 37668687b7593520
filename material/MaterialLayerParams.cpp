/*
 * Appends one parameter record per visible layer to the binder, then gives it a 16-byte
 * reservation if nothing was written.
 */
#include "material/MaterialLayerParams.h"

#include "material/Material.h"
#include "render/Binder.h"
#include "render/RenderState.h"
#include "render/SceneRenderer.h"

namespace qorv {

void bindVisibleLayerParams(Material& material, SceneRenderer& renderer, const RenderState& state, Binder& binder)
{
    for (uint32_t layer = 0; layer < material.getLayerCount(); ++layer) {
        if (!material.getLayerVisibility(layer))
            continue;
        const uint32_t before = binder.used;
        material.bindParams(&renderer, binder, &state, layer, 0);
        // If the first visible layer writes nothing and the next moves `used` from 0 to 48, the
        // stride becomes 48 and stays.
        if (binder.stride == 0 && binder.used > before)
            binder.stride = uint16_t(binder.used - before);
    }
    // The shaders bind the buffer whatever it holds.
    if (binder.used == 0) {
        binder.reserve(16);
        binder.pending = 16;
        binder.commit();
    }
}

}  // namespace qorv
