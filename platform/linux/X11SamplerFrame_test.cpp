// The eyedropper's input frame on a real X server: where it goes for a pointer, that it
// is an input-only override-redirect window (nothing a capture could see, nothing the
// window manager moves), that the pointer's real clicks over it arrive as its events,
// and that a desktop capture under it shows the desktop.
#include "platform/linux/X11SamplerFrame.h"

#include "platform/linux/ProcessTestSupport.h"
#include "platform/linux/X11Capture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

// After gtest: Xlib's macros (None, Bool) clash with its names.
#include <X11/Xlib.h>

namespace qorv::platform {
namespace {

TEST(X11SamplerFrame, PlacementCentresOnThePointerOrParksBesideIt)
{
    struct Case {
        int x, y;
        bool enabled;
        int left, top;
    };
    const Case cases[] = {{100, 100, true, 75, 75}, {100, 100, false, 575, 575}, {0, 0, true, -25, -25},
                          {1599, 999, true, 1574, 974}};
    for (const Case& c : cases) {
        int left = 0, top = 0;
        X11SamplerFrame::placement(c.x, c.y, c.enabled, left, top);
        EXPECT_EQ(left, c.left) << c.x << "," << c.y << " " << c.enabled;
        EXPECT_EQ(top, c.top) << c.x << "," << c.y << " " << c.enabled;
    }
}

// Events the frame received within a few seconds, until `enough` holds.
template <class Enough>
std::vector<X11SamplerFrame::Event> samplerFrameEvents(X11SamplerFrame& frame, Enough enough)
{
    std::vector<X11SamplerFrame::Event> all;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!enough(all) && std::chrono::steady_clock::now() < end) {
        for (const X11SamplerFrame::Event& e : frame.poll())
            all.push_back(e);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return all;
}

void xdotoolRun(const std::vector<std::string>& args)
{
    const std::string log = test::makeTempFolder("sampler-frame") + "/xdotool.log";
    const pid_t pid = test::spawnProgram("xdotool", args, test::environmentWith({}), log);
    ASSERT_GT(pid, 0);
    EXPECT_EQ(test::waitForProcess(pid, 20.0), 0) << test::readWholeFile(log);
}

TEST(X11SamplerFrame, CatchesRealClicksAndIsNeverCaptured)
{
    if (!std::getenv(test::kInsideXvfb) && !test::programOnPath("xdotool"))
        GTEST_SKIP() << "xdotool is not installed; the frame's clicks are not tested";
    test::runInsideXvfb(
        [] {
            ::Display* display = XOpenDisplay(nullptr);
            ASSERT_NE(display, nullptr);
            const ::Window root = DefaultRootWindow(display);
            GC gc = XCreateGC(display, root, 0, nullptr);
            XSetForeground(display, gc, 0xFF0000);
            XFillRectangle(display, root, gc, 0, 0, 400, 300);
            XFreeGC(display, gc);
            XSync(display, False);

            std::unique_ptr<X11SamplerFrame> frame = X11SamplerFrame::open();
            ASSERT_TRUE(frame);
            XWindowAttributes attributes{};
            ASSERT_TRUE(XGetWindowAttributes(display, frame->window(), &attributes));
            EXPECT_EQ(attributes.c_class, InputOnly);
            EXPECT_TRUE(attributes.override_redirect);

            xdotoolRun({"mousemove", "100", "100"});
            int x = 0, y = 0;
            ASSERT_TRUE(frame->pointer(x, y));
            EXPECT_EQ(x, 100);
            EXPECT_EQ(y, 100);
            frame->place(x, y, true);
            XSync(display, False);
            ::Window child = 0;
            int left = 0, top = 0;
            XTranslateCoordinates(display, frame->window(), root, 0, 0, &left, &top, &child);
            EXPECT_EQ(left, 75);
            EXPECT_EQ(top, 75);

            // A press, a drag and a release over the frame come to it, in order.
            xdotoolRun({"mousedown", "1", "mousemove", "105", "102", "mouseup", "1"});
            const std::vector<X11SamplerFrame::Event> events =
                samplerFrameEvents(*frame, [](const std::vector<X11SamplerFrame::Event>& all) {
                    return !all.empty() && all.back().kind == X11SamplerFrame::Event::Release;
                });
            ASSERT_GE(events.size(), 3u);
            EXPECT_EQ(events.front().kind, X11SamplerFrame::Event::Press);
            EXPECT_EQ(events.front().button, 1);
            EXPECT_EQ(events.front().x, 100);
            EXPECT_TRUE(events.front().leftHeld);
            bool draggedHeld = false;
            for (const X11SamplerFrame::Event& e : events)
                draggedHeld = draggedHeld || (e.kind == X11SamplerFrame::Event::Motion && e.leftHeld && e.x == 105);
            EXPECT_TRUE(draggedHeld);
            EXPECT_EQ(events.back().button, 1);
            EXPECT_FALSE(events.back().leftHeld);

            // Shift with a right drag comes with both held (the sky turn); Alt is seen
            // though the frame never has the keyboard.
            xdotoolRun({"keydown", "shift", "mousedown", "3", "mousemove", "110", "102", "mouseup", "3", "keyup",
                        "shift"});
            const std::vector<X11SamplerFrame::Event> right =
                samplerFrameEvents(*frame, [](const std::vector<X11SamplerFrame::Event>& all) {
                    return !all.empty() && all.back().kind == X11SamplerFrame::Event::Release;
                });
            bool rightShiftDrag = false;
            for (const X11SamplerFrame::Event& e : right)
                rightShiftDrag = rightShiftDrag || (e.kind == X11SamplerFrame::Event::Motion && e.rightHeld &&
                                                    e.shiftHeld && !e.leftHeld && e.x == 110);
            EXPECT_TRUE(rightShiftDrag);
            ASSERT_FALSE(right.empty());
            EXPECT_EQ(right.front().button, 3);
            EXPECT_TRUE(right.front().rightHeld);
            EXPECT_FALSE(right.back().rightHeld);
            EXPECT_FALSE(frame->altHeld());
            xdotoolRun({"keydown", "alt"});
            EXPECT_TRUE(frame->altHeld());
            xdotoolRun({"keyup", "alt"});
            EXPECT_FALSE(frame->altHeld());

            // Parked, the frame lets the pointer's clicks go to whatever is under it.
            frame->place(110, 102, false);
            xdotoolRun({"click", "1"});
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            EXPECT_TRUE(frame->poll().empty());

            // Under the frame the capture shows the desktop's red.
            frame->place(105, 102, true);
            XSync(display, False);
            std::vector<uint8_t> bgr;
            uint32_t width = 0, height = 0;
            ASSERT_TRUE(captureScreen(0, bgr, width, height));
            ASSERT_EQ(width, 800u);
            const size_t row = size_t(height - 1 - 102);  // rows come bottom-up
            const uint8_t* pixel = &bgr[(row * width + 105) * 3];
            EXPECT_EQ(pixel[0], 0);
            EXPECT_EQ(pixel[2], 255);
            frame.reset();
            XCloseDisplay(display);
        },
        "800x600x24", "", 60.0, "the eyedropper's input frame is not tested on an X server");
}

}  // namespace
}  // namespace qorv::platform
