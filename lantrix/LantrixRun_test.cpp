// The built program, run as a user would: headless on the CPU Vulkan driver, with a
// broken Vulkan set-up, and with windows on a virtual X server.
#include "platform/linux/ProcessTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
// After the test framework, as Xlib is.
#include "app/X11WindowFind_testutil.h"
#include "lantrix/StuckProgramReport.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <chrono>
#include <initializer_list>
#include <optional>
#include <sys/stat.h>

namespace qorv::test {
namespace {

struct Home {
    std::string root;
    std::string user;  // the per-user folder
    std::string output;

    Home() : root(makeTempFolder("run")), user(root + "/data/Quorvane Lantrix 5"), output(root + "/output.txt") {}

    std::vector<std::string> env(std::vector<std::pair<std::string, std::string>> more = {}) const
    {
        more.insert(more.begin(), {{"HOME", root}, {"XDG_DATA_HOME", root + "/data"}});
        return environmentWith(more);
    }
};

TEST(LantrixRunTest, HeadlessBootTicksAndQuits)
{
    if (!haveVulkanDriver())
        GTEST_SKIP() << "no Vulkan driver installed";
    const Home home;
    ASSERT_FALSE(home.root.empty());
    const pid_t pid = spawnProgram(LANTRIX_BINARY, {"-headless"}, home.env(), home.output);
    ASSERT_GT(pid, 0);
    const int status = waitForProcess(pid, 120.0);
    const std::string output = readWholeFile(home.output);
    ASSERT_NE(status, -1) << "still running\n" << output;
    ASSERT_TRUE(WIFEXITED(status)) << output;
    EXPECT_EQ(WEXITSTATUS(status), 0) << output;

    const std::string log = readWholeFile(home.user + "/log.txt");
    EXPECT_NE(log.find("Lantrix Build: 5022\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("GPU: "), std::string::npos) << log;
    EXPECT_EQ(log.find("GPU: not started"), std::string::npos) << log;
    // Standard output was flushed before the process ended: it holds the whole log, its
    // lines whole. The progress bar's status lines on standard error (each run of '\r'
    // redraws ends with a line break before the next log line) are left out; a CR LF
    // (the report's line end) is no redraw.
    ASSERT_FALSE(log.empty());
    std::string logged;
    for (size_t i = 0; i < output.size();) {
        if (output[i] == '\r' && (i + 1 == output.size() || output[i + 1] != '\n')) {
            const size_t end = output.find('\n', i);
            i = end == std::string::npos ? output.size() : end + 1;
            continue;
        }
        logged += output[i++];
    }
    EXPECT_NE(logged.find(log.substr(0, log.size() - 1)), std::string::npos) << output;
    EXPECT_TRUE(pathExists(home.user + "/prefs.txt"));
    EXPECT_TRUE(pathExists(home.user + "/workspaces"));
}

TEST(LantrixRunTest, BrokenVulkanEndsWithAFailureQuickly)
{
    const Home home;
    ASSERT_FALSE(home.root.empty());
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = spawnProgram(
        LANTRIX_BINARY, {"-headless"}, home.env({{"VK_ICD_FILENAMES", home.root + "/no-such-driver.json"}}),
        home.output);
    ASSERT_GT(pid, 0);
    const int status = waitForProcess(pid, 30.0);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const std::string output = readWholeFile(home.output);
    ASSERT_NE(status, -1) << output;
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_NE(WEXITSTATUS(status), 0) << output;
    EXPECT_LT(seconds, 10.0);
    EXPECT_NE(output.find("graphics device did not start"), std::string::npos) << output;
    EXPECT_FALSE(pathExists(home.user + "/prefs.txt"));  // boot failed before anything was saved
}

// `cmake --install` of the build folder into the prefix.
void installInto(const Home& home, const std::string& prefix)
{
    const pid_t install = spawnProgram(LANTRIX_CMAKE, {"--install", LANTRIX_BUILD_DIR, "--prefix", prefix},
                                       environmentWith({}), home.root + "/install.txt");
    ASSERT_GT(install, 0);
    ASSERT_EQ(waitForProcess(install, 120.0), 0) << readWholeFile(home.root + "/install.txt");
}

// Installed into a prefix and started from another folder, the program finds its
// data beside itself.
TEST(LantrixRunTest, InstalledProgramRunsFromAnyFolder)
{
    if (!haveVulkanDriver())
        GTEST_SKIP() << "no Vulkan driver installed";
    const Home home;
    ASSERT_FALSE(home.root.empty());
    const std::string prefix = home.root + "/prefix";
    ASSERT_NO_FATAL_FAILURE(installInto(home, prefix));
    EXPECT_TRUE(pathExists(prefix + "/share/lantrix/data/gui/defaultHotkeys.json"));
    EXPECT_TRUE(pathExists(prefix + "/share/lantrix/data/shader"));

    for (const std::string& folder : {std::string("/"), home.root}) {
        SCOPED_TRACE(folder);
        const pid_t pid = spawnProgram(prefix + "/bin/lantrix", {"-headless"}, home.env(), home.output, folder);
        ASSERT_GT(pid, 0);
        const int status = waitForProcess(pid, 120.0);
        const std::string output = readWholeFile(home.output);
        ASSERT_NE(status, -1) << "still running\n" << output;
        ASSERT_TRUE(WIFEXITED(status)) << output;
        EXPECT_EQ(WEXITSTATUS(status), 0) << output;
        EXPECT_EQ(output.find("data folder is missing"), std::string::npos) << output;
    }
}

// Without its data folder the program stops at once with one clear line.
TEST(LantrixRunTest, MissingDataFolderIsOneErrorAndStatus1)
{
    const Home home;
    ASSERT_FALSE(home.root.empty());
    const std::string bin = home.root + "/bin";
    ASSERT_EQ(mkdir(bin.c_str(), 0700), 0);
    // A second name for the built program, with no share/lantrix beside it.
    if (link(LANTRIX_BINARY, (bin + "/lantrix").c_str()) != 0)
        GTEST_SKIP() << "the build folder is on another file system than the test's home";
    const pid_t pid = spawnProgram(bin + "/lantrix", {"-headless"}, home.env(), home.output, home.root);
    ASSERT_GT(pid, 0);
    const int status = waitForProcess(pid, 30.0);
    const std::string output = readWholeFile(home.output);
    ASSERT_NE(status, -1) << output;
    ASSERT_TRUE(WIFEXITED(status)) << output;
    EXPECT_EQ(WEXITSTATUS(status), 1) << output;
    EXPECT_NE(output.find("the program's data folder is missing (looked for " + bin + "/../share/lantrix/data)"),
              std::string::npos)
        << output;
    EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 1) << output;
    EXPECT_FALSE(pathExists(home.user + "/log.txt"));
}

// Inside the virtual X server: the main window, presented frames, and SIGTERM through
// the program's quit.
void runMainWindow()
{
    const Home home;
    ASSERT_FALSE(home.root.empty());
    const pid_t pid = spawnProgram(LANTRIX_BINARY, {}, home.env(), home.output);
    ASSERT_GT(pid, 0);

    // The screen is 1920 x 1080 with a white root window. The main window's default
    // place is x 192, y 108 (either way up), 1536 x 864; once frames are presented that
    // area shows the GUI (the viewport in its middle) and everything else is white.
    const int W = 1920, H = 1080;
    const std::string shot = home.root + "/screen.rgb";
    std::string problem = "no screenshot";
    bool presented = false;
    for (int attempt = 0; attempt < 120 && !presented; ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        const pid_t grab = spawnProgram("/usr/bin/import", {"-window", "root", "-depth", "8", "rgb:" + shot},
                                        environmentWith({}), home.root + "/import.txt");
        if (grab <= 0 || waitForProcess(grab, 20.0) != 0)
            continue;
        const std::string pixels = readWholeFile(shot);
        if (pixels.size() != size_t(W) * H * 3) {
            problem = "screenshot of " + std::to_string(pixels.size()) + " bytes";
            continue;
        }
        int left = W, right = -1, top = H, bottom = -1;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const auto* p = reinterpret_cast<const unsigned char*>(&pixels[(size_t(y) * W + x) * 3]);
                if (p[0] == 255 && p[1] == 255 && p[2] == 255)
                    continue;
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        const auto* centre = reinterpret_cast<const unsigned char*>(&pixels[(size_t(540) * W + 960) * 3]);
        const int c[3] = {centre[0], centre[1], centre[2]};
        // The centre is the Classic workspace's viewport showing the scene's sky: drawn,
        // so neither the white root window nor a black frame that was never presented.
        const bool background = !(c[0] == 255 && c[1] == 255 && c[2] == 255) && (c[0] + c[1] + c[2]) > 30;
        problem = "window area " + std::to_string(left) + "," + std::to_string(top) + " to " + std::to_string(right) +
                  "," + std::to_string(bottom) + ", centre " + std::to_string(c[0]) + "," + std::to_string(c[1]) + "," +
                  std::to_string(c[2]);
        presented = left == 192 && top == 108 && right == 192 + 1536 - 1 && bottom == 108 + 864 - 1 && background;
    }
    EXPECT_TRUE(presented) << problem << "\n" << readWholeFile(home.output);

    kill(pid, SIGTERM);
    const int status = waitForProcess(pid, 30.0);
    ASSERT_NE(status, -1) << "SIGTERM did not end the program\n" << readWholeFile(home.output);
    ASSERT_TRUE(WIFEXITED(status)) << readWholeFile(home.output);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // The quit command ran: it wrote the preferences with the window's placement.
    const std::string prefs = readWholeFile(home.user + "/prefs.txt");
    EXPECT_NE(prefs.find("windowWidth 1536"), std::string::npos) << prefs;
    EXPECT_NE(prefs.find("windowX 192"), std::string::npos) << prefs;
}

// Inside the virtual X server: the installed program, started from another folder,
// boots into the shipped "Classic" workspace on a real dock. The dock's separators are
// 3-pixel strips of (22, 22, 28) between the columns; Classic has three columns, 300
// and 292 points wide at the sides, inside the main frame's 3-point border.
void runClassicDock()
{
    const Home home;
    ASSERT_FALSE(home.root.empty());
    const std::string prefix = home.root + "/prefix";
    ASSERT_NO_FATAL_FAILURE(installInto(home, prefix));
    const pid_t pid = spawnProgram(prefix + "/bin/lantrix", {}, home.env(), home.output, home.root);
    ASSERT_GT(pid, 0);

    const int W = 1920, H = 1080, left = 192, right = 192 + 1536;
    const std::string shot = home.root + "/screen.rgb";
    std::vector<std::pair<int, int>> strips;  // x and width of each separator on the middle row
    // The viewport between them draws its scene right up to both separators.
    const std::vector<std::pair<int, int>> expected{{left + 3 + 300, 3}, {right - 3 - 292 - 3, 3}};
    for (int attempt = 0; attempt < 120 && strips != expected; ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        const pid_t grab = spawnProgram("/usr/bin/import", {"-window", "root", "-depth", "8", "rgb:" + shot},
                                        environmentWith({}), home.root + "/import.txt");
        if (grab <= 0 || waitForProcess(grab, 20.0) != 0)
            continue;
        const std::string pixels = readWholeFile(shot);
        if (pixels.size() != size_t(W) * H * 3)
            continue;
        strips.clear();
        for (int x = left; x < right; ++x) {
            const auto* p = reinterpret_cast<const unsigned char*>(&pixels[(size_t(H / 2) * W + x) * 3]);
            const bool separator = std::abs(p[0] - 22) <= 2 && std::abs(p[1] - 22) <= 2 && std::abs(p[2] - 28) <= 2;
            if (!separator)
                continue;
            if (!strips.empty() && strips.back().first + strips.back().second == x)
                ++strips.back().second;
            else
                strips.emplace_back(x, 1);
        }
        // One-pixel lines of the same colour inside the panels (the outline's columns)
        // are no separators.
        std::erase_if(strips, [](const std::pair<int, int>& strip) { return strip.second < 3; });
    }
    std::string seen;
    for (const auto& [x, width] : strips)
        seen += " " + std::to_string(x) + "+" + std::to_string(width);
    EXPECT_EQ(strips, expected) << "separators at" << seen << "\n" << readWholeFile(home.output);

    kill(pid, SIGTERM);
    const int status = waitForProcess(pid, 30.0);
    ASSERT_NE(status, -1) << "SIGTERM did not end the program\n" << readWholeFile(home.output);
    ASSERT_TRUE(WIFEXITED(status)) << readWholeFile(home.output);
    EXPECT_EQ(WEXITSTATUS(status), 0);

    // Nothing went wrong on the way: the log names no failure.
    std::string log = readWholeFile(home.user + "/log.txt");
    ASSERT_FALSE(log.empty());
    std::string lower = log;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    for (const char* word : {"error", "cannot", "could not", "failed", "refused"})
        EXPECT_EQ(lower.find(word), std::string::npos) << word << "\n" << log;
    // The fresh per-user folder got the shipped workspaces, each as shipped, except the
    // active one, which the quit wrote back from the live layout: the same windows in
    // the same order.
    for (const char* name : {"Classic", "Setup", "Texture", "Render", "Animate"}) {
        const std::string file = std::string("/") + name + ".json";
        const std::string installed = readWholeFile(prefix + "/share/lantrix/data/workspace" + file);
        EXPECT_FALSE(installed.empty()) << name;
        const std::string saved = readWholeFile(home.user + "/workspaces" + file);
        if (std::string(name) != "Classic") {
            EXPECT_EQ(saved, installed) << name;
            continue;
        }
        size_t at = 0;
        for (const char* id : {"\"scene\"", "\"viewportcontainer0\"", "\"material\"", "\"rendersettings\""}) {
            at = saved.find(id, at);
            EXPECT_NE(at, std::string::npos) << id << " in the saved Classic\n" << saved;
            if (at == std::string::npos)
                break;
        }
    }
}

// Without -headless and without a display to open windows on, the program says so in
// one line and ends with status 1 instead of running unseen.
TEST(LantrixRunTest, NoDisplayIsOneLineAndStatus1)
{
    const Home home;
    ASSERT_FALSE(home.root.empty());
    for (const char* display : {"", ":1999"}) {  // none, and a server that does not answer
        SCOPED_TRACE(display);
        const pid_t pid = spawnProgram(LANTRIX_BINARY, {}, home.env({{"DISPLAY", display}, {"WAYLAND_DISPLAY", ""}}),
                                       home.output);
        ASSERT_GT(pid, 0);
        const int status = waitForProcess(pid, 60.0);
        const std::string output = readWholeFile(home.output);
        ASSERT_NE(status, -1) << "still running\n" << output;
        ASSERT_TRUE(WIFEXITED(status)) << output;
        EXPECT_EQ(WEXITSTATUS(status), 1) << output;
        EXPECT_NE(output.find("no display to open windows on; run with -headless for scripted work"),
                  std::string::npos)
            << output;
    }
}

// A headless run given a scene it cannot read ends with status 1 after the log line
// naming it; the relative name is resolved against the folder the run started in.
TEST(LantrixRunTest, HeadlessRunWithAnUnreadableSceneEndsWithStatus1)
{
    if (!haveVulkanDriver())
        GTEST_SKIP() << "no Vulkan driver installed";
    const Home home;
    ASSERT_FALSE(home.root.empty());
    const pid_t pid = spawnProgram(LANTRIX_BINARY, {"-headless", "missing.lqscene"}, home.env(), home.output, home.root);
    ASSERT_GT(pid, 0);
    const int status = waitForProcess(pid, 120.0);
    const std::string output = readWholeFile(home.output);
    ASSERT_NE(status, -1) << "still running\n" << output;
    ASSERT_TRUE(WIFEXITED(status)) << output;
    EXPECT_EQ(WEXITSTATUS(status), 1) << output;
    EXPECT_NE(output.find("cannot open scene file " + home.root + "/missing.lqscene"), std::string::npos) << output;
}

// The top-level window of process pid, once it is mapped; 0 before.
Window mappedWindowOf(Display* display, pid_t pid)
{
    const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", True);
    if (pidAtom == None)
        return 0;
    Window root = DefaultRootWindow(display), parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, root, &root, &parent, &children, &count))
        return 0;
    Window found = 0;
    for (unsigned int i = 0; i < count && !found; ++i) {
        Atom type = None;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        XWindowAttributes attributes{};
        if (XGetWindowProperty(display, children[i], pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after,
                               &data) == Success &&
            data && format == 32 && items == 1 && *reinterpret_cast<unsigned long*>(data) == (unsigned long)pid &&
            XGetWindowAttributes(display, children[i], &attributes) && attributes.map_state == IsViewable)
            found = children[i];
        if (data)
            XFree(data);
    }
    if (children)
        XFree(children);
    return found;
}

// Inside the virtual X server: the window manager's close request (what Alt+F4 and a
// taskbar's Close send) on the main window runs the program's quit command.
void runWindowManagerClose()
{
    const Home home;
    ASSERT_FALSE(home.root.empty());
    const pid_t pid = spawnProgram(LANTRIX_BINARY, {}, home.env(), home.output);
    ASSERT_GT(pid, 0);
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    Window window = 0;
    for (int attempt = 0; attempt < 600 && !window; ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        window = mappedWindowOf(display, pid);
    }
    ASSERT_NE(window, 0u) << readWholeFile(home.output);

    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XFlush(display);
    XCloseDisplay(display);

    const int status = waitForProcess(pid, 60.0);
    const std::string output = readWholeFile(home.output);
    ASSERT_NE(status, -1) << "the close request did not end the program\n" << output;
    ASSERT_TRUE(WIFEXITED(status)) << output;
    EXPECT_EQ(WEXITSTATUS(status), 0) << output;
    // The quit command ran: it wrote the preferences with the window's placement.
    const std::string prefs = readWholeFile(home.user + "/prefs.txt");
    EXPECT_NE(prefs.find("windowWidth 1536"), std::string::npos) << prefs << output;
}

// Polls until the condition holds, every pollMs milliseconds; false when it still did
// not after the time.
template <class Condition>
bool waitUntil(Condition condition, double seconds, int pollMs = 100)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(pollMs));
    }
    return true;
}

// The real program in a window inside the virtual X server, with a stand-in for the
// desktop's panel program ("zenity", a shell script) first on PATH. Going out of scope
// ends the program and closes the display, so a step that fails leaves nothing behind.
class WindowedRun {
public:
    explicit WindowedRun(const Home& home) : mHome(home) {}
    ~WindowedRun()
    {
        if (pid > 0)
            waitForProcess(pid, 0.0);  // kills it and collects it
        if (display)
            XCloseDisplay(display);
    }

    // Writes the stand-ins (the panel program and any more tools), starts the program,
    // waits up to 60 s for its main window and gives that window the keyboard. Fails the test (fatally) when a step does not happen.
    void start(const std::string& panelScript, const std::vector<std::pair<std::string, std::string>>& moreTools = {})
    {
        const std::string bin = mHome.root + "/bin";
        ASSERT_EQ(mkdir(bin.c_str(), 0700), 0);
        std::vector<std::pair<std::string, std::string>> tools = moreTools;
        tools.emplace_back("zenity", panelScript);
        for (const auto& [name, script] : tools) {
            std::ofstream(bin + "/" + name) << script;
            ASSERT_EQ(chmod((bin + "/" + name).c_str(), 0700), 0);
        }
        const char* path = std::getenv("PATH");
        pid = spawnProgram(LANTRIX_BINARY, {}, mHome.env({{"PATH", bin + ":" + (path ? path : "/usr/bin:/bin")}}),
                           mHome.output);
        ASSERT_GT(pid, 0);
        display = XOpenDisplay(nullptr);
        ASSERT_NE(display, nullptr);
        // Windows come and go while the tests search the tree: a property read of one
        // that has just gone is no failure.
        XSetErrorHandler(&qorv::testing::ignoreXError);
        ASSERT_TRUE(waitUntil([&] { return (window = mappedWindowOf(display, pid)) != 0; }, 60.0))
            << "the main window did not show within 60 s\n" << readWholeFile(mHome.output);
        focusMainWindow();
    }

    // Without a window manager the keyboard stays where a closed window left it.
    void focusMainWindow()
    {
        XSetInputFocus(display, window, RevertToParent, CurrentTime);
        XSync(display, False);
    }

    // Runs xdotool with the arguments and waits up to 20 s for it to succeed.
    void xdotool(const std::vector<std::string>& arguments)
    {
        const pid_t tool = spawnProgram("xdotool", arguments, environmentWith({}), mHome.root + "/xdotool.txt");
        ASSERT_GT(tool, 0);
        ASSERT_EQ(waitForProcess(tool, 20.0), 0) << readWholeFile(mHome.root + "/xdotool.txt");
    }

    // Keys reach the commands once the workspace is built (its load starts every frame's
    // input afresh), and not while a progress window holds the keyboard during a load or
    // an import. So a step types its chords, in order, until done() holds, for up to
    // 90 s; false (and a failure naming what) when it never does.
    template <class Done>
    bool typeUntil(std::initializer_list<const char*> chords, Done done, const char* what)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(90);
        while (std::chrono::steady_clock::now() < end) {
            for (const char* chord : chords)
                xdotool({"key", chord});
            if (waitUntil(done, 3.0))
                return true;
        }
        ADD_FAILURE() << what << " did not happen within 90 s\n" << readWholeFile(mHome.user + "/log.txt");
        return false;
    }

    // Ends the program with SIGTERM; its wait status, -1 when it did not end within 30 s.
    int terminate()
    {
        kill(pid, SIGTERM);
        const int status = waitForProcess(pid, 30.0);
        pid = 0;
        return status;
    }

    pid_t pid = 0;
    Display* display = nullptr;
    Window window = 0;

private:
    const Home& mHome;
};

// Inside the virtual X server: the shipped hotkeys, typed into the main window, run the
// editor's commands. The desktop's panel program is a stand-in on PATH: a save panel
// answers the path in "save.answer", an open panel the one in "open.answer", an import
// panel the model, and a question (the save prompt, should the camera's last move
// count as a change) "No"; each appends its kind to "panels.log". Quitting at the end
// writes the active workspace back to its file.
void runHotkeys()
{
    const Home home;
    ASSERT_FALSE(home.root.empty());
    const std::string model = home.root + "/hotkeycube.stl", first = home.root + "/first.lqscene",
                      plain = home.root + "/plain.lqscene", third = home.root + "/third.lqscene";
    std::ofstream(model) << "solid t\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 10 0 0\nvertex 0 10 0\n"
                            "endloop\nendfacet\nendsolid t\n";
    auto answerSave = [&](const std::string& path) { std::ofstream(home.root + "/save.answer") << path << "\n"; };
    answerSave(first);
    // A binding the hotkey editor recorded in an earlier run: Shift+K opens a scene
    // (and replaces Ctrl+O).
    std::filesystem::create_directories(home.user);
    std::ofstream(home.user + "/userHotkeys.json")
        << "{\"hotkeys\": [{\"command\": \"file_open_scene\", \"modifiers\": \"Shift\", \"action\": \"K\"}]}\n";
    WindowedRun run(home);
    ASSERT_NO_FATAL_FAILURE(run.start("#!/bin/sh\n"
                                      "case \"$*\" in\n"
                                      "*--save*) echo save >> \"$HOME/panels.log\"; cat \"$HOME/save.answer\" ;;\n"
                                      "*--multiple*) echo import >> \"$HOME/panels.log\"; echo \"" +
                                      model +
                                      "\" ;;\n"
                                      "*--question*) echo question >> \"$HOME/panels.log\"; echo No; exit 1 ;;\n"
                                      "*) echo open >> \"$HOME/panels.log\"; cat \"$HOME/open.answer\" ;;\n"
                                      "esac\n"));

    auto panels = [&] { return readWholeFile(home.root + "/panels.log"); };
    auto holdsCube = [](const std::string& file) { return readWholeFile(file).find("hotkeycube") != std::string::npos; };

    // Each step types its keys until their effect shows, so every step is one whose
    // repetition changes nothing more: saving to the same file, undo at the first
    // state, redo at the last, framing again, a panel seen once.
    auto panelSeen = [&](const char* kind) { return [&, kind] { return panels().find(kind) != std::string::npos; }; };

    ASSERT_TRUE(run.typeUntil({"ctrl+shift+s"}, [&] { return pathExists(first); }, "save as"));
    ASSERT_FALSE(holdsCube(first));
    // Ctrl+I imports the chosen model; Ctrl+S writes the scene to its own file.
    ASSERT_TRUE(run.typeUntil({"ctrl+i"}, panelSeen("import"), "the import panel"));
    ASSERT_TRUE(run.typeUntil({"ctrl+s"}, [&] { return holdsCube(first); }, "import and save"));
    // Ctrl+Z takes the import back, Ctrl+Y brings it back.
    ASSERT_TRUE(run.typeUntil({"ctrl+z", "ctrl+s"}, [&] { return pathExists(first) && !holdsCube(first); }, "undo"));
    const std::string undone = readWholeFile(first);
    ASSERT_TRUE(run.typeUntil({"ctrl+y", "ctrl+s"}, [&] { return holdsCube(first); }, "redo"));
    // The first model of an empty scene is framed by its import. A second, far larger
    // model joins a scene that has one, so the camera stays; Shift+F then frames the
    // scene: the camera moves, and the saved scene with it.
    auto cubes = [&](const std::string& file) {
        const std::string text = readWholeFile(file);
        size_t n = 0;
        for (size_t at = text.find("hotkeycube"); at != std::string::npos; at = text.find("hotkeycube", at + 1))
            ++n;
        return n;
    };
    const size_t oneModel = cubes(first);
    std::ofstream(model, std::ios::trunc)
        << "solid t\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1000 0 0\nvertex 0 1000 0\n"
           "endloop\nendfacet\nendsolid t\n";
    std::ofstream(home.root + "/panels.log", std::ios::trunc).flush();
    ASSERT_TRUE(run.typeUntil({"ctrl+i"}, panelSeen("import"), "the second import panel"));
    ASSERT_TRUE(run.typeUntil({"ctrl+s"}, [&] { return cubes(first) > oneModel; }, "second import and save"));
    const std::string framedBefore = readWholeFile(first);
    ASSERT_TRUE(run.typeUntil({"shift+f", "ctrl+s"},
                              [&] { return pathExists(first) && readWholeFile(first) != framedBefore; },
                              "frame scene"));
    // Shift+K (the user's binding) opens the scene without the model; Ctrl+Shift+S saves
    // it elsewhere.
    std::ofstream(plain) << undone;
    std::ofstream(home.root + "/open.answer") << plain << "\n";
    answerSave(third);
    ASSERT_TRUE(run.typeUntil({"shift+k"}, panelSeen("open"), "the open panel from the user's binding"));
    ASSERT_TRUE(run.typeUntil({"ctrl+shift+s"}, [&] { return !readWholeFile(third).empty(); }, "save elsewhere"));
    EXPECT_FALSE(holdsCube(third));

    // The quit writes the active workspace back.
    const std::string workspace = home.user + "/workspaces/Classic.json";
    ASSERT_TRUE(pathExists(workspace));
    std::ofstream(workspace, std::ios::trunc).flush();
    const int status = run.terminate();
    const std::string output = readWholeFile(home.output);
    ASSERT_NE(status, -1) << "SIGTERM did not end the program\n" << output;
    ASSERT_TRUE(WIFEXITED(status)) << output;
    EXPECT_EQ(WEXITSTATUS(status), 0) << output;
    EXPECT_NE(readWholeFile(workspace).find("outlineSize"), std::string::npos) << "the workspace was not saved\n" << output;
}

// The command-line arguments of the process that owns the window, NUL-separated; empty
// when the window names no process.
std::string argumentsOf(Display* display, Window window)
{
    const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", True);
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    unsigned long pid = 0;
    if (pidAtom != None &&
        XGetWindowProperty(display, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after, &data) ==
            Success &&
        data && format == 32 && items == 1)
        pid = *reinterpret_cast<unsigned long*>(data);
    if (data)
        XFree(data);
    return pid ? readWholeFile("/proc/" + std::to_string(pid) + "/cmdline") : std::string();
}

// Inside the virtual X server: a damaged model chosen with Ctrl+I shows the program's
// error box titled "Model Import Error", with the reason the log names in the same
// words; answering it leaves the scene as it was. The import panel is a stand-in on PATH
// (as in the hotkeys run) that answers the damaged file, the save panel the path in
// "save.answer"; the box itself is the desktop's own (the box library runs zenity).
void runImportErrorBox()
{
    const Home home;
    ASSERT_FALSE(home.root.empty());
    const std::string model = home.root + "/brokenmodel.ply", before = home.root + "/before.lqscene",
                      after = home.root + "/after.lqscene";
    // Three vertices promised, two given, the face missing.
    std::ofstream(model) << "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\n"
                            "property float z\nelement face 1\nproperty list uchar int vertex_indices\nend_header\n"
                            "0 0 0\n1 0 0\n";
    const std::string reason = "PLY file " + model + " is shorter than its element counts need";
    auto answerSave = [&](const std::string& path) { std::ofstream(home.root + "/save.answer") << path << "\n"; };
    answerSave(before);
    WindowedRun run(home);
    ASSERT_NO_FATAL_FAILURE(run.start("#!/bin/sh\n"
                                      "case \"$*\" in\n"
                                      "*--save*) cat \"$HOME/save.answer\" ;;\n"
                                      "*--multiple*) echo import >> \"$HOME/panels.log\"; echo \"" +
                                      model +
                                      "\" ;;\n"
                                      "*--question*) exec /usr/bin/zenity \"$@\" ;;\n"
                                      "*) exit 1 ;;\n"
                                      "esac\n"));
    Display* display = run.display;
    const std::string title = "Model Import Error";
    // The program's log file: written line by line, unlike its buffered output.
    auto log = [&] { return readWholeFile(home.user + "/log.txt"); };
    auto box = [&] { return qorv::testing::viewableWindowNamed(display, DefaultRootWindow(display), title); };

    ASSERT_TRUE(run.typeUntil({"ctrl+shift+s"}, [&] { return !readWholeFile(before).empty(); }, "the first save"));
    // One Ctrl+I, typed once: keys reach the commands now (the save came), and a second
    // one typed while a loaded machine is slow to show the panel would import again and
    // open a second box once the first is answered.
    run.xdotool({"key", "ctrl+i"});
    ASSERT_TRUE(waitUntil([&] { return pathExists(home.root + "/panels.log"); }, 90.0))
        << "the import panel did not open within 90 s\n" << log();
    Window shown = 0;
    ASSERT_TRUE(waitUntil([&] { return (shown = box()) != 0; }, 60.0))
        << "no viewable window titled \"" << title << "\" within 60 s\n" << log();
    // The box's text is the message the log holds: the file and the reader's reason.
    // The desktop's box program is handed its text as an argument.
    const std::string message = "Cannot import model " + model + ": " + reason;
    const std::string arguments = argumentsOf(display, shown);
    EXPECT_NE(arguments.find(std::string("--text") + '\0' + message + '\0'), std::string::npos) << arguments;
    EXPECT_NE(log().find(message), std::string::npos) << log();
    // Answered with Return (its only button, OK); pressed until it is gone.
    ASSERT_TRUE(waitUntil(
        [&] {
            // The box may close between the search and the press: a press that finds no
            // window is not a failure.
            if (Window w = box()) {
                const pid_t tool = spawnProgram("xdotool", {"windowfocus", "--sync", std::to_string(w), "key", "Return"},
                                                environmentWith({}), home.root + "/xdotool.txt");
                waitForProcess(tool, 20.0);
            }
            return box() == 0;
        },
        60.0))
        << "the box did not close within 60 s";
    run.focusMainWindow();
    // Nothing was added: the scene saved now is the one saved before (the same size; a
    // save counter in the header differs).
    answerSave(after);
    ASSERT_TRUE(run.typeUntil({"ctrl+shift+s"}, [&] { return !readWholeFile(after).empty(); }, "the second save"));
    EXPECT_EQ(readWholeFile(after).size(), readWholeFile(before).size());
    EXPECT_EQ(readWholeFile(after).find("brokenmodel"), std::string::npos);
    EXPECT_EQ(readWholeFile(home.root + "/panels.log"), "import\n");

    const int status = run.terminate();
    ASSERT_NE(status, -1) << "SIGTERM did not end the program within 30 s\n" << readWholeFile(home.output);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << readWholeFile(home.output);
}

// The main menu's command ids, each bound in the user's hotkeys file to a chord of its
// own: Control+Alt+Shift, Control+Alt and Alt+Shift with letters, digits and a few
// marks, skipping what the desktop or the shipped table keeps (F2 is reserved, Alt+Shift+X
// is painting's, Control+Alt with function keys switches consoles on a real server).
struct EveryCommandChord {
    std::string command;
    std::string modifiers;  // as the hotkeys file writes them
    std::string action;
    std::string typed;      // as xdotool names the chord
};

std::vector<EveryCommandChord> everyCommandChords(const std::vector<std::string>& commands)
{
    struct Key {
        std::string action, typed;
    };
    std::vector<Key> keys;
    for (char c = 'A'; c <= 'Z'; ++c)
        keys.push_back({std::string(1, c), std::string(1, char(c - 'A' + 'a'))});
    for (char c = '0'; c <= '9'; ++c)
        keys.push_back({std::string(1, c), std::string(1, c)});
    for (const Key& mark : {Key{",", "comma"}, Key{".", "period"}, Key{"/", "slash"}, Key{"[", "bracketleft"},
                            Key{"]", "bracketright"}, Key{"=", "equal"}, Key{"-", "minus"}})
        keys.push_back(mark);
    const struct {
        const char* file;
        const char* typed;
        bool functionKeys;
    } modifierSets[] = {{"Shift+Control+Alt", "ctrl+alt+shift+", true}, {"Control+Alt", "ctrl+alt+", false},
                        {"Shift+Alt", "alt+shift+", false}};
    std::vector<EveryCommandChord> chords;
    for (const auto& set : modifierSets) {
        std::vector<Key> setKeys = keys;
        if (set.functionKeys)
            for (int f = 1; f <= 12; ++f)
                if (f != 2)
                    setKeys.push_back({"F" + std::to_string(f), "F" + std::to_string(f)});
        for (const Key& key : setKeys) {
            if (std::string(set.file) == "Shift+Alt" && key.action == "X")
                continue;
            if (chords.size() == commands.size())
                return chords;
            chords.push_back({commands[chords.size()], set.file, key.action, set.typed + key.typed});
        }
    }
    return chords;
}

// The menu's command ids in the shipped hotkeys file ("command": "<id>", the nine menus'
// prefixes), in file order.
std::vector<std::string> everyCommandMenuIds()
{
    const std::string text = readWholeFile(std::string(LANTRIX_BUILD_DIR) + "/share/lantrix/data/gui/defaultHotkeys.json");
    std::vector<std::string> ids;
    const std::string key = "\"command\": \"";
    for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + 1)) {
        const size_t start = at + key.size(), end = text.find('"', start);
        const std::string id = text.substr(start, end - start);
        const std::string prefix = id.substr(0, id.find('_'));
        for (const char* menu : {"file", "edit", "view", "scene", "texture", "material", "render", "window", "help"})
            if (prefix == menu)
                ids.push_back(id);
    }
    return ids;
}

// Inside the virtual X server: every command of the main menu, fired by its own key from
// a seeded user hotkeys file, in one program start. After each, Help > Documentation
// (the probe, through a stand-in opener on PATH that records its argument) must answer:
// the program is alive and has handled the keys typed before it. Questions answer "No",
// panels cancel, and no error box may show. Quit comes last and ends with status 0.
void runEveryCommand()
{
    const Home home;
    ASSERT_FALSE(home.root.empty());
    std::vector<std::string> ids = everyCommandMenuIds();
    ASSERT_GT(ids.size(), 100u);
    // The probe and Quit are typed on their own; Quit last. The final renders are left
    // out: each renders full-size images or a whole video on the CPU driver for minutes
    // (the headless every-entry test runs them, the final render's tests render). So are
    // the hybrid and path-traced viewports: on two cores of the CPU driver a traced frame
    // of the whole viewport takes seconds, and the keys behind it wait for each one (the
    // headless every-entry test switches to them, the renderers' tests draw them).
    const std::vector<std::string> leftOut = {"help_docs",      "file_quit",       "render_viewport",
                                              "render_vp_to_clipboard", "render_all_imgs", "render_all_vids",
                                              "render_mode_enable_hybrid", "render_mode_enable_raytracing"};
    ids.erase(std::remove_if(ids.begin(), ids.end(),
                             [&](const std::string& id) {
                                 return std::find(leftOut.begin(), leftOut.end(), id) != leftOut.end();
                             }),
              ids.end());
    ids.push_back("help_docs");
    ids.push_back("file_quit");
    const std::vector<EveryCommandChord> chords = everyCommandChords(ids);
    ASSERT_EQ(chords.size(), ids.size()) << "not enough chords";
    std::filesystem::create_directories(home.user);
    {
        std::ofstream keys(home.user + "/userHotkeys.json");
        keys << "{\"hotkeys\": [";
        for (size_t i = 0; i < chords.size(); ++i)
            keys << (i ? "," : "") << "\n{\"command\": \"" << chords[i].command << "\", \"modifiers\": \""
                 << chords[i].modifiers << "\", \"action\": \"" << chords[i].action << "\"}";
        keys << "\n]}\n";
    }
    std::ofstream(home.user + "/prefs.txt") << "helpDocsAddress https://docs.example.test/lantrix\n";
    WindowedRun run(home);
    ASSERT_NO_FATAL_FAILURE(run.start("#!/bin/sh\n"
                                      "printf '%s\\n' \"$*\" >> \"$HOME/zenity.log\"\n"
                                      "case \"$*\" in\n"
                                      "*--question*) echo No; exit 1 ;;\n"
                                      "*) exit 1 ;;\n"
                                      "esac\n",
                                      {{"xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"$HOME/opened.log\"\n"}}));
    auto opened = [&] {
        const std::string text = readWholeFile(home.root + "/opened.log");
        return size_t(std::count(text.begin(), text.end(), '\n'));
    };
    auto errorBoxes = [&] {
        const std::string text = readWholeFile(home.root + "/zenity.log");
        size_t n = 0;
        for (size_t at = text.find("--error"); at != std::string::npos; at = text.find("--error", at + 1))
            ++n;
        return n;
    };
    const std::string probe = chords[chords.size() - 2].typed;
    // Milliseconds between the key events xdotool sends, each modifier's press and
    // release too: Escape, the probe, the command and the probe are some 26 events, so
    // at 40 ms the typing alone took half a second of the 0.7 s a command took on a
    // quiet machine (beside other tests the ticks take longer than the typing). The
    // program takes one key press a tick whatever the spacing; a few milliseconds keep
    // a modifier let go and pressed again for the next chord two events (SDL reads a
    // release and a press of one key within a millisecond as auto-repeat).
    const std::string keyDelay = "10";
    // Types the keys and the probe behind them, then waits for the opener to record one
    // more call. Frames are slow on the CPU driver beside other tests, so the probe gets
    // its patience (below) first. When it does not answer in that time, its keys went
    // somewhere else: a window a command opened took the keyboard, a text box it focused
    // ate them, or the keyboard moved between the two windows while the chord was typed. Then Escape and
    // the probe are typed every half second, now and then after giving the main window
    // the keyboard again; every other time the probe goes alone, since a text box that
    // takes an Escape arriving in the probe's frame takes the probe with it. Answers
    // whether the probe came at once (true), late (false), or never within 90 s
    // (nullopt). The opener's log is a small file: reading it every 10 ms costs nothing
    // beside the frames, and the next keys go out as soon as the probe answered.
    // How long an answer may take before the keys count as gone astray: three times the
    // slowest of the last eight answers that came at once, between 1.5 and 5 s. A loaded
    // machine's slow frames raise it; on a quiet one a probe gone astray costs 1.5 s, not
    // 5. Nothing is lost when it is too short: a late answer still counts in the steps
    // below, and a command typed again does no harm.
    std::vector<double> answers;
    auto patience = [&] {
        double slowest = 0.5;
        for (size_t k = answers.size() > 8 ? answers.size() - 8 : 0; k < answers.size(); ++k)
            slowest = std::max(slowest, answers[k]);
        return std::clamp(3.0 * slowest, 1.5, 5.0);
    };
    auto answered = [&](size_t count, const std::chrono::steady_clock::time_point& since) {
        if (!waitUntil([&] { return opened() >= count; }, patience(), 10))
            return false;
        answers.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count());
        return true;
    };
    // What the program was doing when a probe never answered (for the failure's message).
    std::string stuck;
    auto probeUntil = [&](std::vector<std::string> keys) -> std::optional<bool> {
        const size_t before = opened();
        std::vector<std::string> arguments = {"key", "--delay", keyDelay};
        arguments.insert(arguments.end(), keys.begin(), keys.end());
        arguments.push_back(probe);
        const auto typed = std::chrono::steady_clock::now();
        run.xdotool(arguments);
        if (answered(before + 1, typed))
            return true;
        const double cpuBefore = processCpuSeconds(run.pid);
        for (int attempt = 0; attempt < 170; ++attempt) {
            if (attempt % 4 == 3)
                run.focusMainWindow();
            if (attempt % 2 == 0)
                run.xdotool({"key", "--delay", keyDelay, "Escape", probe});
            else
                run.xdotool({"key", probe});
            if (waitUntil([&] { return opened() > before; }, 0.5, 10))
                return false;
        }
        char busy[160];
        std::snprintf(busy, sizeof busy, "\nno answer for %.0f s; the program used %.1f CPU seconds meanwhile\n",
                      std::chrono::duration<double>(std::chrono::steady_clock::now() - typed).count(),
                      processCpuSeconds(run.pid) - cpuBefore);
        stuck = busy + std::string("its threads:\n") + threadStates(run.pid) + "its windows:\n" +
                windowsOfProcess(run.display, run.pid) + "their stacks:\n" +
                threadStacks(run.pid, home.root + "/gdb.txt") + "the log's end:\n" + logTail(home.user + "/log.txt");
        return std::nullopt;
    };
    ASSERT_TRUE(run.typeUntil({probe.c_str()}, [&] { return opened() > 0; }, "the first probe"));

    int endStatus = 0;
    bool gone = false;
    auto ended = [&] {
        gone = gone || waitpid(run.pid, &endStatus, WNOHANG) == run.pid;
        return gone;
    };
    // What each command cost and which ones needed the one-by-one steps: printed at the
    // end, since this run is the suite's longest and its time goes to the slow steps.
    std::string slowSteps;
    size_t slowCount = 0;
    const auto loopStart = std::chrono::steady_clock::now();
    const double loopCpuStart = processCpuSeconds(run.pid);
    for (size_t i = 0; i + 2 < chords.size(); ++i) {
        const EveryCommandChord& chord = chords[i];
        SCOPED_TRACE(chord.command + " (" + chord.typed + ")");
        const auto commandStart = std::chrono::steady_clock::now();
        // With the program's CPU seconds over the step: a busy program was slow to draw,
        // an idle one waited for something.
        struct Timed {
            std::chrono::steady_clock::time_point start;
            double cpuStart;
            pid_t pid;
            std::string& into;
            const std::string& command;
            ~Timed()
            {
                const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
                if (took > 1.0) {
                    char line[160];
                    std::snprintf(line, sizeof line, "  %s %.2f s (CPU %.2f s)\n", command.c_str(), took,
                                  processCpuSeconds(pid) - cpuStart);
                    into += line;
                }
            }
        } timed{commandStart, processCpuSeconds(run.pid), run.pid, slowSteps, chord.command};
        const size_t boxes = errorBoxes();
        // Mostly in one call: Escape and the probe, then the command and the probe again.
        // Keys are handled in the order typed, so when both probes answer at once the keys
        // reached the bar before the command and the command was handled before the
        // second probe; one call and one settle of the frames instead of two. Otherwise
        // a probe went astray, and with it maybe the command: the steps below go one by
        // one and type the command again.
        const size_t before = opened();
        const auto typed = std::chrono::steady_clock::now();
        run.xdotool({"key", "--delay", keyDelay, "Escape", probe, chord.typed, probe});
        const bool both = answered(before + 2, typed);
        if (!both)
            ++slowCount;
        // First the keys must reach the bar.
        if (!both) {
            ASSERT_TRUE(probeUntil({"Escape"}).has_value()) << "the probe" << stuck;
        }
        // Then the command and the probe behind it, handled in order. When the probe came
        // late, the command's keys may have gone astray with it: the command is typed
        // again (a command run twice does no harm here), up to twice, once the probe
        // answers at once again.
        for (int typing = 0; typing < 3 && !both; ++typing) {
            const std::optional<bool> atOnce = probeUntil({chord.typed});
            ASSERT_TRUE(atOnce.has_value()) << "the probe after the command" << stuck;
            if (*atOnce)
                break;
            ASSERT_TRUE(probeUntil({"Escape"}).has_value()) << "the probe before typing the command again" << stuck;
        }
        EXPECT_EQ(errorBoxes(), boxes) << readWholeFile(home.root + "/zenity.log") << readWholeFile(home.user + "/log.txt");
        ASSERT_FALSE(ended()) << "the program ended";
    }
    std::printf("%zu commands in %.1f s (the program's CPU %.1f s), %zu by the one-by-one steps; over a second:\n%s",
                chords.size() - 2, std::chrono::duration<double>(std::chrono::steady_clock::now() - loopStart).count(),
                processCpuSeconds(run.pid) - loopCpuStart, slowCount, slowSteps.c_str());
    EXPECT_EQ(readWholeFile(home.root + "/opened.log").find("https://docs.example.test/lantrix"), 0u);
    // Among the panels the commands asked for: the model import's and the material
    // import's.
    const std::string panels = readWholeFile(home.root + "/zenity.log");
    EXPECT_NE(panels.find("--multiple"), std::string::npos) << panels;
    EXPECT_NE(panels.find("lqmat"), std::string::npos) << panels << readWholeFile(home.user + "/log.txt");

    run.focusMainWindow();
    const std::string quit = chords.back().typed;
    EXPECT_TRUE(run.typeUntil({"Escape", quit.c_str()}, ended, "quitting"));
    const std::string output = readWholeFile(home.output);
    ASSERT_TRUE(gone) << output;
    run.pid = 0;
    ASSERT_TRUE(WIFEXITED(endStatus)) << output;
    EXPECT_EQ(WEXITSTATUS(endStatus), 0) << output;
}

TEST(LantrixRunTest, EveryMenuCommandRunsByItsKeyUnderXvfb)
{
    if (!haveVulkanDriver())
        GTEST_SKIP() << "no Vulkan driver installed";
    if (!programOnPath("xdotool"))
        GTEST_SKIP() << "xdotool is not installed; the menu commands are not tested";
    runInsideXvfb(runEveryCommand, "1024x768x24", "", 600.0, "the menu commands are not tested");
}

TEST(LantrixRunTest, ImportErrorShowsInTheErrorBoxUnderXvfb)
{
    if (!haveVulkanDriver())
        GTEST_SKIP() << "no Vulkan driver installed";
    if (!programOnPath("xdotool"))
        GTEST_SKIP() << "xdotool is not installed; the error box is not tested";
    if (access("/usr/bin/zenity", X_OK) != 0)
        GTEST_SKIP() << "zenity is not installed; the error box is not tested";
    runInsideXvfb(runImportErrorBox, "1920x1080x24", "", 300.0, "the error box is not tested");
}

TEST(LantrixRunTest, HotkeysRunTheEditorCommandsUnderXvfb)
{
    if (!haveVulkanDriver())
        GTEST_SKIP() << "no Vulkan driver installed";
    if (!programOnPath("xdotool"))
        GTEST_SKIP() << "xdotool is not installed; the hotkeys are not tested";
    runInsideXvfb(runHotkeys, "1920x1080x24", "", 300.0, "the hotkeys are not tested");
}

TEST(LantrixRunTest, WindowManagerCloseQuitsUnderXvfb)
{
    if (!haveVulkanDriver())
        GTEST_SKIP() << "no Vulkan driver installed";
    runInsideXvfb(runWindowManagerClose, "1920x1080x24", "", 180.0, "the close request is not tested");
}

TEST(LantrixRunTest, MainWindowUnderXvfb)
{
    if (!haveVulkanDriver())
        GTEST_SKIP() << "no Vulkan driver installed";
    if (access("/usr/bin/import", X_OK) != 0)
        GTEST_SKIP() << "ImageMagick's import is not installed; the windowed run is not tested";
    runInsideXvfb(runMainWindow, "1920x1080x24", "-wr", 180.0, "the windowed run is not tested");
}

TEST(LantrixRunTest, InstalledProgramBootsIntoTheClassicDockUnderXvfb)
{
    if (!haveVulkanDriver())
        GTEST_SKIP() << "no Vulkan driver installed";
    if (access("/usr/bin/import", X_OK) != 0)
        GTEST_SKIP() << "ImageMagick's import is not installed; the windowed run is not tested";
    runInsideXvfb(runClassicDock, "1920x1080x24", "-wr", 180.0, "the windowed run is not tested");
}

}  // namespace
}  // namespace qorv::test
