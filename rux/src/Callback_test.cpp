/*
 * Covers the routing of reports, from the default callback that drops them to the application's
 * callback that writes them to the log. Tests that install a callback change the process-wide
 * pointer, so what they leave installed matters to whatever reports next.
 */
#include "rux/src/Callback.h"

#include <gtest/gtest.h>

#include <string>

#include "core/Log.h"
#include "rux/src/GpuTestSupport.h"
#include "rux/src/RUXCallbacks.h"

namespace rux {
namespace {

TEST(Callback, NullInstallsTheDefaultAndReportsAreDropped)
{
    test::ReportCapture capture;
    // Null takes the place of the capture, so the report below must not reach its list.
    Callback::setInstance(nullptr);
    EXPECT_EQ(&sDefaultErrorCallback, Callback::getInstance());
    RUX_ERROR("nobody hears this");
    EXPECT_TRUE(capture.messages.empty());
}

TEST(Callback, ReportCarriesFunctionLineAndWarningFlag)
{
    test::ReportCapture capture;
    Callback::report("message", "file.cpp", "create", 42, true);
    // The variadic path formats "x" and 5 into "x-5", and its integer 0 arrives as a false warning
    // flag.
    Callback::reportArgs("%s-%d", "file.cpp", "valid", 7, 0, "x", 5);
    ASSERT_EQ(2u, capture.messages.size());
    EXPECT_EQ("message", capture.messages[0]);
    EXPECT_EQ("create", capture.functions[0]);
    EXPECT_TRUE(capture.warnings[0]);
    EXPECT_EQ("x-5", capture.messages[1]);
    EXPECT_FALSE(capture.warnings[1]);
}

TEST(Callback, FormattedReportIsCutAt65535Characters)
{
    test::ReportCapture capture;
    // 70,000 characters overflow the 65,536-byte buffer, whose last byte holds the terminator,
    // leaving 65,535.
    const std::string longText(70000, 'a');
    Callback::reportArgs("%s", "f", "g", 1, 0, longText.c_str());
    ASSERT_EQ(1u, capture.messages.size());
    EXPECT_EQ(65535u, capture.messages[0].size());
}

TEST(Callback, DestroyingTheInstalledCallbackReinstallsTheDefault)
{
    {
        // Goes out of scope while still installed, so its destructor has to reset the pointer.
        Callback local;
        Callback::setInstance(&local);
        EXPECT_EQ(&local, Callback::getInstance());
    }
    EXPECT_EQ(&sDefaultErrorCallback, Callback::getInstance());
}

TEST(RUXCallbacks, ErrorsAndWarningsReachTheLogInTheirForms)
{
    Callback::setInstance(&qorv::RUXCallbacks::Main);
    Callback::report("bad descriptor", "secret/path.cpp", "create", 46, false);
    Callback::report("already compacted", "secret/path.cpp", "copyFrom", 9, true);
    Callback::setInstance(nullptr);
    std::string log, errors;
    qorv::Log::getBuffer(log, false);
    qorv::Log::getBuffer(errors, true);
    EXPECT_NE(std::string::npos, errors.find("RUX Error (create line 46):\nbad descriptor"));
    EXPECT_NE(std::string::npos, log.find("already compacted"));
    // The warning's text is logged, but without the error heading.
    EXPECT_EQ(std::string::npos, log.find("RUX Error (copyFrom"));
    EXPECT_EQ(std::string::npos, log.find("secret/path.cpp")); // the file is never printed
}

TEST(RUXCallbacksDeathTest, FatalConditionsEndTheProcessWithStatusOne)
{
    // EXPECT_EXIT runs the call in a child process, so the test program survives the exit; the
    // empty pattern accepts whatever is printed.
    EXPECT_EXIT(qorv::RUXCallbacks::Main.catchDeviceException(), ::testing::ExitedWithCode(1), "");
    EXPECT_EXIT(qorv::RUXCallbacks::Main.catchMemoryException(), ::testing::ExitedWithCode(1), "");
}

} // namespace
} // namespace rux
