// Window-system tests that need a display. The test XvfbSession starts a private X
// server and runs the Display* tests of this binary inside it; run
// alone, those tests skip. Third-party programs (xclip, xdotool) talk to the clipboard
// and the dialogs the way other desktop programs would.
#include "app/Progress.h"
#include "app/WindowSystem.h"
#include "app/WindowSystemPayload.h"
#include "app/WindowSystem_testutil.h"
#include "core/FileSystem.h"
#include "image/Image.h"
#include "platform/linux/PNGCodec.h"
#include "platform/linux/X11Clipboard.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <thread>

// After the test framework: Xlib's macros (None, Bool) would break its headers.
#include <X11/Xlib.h>
#include "app/X11WindowFind_testutil.h"

namespace qorv {
namespace {

using namespace qorv::testing;

constexpr const char* kUnderXvfb = "LANTRIX_UNDER_XVFB";
constexpr const char* kRole = "LANTRIX_CLIPBOARD_ROLE";
constexpr const char* kDialogType = "LANTRIX_DIALOG_TYPE";
constexpr const char* kDialogTitle = "LANTRIX_DIALOG_TITLE";

std::vector<uint8_t> pattern(size_t size, uint32_t seed)
{
    std::vector<uint8_t> bytes(size);
    uint32_t state = seed;
    for (uint8_t& b : bytes) {
        state = state * 1664525u + 1013904223u;
        b = (uint8_t)(state >> 24);
    }
    return bytes;
}

TEST(XvfbSession, DisplayTestsPassInsideXvfb)
{
    if (std::getenv(kUnderXvfb))
        GTEST_SKIP() << "already inside the X server";
    if (!privateXServerAvailable())
        GTEST_SKIP() << "Xvfb is not installed: the clipboard, dialog, progress-window and capture tests "
                        "that need a display did not run";
    char logName[] = "/tmp/xvfb-session-XXXXXX";
    const int fd = mkstemp(logName);
    ASSERT_GE(fd, 0);
    close(fd);
    // The desktop libraries that SDL's video layer loads (GL, D-Bus) keep allocations
    // until the process ends; sanitizer builds are told so, not about our own memory.
    char suppressionsName[] = "/tmp/xvfb-lsan-XXXXXX";
    const int suppressions = mkstemp(suppressionsName);
    ASSERT_GE(suppressions, 0);
    const char kSuppressions[] = "leak:libdbus-1.so\nleak:libGLX_mesa.so\nleak:libGLX.so\n";
    ASSERT_EQ(write(suppressions, kSuppressions, sizeof(kSuppressions) - 1), (ssize_t)sizeof(kSuppressions) - 1);
    close(suppressions);
    SpawnOptions options;
    options.outputFile = logName;
    options.environment = {std::string(kUnderXvfb) + "=1",
                           std::string("LSAN_OPTIONS=suppressions=") + suppressionsName};
    options.ownGroup = true;
    Child child;
    ASSERT_TRUE(spawn(qorv::test::underPrivateXServer("640x480x24", "", {selfExecutable(), "--gtest_filter=Display.*"}),
                      options, child));
    const int status = waitExit(child.pid, 240000, true);
    std::ifstream in(logName);
    std::string log((std::istreambuf_iterator<char>(in)), {});
    std::remove(logName);
    std::remove(suppressionsName);
    // The inner run's skip markers must not read as this test's own.
    for (size_t at = log.find("[  SKIPPED ]"); at != std::string::npos; at = log.find("[  SKIPPED ]", at))
        log.replace(at, 12, "[  skipped ]");
    EXPECT_EQ(status, 0) << log;
    EXPECT_EQ(log.find("[  FAILED  ]"), std::string::npos) << log;
    EXPECT_NE(log.find("[  PASSED  ]"), std::string::npos) << log;
    // Name the inner tests that could not run (a missing helper program).
    for (size_t at = log.find("[  skipped ] Display."); at != std::string::npos;
         at = log.find("[  skipped ] Display.", at + 1))
        std::printf("inside Xvfb, not run: %s\n", log.substr(at + 13, log.find('\n', at) - at - 13).c_str());
}

class Display : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!std::getenv(kUnderXvfb) || !std::getenv("DISPLAY"))
            GTEST_SKIP() << "needs the X server that XvfbSession starts";
        WindowSystem::setHeadless(false);
        mXclip = findProgram("xclip");
    }

    // Runs xclip with args; its standard output.
    std::string xclipOut(const std::vector<std::string>& args)
    {
        std::vector<std::string> argv = {mXclip, "-selection", "clipboard"};
        argv.insert(argv.end(), args.begin(), args.end());
        SpawnOptions options;
        options.pipeOutput = true;
        options.quietErrors = true;
        Child child;
        if (!spawn(argv, options, child))
            return "";
        const std::string out = readAll(child.output, 10000);
        close(child.output);
        waitExit(child.pid, 10000);
        return out;
    }

    // xclip takes the clipboard with these bytes and stays to serve them.
    bool xclipIn(const std::vector<std::string>& args, const std::string& input)
    {
        std::vector<std::string> argv = {mXclip, "-selection", "clipboard", "-i"};
        argv.insert(argv.end(), args.begin(), args.end());
        SpawnOptions options;
        options.pipeInput = true;
        options.quietErrors = true;
        Child child;
        if (!spawn(argv, options, child))
            return false;
        const bool written = write(child.input, input.data(), input.size()) == (ssize_t)input.size();
        close(child.input);
        return written && waitExit(child.pid, 10000) == 0;
    }

    std::string mXclip;
};

template <class Fetch>
bool eventually(Fetch fetch)
{
    for (int i = 0; i < 50; ++i) {
        if (fetch())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// Collects a child's output and finds the line that starts with a prefix.
class OutputLines {
public:
    explicit OutputLines(int fd) : mFd(fd) {}

    // The rest of the first line starting with `prefix`, once it has come; nothing when
    // it has not within timeoutMs (or the output ended). Earlier lines (the child's
    // start-up log) are skipped.
    std::optional<std::string> waitFor(const std::string& prefix, int timeoutMs)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            for (size_t end; (end = mBuffer.find('\n')) != std::string::npos;) {
                const std::string line = mBuffer.substr(0, end);
                mBuffer.erase(0, end + 1);
                if (line.compare(0, prefix.size(), prefix) == 0)
                    return line.substr(prefix.size());
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                                  deadline - std::chrono::steady_clock::now())
                                  .count();
            if (left <= 0 || mEnded)
                return std::nullopt;
            pollfd p = {mFd, POLLIN, 0};
            if (poll(&p, 1, (int)left) <= 0)
                continue;
            char buffer[4096];
            const ssize_t n = read(mFd, buffer, sizeof(buffer));
            if (n <= 0)
                mEnded = true;
            else
                mBuffer.append(buffer, (size_t)n);
        }
    }

private:
    int mFd;
    std::string mBuffer;
    bool mEnded = false;
};

TEST_F(Display, TextGoesBothWaysWithXclip)
{
    if (mXclip.empty())
        GTEST_SKIP() << "xclip is not installed";
    const std::string ours = "h\xc3\xa9llo from Lantrix, 100%";
    ASSERT_TRUE(WindowSystem::copyToClipboard(ours.c_str()));
    EXPECT_EQ(xclipOut({"-o", "-t", "UTF8_STRING"}), ours);
    EXPECT_EQ(xclipOut({"-o", "-t", "text/plain"}), ours);
    std::string text;
    ASSERT_TRUE(WindowSystem::pasteFromClipboard(text));
    EXPECT_EQ(text, ours);

    const std::string theirs = "from xclip \xc3\xbcnic\xc3\xb6" "de\nsecond line";
    ASSERT_TRUE(xclipIn({}, theirs));
    EXPECT_TRUE(eventually([&] { return WindowSystem::pasteFromClipboard(text) && text == theirs; })) << text;
}

TEST_F(Display, ImagesGoBothWaysWithXclip)
{
    if (mXclip.empty())
        GTEST_SKIP() << "xclip is not installed";
    // Ours: 2 × 2 BGRA, bottom row first.
    SmartReference<Image> image(Image::create({2, 2, ImageFormat::BGRA8}));
    const uint8_t bytes[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    std::memcpy(image->getData(), bytes, 16);
    ASSERT_TRUE(WindowSystem::copyToClipboard(image, false));
    const std::string png = xclipOut({"-o", "-t", "image/png"});
    platform::DecodedPNG decoded;
    ASSERT_TRUE(platform::decodePNG(png.data(), png.size(), decoded)) << png.size() << " bytes: " << png.substr(0, 64);
    EXPECT_EQ(decoded.pixels, (std::vector<uint8_t>{11, 10, 9, 12, 15, 14, 13, 16, 3, 2, 1, 4, 7, 6, 5, 8}));

    // Theirs: a 16-bit RGB PNG, which comes back as RGBA16 with an opaque alpha.
    const uint16_t rgb[6] = {100, 200, 300, 40000, 50000, 60000};
    std::vector<uint8_t> wide;
    ASSERT_TRUE(platform::encodePNG(reinterpret_cast<const uint8_t*>(rgb), 2, 1, 3, 16, wide));
    ASSERT_TRUE(xclipIn({"-t", "image/png"}, std::string(wide.begin(), wide.end())));
    SmartReference<Image> pasted;
    // Until xclip owns the clipboard, a paste gives our own image back.
    ASSERT_TRUE(eventually(
        [&] { return WindowSystem::pasteFromClipboard(pasted) && pasted->getFormat() == ImageFormat::RGBA16; }));
    uint16_t back[8] = {};
    std::memcpy(back, pasted->getData(), sizeof(back));
    const uint16_t expected[8] = {100, 200, 300, 65535, 40000, 50000, 60000, 65535};
    EXPECT_EQ(std::memcmp(back, expected, sizeof(back)), 0);
}

TEST_F(Display, LargeEntriesGoInChunks)
{
    if (mXclip.empty())
        GTEST_SKIP() << "xclip is not installed";
    // Incompressible pixels make a PNG of several megabytes.
    const uint32_t side = 1024;
    SmartReference<Image> image(Image::create({side, side, ImageFormat::BGRA8}));
    const std::vector<uint8_t> noise = pattern(image->getDataSize(), 7);
    std::memcpy(image->getData(), noise.data(), noise.size());
    ASSERT_TRUE(WindowSystem::copyToClipboard(image, false));
    const std::string png = xclipOut({"-o", "-t", "image/png"});
    ASSERT_GT(png.size(), 1u << 20);
    platform::DecodedPNG decoded;
    ASSERT_TRUE(platform::decodePNG(png.data(), png.size(), decoded));
    EXPECT_EQ(decoded.width, side);
    EXPECT_EQ(decoded.height, side);
}

// Owners such as xclip answer every request with what they hold, typed as it is: only
// an answer of the type asked for is taken, and payload kinds compare exactly.
TEST_F(Display, RepliesOfAnotherTypeAreRefused)
{
    if (mXclip.empty())
        GTEST_SKIP() << "xclip is not installed";
    const std::vector<uint8_t> png = pattern(300, 3);
    ASSERT_TRUE(xclipIn({"-t", "image/png"}, std::string(png.begin(), png.end())));
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(eventually([&] { return platform::Clipboard::get("image/png", bytes) && bytes == png; }));
    std::string text;
    EXPECT_FALSE(WindowSystem::pasteFromClipboard(text)) << text.size();
    EXPECT_FALSE(platform::Clipboard::get("image/jpeg", bytes));

    const std::string layers = "layer stack";
    ASSERT_TRUE(xclipIn({"-t", "application/qorv-lq4-Layers"}, layers));
    ASSERT_TRUE(eventually([&] { return bool(WindowSystem::getPayloadFromClipboard("Layers")); }));
    EXPECT_FALSE(WindowSystem::getPayloadFromClipboard("Layer"));
    EXPECT_FALSE(WindowSystem::getPayloadFromClipboard("Layers2"));
}

// STRING is Latin-1 both ways: pasted it becomes UTF-8; copied text is offered as
// STRING only when every character fits.
TEST_F(Display, StringIsLatin1BothWays)
{
    if (mXclip.empty())
        GTEST_SKIP() << "xclip is not installed";
    ASSERT_TRUE(xclipIn({"-t", "STRING"}, "caf\xe9 \xbd"));
    std::string text;
    EXPECT_TRUE(eventually([&] { return WindowSystem::pasteFromClipboard(text) && text == "caf\xc3\xa9 \xc2\xbd"; }))
        << text;

    ASSERT_TRUE(WindowSystem::copyToClipboard("caf\xc3\xa9"));
    EXPECT_EQ(xclipOut({"-o", "-t", "STRING"}), "caf\xe9");
    EXPECT_EQ(xclipOut({"-o", "-t", "UTF8_STRING"}), "caf\xc3\xa9");
    ASSERT_TRUE(WindowSystem::copyToClipboard("5 \xe2\x82\xac"));  // the euro sign is not Latin-1
    EXPECT_EQ(xclipOut({"-o", "-t", "STRING"}), "");
    const std::string targets = xclipOut({"-o", "-t", "TARGETS"});
    EXPECT_EQ(targets.find("STRING\n"), targets.find("UTF8_STRING\n") + 5) << targets;  // only inside UTF8_STRING
    EXPECT_EQ(xclipOut({"-o", "-t", "UTF8_STRING"}), "5 \xe2\x82\xac");
}

// A text paste tries several types; an owner that never answers is asked once, so
// the program waits one reply time, not one per type.
TEST_F(Display, AnOwnerThatDoesNotAnswerIsAskedOnce)
{
    ::Display* silent = XOpenDisplay(nullptr);
    ASSERT_NE(silent, nullptr);
    const Window window = XCreateSimpleWindow(silent, DefaultRootWindow(silent), 0, 0, 1, 1, 0, 0, 0);
    const Atom clipboard = XInternAtom(silent, "CLIPBOARD", False);
    XSetSelectionOwner(silent, clipboard, window, CurrentTime);
    XSync(silent, False);
    ASSERT_EQ(XGetSelectionOwner(silent, clipboard), window);

    std::string text;
    EXPECT_FALSE(WindowSystem::pasteFromClipboard(text));
    int requests = 0;
    XSync(silent, False);
    while (XPending(silent)) {
        XEvent event;
        XNextEvent(silent, &event);
        requests += event.type == SelectionRequest;
    }
    EXPECT_EQ(requests, 1);
    XDestroyWindow(silent, window);
    XCloseDisplay(silent);
}

// The other side of PrivatePayloadsTravelBetweenTwoPrograms: copies a payload, says
// "ready" and serves the clipboard until its standard input closes.
TEST(DisplayClipboardRole, Copier)
{
    const char* role = std::getenv(kRole);
    if (!role || std::strcmp(role, "copy") != 0)
        GTEST_SKIP() << "runs as the second program of a clipboard test";
    FileSystem::setProjectDirectory("/projects/copier");
    SmartReference<CopyPayload> payload(new CopyPayload("Brush"));
    const std::vector<uint8_t> bytes = pattern((3u << 20) + 17, 42);
    payload->stream.write(bytes.data(), (int64_t)bytes.size());
    WindowSystem::clearClipboard();
    ASSERT_TRUE(WindowSystem::addPayloadToClipboard(payload));
    std::printf("ready\n");
    std::fflush(stdout);
    char c;
    while (read(0, &c, 1) > 0) {
    }
}

TEST_F(Display, PrivatePayloadsTravelBetweenTwoPrograms)
{
    SpawnOptions options;
    options.pipeInput = true;
    options.pipeOutput = true;
    options.environment = {std::string(kRole) + "=copy"};
    Child copier;
    ASSERT_TRUE(spawn({selfExecutable(), "--gtest_filter=DisplayClipboardRole.Copier"}, options, copier));
    // The other program logs its start-up before it is ready: read past all of it.
    OutputLines output(copier.output);
    const bool ready = output.waitFor("ready", 60000).has_value();
    if (!ready) {
        waitExit(copier.pid, 0);
        close(copier.output);
    }
    ASSERT_TRUE(ready) << "the copying program did not say \"ready\" within 60 s";

    if (!mXclip.empty()) {
        const std::string targets = xclipOut({"-o", "-t", "TARGETS"});
        EXPECT_NE(targets.find("application/qorv-lq4-Brush\n"), std::string::npos) << targets;
        EXPECT_NE(targets.find("application/qorv-lq4-Brush-projectDir"), std::string::npos) << targets;
    }
    EXPECT_FALSE(WindowSystem::getPayloadFromClipboard("Brus"));
    SmartReference<PastePayload> pasted = WindowSystem::getPayloadFromClipboard("Brush");
    ASSERT_TRUE(pasted);
    EXPECT_TRUE(pasted->bytes() == pattern((3u << 20) + 17, 42));
    EXPECT_EQ(pasted->projectDir, "/projects/copier");

    close(copier.input);
    readAll(copier.output, 10000);
    close(copier.output);
    EXPECT_EQ(waitExit(copier.pid, 10000), 0);
}

// Runs as the second program of DialogAnswersFollowTheButtons: shows the dialog the
// environment describes and prints "answer N" once it has closed.
TEST(DisplayDialogRole, Asker)
{
    const char* type = std::getenv(kDialogType);
    const char* title = std::getenv(kDialogTitle);
    if (!type || !title)
        GTEST_SKIP() << "runs as the second program of a dialog test";
    WindowSystem::setHeadless(false);
    const int32_t answer =
        WindowSystem::dialogBox(WindowSystem::DialogType(std::atoi(type)), "Press a key", title);
    std::printf("answer %d\n", answer);
    std::fflush(stdout);
}

// Each box runs in a second program, found on the screen by its title as the program
// stored it, and answered with a key. Every wait has its own limit, so a box that never
// shows or never answers fails its case with a message instead of hanging the run.
TEST_F(Display, DialogAnswersFollowTheButtons)
{
    const std::string xdotool = findProgram("xdotool");
    if (xdotool.empty())
        GTEST_SKIP() << "xdotool is not installed";
    struct Case {
        WindowSystem::DialogType type;
        const char* key;
        int32_t expected;
    };
    const Case cases[] = {
        {WindowSystem::DIALOG_YES_NO, "Escape", WindowSystem::DIALOG_RESULT_NEGATIVE},
        {WindowSystem::DIALOG_OK_CANCEL, "Escape", WindowSystem::DIALOG_RESULT_CANCEL},
        {WindowSystem::DIALOG_YES_NO_CANCEL, "Escape", WindowSystem::DIALOG_RESULT_CANCEL},
        {WindowSystem::DIALOG_OK, "Escape", WindowSystem::DIALOG_RESULT_AFFIRMATIVE},
    };
    constexpr int kShowMs = 30000, kAnswerMs = 30000, kExitMs = 20000;
    int index = 0;
    for (const Case& c : cases) {
        const std::string title = "Question " + std::to_string(++index);
        SCOPED_TRACE(title);
        SpawnOptions options;
        options.pipeOutput = true;
        options.environment = {std::string(kDialogType) + "=" + std::to_string(int(c.type)),
                               std::string(kDialogTitle) + "=" + title};
        Child asker;
        ASSERT_TRUE(spawn({selfExecutable(), "--gtest_filter=DisplayDialogRole.Asker"}, options, asker));
        OutputLines output(asker.output);

        const Window box = waitForViewableWindow(title, kShowMs);
        // The box may take a moment to take keys: press until it has answered.
        std::optional<std::string> answer;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kAnswerMs);
        while (box && !answer && std::chrono::steady_clock::now() < deadline) {
            Child presser;
            SpawnOptions quiet;
            quiet.quietErrors = true;
            if (spawn({xdotool, "windowfocus", "--sync", std::to_string(box), "key", c.key}, quiet, presser))
                waitExit(presser.pid, 5000);
            answer = output.waitFor("answer ", 300);
        }
        const int status = waitExit(asker.pid, answer ? kExitMs : 0);
        close(asker.output);
        // A case that failed ends the test: the later ones would only wait out their limits.
        ASSERT_NE(box, 0u) << "no viewable window titled \"" << title << "\" within " << kShowMs / 1000 << " s";
        ASSERT_TRUE(answer.has_value()) << "the box did not answer " << c.key << " within " << kAnswerMs / 1000
                                        << " s";
        EXPECT_EQ(std::atoi(answer->c_str()), c.expected);
        EXPECT_EQ(status, 0) << "the program that showed the box did not end within " << kExitMs / 1000 << " s";
    }
}

SDL_Window* windowTitled(const char* title)
{
    for (uint32_t id = 1; id < 64; ++id)
        if (SDL_Window* window = SDL_GetWindowFromID(id))
            if (std::strcmp(SDL_GetWindowTitle(window), title) == 0)
                return window;
    return nullptr;
}

void click(SDL_Window* window, int x, int y)
{
    for (uint32_t type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
        SDL_Event event = {};
        event.type = type;
        event.button.windowID = SDL_GetWindowID(window);
        event.button.button = SDL_BUTTON_LEFT;
        event.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        event.button.clicks = 1;
        event.button.x = x;
        event.button.y = y;
        SDL_PushEvent(&event);
    }
}

TEST_F(Display, ProgressWindowTakesCancel)
{
    Progress::open("Long Work", true);
    SDL_Window* window = windowTitled("Long Work");
    ASSERT_NE(window, nullptr);
    int width = 0, height = 0;
    SDL_GetWindowSize(window, &width, &height);
    EXPECT_EQ(width, 300);
    EXPECT_EQ(height, 72);
    Progress::push("Step");
    SDL_GetWindowSize(window, &width, &height);
    EXPECT_EQ(height, 104);

    // The Cancel button sits in the bottom-right corner, 72 × 24.
    click(window, 100, 10);  // on a label: nothing
    Progress::setProgress(0.25f);
    EXPECT_FALSE(Progress::wasCancelled());
    click(window, 300 - 8 - 36, height - 12);
    Progress::setProgress(0.5f);
    EXPECT_TRUE(Progress::wasCancelled());

    Progress::setName("after cancel");
    Progress::setProgress(0.9f);
    EXPECT_EQ(Progress::getPanel()->rows[1].label, "Step");
    EXPECT_FLOAT_EQ(Progress::getPanel()->rows[1].value, 0.5f);
    Progress::close();
    EXPECT_FALSE(Progress::isOpen());
    EXPECT_EQ(windowTitled("Long Work"), nullptr);
}

TEST_F(Display, PointerWarpsAndLocks)
{
    WindowSystem::setMousePosition(100, 50);
    int32_t x = 0, y = 0;
    WindowSystem::getMousePosition(x, y);
    EXPECT_EQ(x, 100);
    EXPECT_EQ(y, 50);

    WindowSystem::lockMouse(true);
    WindowSystem::setMousePosition(130, 40);
    int32_t dx = 0, dy = 0;
    EXPECT_TRUE(WindowSystem::lockedMouseSnap(dx, dy));
    EXPECT_EQ(dx, 30);
    EXPECT_EQ(dy, -10);
    WindowSystem::getMousePosition(x, y);
    EXPECT_EQ(x, 100);
    EXPECT_EQ(y, 50);
    WindowSystem::lockMouse(false);

    // Every cursor kind can be shown.
    for (int kind = 0; kind < WindowSystem::kMouseCursorKinds; ++kind)
        WindowSystem::changeMouseCursor(kind);
}

TEST_F(Display, DesktopCaptureOfEachScreen)
{
    uint8_t* pixels = nullptr;
    uint32_t width = 0, height = 0;
    ASSERT_TRUE(WindowSystem::getDesktopScreenshot(pixels, width, height, 0));
    EXPECT_NE(pixels, nullptr);
    EXPECT_EQ(width, 640u);
    EXPECT_EQ(height, 480u);
    delete[] pixels;
    EXPECT_FALSE(WindowSystem::getDesktopScreenshot(pixels, width, height, 1));
    EXPECT_EQ(pixels, nullptr);
}

}  // namespace
}  // namespace qorv
