/*
 * Turns a list of renderables into a ray tracing scene: a top-level structure with one instance
 * per bottom-level element of their meshes, and tables that lead from an instance or geometry to
 * its data. create() makes a full build and update() an incremental one through the same build(),
 * which walks the renderables in order and keeps running instance and geometry offsets. Optionally
 * each renderable also gets a structure of its own, reused while its transform is unchanged.
 * Records are gathered in locals and stored in the members once the top level exists; the binding
 * set and buffers are then made from the members.
 */
#include "render/HardwareSceneAccelerationStructure.h"

#include "core/Log.h"
#include "render/MeshAccelerationStructure.h"
#include "render/SceneRenderTypes.h"
#include "rux/src/Render.h"

#include <cstring>

namespace qorv {

namespace {

// Row r of the device's three-row transform is elements r, 4 + r, 8 + r and 12 + r of
// the column-major matrix.
void storeHardwareRows(const matrix& m, float out[12])
{
    // The matrix stores columns, the device wants rows: translation elements 12, 13 and 14 end up
    // at out[3], out[7] and out[11]. The fourth matrix row is dropped.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            out[r * 4 + c] = m.m[c * 4 + r];
}

// Compares bits, not values: 0 and -0 count as different, which costs at most a needless rebuild.
bool sameHardwareMatrix(const matrix& a, const matrix& b) { return std::memcmp(a.m, b.m, sizeof(a.m)) == 0; }

}  // namespace

// Returns null when the build fails; the smart reference then releases the half-built object.
SmartReference<HardwareSceneAccelerationStructure> HardwareSceneAccelerationStructure::create(
    MeshAccelerationStructureBacking* backing, const std::vector<const MeshRenderable*>& renderables,
    const SceneAccelerationStructureBuildParams& params)
{
    SmartReference<HardwareSceneAccelerationStructure> s(new HardwareSceneAccelerationStructure(backing));
    if (!s->build(renderables, params, false))
        return nullptr;
    return s;
}

// Accepts the same number of renderables as the last build and returns false otherwise, before
// touching any state. The totals of that build are reused, so the meshes must still have the same
// elements and geometries.
bool HardwareSceneAccelerationStructure::update(const std::vector<const MeshRenderable*>& renderables,
                                                const SceneAccelerationStructureBuildParams& params)
{
    if (renderables.size() != mRenderableCount)
        return false;
    return build(renderables, params, true);
}

bool HardwareSceneAccelerationStructure::build(const std::vector<const MeshRenderable*>& renderables,
                                               const SceneAccelerationStructureBuildParams& params, bool incremental)
{
    // An incremental build keeps the totals: same renderables, same meshes.
    uint32_t geometryTotal = incremental ? mGeometryTotal : 0;
    uint32_t instanceTotal = incremental ? mInstanceTotal : 0;
    // A first pass that just counts, so the arrays can be sized once. A renderable without a
    // hardware mesh adds nothing here and no instances later.
    if (!incremental)
        for (const MeshRenderable* renderable : renderables) {
            const auto* mesh =
                dynamic_cast<const HardwareMeshAccelerationStructure*>(renderable->accelerationStructure.get());
            if (!mesh)
                continue;
            std::vector<const rux::AccelerationStructure*> ignored;
            uint32_t count = 0, sampleBase = 0;
            mesh->bind(ignored, count, sampleBase);
            geometryTotal += uint32_t(mesh->getGeometries().size());
            instanceTotal += count;
        }

    const bool traversables = !params.noTraversables;
    std::vector<uint32_t> triangleOffsets(instanceTotal, 0);
    std::vector<InstanceRecord> instances(instanceTotal);
    std::vector<GeometryRecord> geometries(geometryTotal);
    // Entry 0 stands for the whole scene, so the record of geometry k sits at k + 1.
    std::vector<TraversableRecord> traversableRecords(traversables ? geometryTotal + 1 : 0);
    if (!traversables)
        mTraversables.clear();
    else if (!incremental || mTraversables.size() != renderables.size()) {
        // Also reached in an incremental build that follows one without traversables: the list is
        // empty then, and the new entries are not marked made, so the loop below builds them.
        mTraversables.clear();
        for (size_t r = 0; r < renderables.size(); ++r)
            mTraversables.push_back(std::make_unique<Traversable>());
    }
    std::vector<const rux::AccelerationStructure*> resident;

    // i is the first instance and g the first geometry of the current renderable.
    uint32_t i = 0, g = 0;
    for (size_t r = 0; r < renderables.size(); ++r) {
        const MeshRenderable& renderable = *renderables[r];
        const auto* mesh = dynamic_cast<const HardwareMeshAccelerationStructure*>(renderable.accelerationStructure.get());
        // The value ~0u means that the mesh has no sample coordinates, and the packing below is
        // skipped for it.
        uint32_t n = 0, sampleBase = ~0u;
        const HardwareMeshAccelerationStructure::Element* elements = mesh ? mesh->bind(resident, n, sampleBase) : nullptr;
        const uint32_t geometryCount = mesh ? uint32_t(mesh->getGeometries().size()) : 0;
        // Checked before anything is written: an incremental build sized its arrays from the old
        // totals. With 5 instances in total, i = 4 and n = 2 would write past the end.
        if (i + n > instanceTotal || g + geometryCount > geometryTotal) {
            Log::error("scene acceleration structure: the renderables' meshes changed without a rebuild");
            return false;
        }
        matrix transform;
        if (!params.identityTransforms)
            transform = renderable.transform;
        const bool cameraVisible = !renderable.invisibleToCamera;
        // The hair bit is set on top of the camera bit and never without it, so hair hidden from
        // the camera is missed by both kinds of ray.
        const uint32_t mask = MaskAlways | (cameraVisible ? uint32_t(MaskCameraVisible) : 0u) |
                              (cameraVisible && renderable.hairStrands ? uint32_t(MaskCameraVisibleHair) : 0u) |
                              (renderable.castShadows ? uint32_t(MaskCastShadows) : 0u);
        // Culling is turned off unless the renderable or the scene asks for it.
        const uint32_t flags = (mesh && mesh->isAllOpaque() ? uint32_t(FlagOpaque) : 0u) |
                               (renderable.cullBackFaces || params.cullBackFaces ? 0u : uint32_t(FlagCullDisable));
        for (uint32_t k = 0; k < n; ++k) {
            InstanceRecord& record = instances[i + k];
            storeHardwareRows(transform, record.transform);
            // The low 23 bits hold the element's first geometry in the scene-wide table: element
            // start 2 in a mesh based at 10 gives 12. The mask takes the top eight bits, and the
            // split bit marks a mesh made of several elements.
            record.geometry = ((elements[k].firstGeometry + g) & 0x7FFFFFu) | (n != 1 ? kSplitMeshBit : 0u) |
                              (mask << 24);
            record.flags = flags << 24;
            // Points into the mesh's own element, and the records are kept after the build, so the
            // mesh has to outlive them.
            record.bottomLevel = &elements[k].structure;
            triangleOffsets[i + k] = elements[k].firstTriangle;
        }

        int32_t traversableIndex = -1;
        if (traversables) {
            Traversable& t = *mTraversables[r];
            // An incremental build skips a renderable whose transform has not changed since its
            // structure was made.
            if (!incremental || !t.made || !sameHardwareMatrix(t.transform, renderable.transform)) {
                rux::AccelerationStructureDesc desc;
                desc.type = rux::ACCELERATION_STRUCTURE_TOP;
                desc.count = n;
                desc.global = true;
                // A renderable without instances still gets an entry, which keeps the list index
                // equal to the renderable's index.
                desc.elements = n ? &instances[i] : nullptr;
                // A failed creation leaves it empty; the build goes on with the index
                // the device reports for that.
                t.structure.create(desc);
                t.transform = renderable.transform;
                t.made = true;
                ++mTraversableBuilds;
            }
            // Added for reused structures too, because the resident list is put together afresh in
            // each build.
            resident.push_back(&t.structure);
            traversableIndex = t.structure.getGlobalResourceIndex();
        }

        for (uint32_t j = 0; j < geometryCount; ++j) {
            const MeshAccelerationStructure::GeometryDesc& geometry = mesh->getGeometries()[j];
            GeometryRecord& out = geometries[g + j];
            // The offset moves up one bit to make room for the format flag: base 100, offset 20
            // and unpacked samples give 241. Without sample coordinates the field keeps its
            // initial value.
            if (sampleBase != ~0u && MeshAccelerationStructure::sampleCoordStride(geometry.sampleMode) != 0)
                out.sampleCoords = ((sampleBase + geometry.sampleCoordOffset) << 1) |
                                   (geometry.sampleMode == MeshAccelerationStructure::SampleUnpacked ? 1u : 0u);
            out.triangleOffset = geometry.triangleOffset;
            out.uvRange[0] = geometry.uvRange[0];
            out.uvRange[1] = geometry.uvRange[1];
            if (traversables)
                traversableRecords[1 + g + j] = {traversableIndex, i};
        }
        // Advanced last, because the records above need the first instance and geometry of this
        // renderable. If the first mesh has 2 instances and 3 geometries, the second mesh's first
        // traversable record is number 4 and names instance 2.
        i += n;
        g += geometryCount;
    }

    rux::AccelerationStructureDesc top;
    top.type = rux::ACCELERATION_STRUCTURE_TOP;
    top.count = instanceTotal;
    top.global = traversables;
    top.elements = instances.data();
    if (!mTopLevel.create(top)) {
        Log::error("DXRTraceBackend: failed to build scene TLAS");
        return false;
    }
    resident.push_back(&mTopLevel);
    // Filled in here because the top level has no index before its creation.
    if (traversables)
        traversableRecords[0] = {mTopLevel.getGlobalResourceIndex(), 0};

    // From here on the members describe the new scene. The resident list holds plain pointers to
    // mTopLevel and the traversables, which this object owns, and to structures supplied by the
    // meshes.
    mPlaceholder = params.empty;
    mInstanceTotal = instanceTotal;
    mGeometryTotal = geometryTotal;
    mRenderableCount = renderables.size();
    mInstanceRecords = std::move(instances);
    mTriangleOffsets = std::move(triangleOffsets);
    mGeometryRecords = std::move(geometries);
    mTraversableRecords = std::move(traversableRecords);
    mResident = std::move(resident);
    if (!rux::Render::getInitialized())
        return true;  // tests of the records alone run without a device
    rux::GlobalBindingSetDesc set;
    // The binding description takes pointers to non-const structures, hence the copy of the list.
    std::vector<rux::AccelerationStructure*> structures;
    for (const rux::AccelerationStructure* s : mResident)
        structures.push_back(const_cast<rux::AccelerationStructure*>(s));
    set.accelerationStructures = structures.data();
    set.accelerationStructureCount = uint32_t(structures.size());
    mBindingSet.create(set);
    // Dropped first, so a build without traversables does not keep the table of an earlier one.
    mTraversableBuffer.destroy();
    // The tables are created in turn, and the first failure skips the rest and makes the build
    // return false.
    return SceneAccelerationStructure::createTable(mTriangleOffsetBuffer, mTriangleOffsets.data(),
                                                   mTriangleOffsets.size() * 4, "bInstanceTriangleOffsets") &&
           SceneAccelerationStructure::createTable(mGeometryBuffer, mGeometryRecords.data(),
                                                   mGeometryRecords.size() * sizeof(GeometryRecord), "bGeometryDescs") &&
           (!traversables ||
            SceneAccelerationStructure::createTable(mTraversableBuffer, mTraversableRecords.data(),
                                                    mTraversableRecords.size() * sizeof(TraversableRecord),
                                                    "bTraversableDescs"));
}

}  // namespace qorv
