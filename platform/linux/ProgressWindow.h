#pragma once

// The small separate window that shows progress bars and a Cancel button while a long
// operation runs on the main thread. It draws what it is given and reports clicks on
// Cancel; its layout belongs to the caller. Main thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qorv::platform {

// Rectangles in window points with the origin at the bottom left.
struct ProgressRect {
    int32_t x = 0, y = 0, width = 0, height = 0;
};

struct ProgressScene {
    int32_t width = 0;
    int32_t height = 0;
    struct Row {
        ProgressRect label;
        ProgressRect bar;
        std::string text;
        float value = 0.0f;  // 0..1
    };
    std::vector<Row> rows;
    bool cancelButton = false;
    ProgressRect button;
};

class ProgressWindow {
public:
    static constexpr int32_t kButtonWidth = 72;
    static constexpr int32_t kButtonHeight = 24;

    // Null when no window can be opened (no display).
    static std::unique_ptr<ProgressWindow> create(const char* title, int32_t width, int32_t height);
    ~ProgressWindow();
    ProgressWindow(const ProgressWindow&) = delete;
    ProgressWindow& operator=(const ProgressWindow&) = delete;

    // Repaints at once (resizing the window to the scene first).
    void draw(const ProgressScene& scene);
    // Handles the pending events of this window without waiting, leaving other
    // windows' events queued; true when Cancel was clicked since the last call.
    bool pump(const ProgressScene& scene);

    uint32_t windowId() const;

private:
    ProgressWindow() = default;
    struct Impl;
    std::unique_ptr<Impl> mImpl;
};

}  // namespace qorv::platform
