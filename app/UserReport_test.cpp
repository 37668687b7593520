/*
 * Checks the report text and the mail link, mostly on made-up Sources so the expected strings
 * don't depend on the machine. reportSources supplies a complete baseline that the table test
 * alters one case at a time. Two tests go further: one reads the real system, and one sends a link
 * through emailReport with an OpenerStub in place.
 */
#include "app/UserReport.h"

#include "tests/net/OpenerStub.h"

#include <gtest/gtest.h>

namespace {

using qorv::UserReport;

// Two processors of one core each on one socket, hyper-threaded: 2 cores, 4 threads.
const char* const kReportCpuInfo =
    "processor\t: 0\nmodel name\t: Test CPU 9000\nphysical id\t: 0\ncore id\t\t: 0\n\n"
    "processor\t: 1\nmodel name\t: Test CPU 9000\nphysical id\t: 0\ncore id\t\t: 1\n\n"
    "processor\t: 2\nmodel name\t: Test CPU 9000\nphysical id\t: 0\ncore id\t\t: 0\n\n"
    "processor\t: 3\nmodel name\t: Test CPU 9000\nphysical id\t: 0\ncore id\t\t: 1\n";

// Sizes are written as shifts that mirror the formatter's: 16 << 30 bytes prints as 16 GB and 2048
// << 20 as 2048 MB.
UserReport::Sources reportSources()
{
    UserReport::Sources sources;
    sources.osRelease = "6.1.0-test";
    sources.cpuInfo = kReportCpuInfo;
    sources.memoryBytes = 16ull << 30;
    sources.gpuName = "llvmpipe";
    sources.dedicatedMemory = 2048ull << 20;
    sources.displays = {{1920, 1080}, {1280, 1024}};
    return sources;
}

TEST(UserReportText, LinesInOrderEachEndingInCrLf)
{
    EXPECT_EQ(UserReport::prepareReportText(reportSources()),
              "Lantrix Build: 5022\r\n"
              "OS: Linux 6.1.0-test\r\n"
              "CPU: Test CPU 9000 2-Core\r\n"
              "RAM: 16 GB\r\n"
              "GPU: llvmpipe\r\n"
              "VRAM: 2048 MB\r\n"
              "Display(s): Monitor 0: 1920 x 1080, Monitor 1: 1280 x 1024\r\n");
}

TEST(UserReportText, ValuesAndFallbacks)
{
    struct Case {
        const char* name;
        void (*change)(UserReport::Sources&);
        const char* line;
    };
    // Each expected line includes its CR LF, so extra text after the value fails the match: "CPU:
    // Bare\r\n" also proves that no core count is appended. 17179869183 is one less than 16 << 30,
    // so the shift gives 15.
    const Case cases[] = {
        {"a byte under 16 GiB", [](UserReport::Sources& s) { s.memoryBytes = 17179869183ull; }, "RAM: 15 GB\r\n"},
        {"memory unknown", [](UserReport::Sources& s) { s.memoryBytes = 0; }, "RAM: Unknown\r\n"},
        {"unified memory",
         [](UserReport::Sources& s) {
             // The baseline's 2048 MB of dedicated memory is still set, so this also shows that
             // shared memory wins on a unified device. The byte count is about 10922.67 MiB and is
             // cut to 10922.
             s.unifiedMemory = true;
             s.sharedMemory = 11453251584ull;
         },
         "VRAM: 10922 MB (shared)\r\n"},
        {"no device memory", [](UserReport::Sources& s) { s.dedicatedMemory = 0; }, "VRAM: Unknown\r\n"},
        {"no displays", [](UserReport::Sources& s) { s.displays.clear(); }, "Display(s): \r\n"},
        {"no core ids", [](UserReport::Sources& s) { s.cpuInfo = "model name : Bare\n"; }, "CPU: Bare\r\n"},
        {"no processor text", [](UserReport::Sources& s) { s.cpuInfo.clear(); }, "CPU: Unknown\r\n"},
        {"eight cores on two sockets",
         [](UserReport::Sources& s) {
             // The baseline text must go first because the loop appends. Core ids 0 to 3 occur on
             // both sockets, so counting them without the socket would give 4.
             s.cpuInfo.clear();
             for (int socket = 0; socket < 2; ++socket)
                 for (int core = 0; core < 4; ++core)
                     s.cpuInfo += "model name : Big\nphysical id : " + std::to_string(socket) +
                                  "\ncore id : " + std::to_string(core) + "\n\n";
         },
         "CPU: Big 8-Core\r\n"},
        {"release unknown", [](UserReport::Sources& s) { s.osRelease.clear(); }, "OS: Linux \r\n"},
    };
    for (const Case& c : cases) {
        // A fresh baseline for each case keeps one change from reaching the next.
        UserReport::Sources sources = reportSources();
        c.change(sources);
        const std::string text = UserReport::prepareReportText(sources);
        EXPECT_NE(text.find(c.line), std::string::npos) << c.name << ":\n" << text;
        EXPECT_EQ(text.substr(text.size() - 2), "\r\n") << c.name;
    }
}

TEST(UserReportText, ThisMachine)
{
    // rfind with position 0 can match only at the start, so it serves as a prefix test. It holds
    // even when the release is unknown, since getOS then returns the bare prefix.
    EXPECT_EQ(UserReport::getOS().rfind("Linux ", 0), 0u);
    const std::string text = UserReport::prepareReportText();
    EXPECT_EQ(text.rfind("Lantrix Build: 5022\r\nOS: " + UserReport::getOS() + "\r\n", 0), 0u) << text;
    // Relies on SDL video not having been initialized in this process; otherwise gatherSources
    // could list real monitors.
    EXPECT_NE(text.find("Display(s): \r\n"), std::string::npos) << "no displays without video: " << text;
}

TEST(UserReportMail, LinkCarriesTheEncodedReport)
{
    const std::string report = "Lantrix Build: 5022\r\n";
    const std::string body = "%0D%0A%0D%0A%3D%3D%3D%3D%3D%3D%3D%3D%3D%3D%3D%3D%3D%3D%3D%3D%3D%3D%3D%3D%3D%0D%0A"
                             "Lantrix%20Build%3A%205022%0D%0A";
    EXPECT_EQ(UserReport::emailLink("support@example.org", report), "mailto:support@example.org?body=" + body);
    EXPECT_EQ(UserReport::emailLink("a@b.org?cc=x@y.org", report), "mailto:?body=" + body)
        << "an address adding fields is left out";

    // The stub is set up before emailReport runs, because that call hands the link to
    // FileSystem::launchURL. The recipient comes from the global preferences, so the expected link
    // holds only while nothing earlier in the process has set an address.
    qorv::nettest::OpenerStub opener;
    EXPECT_TRUE(UserReport::emailReport(report));
    EXPECT_EQ(opener.opened(1), "mailto:?body=" + body + "\n") << "the support address is empty by default";
}

}  // namespace
