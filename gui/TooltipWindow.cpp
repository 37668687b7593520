#include "gui/TooltipWindow.h"

#include "gui/GUI.h"
#include "gui/Text.h"
#include "gui/UIFrame.h"

#include <cmath>

namespace qorv {

namespace {

// The fade is a percentage; the frame layer counts 0 (opaque) to 255 (invisible).
int32_t transparencyOf(int percent) { return int32_t(percent * 255 / 100); }

}  // namespace

TooltipWindow::TooltipWindow() : tooltipArt(GUIDraw::createTexture("tooltip.tga", 0, 1))
{
    setModal();
    setPadding(4, 4, 4, 4);
    setId("tooltip");
}

TooltipWindow::~TooltipWindow() = default;

void TooltipWindow::setText(const char* text)
{
    SmartReference<Text> t(new Text(text));
    t->getFont().setWrapWidth(kWrapWidth);
    textControl = t.get();
    addElement(t);
    arrangeElements();
}

void TooltipWindow::updateText(const char* text)
{
    if (!textControl)
        return;
    textControl->Control::setText(text);
    arrangeElements();
    autoSize();
}

std::string TooltipWindow::getCurrentText() const { return textControl ? textControl->getText() : ""; }

void TooltipWindow::getDesiredSize(float& width, float& height, bool& stretchX, bool& stretchY) const
{
    Control::getDesiredSize(width, height, stretchX, stretchY);
    width = getContentWidth();
    height = getContentHeight();
}

void TooltipWindow::animateSelf()
{
    AutoWindow::animateSelf();
    if (frame && fade > 0) {
        fade -= 5;
        frame->setTransparency(transparencyOf(fade));
    }
}

void TooltipWindow::drawSelf() const
{
    if (!tooltipArt)
        return;
    // One point past the bounds on every side, wherever the window sits in its parent.
    const GUIRect& b = getBounds();
    GUIDraw::frame(tooltipArt.get(), GUIRect(b.getX0() - 1.0f, b.getY0() - 1.0f, b.getX1() + 1.0f, b.getY1() + 1.0f),
                   true);
}

UIFrame* TooltipWindow::getFrame() const { return frame ? frame : AutoWindow::getFrame(); }

void TooltipWindow::open(float x, float y)
{
    close();
    if (!textControl)
        return;
    float w, h;
    bool sx, sy;
    getDesiredSize(w, h, sx, sy);
    w = std::ceil(w), h = std::ceil(h);
    UIFrameDesc desc;
    desc.x = int32_t(x);
    desc.y = int32_t(y);
    desc.width = int32_t(w);
    desc.height = int32_t(h);
    desc.frameBar = false;
    desc.borderWidth = desc.borderHeight = 0;
    desc.activate = false;
    // Under the pointer or not, a click or a wheel turn made while it shows is meant
    // for the control it describes.
    desc.passesPointer = true;
    frame = UIFrame::create(desc);
    if (!frame)
        return;
    SmartReference<Control> keep(this);
    removeSelf();
    setBounds(GUIRect(0.0f, 0.0f, w, h));
    if (GUIRoot* root = frame->getRoot())
        root->add(keep);
    // Invisible until the fade brings it in; shown over a modal dialog too.
    frame->setTransparency(transparencyOf(100));
    frame->setIgnoreModal(true);
}

void TooltipWindow::move(float x, float y)
{
    if (!frame)
        return;
    int32_t px, py, w, h;
    bool maximised;
    frame->getPlacement(px, py, w, h, maximised);
    frame->setPlacement(int32_t(x), int32_t(y), w, h, maximised);
}

void TooltipWindow::close()
{
    if (!frame)
        return;
    UIFrame* f = frame;
    frame = nullptr;
    // Out of the frame's tree first: whoever still holds the window must not see a
    // parent that the queued destruction frees.
    SmartReference<Control> keep(this);
    removeSelf();
    UIFrame::destroy(f);
}

}  // namespace qorv
