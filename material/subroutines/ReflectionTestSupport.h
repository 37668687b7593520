#pragma once

// Test helpers of the reflection, microsurface and reflectivity classes: layer data by
// type, half pairs past the half range and the defines of secondary entries (materials,
// records and builds are SubroutineTestSupport.h's).

#include "material/Material.h"
#include "material/MaterialSubroutine.h"
#include "material/subroutines/ReflectionShared.h"
#include "material/subroutines/SubroutineTestSupport.h"
#include "render/Binder.h"
#include "render/RenderState.h"
#include "render/SceneRenderer.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace qorv::testing {

template <class Data>
Data* layerData(Material* m, uint32_t slot)
{
    MaterialSubroutine* s = m ? m->getSubroutine(slot) : nullptr;
    return s ? dynamic_cast<Data*>(s->getLayerData(0)) : nullptr;
}

inline float wordFloat(uint32_t w) { return floatOf(w); }
inline uint32_t pairReference(float a, float b) { return halfPairReference(a, b, PastHalfRange::FullExponent); }

// The defines an entry with these functions gets in a secondary slot.
inline std::vector<std::string> secondaryDefines(const std::vector<std::string>& functions)
{
    std::vector<std::string> out = {"_p(name)=name##Secondary", "SUBROUTINE_SECONDARY"};
    for (const auto& f : functions)
        out.push_back(f + "=" + f + "Secondary");
    return out;
}

}  // namespace qorv::testing
