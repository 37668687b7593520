#pragma once

// The "Layers" tool window: the layer stack of the selected texture project as a column
// of rows (bottom to top), with the controls that act on the selected layers above it
// (channel chooser, blend list, opacity with its link toggle, the add bar) and the
// sync-point bar below. One window exists, registered as "newlayersview"; other code
// asks it to rebuild through triggerLayout and selectedProjectChanged.
//
// Rows are kept per layer across rebuilds (getItemList), so a rebuild re-parents
// existing rows instead of making new controls. syncUI runs every tick and rebuilds
// nothing unless the project, its hierarchy checksum or the channel set changed.
//
// Main thread only; the statics assume a single layer window.

#include "core/SmartReference.h"
#include "gui/AutoWindow.h"
#include "gui/Buttons.h"
#include "texproject/ui/LayerPane.h"
#include "texproject/ui/LayerRowItem.h"

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace qorv {

class IconListBox;
class Layer;
class LayerProject;
class ListBox;
class MenuButton;
class ScrollBox;
class Slider;
class TextBox;

// What the layer window asks of the layer settings and brush editor windows, which
// implement it when they exist.
class LayerSyncTarget {
public:
    virtual ~LayerSyncTarget() = default;
    virtual void syncUI(bool full) = 0;
    // The settings of one layer; null shows nothing.
    virtual void showLayer(Layer* layer) { (void)layer; }
};

class LayerWindow : public AutoWindow {
public:
    static constexpr const char* kWindowId = "newlayersview";
    static constexpr float ROW_HEIGHT = 29.0f;
    static constexpr float ROW_WIDTH = 286.0f;
    // The change key of an unbuilt channel list (the 64-bit FNV offset basis).
    static constexpr uint64_t kChannelKeyBasis = 0xcbf29ce484222325ull;

    enum OpacityLinkMode : int32_t { OpacityUnlinked = 0, OpacityLinked = 1 };

    using ItemMap = std::map<Layer*, SmartReference<LayerRowItem>>;

    LayerWindow();
    ~LayerWindow() override;

    // The window registered as "newlayersview" (the editor's), else the newest one made.
    static LayerWindow* getMain();
    // syncUI on the main window.
    static void triggerLayout();
    // A newly selected project: rebuilt at once unless the window is visible with a
    // project selected (the next update rebuilds then).
    static void selectedProjectChanged();
    // One row object per layer, kept across rebuilds.
    static ItemMap& getItemList();
    // The layer's row, made and stored when missing; null for null.
    static LayerRowItem* getItemForLayer(Layer* layer);
    // Appends the rows of the layer's shown descendants, bottom to top, setting their
    // indentation; the layer's own row is the caller's.
    static void collectRows(Layer* layer, std::vector<LayerRowItem*>& rows);
    // A checksum of what the rows depend on: the tree's shape, the layers' kinds and
    // the flags that open groups and sub-stacks.
    static uint64_t getHierarchyChecksum(const LayerProject& project);

    void placeGUI();
    void redoLayout();
    void syncUI();
    void syncBlendUI();
    void update();
    void setOpacity();
    void setOpacityLink(int32_t mode);
    void selectItem(LayerRowItem* row, bool toggle);
    // The drop at the strip above the list (and the layers dropped below the rows).
    bool tryDrop(bool dryRun, bool drawLine) const;
    // What the bottom bar's first button does.
    void addSyncPoint();
    // The add bar's rule: into the active layer's mask stack while it edits its mask.
    Layer* addLayerOfType(uint32_t type);

    void setBounds(const GUIRect& rect) override;
    void checkResize() override;
    void animateSelf() override;
    void drawSelfPost() const override;
    bool focusedInputKey(const Input& input) override;
    void globalInputKey(const Input& input) override;
    void handleEvent(const Event* event) override;
    bool dragHover(float x, float y, const SmartReference<DragPayload>& payload) override;
    bool dragDropped(float x, float y, const SmartReference<DragPayload>& payload) override;
    ContextMenu* createContextMenu(float x, float y, const Input& input) override;

    // ---- What tests and the e2e read ----
    const std::vector<SmartReference<LayerRowItem>>& getRows() const { return mRows; }
    LayerPane* getLayerPane() const { return mLayerPane.get(); }
    // What the rows and chins take; the scroll box makes the pane at least its own height.
    float getPaneContentHeight() const { return mPaneHeight; }
    ScrollBox* getScrollBox() const { return mScrollBox.get(); }
    AutoWindow* getMainPanel() const { return mMainPanel.get(); }
    LayerProject* getShownProject() const { return mShownProject; }
    ListBox* getBlendList() const { return mBlendList.get(); }
    IconListBox* getChannelList() const { return mChannelList.get(); }
    Slider* getOpacitySlider() const { return mOpacitySlider.get(); }
    TextBox* getOpacityText() const { return mOpacityText.get(); }
    ToggleButton* getOpacityLinkToggle() const { return mOpacityLinkToggle.get(); }
    MenuButton* getAddMaskButton() const { return mAddMaskButton.get(); }
    int32_t getOpacityLinkMode() const { return mOpacityLinkMode; }
    uint64_t getChannelListKey() const { return mChannelListKey; }
    void setModifiers(bool shift, bool add) { mShiftHeld = shift, mAddHeld = add; }
    // The control whose tooltip id is `id` among the main panel's and the bottom bar's.
    Control* findControl(const char* id) const;

    // The value the opacity slider and text box both track.
    static int gDummyOpacity;
    // Whether the paint engine holds a transfer tool (clone stamp, smudge): rows then
    // never change the selection. Filled by the paint engine; unset: none.
    static Function<bool()> transferToolActive;
    // Turns a new vector layer into a decal vector (the spline effect lives above).
    static Function<void(Layer* layer)> decalSplineMade;

private:
    void buildAddBar();
    void remember(const char* id, Control* control);
    void syncChannelList(LayerProject& project);

    std::vector<SmartReference<LayerRowItem>> mRows;
    SmartReference<ScrollBox> mScrollBox;
    SmartReference<AutoWindow> mBottomBar;
    SmartReference<LayerPane> mLayerPane;
    LayerProject* mShownProject = nullptr;
    uint64_t mHierarchyChecksum = 0;
    float mPaneHeight = 0.0f;
    int32_t mOpacityLinkMode = OpacityLinked;
    SmartReference<ToggleButton> mOpacityLinkToggle;
    SmartReference<Slider> mOpacitySlider;
    SmartReference<TextBox> mOpacityText;
    SmartReference<ListBox> mBlendList;
    SmartReference<IconListBox> mChannelList;
    SmartReference<MenuButton> mAddMaskButton;
    SmartReference<JorDropButton> mAddGroupButton, mAddCarveGroupButton;
    uint32_t mBlendListChannel = 24;
    Layer* mBlendListLayer = nullptr;
    uint64_t mChannelListKey = kChannelKeyBasis;
    bool mShiftHeld = false;
    bool mAddHeld = false;
    SmartReference<AutoWindow> mMainPanel;
    std::vector<std::pair<std::string, Control*>> mControlIds;
};

}  // namespace qorv
