#pragma once

// A scene's materials, by name. A material is made from its text form (a scene's "SMat"
// body, a ".lqmat" file or the built-in default); a body that does not read as a
// material is kept verbatim on the material and written back unchanged.

#include "core/Function.h"
#include "core/SmartReference.h"
#include "material/Material.h"

#include <map>
#include <string>
#include <vector>

namespace qorv {

class MaterialSet {
public:
    MaterialSet() = default;
    MaterialSet(const MaterialSet&) = delete;
    MaterialSet& operator=(const MaterialSet&) = delete;

    // True when the template material was loaded.
    static bool loadTemplateMaterial();
    // The built-in default material text.
    static const char* getDefaultMaterial() { return getDefaultMaterialText(); }

    // The material of that name ("Default" for null or empty) when it exists;
    // otherwise a new one from `text` (or the default text), stored under the name.
    SmartReference<Material> create(const char* name = nullptr, const char* text = nullptr);
    // A new material from a material text file, stored under `name` (the file's name
    // without its extension when null); null when the file cannot be read or is no
    // material. An existing material of that name is returned as it is.
    SmartReference<Material> createFromLQMat(const char* name, const char* path, bool flag = false);
    // Importers of other formats arrive with model import; until then they make nothing.
    SmartReference<Material> createFromValve(const char*, const char*, bool) { return nullptr; }
    std::vector<SmartReference<Material>> createFromMtl(const char*, uint32_t) { return {}; }
    SmartReference<Material> createFromTextures(const char*, const char*, bool) { return nullptr; }

    // The material of that name, or null.
    Material* get(const char* name) const;
    // Empties the set.
    void clearCache();
    // In name order.
    void iterate(const Function<void(Material*)>& visit) const;
    size_t size() const { return mMaterials.size(); }

private:
    std::map<std::string, SmartReference<Material>> mMaterials;
};

}  // namespace qorv
