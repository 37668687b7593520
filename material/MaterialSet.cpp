#include "material/MaterialSet.h"

#include <algorithm>

namespace qorv {

Material::~Material() { setGroup(nullptr); }

void Material::setGroup(MaterialGroup* group)
{
    if (group == mGroup)
        return;
    if (mGroup) {
        auto& members = mGroup->members;
        members.erase(std::remove(members.begin(), members.end(), this), members.end());
    }
    mGroup = group;
    if (mGroup)
        mGroup->members.push_back(this);
}

MaterialGroup::~MaterialGroup()
{
    // Members outliving the group must not point at it.
    std::vector<Material*> left;
    left.swap(members);
    for (Material* material : left)
        material->setGroup(nullptr);
}

bool MaterialSet::loadTemplateMaterial() { return false; }

SmartReference<Material> MaterialSet::create(const char* name, const char* text)
{
    const std::string key = name && *name ? name : "Default";
    auto found = mMaterials.find(key);
    if (found != mMaterials.end())
        return found->second;
    SmartReference<Material> material(new Material(key, text ? text : Material::kDefaultText));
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
