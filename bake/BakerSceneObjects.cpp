#include "bake/BakerSceneObjects.h"

#include "image/texture/TextureResource.h"
#include "render/VPGuides.h"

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

}  // namespace qorv
