#pragma once
// Surface splines in tests without a scene: a spline over one test mesh whatever its
// shapes name, and stand-ins for the scene's mesh objects (each id a test mesh placed by
// a world matrix, picked through a stand-in sub-mesh whose address names it).

#include "geometry/Mesh.h"
#include "paint/surface/SurfaceTracer.h"
#include "spline/GeodesicSpline.h"

#include <cstdint>
#include <map>

namespace qorv::test {

// A surface spline whose every shape and object traces over one test mesh.
class GeodesicSplineOnMesh : public GeodesicSpline {
public:
    explicit GeodesicSplineOnMesh(const SmartReference<Mesh>& mesh) { tracer->setMesh(mesh); }
    SurfaceTracer* getTracer(int32_t) const override { return tracer.get(); }
    SurfaceTracer* getObjectTracer(uint64_t) const override { return tracer.get(); }
    SmartReference<SurfaceTracer> tracer{new SurfaceTracer()};
};

// Installs the mesh services for the objects added (ids below kSlots) and puts the
// previous services back when it goes.
class GeodesicTestObjects {
public:
    static constexpr uint64_t kSlots = 16;

    GeodesicTestObjects() : saved(GeodesicSpline::meshServices())
    {
        GeodesicSpline::MeshServices& services = GeodesicSpline::meshServices();
        services.findMeshObject = [this](uint64_t id, GeodesicSpline::MeshObjectInfo& out) {
            const auto found = objects.find(id);
            if (found == objects.end())
                return false;
            out = found->second;
            return true;
        };
        services.parentMeshID = [this](const SubMeshSceneObject* submesh) -> uint64_t {
            const auto* slot = reinterpret_cast<const char*>(submesh);
            return slot >= standIns && slot < standIns + kSlots ? uint64_t(slot - standIns) : 0;
        };
        services.firstSubMesh = [this](uint64_t id) { return objects.count(id) ? submesh(id) : nullptr; };
        services.meshObjectOf = [this](uint64_t id) {
            return objects.count(id) ? reinterpret_cast<MeshSceneObject*>(&standIns[id]) : nullptr;
        };
    }
    ~GeodesicTestObjects() { GeodesicSpline::meshServices() = saved; }
    GeodesicTestObjects(const GeodesicTestObjects&) = delete;
    GeodesicTestObjects& operator=(const GeodesicTestObjects&) = delete;

    void add(uint64_t id, const SmartReference<Mesh>& mesh, const matrix& world = matrix())
    {
        objects[id] = GeodesicSpline::MeshObjectInfo{mesh, world};
    }
    // The stand-in sub-mesh a pick on object `id` carries.
    SubMeshSceneObject* submesh(uint64_t id) { return reinterpret_cast<SubMeshSceneObject*>(&standIns[id]); }

private:
    GeodesicSpline::MeshServices saved;
    std::map<uint64_t, GeodesicSpline::MeshObjectInfo> objects;
    char standIns[kSlots] = {};
};

} // namespace qorv::test
