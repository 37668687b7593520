#include "gui/Control.h"

#include "gui/DragDrop.h"
#include "gui/GUIDraw.h"

#include <algorithm>

namespace qorv {

namespace {
// Advance of one character of the GUI font until the toolkit measures real glyphs.
constexpr float kCharacterWidth = 7.0f;
constexpr float kLineHeight = 16.0f;
}  // namespace

Control::~Control()
{
    for (SmartReference<Control>& child : mChildren)
        if (child->mParent == this)
            child->mParent = nullptr;
}

void Control::addChild(Control* child)
{
    if (!child || child->mParent == this)
        return;
    child->mParent = this;
    mChildren.emplace_back(child);
}

UIFrame* Control::getFrame() const { return mParent ? mParent->getFrame() : nullptr; }

float Control::getTextWidth() const { return kCharacterWidth * float(mText.size()); }

void Control::getDesiredSize(float& width, float& height) const
{
    width = getTextWidth();
    height = mFixedHeight > 0.0f ? mFixedHeight : kLineHeight;
}

void Control::draw()
{
    if (mHidden)
        return;
    drawSelf();
    for (SmartReference<Control>& child : mChildren)
        child->draw();
}

void Control::mouseDown(int, float, float, Input&) {}
void Control::mouseDrag(int, float, float, Input&) {}
void Control::mouseUp(int, float, float, Input&) {}
bool Control::dragDropped(const SmartReference<DragPayload>&, float, float) { return false; }
bool Control::dragHover(const SmartReference<DragPayload>&, float, float) { return false; }

Control* Control::pick(float x, float y)
{
    if (mHidden || !mBounds.contains(x, y))
        return nullptr;
    for (auto it = mChildren.rbegin(); it != mChildren.rend(); ++it)
        if (Control* hit = (*it)->pick(x, y))
            return hit;
    return this;
}

// ---- AutoWindow ----

AutoWindow::AutoWindow(const char* title) { setText(title); }

void AutoWindow::setBackground(GUITexture* texture) { mBackground = texture; }

void AutoWindow::setPadding(float left, float right, float bottom, float top)
{
    mPadding[0] = left;
    mPadding[1] = right;
    mPadding[2] = bottom;
    mPadding[3] = top;
}

void AutoWindow::addElement(Control* control)
{
    if (!control)
        return;
    addChild(control);
    Item item;
    item.control = control;
    mItems.push_back(item);
}

void AutoWindow::addReturn(int count)
{
    for (int i = 0; i < count; ++i) {
        Item item;
        item.rowEnd = true;
        mItems.push_back(item);
    }
}

void AutoWindow::addSpace(float width)
{
    Item item;
    item.space = width;
    mItems.push_back(item);
}

void AutoWindow::addStretchSpace()
{
    Item item;
    item.stretch = true;
    mItems.push_back(item);
}

void AutoWindow::setBounds(const GUIRect& bounds)
{
    Control::setBounds(bounds);
    arrangeElements();
}

void AutoWindow::arrangeElements()
{
    // One row is all the frame bar needs: fixed widths first, the rest shared by the
    // stretch spaces, controls centred vertically between the paddings.
    const GUIRect& b = getBounds();
    const float inner = std::max(0.0f, b.getWidth() - mPadding[0] - mPadding[1]);
    float fixed = 0.0f;
    int stretches = 0;
    for (const Item& item : mItems) {
        if (item.rowEnd)
            break;
        if (item.control) {
            float w = 0.0f, h = 0.0f;
            item.control->getDesiredSize(w, h);
            fixed += w;
        } else if (item.stretch) {
            ++stretches;
        } else {
            fixed += item.space;
        }
    }
    const float stretch = stretches > 0 ? std::max(0.0f, inner - fixed) / float(stretches) : 0.0f;
    const float rowBottom = b.getY0() + mPadding[2];
    const float rowHeight = std::max(0.0f, b.getHeight() - mPadding[2] - mPadding[3]);
    float x = b.getX0() + mPadding[0];
    for (const Item& item : mItems) {
        if (item.rowEnd)
            break;
        if (item.control) {
            float w = 0.0f, h = 0.0f;
            item.control->getDesiredSize(w, h);
            h = std::min(h, rowHeight);
            item.control->setBounds(GUIRect::fromXYWH(x, rowBottom + (rowHeight - h) * 0.5f, w, h));
            x += w;
        } else {
            x += item.stretch ? stretch : item.space;
        }
    }
}

void AutoWindow::autoSize() { arrangeElements(); }

// ---- Button ----

Button::Button(const char* caption, ControlCallback callback) : mCallback(callback) { setText(caption); }

void Button::setIcon(GUITexture* icon) { mIcon = icon; }

void Button::getDesiredSize(float& width, float& height) const
{
    Control::getDesiredSize(width, height);
    if (mIcon) {
        width = std::max(width, mIcon->pointWidth() * GUIDraw::getPixelRatio());
        if (getFixedHeight() <= 0.0f)
            height = mIcon->pointHeight() * GUIDraw::getPixelRatio();
    }
}

void Button::mouseUp(int button, float x, float y, Input&)
{
    if (button == 1 && isEnabled() && getBounds().contains(x, y))
        click();
}

void Button::click()
{
    if (mCallback.function)
        mCallback.function(this, mCallback.user);
}

}  // namespace qorv
