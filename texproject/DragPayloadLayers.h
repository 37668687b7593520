#pragma once

// The drag payload of layers picked up in a texture project's layer stack: the project
// and the dragged layers (the outermost of the selection), first the highest.

#include "gui/DragDrop.h"
#include "texproject/Layer.h"

#include <vector>

namespace qorv {

class LayerProject;

class DragPayloadLayers : public DragPayload {
public:
    // The project the layers were dragged from; not owned.
    LayerProject* project = nullptr;
    std::vector<SmartReference<Layer>> layers;
};

}  // namespace qorv
