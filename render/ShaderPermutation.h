#pragma once

// A renderer-side variation of a material shader: the defines it adds and the key under
// which a material keeps the shader built with it.

#include "rux/src/ShaderResource.h"

#include <cstdint>
#include <vector>

namespace qorv {

struct ShaderResourceDesc;

class ShaderPermutation {
public:
    virtual ~ShaderPermutation() = default;
    virtual void makeDesc(ShaderResourceDesc& desc) const = 0;
    virtual uint64_t getHash() const = 0;
};

// A permutation that is a plain list of defines (name, optional value). Its key hashes
// the names and values in order, so two lists with the same defines share shaders.
class DefineShaderPermutation : public ShaderPermutation {
public:
    void add(const char* name, const char* value = nullptr) { mDefines.emplace_back(name, value); }
    void makeDesc(ShaderResourceDesc& desc) const override;
    uint64_t getHash() const override;

private:
    std::vector<ShaderResourceDesc::Define> mDefines;
};

}  // namespace qorv
