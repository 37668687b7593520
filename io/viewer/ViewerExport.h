#pragma once

// The open scene as one web viewer archive (".qvpak"): a flat run of named entries
// (thumbnail, binary payloads, then "scene.json" with its signature entry), each entry
// a record of name, MIME type, flags, stored size, raw size and data. Every integer of
// the record is unsigned 32-bit little-endian; there is no header, directory or padding.
// Optionally also an HTML page beside the archive that embeds the hosted viewer.
//
// The steps run in a fixed order over one ExportState; each appends entries to the
// archive and sections to the scene document, which is written last. Only one payload
// is held at a time. Main thread only; blocks inside the caller's progress window.
//
// Signing keys are never part of the program: they come from the key file named by
// signingKeyPath() (a JSON file, format in data/shader/export/README.md). Without a
// usable file the signature entry is "[[],[]]" and one warning is logged.

#include "core/JSONWrite.h"
#include "io/viewer/ViewerExportMesh.h"
#include "render/RenderState.h"
#include "scene/DocumentSceneObject.h"

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace qorv {

class CameraSceneObject;
class Scene;
class Stream;
class Image;
class BigInt;
class PostEffect;
class LightSceneObject;
class MeshSceneObject;
class Material;
class SceneObject;
class ShadowCatcherSceneObject;
class AnimatedSceneViewerExport;
class HairSceneObject;

// One line of what the hosted viewer will not show as the scene shows it.
struct Alert {
    int32_t severity = 0;  // 1 warning, 0 note
    std::string text;

    Alert(int32_t s, std::string t) : severity(s), text(std::move(t)) {}
};

class ViewerExport {
public:
    struct Options {
        std::string path;
        std::string title;
        std::string author;
        std::string authorURL;
        int32_t textureQuality = 1;  // 0 low, 1 high, 2 highest
        bool losslessNormals = false;
        bool highResThumbnail = false;
        bool html = false;
        bool autoStartHTML = true;
        bool fullframeHTML = false;
        bool presetHTML = false;
        uint32_t width = 800;
        uint32_t height = 600;
        bool exportModelShowcase = false;
        bool exportAnimations = false;
        bool autoPlayAnimations = true;
        bool showPlaybackControls = true;
        ExporterOptions exporterOptions;
        Scene* scene = nullptr;
        uint64_t cameraID = 0;
    };

    // The working state of one export, handed to every step.
    struct ExportState {
        const Options& options;
        Stream& stream;
        // The scene document: 19 significant digits, ASCII-only strings.
        JSONWrite json;
        Scene* scene = nullptr;
        CameraSceneObject* camera = nullptr;
        // Multiplied into every exported length.
        float sceneScale = 1.0f;
        // Set by a step that cannot go on (too large an entry, a stream write failure);
        // the driver then fails the export with the message already logged.
        bool failed = false;
        // The exported geometry pieces, in entry order, and the materials they use by
        // name (filled by the meshes step, read by the materials and animation steps).
        std::vector<ViewerExportMesh> meshes;
        std::map<std::string, SmartReference<Material>> materials;
        // Grooms written after the meshes, numbered on from them.
        std::vector<HairSceneObject*> hair;

        ExportState(const Options& o, Stream& s) : options(o), stream(s) {}
    };

    // One archive entry being written.
    struct ExportFile {
        std::string name;
        std::string mime;
        uint32_t flags = 0;

        // Writes the record, preceded by its signature entry "<name>.sig" when sign is
        // set. With compress, the LZW form is kept only when it saves more than 2 per
        // cent and more than 64 KiB. False (logged, naming the entry) when the entry or
        // the archive would reach 4 GiB, which the 32-bit fields cannot hold, or when
        // the stream refuses the bytes.
        bool write(Stream& stream, const void* data, uint64_t size, bool compress, bool sign);

        // The compressor; tests put one here that returns results of chosen sizes.
        using Encoder = std::vector<uint8_t> (*)(const void* data, uint64_t size);
        static Encoder sEncoder;
    };

    // The signature text of some bytes: "[[S1 bytes],[S2 bytes]]", each number's bytes
    // from the least significant up, on one line. "[[],[]]" without usable keys.
    class ExportSignature {
    public:
        ExportSignature(const void* data, uint64_t size);
        const std::string& text() const { return mText; }
        // Appends number as a JSON array of its bytes ("[]" for zero).
        static void serializeBig(std::string& out, const BigInt& number);

    private:
        std::string mText;
    };

    // The key file: the preference viewerSigningKeys (empty: none).
    static std::string signingKeyPath();

    // File form: writes through a temporary beside path, so a failure or a cancel leaves
    // no partial archive and an older archive intact. False (logged) when the file
    // cannot be written or the stream form fails; true after a cancel.
    static bool write(const Options& options);
    // Stream form: true on success or cancel (then "scene.json" is missing), false when
    // the scene is missing, the camera id names no camera or a step fails.
    static bool write(Stream& stream, const Options& options);

    // The scale that brings the scene's bounds within 10 units of the origin: 1 for an
    // empty or invalid box.
    static float sceneScaleForBounds(const float minimum[3], const float maximum[3]);

    // The page text for an archive file name (the name itself, not a path).
    static std::string htmlPage(const Options& options, const std::string& archiveFileName);
    // "<folder>/<archive name without extension>.html".
    static std::string htmlPath(const std::string& archivePath);
    // Writes the page beside options.path, whole or not at all; false (logged) when it
    // cannot be written. The archive stays valid either way.
    static bool writeHTMLPage(const Options& options);

    // ---- the scene document's first sections ----
    // Renders one image of scene through camera with the final renderer at width x
    // height and the given options; null when the render gives none. Set at start-up by
    // the program (the final renderer sits above this library); null: no thumbnail.
    using ThumbnailRenderer = SmartReference<Image> (*)(Scene* scene, CameraSceneObject* camera, uint32_t width,
                                                       uint32_t height, const SceneRenderOptions& options);
    static ThumbnailRenderer RenderThumbnailHook;
    // The camera the current 3D viewport looks through (null: none); set at start-up by
    // the program, which owns the viewports.
    static CameraSceneObject* (*CurrentViewportCameraHook)();
    // "thumbnail.jpg": a raster render of the export camera without backdrop images, a
    // "Sky" background shown blurred, encoded as a progressive JPEG at falling quality
    // until it fits its size limit. No image: no entry, and the export goes on. The
    // sky's settings come back afterwards; the backdrop list is left empty for the next
    // viewport update to rebuild. Sets state.failed when the entry cannot be written.
    static void writeThumbnail(ExportState& state);
    static void writeMetaData(ExportState& state);
    static bool writeCameras(ExportState& state);
    static void writeView(ExportState& state, const CameraSceneObject& camera);
    static void writePost(ExportState& state, const PostEffect& post);
    static void writeLimits(ExportState& state, const CameraSceneObject& camera);
    // ---- environment ----
    // Shadow-casting lights (shadows on, not omni) first in reverse scene order, then
    // the others in scene order; every "lights" array and the animation's light ids
    // follow this order. Lights without an object are left out.
    static void getSortedLights(const Scene& scene, std::vector<const LightSceneObject*>& lights);
    static void writeLights(ExportState& state);
    // "sky": the diffuse light coefficients and the backdrop settings of the active sky,
    // then the "sky.dat" entry (writeSkyPicture).
    static void writeSky(ExportState& state);
    // The sky baked into a 256 x 2048 BGRA8 picture on the device, flipped to top row
    // first and stored planar (every blue byte, then green, red, alpha). Without a
    // device, sky cube or shader: a warning and no entry. Sets state.failed when the
    // entry cannot be written.
    static void writeSkyPicture(ExportState& state);
    // A bottom-up BGRA8 read-back as top-row-first planes.
    static std::vector<uint8_t> skyPicturePlanes(const uint8_t* bottomUp, uint32_t width, uint32_t height);
    // The first fog object not hidden in the tree; nothing without one.
    static void writeFog(ExportState& state);

    // A shadow floor under the first shadow catcher candidate, when some light casts
    // shadows; nothing otherwise.
    static void writeShadowCatcher(ExportState& state);
    // Shown shadow catchers, depth first, whose subtree holds an exportable mesh object
    // (with mesh data and shown).
    static void findShadowCatcherExportCandidates(const Scene& scene, bool animated,
                                                  std::vector<const ShadowCatcherSceneObject*>& catchers);
    static void exportableMeshesBelow(const SceneObject& object, std::vector<const MeshSceneObject*>& meshes);

    // Appends what the viewer will not show (unsupported shaders, triangle and light
    // limits, shadow catchers), or "(none)", warnings first. Changes nothing; reads only
    // exportAnimations of the options; the camera is not used.
    static void checkAlerts(std::vector<Alert>& alerts, const Scene& scene, const CameraSceneObject* camera,
                            const Options& options);

    // ---- geometry ----
    // Mesh objects (depth first, none below a shadow catcher), then grooms, as "meshes"
    // and one "mesh%i.dat" entry each: vertices in world space times the scene scale
    // (with animation, meshes in the space the viewer moves them in).
    static void writeMeshes(ExportState& state);
    // Shown and with a mesh.
    static bool isMeshVisible(const MeshSceneObject& object, bool exportAnimations);
    // The object's pieces: one for its shown non-UDIM sub-meshes, one per UDIM tile of
    // each UDIM-textured one; their materials join the state's material map.
    static std::vector<ViewerExportMesh> processMeshForExport(ExportState& state, MeshSceneObject& object);

    // ---- materials ----
    // "materials" in the material map's order and their texture entries "mat%i_%c"
    // (JPEG, or PNG for normals with losslessNormals): each material's flat maps drawn
    // on the device, constant maps as one pixel, identical textures stored once. Sets
    // state.failed when the maps cannot be drawn or an entry cannot be written.
    static void writeMaterials(ExportState& state);
    // A map side for the texture quality: limited to 1024, 2048 or 4096 (0, 1, 2;
    // other values as 1), then the nearest power of two, ties going up.
    static uint32_t materialMapSide(uint32_t side, int32_t textureQuality);
    // Draws a material's eight flat maps (ViewerMaterialMaps::render); tests without a
    // device put a stand-in here.
    using MaterialMapRenderer = bool (*)(Material& material, uint32_t width, uint32_t height,
                                         SmartReference<Image> targets[8]);
    static MaterialMapRenderer sMaterialMapRenderer;

    // ---- animation ----
    // "AnimData" and the animation entries ("MatTable.bin", "SkinRig%i.dat", one
    // "Anim%iObj%.dat" per animated object and animation) when exportAnimations is set;
    // nothing otherwise. Sets state.failed when an entry cannot be written or a track
    // is too long for the archive.
    static bool writeAnimations(ExportState& state);
    // Opens "AnimData" and writes it up to the skinning rigs, with their entries.
    static bool writeSharedAnimationInfo(ExportState& state, AnimatedSceneViewerExport& scene);
    // One animation over the timeline's selected range; closes "AnimData".
    static bool writeScenePlayback(ExportState& state, AnimatedSceneViewerExport& scene);
    // One animation per take and custom clip of the scene's main animated model, else
    // the scene playback; closes "AnimData".
    static bool writeModelShowcase(ExportState& state, AnimatedSceneViewerExport& scene);
    // One element of "animatedObjects" and its key-frame entry.
    static bool writeObjectAnimationData(ExportState& state, AnimatedSceneViewerExport* scene, uint32_t object,
                                         uint32_t animation);
    // "Anim%iObj%.dat" as printf formats it: object 0 prints as nothing ("Anim2Objat").
    static std::string animationEntryName(uint32_t animation, uint32_t object);

    // The scene's cameras in scene order and a parallel list of unique labels.
    static void getExportCameras(ExportState& state, std::vector<CameraSceneObject*>& cameras,
                                 std::vector<std::string>& labels);
};

}  // namespace qorv
