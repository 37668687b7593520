#include "gui/UIFrameBar.h"

#include "gui/GUIDraw.h"
#include "gui/UIFrame.h"

#include <algorithm>

namespace qorv {

namespace {
constexpr float kCloseButtonHeight = 18.0f;
constexpr float kTitleOffsetX = 4.0f;  // points from the bar's origin
constexpr float kTitleOffsetY = 3.0f;
}  // namespace

UIFrameBar::UIFrameBar(UIFrame* frame) : mFrame(frame)
{
    mBarTexture = GUIDraw::createTexture("framebar.tga", 0, true);

    mControls = new AutoWindow(nullptr);
    mControls->setVisibleFrame(false);
    mControls->setBackground(GUIDraw::createTexture("framebarcontrol.tga", 0, true).get());
    mControls->setPadding(1.0f, 1.0f, 4.0f, 4.0f);
    addChild(mControls.get());
    mControls->addStretchSpace();

    mCloseButton = new Button(nullptr, ControlCallback{&UIFrameBar::onClose, frame});
    mCloseButton->setFixedHeight(kCloseButtonHeight);
    mCloseIcon = GUIDraw::createIcon("framebarclose.tga");
    mCloseButton->setIcon(mCloseIcon.get());
    mCloseButton->setEnabled(true);
    mControls->addElement(mCloseButton.get());
    mControls->arrangeElements();
}

UIFrameBar::~UIFrameBar() = default;

float UIFrameBar::pixelsPerPoint() const { return mFrame ? mFrame->getPointToPixelMultiplier() : 1.0f; }

float UIFrameBar::getBarHeight() const { return mBarTexture ? mBarTexture->pointHeight() * pixelsPerPoint() : 0.0f; }

void UIFrameBar::setBounds(const GUIRect& rect)
{
    const float height = getBarHeight();
    const GUIRect bar(rect.getX0(), rect.getY1() - height, rect.getX1(), rect.getY1());
    Control::setBounds(bar);
    const float closeWidth = mCloseIcon ? mCloseIcon->pointWidth() * pixelsPerPoint() : 0.0f;
    mControls->setBounds(GUIRect(bar.getX1() - closeWidth, bar.getY0(), bar.getX1(), bar.getY1()));
}

void UIFrameBar::getDesiredSize(float& width, float& height) const
{
    float closeWidth = 0.0f, closeHeight = 0.0f;
    mCloseButton->getDesiredSize(closeWidth, closeHeight);
    width = getTextWidth() + closeWidth;
    height = getBarHeight();
}

GUIRect UIFrameBar::getTitleClip() const
{
    GUIRect clip = getBounds();
    const float closeWidth = mCloseIcon ? mCloseIcon->pointWidth() * pixelsPerPoint() : 0.0f;
    clip.setWidth(std::max(0.0f, clip.getWidth() - closeWidth));
    return clip;
}

void UIFrameBar::drawSelf()
{
    if (mBarTexture) {
        GUIDraw::begin(mBarTexture.get());
        GUIDraw::stretchedFrameRect(getBounds(), mBarTexture->pointWidth(), mBarTexture->pointHeight(), true);
        GUIDraw::end();
    }
    GUIDraw::pushScissor(getTitleClip(), true);
    const float p = pixelsPerPoint();
    GUIDraw::drawText(getText().c_str(), getBounds().getX0() + kTitleOffsetX * p, getBounds().getY0() + kTitleOffsetY * p);
    GUIDraw::popScissor();
}

void UIFrameBar::mouseDown(int button, float x, float y, Input& input)
{
    Control::mouseDown(button, x, y, input);
    if (button == Input::LMB && mFrame)
        mFrame->beginReposition();
}

void UIFrameBar::mouseDrag(int button, float x, float y, Input& input)
{
    Control::mouseDrag(button, x, y, input);
    if (mFrame && mFrame->isRepositioning())
        mFrame->reposition();
}

void UIFrameBar::mouseUp(int button, float x, float y, Input& input)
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
