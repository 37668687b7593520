/*
 * Shows the modal export settings and runs the export they describe. Settings live in the scene's
 * document: the window loads them into its own copies at construction, binds its controls to those
 * copies, and writes them back when it hides, is destroyed or has run an export. Choosing another
 * format rebuilds the controls from a table of what that format offers. Export commits typed text,
 * cleans the options, resolves the paths, makes the resource folder if assets are to be copied,
 * and hands a per-format options record to the matching writer.
 */
#include "io/export/ExporterWindow.h"

#include "app/Preferences.h"
#include "app/Progress.h"
#include "app/WindowSystem.h"
#include "core/FileSystem.h"
#include "core/FileType.h"
#include "core/Log.h"
#include "gui/Buttons.h"
#include "gui/ListBox.h"
#include "gui/Slider.h"
#include "gui/Text.h"
#include "gui/TextBox.h"
#include "io/USDExport.h"
#include "io/export/ExportButton.h"
#include "io/export/ModelWriter.h"
#include "scene/Editor.h"
#include "scene/History.h"
#include "scene/Scene.h"

#include <algorithm>

namespace qorv {

namespace {

// What each format's "Scene" and "Geometry" drawers offer.
struct ExportFormatTraits {
    const char* icon;
    // Unused second entries are null, and onSetPath skips them when it fills the save dialog's
    // type list.
    const char* extensions[2];
    const char* name;
    // The table below fills these by position, so a flag added or moved here must be added or
    // moved in every row.
    bool models, normals, uvMaps, tangents, vertexColors, materials, cameras, lights, skies, embedAssets,
        triangulate, subdivisions, weldVertices;
};

// Indexed by format value, so the rows must follow the order of the format constants. A format
// added without a row still compiles: its entry is zeroed, with a null icon and name.
constexpr ExportFormatTraits kExportFormats[ExportFormatCount] = {
    {"exportusd.tga", {"usdc", "usda"}, "USD", true, true, true, false, true, true, true, true, true, false, true, true, true},
    {"exportgltf.tga", {"glb", nullptr}, "GLTF", true, true, true, true, true, true, true, true, false, false, false, true, false},
    {"exportviewer.tga", {"qvpak", nullptr}, "Viewer", false, false, false, false, false, false, false, false, false, false, false, false, false},
    {"exportfbx.tga", {"fbx", nullptr}, "FBX", true, false, true, false, false, true, false, true, false, true, true, true, true},
    {"exportobj.tga", {"obj", nullptr}, "OBJ", true, false, true, false, false, true, false, false, false, false, true, true, true},
    {"exportdae.tga", {"dae", nullptr}, "Collada", true, false, true, false, false, true, false, true, false, true, true, true, true},
    {"exportbundle.tga", {"lqscene", nullptr}, "Scene Bundle", false, false, false, false, false, false, false, false, false, false, false, false, false},
};

// The button row's order.
constexpr uint32_t kExportButtonOrder[ExportFormatCount] = {ExportUSD, ExportViewer, ExportSceneBundle, ExportGLTF,
                                                            ExportFBX, ExportOBJ,    ExportCollada};

// Null when there is no editor, no scene or no document. A non-null result therefore also proves
// that Editor::Main is set, which writeAllOptions and onExport rely on when they use it unchecked.
DocumentSceneObject* exporterDocument()
{
    Scene* scene = Editor::Main ? Editor::Main->getScene() : nullptr;
    return scene ? scene->document : nullptr;
}

}  // namespace

// Loads the settings here rather than in onShow, so showing the window again keeps the values it
// already holds.
ExporterWindow::ExporterWindow() : AutoWindow(kWindowId)
{
    setText("Export Settings");
    setMinimumWidth(484.0f);
    setDefaultWidth(484.0f);
    setDefaultHeight(572.0f);
    setModal();
    readAllOptions();
}

// Returns false, with nothing shown, when there is no editor or it has no such window. The
// selection switch is set before the window is shown, and the controls are then rebuilt from the
// current options.
bool ExporterWindow::open(bool selectedOnly)
{
    Editor* editor = Editor::Main;
    ExporterWindow* window = editor ? editor->getWindow<ExporterWindow>(kWindowId) : nullptr;
    if (!window)
        return false;
    window->setExportSelectedOnly(selectedOnly);
    editor->showModalWindow(kWindowId);
    window->drawUI();
    return true;
}

bool ExporterWindow::formatAvailable(uint32_t format) { return format < ExportFormatCount; }

// Refusing an unknown format keeps mFormat a valid index into kExportFormats and the per-format
// options. The redraw is needed because the controls are bound to the options of the format they
// were built for. Alerts are not refreshed here; the format buttons do that after a successful
// call.
bool ExporterWindow::setFormat(uint32_t format)
{
    if (!formatAvailable(format))
        return false;
    mFormat = format;
    drawUI();
    return true;
}

void ExporterWindow::setExportSelectedOnly(bool selected)
{
    options(mFormat).switches[ExporterOptions::Unstored] = selected;
}

void ExporterWindow::onShow()
{
    drawUI();
    updateAlerts();
    update();
}
// Saving on hide keeps edits even when the window closes without an export.
void ExporterWindow::onHide() { writeAllOptions(); }
void ExporterWindow::onDestroy() { writeAllOptions(); }

void ExporterWindow::readAllOptions()
{
    DocumentSceneObject* document = exporterDocument();
    if (!document)
        return;
    // Cleans the document's own entry in place, before the loop copies it. Entries of the other
    // formats are copied as stored; onExport cleans whichever format it is about to write.
    DocumentSceneObject::sanitizeExportOptions(document->exportOptions[mFormat], mFormat);
    for (uint32_t format = 0; format < ExportFormatCount; ++format) {
        // The selection switch belongs to how the window was opened, not to the scene.
        const bool selected = mOptions[format].switches[ExporterOptions::Unstored];
        // This assignment replaces the whole record, so the selection switch is saved before it
        // and put back after it.
        mOptions[format] = document->exportOptions[format];
        mOptions[format].switches[ExporterOptions::Unstored] = selected;
    }
    // Too large a value falls to the last list entry: a stored 7 becomes 3, "Full".
    mTextureQuality = (int)std::min(document->gltfTextureQuality, 3u);
    mGltf.metalnessThreshold = document->gltfMetalnessThreshold;
    // Unlike the texture quality, an out-of-range value here goes back to the first choice instead
    // of the last: a stored 5 becomes 0, "Keep Paths". The next line does the same with
    // "Overwrite".
    mUsdReferences = document->usdReferences <= 1 ? document->usdReferences : 0;
    mUsdExistingTextures = document->usdExistingTextures <= 2 ? document->usdExistingTextures : 0;
    const ViewerExportOptions& v = document->viewerOptions;
    mViewer.title = v.title;
    mViewer.author = v.author;
    mViewer.authorURL = v.link;
    mViewer.textureQuality = int32_t(std::min(v.textureQuality, 2u));
    mViewer.losslessNormals = v.losslessNormals;
    mViewer.highResThumbnail = v.hiResThumbnail;
    mViewer.html = v.writeHTML;
    mViewer.autoStartHTML = v.autoStart;
    mViewer.fullframeHTML = v.fullFrame;
    mViewer.presetHTML = v.usePreset;
    mViewer.width = v.width;
    mViewer.height = v.height;
    mViewer.exportModelShowcase = v.animationShowcase;
    mViewer.autoPlayAnimations = v.autoPlay;
    mViewer.showPlaybackControls = v.showControls;
    // Has to follow the loop that fills mOptions. It is a copy, so onExport takes a fresh one
    // before writing a viewer file.
    mViewer.exporterOptions = mOptions[ExportViewer];
    if (mFormat == ExportViewer)
        mOptions[ExportViewer].switches[ExporterOptions::Animations] = false;
}

// The reverse of readAllOptions: a setting added to one needs its line in the other, or it will
// not survive a save and reload. Does nothing without a document, which also covers destruction
// after the editor or scene is gone.
void ExporterWindow::writeAllOptions()
{
    DocumentSceneObject* document = exporterDocument();
    if (!document)
        return;
    // The selection switch is copied along with the rest, but readAllOptions keeps the window's
    // own value and ignores the stored one.
    for (uint32_t format = 0; format < ExportFormatCount; ++format)
        document->exportOptions[format] = mOptions[format];
    // Clamping comes before the cast because the control's value is signed: -1 becomes 0, where a
    // bare cast would give a huge unsigned number.
    document->gltfTextureQuality = (uint32_t)std::clamp(mTextureQuality, 0, 3);
    document->gltfMetalnessThreshold = mGltf.metalnessThreshold;
    document->usdReferences = (uint8_t)std::clamp(mUsdReferences, 0, 1);
    document->usdExistingTextures = (uint8_t)std::clamp(mUsdExistingTextures, 0, 2);
    ViewerExportOptions& v = document->viewerOptions;
    v.title = mViewer.title;
    v.author = mViewer.author;
    v.link = mViewer.authorURL;
    v.textureQuality = uint32_t(std::clamp(mViewer.textureQuality, 0, 2));
    v.losslessNormals = mViewer.losslessNormals;
    v.hiResThumbnail = mViewer.highResThumbnail;
    v.writeHTML = mViewer.html;
    v.autoStart = mViewer.autoStartHTML;
    v.fullFrame = mViewer.fullframeHTML;
    v.usePreset = mViewer.presetHTML;
    v.width = mViewer.width;
    v.height = mViewer.height;
    v.animationShowcase = mViewer.exportModelShowcase;
    v.autoPlay = mViewer.autoPlayAnimations;
    v.showControls = mViewer.showPlaybackControls;
    // Names the undo step that the pending history push on the next line will record.
    History::setUndoHint("Change Export Settings");
    Editor::Main->setHistoryPushPending(true);
}

// Lays the boxes out two to a row, breaking after each odd index. Five boxes break after 1 and 3,
// and the fifth shares its row with the hidden pad. An even count ends on a break of its own, and
// an empty list adds nothing.
void ExporterWindow::addCheckColumns(AutoWindow& panel, const std::vector<ExporterCheck>& boxes)
{
    for (size_t i = 0; i < boxes.size(); ++i) {
        CheckBox* box = panel.emplaceElement<CheckBox>(boxes[i].label);
        // Binds to the switch itself, not to the ExporterCheck, so the list may go away after this
        // call but the options record must outlive the panel.
        box->trackValue(*boxes[i].value);
        box->setTooltip(boxes[i].tooltip, false);
        box->setStretchable(true, false);
        if (i % 2 == 1)
            panel.addReturn();
    }
    if (boxes.size() % 2 == 1) {
        // The right column is padded, so both columns keep their widths.
        CheckBox* pad = panel.emplaceElement<CheckBox>("");
        pad->setStretchable(true, false);
        pad->setHidden(true);
        panel.addReturn();
    }
}

// Rebuilds everything from the current options, so it can be called at any time after they change.
// Without a document the window is left empty.
void ExporterWindow::drawUI()
{
    clearElements();
    // Cleared together with the elements, so that no alert state from the previous layout is
    // carried into the new one.
    mAlerts.clear();
    mAlertControl = nullptr;
    if (!exporterDocument())
        return;
    const ExportFormatTraits& traits = kExportFormats[mFormat];
    // Must refer to the window's stored options, not a copy: the controls and the lambdas below
    // keep using it after this function returns.
    ExporterOptions& o = options(mFormat);

    for (uint32_t format : kExportButtonOrder) {
        ExportButton* button = emplaceElement<ExportButton>(kExportFormats[format].icon);
        // The format is captured by value, since the loop variable is gone by the time the button
        // is pressed.
        button->callback = [this, format] {
            if (setFormat(format)) {
                updateAlerts();
                update();
            }
        };
        button->setTooltip(kExportFormats[format].name, true);
        button->setLit(format == mFormat);
        button->setEnabled(formatAvailable(format));
    }
    addReturn();

    bool outputOpen = true;
    if (AutoWindow* output = placeGUIDrawer("Output", &outputOpen, nullptr, nullptr)) {
        TextBox* path = output->emplaceElement<TextBox>();
        path->trackValue(o.outputPath);
        path->setStretchable(true, false);
        path->setTooltip("exporter_path", false);
        Button* browse = output->emplaceElement<Button>("...");
        browse->setTooltip("exporter_path_browse", false);
        browse->callback = [this] { onSetPath(); };
    }

    using S = ExporterOptions;
    // A switch the format does not offer gets no box, and its value is left as it is.
    std::vector<ExporterCheck> scene;
    if (traits.models)
        scene.emplace_back(ExporterCheck{"Models", "exporter_models", &o.switches[S::Models]});
    if (traits.cameras)
        scene.emplace_back(ExporterCheck{"Cameras", "exporter_cameras", &o.switches[S::Cameras]});
    if (traits.lights)
        scene.emplace_back(ExporterCheck{"Lights", "exporter_lights", &o.switches[S::Lights]});
    if (traits.materials)
        scene.emplace_back(ExporterCheck{"Materials", "exporter_materials", &o.switches[S::Materials]});
    if (traits.skies)
        scene.emplace_back(ExporterCheck{"Skies", "exporter_skies", &o.switches[S::Skies]});
    if (traits.embedAssets)
        scene.emplace_back(ExporterCheck{"Embed Assets", "exporter_embedassets", &o.switches[S::EmbedAssets]});
    bool sceneOpen = true;
    // The Viewer and Scene Bundle rows offer none of these, so those formats show no "Scene"
    // drawer.
    if (!scene.empty())
        if (AutoWindow* panel = placeGUIDrawer("Scene", &sceneOpen, nullptr, nullptr))
            addCheckColumns(*panel, scene);

    std::vector<ExporterCheck> geometry;
    if (traits.normals)
        geometry.emplace_back(ExporterCheck{"Normals", "exporter_normals", &o.switches[S::Normals]});
    if (traits.tangents)
        geometry.emplace_back(ExporterCheck{"Tangents", "exporter_tangents", &o.switches[S::Tangents]});
    if (traits.uvMaps)
        geometry.emplace_back(ExporterCheck{"UV Maps", "exporter_uvs", &o.switches[S::UVs]});
    if (traits.vertexColors)
        geometry.emplace_back(ExporterCheck{"Vertex Colors", "exporter_vertexcolors", &o.switches[S::VertexColors]});
    if (traits.triangulate)
        geometry.emplace_back(ExporterCheck{"Triangulate", "exporter_triangulate", &o.switches[S::Triangulate]});
    if (traits.subdivisions) {
        geometry.emplace_back(ExporterCheck{"Apply Subdivisions", "exporter_subdivisions", &o.switches[S::ApplySubdivisions]});
        geometry.emplace_back(ExporterCheck{"Apply Displacement", "exporter_displacement", &o.switches[S::ApplyDisplacement]});
    }
    if (traits.weldVertices)
        geometry.emplace_back(ExporterCheck{"Weld Vertices", "exporter_weldvertices", &o.switches[S::WeldVertices]});
    bool geometryOpen = true;
    // Subdivisions and weldVertices are not tested, so a format offering just those would get no
    // drawer. Each row that has either also has uvMaps, which opens it.
    if (traits.normals || traits.uvMaps || traits.tangents || traits.vertexColors || traits.triangulate)
        if (AutoWindow* panel = placeGUIDrawer("Geometry", &geometryOpen, nullptr, nullptr)) {
            addCheckColumns(*panel, geometry);
            // Displacement is read from the subdivided mesh: the two switches go together.
            for (size_t i = 0; i < panel->getElementCount(); ++i)
                if (auto* box = dynamic_cast<CheckBox*>(panel->getElement(i).get())) {
                    // Boxes are found by their visible label, so these strings must match the ones
                    // given to the geometry list above. Changing a label in one place would
                    // silently drop the link between the two switches.
                    const std::string label = box->getText();
                    if (label == "Apply Subdivisions")
                        box->trackLambda<bool>([&o] { return o.switches[S::ApplySubdivisions]; },
                                               [&o](bool on) {
                                                   // Keeps the rule that displacement is never on
                                                   // without subdivisions. From both on, switching
                                                   // subdivisions off clears both; from both off,
                                                   // switching displacement on sets both. The getters
                                                   // read the switches, so the other box can show the
                                                   // change.
                                                   o.switches[S::ApplySubdivisions] = on;
                                                   if (!on)
                                                       o.switches[S::ApplyDisplacement] = false;
                                               });
                    else if (label == "Apply Displacement")
                        box->trackLambda<bool>([&o] { return o.switches[S::ApplyDisplacement]; },
                                               [&o](bool on) {
                                                   o.switches[S::ApplyDisplacement] = on;
                                                   if (on)
                                                       o.switches[S::ApplySubdivisions] = true;
                                               });
                }
        }

    bool formatOpen = true;
    if (mFormat == ExportGLTF)
        if (AutoWindow* panel = placeGUIDrawer(traits.name, &formatOpen, nullptr, nullptr)) {
            panel->emplaceElement<Text>("Texture Quality");
            ListBox* quality = panel->emplaceElement<ListBox>();
            // The position in the list is the stored value, 0 for "Low" to 3 for "Full". Adding an
            // entry means raising the limit of 3 in readAllOptions and writeAllOptions too.
            for (const char* item : {"Low", "Medium", "High", "Full"})
                quality->addItem(item);
            quality->trackValue(mTextureQuality);
            quality->setTooltip("gltfExport_texQuality", false);
            panel->addReturn();
            Slider* threshold = panel->emplaceElement<Slider>("Metalness Threshold");
            threshold->setRange(0.0f, 1.0f);
            threshold->trackValue(mGltf.metalnessThreshold);
            threshold->setStretchable(true, false);
            threshold->setTooltip("gltfExport_metalnessThreshold", false);
            panel->addReturn();
        }
    if (mFormat == ExportViewer)
        if (AutoWindow* panel = placeGUIDrawer(traits.name, &formatOpen, nullptr, nullptr))
            drawViewerDrawers(*panel);
    if (mFormat == ExportUSD)
        if (AutoWindow* panel = placeGUIDrawer(traits.name, &formatOpen, nullptr, nullptr)) {
            panel->emplaceElement<Text>("File References");
            ListBox* references = panel->emplaceElement<ListBox>();
            // Position 1, "Include Copy", is the value onExport tests to decide whether USD needs
            // the resource folder.
            for (const char* item : {"Keep Paths", "Include Copy"})
                references->addItem(item);
            references->trackValue(mUsdReferences);
            references->setTooltip("exporter_usd_filereferences", false);
            panel->addReturn();
            panel->emplaceElement<Text>("Existing Textures");
            ListBox* existing = panel->emplaceElement<ListBox>();
            // onExport casts the position straight to TextureCopyBehavior, so the order here must
            // match that enum.
            for (const char* item : {"Overwrite", "Skip", "Create Unique"})
                existing->addItem(item);
            existing->trackValue(mUsdExistingTextures);
            existing->setTooltip("exporter_usd_texturecopy", false);
            panel->addReturn();
        }

    if (mFormat == ExportViewer)
        drawViewerAlerts();

    addReturn();
    if (mFormat == ExportViewer) {
        Button* preview = emplaceElement<Button>("Preview");
        preview->setTooltip("viewerExport_preview", false);
        preview->callback = [this] { onViewerPreview(); };
    }
    addStretchSpace();
    Button* cancel = emplaceElement<Button>("Cancel");
    // The controls write straight into the window's settings, so Cancel skips the export but does
    // not restore earlier values.
    cancel->callback = [this] {
        update();
        if (Editor::Main)
            Editor::Main->hideWindow(kWindowId);
    };
    Button* exportButton = emplaceElement<Button>("Export");
    exportButton->callback = [this] { onExport(); };
    // Layout comes first because the window is sized from the arranged elements.
    arrangeElements();
    autoSize();
    // Drawers inside a drawer know their height only once laid out: measure again.
    if (mFormat == ExportViewer) {
        arrangeElements();
        autoSize();
    }
}

// Offers the extensions of the current format, so USD lists both usdc and usda. Cancelling the
// dialog leaves the path alone.
void ExporterWindow::onSetPath()
{
    const ExportFormatTraits& traits = kExportFormats[mFormat];
    FileType::TypeList types;
    for (const char* extension : traits.extensions)
        if (extension)
            types.add(extension);
    std::string path;
    if (!FileSystem::fileSave(path, types))
        return;
    options(mFormat).outputPath = path;
    // The chosen path is cleaned before the redraw, so the text box shows the path that will be
    // used.
    DocumentSceneObject::sanitizeExportOptions(options(mFormat), mFormat);
    drawUI();
}

// Returns whether the file was written. The early failures, with no document or no resource
// folder, leave the window open so the settings can be corrected; once a writer has run, the
// window closes whatever the result.
bool ExporterWindow::onExport()
{
    DocumentSceneObject* document = exporterDocument();
    if (!document || !formatAvailable(mFormat))
        return false;
    // Text still being typed counts.
    for (size_t i = 0; i < getElementCount(); ++i)
        if (auto* panel = dynamic_cast<AutoWindow*>(getElement(i).get()))
            for (size_t j = 0; j < panel->getElementCount(); ++j)
                if (auto* box = dynamic_cast<TextBox*>(panel->getElement(j).get()))
                    box->textToValue();
    ExporterOptions& o = options(mFormat);
    // Follows the text commit above, so a path typed just before pressing Export is cleaned too.
    DocumentSceneObject::sanitizeExportOptions(o, mFormat);
    // Made absolute first because the resource folder is derived from it. "Resources" is appended
    // with no separator, so the directory must end in one: /work/out/car.usdc gives
    // /work/out/Resources.
    o.outputPath = FileSystem::makeAbsolutePath(o.outputPath.c_str());
    // USD always puts its copies in a "Resources" folder beside the file.
    if (mFormat == ExportUSD || o.resourcePath.empty() || !FileSystem::folderExists(o.resourcePath.c_str()))
        o.resourcePath = FileSystem::getDirectoryOf(o.outputPath.c_str()) + "Resources";
    const bool includeCopies = mFormat == ExportUSD && mUsdReferences == 1;
    // The folder is made only if assets will be copied into it and it is not there yet, so a plain
    // export leaves no empty folder behind.
    if ((o.switches[ExporterOptions::EmbedAssets] || includeCopies) && !FileSystem::folderExists(o.resourcePath.c_str()) &&
        !FileSystem::createFolder(o.resourcePath.c_str())) {
        Log::error("Invalid file path, unable to create resources folder for assets.");
        return false;
    }

    Scene* scene = Editor::Main->getScene();
    constexpr WindowSystem::MouseCursor kExportWaitCursor = 9;
    // Paired with the pop after the switch. A return added between them would leave the wait
    // cursor on.
    WindowSystem::pushMouseCursor(kExportWaitCursor);
    // Stays false if no case matches, so that path is reported as a failure.
    bool ok = false;
    switch (mFormat) {
    case ExportUSD: {
        USDExport::Options usd;
        usd.scene = scene;
        usd.exporter = o;
        usd.fileReferences = (uint8_t)std::clamp(mUsdReferences, 0, 1);
        usd.existingTextures = (USDExport::Options::TextureCopyBehavior)std::clamp(mUsdExistingTextures, 0, 2);
        ok = USDExport::write(usd);
        break;
    }
    case ExportGLTF: {
        // Works on a copy that brings the metalness threshold along, so the scene pointer and
        // paths of this run do not stay in mGltf.
        GLTFExport::Options gltf = mGltf;
        gltf.scene = scene;
        gltf.textureQuality = mTextureQuality;
        gltf.exporter = o;
        ok = GLTFExport::write(gltf);
        break;
    }
    case ExportFBX:
    case ExportOBJ:
    case ExportCollada: {
        // These three formats share one call that is given no format value: the extension of the
        // output path picks the writer.
        ModelWriter::Params params;
        params.scene = scene;
        params.root = scene->root;
        params.tangentMethod = Preferences::Global.defaultTangentMethod;
        params.sceneUnits = document->sceneUnits;
        params.importUnits = document->importUnits;
        params.globalScale = document->globalScale;
        params.models = o.switches[ExporterOptions::Models];
        params.lights = o.switches[ExporterOptions::Lights];
        params.cameras = o.switches[ExporterOptions::Cameras];
        params.materials = o.switches[ExporterOptions::Materials];
        // One checkbox drives both flags.
        params.embedAssets = params.embedTextures = o.switches[ExporterOptions::EmbedAssets];
        params.uvMaps = o.switches[ExporterOptions::UVs];
        params.includeHidden = true;
        // This is the switch that open sets for exporting the selection.
        params.selectedOnly = o.switches[ExporterOptions::Unstored];
        params.triangulate = o.switches[ExporterOptions::Triangulate];
        params.subdivision = o.switches[ExporterOptions::ApplySubdivisions];
        params.displacement = o.switches[ExporterOptions::ApplyDisplacement];
        params.weldVertices = o.switches[ExporterOptions::WeldVertices];
        // The writer reports its steps on this panel, so the panel has to be open around the call.
        // It is closed whether or not the write succeeded.
        Progress::open("Exporting...", true);
        ok = ModelWriter::writeFile(o.outputPath.c_str(), params);
        Progress::close();
        break;
    }
    case ExportViewer: {
        // Must come before viewerExportOptions, so that the paths and switches settled above are
        // in mViewer when the record is built.
        mViewer.exporterOptions = o;
        // A camera ID of 0 means none was chosen, and the default camera is taken instead.
        ok = writeViewer(viewerExportOptions(mViewerCameraID ? mViewerCameraID : viewerDefaultCameraID()));
        break;
    }
    // Passes just the path; none of the window's switches apply to a bundle.
    case ExportSceneBundle: ok = Editor::Main->exportSceneBundle(o.outputPath.c_str()); break;
    default: break;
    }
    WindowSystem::popMouseCursor();
    // The window closes either way; the log (and the console) say how it went.
    if (ok)
        Log::info("%s export succeeded to:\n%s", kExportFormats[mFormat].name, o.outputPath.c_str());
    else
        Log::error("%s export failed to complete successfully. Results may be incomplete.", kExportFormats[mFormat].name);
    // Runs after a failed write as well, so the settings and the resolved paths are kept for
    // another try.
    writeAllOptions();
    Editor::Main->hideWindow(kWindowId);
    return ok;
}

}  // namespace qorv
