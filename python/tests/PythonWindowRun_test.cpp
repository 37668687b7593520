// A plug-in window on a virtual X server, driven as a user would with xdotool: the
// program runs a script that opens a "Tools" window; a click on its button, a drag of
// its slider, typing into its text field and folding its drawer reach the script, once
// per change; the frame keeps the outer window's title though a window sits in the
// drawer; closing the window's frame stops the plug-in while the program keeps running.
#include "platform/linux/ProcessTestSupport.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <sstream>
#include <thread>

namespace qorv::test {
namespace {

struct ToolsRun {
    std::string root;
    std::string events;  // the JSON list the script keeps
    std::string output;  // the program's output file
};

// Runs xdotool with the arguments; its standard output, or empty on failure. A search
// waits for the window, which a loaded machine may take long to show.
std::string xdotool(const ToolsRun& run, const std::vector<std::string>& args, double seconds = 30.0)
{
    const std::string output = run.root + "/xdotool.txt";
    const pid_t pid = spawnProgram("xdotool", args, environmentWith({}), output);
    if (pid <= 0 || waitForProcess(pid, seconds) != 0)
        return std::string();
    return readWholeFile(output);
}

// Waits until the script's event list ends with `last` (the script writes it whole).
bool waitForEvents(const ToolsRun& run, const std::string& last, std::string& events)
{
    for (int attempt = 0; attempt < 1200; ++attempt) {
        events = readWholeFile(run.events);
        if (events.size() >= last.size() + 1 && events.compare(events.size() - last.size() - 1, last.size(), last) == 0)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

size_t countEvents(const std::string& events, const std::string& prefix)
{
    size_t count = 0;
    for (size_t at = events.find(prefix); at != std::string::npos; at = events.find(prefix, at + 1))
        ++count;
    return count;
}

void runToolsWindow()
{
    ToolsRun run;
    run.root = makeTempFolder("tools-run");
    ASSERT_FALSE(run.root.empty());
    run.events = run.root + "/events.json";
    run.output = run.root + "/output.txt";
    ASSERT_EQ(mkdir((run.root + "/data").c_str(), 0700), 0);
    const pid_t pid = spawnProgram(
        LANTRIX_BINARY, {std::string(PYTHON_TEST_SCRIPTS) + "/tools_window.py", run.events},
        environmentWith({{"HOME", run.root}, {"XDG_DATA_HOME", run.root + "/data"}}), run.output);
    ASSERT_GT(pid, 0);
    std::string events;
    ASSERT_TRUE(waitForEvents(run, "\"ready\"", events)) << events << readWholeFile(run.output);

    // The frame carries the window's title.
    // A search that meets a window going away while it looks fails at once: look again.
    std::string id;
    for (int attempt = 0; attempt < 20 && id.empty(); ++attempt) {
        id = xdotool(run, {"search", "--sync", "--onlyvisible", "--name", "^Tools$"}, 120.0);
        if (id.empty())
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    ASSERT_FALSE(id.empty()) << readWholeFile(run.output);
    id = id.substr(0, id.find('\n'));
    std::stringstream geometry(xdotool(run, {"getwindowgeometry", "--shell", id}));
    int x = -1, y = -1;
    for (std::string line; std::getline(geometry, line);) {
        if (line.rfind("X=", 0) == 0)
            x = std::stoi(line.substr(2));
        if (line.rfind("Y=", 0) == 0)
            y = std::stoi(line.substr(2));
    }
    ASSERT_GE(x, 0);
    ASSERT_GE(y, 0);
    // Rows below the frame's strip: the button, the slider (stretched over the row),
    // the text field.
    const auto at = [&](int dx, int dy) { return std::vector<std::string>{std::to_string(x + dx), std::to_string(y + dy)}; };
    const auto move = [&](int dx, int dy) {
        std::vector<std::string> args = {"mousemove"};
        for (const std::string& a : at(dx, dy))
            args.push_back(a);
        return args;
    };

    std::vector<std::string> click = move(34, 34);
    click.insert(click.end(), {"click", "1"});
    xdotool(run, click);
    ASSERT_TRUE(waitForEvents(run, "\"click\"", events)) << events;

    // A drag: each move that changes the value runs onChange once.
    std::vector<std::string> press = move(20, 57);
    press.insert(press.end(), {"mousedown", "1"});
    xdotool(run, press);
    for (int attempt = 0; attempt < 1200 && countEvents(events, "\"slider ") == 0; ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        events = readWholeFile(run.events);
    }
    ASSERT_EQ(countEvents(events, "\"slider "), 1u) << "the press moves the knob\n" << events;
    for (int step = 1; step <= 4; ++step) {
        xdotool(run, move(20 + step * 50, 57));
        std::string previous = events;
        for (int attempt = 0; attempt < 1200 && events == previous; ++attempt) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            events = readWholeFile(run.events);
        }
        ASSERT_NE(events, previous) << "no change for step " << step;
    }
    xdotool(run, {"mouseup", "1"});
    EXPECT_EQ(countEvents(events, "\"slider "), 5u) << events;

    std::vector<std::string> focus = move(100, 81);
    focus.insert(focus.end(), {"click", "1"});
    xdotool(run, focus);
    xdotool(run, {"type", "abc"});
    xdotool(run, {"key", "Return"});
    ASSERT_TRUE(waitForEvents(run, "\"enter abc\"", events)) << events;
    xdotool(run, focus);
    xdotool(run, {"type", "x"});
    xdotool(run, {"key", "Escape"});
    ASSERT_TRUE(waitForEvents(run, "\"cancel abc\"", events)) << events;

    // The drawer's header below the field folds it away, and opens it again.
    std::vector<std::string> fold = move(40, 105);
    fold.insert(fold.end(), {"click", "1"});
    xdotool(run, fold);
    ASSERT_TRUE(waitForEvents(run, "\"drawer False\"", events)) << events;
    xdotool(run, fold);
    ASSERT_TRUE(waitForEvents(run, "\"drawer True\"", events)) << events;

    // The frame's close button: the plug-in stops, the program goes on.
    std::vector<std::string> close = move(298, 10);
    close.insert(close.end(), {"click", "1"});
    xdotool(run, close);
    ASSERT_TRUE(waitForEvents(run, "\"shutdown\"", events)) << events;
    EXPECT_EQ(countEvents(events, "\"click\""), 1u) << events;
    EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), 0) << "the program keeps running\n" << readWholeFile(run.output);
    kill(pid, SIGTERM);
    ASSERT_NE(waitForProcess(pid, 60.0), -1) << readWholeFile(run.output);
}

TEST(PythonWindowRunTest, ToolsWindowClicksDragsTypingAndCloseUnderXvfb)
{
    if (!haveVulkanDriver())
        GTEST_SKIP() << "no Vulkan driver installed";
    runInsideXvfb(runToolsWindow, "1920x1080x24", "", 300.0, "script windows are not tested on screen");
}

}  // namespace
}  // namespace qorv::test
