#include "material/subroutines/SRTransparency.h"
#include "material/subroutines/SubroutineClasses.h"

namespace qorv {

template <class T>
static SmartReference<MaterialSubroutine> makeTransparency(const MaterialSubroutine::Init& init)
{
    return SmartReference<MaterialSubroutine>(new T(init));
}

// The base class SRTransparency is never registered: its name is no class of the slot.
void registerTransparencyClasses()
{
    MaterialSubroutine::registerClass("SRTransparencyAlphaTest", &makeTransparency<SRTransparencyAlphaTest>);
    MaterialSubroutine::registerClass("SRTransparencyDither", &makeTransparency<SRTransparencyDither>);
    MaterialSubroutine::registerClass("SRTransparencyShadowCatcher", &makeTransparency<SRTransparencyShadowCatcher>);
}

}  // namespace qorv
