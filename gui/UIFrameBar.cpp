/*
 * Draws a strip with a title and a close button along the top of a frame, and turns mouse input on
 * it into moves of that frame. The bar image sets the strip's height and the close icon sets the
 * width kept free at its right end; the layout and the title clip both derive from these two.
 * Press, drag and release reach the frame as beginReposition, reposition and endReposition, and
 * the frame holds the state of the move. A click on the button goes through the static onClose to
 * UIFrame::close.
 */
#include "gui/UIFrameBar.h"

#include "gui/GUIDraw.h"
#include "gui/UIFrame.h"
#include "rux/src/Mat.h"

#include <cmath>

#include <algorithm>

namespace qorv {

namespace {
constexpr float kCloseButtonHeight = 18.0f;
constexpr float kTitleOffsetX = 4.0f;  // points from the bar's origin
constexpr float kTitleOffsetY = 1.0f;
}  // namespace

UIFrameBar::UIFrameBar(UIFrame* frame) : mFrame(frame)
{
    mBarTexture = GUIDraw::createTexture("framebar.tga", 0, true);

    mControls = new AutoWindow(nullptr);
    mControls->setVisibleFrame(false);
    mControls->setBackground(GUIDraw::createTexture("framebarcontrol.tga", 0, true).get());
    mControls->setPadding(0.0f, 2.0f, 0.0f, 0.0f);
    add(mControls);
    mControls->addStretchSpace();

    mCloseButton = new Button(nullptr, ControlCallback{&UIFrameBar::onClose, frame});
    mCloseButton->setFixedHeight(kCloseButtonHeight);
    mCloseIcon = GUIDraw::createIcon("framebarclose.tga");
    mCloseButton->setIcon(mCloseIcon.get());
    if (mCloseIcon)
        mCloseButton->setFixedWidth(mCloseIcon->pointWidth());
    mControls->addElement(mCloseButton);
    mControls->arrangeElements();
}

UIFrameBar::~UIFrameBar() = default;

float UIFrameBar::getBarHeight() const { return mBarTexture ? mBarTexture->pointHeight() : 0.0f; }

void UIFrameBar::setBounds(const GUIRect& rect)
{
    // Y grows upward, so the bar hangs from Y1: in a rectangle from 0 to 200, an 18-point image
    // covers 182 to 200.
    const float height = getBarHeight();
    const GUIRect bar(rect.getX0(), rect.getY1() - height, rect.getX1(), rect.getY1());
    Control::setBounds(bar);
    const float closeWidth = mCloseIcon ? mCloseIcon->pointWidth() : 0.0f;
    // These bounds are relative to the bar: 300 points of bar and a 16-point icon give a strip
    // from 284 to 300.
    mControls->setBounds(GUIRect(bar.getWidth() - closeWidth, 0.0f, bar.getWidth(), height));
}

void UIFrameBar::getDesiredSize(float& width, float& height, bool& stretchX, bool& stretchY) const
{
    float closeWidth = 0.0f, closeHeight = 0.0f;
    // The stretch flags written by the button are overwritten below.
    mCloseButton->getDesiredSize(closeWidth, closeHeight, stretchX, stretchY);
    width = getTextWidth() + closeWidth;
    height = getBarHeight();
    stretchX = true;
    stretchY = false;
}

GUIRect UIFrameBar::getTitleClip() const
{
    GUIRect clip = getWorldBounds();
    const float closeWidth = mCloseIcon ? mCloseIcon->pointWidth() : 0.0f;
    // A bar narrower than the icon gives an empty clip, not a negative width.
    clip.setWidth(std::max(0.0f, clip.getWidth() - closeWidth));
    return clip;
}

void UIFrameBar::drawSelf() const
{
    GUIDraw::frame(mBarTexture.get(), getBounds());
    GUIDraw::pushScissor(getTitleClip(), true);
    // The title's baseline sits a descent above the bar's bottom, centred in its height.
    const Font& font = getFont();
    const float baseline = getBounds().getY0() + std::floor((getBarHeight() - font.getSize()) * 0.5f) + kTitleOffsetY;
    const float shift[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, getBounds().getX0() + kTitleOffsetX, baseline, 0, 1};
    rux::Mat::push(shift);
    font.print(getText());
    rux::Mat::pop();
    GUIDraw::popScissor();
}

void UIFrameBar::mouseDown(MouseButton button, float x, float y, const Input& input)
{
    Control::mouseDown(button, x, y, input);
    if (button == Input::LMB && mFrame)
        mFrame->beginReposition();
}

void UIFrameBar::mouseDrag(MouseButton button, float x, float y, float dx, float dy, const Input& input)
{
    Control::mouseDrag(button, x, y, dx, dy, input);
    // There is no button test here: a right-button drag moves nothing because mouseDown starts a
    // move only for the left one.
    if (mFrame && mFrame->isRepositioning())
        mFrame->reposition();
}

void UIFrameBar::mouseUp(MouseButton button, float x, float y, const Input& input)
{
    Control::mouseUp(button, x, y, input);
    if (mFrame && mFrame->isRepositioning())
        mFrame->endReposition();
}

void UIFrameBar::onClose(Control*, void* user)
{
    if (user)
        UIFrame::close(static_cast<UIFrame*>(user));
}

}  // namespace qorv
