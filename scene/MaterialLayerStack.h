#pragma once

// The rows of a material's layers inside the layers window's "Layers" drawer: one row
// per material layer, the top layer first and the base layer last, then an "Add Material
// Layer" button. A click selects a row. The stack changes nothing itself: every change
// goes through its owner, which names the undo step and keeps the material consistent.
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
    const std::vector<std::string>& getRowNames() const { return mRowNames; }
    int32_t getSelectedIndex() const { return mSelected; }
    // Selects the row (clamped out of range: nothing) and tells the callbacks.
    void selectRow(uint32_t layer);
    // Through the owner: a new layer above the selected one, selected.
    void addLayerAboveSelection();
    // The row's preview (null past the last row).
    MaterialLayerPreview* getPreview(uint32_t layer) const
    {
        return layer < mPreviews.size() ? mPreviews[layer].get() : nullptr;
    }

private:
    void rebuildRows();

    MaterialLayersWindow* mOwner;
    std::vector<std::string> mRowNames;  // index i is layer i
    std::vector<SmartReference<Button>> mRows;
    std::vector<SmartReference<MaterialLayerPreview>> mPreviews;  // index i is layer i
    int32_t mSelected = -1;
};

}  // namespace qorv
