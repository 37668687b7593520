#pragma once

// The drag payload of a material picked up from the material palette or a material
// list: the material itself, held counted so that a material deleted during the drag
// is still valid when the drop lands; its palette name; and what a receiver outside the
// material UI (the content library) turns it into files with.

#include "core/Function.h"
#include "gui/DragDrop.h"
#include "image/Image.h"
#include "material/Material.h"

#include <string>
#include <vector>

namespace qorv {

class DragPayloadMaterial : public DragPayload {
public:
    explicit DragPayloadMaterial(Material* material = nullptr) : material(material) {}
    SmartReference<Material> material;
    std::string name;
    // (folder, name, paths): writes folder + name + ".lqmat"; true when written. The
    // path list is left as it is.
    Function<bool(const std::string&, const std::string&, std::vector<std::string>&)> writeToFile;
    // (width, height): the material rendered into a new image; null when it cannot be.
    Function<SmartReference<Image>(int, int)> materialImage;
};

}  // namespace qorv
