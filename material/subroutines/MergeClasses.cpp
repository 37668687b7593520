/*
 * Lets a material's text create the merge subroutine by its class name.
 */
#include "material/subroutines/Merge.h"
#include "material/subroutines/SubroutineClasses.h"

namespace qorv {

void registerMergeClasses() { MaterialSubroutine::registerClass("SRMerge", &makeSubroutine<SRMerge>); }

}  // namespace qorv
