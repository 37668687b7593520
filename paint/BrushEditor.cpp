/*
 * Edits one brush in a window of drawers and keeps it level with the edited palette. Controls
 * change the editor's own copy and call brushChanged, which stores the copy in the palette and
 * runs syncUI. In the other direction, animateSelf compares hashes every frame and takes over the
 * palette's brush when something else changed it. mWrittenHash settles who wins: it is the copy's
 * hash at the last sync, so a copy that no longer matches it holds an edit still to be stored.
 * placeGUI rebuilds the controls for a mode, and the functions that use them allow for absent
 * ones.
 */
#include "paint/BrushEditor.h"

#include "core/FileSystem.h"
#include "core/FileType.h"
#include "core/Log.h"
#include "core/Timer.h"
#include "gui/Buttons.h"
#include "gui/ContextMenu.h"
#include "gui/DragDrop.h"
#include "gui/DragPayloadFiles.h"
#include "gui/Drawer.h"
#include "gui/GUIDraw.h"
#include "gui/ListBox.h"
#include "gui/ScrollBox.h"
#include "gui/Slider.h"
#include "gui/TextBox.h"
#include "paint/BrushClipboard.h"
#include "paint/BrushExport.h"
#include "paint/BrushParameterRow.h"
#include "paint/BrushPreview.h"
#include "paint/LayerPainter.h"
#include "paint/FalloffWidget.h"
#include "paint/StencilWidget.h"
#include "paint/SymmetryWidget.h"
#include "paint/VPToolPaintBase.h"
#include "render/ToolState.h"
#include "scene/History.h"
#include "texproject/LayerProject.h"

#include <algorithm>
#include <cmath>

namespace qorv {

// While this is null no mask counts as being edited; each caller tests the pointer before calling
// it.
BrushEditor::MaskTest BrushEditor::editingMask = nullptr;
// While this is null presets are refused: the button logs an error and a dropped preset returns
// false.
BrushEditor::PresetLoader BrushEditor::loadPreset = nullptr;

namespace {

constexpr float kBrushEditorHardnessStep = 0.1f;
constexpr float kBrushEditorCullStep = 5.0f;
constexpr float kBrushEditorAngleStep = 1.0f;
// A factor rather than an amount, so one step up and one step down cancel out at any scale.
constexpr float kBrushEditorStencilScaleStep = 1.02f;
constexpr float kBrushEditorSmudgeSpacing = 0.01f;
constexpr uint32_t kBrushEditorMaskChannel = 1u;

struct BrushEditorAlignment {
    const char* name;
    BrushProjectionMode mode;
    bool embedded;  // also offered inside a spline layer's panel
};
// The order here is the order on screen. Each entry carries its mode, so the order is free to
// differ from the enumeration's.
constexpr BrushEditorAlignment kBrushEditorAlignments[] = {
    {"UV", BrushProjectionMode::UV, false},           {"Tangent", BrushProjectionMode::Tangent, true},
    {"Tangent-Wrap", BrushProjectionMode::TangentWrap, true}, {"Sticker", BrushProjectionMode::Sticker, true},
    {"Screen", BrushProjectionMode::Screen, false},   {"Tube", BrushProjectionMode::Tube, false},
};

// The parameter rows of the tip panel, in their order on screen.
constexpr BrushSlot kBrushEditorRows[] = {
    BrushSlot::Size,  BrushSlot::Opacity,   BrushSlot::Flow,    BrushSlot::Spacing, BrushSlot::Hardness,
    BrushSlot::Tightness, BrushSlot::Scatter, BrushSlot::Angle, BrushSlot::Squish,  BrushSlot::Warp,
};

// The drawers' scroll box. A host that scrolls the whole editor (the Tool Settings
// window) gives it all the height its drawers want; with nothing to scroll, its wheel
// turns go on to the host's box instead of ending here.
class BrushEditorScrollBox : public ScrollBox {
public:
    bool scrollWheel(float amount, const Input& input) override
    {
        // The two values are only there to receive the call's output; its result alone decides
        // whether the wheel turn is used.
        float position = 0.0f, size = 0.0f;
        return computeSliderPosition(position, size) && ScrollBox::scrollWheel(amount, input);
    }
};

// The standalone modes have the preview, the scroll box and the stencil drawer. In the others the
// editor is one part of a host's panel.
bool brushEditorStandalone(BrushEditor::EditorMode mode)
{
    return mode == BrushEditor::Standalone || mode == BrushEditor::StandaloneTube;
}

void brushEditorLoadPreset(BrushEditor& editor)
{
    FileType::TypeList types(FileType::TYPE_LQTOOL);
    types.add(FileType::TypeList(FileType::TYPE_JSON));
    std::vector<std::string> files;
    // A cancelled dialog ends here, before any undo hint is set.
    if (!FileSystem::fileOpen(files, types) || files.empty())
        return;
    if (!BrushEditor::loadPreset) {
        Log::error("No paint layer can take the brush preset %s", files.front().c_str());
        return;
    }
    History::setUndoHint("Load Brush");
    // The loader is given just the path, so its result arrives through the palette, and syncUI
    // brings it into this editor.
    if (BrushEditor::loadPreset(files.front().c_str()))
        editor.syncUI(true);
}

void brushEditorSavePreset(const BrushEditor& editor, bool toLibrary)
{
    const ToolPalette* palette = ToolPalette::edited();
    // Without a palette the preset is still saved, with default surface and vector settings around
    // the editor's brush.
    const PaintToolSettings settings = palette ? palette->getSettings(editor.toolId()) : PaintToolSettings();
    BrushExport::saveBrushPreset(settings.surface, editor.brush(), editor.getSelectedChannels(),
                                 BrushExport::buildVectorObject(settings.vector, editor.brush(), false, 0.0f), toLibrary);
}

}  // namespace

BrushEditor::BrushEditor(const char* title) : AutoWindow(kWindowId)
{
    setText(title ? title : "Brush Editor");
    setUndoTag("Modify Brush");
    mBrush.name = "Standard";
    mBrush.size.pressureMode = BrushLinkPressure;
    // Matched to the listeners by position, so this list and the Listener enumeration must keep
    // the same order.
    const char* commands[ListenerCount] = {
        "brush_editor_dec_brush_size",     "brush_editor_inc_brush_size",      "brush_editor_dec_brush_hardness",
        "brush_editor_inc_brush_hardness", "brush_editor_center_on_brush",     "brush_editor_dec_brush_cull_angle",
        "brush_editor_inc_brush_cull_angle",
    };
    for (uint32_t i = 0; i < ListenerCount; ++i)
        mListeners[i].bind = KeyBind(commands[i]);
    // Gives one action to both the press and the held repeat, for the commands that change a value
    // step by step.
    const auto both = [this](Listener which, Function<void()> action) {
        mListeners[which].press = action;
        mListeners[which].repeat = action;
    };
    both(DecSize, [this]() { nudgeBrushSize(false, false); });
    both(IncSize, [this]() { nudgeBrushSize(true, false); });
    both(DecHardness, [this]() { nudgeBrushHardness(false); });
    both(IncHardness, [this]() { nudgeBrushHardness(true); });
    both(DecCullAngle, [this]() { nudgeBrushCullAngle(false); });
    both(IncCullAngle, [this]() { nudgeBrushCullAngle(true); });
    // Once a press: framing again and again while held would only repeat the same view.
    mListeners[CenterOnBrush].press = []() { LayerPainter::engine().frameBrush(); };
    contextMenuBuilder = [this]() { return buildContextMenu(); };
    // Placed after the starting brush is filled in, because the controls are bound to it as they
    // are built.
    placeGUI(Standalone);
    // "Standard" holds no edit of its own: the first sync takes the edited layer's brush
    // instead of writing "Standard" over it.
    mWrittenHash = mBrush.getHash();
    syncUI(true);
}

BrushEditor::~BrushEditor() = default;

// Starts from the selected project's channels, or all 24 bits without a project, and narrows them
// by the tool's own: 0x0F with a tool mask of 0x35 leaves 0x05. While a mask is edited, both are
// ignored and bit 0 alone is returned.
ChannelBitmask BrushEditor::getSelectedChannels() const
{
    uint32_t mask = LayerProject::selected ? LayerProject::selected->channels.word() : 0xFFFFFFu;
    if (const ToolPalette* palette = ToolPalette::edited()) {
        if (editingMask && editingMask())
            return ChannelBitmask(kBrushEditorMaskChannel);
        mask &= palette->getSettings(mToolId).channelBits.word();
    }
    return ChannelBitmask(mask);
}

// Sets no undo hint, so a caller that wants its edit named does that itself.
void BrushEditor::setBrush(const Brush& brush)
{
    mBrush = brush;
    brushChanged();
}

void BrushEditor::brushChanged()
{
    // Stored before syncUI runs, so the comparison there is made against the edit just written.
    // Without a palette only the editor's copy and its controls are brought up to date.
    if (ToolPalette* palette = ToolPalette::edited())
        palette->setBrush(mToolId, mBrush);
    syncUI(false);
    // The next press's first dab finds the edited brush's programs built.
    LayerPainter::engine().preloadShaderPermutations();
}

void BrushEditor::syncUI(bool forceTexture)
{
    (void)forceTexture;  // the tip panel's texture box is not part of this window yet
    ToolPalette* palette = ToolPalette::edited();
    if (palette) {
        // Say the last sync left hash A. If the palette now has B and the copy still A, the copy
        // takes B. If the copy has become C, it is kept and written over the palette's brush
        // further down, even when the palette changed as well.
        const PaintToolSettings& settings = palette->getSettings(mToolId);
        // The palette's brush wins unless this copy holds an edit not written yet (the
        // falloff graph writes straight into the copy).
        if (settings.brush.getHash() != mBrush.getHash() && mBrush.getHash() == mWrittenHash)
            mBrush = settings.brush;
        mVector = settings.vector;
        // A mask is painted with a single value, taken here from the first component of the
        // surface's channel 0.
        if (editingMask && editingMask())
            paintValue() = settings.surface.channel(0).getGoalColor().x;
    }
    // The order is clamp, store, hash. Hashing before the clamp could leave a hash the copy no
    // longer matches, and animateSelf would take that for an unwritten edit.
    mBrush.checkBounds();
    if (palette)
        palette->setBrush(mToolId, mBrush);
    mWrittenHash = mBrush.getHash();
    if (mPreview) {
        // A tube laid as a tile strip shows the strip's variations as its tip's frames.
        int32_t tileStripFrames = 0;
        // Without a palette, or with any projector mode but the tile strip, the preview is given
        // 0.
        if (palette) {
            const Projector& projector = palette->getSettings(mToolId).surface.projector;
            if (projector.mode == Projector::TileStrip)
                tileStripFrames = projector.tileStrip.variations;
        }
        mPreview->update(mBrush, tileStripFrames);
    }
    if (mSymmetry)
        mSymmetry->refresh();
    if (mStencil)
        mStencil->refresh();
    refreshProjectionControls();
}

void BrushEditor::placeGUI(EditorMode mode)
{
    // Destroys the old controls, so the members that point at them are reset before new ones are
    // built. Callbacks and layout functions that run in between test for null.
    clearElements();
    // Set before any panel is placed, because the panels read the mode to choose their rows.
    mMode = mode;
    mAlignment = nullptr;
    mSymmetry = nullptr;
    mStencil = nullptr;
    mOcclusion = mDistortion = mContiguous = mNormalMap = nullptr;
    mFalloff = nullptr;
    const bool standalone = brushEditorStandalone(mode);
    setPadding(0.0f, standalone ? 3.0f : 0.0f, 0.0f, standalone ? 3.0f : 0.0f);

    mPreview = nullptr;
    if (standalone) {
        mPreview = emplaceElement<BrushPreview>();
        mPreview->setText("preview");
        addReturn();
    }
    // The preset buttons sit in a window of their own, so setBounds can measure and place them as
    // one strip.
    auto* buttons = emplaceElement<AutoWindow>();
    buttons->setPadding(4.0f, 0.0f, 4.0f, 4.0f);
    buttons->emplaceElement<Button>("Load Preset")->callback = [this]() { brushEditorLoadPreset(*this); };
    buttons->emplaceElement<Button>("Save Preset to Disk...")->callback = [this]() { brushEditorSavePreset(*this, false); };
    buttons->addReturn();
    buttons->emplaceElement<Button>("Save Preset to Library...")->callback = [this]() {
        brushEditorSavePreset(*this, true);
    };
    buttons->arrangeElements();
    mButtons = buttons;
    addReturn();

    SmartReference<AutoWindow> area(new AutoWindow("Brush Editor Scroll Area"));
    area->setText("Brush Editor Scroll Area");
    area->setPadding(standalone ? 4.0f : 0.0f, standalone ? 5.0f : 0.0f, 4.0f, 4.0f);
    // Set for both layouts: getDesiredSize measures this area whether or not a scroll box
    // surrounds it.
    mScrollArea = area.get();
    // Standalone, the drawers scroll inside this window. Embedded, they are added directly and the
    // null scroll box tells the other functions that there is no inner box to place or scroll.
    if (standalone) {
        auto* scroll = emplaceElement<BrushEditorScrollBox>();
        scroll->setText("BrushEditor ScrollBox");
        scroll->setContainedControl(area);
        scroll->setStretchable(true, true);
        mScrollBox = scroll;
    } else {
        addElement(area);
        mScrollBox = nullptr;
    }

    // Runs once the area exists and before the first drawer, so whatever it adds to the area comes
    // ahead of them.
    addToolContentToScrollBox();
    // The tube layout has no tip panel. Lazy mouse normally sits at the end of that panel, so here
    // it gets a drawer of its own.
    if (mode != StandaloneTube) {
        placeTipPanel(*area);
    } else {
        AutoWindow* lazy = area->placeGUIDrawer("Lazy Mouse", nullptr, nullptr, nullptr);
        placeSmoothing(*lazy);
        lazy->addReturn();
        lazy->arrangeElements();
    }
    if (mode == Standalone || mode == StandaloneTube)
        placeSymmetryPanel(*area);
    if (standalone)
        placeStencilPanel(*area);
    placeProjectionPanel(*area);
    // The inner area is arranged first, because the editor's own arrangement depends on its size.
    area->arrangeElements();
    arrangeElements();
    // The rectangle is unchanged, but the controls are new and have no place in it yet, so the
    // layout is run again.
    setBounds(getBounds());
    refreshProjectionControls();
}

void BrushEditor::setBounds(const GUIRect& rect)
{
    AutoWindow::setBounds(rect);
    // Until placeGUI has made the buttons there is nothing to lay out.
    if (!mButtons)
        return;
    // From the top: the preview (twice as wide as high), the preset buttons, then the
    // drawers' scroll box down to the bottom.
    const float width = rect.getWidth(), height = rect.getHeight();
    // y grows upward, so the layout starts at the height and works down. For a 300 by 800 window
    // with buttons 50 high, the preview covers 650 to 800, the buttons 597 to 647, and the scroll
    // box gets y 3 with a height of 591. getDesiredSize adds up the same gaps, so the two must
    // change together.
    float top = height;
    if (mPreview) {
        const float ph = width / 2.0f;
        mPreview->setBounds(GUIRect::fromXYWH(0.0f, top - ph, width, ph));
        top -= ph + 3.0f;
    }
    float bw = 0.0f, bh = 0.0f;
    bool sx = false, sy = false;
    mButtons->getDesiredSize(bw, bh, sx, sy);
    mButtons->setBounds(GUIRect::fromXYWH(0.0f, top - bh, width, bh));
    top -= bh + 3.0f;
    // In a window too low for the preview and buttons, the remaining height would be negative; it
    // becomes 0 instead.
    if (mScrollBox)
        mScrollBox->setBounds(GUIRect::fromXYWH(0.0f, 3.0f, width, std::max(0.0f, top - 3.0f)));
}

void BrushEditor::copyBrush() const
{
    const ToolPalette* palette = ToolPalette::edited();
    // Without a palette the brush is copied alone, with no channels or surface.
    if (!BrushClipboard::copy(mBrush, palette ? &palette->getSettings() : nullptr))
        Log::error("The brush could not be put on the clipboard");
}

void BrushEditor::pasteBrush()
{
    ToolPalette* palette = ToolPalette::edited();
    // Pasting goes into a local copy, so a failed paste leaves the editor's brush as it was.
    Brush pasted = mBrush;
    if (!BrushClipboard::paste(pasted, palette))
        return;
    History::setUndoHint("Paste Brush");
    // paste has put only the channels and surface into the palette. The brush itself gets there
    // through brushChanged, like any other edit.
    mBrush = pasted;
    brushChanged();
}

ContextMenu* BrushEditor::buildContextMenu()
{
    auto* menu = new ContextMenu();
    ControlCallback copy, paste, import, toLibrary, toDisk;
    copy = [this]() { copyBrush(); };
    paste = [this]() { pasteBrush(); };
    import = [this]() { brushEditorLoadPreset(*this); };
    toLibrary = [this]() { brushEditorSavePreset(*this, true); };
    toDisk = [this]() { brushEditorSavePreset(*this, false); };
    menu->addItem("Copy Brush", copy);
    const int pasteItem = int(menu->addItem("Paste Brush", paste));
    // Asked through a function rather than fixed while the menu is built, so the entry follows the
    // clipboard's state when the menu checks it.
    menu->setEnabledFunc(pasteItem, [](int) { return BrushClipboard::available(); });
    menu->addItem("Import Preset From Disk...", import);
    menu->addItem("Save Preset to Library...", toLibrary);
    menu->addItem("Save Preset to Disk...", toDisk);
    return menu;
}

void BrushEditor::placeSmoothing(AutoWindow& area)
{
    // Laziness is a whole number behind a float slider: 49.6 is stored as 50. The same row serves
    // the tip panel and the tube layout's own drawer.
    addBrushValueRow(area, "Lazy Mouse", "brusheditor_smoothing", 0.0f, 100.0f,
                     [this]() { return float(mBrush.smoothing.laziness); },
                     [this](float v) {
                         mBrush.smoothing.laziness = int32_t(std::lround(v));
                         brushChanged();
                     });
}

// Supplies the tip's texture slot. While it is null the panel has no slot, and a tip is set by
// dropping an image.
BrushEditor::TipSlotFunction BrushEditor::TipSlotHook = nullptr;

// Expects the new texture to be in the brush already. What is left is to fit the frame count and
// contrast to it and pass the edit on.
void BrushEditor::tipTextureChanged()
{
    History::setUndoHint("Set Brush Texture");
    if (mBrush.texture.get()) {
        const int frames = Brush::pullFrameCountFromFilename(mBrush.texture->getName());
        // Outside this range the current frame count stays: a file named "leaf_4x" sets 4, and one
        // named "leaf" gives -1 and changes nothing.
        if (frames >= 2 && frames <= 999)
            mBrush.texFrames = frames;
        mBrush.texContrast = 1.0f;
    }
    brushChanged();
}

void BrushEditor::placeTipTexture(AutoWindow& tip)
{
    // The slot of an earlier layout goes; a new one is bound to this editor's brush.
    mTipSlot = nullptr;
    // The hook is handed the editor's own texture reference, so the slot works on this brush
    // rather than on a copy.
    if (TipSlotHook)
        mTipSlot = TipSlotHook(*this, mBrush.texture);
    if (mTipSlot.get()) {
        mTipSlot->setTooltip("brusheditor_brush_texture", false);
        tip.addElement(mTipSlot);
        tip.addReturn();
    }
    // The tip texture itself arrives by a dropped image; these are its frame strip and
    // contrast, and a way back to the round tip.
    addBrushValueRow(tip, "Frames", "brusheditor_texture_frames", 1.0f, 64.0f,
                     [this]() { return float(mBrush.texFrames); },
                     [this](float v) {
                         mBrush.texFrames = int32_t(std::lround(v));
                         brushChanged();
                     });
    tip.addReturn();
    addBrushValueRow(tip, "Tip Contrast", "brusheditor_Contrast", -10.0f, 10.0f,
                     [this]() { return mBrush.texContrast; },
                     [this](float v) {
                         mBrush.texContrast = v;
                         brushChanged();
                     });
    tip.addReturn();
    auto* clear = tip.emplaceElement<Button>("Round Tip");
    clear->setTooltip("brusheditor_round_tip", false);
    clear->callback = [this]() {
        // The tip is already round, so neither an undo hint nor a palette write is made.
        if (!mBrush.texture.get())
            return;
        History::setUndoHint("Set Brush Texture");
        mBrush.texture = nullptr;
        // The frame count described the removed texture's strip, so it goes back to a single
        // frame.
        mBrush.texFrames = 1;
        brushChanged();
    };
    tip.addReturn();
}

void BrushEditor::placeTipPanel(AutoWindow& area)
{
    AutoWindow* tip = area.placeGUIDrawer("Brush Tip", nullptr, nullptr, nullptr);
    placeTipTexture(*tip);
    const bool smudge = mToolId == PaintToolSmudge;
    if (smudge && mMode != EmbeddedCompact) {
        // The smudge drags paint dab by dab: its spacing is fixed and never jittered.
        mBrush.spacing.value = kBrushEditorSmudgeSpacing;
        mBrush.spacing.jitter = 0.0f;
    }
    // All ten rows appear for an ordinary tool in the larger layouts. The compact layout and the
    // smudge drop spacing and scatter, leaving eight, and the clone stamp drops scatter, leaving
    // nine.
    for (BrushSlot slot : kBrushEditorRows) {
        const bool compact = mMode == EmbeddedCompact;
        if (slot == BrushSlot::Spacing && (compact || smudge))
            continue;
        if (slot == BrushSlot::Scatter && (compact || smudge || mToolId == PaintToolCloneStamp))
            continue;
        // Scatter is all jitter: its one slider is the jitter of the position.
        const bool scatter = slot == BrushSlot::Scatter;
        // A spline layer's strokes have no pen to link to.
        const bool noPenLinks = !brushEditorStandalone(mMode);
        // The callback receives no value: the row changes the parameter inside the editor's brush
        // itself, and brushChanged then passes the whole brush on.
        Slider* slider = addBrushParameterRow(mBrush.parameter(slot), *tip, !scatter, scatter, noPenLinks,
                                              [this]() { brushChanged(); });
        if (slot == BrushSlot::Size)
            slider->setLogScale(2.2f);
    }
    // Builds one check box for a flag of the brush. The member pointer is resolved against the
    // brush at each read and write, so the box stays right when syncUI replaces the brush's
    // contents.
    const auto flag = [this, tip](const char* label, const char* tooltip, bool Brush::*member) {
        auto* box = tip->emplaceElement<CheckBox>(label);
        box->setTooltip(tooltip, false);
        box->trackLambda<bool>([this, member]() { return mBrush.*member; },
                               [this, member](bool on) {
                                   mBrush.*member = on;
                                   brushChanged();
                               });
        tip->addReturn();
    };
    flag("Directional", "brusheditor_directional", &Brush::directional);
    if (mToolId != PaintToolSmudge)
        flag("Adaptive Flow", "brusheditor_adaptive_flow", &Brush::adaptiveFlow);
    if (brushEditorStandalone(mMode))
        placeSmoothing(*tip);
    tip->addReturn();
    tip->arrangeElements();
}

void BrushEditor::placeSymmetryPanel(AutoWindow& area)
{
    AutoWindow* panel = area.placeGUIDrawer("Symmetry", nullptr, nullptr, nullptr);
    auto* widget = panel->emplaceElement<SymmetryWidget>(int32_t(SymmetryWidget::Brush), mBrush.symmetry, false);
    // Gives the widget the brush's current symmetry when syncUI asks it to refresh.
    widget->mSymmetrySource = [this]() { return &mBrush.symmetry; };
    widget->mChangeCallback = [this]() {
        // The member is set only at the end of this setup, so a change reported while the widget
        // is still being built is ignored.
        if (!mSymmetry)
            return;
        mBrush.symmetry = mSymmetry->mSymmetry;
        // Clamped here because brushChanged writes the brush to the palette once before syncUI
        // applies the limits.
        mBrush.checkBounds();
        brushChanged();
    };
    // Its keys act only while the painter is the active tool.
    widget->mHotkeysActive = []() {
        const VPTool* tool = ToolState::editor().getActiveTool();
        return tool && tool->getType() == VPToolLayerPainter::kType;
    };
    // A custom axis adds the frame rows: the drawer and the editor make room for them.
    widget->mLayoutCallback = [this, panel]() {
        // The drawer goes first, since the editor's arrangement needs the drawer's new height.
        panel->arrangeElements();
        arrangeElements();
    };
    mSymmetry = widget;
    panel->addReturn();
    panel->arrangeElements();
}

void BrushEditor::placeStencilPanel(AutoWindow& area)
{
    AutoWindow* panel = area.placeGUIDrawer("Stencil", nullptr, nullptr, nullptr);
    auto* widget = panel->emplaceElement<StencilWidget>();
    widget->setBounds(GUIRect::fromXYWH(0.0f, 0.0f, 200.0f, 50.0f));
    widget->settingsSource = [this]() { return &mBrush.stencil; };
    widget->changeCallback = [this]() {
        // As with symmetry, a change reported before the member is set does nothing.
        if (!mStencil)
            return;
        // The widget edits its own settings, and the whole set replaces the brush's at every
        // change.
        mBrush.stencil = mStencil->settings;
        brushChanged();
    };
    widget->activityTest = []() {
        const VPTool* tool = ToolState::editor().getActiveTool();
        return tool && tool->getType() == VPToolLayerPainter::kType;
    };
    mStencil = widget;
    // Fills the widget with the brush's stencil at once instead of waiting for the next sync.
    widget->refresh();
    panel->addReturn();
    panel->arrangeElements();
}

bool BrushEditor::dragDropped(float x, float y, const SmartReference<DragPayload>& payload)
{
    // Of several dropped files only the first is used; an empty list is refused.
    if (const auto* files = dynamic_cast<const DragPayloadFiles*>(payload.get()))
        return !files->paths.empty() && dropFile(files->paths.front());
    if (const auto* item = dynamic_cast<const DragPayloadLibrary*>(payload.get())) {
        // A library texture is a tip, a library brush a preset; nothing else fits a brush.
        const bool fits = item->nodeKind == DragPayloadLibrary::kKindTexture
                              ? FileType::fileIsOfType(item->path.c_str(), FileType::IMAGE_ALL)
                              : item->nodeKind == DragPayloadLibrary::kKindBrush &&
                                    FileType::fileIsOfType(item->path.c_str(), FileType::TypeList(FileType::TYPE_LQTOOL));
        // The kind and the file type must agree, so a library brush stored as JSON is refused here
        // although the file dialog offers that type.
        return fits && dropFile(item->path);
    }
    // Payloads of any other class are left to the window underneath.
    return AutoWindow::dragDropped(x, y, payload);
}

// An image becomes the tip and a preset file goes to the loader; the result says whether the drop
// was used.
bool BrushEditor::dropFile(const std::string& path)
{
    if (FileType::fileIsOfType(path.c_str(), FileType::IMAGE_ALL)) {
        SmartReference<Resource> loaded =
            TextureResource::create(path.c_str(), rux::TextureDesc(), kBrushTextureLoadFlags, true);
        // A failed load and a resource that is no texture both end up null, and the drop is
        // refused before the undo hint or the brush is touched.
        SmartReference<TextureResource> tip(dynamic_cast<TextureResource*>(loaded.get()));
        if (!tip.get())
            return false;
        History::setUndoHint("Set Brush Texture");
        mBrush.texture = tip;
        const int frames = Brush::pullFrameCountFromFilename(path.c_str());
        // Unlike a change made in the texture slot, a name without a count sets 1, so the previous
        // tip's frames are not applied to the dropped image.
        mBrush.texFrames = frames > 0 ? frames : 1;
        brushChanged();
        return true;
    }
    if (FileType::fileIsOfType(path.c_str(), FileType::TypeList(FileType::TYPE_LQTOOL))) {
        History::setUndoHint("Load Brush");
        if (!loadPreset || !loadPreset(path.c_str()))
            return false;
        // As with the preset button, the loaded brush is in the palette and has to be fetched from
        // there.
        syncUI(true);
        return true;
    }
    return false;
}

void BrushEditor::placeProjectionPanel(AutoWindow& area)
{
    const bool standalone = brushEditorStandalone(mMode);
    AutoWindow* panel = area.placeGUIDrawer(standalone ? "Projection" : "Brush Projection", nullptr, nullptr, nullptr);

    auto* alignment = panel->emplaceElement<ListBox>("Alignment");
    alignment->setTooltip("brusheditor_alignment", false);
    // Holds the modes in list order, so an index in the list box is an index here. The embedded
    // list has three: Tangent at 0, Tangent-Wrap at 1 and Sticker at 2. Both functions below
    // capture it by value, as this local is gone when they run.
    std::vector<BrushProjectionMode> offered;
    for (const BrushEditorAlignment& item : kBrushEditorAlignments) {
        if (!standalone && !item.embedded)
            continue;
        alignment->addItem(item.name, uint64_t(item.mode));
        offered.push_back(item.mode);
    }
    alignment->trackLambda<int>(
        [this, offered]() {
            const auto found = std::find(offered.begin(), offered.end(), mBrush.projection.mode());
            // A mode that is not on offer, such as UV in an embedded panel, shows no selection and
            // is left as it is.
            return found == offered.end() ? -1 : int(found - offered.begin());
        },
        [this, offered](int index) {
            // The list box can report no selection as well, and that must not be used as an index.
            if (index < 0 || size_t(index) >= offered.size())
                return;
            mBrush.projection.projectionMode = uint8_t(offered[size_t(index)]);
            brushChanged();
            projectionSettingsChanged();
        });
    mAlignment = alignment;
    panel->addReturn();

    if (standalone) {
        auto* space = panel->emplaceElement<ListBox>("Size Space");
        space->setTooltip("brusheditor_size_space", false);
        space->addItem("Object");
        space->addItem("Screen");
        space->trackLambda<int>([this]() { return int(mBrush.projection.sizeMode); },
                                [this](int index) {
                                    if (index < 0 || index > 1)
                                        return;
                                    // The index is the stored value, so "Object" has to stay first
                                    // and "Screen" second.
                                    mBrush.projection.sizeMode = uint8_t(index);
                                    brushChanged();
                                });
        panel->addReturn();
        mContiguous = panel->emplaceElement<CheckBox>("Contiguous Mesh Only");
        mContiguous->setTooltip("brusheditor_contiguous_mesh_only", false);
        // Shows a separate value rather than the brush's flag, because UV and Sticker settle the
        // matter themselves. refreshProjectionControls keeps that value current.
        mContiguous->trackLambda<bool>([this]() { return mContiguousShown; },
                                       [this](bool on) {
                                           mBrush.projection.singleMesh = on;
                                           brushChanged();
                                       });
        panel->addReturn();
        mDistortion = panel->emplaceElement<CheckBox>("Distortion Compensation");
        mDistortion->setTooltip("brusheditor_distortion_compensation", false);
        mDistortion->trackLambda<bool>([this]() { return mBrush.projection.distortionCompensation; },
                                       [this](bool on) {
                                           mBrush.projection.distortionCompensation = on;
                                           brushChanged();
                                           projectionSettingsChanged();
                                       });
        panel->addReturn();
        mOcclusion = panel->emplaceElement<CheckBox>("Occlusion");
        mOcclusion->setTooltip("brusheditor_occlusion", false);
        // While compensation is on, occlusion is implied: the disabled box shows it checked.
        mOcclusion->trackLambda<bool>(
            [this]() { return mBrush.projection.distortionCompensation || mBrush.projection.occlusion; },
            [this](bool on) {
                // The box is showing an implied tick, so a click must not overwrite the brush's
                // own occlusion flag, which applies again once compensation is turned off.
                if (mBrush.projection.distortionCompensation)
                    return;
                mBrush.projection.occlusion = on;
                brushChanged();
            });
        panel->addReturn();
    }
    mFalloff = panel->emplaceElement<FalloffWidget>();
    // The graph works directly on these two fields and calls nothing back. animateSelf notices the
    // changed hash and stores the edit.
    mFalloff->trackValues(mBrush.projection.falloffAmount, mBrush.projection.maxAngle);
    panel->addReturn();
    mNormalMap = panel->emplaceElement<CheckBox>("Use Normal Map for Culling");
    mNormalMap->setTooltip("painttool_use_normal_map_for_culling", false);
    mNormalMap->trackLambda<bool>([this]() { return mBrush.projection.referenceNormalMode() == BrushNormalMode::TangentNormalMap; },
                                  [this](bool on) {
                                      // The two fields are switched together; the check box reads
                                      // back only this one.
                                      mBrush.projection.refNormal = uint8_t(on ? BrushNormalMode::TangentNormalMap : BrushNormalMode::Surface);
                                      mBrush.projection.normalMode = on ? 3 : 1;
                                      brushChanged();
                                      projectionSettingsChanged();
                                  });
    panel->addReturn();
    panel->arrangeElements();
}

void BrushEditor::projectionSettingsChanged()
{
    // Changes only whether the box can be used. Whether it is visible is decided in
    // refreshProjectionControls, and in embedded layouts it does not exist.
    if (mOcclusion)
        mOcclusion->setEnabled(!mBrush.projection.distortionCompensation);
}

void BrushEditor::refreshProjectionControls()
{
    const BrushProjectionMode a = mBrush.projection.mode();
    // UV and Sticker hide the occlusion and distortion boxes and disable the contiguous one, which
    // then shows unticked for UV and ticked for Sticker. In the other alignments it shows the
    // brush's flag and can be changed.
    const bool surface = a != BrushProjectionMode::UV && a != BrushProjectionMode::Sticker;
    const bool shown = surface && brushEditorStandalone(mMode);
    bool changed = false;
    for (CheckBox* box : {mOcclusion, mDistortion}) {
        // Equal values mean the box is in the wrong state: hidden when it should show, or visible
        // when it should not.
        if (box && box->getHidden() == shown) {
            box->setHidden(!shown);
            changed = true;
        }
    }
    // Where the alignment decides it, the disabled box shows what painting will do.
    mContiguousShown = surface ? mBrush.projection.singleMesh : mBrush.paintSingleSubMesh();
    if (mContiguous && mContiguous->getEnabled() != surface)
        mContiguous->setEnabled(surface);
    projectionSettingsChanged();
    // This runs at every sync, so the panel is arranged again only when a box has appeared or
    // gone.
    if (changed && mOcclusion && mOcclusion->getParent())
        if (auto* parent = dynamic_cast<AutoWindow*>(mOcclusion->getParent()))
            parent->arrangeElements();
}

void BrushEditor::hideAlignment()
{
    if (!mAlignment)
        return;
    // Lasts until the next placeGUI, which builds a new, visible list.
    mAlignment->setHidden(true);
    if (auto* panel = dynamic_cast<AutoWindow*>(mAlignment->getParent()))
        panel->arrangeElements();
}

// The common path for key and tool edits: name the undo step, change the copy, clamp it, pass it
// on. The edit function may therefore overshoot a limit, and the nudges below add their step
// without testing the result.
void BrushEditor::editBrush(const char* undoText, const Function<void(Brush&)>& edit)
{
    History::setUndoHint(undoText);
    edit(mBrush);
    mBrush.checkBounds();
    brushChanged();
}

void BrushEditor::nudgeBrushSize(bool increase, bool fine)
{
    // The step comes from nudgedBrushSize, which works from the current size, instead of being a
    // fixed amount as for hardness.
    editBrush("Adjust Brush Size",
              [=](Brush& b) { b.size.value = nudgedBrushSize(b.size.value, increase, fine); });
}

void BrushEditor::nudgeBrushHardness(bool increase)
{
    editBrush("Adjust Brush Hardness",
              [=](Brush& b) { b.hardness.value += increase ? kBrushEditorHardnessStep : -kBrushEditorHardnessStep; });
}

void BrushEditor::nudgeBrushCullAngle(bool increase)
{
    editBrush("Adjust Brush Culling",
              [=](Brush& b) { b.projection.maxAngle += increase ? kBrushEditorCullStep : -kBrushEditorCullStep; });
}

void BrushEditor::nudgeBrushRotation(bool increase)
{
    editBrush("Adjust Brush Angle",
              [=](Brush& b) { b.angle.value += increase ? kBrushEditorAngleStep : -kBrushEditorAngleStep; });
}

void BrushEditor::setBrushOpacity(float opacity)
{
    editBrush("Set Brush Opacity", [=](Brush& b) { b.opacity.value = opacity; });
}

void BrushEditor::nudgeStencilScale(bool grow)
{
    // The tile values count repeats, so a larger stencil needs smaller ones: growing takes 1.02
    // down to 1, and shrinking takes it back to 1.02.
    const float factor = grow ? 1.0f / kBrushEditorStencilScaleStep : kBrushEditorStencilScaleStep;
    editBrush("Adjust Stencil Scale", [=](Brush& b) {
        b.stencil.tileU *= factor;
        b.stencil.tileV *= factor;
    });
}

void BrushEditor::nudgeStencilRotation(bool increase)
{
    editBrush("Adjust Stencil Angle", [=](Brush& b) { b.stencil.rotation += increase ? 0.5f : -0.5f; });
}

void BrushEditor::setStencilRotation(float degrees)
{
    editBrush("Adjust Stencil Angle", [=](Brush& b) { b.stencil.rotation = degrees; });
}

void BrushEditor::nudgeStencilPosition(const vec4& delta)
{
    // The aspect ratio is never 0 (an empty texture gives 1), so x stays finite.
    editBrush("Adjust Stencil Position", [=](Brush& b) {
        // Only x is divided by the aspect ratio: with a ratio of 2, a move of 0.1 changes offsetX
        // by 0.05, while the same move in y changes offsetY by 0.1.
        b.stencil.offsetX += delta.x / b.stencil.getTextureAspectRatio();
        b.stencil.offsetY += delta.y;
    });
}

void BrushEditor::toggleStencil()
{
    // Without a stencil texture there is nothing to show, so the flag stays as it is and no undo
    // step is named.
    if (!mBrush.stencil.texture.get())
        return;
    History::setUndoHint("Toggle Stencil");
    mBrush.stencil.enabled = !mBrush.stencil.enabled;
    brushChanged();
}

void BrushEditor::advanceKeyRepeat(float step)
{
    // Leaves out CenterOnBrush, which has no repeat action.
    for (Listener which : {DecSize, IncSize, DecHardness, IncHardness, DecCullAngle, IncCullAngle})
        mListeners[which].advance(step);
}

void BrushEditor::handleKeys(const Input& input)
{
    for (Listener which : {DecHardness, IncHardness, IncSize, DecSize, CenterOnBrush, DecCullAngle, IncCullAngle})
        mListeners[which].checkInput(input);
    // A bare digit sets the opacity; with a modifier it is another command's chord
    // (Control+5 opens the tool settings), which must not change the brush too.
    for (int digit = 0; digit <= 9; ++digit) {
        // Relies on the ten digit keys having consecutive codes.
        const uint32_t key = Input::Digit0 + uint32_t(digit);
        if (!input.keys[key].pressed)
            continue;
        uint32_t modifiers = 0;
        // The modifiers recorded with the key press are preferred, so one released or pressed
        // since then does not change the meaning. Without a record the current state is used, one
        // bit for each modifier: the one with index 1 sets the value 2.
        if (!input.modifiersAtPress(key, modifiers)) {
            for (uint32_t m = 0; m < Input::kModifierCount; ++m)
                if (input.isModifierDown(m, true))
                    modifiers |= 1u << m;
        }
        // The kPressModifiersKnown bits are masked out of the test; any other bit keeps the digit
        // from touching the opacity.
        if ((modifiers & ~uint32_t(Input::kPressModifiersKnown)) == 0)
            setBrushOpacity(opacityForDigit(digit));
    }
}

void BrushEditor::globalInputKey(const Input& input)
{
    handleKeys(input);
}

void BrushEditor::animateSelf()
{
    AutoWindow::animateSelf();
    // The layer windows sit above the editor and cannot tell it that another layer is
    // painted, or that a preset or undo changed the palette: it looks every frame.
    ToolPalette* palette = ToolPalette::edited();
    // At most one of the three runs in a frame. An unwritten edit in the copy is tested first, and
    // only when there is none can a different palette, or a changed brush in the same one, replace
    // the copy.
    if (mBrush.getHash() != mWrittenHash)
        brushChanged();
    else if (palette != mPaletteSeen)
        syncUI(true);
    else if (palette && palette->getSettings(mToolId).brush.getHash() != mWrittenHash)
        syncUI(false);
    // Remembered as a pointer, so a switch of palette is noticed even when both hold the same
    // brush.
    mPaletteSeen = palette;
    if (brushEditorStandalone(mMode)) {
        const bool tube = mBrush.projection.mode() == BrushProjectionMode::Tube;
        // Tube alignment has its own layout. The controls are rebuilt only when the brush and the
        // layout disagree, because placeGUI destroys them all.
        if (tube != (mMode == StandaloneTube)) {
            // Read before the rebuild, which creates a new scroll box that would otherwise start
            // at its own position.
            const float offset = mScrollBox ? mScrollBox->getOffset() : 0.0f;
            placeGUI(tube ? StandaloneTube : Standalone);
            if (mScrollBox)
                mScrollBox->scrollTo(offset);
            // The local reference holds the bar while it is emptied and filled with controls for
            // the new layout.
            if (SmartReference<AutoWindow> bar = mMiniBar) {
                bar->clearElements();
                placeMinibarUI(*bar);
            }
        }
    }
    advanceKeyRepeat(AppClock::Step);
}

void BrushEditor::getDesiredSize(float& width, float& height, bool& stretchX, bool& stretchY) const
{
    // Used as they are until the first layout has created the area.
    float areaWidth = kDefaultWidth, areaHeight = kDefaultHeight;
    bool sx = false, sy = false;
    if (mScrollArea)
        mScrollArea->getDesiredSize(areaWidth, areaHeight, sx, sy);
    width = kDefaultWidth;
    height = areaHeight;
    // Standalone, the preview (half as high as the editor is wide) and the preset
    // buttons sit above the drawers' scroll box: a host that gives the editor this
    // height shows every drawer without the inner box scrolling (setBounds' layout).
    if (mScrollBox && mButtons) {
        float bw = 0.0f, bh = 0.0f;
        mButtons->getDesiredSize(bw, bh, sx, sy);
        // Before the first layout the width is 0, which would leave no room for the preview, so
        // the default width stands in.
        const float w = getBounds().getWidth() > 0.0f ? getBounds().getWidth() : kDefaultWidth;
        // The 6 is the gap below the buttons plus the margin at the bottom. At a width of 300 with
        // buttons 50 high this adds 150 + 3 + 50 + 6 = 209, the amount setBounds takes away from
        // the scroll box.
        height += (mPreview ? w / 2.0f + 3.0f : 0.0f) + bh + 6.0f;
    }
    stretchX = stretchY = true;
}

}  // namespace qorv
