#include "bake/BakerSceneObjects.h"

#include "image/texture/TextureResource.h"
#include "render/VPGuides.h"
#include "scene/SceneObjectTypes.h"

namespace qorv {

BakerSceneObject::~BakerSceneObject() = default;

void BakerSceneObject::buildTexturePreviewPairs(std::vector<TexturePreviewPair>& pairs,
                                                const std::string& mapName) const
{
    for (const Map& map : maps) {
        if (map.name != mapName)
            continue;
        for (const BakedTexture& baked : map.baked)
            if (baked.texture)
                pairs.push_back(TexturePreviewPair{baked.meshObjectId, baked.texture});
    }
}

template <class Kind>
static SmartReference<SceneObject> makeBaker(Scene* scene)
{
    return SmartReference<SceneObject>(new Kind(scene));
}

void registerBakerSceneObjectTypes()
{
    SceneObjectTypes::registerType(BakerSceneObject::kType, &makeBaker<BakerSceneObject>);
    SceneObjectTypes::registerType(BakerSourceSceneObject::kType, &makeBaker<BakerSourceSceneObject>);
    SceneObjectTypes::registerType(BakerDestinationSceneObject::kType, &makeBaker<BakerDestinationSceneObject>);
    SceneObjectTypes::registerType(BakerDestinationCageSceneObject::kType, &makeBaker<BakerDestinationCageSceneObject>);
}

}  // namespace qorv
