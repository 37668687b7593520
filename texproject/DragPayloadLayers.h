#pragma once

// The drag payload of layers picked up in a texture project's layer stack. The layer
// stack arrives with its window; until then a payload names the project and nothing
// else, and the drops that take it (the viewports' material assignment) have nothing
// to place.

#include "gui/DragDrop.h"

namespace qorv {

class LayerProject;

class DragPayloadLayers : public DragPayload {
public:
    // The project the layers were dragged from; not owned.
    LayerProject* project = nullptr;
};

}  // namespace qorv
