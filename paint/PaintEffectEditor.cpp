/*
 * Holds working copies of a tool's surface, channels, stroke style and brush, and lays out
 * controls that edit those copies in place. The controls' handlers push edits into the tool
 * palette and then store the hash of the palette entry, so that animateSelf() can tell an outside
 * change from the panel's own. An outside change goes the other way: the copies are taken again
 * and the layout is rebuilt. Handlers that need other controls set mRebuildPending and leave the
 * rebuild to a later frame. The functions the layer hands over may be unset, so they are tested
 * before they are called.
 */
#include "paint/PaintEffectEditor.h"

#include "core/FileSystem.h"
#include "core/FileType.h"
#include "core/Hash.h"
#include "core/Log.h"
#include "gui/Buttons.h"
#include "gui/DragDrop.h"
#include "gui/DragPayloadFiles.h"
#include "gui/GUIDraw.h"
#include "gui/Text.h"
#include "material/DragPayloadMaterial.h"
#include "paint/BrushEditor.h"
#include "paint/GradientEditor.h"
#include "paint/LayerPainter.h"
#include "paint/VPToolPaintBase.h"
#include "paint/VPToolPaintFloodFill.h"
#include "paint/VPToolPaintGradient.h"
#include "render/ToolState.h"
#include "scene/Editor.h"
#include "scene/Event.h"
#include "scene/History.h"
#include "scene/Scene.h"
#include "texproject/LayerProject.h"

#include <algorithm>

namespace qorv {

namespace {

constexpr uint64_t kPaintEffectFnvPrime = 0x100000001b3ull;
// This is a bit set holding channel 0, while the next constant is a channel index that has to be
// shifted before use: 1u << 1 gives the bit 2.
constexpr uint32_t kPaintEffectMaskChannel = 1u;
constexpr int32_t kPaintEffectNormalChannel = 1;

// Feeds the word in low byte first, multiplying before the xor. 0x0102 goes in as 02, 01, 00, 00;
// another byte order would give another hash.
uint64_t paintEffectMixWord(uint64_t hash, uint32_t word)
{
    for (int i = 0; i < 4; ++i)
        hash = (hash * kPaintEffectFnvPrime) ^ ((word >> (8 * i)) & 0xFFu);
    return hash;
}

uint32_t paintEffectActiveToolType()
{
    const VPTool* tool = ToolState::editor().getActiveTool();
    return tool ? tool->getType() : 0u;
}

}  // namespace

// The copies are filled before placeGUI(), which reads them and hands out pointers to them. The
// hash comes last, so the first frame compares against the entry the copies came from.
PaintEffectEditor::PaintEffectEditor(PaintLayer layer) : AutoWindow(kWindowName), mLayer(std::move(layer))
{
    setText(kWindowName);
    setVisibleFrame(false);
    setBackground(GUIDraw::createTexture(kBackground).get());
    setPadding(0.0f, 2.0f, 4.0f, 4.0f);
    setUndoTag("Modify Paint Material");
    const int32_t tool = toolId();
    if (ToolPalette* palette = mLayer.palette ? mLayer.palette() : nullptr) {
        // With no painting tool in hand, the palette's own active tool supplies the copies, so the
        // panel does not start from default settings.
        const PaintToolSettings& settings = palette->getSettings(tool < 0 ? palette->activeTool : tool);
        mSurface = settings.surface;
        mChannels = paletteChannels(settings);
        mVector = settings.vector;
        mBrush = palette->getSettings(PaintToolBrush).brush;
    }
    placeGUI();
    mSettingsHash = paletteHash();
}

PaintEffectEditor::~PaintEffectEditor()
{
    if (Editor::Main)
        Editor::Main->hideWindow("savepreset");
    // The rows edit this panel's copies in place: they go first, while the copies last.
    clearElements();
}

// The painter and the eraser share the brush entry, so code that must tell them apart has to look
// at the tool type and not at this id.
int32_t PaintEffectEditor::toolIdFor(uint32_t toolType)
{
    switch (toolType) {
    case VPToolLayerPainter::kType:
    case VPToolLayerEraser::kType: return PaintToolBrush;
    case VPToolPaintGradient::kType: return PaintToolGradient;
    case VPToolPaintFloodFill::kType: return PaintToolFill;
    case makeToolCode('C', 'L', 'S', 'T'): return PaintToolCloneStamp;
    case VPToolSmudge::kType: return PaintToolSmudge;
    default: return -1;
    }
}

int32_t PaintEffectEditor::toolId() const { return toolIdFor(paintEffectActiveToolType()); }

ChannelBitmask PaintEffectEditor::paletteChannels(const PaintToolSettings& settings) const
{
    // Inside a mask the tool's bits come back unfiltered, because the project's channel set does
    // not apply there.
    if (mLayer.insideMask && mLayer.insideMask())
        return settings.channelBits;
    const ChannelBitmask project = mLayer.projectChannels ? mLayer.projectChannels() : ChannelBitmask(0u);
    // A tool set to 0b0111 in a project with 0b0101 yields 0b0101. Without a project function the
    // result is empty.
    return ChannelBitmask(settings.channelBits.word() & project.word());
}

ChannelBitmask PaintEffectEditor::allowedChannels() const
{
    if (mLayer.insideMask && mLayer.insideMask())
        return ChannelBitmask(kPaintEffectMaskChannel);
    return mLayer.projectChannels ? mLayer.projectChannels() : ChannelBitmask(0u);
}

bool PaintEffectEditor::brushPaintsTubes() const
{
    // The eraser uses the same palette entry but answers false here, so its hash leaves the stroke
    // style out.
    if (paintEffectActiveToolType() != VPToolLayerPainter::kType)
        return false;
    const ToolPalette* palette = mLayer.palette ? mLayer.palette() : nullptr;
    return palette && palette->getSettings(PaintToolBrush).brush.projection.mode() == BrushProjectionMode::Tube;
}

void PaintEffectEditor::placeGUI()
{
    clearElements();
    // Clearing the elements drops the windows these two pointers name, so they are reset at once;
    // the branches below set them again only where such a window is made.
    mSurfaceControls = nullptr;
    mSurfaceEditor = nullptr;
    mRebuildPending = false;
    const uint32_t type = paintEffectActiveToolType();
    const int32_t tool = toolIdFor(type);
    // Stored even when it is -1; otherwise animateSelf() would see a tool change on each frame
    // without a painting tool.
    mPlacedTool = tool;
    // Set before the surface editor is placed, since placeSurfaceEditor() picks the editor type
    // and the tube fields from it.
    mTube = brushPaintsTubes();
    if (mTube && mLayer.placeTubeProfile) {
        mLayer.placeTubeProfile(*this, mVector, mBrush, uint32_t(mSurface.projector.mode), [this] { profileChanged(); });
        addReturn();
    }
    const ChannelBitmask allowed = allowedChannels();
    if (tool == PaintToolGradient) {
        if (mLayer.insideMask && mLayer.insideMask()) {
            // A mask's gradient lays the Mask channel alone: nothing to choose.
            GradientEditor::placeGradientSettings(*this, ChannelBitmask(kPaintEffectMaskChannel));
        } else {
            // The gradient has no use for the normal map.
            const uint32_t offered = allowed.word() & ~(1u << kPaintEffectNormalChannel);
            // Drops the low 24 bits that are not offered and keeps the top byte as it was: with
            // 0b0101 offered, 0xFF000007 becomes 0xFF000005. Only the copy is narrowed here; the
            // palette entry is written when a box is clicked.
            mChannels = ChannelBitmask(mChannels.word() & (offered | ~0xFFFFFFu));
            placeChannelSelector(*this, ChannelBitmask(offered), tool);
            GradientEditor::placeGradientSettings(*this, ChannelBitmask(mChannels.word() & offered));
        }
    } else if (tool >= 0) {
        SmartReference<AutoWindow> controls(new AutoWindow("Surface Controls"));
        controls->setText("Surface Controls");
        controls->setVisibleFrame(false);
        controls->setBackground(GUIDraw::createTexture(kBackground).get());
        controls->setPadding(0.0f, 0.0f, 4.0f, 4.0f);
        // As wide as the panel: a row lying outside its window's bounds takes no clicks.
        controls->setStretchable(true, false);
        const bool surfaceTool = type == VPToolLayerPainter::kType || type == VPToolPaintFloodFill::kType;
        if (surfaceTool)
            mSurface.load();
        if (surfaceTool && mLayer.placeSurfaceEditor)
            placeSurfaceEditor(*controls, allowed, type == VPToolLayerPainter::kType);
        // Without the surface editor the channels are still the tool's to choose.
        if (!mSurfaceEditor)
            placeChannelSelector(*controls, allowed, tool);
        controls->arrangeElements();
        addElement(controls);
        addReturn();
        // A plain pointer beside the element list's hold on the window; it is good until the next
        // clearElements().
        mSurfaceControls = controls.get();
    }
    arrangeElements();
}

// Gives the editor pointers to this panel's members and callbacks that capture the panel, so the
// editor must be gone before the panel is.
void PaintEffectEditor::placeSurfaceEditor(AutoWindow& controls, ChannelBitmask allowed, bool painter)
{
    SurfaceEditorSetup setup;
    setup.surface = &mSurface;
    setup.channels = &mChannels;
    setup.allowed = allowed;
    setup.type = !painter ? 0 : mTube ? 3 : 1;
    setup.into = &controls;
    setup.previewWindow = mLayer.previewWindow.get();
    // Inside the lambda, surfaceChanged() is the panel's method and not the setup field being
    // assigned, so the call does not recurse.
    setup.surfaceChanged = [this] {
        changed();
        surfaceChanged();
    };
    setup.channelsChanged = [this] {
        changed();
        if (ToolPalette* palette = mLayer.palette ? mLayer.palette() : nullptr)
            palette->setChannelMask(toolId(), mChannels);
        // Taken after the push, so the next frame does not mistake this edit for one made
        // elsewhere and rebuild the layout under the user.
        mSettingsHash = paletteHash();
        setBounds(getBounds());
    };
    setup.projectionChanged = [this] {
        // The tools offered (the tile strip tool) and the Alpha row's alignment box follow
        // the projection.
        VPTool::RequestPaletteRebuild = true;
        changed();
        surfaceChanged();
        mRebuildPending = true;
        // The project's effect panels follow the projection too.
        if (LayerProject::selected) {
            SmartReference<EventLayerProjectRequest> request(new EventLayerProjectRequest(LayerProject::selected));
            request->flags[kRequestRebuildUI] = 1;
            EventQueue::pushEvent(request, "Tube Paint UI needs rebuilt (projection changed)");
        }
    };
    // The position is passed as zero because dragDropped() uses it only when it hands an unknown
    // payload to the base class.
    setup.previewDrop = [this](const SmartReference<DragPayload>& payload) { return dragDropped(0.0f, 0.0f, payload); };
    if (mTube) {
        setup.vector = &mVector;
        setup.maskChanged = [this] {
            if (ToolPalette* palette = mLayer.palette ? mLayer.palette() : nullptr)
                palette->setVector(PaintToolBrush, mVector);
            mSettingsHash = paletteHash();
            changed();
        };
        setup.maskAlignmentChanged = [this] { mRebuildPending = true; };
        // Both links are needed, the previewer to draw and the layer as the source of the strokes.
        // With either unset, the three tube preview fields stay empty.
        if (mLayer.strokePreviewer && mLayer.effect) {
            setup.tubePreviewer = mLayer.strokePreviewer;
            setup.tubeSource = mLayer.effect;
            setup.tubePreviewHash = [this] { return tubePreviewHash(); };
        }
    }
    // The result may be null; placeGUI() then falls back to plain channel boxes.
    mSurfaceEditor = mLayer.placeSurfaceEditor(setup);
}

void PaintEffectEditor::profileChanged()
{
    if (ToolPalette* palette = mLayer.palette ? mLayer.palette() : nullptr) {
        palette->setVector(PaintToolBrush, mVector);
        // The drawer edits the brush copy as well as the style, and animateSelf() overwrites that
        // copy from the palette on each frame. Without this push the edit would be lost on the
        // next one.
        palette->setBrush(PaintToolBrush, mBrush);
    }
    mSettingsHash = paletteHash();
    syncBrushEditor();
    changed();
}

void PaintEffectEditor::syncBrushEditor()
{
    // Does nothing while there is no main editor or no brush editor window to refresh.
    if (auto* brushes = Editor::Main ? Editor::Main->getWindow<BrushEditor>("brusheditor") : nullptr)
        brushes->syncUI(false);
}

void PaintEffectEditor::placeChannelSelector(AutoWindow& window, ChannelBitmask offered, int32_t tool)
{
    window.emplaceElement<Text>("Active Maps");
    window.addReturn();
    for (int32_t channel = 0; channel < kChannelCount; ++channel) {
        if (!offered.has(channel))
            continue;
        auto* box = window.emplaceElement<CheckBox>(getChannelName(channel));
        // The box reads mChannels through its getter and keeps no state of its own here, so it
        // shows the copy's current value. The channel and tool are captured by value, as the loop
        // variable is gone by the time of a click.
        box->trackLambda<bool>([this, channel]() { return mChannels.has(channel); },
                               [this, channel, tool](bool on) {
                                   const uint32_t bit = 1u << uint32_t(channel);
                                   // Changes one bit and leaves the rest: switching channel 2 off
                                   // turns 0b0111 into 0b0011, and switching it on again restores
                                   // 0b0111.
                                   mChannels = ChannelBitmask(on ? mChannels.word() | bit : mChannels.word() & ~bit);
                                   if (ToolPalette* palette = mLayer.palette ? mLayer.palette() : nullptr)
                                       palette->setChannelMask(tool, mChannels);
                                   mSettingsHash = paletteHash();
                                   // The gradient shows a ramp per chosen channel.
                                   if (tool == PaintToolGradient)
                                       mRebuildPending = true;
                                   changed();
                               });
        window.addReturn();
    }
}

// A stroke style field that is not mixed in here can change without the panel or the tube preview
// noticing, so a new setting that alters the stroke belongs in this list. The order of mixing is
// part of the result.
uint64_t PaintEffectEditor::vectorHash(const VectorSettings& v)
{
    Hash h;
    for (const float value : {v.warp, v.warpFrequency, v.modulation, v.modulationFrequency, v.taperStartPosition,
                              v.taperEndPosition, v.taperStartFalloff, v.taperEndFalloff, v.taperStartAmount,
                              v.taperEndAmount, v.endRounding, v.stretch, v.width, v.contourAmplitude, v.maskRotation})
        h.mix(value);
    h.mix(v.renderMode);
    h.mix(v.contour.getHash(Hash::Basis));
    h.mix(v.contourChannels);
    for (const bool flag : {v.taperMirror, v.overlap, v.pointSplots, v.maskEnabled, v.alignMask})
        h.mix(flag);
    // A missing mask mixes in 0 rather than being skipped, so the number of mixed values stays the
    // same.
    h.mix(v.alphaMask ? v.alphaMask->getHash() : uint64_t(0));
    return h.get();
}

// Decides what counts as a change for the panel: whatever this hash leaves out does not trigger a
// new copy of the settings in animateSelf().
uint64_t PaintEffectEditor::calcHash(const MaterialSurface& surface, ChannelBitmask channels) const
{
    const bool mask = mLayer.insideMask && mLayer.insideMask();
    uint64_t hash = surface.getHash(uint32_t(kChannelCount));
    // Inside a mask the channel argument is ignored and the fixed mask bit is used, so entries
    // that differ only in their channels hash alike there.
    hash = paintEffectMixWord(hash, mask ? kPaintEffectMaskChannel : channels.word());
    // A brush-placed surface stepping through a sprite sheet draws as many frames as the
    // brush tip holds: a new count lays the panel (and its preview) out again.
    if (surface.projector.mode == Projector::FitToBrush && surface.projector.useSpriteSheet)
        hash = paintEffectMixWord(hash, uint32_t(LayerPainter::engine().getMaterialSurfaceFrameCount()));
    if (brushPaintsTubes()) {
        const ToolPalette* palette = mLayer.palette ? mLayer.palette() : nullptr;
        // The palette is not tested again because brushPaintsTubes() is true only when there is
        // one. The style is read from the palette and not from mVector, so an edit made elsewhere
        // shows up.
        hash = Hash(hash).mix(vectorHash(palette->getSettings(PaintToolBrush).vector)).get();
    }
    return hash;
}

uint64_t PaintEffectEditor::tubePreviewHash() const
{
    // The surface and channels come from the panel's copies, the brush and style from the palette.
    // A style edit therefore moves this hash once it has been pushed, not before.
    Hash h;
    h.mix(mSurface.getHash(uint32_t(kChannelCount)));
    if (const ToolPalette* palette = mLayer.palette ? mLayer.palette() : nullptr) {
        const PaintToolSettings& brush = palette->getSettings(PaintToolBrush);
        h.mix(brush.brush.getHash());
        h.mix(vectorHash(brush.vector));
    }
    h.mix(mChannels.word());
    return h.get();
}

uint64_t PaintEffectEditor::paletteHash() const
{
    const ToolPalette* palette = mLayer.palette ? mLayer.palette() : nullptr;
    const int32_t tool = toolId();
    if (!palette || tool < 0)
        return calcHash(mSurface, mChannels);
    const PaintToolSettings& settings = palette->getSettings(tool);
    return calcHash(settings.surface, paletteChannels(settings));
}

void PaintEffectEditor::surfaceChanged()
{
    ToolPalette* palette = mLayer.palette ? mLayer.palette() : nullptr;
    const int32_t tool = toolId();
    // An empty project channel set is treated like a missing project: nothing is written to the
    // palette, and the edit stays in the copies.
    if (palette && tool >= 0 && mLayer.projectChannels && mLayer.projectChannels().word() != 0) {
        palette->setSurface(tool, mSurface);
        palette->setChannelMask(tool, mChannels);
        // A surface placed by the brush draws its dabs with programs of their own.
        LayerPainter::engine().preloadShaderPermutations();
        // A mask's brush editor shows the mask's surface.
        if (mLayer.insideMask && mLayer.insideMask())
            syncBrushEditor();
    }
    // Runs whether or not anything was pushed, so the stored hash matches the entry as it stands
    // now.
    mSettingsHash = paletteHash();
}

// Runs in a fixed order: refresh the brush, rebuild for a new tool or a pending request, then look
// for outside changes. After a switch from brush to fill, placeGUI() runs with the old copies, the
// hash is zeroed, the comparison below fails, and the fill's settings are copied and laid out in
// the same frame.
void PaintEffectEditor::animateSelf()
{
    AutoWindow::animateSelf();
    ToolPalette* palette = mLayer.palette ? mLayer.palette() : nullptr;
    if (!palette)
        return;
    // The profile drawer shows the brush's size as the brush editor left it.
    mBrush = palette->getSettings(PaintToolBrush).brush;
    // A hidden panel still refreshes its brush but does no layout work; a pending rebuild stays
    // flagged until the panel is shown.
    if (getHidden())
        return;
    const int32_t tool = toolId();
    if (tool != mPlacedTool) {
        placeGUI();
        mSettingsHash = 0;  // the new tool's settings are taken below
    } else if (mRebuildPending) {
        placeGUI();
    }
    if (!mSurfaceControls || tool < 0)
        return;
    const PaintToolSettings& settings = palette->getSettings(tool);
    const uint64_t hash = paletteHash();
    if (hash == mSettingsHash)
        return;
    // The copies are taken before placeGUI(), which chooses its controls from them.
    mSurface = settings.surface;
    mChannels = paletteChannels(settings);
    mVector = palette->getSettings(PaintToolBrush).vector;
    placeGUI();
    mSettingsHash = hash;
}

void PaintEffectEditor::takeMaterial(const SmartReference<Material>& material)
{
    History::setUndoHint("Set Paint Material");
    mSurface.setMaterial(material, true);
    // Stores the palette's new hash as well, so the next frame finds no difference and does not
    // lay the panel out a second time.
    surfaceChanged();
    changed();
    placeGUI();
}

// Answers false when the layer gave no preset loader, which makes a brush drop count as refused.
bool PaintEffectEditor::loadBrush(const char* path) { return mLayer.loadPreset && mLayer.loadPreset(path); }

// Tries the payload types in turn; true means the drop was taken here. Payloads of a known type
// are settled in their own branch, and only unknown types reach the base class.
bool PaintEffectEditor::dragDropped(float x, float y, const SmartReference<DragPayload>& payload)
{
    if (!payload.get())
        return false;
    if (const auto* dropped = dynamic_cast<const DragPayloadMaterial*>(payload.get())) {
        if (dropped->material)
            takeMaterial(dropped->material);
        // A material payload counts as taken even when it holds no material; the surface then
        // stays as it was.
        return true;
    }
    if (const auto* item = dynamic_cast<const DragPayloadLibrary*>(payload.get())) {
        if (item->nodeKind == DragPayloadLibrary::kKindBrush)
            return loadBrush(item->path.c_str());
        if (item->nodeKind != DragPayloadLibrary::kKindMaterial)
            return false;
        Scene* scene = Editor::Main ? Editor::Main->getScene() : nullptr;
        // The directory goes first and the extension second: "shelf/rust.abc" gives the name
        // "rust".
        const std::string name = FileSystem::removeFileExtension(FileSystem::removeDirectory(item->path.c_str()).c_str());
        SmartReference<Material> material =
            scene ? scene->materials.createFromLQMat(name.c_str(), item->path.c_str()) : SmartReference<Material>();
        // The reference is null when there is no scene as well as when the file gave no material,
        // so both cases end in the log message.
        if (material)
            takeMaterial(material);
        else
            Log::error("The material %s could not be read", item->path.c_str());
        // A failed read still counts as taken: the kind was right, and the log has reported the
        // failure.
        return true;
    }
    if (const auto* files = dynamic_cast<const DragPayloadFiles*>(payload.get()))
        return !files->paths.empty() && loadBrush(files->paths.front().c_str());
    return AutoWindow::dragDropped(x, y, payload);
}

void PaintEffectEditor::getDesiredSize(float& width, float& height, bool& stretchX, bool& stretchY) const
{
    AutoWindow::getDesiredSize(width, height, stretchX, stretchY);
    // Raises a narrow result and leaves a wide one alone: 150 becomes 200, 260 stays 260.
    width = std::max(width, kMinWidth);
    // The panel takes the settings window's width, and its surface controls with it.
    stretchX = true;
    stretchY = true;
}

void PaintEffectEditor::changed()
{
    // The panel passes itself, so a listener can read the edited copies through its accessors.
    onChange(this);
}

}  // namespace qorv
