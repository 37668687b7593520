#pragma once

// The program's side of the desktop session: the application loop with the repeating
// 1/60 s update timer that drives the tick, the launch step that runs the program's
// init, files the platform asks the program to open, and the platform's quit request
// (window system quit, a close request on the main window, SIGTERM, SIGINT, SIGHUP)
// routed to the program's own quit command.
//
// A run with the headless flag and no script ends itself after kHeadlessTicks ticks
// through that same quit command, so preferences are written as on any quit.
//
// Main thread only (signal handlers only set a flag).

#include <cstdint>
#include <string>
#include <vector>

namespace qorv {
class UIFrame;
}

namespace qorv::platform {

// The program above the desktop layer. It registers these before the loop starts; the
// loop, the views and the quit path call them (an unset entry is skipped, or answers
// false).
struct Program {
    void (*init)() = nullptr;  // launch finished
    void (*update)() = nullptr;  // the tick's steps, in order
    void (*renderViewports)() = nullptr;
    void (*updateBackground)() = nullptr;
    void (*draw)(UIFrame* frame) = nullptr;  // one frame's GUI into its bound output
    void (*quit)(int32_t status, bool immediate) = nullptr;
    bool (*isScripted)() = nullptr;
    void (*setBootScene)(const char* path) = nullptr;  // a file to open once init runs
    void (*openFile)(const char* path) = nullptr;  // a file dropped on or sent to a view
    // The user's quit command: closes the pending undo step of the main frame's input
    // and asks about unsaved changes.
    void (*quitCommand)() = nullptr;
    // The system report the first view writes to the log.
    std::string (*reportText)() = nullptr;
    // After update: whether something shown changed without input or the picture is
    // still refining. Unset: every tick draws.
    bool (*needsRedraw)() = nullptr;
};
void setProgram(const Program& program);
const Program& program();

class LinuxApplication {
public:
    // The timer's period.
    static constexpr double kTickPeriod = 1.0 / 60.0;
    // Ticks a headless run without a script makes before it quits.
    static constexpr uint64_t kHeadlessTicks = 10;

    enum class TerminateReply { Now, Cancel };

    // Before boot: desktop settings that must precede the video layer, and the quit
    // signals. Safe to call more than once.
    static void prepareProcess();
    // Launch finished: the menu, the program's init, then the update timer; then the
    // loop, which never returns (the process ends through the program's quit).
    [[noreturn]] static void run();

    // The launch step alone (tests): menu, init, timer.
    static void applicationDidFinishLaunching();
    // The platform menu. The program's commands live in its own main menu window; the
    // desktop here has no application menu to fill.
    static void createMenu() {}
    // Files the platform asks the program to open, in order: to the main view when it
    // exists, else remembered for init.
    static void openFiles(const std::vector<std::string>& paths);
    // The platform asks the program to quit.
    static TerminateReply applicationShouldTerminate();

    // Acts on the close requests the window manager sent (Alt+F4, a taskbar's Close):
    // on the main frame the program's quit command runs (which asks about unsaved
    // changes); any other frame closes.
    static void handleCloseRequests();

    // A quit signal (SIGTERM, SIGINT, SIGHUP) arrived (handled at the next turn of the loop).
    static bool quitSignalled();
    static void clearQuitSignal();
    // Ticks run since the timer started.
    static uint64_t tickCount();

    // One turn of the loop: waits at most until the next tick is due, handles pending
    // events and signals, and runs the tick when due. Returns whether a tick ran.
    static bool runOnce();
};

}  // namespace qorv::platform
