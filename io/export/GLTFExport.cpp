// GLTFExport::write and the document half of the GLB writer: the scene walk, lights,
// cameras, the JSON text and the container.

#include "io/export/GLTFExport.h"
#include "io/export/GLTFScene.h"

#include "core/AtomicFile.h"
#include "core/JSONWrite.h"
#include "core/Log.h"
#include "core/Units.h"
#include "io/export/ExportMeshData.h"
#include "io/export/SceneExportMap.h"
#include "render/Light.h"
#include "render/View.h"
#include "scene/LightSceneObject.h"
#include "scene/MeshSceneObject.h"
#include "scene/Scene.h"
#include "scene/camera/CameraSceneObject.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qorv {

namespace {

// Degrees to radians, pi / 180. Light cones and camera fields of view are stored in degrees while
// glTF wants radians, so 90 becomes about 1.5708.
constexpr float kGltfDegToRad = 0.017453292f;
constexpr float kGltfPi = 3.1415927f;

// Matrices are stored column by column, so axis n occupies elements 4n to 4n + 2 and the
// translation sits at 12 to 14. This is also glTF's own order, which lets printJSON emit the
// sixteen floats unchanged.
vec3 gltfAxis(const matrix& m, int column) { return vec3(m[4 * column], m[4 * column + 1], m[4 * column + 2]); }

// One NaN or infinity makes the whole matrix unusable. JSON has no notation for either, so the
// callers test this before they normalize or print a matrix.
bool gltfFiniteMatrix(const matrix& m)
{
    for (float v : m.m)
        if (!std::isfinite(v))
            return false;
    return true;
}

// Rotation and translation only: lights and cameras ignore scale, and glTF refuses
// shear. A degenerate frame keeps the position with no rotation.
matrix gltfOrthonormal(const matrix& m)
{
    // There is no position worth keeping here, so the result is the identity, which places the
    // node at the origin.
    if (!gltfFiniteMatrix(m))
        return matrix();
    matrix out = m;
    // Clears the projective row before normalizing. The translation at 12 to 14 is left as it was.
    out[3] = out[7] = out[11] = 0.0f;
    out[15] = 1.0f;
    out.orthoNormalize();
    // Gram-Schmidt leaves a mirrored frame mirrored; flip z into a proper rotation.
    const vec3 x = gltfAxis(out, 0), y = gltfAxis(out, 1), z = gltfAxis(out, 2);
    // The triple product of the three axes. For an orthonormal frame it is +1 when right-handed
    // and -1 when mirrored, so the 0.5 limit below has wide room on both sides and catches just
    // frames whose axes collapsed or turned non-finite.
    const float det = x.x * (y.y * z.z - y.z * z.y) - x.y * (y.x * z.z - y.z * z.x) + x.z * (y.x * z.y - y.y * z.x);
    if (!std::isfinite(det) || std::fabs(det) < 0.5f) {
        matrix identity;
        identity[12] = m[12];
        identity[13] = m[13];
        identity[14] = m[14];
        return identity;
    }
    // Elements 8 to 10 are the z axis. Negating one axis changes the sign of the determinant, so
    // -1 becomes +1 and the frame can be expressed as a rotation.
    if (det < 0.0f)
        for (int k = 8; k < 11; ++k)
            out[k] = -out[k];
    return out;
}

float gltfFinite(float v) { return std::isfinite(v) ? v : 0.0f; }

// Writes a float array with non-finite entries replaced by zero. The copy goes through a fixed
// buffer, so count must not exceed 16; the callers here pass 2, 3 or 4.
void gltfFloats(JSONWrite& json, const char* name, const float* values, size_t count)
{
    float clean[16];
    for (size_t i = 0; i < count; ++i)
        clean[i] = gltfFinite(values[i]);
    json.arrayWithValues(name, clean, count);
}

}  // namespace

// glTF node matrices must split into translation, rotation and scale: no projective
// row, no shear, no zero scale.
bool gltfIsTRS(const matrix& m)
{
    // In this column order, elements 3, 7, 11 and 15 form the projective row, which has to be
    // exactly 0, 0, 0, 1. The comparison has no tolerance.
    if (!gltfFiniteMatrix(m) || m[3] != 0.0f || m[7] != 0.0f || m[11] != 0.0f || m[15] != 1.0f)
        return false;
    const vec3 a[3] = {gltfAxis(m, 0), gltfAxis(m, 1), gltfAxis(m, 2)};
    float length[3];
    for (int i = 0; i < 3; ++i) {
        length[i] = std::sqrt(a[i].x * a[i].x + a[i].y * a[i].y + a[i].z * a[i].z);
        // Written as a negated "greater than" so that a NaN length is refused too. It also
        // protects the division by the lengths below.
        if (!(length[i] > 1e-12f))
            return false;
    }
    for (int i = 0; i < 3; ++i)
        for (int j = i + 1; j < 3; ++j) {
            // Dividing by both lengths takes the scale out, leaving the cosine of the angle
            // between two axes. Axes (1, 0, 0) and (0.001, 1, 0) give about 0.001, above the
            // 0.0001 limit, so that shear is refused. Mirrored matrices pass, since a negative
            // scale can express them.
            const float cosine = (a[i].x * a[j].x + a[i].y * a[j].y + a[i].z * a[j].z) / (length[i] * length[j]);
            if (std::fabs(cosine) > 1e-4f)
                return false;
        }
    return true;
}

// The options are copied, so the clamp below does not reach the caller's struct.
GLTFScene::GLTFScene(const GLTFExport::Options& o) : options(o), bin(4194304, 8388608)
{
    // The material code indexes its quality table with this value and makes no check of its own. A
    // setting of 5 becomes 3 and -1 becomes 0.
    options.textureQuality = std::clamp(options.textureQuality, 0, 3);
}

// Fills the lists that printJSON later writes out, along with the binary data. Objects are taken
// in the map's order and appended, and since cross references are plain list indices, entries must
// not be removed or reordered afterwards. A failure here is not reported to the caller: write
// still produces a file, with an empty scene if nothing was converted.
void GLTFScene::convertScene()
{
    SceneExportMap map;
    map.options.models = option(ExporterOptions::Models);
    map.options.lights = option(ExporterOptions::Lights);
    map.options.cameras = option(ExporterOptions::Cameras);
    map.options.selectedOnly = option(ExporterOptions::Unstored);
    map.options.triangulate = option(ExporterOptions::Triangulate);
    map.options.subdivision = option(ExporterOptions::ApplySubdivisions);
    map.options.displacement = option(ExporterOptions::ApplyDisplacement);
    map.options.embedAssets = false;
    map.options.includeHidden = false;
    map.options.weldVertices = false;

    // These flags go to processMesh, while the map has its own options. Triangulation, subdivision
    // and displacement are set in both from the same switches and need to stay in agreement.
    // Polygons are built exactly when triangulation is off.
    ExportMeshData flags;
    flags.buildPolygons = !option(ExporterOptions::Triangulate);
    flags.useSubdivided = option(ExporterOptions::ApplySubdivisions);
    flags.useDeformed = option(ExporterOptions::ApplyDisplacement);
    flags.copyUV0 = flags.copyUV1 = option(ExporterOptions::UVs);
    flags.copyColors = option(ExporterOptions::VertexColors);
    flags.weldPositions = false;

    // The scene pointer is tested first because the second operand reads its root.
    if (!options.scene || !map.init(options.scene->root)) {
        Log::warning("GLTFScene::convertScene - the scene has nothing to export");
        return;
    }
    const uint32_t count = map.exportCount();
    for (uint32_t i = 0; i < count; ++i) {
        const SceneObject* object = map.requestSceneObject(i);
        if (!object) {
            Log::warning("GLTFScene::convertScene - sceneExportMap fails on object %u of %u", i, count);
            continue;
        }
        // The type tag is what makes the static_casts valid: each case casts to the class whose
        // kType it matched. Objects of other types are passed over without a message.
        switch (object->getType()) {
        case MeshSceneObject::kType: processMesh(*static_cast<const MeshSceneObject*>(object), flags); break;
        case LightSceneObject::kType: processLight(*static_cast<const LightSceneObject*>(object)); break;
        case CameraSceneObject::kType: processCamera(*static_cast<const CameraSceneObject*>(object)); break;
        default: break;
        }
    }
}

// Adds one light and one node that refers to it. glTF keeps a light's parameters apart from its
// placement, so position and direction live in the node.
void GLTFScene::processLight(const LightSceneObject& object)
{
    const Light& source = object.getLight();
    // Unit 2 is the value used when there is no scene document to ask. The conversion factor below
    // is then taken from 2 to 2.
    uint32_t sceneUnits = 2;
    if (options.scene && options.scene->document)
        sceneUnits = options.scene->document->sceneUnits;
    const double c = (double)(1.0f / 255.0f);
    // With inverse-square falloff, brightness / d² drops to 1/255, one step of an 8-bit channel,
    // at d = sqrt(brightness * 255). A brightness of 1 gives about 15.97 before the unit
    // conversion. A negative brightness gives NaN here, and printJSON then leaves the range out.
    const float range = Units::getConversionFactor(2, sceneUnits) * (float)std::sqrt((double)source.brightness / c);

    GLTFLight light;
    light.intensity = source.brightness;
    light.range = range;
    // printJSON compares this string with "spot" to decide whether to write the cone angles, so
    // the spelling matters beyond the output text. A type that is neither Spot nor Omni is written
    // as directional.
    light.type = source.type == Light::Spot ? "spot" : source.type == Light::Omni ? "point" : "directional";
    if (source.type == Light::Spot) {
        // The full opening in radians. An angle of 90 degrees gives 1.5708 and an outer angle of
        // 0.7854; openings of 180 degrees or more end at the upper limit of pi/2.
        const float full = source.spotAngle * kGltfDegToRad;
        light.intensity = range * (full * full * kGltfPi);
        // glTF's outer angle is measured from the axis: half of the cone's opening,
        // which it requires in (0, pi/2].
        light.outerConeAngle = std::clamp(0.5f * full, 1e-4f, 0.5f * kGltfPi);
        // glTF requires the inner angle to be smaller than the outer one. Zero satisfies that
        // because the outer angle is at least 0.0001, and it makes the light fade from the axis
        // out to the edge.
        light.innerConeAngle = 0.0f;
    }
    std::copy_n(source.color, 3, light.color);
    lights.push_back(light);

    GLTFNode node;
    node.name = object.name;
    // Taken after the push above, so it is the index of the light just added.
    node.light = (int32_t)lights.size() - 1;
    node.transform = gltfOrthonormal(object.getWorldTransform());
    nodes.push_back(node);
}

// Adds one camera and two nodes, a child that refers to the camera and a parent that places it.
// The child must be pushed first, because the parent stores its index.
void GLTFScene::processCamera(const CameraSceneObject& object)
{
    const View& view = object.getView();
    GLTFCamera camera;
    if (view.isOrthographic()) {
        camera.type = 1;
        // glTF's magnifications are half extents. A height of 10 at an aspect ratio of 1.5 gives
        // ymag 5 and xmag 7.5.
        camera.ymag = 0.5f * view.orthoHeight;
        camera.xmag = camera.ymag * view.getAspectRatio();
    } else {
        camera.type = 0;
        camera.aspectRatio = view.getAspectRatio();
        camera.yfov = view.fieldOfView * kGltfDegToRad;
    }
    camera.zfar = view.farPlane;
    camera.znear = view.nearPlane;
    camera.name = object.name;
    cameras.push_back(camera);

    // The view looks down its -z axis with +y up, as glTF cameras do: the child keeps
    // the identity and the parent carries the camera's frame. The two get different
    // names: readers that match cameras to nodes by name refuse a file where two
    // nodes share the camera's name.
    GLTFNode child;
    child.name = object.name + "_view";
    child.camera = (int32_t)cameras.size() - 1;
    // Keeps the child out of the scene's root list. It is reached through its parent, and glTF
    // does not allow a node to be both a root and a child.
    child.root = false;
    nodes.push_back(child);
    GLTFNode parent;
    parent.name = object.name;
    parent.transform = gltfOrthonormal(view.transform);
    // The child is still the last node at this point. Pushing the parent before this line would
    // make it list itself.
    parent.children.push_back((uint32_t)nodes.size() - 1);
    nodes.push_back(parent);
}

// Turns the collected lists into the JSON text without changing them. Objects refer to one another
// by position in these arrays, so each loop writes its list in full and in order; skipping an
// entry would shift the later indices. Empty lists are left out because glTF does not allow empty
// arrays at the top level.
std::string GLTFScene::printJSON() const
{
    const bool models = option(ExporterOptions::Models);
    const bool withMaterials = option(ExporterOptions::Materials);
    const bool withLights = option(ExporterOptions::Lights) && !lights.empty();
    JSONWrite json;
    json.replaceNonASCII = false;
    json.beginObject(nullptr, true);

    // glTF requires an extension to be declared here before it is used elsewhere in the document.
    // The lights are declared under the same condition that writes their list below.
    json.beginArray("extensionsUsed");
    json.value("KHR_texture_transform");
    if (withLights)
        json.value("KHR_lights_punctual");
    json.end();

    if (withLights) {
        json.beginObject("extensions", true);
        json.beginObject("KHR_lights_punctual");
        json.beginArray("lights");
        for (const GLTFLight& light : lights) {
            json.beginObject();
            gltfFloats(json, "color", light.color, 3);
            json.value("name", light.name);
            json.value("intensity", gltfFinite(light.intensity));
            json.value("type", light.type);
            // glTF reads a missing range as infinite; zero or non-finite ones are invalid.
            if (std::isfinite(light.range) && light.range > 0.0f)
                json.value("range", light.range);
            if (light.type == "spot") {
                json.beginObject("spot");
                json.value("innerConeAngle", gltfFinite(light.innerConeAngle));
                json.value("outerConeAngle", light.outerConeAngle);
                json.end();
            }
            json.end();
        }
        json.end();
        json.end();
        json.end();
    }

    json.beginObject("asset", true);
    json.value("generator", "Quorvane Lantrix 5.02");
    json.value("version", "2.0");
    json.end();

    // A buffer of no bytes is invalid glTF; without a payload there is no buffer at all.
    if (bin.length() > 0) {
        // The buffer has no uri, which in a GLB means its bytes are in the binary chunk. The
        // length is the unpadded one; container may add up to 3 bytes of padding, which the format
        // permits.
        json.beginArray("buffers", true);
        json.beginObject();
        json.value("byteLength", (uint64_t)bin.length());
        json.end();
        json.end();
    }
    if (!bufferViews.empty() && models) {
        json.beginArray("bufferViews", true);
        for (const GLTFBufferView& view : bufferViews) {
            json.beginObject();
            json.value("buffer", view.buffer);
            json.value("byteOffset", view.byteOffset);
            json.value("byteLength", view.byteLength);
            json.end();
        }
        json.end();
    }
    if (!accessors.empty() && models) {
        // Indexed by the number of components. The same number says how many min and max values
        // are printed, so type 3 gives "VEC3" and three values for each. The std::min below keeps
        // a larger number from reading past the table.
        static const char* const kComponentNames[5] = {"", "SCALAR", "VEC2", "VEC3", "VEC4"};
        json.beginArray("accessors", true);
        for (const GLTFAccessor& accessor : accessors) {
            json.beginObject();
            json.value("bufferView", accessor.bufferView);
            json.value("componentType", accessor.componentType);
            json.value("count", accessor.count);
            json.value("type", kComponentNames[std::min(accessor.type, 4u)]);
            // Zero is glTF's default offset and false its default for normalized, so both are
            // written just when they differ.
            if (accessor.byteOffset)
                json.value("byteOffset", accessor.byteOffset);
            if (accessor.normalized)
                json.value("normalized", true);
            if (accessor.hasMinMax) {
                json.arrayWithValues("min", accessor.min, accessor.type);
                json.arrayWithValues("max", accessor.max, accessor.type);
            }
            json.end();
        }
        json.end();
    }
    if (!images.empty()) {
        json.beginArray("images", true);
        for (const GLTFImage& image : images) {
            json.beginObject();
            json.value("mimeType", image.mimeType);
            json.value("bufferView", image.bufferView);
            json.end();
        }
        json.end();
    }
    if (!textures.empty()) {
        json.beginArray("textures", true);
        for (const GLTFTexture& texture : textures) {
            // No sampler is named, so readers fall back to glTF's default of repeat wrapping,
            // which tiled materials depend on.
            json.beginObject();
            json.value("source", texture.source);
            json.end();
        }
        json.end();
    }
    if (!meshes.empty() && models) {
        json.beginArray("meshes", true);
        for (const GLTFMesh& mesh : meshes) {
            json.beginObject();
            json.beginArray("primitives");
            for (const GLTFPrimitive& primitive : mesh.primitives) {
                json.beginObject();
                json.beginObject("attributes");
                const std::pair<const char*, int32_t> attributes[] = {
                    {"TEXCOORD_0", primitive.texcoord0}, {"NORMAL", primitive.normal},
                    {"TANGENT", primitive.tangent},       {"POSITION", primitive.position},
                    {"COLOR_0", primitive.color0},        {"TEXCOORD_1", primitive.texcoord1}};
                // A negative index marks an attribute the mesh does not have. It must be left out,
                // since glTF has no notation for a missing accessor.
                for (const auto& [name, accessor] : attributes)
                    if (accessor >= 0)
                        json.value(name, accessor);
                json.end();
                json.value("indices", primitive.indices);
                // The materials array is written under the same switch. Without this test a
                // primitive would point into an array that is absent.
                if (withMaterials && primitive.material >= 0)
                    json.value("material", primitive.material);
                json.end();
            }
            json.end();
            json.value("name", mesh.name);
            json.end();
        }
        json.end();
    }
    if (!materials.empty() && withMaterials) {
        json.beginArray("materials", true);
        for (const GLTFMaterial& material : materials) {
            // An identity transform is left out. The exact comparisons also count NaN as a
            // difference; the values are then written through gltfFinite.
            const bool transformed = material.transformScale[0] != 1.0f || material.transformScale[1] != 1.0f ||
                                     material.transformOffset[0] != 0.0f || material.transformOffset[1] != 0.0f ||
                                     material.transformRotation != 0.0f;
            // Writes one texture slot, or nothing when the index is negative, as processImage
            // returns for a missing image. The material's single UV transform is repeated in each
            // slot, because glTF attaches it to the texture reference and not to the material.
            // Slots other than occlusion name no texCoord and so read UV set 0.
            auto reference = [&](const char* name, int32_t index, bool occlusion) {
                if (index < 0)
                    return;
                json.beginObject(name);
                json.value("index", index);
                if (occlusion) {
                    json.value("strength", gltfFinite(material.occlusionStrength));
                    json.value("texCoord", material.occlusionTexCoord);
                }
                if (transformed) {
                    json.beginObject("extensions");
                    json.beginObject("KHR_texture_transform");
                    gltfFloats(json, "offset", material.transformOffset, 2);
                    gltfFloats(json, "scale", material.transformScale, 2);
                    json.value("rotation", gltfFinite(material.transformRotation));
                    json.end();
                    json.end();
                }
                json.end();
            };
            json.beginObject();
            json.value("name", material.name);
            json.beginObject("pbrMetallicRoughness");
            reference("baseColorTexture", material.baseColorTexture, false);
            gltfFloats(json, "baseColorFactor", material.baseColorFactor, 4);
            reference("metallicRoughnessTexture", material.metallicRoughnessTexture, false);
            json.value("metallicFactor", gltfFinite(material.metallicFactor));
            json.value("roughnessFactor", gltfFinite(material.roughnessFactor));
            json.end();
            reference("normalTexture", material.normalTexture, false);
            reference("occlusionTexture", material.occlusionTexture, true);
            reference("emissiveTexture", material.emissiveTexture, false);
            gltfFloats(json, "emissiveFactor", material.emissiveFactor, 3);
            // Mode 0 is opaque, glTF's default, and is not written. The cutoff accompanies "MASK"
            // alone, since it has no meaning in the other modes.
            if (material.alphaMode != 0) {
                json.value("alphaMode", material.alphaMode == 1 ? "MASK" : "BLEND");
                if (material.alphaMode == 1)
                    json.value("alphaCutoff", gltfFinite(material.alphaCutoff));
            }
            json.value("doubleSided", material.doubleSided);
            json.end();
        }
        json.end();
    }
    if (option(ExporterOptions::Cameras) && !cameras.empty()) {
        json.beginArray("cameras", true);
        for (const GLTFCamera& camera : cameras) {
            const char* type = camera.type == 1 ? "orthographic" : "perspective";
            json.beginObject();
            json.value("name", camera.name);
            json.value("type", type);
            // glTF requires the object that holds the parameters to have the same name as the
            // type, so one string serves both.
            json.beginObject(type);
            if (camera.type == 1) {
                json.value("xmag", gltfFinite(camera.xmag));
                json.value("ymag", gltfFinite(camera.ymag));
            } else {
                json.value("aspectRatio", gltfFinite(camera.aspectRatio));
                json.value("yfov", gltfFinite(camera.yfov));
            }
            json.value("zfar", gltfFinite(camera.zfar));
            json.value("znear", gltfFinite(camera.znear));
            json.end();
            json.end();
        }
        json.end();
    }
    if (!nodes.empty()) {
        json.beginArray("nodes", true);
        for (const GLTFNode& node : nodes) {
            json.beginObject();
            json.value("name", node.name);
            if (node.mesh >= 0)
                json.value("mesh", node.mesh);
            if (node.camera >= 0)
                json.value("camera", node.camera);
            // A node without a matrix is read as identity, so the default is omitted. A non-finite
            // matrix is dropped for the same result, as its numbers could not be written as JSON.
            if (!(node.transform == matrix()) && gltfFiniteMatrix(node.transform))
                json.arrayWithValues("matrix", node.transform.m, 16);
            if (node.light >= 0) {
                json.beginObject("extensions");
                json.beginObject("KHR_lights_punctual");
                json.value("light", node.light);
                json.end();
                json.end();
            }
            if (!node.children.empty())
                json.arrayWithValues("children", node.children.data(), node.children.size());
            json.end();
        }
        json.end();
    }
    json.value("scene", 0);
    json.beginArray("scenes", true);
    json.beginObject();
    // Just root nodes are listed; the others are reached through their parents. A scene with a
    // single camera has the child at index 0 and the parent at index 1, so the list is [1].
    std::vector<uint32_t> roots;
    for (uint32_t i = 0; i < nodes.size(); ++i)
        if (nodes[i].root)
            roots.push_back(i);
    // An empty "nodes" list is invalid glTF: a scene without nodes is an empty object.
    if (!roots.empty())
        json.arrayWithValues("nodes", roots.data(), roots.size());
    json.end();
    json.end();
    json.end();
    return json.stream.str();
}

// Builds the complete file in memory: a 12-byte header, then the JSON chunk and the binary chunk,
// each preceded by 8 bytes of length and type. The lengths are written as 32 bits without a test
// here, so write checks the size of the binary data before it calls this.
std::vector<uint8_t> GLTFScene::container() const
{
    const std::string text = printJSON();
    // Rounds up to a multiple of 4, as GLB requires of its chunks: 5 bytes become 8, and 8 stay 8.
    // The sums are kept in 64 bits so that they cannot wrap before they are narrowed.
    const uint64_t jsonLength = (text.size() + 3) & ~3ull;
    const uint64_t binLength = ((uint64_t)bin.length() + 3) & ~3ull;
    const uint64_t total = 12 + 8 + jsonLength + 8 + binLength;
    std::vector<uint8_t> out;
    out.reserve(total);
    // Emits the lowest byte first, as GLB demands, whatever the byte order of the machine.
    auto u32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out.push_back((uint8_t)(v >> (8 * i)));
    };
    u32(0x46546C67u);
    u32(2);
    u32((uint32_t)total);
    u32((uint32_t)jsonLength);
    u32(0x4E4F534Au);
    out.insert(out.end(), text.begin(), text.end());
    // The JSON chunk is padded with spaces, which a parser skips as whitespace; zero bytes would
    // break the text. The binary chunk below is padded with zeros.
    out.resize(out.size() + (jsonLength - text.size()), 0x20);
    u32((uint32_t)binLength);
    u32(0x004E4942u);
    out.insert(out.end(), bin.data, bin.data + bin.length());
    out.resize(out.size() + (binLength - (uint64_t)bin.length()), 0x00);
    return out;
}

// Opens the output first, so that a path that cannot be written fails before the costly
// conversion. The returns ahead of commit leave the existing file in place.
bool GLTFExport::write(const Options& options)
{
    const char* path = options.exporter.outputPath.c_str();
    AtomicFileStream file(path);
    if (!file.valid()) {
        Log::error("GLTFExport::write - cannot write \"%s\"", path);
        return false;
    }
    GLTFScene document(options);
    document.convertScene();
    // The container's sizes are 32-bit: a document past 4 GiB cannot be written as GLB.
    if ((uint64_t)document.bin.length() > 0xFFFFFFFFull - (64ull << 20)) {
        Log::error("GLTFExport::write - \"%s\": the scene's data exceeds the 4 GiB a GLB file can hold", path);
        return false;
    }
    const std::vector<uint8_t> bytes = document.container();
    // commit runs just when the full byte count was accepted, so a short write cannot replace the
    // older file.
    if (file.write(bytes.data(), (int64_t)bytes.size()) != (int64_t)bytes.size() || !file.commit()) {
        Log::error("GLTFExport::write - writing \"%s\" failed; the previous file is kept", path);
        return false;
    }
    return true;
}

}  // namespace qorv
