#pragma once

// The external-model object ("EXTO"): a transform object that holds a model file's
// contents as its children. It keeps the file and the import options, writes only the
// base blocks and loads the model through the model loader. It holds the animation
// imported with its model.

#include "anim/ImportedAnimationSet.h"
#include "core/SmartReference.h"
#include "scene/TransformSceneObject.h"

#include <memory>
#include <string>

namespace qorv {

class ExternalSceneObject : public TransformSceneObject {
public:
    static constexpr uint32_t kType = fourCC("EXTO");
    using TransformSceneObject::TransformSceneObject;
    ~ExternalSceneObject() override;
    uint32_t getType() const override { return kType; }

    // The set that model readers fill when animation is imported (made on first use).
    ImportedAnimationSet& importedAnimationSet();

    // Reads `path` with this object as the parent, the document's unit options
    // and the object's own options; `animation` asks for the file's animation.
    // This object (now holding the model), or null (logged, the reason in `error`
    // when given) when nothing was read.
    SmartReference<SceneObject> loadModel(bool animation, std::string* error = nullptr);

    std::string path;
    bool loadMeshes = true;     // "rlmesh"
    bool loadLights = true;     // "rllight"
    bool loadCameras = true;    // "rlcam"
    bool fullScene = false;     // "fullscen"
    // "unitfckd": set, the document's unit conversion applies; clear (older
    // objects), the scale is absolute.
    bool unitFixed = true;
    // The imported animation of the model; null until something was imported.
    std::unique_ptr<ImportedAnimationSet> animationSet;
};

}  // namespace qorv
