#include "io/viewer/ViewerExport.h"
#include "io/viewer/ViewerExportMesh.h"
#include "io/viewer/AnimatedSceneGlobalIndex.h"

#include "core/Log.h"
#include "core/StringEncoding.h"
#include "geometry/Mesh.h"
#include "geometry/MeshEditor.h"
#include "material/Material.h"
#include "material/MaterialTypes.h"
#include "scene/MeshSceneObject.h"
#include "scene/Scene.h"
#include "scene/SceneObjectAnimator.h"
#include "scene/ShadowCatcherSceneObject.h"
#include "scene/SubMeshSceneObject.h"

#include <cmath>
#include <cstring>
#include <map>

namespace qorv {

namespace {

bool viewerMeshHidden(const SceneObject& object)
{
    for (const SceneObject* o = &object; o; o = o->parent)
        if (o->hidden || (o->flags & SceneObject::FlagHidden))
            return true;
    return false;
}

void appendViewerMeshBytes(std::vector<uint8_t>& out, const void* data, size_t size)
{
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    out.insert(out.end(), bytes, bytes + size);
}

void appendViewerMeshFloats(std::vector<uint8_t>& out, const float* values, size_t count)
{
    appendViewerMeshBytes(out, values, count * sizeof(float));
}

void appendViewerMeshIndices(std::vector<uint8_t>& out, const uint32_t* indices, uint32_t count, uint32_t width)
{
    if (width == 4) {
        appendViewerMeshBytes(out, indices, size_t(count) * 4);
        return;
    }
    for (uint32_t i = 0; i < count; ++i) {
        const uint16_t low = static_cast<uint16_t>(indices[i]);
        appendViewerMeshBytes(out, &low, 2);
    }
}

void addViewerMeshRange(std::vector<ViewerExportMesh>& result, MeshSceneObject* object, const SmartReference<Mesh>& mesh,
                        const SubMeshIndexRange& range, Material* material,
                        std::map<std::string, SmartReference<Material>>& materials)
{
    ViewerExportMesh* entry = nullptr;
    for (ViewerExportMesh& e : result)
        if (e.mesh.get() == mesh.get() && e.rigBorrowed)
            entry = &e;
    if (!entry) {
        result.emplace_back(object, mesh);
        entry = &result.back();
    }
    entry->subMeshes.push_back({range, SmartReference<Material>(material)});
    if (material)
        materials[material->name] = SmartReference<Material>(material);
}

void addViewerMeshTiles(std::vector<ViewerExportMesh>& result, MeshSceneObject* object, const SmartReference<Mesh>& mesh,
                        const SubMeshIndexRange& range, Material* material, uint32_t subMeshNumber,
                        std::map<std::string, SmartReference<Material>>& materials)
{
    Array<MeshEditor::TileMesh> tiles = MeshEditor::splitMeshIntoTiles(
        mesh.get(), range.firstIndex, range.indexCount, range.firstWireframeIndex, range.wireframeIndexCount);
    const matrix& world = object->getRenderable().transform;
    for (uint64_t t = 0; t < tiles.count; ++t) {
        const MeshEditor::TileMesh& tile = tiles.data[t];
        if (!tile.mesh)
            continue;
        const uint32_t udim = tile.tile.udim();
        SmartReference<Material> tileMaterial = material->tileAsMaterial(udim);
        AxisBounds local = AxisBounds::INVALID;
        float minimum[3], maximum[3];
        if (MeshEditor::computeBounds(tile.mesh, minimum, maximum))
            local = AxisBounds(vec3(minimum[0], minimum[1], minimum[2]), vec3(maximum[0], maximum[1], maximum[2]));
        AxisBounds worldBox = AxisBounds::INVALID;
        if (local.isValid()) {
            for (int corner = 0; corner < 8; ++corner) {
                const float p[3] = {corner & 1 ? local.max.x : local.min.x, corner & 2 ? local.max.y : local.min.y,
                                    corner & 4 ? local.max.z : local.min.z};
                float w[3];
                world.mulPoint3fv(w, p);
                worldBox.grow(vec3(w[0], w[1], w[2]));
            }
        }
        const std::string name = object->name + "_" + std::to_string(subMeshNumber) + "_" + std::to_string(udim);
        result.emplace_back(object, tile.mesh, name, nullptr, local, worldBox);
        result.back().subMeshes.push_back(
            {SubMeshIndexRange{0, tile.mesh->indexCount, 0, tile.mesh->wireframeIndexCount}, tileMaterial});
        if (tileMaterial)
            materials[tileMaterial->name] = tileMaterial;
    }
}

void findViewerMeshes(ViewerExport::ExportState& state, SceneObject& object)
{
    if (object.getType() == ShadowCatcherSceneObject::kType)
        return;
    if (object.getType() == MeshSceneObject::kType) {
        MeshSceneObject& mesh = static_cast<MeshSceneObject&>(object);
        if (ViewerExport::isMeshVisible(mesh, state.options.exportAnimations)) {
            std::vector<ViewerExportMesh> pieces = ViewerExport::processMeshForExport(state, mesh);
            for (ViewerExportMesh& piece : pieces)
                state.meshes.push_back(std::move(piece));
        }
    }
    for (const SmartReference<SceneObject>& child : object.children)
        findViewerMeshes(state, *child);
}

// The entry's vertex records in world space times the scene scale.
void appendViewerVertices(std::vector<uint8_t>& out, const Mesh& mesh, const matrix& world, float scale)
{
    matrix inverse = world;
    const bool invertible = inverse.invert();
    const float* positions = mesh.attrib(Mesh::AttribPosition);
    const float* uv = mesh.attrib(Mesh::AttribTexCoord);
    const float* uv2 = mesh.attrib(Mesh::AttribTexCoordSecondary);
    const float* directions[3] = {mesh.attrib(Mesh::AttribTangent), mesh.attrib(Mesh::AttribBitangent),
                                  mesh.attrib(Mesh::AttribNormal)};
    const float* colors = mesh.attrib(Mesh::AttribColor);
    const uint32_t colorComponents = std::min<uint32_t>(mesh.components(Mesh::AttribColor), 4);
    const uint32_t uvComponents = mesh.components(Mesh::AttribTexCoord);
    const uint32_t uv2Components = mesh.components(Mesh::AttribTexCoordSecondary);
    for (uint32_t v = 0; v < mesh.vertexCount; ++v) {
        float p[3] = {0, 0, 0};
        if (positions)
            world.mulPoint3fv(p, positions + 3 * v);
        for (float& c : p)
            c *= scale;
        appendViewerMeshFloats(out, p, 3);
        const float noUV[2] = {0, 0};
        appendViewerMeshFloats(out, uv && uvComponents >= 2 ? uv + uvComponents * v : noUV, 2);
        if (uv2)
            appendViewerMeshFloats(out, uv2Components >= 2 ? uv2 + uv2Components * v : noUV, 2);
        for (const float* d : directions) {
            float n[3] = {0, 0, 0};
            if (d) {
                for (int i = 0; i < 3; ++i)
                    n[i] = invertible ? inverse[i * 4 + 0] * d[3 * v] + inverse[i * 4 + 1] * d[3 * v + 1] +
                                            inverse[i * 4 + 2] * d[3 * v + 2]
                                      : d[3 * v + i];
            }
            VertexConvert::writeVectorToShort(out, n[0], n[1], n[2]);
        }
        if (colors) {
            uint8_t rgba[4] = {255, 255, 255, 255};
            for (uint32_t c = 0; c < colorComponents; ++c)
                rgba[c] = static_cast<uint8_t>(static_cast<int64_t>(colors[mesh.components(Mesh::AttribColor) * v + c] *
                                                                    255.5f));
            appendViewerMeshBytes(out, rgba, 4);
        }
    }
}

void writeViewerBounds(JSONWrite& json, const AxisBounds& box, float scale)
{
    const float minimum[3] = {box.min.x * scale, box.min.y * scale, box.min.z * scale};
    const float maximum[3] = {box.max.x * scale, box.max.y * scale, box.max.z * scale};
    json.arrayWithValues("minBound", minimum, 3);
    json.arrayWithValues("maxBound", maximum, 3);
}

}  // namespace

ViewerExportMesh::ViewerExportMesh(MeshSceneObject* object, const SmartReference<Mesh>& m)
    : sceneObject(object), mesh(m), name(object->name), localBounds(AxisBounds::INVALID),
      worldBounds(AxisBounds::INVALID)
{
    rig = ViewerAnimationLinks::skeleton(*object);
    const MeshRenderable& renderable = object->getRenderable();
    if (renderable.localBounds.isValid())
        localBounds = renderable.localBounds;
    if (renderable.worldBounds.isValid())
        worldBounds = renderable.worldBounds;
}

ViewerExportMesh::ViewerExportMesh(MeshSceneObject* object, const SmartReference<Mesh>& m, std::string n,
                                   std::unique_ptr<AnimationDeformerSkeleton> tileRig, const AxisBounds& local,
                                   const AxisBounds& world)
    : sceneObject(object), mesh(m), name(std::move(n)), rigBorrowed(false), rig(tileRig.get()),
      ownedRig(std::move(tileRig)), localBounds(local), worldBounds(world)
{
}

void VertexConvert::writeVectorToShort(std::vector<uint8_t>& out, float x, float y, float z)
{
    const double length = std::sqrt(double(x) * x + double(y) * y + double(z) * z);
    uint16_t words[2] = {0, 0};
    // A zero (or broken) direction has no orientation to pack.
    if (length > 0.0 && std::isfinite(length)) {
        const double nx = x / length, ny = y / length, nz = z / length;
        words[0] = static_cast<uint16_t>(std::floor((nx * 0.5 + 0.5) * 32767.4));
        words[1] = static_cast<uint16_t>(std::floor((ny * 0.5 + 0.5) * 32767.4));
        if (nz < 0.0)
            words[1] |= 0x8000;
    }
    appendViewerMeshBytes(out, words, 4);
}

bool ViewerExport::isMeshVisible(const MeshSceneObject& object, bool exportAnimations)
{
    // Visibility has no animation track yet: hidden stays hidden with animation too.
    (void)exportAnimations;
    return !viewerMeshHidden(object) && object.getMesh();
}

std::vector<ViewerExportMesh> ViewerExport::processMeshForExport(ExportState& state, MeshSceneObject& object)
{
    std::vector<ViewerExportMesh> result;
    const SmartReference<Mesh>& mesh = object.getMesh();
    for (size_t i = 0; i < object.children.size(); ++i) {
        SceneObject* child = object.children[i].get();
        if (child->getType() != SubMeshSceneObject::kType || viewerMeshHidden(*child))
            continue;
        const SubMeshSceneObject* sub = static_cast<const SubMeshSceneObject*>(child);
        Material* material = sub->getMaterial();
        if (material && material->getTextureMode() == TextureModeUDIM)
            addViewerMeshTiles(result, &object, mesh, sub->getIndexRange(), material, static_cast<uint32_t>(i),
                               state.materials);
        else
            addViewerMeshRange(result, &object, mesh, sub->getIndexRange(), material, state.materials);
    }
    return result;
}

void ViewerExport::writeMeshes(ExportState& state)
{
    if (state.scene->root)
        findViewerMeshes(state, *state.scene->root);
    JSONWrite& json = state.json;
    json.beginArray("meshes", true);
    const float s = state.sceneScale;
    for (size_t i = 0; i < state.meshes.size() && !state.failed; ++i) {
        const ViewerExportMesh& entry = state.meshes[i];
        const Mesh& mesh = *entry.mesh;
        const MeshRenderable& renderable = entry.sceneObject->getRenderable();
        const uint32_t width = mesh.vertexCount < 65535 ? 2 : 4;
        // A mesh without its index lists declares none, so the record matches its data.
        const uint32_t indexCount = mesh.indices ? mesh.indexCount : 0;
        const uint32_t wireCount = mesh.wireframeIndices ? mesh.wireframeIndexCount : 0;
        json.beginObject(nullptr, true);
        json.value("name", entry.name);
        json.value("indexCount", indexCount);
        json.value("indexTypeSize", width);
        json.value("wireCount", wireCount);
        json.value("vertexCount", mesh.vertexCount);
        if (mesh.attrib(Mesh::AttribColor))
            json.value("vertexColor", 1);
        if (mesh.attrib(Mesh::AttribTexCoordSecondary))
            json.value("secondaryTexCoord", 1);
        if (entry.sceneObject->animator && entry.sceneObject->animator->isDynamicallySkinnedMesh())
            json.value("isDynamicMesh", true);
        json.value("cullBackFaces", renderable.cullBackFaces);
        json.value("castShadows", renderable.castShadows);
        if (entry.worldBounds.isValid())
            writeViewerBounds(json, entry.worldBounds, s);
        json.beginArray("subMeshes", true);
        for (const ViewerExportMesh::ViewerExportSubMesh& sub : entry.subMeshes) {
            json.beginObject();
            if (sub.material) {
                std::string name = sub.material->name;
                StringEncoding::sanitize(name);
                json.value("material", name);
            }
            json.value("firstIndex", sub.range.firstIndex);
            json.value("indexCount", sub.range.indexCount);
            json.value("firstWireIndex", sub.range.firstWireframeIndex);
            json.value("wireIndexCount", sub.range.wireframeIndexCount);
            json.end();
        }
        json.end();
        float transform[16];
        for (int k = 0; k < 16; ++k)
            transform[k] = renderable.transform[k] * ((k % 4) < 3 ? s : 1.0f);
        json.arrayWithValues("transform", transform, 16);
        const std::string file = "mesh" + std::to_string(i) + ".dat";
        json.value("file", file);
        json.end();

        std::vector<uint8_t> data;
        const size_t stride = 32 + (mesh.attrib(Mesh::AttribTexCoordSecondary) ? 8 : 0) +
                              (mesh.attrib(Mesh::AttribColor) ? 4 : 0);
        data.reserve((size_t(indexCount) + wireCount) * width + size_t(mesh.vertexCount) * stride);
        if (indexCount)
            appendViewerMeshIndices(data, mesh.indices, indexCount, width);
        if (wireCount)
            appendViewerMeshIndices(data, mesh.wireframeIndices, wireCount, width);
        appendViewerVertices(data, mesh, renderable.transform, s);
        ExportFile entryFile{file, "model/qorv", 0};
        if (!entryFile.write(state.stream, data.data(), data.size(), true, false))
            state.failed = true;
    }
    json.end();
}

}  // namespace qorv
