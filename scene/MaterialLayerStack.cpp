#include "scene/MaterialLayerStack.h"

#include "material/Material.h"
#include "scene/MaterialLayersWindow.h"

#include <algorithm>

namespace qorv {

bool MaterialLayerPreview::prepare(uint32_t side)
{
    if (side == 0)
        return false;
    if (mTexture.valid(false) && mTexture.getDesc().width == side && mOutput.valid(false))
        return true;
    mOutput.destroy();
    rux::TextureDesc desc;
    desc.width = desc.height = uint16_t(side);
    desc.format = rux::PIXEL_FORMAT_RGBA8;
    desc.renderTarget = true;
    desc.global = false;
    return mTexture.create(desc) && mOutput.create(&mTexture, nullptr);
}

void MaterialLayerPreview::getDesiredSize(float& width, float& height, bool& stretchX, bool& stretchY) const
{
    width = height = kSide;
    stretchX = stretchY = false;
}

void MaterialLayerPreview::drawSelf() const
{
    if (!mTexture.valid(false))
        return;
    GUITexture picture;
    picture.texture = const_cast<rux::Texture*>(&mTexture);
    picture.width = mTexture.getDesc().width;
    picture.height = mTexture.getDesc().height;
    GUIRect shown = getBounds();
    GUIDraw::begin(&picture);
    GUIDraw::rect(shown);
    GUIDraw::end();
}

MaterialLayerStack::MaterialLayerStack(MaterialLayersWindow* owner) : mOwner(owner)
{
    setPadding(0.0f, 0.0f, 0.0f, 0.0f);
    setStretchable(true, false);
}

void MaterialLayerStack::clearStack()
{
    mRowNames.clear();
    const uint32_t count = mOwner ? mOwner->getMaterialLayerCount() : 0;
    for (uint32_t i = 0; i < count; ++i)
        mRowNames.push_back(mOwner->getMaterialLayerName(i));
    if (mSelected >= int32_t(count))
        mSelected = count ? 0 : -1;
    mPreviews.resize(count);
    for (SmartReference<MaterialLayerPreview>& preview : mPreviews)
        if (!preview)
            preview = new MaterialLayerPreview();
    rebuildRows();
}

void MaterialLayerStack::insertRow(uint32_t layer)
{
    if (!mOwner || layer > mRowNames.size())
        return;
    mRowNames.insert(mRowNames.begin() + layer, mOwner->getMaterialLayerName(layer));
    mPreviews.insert(mPreviews.begin() + std::min<size_t>(layer, mPreviews.size()),
                     SmartReference<MaterialLayerPreview>(new MaterialLayerPreview()));
    rebuildRows();
}

void MaterialLayerStack::refreshRowName(uint32_t layer)
{
    if (!mOwner || layer >= mRowNames.size())
        return;
    mRowNames[layer] = mOwner->getMaterialLayerName(layer);
    rebuildRows();
}

void MaterialLayerStack::selectRow(uint32_t layer)
{
    if (layer >= mRowNames.size())
        return;
    mSelected = int32_t(layer);
    rebuildRows();
    if (selectionChanged)
        selectionChanged(layer);
    if (stackChanged)
        stackChanged();
}

void MaterialLayerStack::addLayerAboveSelection()
{
    if (!mOwner)
        return;
    const uint32_t above = mSelected < 0 ? uint32_t(mRowNames.size()) : uint32_t(mSelected) + 1;
    const int made = mOwner->addMaterialLayer(above);
    if (made < 0)
        return;
    clearStack();
    mOwner->sanityCheckMaterialLayerData();
    selectRow(uint32_t(made));
}

void MaterialLayerStack::rebuildRows()
{
    clearElements();
    mRows.clear();
    // The top layer first, as the stack is seen.
    for (size_t k = mRowNames.size(); k-- > 0;) {
        const uint32_t layer = uint32_t(k);
        const std::string caption = (int32_t(layer) == mSelected ? "> " : "") + mRowNames[k];
        if (k < mPreviews.size() && mPreviews[k])
            addElement(SmartReference<Control>(mPreviews[k].get()));
        SmartReference<Button> row(new Button(caption.c_str()));
        row->setStretchable(true, false);
        row->callback = [this, layer] { selectRow(layer); };
        mRows.push_back(row);
        addElement(SmartReference<Control>(row.get()));
        addReturn();
    }
    SmartReference<Button> add(new Button("Add Material Layer"));
    add->callback = [this] { addLayerAboveSelection(); };
    addElement(SmartReference<Control>(add.get()));
    arrangeElements();
}

}  // namespace qorv
