/*
 * Keeps one process-wide progress panel of nested levels, each with a label and a bar, and shows
 * it in a window or as a line on the terminal. The outermost open creates the panel and its view,
 * push and pop move the current level, and the last close tears both down. Label and progress
 * calls write into the panel's rows and then hand the panel to the view; progress calls also tell
 * the listener and poll for Cancel. The public calls work on a single state object under its lock,
 * and most do nothing while no panel is open.
 */
#include "app/Progress.h"

#include "app/WindowSystem.h"
#include "core/AutoBuffer.h"
#include "core/Log.h"
#include "core/StringFormat.h"
#include "core/Timer.h"
#include "platform/linux/ProgressWindow.h"

#include <cstdarg>
#include <cstdio>
#include <memory>
#include <mutex>
#include <utility>

namespace qorv {

namespace {

// How the open panel is shown.
class ProgressView {
public:
    virtual ~ProgressView() = default;
    // The rows laid out changed (open, push).
    virtual void layout(const Progress::Panel& panel) = 0;
    // A label or a bar changed. progress: a progress call, which repaints at once.
    virtual void update(const Progress::Panel& panel, bool progress) = 0;
    // Handles pending input; true when Cancel was pressed.
    virtual bool pump(const Progress::Panel& panel) = 0;
    // The panel is going away.
    virtual void finish(const Progress::Panel& panel) = 0;
};

// A one-line bar on standard error for runs without a window.
class TerminalView final : public ProgressView {
public:
    void layout(const Progress::Panel& panel) override { print(panel, false); }
    void update(const Progress::Panel& panel, bool) override { print(panel, false); }
    bool pump(const Progress::Panel&) override { return false; }
    // Forces a last print so that a change held back by the interval still appears, then ends the
    // line so later output starts on a new one.
    void finish(const Progress::Panel& panel) override
    {
        if (!mPrinted)
            return;
        print(panel, true);
        Log::status("\n");
    }

private:
    // At most about ten repaints a second, however often progress is reported.
    static constexpr uint64_t kInterval = Timer::sTicksPerSecond / 10;
    static constexpr size_t kMaxLine = 200;
    static constexpr int kBarWidth = 20;

    // The first line is printed at once. Later ones are skipped within the interval unless forced,
    // and an unchanged line is skipped even then.
    void print(const Progress::Panel& panel, bool force)
    {
        const uint64_t now = Timer::ticks();
        if (mPrinted && !force && now - mLastPrint < kInterval)
            return;
        const std::string line = compose(panel);
        if (mPrinted && line == mLastLine)
            return;
        // The carriage return writes over the previous line, so a shorter line needs padding to
        // hide the old tail: 30 characters after 40 get 10 spaces.
        std::string out = "\r" + line;
        if (line.size() < mLastLine.size())
            out.append(mLastLine.size() - line.size(), ' ');
        Log::status(out.c_str());
        mLastLine = line;
        mLastPrint = now;
        mPrinted = true;
    }

    static std::string compose(const Progress::Panel& panel)
    {
        float value = panel.rows[panel.currentRow].value;
        // Clamps to 0..1, and a NaN becomes 0 because it fails the first comparison. Without this
        // the fill count could go negative or exceed the bar, and the appends below would get huge
        // sizes.
        value = value > 0.0f ? (value < 1.0f ? value : 1.0f) : 0.0f;
        // Rounds to the nearest cell: 0.33 gives 6.6 + 0.5, so 7 of 20 cells are filled and the
        // text says 33%.
        const int filled = (int)(value * kBarWidth + 0.5f);
        std::string line = panel.title;
        line += " [";
        line.append((size_t)filled, '#');
        line.append((size_t)(kBarWidth - filled), '-');
        char percent[16];
        std::snprintf(percent, sizeof(percent), "] %3d%%", (int)(value * 100.0f + 0.5f));
        line += percent;
        // The bar shows the current row alone, while the labels of all open levels are joined into
        // a path.
        for (uint32_t i = 0; i < panel.levelCount; ++i) {
            if (panel.rows[i].label.empty())
                continue;
            line += i == 0 ? "  " : " > ";
            line += panel.rows[i].label;
        }
        // Control characters would break the line apart.
        for (char& c : line)
            if ((unsigned char)c < 32)
                c = ' ';
        if (line.size() > kMaxLine)
            line.resize(kMaxLine);
        return line;
    }

    std::string mLastLine;
    uint64_t mLastPrint = 0;
    bool mPrinted = false;
};

// The separate progress window.
class WindowView final : public ProgressView {
public:
    explicit WindowView(std::unique_ptr<platform::ProgressWindow> window) : mWindow(std::move(window)) {}

    void layout(const Progress::Panel& panel) override
    {
        build(panel);
        mWindow->draw(mScene);
    }
    void update(const Progress::Panel& panel, bool progress) override
    {
        // A label change only refreshes the scene; it reaches the screen with the next draw, which
        // a progress call or a layout makes.
        build(panel);
        if (progress)
            mWindow->draw(mScene);
    }
    bool pump(const Progress::Panel& panel) override
    {
        build(panel);
        return mWindow->pump(mScene);
    }
    void finish(const Progress::Panel&) override {}

private:
    // Copies the panel into the scene, so the window works from its own data. Uses shownRows and
    // not levelCount, so a popped row stays visible until the next push.
    void build(const Progress::Panel& panel)
    {
        const int32_t height = panel.contentHeight();
        mScene.width = Progress::kPanelWidth;
        mScene.height = height;
        mScene.rows.resize(panel.shownRows);
        for (uint32_t i = 0; i < panel.shownRows; ++i) {
            platform::ProgressScene::Row& row = mScene.rows[i];
            const int32_t step = 40 * (int32_t)i;
            row.label = {16, height - 24 - step, Progress::kRowWidth, Progress::kRowHeight};
            row.bar = {16, height - 40 - step, Progress::kRowWidth, Progress::kRowHeight};
            row.text = panel.rows[i].label;
            row.value = panel.rows[i].value;
        }
        mScene.cancelButton = panel.cancelable;
        mScene.button = {Progress::kPanelWidth - platform::ProgressWindow::kButtonWidth - 8, 0,
                         platform::ProgressWindow::kButtonWidth, platform::ProgressWindow::kButtonHeight};
    }

    std::unique_ptr<platform::ProgressWindow> mWindow;
    platform::ProgressScene mScene;
};

struct State {
    // Recursive because the listener runs while the lock is held: one that calls back into
    // Progress on the same thread would deadlock on a plain mutex.
    std::recursive_mutex mutex;
    std::unique_ptr<Progress::Panel> panel;
    std::unique_ptr<ProgressView> view;
    Progress::Listener listener;
};

// Built on first use, so Progress can be called from other static initializers without depending
// on their order.
State& state()
{
    static State sState;
    return sState;
}

// A total of 0 gives 0 instead of a division by zero; 3 of 4 gives 0.75. A done above total gives
// more than 1, which is not limited here.
float fractionOf(uint64_t done, uint64_t total) { return total == 0 ? 0.0f : (float)done / (float)total; }

// Formats into a growing buffer; an empty text when formatting fails.
std::string formatText(const char* fmt, va_list args)
{
    AutoBuffer<512, char> buffer;
    if (!fmt || !StringFormat::formatArgs(buffer, fmt, args))
        return std::string();
    return std::string(buffer.data);
}

// The row a level index names, or -1 for an index outside the rows.
int32_t rowOf(int32_t level) { return level >= 0 && level < (int32_t)Progress::kRows ? level : -1; }

// Expects the lock held, an open panel and a valid row. Once cancelled, labels are frozen; a null
// name clears the label.
void nameRow(State& s, uint32_t row, const char* name)
{
    Progress::Panel& panel = *s.panel;
    if (panel.cancelled.load())
        return;
    panel.rows[row].label = name ? name : "";
    s.view->update(panel, false);
}

void progressRow(State& s, uint32_t row, float fraction)
{
    Progress::Panel& panel = *s.panel;
    if (panel.cancelled.load())
        return;
    // Only a NaN differs from itself, so this stores 0 for it. Other values are kept as given,
    // even outside 0..1, and the listener sees the same value.
    panel.rows[row].value = fraction == fraction ? fraction : 0.0f;
    if (s.listener)
        s.listener(row, panel.rows[row].value);
    s.view->update(panel, true);
    // Input is handled only here, so Cancel is noticed only while the work reports progress. After
    // that the early return above stops the listener, repaints and polling for this panel.
    if (s.view->pump(panel))
        panel.cancelled.store(true);
}

// depth counts every push, but rows stop at kRows. Deeper levels reuse the last row, so their
// names replace its label, and depth still remembers how many pops are needed.
void pushRow(const char* name)
{
    State& s = state();
    Progress::Panel& panel = *s.panel;
    ++panel.depth;
    if (panel.depth <= Progress::kRows) {
        panel.levelCount = panel.depth;
        panel.currentRow = panel.depth - 1;
    }
    panel.shownRows = panel.levelCount;
    nameRow(s, panel.currentRow, name);
    s.view->layout(panel);
}

}  // namespace

int32_t Progress::Panel::contentHeight() const
{
    // No shown rows count as one, so an empty panel still gets a height of 56, or 72 with a Cancel
    // button.
    const int32_t levels = shownRows == 0 ? 1 : (int32_t)shownRows;
    return (levels - 1) * 32 + (cancelable ? 72 : 56);
}

void Progress::open(const char* title, bool cancelable)
{
    State& s = state();
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    // Only the outermost open sets the title and the Cancel button; nested ones just add a
    // reference to the existing panel.
    if (!s.panel) {
        auto panel = std::make_unique<Panel>();
        panel->title = title ? title : "";
        panel->cancelable = cancelable;
        std::unique_ptr<platform::ProgressWindow> window;
        if (!WindowSystem::getHeadless())
            window = platform::ProgressWindow::create(panel->title.c_str(), kPanelWidth, panel->contentHeight());
        // Creating the window may yield nothing, and a headless run never tries, so both cases
        // fall back to the terminal line.
        if (window)
            s.view = std::make_unique<WindowView>(std::move(window));
        else
            s.view = std::make_unique<TerminalView>();
        s.panel = std::move(panel);
        s.view->layout(*s.panel);
    }
    s.panel->refCount.fetch_add(1);
}

void Progress::close()
{
    State& s = state();
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    if (!s.panel)
        return;
    // fetch_sub returns the count before the subtraction: 2 means another user remains, 1 means
    // this was the last.
    if (s.panel->refCount.fetch_sub(1) > 1)
        return;
    // The view still reads the panel for its final output, so the panel is released last.
    s.view->finish(*s.panel);
    s.view.reset();
    s.panel.reset();
}

void Progress::push(const char* name)
{
    State& s = state();
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    if (s.panel)
        pushRow(name);
}

void Progress::pushFormat(const char* fmt, ...)
{
    State& s = state();
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    if (!s.panel)
        return;
    va_list args;
    va_start(args, fmt);
    const std::string name = formatText(fmt, args);
    va_end(args);
    pushRow(name.c_str());
}

void Progress::pop()
{
    State& s = state();
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    // The base level is never popped, so currentRow cannot wrap below zero.
    if (!s.panel || s.panel->depth <= 1)
        return;
    Panel& panel = *s.panel;
    --panel.depth;
    // At a depth of exactly kRows the last row is already current, so levelCount and currentRow
    // need no change. The view is not told about the pop.
    if (panel.depth < kRows) {
        panel.levelCount = panel.depth;
        panel.currentRow = panel.depth - 1;
    }
}

void Progress::setName(const char* name)
{
    State& s = state();
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    if (s.panel)
        nameRow(s, s.panel->currentRow, name);
}

void Progress::setNameFormat(const char* fmt, ...)
{
    State& s = state();
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    if (!s.panel)
        return;
    va_list args;
    va_start(args, fmt);
    const std::string name = formatText(fmt, args);
    va_end(args);
    nameRow(s, s.panel->currentRow, name.c_str());
}

void Progress::setNameAt(int32_t level, const char* name)
{
    State& s = state();
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    // Levels count from 0, and one outside the rows is ignored rather than moved to the nearest
    // row.
    if (s.panel && rowOf(level) >= 0)
        nameRow(s, (uint32_t)level, name);
}

void Progress::setNameAtFormat(int32_t level, const char* fmt, ...)
{
    State& s = state();
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    if (!s.panel || rowOf(level) < 0)
        return;
    va_list args;
    va_start(args, fmt);
    const std::string name = formatText(fmt, args);
    va_end(args);
    nameRow(s, (uint32_t)level, name.c_str());
}

void Progress::setProgress(float fraction)
{
    State& s = state();
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    if (s.panel)
        progressRow(s, s.panel->currentRow, fraction);
}

// Takes no lock itself; the overload it calls does.
void Progress::setProgress(uint64_t done, uint64_t total) { setProgress(fractionOf(done, total)); }

void Progress::setProgressAt(int32_t level, float fraction)
{
    State& s = state();
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    if (s.panel && rowOf(level) >= 0)
        progressRow(s, (uint32_t)level, fraction);
}

void Progress::setProgressAt(int32_t level, uint64_t done, uint64_t total)
{
    setProgressAt(level, fractionOf(done, total));
}

bool Progress::isOpen()
{
    State& s = state();
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    return s.panel != nullptr;
}

bool Progress::wasCancelled()
{
    State& s = state();
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    // The flag belongs to the panel, so ask before the last close; with no panel the answer is
    // false.
    return s.panel && s.panel->cancelled.load();
}

const Progress::Panel* Progress::getPanel()
{
    State& s = state();
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    // The lock covers only fetching the pointer. It stays valid until the last close, so the
    // caller must keep the panel open while reading it.
    return s.panel.get();
}

void Progress::setListener(Listener listener)
{
    State& s = state();
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    // Kept outside the panel, so it stays in place across open and close. An empty listener turns
    // notification off.
    s.listener = std::move(listener);
}

}  // namespace qorv
