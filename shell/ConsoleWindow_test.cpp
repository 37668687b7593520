/*
 * Drives a console window directly: a line is typed by setting the input string and calling the
 * enter handler, and results are read back from the output control or from the program's log.
 * Python is started once for the suite, while the hotkeys and the window are made anew for each
 * test. The fixture does not clear the log, so the tests search for distinctive text or cut the
 * log at a length taken beforehand.
 */
#include "shell/ConsoleWindow.h"

#include "app/UserKeys.h"
#include "core/Log.h"
#include "gui/Buttons.h"
#include "gui/GUIDraw.h"
#include "gui/LongText.h"
#include "gui/ScrollBox.h"
#include "gui/TextBox.h"
#include "python/PythonInstance.h"

#include <gtest/gtest.h>

#include <string>

namespace qorv {
namespace {

class ConsoleWindowTest : public ::testing::Test {
protected:
    // Has to come before the first ConsoleWindow, because the tests expect the window's own
    // interpreter to be running.
    static void SetUpTestSuite() { ASSERT_TRUE(PythonInstance::init({}, "")); }
    void SetUp() override
    {
        UserKeys::clear();
        UserKeys::registerCommonHotkeys();
        console = new ConsoleWindow();
    }
    void TearDown() override
    {
        // The window goes first, so its controls are released before the drawing state they use is
        // destroyed.
        console = nullptr;
        GUIDraw::destroy();
    }
    void enter(const std::string& line)
    {
        console->input() = line;
        console->onEnterText();
    }
    std::string shown() { return console->getOutput()->getLongText(); }
    static std::string logText()
    {
        std::string text;
        Log::getBuffer(text, false);
        return text;
    }
    SmartReference<ConsoleWindow> console;
};

TEST_F(ConsoleWindowTest, HistoryBrowsing)
{
    for (const char* line : {"a = 1", "b = 2", "c = 3"})
        enter(line);
    EXPECT_EQ(console->input(), "");
    EXPECT_EQ(console->getHistoryPosition(), -1);
    // Up x4 then Down x3: c, b, a, a, then b, c, empty.
    const char* expected[] = {"c = 3", "b = 2", "a = 1", "a = 1", "b = 2", "c = 3", ""};
    // The history position runs -1, 0, 1, 2, 2, 1, 0, -1: Up stops at the oldest entry, and Down
    // past the newest one ends browsing with an empty line.
    for (int i = 0; i < 7; ++i) {
        if (i < 4)
            console->selectPrevInput();
        else
            console->selectNextInput();
        EXPECT_EQ(console->input(), expected[i]) << "step " << i;
        EXPECT_STREQ(console->getInputBox()->getText(), expected[i]) << "the box shows it, step " << i;
    }
    console->selectNextInput();  // not browsing: nothing
    EXPECT_EQ(console->input(), "");

    // An empty line is logged bare and kept in the history.
    enter("");
    EXPECT_NE(logText().find("> \n"), std::string::npos);
    ASSERT_EQ(console->getHistory().size(), 4u);
    EXPECT_EQ(console->getHistory()[0], "");
}

TEST_F(ConsoleWindowTest, LinesRunInTheConsolesOwnInterpreter)
{
    ASSERT_TRUE(console->getInterpreter()->isRunning());
    enter("answer = 6*7");
    enter("print(answer)");
    const std::string log = logText();
    const size_t at = log.find("> print(answer)");
    // The search for the result starts at the echoed print line, so a 42 earlier in the log cannot
    // satisfy it.
    ASSERT_NE(at, std::string::npos);
    EXPECT_NE(log.find("42", at), std::string::npos) << "names persist between lines";
}

TEST_F(ConsoleWindowTest, ClearAndShowOnlyErrors)
{
    console->setHidden(false);
    Log::info("before clear");
    console->animateSelf();
    EXPECT_NE(shown().find("before clear"), std::string::npos);

    console->onClear();
    // Clearing only moves the point the output starts from. The log buffer keeps its text, which
    // is how the filter switch below can bring "before clear" back.
    EXPECT_EQ(shown(), "");
    Log::info("after clear");
    console->animateSelf();
    EXPECT_EQ(shown().find("before clear"), std::string::npos);
    EXPECT_NE(shown().find("after clear"), std::string::npos);

    // Switching the filter on and off shows the whole buffer again.
    Log::error("an error line");
    console->showOnlyErrors() = true;
    // Writing the flag through its reference runs no handler, so the test makes the call that a
    // click on the check box would.
    console->onShowOnlyErrorsChanged();
    EXPECT_NE(shown().find("an error line"), std::string::npos);
    EXPECT_EQ(shown().find("after clear"), std::string::npos);
    console->showOnlyErrors() = false;
    console->onShowOnlyErrorsChanged();
    EXPECT_NE(shown().find("before clear"), std::string::npos);

    // Hidden, the output is not refreshed.
    console->setHidden(true);
    Log::info("while hidden");
    console->animateSelf();
    EXPECT_EQ(shown().find("while hidden"), std::string::npos);
}

TEST_F(ConsoleWindowTest, BannerOnceAndOutputHeight)
{
    ConsoleWindow::resetBannerForTests();
    // Taken with the same argument as logText() uses, so the length is a valid cut position in
    // that text.
    const uint32_t before = Log::getBufferLength(false);
    console->onShow();
    std::string log = logText().substr(before);
    EXPECT_NE(log.find("Quorvane Lantrix 5.02"), std::string::npos);
    EXPECT_NE(log.find(PythonInstance::PythonVersion), std::string::npos);
    const uint32_t after = Log::getBufferLength(false);
    console->onShow();
    SmartReference<ConsoleWindow> second(new ConsoleWindow());
    second->onShow();
    EXPECT_EQ(logText().substr(after).find("Quorvane Lantrix 5.02"), std::string::npos) << "once per process";

    console->setBounds(GUIRect(0, 0, 400, 300));
    // 300 minus kChromeHeight (58) leaves 242 for the output.
    EXPECT_EQ(console->getScrollBox()->getBounds().getHeight(), 242.0f);
    EXPECT_TRUE(console->getBounds().getHeight() == 300.0f);
}

}  // namespace
}  // namespace qorv
