// Materials from foreign descriptions: Valve material files and FBX surface materials.
// Both are written as material text first, so the set builds them like any other
// definition.

#include "material/MaterialSet.h"

#include "core/FileSystem.h"
#include "io/fbx/FBXDocument.h"
#include "io/fbx/ForeignMaterialText.h"

namespace qorv {

SmartReference<Material> MaterialSet::createFromValve(const char* name, const char* path, bool storeIt)
{
    if (!path)
        return nullptr;
    // Texture paths in the text are put in the file's folder; relative ones resolve there too.
    FileSystem::ProjDirectoryScope projectFolder(FileSystem::getDirectoryOf(path).c_str());
    std::string text;
    if (!ForeignMaterialText::fromValveFile(path, text))
        return nullptr;
    SmartReference<Material> material(new Material());
    if (!material->fromString(text.c_str()))
        return nullptr;
    const char* key = name ? name : "Default";
    if (storeIt && *key)
        store(key, material);
    else
        material->name = key;
    return material;
}

SmartReference<Material> MaterialSet::createFromFBX(const FBXObject& material, const std::string& fbxFolder,
                                                    bool storeIt)
{
    // Materials shared by several meshes are made once: the set's material is kept
    // without converting the file's again.
    if (storeIt && !material.name.empty())
        if (Material* found = get(material.name.c_str()))
            return SmartReference<Material>(found);
    const std::string text = ForeignMaterialText::fromFBX(material, fbxFolder);
    return create(material.name.c_str(), text.c_str(), storeIt, false);
}

}  // namespace qorv
