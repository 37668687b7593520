#pragma once

// One row of the material layer stack: the eye, the layer's preview, its name (renamed
// in place after a double click), the remove button. The base row shows a fixed icon
// for the eye and a read-only name, and has no remove button. A release selects the
// row; rows above the base can be dragged by their middle to another place in the
// stack; a library material dropped on a row is imported as layers there.
//
// Main thread only.

#include "core/SmartReference.h"
#include "gui/AutoWindow.h"
#include "gui/Buttons.h"
#include "gui/Control.h"
#include "gui/DragDrop.h"
#include "gui/GUIDraw.h"
#include "gui/Text.h"

#include <cstdint>
#include <string>

namespace qorv {

class DoubleClickText;
class MaterialLayerCompositor;
class MaterialLayerPreview;
class MaterialLayerRowItem;
class MaterialLayerStack;

// A row being dragged to another place in its stack. Held by reference: the stack may
// rebuild its rows while the drag is under way, and a dropped row that is no longer in
// the stack is then simply ignored.
class DragPayloadMaterialLayer : public DragPayload {
public:
    explicit DragPayloadMaterialLayer(MaterialLayerRowItem* row) : row(row) {}
    SmartReference<MaterialLayerRowItem> row;
};

class MaterialLayerRowItem : public Control {
public:
    // Gaps of the header line, in points.
    static constexpr float kMargin = 4.0f, kGap = 6.0f, kBaseIndent = 5.0f, kTopInset = 2.0f;
    // What a row payload over this row would do (calculateHoveredRegion).
    enum Region : int { RegionNone = 0, RegionUpper = 1, RegionLower = 2 };

    MaterialLayerRowItem(MaterialLayerStack* stack, const std::string& name, bool visible,
                         const SmartReference<MaterialLayerPreview>& preview);

    void setName(const std::string& name);
    // Selected, a row above the base shows its layer's settings under its header.
    void select();
    void deselect();
    // The compositor's controls for this row's layer into the settings area, shown
    // while the row is selected (never on the base row, never when there are none).
    void acceptLayerGui(MaterialLayerCompositor* compositor);
    AutoWindow* getSettingsArea() const { return mSettings.get(); }
    bool isSelected() const { return mSelected; }
    // Swaps the eye's icon.
    void setVisible(bool visible);
    // Hides the eye, remove button and editable name; shows the base icon and name
    // (false: the other way round, for a row that stops being the base).
    void setBase(bool base = true);
    bool isBase() const { return mBase; }
    // Position in the stack, -1 when the row is not in it.
    int32_t getIndex() const;

    // World points: inside the eye's column (never on the base row).
    bool shouldHandleVisibilityDragging(float x, float y) const;
    // World points: RegionNone outside, RegionLower below half the row's height, else
    // RegionUpper.
    int calculateHoveredRegion(float x, float y) const;

    Button* getEyeButton() const { return mEye.get(); }
    Button* getRemoveButton() const { return mRemove.get(); }
    DoubleClickText* getNameText() const { return mName.get(); }
    Text* getBaseNameText() const { return mBaseName.get(); }
    MaterialLayerPreview* getPreview() const { return mPreview.get(); }
    // The header line's height (the tallest header child).
    float getHeaderHeight() const;

    void setBounds(const GUIRect& rect) override;
    void getDesiredSize(float& width, float& height, bool& stretchX, bool& stretchY) const override;
    void drawSelf() const override;
    void mouseUp(MouseButton button, float x, float y, const Input& input) override;
    bool isDraggable(float x, float y) const override;
    SmartReference<DragPayload> getDragPayload(float x, float y) override;
    bool dragHover(float x, float y, const SmartReference<DragPayload>& payload) override;
    bool dragDropped(float x, float y, const SmartReference<DragPayload>& payload) override;
    ContextMenu* createContextMenu(float x, float y, const Input& input) override;

    // The stack the row was made for; cleared when the stack lets the row go.
    MaterialLayerStack* stack;

private:
    bool mSelected = false;
    bool mBase = false;
    SmartReference<GUITexture> mShownIcon, mHiddenIcon, mBaseIcon;
    SmartReference<Button> mEye;
    SmartReference<MaterialLayerPreview> mPreview;
    SmartReference<DoubleClickText> mName;
    SmartReference<Text> mBaseName;
    SmartReference<Button> mRemove;
    SmartReference<AutoWindow> mSettings;
};

}  // namespace qorv
