#include "viewport/VPGuideDragMaterial.h"

#include "material/MaterialAssignment.h"

namespace qorv {

bool VPGuideDragMaterial::isActive() const { return MaterialAssignment::getScenePreviewViewport() != nullptr; }

}  // namespace qorv
