#pragma once

// The baker objects ("BAKO", "BKSO", "BKDO", "BKCO"). Stand-ins until the baker
// arrives: each writes only the base blocks. The baker ("BAKO") also keeps its list of
// maps in memory with the textures of its last bake, which the viewports show.

#include "core/SmartReference.h"
#include "image/texture/TextureResource.h"
#include "scene/SceneObject.h"

#include <string>
#include <vector>

namespace qorv {

struct TexturePreviewPair;

template <uint32_t Code>
class BakerKindSceneObject : public SceneObject {
public:
    static constexpr uint32_t kType = Code;
    using SceneObject::SceneObject;
    uint32_t getType() const override { return kType; }
};

class BakerSceneObject : public BakerKindSceneObject<fourCC("BAKO")> {
public:
    using BakerKindSceneObject::BakerKindSceneObject;
    ~BakerSceneObject() override;

    // One baked texture and the sub-mesh object it belongs to.
    struct BakedTexture {
        uint64_t meshObjectId = 0;
        SmartReference<TextureResource> texture;
    };
    // A map of the bake, with its two flags (stored with the map as "en" and "ex"
    // followed by the map's key): only maps with both set are offered for display.
    struct Map {
        std::string name;
        bool enabled = false;
        bool exported = false;
        std::vector<BakedTexture> baked;
    };
    std::vector<Map> maps;

    // Appends the baked textures of the named map with the meshes they belong to.
    void buildTexturePreviewPairs(std::vector<TexturePreviewPair>& pairs, const std::string& mapName) const;
};

using BakerSourceSceneObject = BakerKindSceneObject<fourCC("BKSO")>;
using BakerDestinationSceneObject = BakerKindSceneObject<fourCC("BKDO")>;
using BakerDestinationCageSceneObject = BakerKindSceneObject<fourCC("BKCO")>;

// Makes the scene file create the four baker kinds (the scene's type registry); call
// once at start-up, before a scene is read.
void registerBakerSceneObjectTypes();

}  // namespace qorv
