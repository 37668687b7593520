#include "viewport/VPGuideDragMaterial.h"

#include "viewport/MaterialAssignment.h"

namespace qorv {

bool VPGuideDragMaterial::isActive() const { return MaterialAssignment::getScenePreviewViewport() != nullptr; }

}  // namespace qorv
