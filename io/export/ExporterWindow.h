#pragma once

// The "Export Settings" window ("exporterwindow"): a row of format buttons, the chosen
// format's settings (output path, what the scene contributes, geometry options, the GLB
// and web viewer options, the viewer's alerts) and Cancel / Export, with Preview for the
// viewer. It keeps one set of settings per format and stores them in the scene's
// document, so they travel with the scene file; Export hands them to the format's
// writer. Formats whose writer is not in this build show disabled; the window starts on
// USD.
//
// Main thread only.

#include "gui/AutoWindow.h"
#include "io/export/GLTFExport.h"
#include "io/viewer/ViewerExport.h"
#include "scene/DocumentSceneObject.h"

#include <string>
#include <vector>

namespace qorv {

class Text;

class ExporterWindow : public AutoWindow {
public:
    static constexpr const char* kWindowId = "exporterwindow";

    ExporterWindow();

    // Shows the editor's exporter window, for the whole scene or the selection (the
    // File menu's Export and Export Selected, the outline). False without one.
    static bool open(bool selectedOnly);

    void onShow() override;
    void onHide() override;
    void onDestroy() override;

    // The selection-only switch of the current format (the export-selected commands).
    void setExportSelectedOnly(bool selected);
    uint32_t getFormat() const { return mFormat; }
    // Makes the format current and rebuilds the layout; a format without a writer here is
    // refused (false).
    bool setFormat(uint32_t format);
    static bool formatAvailable(uint32_t format);
    ExporterOptions& options(uint32_t format) { return mOptions[format < ExportFormatCount ? format : 0]; }
    GLTFExport::Options& gltfOptions() { return mGltf; }
    ViewerExport::Options& viewerOptions() { return mViewer; }

    // Settings from and to the scene's document.
    void readAllOptions();
    void writeAllOptions();
    // Runs the current format's writer; true when it succeeded. The window then hides.
    bool onExport();
    void drawUI();

    // ---- web viewer ----
    // The alerts of a viewer export of the editor's scene (Viewer format with a camera);
    // update shows them, one "> " line each.
    void updateAlerts();
    void update();
    const std::vector<Alert>& alerts() const { return mAlerts; }
    const std::string& alertText() const { return mAlertText; }
    // Writes "<per-user folder>/preview/preview.qvpak" with its page and opens it (the
    // default application, else the local server on port 8080). False, with an alert,
    // when the archive cannot be written; false without a camera.
    bool onViewerPreview();
    // The camera the viewer export looks through; 0 until chosen.
    uint64_t getViewerCameraID() const { return mViewerCameraID; }
    // The folder of the preview archive (not created).
    static std::string viewerPreviewFolder();

private:
    void onSetPath();
    // One check box of the Scene and Geometry drawers: its label, help-text key and switch.
    struct ExporterCheck {
        const char* label;
        const char* tooltip;
        bool* value;
    };
    void addCheckColumns(AutoWindow& panel, const std::vector<ExporterCheck>& boxes);
    void drawViewerDrawers(AutoWindow& panel);
    void drawViewerAlerts();
    // The options of a viewer export of the editor's scene through cameraID.
    ViewerExport::Options viewerExportOptions(uint64_t cameraID) const;
    // The current viewport's camera id, else the scene's default camera's; 0 without.
    static uint64_t viewerDefaultCameraID();
    bool writeViewer(const ViewerExport::Options& options);

    uint32_t mFormat = ExportUSD;
    ExporterOptions mOptions[ExportFormatCount];
    GLTFExport::Options mGltf;
    int mTextureQuality = 2;
    int mUsdReferences = 0;       // 0 keep the texture paths, 1 refer to copies in Resources
    int mUsdExistingTextures = 0; // 0 overwrite, 1 skip, 2 create unique
    ViewerExport::Options mViewer;
    uint64_t mViewerCameraID = 0;
    std::vector<uint64_t> mViewerCameraIDs;
    int mViewerCameraIndex = 0;
    std::vector<Alert> mAlerts;
    std::string mAlertText;
    Text* mAlertControl = nullptr;
};

}  // namespace qorv
