/*
 * Fills in and draws one tile row on top of the UDIM row it derives from. trackValue binds the
 * descriptor once, lets the base build the controls, then replaces the tile number with the
 * material name and sets the UV picture. Drawing and clicks rely on two callbacks set from
 * outside, and both may be unset.
 */
#include "texproject/MTSTileWidget.h"

#include "gui/GUIDraw.h"
#include "gui/ImageBox.h"
#include "gui/Text.h"
#include "gui/Theme.h"
#include "texproject/MTSTilePreview.h"
#include "texproject/PainterSceneObject.h"
#include "texproject/PaintingTile.h"

namespace qorv {

namespace {

void mtsTileFill(const GUIRect& rect, float alpha)
{
    GUIDraw::begin(nullptr);
    GUIRect* r = GUIDraw::inlineRect();
    *r = rect;
    r->setColor(alpha, alpha, alpha, alpha);
    GUIDraw::end();
}

}  // namespace

MTSTileWidget::MTSTileWidget(PainterSceneObject* painter, LayerProject::ProjectOptions& options)
    : UDIMTileWidget(painter, options)
{
}

void MTSTileWidget::trackValue(PaintingTileDesc& desc)
{
    // A row keeps its first descriptor; later calls do nothing.
    if (mDesc)
        return;
    mDesc = &desc;
    UDIMTileWidget::trackValue(desc);
    // The tile is known by its material here, not by a UDIM number.
    if (Text* name = getTileNumberText()) {
        name->setText(desc.matname.c_str());
        name->setTooltip(desc.matname.c_str(), true);
        name->setPickable(false);
    }
    if (Text* size = getResolutionText())
        size->setPickable(false);
    // The tile's UV layout, drawn once: the row lives until the panel is rebuilt.
    ImageBox* image = getImageBox();
    PainterSceneObject* painter = getPainter();
    // A null preview leaves the image box as the base row set it up.
    if (image && painter)
        if (SmartReference<TextureResource> preview = renderMTSTilePreview(painter->getProject(), desc))
            image->setTexture(preview);
}

void MTSTileWidget::drawSelf() const
{
    GUIRect r = getBounds();
    // The inset leaves the left edge free for the 4 wide bar of drawSelfPost.
    r.setPos(r.getX0() + 8.0f, r.getY0(), r.getX1() - 8.0f, r.getY1());
    if (isCurrent && isCurrent())
        mtsTileFill(r, 0.08f);
    else if (hasMouseOver(true))
        mtsTileFill(r, 0.045f);
}

void MTSTileWidget::drawSelfPost() const
{
    if (!isCurrent || !isCurrent())
        return;
    const GUIRect& b = getBounds();
    const vec4& c = Theme::textPressedColor;
    GUIDraw::begin(nullptr);
    GUIRect* bar = GUIDraw::inlineRect();
    *bar = GUIRect(b.getX0(), b.getY0(), b.getX0() + 4.0f, b.getY1());
    bar->setColor(c.x, c.y, c.z, c.w);
    GUIDraw::end();
}

void MTSTileWidget::mouseDown(MouseButton button, float x, float y, const Input& input)
{
    (void)x, (void)y, (void)input;
    // Without a click action the press has no effect.
    if (button == Input::LMB && clickAction)
        clickAction();
}

}  // namespace qorv
