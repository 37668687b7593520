/*
 * Writes one scene mesh as a USD Mesh prim with its points, faces, material bindings, primvars and
 * renderer settings. The export options first decide what geometry is gathered, and the rest works
 * from that one data set. Two index spaces run through the code: original vertices, which normals,
 * colours and UVs follow, and welded positions, which the points follow. Face corners start as
 * original indices and are mapped to welded ones only for the face list. Materials are written on
 * first use, under path names that all meshes of the export share.
 */
#include "io/export/USDExportScene.h"

#include "core/Log.h"
#include "geometry/MeshSubdivisionDescriptor.h"
#include "io/export/ExportMeshData.h"
#include "io/usd/UsdAuthoring.h"
#include "material/Material.h"
#include "scene/MeshSceneObject.h"
#include "scene/Scene.h"
#include "scene/SubMeshSceneObject.h"

namespace qorv {

namespace {

// The material prim path of a material name, given once per export: a sanitized,
// unique name below /World/Materials.
std::string usdMeshMaterialPath(const std::string& materialName, USDExportContext& context)
{
    // Shared by the whole export, so a material name gets the same path from each mesh that uses
    // it.
    std::map<std::string, std::string>& renamed = USDExport::getRenamedMaterials();
    const std::string key = "/World/" + materialName;
    auto known = renamed.find(key);
    if (known != renamed.end())
        return known->second;
    const std::string base = usdPrimNameOf(materialName);
    std::string candidate = base;
    auto taken = [&](const std::string& name) {
        // Names already handed out count as taken even if no prim was defined for them, which
        // happens when materials are not exported.
        for (const auto& entry : renamed)
            if (entry.second == "/World/Materials/" + name)
                return true;
        return context.primExists("/World/Materials/" + name);
    };
    // If two materials both sanitize to "Wood", the first gets "Wood" and the second "Wood_1".
    for (uint32_t n = 1; taken(candidate); ++n)
        candidate = base + "_" + std::to_string(n);
    const std::string path = "/World/Materials/" + candidate;
    renamed[key] = path;
    return path;
}

void usdMeshBind(usd::PrimSpec& prim, const std::string& materialPath)
{
    usd::applyAPI(prim, "MaterialBindingAPI");
    usd::setRelationship(prim, "material:binding", materialPath);
}

// A primvar of one value per original vertex: face-varying through the corner list
// when welded, else per vertex.
void usdMeshPrimvar(usd::PrimSpec& mesh, const std::string& name, const std::string& typeName, usd::Value values,
                    bool welded, const std::vector<int32_t>& corners)
{
    usd::PropertySpec& p = usd::setAttribute(mesh, "primvars:" + name, typeName, std::move(values));
    // Welding leaves fewer points than attribute values, so per-vertex values would no longer line
    // up with them. Face-varying values are instead picked per face corner, through the original
    // indices.
    p.metadata["interpolation"] = usd::tokenValue(welded ? "faceVarying" : "vertex");
    if (welded)
        usd::setAttribute(mesh, "primvars:" + name + ":indices", "int[]", usd::intArrayValue(corners));
}

}  // namespace

void configureMesh(const MeshSceneObject& object, const std::string& path, USDExportContext& context)
{
    const USDExport::Options& options = context.options;
    ExportMeshData data;
    // These flags steer what getExportMeshData gathers, so they must be set before that call.
    data.buildPolygons = !options.option(ExporterOptions::Triangulate);
    data.useSubdivided = options.option(ExporterOptions::ApplySubdivisions);
    data.useDeformed = options.option(ExporterOptions::ApplyDisplacement);
    data.copyUV0 = data.copyUV1 = options.option(ExporterOptions::UVs);
    data.copyColors = options.option(ExporterOptions::VertexColors);
    data.weldPositions = options.option(ExporterOptions::WeldVertices);
    SceneExportMap lookup;
    lookup.getExportMeshData(&object, data);

    usd::PrimSpec* mesh = usd::definePrim(context.layer, path, "Mesh");
    if (!mesh)
        return;
    const MeshRenderable& renderable = object.getRenderable();
    usd::setAttribute(*mesh, "doubleSided", "bool", usd::boolValue(!renderable.cullBackFaces), false, true);

    const uint32_t originals = data.originalVertexCount();
    const bool welded = options.option(ExporterOptions::WeldVertices);
    std::vector<float> points = data.positions;
    // After welding only the first vertexCount positions are in use: 24 originals fused to 8 keep
    // 24 floats. The comparison keeps the resize from asking for more vertices than there were
    // originals.
    if (data.welded() && data.vertexCount <= originals)
        points.resize(3ull * data.vertexCount);
    usd::setAttribute(*mesh, "points", "point3f[]", usd::floatArrayValue("float3", 3, points));
    usd::setAttribute(*mesh, "orientation", "token", usd::tokenValue("rightHanded"), false, true);

    // Face lists: polygons unless triangulated or there are none.
    const bool triangles = options.option(ExporterOptions::Triangulate) || data.polygonIndices.empty();
    std::vector<int32_t> counts;
    // Bound by reference to the original-vertex corners. The primvars below index with this list,
    // so it must stay unfused.
    const std::vector<int32_t>& corners = triangles ? data.triangleIndices : data.polygonIndices;
    if (triangles)
        counts.assign(data.triangleIndices.size() / 3, 3);
    else
        counts.assign(data.polygonSizes.begin(), data.polygonSizes.end());

    // Sub-meshes: a subset of faces each, bound to its material.
    const size_t subMeshCount =
        std::min({data.subMeshes.size(), data.subMeshTriangles.size(), data.indexRanges.size()});
    const bool materials = options.option(ExporterOptions::Materials);
    // Subsets take consecutive face numbers, so faces must be stored in sub-mesh order. Counts of
    // 4 and 6 give faces 0 to 3 and 4 to 9.
    int32_t firstFace = 0;
    for (size_t i = 0; i < subMeshCount; ++i) {
        const SubMeshSceneObject* sub = data.subMeshes[i];
        Material* material = sub->getMaterial();
        const std::string materialName = material ? material->name : std::string();
        const std::string materialPath = usdMeshMaterialPath(materialName, context);
        // Checking the prim first keeps a material shared by sub-meshes or meshes from being
        // prepared and written again.
        if (materials && material && !context.primExists(materialPath)) {
            usd::definePrim(context.layer, "/World/Materials", "Scope");
            // The writer only reads the material, so the scene's own one is used as it is;
            // a painted one is written as the copy its project's output maps make.
            SmartReference<Material> written(material);
            USDPaintSource paint;
            // findUSDPaintSource is tested before it is called, and it needs a scene; failing
            // either, the scene's material is written.
            if (findUSDPaintSource && options.scene && findUSDPaintSource(*options.scene, *material, paint))
                written = configurePaintMaterial(written, paint, context);
            configureMaterialUSDPreviewSurface(&object, written, materialPath, context);
        }
        int32_t faceCount = 0;
        // Faces are counted as triangles when the mesh is written that way or the sub-mesh has no
        // polygon list, else as polygons. A missing polygon count gives 0.
        if (triangles || i >= data.subMeshPolygons.size() || data.subMeshPolygons[i].empty())
            faceCount = (int32_t)(data.subMeshTriangles[i].size() / 3);
        else
            faceCount = i < data.subMeshPolygonCount.size() ? data.subMeshPolygonCount[i] : 0;
        // A single sub-mesh covers the whole mesh, so the binding goes on the mesh itself and no
        // subset is needed.
        if (subMeshCount == 1) {
            usdMeshBind(*mesh, materialPath);
        } else {
            std::string subsetName = usdPrimNameOf(sub->name);
            // Two sub-meshes of one name still get subsets of their own.
            for (uint32_t n = 1; mesh->child(subsetName); ++n)
                subsetName = usdPrimNameOf(sub->name) + "_" + std::to_string(n);
            usd::PrimSpec* subset = usd::definePrim(context.layer, path + "/" + subsetName, "GeomSubset");
            // A negative count cast to size_t would ask for a huge array, hence the clamp to 0.
            std::vector<int32_t> faces((size_t)std::max(faceCount, 0));
            for (size_t f = 0; f < faces.size(); ++f)
                faces[f] = firstFace + (int32_t)f;
            usd::setAttribute(*subset, "indices", "int[]", usd::intArrayValue(faces));
            usd::setAttribute(*subset, "elementType", "token", usd::tokenValue("face"), false, true);
            usd::setAttribute(*subset, "familyName", "token", usd::tokenValue("materialBind"), false, true);
            // A partition means that each face belongs to exactly one subset, which the running
            // firstFace provides. The attribute sits on the mesh, so each pass sets the same value
            // again.
            usd::setAttribute(*mesh, "subsetFamily:materialBind:familyType", "token", usd::tokenValue("partition"),
                              false, true);
            usdMeshBind(*subset, materialPath);
        }
        firstFace += faceCount;
    }
    usd::setAttribute(*mesh, "faceVertexCounts", "int[]", usd::intArrayValue(counts));

    // Corners index the welded positions through the fused map.
    std::vector<int32_t> faceCorners = corners;
    if (welded && !data.fusedIndexMap.empty()) {
        uint32_t bad = 0;
        const size_t n = faceCorners.size();
        for (size_t k = 0; k < n; ++k) {
            const int32_t v = faceCorners[k];
            // The cast also rejects negative indices, since -1 becomes 4294967295. A bad index is
            // left as it is; only the first is logged in detail, then the total.
            if ((uint32_t)v < data.fusedIndexMap.size()) {
                faceCorners[k] = data.fusedIndexMap[(size_t)v];
            } else {
                if (bad == 0)
                    Log::warning("Fusing USD export mesh - found bad index at %zu of %zu - got %d, index map has %zu",
                                 k, n, v, data.fusedIndexMap.size());
                ++bad;
            }
        }
        if (bad)
            Log::warning("Total %u (of %zu) bad indices", bad, n);
    }
    usd::setAttribute(*mesh, "faceVertexIndices", "int[]", usd::intArrayValue(faceCorners));

    // Per-vertex attributes, skipped when they do not hold one value per vertex.
    if (options.option(ExporterOptions::Normals) && data.normals.size() == 3ull * originals && originals) {
        if (welded)
            usdMeshPrimvar(*mesh, "normals", "vector3f[]", usd::floatArrayValue("float3", 3, data.normals), true,
                           corners);
        else
            usd::setAttribute(*mesh, "normals", "normal3f[]", usd::floatArrayValue("float3", 3, data.normals));
    }
    if (options.option(ExporterOptions::VertexColors) && originals && !data.colors.empty()) {
        // Finds the floats per vertex: 96 floats for 24 vertices give 4, and the alpha is dropped.
        // With 97 floats the division also gives 4, but 4 * 24 is not 97, so the colours are
        // skipped.
        const size_t per = data.colors.size() / originals;
        if ((per == 3 || per == 4) && data.colors.size() == per * originals) {
            std::vector<float> rgb(3ull * originals);
            for (uint32_t v = 0; v < originals; ++v)
                for (int c = 0; c < 3; ++c)
                    rgb[3ull * v + c] = data.colors[per * v + c];
            usdMeshPrimvar(*mesh, "displayColor", "color3f[]", usd::floatArrayValue("float3", 3, rgb), welded, corners);
        }
    }
    if (options.option(ExporterOptions::UVs)) {
        if (!data.uv0.empty() && data.uv0.size() == 2ull * originals)
            usdMeshPrimvar(*mesh, "st", "texCoord2f[]", usd::floatArrayValue("float2", 2, data.uv0), welded, corners);
        if (!data.uv1.empty() && data.uv1.size() == 2ull * originals)
            usdMeshPrimvar(*mesh, "st_1", "texCoord2f[]", usd::floatArrayValue("float2", 2, data.uv1), welded,
                           corners);
    }

    const MeshSubdivisionDescriptor* sd = object.subdivision.get();
    // Once either option has been applied, the scheme must be "none", or a USD renderer would
    // subdivide the result again.
    const bool applied =
        options.option(ExporterOptions::ApplySubdivisions) || options.option(ExporterOptions::ApplyDisplacement);
    const bool catmullClark = sd && sd->enabled && !applied && sd->mode == 0;
    usd::setAttribute(*mesh, "subdivisionScheme", "token", usd::tokenValue(catmullClark ? "catmullClark" : "none"),
                      false, true);

    usd::setAttribute(*mesh, "qorvCullBackfaces", "bool", usd::boolValue(renderable.cullBackFaces), true);
    usd::setAttribute(*mesh, "qorvCastShadows", "bool", usd::boolValue(renderable.castShadows), true);
    usd::setAttribute(*mesh, "qorvInvisibleToCamera", "bool", usd::boolValue(renderable.invisibleToCamera), true);
    usd::setAttribute(*mesh, "qorvFixMirroredTangents", "bool", usd::boolValue(object.fixMirroredTangents), true);
    usd::setAttribute(*mesh, "qorvTangentMethod", "int", usd::intValue(renderable.tangentMode), true);
    usd::setAttribute(*mesh, "qorvTangentInterpolation", "int", usd::intValue(renderable.tangentInterpolation), true);
    // Left out once subdivision or displacement is applied, since the written points already hold
    // the result.
    if (sd && !applied) {
        usd::setAttribute(*mesh, "qorvSubDivEnabled", "bool", usd::boolValue(sd->enabled), true);
        usd::setAttribute(*mesh, "qorvSubDivMode", "int", usd::intValue((int32_t)sd->mode), true);
        usd::setAttribute(*mesh, "qorvSubDivLevel", "int", usd::intValue(sd->level), true);
        usd::setAttribute(*mesh, "qorvSubDivSharpenCorners", "bool", usd::boolValue(sd->sharpenCorners), true);
        usd::setAttribute(*mesh, "qorvSubDivWireframeMode", "uint", usd::uintValue(sd->wireframeMode), true);
        usd::setAttribute(*mesh, "qorvSubDivGeometryReduction", "int", usd::intValue(sd->reduction), true);
    }
}

}  // namespace qorv
