#pragma once

// How material code posts its events. The events are the editor's (scene/Event.h); the
// queue they go to is handed in through `post`, so this library does not link the
// scene model. Nothing is posted until someone sets `post`. Main thread only.

#include "scene/Event.h"

namespace qorv {

class Control;
class Material;
class MatFieldEnum;

struct MaterialEvents {
    static Function<void(const SmartReference<Event>&)> post;
    // Shows the texture of a texture box (the control) on the material's meshes in the
    // viewport, or stops showing it; the channel field may be null. Set by the program,
    // which knows the texture box; nothing happens until then.
    static Function<void(Control* box, Material* material, MatFieldEnum* channel, bool forceTexturePreview,
                         bool ignoreTransforms)>
        previewInViewport;

    // A change of a material: slot mask (bit s for slot s, 0 when no slot).
    static void change(Material* material, uint32_t slotMask, bool rebuilt, bool fieldsChanged = false,
                       bool preview = false);
    static void finalize(MaterialSubroutineData* data);
};

}  // namespace qorv
