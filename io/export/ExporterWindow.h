#pragma once

// The "Export Settings" window ("exporterwindow"): a row of format buttons, the chosen
// format's settings (output path, what the scene contributes, geometry options, the GLB
// options) and Cancel / Export. It keeps one set of settings per format and stores them
// in the scene's document, so they travel with the scene file; Export hands them to the
// format's writer. Formats whose writer is not in this build show disabled; the window
// starts on USD.
//
// Main thread only.

#include "gui/AutoWindow.h"
#include "io/export/GLTFExport.h"
#include "scene/DocumentSceneObject.h"

#include <string>

namespace qorv {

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

    // Settings from and to the scene's document.
    void readAllOptions();
    void writeAllOptions();
    // Runs the current format's writer; true when it succeeded. The window then hides.
    bool onExport();
    void drawUI();

private:
    void onSetPath();
    void addCheckColumns(AutoWindow& panel, const std::vector<std::pair<const char*, bool*>>& boxes);

    uint32_t mFormat = ExportUSD;
    ExporterOptions mOptions[ExportFormatCount];
    GLTFExport::Options mGltf;
    int mTextureQuality = 2;
    int mUsdReferences = 0;       // 0 keep the texture paths, 1 refer to copies in Resources
    int mUsdExistingTextures = 0; // 0 overwrite, 1 skip, 2 create unique
};

}  // namespace qorv
