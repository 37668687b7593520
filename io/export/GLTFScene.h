#pragma once

// The document of one GLB write, built whole in memory before anything is printed:
// records appended to lists (indices are list positions), and the binary payload that
// vertex, index and image bytes go to, kept 4-byte aligned. Private to the writer.

#include "core/Matrix.h"
#include "core/MemoryStream.h"
#include "core/SmartReference.h"
#include "io/export/GLTFExport.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qorv {

class CameraSceneObject;
class Image;
class LightSceneObject;
class Material;
class MeshSceneObject;
class TextureResource;
struct ExportMeshData;

struct GLTFBufferView {
    uint32_t buffer = 0;
    uint32_t byteOffset = 0;
    uint32_t byteLength = 0;
};

struct GLTFAccessor {
    uint32_t bufferView = 0;
    uint32_t componentType = 5126;
    uint32_t type = 1;  // component count 1..4
    uint32_t count = 0;
    uint32_t byteOffset = 0;
    bool normalized = false;
    bool hasMinMax = false;
    double min[4] = {};
    double max[4] = {};
};

struct GLTFImage {
    std::string mimeType;
    uint32_t bufferView = 0;
};

struct GLTFTexture {
    uint32_t source = 0;
};

struct GLTFPrimitive {
    int32_t color0 = -1, texcoord0 = -1, texcoord1 = -1, normal = -1, tangent = -1, position = -1;
    uint32_t indices = 0;
    int32_t material = -1;
    std::string name;
};

struct GLTFMesh {
    std::vector<GLTFPrimitive> primitives;
    std::string name;
};

struct GLTFMaterial {
    std::string name;
    int32_t baseColorTexture = -1;
    float baseColorFactor[4] = {1, 1, 1, 1};
    int32_t metallicRoughnessTexture = -1;
    float metallicFactor = 0.0f;
    float roughnessFactor = 1.0f;
    int32_t normalTexture = -1;
    int32_t occlusionTexture = -1;
    float occlusionStrength = 1.0f;
    int32_t occlusionTexCoord = 0;
    int32_t emissiveTexture = -1;
    float emissiveFactor[3] = {0, 0, 0};
    int32_t alphaMode = 0;  // 0 opaque, 1 mask, other blend
    float alphaCutoff = 0.5f;
    bool doubleSided = false;
    float transformScale[2] = {1, 1};
    float transformOffset[2] = {0, 0};
    float transformRotation = 0.0f;
};

struct GLTFCamera {
    int32_t type = 0;  // 0 perspective, 1 orthographic
    float aspectRatio = 0, yfov = 0, xmag = 0, ymag = 0, zfar = 0, znear = 0;
    std::string name;
};

struct GLTFLight {
    float color[3] = {1, 1, 1};
    float intensity = 0;
    float innerConeAngle = 0;
    float outerConeAngle = 0;
    float range = 0;
    std::string type = "Default";
    std::string name = "Default";
};

struct GLTFNode {
    std::string name;
    int32_t mesh = -1, camera = -1, light = -1;
    matrix transform;
    std::vector<uint32_t> children;
    bool root = true;
};

// Whether glTF can hold the matrix in a node: no projective row, no shear, no zero
// scale, every element finite.
bool gltfIsTRS(const matrix& m);

class GLTFScene {
public:
    explicit GLTFScene(const GLTFExport::Options& options);

    // Fills the lists from the scene's export map.
    void convertScene();
    void processMesh(const MeshSceneObject& object, const ExportMeshData& flags);
    void processLight(const LightSceneObject& object);
    void processCamera(const CameraSceneObject& object);
    // The texture's file, read again from disk, in BGRA8 at the quality's size; null when
    // there is none or it cannot be read.
    SmartReference<Image> convertTexture(const SmartReference<TextureResource>& texture) const;
    // Encodes the image into the payload: the new texture's index, or -1 for no image.
    int32_t processImage(Image* image, bool png);
    // One material's factors, transform and images (appended to the payload).
    void convertMaterial(const Material& source, GLTFMaterial& out);

    // The JSON document and the GLB bytes around it.
    std::string printJSON() const;
    std::vector<uint8_t> container() const;

    GLTFExport::Options options;
    MemoryWriteStream bin;
    std::vector<GLTFBufferView> bufferViews;
    std::vector<GLTFImage> images;
    std::vector<GLTFTexture> textures;
    std::vector<GLTFAccessor> accessors;
    std::vector<GLTFMesh> meshes;
    std::vector<GLTFMaterial> materials;
    std::vector<GLTFCamera> cameras;
    std::vector<GLTFLight> lights;
    std::vector<GLTFNode> nodes;

private:
    bool option(ExporterOptions::Switch which) const { return options.exporter.switches[which]; }
    // Appends bytes to the payload with a view over them; pads the payload to 4 bytes.
    uint32_t appendView(const void* data, size_t size);
    uint32_t addAccessor(uint32_t view, uint32_t componentType, uint32_t type, uint32_t count);
    int32_t materialFor(const Material* material, bool doubleSided);
};

}  // namespace qorv
