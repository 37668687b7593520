#pragma once

// The rows of a material's layers inside the layers window's "Layers" drawer: one row
// per material layer, the top layer first and the base layer last, then an "Add Material
// Layer" button. A click selects a row, a double click on its name renames it, a row
// dragged over the stack shows an insertion line where it would go. The stack changes
// nothing itself: every change goes through its owner, which names the undo step and
// keeps the material consistent.
//
// Main thread only.

#include "core/Function.h"
#include "core/SmartReference.h"
#include "gui/AutoWindow.h"
#include "gui/Buttons.h"
#include "gui/GUIDraw.h"  // buttons hold texture references
#include "rux/src/Output.h"
#include "rux/src/Texture.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qorv {

class ContextMenu;
class MaterialLayerRowItem;
class MaterialLayersWindow;

// A row's preview of its layer: a square texture the palette renders the layer into,
// shown at 24 points.
class MaterialLayerPreview : public Control {
public:
    static constexpr float kSide = 24.0f;
    // The texture and its output at side x side texels (made again at another size);
    // false when the device refuses them.
    bool prepare(uint32_t side);
    rux::Output* getOutput() { return mOutput.valid(false) ? &mOutput : nullptr; }
    const rux::Texture& getTexture() const { return mTexture; }
    void getDesiredSize(float& width, float& height, bool& stretchX, bool& stretchY) const override;
    void drawSelf() const override;

private:
    rux::Texture mTexture;
    rux::Output mOutput;
};

class MaterialLayerStack : public AutoWindow {
public:
    explicit MaterialLayerStack(MaterialLayersWindow* owner);
    ~MaterialLayerStack() override;

    // After rows were added, removed, moved or selected.
    Function<void()> stackChanged;
    // After a row was selected, with its layer index.
    Function<void(uint32_t)> selectionChanged;

    // Rows again from the owner's material, one per layer.
    void clearStack();
    // A row for a layer just made (the rows above it move up by one).
    void insertRow(uint32_t layer);
    // The row's caption again from the material (after a rename or a paste).
    void refreshRowName(uint32_t layer);
    uint32_t getRowCount() const { return uint32_t(mRowNames.size()); }
    // The row of a layer (null past the last row) and a row's layer (-1 when it is not
    // one of this stack's rows).
    MaterialLayerRowItem* getRow(uint32_t layer) const;
    int32_t getItemIndex(const MaterialLayerRowItem* row) const;
    const std::vector<std::string>& getRowNames() const { return mRowNames; }
    int32_t getSelectedIndex() const { return mSelected; }
    // Selects the row (clamped out of range: nothing) and tells the callbacks.
    void selectRow(uint32_t layer);
    void itemSelected(MaterialLayerRowItem* row);
    // Through the owner: a new layer above the selected one, selected.
    void addLayerAboveSelection();
    // A committed edit of the row's name; a name the material refuses shows the
    // layer's name again.
    void setLayerName(MaterialLayerRowItem* row, const std::string& text);
    void removeRow(MaterialLayerRowItem* row);
    // A library material dropped on the row, imported as layers at its index.
    bool importMaterialLayers(MaterialLayerRowItem* row, const std::string& path);
    // ---- Row operations, each through the owner; the rows follow the material ----

    // A copy of the layer just above it, selected; its index or -1.
    int duplicateItem(uint32_t layer);
    // False for the base row.
    bool removeItem(uint32_t layer);
    // Neither end may be the base row.
    bool moveItem(uint32_t from, uint32_t to);
    // Where a row dropped on `row` goes: above it on its upper half, below it on its
    // lower half; -1 for the base row (never a target of its own).
    static int32_t dropIndexFor(uint32_t row, bool upperHalf);
    // Moves the dragged row to the drop index as a drop does (an index above the row
    // counts without the row itself); false when nothing moves.
    bool dropRow(uint32_t from, int32_t dropIndex);
    // The clipboard's "Material-Layer": one "MatLayer" block, "str" the layer's text form.
    bool copyItem(uint32_t layer) const;
    static bool canPaste();
    // The copied layer onto this one (the base row keeps its name).
    bool pasteItem(uint32_t layer);
    // Duplicate, Copy Layer Settings, Paste Layer Settings (with a copied layer only),
    // Delete (not on the base row).
    ContextMenu* buildRowMenu(uint32_t layer);

    // A drag over the eye buttons: every row passed takes the opposite of the first
    // row's visibility; the base row never changes; the thumbnail is asked for once, at
    // the end.
    void startVisibilityDragging(uint32_t layer);
    void visibilityDragging(uint32_t layer);
    // The same for every row whose eye column holds the (world) point.
    void visibilityDraggingAt(float x, float y);
    void stopVisibilityDragging();
    bool isVisibilityDragging() const { return mVisibilityDragging; }

    // The row's preview (null past the last row).
    MaterialLayerPreview* getPreview(uint32_t layer) const
    {
        return layer < mPreviews.size() ? mPreviews[layer].get() : nullptr;
    }

    // The row's eye and remove buttons; null on the base row and past the last row.
    Button* getEyeButton(uint32_t layer) const;
    Button* getRemoveButton(uint32_t layer) const;
    Button& getAddButton() const { return *mAdd; }
    AutoWindow& getRowsWindow() const { return *mRowsWindow; }

    // A dragged row over the stack: where it would go and the line showing it.
    int32_t getDropIndex() const { return mDropIndex; }
    float getDropLineOffset() const { return mDropLineOffset; }

    void animateSelf() override;
    void drawSelfPost() const override;
    bool dragHover(float x, float y, const SmartReference<DragPayload>& payload) override;
    bool dragDropped(float x, float y, const SmartReference<DragPayload>& payload) override;
    void dragExit(float x, float y, const SmartReference<DragPayload>& payload) override;

private:
    // The rows again from the material's layers, reusing the rows there are.
    void syncRows();
    // Every row takes its layer's controls from the material's compositor; then the
    // rows are laid out again.
    void refreshStackGui();
    // Top layer first, then the add button.
    void layoutRows();
    void resetDrop();

    MaterialLayersWindow* mOwner;
    std::vector<std::string> mRowNames;  // index i is layer i
    std::vector<SmartReference<MaterialLayerRowItem>> mItems;  // index i is layer i
    std::vector<SmartReference<MaterialLayerPreview>> mPreviews;  // index i is layer i
    SmartReference<AutoWindow> mRowsWindow;
    SmartReference<Button> mAdd;
    std::vector<SmartReference<Control>> mRetired;  // rows taken out, kept for this frame
    int32_t mSelected = -1;
    int32_t mDropIndex = -1;
    float mDropLineOffset;
    bool mVisibilityDragging = false;
    bool mVisibilityDragState = false;
};

}  // namespace qorv
