/*
 * Passes what happens on the tile pane to the browser window or the library, and draws the line
 * shown for an empty result. Dropped payloads are told apart by their dynamic type, and a press
 * ends in the window's select. NoResultsText leaves the wording to a Text child, adds the
 * underline itself afterwards and reports a release through mOnClick.
 */
#include "library/ui/LibraryItemWindow.h"

#include "gui/GUIDraw.h"
#include "material/DragPayloadMaterial.h"
#include "texproject/DragPayloadLayers.h"
#include "texproject/Layer.h"
#include "gui/Text.h"
#include "library/ui/LibrarySmartLayers.h"
#include "library/ui/LibraryWindow.h"

#include <cmath>

namespace qorv {

LibraryItemWindow::LibraryItemWindow(LibraryWindow* owner) : window(owner)
{
    setVisibleFrame(false);
}

void LibraryItemWindow::setBounds(const GUIRect& rect)
{
    // Hidden flags are cleared before the base class takes the new bounds, so its layout starts
    // with all elements shown and none stays hidden from an earlier size.
    for (size_t i = 0; i < getElementCount(); ++i)
        if (SmartReference<Control> element = getElement(i))
            element->setHidden(false);
    AutoWindow::setBounds(rect);
}

bool LibraryItemWindow::dragDropped(float, float, const SmartReference<DragPayload>& payload)
{
    // A layers payload is decided here and never reaches the material test. Only its first layer
    // is looked at, to find the project; an empty list or a null first layer refuses the drop. No
    // window is needed for this, unlike for a material.
    if (const auto* layers = dynamic_cast<const DragPayloadLayers*>(payload.get()))
        return !layers->layers.empty() && layers->layers.front() &&
               LibrarySmartLayers::addToLibrary(layers->layers.front()->getProject(), nullptr);
    const auto* material = dynamic_cast<const DragPayloadMaterial*>(payload.get());
    if (!material || !window)
        return false;
    window->createUserAsset(Library::AssetType::Material, material->name, material->writeToFile,
                            material->materialImage, nullptr);
    // True means the material was handed to the window; what becomes of the asset does not change
    // the answer.
    return true;
}

void LibraryItemWindow::mouseDown(MouseButton button, float x, float y, const Input& input)
{
    AutoWindow::mouseDown(button, x, y, input);
    if (window)
        window->select(nullptr, false);
}

NoResultsText::NoResultsText()
{
    setText(kText);
    SmartReference<Text> text(new Text(kText));
    text->setBounds(GUIRect(0.0f, 0.0f, 130.0f, 16.0f));
    // The child must not take the mouse, or releases over the words would miss this control's
    // mouseUp.
    text->setPickable(false);
    mText = text.get();
    add(text);
}

void NoResultsText::getDesiredSize(float& width, float& height, bool& stretchX, bool& stretchY) const
{
    width = getFont().getStringWidth(kText);
    height = getFont().getSize();
    stretchX = stretchY = false;
}

void NoResultsText::drawSelfPost() const
{
    const GUIRect& b = getBounds();
    const float clear = std::floor(getFont().getStringWidth("Clear Filters"));
    const float mark = std::floor(getFont().getStringWidth("?"));
    // Measured back from the right edge, so it sits under the words only while the control is as
    // wide as its text, the width getDesiredSize asks for. With a right edge of 180, "Clear
    // Filters" 70 wide and "?" 6, the line runs from 104 to 174.
    GUIRect line(b.getX1() - clear - mark, b.getY0(), b.getX1() - mark, b.getY0() + 1.0f);
    line.setColor(1.0f, 1.0f, 1.0f, 1.0f);
    GUIDraw::begin(nullptr);
    GUIDraw::rect(line);
    GUIDraw::end();
}

bool NoResultsText::clickHits(float x, float y) const
{
    const GUIRect& b = getBounds();
    const float left = std::floor(getFont().getStringWidth("Clear Filters"));
    const float width = b.getWidth() - getFont().getStringWidth("?");
    return x >= left && x <= left + width && y >= 0.0f && y <= b.getHeight();
}

void NoResultsText::mouseUp(MouseButton, float x, float y, const Input&)
{
    // The point in the control's own space: from its lower left corner.
    makeParentSpace(x, y);
    const GUIRect& b = getBounds();
    if (clickHits(x - b.getX0(), y - b.getY0()) && mOnClick)
        mOnClick();
}

}  // namespace qorv
