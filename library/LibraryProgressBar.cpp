/*
 * Draws the download state of one library node as a background, a bar that grows with the bytes
 * received, and a label. Nothing is drawn without a node or while the node is not queued.
 */
#include "library/LibraryControls.h"

#include "rux/src/Mat.h"

#include <cmath>

namespace qorv {

namespace {

void progressBarQuad(const GUITexture* texture, const GUIRect& rect)
{
    if (!texture)
        return;
    GUIDraw::begin(texture);
    GUIDraw::rect(rect);
    GUIDraw::end();
}

}  // namespace

LibraryProgressBar::LibraryProgressBar()
    : mBackground(GUIDraw::createTexture("browserprogressbg.tga", 0, 1)),
      mBar(GUIDraw::createTexture("browserprogressbar.tga", 0, 1))
{
}

// Rounds to whole percents: 1 of 3 bytes gives 0.33, and 1 of 1000 gives 0. An unknown total
// counts as 0, which avoids a division by zero, and more bytes than announced stop at 1.
float LibraryProgressBar::fillFraction(const Library::Node& node)
{
    if (node.bytesReceived == 0 || node.bytesTotal == 0)
        return 0.0f;
    const float f = std::round(float(node.bytesReceived) / float(node.bytesTotal) * 100.0f) / 100.0f;
    return std::min(f, 1.0f);
}

void LibraryProgressBar::setBounds(const GUIRect& rect)
{
    Control::setBounds(rect);
    getFont().setWrapWidth(rect.getWidth());
}

void LibraryProgressBar::drawSelf() const
{
    if (!mNode || !mNode->isQueued)
        return;
    const GUIRect& b = getBounds();
    GUIDraw::setBlend(2);
    progressBarQuad(mBackground.get(), GUIRect(b.getX0(), b.getY0(), b.getX1() - 1.0f, b.getY1()));
    if (mNode->bytesReceived != 0)
        progressBarQuad(mBar.get(), GUIRect(b.getX0(), b.getY0(), b.getX0() + b.getWidth() * fillFraction(*mNode),
                                            b.getY1()));
    GUIDraw::setBlend(1);
    Font font = getFont();
    font.setColor(1.0f, 1.0f, 1.0f, 1.0f);
    // Elements 12 and 13 hold the translation, which moves the label's origin to the left edge, 9
    // units below getY0().
    const float shift[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, b.getX0(), b.getY0() + 9.0f, 0, 1};
    rux::Mat::setMode(rux::Mat::MODEL);
    rux::Mat::push(shift);
    font.printCentered(mNode->bytesReceived != 0 ? "Downloading" : "Queued");
    rux::Mat::pop();
}

}  // namespace qorv
