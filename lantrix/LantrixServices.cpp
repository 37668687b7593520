#include "lantrix/LantrixServices.h"

#include "anim/AnimatedProperty.h"
#include "anim/AnimatedPropertyEditor.h"
#include "anim/Animation.h"
#include "anim/GraphCurveData.h"
#include "anim/PropertyCurveEditor.h"
#include "anim/TimelineSelect.h"
#include "anim/ui/TimelineEditor.h"
#include "anim/Timeline.h"
#include "app/Progress.h"
#include "app/Preferences.h"
#include "app/UserKeys.h"
#include "app/UserReport.h"
#include "app/WindowSystem.h"
#include "app/brevel/HTTP.h"
#include "app/brevel/Platform.h"
#include "app/brevel/Update.h"
#include "bake/BakerCommands.h"
#include "bake/BakerQueue.h"
#include "bake/BakerMapWindows.h"
#include "bake/BakerSceneObjects.h"
#include "bake/link/BakerTextureProjectLink.h"
#include "bake/tools/VPToolBaker.h"
#include "core/FileSystem.h"
#include "core/Log.h"
#include "core/Timer.h"
#include "effects/EffectBaseColor.h"
#include "effects/EffectBlur.h"
#include "effects/EffectCarveGroupMask.h"
#include "effects/EffectCellular.h"
#include "effects/EffectCheckered.h"
#include "effects/EffectClouds.h"
#include "effects/EffectColorLUT.h"
#include "effects/EffectColorMask.h"
#include "effects/EffectPaintStroke.h"
#include "effects/EffectSyncPoint.h"
#include "effects/SyncMapBox.h"
#include "effects/SyncPointSettingsWindow.h"
#include "effects/EffectDirtGenerator.h"
#include "effects/EffectFactory.h"
#include "effects/EffectFill.h"
#include "effects/BrushPresetExport.h"
#include "effects/EffectRasterized.h"
#include "effects/EffectGenerator.h"
#include "effects/EffectGradientMap.h"
#include "effects/EffectGradientProjector.h"
#include "effects/EffectHSVFilter.h"
#include "effects/EffectHistogramView.h"
#include "effects/EffectNoise.h"
#include "effects/EffectRasterized.h"
#include "effects/EffectRecolor.h"
#include "effects/EffectScratchGenerator.h"
#include "effects/EffectSharpen.h"
#include "effects/EffectTiles.h"
#include "effects/EffectTurbulence.h"
#include "effects/EffectPaint.h"
#include "effects/EffectVoronoi.h"
#include "effects/GeneratorPanel.h"
#include "material/subroutines/SubroutineRecords.h"
#include "paint/BrushEditor.h"
#include "paint/BrushSymmetrySettings.h"
#include "paint/CloneStampEditor.h"
#include "paint/SmudgeEditor.h"
#include "paint/ToolPalette.h"
#include "paint/ColorSampler.h"
#include "spline/tools/BezierWindow.h"
#include "spline/tools/EffectSpline.h"
#include "spline/tools/EffectSplinePanel.h"
#include "paint/FillEditor.h"
#include "paint/LayerPainter.h"
#include "paint/TransferToolSettings.h"
#include "paint/StencilWidget.h"
#include "paint/VPToolPaintBase.h"
#include "paint/VPToolPaintFloodFill.h"
#include "scene/camera/CameraSceneObject.h"
#include "paint/GradientEditor.h"
#include "paint/PaintEffectEditor.h"
#include "lantrix/ColorSamplerInputFrame.h"
#include "paint/viewtools/VPToolBrushSymmetry.h"
#include "paint/viewtools/VPToolColorPicker.h"
#include "paint/viewtools/VPToolCloneStampMarker.h"
#include "paint/viewtools/VPToolDecal.h"
#include "image/ui/HistogramDisplay.h"
#include "image/ui/CanvasInputSurface.h"
#include "gui/PickerWindow.h"
#include "gui/PerfWindow.h"
#include "gui/explorer/PropertyExplorerControl.h"
#include "core/StringFormat.h"
#include "app/FrameTimer.h"
#include "gui/GUI.h"
#include "gui/GUIDraw.h"
#include "gui/docking/TitleBar.h"
#include "gui/UIFrame.h"
#include "image/texture/ResourceLocator.h"
#include "image/texture/TextureResource.h"
#include "gui/UIFrameHeadless.h"
#include "image/ui/UIServices.h"
#include "image/ui/TextureBox.h"
#include "io/ImportServices.h"
#include "io/export/ExportServices.h"
#include "io/USDExport.h"
#include "lantrix/Lantrix.h"
#include "lantrix/LayerDecalPanel.h"
#include "lantrix/MainMenu.h"
#include "lantrix/MainMenuMaterial.h"
#include "lantrix/USDPaintSource.h"
#include "lantrix/UpdateWindow.h"
#include "library/Library.h"
#include "library/LibraryHelper.h"
#include "library/ui/CreateAssetWindow.h"
#include "library/ui/LibraryImports.h"
#include "library/ui/LibraryUsdAsset.h"
#include "library/ui/LibraryLoad.h"
#include "library/ui/LibraryPreviews.h"
#include "library/ui/LibrarySmartLayers.h"
#include "library/ui/LibraryWindow.h"
#include "material/MaterialAnimator.h"
#include "material/MaterialSet.h"
#include "platform/linux/frames/Windowing.h"
#include "python/PluginSystem.h"
#include "python/PythonInstance.h"
#include "render/SceneRenderer.h"
#include "render/final/FinalRender.h"
#include "render/final/RenderQueue.h"
#include "io/viewer/ViewerExport.h"
#include "render/rtao/TraceMaterialTraits.h"
#include "render/rtao/TransparencyAtlasMaterials.h"
#include "rux/src/Mat.h"
#include "rux/src/Render.h"
#include "rux/src/RenderDevice.h"
#include "scene/EditorWindows.h"
#include "rux/src/shader/ShaderCompileJob.h"
#include "rux/src/shader/ShaderCompilerCache.h"
#include "render/ToolState.h"
#include "scene/Editor.h"
#include "scene/MaterialWindow.h"
#include "scene/History.h"
#include "scene/RenderSceneObjectPassWindow.h"
#include "scene/EditorServices.h"
#include "scene/Scene.h"
#include "scene/RenderSceneObject.h"
#include "image/Image.h"
#include "scene/SceneObjectAnimator.h"
#include "scene/SceneOutline.h"
#include "scene/SubMeshSceneObject.h"
#include "scene/UserKeysEditor.h"
#include "scene/sky/SkyBoxSceneObject.h"
#include "shell/BackdropImageBox.h"
#include "shell/ImageWindows.h"
#include "shell/LightGelBox.h"
#include "shell/MaterialWindows.h"
#include "shell/ShadowCatcherBoxes.h"
#include "shell/ShellWindows.h"
#include "shell/WorkspaceBar.h"
#include "texproject/Channels.h"
#include "texproject/LayerProject.h"
#include "texproject/LayerUtil.h"
#include "texproject/LinkedMeshes.h"
#include "texproject/PaintLayerConversionWindow.h"
#include "texproject/PainterSceneObject.h"
#include "texproject/TexProjectServices.h"
#include "texproject/compositor/FormattedCopy.h"
#include "texproject/compositor/TileGBuffer.h"
#include "texproject/compositor/quantum/QuantumCompositor.h"
#include "texproject/panels/PainterInputMapsPanel.h"
#include "texproject/ui/LayerEffectWindow.h"
#include "gui/AutoImageBox.h"
#include "texproject/ui/MaterialSurfaceEditor.h"
#include "texproject/ui/LayerWindow.h"
#include "texproject/ui/PaintExportRun.h"
#include "texproject/ui/PaintSurfaceEditor.h"
#include "viewport/ViewportCanvas.h"
#include "viewport/ViewportNode.h"
#include "viewport/ViewportScene.h"
#include "viewport/ViewportServices.h"

#include <unistd.h>

#include <cstdio>

namespace qorv {

namespace {

// The settings panel of an effect: each kind places its own rows.
template <class T>
bool placeLayerEffectPanelAs(LayerEffect* effect, AutoWindow* panel, uint32_t channels)
{
    auto* typed = dynamic_cast<T*>(effect);
    if (typed)
        typed->placeGUI(panel, channels);
    return typed != nullptr;
}

// A paint layer's panel edits what its tool palette keeps for the tool in hand; its
// surface editor's preview goes into the tool area.
bool placePaintLayerPanel(LayerEffect* effect, AutoWindow* panel, AutoWindow* tools)
{
    auto* paint = dynamic_cast<EffectPaint*>(effect);
    if (!paint)
        return false;
    const SmartReference<EffectPaint> held(paint);
    PaintEffectEditor::PaintLayer layer;
    layer.palette = [held]() { return &held->getToolPalette(); };
    layer.insideMask = [held]() { return held->isMaskDescendant(); };
    layer.projectChannels = [held]() {
        const LayerProject* project = held->getProject();
        return project ? project->channels : ChannelBitmask(0u);
    };
    layer.loadPreset = [held](const char* path) { return held->loadBrushFromFile(path); };
    layer.placeSurfaceEditor = placePaintSurfaceEditor;
    layer.previewWindow = tools;
    layer.placeTubeProfile = placeBrushTubeProfile;
    layer.effect = [held]() -> const LayerEffect* { return held.get(); };
    layer.strokePreviewer = [held]() -> StrokePreviewer* {
        LayerProject* project = held->getProject();
        return project ? project->getSplinePreviewer() : nullptr;
    };
    panel->addElement(SmartReference<Control>(new PaintEffectEditor(std::move(layer))));
    panel->addReturn();
    panel->arrangeElements();
    return true;
}

void placeLayerEffectPanel(LayerEffect* effect, AutoWindow* panel, AutoWindow* tools, ChannelBitmask channels)
{
    const uint32_t word = channels.word();
    if (placePaintLayerPanel(effect, panel, tools))
        return;
    if (placeDecalLayerPanel(effect, panel, tools, channels))
        return;
    if (auto* carve = dynamic_cast<EffectCarveGroupMask*>(effect)) {
        carve->placeGUI(panel);
        return;
    }
    // A vector layer's stroke preview goes into the tool area.
    if (auto* vector = dynamic_cast<EffectSpline*>(effect)) {
        vector->placeGUI(panel, word, tools);
        return;
    }
    // A fill layer's source: its material surface, rows for the channels the fill writes.
    if (auto* fill = dynamic_cast<EffectFill*>(effect)) {
        SmartReference<MaterialSurfaceEditor> editor(
            new MaterialSurfaceEditor(&fill->getSurface(), &fill->channelMask, channels, MaterialSurfaceEditor::Fill));
        // The fill's look changed without a repaint: mark its channels so the partial
        // composite redraws them.
        Layer* owner = fill->getOwner();
        auto changed = [owner](const char* reason) {
            if (LayerProject* project = owner ? owner->getProject() : nullptr)
                project->layerChanged(owner, reason);
        };
        editor->onChange = [changed] { changed("fill settings changed"); };
        editor->onChannelsChanged = [changed] { changed("fill maps changed"); };
        editor->finalizeUI();
        panel->addElement(editor);
        panel->addReturn();
        // The surface on the preview ball, across the top of the window.
        if (tools && editor->getPreviewBox()) {
            tools->addElement(SmartReference<Control>(editor->getPreviewBox()));
            tools->addReturn();
        }
        return;
    }
    placeLayerEffectPanelAs<EffectBaseColor>(effect, panel, word) ||
        placeLayerEffectPanelAs<EffectBlur>(effect, panel, word) ||
        placeLayerEffectPanelAs<EffectCellular>(effect, panel, word) ||
        placeLayerEffectPanelAs<EffectCheckered>(effect, panel, word) ||
        placeLayerEffectPanelAs<EffectClouds>(effect, panel, word) ||
        placeLayerEffectPanelAs<EffectColorLUT>(effect, panel, word) ||
        placeLayerEffectPanelAs<EffectColorMask>(effect, panel, word) ||
        placeLayerEffectPanelAs<EffectDirtGenerator>(effect, panel, word) ||
        placeLayerEffectPanelAs<EffectGradientMap>(effect, panel, word) ||
        placeLayerEffectPanelAs<EffectGradientProjector>(effect, panel, word) ||
        placeLayerEffectPanelAs<EffectHSVFilter>(effect, panel, word) ||
        placeLayerEffectPanelAs<EffectNoise>(effect, panel, word) ||
        placeLayerEffectPanelAs<EffectRecolor>(effect, panel, word) ||
        placeLayerEffectPanelAs<EffectScratchGenerator>(effect, panel, word) ||
        placeLayerEffectPanelAs<EffectSharpen>(effect, panel, word) ||
        placeLayerEffectPanelAs<EffectSyncPoint>(effect, panel, word) ||
        placeLayerEffectPanelAs<EffectTiles>(effect, panel, word) ||
        placeLayerEffectPanelAs<EffectTurbulence>(effect, panel, word) ||
        placeLayerEffectPanelAs<EffectVoronoi>(effect, panel, word) ||
        placeLayerEffectPanelAs<EffectGenerator>(effect, panel, word);
}

}  // namespace

namespace {

// Every target of the display output.
constexpr uint64_t kClearAll = 0x7FFFFFFF3FFull;

int deviceDialog(const char* title, const char* text, int buttons)
{
    const auto type = buttons >= 2 ? WindowSystem::DIALOG_OK_CANCEL : WindowSystem::DIALOG_OK;
    return WindowSystem::dialogBox(type, text, title) == WindowSystem::DIALOG_RESULT_AFFIRMATIVE ? 1 : 0;
}

bool dropOnFrame(const char* path) { return EditorServices::dropFile(path); }

}  // namespace

LantrixServices::~LantrixServices() = default;

// ---- Boot ----

void LantrixServices::bootLog(int argc, const char* const* argv) { Log::boot(argc, argv); }

void LantrixServices::bootBrevel()
{
    brevel::Platform::setLogCallback(&brevelLog);
    brevel::Platform::init("lantrix5");
    brevel::HTTP::globalInit();
}

std::string LantrixServices::prepareFolders()
{
    std::string appData, user;
    if (FileSystem::getAppDataDirectory(appData, FileSystem::AppDirectoryName))
        FileSystem::createFolder(appData.c_str());
    if (!FileSystem::getUserDirectory(user, FileSystem::AppDirectoryName))
        return std::string();
    if (!FileSystem::createFolder(user.c_str()))
        Log::warning("Lantrix::boot - cannot create the per-user folder %s", user.c_str());
    return user;
}

void LantrixServices::openLogFile(const std::string& path)
{
    std::string used;
    if (!Log::setFileOut(path.c_str(), &used))
        Log::warning("Lantrix::boot - cannot open the log file %s", path.c_str());
    else if (used != path)
        Log::info("Lantrix::boot - another copy of Lantrix writes %s; this one logs to %s", path.c_str(), used.c_str());
}

void LantrixServices::readPreferences()
{
    const std::string path = Preferences::getPreferredPath();
    if (!path.empty())
        Preferences::Global.load(path);
    ResourceLocator::setBrowseForMissingFiles(Preferences::Global.browseForMissingFiles);
    // Empty by default: no update check leaves the machine, https trusts the system's store.
    brevel::Update::setServiceHost(Preferences::Global.updateServiceHost);
    brevel::HTTP::setCABundle(Preferences::Global.networkCABundle);
}

void LantrixServices::loadHotkeys()
{
    UserKeys::loadDefaultHotkeys();
    UserKeys::loadUserHotkeys(UserKeys::getUserHotkeysPath());
}

void LantrixServices::bootLibrary(bool stagingServer) { Library::boot(stagingServer); }
void LantrixServices::setHeadless(bool headless) { WindowSystem::setHeadless(headless); }

void LantrixServices::startPython(const std::vector<std::string>& arguments, const std::string& modulePath)
{
    PythonInstance::init(arguments, modulePath);
    // qorv.quit(): the fast quit, which saves nothing and destroys no Python object.
    PythonInstance::setQuitFunction([](int32_t status) { Lantrix::quit(status, true); });
}

void LantrixServices::registerUSDPlugins() { USDExport::registerPlugins(); }
bool LantrixServices::bootFrames()
{
    // Headless runs keep their frames off the desktop: offscreen frames on virtual
    // screens, fed by no window and drawn by nobody.
    if (WindowSystem::getHeadless()) {
        static UIFrameHeadlessPlatform sHeadlessFrames;
        UIFrame::setPlatform(&sHeadlessFrames);
    }
    UIFrame::boot();
    return WindowSystem::getHeadless() || platform::windowing() != nullptr;
}

bool LantrixServices::bootDevice()
{
    RenderDevice::Hooks hooks = RenderDevice::getHooks();
    hooks.dialog = &deviceDialog;
    RenderDevice::setHooks(hooks);
    if (!RenderDevice::boot(false, false))
        return false;
    const rux::Context& context = rux::Render::getContext();
    Preferences::setDeviceMemory(context.dedicatedMemory, context.sharedMemory);
    return true;
}

// ---- Init ----

void LantrixServices::startTimers()
{
    Timer::init();
    AppClock::init();
}

void LantrixServices::loadTemplateMaterial()
{
    // The template is the first material made: its fields get texture boxes too.
    MaterialWindows::installHooks();
    MaterialSet::loadTemplateMaterial();
}

void LantrixServices::listShaderCache()
{
    if (!ShaderCompilerCache::buildSharedListing(RenderDevice::getIdentifier()))
        ShaderCompilerCache::buildListing(RenderDevice::getIdentifier());
}

// The hook that ran before the eyedropper's (the model readers'), run first.
static void (*sSceneReplacingBeforeSampler)() = nullptr;

static void cancelColorSamplerOnSceneReplace()
{
    if (sSceneReplacingBeforeSampler)
        sSceneReplacingBeforeSampler();
    if (ColorSampler::get().waitingForInput())
        ColorSampler::get().cancel();
}

void LantrixServices::registerEditorServices()
{
    // The scene-object kinds, the model import and the viewports of the libraries above
    // the scene model.
    registerImportServices();
    registerExportServices();
    // A painted material exports to USD as the copy its texture project's output maps make.
    registerUSDPaintSource();
    registerBakerSceneObjectTypes();
    registerBakerTextureProjectLink();
    registerBakerWindows();
    registerBakerTools();
    BakerSceneObject::MapPreviewHook = [](const SmartReference<TextureResource>& texture, const char* title) {
        TextureBox::previewTexture(texture, title);
    };
    BakerSceneObject::MapSetPreviewHook = [](const SmartReference<TextureResourceSet>& set, const char* title) {
        // The window keeps the address of what it shows: a holder that outlives it.
        static SmartReference<TextureResourceSet> shown;
        // Its textures are the device's: let go as the device goes (the window then
        // shows nothing), not kept for a later device.
        static const bool hooked = (RenderDevice::addReleaseHook(+[] { shown = nullptr; }), true);
        (void)hooked;
        shown = set;
        TextureBox::previewTextures(&shown, title, true);
    };
    registerTexProjectServices();
    // The layer window's, the outline's and the scene window's "Add Texture Project" make
    // what Texture > New Texture Project makes: an object with a project, selected.
    SceneCommands::addPaintProject = [] { MainMenu::OnAddPaintProject(nullptr, nullptr); };
    // The outline's and the viewports' content-library commands.
    SceneCommands::saveSelectionToLibrary = [] { LibraryHelper::createUserUsdAsset(true); };
    // A library material dropped on a mesh (which the drop selected) joins the scene when
    // it lacks it and goes onto the selection as the Material menu's Apply does.
    SceneCommands::applyLibraryMaterial = [](const std::string& path, const std::string& name) {
        Scene* scene = Editor::Main ? Editor::Main->getScene() : nullptr;
        if (SmartReference<Material> material = scene ? LibraryLoad::sceneMaterial(*scene, path, name) : nullptr)
            MainMenuMaterial::applyToSelection(material.get());
    };
    // The outline's "Export to Library" on a sky saves it as the sky panel does.
    SceneCommands::exportSkyToLibrary = [](SceneObject* object) {
        if (auto* sky = dynamic_cast<SkyBoxSceneObject*>(object))
            sky->exportToLibrary();
    };
    // Texture projects made from now on composite through the layer compositor ('QUAN'
    // through the key-image one).
    Compositor::setFactory(&QuantumCompositor::create);
    // A smudge, or a clone taking its paint from all layers, reads the stack its stroke
    // changes: the key-image compositor leaves such frames to the graph compositor.
    QuantumCompositor::setStrokeReadsStack(+[] {
        const LayerPainter& painter = LayerPainter::engine();
        return painter.isSmudgeToolRunning() ||
               (painter.isCloneStampToolRunning() &&
                CloneStampToolSettings::shared().selectFrom == SelectFromAllLayers);
    });
    // Their tiles get G-buffers rendered from the linked meshes.
    TileGBuffer::install();
    // Layers read or added from now on get their effects from the effects library.
    registerEffectServices();
    // Vector layers come from the spline tools' library, above the effects.
    registerVectorLayerEffect();
    // Colour look-up layers show their histograms in the image library's display.
    {
        EffectHistogramViewHooks hooks;
        hooks.make = [](Histogram* histogram, EffectTileHistograms* tiles,
                        Function<std::vector<uint32_t>()> countedTiles) {
            SmartReference<HistogramDisplay> display(new HistogramDisplay());
            display->setHistogram(histogram);
            display->setTilesHistogram(tiles, std::move(countedTiles));
            return SmartReference<Control>(display.get());
        };
        hooks.setChannelMode = [](Control* view, int32_t mode) {
            if (auto* display = dynamic_cast<HistogramDisplay*>(view))
                display->channelMode = mode;
        };
        hooks.setColor = [](Control* view, bool color) {
            if (auto* display = dynamic_cast<HistogramDisplay*>(view))
                display->lightTint = color;
        };
        setEffectHistogramViewHooks(std::move(hooks));
    }
    // The brush editor's tip slot is a texture box bound to the shown brush's tip.
    BrushEditor::TipSlotHook = [](BrushEditor& editor, SmartReference<TextureResource>& tip) {
        SmartReference<TextureBox> box(new TextureBox("Brush Texture", false, uint32_t(TextureBox::ButtonsAll)));
        box->trackValue(tip, rux::TextureDesc(), kBrushTextureLoadFlags);
        BrushEditor* owner = &editor;
        box->changeCallback = [owner]() { owner->tipTextureChanged(); };
        return SmartReference<Control>(box.get());
    };
    // The dirt and scratch generators' map slots are the image library's texture boxes.
    setGeneratorTextureSlotHook([](AutoWindow* panel, const GeneratorTextureSlot& slot) -> Control* {
        auto* box = panel->emplaceElement<TextureBox>(slot.label, false, uint32_t(TextureBox::ButtonsAll));
        // Grunge and scratch maps are data: read linear, as material maps are.
        box->trackValue(*slot.texture, materialTextureDesc(false), 5);
        box->setTooltip(slot.tooltip, false);
        box->setToggle(slot.enabled, false);
        const std::function<void()> changed = slot.changed;
        const std::function<void(bool)> toggled = slot.toggled;
        box->changeCallback = [changed]() { changed(); };
        box->toggleCallback = [box, toggled]() { toggled(!box->enabled.empty() && box->enabled[0] != 0); };
        return box;
    });
    registerTexProjectExport();
    PainterInputMapsPanel::install();
    // Paint layers dragged into or out of a mask stack: the window, and their pixels
    // converted into the other side's channel (each texture keeps its tile).
    EditorWindows::setFactory(PaintLayerConversionWindow::kWindowId,
                              [](Editor&) { return SmartReference<Window>(new PaintLayerConversionWindow()); });
    // The layer window, rebuilt when another project is selected.
    EditorWindows::setFactory(LayerWindow::kWindowId, [](Editor&) { return SmartReference<Window>(new LayerWindow()); });
    // The project's sync point settings ("syncpoint") and the sync map slots' preview.
    EditorWindows::setFactory(SyncPointSettingsWindow::kWindowId,
                              [](Editor&) { return SmartReference<Window>(new SyncPointSettingsWindow()); });
    SyncMapBox::PreviewHook = [](const SmartReference<TextureResource>& texture, const char* title) {
        TextureBox::previewTexture(texture, title);
    };
    LayerProject::selectedProjectChanged = [] {
        LayerWindow::selectedProjectChanged();
        SyncPointSettingsWindow::selectedProjectChanged();
    };
    // A layer selection change offers that layer's tools; a new vector, paint or decal
    // layer takes up the tool that edits it.
    LayerProject::paletteRebuildRequested = [] { VPTool::RequestPaletteRebuild = true; };
    LayerProject::toolRequested = [](uint32_t t) { VPTool::requestTool(t); };
    LayerProject::layerRemoving = &VPToolPaintBase::finishStrokeIntoRemovedLayer;
    StencilWidget::installStencilTextureService();
    // A custom symmetry axis follows the selected project's centre or a scene object.
    BrushSymmetrySettings::TrackedTransformHook = [](int32_t tracking, uint64_t objectId, matrix& out) {
        if (tracking == BrushSymmetrySettings::TrackTextureProject) {
            const LayerProject* project = LayerProject::selected;
            if (!project)
                return false;
            const vec3& lo = project->linkedMeshes.boundsMin;
            const vec3& hi = project->linkedMeshes.boundsMax;
            if (hi.x < lo.x || hi.y < lo.y || hi.z < lo.z)
                return false;
            out = matrix();
            out.m[12] = (lo.x + hi.x) * 0.5f;
            out.m[13] = (lo.y + hi.y) * 0.5f;
            out.m[14] = (lo.z + hi.z) * 0.5f;
            return true;
        }
        const Scene* scene = Editor::Main ? Editor::Main->getScene() : nullptr;
        const SceneObject* object = scene && tracking == BrushSymmetrySettings::TrackSceneObject
                                        ? scene->findObjectByID(objectId)
                                        : nullptr;
        if (!object)
            return false;
        out = object->getWorldTransform();
        return true;
    };
    LayerRowItem::saveSmartLayers = [](LayerProject* project, bool mask) {
        return LibrarySmartLayers::addKindToLibrary(project, mask, nullptr);
    };
    LayerRowItem::fillColor = [](LayerEffect* effect, int32_t channel) {
        auto* fill = dynamic_cast<EffectFill*>(effect);
        return fill ? fill->getSurface().getColor(channel) : vec4(1.0f, 1.0f, 1.0f, 1.0f);
    };
    // A library image dropped on a row becomes a fill's mask image.
    LayerRowItem::setFillImage = [](LayerEffect* effect, int32_t channel, const SmartReference<TextureResource>& image) {
        if (auto* fill = dynamic_cast<EffectFill*>(effect))
            fill->setChannelImage(uint32_t(channel), image);
    };
    // A paint layer's row menu: its painted contents cleared, its tools' settings reset.
    LayerRowItem::rasterizedTools.clearContents = [](Layer& layer) {
        if (auto* raster = dynamic_cast<EffectRasterized*>(layer.effect.get()))
            raster->clearContents();
    };
    LayerRowItem::rasterizedTools.resetTools = [](Layer& layer) {
        auto* raster = dynamic_cast<EffectRasterized*>(layer.effect.get());
        if (!raster)
            return;
        ToolPalette& palette = raster->getToolPalette();
        const ToolPalette defaults;
        for (int32_t tool = 0; tool < 5; ++tool)
            palette.setSettings(tool, defaults.getSettings(tool));
        Editor* editor = Editor::Main;
        if (!editor)
            return;
        for (const char* id : {BrushEditor::kWindowId, CloneStampEditor::sCloneEditorName, SmudgeEditor::sSmudgeEditorName})
            if (auto* brushes = editor->getWindow<BrushEditor>(id))
                brushes->syncUI(true);
        if (auto* fills = editor->getWindow<FillEditor>(FillEditor::kWindowId))
            fills->syncUI();
        if (auto* settings = editor->getWindow<LayerEffectWindow>(LayerEffectWindow::kWindowId))
            settings->syncUI(true);
    };
    // The stroke profiles' floating editor ("bezierwindow").
    registerBezierWindow();
    // The flood fill and gradient tools' settings windows, which the tools fill with
    // their panels.
    EditorWindows::setFactory(FillEditor::kWindowId, [](Editor&) { return SmartReference<Window>(new FillEditor()); });
    EditorWindows::setFactory(GradientEditor::kWindowId,
                              [](Editor&) { return SmartReference<Window>(new GradientEditor()); });
    // The gradient's ramps are the edited paint layer's.
    GradientEditor::paintLayerGradients = [] {
        GradientEditor::LayerGradients ramps;
        auto* paint = dynamic_cast<EffectPaint*>(LayerUtil::getEditorEffect());
        if (!paint)
            return ramps;
        ramps.color = &paint->colorGradients.gradients;
        ramps.alpha = &paint->alphaGradients.gradients;
        const LayerProject* project = paint->getProject();
        ramps.grayscale = [project](int32_t channel) { return LayerProject::channelIsGrayscale(project, channel); };
        return ramps;
    };
    // The layer settings window, and the effects' own controls inside it.
    EditorWindows::setFactory(LayerEffectWindow::kWindowId,
                              [](Editor&) { return SmartReference<Window>(new LayerEffectWindow()); });
    LayerEffectWindow::effectPanel = [](LayerEffect* effect, Layer*, AutoWindow* panel, AutoWindow* tools,
                                        ChannelBitmask channels) {
        placeLayerEffectPanel(effect, panel, tools, channels);
    };
    // The vector surface editors' preset row and menu act on the layer being edited.
    MaterialSurfaceEditor::brushPresets.palette = []() -> ToolPalette* {
        auto* effect = dynamic_cast<EffectRasterized*>(LayerUtil::getEditorEffect());
        return effect ? &effect->getToolPalette() : nullptr;
    };
    MaterialSurfaceEditor::brushPresets.save = [](bool toLibrary) {
        return BrushExport::saveBrushPreset(dynamic_cast<EffectRasterized*>(LayerUtil::getEditorEffect()), toLibrary);
    };
    MaterialSurfaceEditor::brushPresets.load = [](const std::string& path) {
        auto* effect = dynamic_cast<EffectRasterized*>(LayerUtil::getEditorEffect());
        return effect && effect->loadBrushFromFile(path.c_str());
    };
    // X inverts a mask in its settings while the layer painter or the flood fill is active.
    MaterialSurfaceEditor::invertTool = [] {
        const VPTool* tool = ToolState::editor().getActiveTool();
        const uint32_t type = tool ? tool->getType() : 0u;
        return type == makeToolCode('L', 'P', 'N', 'T') || type == makeToolCode('F', 'L', 'F', 'L');
    };
    MaterialSurfaceEditor::repaintFloodFill = [] {
        auto* fill = dynamic_cast<VPToolPaintFloodFill*>(ToolState::editor().getActiveTool());
        if (fill && fill->filling)
            fill->repaintFloodFill();
    };
    PaintLayerConversionWindow::convertPixels = [](Layer& layer, int32_t source, int32_t destination,
                                                   uint32_t mode) {
        auto* paint = dynamic_cast<EffectRasterized*>(layer.effect.get());
        const LayerProject* project = LayerProject::selected;
        const SmartReference<TextureResourceSet> set =
            paint && project ? paint->getChannelBufferSet(uint32_t(source)) : nullptr;
        if (!set || set->getEntries().empty())
            return false;
        const ChannelFormat from = project->getPaintChannelFormat(source);
        const ChannelFormat to = project->getPaintChannelFormat(destination);
        TextureResourceSet::TextureList converted;
        for (const SmartReference<TextureResource>& texture : set->getEntries()) {
            if (!texture)
                continue;
            rux::TextureDesc desc = texture->getDesc();
            desc.format = to.getPixelFormat();
            desc.sRGB = false;
            desc.renderTarget = true;
            SmartReference<TextureResource> copy = TextureResource::create(desc, nullptr, 0, texture->getTile());
            if (!copy)
                return false;
            formattedCopy(&copy->getTexture(), to, &texture->getTexture(), from, mode);
            converted.push_back(copy);
        }
        paint->setChannelBufferSet(uint32_t(destination), TextureResourceSet::create(converted));
        paint->clearChannelBufferSet(uint32_t(source));
        return true;
    };
    // The collapse question is the shell's OK/Cancel box (headless runs answer OK).
    PainterSceneObject::askOkCancel = [](const char* heading, const std::string& question) {
        return WindowSystem::dialogBox(WindowSystem::DIALOG_OK_CANCEL, question.c_str(), heading) ==
               WindowSystem::DIALOG_RESULT_AFFIRMATIVE;
    };
    registerViewportServices();
    // The 2D canvas lays its tiles out as the selected texture project does.
    {
        CanvasProjectHooks canvasHooks;
        canvasHooks.tileMode = []() -> int32_t {
            return LayerProject::selected ? LayerProject::selected->options.tmode : -1;
        };
        canvasHooks.renderTile = [](int32_t index, const UDIMTile& tile, int32_t count, int32_t mode, UDIMTile& out) {
            return UDIMTileToRenderUDIMTile(index, tile, count, mode, out);
        };
        // The image viewer's wireframe: the meshes every texture project paints.
        canvasHooks.paintableMeshes = []() {
            std::vector<SubMeshSceneObject*> meshes;
            const Scene* scene = Editor::Main ? Editor::Main->getScene() : nullptr;
            for (LayerProject* project : LayerUtil::getAllProjects(scene))
                for (SubMeshSceneObject* sub : LinkedMeshes::getPaintableMeshes(*project))
                    meshes.push_back(sub);
            return meshes;
        };
        canvasHooks.selectedProjectMeshIds = [](std::vector<uint64_t>& ids) {
            if (!LayerProject::selected)
                return false;
            for (SubMeshSceneObject* sub : LinkedMeshes::getPaintableMeshes(*LayerProject::selected))
                ids.push_back(sub->id);
            return true;
        };
        canvasHooks.tileForSubMesh = [](const SubMeshSceneObject* sub) {
            return LayerProject::selected && sub ? LayerProject::selected->getTileForMaterial(sub->getMaterial())
                                                 : UDIMTile::npos;
        };
        canvasHooks.linkedMaterialCount = []() -> int32_t {
            return LayerProject::selected ? int32_t(LayerProject::selected->getLinkedMaterials().size()) : 0;
        };
        setCanvasProjectHooks(std::move(canvasHooks));
    }
    // The colour pickers are the editor's "colorpicker" and "grayscalepicker" windows.
    {
        PickerWindowHooks pickerHooks;
        pickerHooks.show = [](const char* id, Window* window) {
            if (!Editor::Main || !window)
                return;
            if (Editor::Main->getWindow(id) != window)
                Editor::Main->registerWindow(id, SmartReference<Window>(window));
            Editor::Main->showWindow(window);
        };
        pickerHooks.hide = [](const char* id) {
            if (Editor::Main)
                Editor::Main->hideWindow(id);
        };
        pickerHooks.forceHistory = [] {
            if (Editor::Main)
                Editor::Main->forceHistory();
        };
        pickerHooks.undoHint = [](const char* label) { History::setUndoHint(label); };
        pickerHooks.makeWindows = true;
        // The screen colour sampler stays armed while a picker is open.
        pickerHooks.startSampler = [](const PickerSamplerRun& run) { return ColorSampler::spawnForPicker(run); };
        pickerHooks.stopSampler = [] { ColorSampler::get().setInactive(); };
        pickerHooks.samplerRunning = [] { return ColorSampler::get().waitingForInput(); };
        pickerHooks.samplerResult = [](int32_t channel, float* rgb) {
            const ColorSampler& sampler = ColorSampler::get();
            if (channel < 0 || channel >= int32_t(ColorSampler::kChannels) || !sampler.mSamples[size_t(channel)].valid)
                return false;
            const vec4& c = sampler.mSamples[size_t(channel)].color;
            rgb[0] = c.x, rgb[1] = c.y, rgb[2] = c.z;
            return true;
        };
        pickerHooks.samplerSourceType = [](uint32_t type) {
            if (ColorSampler::get().waitingForInput())
                ColorSampler::get().updateSourceType(type);
        };
        pickerHooks.samplerSourceChannel = [](int32_t channel) {
            if (ColorSampler::get().waitingForInput())
                ColorSampler::get().setSourceChannel(uint32_t(channel));
        };
        pickerHooks.projectChannels = [](uint32_t& channels) {
            if (!LayerProject::selected)
                return false;
            channels = LayerProject::selected->channels.word();
            return true;
        };
        pickerHooks.channelName = [](int32_t channel) { return getChannelName(channel); };
        pickerHooks.samplingScope = [] { return ColorSampler::get().mLayerScope; };
        pickerHooks.setSamplingScope = [](uint32_t scope) { ColorSampler::get().mLayerScope = scope; };
        PickerWindow::setHooks(std::move(pickerHooks));
        EditorWindows::setFactory(PickerWindow::kColorId, [](Editor&) {
            return SmartReference<Window>(PickerWindow::allocColorPickerWindow());
        });
        EditorWindows::setFactory(PickerWindow::kGrayscaleId, [](Editor&) {
            return SmartReference<Window>(PickerWindow::allocGrayscalePickerWindow());
        });
    }
    // The performance window's figures: the clock, the frames' timers, the viewport and
    // the scene.
    {
        PerfWindowHooks perfHooks;
        perfHooks.frameSeconds = [] { return double(AppClock::Step); };
        perfHooks.drawSeconds = [] {
            double seconds = 0.0;
            for (UIFrame* frame : UIFrame::getFrames())
                seconds += frame->getGPUTimer().getCPUSeconds();
            return seconds;
        };
        perfHooks.gpuSeconds = [] {
            double seconds = 0.0;
            for (UIFrame* frame : UIFrame::getFrames())
                seconds += frame->getGPUTimer().getGPUSeconds();
            return seconds;
        };
        perfHooks.reportsGPUTime = [] { return FrameTimer::reportsGPUTime(); };
        perfHooks.renderQuality = [] { return double(ViewportScene::getRenderQuality()); };
        perfHooks.sceneStatistics = []() -> std::string {
            const Scene* scene = Editor::Main ? Editor::Main->getScene() : nullptr;
            if (!scene)
                return std::string();
            const SceneStatistics& stats = scene->statistics;
            char triangles[32];
            StringFormat::printPrettyInt(triangles, sizeof triangles, stats.meshTriangles + stats.hairTriangles);
            char text[256];
            std::snprintf(text, sizeof text, "Total triangles: %s\nMesh memory: %.2f MB\nMesh VRAM: %.2f MB\nMesh VRAM RT: %.2fMB",
                          triangles, double(stats.meshMemory) / 1048576.0, double(stats.meshVideoMemory) / 1048576.0,
                          double(stats.rayTracingVideoMemory) / 1048576.0);
            return text;
        };
        perfHooks.verticalSync = [](bool on) { UIFrame::VerticalSync = on; };
        PerfWindow::setHooks(std::move(perfHooks));
        EditorWindows::setFactory(PerfWindow::kId, [](Editor&) { return SmartReference<Window>(new PerfWindow()); });
    }
    // A final render frees the viewports' large targets before it renders.
    FinalRender::ReleaseViewportResourcesHook = [] { ViewportScene::releaseResourcesForAllViewports(nullptr); };
    // The web viewer archive's thumbnail is one final render at the thumbnail's size.
    ViewerExport::RenderThumbnailHook = [](Scene* scene, CameraSceneObject* camera, uint32_t width, uint32_t height,
                                           const SceneRenderOptions& options) -> SmartReference<Image> {
        FinalRenderOptions finalOptions;
        finalOptions.width = width;
        finalOptions.height = height;
        finalOptions.format = RenderSceneObject::FormatJPEG;
        finalOptions.camera = camera;
        finalOptions.timeline = scene->timeline.get();
        RenderProgress progress;
        return FinalRender(scene).render(finalOptions, options, progress);
    };
    RenderQueue::CurrentViewportCameraHook = []() -> CameraSceneObject* {
        auto* viewport = Editor::Main ? dynamic_cast<ViewportScene*>(Editor::Main->getCurrentViewport()) : nullptr;
        return viewport ? viewport->getCurrentCamera() : nullptr;
    };
    // The render settings panel's render buttons and "Match Viewport".
    RenderSceneObject::RenderHook = [](RenderSceneObject& render, bool openAfter, bool askPath, uint32_t method) {
        RenderQueue::render(render, openAfter, askPath, method);
    };
    RenderSceneObject::PreviewImageHook = [](const char* path) {
        SmartReference<Resource> loaded = TextureResource::create(path, rux::TextureDesc(), 0, true);
        if (!loaded || loaded->getType() != TextureResource::kType)
            return false;
        TextureBox::previewTexture(SmartReference<TextureResource>(static_cast<TextureResource*>(loaded.get())), path);
        return true;
    };
    RenderSceneObject::CurrentViewportSizeHook = [](uint32_t& width, uint32_t& height) {
        const Viewport* viewport = Editor::Main ? Editor::Main->getCurrentViewport() : nullptr;
        if (!viewport)
            return false;
        const float w = viewport->getBounds().getWidth(), h = viewport->getBounds().getHeight();
        if (!(w >= 1.0f && h >= 1.0f))
            return false;
        width = uint32_t(w);
        height = uint32_t(h);
        return true;
    };
    ViewerExport::CurrentViewportCameraHook = RenderQueue::CurrentViewportCameraHook;
    LayerPainter::ViewerPositionHook = [](vec4& position) {
        const CameraSceneObject* camera = RenderQueue::CurrentViewportCameraHook();
        if (!camera)
            return false;
        const matrix world = camera->getWorldTransform();
        position = vec4(world.m[12], world.m[13], world.m[14], 1.0f);
        return true;
    };
    LayerPainter::FrameCameraHook = RenderQueue::CurrentViewportCameraHook;
    LayerPainter::ViewportSampleHook = [](float x, float y) {
        if (Viewport* viewport = Editor::Main ? Editor::Main->getCurrentViewport() : nullptr)
            (void)viewport->samplePixelLocal(vec4(x, y, 0.0f, 0.0f), false);
    };
    // The ray-tracing structures and the transparency atlas read materials through them.
    registerTraceMaterialTraits();
    registerTransparencyAtlasMaterials();
    // Again, for runs whose template step was left out (installing twice is harmless).
    MaterialWindows::installHooks();
    // The Materials window's buttons run the Material menu's commands.
    MaterialWindow::menuCommands = {
        [] { MainMenuMaterial::onNewMaterial(nullptr, nullptr); },
        [] { MainMenuMaterial::onDuplicateMaterial(nullptr, nullptr); },
        [] { MainMenuMaterial::onApplyMaterial(nullptr, nullptr); },
        [] { MainMenuMaterial::onImportMaterial(nullptr, nullptr); },
        [] { MainMenuMaterial::onExportMaterial(nullptr, nullptr); },
    };
    UpdateWindow::install();
    // Decal layers get their placing tool from the viewport tools above the effects.
    registerDecalTools();
    // Colour-selection layers pick their colours with the viewport colour picker.
    registerColorMaskPicker();
    // Drops onto a project with a Material ID map read and mask the ID colour there.
    registerMaterialDropColorHooks();
    // The clone stamp draws its source with the viewport's drawer.
    registerCloneStampMarker();
    // The painting tools show their brush's symmetry plane through the symmetry tool.
    registerBrushSymmetryDrawing();
    // The eyedropper catches its clicks with an input frame under the pointer.
    installColorSamplerInputFrame();
    // A running eyedropper is cancelled when a new scene starts or a file replaces it.
    if (Editor::SceneReplacingHook != &cancelColorSamplerOnSceneReplace) {
        sSceneReplacingBeforeSampler = Editor::SceneReplacingHook;
        Editor::SceneReplacingHook = &cancelColorSamplerOnSceneReplace;
    }
}

void LantrixServices::createEditor()
{
    registerEditorServices();
    Editor::Main = new Editor();
    EditorServices::createMainFrame();
    // A desktop frame logs the report when its first view is made; headless frames have
    // no view, so the report goes to the log with the main frame.
    if (WindowSystem::getHeadless())
        Log::info("%s", UserReport::prepareReportText().c_str());
    GUIRoot::setFileDropHandler(&dropOnFrame);
    // The plug-ins and the main menu sit above the editor: it reaches them by hooks.
    Editor::RunPluginHook = [](const char* path) { return PluginSystem::getMain().addAndRunPlugin(path); };
    Editor::SaveChangesPrompt = [](const char* title) { return MainMenu::askSaveChanges(title, "continuing"); };
    // The scene window's Import Model (its button and the outline's menu) is File > Import.
    SceneCommands::importModel = [] { MainMenu::onFileImportModel(nullptr, nullptr); };
    // Library assets dropped on the viewport or the outline load by their type.
    SceneCommands::loadLibraryAsset = &LibraryLoad::loadDropped;
    // Saving to the library asks for name and place in the create-asset window.
    LibraryHelper::openCreateWindow = [](Library::AssetType type, const std::string& name,
                                         const LibraryHelper::Serialize& serialize,
                                         const LibraryHelper::Thumbnail& thumbnail, AutoWindow* extra) {
        return CreateAssetWindow::open(type, name, serialize, thumbnail, extra);
    };
    // The scene or its selection as a USD object asset (File menu, the outline's menu).
    LibraryHelper::openUsdAssetWindow = [](bool selectedOnly) { LibraryUsdAsset::open(selectedOnly); };
    // Imported pictures get device-drawn previews (a frame strip shows its first frame).
    LibraryHelper::drawTexturePreview = &createTexturePreview;
    // Materials, skies, smart layers, brushes and USD models dropped on the library become user assets.
    LibraryHelper::importMaterial = &importLibraryMaterial;
    LibraryHelper::importSkyBox = &importLibrarySkyBox;
    LibraryHelper::importUsdObject = [](const ImportAssetData& data) { importLibraryUsdObject(data); };
    LibraryHelper::importSmartLayer = &importLibrarySmartLayer;
    LibraryHelper::importBrush = &importLibraryBrush;
    // A script that changes the library folders resets the open browsers too.
    LibraryHelper::resetBrowsers = [](bool folderPaths) {
        if (folderPaths)
            LibraryWindow::resetAllFolderPaths();
        else
            LibraryWindow::resetAllWindows();
    };
    // The outline, the viewport menu and the main menu add cameras, turntables, fog,
    // shadow catchers and lights alike.
    SceneCommands::addFog = [] { MainMenu::onAddFog(nullptr, nullptr); };
    SceneCommands::addShadowCatcher = [] { MainMenu::onAddShadowCatcher(nullptr, nullptr); };
    SceneCommands::addLight = [](int32_t type) { MainMenu::addLight(uint32_t(type)); };
    SceneCommands::addCamera = [] { MainMenu::onAddCamera(nullptr, nullptr); };
    SceneCommands::addTurntable = [] { MainMenu::onAddTurnTable(nullptr, nullptr); };
    SceneCommands::addBaker = [] { addBakeProjectCommand(); };
    // A material dropped on the outline goes onto the selection, as Material > Apply to Selection.
    SceneCommands::applyMaterial = [](Material* material) { MainMenuMaterial::applyToSelection(material); };
    registerBakerStatusBar();
    registerBakerEditorHooks();
    Editor::RegainFocusHook = [] { PluginSystem::getMain().regainFocus(); };
    Editor::SceneChangedHook = [] { PluginSystem::getMain().sceneChanged(); };
    // An undo while a stroke is still being painted first records the stroke.
    Editor::HistoryRevertingHook = [] { LayerPainter::engine().undoWereDeclared(); };
    LayerProject::painterVRAMDetails = [](ProjectVRAMDetails& details) {
        LayerPainter::engine().collectVRAMDetails(details);
        paintStrokeTransferVRAMDetails(details);
    };
    // A drag that ends in another frame closes its undo step through the GUI.
    GUI::EditorHooks hooks;
    hooks.historyCheck = [](const Input& input) {
        if (Editor::Main)
            Editor::Main->historyCheck(input);
    };
    hooks.checkGlobalInput = [](const Input& input) {
        if (Editor::Main)
            Editor::Main->checkGlobalInput(input);
        ColorSampler::get().globalInputKey(input);
    };
    // Whatever a closed menu's item changed becomes one undo step.
    hooks.menuClosed = [] {
        if (Editor::Main)
            Editor::Main->forceHistory();
    };
    GUI::setEditorHooks(hooks);
    // The texture box asks for an undo step the same way.
    UIServices::requestHistoryCheckHook = [] {
        if (Editor::Main)
            Editor::Main->setHistoryPushPending(true);
    };
    // The timeline names frame changes and asks for an undo state when playback stops.
    Timeline::SuggestUndoHintHook = [](const char* label) { History::suggestUndoHint(label); };
    Timeline::RequestHistoryHook = [] {
        if (Editor::Main)
            Editor::Main->setHistoryPushPending(true);
    };
    Animation::SceneOfEditorHook = [](const Editor* editor) { return editor->getScene(); };
    Animation::TimelineOfSceneHook = [](Scene* scene) { return scene->timeline.get(); };
    Animation::PoseObjectsHook = SceneObjectAnimator::poseObjects;
    Animation::PoseMaterialsHook = [](Scene* scene, const Timeline& timeline, bool force) {
        MaterialAnimator::setCurrentTimeForAll(scene->materials, timeline, force);
    };
    // A value edited on a keyed frame rewrites the key: the selected objects', and the
    // material window's selected material's.
    Animation::AimCamerasHook = SceneObjectAnimator::aimCamerasAtKeyedTargets;
    Animation::RewriteEditedKeysHook = [](Scene* scene, uint32_t frame) {
        SceneObjectAnimator::rewriteEditedKeys(scene, frame);
        auto* window = Editor::Main ? Editor::Main->getWindow<MaterialWindow>("material") : nullptr;
        if (Material* material = window ? window->getMaterialPalette().getSelected() : nullptr)
            material->getAnimator().propertySet().updateExistingKeyFramesFromCurrentSceneState(frame);
    };
    // The curve editor's curves of a locked object refuse edits.
    GraphCurveData::ObjectLockedHook = [](uint64_t id) {
        Scene* scene = Editor::Main ? Editor::Main->getScene() : nullptr;
        const SceneObject* object = scene ? scene->findObjectByID(id) : nullptr;
        return object && (object->flags & SceneObject::FlagLocked) != 0;
    };
    GraphCurveData::SetUndoHintHook = [](const char* label) { History::setUndoHint(label); };
    TimelineSelect::SetUndoHintHook = [](const char* label) { History::setUndoHint(label); };
    // The "Keyframes" window shows the main scene's timeline; its curve editor takes the
    // timeline window's hotkeys while keys are selected there.
    AnimatedPropertyEditor::TimelineHook = []() -> Timeline* {
        Scene* scene = Editor::Main ? Editor::Main->getScene() : nullptr;
        return scene ? scene->timeline.get() : nullptr;
    };
    TimelineEditor::CurveEditorHook = []() -> PropertyCurveEditor* {
        auto* keyframes = Editor::Main ? Editor::Main->getWindow<AnimatedPropertyEditor>("animprops") : nullptr;
        return keyframes ? keyframes->getPropertyCurveEditor() : nullptr;
    };
    // The Keyframes window's explorer lists the selection's animatable properties; the
    // curves are the properties picked in it, each under its nearest object (or the
    // material) that still holds it. The curve editor re-poses what it edits.
    AnimatedPropertyEditor::MakeExplorerHook = [] { return SmartReference<Control>(new PropertyExplorerControl()); };
    // The explorer's rows across an undo or redo step, by name and path.
    static std::vector<PropertyExplorerEntryState> sKeptExplorerRows;
    AnimatedPropertyEditor::SaveExplorerStateHook = [](Control* explorer) {
        // gatherEntryStates appends: rows of a step that was never restored must not
        // select anything at the next one.
        sKeptExplorerRows.clear();
        if (auto* tree = dynamic_cast<PropertyExplorerControl*>(explorer))
            tree->gatherEntryStates(sKeptExplorerRows);
    };
    AnimatedPropertyEditor::RestoreExplorerStateHook = [](Control* explorer) {
        if (auto* tree = dynamic_cast<PropertyExplorerControl*>(explorer))
            tree->applyEntryStates(sKeptExplorerRows);
        sKeptExplorerRows.clear();
    };
    AnimatedPropertyEditor::RefreshExplorerHook = [](Control* explorer) {
        if (auto* tree = dynamic_cast<PropertyExplorerControl*>(explorer))
            tree->refreshScene();
    };
    // A new palette selection shows in the Keyframes window's explorer at once.
    MaterialPalette::selectionShown = [] {
        auto* keyframes = Editor::Main ? Editor::Main->getWindow<AnimatedPropertyEditor>("animprops") : nullptr;
        if (auto* tree = keyframes ? dynamic_cast<PropertyExplorerControl*>(keyframes->getPropertyExplorerControl()) : nullptr)
            tree->refreshScene();
    };
    AnimatedPropertyEditor::SelectedMaterialHook = [] {
        auto* window = Editor::Main ? Editor::Main->getWindow<MaterialWindow>("material") : nullptr;
        Material* material = window ? window->getMaterialPalette().getSelected() : nullptr;
        return material ? material->name : std::string();
    };
    AnimatedPropertyEditor::SelectedPropertiesHook = [] {
        std::vector<AnimatedPropertyEditor::SelectedPropertyEntry> entries;
        auto* keyframes = Editor::Main ? Editor::Main->getWindow<AnimatedPropertyEditor>("animprops") : nullptr;
        auto* tree = keyframes ? dynamic_cast<PropertyExplorerControl*>(keyframes->getPropertyExplorerControl()) : nullptr;
        if (!tree)
            return entries;
        tree->dropOrphanedReferences();
        for (const PropertyExplorerEntry* node : tree->getSelectionList()) {
            if (!node->property)
                continue;
            AnimatedPropertyEditor::SelectedPropertyEntry entry;
            entry.property = node->property;
            for (const PropertyExplorerEntry* up = node->parent; up; up = up->parent) {
                if (up->objectId != 0)
                    entry.objectIds.push_back(up->objectId);
                entry.underMaterial = entry.underMaterial || up->isMaterial;
            }
            entries.push_back(std::move(entry));
        }
        return entries;
    };
    Animation::EditorsFollowSelectionHook = [] {
        if (auto* keyframes = Editor::Main ? Editor::Main->getWindow<AnimatedPropertyEditor>("animprops") : nullptr)
            keyframes->syncCurvesWithSelection();
    };
    GraphCurveData::LinkedPropertiesHook = [](uint64_t id, bool material,
                                              const std::string& materialName) -> AnimatedPropertySet* {
        Scene* scene = Editor::Main ? Editor::Main->getScene() : nullptr;
        if (!scene)
            return nullptr;
        if (material) {
            Material* found = scene->materials.get(materialName.c_str());
            return found ? &found->getAnimator().propertySet() : nullptr;
        }
        SceneObject* object = scene->findObjectByID(id);
        return object && object->animator ? &object->animator->properties : nullptr;
    };
    PropertyCurveEditor::SelectedObjectPropertiesHook = [] {
        std::vector<PropertyCurveEditor::ObjectProperty> shown;
        Scene* scene = Editor::Main ? Editor::Main->getScene() : nullptr;
        for (const SmartReference<SceneObject>& object : scene ? scene->selection : std::vector<SmartReference<SceneObject>>())
            if (object && object->animator)
                for (AnimatedProperty* property : object->animator->properties.properties())
                    shown.push_back({object->id, property});
        return shown;
    };
    AnimatedPropertyEditor::SelectedPropertySetsHook = [] {
        std::vector<AnimatedPropertySet*> sets;
        Scene* scene = Editor::Main ? Editor::Main->getScene() : nullptr;
        for (const SmartReference<SceneObject>& object : scene ? scene->selection : std::vector<SmartReference<SceneObject>>())
            if (object && object->animator)
                sets.push_back(&object->animator->properties);
        return sets;
    };
    AnimatedPropertyEditor::ObjectHoldsPropertyHook = [](uint64_t id, const AnimatedProperty* property) {
        Scene* scene = Editor::Main ? Editor::Main->getScene() : nullptr;
        const SceneObject* object = scene ? scene->findObjectByID(id) : nullptr;
        return object && object->animator && object->animator->properties.containsProperty(property);
    };
    PropertyCurveEditor::SelectedMaterialPropertiesHook = []() -> const AnimatedPropertySet* {
        auto* window = Editor::Main ? Editor::Main->getWindow<MaterialWindow>("material") : nullptr;
        Material* material = window ? window->getMaterialPalette().getSelected() : nullptr;
        return material ? &material->getAnimator().propertySet() : nullptr;
    };
    PropertyCurveEditor::RefreshSceneHook = [](const std::vector<uint64_t>& ids, const std::string& materialName) {
        Scene* scene = Editor::Main ? Editor::Main->getScene() : nullptr;
        if (!scene)
            return;
        if (Material* material = materialName.empty() ? nullptr : scene->materials.get(materialName.c_str()))
            if (scene->timeline)
                material->getAnimator().setCurrentTime(*scene->timeline, true);
        for (const uint64_t id : ids)
            if (SceneObject* object = scene->findObjectByID(id); object && object->animator)
                object->animator->setCurrentTime(object->animator->getCurrentTime(), true);
        ++scene->changeCount;
    };
    // Tool windows of the libraries above the editor, made by its init under their ids.
    ShellWindows::registerFactories();
    ImageWindows::registerWithEditor();
    UserKeysEditor::registerWithEditor();
    // The main menu ("mainmenu", made by the editor's init) carries the shell's commands
    // and the plug-in menu; global keys reach it, as every registered window, through
    // the editor, so its entries run by their hotkeys.
    EditorWindows::setFactory("mainmenu", [](Editor&) { return SmartReference<Window>(new MainMenu()); });
    // The brush editors edit the brushes of the painted layer's tool palette.
    installBrushEditorHooks();
    EditorWindows::setFactory(BrushEditor::kWindowId, [](Editor&) { return SmartReference<Window>(new BrushEditor()); });
    EditorWindows::setFactory(SmudgeEditor::sSmudgeEditorName,
                              [](Editor&) { return SmartReference<Window>(new SmudgeEditor()); });
    EditorWindows::setFactory(CloneStampEditor::sCloneEditorName,
                              [](Editor&) { return SmartReference<Window>(new CloneStampEditor()); });
    EditorWindows::setFactory("timeline",
                              [](Editor& editor) { return SmartReference<Window>(new TimelineEditor(&editor)); });
    // The render passes drawer opens this window for a pass's settings.
    EditorWindows::setFactory("componentviewsettings",
                              [](Editor&) { return SmartReference<Window>(new ComponentViewSettingsWindow()); });
    // The library browsers ("library0".."library7") show the editor's library.
    LibraryWindow::registerWithEditor();
    BackdropImageBox::install();
    LightGelBox::install();
    ShadowCatcherBoxes::install();
    // The split tree and the 3D viewport's "Canvas" item make 2D canvases through this.
    ViewportNode::CanvasFactory = [] { return static_cast<Viewport*>(new ViewportCanvas()); };
}

// The borderless main frame draws its own title bar, with the main menu at its left
// and the menu's quit command behind the close button.
static void placeTitleBar()
{
    UIFrame* main = UIFrame::getMainFrame();
    if (!main || !main->getRoot() || !Editor::Main)
        return;
    Window* menu = Editor::Main->getWindow("mainmenu");
    main->getRoot()->setTitleBar(
        SmartReference<Control>(new TitleBar(menu, ControlCallback(&MainMenu::onCloseButton, nullptr))));
}

void LantrixServices::initEditor(int32_t traceBackend)
{
    if (Editor::Main)
        Editor::Main->init(traceBackend);
    // The tool bar builds its buttons on the first tick (no selection has changed yet).
    VPTool::RequestPaletteRebuild = true;
    placeTitleBar();
    // The preferences and console windows ("preferences", "console").
    ShellWindows::create(Editor::Main, traceBackend);
}

void LantrixServices::minimizeMainFrame()
{
    if (UIFrame* main = UIFrame::getMainFrame())
        main->minimize();
}

void LantrixServices::queueWorkspaceLoad(const std::string& name) { EditorServices::queueWorkspaceLoad(name); }
void LantrixServices::queueWorkspaceResetDefault() { EditorServices::queueWorkspaceResetDefault(); }

bool LantrixServices::loadScene(const std::string& path, int32_t mode)
{
    return Editor::Main && Editor::Main->loadScene(path.c_str(), mode, true, false);
}

void LantrixServices::sceneWasLoaded()
{
    if (Editor::Main)
        Editor::Main->sceneWasLoaded();
}

void LantrixServices::checkForUpdates() { EditorServices::checkForUpdates(); }

void LantrixServices::checkAutoSave()
{
    if (Editor::Main)
        Editor::Main->checkAutoSaveSystem();
}

void LantrixServices::showMainFrame()
{
    if (UIFrame* main = UIFrame::getMainFrame()) {
        main->setHidden(false);
        main->setActive();
    }
}

// ---- Tick ----

void LantrixServices::tickClock() { AppClock::tick(-1.0f); }
void LantrixServices::updateFrames() { UIFrame::updateAll(); }

bool LantrixServices::mainFrameDisabled()
{
    UIFrame* main = UIFrame::getMainFrame();
    return main && !main->getEnabled();
}

void LantrixServices::cleanShaderTransactions() { ShaderCompileJob::cleanupCompletedTransactions(); }

void LantrixServices::requestSelectedComposite()
{
    if (LayerProject* project = LayerProject::selected)
        project->requestComposite({4, std::string()}, "Selected Project Automatic Recomposite Check");
}

void LantrixServices::updateAnimation() { Animation::update(Editor::Main); }
void LantrixServices::updateEditor()
{
    // The main menu follows the workspace list, and is rebuilt before a queued workspace
    // operation runs; both outside any menu callback.
    if (MainMenu* menu = Editor::Main ? MainMenu::findMainMenu() : nullptr) {
        if (Editor::Main->getQueuedWorkspaceOperation() != Editor::WorkspaceNone)
            menu->reset();
        else if (Editor::Main->isWorkspaceMenuDirty())
            menu->refreshWorkspaceMenu();
    }
    // The workspace tabs follow the files after any workspace operation (on the next tick).
    if (WorkspaceBar* bar = WorkspaceBar::getInstance())
        if (Editor::Main && (Editor::Main->getQueuedWorkspaceOperation() != Editor::WorkspaceNone ||
                             Editor::Main->isWorkspaceMenuDirty()))
            bar->requestRefresh();
    EditorServices::update();
    // The profile editor serves its show and hide requests once a tick, shown or not.
    if (auto* profiles = Editor::Main ? Editor::Main->getWindow<BezierWindow>(BezierWindow::windowID) : nullptr)
        profiles->update();
    // The eyedropper follows the mouse while it runs.
    ColorSampler::get().update();
    // The paint engine's tick: buffers follow the armed tools, stalled strokes go on.
    LayerPainter::engine().update();
    // The plug-in system joins the editor with it; until then the shell drives it.
    PluginSystem::getMain().update();
}
void LantrixServices::processEvents() { EditorServices::processEvents(); }
void LantrixServices::processRecomposites() { LayerProject::processRecompositePile(false); }

void LantrixServices::updateScene()
{
    if (Editor::Main && Editor::Main->getScene())
        Editor::Main->getScene()->update();
}

void LantrixServices::updateRayTracing() { EditorServices::updateRayTracing(); }

void LantrixServices::historyCheck()
{
    if (UIFrame* active = UIFrame::getActive())
        EditorServices::historyCheck(active->getInput());
}

bool LantrixServices::runScript(const std::string& path) { return PluginSystem::getMain().addAndRunPlugin(path.c_str()); }
void LantrixServices::updateLocatorStatus() { EditorServices::updateLocatorStatus(); }

// ---- Viewports ----

void LantrixServices::beginViewportTimer() { ViewportScene::RenderTimer.beginFrame(); }
void LantrixServices::pushProfileGroup(const char* name) { rux::Render::pushProfileGroup(name); }
void LantrixServices::popProfileGroup() { rux::Render::popProfileGroup(); }
void LantrixServices::beginShaderTransaction() { ShaderCompileJob::beginTransaction(); }
uint64_t LantrixServices::endShaderTransaction() { return ShaderCompileJob::endTransaction(); }
void LantrixServices::updateViewports(uint64_t frameID) { ViewportScene::updateAll(frameID); }
void LantrixServices::waitForShaderCompileJobs(uint64_t transaction)
{
    ViewportScene::waitForShaderCompileJobs(transaction);
}

void LantrixServices::renderViewportScenes()
{
    for (ViewportScene* viewport : ViewportScene::getAllViewports())
        if (viewport->shouldRenderScene())
            viewport->renderScene();
}

void LantrixServices::endViewportTimer() { ViewportScene::RenderTimer.endFrame(); }

// ---- Drawing ----

void LantrixServices::setPixelRatio(float pixelsPerPoint) { GUIDraw::setPixelRatio(pixelsPerPoint); }

void LantrixServices::loadProjection(float width, float height)
{
    // The GUI draws in points: x to the right, y up, origin at the bottom left.
    rux::Mat::setMode(rux::Mat::PROJECTION);
    rux::Mat::loadOrtho(0.0f, width, 0.0f, height, -1.0f, 1.0f, 0.0f);
    rux::Mat::setMode(rux::Mat::MODEL);
    rux::Mat::loadIdentity();
}

void LantrixServices::clearDisplay()
{
    if (rux::Render::getInitialized())
        rux::Render::clear(kClearAll, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0);
}

void LantrixServices::drawGUI(UIFrame* frame) { GUI::draw(frame ? frame->getGUI() : nullptr); }
void LantrixServices::drawFinished() { EditorServices::drawFinished(); }

// ---- Background ----

void LantrixServices::updateAutoSave()
{
    if (Editor::Main)
        Editor::Main->updateAutoSaveSystem();
}

bool LantrixServices::timelinePlaying() { return Animation::isPlaying(Editor::Main); }

// ---- Redraw ----

uint64_t LantrixServices::changeStamp()
{
    uint64_t stamp = Log::getBufferLength(false);
    stamp = stamp * 1099511628211ull + UIFrame::getFrames().size();
    if (Editor::Main)
        if (const Scene* scene = Editor::Main->getScene())
            stamp = stamp * 1099511628211ull + scene->changeCount;
    return stamp * 1099511628211ull + BakerQueue::shownStamp();
}

bool LantrixServices::pictureRefining()
{
    for (const ViewportScene* viewport : ViewportScene::getAllViewports()) {
        const SceneRenderer* renderer = viewport->getSceneRenderer();
        if (renderer && viewport->shouldRenderScene() &&
            renderer->getAccumulationProgress(viewport->getRenderOptions()) < 1.0f)
            return true;
    }
    return timelinePlaying() || Progress::isOpen();
}
void LantrixServices::cancelBakes() { BakerQueue::cancel(nullptr); }
void LantrixServices::processBakes() { BakerQueue::process(BakerQueue::defaultBudget()); }

// ---- Quit ----

void LantrixServices::releaseViewportResources() { ViewportScene::releaseResourcesForAllViewports(nullptr); }
void LantrixServices::destroyFrames() { UIFrame::destroyAll(); }

void LantrixServices::destroyEditor()
{
    PickerWindow::freePickerWindow();
    delete Editor::Main;
    Editor::Main = nullptr;
}

void LantrixServices::destroyGUIDraw() { GUIDraw::destroy(); }
void LantrixServices::shutDownDevice() { RenderDevice::quit(); }

void LantrixServices::endProcess(int32_t status)
{
    // _exit runs no exit handlers and flushes no stdio buffers: piped output (and the
    // log file) would lose its tail.
    std::fflush(stdout);
    std::fflush(stderr);
    std::fflush(nullptr);
    _exit(status);
}

}  // namespace qorv
