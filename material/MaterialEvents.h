#pragma once

// How material code posts its events. The events are the editor's (scene/Event.h); the
// queue they go to is handed in through `post`, so this library does not link the
// scene model. Nothing is posted until someone sets `post`. Main thread only.

#include "scene/Event.h"

namespace qorv {

class Material;

struct MaterialEvents {
    static Function<void(const SmartReference<Event>&)> post;

    // A change of a material: slot mask (bit s for slot s, 0 when no slot).
    static void change(Material* material, uint32_t slotMask, bool rebuilt, bool fieldsChanged = false,
                       bool preview = false);
    static void finalize(MaterialSubroutineData* data);
};

}  // namespace qorv
