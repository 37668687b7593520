#pragma once

// What lies around the rows of the layer window: the pane that parents the rows and
// takes drops on its empty part, the chins that close expanded groups (they hand drops
// to the group's row), and the add-bar buttons that also take dropped layers.
//
// A drop on the pane adds a material or library asset as a new layer, or moves dragged
// layers, at the top or the bottom of the root stack of the selected project.
//
// Main thread only.

#include "core/SmartReference.h"
#include "gui/Buttons.h"
#include "gui/Control.h"

#include <vector>

namespace qorv {

class GUITexture;
class Layer;
class LayerProject;
class LayerRowItem;
class Material;

// Whether the material is linked to the project: it cannot fill a layer of itself.
bool projectLinksMaterial(const LayerProject& project, const Material* material);

class LayerPane : public Control {
public:
    LayerPane();

    // Whether the payload is taken (a dry run changes nothing). `atTop` puts the new or
    // moved layers at the top of the root stack, else at its bottom.
    bool dropMaterial(float x, float y, const SmartReference<DragPayload>& payload, bool dryRun, bool atTop);

    void drawSelf() const override;
    void drawSelfPost() const override;
    bool dragHover(float x, float y, const SmartReference<DragPayload>& payload) override;
    bool dragDropped(float x, float y, const SmartReference<DragPayload>& payload) override;

private:
    SmartReference<GUITexture> mBackground;
};

// The thin strip under the lowest row of an expanded group; drops on it are the group
// row's (its "CHIN" region).
class Chin : public Control {
public:
    static constexpr float kHeight = 5.0f;
    static constexpr float kWidth = 65.0f;

    explicit Chin(LayerRowItem* row) : mRow(row) {}
    LayerRowItem* getRow() const { return mRow; }

    bool dragHover(float x, float y, const SmartReference<DragPayload>& payload) override;
    bool dragDropped(float x, float y, const SmartReference<DragPayload>& payload) override;
    void dragExit(float x, float y, const SmartReference<DragPayload>& payload) override;

private:
    LayerRowItem* mRow;  // the group's row; the window rebuilds chins with the rows
};

// A button that also takes dropped layers and then runs its drop action with them.
class JorDropButton : public Button {
public:
    explicit JorDropButton(const char* caption = nullptr) : Button(caption) {}

    void animateSelf() override;
    bool dragHover(float x, float y, const SmartReference<DragPayload>& payload) override;
    bool dragDropped(float x, float y, const SmartReference<DragPayload>& payload) override;

    Function<void(std::vector<SmartReference<Layer>>)> dropAction;
    bool isHovered() const { return mHover; }

private:
    bool mHover = false;
};

}  // namespace qorv
