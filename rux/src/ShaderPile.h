#pragma once
// A small shader-permutation cache: one vertex and fragment source pair (or one single
// source), up to 32 named defines, and the compiled shader of every define combination
// asked for so far, addressed by a bit mask (define i is bit i).
//
// Main thread only.

#include "core/SmartReference.h"
#include "rux/src/ShaderResource.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace qorv {

class ShaderPile {
public:
    static constexpr uint32_t kMaxDefines = 32;

    ShaderPile() = default;
    ShaderPile(const char* vertexPath, const char* fragmentPath) { setShaderPath(vertexPath, fragmentPath); }

    // Drops every compiled permutation, then sets both paths.
    void setShaderPath(const char* vertexPath, const char* fragmentPath);
    // Drops every compiled permutation and appends the define; returns its handle, the
    // bit of its position. A pile that already holds 32 defines refuses it (0).
    uint32_t addDefine(const char* name, const char* value = nullptr, const char* parameters = nullptr);
    // The compiled shader of the defines in `mask`, compiled on first request; null when
    // it cannot be made or does not compile. A failed permutation is not retried until
    // the pile changes.
    rux::Shader* getShader(uint32_t mask);

    // When not empty, used instead of the pair (a compute or combined source).
    std::string singleSourcePath;

    // Lets every compiled permutation go (before the device goes); they are made again
    // on request.
    void dropPermutations() { mPermutations.clear(); }

    const std::vector<ShaderResourceDesc::Define>& getDefines() const { return mDefines; }
    size_t getPermutationCount() const { return mPermutations.size(); }

private:
    std::string mVertexPath;
    std::string mFragmentPath;
    std::map<uint32_t, SmartReference<ShaderResource>> mPermutations;
    std::vector<ShaderResourceDesc::Define> mDefines;
};

} // namespace qorv
