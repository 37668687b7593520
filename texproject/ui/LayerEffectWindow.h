#pragma once

// The "Layer Settings" tool window ("layereffect"): the settings of whatever is selected
// in the selected project's layer stack. It frames the effect's own controls (placed
// through effectPanel, which the program fills: the effects live above this library),
// with a "Tiles" drawer for the layer's tiles and an "Active Maps" channel list for
// generators, filters and groups; keeps the scroll offset while the same effect is
// shown; and rebuilds when the selection, the tool or the project asks for it.
//
// Main thread only.

#include "core/Function.h"
#include "gui/AutoWindow.h"
#include "texproject/Channels.h"
#include "texproject/ui/LayerWindow.h"

#include <cstdint>

namespace qorv {

class Layer;
class LayerEffect;
class ScrollBox;

// The window across the top that effects may put tool controls into: it always asks
// to stretch horizontally.
class LEWStretchyWindow : public AutoWindow {
public:
    void getDesiredSize(float& width, float& height, bool& stretchX, bool& stretchY) const override
    {
        AutoWindow::getDesiredSize(width, height, stretchX, stretchY);
        stretchX = true;
    }
};

class LayerEffectWindow : public AutoWindow, public LayerSyncTarget {
public:
    static constexpr const char* kWindowId = "layereffect";

    LayerEffectWindow();

    // (effect, properties panel, tool area, channels offered): places the effect's own
    // controls. Unset: effects show no controls of their own.
    static Function<void(LayerEffect* effect, Layer* layer, AutoWindow* properties, AutoWindow* tools,
                         ChannelBitmask channels)>
        effectPanel;
    // Whether a drag payload may be dropped on the effect, and the drop.
    static Function<bool(LayerEffect* effect, const SmartReference<DragPayload>& payload, bool drop)> effectDrop;

    void setLayer(Layer* layer);
    void setEffect(LayerEffect* effect, Layer* layer, bool force);
    void syncUI(bool force) override;
    void showLayer(Layer* layer) override { setLayer(layer); }
    // The paint effect's controls follow the tool.
    void toolWasChanged();
    void setChannel(uint32_t channel) { (void)channel; }
    void placeGUI();

    LayerEffect* getEffect() const { return mEffect.get(); }
    Layer* getGroupLayer() const { return mGroupLayer.get(); }
    AutoWindow* getProperties() const { return mProperties.get(); }
    // The area across the top while it shows something; null while it is empty.
    AutoWindow* getToolArea() const { return mToolAreaShown ? mToolArea.get() : nullptr; }
    ScrollBox* getScrollArea() const { return mScrollArea.get(); }
    // How many times placeGUI ran.
    uint32_t getRebuildCount() const { return mRebuilds; }

    void setBounds(const GUIRect& rect) override;
    void animateSelf() override;
    void handleEvent(const Event* event) override;
    bool dragHover(float x, float y, const SmartReference<DragPayload>& payload) override;
    bool dragDropped(float x, float y, const SmartReference<DragPayload>& payload) override;

    // The value "Active Maps" edits.
    static ChannelBitmask workingMask;

private:
    // The layer the shown effect belongs to, else the group shown.
    Layer* shownLayer() const;

    SmartReference<ScrollBox> mScrollArea;
    SmartReference<LEWStretchyWindow> mToolArea;
    bool mToolAreaShown = false;
    SmartReference<AutoWindow> mProperties;
    uint64_t mShownEffectUID = 0;
    float mSavedScroll = 0.0f;
    SmartReference<LayerEffect> mEffect;
    SmartReference<Layer> mEffectLayer;
    SmartReference<Layer> mGroupLayer;
    uint32_t mRebuilds = 0;
};

}  // namespace qorv
