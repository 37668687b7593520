#pragma once

// A renderer-side variation of a material shader: the defines it adds and the key under
// which a material keeps the shader built with it.

#include <cstdint>

namespace qorv {

struct ShaderResourceDesc;

class ShaderPermutation {
public:
    virtual ~ShaderPermutation() = default;
    virtual void makeDesc(ShaderResourceDesc& desc) const = 0;
    virtual uint64_t getHash() const = 0;
};

}  // namespace qorv
