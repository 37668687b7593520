/*
 * Turns clicks and drags on one layer's row into calls on its stack, and draws the row. The row
 * changes no layer data itself: the eye, name box, remove button and material drops call the
 * stack, which asks its owner and writes the outcome back through setName, setVisible, setBase,
 * select and deselect. A row is reused for another layer when the stack changes, so it looks its
 * index up on demand and does not store it. The stack pointer is tested before use, since it is
 * cleared once the row is let go. Showing or hiding the settings changes the row's height, and the
 * stack has to arrange the rows afterwards.
 */
#include "scene/MaterialLayerRowItem.h"

#include "scene/MaterialLayerStack.h"

#include "gui/DoubleClickText.h"
#include "gui/Theme.h"
#include "material/MaterialLayerCompositor.h"

#include <algorithm>

namespace qorv {

namespace {

// The hover tint of an unselected row.
constexpr float kHoverOverlay[4] = {1.0f, 1.0f, 1.0f, 0.08f};
constexpr float kOutlineShade = 0.02f;

// Takes a plain colour and multiplies it by its alpha, so the premultiplied blend mode has to be
// set before the call, as drawSelf does. The hover tint (1, 1, 1, 0.08) is sent as (0.08, 0.08,
// 0.08, 0.08).
void fillRect(const GUIRect& rect, float r, float g, float b, float a)
{
    GUIDraw::begin(nullptr);
    GUIRect* slot = GUIDraw::inlineRect();
    *slot = rect;
    slot->setColor(r * a, g * a, b * a, a);
    GUIDraw::end();
}

// The eye: it has no action of its own. The press starts a visibility drag (asked at
// mouse-down whether it can be dragged: it never can), so a plain click toggles the
// layer and a drag over other eyes gives each the same state; the release ends it.
class MaterialLayerVisibilityButton : public Button {
public:
    explicit MaterialLayerVisibilityButton(MaterialLayerRowItem* row) : Button(""), mRow(row) {}
    // Starting a drag switches the pressed layer at once. The test for a running drag keeps a
    // second query during the same press from switching it back. An index above 0 leaves out both
    // the base row and a row that is no longer in the stack (-1).
    bool isDraggable(float, float) const override
    {
        MaterialLayerStack* stack = mRow ? mRow->stack : nullptr;
        const int32_t index = mRow ? mRow->getIndex() : -1;
        if (stack && index > 0 && !stack->isVisibilityDragging())
            stack->startVisibilityDragging(uint32_t(index));
        return false;
    }
    void mouseDrag(MouseButton button, float x, float y, float dx, float dy, const Input& input) override
    {
        Button::mouseDrag(button, x, y, dx, dy, input);
        if (mRow && mRow->stack)
            mRow->stack->visibilityDraggingAt(x, y);
    }
    void mouseUp(MouseButton button, float x, float y, const Input& input) override
    {
        // The base handler runs while the drag is still on. If it calls the button's callback, the
        // callback sees the drag and returns; with the drag ended first, the layer would be
        // toggled a second time.
        Button::mouseUp(button, x, y, input);
        if (mRow && mRow->stack)
            mRow->stack->stopVisibilityDragging();
    }

private:
    MaterialLayerRowItem* mRow;  // the row holds this button
};

// The base row's name: clicks on it reach the row as clicks on the rest of the row do.
class MaterialLayerBaseName : public Text {
public:
    explicit MaterialLayerBaseName(const char* text) : Text(text) {}
    void mouseDown(MouseButton button, float x, float y, const Input& input) override
    {
        if (getParent())
            getParent()->mouseDown(button, x, y, input);
    }
    void mouseUp(MouseButton button, float x, float y, const Input& input) override
    {
        if (getParent())
            getParent()->mouseUp(button, x, y, input);
    }
    void mouseDrag(MouseButton button, float x, float y, float dx, float dy, const Input& input) override
    {
        if (getParent())
            getParent()->mouseDrag(button, x, y, dx, dy, input);
    }
    void mouseMove(float x, float y, float dx, float dy, const Input& input) override
    {
        if (getParent())
            getParent()->mouseMove(x, y, dx, dy, input);
    }
};

// The row's name box. An edit can end without a commit (two focusing clicks within one
// frame): the box then holds the typed text while the layer kept its name, and shows
// the layer's name again.
class MaterialLayerNameText : public DoubleClickText {
public:
    MaterialLayerNameText(const char* text, MaterialLayerRowItem* row) : DoubleClickText(text), mRow(row) {}
    void setFocused(bool focused) override
    {
        // The base call comes first because setName leaves a focused box alone.
        DoubleClickText::setFocused(focused);
        if (focused || !mRow || !mRow->stack)
            return;
        const int32_t index = mRow->getIndex();
        // A row that has left its stack has index -1 and keeps the text it shows.
        if (index >= 0 && uint32_t(index) < mRow->stack->getRowCount() &&
            getValue() != mRow->stack->getRowNames()[size_t(index)])
            mRow->setName(mRow->stack->getRowNames()[size_t(index)]);
    }

private:
    MaterialLayerRowItem* mRow;  // the row holds this box
};

float desiredHeight(const Control& c)
{
    float w = 0.0f, h = 0.0f;
    bool sx = false, sy = false;
    c.getDesiredSize(w, h, sx, sy);
    return h;
}

float desiredWidth(const Control& c)
{
    float w = 0.0f, h = 0.0f;
    bool sx = false, sy = false;
    c.getDesiredSize(w, h, sx, sy);
    return w;
}

}  // namespace

// The callbacks below capture the row itself and test the stack pointer when they run, because the
// stack may be gone by then.
MaterialLayerRowItem::MaterialLayerRowItem(MaterialLayerStack* owner, const std::string& name, bool visible,
                                           const SmartReference<MaterialLayerPreview>& preview)
    : stack(owner), mPreview(preview)
{
    setStretchable(true, false);
    mShownIcon = GUIDraw::createIcon("outlinevisibility.tga");
    mHiddenIcon = GUIDraw::createIcon("outlinevisibilityhidden.tga");
    mBaseIcon = GUIDraw::createIcon("materiallayerbase.tga");

    mEye = new MaterialLayerVisibilityButton(this);
    mEye->setTooltip("material_resource_layer_visibility", false);
    // A click that reached no press (the keyboard, a test) toggles as a press does.
    mEye->callback = [this] {
        // While a drag is on, the press has already switched this layer.
        if (!stack || stack->isVisibilityDragging())
            return;
        const int32_t index = getIndex();
        if (index > 0) {
            // Start followed at once by stop is one full toggle: the start flips the layer, the
            // stop tells the owner that the change is finished.
            stack->startVisibilityDragging(uint32_t(index));
            stack->stopVisibilityDragging();
        }
    };
    add(SmartReference<Control>(mEye.get()));
    // Picks the eye's icon, so both icons and mEye must exist by this point.
    setVisible(visible);

    if (!mPreview)
        mPreview = new MaterialLayerPreview();
    add(SmartReference<Control>(mPreview.get()));

    mName = new MaterialLayerNameText(name.c_str(), this);
    mName->setUndoTag("Rename material layer");
    // Either kind of click on the name selects the row, as a release elsewhere on the row does in
    // mouseUp.
    mName->onFirstClick = [this](Control*) {
        if (stack)
            stack->itemSelected(this);
    };
    mName->onClick = [this](Control*) {
        if (stack)
            stack->itemSelected(this);
    };
    // The stack answers through refreshRowName, which calls setName here, so the box ends up with
    // the name the owner really kept.
    mName->onEditDone = [this](Control*) {
        if (stack)
            stack->setLayerName(this, mName->getValue());
    };
    mName->contextMenuFunction = [this](float x, float y, const Input& input) {
        return createContextMenu(x, y, input);
    };
    add(SmartReference<Control>(mName.get()));

    // Both name controls exist from the start and setName writes both, so setBase only has to swap
    // which one is hidden.
    mBaseName = new MaterialLayerBaseName(name.c_str());
    mBaseName->setHidden(true);
    add(SmartReference<Control>(mBaseName.get()));

    mRemove = new Button("");
    mRemove->setIcon(GUIDraw::createIcon("textureboxclear.tga").get());
    mRemove->setTooltip("material_resource_layer_remove", false);
    mRemove->callback = [this] {
        if (stack)
            stack->removeRow(this);
    };
    add(SmartReference<Control>(mRemove.get()));

    mSettings = new AutoWindow();
    mSettings->setBackground(GUIDraw::createTexture("materiallayerintermediate.tga").get());
    mSettings->setVisibleFrame(false);
    mSettings->setPadding(5.0f, 5.0f, 4.0f, 3.0f);
    mSettings->setHidden(true);
    add(SmartReference<Control>(mSettings.get()));
}

// Refills the settings area for the layer at the row's present index. The row must already be in
// the stack's list, or the index is -1 and the area stays empty. A null compositor empties the
// area too, which then hides it.
void MaterialLayerRowItem::acceptLayerGui(MaterialLayerCompositor* compositor)
{
    mSettings->clearElements();
    const int32_t index = getIndex();
    if (compositor && index >= 0)
        compositor->placeRowGUI(mSettings.get(), uint32_t(index));
    mSettings->arrangeElements();
    mSettings->setHidden(mBase || !mSelected || mSettings->getElementCount() == 0);
}

void MaterialLayerRowItem::setName(const std::string& name)
{
    // A box being edited keeps the typed text, so a refresh of the stack does not wipe it out. The
    // base name cannot be edited and is updated regardless.
    if (!mName->getFocused() && mName->getValue() != name) {
        mName->getConverter().fromString(name.c_str());
        mName->valueToText();
    }
    mBaseName->setText(name.c_str());
}

// Sets the flag and shows the settings without arranging anything; the caller does that, as
// selectRow and syncRows do. The element count is the one left by the last acceptLayerGui.
void MaterialLayerRowItem::select()
{
    mSelected = true;
    mSettings->setHidden(mBase || mSettings->getElementCount() == 0);
}

void MaterialLayerRowItem::deselect()
{
    mSelected = false;
    mSettings->setHidden(true);
}

void MaterialLayerRowItem::setVisible(bool visible)
{
    mEye->setIcon(visible ? mShownIcon.get() : mHiddenIcon.get());
}

// Leaves the settings area as it is. syncRows calls select or deselect right after, and select
// reads the new mBase to decide whether the area may show.
void MaterialLayerRowItem::setBase(bool base)
{
    mBase = base;
    mEye->setHidden(base);
    mRemove->setHidden(base);
    mName->setHidden(base);
    mBaseName->setHidden(!base);
}

// Searched for on each call, because inserting a row shifts the index of the rows above it.
int32_t MaterialLayerRowItem::getIndex() const { return stack ? stack->getItemIndex(this) : -1; }

bool MaterialLayerRowItem::shouldHandleVisibilityDragging(float x, float y) const
{
    if (mBase)
        return false;
    // Converts x and y in place, so the tests below are in the row's own space with its lower left
    // corner at 0, 0.
    makeLocalSpace(x, y);
    // The 10 points are kMargin plus kGap: with an eye 16 wide the column runs from 0 to 26, where
    // the preview starts. It spans the row's full height, including any settings shown.
    return x >= 0.0f && x <= mEye->getBounds().getWidth() + 10.0f && y >= 0.0f && y <= getBounds().getHeight();
}

int MaterialLayerRowItem::calculateHoveredRegion(float x, float y) const
{
    makeLocalSpace(x, y);
    const GUIRect& b = getBounds();
    if (x < 0.0f || y < 0.0f || x > b.getWidth() || y > b.getHeight())
        return RegionNone;
    // y grows upwards. In a row 40 high, y = 19 is the lower half and y = 20 already the upper.
    // Settings that are shown count towards the height, so they move the middle.
    return y < 0.5f * b.getHeight() ? RegionLower : RegionUpper;
}

// Measures the name control that is in use, while the eye and remove button are asked even on the
// base row, where they are hidden. setBounds, getDesiredSize and drawSelf all build on this height
// and must agree on it.
float MaterialLayerRowItem::getHeaderHeight() const
{
    float header = desiredHeight(*mPreview);
    for (const Control* c : {static_cast<const Control*>(mEye.get()), static_cast<const Control*>(mRemove.get()),
                             mBase ? static_cast<const Control*>(mBaseName.get())
                                   : static_cast<const Control*>(mName.get())})
        header = std::max(header, desiredHeight(*c));
    return header;
}

// Lays the header out from both ends and gives the name what is left. In a row 200 wide with eye
// 16, preview 24 and remove button 16, the eye is at 4, the preview at 26, the button at 180, and
// the name runs from 56 for 118 points. On the base row the name starts at 61 and gets 113.
void MaterialLayerRowItem::setBounds(const GUIRect& rect)
{
    Control::setBounds(rect);
    const float w = rect.getWidth(), h = rect.getHeight();
    const float header = getHeaderHeight();
    const float top = h - kTopInset;
    // Each header child centred in the header line, which starts kTopInset below the top.
    const auto place = [&](Control& c, float x0, float width) {
        const float ch = std::min(desiredHeight(c), header);
        // With a row 28 high and a header of 24, top is 26; a child 16 high then spans y 6 to 22,
        // four points from either edge of the header line.
        const float y1 = top - 0.5f * (header - ch);
        c.setBounds(GUIRect(x0, y1 - ch, x0 + width, y1));
    };
    float x = kMargin;
    const float eyeWidth = desiredWidth(*mEye);
    place(*mEye, x, eyeWidth);
    x += eyeWidth + kGap;
    // The floor of 24 is repeated in getDesiredSize; with different values there, the width asked
    // for would not fit the layout.
    const float previewSide = std::max(desiredWidth(*mPreview), 24.0f);
    place(*mPreview, x, previewSide);
    x += previewSide + kGap;
    const float removeWidth = desiredWidth(*mRemove);
    const float removeX = w - kMargin - removeWidth;
    place(*mRemove, removeX, removeWidth);
    const float nameX = mBase ? x + kBaseIndent : x;
    // In a very narrow row the name shrinks to nothing and never gets a negative width.
    const float nameWidth = std::max(0.0f, removeX - kGap - nameX);
    place(*mName, nameX, nameWidth);
    place(*mBaseName, nameX, nameWidth);
    // The settings lie under the header line, one point in from either side.
    if (!mSettings->getHidden()) {
        // A row 78 high with a header of 24 and settings of 50 puts the settings at y 0 to 50. The
        // clamps hold them at the row's bottom edge when the row gets less height than it asked
        // for.
        const float y1 = std::max(0.0f, h - header - 4.0f);
        const float y0 = std::max(0.0f, y1 - desiredHeight(*mSettings));
        mSettings->setBounds(GUIRect(1.0f, y0, std::max(1.0f, w - 1.0f), y1));
    }
}

// Adds up the same margins, gaps and widths that setBounds hands out, so a change to one needs the
// same change in the other. With a name 60 wide and the child widths 16, 24 and 16, the header
// needs 142 and the row asks for 150.
void MaterialLayerRowItem::getDesiredSize(float& width, float& height, bool& stretchX, bool& stretchY) const
{
    const Control& name = mBase ? static_cast<const Control&>(*mBaseName) : static_cast<const Control&>(*mName);
    const float header = kMargin + desiredWidth(*mEye) + kGap + std::max(desiredWidth(*mPreview), 24.0f) + kGap +
                         (mBase ? kBaseIndent : 0.0f) + desiredWidth(name) + kGap + desiredWidth(*mRemove) + kMargin;
    const bool settings = !mSettings->getHidden();
    width = std::max(header, settings ? desiredWidth(*mSettings) : 0.0f) + 8.0f;
    // The 4 points are the same as in the settings' position in setBounds and in the header
    // background in drawSelf.
    height = getHeaderHeight() + (settings ? desiredHeight(*mSettings) : 0.0f) + 4.0f;
    stretchX = true;
    stretchY = false;
}

void MaterialLayerRowItem::drawSelf() const
{
    const GUIRect& b = getBounds();
    // Measured down from the upper edge, since the header is at the top; the settings below it are
    // not painted over.
    const GUIRect headerRect(b.getX0(), b.getY1() - (getHeaderHeight() + 4.0f), b.getX1(), b.getY1());
    const vec4& background = mSelected ? Theme::selectedBgColor : Theme::windowBgColor;
    GUIDraw::setBlend(GUIDraw::BlendPremultiplied);
    fillRect(headerRect, background.x, background.y, background.z, background.w);
    if (!mSelected && hasMouseOver(true))
        fillRect(headerRect, kHoverOverlay[0], kHoverOverlay[1], kHoverOverlay[2], kHoverOverlay[3]);
    if (mBase && mBaseIcon) {
        GUIRect icon = mEye->getBounds();
        // The eye's bounds are relative to the row, while the row draws in its parent's space.
        // setBounds places the eye on the base row too, so the icon has a position although the
        // eye is hidden.
        icon.shift(b.getX0(), b.getY0());
        GUIDraw::begin(mBaseIcon.get());
        GUIDraw::rect(icon);
        GUIDraw::end();
    }
    // Right, bottom and left edges; the top row closes the stack with its top edge too.
    const bool top = stack && stack->getItemIndex(this) == int32_t(stack->getRowCount()) - 1;
    const unsigned edges = GUIDraw::EdgeRight | GUIDraw::EdgeBottom | GUIDraw::EdgeLeft | (top ? GUIDraw::EdgeTop : 0u);
    GUIDraw::begin(nullptr);
    GUIDraw::outlineRect(b, 1.0f, kOutlineShade, kOutlineShade, kOutlineShade, 1.0f, edges);
    GUIDraw::end();
}

void MaterialLayerRowItem::mouseUp(MouseButton button, float x, float y, const Input& input)
{
    Control::mouseUp(button, x, y, input);
    if (button == Input::LMB && stack)
        stack->itemSelected(this);
}

// Covers the span between the eye's column and the remove button. With a row 200 wide and both
// buttons 16 wide, x from 26 to 180 starts a row drag, so presses on the eye's column stay
// visibility drags.
bool MaterialLayerRowItem::isDraggable(float x, float y) const
{
    if (mBase || !stack)
        return false;
    makeLocalSpace(x, y);
    const float left = mEye->getBounds().getWidth() + 10.0f;
    const float right = getBounds().getWidth() - mRemove->getBounds().getWidth() - 4.0f;
    return x >= left && x <= right && y >= 0.0f && y <= getBounds().getHeight();
}

SmartReference<DragPayload> MaterialLayerRowItem::getDragPayload(float, float)
{
    SmartReference<DragPayloadMaterialLayer> payload(new DragPayloadMaterialLayer(this));
    Control* self = this;
    payload->generateImageDataFromControls(&self, 1);
    return SmartReference<DragPayload>(payload.get());
}

bool MaterialLayerRowItem::dragHover(float, float, const SmartReference<DragPayload>& payload)
{
    // Library materials land on the row; a dragged row goes on to the stack.
    const auto* library = dynamic_cast<const DragPayloadLibrary*>(payload.get());
    return library && library->nodeKind == DragPayloadLibrary::kKindMaterial && stack;
}

// Repeats dragHover's conditions, and false leaves the drop unhandled here. The import's own
// result is not passed on: the drop counts as taken either way.
bool MaterialLayerRowItem::dragDropped(float, float, const SmartReference<DragPayload>& payload)
{
    const auto* library = dynamic_cast<const DragPayloadLibrary*>(payload.get());
    if (!library || library->nodeKind != DragPayloadLibrary::kKindMaterial || !stack)
        return false;
    stack->importMaterialLayers(this, library->path);
    return true;
}

// The menu is tied to the index the row has when it opens. A row outside the stack gives no menu.
ContextMenu* MaterialLayerRowItem::createContextMenu(float, float, const Input&)
{
    const int32_t index = getIndex();
    return stack && index >= 0 ? stack->buildRowMenu(uint32_t(index)) : nullptr;
}

}  // namespace qorv
