#pragma once

// The external-model object ("EXTO"): a transform object that stands for a model file
// on disk and holds the file's contents as its children. It imports the file through
// the model loader with itself as the root, re-imports it on request or when the file
// changed on disk, and gives every new child, matched by name and type, what the user
// had changed on the old one (ChildSettings). It holds the animation imported with its
// model in its animation set, which chooses the take and take time every part of the
// model is posed at. Written as the base blocks, "ExternSO" and, when "hasAnims" is set
// there, the animation set's blocks. Main thread only.

#include "anim/AnimatedPropertySet.h"
#include "anim/AnimationSet.h"
#include "core/Matrix.h"
#include "core/SmartReference.h"
#include "material/Material.h"
#include "scene/TransformSceneObject.h"

#include <memory>
#include <string>
#include <vector>

namespace qorv {

class Control;

class ExternalSceneObject : public TransformSceneObject {
public:
    static constexpr uint32_t kType = fourCC("EXTO");

    // What survives of one child across a re-import.
    struct ChildSettings : public SmartReferenceObject {
        std::string name = "NONE";
        uint32_t type = fourCC("XXXX");
        uint32_t flags = 0;  // bits 0 and 4 of the child's flags, the others 0
        bool hidden = false;  // the child's own hidden flag
        int32_t tangentMethod = 0;  // meshes
        bool castShadows = true;
        bool backFaceCull = true;
        // A copy of the child's animated properties: only their key-frame records are
        // read back (the bound values belong to the old child).
        std::shared_ptr<AnimatedPropertySet> properties;
        SmartReference<Material> material;  // sub-meshes
        bool safeFrame = false;  // cameras
        matrix transform;
        vec4 pivot = vec4(0.0f, 0.0f, 0.0f, 0.0f);
        // Subdivision ("sdEnable", "sdMode", "sdVprt", "sdWFMode", "sdMemSav", "sdPNSmth",
        // "sdPNTess", "sdSvEdg", "sdShpEg", "sdSharp").
        bool sdEnable = false;
        int32_t sdMode = 0, sdLevel = 1, sdWireframeMode = 0, sdReduction = 0, sdPNSmoothing = 1, sdPNTessellation = 0;
        bool sdSaveEdges = false, sdSharpEdges = false, sdSharpenCorners = true;
        // Grooms ("stTes", "stRad", "stDen", "hrs", "hts").
        float strandTessellation = 0.25f, strandWidth = 0.2f, strandDensity = 1.0f, rootScale = 1.0f,
              tipScale = 1.0f;
        std::vector<SmartReference<ChildSettings>> children;
    };
    using ChildSettingsList = std::vector<SmartReference<ChildSettings>>;
    // Built by the baker's mesh reload.
    struct ChildSettingsConfig {
        bool enabled = true;
    };

    explicit ExternalSceneObject(Scene* scene);
    ~ExternalSceneObject() override;
    uint32_t getType() const override { return kType; }

    void scaleUnits(float factor, bool importOnly) override;
    void placeGUI(AutoWindow* window) override;
    void placeGUIMultiSelect(AutoWindow* window, const std::vector<SceneObject*>& selection) override;
    void write(Serializer& serializer) const override;
    // In an undo step, contents the object of the same id parked (stasisGather) are taken
    // back when the state's set packs to the same bytes, sparing the unpacking.
    void read(Serializer& serializer) override;
    // Parks the imported animation's contents in the stasis store under
    // animationStasisLockerKey while an undo step is read; the set is empty until the
    // step's read replaces this object.
    void stasisGather() override;
    // Scene files of version 4032 or older: with imported animation, the object and every
    // descendant take the timeline's current time.
    void readFinalize(Serializer::Hint hint) override;

    // The set that model readers fill when animation is imported.
    ImportedAnimationSet& importedAnimationSet() { return animations.importedAnimation; }
    const ImportedAnimationSet& importedAnimationSet() const { return animations.importedAnimation; }
    // The set holds imported animation.
    bool hasAnimationData() const { return animations.hasAnimationData(); }

    // Reads `file` into this object with the document's unit options and the object's
    // own options; `animation` asks for the file's animation. On success `path` is the
    // file relative to the project folder and `modTime` its modification time. False
    // (logged, the reason in `error` when given) when the loader returned nothing;
    // nothing of this object changes then.
    bool loadModel(const std::string& file, bool animation, std::string* error = nullptr);
    // loadModel in place of the current children: they and the animation set stay until
    // the new ones exist, and come back when the file cannot be read. The dropped
    // children are unlinked from imported animation.
    bool replaceModel(const std::string& file, bool animation, std::string* error = nullptr);
    // After a scene read, when the set holds Alembic cache deformers: they read the
    // archive of `path` that the cache already holds open (two objects of one file share
    // one reader), opening it there only when no one has; the reader takes the import
    // scale of the nearest document above. False (warned) when the archive cannot be
    // opened: the set keeps its data without an archive and poses nothing. True, opening
    // nothing, when there is nothing to attach.
    bool attachAnimationArchive();
    // The takes of another FBX file of this model join the animation set, matched to the
    // model's parts (AnimationSet::appendMatchedTakes), and every part is posed again at
    // the timeline's time. False (logged) when the file cannot be opened or read, or
    // holds no take; the set is unchanged then.
    bool importAnimationTakes(const std::string& file);
    // Stores the path relative to the project folder.
    void setPath(const char* newPath);
    // Auto-reload is on and the file is newer than modTime (exact: differs from it).
    bool needsReload(bool exact) const;
    // Re-imports when needsReload(false); its answer.
    bool checkReload();
    // The stasis key of the object's imported animation.
    uint64_t animationStasisLockerKey() const { return (id & 0xFFFFFFFFull) << 32 | fourCC("ESOA"); }

    // Re-imports the object's file keeping what the user changed on its children. A file
    // that cannot be opened changes nothing; one that the loader cannot read leaves the
    // old children and animation in place. Both are logged. The control is ignored.
    static void onReload(Control* control, void* object);
    // The open-file panel for model files; a chosen file becomes the path and is imported.
    static void onBrowse(Control* control, void* object);

    // One record per child of `parent`, in child order, each with its children's.
    static void storeChildSettings(SceneObject* parent, ChildSettingsList& records);
    // Gives every child of `parent` the first record of the same name and type.
    static void applyChildSettings(ExternalSceneObject* external, SceneObject* parent,
                                   const ChildSettingsList& records, bool keepTransforms);
    static void releaseChildSettings(ChildSettingsList& records);
    // Unlinks every descendant from imported animation, depth first.
    static void releaseControllerProperties(SceneObject* parent);

    int64_t modTime = 0;            // "modt"
    std::string path;               // "path"
    bool autoReload = true;         // "reload"
    bool replaceTransforms = true;  // "repxfrms"
    bool rtreload = false;          // "rtreload": stored only
    bool importMeshes = true;       // "rlmesh"
    bool importLights = true;       // "rllight"
    bool importCameras = true;      // "rlcam"
    bool importMaterials = false;   // "rlmat": shown and stored; the per-format preference decides
    bool fullScene = false;         // "fullscen"
    // "unitfckd": set, the document's unit conversion applies; clear (objects of older
    // scene files), the scale is absolute.
    bool convertUnits = true;
    // The imported animation of the model, its clips and what plays; "CurrentAnimation"
    // is bound to its selected entry.
    AnimationSet animations;
    // What the animated properties "AnimationProgress" and "PlaybackSpeed" bind to.
    float animationProgress = 0.0f;
    float playbackSpeed = 1.0f;
};

}  // namespace qorv
