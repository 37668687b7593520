/*
 * Drives one desktop frame by pairing a window with the view that draws into it. Frame rectangles
 * have y growing upwards, so a frame's top is y plus height. The window leaves flags that update
 * consumes once a tick before it hands the input to the GUI. Moving and resizing are polled: a
 * begin call records the grab, repeated calls place the frame from the desktop pointer, and an end
 * call clears the state. Maximising and full screen only set rectangles, with mRestoreRect holding
 * the way back.
 */
#include "platform/linux/frames/UIFrameLinux.h"

#include "app/WindowSystem.h"
#include "gui/Control.h"
#include "gui/DragDrop.h"
#include "gui/GUI.h"
#include "platform/linux/frames/LinuxView.h"
#include "platform/linux/frames/LinuxWindow.h"
#include "platform/linux/frames/Windowing.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace qorv {
// Some frame shows a border-resize cursor.
bool sBorderHover = false;
}  // namespace qorv

namespace qorv::platform {

namespace {

// A frame other than the main one keeps its top 14 points for its frame bar: no resize
// from the left edge starts there.
constexpr int32_t kFrameBarKeepOut = 14;
// Size a restore falls back to when the frame has no other size to return to.
constexpr int32_t kRestoreWidth = 1024;
constexpr int32_t kRestoreHeight = 768;

// Halves go away from zero, so 2.5 becomes 3 and -2.5 becomes -3.
int32_t roundHalfAway(double value) { return int32_t(std::lround(value)); }

// Converting a double outside the int32_t range is undefined in C++, so the ends are clamped
// first. The negated comparison also catches NaN, which becomes INT32_MIN.
int32_t saturate(double value)
{
    if (!(value > double(INT32_MIN)))
        return INT32_MIN;
    if (value >= double(INT32_MAX))
        return INT32_MAX;
    return int32_t(value);
}

}  // namespace

// Takes ownership of both parts and ties them together with plain pointers: the window learns its
// view, and the view its frame. Either part may be null, which is why the methods below test for
// it.
UIFrameLinux::UIFrameLinux(std::unique_ptr<LinuxWindow> window, std::unique_ptr<LinuxView> view)
    : mWindow(std::move(window)), mView(std::move(view))
{
    if (mWindow)
        mWindow->setContentView(mView.get());
    if (mView)
        mView->setUIFrame(this);
}

UIFrameLinux::~UIFrameLinux()
{
    // The view holds the window's surface: it goes before the window.
    if (mView)
        mView->prepareDestroy();
    // The explicit resets fix the order of destruction, whatever order the members are declared
    // in.
    mView.reset();
    mWindow.reset();
}

// ---- Queries ----

int32_t UIFrameLinux::getViewPosX() const { return mWindow ? int32_t(mWindow->getFrame().x) : 0; }
int32_t UIFrameLinux::getViewPosY() const { return mWindow ? int32_t(mWindow->getFrame().y) : 0; }
int32_t UIFrameLinux::getViewWidth() const { return mWindow ? int32_t(mWindow->getFrame().width) : 0; }
int32_t UIFrameLinux::getViewHeight() const { return mWindow ? int32_t(mWindow->getFrame().height) : 0; }

// The maximised flag is always reported as false; isMaximized is the call that compares sizes.
// Without a window the rectangle is all zeros.
void UIFrameLinux::getPlacement(int32_t& x, int32_t& y, int32_t& width, int32_t& height, bool& maximised) const
{
    maximised = false;
    if (!mWindow) {
        x = y = width = height = 0;
        return;
    }
    const FrameRect r = mWindow->getFrame();
    x = int32_t(r.x);
    y = int32_t(r.y);
    width = int32_t(r.width);
    height = int32_t(r.height);
}

// The last argument is ignored: a maximised placement has to go through maximize.
void UIFrameLinux::setPlacement(int32_t x, int32_t y, int32_t width, int32_t height, bool)
{
    if (mWindow)
        mWindow->setFrame(FrameRect{double(x), double(y), double(width), double(height)});
}

void UIFrameLinux::getRestorePlacement(int32_t& x, int32_t& y, int32_t& width, int32_t& height) const
{
    x = int32_t(mRestoreRect.x);
    y = int32_t(mRestoreRect.y);
    width = int32_t(mRestoreRect.width);
    height = int32_t(mRestoreRect.height);
}

void UIFrameLinux::setRestorePlacement(int32_t x, int32_t y, int32_t width, int32_t height)
{
    mRestoreRect = FrameRect{double(x), double(y), double(width), double(height)};
}

void UIFrameLinux::getPosition(int32_t& x, int32_t& y) const
{
    int32_t w, h;
    bool maximised;
    getPlacement(x, y, w, h, maximised);
}

// ---- Window commands ----

void UIFrameLinux::setTitle(const char* title)
{
    if (mWindow)
        mWindow->native().setTitle(title);
}

// Records the lasting state and then applies it. setHiddenTemporarily on its own changes the
// window but leaves mHidden alone.
void UIFrameLinux::setHidden(bool hidden)
{
    mHidden = hidden;
    setHiddenTemporarily(hidden);
}

// Showing the window again also raises it and asks for the keyboard.
void UIFrameLinux::setHiddenTemporarily(bool hidden)
{
    if (!mWindow)
        return;
    if (hidden)
        mWindow->orderOut();
    else
        mWindow->makeKeyAndOrderFront();
}

void UIFrameLinux::setTransparency(int32_t value)
{
    // The value counts transparency, not opacity: 0 is fully opaque, 255 fully transparent, and 51
    // gives an opacity of 0.8.
    if (mWindow)
        mWindow->native().setOpacity(1.0f - float(value) / 255.0f);
}

void UIFrameLinux::minimize()
{
    if (mWindow)
        mWindow->native().minimize();
}

// Sets the window's rectangle and, if asked, lays out the GUI root at the same size straight away,
// so that update later finds the sizes equal and does no second layout. The edges tell the root
// which sides are being dragged; 0 means none.
void UIFrameLinux::applyFrame(const FrameRect& rect, bool resizeRoot, bool immediate, int32_t edges)
{
    if (!mWindow)
        return;
    mWindow->setFrame(rect);
    if (resizeRoot && getRoot())
        getRoot()->resize(GUIRect(0.0f, 0.0f, float(rect.width), float(rect.height)), immediate, edges);
}

void UIFrameLinux::maximize()
{
    if (!mWindow)
        return;
    // The current rectangle must be saved before applyFrame replaces it, or restore would have
    // nothing to return to.
    mRestoreRect = mWindow->getFrame();
    applyFrame(mainVisibleFrame(), true, true, 0);
}

// Judged by size alone, with no stored state: a frame that has exactly the size of the main
// display's work area counts as maximised wherever it stands.
bool UIFrameLinux::isMaximized() const
{
    if (!mWindow)
        return false;
    const FrameRect visible = mainVisibleFrame();
    const FrameRect frame = mWindow->getFrame();
    return frame.width == visible.width && frame.height == visible.height;
}

void UIFrameLinux::restore()
{
    if (!mWindow)
        return;
    const FrameRect frame = mWindow->getFrame();
    // The saved size can equal the current one, for instance after maximize ran twice and saved
    // the maximised frame itself. Restoring would then change nothing, so the size falls back to
    // 1024 by 768 at the saved position.
    if (frame.width == mRestoreRect.width && frame.height == mRestoreRect.height) {
        mRestoreRect.width = kRestoreWidth;
        mRestoreRect.height = kRestoreHeight;
    }
    mFullScreen = false;
    applyFrame(mRestoreRect, true, true, 0);
}

void UIFrameLinux::toggleMaximizeRestore()
{
    if (isMaximized())
        restore();
    else
        maximize();
}

void UIFrameLinux::toggleFullScreen()
{
    if (mFullScreen) {
        restore();
        return;
    }
    // Going back first lets maximize save the normal rectangle instead of the maximised one. The
    // flag is set only afterwards because restore clears it.
    if (isMaximized())
        restore();
    mFullScreen = true;
    maximize();
}

void UIFrameLinux::setActive()
{
    if (mWindow)
        mWindow->makeKeyAndOrderFront();
}

bool UIFrameLinux::isActive() const { return mWindow && mWindow->isKeyWindow(); }

void UIFrameLinux::setDimensions(int32_t x, int32_t y, int32_t width, int32_t height, bool floating)
{
    if (!mWindow)
        return;
    // The rectangle being left is remembered, so a later restore returns to it.
    mRestoreRect = mWindow->getFrame();
    mWindow->setFrame(FrameRect{double(x), double(y), double(width), double(height)});
    if (floating)
        mWindow->native().setFloating(true);
    mWindow->makeKeyAndOrderFront();
}

// ---- Moving by the frame bar ----

void UIFrameLinux::beginReposition()
{
    // A resize in progress wins: the same press cannot also start a move.
    if (mResizing)
        return;
    mRepositioning = true;
    double mx, my;
    mousePosition(mx, my);
    mRepositionOffsetX = saturate(mx) - getViewPosX();
    // The vertical grab is measured down from the top edge, not up from y, so that the title bar
    // stays under the pointer when restoring changes the height during a move.
    mRepositionOffsetY = getViewPosY() + getViewHeight() - saturate(my);
    mRepositionGrabX = saturate(mx);
    mRepositionGrabY = saturate(my);
    mRepositionMoved = false;
}

// The drop is offered to the frames under the pointer before the move state is cleared. During a
// drag and drop this frame is left out of the search, since it lies under the pointer itself.
void UIFrameLinux::endReposition()
{
    double mx, my;
    mousePosition(mx, my);
    if (DragDrop::isDragging())
        checkDragDrop(int32_t(mx), int32_t(my), false);
    else
        checkDrop(int32_t(mx), int32_t(my));
    mRepositioning = false;
    mRepositionOffsetX = 0;
    mRepositionOffsetY = 0;
}

void UIFrameLinux::reposition()
{
    if (!mRepositioning || !mWindow)
        return;
    double mx, my;
    mousePosition(mx, my);
    // A press held on the bar is not a move yet: a maximised frame stays maximised
    // (and a double click on it restores it) until the pointer moves.
    if (!mRepositionMoved && saturate(mx) == mRepositionGrabX && saturate(my) == mRepositionGrabY)
        return;
    // Once the pointer has moved, the flag stays set for the rest of the drag, so coming back to
    // the grab point still places the frame.
    mRepositionMoved = true;
    if (isMaximized())
        restore();
    // Read after the possible restore, because the y below depends on the restored height. With a
    // height of 300, a grab 10 below the top and the pointer at y = 500, the frame lands at 500 -
    // 300 + 10 = 210.
    FrameRect frame = mWindow->getFrame();
    frame.x = mx - mRepositionOffsetX;
    frame.y = my - frame.height + mRepositionOffsetY;
    mWindow->setFrame(frame);
    if (DragDrop::isDragging())
        checkDragHover(int32_t(mx), int32_t(my));
    else
        checkHover(int32_t(mx), int32_t(my));
}

void UIFrameLinux::forceReposition()
{
    int32_t x, y, w, h;
    bool maximised;
    getPlacement(x, y, w, h, maximised);
    int32_t vx, vy, vw, vh;
    float ppm;
    UIFrame::getVirtualScreenDimensions(vx, vy, vw, vh, ppm, x, y);
    beginReposition();
}

// Places this frame at an offset from a control that may belong to another frame, so the control's
// corner is converted by its own frame before the offset is added.
void UIFrameLinux::repositionRelative(Control* control, int32_t dx, int32_t dy)
{
    if (!control || !mWindow)
        return;
    UIFrame* owner = control->getFrame();
    if (!owner)
        return;
    const GUIRect bounds = control->getWorldBounds();
    int32_t x = int32_t(bounds.getX0());
    int32_t y = int32_t(bounds.getY0());
    owner->convertWorldToFrameCoords(x, y);
    x += dx;
    y += dy;
    int32_t vx, vy, vw, vh;
    float ppm;
    UIFrame::getVirtualScreenDimensions(vx, vy, vw, vh, ppm, x, y);
    const int32_t width = getViewWidth();
    const int32_t height = getViewHeight();
    // Keep the whole frame on the screen that holds the point.
    x = std::max(vx, std::min(x, vx + vw - width));
    // The outer max is applied last, so a frame larger than the screen is aligned to the screen's
    // lower edge, as it is to the left edge in x.
    y = std::max(vy, std::min(y, vy + vh - height));
    setPlacement(x, y, width, height, false);
}

// ---- Drawing ----

void UIFrameLinux::bindBuffers()
{
    if (mView)
        mView->bindBuffers();
}

void UIFrameLinux::swapBuffers()
{
    if (mView)
        mView->swapBuffers();
}

void UIFrameLinux::forceImmediateDraw()
{
    if (mView)
        mView->render();
}

// ---- Coordinates ----

bool UIFrameLinux::mouseOverFrame() const
{
    if (!mWindow)
        return false;
    double mx, my;
    mousePosition(mx, my);
    const FrameRect r = mWindow->getFrame();
    // The left and bottom edges belong to the frame, the right and top ones do not, so two frames
    // side by side never both claim a point.
    return mx >= r.x && my >= r.y && mx < r.x + r.width && my < r.y + r.height;
}

void UIFrameLinux::convertWorldToFrameCoords(int32_t& x, int32_t& y) const
{
    x += getViewPosX();
    y += getViewPosY();
}

// y grows upwards, so a point under the work area has a smaller y than the area's lower edge.
bool UIFrameLinux::belowWorkArea(int32_t y) const { return mainVisibleFrame().y > double(y); }

void UIFrameLinux::convertScreenToFrameCoords(int32_t& x, int32_t& y) const
{
    Windowing* w = windowing();
    if (!mWindow || !w) {
        x = y = -1;
        return;
    }
    const FrameRect frame = mWindow->getFrame();
    DesktopRect screen;
    const int32_t index = mWindow->native().displayIndex();
    // A window on no known display is measured against the first one.
    if (index < 0 || !w->displayBounds(index, screen))
        w->displayBounds(0, screen);
    // Each axis is checked alone: a coordinate outside the frame becomes -1 while the other can
    // still be valid. Both ends of the range count as inside.
    x = (x < frame.x || x > frame.x + frame.width) ? -1 : int32_t(x - frame.x);
    // Screen y grows downwards and frame y upwards, so y is mirrored in the display's height
    // before the frame's lower edge is subtracted.
    const double flipped = double(screen.height) - y;
    y = (flipped < frame.y || flipped > frame.y + frame.height) ? -1 : int32_t(flipped - frame.y);
}

void UIFrameLinux::getVirtualScreenDimensions(int32_t& width, int32_t& height) const
{
    width = height = 0;
    Windowing* w = windowing();
    if (!mWindow || !w)
        return;
    const int32_t index = mWindow->native().displayIndex();
    DesktopRect visible;
    if (index < 0 || !w->displayUsableBounds(index, visible))
        return;
    const FrameRect r = w->screenSpace().toFrame(visible);
    // These are the right and top edges of the usable area in frame space, not its extent: an area
    // starting at y = 30 and 1050 high gives 1080.
    width = int32_t(r.x + r.width);
    height = int32_t(r.y + r.height);
}

int32_t UIFrameLinux::calculatePositionY(int32_t y, int32_t height) const
{
    Windowing* w = windowing();
    DesktopRect main;
    if (!w || w->displayCount() == 0 || !w->displayBounds(0, main))
        return -y - height;
    // Turns a top-down y into the lower edge of a frame: on a display 1080 high, a frame 300 high
    // placed 100 below the top gets 1080 - 100 - 300 = 680. With no display the same sum is done
    // with a display height of 0.
    return main.height - y - height;
}

// ---- Per tick ----

void UIFrameLinux::signalKey(bool isKey)
{
    // True only for the call in which the keyboard arrives; a second call with isKey still true
    // clears it again. It must be computed before mWasKey is overwritten.
    mNewlyFocused = isKey && !mWasKey;
    mWasKey = isKey;
}

void UIFrameLinux::update()
{
    if (mWindow && mWindow->clearInput) {
        // The window lost the keyboard: every key is up. A key pressed since the last
        // tick is still held for this one, as without the focus change (shortcuts match
        // held keys), and released at the next: on a loaded machine a phrase and its
        // Return reach a search field at once, the keyboard meanwhile gone to the menu
        // of suggestions its first letters opened, and the Return was lost.
        bool fresh[Input::kKeyCount] = {};
        // The fresh presses are noted before unpressAll runs, since that call wipes the state they
        // are read from.
        for (uint32_t key = 0; key < Input::kKeyCount; ++key)
            fresh[key] = mInput.keys[key].pressed && mInput.keys[key].down;
        mInput.unpressAll();
        for (uint32_t key = 0; key < Input::kKeyCount; ++key)
            if (fresh[key]) {
                mInput.keys[key].down = true;
                mInput.releaseNextTick[key] = true;
            }
        mWindow->clearInput = false;
    }
    if (mWindow && mWindow->screenChanged) {
        int32_t pw = 0, ph = 0;
        mWindow->native().getDrawableSize(pw, ph);
        const double width = mWindow->getFrame().width;
        // Pixels per point: a drawable 800 wide in a frame 400 wide gives 2. If either width is 0
        // the former ratio is kept.
        if (pw > 0 && width > 0.0)
            mPointToPixel = float(pw / width);
        mWindow->screenChanged = false;
    }
    if (mWindow && mWindow->sizeChanged) {
        // Sizes the program set itself were laid out already; only a size the desktop
        // imposed reaches the GUI here, as a resize by the right and bottom edges.
        mWindow->sizeChanged = false;
        const FrameRect frame = mWindow->getFrame();
        GUIRoot* root = getRoot();
        if (root && frame.width > 0.0 && frame.height > 0.0 &&
            (float(frame.width) != root->getBounds().getWidth() || float(frame.height) != root->getBounds().getHeight()))
            root->resize(GUIRect(0.0f, 0.0f, float(frame.width), float(frame.height)), true, EdgeRight | EdgeBottom);
    }
    // While a modal frame is open, other frames get no GUI update unless they ignore modality. The
    // window flags above are consumed either way.
    if (!isModalOpen() || getModalFrame() == this || mIgnoreModal)
        if (mGUI)
            mGUI->update(mInput);
}

void UIFrameLinux::prepareDestroy()
{
    if (mView)
        mView->prepareDestroy();
}

// ---- Border hover and resizing ----

bool UIFrameLinux::getBorderHover() { return sBorderHover; }
void UIFrameLinux::setBorderHover(bool hover) { sBorderHover = hover; }

// Works in view points with y growing upwards. Sides are found first, then widened into corners:
// in a frame 300 wide with borders of 4, the point (6, 2) hits only the bottom, but 6 is within 2
// * 4, so the left edge is added. The top edge is offered on the main frame alone.
int32_t UIFrameLinux::borderHoverEdges(int32_t x, int32_t y, int32_t width, int32_t height, int32_t bw, int32_t bh,
                                       bool isMain)
{
    int32_t edges = 0;
    if (y >= 0 && x > 0 && x <= bw && y <= height)
        edges |= EdgeLeft;
    else if (y >= 0 && x >= width - bw && x < width && y <= height)
        edges |= EdgeRight;
    if (x >= 0 && y > 0 && y <= bh && x <= width)
        edges |= EdgeBottom;
    else if (isMain && x >= 0 && y >= height - bh && y < height && x <= width)
        edges |= EdgeTop;
    if (edges & EdgeBottom) {
        if (x > 0 && x <= 2 * bw)
            edges |= EdgeLeft;
        else if (x >= width - 2 * bw && x < width)
            edges |= EdgeRight;
    } else if (edges & EdgeTop) {
        if (x > 0 && x <= 2 * bw)
            edges |= EdgeLeft;
    }
    // The whole result is dropped here, not just the left edge, leaving that stretch to the frame
    // bar.
    if (!isMain && (edges & EdgeLeft) && y >= height - kFrameBarKeepOut)
        return 0;
    return edges;
}

int32_t UIFrameLinux::borderCursor(int32_t edges)
{
    const bool left = edges & EdgeLeft, right = edges & EdgeRight;
    const bool top = edges & EdgeTop, bottom = edges & EdgeBottom;
    // Corners are tested before single sides, because a corner also has its two side bits set.
    if ((top && right) || (bottom && left))
        return 6;  // north-east / south-west
    if ((bottom && right) || (top && left))
        return 7;  // north-west / south-east
    if (left || right)
        return 4;
    if (top || bottom)
        return 5;
    return -1;
}

void UIFrameLinux::checkBorderHover(int32_t x, int32_t y)
{
    GUIRoot* root = getRoot();
    if (!root || !root->isResizeable()) {
        sBorderHover = false;
        return;
    }
    // Over the frame controls both the cursor and the shared hover flag are left as they are.
    if (root->getFrameControlBounds().contains(float(x), float(y)))
        return;
    const int32_t edges = borderHoverEdges(x, y, getViewWidth(), getViewHeight(), mDesc.borderWidth,
                                           mDesc.borderHeight, this == getMainFrame());
    const int32_t cursor = borderCursor(edges);
    if (cursor >= 0)
        WindowSystem::setMouseCursor(cursor);
    // Finding no edge does not clear the flag, which all frames share, so a hit reported by
    // another frame is kept.
    if (edges != 0)
        sBorderHover = true;
}

int32_t UIFrameLinux::resizeStartEdges(double mx, double my, int32_t viewX, int32_t viewY, int32_t wx, int32_t wy,
                                       int32_t width, int32_t height, int32_t bwPixels, int32_t bhPixels, bool isMain)
{
    // Squared distances from the pointer to each side avoid square roots and signs. The nearer of
    // two opposite sides wins, if it is within the border; at equal distances neither is taken.
    const double left = (wx - mx) * (wx - mx);
    const double right = (wx + width - mx) * (wx + width - mx);
    const double bottom = (wy - my) * (wy - my);
    const double top = (wy + height - my) * (wy + height - my);
    const double bw2 = double(bwPixels) * bwPixels;
    const double bh2 = double(bhPixels) * bhPixels;

    int32_t edges = 0;
    if (right < left && right <= bw2)
        edges |= EdgeRight;
    else if (left < right && left <= bw2)
        edges |= EdgeLeft;
    if (isMain && top < bottom && top <= bh2)
        edges |= EdgeTop;
    else if (bottom < top && bottom <= bh2)
        edges |= EdgeBottom;

    // The corner zones measure the view x against twice the squared border width.
    const double corner = 2.0 * bw2;
    if (edges & EdgeBottom) {
        if (viewX >= 0 && viewX <= corner)
            edges |= EdgeLeft;
        else if (viewX >= width - corner && viewX <= width)
            edges |= EdgeRight;
    } else if (edges & EdgeTop) {
        if (viewX >= 0 && viewX <= corner)
            edges |= EdgeLeft;
    }
    if (!isMain && (edges & EdgeLeft) && viewY >= height - kFrameBarKeepOut)
        return 0;
    return edges;
}

void UIFrameLinux::beginResizing(int32_t x, int32_t y)
{
    GUIRoot* root = getRoot();
    if (!root || !root->isResizeable() || !mWindow)
        return;
    if (root->getFrameControlBounds().contains(float(x), float(y)))
        return;
    // Clearing the anchor forgets the pointer position that the last resize stored.
    mResizeAnchorX = mResizeAnchorY = 0.0;
    const float p = mPointToPixel;
    double mx, my;
    mousePosition(mx, my);
    int32_t wx, wy, w, h;
    bool maximised;
    getPlacement(wx, wy, w, h, maximised);
    const int32_t bw = roundHalfAway(mDesc.borderWidth * p);
    const int32_t bh = roundHalfAway(mDesc.borderHeight * p);
    mResizeEdges = resizeStartEdges(mx, my, x, y, wx, wy, w, h, bw, bh, this == getMainFrame());
    if (mResizeEdges != 0) {
        mResizing = true;
        mUserIsResizingAny = true;
    }
}

void UIFrameLinux::endResizing()
{
    GUIRoot* root = getRoot();
    if (!root || !root->isResizeable())
        return;
    mResizing = false;
    mUserIsResizingAny = false;
    mResizeAnchorX = mResizeAnchorY = 0.0;
    mResizeEdges = 0;
}

// Moves the dragged sides to the pointer and keeps the others fixed, stopping at the minimum size.
// For a window at x = 100, 300 wide with a minimum of 200, dragging the left edge to 350 is held
// at 400 - 200 = 200, so the right edge stays at 400.
FrameRect UIFrameLinux::resizedFrame(const FrameRect& window, int32_t edges, double mx, double my, double minWidth,
                                     double minHeight)
{
    const double right = window.x + window.width;
    const double newLeft = (edges & EdgeLeft) ? std::min(mx, right - minWidth) : window.x;
    const double newTop = (edges & EdgeTop) ? std::max(my, window.y + minHeight) : window.y + window.height;
    const double newBottom = (edges & EdgeBottom) ? std::min(my, newTop - minHeight) : window.y;
    const double newRight = (edges & EdgeRight) ? std::max(mx, newLeft + minWidth) : right;
    return FrameRect{newLeft, newBottom, newRight - newLeft, newTop - newBottom};
}

void UIFrameLinux::resize()
{
    // A frame with the maximised size is not resized by its borders.
    if (!mWindow || mResizeEdges == 0 || isMaximized())
        return;
    double mx, my;
    mousePosition(mx, my);
    const FrameRect visible = mainVisibleFrame();
    // The pointer's y is held inside the work area, so a dragged top or bottom edge does not
    // follow it beyond.
    my = std::max(visible.y, std::min(my, visible.y + visible.height));
    // The anchor is the pointer position handled last; an unmoved pointer costs no new layout.
    if (mx == mResizeAnchorX && my == mResizeAnchorY)
        return;
    GUIRoot* root = getRoot();
    // The minimum size depends on which edges are dragged, so it is asked for on each step.
    const double minWidth = root ? roundHalfAway(root->getMinWidth(mResizeEdges)) : 0.0;
    const double minHeight = root ? roundHalfAway(root->getMinHeight(mResizeEdges)) : 0.0;
    const FrameRect frame = resizedFrame(mWindow->getFrame(), mResizeEdges, mx, my, minWidth, minHeight);
    applyFrame(frame, true, true, mResizeEdges);
    mResizeAnchorX = mx;
    mResizeAnchorY = my;
}

// ---- Drag hover and drop across frames ----

void UIFrameLinux::checkDragHover(int32_t x, int32_t y)
{
    const float p = mPointToPixel > 0.0f ? mPointToPixel : 1.0f;
    const std::vector<UIFrame*>& frames = getFrames();
    // Frames later in the list are tried first, and only the first visible one under the pointer
    // hears of the drag.
    for (auto it = frames.rbegin(); it != frames.rend(); ++it) {
        UIFrame* candidate = *it;
        if (candidate == this || candidate->isHidden())
            continue;
        const int32_t lx = int32_t(float(x - candidate->getViewPosX()) / p);
        const int32_t ly = int32_t(float(y - candidate->getViewPosY()) / p);
        int32_t cx, cy, cw, ch;
        bool maximised;
        candidate->getPlacement(cx, cy, cw, ch, maximised);
        if (lx >= 0 && ly >= 0 && x >= cx && y >= cy && x < cx + cw && y < cy + ch) {
            checkDragHover(candidate, lx, ly);
            return;
        }
    }
}

void UIFrameLinux::checkDragDrop(int32_t x, int32_t y, bool includeSelf)
{
    const float p = mPointToPixel > 0.0f ? mPointToPixel : 1.0f;
    const std::vector<UIFrame*> frames = getFrames();
    for (auto it = frames.rbegin(); it != frames.rend(); ++it) {
        UIFrame* candidate = *it;
        if ((candidate == this && !includeSelf) || candidate->isHidden())
            continue;
        const int32_t lx = int32_t(float(x - candidate->getViewPosX()) / p);
        const int32_t ly = int32_t(float(y - candidate->getViewPosY()) / p);
        int32_t cx, cy, cw, ch;
        bool maximised;
        candidate->getPlacement(cx, cy, cw, ch, maximised);
        if (!(lx >= 0 && ly >= 0 && x >= cx && y >= cy && x < cx + cw && y < cy + ch))
            continue;
        // Held by a counted reference taken before the drop, so its callbacks can still be reached
        // if the drop ends the drag.
        const SmartReference<DragPayload> payload = DragDrop::getPayload();
        if (checkDragDrop(candidate, lx, ly)) {
            if (payload && payload->onAccepted)
                payload->onAccepted();
            // Both the source and the target frame see the left button come up, so neither goes on
            // treating it as held.
            for (UIFrame* frame : {static_cast<UIFrame*>(this), candidate}) {
                Input& input = frame->getInput();
                input.mouse.left.down = false;
                input.mouse.left.released = true;
                input.anyReleased = true;
            }
        } else if (payload && payload->onRefused) {
            payload->onRefused();
        }
        // The first frame hit settles the drop; after a refusal, frames beneath it are not asked.
        return;
    }
}

bool UIFrameLinux::checkDragHover(UIFrame* target, int32_t x, int32_t y)
{
    if (!target || !target->getGUI())
        return false;
    const float px = float(x), py = float(y);
    return DragDrop::dragMoved(target->getGUI()->pick(px, py), px, py);
}

bool UIFrameLinux::checkDragDrop(UIFrame* target, int32_t x, int32_t y)
{
    if (!target || !target->getGUI())
        return false;
    const float px = float(x), py = float(y);
    const SmartReference<DragPayload> payload = DragDrop::getPayload();
    // Starts at the innermost control under the point and climbs through its parents until one
    // accepts, so a container can take what its child refuses.
    for (Control* control = target->getGUI()->pick(px, py); control; control = control->getParent())
        if (control->dragDropped(px, py, payload))
            return true;
    return false;
}

// ---- Helpers ----

FrameRect UIFrameLinux::mainVisibleFrame()
{
    Windowing* w = windowing();
    DesktopRect visible;
    // With no display the result is a default rectangle, which callers use without a further
    // check.
    if (!w || w->displayCount() == 0 || !w->displayUsableBounds(0, visible))
        return FrameRect();
    return w->screenSpace().toFrame(visible);
}

void UIFrameLinux::mousePosition(double& x, double& y)
{
    Windowing* w = windowing();
    int32_t dx = 0, dy = 0;
    // With no pointer position to be had, the answer is the origin, not an error.
    if (!w || !w->globalMouse(dx, dy)) {
        x = y = 0.0;
        return;
    }
    w->screenSpace().pointToFrame(dx, dy, x, y);
}

LinuxView* UIFrameLinux::getMainView()
{
    const std::vector<UIFrame*>& frames = getFrames();
    if (frames.empty())
        return nullptr;
    // The first frame in the list stands for the main one. The cast gives null if it belongs to
    // another platform, and the caller then gets a null view.
    auto* frame = dynamic_cast<UIFrameLinux*>(frames.front());
    return frame ? frame->getView() : nullptr;
}

}  // namespace qorv::platform
