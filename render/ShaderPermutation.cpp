/*
 * Appends the stored defines to those a shader description already holds and hashes the same list
 * in order, so the same defines added in another order give another key.
 */
#include "render/ShaderPermutation.h"

#include "core/Hash.h"

namespace qorv {

void DefineShaderPermutation::makeDesc(ShaderResourceDesc& desc) const
{
    for (const ShaderResourceDesc::Define& d : mDefines)
        desc.defines.push_back(d);
}

uint64_t DefineShaderPermutation::getHash() const
{
    Hash hash;
    // The terminators keep ("AB", "") apart from ("A", "B").
    for (const ShaderResourceDesc::Define& d : mDefines) {
        hash.bytes(d.name.c_str(), d.name.size() + 1);
        hash.bytes(d.value.c_str(), d.value.size() + 1);
    }
    return hash.get();
}

}  // namespace qorv
