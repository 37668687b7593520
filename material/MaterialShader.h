#pragma once

// What a material keeps per render pass for its shaders: the prebuilt description, the
// shader built without a permutation, the shaders built with one, and what the
// subroutines asked for while building the pass.

#include "core/SmartReference.h"
#include "rux/src/ShaderResource.h"

#include <cstdint>
#include <map>

namespace qorv {

// Four flag bytes the subroutines set while building a pass: the pass traces rays when
// byte 0 or byte 1 is set; bytes 1 to 3 choose trace options (any hit rather than the
// first, back-face culling, object tracing).
struct MaterialRayTracingFeatures {
    uint8_t bytes[4] = {0, 0, 0, 0};
    bool tracesRays() const { return bytes[0] != 0 || bytes[1] != 0; }
};

// Shaders of one pass built with renderer permutations, by the permutation's key.
class ShaderLibrary {
public:
    ShaderResource* get(uint64_t key) const
    {
        const auto found = mShaders.find(key);
        return found == mShaders.end() ? nullptr : found->second.get();
    }
    // An existing entry stays.
    void add(uint64_t key, const SmartReference<ShaderResource>& shader) { mShaders.emplace(key, shader); }
    void clear() { mShaders.clear(); }
    size_t size() const { return mShaders.size(); }

private:
    std::map<uint64_t, SmartReference<ShaderResource>> mShaders;
};

struct MaterialPassShaders {
    SmartReference<ShaderResource> current;
    ShaderLibrary library;
    ShaderResourceDesc desc;
    MaterialRayTracingFeatures features;
    bool needsBarycentrics = false;
};

struct MaterialShaderState {
    MaterialPassShaders passes[24];
};

// The passes, in the order of their values.
constexpr uint32_t kMaterialPassCount = 24;
extern const char* const kMaterialPassDefines[kMaterialPassCount];

}  // namespace qorv
