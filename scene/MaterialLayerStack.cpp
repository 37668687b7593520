/*
 * Keeps a list of row controls in step with the layers of the owner window, which holds the real
 * data. An edit goes to the owner first; clearStack then reads the names and count back, and
 * syncRows fits the rows to them. Names, previews and rows are parallel lists indexed by layer,
 * with 0 as the base at the bottom, and they must keep the same length and order. After a change
 * of layers the owner's sanityCheckMaterialLayerData is called once the rows are up to date.
 * Dragging a row and dragging over eyes each keep a little state between mouse events, which the
 * drop, exit or release resets.
 */
#include "scene/MaterialLayerStack.h"

#include "material/Material.h"
#include "scene/MaterialLayerRowItem.h"
#include "scene/MaterialLayersWindow.h"

#include "app/WindowSystem.h"
#include "app/WindowSystemPayload.h"
#include "core/SerializerRead.h"
#include "core/SerializerWrite.h"
#include "core/StringParse.h"
#include "gui/ContextMenu.h"
#include "gui/Theme.h"
#include "image/texture/ResourceLocator.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qorv {


// Returns true when the texture and the output on it are ready at this size. Calls with an
// unchanged size reuse both, so it can be called repeatedly at little cost; size 0 is refused.
bool MaterialLayerPreview::prepare(uint32_t side)
{
    if (side == 0)
        return false;
    if (mTexture.valid(false) && mTexture.getDesc().width == side && mOutput.valid(false))
        return true;
    // The output refers to the texture, so it goes before the texture is created anew.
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
    // Until prepare has succeeded there is no picture and the preview's space stays empty.
    if (!mTexture.valid(false))
        return;
    // A temporary wrapper around the member texture. It has to live until GUIDraw::end, so it is
    // declared outside the begin and end pair.
    GUITexture picture;
    picture.texture = const_cast<rux::Texture*>(&mTexture);
    picture.width = mTexture.getDesc().width;
    picture.height = mTexture.getDesc().height;
    GUIRect shown = getBounds();
    GUIDraw::begin(&picture);
    GUIDraw::rect(shown);
    GUIDraw::end();
}

// An infinite drop line offset means that no line is shown; drawSelfPost tests for it. The rows
// get a window of their own so that they can be arranged apart from the add button below them.
MaterialLayerStack::MaterialLayerStack(MaterialLayersWindow* owner)
    : mOwner(owner), mDropLineOffset(std::numeric_limits<float>::infinity())
{
    setPadding(0.0f, 0.0f, 0.0f, 4.0f);
    setStretchable(true, false);
    setVisibleFrame(false);
    mRowsWindow = new AutoWindow();
    mRowsWindow->setPadding(0.0f, 0.0f, 0.0f, 0.0f);
    mRowsWindow->setStretchable(true, false);
    mRowsWindow->setVisibleFrame(false);
    mAdd = new Button("Add Material Layer");
    mAdd->setTooltip("material_resource_layer_add", false);
    mAdd->setStretchable(true, false);
    mAdd->callback = [this] { addLayerAboveSelection(); };
}

// A row can outlive the stack, for one in a drag payload that holds a reference to it. Clearing
// the pointer turns its later callbacks into no-ops.
MaterialLayerStack::~MaterialLayerStack()
{
    for (const SmartReference<MaterialLayerRowItem>& row : mItems)
        row->stack = nullptr;
}

MaterialLayerRowItem* MaterialLayerStack::getRow(uint32_t layer) const
{
    return layer < mItems.size() ? mItems[layer].get() : nullptr;
}

// Compares addresses only, so a null row, a retired row or a row of another stack simply gives -1.
int32_t MaterialLayerStack::getItemIndex(const MaterialLayerRowItem* row) const
{
    for (size_t i = 0; i < mItems.size(); ++i)
        if (mItems[i].get() == row)
            return int32_t(i);
    return -1;
}

// Null for the base, whose eye exists but is hidden.
Button* MaterialLayerStack::getEyeButton(uint32_t layer) const
{
    return layer > 0 && layer < mItems.size() ? mItems[layer]->getEyeButton() : nullptr;
}

Button* MaterialLayerStack::getRemoveButton(uint32_t layer) const
{
    return layer > 0 && layer < mItems.size() ? mItems[layer]->getRemoveButton() : nullptr;
}

// Empties only the names: they are read again from the owner while existing rows and previews are
// kept and reused. This is the way back to a consistent state after a change to the owner's
// layers.
void MaterialLayerStack::clearStack()
{
    mRowNames.clear();
    const uint32_t count = mOwner ? mOwner->getMaterialLayerCount() : 0;
    for (uint32_t i = 0; i < count; ++i)
        mRowNames.push_back(mOwner->getMaterialLayerName(i));
    // A selection past the end falls back to the base: with row 3 selected and three layers left,
    // row 0 is selected. With no layers it becomes -1.
    if (mSelected >= int32_t(count))
        mSelected = count ? 0 : -1;
    // syncRows takes a preview by index for each new row, so the list must have its full length,
    // without null entries, before that call.
    mPreviews.resize(count);
    for (SmartReference<MaterialLayerPreview>& preview : mPreviews)
        if (!preview)
            preview = new MaterialLayerPreview();
    syncRows();
}

// The owner must already hold the new layer at this index, since its name and visibility are read
// from there. An index equal to the row count appends on top; a larger one is ignored.
void MaterialLayerStack::insertRow(uint32_t layer)
{
    if (!mOwner || layer > mRowNames.size())
        return;
    mRowNames.insert(mRowNames.begin() + layer, mOwner->getMaterialLayerName(layer));
    mPreviews.insert(mPreviews.begin() + std::min<size_t>(layer, mPreviews.size()),
                     SmartReference<MaterialLayerPreview>(new MaterialLayerPreview()));
    const bool visible = mOwner->getMaterialLayerVisibility(layer);
    mItems.insert(mItems.begin() + std::min<size_t>(layer, mItems.size()),
                  SmartReference<MaterialLayerRowItem>(
                      new MaterialLayerRowItem(this, mRowNames[layer], visible, mPreviews[layer])));
    // Keeps the same layer selected: with row 2 selected, an insertion at 1 moves the selection to
    // 3, and an insertion at 3 leaves it at 2.
    if (mSelected >= int32_t(layer))
        ++mSelected;
    syncRows();
}

void MaterialLayerStack::refreshRowName(uint32_t layer)
{
    if (!mOwner || layer >= mRowNames.size())
        return;
    mRowNames[layer] = mOwner->getMaterialLayerName(layer);
    if (layer < mItems.size())
        mItems[layer]->setName(mRowNames[layer]);
}

// Matches rows to layers by index alone. When layer 1 of four is removed, the last row is retired,
// and rows 1 and 2 take on the names of the former layers 2 and 3. Needs mRowNames and mPreviews
// to be up to date.
void MaterialLayerStack::syncRows()
{
    // Rows taken out may be running the callback that took them out (the remove
    // button): they live on until the next frame.
    while (mItems.size() > mRowNames.size()) {
        // From here on the retired row's callbacks and its index lookup do nothing.
        mItems.back()->stack = nullptr;
        mRetired.push_back(SmartReference<Control>(mItems.back().get()));
        mItems.pop_back();
    }
    for (size_t i = 0; i < mRowNames.size(); ++i) {
        const bool visible = mOwner && mOwner->getMaterialLayerVisibility(uint32_t(i));
        if (i >= mItems.size())
            mItems.push_back(SmartReference<MaterialLayerRowItem>(
                new MaterialLayerRowItem(this, mRowNames[i], visible, mPreviews[i])));
        MaterialLayerRowItem& row = *mItems[i];
        row.setName(mRowNames[i]);
        row.setVisible(visible);
        // Comes before select, which reads the base flag to decide whether the settings may show.
        if (row.isBase() != (i == 0))
            row.setBase(i == 0);
        if (int32_t(i) == mSelected)
            row.select();
        else
            row.deselect();
    }
    refreshStackGui();
}

// Refills the settings of all rows and lays them out afterwards, because the new controls can
// change the rows' heights. Without an owner, material or compositor the settings are emptied.
void MaterialLayerStack::refreshStackGui()
{
    Material* material = mOwner ? mOwner->getMaterial() : nullptr;
    MaterialLayerCompositor* compositor = material ? material->getCompositor() : nullptr;
    for (const SmartReference<MaterialLayerRowItem>& row : mItems)
        row->acceptLayerGui(compositor);
    layoutRows();
}

// Takes the controls out of both windows and adds them again, which a change in the number of rows
// needs. The references in mItems, mRowsWindow and mAdd keep them alive in between. The inner
// window is arranged before the outer one, which needs its size.
void MaterialLayerStack::layoutRows()
{
    mRowsWindow->clearElements();
    // The top layer first, as the stack is seen.
    for (size_t k = mItems.size(); k-- > 0;) {
        mRowsWindow->addElement(SmartReference<Control>(mItems[k].get()));
        mRowsWindow->addReturn();
    }
    mRowsWindow->arrangeElements();
    clearElements();
    addElement(SmartReference<Control>(mRowsWindow.get()));
    addReturn();
    addElement(SmartReference<Control>(mAdd.get()));
    addReturn();
    arrangeElements();
    checkResize();
}

// Exactly one row ends up selected. The callbacks run last, when selection and layout are
// complete, and they run even if the row was selected before. An index past the end changes
// nothing.
void MaterialLayerStack::selectRow(uint32_t layer)
{
    if (layer >= mRowNames.size())
        return;
    mSelected = int32_t(layer);
    for (size_t i = 0; i < mItems.size(); ++i) {
        if (i == layer)
            mItems[i]->select();
        else
            mItems[i]->deselect();
    }
    // The selected row shows its settings: the rows change height. Arranged again only
    // (never taken out): the click that selected a row may be focusing its name.
    mRowsWindow->arrangeElements();
    arrangeElements();
    checkResize();
    if (stackChanged)
        stackChanged();
    if (selectionChanged)
        selectionChanged(layer);
}

void MaterialLayerStack::itemSelected(MaterialLayerRowItem* row)
{
    const int32_t index = getItemIndex(row);
    if (index >= 0)
        selectRow(uint32_t(index));
}

void MaterialLayerStack::setLayerName(MaterialLayerRowItem* row, const std::string& text)
{
    const int32_t index = getItemIndex(row);
    if (!mOwner || index < 0)
        return;
    // An unchanged name is not sent to the owner, so finishing an edit without a change does not
    // touch the material.
    if (text != mRowNames[size_t(index)])
        mOwner->setMaterialLayerName(uint32_t(index), text.c_str());
    // The material's name either way: a refused one is shown no longer.
    refreshRowName(uint32_t(index));
}

void MaterialLayerStack::removeRow(MaterialLayerRowItem* row)
{
    const int32_t index = getItemIndex(row);
    if (index > 0)
        removeItem(uint32_t(index));
}

bool MaterialLayerStack::importMaterialLayers(MaterialLayerRowItem* row, const std::string& path)
{
    const int32_t index = getItemIndex(row);
    if (!mOwner || index < 0)
        return false;
    const bool imported = mOwner->importMaterialLayers(uint32_t(index), path.c_str());
    // Done even when the import failed, so the rows show whatever the owner now holds.
    clearStack();
    mOwner->sanityCheckMaterialLayerData();
    return imported;
}

void MaterialLayerStack::addLayerAboveSelection()
{
    if (!mOwner)
        return;
    // With row 1 selected the new layer goes to index 2; with nothing selected it goes on top.
    const uint32_t above = mSelected < 0 ? uint32_t(mRowNames.size()) : uint32_t(mSelected) + 1;
    const int made = mOwner->addMaterialLayer(above);
    if (made < 0)
        return;
    clearStack();
    mOwner->sanityCheckMaterialLayerData();
    // Has to follow clearStack: selectRow checks the index against the names, which do not include
    // the new layer before that. The index is the one the owner reported.
    selectRow(uint32_t(made));
}

// Works on the base layer too. Returns the index the owner gave the copy and selects that row, or
// returns -1 with the stack unchanged when there is nothing to copy or the owner refuses.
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
    // The owner's call stands last in the condition, so the layer is removed only after the index
    // has passed the checks. The base cannot be removed.
    if (!mOwner || layer == 0 || layer >= mRowNames.size() || !mOwner->removeMaterialLayer(layer))
        return false;
    clearStack();
    if (stackChanged)
        stackChanged();
    mOwner->sanityCheckMaterialLayerData();
    return true;
}

// The target is the layer's index after the move. The base neither moves nor gives up its place,
// so 0 is refused at both ends, and a move onto itself returns false without reaching the owner.
bool MaterialLayerStack::moveItem(uint32_t from, uint32_t to)
{
    const uint32_t count = uint32_t(mRowNames.size());
    if (!mOwner || from == 0 || to == 0 || from >= count || to >= count || from == to ||
        !mOwner->moveMaterialLayer(from, to))
        return false;
    clearStack();
    if (mSelected == int32_t(from))
        mSelected = int32_t(to);
    // The rows were synced in clearStack with the old selection; a second pass lets the highlight
    // and settings follow the moved layer.
    syncRows();
    if (stackChanged)
        stackChanged();
    mOwner->sanityCheckMaterialLayerData();
    return true;
}

// Names the gap a drop falls into, where gap n lies directly below row n. The upper half of row 2
// gives 3 and its lower half 2. The base gives -1, no target.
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
    // Taking the layer out shifts those above it down by one. Layer 1 dropped into gap 3 therefore
    // ends at index 2, while layer 3 dropped into gap 1 ends at 1. For layer 2 the gaps 2 and 3
    // both give 2, which moveItem turns down as no move.
    const uint32_t to = int32_t(from) < dropIndex ? uint32_t(dropIndex - 1) : uint32_t(dropIndex);
    return moveItem(from, to);
}

// Writes the layer as text into a clipboard payload with the tag that canPaste and pasteItem look
// for. The old clipboard content is cleared only after the block is committed, so a failed write
// leaves it in place.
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

// Overwrites an existing layer from the clipboard. The number of layers stays the same, so the
// name is refreshed without a full clearStack.
bool MaterialLayerStack::pasteItem(uint32_t layer)
{
    SmartReference<PastePayload> payload = WindowSystem::getPayloadFromClipboard("Material-Layer");
    if (!mOwner || !payload || layer >= mRowNames.size())
        return false;
    // Stays in scope to the end of the function, so it is in force while the owner reads the layer
    // text.
    ResourceLocator::PasteScope locator(payload->projectDir);
    std::string text;
    {
        Serializer serializer(&payload->stream, Serializer::HintCopyPaste);
        ReadBlock block("MatLayer", serializer);
        block.read("str", &text);
    }
    // Covers a block that gave no text; the layer is left as it was.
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
    // Each action holds this reference, so the stack lives at least as long as the menu's actions.
    // The layer is held by index, and the called methods check it again in case the stack has
    // shrunk meanwhile.
    SmartReference<MaterialLayerStack> self(this);
    const auto item = [&](const char* caption, Function<void()> action) {
        ControlCallback callback;
        callback = std::move(action);
        return menu->addItem(caption, callback);
    };
    item("Duplicate", [self, layer] { self->duplicateItem(layer); });
    item("Copy Layer Settings", [self, layer] { self->copyItem(layer); });
    // Looked up once when the menu is built; a later change of the clipboard does not change the
    // entry.
    const bool paste = canPaste();
    const unsigned pasteItemIndex = item("Paste Layer Settings", [self, layer] { self->pasteItem(layer); });
    menu->setEnabledFunc(int(pasteItemIndex), [paste](int) { return paste; });
    const unsigned remove = item("Delete", [self, layer] { self->removeItem(layer); });
    menu->setEnabledFunc(int(remove), [layer](int) { return layer != 0; });
    return menu;
}

// The pressed layer sets the state for the whole drag: if it was visible, it and the eyes passed
// over become hidden.
void MaterialLayerStack::startVisibilityDragging(uint32_t layer)
{
    if (!mOwner || layer == 0 || layer >= mRowNames.size())
        return;
    mVisibilityDragState = !mOwner->getMaterialLayerVisibility(layer);
    // Must be set before the call below, which does nothing outside a drag.
    mVisibilityDragging = true;
    visibilityDragging(layer);
}

void MaterialLayerStack::visibilityDragging(uint32_t layer)
{
    // A layer that already has the drag's state is skipped, so moving back and forth over one eye
    // does not send the owner repeated changes.
    if (!mOwner || !mVisibilityDragging || layer == 0 || layer >= mRowNames.size() ||
        mOwner->getMaterialLayerVisibility(layer) == mVisibilityDragState)
        return;
    mOwner->setMaterialLayerVisibilityIncremental(layer, mVisibilityDragState);
    // The icon is taken from the owner's answer, so it shows the state the layer really has.
    if (layer < mItems.size())
        mItems[layer]->setVisible(mOwner->getMaterialLayerVisibility(layer));
}

// Tests the one point of this mouse event against the rows above the base; an eye jumped over
// between two events keeps its state.
void MaterialLayerStack::visibilityDraggingAt(float x, float y)
{
    if (!mVisibilityDragging)
        return;
    for (size_t i = 1; i < mItems.size(); ++i)
        if (mItems[i]->shouldHandleVisibilityDragging(x, y))
            visibilityDragging(uint32_t(i));
}

// A release without a running drag ends here, so the owner hears the finish once for each drag.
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

// The two values belong together: -1 means no target and infinity no line.
void MaterialLayerStack::resetDrop()
{
    mDropIndex = -1;
    mDropLineOffset = std::numeric_limits<float>::infinity();
}

// Finds the gap under the pointer and the line's height above the bottom of the base row. With
// rows 28 high, the upper half of row 2 gives gap 3 at 84, the lower half gap 2 at 56. Over no
// such row, the previous target stays. With fewer than two rows the payload is accepted without a
// target.
bool MaterialLayerStack::dragHover(float x, float y, const SmartReference<DragPayload>& payload)
{
    if (!dynamic_cast<const DragPayloadMaterialLayer*>(payload.get()))
        return false;
    if (mItems.size() < 2)
        return true;
    // The base row is never a target of its own: the lower half of row 1 is "directly
    // above the base".
    float offset = mItems[0]->getBounds().getHeight();
    for (size_t i = 1; i < mItems.size(); ++i) {
        const MaterialLayerRowItem& row = *mItems[i];
        const int region = row.calculateHoveredRegion(x, y);
        if (region == MaterialLayerRowItem::RegionUpper) {
            mDropIndex = int32_t(i) + 1;
            mDropLineOffset = offset + row.getBounds().getHeight();
            break;
        }
        if (region == MaterialLayerRowItem::RegionLower) {
            mDropIndex = int32_t(i);
            mDropLineOffset = offset;
            break;
        }
        offset += row.getBounds().getHeight();
    }
    return true;
}

bool MaterialLayerStack::dragDropped(float, float, const SmartReference<DragPayload>& payload)
{
    const auto* layerPayload = dynamic_cast<const DragPayloadMaterialLayer*>(payload.get());
    if (!layerPayload)
        return false;
    const int32_t from = getItemIndex(layerPayload->row.get());
    // Copied before the reset, which runs before the move so that the line goes away whether or
    // not the move succeeds.
    const int32_t drop = mDropIndex;
    resetDrop();
    // A row that has been retired during the drag has index -1 and its drop is ignored.
    if (from >= 0 && drop >= 0)
        dropRow(uint32_t(from), drop);
    return true;
}

void MaterialLayerStack::dragExit(float, float, const SmartReference<DragPayload>& payload)
{
    if (dynamic_cast<const DragPayloadMaterialLayer*>(payload.get()))
        resetDrop();
}

void MaterialLayerStack::drawSelfPost() const
{
    if (!std::isfinite(mDropLineOffset) || mItems.empty())
        return;
    // Drawn in the parent's space: the rows window and its rows sit inside this stack.
    const GUIRect& b = getBounds();
    const GUIRect& rows = mRowsWindow->getBounds();
    // Each bounds is relative to its parent, so the three offsets add up to the lower edge of the
    // base row, from which dragHover counts.
    const float bottom = b.getY0() + rows.getY0() + mItems[0]->getBounds().getY0();
    // The 1.5 is half the line's width of 3. With the bottom at 40 and an offset of 56, y is 97.5.
    const float y = bottom + mDropLineOffset + 1.5f;
    const vec4& c = Theme::textPressedColor;
    GUIDraw::begin(nullptr);
    GUIDraw::line(b.getX0() + rows.getX0(), y, b.getX0() + rows.getX1(), y, 3.0f, c.x, c.y, c.z, c.w);
    GUIDraw::end();
}

}  // namespace qorv
