// The layer settings window.
#include "texproject/ui/LayerEffectWindow.h"

#include "core/Log.h"
#include "gui/Drawer.h"
#include "gui/ScrollBox.h"
#include "scene/Event.h"
#include "texproject/Layer.h"
#include "texproject/LayerEffect.h"
#include "texproject/LayerProject.h"
#include "texproject/LayerUtil.h"
#include "texproject/PaintingTile.h"
#include "texproject/ui/ChannelSelector.h"
#include "texproject/ui/TileSelector.h"

#include <set>

namespace qorv {

// The hooks and the mask are static, so all windows of this class share them. Both hooks are
// tested before each call, so while they are empty no effect panel is built and drops are refused.
Function<void(LayerEffect*, Layer*, AutoWindow*, AutoWindow*, ChannelBitmask)> LayerEffectWindow::effectPanel;
Function<bool(LayerEffect*, const SmartReference<DragPayload>&, bool)> LayerEffectWindow::effectDrop;
// Carries the channel choice between selector and layer: placeGUI loads it from the layer, the
// selector writes into it, and the selector's callback copies it back to the layer.
ChannelBitmask LayerEffectWindow::workingMask;

namespace {

constexpr float kEffectWindowPadX = 3.0f;
constexpr float kEffectWindowPadY = 3.0f;

// The content kinds whose settings carry their own channel choice.
bool effectWindowOwnsChannels(uint32_t type)
{
    // For these kinds placeGUI leaves out the Active Maps drawer.
    return type == kEffectTypePaint || type == kEffectTypeFill || type == kEffectTypeDecal ||
           type == kEffectTypeSyncPoint || type == 0x53504c4eu;  // 'SPLN'
}

}  // namespace

LayerEffectWindow::LayerEffectWindow() : AutoWindow(kWindowId)
{
    setText("Layer Settings");
    setMinimumWidth(330.0f);
    setMinimumHeight(160.0f);
    setDefaultWidth(330.0f);
    setDefaultHeight(500.0f);
    setPadding(kEffectWindowPadX, kEffectWindowPadY, 0.0f, 0.0f);
    // Builds the areas before the first real size is set, so that the setBounds below has them to
    // size.
    placeGUI();
    setBounds(GUIRect(0.0f, 0.0f, 330.0f, 500.0f));
}

void LayerEffectWindow::setLayer(Layer* layer)
{
    if (!layer) {
        setEffect(nullptr, nullptr, false);
        return;
    }
    setUndoTagFormat("Modify Layer (%s)", layer->name.c_str());
    // In mask mode, and for a carve group, the mask's effect is shown instead of the layer's own.
    LayerEffect* shown = layer->maskMode || layer->isCarveGroup() ? layer->maskEffect.get() : layer->effect.get();
    setEffect(shown, layer, false);
}

void LayerEffectWindow::setEffect(LayerEffect* effect, Layer* layer, bool force)
{
    // The group is remembered apart from the effect's layer, so a group without an effect still
    // has its tile and channel drawers.
    Layer* group = layer && layer->isGroup() ? layer : nullptr;
    const bool changed = effect != mEffect.get() || group != mGroupLayer.get();
    // The new state is stored before placeGUI, which reads all three references.
    mEffect = effect;
    mEffectLayer = effect ? layer : nullptr;
    mGroupLayer = group;
    if (force || changed)
        placeGUI();
}

void LayerEffectWindow::syncUI(bool force)
{
    setEffect(LayerUtil::getEditorEffect(), LayerUtil::getEditorLayer(), force);
}

void LayerEffectWindow::toolWasChanged()
{
    LayerEffect* before = mEffect.get();
    // The counter tells whether syncUI has already rebuilt the window, which spares a second
    // rebuild. Otherwise a paint effect still needs one, because its panel depends on the tool in
    // hand.
    const uint32_t rebuilds = mRebuilds;
    syncUI(false);
    // The raw pointer is followed only once it is found equal to the effect still held.
    if (mRebuilds == rebuilds && before && before == mEffect.get() && before->getType() == kEffectTypePaint)
        placeGUI();
}

// Null when there is neither an effect with its layer nor a group; placeGUI then adds no drawers
// and no panel.
Layer* LayerEffectWindow::shownLayer() const { return mEffect && mEffectLayer ? mEffectLayer.get() : mGroupLayer.get(); }

void LayerEffectWindow::placeGUI()
{
    ++mRebuilds;
    bool sameEffect = false;
    if (mEffect) {
        sameEffect = mEffect->getUID() == mShownEffectUID;
        if (mEffectLayer)
            setUndoTagFormat("Modify Layer (%s)", mEffectLayer->name.c_str());
    }
    if (mScrollArea && !mEffect)
        mSavedScroll = mScrollArea->getOffset();
    else if (!sameEffect)
        mSavedScroll = 0.0f;

    clearElements();
    setResizeable(true);
    mToolArea = new LEWStretchyWindow();
    mToolArea->setPadding(0.0f, 3.0f, 0.0f, 0.0f);
    mToolArea->setVisibleFrame(false);
    addElement(mToolArea);
    addReturn();

    mProperties = new AutoWindow("Effect Properties AW");
    mProperties->setPadding(4.0f, 4.0f, 4.0f, 4.0f);
    mScrollArea = new ScrollBox();
    mScrollArea->setText("Effect Editor Scroll Area");
    mScrollArea->setStretchable(true, true);
    mScrollArea->setContainedControl(mProperties);
    addElement(mScrollArea);
    arrangeElements();

    if (Layer* layer = shownLayer()) {
        LayerProject* project = layer->getProject();
        if (project && !project->getPaintingTiles().empty()) {
            SmartReference<TileSelector> tiles(
                new TileSelector(project->options.tmode == LayerProject::kTileModeMultipleSets));
            tiles->setBounds(GUIRect(0.0f, 0.0f, 250.0f, 64.0f));
            for (const PaintingTile& tile : project->getPaintingTiles())
                tiles->tiles.insert(tile.tile);
            // Passing false keeps the callback quiet, so filling in the stored exclusions starts
            // no recomposite.
            tiles->setUnselectedTiles(layer->excludedTiles, false);
            // The callback holds the layer by reference count, so the layer lives as long as the
            // callback does. The selector is captured as a plain pointer, since a counted one
            // would make it own itself and never be freed.
            SmartReference<Layer> held(layer);
            TileSelector* selector = tiles.get();
            tiles->callback = [held, selector] {
                held->excludedTiles = selector->getUnselectedTiles();
                if (LayerProject* p = held->getProject())
                    p->recomposite(true, "layer tiles changed");
            };
            SmartReference<Drawer> drawer(new Drawer("Tiles"));
            drawer->setContainedWindow(SmartReference<Window>(tiles.get()), true);
            mProperties->addElement(drawer);
            mProperties->addReturn();
        }
        // True for an effect on a layer inside a mask, or for the layer's own mask effect, but not
        // while a group is shown. Such an effect gets no Active Maps drawer, and its panel is
        // given the mask 1, channel 0 alone.
        const bool maskOnly = mEffect && !mGroupLayer && mEffectLayer &&
                              (mEffectLayer->isMaskDescendant() || mEffect.get() == mEffectLayer->maskEffect.get());
        if (maskOnly) {
            if (effectPanel)
                effectPanel(mEffect.get(), layer, mProperties.get(), mToolArea.get(), ChannelBitmask(1u));
        } else {
            // Without a project no channels are offered.
            ChannelBitmask mask = project ? project->channels : ChannelBitmask(0);
            if (!mEffect || !effectWindowOwnsChannels(mEffect->getType())) {
                workingMask = layer->channels;
                SmartReference<ChannelSelector> selector(new ChannelSelector());
                selector->setVisibleFrame(false);
                // The offer is set before the selection because setSelectedChannels writes the
                // selection, limited to the offer, into workingMask. With 1, 2 and 5 offered and 2
                // and 9 on the layer, workingMask ends up with 2 only; the layer keeps both until
                // the user changes something.
                selector->setAvailableChannels(mask);
                selector->linkBitmask(&workingMask);
                selector->setSelectedChannels(workingMask, false);
                selector->setBounds(GUIRect(0.0f, 0.0f, 250.0f, 64.0f));
                SmartReference<Layer> held(layer);
                selector->callback = [this, held] {
                    held->channels = workingMask;
                    if (LayerProject* p = held->getProject())
                        p->recomposite(true, "active maps changed");
                    // The panel is given the layer's channels, so it has to be built again once
                    // they change.
                    placeGUI();
                };
                SmartReference<Drawer> drawer(new Drawer("Active Maps"));
                drawer->setContainedWindow(SmartReference<Window>(selector.get()), true);
                mProperties->addElement(drawer);
                mProperties->addReturn();
            }
            // The panel sees the channels that both project and layer have: 1, 2 and 5 against 2,
            // 5 and 9 leaves 2 and 5.
            if (mEffect && effectPanel)
                effectPanel(mEffect.get(), layer, mProperties.get(), mToolArea.get(),
                            ChannelBitmask(mask.word() & layer->channels.word()));
        }
    }
    // An empty tool area takes no room; it is kept, since the effect may fill it later
    // (a paint layer's panel when the tool in hand changes).
    mToolAreaShown = mToolArea->getElementCount() > 0;
    if (!mToolAreaShown)
        removeElement(mToolArea);
    // The rectangle stays the same, but the newly made areas still have to be sized to it.
    setBounds(getBounds());
    mProperties->arrangeElements();
    if (mEffect) {
        if (mEffect->getUID() == mShownEffectUID) {
            mScrollArea->scroll(-mSavedScroll);
        } else {
            mShownEffectUID = mEffect->getUID();
            mSavedScroll = 0.0f;
        }
    }
}

void LayerEffectWindow::setBounds(const GUIRect& rect)
{
    // Must be compared before Control::setBounds stores the new rectangle.
    const bool widthChanged = rect.getWidth() != getBounds().getWidth();
    Control::setBounds(rect);
    const float w = rect.getWidth(), h = rect.getHeight();
    // Each pass reads the tool area's height before giving it the new width, so a height that
    // depends on the width shows up one pass later. A new width therefore takes three passes, and
    // an unchanged one needs a single pass.
    for (int pass = 0; pass < (widthChanged ? 3 : 1); ++pass) {
        float toolHeight = 0.0f;
        if (mToolArea && mToolAreaShown) {
            float tw = 0.0f;
            bool sx = false, sy = false;
            mToolArea->getDesiredSize(tw, toolHeight, sx, sy);
            GUIRect& t = mToolArea->getBounds();
            mToolArea->setBounds(GUIRect(t.getX0(), t.getY0(), t.getX0() + w - 2.0f * kEffectWindowPadX, t.getY1()));
        }
        if (mScrollArea) {
            const GUIRect& s = mScrollArea->getBounds();
            // The scroll area gets the height the tool area leaves: at 330 by 500 it is 324 by 494
            // without tools, and 454 high with tools 40 high. It never goes below zero.
            mScrollArea->setBounds(GUIRect(s.getX0(), s.getY0(), s.getX0() + w - 2.0f * kEffectWindowPadX,
                                           s.getY0() + std::max(0.0f, h - toolHeight - kEffectWindowPadY - 3.0f)));
        }
        AutoWindow::setBounds(rect);
    }
}

void LayerEffectWindow::animateSelf()
{
    AutoWindow::animateSelf();
    // Polls the editor's effect on every call, so a change made elsewhere reaches the window
    // without an event.
    if (LayerUtil::getEditorEffect() != mEffect.get())
        syncUI(false);
    // Controls placed into the area after it was left out come in with a new layout.
    else if (mToolArea && !mToolAreaShown && mToolArea->getElementCount() > 0)
        placeGUI();
}

void LayerEffectWindow::handleEvent(const Event* event)
{
    if (!dynamic_cast<const EventLayerProjectRequest*>(event))
        return;
    // Lets go of an effect that is no longer the editor's; animateSelf then picks up the current
    // one.
    if (mEffect && LayerUtil::getEditorEffect() != mEffect.get()) {
        Log::error("Warning: LayerEffectWindow::handleEvent - verify *mEffect");
        setEffect(nullptr, nullptr, false);
    }
}

bool LayerEffectWindow::dragHover(float x, float y, const SmartReference<DragPayload>& payload)
{
    (void)x, (void)y;
    // The last argument tells the hook a hover from a drop: false here, true in dragDropped.
    // Without an effect both refuse the payload.
    return mEffect && effectDrop ? effectDrop(mEffect.get(), payload, false) : false;
}

bool LayerEffectWindow::dragDropped(float x, float y, const SmartReference<DragPayload>& payload)
{
    (void)x, (void)y;
    return mEffect && effectDrop ? effectDrop(mEffect.get(), payload, true) : false;
}

}  // namespace qorv
