#pragma once
// The small controls of the carve group panel: the vertical carve slider, the list of
// the group's children (one row per band, as tall as its band, reordered by drag and
// drop), its rows, the part of a row that is dragged, the bracket joining a row to its
// band, and the square that stands for the base layer.
//
// Main thread only.

#include "effects/EffectFactory.h"
#include "gui/AutoWindow.h"
#include "gui/GradientSlider.h"
#include "gui/ImageBox.h"

#include <vector>

namespace qorv {

// The carve ramp as a vertical slider; its context menu offers only "Normalize".
class CarveGradientSlider : public GradientSlider {
public:
    explicit CarveGradientSlider(GradientData& gradient) : GradientSlider(gradient, "") {}
    // Spaces the handles evenly (the slider's own normalisation), then runs callback.
    void normalize();
    ContextMenu* createContextMenu(float x, float y, const Input& input) override;

    // Runs after "Normalize".
    ControlCallback callback;
};

// An auto-layout panel of a fixed height that stretches across its row.
class CarveFixedPanel : public AutoWindow {
public:
    CarveFixedPanel(float width, float height);
    void getDesiredSize(float& width, float& height, bool& stretchX, bool& stretchY) const override;
    float fixedWidth, fixedHeight;
};

// One row of the name list: row index (0 the top child), slot count and the
// invisible-base flag.
class MaterialNameContainer : public CarveFixedPanel {
public:
    MaterialNameContainer(float height, int row, int slots, bool invisibleBase);
    uint32_t getType() const { return effectTypeCode("MNMC"); }
    int row, slots;
    bool invisibleBase;
};

// The thumbnail and name of a row: what a drag shows.
class DragImageContainer : public CarveFixedPanel {
public:
    DragImageContainer() : CarveFixedPanel(0.0f, 26.0f) {}
    uint32_t getType() const { return effectTypeCode("DIMC"); }
    bool hovered = false, pressed = false;
};

// The bracket that joins a row to its band.
class RangeContainer : public CarveFixedPanel {
public:
    static constexpr float kWidth = 10.0f;
    static constexpr float kRowHeight = 26.0f;
    RangeContainer(float height, int row, int slots, bool invisibleBase);
    uint32_t getType() const { return effectTypeCode("RCTC"); }
    int row, slots;
    bool invisibleBase;
};

// The square under the slider that stands for the base layer.
class BaseMaterialImage : public ImageBox {
public:
    BaseMaterialImage() : ImageBox(false) {}
    uint32_t getType() const { return effectTypeCode("BMAT"); }
    void getDesiredSize(float& width, float& height, bool& stretchX, bool& stretchY) const override;
};

// The group's children, top child first, one row each. A row is pressed in its
// draggable area (the whole row, or its middle 52 points when it is taller); moving
// more than 4 points drags it; releasing over another row runs dropCallback with
// (drop row, dragged row).
class MaterialNameList : public Control {
public:
    static constexpr float kDragThreshold = 4.0f;

    explicit MaterialNameList(float rowHeight) : mRowHeight(rowHeight) {}
    uint32_t getType() const { return effectTypeCode("MNML"); }
    void addRow(const SmartReference<MaterialNameContainer>& row);
    size_t getRowCount() const { return mRows.size(); }
    // The row whose draggable area holds the point (local, y up), or -1.
    int draggableRowAt(float x, float y) const;
    // The row whose band of heights holds y: above every row the top one, below every
    // row the bottom one.
    int dropRowAt(float y) const;

    void getDesiredSize(float& width, float& height, bool& stretchX, bool& stretchY) const override;
    void mouseDown(MouseButton button, float x, float y, const Input& input) override;
    void mouseDrag(MouseButton button, float x, float y, float dx, float dy, const Input& input) override;
    void mouseUp(MouseButton button, float x, float y, const Input& input) override;

    Function<void(int drop, int dragged)> dropCallback;
    int pressed = -1, dragged = -1, dropIndex = -1;

private:
    // Distance of a local y from the list's top.
    float depthOf(float y) const;

    std::vector<SmartReference<MaterialNameContainer>> mRows;
    float mRowHeight;
    float mPressX = 0.0f, mPressY = 0.0f;
};

} // namespace qorv
