/*
 * Builds shader permutations on demand and keeps them in a map keyed by the define mask. Changing
 * the paths or the defines empties the map, since its entries were made from the old ones.
 */
#include "rux/src/ShaderPile.h"

namespace qorv {

void ShaderPile::setShaderPath(const char* vertexPath, const char* fragmentPath)
{
    mPermutations.clear();
    mVertexPath = vertexPath ? vertexPath : "";
    mFragmentPath = fragmentPath ? fragmentPath : "";
}

uint32_t ShaderPile::addDefine(const char* name, const char* value, const char* parameters)
{
    // The limit keeps each handle within 32 bits: the last define gets 1u << 31.
    if (mDefines.size() >= kMaxDefines)
        return 0;
    mPermutations.clear();
    mDefines.emplace_back(name, value, parameters);
    return 1u << (mDefines.size() - 1);
}

rux::Shader* ShaderPile::getShader(uint32_t mask)
{
    auto found = mPermutations.find(mask);
    if (found == mPermutations.end()) {
        ShaderResourceDesc desc;
        for (size_t i = 0; i < mDefines.size(); ++i)
            if (mask & (1u << i))
                desc.defines.push_back(mDefines[i]);
        SmartReference<ShaderResource> made =
            singleSourcePath.empty()
                ? ShaderResource::create(mVertexPath.c_str(), mFragmentPath.c_str(), desc)
                : ShaderResource::create(singleSourcePath.c_str(), desc);
        found = mPermutations.emplace(mask, made).first;
    }
    // An entry that holds null is an earlier failure; returning here avoids another attempt.
    if (!found->second)
        return nullptr;
    // A program that did not compile is no shader to bind: the slot keeps null.
    if (!found->second->finalize()) {
        found->second = nullptr;
        return nullptr;
    }
    return &found->second->getShader();
}

} // namespace qorv
