#pragma once

// The material previewer as the preview scene of smart projects (installed into the
// texture projects' hook by MaterialEditorHooks).

#include "core/SmartReference.h"
#include "texproject/SmartProject.h"

namespace qorv {

// A previewer on the flat square, or on the smart-material shape.
SmartReference<SmartMaterial::SmartPreview> makeSmartProjectPreview(bool flat);

}  // namespace qorv
