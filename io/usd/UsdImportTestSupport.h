#pragma once
// Helpers of the USD import tests: the imported tree as text, and typed lookups.

#include "io/ImportTestSupport.h"
#include "scene/camera/CameraSceneObject.h"

#include <string>

namespace qorv::testing {

// "Name:TYPE" per object, children in braces, "!" after hidden ones: names, order,
// kinds and visibility in one comparable line.
inline std::string dumpTree(const SceneObject* object)
{
    const uint32_t type = object->getType();
    std::string out = object->name + ":";
    for (int shift = 24; shift >= 0; shift -= 8)
        out += char((type >> shift) & 0xff);
    if (object->hidden)
        out += "!";
    if (!object->children.empty()) {
        out += "{";
        for (size_t i = 0; i < object->children.size(); ++i)
            out += (i ? " " : "") + dumpTree(object->children[i].get());
        out += "}";
    }
    return out;
}

class UsdImportTest : public ImportTest {
public:
    SmartReference<SceneObject> loadUsda(const std::string& text, const char* name = "scene.usda")
    {
        return load(name, "#usda 1.0\n" + text);
    }
    static SceneObject* child(const SmartReference<SceneObject>& root, const char* name)
    {
        return root ? root->findChild(name) : nullptr;
    }
    static MeshSceneObject* meshNamed(const SmartReference<SceneObject>& root, const char* name)
    {
        SceneObject* c = child(root, name);
        return c && c->getType() == MeshSceneObject::kType ? static_cast<MeshSceneObject*>(c) : nullptr;
    }
    static CameraSceneObject* cameraNamed(const SmartReference<SceneObject>& root, const char* name)
    {
        SceneObject* c = child(root, name);
        return c && c->getType() == CameraSceneObject::kType ? static_cast<CameraSceneObject*>(c) : nullptr;
    }
};

}  // namespace qorv::testing
