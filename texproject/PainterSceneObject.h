#pragma once

// The texture-project object ("PNTO"). Stand-in until the texture project model
// arrives: it writes only the base blocks.

#include "scene/SceneObject.h"

namespace qorv {

class PainterSceneObject : public SceneObject {
public:
    static constexpr uint32_t kType = fourCC("PNTO");
    PainterSceneObject(Scene* scene, bool) : SceneObject(scene) {}
    uint32_t getType() const override { return kType; }
};

}  // namespace qorv
