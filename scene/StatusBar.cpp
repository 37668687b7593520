/*
 * Keeps a row of controls current by polling: animateSelf reads the editor, the bake queue, the
 * log and the memory report and writes the results into controls made once in the constructor. The
 * row is laid out again only when the bake group or the autosave text has to appear or vanish.
 * Bake work goes through one shared set of hooks, where unset ones get defaults, so callers need
 * no null checks. The buttons change the queue or the log and leave it to the next poll to show
 * the effect.
 */
#include "scene/StatusBar.h"

#include "app/AutoSave.h"
#include "core/Log.h"
#include "gui/Buttons.h"
#include "gui/GUIDraw.h"
#include "gui/ProgressBar.h"
#include "gui/Theme.h"
#include "scene/Editor.h"
#include "scene/Scene.h"
#include "scene/SceneObject.h"

#include <cstdio>

namespace qorv {

namespace {

constexpr float kStatusBarGroupGap = 12.0f;
constexpr float kStatusBarSpacing = 4.0f;  // the row's spacing between controls
const vec4 kStatusBarRed(0.9f, 0.2f, 0.2f, 1.0f);
const vec4 kStatusBarYellow(0.9f, 0.9f, 0.2f, 1.0f);

// Until the baking library fills the hooks: a queue that never holds work.
bool sStatusBarQueuePaused = false;

StatusBar::BakeQueue defaultStatusBarQueue()
{
    StatusBar::BakeQueue queue;
    queue.inProgress = [] { return false; };
    // The default queue does remember its pause, so the progress bar can read "(Paused)" even
    // without work.
    queue.paused = [] { return sStatusBarQueuePaused; };
    queue.setPaused = [](bool paused) { sStatusBarQueuePaused = paused; };
    queue.progress = [] { return 0.0f; };
    queue.progressText = [] { return std::string(); };
    queue.cancelAll = [] {};
    queue.bakeProject = [](SceneObject*) { Log::info("bake: not available in this build"); };
    return queue;
}

StatusBar::BakeQueue& statusBarQueue()
{
    // Built on first use, so it is ready whatever the order in which static objects are
    // initialised.
    static StatusBar::BakeQueue queue = defaultStatusBarQueue();
    return queue;
}

float statusBarDesiredWidth(const Control& control)
{
    float width = 0.0f, height = 0.0f;
    bool stretchX = false, stretchY = false;
    control.getDesiredSize(width, height, stretchX, stretchY);
    return width;
}

// Depth first, parents before children.
void bakeStatusBarProjects(SceneObject* object)
{
    if (!object)
        return;
    // The hook runs before the child list is copied, so children it adds to this object before
    // returning are visited too.
    if (object->getType() == fourCC("BAKO"))
        statusBarQueue().bakeProject(object);
    const std::vector<SmartReference<SceneObject>> children = object->children;  // a bake may edit the tree
    for (const SmartReference<SceneObject>& child : children)
        bakeStatusBarProjects(child.get());
}

}  // namespace

void StatusBar::setBakeQueue(const BakeQueue& queue)
{
    const BakeQueue fallback = defaultStatusBarQueue();
    BakeQueue& q = statusBarQueue();
    // Replaces the whole set instead of merging: a hook from an earlier call is lost when the new
    // set leaves it empty. Passing only progress, for example, puts bakeProject back to the
    // default that just logs.
    q = queue;
    // A hook left unset keeps the empty queue's answer.
    if (!q.inProgress)
        q.inProgress = fallback.inProgress;
    if (!q.paused)
        q.paused = fallback.paused;
    if (!q.setPaused)
        q.setPaused = fallback.setPaused;
    if (!q.progress)
        q.progress = fallback.progress;
    if (!q.progressText)
        q.progressText = fallback.progressText;
    if (!q.cancelAll)
        q.cancelAll = fallback.cancelAll;
    if (!q.bakeProject)
        q.bakeProject = fallback.bakeProject;
}

// Refers to the live queue, so a later setBakeQueue shows through a reference already held.
const StatusBar::BakeQueue& StatusBar::getBakeQueue() { return statusBarQueue(); }

StatusBar::BlockedTextBox::~BlockedTextBox() = default;

void StatusBar::BlockedTextBox::setShownText(const std::string& text)
{
    // The poll passes the text on every pass; unchanged text stops here.
    if (text == mShown)
        return;
    mShown = text;
    valueToText();
}

void StatusBar::BlockedTextBox::mouseUp(MouseButton button, float, float, const Input&)
{
    // Acts on release of the left button. Boxes without an action, such as the memory text, ignore
    // the click.
    if (button == Input::LMB && clickAction)
        clickAction();
}

StatusBar::StatusBar() : AutoWindow("Status")
{
    setId(kId);
    setPadding(4, 4, kStatusBarSpacing, 4);

    mConsole = new Button();
    mConsole->setIcon(GUIDraw::createIcon("console.tga").get());
    mConsole->setTooltip("status_bar_console", false);
    mConsole->callback = [] {
        if (Editor::Main)
            Editor::Main->showWindow("console");
    };
    mClear = new Button("Clear");
    mClear->setTooltip("status_bar_clearerror", false);
    mClear->callback = [] { Log::clearLastError(); };
    mError = new BlockedTextBox();
    mError->getFont().setColor(kStatusBarRed);
    mError->setStretchable(true, false);
    mError->clickAction = [] { Log::clearLastError(); };
    mProgress = new ProgressBar("");
    mProgress->desiredWidth = 256.0f;
    mProgress->barStretch = false;
    mProgress->progressFunction = [] { return statusBarQueue().progress(); };
    mBake = new Button("Bake");
    mBake->setTooltip("status_bar_bake", false);
    mBake->callback = [this] { bakeButtonAction(); };
    mCancel = new Button("Cancel");
    mCancel->setTooltip("status_bar_cancel", false);
    mCancel->callback = [] {
        statusBarQueue().cancelAll();
        // The queue is left paused after the cancel, so later work stays held until something
        // resumes it.
        statusBarQueue().setPaused(true);
    };
    mAutoSave = new BlockedTextBox();
    // A fixed width keeps the row still while the text changes length.
    mAutoSave->setFixedWidth(112.0f);
    mMemory = new BlockedTextBox();
    mMemory->setFixedWidth(80.0f);
    // Starts without the optional groups; the first poll adds those that apply.
    assemble(false, false);
}

StatusBar::~StatusBar() = default;

void StatusBar::getDesiredSize(float& width, float& height, bool& stretchX, bool& stretchY) const
{
    width = 128.0f;
    height = 28.0f;
    stretchX = true;
    stretchY = false;
}

// The row itself records what is shown, so there is no separate flag to keep in step.
bool StatusBar::shown(Control* control) const { return hasElement(SmartReference<Control>(control)); }

void StatusBar::assemble(bool bakersShown, bool autoSaveShown)
{
    // The members still hold the controls, so clearing the row does not destroy them and they can
    // be added again.
    clearElements();
    addElement(SmartReference<Control>(mConsole.get()));
    addElement(SmartReference<Control>(mClear.get()));
    addElement(SmartReference<Control>(mError.get()));
    addSpace(kStatusBarGroupGap);
    // Shown, this group is four entries: three controls and a gap. Hidden, it is one gap, which
    // must make up for the three spacings lost, 3 * 4 = 12.
    if (bakersShown) {
        addElement(SmartReference<Control>(mProgress.get()));
        addElement(SmartReference<Control>(mBake.get()));
        addElement(SmartReference<Control>(mCancel.get()));
        addSpace(kStatusBarGroupGap);
    } else {
        // The group's own width stays as a gap, so what follows does not move.
        addSpace(statusBarDesiredWidth(*mProgress) + statusBarDesiredWidth(*mBake) + statusBarDesiredWidth(*mCancel) +
                 3.0f * kStatusBarSpacing + kStatusBarGroupGap);
    }
    if (autoSaveShown) {
        addElement(SmartReference<Control>(mAutoSave.get()));
        addSpace(kStatusBarGroupGap);
    } else {
        // One spacing is made up here, for two entries replaced by one. If the box asks for its
        // fixed 112, the gap is 112 + 4 + 12 = 128.
        addSpace(statusBarDesiredWidth(*mAutoSave) + kStatusBarSpacing + kStatusBarGroupGap);
    }
    addElement(SmartReference<Control>(mMemory.get()));
    arrangeElements();
}

void StatusBar::bakeButtonAction()
{
    BakeQueue& queue = statusBarQueue();
    // One button does both jobs: during work it toggles the pause, otherwise it starts a bake of
    // the whole scene. animateSelf picks its label from the same two states.
    if (queue.inProgress()) {
        queue.setPaused(!queue.paused());
        return;
    }
    Scene* scene = Editor::Main ? Editor::Main->getScene() : nullptr;
    if (scene)
        bakeStatusBarProjects(scene->root.get());
}

bool StatusBar::anyBakersPresent(const SceneObject* object)
{
    if (!object)
        return false;
    const uint32_t type = object->getType();
    if (type == fourCC("BAKO"))
        return true;
    // Nothing below these two types is searched, so a baker there does not bring up the bake
    // group. This also shortens a walk that is made on every poll.
    if (type == fourCC("EXTO") || type == fourCC("MSHO"))
        return false;
    for (const SmartReference<SceneObject>& child : object->children)
        if (anyBakersPresent(child.get()))
            return true;
    return false;
}

std::string StatusBar::autoSaveText(bool queued, bool saving, bool done, int32_t secondsLeft)
{
    char text[32] = "";
    // The flags are tested in rising priority, and a later text overwrites an earlier one: done
    // beats saving, saving beats queued. With none set the text is empty. 125 seconds give "2:05",
    // and a negative time counts as 0:00.
    if (queued) {
        const int32_t seconds = secondsLeft < 0 ? 0 : secondsLeft;
        std::snprintf(text, sizeof(text), "Autosave in %d:%02d", int(seconds / 60), int(seconds % 60));
    }
    if (saving)
        std::snprintf(text, sizeof(text), "Autosaving...");
    if (done)
        std::snprintf(text, sizeof(text), "Autosave Done");
    return text;
}

bool StatusBar::memoryText(uint64_t allocated, uint64_t total, std::string& text, vec4& color)
{
    // Prevents a division by zero; text and color are left untouched.
    if (total == 0)
        return false;
    const double percent = 100.0 * double(allocated) / double(total);
    char buffer[32];
    std::snprintf(buffer, sizeof(buffer), "VRAM: %.0f%%", percent);
    text = buffer;
    // The limits apply to the unrounded value: 6 of 8 units is 75 and yellow, while 89.6 prints as
    // 90% but is still yellow.
    color = percent >= 90.0 ? kStatusBarRed : percent >= 75.0 ? kStatusBarYellow : Theme::textColor;
    return true;
}

void StatusBar::animateSelf()
{
    AutoWindow::animateSelf();
    Editor* editor = Editor::Main;
    const AutoSaveSystem* autoSave = editor ? editor->getAutoSaveSystem() : nullptr;
    const bool autoSaveEnabled = autoSave && autoSave->getAutoSaveEnabled();
    Scene* scene = editor ? editor->getScene() : nullptr;
    const bool bakers = scene && anyBakersPresent(scene->root.get());
    // Compares the wanted state with the row, so a new layout happens only on a change.
    if (shown(mAutoSave.get()) != autoSaveEnabled || shown(mProgress.get()) != bakers)
        assemble(bakers, autoSaveEnabled);

    // The states are read once, so the label, the progress text and the cancel button agree within
    // a pass.
    BakeQueue& queue = statusBarQueue();
    const bool working = queue.inProgress();
    const bool paused = queue.paused();
    mCancel->setEnabled(working);
    // The temporary string lives until the end of this statement, so its c_str() stays valid
    // during setText.
    mProgress->setText(working ? queue.progressText().c_str() : paused ? "(Paused)" : "");
    mProgress->paused = paused;
    mBake->setText(!working ? "Bake" : paused ? "Resume" : "Pause");

    std::string error;
    Log::getLastError(error);
    mError->setShownText(error);
    mClear->setEnabled(!error.empty());

    // autoSaveEnabled implies that autoSave is not null.
    if (autoSaveEnabled)
        mAutoSave->setShownText(autoSaveText(autoSave->getAutoSaveQueued(), autoSave->getAutoSaving(),
                                             autoSave->getAutoSaveComplete(), autoSave->getAutoSaveTime()));

    if (editor) {
        const rux::MemoryReport& memory = editor->getGpuMemoryReport();
        std::string text;
        vec4 color;
        // With no budget reported, the last text and colour stay.
        if (memoryText(memory.allocatedBytes, memory.budgetBytes, text, color)) {
            mMemory->setShownText(text);
            mMemory->getFont().setColor(color);
        }
    }
}

}  // namespace qorv
