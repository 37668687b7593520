/*
 * Points hooks in the USD, editor and scene command code at the export writers and the export
 * window, so that code can start an export without including either of them.
 */
#include "io/export/ExportServices.h"

#include "io/export/ExporterWindow.h"
#include "io/export/ModelWriter.h"
#include "io/export/USDExportScene.h"
#include "scene/EditorWindows.h"
#include "scene/SceneOutline.h"
#include "scene/Editor.h"

namespace qorv {

void registerExportServices()
{
    USDExport::writeHook = writeUSDScene;
    Editor::SceneBundleHook = [](Scene& scene, const char* path) { return ModelWriter::exportSceneBundle(scene, path); };
    // Passing true turns on the window's selected-only switch.
    SceneCommands::exportSelection = [] { ExporterWindow::open(true); };
    EditorWindows::setFactory(ExporterWindow::kWindowId,
                              [](Editor&) { return SmartReference<Window>(new ExporterWindow()); });
}

}  // namespace qorv
