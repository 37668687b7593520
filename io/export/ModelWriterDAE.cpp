// ModelWriter::writeFBX for COLLADA paths: the exported scene as a COLLADA 1.4.1 document
// (asset with unit and Y up, images, Phong effects and materials, geometries, lights,
// one visual scene of nodes with local matrices), valid against the 1.4.1 schema.

#include "io/export/ModelWriter.h"

#include "app/Progress.h"
#include "core/AtomicFile.h"
#include "core/FileSystem.h"
#include "core/Log.h"
#include "core/Units.h"
#include "image/texture/TextureResource.h"
#include "io/export/ExportMeshData.h"
#include "io/export/SceneExportMap.h"
#include "material/Material.h"
#include "material/MaterialSubroutine.h"
#include "material/MaterialTypes.h"
#include "render/Light.h"
#include "scene/LightSceneObject.h"
#include "scene/MeshSceneObject.h"
#include "scene/SubMeshSceneObject.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <set>
#include <sstream>
#include <strings.h>

namespace qorv {

namespace {

// Escapes text for element content or a quoted attribute: R&D becomes R&amp;D. The cast to
// unsigned matters where char is signed, since bytes of 0x80 and up would compare as negative and
// UTF-8 letters would be dropped.
std::string daeText(const std::string& text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default:
            // Control characters are not allowed in XML 1.0 text.
            if ((unsigned char)c >= 0x20 || c == '\t')
                out += c;
        }
    }
    return out;
}

// The schema types ids and names as NCNames: letters, digits, "_", "-" and ".", not
// starting with a digit, "-" or ".".
std::string daeNCName(const std::string& text)
{
    // Works byte by byte, so one multi-byte UTF-8 letter can give several underscores. Different
    // names can come out equal, as "a b" and "a_b" do, which is why ids go through DaeIds and are
    // not taken from here directly.
    std::string out;
    for (unsigned char c : text)
        out += std::isalnum(c) || c == '_' || c == '-' || c == '.' ? (char)c : '_';
    // "2cv" becomes "_2cv" and an empty name becomes "_", so the result is never empty.
    if (out.empty() || std::isdigit((unsigned char)out[0]) || out[0] == '-' || out[0] == '.')
        out = "_" + out;
    return out;
}

// Nine significant digits are enough to read a float back unchanged. Infinity and NaN are written
// as 0, because their printf spellings are not valid schema numbers.
std::string daeNumber(double v)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", std::isfinite(v) ? v : 0.0);
    return text;
}

// One instance serves the whole document, because XML ids share a single space: a mesh, a material
// and a node may not use the same one.
class DaeIds {
public:
    // A document-wide unique id from a name and a suffix.
    std::string make(const std::string& name, const char* suffix)
    {
        // The counter follows the suffix. Three objects named "car" get "car-node", "car-node.1"
        // and "car-node.2". The insert both tests and reserves the id, so a numbered id can't be
        // handed out twice either.
        const std::string base = daeNCName(name) + suffix;
        std::string id = base;
        for (int n = 1; !mUsed.insert(id).second; ++n)
            id = base + "." + std::to_string(n);
        return id;
    }

private:
    std::set<std::string> mUsed;
};

// What one material adds to the document, filled once by materialFor and printed by document().
// The colours and shininess here apply when the material has no subroutine in the matching slot.
// An empty image means the diffuse colour is written instead of a texture.
struct DaeMaterial {
    std::string id, effect, name, image, surfaceImage;
    float diffuse[3] = {1, 1, 1};
    float specular[3] = {0.2f, 0.2f, 0.2f};
    float shininess = 20.0f;
};

// Collects one document and prints it. document() first walks the export map, during which
// geometry(), light() and materialFor() fill the members below, and then prints the libraries and
// the node tree, which refer to each other by the ids gathered in that walk. Ids and streams only
// accumulate, so an instance is meant for one document() call.
class DaeWriter {
public:
    DaeWriter(const char* path, const ModelWriter::Params& params) : mPath(path), mParams(params) {}
    std::string document();

private:
    std::string geometry(const MeshSceneObject& object, const std::string& id,
                         std::vector<std::pair<std::string, std::string>>& bindings);
    std::string materialFor(const Material* material);
    std::string light(const LightSceneObject& object, const std::string& id);
    void node(std::ostringstream& out, uint32_t k, int depth);

    const std::string mPath;
    // Held by reference: the caller's record must outlive the writer.
    const ModelWriter::Params& mParams;
    SceneExportMap mMap;
    DaeIds mIds;
    std::map<const Material*, DaeMaterial> mMaterials;
    // Materials in order of first use. Walking mMaterials instead would order them by pointer,
    // which can differ from run to run.
    std::vector<const Material*> mMaterialOrder;
    std::vector<std::pair<std::string, std::string>> mImages;  // id, file
    // Finished XML fragments; an empty stream tells document() to leave that library out.
    std::ostringstream mGeometries, mLights;
    // These maps are keyed by index into mMap.nodes, not by position in the export list.
    std::map<uint32_t, std::string> mNodeGeometry, mNodeLight;
    std::map<uint32_t, std::vector<std::pair<std::string, std::string>>> mNodeBindings;  // symbol, material id
    std::map<uint32_t, std::vector<uint32_t>> mChildren;
};

// Returns the material's id, collecting its colours and texture on the first call. The pointer is
// dereferenced, so it must not be null; geometry() checks before calling.
std::string DaeWriter::materialFor(const Material* material)
{
    // Later submeshes with the same material stop here, so its ids, image entry and texture copy
    // are made once.
    auto found = mMaterials.find(material);
    if (found != mMaterials.end())
        return found->second.id;
    DaeMaterial m;
    m.name = material->name;
    m.id = mIds.make(material->name.empty() ? "Material" : material->name, "-material");
    m.effect = mIds.make(material->name.empty() ? "Material" : material->name, "-effect");
    if (const MaterialSubroutine* albedo = material->getSubroutine(SlotAlbedo)) {
        albedo->getValueColor("Color", m.diffuse, 0);
        SmartReference<TextureResource> texture;
        // A texture with an empty name has no file to point to and counts as none, which leaves
        // the diffuse colour in use.
        if (albedo->getValueTexture("Albedo Map", texture, 0) && texture && *texture->getName()) {
            m.image = mIds.make(FileSystem::removeDirectory(texture->getName()), "-image");
            const std::string source = FileSystem::makeAbsolutePath(texture->getName());
            std::string file = source;
            // With embedding the document refers to a copy in the texture folder. A file already
            // there under that name is kept, and if no copy exists after the attempt the source
            // path stays in use.
            if (mParams.embedAssets && !mParams.texturePath.empty()) {
                const std::string copied = mParams.texturePath + "/" + FileSystem::removeDirectory(source.c_str());
                if (!FileSystem::fileExists(copied.c_str()))
                    FileSystem::copyFile(source.c_str(), copied.c_str());
                if (FileSystem::fileExists(copied.c_str()))
                    file = FileSystem::makeAbsolutePath(copied.c_str());
            }
            // The reference is made relative to the document's own folder. Both paths are made
            // absolute first so that they have a common base.
            const std::string folder = FileSystem::getDirectoryOf(FileSystem::makeAbsolutePath(mPath.c_str()).c_str());
            mImages.emplace_back(m.image, FileSystem::makeRelativePath(file.c_str(), folder.c_str()));
        }
    }
    if (const MaterialSubroutine* reflectivity = material->getSubroutine(SlotReflectivity))
        reflectivity->getValueColor("Color", m.specular, 0);
    if (const MaterialSubroutine* microsurface = material->getSubroutine(SlotMicrosurface)) {
        float gloss = 0.0f;
        // Gloss in 0..1 becomes a Phong exponent in 0..100: 0.35 gives 35, and 1.5 is clamped to
        // 100.
        if (microsurface->getValueFloat("Gloss", gloss, 0))
            m.shininess = std::clamp(gloss, 0.0f, 1.0f) * 100.0f;
    }
    mMaterials[material] = m;
    mMaterialOrder.push_back(material);
    return m.id;
}

// Builds one geometry element and returns it as text. The materials met on the way go into
// bindings, which node() later writes at the place where the mesh is instanced.
std::string DaeWriter::geometry(const MeshSceneObject& object, const std::string& id,
                                std::vector<std::pair<std::string, std::string>>& bindings)
{
    ExportMeshData data = ModelWriter::meshDataFor(mParams);
    mMap.getExportMeshData(&object, data);
    // Welding merges positions only. Normals and UVs keep one entry per original vertex, so the
    // two groups have different counts and need separate indices.
    const bool welded = data.welded();
    const uint32_t originals = data.originalVertexCount();
    const uint32_t points = welded ? data.vertexCount : originals;
    // Normals are written only when there are exactly three floats per original vertex, otherwise
    // the indices below would point outside the array. The 64-bit factor keeps the product from
    // wrapping; the UV test works the same way with two floats.
    const bool normals = data.normals.size() == 3ull * originals && originals;
    const bool uvs = mParams.uvMaps && data.uv0.size() == 2ull * originals && originals;

    std::ostringstream out;
    // Writes one float array with its accessor. The length of names is also the stride: "XYZ" with
    // a count of 4 prints 12 values, "ST" prints 8. The vector must hold at least that many, as
    // the size is not checked here.
    auto source = [&](const std::string& sourceId, const std::vector<float>& values, size_t count, const char* names) {
        out << "      <source id=\"" << sourceId << "\">\n        <float_array id=\"" << sourceId << "-array\" count=\""
            << count * std::strlen(names) << "\">";
        for (size_t k = 0; k < count * std::strlen(names); ++k)
            out << (k ? " " : "") << daeNumber(values[k]);
        out << "</float_array>\n        <technique_common>\n          <accessor source=\"#" << sourceId
            << "-array\" count=\"" << count << "\" stride=\"" << std::strlen(names) << "\">\n";
        for (const char* n = names; *n; ++n)
            out << "            <param name=\"" << *n << "\" type=\"float\"/>\n";
        out << "          </accessor>\n        </technique_common>\n      </source>\n";
    };
    out << "    <geometry id=\"" << id << "\" name=\"" << daeNCName(object.name) << "\">\n      <mesh>\n";
    source(id + "-positions", data.positions, points, "XYZ");
    if (normals)
        source(id + "-normals", data.normals, originals, "XYZ");
    if (uvs)
        source(id + "-map", data.uv0, originals, "ST");
    // Only the position goes into the vertices element. Inputs listed there share the VERTEX
    // index, while normals and UVs need the original one.
    out << "      <vertices id=\"" << id << "-vertices\">\n        <input semantic=\"POSITION\" source=\"#" << id
        << "-positions\"/>\n      </vertices>\n";

    // Writes one polylist for a group of faces. An empty group writes nothing, and an empty symbol
    // leaves out the material attribute.
    auto primitive = [&](const std::vector<std::vector<int32_t>>& faces, const std::string& symbol) {
        if (faces.empty())
            return;
        out << "      <polylist count=\"" << faces.size() << "\"";
        if (!symbol.empty())
            out << " material=\"" << symbol << "\"";
        out << ">\n        <input semantic=\"VERTEX\" source=\"#" << id << "-vertices\" offset=\"0\"/>\n";
        // Counts the inputs as they are declared. With normals and UVs it ends at 3, and the index
        // list below must then hold exactly three numbers per corner.
        uint32_t offset = 1;
        if (normals)
            out << "        <input semantic=\"NORMAL\" source=\"#" << id << "-normals\" offset=\"" << offset++ << "\"/>\n";
        if (uvs)
            out << "        <input semantic=\"TEXCOORD\" source=\"#" << id << "-map\" offset=\"" << offset++
                << "\" set=\"0\"/>\n";
        out << "        <vcount>";
        // Corner counts per face; a reader needs them to cut the flat index list into faces.
        for (size_t f = 0; f < faces.size(); ++f)
            out << (f ? " " : "") << faces[f].size();
        out << "</vcount>\n        <p>";
        bool first = true;
        for (const std::vector<int32_t>& face : faces)
            for (int32_t v : face) {
                // The position takes the fused index and the other inputs the original one. If
                // corner 5 was fused into point 2, a mesh with normals and UVs writes "2 5 5".
                const int32_t point = welded ? data.fusedIndexMap[(size_t)v] : v;
                out << (first ? "" : " ") << point;
                first = false;
                for (uint32_t extra = 1; extra < offset; ++extra)
                    out << " " << v;
            }
        out << "</p>\n      </polylist>\n";
    };

    // Falls back to triangles when the mesh data brought no polygon sizes, even if polygons were
    // asked for.
    const bool polygons = !mParams.triangulate && !data.polygonSizes.empty();
    // A mesh without submeshes is written as one group of plain triangles with no material.
    if (data.subMeshes.empty()) {
        std::vector<std::vector<int32_t>> faces;
        // Takes whole triples only: with 7 indices it reads those at 0 and 3, then stops because 6
        // + 3 exceeds 7.
        for (size_t t = 0; t + 3 <= data.triangleIndices.size(); t += 3)
            faces.push_back({data.triangleIndices[t], data.triangleIndices[t + 1], data.triangleIndices[t + 2]});
        primitive(faces, "");
    }
    // Both lists are indexed by i, so the shorter one ends the loop.
    for (size_t i = 0; i < data.subMeshes.size() && i < data.indexRanges.size(); ++i) {
        std::vector<std::vector<int32_t>> faces;
        // The corners are copied into a vector of their own, so a face does not depend on the
        // callback's pointer afterwards.
        data.forEachSubMeshFace(i, polygons, "writeDAEMesh", object.name, [&](const int32_t* corners, size_t n) {
            faces.emplace_back(corners, corners + n);
        });
        // With materials switched off the pointer stays null, so nothing is registered, no symbol
        // is written and the material libraries are left out.
        const Material* material = mParams.materials ? data.subMeshes[i]->getMaterial() : nullptr;
        std::string symbol;
        if (material) {
            const std::string materialId = materialFor(material);
            // The material id doubles as the symbol. Two submeshes sharing a material write two
            // polylists with the same symbol, but the mesh gets a single binding for it.
            symbol = materialId;
            if (std::find_if(bindings.begin(), bindings.end(), [&](const auto& b) { return b.first == symbol; }) ==
                bindings.end())
                bindings.emplace_back(symbol, materialId);
        }
        primitive(faces, symbol);
    }
    out << "      </mesh>\n    </geometry>\n";
    return out.str();
}

// Builds one light element. The brightness is multiplied into the colour, as the common profile
// has no separate intensity: colour 1, 0.5, 0 at brightness 2 is written as "2 1 0". Components
// may therefore exceed 1.
std::string DaeWriter::light(const LightSceneObject& object, const std::string& id)
{
    const Light& light = object.getLight();
    float color[3];
    light.getEffectiveColor(color);
    std::ostringstream out;
    out << "    <light id=\"" << id << "\" name=\"" << daeNCName(object.name) << "\">\n      <technique_common>\n";
    const std::string rgb = daeNumber(color[0] * light.brightness) + " " + daeNumber(color[1] * light.brightness) + " " +
                            daeNumber(color[2] * light.brightness);
    if (light.type == Light::Directional) {
        out << "        <directional>\n          <color>" << rgb << "</color>\n        </directional>\n";
    } else if (light.type == Light::Spot) {
        out << "        <spot>\n          <color>" << rgb << "</color>\n          <falloff_angle>"
            << daeNumber(light.spotAngle) << "</falloff_angle>\n          <falloff_exponent>"
            << daeNumber(light.spotSharpness) << "</falloff_exponent>\n        </spot>\n";
    } else {
        // Every type other than directional and spot ends up here as a point light.
        out << "        <point>\n          <color>" << rgb << "</color>\n        </point>\n";
    }
    out << "      </technique_common>\n    </light>\n";
    return out.str();
}

// Writes node k and, by recursion, everything below it. It needs the finished walk of document(),
// which fills the geometry, light and child maps. The depth affects indentation only, two spaces
// per level.
void DaeWriter::node(std::ostringstream& out, uint32_t k, int depth)
{
    const std::string pad(2 * (size_t)depth, ' ');
    const SceneObject* object = mMap.nodes[k].object.get();
    const std::string id = mIds.make(object->name.empty() ? "node" : object->name, "-node");
    out << pad << "<node id=\"" << id << "\" name=\"" << daeNCName(object->name) << "\" type=\"NODE\">\n";
    // COLLADA matrices are written row by row.
    const matrix m = mMap.getLocalTransform(k);
    // The array is stored column by column, so row 0, column 3 reads m[12]. The translation in
    // m[12], m[13] and m[14] thus closes the first three rows.
    out << pad << "  <matrix sid=\"transform\">";
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            out << (row || column ? " " : "") << daeNumber(m[4 * column + row]);
    out << "</matrix>\n";
    // A node without a mesh has no entry and gets no instance element; the same holds for lights
    // below.
    if (auto g = mNodeGeometry.find(k); g != mNodeGeometry.end()) {
        out << pad << "  <instance_geometry url=\"#" << g->second << "\">\n";
        const auto& bindings = mNodeBindings[k];
        if (!bindings.empty()) {
            out << pad << "    <bind_material>\n" << pad << "      <technique_common>\n";
            // The symbol must equal the polylist's material attribute. "UVMap" must equal the
            // texcoord name in the effect, and input set 0 the set number of the TEXCOORD input,
            // or the texture loses its coordinates.
            for (const auto& [symbol, material] : bindings)
                out << pad << "        <instance_material symbol=\"" << symbol << "\" target=\"#" << material
                    << "\">\n"
                    << pad << "          <bind_vertex_input semantic=\"UVMap\" input_semantic=\"TEXCOORD\" input_set=\"0\"/>\n"
                    << pad << "        </instance_material>\n";
            out << pad << "      </technique_common>\n" << pad << "    </bind_material>\n";
        }
        out << pad << "  </instance_geometry>\n";
    }
    if (auto l = mNodeLight.find(k); l != mNodeLight.end())
        out << pad << "  <instance_light url=\"#" << l->second << "\"/>\n";
    // The recursion may add empty entries to mChildren through operator[]. That is harmless to
    // this loop, because inserting into a std::map leaves references to its other elements valid.
    for (uint32_t child : mChildren[k])
        node(out, child, depth + 1);
    out << pad << "</node>\n";
}

// Runs in two passes: collect from the export map, then print. The libraries can't be printed
// during the walk, since materials and images only become known while geometries are built.
std::string DaeWriter::document()
{
    // The options must be set before init, which builds the map from them.
    ModelWriter::exportMapOptionsFor(mParams, mMap.options);
    // Cameras have no place in this document: their nodes stay plain nodes.
    if (!mMap.init(mParams.root))
        Log::warning("populateFbxScene - !sceneExportMap.init");
    const uint32_t count = mMap.exportCount();
    for (uint32_t e = 0; e < count; ++e) {
        const SceneObject* object = mMap.requestSceneObject(e);
        const uint32_t k = mMap.exportIndices[e];
        // An object that can't be had is logged and left out of the child lists; the export goes
        // on with the next one.
        if (!object) {
            Log::warning("populateFbxScene - sceneExportMap fails on object %u of %u", e, count);
            continue;
        }
        // Node 0 is the top and hangs under nothing. Other nodes go under the parent that
        // getNextValidParent returns, which need not be the direct one, and siblings keep export
        // order.
        if (k != 0)
            mChildren[mMap.getNextValidParent(mMap.nodes[k].parent)].push_back(k);
        // A mesh object that holds no mesh is still written as a node, only without geometry.
        // Objects of other types, cameras included, are treated the same way.
        if (object->getType() == MeshSceneObject::kType && static_cast<const MeshSceneObject*>(object)->getMesh()) {
            const std::string id = mIds.make(object->name.empty() ? "mesh" : object->name, "-mesh");
            // Also registers the mesh's materials and stores its bindings under this node's index
            // for node() to pick up.
            mGeometries << geometry(*static_cast<const MeshSceneObject*>(object), id, mNodeBindings[k]);
            mNodeGeometry[k] = id;
        } else if (object->getType() == LightSceneObject::kType) {
            const std::string id = mIds.make(object->name.empty() ? "light" : object->name, "-light");
            mLights << light(*static_cast<const LightSceneObject*>(object), id);
            mNodeLight[k] = id;
        }
        Progress::setProgress((uint64_t)e, (uint64_t)count);
    }

    // Stays at the epoch if the clock value can't be converted to UTC, so the date elements hold a
    // valid dateTime either way.
    char created[32] = "1970-01-01T00:00:00Z";
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    if (gmtime_r(&now, &utc))
        std::strftime(created, sizeof created, "%Y-%m-%dT%H:%M:%SZ", &utc);
    // Index into the table below; a value of 8 or more falls back to 2, meter. The same numbering
    // goes to the conversion, whose target 2 makes the factor meters per unit.
    const uint32_t unit = mParams.sceneUnits < 8 ? mParams.sceneUnits : 2;
    static const char* const kUnitNames[8] = {"millimeter", "centimeter", "meter", "kilometer",
                                              "inch",       "foot",       "yard",  "mile"};

    std::ostringstream out;
    out << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
        << "<COLLADA xmlns=\"http://www.collada.org/2005/11/COLLADASchema\" version=\"1.4.1\">\n"
        << "  <asset>\n    <contributor>\n      <authoring_tool>Quorvane Lantrix 5.02</authoring_tool>\n"
        << "    </contributor>\n    <created>" << created << "</created>\n    <modified>" << created
        << "</modified>\n    <unit name=\"" << kUnitNames[unit] << "\" meter=\""
        << daeNumber(Units::getConversionFactor(unit, 2)) << "\"/>\n    <up_axis>Y_UP</up_axis>\n  </asset>\n";
    // The schema refuses empty libraries: each is written only with content.
    if (!mLights.str().empty())
        out << "  <library_lights>\n" << mLights.str() << "  </library_lights>\n";
    // Paths are the only free text printed here, so they are escaped; ids are already reduced to
    // name characters.
    if (!mImages.empty()) {
        out << "  <library_images>\n";
        for (const auto& [id, file] : mImages)
            out << "    <image id=\"" << id << "\">\n      <init_from>" << daeText(file) << "</init_from>\n    </image>\n";
        out << "  </library_images>\n";
    }
    if (!mMaterialOrder.empty()) {
        out << "  <library_effects>\n";
        for (const Material* material : mMaterialOrder) {
            const DaeMaterial& m = mMaterials[material];
            auto color = [](const float* c) {
                // The fourth component is alpha, always written as 1.
                return daeNumber(c[0]) + " " + daeNumber(c[1]) + " " + daeNumber(c[2]) + " 1";
            };
            out << "    <effect id=\"" << m.effect << "\">\n      <profile_COMMON>\n";
            // The common profile reaches an image in steps: the texture names a sampler, the
            // sampler a surface, and the surface the image id. All three names derive from
            // m.image, so they have to change together.
            if (!m.image.empty())
                out << "        <newparam sid=\"" << m.image << "-surface\">\n          <surface type=\"2D\">\n"
                    << "            <init_from>" << m.image << "</init_from>\n          </surface>\n"
                    << "        </newparam>\n        <newparam sid=\"" << m.image << "-sampler\">\n"
                    << "          <sampler2D>\n            <source>" << m.image << "-surface</source>\n"
                    << "          </sampler2D>\n        </newparam>\n";
            out << "        <technique sid=\"common\">\n          <phong>\n            <diffuse>\n";
            // Texture and colour exclude each other here: a textured material does not write its
            // diffuse colour.
            if (!m.image.empty())
                out << "              <texture texture=\"" << m.image << "-sampler\" texcoord=\"UVMap\"/>\n";
            else
                out << "              <color sid=\"diffuse\">" << color(m.diffuse) << "</color>\n";
            out << "            </diffuse>\n            <specular>\n              <color sid=\"specular\">"
                << color(m.specular) << "</color>\n            </specular>\n            <shininess>\n"
                << "              <float sid=\"shininess\">" << daeNumber(m.shininess)
                << "</float>\n            </shininess>\n          </phong>\n        </technique>\n"
                << "      </profile_COMMON>\n    </effect>\n";
        }
        out << "  </library_effects>\n  <library_materials>\n";
        for (const Material* material : mMaterialOrder) {
            const DaeMaterial& m = mMaterials[material];
            // The same substitute name as in materialFor, so an unnamed material has matching id
            // and name.
            out << "    <material id=\"" << m.id << "\" name=\"" << daeNCName(m.name.empty() ? "Material" : m.name)
                << "\">\n      <instance_effect url=\"#" << m.effect << "\"/>\n    </material>\n";
        }
        out << "  </library_materials>\n";
    }
    if (!mGeometries.str().empty())
        out << "  <library_geometries>\n" << mGeometries.str() << "  </library_geometries>\n";
    out << "  <library_visual_scenes>\n    <visual_scene id=\"Scene\" name=\"Scene\">\n";
    std::ostringstream nodes;
    // The tree starts at the first exported node and reaches the others through the child lists.
    // With nothing exported a placeholder node is written, because the schema wants at least one
    // node in a visual scene.
    if (count > 0)
        node(nodes, mMap.exportIndices[0], 3);
    else
        nodes << "      <node id=\"empty-node\" name=\"empty\" type=\"NODE\"/>\n";
    out << nodes.str() << "    </visual_scene>\n  </library_visual_scenes>\n"
        << "  <scene>\n    <instance_visual_scene url=\"#Scene\"/>\n  </scene>\n</COLLADA>\n";
    return out.str();
}

}  // namespace

// Picks the format by extension, here with its dot and regardless of case. It writes the default
// texture folder into params, so the caller sees it afterwards: "out/car.dae" gives
// "out/car_Textures".
bool ModelWriter::writeFBX(const char* path, Params& params)
{
    Progress::setProgress(0.0f);
    if (params.texturePath.empty())
        params.texturePath = FileSystem::removeFileExtension(path) + "_Textures";
    const std::string extension = FileSystem::getFileExtension(path);
    if (strcasecmp(extension.c_str(), ".fbx") == 0) {
        AtomicFileStream file(path);
        // The chain stops at the first failure, so commit() runs only after a complete write.
        return file.valid() && writeStreamFBX(file, path, params) && file.commit();
    }
    if (strcasecmp(extension.c_str(), ".dae") != 0) {
        Log::error("cannot initialize fbx exporter (no writer for \"%s\")", extension.c_str());
        return false;
    }
    // The folder must exist before the document is built, since materialFor copies textures into
    // it. Without embedding no folder is made.
    if (params.embedAssets)
        FileSystem::createFolder(params.texturePath.c_str());
    // The whole text is built in memory before the target is touched. Textures already copied stay
    // on disk if the write below fails.
    const std::string text = DaeWriter(path, params).document();
    if (!writeFileAtomic(path, text.data(), text.size())) {
        Log::error("fbx exporter export failed (cannot write %s)", path);
        return false;
    }
    Progress::setProgress(1.0f);
    return true;
}

}  // namespace qorv
