/*
 * Supplies the small controls of a layered panel: a gradient slider that can be normalized,
 * fixed-size row containers, and a list whose rows are reordered by dragging. In the list, a press
 * records the row under the pointer, a long enough move turns it into a drag, and the release
 * reports source and target through dropCallback. The list does not reorder its own rows; that is
 * left to the callback.
 */
#include "effects/CarvePanelControls.h"

#include "gui/ContextMenu.h"
#include "gui/GUIDraw.h"

#include <algorithm>
#include <cmath>

namespace qorv {

void CarveGradientSlider::normalize()
{
    GradientSlider::normalizeHandles(this, this);
    callback(this);
}

ContextMenu* CarveGradientSlider::createContextMenu(float, float, const Input&)
{
    auto* menu = new ContextMenu();
    ControlCallback normalizeItem;
    // The menu item keeps a plain pointer to the slider, so the slider has to outlive the menu.
    normalizeItem = [this]() { normalize(); };
    menu->addItem("Normalize", normalizeItem);
    return menu;
}

CarveFixedPanel::CarveFixedPanel(float width, float height) : fixedWidth(width), fixedHeight(height)
{
    setPadding(0.0f, 0.0f, 0.0f, 0.0f);
    setVisibleFrame(false);
}

void CarveFixedPanel::getDesiredSize(float& width, float& height, bool& stretchX, bool& stretchY) const
{
    width = fixedWidth;
    height = fixedHeight;
    // A width of 0 or less asks for stretching: MaterialNameContainer passes 0 and fills its
    // parent, while RangeContainer passes kWidth.
    stretchX = fixedWidth <= 0.0f;
    stretchY = false;
}

MaterialNameContainer::MaterialNameContainer(float height, int row, int slots, bool invisibleBase)
    : CarveFixedPanel(0.0f, height), row(row), slots(slots), invisibleBase(invisibleBase)
{
}

RangeContainer::RangeContainer(float height, int row, int slots, bool invisibleBase)
    : CarveFixedPanel(kWidth, height), row(row), slots(slots), invisibleBase(invisibleBase)
{
}

void BaseMaterialImage::getDesiredSize(float& width, float& height, bool& stretchX, bool& stretchY) const
{
    width = height = 26.0f;
    stretchX = stretchY = false;
}

void MaterialNameList::addRow(const SmartReference<MaterialNameContainer>& row)
{
    if (!row)
        return;
    // The order of these calls sets the row indices that dragging reports.
    mRows.push_back(row);
    add(SmartReference<Control>(row.get()));
}

void MaterialNameList::getDesiredSize(float& width, float& height, bool& stretchX, bool& stretchY) const
{
    width = getBounds().getWidth();
    height = getBounds().getHeight();
    stretchX = stretchY = false;
}

// y grows upwards while rows stack down from the top: in a list 100 high, y = 70 is a depth of 30.
float MaterialNameList::depthOf(float y) const { return getBounds().getHeight() - y; }

int MaterialNameList::draggableRowAt(float, float y) const
{
    const float depth = depthOf(y);
    float top = 0.0f;
    for (size_t i = 0; i < mRows.size(); ++i) {
        const float h = mRows[i]->fixedHeight;
        float from = top, to = top + h;
        // A tall row is dragged only by its middle, so the band stays easy to aim past.
        if (h > 2.0f * mRowHeight) {
            // With mRowHeight 20, a row 100 high is dragged from 30 to 70 below its top; elsewhere
            // in it the result is -1.
            from = top + (h - 2.0f * mRowHeight) * 0.5f;
            to = from + 2.0f * mRowHeight;
        }
        if (depth >= from && depth < to)
            return int(i);
        top += h;
    }
    return -1;
}

// Unlike dragging, a drop counts over a row's full height and is clamped: above the list gives row
// 0, below it the last row.
int MaterialNameList::dropRowAt(float y) const
{
    if (mRows.empty())
        return -1;
    const float depth = depthOf(y);
    if (depth < 0.0f)
        return 0;
    float top = 0.0f;
    for (size_t i = 0; i < mRows.size(); ++i) {
        top += mRows[i]->fixedHeight;
        if (depth < top)
            return int(i);
    }
    return int(mRows.size()) - 1;
}

void MaterialNameList::mouseDown(MouseButton button, float x, float y, const Input&)
{
    if (button != Input::LMB)
        return;
    pressed = draggableRowAt(x, y);
    dragged = dropIndex = -1;
    mPressX = x, mPressY = y;
}

void MaterialNameList::mouseDrag(MouseButton button, float x, float y, float, float, const Input&)
{
    if (button != Input::LMB)
        return;
    // The distance is taken from the press point, so a click with a slight tremble stays a click
    // and leaves dropIndex at -1.
    if (dragged < 0 && pressed >= 0 && std::hypot(x - mPressX, y - mPressY) > kDragThreshold)
        dragged = pressed;
    if (dragged >= 0)
        dropIndex = dropRowAt(y);
}

void MaterialNameList::mouseUp(MouseButton button, float, float, const Input&)
{
    if (button != Input::LMB)
        return;
    const int drop = dropIndex, from = dragged;
    // Cleared before the callback, which may therefore change the list without meeting a drag
    // still in progress.
    pressed = dragged = dropIndex = -1;
    if (from >= 0 && drop >= 0 && drop != from && dropCallback)
        dropCallback(drop, from);
}

} // namespace qorv
