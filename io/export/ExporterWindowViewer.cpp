// The exporter window's web viewer settings: the "Package" and "HTML" drawers, the
// alerts, the viewer export and its preview.

#include "io/export/ExporterWindow.h"

#include "app/Progress.h"
#include "app/brevel/HTTPServe.h"
#include "core/FileSystem.h"
#include "core/Log.h"
#include "gui/Buttons.h"
#include "gui/ListBox.h"
#include "gui/ScrollBox.h"
#include "gui/Text.h"
#include "gui/TextBox.h"
#include "scene/Editor.h"
#include "scene/Scene.h"
#include "scene/camera/CameraSceneObject.h"

#include <algorithm>
#include <string>

namespace qorv {

namespace {

// The viewer's local page when no application opens the archive itself.
constexpr int kViewerPreviewPort = 8080;

// Looked up at each use instead of being stored, so a changed editor scene is picked up. Null
// without a main editor; the camera lookups below test the result before they use it.
Scene* exporterViewerScene() { return Editor::Main ? Editor::Main->getScene() : nullptr; }

// A text box for a whole number of pixels; anything else typed keeps the old value.
void viewerSizeBox(AutoWindow& panel, const char* label, const char* tooltip, uint32_t& value)
{
    panel.emplaceElement<Text>(label);
    TextBox* box = panel.emplaceElement<TextBox>();
    // Both lambdas hold value by reference, so the variable has to outlive the box. The callers
    // pass fields of mViewer, which belongs to the window itself.
    box->trackLambda<std::string>([&value] { return std::to_string(value); },
                                  [&value](std::string text) {
                                      char* end = nullptr;
                                      const unsigned long v = std::strtoul(text.c_str(), &end, 10);
                                      // The whole text must be a number from 1 to 16384. "1280" is
                                      // taken; "1280px" stops at the p, an empty box leaves end at
                                      // the start of the text, and "0" and "20000" are out of
                                      // range. The range is tested before the cast, so a large
                                      // number is refused rather than cut down to 32 bits.
                                      if (end && end != text.c_str() && *end == '\0' && v > 0 && v <= 16384)
                                          value = uint32_t(v);
                                  });
    box->setTooltip(tooltip, false);
}

// The labels line up at one width (the GUI font has no tab stops).
void viewerTextRow(AutoWindow& panel, const char* label, const char* tooltip, std::string& value)
{
    panel.emplaceElement<Text>(label)->setFixedWidth(52.0f);
    TextBox* box = panel.emplaceElement<TextBox>();
    box->trackValue(value);
    box->setStretchable(true, false);
    box->setTooltip(tooltip, false);
    panel.addReturn();
}

CheckBox* viewerCheck(AutoWindow& panel, const char* label, const char* tooltip, bool& value)
{
    CheckBox* box = panel.emplaceElement<CheckBox>(label);
    box->trackValue(value);
    box->setTooltip(tooltip, false);
    return box;
}

}  // namespace

// Asks the viewport hook first. An unset hook and a hook that returns null both fall through to
// the scene's own camera, so an id can still be found when there is no viewport.
uint64_t ExporterWindow::viewerDefaultCameraID()
{
    if (ViewerExport::CurrentViewportCameraHook)
        if (CameraSceneObject* camera = ViewerExport::CurrentViewportCameraHook())
            return camera->id;
    Scene* scene = exporterViewerScene();
    return scene && scene->camera ? scene->camera->id : 0;
}

// The result ends in a slash, so a file name can be appended directly. It is empty when the
// per-user directory cannot be had, which onViewerPreview() tests before it makes the folder.
std::string ExporterWindow::viewerPreviewFolder()
{
    std::string folder;
    if (!FileSystem::getUserDirectory(folder, FileSystem::AppDirectoryName))
        return {};
    return folder + "/preview/";
}

void ExporterWindow::drawViewerDrawers(AutoWindow& viewer)
{
    bool packageOpen = true, htmlOpen = true;
    if (AutoWindow* panel = viewer.placeGUIDrawer("Package", &packageOpen, nullptr, nullptr)) {
        viewerTextRow(*panel, "Title:", "viewerExport_package_title", mViewer.title);
        viewerTextRow(*panel, "Author:", "viewerExport_package_author", mViewer.author);
        viewerTextRow(*panel, "Link:", "viewerExport_package_link", mViewer.authorURL);
        panel->emplaceElement<Text>("Textures");
        ListBox* quality = panel->emplaceElement<ListBox>();
        for (const char* item : {"Low", "High", "Unreasonable"})
            quality->addItem(item);
        // The row number is the stored quality, so the order of the items above matters. The value
        // is clamped both ways: a stored 7 shows as row 2, "Unreasonable", and stays 7 until a row
        // is picked.
        quality->trackLambda<int>([this] { return std::clamp(mViewer.textureQuality, 0, 2); },
                                  [this](int q) { mViewer.textureQuality = std::clamp(q, 0, 2); });
        quality->setTooltip("viewerExport_package_texQuality", false);
        panel->addReturn();
        viewerCheck(*panel, "Lossless Normals", "viewerExport_package_losslessNormals", mViewer.losslessNormals);
        // This switch lives in the format's ExporterOptions, not in mViewer; viewerExportOptions()
        // copies it into exportAnimations for the writer.
        viewerCheck(*panel, "Export Animations", "viewerExport_package_exportAnimations",
                    options(ExportViewer).switches[ExporterOptions::Animations]);
        panel->addReturn();
        viewerCheck(*panel, "Hi-Res Thumbnail", "viewerExport_package_hiResThumbnail", mViewer.highResThumbnail);
        viewerCheck(*panel, "Animation Showcase", "viewerExport_package_modelShowcase", mViewer.exportModelShowcase);
        panel->addReturn();
        viewerCheck(*panel, "Auto-Play", "viewerExport_package_autoPlayAnims", mViewer.autoPlayAnimations);
        viewerCheck(*panel, "Show Controls", "viewerExport_package_showPlaybackControls", mViewer.showPlaybackControls);
        panel->addReturn();

        // The list shows the chosen camera; an unchosen one is the viewport's.
        if (mViewerCameraID == 0)
            mViewerCameraID = viewerDefaultCameraID();
        // Entry i of this array is the camera in row i of the list, so the array is emptied and
        // refilled together with the list on each rebuild.
        mViewerCameraIDs.clear();
        panel->emplaceElement<Text>("Camera");
        ListBox* cameras = panel->emplaceElement<ListBox>();
        mViewerCameraIndex = 0;
        if (Scene* scene = exporterViewerScene()) {
            std::vector<SceneObject*> found;
            scene->findObjectsByType(found, CameraSceneObject::kType);
            for (SceneObject* camera : found) {
                // The size before the push is the row about to be added. With cameras 12, 40 and
                // 57 and 40 chosen, the index becomes 1. Row 0 stays selected when no camera has
                // the chosen id.
                if (camera->id == mViewerCameraID)
                    mViewerCameraIndex = int(mViewerCameraIDs.size());
                mViewerCameraIDs.push_back(camera->id);
                cameras->addItem(camera->name.c_str());
            }
        }
        cameras->trackLambda<int>([this] { return mViewerCameraIndex; },
                                  [this](int index) {
                                      mViewerCameraIndex = index;
                                      Scene* scene = exporterViewerScene();
                                      // The scene may have changed since the list was filled, so
                                      // the id is looked up again. A row out of range or a camera
                                      // that is gone falls back to the scene's default camera, or
                                      // to 0 without one.
                                      const bool known = index >= 0 && size_t(index) < mViewerCameraIDs.size() &&
                                                         scene && scene->findObjectByID(mViewerCameraIDs[size_t(index)]);
                                      mViewerCameraID = known ? mViewerCameraIDs[size_t(index)]
                                                              : (scene && scene->camera ? scene->camera->id : 0);
                                  });
        cameras->setStretchable(true, false);
        panel->addReturn();
    }
    if (AutoWindow* panel = viewer.placeGUIDrawer("HTML", &htmlOpen, nullptr, nullptr)) {
        viewerCheck(*panel, "Write HTML", "viewerExport_html_write", mViewer.html);
        viewerCheck(*panel, "Page Layout Preset", "viewerExport_html_usePreset", mViewer.presetHTML);
        viewerCheck(*panel, "Auto-Play", "viewerExport_html_autoPlay", mViewer.autoStartHTML);
        panel->addReturn();
        viewerSizeBox(*panel, "Width:", "viewerExport_html_width", mViewer.width);
        viewerSizeBox(*panel, " Height:", "viewerExport_html_height", mViewer.height);
        viewerCheck(*panel, "Full Frame", "viewerExport_html_fullFrame", mViewer.fullframeHTML);
        panel->addReturn();
    }
}

void ExporterWindow::drawViewerAlerts()
{
    bool alertsOpen = true;
    if (AutoWindow* panel = placeGUIDrawer("Alerts", &alertsOpen, nullptr, nullptr)) {
        SmartReference<Text> text(new Text(mAlertText.c_str()));
        text->setFixedWidth(470.0f);
        // Kept so that update() can replace the text without rebuilding the layout. It is a plain
        // pointer and holds no reference of its own.
        mAlertControl = text.get();
        SmartReference<ScrollBox> scroll(new ScrollBox());
        scroll->setContainedControl(SmartReference<Control>(text.get()));
        scroll->setBounds(GUIRect(0.0f, 0.0f, 200.0f, 100.0f));
        scroll->setStretchable(true, false);
        panel->addElement(SmartReference<Control>(scroll.get()));
    }
}

// Gathers the alerts but leaves the shown text alone, so update() has to follow. With another
// format, no scene or no camera it returns early and mAlerts keeps its contents.
void ExporterWindow::updateAlerts()
{
    Scene* scene = exporterViewerScene();
    if (mFormat != ExportViewer || !scene || !viewerDefaultCameraID())
        return;
    ViewerExport::Options o = viewerExportOptions(viewerDefaultCameraID());
    CameraSceneObject* camera = nullptr;
    // An id can belong to any kind of object, so the type is checked before the cast. If the
    // lookup fails, checkAlerts() receives a null camera.
    if (SceneObject* object = scene->findObjectByID(o.cameraID); object && object->getType() == CameraSceneObject::kType)
        camera = static_cast<CameraSceneObject*>(object);
    ViewerExport::checkAlerts(mAlerts, *scene, camera, o);
}

void ExporterWindow::update()
{
    // Rebuilt from nothing, so repeated calls don't pile up lines. Alerts "A" and "B" give "> A\n>
    // B\n\n"; without alerts the text is empty.
    mAlertText.clear();
    for (const Alert& alert : mAlerts)
        mAlertText += "> " + alert.text + "\n";
    if (!mAlerts.empty())
        mAlertText += "\n";
    if (mAlertControl) {
        mAlertControl->setText(mAlertText.c_str());
        mAlertControl->wrapToWidth();
    }
    arrangeElements();
}

ViewerExport::Options ExporterWindow::viewerExportOptions(uint64_t cameraID) const
{
    // Works on a copy, so a caller can change the result without touching the user's settings. The
    // path, scene, camera and animation switch held in mViewer are replaced by the current ones.
    ViewerExport::Options o = mViewer;
    const ExporterOptions& format = mOptions[ExportViewer];
    o.path = format.outputPath;
    o.exporterOptions = format;
    o.exportAnimations = format.switches[ExporterOptions::Animations];
    o.scene = exporterViewerScene();
    o.cameraID = cameraID;
    return o;
}

bool ExporterWindow::writeViewer(const ViewerExport::Options& options)
{
    // The result is kept until the progress display is closed, so a failed write closes it as
    // well.
    Progress::open("Exporting...", true);
    const bool ok = ViewerExport::write(options);
    Progress::close();
    return ok;
}

bool ExporterWindow::onViewerPreview()
{
    // Asks the hook directly instead of viewerDefaultCameraID(): the preview needs a viewport
    // camera and does not fall back to the scene's default one.
    const uint64_t cameraID =
        ViewerExport::CurrentViewportCameraHook && ViewerExport::CurrentViewportCameraHook()
            ? ViewerExport::CurrentViewportCameraHook()->id
            : 0;
    if (!cameraID || !exporterViewerScene())
        return false;
    ViewerExport::Options o = viewerExportOptions(cameraID);
    // Forced on in the copy only; the check boxes keep what the user chose.
    o.html = o.autoStartHTML = o.fullframeHTML = true;
    const std::string folder = viewerPreviewFolder();
    bool ok = !folder.empty() && FileSystem::createFolder(folder.c_str());
    if (ok) {
        // The path is held twice in the options, and both must name the preview archive, or the
        // second would still carry the user's output path.
        o.path = folder + "preview.qvpak";
        o.exporterOptions.outputPath = o.path;
        ok = writeViewer(o);
    }
    if (!ok) {
        // Added behind the alerts already listed, then shown at once through update().
        mAlerts.emplace_back(1, "Failed to generate viewer preview file.");
        update();
        return false;
    }
    // By now the archive is written, so the result is true however the launch goes. The server is
    // started before the page is opened, since the page is fetched from it.
    if (!FileSystem::launchFile(o.path.c_str())) {
        HTTPServe::start(folder.c_str(), kViewerPreviewPort);
        FileSystem::launchURL(("http://localhost:" + std::to_string(kViewerPreviewPort) + "/preview.html").c_str());
    }
    return true;
}

}  // namespace qorv
