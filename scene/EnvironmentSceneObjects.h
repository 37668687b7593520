#pragma once

// The sky object, a stand-in until the sky subsystem arrives: its type code and the base
// blocks only; it keeps the scene's active sky current. The other environment objects
// have their own headers, included here for the code that knows them by this one.

#include "material/MaterialSet.h"
#include "render/SceneRenderTypes.h"
#include "scene/SkyBoxResource.h"
#include "scene/TransformSceneObject.h"
#include "scene/FogSceneObject.h"
#include "scene/HairSceneObject.h"
#include "scene/LightSceneObject.h"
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

}  // namespace qorv
