#pragma once

// The ray-tracing back ends by type: 0 "Auto", 1 "Generic", 2 "DXR". The renderers
// that use them arrive with hybrid and ray-traced rendering; the names are what the
// command line and the preferences speak.
//
// An instance is the editor's choice of path, shared with the scene: hardware when the
// device traces rays and the type is not Generic, else the software path.

#include "core/Log.h"
#include "core/SmartReference.h"
#include "render/SceneAccelerationStructure.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace qorv {

struct MeshAccelerationStructureBacking;
struct MeshRenderable;
struct RayTracingFeatures;
struct ShaderResourceDesc;

class TraceBackend : public SmartReferenceObject {
public:
    // Forces the device to count as tracing rays in hardware; tests set it to exercise
    // the hardware path.
    static inline bool DeviceHasHardware = false;
    // Whether the device traces rays in hardware: its context reports both ray tracing
    // and tier-2 argument buffers (lavapipe reports neither), or the override is set.
    static bool deviceOffersHardware();
    // "DXR" (2) when the device offers hardware ray tracing, else "Generic" (1).
    static int32_t getOptimalType() { return deviceOffersHardware() ? DXR : Generic; }

    ~TraceBackend() override { destroySceneAS(); }

    // Releases the scene structure: it was built for the other path.
    void setType(int32_t type)
    {
        destroySceneAS();
        mType = type;
        mHardware = type != Generic && deviceOffersHardware();
        Log::info("using %s ray tracing", mHardware ? "hardware" : "software");
    }
    int32_t getType() const { return mType; }
    bool isHardware() const { return mHardware; }
    // Whether setType with the type would change the path in use.
    bool isDifferentType(int32_t type) const
    {
        if (!deviceOffersHardware())
            return mHardware;
        return mHardware != (type != Generic);
    }

    enum Type : int32_t { Auto = 0, Generic = 1, DXR = 2, TypeCount = 3 };

    // Empty past the last type.
    static const char* getTypeName(int32_t type)
    {
        static const char* const kNames[] = {"Auto", "Generic", "DXR"};
        return type >= 0 && type < TypeCount ? kNames[type] : "";
    }
    // Exact and case-sensitive; TypeCount (no override) for null or any other text.
    static int32_t getTypeFromName(const char* name)
    {
        for (int32_t type = 0; name && type < TypeCount; ++type)
            if (std::strcmp(name, getTypeName(type)) == 0)
                return type;
        return TypeCount;
    }

    // The define each of the eleven trace switches adds when set, in the order of
    // RayTracingFeatures.
    static const char* const FeatureDefines[11];

    // Adds the trace code of the path in use (SceneAccelerationStructure::prepareShader)
    // and its defines: "TraceBackendGeneric" for the software path (the only one on this
    // platform), one define per set switch and "TraceTransparency" when any
    // transparency switch is set.
    void prepareShader(ShaderResourceDesc& desc, const RayTracingFeatures& features) const;
    // Binds the scene structure's tables for the bound shader (any stage: parameters
    // are the shader's), or tables that miss every ray while there is none.
    void bindRayTracing(const RayTracingFeatures& features, uint32_t stage) const;

    // The scene's mesh structure backing (not owned); the traceable scene sets it.
    void setMeshBacking(MeshAccelerationStructureBacking* backing) { mMeshBacking = backing; }
    MeshAccelerationStructureBacking* getMeshBacking() const { return mMeshBacking; }
    // Builds a new scene structure over the renderables and holds it, releasing the
    // old one even when the build fails (a failed build leaves none); whether one is
    // held. Only the software path exists, so the hardware flag builds it too.
    bool buildSceneAS(const std::vector<const MeshRenderable*>& renderables,
                      const SceneAccelerationStructureBuildParams& params)
    {
        mSceneAS = nullptr;
        mSceneAS = SceneAccelerationStructure::createSoftware(mMeshBacking, renderables, params);
        ++mSceneBuilds;
        return mSceneAS != nullptr;
    }
    void destroySceneAS() { mSceneAS = nullptr; }
    SceneAccelerationStructure* getSceneAS() const { return mSceneAS.get(); }
    // Builds attempted so far: what "rebuilt, not refitted" means to callers.
    uint32_t getSceneBuildCount() const { return mSceneBuilds; }

private:
    MeshAccelerationStructureBacking* mMeshBacking = nullptr;
    SmartReference<SceneAccelerationStructure> mSceneAS;
    mutable EmptyTraceTables mEmptyTables;  // made on first bind
    uint32_t mSceneBuilds = 0;
    int32_t mType = Auto;
    bool mHardware = false;
};

}  // namespace qorv
