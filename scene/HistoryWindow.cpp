#include "scene/HistoryWindow.h"

#include "core/Vector.h"
#include "gui/Buttons.h"
#include "gui/GUIDraw.h"
#include "gui/ScrollBox.h"
#include "gui/Theme.h"
#include "rux/src/Mat.h"
#include "scene/Editor.h"
#include "scene/History.h"
#include "scene/HistoryExtra.h"

#include <cmath>

namespace qorv {

namespace {

// The scroll box clamps this to the end of the list.
constexpr float kScrollToEnd = -99999.0f;
// The layout's padding (top and bottom together) and the gap between rows.
constexpr float kPadY = 6.0f, kPadding = 2.0f * kPadY, kGap = 4.0f;

std::vector<HistoryOutline::UndoLine> linesOf(const std::vector<History::StateInfo>& states)
{
    std::vector<HistoryOutline::UndoLine> lines;
    lines.reserve(states.size());
    for (uint32_t i = 0; i < states.size(); ++i) {
        HistoryOutline::UndoLine line;
        // Steps in which only objects that are gone changed.
        line.text = states[i].label + (states[i].copy ? "(Inactive)" : "");
        line.size = states[i].size;
        line.time = states[i].time;
        line.index = i;
        lines.push_back(std::move(line));
    }
    return lines;
}

}  // namespace

// ---- The list -------------------------------------------------------------------

HistoryOutline::HistoryOutline(HistoryWindow* owner) : mOwner(owner) { setStretchable(true, false); }

void HistoryOutline::setLines(std::vector<UndoLine>&& lines, uint32_t current)
{
    const bool resized = lines.size() != mLines.size();
    mLines = std::move(lines);
    mCurrentIndex = current;
    // The list is rebuilt every frame; only a new height needs a new layout.
    if (resized)
        checkResize();
}

void HistoryOutline::updateFromTrack(const History& history)
{
    const int32_t current = history.getCurrentIndex();
    setLines(linesOf(history.getStateList()), current > 0 ? (uint32_t)current : 0);
}

void HistoryOutline::updateFromTrack(const HistoryExtra& track)
{
    const int32_t current = track.getCurrentStateIndex();
    setLines(linesOf(track.getStateList()), current > 0 ? (uint32_t)current : 0);
}

HistoryOutline::Entry HistoryOutline::getRoot() const
{
    Entry root;
    root.root = true;
    root.childCount = (uint32_t)mLines.size();
    return root;
}

bool HistoryOutline::getChild(const Entry& parent, uint32_t index, Entry& out) const
{
    if (!parent.root || index >= mLines.size())
        return false;
    out = Entry();
    out.line = &mLines[index];
    out.selected = index == mCurrentIndex;
    out.dimmed = index > mCurrentIndex;
    return true;
}

bool HistoryOutline::getParent(const Entry& entry, Entry& out) const
{
    if (entry.root)
        return false;
    out = getRoot();
    return true;
}

bool HistoryOutline::getSelected(Entry& out) const { return getChild(getRoot(), mCurrentIndex, out); }

void HistoryOutline::select(const Entry& entry)
{
    if (!entry.line)
        return;
    const uint32_t index = entry.line->index;
    mCurrentIndex = index;
    Editor* editor = Editor::Main;
    if (!editor)
        return;
    if (mOwner && mOwner->cameraMode) {
        if (!editor->getCameraTrack())
            return;
        const int32_t current = editor->getCameraTrack()->getCurrentStateIndex();
        if ((int32_t)index != current)
            editor->secondaryHistoryRevert((int32_t)index - current);
        return;
    }
    if (!editor->getHistory())
        return;
    const int32_t current = editor->getHistory()->getCurrentIndex();
    if ((int32_t)index != current)
        editor->historyRevert((int32_t)index - current);
}

void HistoryOutline::getDesiredSize(float& width, float& height, bool& stretchX, bool& stretchY) const
{
    Control::getDesiredSize(width, height, stretchX, stretchY);
    height = std::max(kRowHeight, kRowHeight * (float)mLines.size());
}

void HistoryOutline::drawSelf() const
{
    const GUIRect& b = getBounds();
    for (uint32_t i = 0; i < mLines.size(); ++i) {
        const float top = b.getY1() - kRowHeight * (float)i;
        const GUIRect row(b.getX0(), top - kRowHeight, b.getX1(), top);
        if (!GUIDraw::rectIsVisible(row))
            continue;
        if (i == mCurrentIndex) {
            GUIRect highlight = row;
            highlight.setColor(Theme::selectedBgColor);
            GUIDraw::begin(nullptr);
            GUIDraw::rect(highlight);
            GUIDraw::end();
        }
        Font font = getFont();
        font.setColor(i > mCurrentIndex ? Theme::textDisabledColor
                                        : (i == mCurrentIndex ? Theme::textSelectedColor : Theme::textColor));
        const float x = b.getX0() + 4.0f;
        const float y = std::floor(row.getCenterY() - (font.getSize() * 0.5f - 1.0f));
        const float shift[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, 0, 1};
        rux::Mat::setMode(rux::Mat::MODEL);
        rux::Mat::push(shift);
        font.print(font.createTruncatedString(mLines[i].text.c_str(), b.getWidth() - 8.0f).c_str());
        rux::Mat::pop();
    }
}

void HistoryOutline::mouseDown(MouseButton button, float x, float y, const Input& input)
{
    (void)x;
    Control::mouseDown(button, x, y, input);
    if (button != Input::LMB)
        return;
    const GUIRect world = getWorldBounds();
    const float fromTop = world.getY1() - y;
    if (fromTop < 0.0f)
        return;
    Entry entry;
    if (getChild(getRoot(), (uint32_t)(fromTop / kRowHeight), entry))
        select(entry);
}

bool HistoryOutline::focusedInputKey(const Input& input)
{
    int32_t step = 0;
    if (input.keys[Input::Up].pressed)
        step = -1;
    else if (input.keys[Input::Down].pressed)
        step = 1;
    if (!step)
        return false;
    const int64_t target = (int64_t)mCurrentIndex + step;
    Entry entry;
    if (target >= 0 && getChild(getRoot(), (uint32_t)target, entry))
        select(entry);
    return true;
}

// ---- The window -----------------------------------------------------------------

HistoryWindow::HistoryWindow() : AutoWindow("History")
{
    mActiveImage = GUIDraw::createTexture("button.tga", 0, 1);
    mInactiveImage = GUIDraw::createTexture("historyinactivebutton.tga", 0, 1);

    mOutline = new HistoryOutline(this);
    mSceneButton = new Button("Scene");
    mSceneButton->setStretchable(true, false);
    mSceneButton->callback = [this] { showCamera(false); };
    mCameraButton = new Button("Camera");
    mCameraButton->setStretchable(true, false);
    mCameraButton->callback = [this] { showCamera(true); };
    mScroll = new ScrollBox();
    mScroll->setStretchable(true, false);
    mScroll->setContainedControl(mOutline);
    mRestoreButton = new Button("Restore Undo State");
    mRestoreButton->setStretchable(true, false);
    mRestoreButton->setTooltip("history_restore_state", false);
    mRestoreButton->callback = [this] { restoreUndoState(); };

    setPadding(6.0f, kPadY, kGap, kGap);
    addElement(mSceneButton);
    addElement(mCameraButton);
    addReturn();
    addElement(mScroll);
    addReturn();
    addElement(mRestoreButton);

    setMinimumWidth(kMinWidth);
    setMinimumHeight(kMinHeight);
    setDefaultWidth(kDefaultWidth);
    setDefaultHeight(kDefaultHeight);
    updateButtonColors();
}

HistoryWindow::~HistoryWindow()
{
    if (mOutline)
        mOutline->detachOwner();
}

void HistoryWindow::updateList()
{
    Editor* editor = Editor::Main;
    if (!editor)
        return;
    if (cameraMode) {
        if (HistoryExtra* track = editor->getCameraTrack())
            mOutline->updateFromTrack(*track);
    } else if (History* history = editor->getHistory()) {
        mOutline->updateFromTrack(*history);
        mRestoreButton->setEnabled(history->canRestoreForwardHistory());
    }
    const uint32_t count = (uint32_t)mOutline->getLines().size();
    if (count != mLineCount) {
        mLineCount = count;
        mScroll->scroll(kScrollToEnd);
    }
}

void HistoryWindow::updateButtonColors()
{
    Button* shown = cameraMode ? mCameraButton.get() : mSceneButton.get();
    Button* other = cameraMode ? mSceneButton.get() : mCameraButton.get();
    shown->setBackgroundTexture(mActiveImage.get());
    shown->setTextColor(Theme::textColor);
    other->setBackgroundTexture(mInactiveImage.get());
    other->setTextColor(Theme::historyInactiveButtonTextColor);
}

void HistoryWindow::showCamera(bool camera)
{
    cameraMode = camera;
    updateButtonColors();
    updateList();
    mOutline->animateSelf();
    mScroll->scroll(kScrollToEnd);
}

void HistoryWindow::restoreUndoState()
{
    Editor* editor = Editor::Main;
    if (cameraMode || !editor || !editor->getHistory())
        return;
    editor->getHistory()->restoreForwardHistory();
    editor->historyRevert(0);
}

void HistoryWindow::setBounds(const GUIRect& bounds)
{
    float w = 0, sceneHeight = 0, restoreHeight = 0;
    bool sx = false, sy = false;
    mSceneButton->getDesiredSize(w, sceneHeight, sx, sy);
    mRestoreButton->getDesiredSize(w, restoreHeight, sx, sy);
    const float height =
        bounds.getHeight() - sceneHeight - restoreHeight - kPadding - 2.0f * kGap - 2.0f;
    const GUIRect& box = mScroll->getBounds();
    mScroll->setBounds(GUIRect(box.getX0(), box.getY0(), box.getX1(), box.getY0() + std::max(0.0f, height)));
    AutoWindow::setBounds(bounds);
    updateButtonColors();
}

void HistoryWindow::checkResize()
{
    AutoWindow::checkResize();
    updateButtonColors();
}

void HistoryWindow::animateSelf() { updateList(); }

bool HistoryWindow::focusedInputKey(const Input& input) { return mOutline->focusedInputKey(input); }

void HistoryWindow::onHide() { AutoWindow::onHide(); }

}  // namespace qorv
