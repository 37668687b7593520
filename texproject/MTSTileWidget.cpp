#include "texproject/MTSTileWidget.h"

#include "gui/Buttons.h"
#include "gui/SmartText.h"
#include "texproject/PainterSceneObject.h"
#include "texproject/PaintingTile.h"

namespace qorv {

MTSTileWidget::MTSTileWidget(PainterSceneObject* painter, bool udim) : AutoWindow(), mPainter(painter), mUDIM(udim) {}

void MTSTileWidget::trackValue(PaintingTileDesc& desc)
{
    mDesc = &desc;
    rebuild();
}

std::string MTSTileWidget::sizeText() const
{
    return mDesc ? std::to_string(mDesc->width) + " x " + std::to_string(mDesc->height) : std::string();
}

void MTSTileWidget::rebuild()
{
    clearElements();
    if (!mDesc)
        return;
    const std::string name = mUDIM ? mDesc->tile.toString() : mDesc->matname;
    SmartReference<Button> select(new Button(name.c_str()));
    select->callback = [this] { selectionCallback(this); };
    addElement(select);
    addReturn(1);
    SmartReference<CheckBox> link(new CheckBox("Link"));
    link->trackValue(mDesc->link);
    link->callback = [this] { resolutionCallback(this); };
    addElement(link);
    SmartReference<SmartText> size(new SmartText());
    size->textFunction = [this] { return sizeText(); };
    addElement(size);
    addReturn(1);
    arrangeElements();
}

}  // namespace qorv
