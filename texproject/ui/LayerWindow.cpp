// The layer window: its controls, the synchronisation with the selected project, the
// selection by click, opacity and blend, keys and the context menu of the empty list.
// The row list and the layout are in LayerWindowRows.cpp.
#include "texproject/ui/LayerWindow.h"

#include "app/KeyBind.h"
#include "app/WindowSystem.h"
#include "app/WindowSystemPayload.h"
#include "core/Log.h"
#include "core/SerializerRead.h"
#include "gui/ContextMenu.h"
#include "gui/DragDrop.h"
#include "gui/GUIDraw.h"
#include "gui/IconListBox.h"
#include "gui/ListBox.h"
#include "gui/MenuButton.h"
#include "gui/ScrollBox.h"
#include "gui/Slider.h"
#include "gui/TextBox.h"
#include "gui/Theme.h"
#include "gui/UIFrame.h"
#include "material/MaterialSet.h"
#include "scene/Editor.h"
#include "scene/Event.h"
#include "scene/History.h"
#include "scene/SceneObject.h"
#include "texproject/DragPayloadLayers.h"
#include "texproject/Layer.h"
#include "texproject/LayerProject.h"
#include "texproject/LayerUtil.h"
#include "texproject/MiniLayerProjectSelector.h"
#include "texproject/PaintLayerConversionWindow.h"
#include "texproject/ui/LayerRowItem.h"

#include <algorithm>
#include <cmath>

namespace qorv {

// Keeps one panel of controls in step with whichever LayerProject is selected. Drawing drives it:
// animateSelf calls update, which calls syncUI, and syncUI compares a stored project pointer,
// hierarchy checksum and channel key with fresh values, so costly rebuilds happen just on a
// change. Control callbacks go the other way: they look up LayerProject::selected when they fire,
// change the project, then sync again. gDummyOpacity is the percentage that the slider and the
// text box share; syncUI fills it from the active layer and setOpacity writes it back.
int LayerWindow::gDummyOpacity = 100;
Function<bool()> LayerWindow::transferToolActive;
// May be empty, so the "Decal Vector" menu entry tests it before calling. It receives the new
// spline layer before the drawing tool is requested.
Function<void(Layer* layer)> LayerWindow::decalSplineMade;

namespace {

// Fallback for getMain when the editor cannot supply the window. The constructor sets it and the
// destructor clears it, so it must not outlive the window it points to.
LayerWindow* sNewestLayerWindow = nullptr;

constexpr uint32_t kLayerWindowSyncFlags = 0xA0;

// FNV-1a: xor a byte in, then multiply by the 64-bit prime. The running hash is passed in and
// returned, so calls can be chained, and the order of the calls affects the result.
uint64_t layerWindowFnv(uint64_t hash, const void* data, size_t size)
{
    const auto* bytes = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < size; ++i) {
        hash ^= bytes[i];
        hash *= 0x100000001b3ull;
    }
    return hash;
}

// Hashes the raw bytes of the value, so T must have no padding and no pointers to owned data.
// Padding bytes could differ between two equal values and make an unchanged state look changed.
template <typename T>
uint64_t layerWindowFnvValue(uint64_t hash, const T& value)
{
    return layerWindowFnv(hash, &value, sizeof(value));
}

// Covers what decides which rows exist and how they nest: layer identity by address, expansion and
// mask flags, type and child order. Opacity, blend and name are left out, so changing those does
// not rebuild the rows. The layer must not be null.
uint64_t layerWindowTreeHash(const Layer* layer, uint64_t hash)
{
    const uintptr_t id = reinterpret_cast<uintptr_t>(layer);
    hash = layerWindowFnvValue(hash, id);
    // maskEffect is reduced to present or absent, so swapping one effect for another leaves this
    // part of the hash as it was.
    const uint8_t flags[] = {uint8_t(layer->groupExpanded), uint8_t(layer->expand), uint8_t(layer->maskMode),
                             uint8_t(layer->isGroup()), uint8_t(bool(layer->maskEffect)),
                             uint8_t(layer->carveRegularMask), uint8_t(layer->isCarveGroup())};
    hash = layerWindowFnv(hash, flags, sizeof(flags));
    hash = layerWindowFnvValue(hash, layer->getType());
    // The child counts keep the two lists apart. Colour child A with mask child B hashes as 1, A,
    // 1, B, while two colour children hash as 2, A, B, 0, so moving a layer between the lists
    // changes the checksum.
    hash = layerWindowFnvValue(hash, uint32_t(layer->colorChildren.size()));
    for (const SmartReference<Layer>& child : layer->colorChildren)
        hash = layerWindowTreeHash(child.get(), hash);
    hash = layerWindowFnvValue(hash, uint32_t(layer->maskChildren.size()));
    for (const SmartReference<Layer>& child : layer->maskChildren)
        hash = layerWindowTreeHash(child.get(), hash);
    return hash;
}

void syncOtherWindow(const char* id, bool flag)
{
    if (!Editor::Main)
        return;
    // The cast gives null both for a window that is not there and for one that is not a
    // LayerSyncTarget; either way the call does nothing.
    if (auto* window = dynamic_cast<LayerSyncTarget*>(Editor::Main->getWindow(id)))
        window->syncUI(flag);
}

SmartReference<GUITexture> layerWindowIcon(const char* name) { return GUIDraw::createTexture(name, 0, 1); }

template <typename F>
ControlCallback layerWindowAction(F f)
{
    ControlCallback callback;
    callback = std::move(f);
    return callback;
}

}  // namespace

// ---- Construction ----

LayerWindow::LayerWindow() : AutoWindow(kWindowId)
{
    setText("Layers");
    setPadding(3.0f, 6.0f, 4.0f, 4.0f);
    setMinimumWidth(306.0f);
    setMinimumHeight(208.0f);
    setDefaultWidth(306.0f);
    setDefaultHeight(300.0f);
    setResizeable(true);
    // Set before placeGUI so that getMain can already find this window while its controls are
    // being built. The window itself stays empty until the first syncUI, which sees an element
    // count of 0 and puts the panel in.
    sNewestLayerWindow = this;
    placeGUI();
    mShiftHeld = false;
    mAddHeld = false;
}

LayerWindow::~LayerWindow()
{
    // A newer window may have taken the pointer over; it must keep it when an older one is
    // destroyed.
    if (sNewestLayerWindow == this)
        sNewestLayerWindow = nullptr;
}

LayerWindow* LayerWindow::getMain()
{
    if (Editor::Main)
        if (auto* window = dynamic_cast<LayerWindow*>(Editor::Main->getWindow(kWindowId)))
            return window;
    return sNewestLayerWindow;
}

// Static, so callbacks that capture no window can ask for a sync. It does nothing when there is no
// layer window.
void LayerWindow::triggerLayout()
{
    if (LayerWindow* window = getMain())
        window->syncUI();
}

void LayerWindow::selectedProjectChanged()
{
    LayerWindow* window = getMain();
    if (!window)
        return;
    // A visible window with a project picks up the change by itself through update when it is next
    // drawn. A hidden window is not drawn, and a cleared project has to bring up the selector, so
    // those two cases sync at once.
    if (UIFrame::isWindowVisible(kWindowId) && LayerProject::selected)
        return;
    window->syncUI();
}

void LayerWindow::remember(const char* id, Control* control) { mControlIds.emplace_back(id, control); }

Control* LayerWindow::findControl(const char* id) const
{
    // The first entry with the id wins. The opacity text box shares the slider's tooltip id but is
    // not registered, so looking up that id yields the slider.
    for (const auto& [name, control] : mControlIds)
        if (name == id)
            return control;
    return nullptr;
}

// When the editor layer is in mask mode the new layer goes in through guiAddChild, otherwise as a
// content layer. Returns null without a project, so callers that use the result must test it.
Layer* LayerWindow::addLayerOfType(uint32_t type)
{
    LayerProject* project = LayerProject::selected;
    if (!project)
        return nullptr;
    Layer* editor = LayerUtil::getEditorLayer();
    Layer* made = editor && editor->maskMode ? project->guiAddChild(type, true) : project->guiAddContentLayer(type);
    syncUI();
    return made;
}

// Runs once, from the constructor. The panel it builds is kept and put back by syncUI whenever the
// project changes, which is why the callbacks must not hold on to a project. Elements appear in
// the order they are added, with addReturn ending a row.
void LayerWindow::placeGUI()
{
    mMainPanel = new AutoWindow("Layers Window Main UI");
    mMainPanel->setVisibleFrame(false);
    mMainPanel->setPadding(0.0f, 0.0f, 4.0f, 4.0f);

    // Row 1: the channel chooser.
    mChannelList = new IconListBox();
    mChannelList->setStretchable(true, false);
    mChannelList->setFixedHeight(32.0f);
    mChannelList->setIconSize(24.0f, 24.0f, 48.0f, 48.0f);
    mChannelList->setLargeMenuSize(48.0f, 48.0f);
    mChannelList->setMediumMenuSize(24.0f, 24.0f);
    mChannelList->setSmallMenuSize(12.0f, 12.0f);
    mChannelList->selectCallback = [this](Control*) {
        LayerProject* project = LayerProject::selected;
        const std::string name = mChannelList->getSelectedItemName();
        // The list works with names, so the choice is turned back into a channel index. A name
        // that maps outside 0 to kChannelCount - 1 is ignored before it can reach the project.
        const int32_t channel = getChannelFromName(name.c_str());
        if (!project || channel < 0 || channel >= kChannelCount)
            return;
        project->setActiveChannel(channel);
        mMainPanel->arrangeElements();
    };
    mMainPanel->addElement(mChannelList);
    mMainPanel->addReturn();

    // Row 2: blend, opacity, link.
    mBlendList = new ListBox("Blending");
    mBlendList->setStretchable(true, false);
    mBlendList->addItem("None");
    mBlendList->selectItem(0, false);
    mBlendList->setUndoTag("Set Blend Mode");
    mBlendList->setTooltip("layerwindow_layer_blend", false);
    remember("layerwindow_layer_blend", mBlendList.get());
    mBlendList->selectCallback = [this](Control*) {
        LayerProject* project = LayerProject::selected;
        if (!project)
            return;
        const std::string name = mBlendList->getSelectedItemName();
        project->setActiveBlendMode(getLayerBlendFromName(name.c_str()));
        syncUI();
    };
    mMainPanel->addElement(mBlendList);

    mOpacitySlider = new Slider("Opacity");
    mOpacitySlider->setStretchable(true, false);
    mOpacitySlider->setRange(0.0f, 100.0f);
    // The slider and the text box are bound to the same integer, so an edit in one is seen by the
    // other. setOpacity reads that integer and not the control that fired.
    mOpacitySlider->trackValue(gDummyOpacity);
    mOpacitySlider->setUndoTag("Adjust Layer Opacity");
    mOpacitySlider->setTooltip("layerwindow_layer_opacity", false);
    remember("layerwindow_layer_opacity", mOpacitySlider.get());
    mOpacitySlider->changeCallback = [this](Control*) { setOpacity(); };
    mMainPanel->addElement(mOpacitySlider);
    mMainPanel->addSpace(0.0f);

    mOpacityText = new TextBox();
    mOpacityText->setSmall(true);
    mOpacityText->setFixedWidth(30.0f);
    mOpacityText->trackValue(gDummyOpacity);
    mOpacityText->setUndoTag("Adjust Layer Opacity");
    mOpacityText->setTooltip("layerwindow_layer_opacity", false);
    mOpacityText->changeCallback = [this](Control*) { setOpacity(); };
    mMainPanel->addElement(mOpacityText);
    mMainPanel->addSpace(0.0f);

    mOpacityLinkToggle = new ToggleButton();
    mOpacityLinkToggle->setIcons(layerWindowIcon("layeropacitylinkabsolute.tga").get(),
                                 layerWindowIcon("layeropacitylinkoff.tga").get());
    // The state shown comes from mOpacityLinkMode. When setOpacityLink refuses a change, for
    // instance with no active layer, the getter still reports the old mode.
    mOpacityLinkToggle->trackLambda([this] { return mOpacityLinkMode == OpacityLinked; },
                                    [this](bool on) { setOpacityLink(on ? OpacityLinked : OpacityUnlinked); });
    mOpacityLinkToggle->setTooltip("layerwindow_layer_opacity_link", false);
    remember("layerwindow_layer_opacity_link", mOpacityLinkToggle.get());
    mMainPanel->addElement(mOpacityLinkToggle);
    mMainPanel->addReturn();

    // Row 3: the add bar.
    buildAddBar();
    mMainPanel->addReturn();

    // Row 4: the rows.
    mLayerPane = new LayerPane();
    mScrollBox = new ScrollBox();
    mScrollBox->setContainedControl(mLayerPane);
    mScrollBox->setStretchable(true, false);
    mMainPanel->addElement(mScrollBox);
    mMainPanel->addReturn();

    // Row 5: the sync-point bar.
    mBottomBar = new AutoWindow();
    mBottomBar->setVisibleFrame(false);
    mBottomBar->setPadding(0.0f, 4.0f, 4.0f, 4.0f);
    // Builds one button of the bottom bar and registers it under its tooltip id. The action is
    // moved into the button, since nothing else here needs it.
    auto addBottom = [this](const char* image, const char* id, Function<void()> action) {
        SmartReference<Button> button(new Button());
        button->setIcon(layerWindowIcon(image).get());
        button->setTooltip(id, false);
        button->callback = std::move(action);
        remember(id, button.get());
        mBottomBar->addElement(button);
    };
    addBottom("syncpointnew.tga", "layers_window_new_sync_point", [this] { addSyncPoint(); });
    addBottom("syncpointrefresh.tga", "layers_window_refresh_sync_points", [] {
        if (LayerProject* project = LayerProject::selected)
            project->requestComposite({kLayerWindowSyncFlags, "Sync Point Recompute Requested"},
                                      "Sync Point Recompute Requested");
    });
    addBottom("syncpointsettings.tga", "layers_window_sync_point_settings", [] {
        if (Editor::Main)
            Editor::Main->toggleWindow("syncpoint");
    });
    mBottomBar->arrangeElements();
    mMainPanel->addElement(mBottomBar);

    redoLayout();
    setBounds(getBounds());
}

void LayerWindow::buildAddBar()
{
    auto addButton = [this](const char* image, const char* id, uint32_t type) {
        SmartReference<Button> button(new Button());
        button->setIcon(layerWindowIcon(image).get());
        button->setTooltip(id, false);
        // The type is captured by value because the callback runs long after this helper has
        // returned.
        button->callback = [this, type] { addLayerOfType(type); };
        remember(id, button.get());
        mMainPanel->addElement(button);
    };
    auto addMenuButton = [this](const char* image, const char* id) {
        SmartReference<MenuButton> button(new MenuButton());
        button->setIcon(layerWindowIcon(image).get());
        button->setTooltip(id, false);
        button->setCheckable(false);
        remember(id, button.get());
        mMainPanel->addElement(button);
        return button;
    };
    addButton("layernewpaint.tga", "layers_window_add_paint_layer", kEffectTypePaint);
    addButton("layernewfill.tga", "layers_window_add_fill_layer", kEffectTypeFill);

    SmartReference<MenuButton> spline = addMenuButton("layernewspline.tga", "layers_window_add_spline_layer");
    spline->addItem("3D Vector", nullptr, layerWindowAction([this] {
        addLayerOfType(fourCC("SPLN"));
        if (LayerProject::toolRequested)
            LayerProject::toolRequested(fourCC("SPEN"));
    }));
    // Both spline entries create the same layer type and differ in what follows. This one passes
    // the new layer to decalSplineMade first and then asks for its own tool. The tool is requested
    // even when no layer was made.
    spline->addItem("Decal Vector", nullptr, layerWindowAction([this] {
        Layer* made = addLayerOfType(fourCC("SPLN"));
        if (made && decalSplineMade)
            decalSplineMade(made);
        if (LayerProject::toolRequested)
            LayerProject::toolRequested(fourCC("DECL"));
    }));

    addButton("layernewdecal.tga", "layers_window_add_decal_layer", kEffectTypeDecal);

    // Matched by position with the categories array below. A new catalogue needs an entry in both,
    // in the same place, and a higher loop limit.
    const std::pair<const char*, const char*> catalogues[] = {
        {"layernewadjustment.tga", "layers_window_add_adjustment_layer"},
        {"layernewprocessor.tga", "layers_window_add_processor_layer"},
        {"layernewprocedural.tga", "layers_window_add_procedural_layer"}};
    const LayerUtil::EffectCategory categories[] = {LayerUtil::getAdjustments(), LayerUtil::getInputProcessors(),
                                                    LayerUtil::getProcedurals()};
    for (size_t i = 0; i < 3; ++i) {
        SmartReference<MenuButton> button = addMenuButton(catalogues[i].first, catalogues[i].second);
        button->getMenu()->setHideLeftGutter(true);
        for (const LayerUtil::EffectItem& item : categories[i].items) {
            // A copy, because item belongs to the local categories array, which is gone by the
            // time the menu entry is chosen.
            const uint32_t type = item.type;
            button->addItem(item.name.c_str(), nullptr, layerWindowAction([this, type] { addLayerOfType(type); }));
        }
    }
    mMainPanel->addStretchSpace();

    mAddMaskButton = addMenuButton("layeraddmask.tga", "layers_window_add_mask");
    mAddMaskButton->setCheckable(true);
    // The position in this array is cast straight to LayerProject::MaskDefault, so "Fill Mask
    // (Black)" sends value 5. The order here must follow that enum.
    const char* maskItems[] = {"Paint Mask (White)", "Paint Mask (Black)", "Color Mask (White)",
                               "Color Mask (Black)", "Fill Mask (White)",  "Fill Mask (Black)"};
    for (int i = 0; i < 6; ++i)
        mAddMaskButton->addItem(maskItems[i], nullptr, layerWindowAction([this, i] {
            if (LayerProject* project = LayerProject::selected)
                project->guiAddMaskChild(LayerProject::MaskDefault(i));
            syncUI();
        }));

    // A click and a drop of layers run the same action. The dropped list is not read; the action
    // works on the project's current selection. The action is copied and not moved because both
    // callbacks need it.
    auto addDropButton = [this](const char* image, const char* id, Function<void()> action) {
        SmartReference<JorDropButton> button(new JorDropButton());
        button->setIcon(layerWindowIcon(image).get());
        button->setTooltip(id, false);
        button->callback = action;
        button->dropAction = [action](std::vector<SmartReference<Layer>>) { action(); };
        remember(id, button.get());
        mMainPanel->addElement(button);
        return button;
    };
    addDropButton("materialduplicate.tga", "layers_window_duplicate", [] {
        if (LayerProject* project = LayerProject::selected)
            project->guiDuplicateSelection();
        triggerLayout();
    });
    mAddGroupButton = addDropButton("materialgroupnew.tga", "layers_window_add_group", [] {
        if (LayerProject* project = LayerProject::selected)
            project->guiAddGroup(true, false);
        triggerLayout();
    });
    mAddCarveGroupButton = addDropButton("materialcarvegroupnew.tga", "layers_window_add_carve_group", [] {
        if (LayerProject* project = LayerProject::selected)
            project->guiAddCarveGroup(true);
        triggerLayout();
    });
    addDropButton("delete.tga", "layers_window_trash", [] {
        if (LayerProject* project = LayerProject::selected)
            project->guiDeleteSelection();
        triggerLayout();
    });
}

// ---- Synchronisation ----

void LayerWindow::syncUI()
{
    LayerProject* project = LayerProject::selected;
    // A full swap happens when another project was selected or when the window is still empty on
    // its first sync. Otherwise the existing elements stay and just the parts below are refreshed.
    if (project != mShownProject || getElementCount() == 0) {
        getItemList().clear();
        mShownProject = project;
        clearElements();
        if (project) {
            addElement(mMainPanel);
            // Stored before the layout so that the comparison further down finds the same value
            // and does not lay out the rows a second time in this call.
            mHierarchyChecksum = getHierarchyChecksum(*project);
            redoLayout();
        } else {
            redoLayout();
            Scene* scene = Editor::Main ? Editor::Main->getScene() : nullptr;
            // Without a project the window offers a selector in place of the layer controls. It
            // also makes the element count non-zero, so later syncs with no project skip this
            // block.
            addElement(SmartReference<Control>(new MiniLayerProjectSelector(scene)));
            setBounds(getBounds());
        }
        // Back to the bare start value, with no channel data mixed in, so the syncChannelList call
        // below builds the list for the new project.
        mChannelListKey = kChannelKeyBasis;
        syncOtherWindow("layereffect", true);
        syncOtherWindow("brusheditor", true);
    }
    if (!project)
        return;

    Layer* active = project->getActiveLayer();
    // A sync point has no opacity, blend or mask to edit here, so those controls go grey. With no
    // active layer they stay enabled; setOpacity returns early in that case.
    const bool enabled = !active || !active->isSyncPoint();
    mOpacityLinkToggle->setEnabled(enabled);
    mOpacitySlider->setEnabled(enabled);
    mOpacityText->setEnabled(enabled);
    mBlendList->setEnabled(enabled);
    mAddMaskButton->setEnabled(enabled);

    // Walks the whole tree on each sync, which also means each time the window is drawn. The far
    // more costly row layout runs just when the result differs.
    const uint64_t checksum = getHierarchyChecksum(*project);
    if (checksum != mHierarchyChecksum) {
        mHierarchyChecksum = checksum;
        redoLayout();
        syncOtherWindow("layereffect", true);
        syncOtherWindow("brusheditor", false);
    }
    if (active) {
        const int32_t channel = project->getActiveChannel();
        // The cast cuts off the fraction, so the small addition rescues products that land just
        // under a whole number: 56.99999 becomes 57.00099 and shows as 57, not 56.
        if (channel >= 0 && channel < kChannelCount)
            gDummyOpacity = int(active->opacity[channel] * 100.0f + 0.001f);
        syncBlendUI();
    }
    syncChannelList(*project);
}

void LayerWindow::syncChannelList(LayerProject& project)
{
    if (project.channels.count() == 0) {
        // Key 0 marks that the placeholder entry is already shown, so a project without channels
        // does not refill the list on each sync.
        if (mChannelListKey == 0)
            return;
        mChannelListKey = 0;
        mChannelList->clearItems();
        mChannelList->setEnabled(false);
        mChannelList->addItem(" No Maps Assigned To Project");
        mChannelList->selectItem(0, false);
        return;
    }
    // The key covers everything the list depends on. The active channel is part of it because the
    // rebuild is also what moves the selection.
    uint64_t key = kChannelKeyBasis;
    key = layerWindowFnvValue(key, project.channels.word());
    key = layerWindowFnvValue(key, project.getOptionsHash(24));
    key = layerWindowFnvValue(key, project.activeChannel);
    if (key == mChannelListKey)
        return;
    mChannelListKey = key;
    mChannelList->clearItems();
    mChannelList->setEnabled(true);
    for (int32_t c = project.channels.firstOrdered(); c < kChannelCount; c = project.channels.nextOrdered(c)) {
        // Channel 0 is the mask channel, not a content channel, so it is not offered here.
        if (c == 0)
            continue;
        mChannelList->addItem(getChannelName(c), layerWindowIcon("animationdeleteallkeyframes.tga"));
    }
    mChannelList->selectItemByName(getChannelName(project.activeChannel), false);
}

void LayerWindow::syncBlendUI()
{
    LayerProject* project = LayerProject::selected;
    if (!project)
        return;
    Layer* active = project->getActiveLayer();
    // True when a content layer is being viewed through its mask. The list then shows the blend of
    // the active content channel, read from the layer itself, and not the one for the mask.
    const bool maskDisplay = active && !active->isMaskDescendant() && active->maskMode;
    const int32_t channel = maskDisplay ? project->getActiveChannel() : project->getActiveChannelOrMask();
    bool changed = false;
    // The choices depend on the channel and the layer, so they are refilled when either changes. A
    // channel of -1 is stored as the largest uint32_t, which differs from channel 0 even though
    // the lookup below treats both as 0.
    if (uint32_t(channel) != mBlendListChannel || active != mBlendListLayer) {
        mBlendList->clearItems();
        mBlendListChannel = uint32_t(channel);
        mBlendListLayer = active;
        // Pass-through is offered for groups alone and comes first. Its bit is cleared from the
        // general set below, so it cannot appear twice.
        if (active && active->isGroup())
            mBlendList->addItem(getLayerBlendName(Layer::kBlendPassThru), uint64_t(Layer::kBlendPassThru));
        uint32_t valid = getValidLayerBlends(uint32_t(std::max(channel, 0)));
        // Blends 4 and 13 are not offered in this list. A set of 0x2013 (bits 0, 1, 4 and 13)
        // comes out as 0x3, provided pass-through is neither 0 nor 1. The test uses a 32-bit
        // shift, so kLastBlend must stay below 32.
        valid &= ~((1u << 4) | (1u << 13) | (1u << Layer::kBlendPassThru));
        for (uint32_t i = 0; i <= Layer::kLastBlend; ++i)
            if (valid & (1u << i))
                mBlendList->addItem(getLayerBlendName(i), uint64_t(i));
        changed = true;
    }
    uint32_t blend = project->getActiveBlendMode();
    if (maskDisplay && active && channel >= 0 && channel < kChannelCount)
        blend = active->blend[channel];
    // The item ids are the blend numbers, so they compare directly with the project's value. The
    // selection is touched just when nothing is selected or the blend differs, which leaves the
    // list alone on an idle frame.
    uint64_t shown = ~0ull;
    if (!mBlendList->getSelectedItemID(shown) || shown != blend) {
        mBlendList->selectItemByName(getLayerBlendName(blend), false);
        changed = true;
    }
    if (changed)
        setBounds(getBounds());
}

void LayerWindow::update()
{
    LayerProject* project = LayerProject::selected;
    if (!project) {
        getItemList().clear();
        syncUI();
        return;
    }
    syncUI();
    // Reading the flag also clears it, so it must be tested once per update. It comes after syncUI
    // so that mRows already matches the current hierarchy; a dirty project then needs new icons,
    // not new rows.
    if (mShownProject && mShownProject->checkAndClearDirtyUI()) {
        syncOtherWindow("layereffect", true);
        syncOtherWindow("brusheditor", false);
        for (const SmartReference<LayerRowItem>& row : mRows)
            row->updateIcons();
    }
}

// ---- Opacity ----

void LayerWindow::setOpacity()
{
    LayerProject* project = LayerProject::selected;
    Layer* active = project ? project->getActiveLayer() : nullptr;
    if (!active)
        return;
    // Clamped in place so that the controls show the corrected number too: typing 250 leaves 100
    // in both and stores 1.0.
    gDummyOpacity = std::clamp(gDummyOpacity, 0, 100);
    const float v = std::clamp(float(gDummyOpacity) * 0.01f, 0.0f, 1.0f);
    const int32_t channel = project->getActiveChannel();
    if (channel == 0) {
        active->opacity[0] = v;
    } else if (channel > 0 && channel < kChannelCount) {
        active->opacity[channel] = v;
        // Linking copies the value to the content channels, 1 and up. With 40 set on channel 3,
        // each of them becomes 0.4 while opacity[0] keeps its value; editing the mask channel
        // never spreads.
        if (mOpacityLinkMode == OpacityLinked)
            for (int32_t c = 1; c < kChannelCount; ++c)
                active->opacity[c] = v;
    }
    // The mask channel's opacity is not one of the layer's content channels.
    project->layerChanged(channel == 0 ? nullptr : active, "layer opacity changed");
}

// Changes the mode alone. Existing opacities stay as they are until the next edit through
// setOpacity.
void LayerWindow::setOpacityLink(int32_t mode)
{
    LayerProject* project = LayerProject::selected;
    if (mode == mOpacityLinkMode || !project || !project->getActiveLayer())
        return;
    mOpacityLinkMode = mode;
    syncUI();
}

// ---- Selection ----

void LayerWindow::selectItem(LayerRowItem* row, bool toggle)
{
    LayerProject* project = LayerProject::selected;
    if (!project || !row || !row->getLayer())
        return;
    Layer* layer = row->getLayer();
    const std::vector<SmartReference<Layer>>& selection = project->getSelectedLayers();
    // Worked out before anything is cleared. selection is a reference to the project's own list,
    // so asking again after clearSelection would give a different answer.
    const bool selected =
        std::any_of(selection.begin(), selection.end(), [layer](const SmartReference<Layer>& l) { return l.get() == layer; });
    bool stop = false;
    if (!mShiftHeld && !mAddHeld) {
        // A plain click on a row that is already selected keeps a multiple selection whole. With
        // toggle set, the selection is cleared and the row is selected alone further down.
        if (selected && !toggle)
            stop = true;
        else
            project->clearSelection();
    }
    if (!stop) {
        // The add modifier is tested first, so it wins when shift is held as well. A selected row
        // is removed just when toggle is set.
        if (mAddHeld) {
            if (!selected)
                project->select(layer);
            else if (toggle)
                project->deselect(layer);
        } else if (!project->getSelectedLayers().empty() && mShiftHeld) {
            // Taken before the loop so that the range end stays fixed while select is called. Rows
            // are walked in list order from whichever end comes first: with rows A to E, B active
            // and D clicked, B, C and D are selected. Layers selected earlier outside the range
            // remain selected.
            Layer* activeLayer = project->getActiveLayer();
            bool inside = false;
            for (const SmartReference<LayerRowItem>& r : mRows) {
                const bool end = r.get() == row || r->getLayer() == activeLayer;
                if (end && !inside) {
                    inside = true;
                    project->select(r->getLayer());
                    // Clicking the active row makes both ends the same row. No second end would
                    // come, so the walk stops here and does not run on to the last row.
                    if (row->getLayer() == activeLayer)
                        break;
                    continue;
                }
                if (inside)
                    project->select(r->getLayer());
                if (end && inside)
                    break;
            }
        } else if (project->getSelectedLayers().empty() || !mShiftHeld) {
            project->select(layer);
        }
    }
    project->sortSelection();
    // The effect window shows a layer just when exactly one is selected; none or several give it
    // null.
    if (Editor::Main)
        if (auto* settings = dynamic_cast<LayerSyncTarget*>(Editor::Main->getWindow("layereffect")))
            settings->showLayer(project->getSelectedLayers().size() == 1 ? project->getSelectedLayers()[0].get()
                                                                          : nullptr);
    if (LayerProject::paletteRebuildRequested)
        LayerProject::paletteRebuildRequested();
    triggerLayout();
}

// ---- Sync points ----

void LayerWindow::addSyncPoint()
{
    LayerProject* project = LayerProject::selected;
    if (!project)
        return;
    if (Layer* active = project->getActiveLayer()) {
        Layer* candidate = nullptr;
        // Finds the nearest layer that is outside every mask, going up from the active one. If X
        // is a colour child of K, and K is in the mask of M, then X is taken first, dropped at K,
        // and M is chosen. Selecting it first makes the sync point go in relative to a content
        // layer.
        for (Layer* l = active; l; l = l->getParent()) {
            if (l->isMaskChild())
                candidate = nullptr;
            else if (!candidate)
                candidate = l;
        }
        if (candidate) {
            project->clearSelection();
            project->select(candidate);
        }
    }
    project->guiAddContentLayer(kEffectTypeSyncPoint);
    project->requestComposite({kLayerWindowSyncFlags, "Sync Point Added"}, "Sync Point Added");
    syncUI();
}

// ---- Window overrides ----

void LayerWindow::checkResize()
{
    setBounds(getBounds());
    AutoWindow::checkResize();
}

void LayerWindow::animateSelf()
{
    AutoWindow::animateSelf();
    // The editor has no per-window tick of its own: the window updates while it is
    // drawn, which is whenever it can be seen.
    update();
}

void LayerWindow::globalInputKey(const Input& input)
{
    // Row clicks reach selectItem without an Input, so the modifier state is remembered here.
    // Either Meta or Control counts as the add modifier.
    mShiftHeld = input.isShiftModDown(true);
    mAddHeld = input.isMetaModDown(true) || input.isControlModDown(true);
    AutoWindow::globalInputKey(input);
}

bool LayerWindow::focusedInputKey(const Input& input)
{
    static constexpr KeyBind kDuplicate("duplicate"), kGroup("group"), kForwardDelete("forward_delete"),
        kBackspace("backspace"), kCarveGroup("painting_add_carve_group");
    LayerProject* project = LayerProject::selected;
    // The layer shortcuts are consumed even when no project is selected, so they do not go on to
    // the base window.
    if (input.hasNewShortcut(kDuplicate, false, false, true)) {
        if (project)
            project->guiDuplicateSelection();
        triggerLayout();
        return true;
    }
    if (input.hasNewShortcut(kGroup, false, false, true)) {
        if (project)
            project->guiAddGroup(true, false);
        triggerLayout();
        return true;
    }
    if (input.hasNewShortcut(kForwardDelete, false, false, true) || input.hasNewShortcut(kBackspace, false, false, true)) {
        if (project)
            project->guiDeleteSelection();
        triggerLayout();
        return true;
    }
    // A held key would make a carve group on every tick it is down: new presses only.
    if (input.hasNewShortcut(kCarveGroup, false, false, true)) {
        if (project)
            project->guiAddCarveGroup(true);
        triggerLayout();
        return true;
    }
    return AutoWindow::focusedInputKey(input);
}

void LayerWindow::handleEvent(const Event* event)
{
    // A new scene is handled at once, without waiting for the window to be drawn again.
    if (dynamic_cast<const EventSceneChange*>(event))
        syncUI();
}

ContextMenu* LayerWindow::createContextMenu(float x, float y, const Input& input)
{
    (void)x, (void)y, (void)input;
    if (!LayerProject::selected)
        return nullptr;
    auto* menu = new ContextMenu();
    // These defaults stand when the clipboard block lacks the fields, which gives the caption
    // "Paste Layer".
    uint32_t count = 1, first = 1;
    const SmartReference<PastePayload> payload = WindowSystem::getPayloadFromClipboard("Layers");
    if (payload) {
        Serializer serializer(&payload->stream, Serializer::HintSceneFile);
        ReadBlock meta("Meta", serializer);
        meta.read("count", &count);
        meta.read("first", &first);
    }
    // A count of 3 gives "Paste Layers"; a single entry whose first value is 0 gives "Paste
    // Group"; other single entries give "Paste Layer".
    const char* pasteText = count >= 2 ? "Paste Layers" : first != 0 ? "Paste Layer" : "Paste Group";
    const unsigned paste = menu->addItem(payload ? pasteText : "Paste Layer", layerWindowAction([] {
        LayerUtil::pasteLayers(nullptr);
        triggerLayout();
    }));
    // The entry stays in the menu without a payload, but greyed out.
    if (!payload)
        menu->setEnabledFunc(int(paste), [](int) { return false; });
    const std::pair<const char*, uint32_t> plain[] = {
        {"Add Paint Layer", kEffectTypePaint}, {"Add Fill Layer", kEffectTypeFill}, {"Add Decal Layer", kEffectTypeDecal}};
    // type is a structured binding, which C++17 does not let a lambda capture by its plain name,
    // hence the copy type = type. These entries add content layers directly, without the mask-mode
    // test of addLayerOfType.
    for (const auto& [caption, type] : plain)
        menu->addItem(caption, layerWindowAction([type = type] {
            if (LayerProject* project = LayerProject::selected)
                project->guiAddContentLayer(type);
            triggerLayout();
        }));
    Menu* add = menu->addSubmenu("Add Layer");
    for (const LayerUtil::EffectCategory& category :
         {LayerUtil::getAdjustments(), LayerUtil::getInputProcessors(), LayerUtil::getProcedurals()}) {
        Menu* sub = add->addSubmenu(category.name.c_str());
        for (const LayerUtil::EffectItem& item : category.items)
            sub->addItem(item.name, layerWindowAction([type = item.type] {
                if (LayerProject* project = LayerProject::selected)
                    project->guiAddContentLayer(type);
                triggerLayout();
            }));
    }
    menu->addItem("Add Group", layerWindowAction([] {
        if (LayerProject* project = LayerProject::selected)
            project->guiAddGroup(false, false);
        triggerLayout();
    }));
    return menu;
}

// ---- Drops around the rows ----

bool LayerWindow::tryDrop(bool dryRun, bool drawLine) const
{
    // Hovering, dropping and drawing share this one test, so the line shown and the drop agree on
    // the place. A dry run reports whether the drop would be taken and changes nothing.
    const SmartReference<DragPayload>& payload = DragDrop::getPayload();
    LayerProject* project = LayerProject::selected;
    if (!payload || !project || !mScrollBox)
        return false;
    float x = 0.0f, y = 0.0f;
    DragDrop::getWorldPos(x, y);
    // Copies are converted to the box's space; x and y must stay in world space for dropMaterial.
    float lx = x, ly = y;
    mScrollBox->makeLocalSpace(lx, ly);
    GUIRect box = mScrollBox->getBounds();
    const float height = box.getHeight() + 8.0f;
    if (lx < 0.0f || lx > box.getWidth() || ly < 0.0f || ly > height)
        return false;
    // y grows upwards and the accepted area reaches 8 units above the box. For a box 200 high,
    // height is 208 and the top strip runs from 199 to 208.
    const bool atTop = height - ly <= 9.0f;
    bool result = false;
    if (const auto* layers = dynamic_cast<const DragPayloadLayers*>(payload.get())) {
        if (layers->layers.empty())
            return false;
        if (!dryRun) {
            History::forceUndoHint(layers->layers.size() > 1 ? "Move Layers" : "Move Layer");
            std::vector<Layer*> sorted;
            for (const SmartReference<Layer>& l : layers->layers)
                sorted.push_back(l.get());
            // Highest traversal index first, so the outcome does not depend on the order in which
            // the layers were picked.
            std::stable_sort(sorted.begin(), sorted.end(), [](const Layer* a, const Layer* b) {
                return LayerUtil::getTraversalIndex(a) > LayerUtil::getTraversalIndex(b);
            });
            Layer* root = project->getRootLayer();
            // May be null. When it is not, the moves are handed to that window, and the integrity
            // check and the sync below are left out because nothing has been moved here.
            PaintLayerConversionWindow* conv = PaintLayerConversionWindow::begin(root, sorted);
            auto place = [&](Layer* l, Layer* anchor) {
                // The root cannot be put under itself, nor a layer that contains it; either would
                // close a loop in the tree.
                if (l == root || l->isAncestorOf(root))
                    return;
                if (conv)
                    conv->addLayer(l, anchor);
                else
                    root->addColorChild(SmartReference<Layer>(l), anchor);
            };
            // Each insert uses the same anchor, so the order of the calls decides the final order.
            // The top case therefore walks by rising traversal index and the other by falling
            // index.
            if (atTop) {
                for (size_t i = sorted.size(); i-- > 0;)
                    place(sorted[i], nullptr);
            } else {
                for (Layer* l : sorted)
                    place(l, root);
            }
            if (conv) {
                conv->show();
            } else {
                project->checkIntegrity(true);
                // This method is const because drawSelfPost, also const, calls it. The real drop
                // has to refresh the window, and it is reached just from dragDropped, where the
                // window is not const.
                const_cast<LayerWindow*>(this)->syncUI();
            }
        }
        result = true;
    } else if (atTop && mLayerPane) {
        // Other payloads are taken in the top strip alone, and the layer pane decides whether it
        // accepts them.
        result = mLayerPane->dropMaterial(x, y, payload, dryRun, true);
    }
    if (drawLine && result) {
        const vec4& c = Theme::textPressedColor;
        GUIRect world = mScrollBox->getWorldBounds();
        const GUIRect self = getWorldBounds();
        float lineY = world.getY1();
        if (!atTop && !mRows.empty())
            lineY = mRows.front()->getWorldBounds().getY0();
        // Drawn in the window's parent space, like the window's own frame.
        const float ox = getBounds().getX0() - self.getX0(), oy = getBounds().getY0() - self.getY0();
        // With the window at 20 in its parent and at 120 in world space, ox is -100, so a world x
        // of 150 is drawn at 50.
        GUIDraw::line(world.getX0() + 29.0f + ox, lineY + oy, world.getX0() + world.getWidth() - 10.0f + ox, lineY + oy, 3.0f,
                      c.x, c.y, c.z, 1.0f);
    }
    return result;
}

bool LayerWindow::dragHover(float x, float y, const SmartReference<DragPayload>& payload)
{
    (void)x, (void)y, (void)payload;
    return tryDrop(true, false);
}

// The arguments are not used: tryDrop takes the payload and position from DragDrop, so the drop is
// judged just as the hover was.
bool LayerWindow::dragDropped(float x, float y, const SmartReference<DragPayload>& payload)
{
    (void)x, (void)y, (void)payload;
    return tryDrop(false, false);
}

void LayerWindow::drawSelfPost() const
{
    AutoWindow::drawSelfPost();
    // The first argument must stay true: this runs whenever the window is drawn, and a real drop
    // here would move the layers in the middle of a drag.
    if (DragDrop::isDragging() && DragDrop::getDragTarget() == this && !mRows.empty())
        tryDrop(true, true);
}

uint64_t LayerWindow::getHierarchyChecksum(const LayerProject& project)
{
    const Layer* root = project.getRootLayer();
    // Without a root the result is the constant start value, which stays the same from call to
    // call and so causes no repeated layouts.
    return root ? layerWindowTreeHash(root, kChannelKeyBasis) : kChannelKeyBasis;
}

}  // namespace qorv
