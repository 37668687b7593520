// The built program's update check end to end on a virtual X server: a loopback update
// service offers a newer build, the program shows its picture at half size, and a
// click on it hands the package's folder to the desktop (a stub opener) while the
// program keeps running.
#include "platform/linux/ProcessTestSupport.h"
#include "tests/net/LoopbackService.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <thread>

namespace qorv::test {
namespace {

// Pure red, 800 x 400: the only red on the screen once the window shows.
bool writeRedPicture(const std::string& path)
{
    std::string output;
    // The path is pasted into a single-quoted Python string, so it must not contain a quote or a
    // backslash.
    const std::string code = "from PIL import Image; Image.new('RGB', (800, 400), (255, 0, 0)).save('" + path +
                             "', quality=95)";
    const pid_t pid = spawnProgram("/usr/bin/python3", {"-c", code}, environmentWith({}), path + ".log");
    return pid > 0 && waitForProcess(pid, 60.0) == 0;
}

// The bounding box of the red pixels of a root-window screenshot; false when none.
bool findRedBox(const std::string& pixels, int W, int H, int& left, int& top, int& right, int& bottom)
{
    // The box starts inside out, so the first red pixel sets all four edges; right stays -1 if
    // there is none. The edges are inclusive, which makes the width right - left + 1.
    left = W, top = H, right = -1, bottom = -1;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            // Three bytes a pixel, row by row: with W = 1920, pixel (2, 1) starts at byte (1920 +
            // 2) * 3 = 5766.
            const auto* p = reinterpret_cast<const unsigned char*>(&pixels[(size_t(y) * W + x) * 3]);
            // Thresholds rather than pure red, because JPEG coding and scaling may shift the
            // values a little.
            if (p[0] < 200 || p[1] > 60 || p[2] > 60)
                continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    return right >= 0;
}

void runUpdateWindow()
{
    const std::string root = makeTempFolder("update-run");
    ASSERT_FALSE(root.empty());
    const std::string user = root + "/data/Quorvane Lantrix 5";
    const std::string served = root + "/served";
    // Parents come before their children, since mkdir makes only one level at a time.
    for (const std::string& folder : {root + "/data", user, served, served + "/qorv", served + "/qorv/autoupdate",
                                      served + "/qorv/autoupdate/lantrix5", root + "/bin"})
        ASSERT_EQ(mkdir(folder.c_str(), 0700), 0) << folder;
    ASSERT_TRUE(writeRedPicture(served + "/qorv/autoupdate/lantrix5/patch.jpg"));
    std::ofstream(served + "/p.pkg") << "package";

    nettest::LoopbackService::Options options = nettest::LoopbackService::Options::secure(served);
    options.maxSeconds = 240;
    nettest::LoopbackService service(options);
    ASSERT_TRUE(service.ok()) << service.error();
    // Written after the service has started because it names the service's host. The offered 5023
    // must stay above UpdateWindow::BuildNumber (5022) to count as newer.
    std::ofstream(served + "/qorv/autoupdate/lantrix5/status.txt")
        << "UpdateVersion 5023\nUpdateHost " << service.host() << "\nUpdatePathMac /p.pkg\n";
    // The preferences must be in place before the program starts, as the check is sent when the
    // update window is made.
    std::ofstream(user + "/prefs.txt") << "updateCheck 1\r\nupdateServiceHost " << service.host()
                                       << "\r\nnetworkCABundle " << service.caFile() << "\r\n";
    const std::string opened = root + "/opened.txt";
    // The stub appends its first argument as one line, so a second call would show up as a second
    // line.
    std::ofstream(root + "/bin/xdg-open") << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << opened << "'\n";
    ASSERT_EQ(chmod((root + "/bin/xdg-open").c_str(), 0700), 0);

    const char* path = std::getenv("PATH");
    const std::string output = root + "/output.txt";
    // The stub's folder leads PATH, so xdg-open resolves to it before an installed one. HOME and
    // XDG_DATA_HOME point into the temporary folder, away from the user's own data.
    const pid_t pid = spawnProgram(LANTRIX_BINARY, {},
                                   environmentWith({{"HOME", root},
                                                    {"XDG_DATA_HOME", root + "/data"},
                                                    {"PATH", root + "/bin:" + (path ? path : "/usr/bin:/bin")}}),
                                   output);
    ASSERT_GT(pid, 0);

    // The picture shows at half its size.
    const int W = 1920, H = 1080;
    const std::string shot = root + "/screen.rgb";
    int left = 0, top = 0, right = 0, bottom = 0;
    bool shown = false;
    for (int attempt = 0; attempt < 240 && !shown; ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        const pid_t grab = spawnProgram("/usr/bin/import", {"-window", "root", "-depth", "8", "rgb:" + shot},
                                        environmentWith({}), root + "/import.txt");
        if (grab <= 0 || waitForProcess(grab, 20.0) != 0)
            continue;
        const std::string pixels = readWholeFile(shot);
        // A full grab is 1920 * 1080 * 3 = 6220800 bytes; any other size is ignored and tried
        // again. The 800 x 400 picture must measure 400 x 200, give or take 2 pixels for blurred
        // edges.
        if (pixels.size() == size_t(W) * H * 3 && findRedBox(pixels, W, H, left, top, right, bottom))
            shown = std::abs(right - left + 1 - 400) <= 2 && std::abs(bottom - top + 1 - 200) <= 2;
    }
    ASSERT_TRUE(shown) << "red area " << left << "," << top << " to " << right << "," << bottom << "\n"
                       << readWholeFile(output);

    // A click on it shows the package's folder; nothing is run, the program stays up.
    const pid_t click = spawnProgram("xdotool", {"mousemove", std::to_string((left + right) / 2),
                                                 std::to_string((top + bottom) / 2), "click", "1"},
                                     environmentWith({}), root + "/xdotool.txt");
    ASSERT_GT(click, 0);
    ASSERT_EQ(waitForProcess(click, 20.0), 0) << readWholeFile(root + "/xdotool.txt");
    std::string recorded;
    // The program calls the opener in its own time, so the record is polled, with 60 seconds of
    // waiting at most.
    for (int attempt = 0; attempt < 240 && recorded.empty(); ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        recorded = readWholeFile(opened);
    }
    EXPECT_EQ(recorded, root + "/data/Brevel/lantrix5/\n") << readWholeFile(output);
    // The stored package is compared with the 7 served bytes plus one zero byte, 8 in all.
    EXPECT_EQ(readWholeFile(root + "/data/Brevel/lantrix5/patch_5023.pkg"), std::string("package") + '\0');
    // With WNOHANG, waitpid returns 0 while the child still runs and its process id once it has
    // ended.
    EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), 0) << "the program keeps running";

    kill(pid, SIGTERM);
    const int status = waitForProcess(pid, 30.0);
    ASSERT_NE(status, -1) << readWholeFile(output);
    // Ending on SIGTERM must be an orderly exit with code 0; death by the signal itself fails
    // here.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << readWholeFile(output);
}

TEST(LantrixUpdateRunTest, UpdatePictureAndClickUnderXvfb)
{
    if (!haveVulkanDriver())
        GTEST_SKIP() << "no Vulkan driver installed";
    // The screen size given here must match W and H in runUpdateWindow, or no screenshot would
    // have the expected length.
    runInsideXvfb(runUpdateWindow, "1920x1080x24", "", 300.0, "the update window is not tested on screen");
}

}  // namespace
}  // namespace qorv::test
