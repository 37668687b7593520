/*
 * Takes any dropped material payload and links its material to the painter object's project; a
 * payload whose material is null is accepted without linking.
 */
#include "texproject/PSODropper.h"

#include "material/DragPayloadMaterial.h"
#include "texproject/PainterSceneObject.h"

namespace qorv {

bool PSODropper::dragDropped(float, float, const SmartReference<DragPayload>& payload)
{
    const auto* dropped = dynamic_cast<const DragPayloadMaterial*>(payload.get());
    if (!dropped)
        return false;
    if (dropped->material)
        mPainter->linkMaterial(dropped->material.get(), LayerProject::kLinkInputs);
    return true;
}

}  // namespace qorv
