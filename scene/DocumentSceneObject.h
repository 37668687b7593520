#pragma once

// The root object of every scene ("DOCO"): the length units of the scene and of
// imported files, a global scale, and the remembered options of every model export
// format with the web viewer, USD and glTF settings. Changing the units rescales the
// whole scene.

#include "render/SceneRenderTypes.h"
#include "scene/SceneObject.h"

#include <string>

namespace qorv {

enum ExportFormats : uint32_t {
    ExportUSD = 0,
    ExportGLTF = 1,
    ExportViewer = 2,
    ExportFBX = 3,
    ExportOBJ = 4,
    ExportCollada = 5,
    ExportSceneBundle = 6,
    ExportFormatCount = 7,
};

// "USD", "GLTF", "Viewer", "FBX", "OBJ", "Collada", "Scene Bundle"; empty past the end.
const char* exportFormatToString(uint32_t format);

struct ExporterOptions {
    // The sixteen switches stored in files, in their stored order, then one that is not.
    enum Switch : uint32_t {
        Normals, Tangents, UVs, VertexColors, Animations, Materials, Models, Cameras, Lights, Skies, Others,
        Triangulate, ApplySubdivisions, ApplyDisplacement, Unstored, EmbedAssets, WeldVertices, SwitchCount
    };
    static const char* const kSwitchLabels[SwitchCount];  // null for the unstored one

    std::string outputPath;
    std::string resourcePath;
    bool switches[SwitchCount] = {true, true, true, true, true, true, true, true, true, true, true,
                                  false, false, false, false, false, true};
};

struct ViewerExportOptions {
    std::string title, author, link;
    uint32_t textureQuality = 1;
    bool losslessNormals = false;
    bool hiResThumbnail = false;
    bool writeHTML = false;
    bool autoStart = true;
    bool fullFrame = false;
    bool usePreset = false;
    uint32_t width = 800;
    uint32_t height = 600;
    bool animationShowcase = false;
    bool autoPlay = true;
    bool showControls = true;
};

class DocumentSceneObject : public SceneObject {
public:
    static constexpr uint32_t kType = fourCC("DOCO");

    explicit DocumentSceneObject(Scene* scene);
    ~DocumentSceneObject() override;
    uint32_t getType() const override { return kType; }
    void write(Serializer& serializer) const override;
    void read(Serializer& serializer) override;
    // "Scale & Units": the scene and import units, the global scale, file units.
    void placeGUI(AutoWindow* window) override;

    // Makes the output path usable for the format: a folder gets "lqexport", an
    // extension the format does not accept is replaced by its default one.
    static void sanitizeExportOptions(ExporterOptions& options, uint32_t format);

    SceneOptions getSceneOptions() const;
    // The unit index renders of `scene` work in: its document's scene units, metres
    // for a scene without a document. Viewports and final renders both read it here
    // so that their pictures agree.
    static int32_t renderUnits(const Scene* scene);
    // Rescales every object, the viewports' cameras and every material; a factor of
    // exactly 1 changes nothing.
    void scaleDocumentUnits(float factor, bool importOnly);

    // The panel's handlers, given the new selection or entry.
    void onChangeSceneUnits(uint32_t units);
    void onChangeImportUnits(uint32_t units);
    // An entry of 0, NaN or beyond 1e30 in magnitude is taken as 1.0. Returns the
    // value taken (what the field shows).
    float onChangeGlobalScale(float entry);

    ExporterOptions exportOptions[ExportFormatCount];
    uint8_t usdReferences = 0;
    uint8_t usdExistingTextures = 0;
    ViewerExportOptions viewerOptions;
    uint32_t gltfTextureQuality = 2;
    float gltfMetalnessThreshold = 0.8f;
    bool useFileUnits = true;
    uint32_t importUnits = 1;
    uint32_t sceneUnits = 1;
    float globalScale = 1.0f;
    float scaleEntry = 1.0f;
};

}  // namespace qorv
