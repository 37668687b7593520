/*
 * Keeps a single map from type code to factory; registerType fills or empties a slot, and create
 * calls whatever factory its lookup finds.
 */
#include "scene/SceneObjectTypes.h"

#include "scene/SceneObject.h"

#include <unordered_map>

namespace qorv::SceneObjectTypes {

namespace {

std::unordered_map<uint32_t, Factory>& objectTypeFactories()
{
    // Built on first use, so registering from another file's static initialiser works too.
    static std::unordered_map<uint32_t, Factory> map;
    return map;
}

}  // namespace

void registerType(uint32_t type, Factory factory)
{
    if (factory)
        objectTypeFactories()[type] = factory;
    else
        objectTypeFactories().erase(type);
}

SmartReference<SceneObject> create(uint32_t type, Scene* scene)
{
    const auto it = objectTypeFactories().find(type);
    return it != objectTypeFactories().end() ? it->second(scene) : SmartReference<SceneObject>();
}

}  // namespace qorv::SceneObjectTypes
