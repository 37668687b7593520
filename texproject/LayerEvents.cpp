#include "texproject/Layer.h"

namespace qorv {

void Layer::readFinalize()
{
    if (maskEffect)
        maskEffect->readFinalize();
    if (effect)
        effect->readFinalize();
    if (syncPoint) {
        syncPoint->setOwner(this);
        syncPoint->readFinalize();
    }
    for (const auto* list : {&maskChildren, &colorChildren})
        for (const SmartReference<Layer>& child : *list)
            child->readFinalize();
}

void Layer::sceneReadFinalize(uint16_t hint)
{
    if (maskEffect)
        maskEffect->sceneReadFinalize(hint);
    if (effect)
        effect->sceneReadFinalize(hint);
    for (const auto* list : {&maskChildren, &colorChildren})
        for (const SmartReference<Layer>& child : *list)
            child->sceneReadFinalize(hint);
}

void Layer::hierarchyFinalize()
{
    if (effect)
        effect->hierarchyFinalize();
    if (maskEffect)
        maskEffect->hierarchyFinalize();
    if (parent)
        colorTag = parent->colorTag;
    for (const auto* list : {&maskChildren, &colorChildren})
        for (const SmartReference<Layer>& child : *list)
            child->hierarchyFinalize();
}

void Layer::convertChannelGradients(uint32_t channel, bool singleComponent)
{
    for (const SmartReference<Layer>& child : colorChildren)
        child->convertChannelGradients(channel, singleComponent);
    if (effect)
        effect->convertChannelGradients(channel, singleComponent);
}

void Layer::scaleSceneUnits(float factor)
{
    if (effect)
        effect->scaleSceneUnits(factor);
    if (maskEffect)
        maskEffect->scaleSceneUnits(factor);
    for (const auto* list : {&colorChildren, &maskChildren})
        for (const SmartReference<Layer>& child : *list)
            child->scaleSceneUnits(factor);
}

bool Layer::dependsOnMesh() const
{
    if (!visible)
        return false;
    if (effect && effect->dependsOnMesh())
        return true;
    for (const auto* list : {&maskChildren, &colorChildren})
        for (const SmartReference<Layer>& child : *list)
            if (child->dependsOnMesh())
                return true;
    return false;
}

}  // namespace qorv
