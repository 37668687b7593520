#include "render/ShaderPermutation.h"

#include "material/MaterialTypes.h"

namespace qorv {

void DefineShaderPermutation::makeDesc(ShaderResourceDesc& desc) const
{
    for (const ShaderResourceDesc::Define& d : mDefines)
        desc.defines.push_back(d);
}

uint64_t DefineShaderPermutation::getHash() const
{
    uint64_t hash = kFnvBasis;
    // The terminators keep ("AB", "") apart from ("A", "B").
    for (const ShaderResourceDesc::Define& d : mDefines) {
        hash = fnv1Bytes(hash, d.name.c_str(), d.name.size() + 1);
        hash = fnv1Bytes(hash, d.value.c_str(), d.value.size() + 1);
    }
    return hash;
}

}  // namespace qorv
