#pragma once

// The whole scene's animation as one clip for the web viewer archive: one object
// animation per element of the global index (imported model nodes, scene objects,
// materials, tile pieces), each with a type name, part name, parent number, timing, rig
// and a copy of its animated properties. copyAnimationKeyFrames fills those copies for
// one frame range (copied, baked from imported animation or re-sampled), and
// writeObjectPropertiesToBuffer packs one element's keys as the archive stores them.
// Every skinning rig is copied with its links and matrices renumbered for the export.
//
// Object animations live here rather than in an imported animation set, as they carry
// animated property sets that imported records do not have; the export set still holds
// the exported rigs and the export matrix table (identity first).
//
// Main thread only; lives for one viewer export.

#include "anim/AnimatedPropertySet.h"
#include "anim/ImportedAnimationSet.h"
#include "io/viewer/AnimatedSceneGlobalIndex.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace qorv {

class KeyFrameSequence;

class AnimatedSceneExport {
public:
    struct ObjectAnimation {
        std::string typeName = "Node";
        std::string originalPartName = "NONE";
        uint32_t originalNodeIndex = 0;
        uint32_t parentIndex = 0;
        int32_t animationDeformerIndex = -1;
        double originalFPS = 0.0;
        double startTime = 0.0, endTime = 0.0, length = 0.0;
        uint32_t totalFrameSamples = 0;
        AnimatedPropertySet properties;
        // What the transform channels of an imported node are bound to.
        float channelValues[9] = {0, 0, 0, 0, 0, 0, 1, 1, 1};
        float customScratch = 0.0f;
        // Its sampling would pass what a track can hold: writing its buffer fails.
        bool tooLong = false;
        // "Translation X" .. "Scale Z" among the properties, or null.
        AnimatedProperty* channel(uint32_t k) const;
    };

    static const char* const kChannelNames[9];

    AnimatedSceneExport() = default;
    virtual ~AnimatedSceneExport() = default;
    AnimatedSceneExport(const AnimatedSceneExport&) = delete;
    AnimatedSceneExport& operator=(const AnimatedSceneExport&) = delete;

    // Builds the index and the export clip. False when there is no current viewport
    // camera: the object animations then keep their defaults.
    bool makeSingleAnimation(Scene* scene, std::vector<ViewerExportMesh>& meshes,
                             const std::map<std::string, SmartReference<Material>>& materials);
    // Replaces every key of the export clip by those of count frames from start.
    bool copyAnimationKeyFrames(uint32_t start, uint32_t count, float maxLength);
    bool copySingleAnimationKeyFrames(uint32_t i, uint32_t start, uint32_t count, float maxLength);
    bool copySequencedAnimationKeyFrames(uint32_t i, uint32_t start, uint32_t count, float maxLength);
    bool clearAnimationKeyFrames();
    bool verifyInitialDefaultStates();
    // Scale keys of a mesh whose vertices already carry its world scale, divided by it.
    bool makeUnitScaleKeyFrames(uint32_t i);
    bool checkRecursiveHierarchy();

    // Element i's keys: property count, a 4-byte header per property, then one float
    // per frame for every keyed property. False (logged) without element i, and when a
    // track spans more frames than the 16-bit count can hold (the export then fails).
    bool writeObjectPropertiesToBuffer(uint32_t i, std::vector<uint8_t>& out);
    // One value block of the given packing type at the end of out; its size in bytes.
    static uint32_t getExportKeyFrameStream(KeyFrameSequence& sequence, std::vector<uint8_t>& out, uint32_t,
                                            uint32_t packingType, uint32_t count);

    bool findGlobalIndex(const ImportedObjectAnimation* animation, uint32_t& out) const;
    bool findGlobalIndex(const SceneObject* object, uint32_t& out) const;
    bool findGlobalIndex(const Material* material, uint32_t& out) const;
    bool findGlobalIndex(const Mesh* mesh, uint32_t& out) const;

    // Diagnostic dumps of one element (warnings); the export never calls them.
    void logObjectInfo(uint32_t i, double time) const;
    void logPartInfo(uint32_t i) const;

    uint32_t numSceneElements() const { return uint32_t(objects.size()); }
    ObjectAnimation* getObjectAnimation(uint32_t i) const { return i < objects.size() ? objects[i].get() : nullptr; }
    AnimationDeformerSkeleton* getSkinningRig(uint32_t r) const;
    static std::string getVirtualFilenameObjectData(uint32_t i);
    static std::string getVirtualFilenameSkinningRig(uint32_t r);
    uint32_t numVirtualFiles() const { return numSceneElements() + exportSet.numDeformers(); }
    std::string getVirtualFilename(uint32_t j) const;

    // Holds the exported rigs, the export matrix table and the clip's timing (clip 0).
    ImportedAnimationSet exportSet;
    AnimatedSceneGlobalIndex index;
    Scene* scene = nullptr;
    double lightScale = 1.0;
    std::vector<std::unique_ptr<ObjectAnimation>> objects;

private:
    // The visible-scene-object suffix rule of the type names.
    bool standsForShownSceneObject(uint32_t i) const;
    std::string typeNameOf(uint32_t i, uint32_t parent) const;
    void copyRigs();
};

// The form the viewer archive writer uses.
class AnimatedSceneViewerExport : public AnimatedSceneExport {
public:
    bool prepScene(Scene* scene, std::vector<ViewerExportMesh>& meshes,
                   const std::map<std::string, SmartReference<Material>>& materials, double lightScale);
    bool freeScene();
    uint32_t numSkinningRigs() const { return exportSet.numDeformers(); }
};

}  // namespace qorv
