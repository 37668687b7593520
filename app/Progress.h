#pragma once

// Progress of a long operation that runs inside one tick (scene loads, bakes, exports):
// a small panel with up to four labelled bars, one per nesting level, and an optional
// Cancel button. The operation keeps running on the calling thread; it reports through
// these static calls and polls wasCancelled between its steps.
//
// Nested operations share one panel: an open while one is up only counts a reference,
// and the panel goes away with the last close. Every call does nothing while no panel
// is open; naming and progress calls also do nothing once Cancel was pressed.
//
// With a display the panel is a separate window that repaints and takes Cancel clicks
// on every progress call; headless (or without a display) it is a one-line bar on
// standard error, redrawn at most ten times a second.
//
// Levels deeper than four share the last row; pops below the first level are ignored.
// Every call takes one process-wide recursive lock.

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "core/PrintfFormat.h"

namespace qorv {

class Progress {
public:
    static constexpr uint32_t kRows = 4;
    static constexpr int32_t kPanelWidth = 300;
    static constexpr int32_t kRowWidth = 268;
    static constexpr int32_t kRowHeight = 16;

    // The open panel's state.
    struct Panel {
        struct Row {
            std::string label;
            float value = 0.0f;
        };

        std::atomic<int32_t> refCount{0};
        std::string title;
        bool cancelable = false;
        Row rows[kRows];
        uint32_t levelCount = 1;  // rows in use (1-4)
        uint32_t depth = 1;       // open levels; beyond four they share the last row
        uint32_t currentRow = 0;  // the innermost row in use
        uint32_t shownRows = 1;   // rows laid out (a pop leaves its row shown until the next push)
        std::atomic<bool> cancelled{false};

        // Height of the panel's content in points for the rows laid out.
        int32_t contentHeight() const;
    };

    // Opens the panel (title and cancelable count only for the first open) or adds a
    // reference to the open one.
    static void open(const char* title, bool cancelable);
    static void close();

    // Adds a level below the current one, named name.
    static void push(const char* name);
    static void pushFormat(const char* fmt, ...) QORV_PRINTF_FORMAT(1, 2);
    static void pop();

    // Label of the current level, or of level 0-3 (other levels are ignored). The
    // format variants pass an empty label when formatting fails.
    static void setName(const char* name);
    static void setNameFormat(const char* fmt, ...) QORV_PRINTF_FORMAT(1, 2);
    static void setNameAt(int32_t level, const char* name);
    static void setNameAtFormat(int32_t level, const char* fmt, ...) QORV_PRINTF_FORMAT(2, 3);

    // Bar of the current level, or of level 0-3: a fraction, or done / total (0 when
    // total is 0). Repaints and takes Cancel clicks.
    static void setProgress(float fraction);
    static void setProgress(uint64_t done, uint64_t total);
    static void setProgressAt(int32_t level, float fraction);
    static void setProgressAt(int32_t level, uint64_t done, uint64_t total);

    static bool isOpen();
    // True while a panel is open and its Cancel button was pressed.
    static bool wasCancelled();

    // The open panel, or null. Read it on the thread that drives the progress.
    static const Panel* getPanel();

    // Hears each bar change the panel takes (not those after Cancel or with no panel
    // open): the row and its new value, on the reporting thread under the lock. Lets a
    // caller follow an operation without a display; an empty listener removes it.
    using Listener = std::function<void(uint32_t row, float value)>;
    static void setListener(Listener listener);
};

}  // namespace qorv
