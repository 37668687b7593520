#pragma once

// A render-graph result standing in for an input map on one tile while a frame is
// recorded (a sync point's map, written by a pass of that frame). The layer compositor,
// a library above, makes them: its graph attachments are these, so an input-map slot
// holds them without knowing the graph.

#include "core/SmartReference.h"

namespace rux {
class Texture;
}

namespace qorv {

class InputMapAttachment : public SmartReferenceObject {
public:
    // The device texture the result lands in; null until the graph gives it one.
    virtual const rux::Texture* getTexture() const = 0;
};

}  // namespace qorv
