#pragma once

// Lights, sky, fog, shadow catcher, turntable and hair objects. Stand-ins until the
// environment subsystem arrives: each has its type code and writes only the base
// blocks; lights and fogs register with the scene, skies keep the scene's active sky
// current.

#include "material/MaterialSet.h"
#include "render/SceneRenderTypes.h"
#include "scene/SkyBoxResource.h"
#include "scene/TransformSceneObject.h"
#include "scene/FogSceneObject.h"
#include "scene/HairSceneObject.h"
#include "scene/ShadowCatcherSceneObject.h"
#include "scene/TurntableSceneObject.h"

#include <string>

namespace qorv {

class SkyBoxSceneObject : public SceneObject {
public:
    static constexpr uint32_t kType = fourCC("SKYO");
    explicit SkyBoxSceneObject(Scene* scene);
    ~SkyBoxSceneObject() override;
    uint32_t getType() const override { return kType; }
    void hideChanged() override;
    // When this is the scene's active sky the resource lights the scene.
    void setSkyBox(SkyBoxResource* resource, bool);
    SkyBoxResource* getSkyBox() const { return resource; }

    SkyBoxResource* resource = nullptr;
};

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

}  // namespace qorv
