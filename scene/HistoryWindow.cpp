/*
 * Lists the states of the main history or of the camera track as outline rows and turns a selected
 * row back into a relative undo or redo. animateSelf rebuilds the rows through updateList, which
 * picks the history by cameraMode and hands its states to the outline. A row's key carries its
 * state index, so select can subtract the history's current index and pass the editor a signed
 * offset. The outline reads the mode through a plain pointer to its window, which the window's
 * destructor clears.
 */
#include "scene/HistoryWindow.h"

#include "core/Vector.h"
#include "gui/Buttons.h"
#include "gui/GUIDraw.h"
#include "gui/ScrollBox.h"
#include "gui/Theme.h"
#include "image/Image.h"
#include "image/texture/TextureResource.h"
#include "rux/src/Render.h"
#include "scene/Editor.h"
#include "scene/History.h"
#include "scene/HistoryExtra.h"

#include <cmath>
#include <cstring>

namespace qorv {

namespace {

// The scroll box clamps this to the end of the list.
constexpr float kScrollToEnd = -99999.0f;
// The layout's padding (top and bottom together) and the gap between rows.
constexpr float kPadY = 6.0f, kPadding = 2.0f * kPadY, kGap = 4.0f;

// Line i stands for state i, and select relies on this when it turns a row into a history offset.
// A state labelled "Zoom" with copy set becomes "Zoom(Inactive)", without a space.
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

namespace {

// The root's key; a line's key is its index plus one.
constexpr uint64_t kRootKey = ~0ull;

// One blank image, 4 by 4 and fully transparent, in place of the tree lines and group
// icons: kept in the drawing layer's registry, so it lives as long as the other GUI
// images and is made once.
SmartReference<GUITexture> blankTexture()
{
    constexpr const char* kName = "historyblank.tga";  // a registry key, never a file
    GUIDraw::setTextureSize(kName, 4, 4, false);
    SmartReference<GUITexture> blank = GUIDraw::createTexture(kName);
    // Before the renderer is up the image is returned without pixels; a later call, made by the
    // next outline constructed, can still fill it in.
    if (blank && !blank->texture && rux::Render::getInitialized()) {
        rux::TextureDesc desc;
        desc.width = desc.height = 4;
        desc.format = rux::PIXEL_FORMAT_BGRA8;
        SmartReference<Image> pixels(Image::create({4, 4, ImageFormat::BGRA8}));
        if (pixels) {
            std::memset(pixels->getData(), 0, 4 * 4 * 4);
            if (SmartReference<TextureResource> resource = TextureResource::create(desc, pixels, 0, 0)) {
                // Keeps the resource referenced along with the image, because texture is taken
                // from inside it and the local reference ends with this block.
                blank->resource = resource;
                blank->texture = &resource->getTexture();
            }
        }
    }
    return blank;
}

}  // namespace

HistoryOutline::HistoryOutline(HistoryWindow* owner) : mOwner(owner)
{
    setStretchable(true, false);
    renameEnabled = false;
    showLockColumn = showVisibilityColumn = false;
    const SmartReference<GUITexture> blank = blankTexture();
    mVertical = mHorizontal = mGroupOpen = mGroupClosed = blank;
}

void HistoryOutline::setLines(std::vector<UndoLine>&& lines, uint32_t current)
{
    // Compared before the move below, which overwrites the old row count.
    const bool resized = lines.size() != mLines.size();
    mLines = std::move(lines);
    mCurrentIndex = current;
    // The list is rebuilt every frame; only a new row count needs a new layout.
    if (resized)
        refreshRowCount();
}

void HistoryOutline::updateFromTrack(const History& history)
{
    // The row index is unsigned: a current index of -1 cast directly would become 4294967295, and
    // no row would be selected or dimmed. Negative values therefore become 0.
    const int32_t current = history.getCurrentIndex();
    setLines(linesOf(history.getStateList()), current > 0 ? (uint32_t)current : 0);
}

void HistoryOutline::updateFromTrack(const HistoryExtra& track)
{
    const int32_t current = track.getCurrentStateIndex();
    setLines(linesOf(track.getStateList()), current > 0 ? (uint32_t)current : 0);
}

// Succeeds for an empty list too, with a child count of 0. The root's own row is hidden, so only
// the lines show.
bool HistoryOutline::getRoot(Entry& root)
{
    root = Entry();
    root.userData = kRootKey;
    root.childCount = (uint32_t)mLines.size();
    root.hiddenRow = true;
    root.notDraggable = root.notRenamable = true;
    return true;
}

bool HistoryOutline::getChild(const Entry& parent, unsigned index, Entry& child)
{
    if (parent.userData != kRootKey || index >= mLines.size())
        return false;
    child = Entry();
    // Borrows the string's storage in mLines, so an entry's text must not be used after setLines
    // has replaced the lines.
    child.text = mLines[index].text.c_str();
    // Keys start at 1 because select takes 0 as no line: row 3 gets key 4, and select turns 4 back
    // into 3.
    child.userData = (uint64_t)index + 1;
    child.selected = index == mCurrentIndex;
    // With four lines and current index 1, row 0 is plain, row 1 selected, and rows 2 and 3
    // dimmed.
    child.dimmed = index > mCurrentIndex;
    child.leaf = child.notDraggable = child.notRenamable = true;
    return true;
}

// The list is one level deep, so every entry but the root has the root as its parent.
bool HistoryOutline::getParent(const Entry& entry, Entry& parent)
{
    if (entry.userData == kRootKey)
        return false;
    return getRoot(parent);
}

bool HistoryOutline::getSelected(Entry& entry, unsigned index)
{
    Entry root;
    getRoot(root);
    // Just one line is current, so only index 0 can succeed. With no lines getChild rejects it and
    // the result is false.
    return index == 0 && getChild(root, mCurrentIndex, entry);
}

// The add and toggle flags are ignored, since a history has a single current state.
void HistoryOutline::select(const Entry& entry, bool, bool)
{
    if (entry.userData == kRootKey || entry.userData == 0 || entry.userData > mLines.size())
        return;
    const uint32_t index = (uint32_t)(entry.userData - 1);
    // Marks the row at once. The next updateList replaces this with the history's own index, so
    // the mark does not stay on a row the history did not move to.
    mCurrentIndex = index;
    Editor* editor = Editor::Main;
    if (!editor)
        return;
    // Once the owner is detached, a selection moves the main history.
    if (mOwner && mOwner->cameraMode) {
        if (!editor->getCameraTrack())
            return;
        const int32_t current = editor->getCameraTrack()->getCurrentStateIndex();
        // An offset of 0 would re-read the current state rather than do nothing, so it is skipped.
        // Row 0 with current index 3 gives -3.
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

    // The elements form three rows: the two mode buttons, the list, and the restore button.
    // setBounds counts on this arrangement when it works out the list's height.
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
    // The outline is reference counted and may outlive the window through another holder, so its
    // plain pointer back must be cleared here.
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
        // Only the main history sets this. In camera mode the button keeps its last enabled state,
        // and restoreUndoState returns early.
        mRestoreButton->setEnabled(history->canRestoreForwardHistory());
    }
    const uint32_t count = (uint32_t)mOutline->getLines().size();
    // Scrolling only on a new count leaves the user's scroll position alone during the rebuild in
    // every frame. The count starts at 0, so the first filled list scrolls to its end.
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
    // Set first, because both calls below read the mode.
    cameraMode = camera;
    updateButtonColors();
    updateList();
    mOutline->animateSelf();
    // Needed besides the scroll in updateList, which does not happen when both histories have the
    // same number of lines.
    mScroll->scroll(kScrollToEnd);
}

void HistoryWindow::restoreUndoState()
{
    Editor* editor = Editor::Main;
    if (cameraMode || !editor || !editor->getHistory())
        return;
    editor->getHistory()->restoreForwardHistory();
    // Bringing the branch back changes the history, not yet the scene; the zero offset loads the
    // state that is now current.
    editor->historyRevert(0);
}

void HistoryWindow::setBounds(const GUIRect& bounds)
{
    float w = 0, sceneHeight = 0, restoreHeight = 0;
    bool sx = false, sy = false;
    mSceneButton->getDesiredSize(w, sceneHeight, sx, sy);
    mRestoreButton->getDesiredSize(w, restoreHeight, sx, sy);
    // The list takes what the other rows leave. With bounds 320 high and buttons 20 high: 320 - 20
    // - 20 - 12 - 8 - 2 = 258. In a very low window the result can be negative, hence the limit to
    // 0 below.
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

// Polling the history this way shows undo steps made elsewhere without any notification.
void HistoryWindow::animateSelf() { updateList(); }

bool HistoryWindow::focusedInputKey(const Input& input) { return mOutline->focusedInputKey(input); }

void HistoryWindow::onHide() { AutoWindow::onHide(); }

}  // namespace qorv
