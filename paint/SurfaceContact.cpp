/*
 * Saves, restores and hashes a surface contact, and ties it back to a live sub-mesh. Only the
 * sub-mesh's id is stored, not the pointer, so a contact that has been read must go through
 * initializeSubMesh before the pointer follows that id. The same step checks the stored triangle
 * against the mesh, since read takes it as it comes.
 */
#include "core/Hash.h"
#include "core/Log.h"
#include "core/SerializerRead.h"
#include "core/SerializerWrite.h"
#include "geometry/Mesh.h"
#include "paint/StrokePoint.h"
#include "scene/SubMeshSceneObject.h"

#include <cmath>

namespace qorv {

// Supplies the sub-meshes searched by id; while it is null, initializeSubMesh leaves the contact
// untouched.
std::vector<SubMeshSceneObject*> (*SurfaceContact::LinkedSubMeshHook)() = nullptr;

namespace {

Hash& contactHashVec(Hash& h, const vec4& v) { return h.mix(v.x).mix(v.y).mix(v.z).mix(v.w); }

}  // namespace

void SurfaceContact::write(Serializer& serializer) const
{
    WriteBlock block("SContact", serializer);
    block.write("uv", uv);
    block.write("normal", normal);
    block.write("tangent", tangent);
    block.write("bitang", bitang);
    block.write("faceN", faceN);
    block.write("hitPos", hitPos);
    block.write("hitRay", hitRay);
    block.write("hitBary", hitBary);
    block.write("triIndex", uint32_t(triIndex));
    block.write("mat", mat);
    block.write("refNorm", refNorm);
    block.write("cSMID", cSMID);
    block.commit();
}

void SurfaceContact::read(Serializer& serializer)
{
    ReadBlock block("SContact", serializer);
    // Without the block the contact keeps the values it had.
    if (!block.found())
        return;
    block.read("uv", &uv);
    block.read("normal", &normal);
    block.read("tangent", &tangent);
    block.read("bitang", &bitang);
    block.read("faceN", &faceN);
    block.read("hitPos", &hitPos);
    block.read("hitRay", &hitRay);
    block.read("hitBary", &hitBary);
    uint32_t triangle = 0;
    // The 32 bits written for "no triangle" come back as no triangle, not as triangle
    // 4294967295.
    if (block.read("triIndex", &triangle))
        triIndex = triangle == 0xFFFFFFFFu ? -1 : int64_t(triangle);
    block.read("mat", &mat);
    block.read("refNorm", &refNorm);
    block.read("cSMID", &cSMID);
}

void SurfaceContact::initializeSubMesh()
{
    if (cSMID == 0 || !LinkedSubMeshHook)
        return;
    for (SubMeshSceneObject* sub : LinkedSubMeshHook()) {
        if (!sub || sub->id != cSMID)
            continue;
        subMesh = sub;
        // A stored triangle is outside input: it must name a triangle of this sub-mesh.
        const SubMeshIndexRange& range = sub->getIndexRange();
        const Mesh* mesh = sub->getMesh();
        // Three indices make a triangle, and triIndex counts over the whole mesh: a range with
        // firstIndex 300 and indexCount 36 owns triangles 100 to 111, so 112 is refused.
        const int64_t first = int64_t(range.firstIndex / 3);
        const int64_t end = first + int64_t(range.indexCount / 3);
        // Summed in 64 bits, as a narrower sum could wrap round and pass the test.
        const bool inMesh = mesh && uint64_t(range.firstIndex) + range.indexCount <= mesh->indexCount;
        if (triIndex != -1 && (!inMesh || triIndex < first || triIndex >= end)) {
            Log::warning("Surface contact: triangle %lld is not one of its sub-mesh's; the contact keeps no triangle",
                         static_cast<long long>(triIndex));
            triIndex = -1;
        }
        return;
    }
}

// Mixes in the address of subMesh, so the hash can change once initializeSubMesh links the contact
// and means nothing in another run. castData counts too, though write leaves it out.
uint64_t SurfaceContact::getHash() const
{
    Hash h;
    for (float f : mat.m)
        h.mix(f);
    for (const vec4* v : {&refNorm, &uv, &castData, &normal, &tangent, &bitang, &faceN, &hitPos, &hitRay, &hitBary})
        contactHashVec(h, *v);
    h.mix(cSMID).mix(triIndex).mix(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(subMesh)));
    return h.value;
}

}  // namespace qorv
