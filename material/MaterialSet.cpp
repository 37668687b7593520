#include "material/MaterialSet.h"

namespace qorv {

bool MaterialSet::loadTemplateMaterial() { return false; }

}  // namespace qorv
