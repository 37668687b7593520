#include "scene/MaterialLayerStack.h"

#include "material/Material.h"
#include "scene/MaterialLayersWindow.h"

#include "app/WindowSystem.h"
#include "app/WindowSystemPayload.h"
#include "core/SerializerRead.h"
#include "core/SerializerWrite.h"
#include "core/StringParse.h"
#include "gui/ContextMenu.h"
#include "image/texture/ResourceLocator.h"

#include <algorithm>

namespace qorv {

namespace {

// A row's caption: a click selects the row, a right click opens the row's menu.
class MaterialLayerRowButton : public Button {
public:
    MaterialLayerRowButton(const char* caption, MaterialLayerStack* stack, uint32_t layer)
        : Button(caption), mStack(stack), mLayer(layer)
    {
    }
    ContextMenu* createContextMenu(float, float, const Input&) override { return mStack->buildRowMenu(mLayer); }

private:
    MaterialLayerStack* mStack;
    uint32_t mLayer;
};

}  // namespace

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

int MaterialLayerStack::duplicateItem(uint32_t layer)
{
    if (!mOwner || layer >= mRowNames.size())
        return -1;
    const int made = mOwner->duplicateMaterialLayer(layer);
    if (made < 0)
        return -1;
    clearStack();
    selectRow(uint32_t(made));
    mOwner->sanityCheckMaterialLayerData();
    return made;
}

bool MaterialLayerStack::removeItem(uint32_t layer)
{
    if (!mOwner || layer == 0 || layer >= mRowNames.size() || !mOwner->removeMaterialLayer(layer))
        return false;
    clearStack();
    if (stackChanged)
        stackChanged();
    mOwner->sanityCheckMaterialLayerData();
    return true;
}

bool MaterialLayerStack::moveItem(uint32_t from, uint32_t to)
{
    const uint32_t count = uint32_t(mRowNames.size());
    if (!mOwner || from == 0 || to == 0 || from >= count || to >= count || from == to ||
        !mOwner->moveMaterialLayer(from, to))
        return false;
    clearStack();
    if (mSelected == int32_t(from))
        mSelected = int32_t(to);
    rebuildRows();
    if (stackChanged)
        stackChanged();
    mOwner->sanityCheckMaterialLayerData();
    return true;
}

int32_t MaterialLayerStack::dropIndexFor(uint32_t row, bool upperHalf)
{
    if (row == 0)
        return -1;
    return upperHalf ? int32_t(row) + 1 : int32_t(row);
}

bool MaterialLayerStack::dropRow(uint32_t from, int32_t dropIndex)
{
    if (dropIndex < 0 || from >= mRowNames.size())
        return false;
    const uint32_t to = int32_t(from) < dropIndex ? uint32_t(dropIndex - 1) : uint32_t(dropIndex);
    return moveItem(from, to);
}

bool MaterialLayerStack::copyItem(uint32_t layer) const
{
    if (!mOwner || layer >= mRowNames.size())
        return false;
    StringParse text;
    mOwner->materialLayerToString(text, layer);
    SmartReference<CopyPayload> payload(new CopyPayload("Material-Layer"));
    {
        Serializer serializer(&payload->stream, Serializer::HintCopyPaste);
        WriteBlock block("MatLayer", serializer);
        block.write("str", text.str());
        if (!block.commit())
            return false;
    }
    WindowSystem::clearClipboard();
    return WindowSystem::addPayloadToClipboard(payload);
}

bool MaterialLayerStack::canPaste() { return bool(WindowSystem::getPayloadFromClipboard("Material-Layer")); }

bool MaterialLayerStack::pasteItem(uint32_t layer)
{
    SmartReference<PastePayload> payload = WindowSystem::getPayloadFromClipboard("Material-Layer");
    if (!mOwner || !payload || layer >= mRowNames.size())
        return false;
    ResourceLocator::PasteScope locator(payload->projectDir);
    std::string text;
    {
        Serializer serializer(&payload->stream, Serializer::HintCopyPaste);
        ReadBlock block("MatLayer", serializer);
        block.read("str", &text);
    }
    if (text.empty())
        return false;
    StringParse parse(text.c_str());
    mOwner->materialLayerFromString(parse, layer);
    refreshRowName(layer);
    mOwner->sanityCheckMaterialLayerData();
    return true;
}

ContextMenu* MaterialLayerStack::buildRowMenu(uint32_t layer)
{
    auto* menu = new ContextMenu();
    SmartReference<MaterialLayerStack> self(this);
    const auto item = [&](const char* caption, Function<void()> action) {
        ControlCallback callback;
        callback = std::move(action);
        return menu->addItem(caption, callback);
    };
    item("Duplicate", [self, layer] { self->duplicateItem(layer); });
    item("Copy Layer Settings", [self, layer] { self->copyItem(layer); });
    const bool paste = canPaste();
    const unsigned pasteItemIndex = item("Paste Layer Settings", [self, layer] { self->pasteItem(layer); });
    menu->setEnabledFunc(int(pasteItemIndex), [paste](int) { return paste; });
    const unsigned remove = item("Delete", [self, layer] { self->removeItem(layer); });
    menu->setEnabledFunc(int(remove), [layer](int) { return layer != 0; });
    return menu;
}

void MaterialLayerStack::startVisibilityDragging(uint32_t layer)
{
    if (!mOwner || layer == 0 || layer >= mRowNames.size())
        return;
    mVisibilityDragState = !mOwner->getMaterialLayerVisibility(layer);
    mVisibilityDragging = true;
    visibilityDragging(layer);
}

void MaterialLayerStack::visibilityDragging(uint32_t layer)
{
    if (!mOwner || !mVisibilityDragging || layer == 0 || layer >= mRowNames.size() ||
        mOwner->getMaterialLayerVisibility(layer) == mVisibilityDragState)
        return;
    mOwner->setMaterialLayerVisibilityIncremental(layer, mVisibilityDragState);
}

void MaterialLayerStack::stopVisibilityDragging()
{
    if (!mVisibilityDragging)
        return;
    mVisibilityDragging = false;
    if (mOwner)
        mOwner->setMaterialLayerVisibilityIncrementalFinished();
}

void MaterialLayerStack::animateSelf()
{
    // Between frames no row control is inside its own callback any more.
    mRetired.clear();
    AutoWindow::animateSelf();
}

void MaterialLayerStack::rebuildRows()
{
    // A row's button may be running the callback that rebuilt the rows: the controls
    // shown so far live on until the next frame.
    for (const SmartReference<Button>& row : mRows)
        mRetired.push_back(SmartReference<Control>(row.get()));
    for (const SmartReference<Control>& shown : mShown)
        mRetired.push_back(shown);
    mShown.clear();
    clearElements();
    mRows.clear();
    mEyes.assign(mRowNames.size(), SmartReference<Button>());
    mRemoves.assign(mRowNames.size(), SmartReference<Button>());
    // The top layer first, as the stack is seen.
    for (size_t k = mRowNames.size(); k-- > 0;) {
        const uint32_t layer = uint32_t(k);
        const std::string caption = (int32_t(layer) == mSelected ? "> " : "") + mRowNames[k];
        // The base row has no eye and no remove button: it is always there and shown.
        if (layer > 0) {
            const bool visible = mOwner && mOwner->getMaterialLayerVisibility(layer);
            SmartReference<Button> eye(new Button(""));
            eye->setIcon(
                GUIDraw::createIcon(visible ? "outlinevisibility.tga" : "outlinevisibilityhidden.tga").get());
            eye->setTooltip("material_resource_layer_visibility", false);
            eye->callback = [this, layer] {
                startVisibilityDragging(layer);
                stopVisibilityDragging();
                rebuildRows();
            };
            mShown.push_back(SmartReference<Control>(eye.get()));
            mEyes[layer] = eye;
            addElement(SmartReference<Control>(eye.get()));
        }
        if (k < mPreviews.size() && mPreviews[k])
            addElement(SmartReference<Control>(mPreviews[k].get()));
        SmartReference<Button> row(new MaterialLayerRowButton(caption.c_str(), this, layer));
        row->setStretchable(true, false);
        row->callback = [this, layer] { selectRow(layer); };
        mRows.push_back(row);
        addElement(SmartReference<Control>(row.get()));
        if (layer > 0) {
            SmartReference<Button> remove(new Button(""));
            remove->setIcon(GUIDraw::createIcon("textureboxclear.tga").get());
            remove->setTooltip("material_resource_layer_remove", false);
            remove->callback = [this, layer] { removeItem(layer); };
            mShown.push_back(SmartReference<Control>(remove.get()));
            mRemoves[layer] = remove;
            addElement(SmartReference<Control>(remove.get()));
        }
        addReturn();
    }
    SmartReference<Button> add(new Button("Add Material Layer"));
    add->callback = [this] { addLayerAboveSelection(); };
    mShown.push_back(SmartReference<Control>(add.get()));
    addElement(SmartReference<Control>(add.get()));
    arrangeElements();
}

}  // namespace qorv
