#pragma once

// The "History" tool window: the undo states of the main history or of the camera
// track as a list, the current state marked, the states redo would bring back dimmed.
// Selecting a line jumps there; "Restore Undo State" brings back the redo branch the
// last change cut off.
//
// The editor registers one under the id "history". Main thread only.

#include "gui/AutoWindow.h"
#include "gui/GUIDraw.h"
#include "gui/Outline.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qorv {

class Button;
class History;
class HistoryExtra;
class HistoryWindow;
class ScrollBox;

// A flat list of the states of one history, one text line each, without tree lines.
class HistoryOutline : public Outline {
public:
    struct UndoLine {
        std::string text;
        uint64_t size = 0;
        float time = 0.0f;
        uint32_t index = 0;
    };

    // owner: the window whose mode decides which history a selection moves.
    explicit HistoryOutline(HistoryWindow* owner);

    void updateFromTrack(const History& history);
    void updateFromTrack(const HistoryExtra& track);

    // The root stands for the whole list (its child count is the number of lines).
    bool getRoot(Entry& root) override;
    // False for any parent but the root, or an index past the end. The current line is
    // selected; the lines after it (what redo would bring back) are dimmed.
    bool getChild(const Entry& parent, unsigned index, Entry& child) override;
    // False for the root.
    bool getParent(const Entry& entry, Entry& parent) override;
    bool addChild(const Entry&, const Entry&, unsigned) override { return false; }
    // The current line.
    bool getSelected(Entry& entry, unsigned index) override;
    unsigned getSelectedCount() override { return 1; }
    // Jumps to the line's state.
    void select(const Entry& entry, bool add, bool toggle) override;
    void deselect(const Entry&) override {}
    void deselectAll() override {}
    void setCollapsed(const Entry&, bool) override {}
    void setLocked(const Entry&, bool) override {}
    void setVisible(const Entry&, bool) override {}
    void setName(const Entry&, const char*) override {}
    void cellClicked(const Entry&, unsigned) override {}

    const std::vector<UndoLine>& getLines() const { return mLines; }
    uint32_t getCurrentIndex() const { return mCurrentIndex; }
    void detachOwner() { mOwner = nullptr; }

private:
    void setLines(std::vector<UndoLine>&& lines, uint32_t current);

    HistoryWindow* mOwner;
    std::vector<UndoLine> mLines;
    uint32_t mCurrentIndex = 0;
};

class HistoryWindow : public AutoWindow {
public:
    static constexpr float kMinWidth = 180.0f, kMinHeight = 120.0f;
    static constexpr float kDefaultWidth = 260.0f, kDefaultHeight = 320.0f;

    HistoryWindow();
    ~HistoryWindow() override;

    void setBounds(const GUIRect& bounds) override;
    void checkResize() override;
    void animateSelf() override;
    bool focusedInputKey(const Input& input) override;
    void onHide() override;

    // Rebuilds the list from the history shown and scrolls to its end when the number
    // of lines changed.
    void updateList();
    void updateButtonColors();
    void showCamera(bool camera);
    void restoreUndoState();

    bool cameraMode = false;
    HistoryOutline* getOutline() const { return mOutline.get(); }
    Button* getSceneButton() const { return mSceneButton.get(); }
    Button* getCameraButton() const { return mCameraButton.get(); }
    Button* getRestoreButton() const { return mRestoreButton.get(); }
    ScrollBox* getScrollBox() const { return mScroll.get(); }

private:
    SmartReference<HistoryOutline> mOutline;
    SmartReference<Button> mSceneButton;
    SmartReference<ScrollBox> mScroll;
    SmartReference<Button> mCameraButton;
    SmartReference<Button> mRestoreButton;
    uint32_t mLineCount = 0;
    SmartReference<GUITexture> mActiveImage, mInactiveImage;
};

}  // namespace qorv
