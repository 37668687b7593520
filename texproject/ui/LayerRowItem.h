#pragma once

// One row of the layer window: the eye, the content icon (thumbnail, folder, adjustment
// icon or a sync point's status light), the mask icon (and a carve group's second mask
// icon), the name and the expand arrow. Clicks select through the layer window (a press
// selects provisionally, the release confirms), a press on an eye and a drag over other
// rows paints visibility, double clicks toggle expansion, name edits rename.
//
// As a drop target the row splits into regions (getRegionMaskLocal); a layers payload
// is placed above, below, into or beside the row's layer (LayerRowDrop.cpp).
//
// Rows live in the layer window's map, one per layer, and hold a counted reference to
// their layer. Main thread only.

#include "core/SmartReference.h"
#include "core/Vector.h"
#include "gui/Buttons.h"
#include "gui/Control.h"
#include "gui/PreviewButton.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qorv {

class DragPayloadLibraryMulti;
class TextureResource;

class Chin;
class ColorPicker;
class DoubleClickText;
class LayerEffect;
class LayerProject;
class Layer;
class StatusBox;

// The eye: a press toggles the layer's visibility, a drag over other rows copies it.
class RowVisBox : public CheckBox {
public:
    RowVisBox();
    void drawSelf() const override;
    void mouseDown(MouseButton button, float x, float y, const Input& input) override;
    void mouseUp(MouseButton button, float x, float y, const Input& input) override;
    void mouseDrag(MouseButton button, float x, float y, float dx, float dy, const Input& input) override;

private:
    SmartReference<GUITexture> mShown, mHidden;
};

// The row's expand arrow: an arrow pointing left while the stack is closed, up while it
// is open, each with its hover and pressed looks.
class RowExpandArrow : public CheckBox {
public:
    // "materialgroupexpandleft" or "materialgroupcollapseup", then "hover" or "pressed".
    std::string imageName() const;
    void drawSelf() const override;
};

// The content icon of a group: an open or closed folder, plain or carve.
class GroupPreviewButton : public PreviewButton {
public:
    GroupPreviewButton(bool open, bool carve);
    void updateIcon(bool open, bool carve);
    bool isOpen() const { return mOpen; }
    bool isCarve() const { return mCarve; }

    void mouseDown(MouseButton button, float x, float y, const Input& input) override;
    void mouseUp(MouseButton button, float x, float y, const Input& input) override;
    void setMouseOver(bool over) override;

private:
    bool mOpen;
    bool mCarve;
};

class LayerRowItem : public Control {
public:
    enum Region : uint32_t {
        NONE = 0,
        ITEM = 1,
        COLOR_ICON = 2,
        MASK_ICON = 4,
        TOP_HALF = 8,
        BOTTOM_HALF = 16,
        NEAR_TOP = 32,
        NEAR_BOTTOM = 64,
        AT_TOP = 128,
        AT_BOTTOM = 256,
        CHIN = 512,
        REGULAR_MASK = 1024,
    };

    explicit LayerRowItem(Layer* layer);
    ~LayerRowItem() override;

    Layer* getLayer() const { return layer.get(); }
    void updateIcons();
    void updateGroupIcon();
    void setIndentLevel(int32_t level);
    int32_t getIndentLevel() const { return indentLevel; }
    // final: the release after the press.
    void select(bool final);
    bool isSelected() const;
    // The row of the layer's parent, or null.
    LayerRowItem* findParentItem() const;
    // The chin that closes this group's row (the last of its carrier's), or null.
    const Chin* ownChin() const;

    // ---- Drops (LayerRowDrop.cpp) ----
    uint32_t getRegionMaskLocal(float x, float y) const;
    uint32_t getRegionMaskWorld(float x, float y) const;
    bool tryDrop(uint32_t region, bool preview, bool highlight);
    bool tryHorizontalDrop(bool preview, bool highlight);
    // Places one layer for a region; the layer that receives (or would receive) it.
    Layer* addChild(Layer* child, uint32_t region, bool preview, bool highlight);
    bool dropMaterial(uint32_t region, const SmartReference<DragPayload>& payload, bool preview, bool highlight);
    // A library image: on the mask icon a new fill at the top of the layer's mask stack
    // with the image as its mask; inside a mask stack, at a fill's centre its mask image
    // ("Assign Mask Image"), beside a row a new fill there. Refused elsewhere, and when
    // the image does not read.
    bool dropImage(uint32_t region, const std::string& path, bool preview, bool highlight);
    // Several library assets at once: one layer each beside the row, in the order picked
    // (smart materials, smart masks onto the receiving layer, material files as fills).
    bool dropAssets(uint32_t region, const DragPayloadLibraryMulti& assets, bool preview, bool highlight);
    void drawRegionHighlight(uint32_t region) const;
    void drawDragHighlight() const;
    // The hover timers of a layer drag resting on the row: what they would do now.
    void handleHoverExpansion(bool draw, bool& expand, bool& openGroup, bool& toggleMask) const;
    // Acts on the timers while the row is the drag target, and takes back what they
    // opened once the drag is over (rows on a drop's parent chain keep it).
    void hoverExpansionStep();

    void setBounds(const GUIRect& rect) override;
    void animateSelf() override;
    void drawSelf() const override;
    void drawSelfPost() const override;
    void mouseDown(MouseButton button, float x, float y, const Input& input) override;
    void mouseUp(MouseButton button, float x, float y, const Input& input) override;
    bool isDraggable(float x, float y) const override;
    SmartReference<DragPayload> getDragPayload(float x, float y) override;
    bool dragHover(float x, float y, const SmartReference<DragPayload>& payload) override;
    bool dragDropped(float x, float y, const SmartReference<DragPayload>& payload) override;
    void dragExit(float x, float y, const SmartReference<DragPayload>& payload) override;
    ContextMenu* createContextMenu(float x, float y, const Input& input) override;

    // ---- Members the layer window sets ----
    LayerRowItem* rowBelow = nullptr;
    LayerRowItem* rowAbove = nullptr;
    // The row under which this group's chin is drawn (rows of expanded groups only).
    LayerRowItem* chinCarrier = nullptr;
    // The chins drawn under this row.
    std::vector<Chin*> chins;
    std::vector<Control*> attachedControls;

    // The hover popup's picture of the layer (of its parent for a carve group's
    // regular mask) in the channel (the Mask channel inside a mask stack), 256 points
    // on its longer side in the project's aspect; null when nothing shows it. With
    // several texture sets it shows every tile in a mosaic by UDIM number.
    SmartReference<GUITexture> popupImage(int32_t channel, bool regularMask) const;

    // ---- Child controls (tests read them) ----
    RowVisBox* getVisBox() const { return visBox.get(); }
    PreviewButton* getContentButton() const { return contentButton.get(); }
    StatusBox* getSyncBox() const { return syncBox.get(); }
    PreviewButton* getMaskButton() const { return maskButton.get(); }
    PreviewButton* getRegularMaskButton() const { return regularMaskButton.get(); }
    DoubleClickText* getNameText() const { return nameText.get(); }
    CheckBox* getExpandBox() const { return expandBox.get(); }
    bool getPressSelected() const { return pressSelected; }

    // A press started on an eye: drags paint visibility and rows do not select.
    static bool gIsVisToggling;
    // The visibility the last eye click produced.
    static bool gPrevVis;
    // Rows are being rendered into a drag image.
    static bool gDrawingForDrag;
    // Seconds on the application clock; replaceable by tests.
    static Function<double()> clock;
    // A fill effect's colour of a channel (the effects live above this library); unset:
    // white.
    static Function<vec4(LayerEffect* fill, int32_t channel)> fillColor;
    // The middle press on a fill layer's icon: the shared colour picker edits that
    // channel's colour of the fill. Nothing for other layers.
    void pickFillColor();
    // The picker the rows share (made on first use).
    static ColorPicker* getFillColorPicker();
    // Stores the project's selected smart layers (a smart mask when `mask`) as a user
    // asset of the content library, which lives above this library and installs it;
    // unset: the menu's "Save As" entries stay disabled.
    static Function<bool(LayerProject* project, bool mask)> saveSmartLayers;
    // The menu's "Clear Contents" and "Reset Tool Settings" of a rasterized (paint)
    // layer: its effect lives above this library, the program installs them. Unset: the
    // entry is not offered.
    // Sets a fill layer's channel image (the fill effect lives above this library); the
    // program installs it. Unset: library images are refused.
    static Function<void(LayerEffect* fill, int32_t channel, const SmartReference<TextureResource>& image)>
        setFillImage;
    // Reads a dropped image file; unset: the texture loader with the standard
    // description. Tests replace it (a headless run reads no image).
    static Function<SmartReference<TextureResource>(const std::string& path)> loadImage;
    struct RasterizedLayerTools {
        Function<void(Layer& layer)> clearContents;
        // Every tool's settings back at their defaults, the current tool kept; the
        // windows that show tool settings refreshed.
        Function<void(Layer& layer)> resetTools;
    };
    static RasterizedLayerTools rasterizedTools;

    // What the hover timers opened during the current drag.
    bool autoExpanded = false;
    bool autoOpenedGroup = false;
    int32_t maskToggleCount = 0;
    // The last move over a valid drop spot.
    double hoverStart = 0.0;

private:
    void buildContentButton();
    void wireContentButton(PreviewButton& button);
    // The rectangle of the content icon, or of the status light for sync points.
    GUIRect contentRect() const;
    // The connector lines of a stack's rows: to this row's parent below (with the arrow
    // tip on the row just above it), and those of rows above passing through this row.
    void drawClipArrows() const;
    bool iconShown(const Control* icon) const;

    SmartReference<Layer> layer;
    SmartReference<RowVisBox> visBox;
    SmartReference<PreviewButton> contentButton;
    SmartReference<StatusBox> syncBox;
    SmartReference<PreviewButton> maskButton;
    SmartReference<PreviewButton> regularMaskButton;
    SmartReference<DoubleClickText> nameText;
    SmartReference<CheckBox> expandBox;
    int32_t indentLevel = 0;
    bool pressSelected = false;
    uint32_t pressToolType = 0;
};

// The display name of one region bit; "" for other values.
const char* getRegionName(uint32_t region);

}  // namespace qorv
