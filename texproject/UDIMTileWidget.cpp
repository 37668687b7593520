/*
 * Builds the controls for one UDIM tile and writes the user's size choices straight into the
 * panel's descriptor. trackValue must run first, since the link toggle and the resize dialog work
 * through the descriptor it binds. Both routes end alike when the size changes: store it, refresh
 * the text, then call resolutionCallback as the last step, because that can take the descriptor
 * away.
 */
#include "texproject/UDIMTileWidget.h"

#include "gui/Buttons.h"
#include "gui/GUIDraw.h"
#include "gui/ImageBox.h"
#include "gui/Text.h"
#include "gui/UIFrame.h"
#include "image/texture/TextureResource.h"
#include "scene/Editor.h"
#include "scene/History.h"
#include "texproject/MTSTilePreview.h"
#include "texproject/PaintingTile.h"
#include "texproject/PainterSceneObject.h"
#include "texproject/TileResizeDialog.h"

#include <cstdio>

namespace qorv {

UDIMTileWidget::UDIMTileWidget(PainterSceneObject* painter, LayerProject::ProjectOptions& options)
    : mPainter(painter), mOptions(options)
{
}

UDIMTileWidget::~UDIMTileWidget() = default;

void UDIMTileWidget::getDesiredSize(float& width, float& height, bool& stretchX, bool& stretchY) const
{
    width = kWidth;
    height = kHeight;
    stretchX = stretchY = false;
}

// Needs a bound tile and the resolution text already created. It also sets the greyed state, so it
// has to run after a change of the link flag and not only after a change of size.
void UDIMTileWidget::updateResolutionText()
{
    char text[64];
    std::snprintf(text, sizeof text, "%i x %i", int(mTile->width), int(mTile->height));
    mResolution->setText(text);
    mResolution->setEnabled(!mTile->link);
}

void UDIMTileWidget::trackValue(PaintingTileDesc& tile)
{
    // A second call is ignored, so a widget cannot be moved to another tile and its children are
    // not added twice.
    if (mTile)
        return;
    mTile = &tile;
    setBounds(GUIRect(0.0f, 0.0f, kWidth, kHeight));

    SmartReference<ImageBox> image(new ImageBox(false));
    image->setDragSamples(false);
    image->setBounds(GUIRect(0.0f, 0.0f, 36.0f, 36.0f));
    mImage = image.get();
    // Without a painter, a project or a rendered preview the box just stays without a picture; the
    // other children are still built.
    if (mPainter && mPainter->getProject())
        if (SmartReference<TextureResource> preview = renderUDIMTilePreview(mPainter->getProject(), tile))
            image->setTexture(preview);
    add(image);

    SmartReference<Text> number(new Text(tile.tile.toString().c_str()));
    number->setTooltip(tile.tile.toString().c_str(), true);
    number->setTruncateText(true);
    number->setBounds(GUIRect(40.0f, 18.0f, 112.0f, 36.0f));
    mNumber = number.get();
    add(number);
    SmartReference<Text> resolution(new Text(""));
    resolution->setBounds(GUIRect(40.0f, 0.0f, 112.0f, 18.0f));
    mResolution = resolution.get();
    add(resolution);
    updateResolutionText();

    SmartReference<Button> edit(new Button(nullptr));
    edit->setIcon(GUIDraw::createIcon("udimeditresolution.tga").get());
    edit->setTooltip("textureproject_tile_edit_resolution", false);
    edit->setBounds(GUIRect(112.0f, 0.0f, 130.0f, 18.0f));
    edit->setEnabled(!tile.link);
    edit->callback = [this] { openResizeDialog(); };
    mEdit = edit.get();
    add(edit);

    SmartReference<ToggleButton> link(new ToggleButton());
    link->setIcons(GUIDraw::createIcon("linkuvscale_on.tga").get(), GUIDraw::createIcon("linkuvscale_off.tga").get());
    link->setTooltip("textureproject_tile_link_resolution", false);
    link->setBounds(GUIRect(112.0f, 18.0f, 130.0f, 36.0f));
    // The toggle reads and writes the flag through mTile, so no second copy of it can drift from
    // the descriptor.
    link->trackLambda([this] { return mTile->link; }, [this](bool on) { mTile->link = on; });
    link->callback = [this] { linkChanged(); };
    mLink = link.get();
    add(link);
}

void UDIMTileWidget::linkChanged()
{
    if (!mTile)
        return;
    mEdit->setEnabled(!mTile->link);
    // Linking takes over the project's size: a 1024 x 1024 tile in a 2048 x 2048 project becomes
    // 2048 x 2048. If the sizes already agree, or the link was switched off, the size stays and
    // only the enabled states change.
    if (mTile->link && (mTile->width != mOptions.width || mTile->height != mOptions.height)) {
        mTile->width = mOptions.width;
        mTile->height = mOptions.height;
        updateResolutionText();
        // Last: the panel rebuilds its tiles, and this widget's descriptor goes with them.
        resolutionCallback(this);
        return;
    }
    updateResolutionText();
}

SmartReference<TileResizeDialog> UDIMTileWidget::openResizeDialog()
{
    if (!mTile)
        return SmartReference<TileResizeDialog>();
    SmartReference<TileResizeDialog> dialog(new TileResizeDialog(mTile->width, mTile->height));
    dialog->acceptCallback = [this](Control* sender) {
        // The cast holds because TileResizeDialog::accept passes itself as the sender. It has also
        // clamped both sides to 1..PaintingTileDesc::kMaxSize by then.
        auto* chosen = static_cast<TileResizeDialog*>(sender);
        History::setUndoHint("Adjust Tile Resolution");
        // An unchanged size ends here, which spares the panel a needless rebuild.
        if (chosen->getWidth() == mTile->width && chosen->getHeight() == mTile->height)
            return;
        mTile->width = chosen->getWidth();
        mTile->height = chosen->getHeight();
        updateResolutionText();
        resolutionCallback(this);
    };
    // Without an editor the dialog is returned unshown, and the caller can still run accept on it.
    if (Editor::Main) {
        Editor::Main->registerWindow(TileResizeDialog::kWindowId, dialog);
        UIFrame::showModalWindow(dialog);
    }
    return dialog;
}

}  // namespace qorv
