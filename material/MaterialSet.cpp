#include "material/MaterialSet.h"

#include "core/FileSystem.h"
#include "core/Log.h"

#include <fstream>
#include <sstream>

namespace qorv {

bool MaterialSet::loadTemplateMaterial() { return false; }

SmartReference<Material> MaterialSet::create(const char* name, const char* text)
{
    const std::string key = name && *name ? name : "Default";
    auto found = mMaterials.find(key);
    if (found != mMaterials.end())
        return found->second;
    SmartReference<Material> material(new Material());
    material->name = key;
    const char* body = text ? text : getDefaultMaterial();
    if (!material->fromString(body)) {
        // Keep what cannot be read: the scene writes it back as it came.
        material->text = body;
        if (*body)
            Log::warning("Material '%s' could not be read; its text is kept unchanged", key.c_str());
    }
    mMaterials.emplace(key, material);
    return material;
}

SmartReference<Material> MaterialSet::createFromLQMat(const char* name, const char* path, bool)
{
    if (!path)
        return nullptr;
    std::string key = name && *name ? name : "";
    if (key.empty()) {
        std::string file = path;
        const size_t slash = file.find_last_of('/');
        if (slash != std::string::npos)
            file = file.substr(slash + 1);
        const size_t dot = file.find_last_of('.');
        key = dot == std::string::npos || dot == 0 ? file : file.substr(0, dot);
    }
    if (key.empty())
        return nullptr;
    auto found = mMaterials.find(key);
    if (found != mMaterials.end())
        return found->second;
    // Material texts are small; a larger file is not one.
    constexpr std::streamoff kMaxSize = 64 << 20;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return nullptr;
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    if (size < 0 || size > kMaxSize)
        return nullptr;
    in.seekg(0);
    std::string body(size_t(size), '\0');
    if (!in.read(body.data(), size))
        return nullptr;
    SmartReference<Material> material(new Material());
    material->name = key;
    if (!material->fromString(body.c_str())) {
        Log::warning("Material file '%s' holds no material", path);
        return nullptr;
    }
    mMaterials.emplace(key, material);
    return material;
}

Material* MaterialSet::get(const char* name) const
{
    if (!name)
        return nullptr;
    auto found = mMaterials.find(name);
    return found == mMaterials.end() ? nullptr : found->second.get();
}

void MaterialSet::clearCache() { mMaterials.clear(); }

void MaterialSet::iterate(const Function<void(Material*)>& visit) const
{
    for (const auto& [name, material] : mMaterials)
        visit(material.get());
}

}  // namespace qorv
