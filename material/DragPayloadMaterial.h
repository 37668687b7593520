#pragma once

// The drag payload of a material picked up from the material palette or a material
// list: the material itself, held counted so that a material deleted during the drag
// is still valid when the drop lands.

#include "gui/DragDrop.h"
#include "material/Material.h"

namespace qorv {

class DragPayloadMaterial : public DragPayload {
public:
    explicit DragPayloadMaterial(Material* material = nullptr) : material(material) {}
    SmartReference<Material> material;
};

}  // namespace qorv
