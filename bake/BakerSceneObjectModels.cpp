// Model files loaded into a bake project: their meshes are sorted into bake groups by
// name ("Rock_high" to the source of group "Rock", "Rock_low" to its destination).

#include "bake/BakerSceneObjects.h"

#include "core/FileSystem.h"
#include "core/Log.h"
#include "scene/Editor.h"
#include "scene/MeshSceneObject.h"
#include "scene/Scene.h"
#include "scene/TransformSceneObject.h"

#include <algorithm>
#include <cctype>

namespace qorv {

namespace {

// Searched in this order inside the lower-cased name.
constexpr const char* kBakerHighNames[] = {"_high", " high", "_hi", " hi"};
constexpr const char* kBakerLowNames[] = {"_low", " low", "_lo", " lo"};
constexpr const char* kBakerCageNames[] = {"_cage", "cage", "_offset", "offset"};

enum class BakerMeshRole { None, High, Low, Cage };

// The role the name gives and the group name: the name without the suffix found.
BakerMeshRole bakerMeshRole(const std::string& name, std::string& groupName) {
    std::string lower = name;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return (char)std::tolower(c); });
    const struct {
        const char* const* names;
        BakerMeshRole role;
    } tables[] = {{kBakerHighNames, BakerMeshRole::High}, {kBakerLowNames, BakerMeshRole::Low},
                  {kBakerCageNames, BakerMeshRole::Cage}};
    for (const auto& table : tables) {
        for (size_t i = 0; i < 4; ++i) {
            const size_t at = lower.find(table.names[i]);
            if (at == std::string::npos)
                continue;
            groupName = name.substr(0, at) + name.substr(at + std::char_traits<char>::length(table.names[i]));
            return table.role;
        }
    }
    return BakerMeshRole::None;
}

void bakerCollectLoadedMeshes(SceneObject* object, std::vector<MeshSceneObject*>& out) {
    for (const SmartReference<SceneObject>& child : object->children) {
        if (!child)
            continue;
        if (child->getType() == MeshSceneObject::kType)
            out.push_back(static_cast<MeshSceneObject*>(child.get()));
        else
            bakerCollectLoadedMeshes(child.get(), out);
    }
}

}  // namespace

SceneObject* BakerSceneObject::findBakeGroup(const std::string& groupName) const {
    for (const SmartReference<SceneObject>& child : children) {
        if (!child || child->name != groupName)
            continue;
        for (const SmartReference<SceneObject>& member : child->children)
            if (member && (member->getType() == BakerSourceSceneObject::kType ||
                           member->getType() == BakerDestinationSceneObject::kType))
                return child.get();
    }
    return nullptr;
}

int BakerSceneObject::sortMeshesIntoGroups(SceneObject* loaded) {
    std::vector<MeshSceneObject*> meshes;
    bakerCollectLoadedMeshes(loaded, meshes);
    int sorted = 0;
    for (MeshSceneObject* mesh : meshes) {
        std::string groupName;
        const BakerMeshRole role = bakerMeshRole(mesh->name, groupName);
        if (role == BakerMeshRole::None) {
            Log::warning("Bake Project \"%s\": \"%s\" has no high or low suffix and is left out", name.c_str(),
                         mesh->name.c_str());
            continue;
        }
        if (role == BakerMeshRole::Cage) {
            Log::warning("Bake Project \"%s\": custom cage \"%s\" is left out; cages are estimated", name.c_str(),
                         mesh->name.c_str());
            continue;
        }
        SceneObject* group = findBakeGroup(groupName);
        if (!group)
            group = addBakeGroup(groupName.empty() ? std::string("Bake Group") : groupName).get();
        const uint32_t kind = role == BakerMeshRole::High ? BakerSourceSceneObject::kType
                                                          : BakerDestinationSceneObject::kType;
        SceneObject* target = nullptr;
        for (const SmartReference<SceneObject>& member : group->children)
            if (member && member->getType() == kind)
                target = member.get();
        if (!target)
            continue;
        // A mesh of the same name loaded again replaces the earlier one.
        for (size_t i = target->children.size(); i-- > 0;) {
            SceneObject* old = target->children[i].get();
            if (old && old->getType() == MeshSceneObject::kType && old->name == mesh->name)
                target->removeChild(old);
        }
        target->addChild(mesh, true);
        ++sorted;
    }
    return sorted;
}

bool BakerSceneObject::importModel(const std::string& path) {
    const std::string absolute = FileSystem::makeAbsolutePath(path.c_str());
    SmartReference<SceneObject> loaded;
    std::string reason;
    if (scene && Editor::ReadModelHook && FileSystem::fileExists(absolute.c_str())) {
        const std::string fileName = FileSystem::removeFileExtension(FileSystem::removeDirectory(absolute.c_str()).c_str());
        loaded = Editor::ReadModelHook(*scene, absolute.c_str(), fileName.c_str(), &reason);
    }
    if (!loaded) {
        Log::error("aborting baker mesh reload - some mesh files could not be opened");
        if (!reason.empty())
            Log::error("%s: %s", absolute.c_str(), reason.c_str());
        return false;
    }
    auto known = std::find_if(modelFiles.begin(), modelFiles.end(),
                              [&absolute](const ModelFile& file) { return file.path == absolute; });
    if (known == modelFiles.end()) {
        modelFiles.push_back({path, absolute, 0});
        known = modelFiles.end() - 1;
    }
    known->modified = FileSystem::fileModificationTime(absolute.c_str());
    modelsModified = (uint64_t)std::max<int64_t>((int64_t)modelsModified, known->modified);
    if (sortMeshesIntoGroups(loaded.get()) == 0)
        Log::warning("Bake Project \"%s\": %s holds no mesh named as high or low", name.c_str(), absolute.c_str());
    updateTiles();
    return true;
}

}  // namespace qorv
