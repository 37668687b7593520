#pragma once

// A map of the bake project's list whose pass the bake engine does not make yet (the
// material and scene-lighting maps): it has its row's texts, key and settings, so it is
// listed, ticked, stored and read like any map, but a bake leaves it out and says so
// (`bakeable` false). Replaced by the engine's pass once that exists.

#include "bake/engine/BakerMapTable.h"
#include "bake/engine/BakerPass.h"

namespace qorv {

class BakerPassPending : public BakerPass {
public:
    explicit BakerPassPending(BakerMapTable::Map row);
    // Never queued (see BakerSceneObject::bakeablePasses); does nothing if it is.
    void process(BakerState& state) override;
};

}  // namespace qorv
