#include "viewport/VPGuideDragMaterial.h"

#include "material/editor/MaterialAssignment.h"

namespace qorv {

bool VPGuideDragMaterial::isActive() const { return MaterialAssignment::getScenePreviewViewport() != nullptr; }

}  // namespace qorv
