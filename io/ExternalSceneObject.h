#pragma once

// The external-model object ("EXTO"). Stand-in until USD and Alembic import arrive:
// a transform object that writes only the base blocks.

#include "scene/TransformSceneObject.h"

namespace qorv {

class ExternalSceneObject : public TransformSceneObject {
public:
    static constexpr uint32_t kType = fourCC("EXTO");
    using TransformSceneObject::TransformSceneObject;
    uint32_t getType() const override { return kType; }
};

}  // namespace qorv
