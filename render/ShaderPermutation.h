#pragma once

// A renderer-side variation of a material shader: it adds its defines to the pass's
// description and names itself with a 64-bit key, by which the material keeps one
// shader per variation.

#include "rux/src/ShaderResource.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qorv {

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
    DefineShaderPermutation() = default;
    explicit DefineShaderPermutation(std::vector<ShaderResourceDesc::Define> defines) : mDefines(std::move(defines)) {}

    void add(const char* name, const char* value = nullptr) { mDefines.emplace_back(name, value); }
    void makeDesc(ShaderResourceDesc& desc) const override;
    uint64_t getHash() const override;

private:
    std::vector<ShaderResourceDesc::Define> mDefines;
};

}  // namespace qorv
