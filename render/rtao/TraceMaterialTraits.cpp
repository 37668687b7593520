/*
 * Flattens a material into the small set of values the traceable scene works from, and installs
 * that conversion as the scene's hook. A null material gives the default traits.
 */
#include "render/rtao/TraceMaterialTraits.h"

#include "material/Material.h"
#include "material/MaterialLayerCompositor.h"
#include "material/MaterialSubroutine.h"
#include "material/subroutines/SRTransparency.h"

#include <algorithm>

namespace qorv {

TraceMaterialTraits describeTraceMaterial(const Material* material)
{
    TraceMaterialTraits traits;
    if (!material)
        return traits;
    if (const MaterialSubroutine* sub = material->getSubroutine(SlotTransparency)) {
        traits.hasTransparency = true;
        // Every ID above 2 reads as 2. If the layer data is of another type, the default mode
        // stays although hasTransparency is already set.
        if (const auto* data = dynamic_cast<const SRTransparencyData*>(sub->getLayerData(0)))
            traits.transparencyMode = uint8_t(std::min<uint32_t>(data->getTransparencySubroutineID(), 2));
    }
    traits.textureMode = uint8_t(material->getTextureMode());
    // A negative channel becomes 0 instead of wrapping to 255.
    traits.uvChannel = uint8_t(std::max(material->getUVChannel(0), 0));
    if (const MaterialLayerCompositor* compositor = material->getCompositor())
        traits.layeringMode = uint8_t(compositor->getCompositionMode());
    // Without the cap a count of 256 would narrow to 0.
    traits.layerCount = uint8_t(std::min<uint32_t>(material->getVisibleLayerCount(), 255));
    traits.scatter = material->getScatterMaskBit();
    traits.traversalFlags = material->getTraversalFlags();
    return traits;
}

void registerTraceMaterialTraits() { TraceableScene::describeMaterial = describeTraceMaterial; }

}  // namespace qorv
