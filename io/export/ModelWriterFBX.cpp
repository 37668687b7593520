// ModelWriter::writeStreamFBX: the exported scene as a binary FBX 7.4 document: global
// settings (Y up, right-handed, the scene's unit), a model per exported node with its
// local transform, meshes with normals, UVs and per-polygon materials, Phong materials
// with their textures (embedded or beside the file), and lights.

#include "io/export/ModelWriter.h"

#include "app/Progress.h"
#include "core/FileSystem.h"
#include "core/Log.h"
#include "core/Stream.h"
#include "core/Units.h"
#include "image/texture/TextureResource.h"
#include "io/export/ExportMeshData.h"
#include "io/export/SceneExportMapFBX.h"
#include "io/fbx/FBXWriter.h"
#include "material/Material.h"
#include "material/MaterialSubroutine.h"
#include "material/MaterialTypes.h"
#include "render/Light.h"
#include "scene/LightSceneObject.h"
#include "scene/MeshSceneObject.h"
#include "scene/SubMeshSceneObject.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <string_view>

namespace qorv {

namespace {

// The "A" flag marks the property as animatable.
FBXNode fbxPropNumber(const char* name, const char* type, double v) { return fbxP(name, type, "", "A", {v}); }
FBXNode fbxPropInt(const char* name, const char* type, int32_t v)
{
    // An "int" property carries the label "Integer" (as "double" carries "Number"):
    // readers check it before they take the value, enums and bools carry none.
    FBXNode p = fbxP(name, type, std::string_view(type) == "int" ? "Integer" : "", "", {});
    // The value goes in after name, type, label and flags, as an integer record; passed through
    // fbxP like the numbers above it would be stored as a double.
    p.properties.push_back(FBXWriter::integer(v));
    return p;
}
FBXNode fbxPropColor(const char* name, const float rgb[3]) { return fbxP(name, "Color", "", "A", {rgb[0], rgb[1], rgb[2]}); }
FBXNode fbxLeaf(const char* name, FBXProperty value) { return FBXNode{name, {std::move(value)}, {}}; }

// Centimetres in one unit of each of the eight length units.
double fbxCentimetresPerUnit(uint32_t unit) { return Units::getConversionFactor(unit < 8 ? unit : 2, 1); }

// One row ties a material subroutine to the FBX property its texture drives. The row applies only
// if the subroutine in the slot has exactly this class, which is how two rows can share the
// displacement slot. textureField is the name asked of the subroutine, textureName the name given
// to the FBX texture and clip, and property the material property the texture is connected to.
struct FbxMaterialSlot {
    const char* subroutineClass;
    uint32_t slot;
    const char* textureField;
    const char* textureName;
    const char* property;
};

// Subroutines with a texture the FBX material connects, and where.
constexpr FbxMaterialSlot kFbxMaterialSlots[] = {
    {"SRAlbedoMap", SlotAlbedo, "Albedo Map", "Diffuse Color", "DiffuseColor"},
    {"SRReflectivitySpecularMap", SlotReflectivity, "Specular Map", "Specular Color", "SpecularColor"},
    {"SRMicrosurfaceGlossMap", SlotMicrosurface, "Gloss Map", "Shininess Color", "ShininessExponent"},
    {"SRSurfaceNormalMap", SlotSurface, "Normal Map", "Normal Map", "NormalMap"},
    {"SRDisplacementHeight", SlotDisplacement, "Displacement Map", "Displacement Map", "DisplacementColor"},
    {"SRDisplacementParallaxMap", SlotDisplacement, "Height Map", "Height Map", "Bump"},
};

// Collects objects, connections and per-type counts in mScene while it walks the scene, then moves
// them into the tree. An instance serves one document: build() empties the collected lists, and
// the clip table refers to ids of that document only.
class FbxSceneWriter {
public:
    // The parameters are held by reference, so they must outlive the writer and have their final
    // values before build() runs.
    FbxSceneWriter(const char* path, const ModelWriter::Params& params) : mPath(path), mParams(params) {}

    bool build(FBXTree& tree);

private:
    void writeMesh(int64_t model, const MeshSceneObject& object, const SceneExportMapFBX& map);
    void writeLight(int64_t model, const LightSceneObject& object);
    int64_t writeMaterial(const Material& material);
    // Returns 0 when the texture has no usable path; the caller must then leave out the
    // connection.
    int64_t writeTexture(const SmartReference<TextureResource>& texture, const char* name);

    // The clip written for each texture file, and the name it was written under: materials
    // that share a file share its clip, so an embedded picture is in the file once.
    struct FbxVideo {
        int64_t id;
        // The name of the texture that first used the file; later textures must refer to the clip
        // by this name, not by their own.
        std::string name;
    };

    // Needed to express texture paths relative to the folder of the written file.
    const std::string mPath;
    const ModelWriter::Params& mParams;
    FBXSceneBuild mScene;
    // Keyed by the absolute path of the source picture, not by the path of its copy.
    std::map<std::string, FbxVideo> mVideos;
};

// Fills the tree in two stages. The export map first creates the models and this loop attaches
// meshes and lights to them; only then are the header, settings, definitions, objects and
// connections put together, because the definitions need the final counts. The result tells
// whether the map was initialised completely.
bool FbxSceneWriter::build(FBXTree& tree)
{
    SceneExportMapFBX map;
    ModelWriter::exportMapOptionsFor(mParams, map.options);
    const bool built = map.init(mParams.root, mScene);
    if (!built && map.fbxNodes.empty())
        Log::warning("populateFbxScene - !sceneExportMap.init");
    // A failed init that still left nodes behind is exported as far as it got; with no nodes the
    // loop is skipped and the document has settings but no content.
    const uint32_t count = built || !map.fbxNodes.empty() ? map.exportCount() : 0;
    for (uint32_t e = 0; e < count; ++e) {
        const int64_t model = map.requestFBXNode(e);
        const SceneObject* object = map.requestSceneObject(e);
        // One bad entry costs only itself: it is logged and the walk goes on.
        if (!model || !object) {
            Log::warning("populateFbxScene - sceneExportMap fails on object %u of %u", e, count);
        } else if (object->getType() == MeshSceneObject::kType &&
                   static_cast<const MeshSceneObject*>(object)->getMesh()) {
            // Objects that are neither a mesh with data nor a light get nothing added to their
            // model here, so a group contributes just its node.
            writeMesh(model, *static_cast<const MeshSceneObject*>(object), map);
        } else if (object->getType() == LightSceneObject::kType) {
            writeLight(model, *static_cast<const LightSceneObject*>(object));
        }
        // With four nodes this reports 0, 1, 2 and 3 of 4; the full mark is set by writeStreamFBX
        // once the bytes are written.
        Progress::setProgress((uint64_t)e, (uint64_t)count);
    }

    // The same version number is repeated in the header below; the two must change together.
    tree.version = 7400;
    tree.binary = true;
    FBXNode header{"FBXHeaderExtension", {}, {}};
    header.children.push_back(fbxLeaf("FBXHeaderVersion", FBXWriter::integer(1003)));
    header.children.push_back(fbxLeaf("FBXVersion", FBXWriter::integer(7400)));
    header.children.push_back(fbxLeaf("Creator", FBXWriter::string("Quorvane Lantrix 5.02")));
    tree.root.children.push_back(header);

    FBXNode settings{"GlobalSettings", {}, {}};
    settings.children.push_back(fbxLeaf("Version", FBXWriter::integer(1000)));
    FBXNode properties{"Properties70", {}, {}};
    // Axes are numbered 0 for X, 1 for Y and 2 for Z: Y is up, Z faces the front and X is the
    // coordinate axis, all with positive sign, which gives a right-handed system.
    properties.children.push_back(fbxPropInt("UpAxis", "int", 1));
    properties.children.push_back(fbxPropInt("UpAxisSign", "int", 1));
    properties.children.push_back(fbxPropInt("FrontAxis", "int", 2));
    properties.children.push_back(fbxPropInt("FrontAxisSign", "int", 1));
    properties.children.push_back(fbxPropInt("CoordAxis", "int", 0));
    properties.children.push_back(fbxPropInt("CoordAxisSign", "int", 1));
    properties.children.push_back(fbxPropInt("OriginalUpAxis", "int", 1));
    properties.children.push_back(fbxPropInt("OriginalUpAxisSign", "int", 1));
    // FBX measures its unit in centimetres, so a scene in metres gets a factor of 100. A unit
    // number outside the table falls back to entry 2.
    properties.children.push_back(
        fbxP("UnitScaleFactor", "double", "Number", "", {fbxCentimetresPerUnit(mParams.sceneUnits)}));
    properties.children.push_back(
        fbxP("OriginalUnitScaleFactor", "double", "Number", "", {fbxCentimetresPerUnit(mParams.importUnits)}));
    settings.children.push_back(properties);
    tree.root.children.push_back(settings);

    FBXNode definitions{"Definitions", {}, {}};
    definitions.children.push_back(fbxLeaf("Version", FBXWriter::integer(100)));
    // The counts come from the writers, each of which raises its own counter when it adds an
    // object; a new kind of object needs a counter and a row here. The global settings count as
    // one.
    const std::pair<const char*, uint32_t> types[] = {
        {"GlobalSettings", 1},          {"Model", mScene.models},     {"Geometry", mScene.geometries},
        {"Material", mScene.materials}, {"Texture", mScene.textures}, {"Video", mScene.videos},
        {"NodeAttribute", mScene.attributes}};
    uint32_t total = 0;
    for (const auto& [name, n] : types)
        total += n;
    // The total covers every row. Two models, one geometry and one material give 1 + 2 + 1 + 1 =
    // 5.
    definitions.children.push_back(fbxLeaf("Count", FBXWriter::integer((int32_t)total)));
    // Types without objects get no entry of their own.
    for (const auto& [name, n] : types)
        if (n)
            definitions.children.push_back(
                FBXNode{"ObjectType", {FBXWriter::string(name)}, {fbxLeaf("Count", FBXWriter::integer((int32_t)n))}});
    tree.root.children.push_back(definitions);
    // Moves the lists out of mScene, so nothing may be added to the scene after this point.
    tree.root.children.push_back(FBXNode{"Objects", {}, std::move(mScene.objects)});
    tree.root.children.push_back(FBXNode{"Connections", {}, std::move(mScene.connections)});
    return built;
}

// Writes one geometry and its materials for a model. With welded data, corners that share a
// position share a control point, and normals and UVs are reached through the corner's original
// vertex number. Otherwise control points and original vertices are the same thing and no index is
// needed.
void FbxSceneWriter::writeMesh(int64_t model, const MeshSceneObject& object, const SceneExportMapFBX& map)
{
    ExportMeshData data = ModelWriter::meshDataFor(mParams);
    map.getExportMeshData(&object, data);
    const bool welded = data.welded();
    const uint32_t originals = data.originalVertexCount();
    // Number of control points: the fused positions when welded, otherwise one for each original
    // vertex.
    const uint32_t points = welded ? data.vertexCount : originals;

    // Materials of this object, by identity; a sub-mesh without one keeps the one before.
    std::vector<const Material*> used;
    // Index into used for each sub-mesh; -1 means that no material has been met yet.
    std::vector<int32_t> subMaterial(data.subMeshes.size(), -1);
    int32_t previous = -1;
    for (size_t i = 0; i < data.subMeshes.size(); ++i) {
        // With materials switched off each pointer is null, used stays empty, and neither a
        // material layer nor a material is written.
        const Material* material = mParams.materials ? data.subMeshes[i]->getMaterial() : nullptr;
        if (material) {
            auto found = std::find(used.begin(), used.end(), material);
            if (found == used.end()) {
                used.push_back(material);
                found = used.end() - 1;
            }
            // Sub-meshes with materials A, none, A, B give used = A, B and the indices 0, 0, 0, 1.
            previous = (int32_t)(found - used.begin());
        }
        subMaterial[i] = previous;
    }

    // The first two lists grow by one entry per corner and stay parallel; the third grows by one
    // entry per face. Readers match them by position, so they are filled only through the two
    // helpers below.
    std::vector<int32_t> polygonIndex, cornerVertex, faceMaterial;
    auto corner = [&](int32_t v, bool last) {
        const int32_t point = welded ? data.fusedIndexMap[(size_t)v] : v;
        // FBX marks the last corner of a polygon by storing it as -point - 1. The quad 0, 1, 2, 3
        // becomes 0, 1, 2, -4. The extra one is needed because point 0 could not be marked by its
        // sign alone: it becomes -1.
        polygonIndex.push_back(last ? -point - 1 : point);
        // Keeps the vertex number from before fusing, since two corners at one point may have
        // different normals or UVs.
        cornerVertex.push_back(v);
    };
    auto face = [&](const int32_t* vertices, size_t n, int32_t material) {
        for (size_t c = 0; c < n; ++c)
            corner(vertices[c], c + 1 == n);
        // Faces ahead of the first material carry -1, which is no valid index, so they take
        // material 0.
        faceMaterial.push_back(std::max(material, 0));
    };
    // Original polygons are used only when the mesh has recorded their sizes; otherwise the faces
    // are triangles even if triangulation was not requested.
    const bool polygons = !mParams.triangulate && !data.polygonSizes.empty();
    // A mesh without sub-meshes is written as one run of plain triangles. The loop condition
    // ignores a last group with fewer than three indices.
    if (data.subMeshes.empty())
        for (size_t t = 0; t + 3 <= data.triangleIndices.size(); t += 3)
            face(&data.triangleIndices[t], 3, -1);
    // Stops at the shorter of the two lists, so a sub-mesh without an index range is not touched.
    // The faces come back through the callback and take the sub-mesh's material.
    for (size_t i = 0; i < data.subMeshes.size() && i < data.indexRanges.size(); ++i)
        data.forEachSubMeshFace(i, polygons, "createMeshNode", object.name,
                                [&](const int32_t* corners, size_t n) { face(corners, n, subMaterial[i]); });

    const int64_t id = mScene.newId();
    FBXNode geometry{"Geometry", {FBXWriter::longInt(id), FBXWriter::objectName("", "Geometry"),
                                  FBXWriter::string("Mesh")}, {}};
    // Reads three coordinates per control point from the front of positions, which must therefore
    // hold at least that many values.
    std::vector<double> controlPoints(3ull * points);
    for (size_t k = 0; k < controlPoints.size(); ++k)
        controlPoints[k] = data.positions[k];
    geometry.children.push_back(fbxLeaf("Vertices", FBXWriter::reals(std::move(controlPoints))));
    geometry.children.push_back(fbxLeaf("PolygonVertexIndex", FBXWriter::ints(polygonIndex)));
    geometry.children.push_back(fbxLeaf("GeometryVersion", FBXWriter::integer(124)));

    // Normals and UVs per original vertex: through the corners' vertex numbers when
    // welded (the control points are then shared positions), else per control point.
    auto element = [&](const char* name, const char* arrayName, const char* indexName, const std::vector<float>& values,
                       uint32_t components, const char* setName) {
        // The leading 0 is the element's index, which the layer below refers to as TypedIndex.
        FBXNode node{name, {FBXWriter::integer(0)}, {}};
        node.children.push_back(fbxLeaf("Version", FBXWriter::integer(101)));
        node.children.push_back(fbxLeaf("Name", FBXWriter::string(setName)));
        // A cube of 24 vertices welded to 8 points has 8 control points but still 24 normals. A
        // normal per point could not describe its hard edges, so each corner picks its normal by
        // index; unwelded, the 24 normals line up with 24 control points.
        node.children.push_back(fbxLeaf("MappingInformationType", FBXWriter::string(welded ? "ByPolygonVertex" : "ByVertice")));
        node.children.push_back(fbxLeaf("ReferenceInformationType", FBXWriter::string(welded ? "IndexToDirect" : "Direct")));
        // Never takes more than the original vertices need; values are widened to double for the
        // file.
        std::vector<double> direct(values.begin(), values.begin() + std::min<size_t>(values.size(), (size_t)components * originals));
        node.children.push_back(fbxLeaf(arrayName, FBXWriter::reals(std::move(direct))));
        if (welded)
            node.children.push_back(fbxLeaf(indexName, FBXWriter::ints(cornerVertex)));
        return node;
    };
    FBXNode layer{"Layer", {FBXWriter::integer(0)}, {fbxLeaf("Version", FBXWriter::integer(100))}};
    // Each element added to the geometry must also be listed in the layer, or readers will not
    // associate it with the mesh.
    auto layerElement = [&](const char* type) {
        layer.children.push_back(FBXNode{"LayerElement", {}, {fbxLeaf("Type", FBXWriter::string(type)),
                                                              fbxLeaf("TypedIndex", FBXWriter::integer(0))}});
    };
    // The exact size check leaves out normals that are absent or do not match the vertices.
    // Testing originals as well keeps an empty mesh, where 0 equals 0, from getting an empty
    // element.
    if (data.normals.size() == 3ull * originals && originals) {
        geometry.children.push_back(element("LayerElementNormal", "Normals", "NormalsIndex", data.normals, 3, ""));
        layerElement("LayerElementNormal");
    }
    // UVs are also subject to the export option, and have two components per vertex.
    if (mParams.uvMaps && data.uv0.size() == 2ull * originals && originals) {
        geometry.children.push_back(element("LayerElementUV", "UV", "UVIndex", data.uv0, 2, "UVSet0"));
        layerElement("LayerElementUV");
    }
    if (!used.empty()) {
        FBXNode materials{"LayerElementMaterial", {FBXWriter::integer(0)}, {}};
        materials.children.push_back(fbxLeaf("Version", FBXWriter::integer(101)));
        materials.children.push_back(fbxLeaf("Name", FBXWriter::string("")));
        materials.children.push_back(fbxLeaf("MappingInformationType", FBXWriter::string("ByPolygon")));
        materials.children.push_back(fbxLeaf("ReferenceInformationType", FBXWriter::string("IndexToDirect")));
        // One entry per polygon, an index into the materials in the order in which they are
        // connected to the model.
        materials.children.push_back(fbxLeaf("Materials", FBXWriter::ints(faceMaterial)));
        geometry.children.push_back(materials);
        layerElement("LayerElementMaterial");
    }
    // Added last, once the elements have registered themselves in it.
    geometry.children.push_back(layer);
    mScene.objects.push_back(std::move(geometry));
    mScene.connect(id, model);
    ++mScene.geometries;

    // The order of the material connections is the order of the indices above.
    for (const Material* material : used)
        mScene.connect(writeMaterial(*material), model);
}

// Writes a Phong material and the textures it uses, and returns its id for the caller to connect.
// It runs once per mesh object and material, so a material shared by two objects appears as two
// FBX materials. Texture nodes are added to the document before the material node, while the links
// between them are made at the end.
int64_t FbxSceneWriter::writeMaterial(const Material& material)
{
    const int64_t id = mScene.newId();
    FBXNode node{"Material", {FBXWriter::longInt(id), FBXWriter::objectName(material.name, "Material"),
                              FBXWriter::string("")}, {}};
    node.children.push_back(fbxLeaf("Version", FBXWriter::integer(102)));
    node.children.push_back(fbxLeaf("ShadingModel", FBXWriter::string("phong")));
    node.children.push_back(fbxLeaf("MultiLayer", FBXWriter::integer(0)));
    FBXNode properties{"Properties70", {}, {}};
    properties.children.push_back(FBXNode{"P", {FBXWriter::string("ShadingModel"), FBXWriter::string("KString"),
                                               FBXWriter::string(""), FBXWriter::string(""),
                                               FBXWriter::string("Phong")}, {}});
    // Displacement amounts are stored in scene units; this converts them to the units of the
    // import.
    const double unitFactor = Units::getConversionFactor(mParams.sceneUnits, mParams.importUnits);
    std::vector<std::pair<int64_t, const char*>> textures;
    for (const FbxMaterialSlot& row : kFbxMaterialSlots) {
        const MaterialSubroutine* s = material.getSubroutine(row.slot);
        // Skips an empty slot and one that holds a different kind of subroutine. Of the two
        // displacement rows at most one can therefore match.
        if (!s || s->getClassName() != row.subroutineClass)
            continue;
        // Starting values only: each property is written only if the subroutine reports a value
        // for it.
        float color[3] = {1, 1, 1};
        float value = 0.0f;
        switch (row.slot) {
        case SlotAlbedo:
            if (s->getValueColor("Color", color, 0))
                properties.children.push_back(fbxPropColor("DiffuseColor", color));
            break;
        case SlotReflectivity:
            if (s->getValueColor("Color", color, 0))
                properties.children.push_back(fbxPropColor("SpecularColor", color));
            if (s->getValueFloat("Intensity", value, 0))
                properties.children.push_back(fbxPropNumber("SpecularFactor", "Number", value));
            break;
        case SlotMicrosurface:
            if (s->getValueFloat("Gloss", value, 0))
                properties.children.push_back(fbxPropNumber("Shininess", "Number", value));
            break;
        case SlotDisplacement:
            // Both displacement rows arrive at this case, and the texture field tells them apart.
            // With a unit factor of 1, a Scale of 0.1 is written as 20.
            if (std::string(row.textureField) == "Displacement Map" && s->getValueFloat("Scale", value, 0))
                properties.children.push_back(fbxPropNumber("DisplacementFactor", "Number", value * unitFactor * 200.0));
            if (std::string(row.textureField) == "Height Map" && s->getValueFloat("Depth", value, 0))
                properties.children.push_back(fbxPropNumber("BumpFactor", "Number", value * unitFactor * 200.0));
            break;
        default: break;
        }
        SmartReference<TextureResource> texture;
        // The id is kept with its property even when it is 0; the loop at the end drops those.
        if (s->getValueTexture(row.textureField, texture, 0) && texture)
            textures.emplace_back(writeTexture(texture, row.textureName), row.property);
    }
    node.children.push_back(properties);
    mScene.objects.push_back(std::move(node));
    ++mScene.materials;
    // A texture is linked to a named property of the material, not to the material as a whole, so
    // that readers know which channel it feeds.
    for (const auto& [texture, property] : textures)
        if (texture)
            mScene.connectProperty(texture, id, property);
    return id;
}

// Adds a texture node on each call, but a clip only for a source file not seen before. Returns 0
// without adding anything when the texture's name yields no path.
int64_t FbxSceneWriter::writeTexture(const SmartReference<TextureResource>& texture, const char* name)
{
    const std::string source = FileSystem::makeAbsolutePath(texture->getName());
    if (source.empty())
        return 0;
    const std::string leaf = FileSystem::removeDirectory(source.c_str());
    // The file the texture names: the original, or its copy in the texture folder (only
    // when the copy exists).
    std::string named;
    if (mParams.embedTextures || mParams.texturePath.empty()) {
        named = source;
    } else {
        // For a texture folder out/car_Textures and a source ending in paint.png, this is
        // out/car_Textures/paint.png.
        const std::string copied = FileSystem::makeAbsolutePath((mParams.texturePath + "/" + leaf).c_str());
        // Textures go beside the model when they are carried with it; one already there
        // is kept.
        if (mParams.embedAssets && !FileSystem::fileExists(copied.c_str()))
            FileSystem::copyFile(source.c_str(), copied.c_str());
        // Checked after the copy, so a copy that failed is not named. When assets are carried with
        // the model, both file names then stay empty.
        if (FileSystem::fileExists(copied.c_str()))
            named = copied;
        else if (!mParams.embedAssets)
            // Nothing is carried with the model: the texture stays where it is, and a
            // texture without a file name would lose the map for every reader.
            named = source;
    }
    // Two forms of the same path go into the file: this one is relative to the application's
    // directory, the next to the folder the model is written to. The second still holds when model
    // and textures are moved together.
    const std::string fileName =
        named.empty() ? std::string() : FileSystem::makeRelativePath(named.c_str(), FileSystem::getAppDirectory());
    const std::string relative =
        named.empty() ? std::string()
                      : FileSystem::makeRelativePath(
                            named.c_str(), FileSystem::getDirectoryOf(FileSystem::makeAbsolutePath(mPath.c_str()).c_str()).c_str());

    // Looked up by source, so a picture used for both albedo and gloss gives two textures and one
    // clip.
    auto known = mVideos.find(source);
    if (known == mVideos.end()) {
        const int64_t videoId = mScene.newId();
        FBXNode video{"Video", {FBXWriter::longInt(videoId), FBXWriter::objectName(name, "Video"),
                                FBXWriter::string("Clip")}, {}};
        video.children.push_back(fbxLeaf("Type", FBXWriter::string("Clip")));
        video.children.push_back(fbxLeaf("UseMipMap", FBXWriter::integer(0)));
        video.children.push_back(fbxLeaf("Filename", FBXWriter::string(fileName)));
        video.children.push_back(fbxLeaf("RelativeFilename", FBXWriter::string(relative)));
        // The picture's bytes go into the file only when assets are carried and embedding is on.
        // If it cannot be read, the clip is kept with its file names and the export continues.
        if (mParams.embedAssets && mParams.embedTextures) {
            std::string bytes;
            if (FileSystem::readUserFile(source.c_str(), bytes, 1ll << 31) == FileSystem::ReadStatus::Read)
                video.children.push_back(fbxLeaf("Content", FBXWriter::raw(std::vector<uint8_t>(bytes.begin(), bytes.end()))));
            else
                Log::warning("ModelWriter::writeStreamFBX - cannot embed \"%s\"", source.c_str());
        }
        mScene.objects.push_back(std::move(video));
        ++mScene.videos;
        // Remembers the clip together with the name it was written under, for the Media entry of
        // later textures.
        known = mVideos.emplace(source, FbxVideo{videoId, name}).first;
    }
    const int64_t videoId = known->second.id;

    const int64_t id = mScene.newId();
    FBXNode node{"Texture", {FBXWriter::longInt(id), FBXWriter::objectName(name, "Texture"), FBXWriter::string("")}, {}};
    node.children.push_back(fbxLeaf("Type", FBXWriter::string("TextureVideoClip")));
    node.children.push_back(fbxLeaf("Version", FBXWriter::integer(202)));
    node.children.push_back(fbxLeaf("TextureName", FBXWriter::objectName(name, "Texture")));
    // Must match the clip's name as written. If a file was first used as "Diffuse Color" and now
    // as "Specular Color", this texture still names "Diffuse Color" here.
    node.children.push_back(fbxLeaf("Media", FBXWriter::objectName(known->second.name.c_str(), "Video")));
    node.children.push_back(fbxLeaf("FileName", FBXWriter::string(fileName)));
    node.children.push_back(fbxLeaf("RelativeFilename", FBXWriter::string(relative)));
    node.children.push_back(FBXNode{"ModelUVTranslation", {FBXWriter::real(0), FBXWriter::real(0)}, {}});
    node.children.push_back(FBXNode{"ModelUVScaling", {FBXWriter::real(1), FBXWriter::real(1)}, {}});
    node.children.push_back(fbxLeaf("Texture_Alpha_Source", FBXWriter::string("None")));
    node.children.push_back(FBXNode{"Cropping", {FBXWriter::integer(0), FBXWriter::integer(0), FBXWriter::integer(0),
                                                 FBXWriter::integer(0)}, {}});
    mScene.objects.push_back(std::move(node));
    ++mScene.textures;
    // The clip hangs below the texture; linking the texture to the material is left to
    // writeMaterial, which knows the property.
    mScene.connect(videoId, id);
    return id;
}

// Writes the light as a node attribute and attaches it to the model, which carries the position
// and direction.
void FbxSceneWriter::writeLight(int64_t model, const LightSceneObject& object)
{
    const Light& light = object.getLight();
    const int64_t id = mScene.newId();
    FBXNode node{"NodeAttribute", {FBXWriter::longInt(id), FBXWriter::objectName("", "NodeAttribute"),
                                   FBXWriter::string("Light")}, {}};
    FBXNode properties{"Properties70", {}, {}};
    float color[3];
    light.getEffectiveColor(color);
    properties.children.push_back(fbxPropColor("Color", color));
    // FBX light types: 0 point, 1 directional, 2 spot.
    float factor = 50.0f;
    // A light type not handled below keeps -1, gets no LightType property and uses the factor 50.
    int32_t type = -1;
    switch (light.type) {
    // The factor turns brightness into FBX intensity and depends on the type. A brightness of 2 is
    // written as 200 for a directional light, about 213.3 for a spot and about 188.2 for an omni
    // light.
    case Light::Directional: factor = 100.0f; type = 1; break;
    case Light::Spot: factor = 320.0f / 3.0f; type = 2; break;
    case Light::Omni: factor = 1600.0f / 17.0f; type = 0; break;
    default: break;
    }
    if (type >= 0)
        properties.children.push_back(fbxPropInt("LightType", "enum", type));
    properties.children.push_back(fbxPropNumber("Intensity", "Number", factor * light.brightness));
    // Attenuation and decay are switched off explicitly, so readers do not apply a falloff of
    // their own; a directional light has none to switch off.
    if (light.type != Light::Directional) {
        properties.children.push_back(fbxPropInt("EnableNearAttenuation", "bool", 0));
        properties.children.push_back(fbxPropInt("EnableFarAttenuation", "bool", 0));
        properties.children.push_back(fbxPropInt("DecayType", "enum", 0));
    }
    if (light.type == Light::Spot) {
        // The inner cone widens towards the outer one as sharpness grows. For a spotAngle of 40, a
        // sharpness of 1 gives 0, 2 gives 20 and 3 gives 30.
        properties.children.push_back(fbxPropNumber("OuterAngle", "Number", light.spotAngle));
        properties.children.push_back(fbxPropNumber(
            "InnerAngle", "Number", light.spotAngle * (1.0 - std::pow(2.0, 1.0 - (double)light.spotSharpness))));
    }
    properties.children.push_back(fbxPropInt("CastShadows", "bool", light.castShadows ? 1 : 0));
    node.children.push_back(properties);
    node.children.push_back(fbxLeaf("TypeFlags", FBXWriter::string("Light")));
    node.children.push_back(fbxLeaf("GeometryVersion", FBXWriter::integer(124)));
    mScene.objects.push_back(std::move(node));
    mScene.connect(id, model);
    ++mScene.attributes;
}

}  // namespace

// Settles the texture options, builds the document in memory, encodes it and writes it in one go.
// The caller's params are changed: an empty texture path is filled in, and embedding is turned off
// when the extension is not that of FBX. Both must happen before the scene writer starts, since it
// reads them for each texture.
bool ModelWriter::writeStreamFBX(Stream& stream, const char* path, Params& params)
{
    Progress::setProgress(0.0f);
    // The default folder stands beside the model: out/car.fbx gives out/car_Textures.
    if (params.texturePath.empty())
        params.texturePath = FileSystem::removeFileExtension(path) + "_Textures";
    const std::string extension = FileSystem::getFileExtension(path);
    const bool fbx = extension == ".fbx" || extension == ".FBX";
    // Textures carried beside the model need their folder; embedded ones do not.
    if (params.embedAssets && (!fbx || !params.embedTextures))
        FileSystem::createFolder(params.texturePath.c_str());
    // Only an FBX target keeps its pictures inside; for other extensions the textures refer to
    // files.
    if (!fbx)
        params.embedTextures = false;

    FBXTree tree;
    FbxSceneWriter(path, params).build(tree);
    std::vector<uint8_t> bytes;
    std::string reason;
    // Encoding goes to memory first, so a document that cannot be encoded leaves the stream
    // untouched.
    if (!FBXWriter::writeBinary(tree, bytes, &reason)) {
        Log::error("fbx exporter export failed (%s)", reason.c_str());
        return false;
    }
    // A short write counts as failure, and the bytes already written stay in the stream.
    if (stream.write(bytes.data(), (int64_t)bytes.size()) != (int64_t)bytes.size()) {
        Log::error("fbx exporter export failed (cannot write %s)", path);
        return false;
    }
    Progress::setProgress(1.0f);
    return true;
}

}  // namespace qorv
