/*
 * Draws the main window's title strip and turns mouse input on it into window actions. The
 * constructor builds the menu and a group with minimize, maximize and close buttons; setBounds
 * then places them and takes the strip's height from the menu. A press starts moving the main
 * frame or, as a double click, toggles its maximized state, and later drags and the release are
 * passed on to that frame. The frame is looked up on each use, and without one these actions do
 * nothing.
 */
#include "gui/docking/TitleBar.h"

#include "core/Timer.h"
#include "gui/DoubleClick.h"
#include "gui/Buttons.h"
#include "gui/GUIDraw.h"
#include "gui/PrintAt.h"
#include "gui/Theme.h"
#include "gui/UIFrame.h"
#include "gui/Window.h"

#include <cmath>

namespace qorv {

namespace {
// A second press within this many seconds is a double click (single precision, as the
// rest of the toolkit counts it).
constexpr float kDoubleClickSeconds = 0.33f;
constexpr float kButtonSize = 30.0f;
// Equals the right edge of the last button, 66 + 30. Moving or widening a button means changing
// this too.
constexpr float kButtonGroupWidth = 96.0f;

// A missing image counts as size 0, so layout works without the art.
float titlePointWidth(const GUITexture* t) { return t ? t->pointWidth() : 0.0f; }
float titlePointHeight(const GUITexture* t) { return t ? t->pointHeight() : 0.0f; }
}  // namespace

TitleBar::TitleBar(Control* menu, ControlCallback quit) : mMenu(menu)
{
    mBackground = GUIDraw::createTexture("menubar.tga", 0, 1);
    mIcon = GUIDraw::createIcon("menulantrixicon.tga");
    mMaximizeImage = GUIDraw::createTexture("menubarmaximize.tga", 0, 1);
    mRestoreImage = GUIDraw::createTexture("menubarrestore.tga", 0, 1);
    if (menu)
        add(SmartReference<Control>(menu));

    SmartReference<Window> group(new Window());
    group->setVisibleFrame(false);
    group->setBackground(mBackground.get(), false);
    add(group);
    // Must be set before makeButton runs, which adds the buttons to this group.
    mButtonGroup = group.get();

    auto makeButton = [this](GUITexture* icon, float x, ControlCallback callback) {
        SmartReference<Button> b(new Button(nullptr));
        b->setIcon(icon);
        b->setEnabled(true);
        b->setBounds(GUIRect(x, 0.0f, x + kButtonSize, kButtonSize));
        b->callback = callback;
        mButtonGroup->add(b);
        // The plain pointer stays valid after the local reference ends because the group holds the
        // button as a child.
        return b.get();
    };
    SmartReference<GUITexture> minimize = GUIDraw::createIcon("menubarminimize.tga");
    makeButton(minimize.get(), 0.0f, ControlCallback(&TitleBar::onMinimize, this));
    // Kept because setBounds changes this button's icon; the other two never change theirs. The
    // buttons span 0 to 30, 34 to 64 and 66 to 96.
    mMaximizeButton = makeButton(mMaximizeImage.get(), 34.0f, ControlCallback(&TitleBar::onMaximizeRestore, this));
    SmartReference<GUITexture> close = GUIDraw::createIcon("menubarclose.tga");
    makeButton(close.get(), 66.0f, quit);

    mLastPressTime = 0.0;
    getFont().setColor(Theme::titleBarSceneTextColor);
}

TitleBar::~TitleBar() = default;

void TitleBar::onMinimize(Control*, void*)
{
    if (UIFrame* main = UIFrame::getMainFrame())
        main->minimize();
}

void TitleBar::onMaximizeRestore(Control*, void*)
{
    if (UIFrame* main = UIFrame::getMainFrame())
        main->toggleMaximizeRestore();
}

// Uses just the width and height of rect: the bar starts at x 0 and sits at the top. For 1280 by
// 720 and a menu 24 high it spans y 696 to 720, with the button group from x 1184.
void TitleBar::setBounds(const GUIRect& rect)
{
    const UIFrame* main = UIFrame::getMainFrame();
    // The icon is chosen during layout, so it follows a change of the maximized state once
    // setBounds runs again.
    mMaximizeButton->setIcon(main && main->isMaximized() ? mRestoreImage.get() : mMaximizeImage.get());
    const float bgH = titlePointHeight(mBackground.get());
    const float iconW = titlePointWidth(mIcon.get()), iconH = titlePointHeight(mIcon.get());
    // Leaves room for the icon, which is drawn at half size with equal margins. With a background
    // 30 high and a 32 by 32 icon, the margins take 14 and the icon 16, so with 2 more the menu
    // starts at 32.
    const float menuX = bgH + iconW * 0.5f - iconH * 0.5f + 2.0f;
    float w = 0.0f, h = 0.0f;
    if (mMenu) {
        bool sx = false, sy = false;
        mMenu->getDesiredSize(w, h, sx, sy);
        mMenu->setBounds(GUIRect(menuX, 0.0f, menuX + w, h));
    }
    const float RW = rect.getWidth(), RH = rect.getHeight();
    Control::setBounds(GUIRect(0.0f, RH - h, RW, RH));
    const float BW = getBounds().getWidth(), BH = getBounds().getHeight();
    mButtonGroup->setBounds(GUIRect(BW - kButtonGroupWidth, 0.0f, BW, BH));
}

// The result is in the bar's own space, not in the frame's.
void TitleBar::getControlBounds(GUIRect& out) const { out = mButtonGroup->getBounds(); }

void TitleBar::drawSelf() const
{
    const GUIRect& b = getBounds();
    if (mBackground) {
        GUIDraw::begin(mBackground.get(), GUIDraw::FillStandard, -1);
        GUIDraw::stretchedFrameRect(b, mBackground->pointWidth(), mBackground->pointHeight(), true);
        GUIDraw::end();
    }
    if (mIcon) {
        const int bgH = int(titlePointHeight(mBackground.get())), iconH = int(mIcon->pointHeight());
        // Integer division keeps the margin whole: 30 high with a 32 high icon gives (30 - 16) / 2
        // = 7. setBounds derives the menu's position from the same sizes, so the two must change
        // together.
        const float e = float((bgH - iconH / 2) / 2);
        const float y0 = b.getY0();
        GUIRect quad(e + 3.0f, y0 + e, e + 3.0f + mIcon->pointWidth() * 0.5f, y0 + e + mIcon->pointHeight() * 0.5f);
        quad.setColor(Theme::titleBarIconColor);
        GUIDraw::begin(mIcon.get());
        GUIDraw::rect(quad);
        GUIDraw::end();
    }
    const char* title = getText();
    // Leaves before the scissor is pushed, so push and pop stay paired.
    if (!title || !*title)
        return;
    // The title after the menu, clipped short of the buttons.
    const float tx = (mMenu ? mMenu->getBounds().getX1() : 0.0f) + 5.0f;
    float wx = tx, wy = 0.0f;
    makeWorldSpace(wx, wy);
    GUIDraw::pushScissor(GUIRect::fromXYWH(wx, b.getY0(), std::max(0.0f, mButtonGroup->getBounds().getX0() - 10.0f), b.getHeight()), true);
    const float fs = getFont().getSize();
    Font font = getFont();
    const std::string text = std::string("|   ") + title;
    // Centres the text vertically: a bar 24 high with font size 14 leaves 5 points below it.
    printAt(font, text.c_str(), b.getX0() + tx, b.getY0() + (b.getHeight() - fs) * 0.5f);
    GUIDraw::popScissor();
}

void TitleBar::mouseDown(MouseButton button, float x, float y, const Input& input)
{
    Control::mouseDown(button, x, y, input);
    UIFrame* main = UIFrame::getMainFrame();
    if (button == Input::LMB && main) {
        const DoubleClickPress press{pressEventSeconds(input, button), AppClock::Current};
        // The earlier press may have been made with another button, since times are stored for all
        // of them. A double click does not begin a move.
        if (isDoubleClick({mLastPressEventTime, mLastPressTime}, press, double(kDoubleClickSeconds))) {
            main->toggleMaximizeRestore();
        } else {
            // Copies, because makeLocalSpace changes its arguments in place.
            float lx = x, ly = y;
            makeLocalSpace(lx, ly);
            // The top band as deep as the frame border belongs to the frame's own
            // edge resizing.
            if (getBounds().getHeight() - ly >= float(main->getDesc().borderHeight))
                main->beginReposition();
        }
    }
    // Stored after the comparison; done earlier, the press would be compared with itself.
    mLastPressTime = AppClock::Current;
    mLastPressEventTime = pressEventSeconds(input, button);
}

void TitleBar::mouseUp(MouseButton button, float x, float y, const Input& input)
{
    Control::mouseUp(button, x, y, input);
    // Does not check the button or whether mouseDown began a move, so the frame is also told to
    // end one after a double click. While the frame is being resized it is left alone.
    if (UIFrame* main = UIFrame::getMainFrame(); main && !main->isResizing())
        main->endReposition();
}

void TitleBar::mouseDrag(MouseButton button, float x, float y, float dx, float dy, const Input& input)
{
    Control::mouseDrag(button, x, y, dx, dy, input);
    if (UIFrame* main = UIFrame::getMainFrame(); main && !main->isResizing())
        main->reposition();
}

void TitleBar::mouseMove(float x, float y, float dx, float dy, const Input& input) { Control::mouseMove(x, y, dx, dy, input); }

}  // namespace qorv
