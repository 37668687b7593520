#pragma once

// One UDIM tile in the Tiles section: a preview box, the tile's resolution (greyed while
// it follows the project's), its UDIM number, a button that opens the tile resize
// dialog (only while the tile has its own size) and a toggle that links the tile's size
// to the project's. It edits the bound descriptor in place and tells the painter object
// when the tile's size changed. The preview box shows the UV layout of the project's
// paintable meshes inside the tile (drawn once, when the widget is built).
//
// Main thread only.

#include "gui/Control.h"
#include "texproject/LayerProject.h"

namespace qorv {

class Button;
class ImageBox;
class PainterSceneObject;
class Text;
class TileResizeDialog;
class ToggleButton;
struct PaintingTileDesc;

class UDIMTileWidget : public Control {
public:
    static constexpr float kWidth = 138.0f;
    static constexpr float kHeight = 36.0f;

    // The options are the panel's working copy; their size is the project's.
    UDIMTileWidget(PainterSceneObject* painter, LayerProject::ProjectOptions& options);
    ~UDIMTileWidget() override;

    // Binds the descriptor (owned by the panel) and builds the children; once.
    void trackValue(PaintingTileDesc& tile);
    // Opens the tile resize dialog (shown modally when an editor runs).
    SmartReference<TileResizeDialog> openResizeDialog();
    // After the link toggle changed the descriptor's flag.
    void linkChanged();

    void getDesiredSize(float& width, float& height, bool& stretchX, bool& stretchY) const override;

    // Told when the tile's size changed (the panel's projectResolutionChanged).
    ControlCallback resolutionCallback;

    PainterSceneObject* getPainter() const { return mPainter; }
    ImageBox* getImageBox() const { return mImage; }
    Text* getResolutionText() const { return mResolution; }
    Text* getTileNumberText() const { return mNumber; }
    Button* getEditButton() const { return mEdit; }
    ToggleButton* getLinkToggle() const { return mLink; }

private:
    void updateResolutionText();

    PainterSceneObject* mPainter;  // not owned; its project gives the preview's meshes
    LayerProject::ProjectOptions& mOptions;
    PaintingTileDesc* mTile = nullptr;  // owned by the panel
    ImageBox* mImage = nullptr;
    Text* mResolution = nullptr;
    Text* mNumber = nullptr;
    Button* mEdit = nullptr;
    ToggleButton* mLink = nullptr;
};

}  // namespace qorv
