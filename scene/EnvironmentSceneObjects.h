#pragma once

// Lights, fog, shadow catcher, turntable and hair objects (the sky object has its own
// files). Stand-ins until the environment subsystem arrives: each has its type code and
// writes only the base blocks; lights and fogs register with the scene.

#include "material/MaterialSet.h"
#include "render/SceneRenderTypes.h"
#include "scene/SkyBoxResource.h"
#include "scene/SkyBoxSceneObject.h"
#include "scene/TransformSceneObject.h"

#include <string>

namespace qorv {

class LightSceneObject : public TransformSceneObject {
public:
    static constexpr uint32_t kType = fourCC("LITO");
    explicit LightSceneObject(Scene* scene);
    ~LightSceneObject() override;
    uint32_t getType() const override { return kType; }
    void hideChanged() override;
    void transformChanged() override;
    Light light;
    int32_t lightType = 2;        // 0 directional, 1 spot, 2 omni
    vec3 color = vec3(1.0f, 1.0f, 1.0f);
    float brightness = 1.0f;      // "bright"
    float spotAngle = 45.0f;      // "spota", degrees
    bool shadows = true;          // "shadow"
};

class FogSceneObject : public TransformSceneObject {
public:
    static constexpr uint32_t kType = fourCC("FOGO");
    explicit FogSceneObject(Scene* scene);
    ~FogSceneObject() override;
    uint32_t getType() const override { return kType; }
    void hideChanged() override;
    Fog fog;
};

class ShadowCatcherSceneObject : public TransformSceneObject {
public:
    static constexpr uint32_t kType = fourCC("SCAO");
    using TransformSceneObject::TransformSceneObject;
    uint32_t getType() const override { return kType; }
    void updateViewportOutline() {}
    // Overrides the material of every sub-mesh below it.
    SmartReference<Material> material;
};

class TurntableSceneObject : public TransformSceneObject {
public:
    static constexpr uint32_t kType = fourCC("TTBL");
    using TransformSceneObject::TransformSceneObject;
    uint32_t getType() const override { return kType; }
};

class HairSceneObject : public TransformSceneObject {
public:
    static constexpr uint32_t kType = fourCC("HARO");
    using TransformSceneObject::TransformSceneObject;
    uint32_t getType() const override { return kType; }
};

}  // namespace qorv
