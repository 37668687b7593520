#pragma once

// The status bar ("statusbar") along the bottom of the main frame. Left to right: a
// console button, the log's last error with a button that clears it, the bake queue's
// progress with Bake (or Pause / Resume) and Cancel, the auto-save countdown and the
// share of video memory in use. It polls its sources once a tick and rebuilds its row
// only when bake projects appear or vanish or auto-saving is switched on or off; a
// hidden group leaves a gap of its own width, so the memory text never moves.
//
// The bake queue is reached through hooks the baking library fills at start-up (it
// sits above the scene model); until then the queue is empty and can only be paused.
//
// Main thread only.

#include "core/Function.h"
#include "gui/AutoWindow.h"
#include "gui/TextBox.h"

#include <cstdint>
#include <string>

namespace qorv {

class Button;
class ProgressBar;
class SceneObject;

class StatusBar : public AutoWindow {
public:
    static constexpr const char* kId = "statusbar";

    // The bake queue as the bar sees it.
    struct BakeQueue {
        Function<bool()> inProgress;
        Function<bool()> paused;
        Function<void(bool)> setPaused;
        Function<float()> progress;             // 0..1
        Function<std::string()> progressText;   // "Baking N maps..."
        Function<void()> cancelAll;
        // Queues a bake of the project with the Bake All flags (which resumes a paused
        // queue).
        Function<void(SceneObject*)> bakeProject;
    };
    static void setBakeQueue(const BakeQueue& queue);
    static const BakeQueue& getBakeQueue();

    // A text field that only shows text: no focus, no editing, no menu; a left click
    // runs its action.
    class BlockedTextBox : public TextBox {
    public:
        BlockedTextBox() { trackValue(mShown); }
        ~BlockedTextBox() override;
        void setShownText(const std::string& text);
        bool acceptsTabFocus() const override { return false; }
        void mouseDown(MouseButton, float, float, const Input&) override {}
        void mouseUp(MouseButton button, float x, float y, const Input& input) override;
        ContextMenu* createContextMenu(float, float, const Input&) override { return nullptr; }
        void setFocused(bool) override {}
        void setMouseOver(bool) override {}
        Function<void()> clickAction;

    private:
        std::string mShown;
    };

    StatusBar();
    ~StatusBar() override;

    void getDesiredSize(float& width, float& height, bool& stretchX, bool& stretchY) const override;
    void animateSelf() override;

    // Lays the row out with the bake and auto-save groups shown or as gaps.
    void assemble(bool bakersShown, bool autoSaveShown);
    // Bake: flips the pause of a working queue, else bakes every bake project.
    void bakeButtonAction();

    // Whether the subtree holds a bake project; meshes and external models are not
    // searched (their children are parts of them).
    static bool anyBakersPresent(const SceneObject* object);
    // The countdown text: "Autosave in m:ss" while queued, "Autosaving..." while
    // writing, "Autosave Done" after; empty otherwise.
    static std::string autoSaveText(bool queued, bool saving, bool done, int32_t secondsLeft);
    // "VRAM: n%" and its colour (red from 90 %, yellow from 75 %, the theme's text colour
    // below, judged on the unrounded share). False, nothing set, for a zero total.
    static bool memoryText(uint64_t allocated, uint64_t total, std::string& text, vec4& color);

    Button* getConsoleButton() const { return mConsole.get(); }
    Button* getClearButton() const { return mClear.get(); }
    Button* getBakeButton() const { return mBake.get(); }
    Button* getCancelButton() const { return mCancel.get(); }
    BlockedTextBox* getErrorLine() const { return mError.get(); }
    ProgressBar* getProgressBar() const { return mProgress.get(); }
    BlockedTextBox* getAutoSaveText() const { return mAutoSave.get(); }
    BlockedTextBox* getMemoryText() const { return mMemory.get(); }

private:
    // Part of the row now.
    bool shown(Control* control) const;

    SmartReference<Button> mConsole;
    SmartReference<Button> mClear;
    SmartReference<BlockedTextBox> mError;
    SmartReference<ProgressBar> mProgress;
    SmartReference<Button> mBake;
    SmartReference<Button> mCancel;
    SmartReference<BlockedTextBox> mAutoSave;
    SmartReference<BlockedTextBox> mMemory;
};

}  // namespace qorv
