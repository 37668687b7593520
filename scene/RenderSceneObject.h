#pragma once

// The render object ("RNDO"): every scene has one, named "Render". It holds the render
// options the viewports render with, the render cameras and passes a final render
// walks, the image and video outputs and the watermark, and stores them as the block
// "RenSO" in scene files (hint 0) and as "RenSOSUB" in the extra undo track (hint 2).
// The main undo history (hint 1) never carries them.

#include "core/FileType.h"
#include "gui/AutoWindow.h"
#include "render/ComponentView.h"
#include "render/RenderState.h"
#include "scene/SceneObject.h"

#include <map>
#include <string>
#include <vector>

namespace qorv {

class CheckBox;
class Slider;
class TextBox;
class ReadBlock;
class WriteBlock;

class RenderSceneObject : public SceneObject {
public:
    static constexpr uint32_t kType = fourCC("RNDO");

    // Which output a render picks its settings from; any other value means neither.
    enum RenderMethod : uint32_t { MethodImage = 0, MethodVideo = 1 };

    // Output formats; the names getOutputFormatNames lists, in value order.
    enum OutputFormat : uint32_t {
        FormatJPEG = 0,
        FormatPNG = 1,
        FormatTGA = 2,
        FormatPSD = 3,
        FormatPSD16 = 4,
        FormatEXR16 = 5,
        FormatEXR32 = 6,
        FormatDDS16 = 7,
        FormatDDS32 = 8,
        FormatPFM32 = 9,
        FormatMP4Lossless = 10,
        FormatMPEG4 = 11,
        FormatAuto = 12,
        OutputFormatCount = 13
    };

    struct OutputOptions {
        std::string path;  // output folder or file path
        uint32_t format = FormatPNG;
        uint32_t width = 1920;
        uint32_t height = 1080;
        uint32_t hybridSamples = 256;
        uint32_t samples = 256;
        uint32_t quality = 90;  // video compression quality, 0 to 100
        DenoiseOptions denoise;
        HybridFilterOptions filter;
        bool transparency = false;
        bool overwrite = false;
    };

    struct PassOptions {
        struct CameraRef {
            uint64_t id = 0;
            bool enabled = true;
        };
        struct RenderPassRef {
            ComponentViewMode mode = 0;
            bool enabled = true;
        };
        std::vector<CameraRef> cameras;
        std::vector<RenderPassRef> passes;
    };

    // Counts of cameras or passes above this are not trusted: a block may claim any
    // count, and only the entries it actually holds are read.
    static constexpr uint32_t kTrustedListCount = 4096;

    explicit RenderSceneObject(Scene* scene);
    ~RenderSceneObject() override;
    uint32_t getType() const override { return kType; }
    void scaleUnits(float factor, bool importOnly) override;
    // A mesh change makes the scene's ray-traceable mirror drop the changed sub-mesh's
    // mesh and groom, so its next update traces the new geometry.
    void handleEvent(const Event* event) override;
    void supplyTools(std::vector<SmartReference<VPTool>>& tools) override;
    void write(Serializer& serializer) const override;
    void writeHistoryExtra(Serializer& serializer) const override;
    void read(Serializer& serializer) override;
    void readHistoryExtra(Serializer& serializer) override;

    // Checks the camera and pass lists after the scene's reset.
    void postInitialize() { verifyPassOptions(); }
    // Drops cameras that are gone or are not cameras, falls back to the main camera
    // when none is left, and to one Full Quality pass when there is no pass.
    void verifyPassOptions();

    // The thirteen output format names, in value order.
    static const std::vector<std::string>& getOutputFormatNames();
    // The file extension of a format without the dot ("png"); empty for "Auto" and
    // values past it.
    static const char* getOutputFormatExtension(uint32_t format);

    // Output naming and format bookkeeping of final renders.
    //
    // The format a path's extension names, matched without case: "jpg"/"jpeg" JPEG,
    // "png", "tga", "psd" (PSD 16-bit stays when `current` is it), "exr" (EXR 32-bit
    // stays), with allowVideo "avi" MP4 Lossless and "mp4" MPEG4. False, and `format`
    // untouched, for any other extension.
    static bool formatFromPath(const std::string& path, bool allowVideo, uint32_t current, uint32_t& format);
    // Sets the output's format from its path's extension (unchanged for an unknown one).
    static void setFormatFromFilePath(OutputOptions& output, bool allowVideo);
    // Gives the path the chosen format's extension when its own extension names another
    // known format; a folder, or a path with an unknown extension, stays as it is.
    static void setFileExtensionFromFormat(OutputOptions& output, bool allowVideo);
    // The absolute file a render of `output` writes: the folder or file of its path,
    // "lqrender" without a file name, "_Camera" when the list holds several cameras
    // ("_Viewport" without a camera name), "_Pass" when it holds several passes (mode
    // above 30: none), then a counter "_001", "_002", ... past existing files unless
    // the output overwrites. latestExisting gives the last existing one instead. A
    // sequence's name is tested with its first frame's number but returned without it.
    std::string getOutputFilePath(const OutputOptions& output, uint32_t mode, const char* cameraName,
                                  bool latestExisting, bool sequence) const;
    // GPU denoising handles at most 4096 pixels a side: an output set to it that is
    // larger is cut to 4096 (logged) and the check fails. Other modes pass unchanged.
    static bool verifyOutputOptions(OutputOptions& output);
    // The save panel's file types of the image or video output: the current format's
    // type first, then the others of the table (JPEG, PNG, Targa, Photoshop, OpenEXR;
    // for video AVI and MPEG before them), each once.
    static void getImageExportList(uint32_t format, FileType::TypeList& types);
    static void getVideoExportList(uint32_t format, FileType::TypeList& types);
    // The denoise options of a method's output; the defaults (CPU, high, 0.7) for a
    // method that has none.
    DenoiseOptions getFinalRenderDenoiseOptions(uint32_t method) const;
    // The render options of one queue item: the renderer, denoising, hybrid filter, pass,
    // wireframe and sample count a final render of `mode` through `camera` (may be null)
    // uses. Ray tracing renders only the lit passes itself; the others go raster,
    // undenoised.
    // The camera's motion blur (on, looping, shutter, samples) into the options.
    static void copyCameraMotionBlur(const class CameraSceneObject& camera, SceneRenderOptions& options);
    SceneRenderOptions getSceneRenderOptionsForFinalRender(uint32_t method, uint32_t mode,
                                                           const class CameraSceneObject* camera) const;

    // Reads the scene's camera names again (after a camera was renamed, added or
    // deleted) and relabels the panel's render camera check boxes; nothing is rebuilt.
    void refreshCameraList();

    // --- Settings panel ---------------------------------------------------------
    // Remembers the window as the settings panel and builds the panel in it.
    void placeGUI(AutoWindow* window) override;
    // Rebuilds the whole panel after the camera or pass lists, the method or the
    // undo history changed; the camera names follow the scene even without a panel.
    void refreshGUI();
    // The drawers' contents; each fills the window it is given.
    void placeCamerasUI(AutoWindow* window);
    void placePassesUI(AutoWindow* window);
    void placeWatermarkUI(AutoWindow* window);
    // The "Output" drawer's contents: the "Image" and "Video" drawers, each filled by
    // its own function. Their samples and denoiser follow the current method.
    void placeImageAndVideoUI(AutoWindow* window);
    void placeImageUI(AutoWindow* window);
    void placeVideoUI(AutoWindow* window);
    // The video format list shows "MP4 Lossless", "MPEG4", a separator, then the seven
    // image formats "JPEG" to "EXR (32-bit)": the item of a format (-1 for none), and
    // the format of an item (false, `format` untouched, for the separator or past the end).
    static int videoFormatToItem(uint32_t format);
    static bool videoItemToFormat(int item, uint32_t& format);
    // One change of an output's size spinner: the size it had at the press times 2^k,
    // k the spinner's steps since the press rounded away from zero, each side truncated
    // and kept within 1 to 65536. When verifyOutputOptions refuses the new size, the
    // size before this change comes back and the result is false.
    static bool stepOutputSize(OutputOptions& output, float pressWidth, float pressHeight, float steps);
    // A pick in the size presets: 0 "Match Viewport" (the current viewport's size
    // through CurrentViewportSizeHook; false and nothing changed without one), 1 and 7
    // separators (false), the others fixed sizes. A size verifyOutputOptions refuses
    // is undone (false).
    static bool applyResolutionPreset(OutputOptions& output, int preset);
    // The folder "Open ... Location" opens: the path when it is a folder, else its
    // folder part.
    static std::string getOutputLocation(const OutputOptions& output);
    // The "Lighting" drawer's contents of the raster, hybrid and ray-traced methods;
    // each ends with the fog drawer.
    void placeRasterUI(AutoWindow* window);
    // The shadow quality list's handler (user data: the render object): stores the
    // quality of the chosen item.
    static void onChangeRasterShadowRes(Control* list, void* renderObject);
    void placeHybridUI(AutoWindow* window);
    void placeRayTracingUI(AutoWindow* window);
    // The hybrid denoise drawer bound to `filter`; hands back its specular strength
    // slider and box, and leaves both references alone when the drawer is not placed.
    static void placeHybridFilterUI(AutoWindow* window, HybridFilterOptions& filter, Slider*& specular,
                                    TextBox*& specularBox);
    // The denoise drawer bound to `options`. `output` is null for the viewport's
    // denoiser; for an output, choosing a mode re-checks that output's size.
    static void placeDenoiseUI(AutoWindow* window, DenoiseOptions& options, OutputOptions* output);
    // The fog drawer; the anisotropy row only for ray tracing.
    void placeFogSettingsUI(AutoWindow* window, bool rayTracing);
    // A bounce count after an edit: above `cap`, or negative as typed, it becomes `cap`.
    static uint32_t capBounceCount(int64_t count, uint32_t cap);
    // A light clamp of 1000 or more means no clamp: positive infinity.
    static float unclampAtLimit(float clamp);
    // A pass as the panel and its menus name it: "Final Composite" for mode 0.
    static const char* getPassDisplayName(uint32_t mode);
    // Whether a pass mode has options in the render pass settings window.
    static bool passHasSettings(uint32_t mode);
    // That window's title for a mode: "Final Composite Settings", "Depth Pass Settings".
    static std::string getPassSettingsTitle(uint32_t mode);
    // The options of one pass mode, bound to the render options, into the window.
    void placePassSettingsUI(AutoWindow* window, uint32_t mode);
    // The image output's latest file of a pass rendered through one render camera.
    std::string getRenderedPassPath(uint32_t mode, uint64_t cameraId) const;
    // Opens that file with its default application, or previews it (PreviewImageHook);
    // a file not rendered yet shows nothing (logged).
    void showRenderedPass(uint32_t mode, uint64_t cameraId, bool preview) const;
    // A pass row's open or preview button: the lone render camera's file at once, else
    // a menu of the render cameras that exist, opened at the button.
    void onRenderedPassButton(uint32_t mode, bool preview, Control* button);
    SmartReference<class ContextMenu> makeRenderedPassMenu(uint32_t mode, bool preview);
    // Fills the editor's render pass settings window for a mode and shows it beside
    // the passes drawer; nothing without an editor.
    void openPassSettings(uint32_t mode, AutoWindow* passes);
    // The sample counts of the panel's step controls, always within 1 to 65536.
    // `count` is the value after the spinner's step of one. Viewport counts snap to the
    // nearest power of two in the step's direction (16 stays 16); output counts move
    // to the next one past it (15 + 1 up gives 32).
    static uint32_t stepViewportSamples(uint32_t count, bool up);
    static uint32_t stepOutputSamples(uint32_t count, bool up);
    // A typed count: below 2 gives 1, above 65536 gives 65536.
    static uint32_t clampTypedSamples(double typed);

    // Open states of the panel's drawers, for the whole process and every render
    // object, so a rebuilt panel shows each drawer as the user left it.
    static bool sLightingOpen, sCamerasOpen, sPassesOpen, sResOpen, sWatermark;
    static bool sStillOpen, sVideoOpen;
    static bool sShadowOpen, sAOOpen, sReflectionOpen;
    static bool sHybridViewportOpen, sHybridDenoiseOpen, sRayTracingViewportOpen, sDenoiseOpen, sFogLightOpenClose;

    // The render queue and the current viewport sit above the scene model; the program
    // fills these at start-up. RenderHook renders every camera and pass of a method
    // (MethodImage, MethodVideo) with the two flags open-after and ask-for-path;
    // CurrentViewportSizeHook gives the current viewport's size, false without one.
    static void (*RenderHook)(RenderSceneObject& render, bool openAfter, bool askPath, uint32_t method);
    static bool (*CurrentViewportSizeHook)(uint32_t& width, uint32_t& height);
    // Shows an image file in the texture preview window; false when it cannot be read.
    static bool (*PreviewImageHook)(const char* path);

    SceneRenderOptions renderOptions;
    PassOptions passOptions;
    OutputOptions imageOutput;
    OutputOptions videoOutput;
    // The watermark, one record in this order: the final render copies it whole.
    bool watermarkEnabled = true;
    bool watermarkHideInViewport = false;
    bool watermarkDark = false;
    bool watermarkColored = true;  // the two-tone form
    // (0, 0) the top left, (1, 1) the bottom right of the picture.
    float watermarkPosition[2] = {1.0f, 0.0f};
    // Relative to the picture's shorter side.
    float watermarkSize = 0.15f;

    // The fog's lighting lives in the render options; the USD fog import writes it here.
    float& fogSkyIllumination = renderOptions.fogSkyIllumination;
    float& fogLightIllumination = renderOptions.fogLightIllumination;

    // The scene's cameras in scene order, as of the last refresh.
    std::vector<std::string> cameraNames;

    // The panel placeGUI last filled. Held so that a closed window's panel never
    // dangles here; the destructor empties it, so no control outlives this object's
    // bindings.
    SmartReference<AutoWindow> settingsPanel;
    // The render camera check boxes of the panel by camera id (owned by the panel).
    std::map<uint64_t, CheckBox*> cameraLabels;

private:
    // The render object whose options the render pass settings window shows (its
    // controls are bound to them), or null.
    static const RenderSceneObject* sPassSettingsOwner;
    // The image or video drawer's contents, by method.
    void placeOutputUI(AutoWindow* window, uint32_t method);
    // The fields of "RenSO" and "RenSOSUB"; hint 0 leaves out the undo-only ones.
    void writeFields(WriteBlock& block, Serializer::Hint hint) const;
    void readFields(const ReadBlock& block, Serializer::Hint hint);
};

}  // namespace qorv
