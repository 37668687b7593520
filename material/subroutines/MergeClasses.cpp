#include "material/subroutines/Merge.h"
#include "material/subroutines/SubroutineClasses.h"

namespace qorv {

void registerMergeClasses()
{
    MaterialSubroutine::registerClass(
        "SRMerge", [](const MaterialSubroutine::Init& init) -> SmartReference<MaterialSubroutine> {
            return new SRMerge(init);
        });
}

}  // namespace qorv
