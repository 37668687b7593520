/*
 * Runs the frame of controls around an editor viewport: the constructor builds the bar and wires
 * its handlers, setBounds lays it out for the width at hand, and animateSelf keeps it up to date
 * each frame. Pointer events arrive at the input surface, which tells the active tool and records
 * this viewport with the editor as current or as the one under the pointer. Cursor kinds and
 * context menus come from the active tool. Viewports share the editor's records, the mouse cursor
 * stack and one refresh counter, so each has to pop the cursor it pushed and clear its own entries
 * when it dies.
 */
#include "viewport/Viewport.h"

#include "app/WindowSystem.h"
#include "gui/Buttons.h"
#include "gui/ContextMenu.h"
#include "gui/GUIDraw.h"
#include "gui/InputSurface.h"
#include "gui/ListBox.h"
#include "gui/MenuButton.h"
#include "gui/Theme.h"
#include "render/ToolState.h"
#include "scene/Editor.h"
#include "texproject/LayerProject.h"
#include "viewport/ViewportContainer.h"
#include "viewport/ViewportSettingsWindow.h"

#include <string>

namespace qorv {

// These hooks are optional, and each is tested before it is called.
Function<bool()> Viewport::PaintStrokeActive;
Function<ContextMenu*()> Viewport::ProjectContextMenu;
Function<void(const Viewport&)> Viewport::DrawColorSamplerGuide;

namespace {

// Raised by postGUIRefrseh; each viewport compares it with the value it last saw.
uint32_t VPUIRefreshCount = 1;

// Null when no tool is active, which every caller has to handle.
VPTool* viewportActiveTool() { return ToolState::editor().getActiveTool(); }

SmartReference<Button> barButton(const char* icon, const char* tooltip)
{
    SmartReference<Button> button(new Button());
    button->setIcon(GUIDraw::createIcon(icon).get());
    button->setFrameless(true);
    button->setTooltip(tooltip, false);
    return button;
}

SmartReference<ListBox> barList(const char* tooltip)
{
    SmartReference<ListBox> list(new ListBox());
    list->setBackground(GUIDraw::createTexture("viewportlistboxbackground.tga"));
    list->setHoverBackground(GUIDraw::createTexture("viewportlistboxhover.tga"));
    list->setTooltip(tooltip, false);
    list->setFixedWidth(126.0f);
    list->setTextAsSelection(true);
    list->setTextColor(Theme::viewportListboxTextColor);
    list->setHoverTextColor(Theme::viewportListboxHoverTextColor);
    return list;
}

void place(Control& control, float x, float y, float w, float h) { control.setBounds(GUIRect::fromXYWH(x, y, w, h)); }

}  // namespace

Viewport::Viewport()
{
    mInputSurface = new InputSurface();
    mCameraSettings = barButton("viewportcamera.tga", "viewport_currentCameraSettings");
    mCameraList = barList("viewport_currentCamera");
    mViewModeList = barList("viewport_visMode");
    mLeftSlot = new Control();
    // An empty slot has no child to measure, so setBounds reserves this size for it.
    mLeftSlot->setBounds(GUIRect(0.0f, 0.0f, 24.0f, 24.0f));
    mOptions = barButton("viewportoptions.tga", "viewport_settings");
    mSplitMenu = new MenuButton();
    mSplitMenu->setIcon(GUIDraw::createIcon("viewportsplit.tga").get());
    mSplitMenu->setFrameless(true);
    mSplitMenu->setTooltip("viewport_split_viewport", false);
    mSplitMenu->setCheckable(false);
    mSplitMenu->setShowSelectedIcon(false);
    const char* items[3][2] = {{"Split Vertical", "viewportsplitvert.tga"},
                               {"Split Horizontal", "viewportsplithorz.tga"},
                               {"Remove Viewport", "deletecustomanimation.tga"}};
    for (int32_t i = 0; i < 3; ++i) {
        ControlCallback choose;
        // The index is captured by value, as the loop variable is gone when the item is chosen. It
        // must match the handler order in runSplitMenuItem: 0 vertical, 1 horizontal, 2 remove.
        choose = [this, i] { runSplitMenuItem(i); };
        mSplitMenu->addItem(items[i][0], GUIDraw::createIcon(items[i][1]), choose);
    }
    mMaximize = barButton("viewportmaximize.tga", "viewport_maximize");
    mPopOut = barButton("viewportundock.tga", "viewport_popout");
    mActiveMarker = barButton("viewportactive.tga", "viewport_isactive");
    mActiveMarker->setPickable(false);

    for (Control* child : std::initializer_list<Control*>{
             mInputSurface.get(), mCameraSettings.get(), mCameraList.get(), mViewModeList.get(), mLeftSlot.get(),
             mOptions.get(), mSplitMenu.get(), mMaximize.get(), mPopOut.get(), mActiveMarker.get()})
        Control::add(SmartReference<Control>(child));
    // The slot holds nothing until a subclass asks for a button.
    mLeftSlot->setHidden(true);

    mOptions->callback = [this] { toggleSettingsWindow(); };
    // The handler is looked up at each click, so it can be set or changed after construction and
    // may stay empty.
    mMaximize->callback = [this] {
        if (maximizeHandler)
            maximizeHandler();
    };
    mPopOut->callback = [this] {
        if (popOutHandler)
            popOutHandler();
    };

    mInputSurface->onMouseEnter = [this] {
        VPTool* tool = viewportActiveTool();
        if (!tool)
            return;
        tool->mouseEnterViewport(this);
        setMouseOverViewport(this);
        updateCursor();
    };
    mInputSurface->onMouseLeave = [this] {
        VPTool* tool = viewportActiveTool();
        if (!tool)
            return;
        tool->mouseLeaveViewport(this);
        // Popped only if this viewport pushed one; otherwise the cursor of somebody else would
        // come off the stack.
        if (mCursorPushed) {
            WindowSystem::popMouseCursor();
            mCursorPushed = false;
        }
    };
    // Any mouse button makes this the current viewport, and so does the scroll wheel below.
    mInputSurface->onMouseDown = [this](MouseButton, float, float, const Input&) { setCurrentViewport(this); };
    mInputSurface->onScrollWheel = [this](float, const Input&) {
        setCurrentViewport(this);
        return true;
    };
}

Viewport::~Viewport()
{
    // The tool may remember this viewport, so it is told while the pointer is still valid.
    if (VPTool* tool = viewportActiveTool())
        tool->viewportGettingDeleted(this);
    if (Editor* editor = Editor::Main) {
        // Compared first, so the death of one viewport does not wipe a record that names another.
        if (editor->getStoredCurrentViewport() == this)
            editor->setCurrentViewport(nullptr);
        if (editor->getMouseoverViewport() == this)
            editor->setMouseoverViewport(nullptr);
    }
    ViewportSettingsWindow::forgetViewport(this);
    // The input surface can outlive its viewport: the GUI holds the control under the
    // pointer by reference and tells it the pointer left when another frame opens. Its
    // handlers name this viewport, so they go with it.
    if (mInputSurface) {
        mInputSurface->onMouseEnter = nullptr;
        mInputSurface->onMouseLeave = nullptr;
        mInputSurface->onMouseDown = nullptr;
        mInputSurface->onScrollWheel = nullptr;
    }
}

void Viewport::replaceInputSurface(const SmartReference<InputSurface>& surface)
{
    if (!surface || surface == mInputSurface)
        return;
    // A copy that holds references: it survives the clear below and keeps the controls alive until
    // they are added again.
    std::vector<SmartReference<Control>> children = getChildren();
    // The new surface takes the index of the old one, so the order of the children stays as the
    // constructor set it.
    for (SmartReference<Control>& child : children)
        if (child.get() == mInputSurface.get())
            child = SmartReference<Control>(surface.get());
    Control::clear();
    for (const SmartReference<Control>& child : children)
        Control::add(child);
    mInputSurface = surface;
    mInputSurface->setBounds(GUIRect(0.0f, 0.0f, getBounds().getWidth(), getBounds().getHeight()));
}

void Viewport::releaseCursor()
{
    // Makes a second call harmless, since the flag is already down and nothing more is popped.
    if (!mCursorPushed)
        return;
    WindowSystem::popMouseCursor();
    mCursorPushed = false;
}

// ---- Layout ----

void Viewport::setBounds(const GUIRect& rect)
{
    // Heights count upward from the bottom edge, so H - h - 4 puts a control 4 below the top.
    // Below, r1, r2 and r3 say how far the camera list, the view mode list and the left slot are
    // pushed down, 0 meaning the top row.
    Control::setBounds(rect);
    const float W = rect.getWidth(), H = rect.getHeight();
    mInputSurface->setBounds(GUIRect(0.0f, 0.0f, W, H));

    mCameraSettings->autoSize();
    const float wc = mCameraSettings->getBounds().getWidth(), hc = mCameraSettings->getBounds().getHeight();
    place(*mCameraSettings, 4.0f, H - hc - 4.0f, wc, hc);

    mCameraList->autoSize();
    const float w1 = mCameraList->getBounds().getWidth();
    float x1 = 6.0f, r1 = hc + 4.0f, indent = 4.0f;
    // Beside the camera button if there is room, else one row lower. With a button of 24 by 24 and
    // a list 126 wide the threshold is 182: at W = 200 the list gets x1 = 30 and r1 = 0, at W =
    // 160 it gets x1 = 6 and r1 = 28.
    if (W > 2.0f * wc + w1 + 8.0f) {
        x1 = wc + 6.0f;
        r1 = 0.0f;
        indent = 0.0f;
    }
    place(*mCameraList, x1, H - 24.0f - r1, w1, 20.0f);

    mViewModeList->autoSize();
    const float w2 = mViewModeList->getBounds().getWidth();
    float x2 = 4.0f, r2 = r1 + 24.0f;
    // The same choice for the second list. With x1 = 30 and both lists 126 wide the threshold is
    // 388: at W = 400 it goes to x2 = 160 in the camera list's row, while a narrower viewport puts
    // it at x2 = 4, 24 below.
    if (W > x1 + 2.0f * w1 + w2 - 20.0f) {
        x2 = x1 + w1 + 4.0f;
        r2 = 0.0f;
    } else {
        indent = x1;
    }
    place(*mViewModeList, x2, H - 24.0f - r2, w2, 20.0f);

    const GUIRect before = mLeftSlot->getBounds();
    // The size of the last layout, used only while the slot is empty; a button in the slot
    // overrides it.
    float ws = before.getWidth(), hs = before.getHeight();
    if (mLeftSlot->getChildCount() > 0) {
        const GUIRect& child = mLeftSlot->getChild(0)->getBounds();
        ws = child.getWidth();
        hs = child.getHeight();
    }
    const float c = x2 + w2 + 2.0f;
    float xs = 4.0f, r3 = r2 + hs + 4.0f;
    // With a 24 wide slot and c = 288 this needs W above 424. Otherwise the slot drops below the
    // view mode list by its own height plus 4.
    if (W > ws + c + before.getWidth() + 4.0f + 84.0f) {
        xs = c;
        r3 = r2;
    } else {
        indent = before.getX0();
    }
    place(*mLeftSlot, xs, H - hs - 4.0f - r3, ws, hs);
    if (mLeftSlot->getChildCount() > 0)
        place(*mLeftSlot->getChild(0), 0.0f, 0.0f, ws, hs);

    // Right to left; what no longer fits left of the limit stacks down the right edge.
    const float limit = ws + indent + 4.0f;
    // Start of the stack if not even the first control fits: below the left slot's row.
    float run = hs + 4.0f + r3, sum = 0.0f;
    for (Button* control : {mPopOut.get(), mMaximize.get(), static_cast<Button*>(mSplitMenu.get()), mOptions.get()}) {
        control->autoSize();
        const float w = control->getBounds().getWidth(), h = control->getBounds().getHeight();
        // Grows for stacked controls too, so once one fails to fit, the ones after it stack as
        // well. With W = 100, a limit of 32 and controls of 24 by 24, the first two go to x = 72
        // and 44. The third would land at 16, so it goes to x = 72, y = H - 56, and the fourth to
        // H - 84.
        sum += w + 4.0f;
        if (W - sum > limit) {
            place(*control, W - sum, H - h - 4.0f, w, h);
            // A control fitted in the top row, so the stack can start right below it.
            run = 4.0f;
        } else {
            run += h + 4.0f;
            place(*control, W - w - 4.0f, H - h - run, w, h);
        }
    }

    // The marker keeps the size it has; its icon is drawn centred on it.
    const float mw = mActiveMarker->getBounds().getWidth(), mh = mActiveMarker->getBounds().getHeight();
    mActiveMarker->autoSize();
    place(*mActiveMarker, W - mw - 12.0f, mh + 12.0f, mw, mh);
}

// ---- Per frame ----

void Viewport::animateSelf()
{
    Editor* editor = Editor::Main;
    mActiveMarker->setLit(editor && editor->getCurrentViewport() == this);

    // Only the nearest container above counts. A viewport that is alone in it has nothing to be
    // maximized over.
    for (Control* parent = getParent(); parent; parent = parent->getParent())
        if (auto* container = dynamic_cast<ViewportContainer*>(parent)) {
            mMaximize->setEnabled(container->getViewportCount() > 1);
            break;
        }

    // Limited to the current viewport, so several open viewports do not each advance the shared
    // counter. Double click detection depends on that, as it pairs presses one frame number apart.
    if (VPTool* tool = viewportActiveTool(); tool && editor && editor->getCurrentViewport() == this) {
        ++VPTool::_frameCounter;
        tool->animate();
    }

    // A counter instead of a flag, because one raise has to reach every viewport and each
    // remembers what it has seen. Several raises between two frames cost one refresh.
    if (mSeenRefreshCount != VPUIRefreshCount) {
        refreshControls();
        mSeenRefreshCount = VPUIRefreshCount;
    }
}

void Viewport::refreshControls()
{
    Control* desired = getDesiredLeftSideButton();
    Control* held = mLeftSlot->getChildCount() > 0 ? mLeftSlot->getChild(0).get() : nullptr;
    // Compares pointers, so a subclass should hand out the same button each time; a new one would
    // rebuild the slot and the layout at every refresh.
    if (held == desired)
        return;
    mLeftSlot->clear();
    if (desired)
        mLeftSlot->add(SmartReference<Control>(desired));
    mLeftSlot->setHidden(desired == nullptr);
    // Same rectangle, but the layout depends on the size of the slot's child and has to run again.
    setBounds(getBounds());
}

void Viewport::drawSelfPost() const
{
    if (DrawColorSamplerGuide)
        DrawColorSamplerGuide(*this);
}

// ---- Input, cursor and menus ----

void Viewport::setMouseOver(bool over)
{
    Control::setMouseOver(over);
    // Only ever claims the record. When the pointer leaves, the editor's entry stays until another
    // viewport claims it or this one is destroyed.
    if (hasMouseOver(true))
        setMouseOverViewport(this);
}

int32_t Viewport::getMouseCursor() const
{
    VPTool* tool = viewportActiveTool();
    if (!tool)
        return 0;
    // The const_cast is there because the tool takes a non-const viewport.
    return tool->getMouseCursor(const_cast<Viewport*>(this), mInputSurface->getLastLocalX(),
                                mInputSurface->getLastLocalY());
}

void Viewport::updateCursor()
{
    if (!hasMouseOver(true))
        return;
    const int32_t kind = getMouseCursor();
    // Pushed once per stay of the pointer; later changes replace the top entry, so the single pop
    // on leaving restores the cursor from before.
    if (!mCursorPushed) {
        // A full stack refuses the push; the next update tries again.
        mCursorPushed = WindowSystem::pushMouseCursor(kind);
    } else if (kind != mCursorKind) {
        WindowSystem::setMouseCursor(kind);
    }
    mCursorKind = kind;
}

ContextMenu* Viewport::createContextMenu(float x, float y, const Input& input)
{
    // No menu during a paint stroke, while blocked, or with Alt held.
    if ((PaintStrokeActive && PaintStrokeActive()) || mContextMenuBlock || input.isAltModDown(true))
        return nullptr;
    // An active tool decides alone: if it returns null, the project menu is not tried.
    if (VPTool* tool = viewportActiveTool())
        return tool->createContextMenu(x, y, this);
    if (LayerProject::selected && ProjectContextMenu)
        return ProjectContextMenu();
    return nullptr;
}

void Viewport::runSplitMenuItem(int32_t item)
{
    const Function<void()>* handlers[3] = {&splitVerticalHandler, &splitHorizontalHandler, &removeHandler};
    if (item < 0 || item > 2 || !*handlers[item])
        return;
    // The handler may replace this viewport's node; keep the viewport alive meanwhile.
    SmartReference<Viewport> keep(this);
    // Runs from a copy, so a handler that reassigns or clears the member does not destroy the
    // function being executed.
    const Function<void()> handler = *handlers[item];
    handler();
}

void Viewport::toggleSettingsWindow()
{
    Editor* editor = Editor::Main;
    if (!editor)
        return;
    if (editor->isWindowVisible("vpsettings")) {
        editor->destroyWindow("vpsettings");
        return;
    }
    // A settings window no frame shows any more is replaced.
    editor->unregisterWindow("vpsettings");
    SmartReference<ViewportSettingsWindow> window(new ViewportSettingsWindow());
    // Registered first, since showWindow finds the window by this name.
    editor->registerWindow("vpsettings", SmartReference<Window>(window.get()));
    editor->showWindow("vpsettings");
    window->setViewport(this);
}

// ---- Defaults of the virtual operations ----

matrix Viewport::getViewMatrix() const { return matrix(); }
matrix Viewport::getProjectionMatrix() const { return matrix(); }

Viewport::MouseOverSample Viewport::samplePixel(float, float, bool) const { return MouseOverSample(); }

// The output vector is left untouched, so callers must check the result before reading it.
bool Viewport::getSceneObjectAt(float, float, bool, vec4&) const { return false; }

Viewport::MouseOverSample Viewport::samplePixel(const vec4& point, bool refresh) const
{
    // Only x and y are used. Both vec4 forms end in the overload taking two floats, so a subclass
    // that overrides that one serves them all.
    return samplePixel(point.x, point.y, refresh);
}

Viewport::MouseOverSample Viewport::samplePixelLocal(const vec4& point, bool refresh) const
{
    float x = point.x, y = point.y;
    // Changes its arguments in place, hence the local copies of the const point.
    makeWorldSpace(x, y);
    return samplePixel(x, y, refresh);
}

float Viewport::getPixelScale() const { return GUIDraw::getPixelRatio(); }

// ---- Editor-wide state ----

void Viewport::syncCursor()
{
    Editor* editor = Editor::Main;
    Viewport* over = editor ? editor->getMouseoverViewport() : nullptr;
    // The editor's entry can outlast the hover, so the viewport is asked again before its cursor
    // is touched.
    if (over && over->hasMouseOver(true))
        over->updateCursor();
}

void Viewport::setCurrentViewport(Viewport* viewport)
{
    if (Editor::Main)
        Editor::Main->setCurrentViewport(viewport);
}

void Viewport::setMouseOverViewport(Viewport* viewport)
{
    if (Editor::Main)
        Editor::Main->setMouseoverViewport(viewport);
}

// Does no work itself; each viewport picks the change up in its next animateSelf.
void Viewport::postGUIRefrseh() { ++VPUIRefreshCount; }

int32_t Viewport::getViewportCount()
{
    Editor* editor = Editor::Main;
    if (!editor)
        return 0;
    // Counted apart from the loop, so a missing viewport0 does not hide the others. From 1 on the
    // names must have no gap: with viewport0, viewport1 and viewport3 registered the result is 2.
    int32_t count = editor->getWindow("viewport0") ? 1 : 0;
    for (int32_t n = 1; editor->getWindow("viewport" + std::to_string(n)); ++n)
        ++count;
    return count;
}

}  // namespace qorv
