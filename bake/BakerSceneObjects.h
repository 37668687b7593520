#pragma once

// The baker objects ("BAKO", "BKSO", "BKDO", "BKCO"). Stand-ins until the baker
// arrives: each writes only the base blocks.

#include "scene/SceneObject.h"

namespace qorv {

template <uint32_t Code>
class BakerKindSceneObject : public SceneObject {
public:
    static constexpr uint32_t kType = Code;
    using SceneObject::SceneObject;
    uint32_t getType() const override { return kType; }
};

using BakerSceneObject = BakerKindSceneObject<fourCC("BAKO")>;
using BakerSourceSceneObject = BakerKindSceneObject<fourCC("BKSO")>;
using BakerDestinationSceneObject = BakerKindSceneObject<fourCC("BKDO")>;
using BakerDestinationCageSceneObject = BakerKindSceneObject<fourCC("BKCO")>;

}  // namespace qorv
