#include "material/subroutines/SubroutineClasses.h"

namespace qorv {

// Until the family's classes are built, its class names make the registry's base class.
void registerTransparencyClasses() {}

}  // namespace qorv
