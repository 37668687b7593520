#pragma once

// The console: the program's log (or only its errors) in a scrolling monospace view, and
// one input line whose text runs in a Python interpreter of the console's own, so names
// defined at the console persist between lines. Up and Down browse the lines entered.
// Main thread only.

#include "gui/AutoWindow.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qorv {

class Button;
class CheckBox;
class LongText;
class PythonInstance;
class ScrollBox;
class TextBox;

class ConsoleWindow : public AutoWindow {
public:
    static constexpr const char* kMonospaceFont = "data/gui/font/consola.slug";
    // Height the rows above and below the output take: the output is the window's
    // height minus this.
    static constexpr float kChromeHeight = 58.0f;

    ConsoleWindow();
    ~ConsoleWindow() override;

    void setBounds(const GUIRect& rect) override;
    void animateSelf() override;
    void drawSelf() const override;
    void onShow() override;

    void onEnterText();
    void selectPrevInput();
    void selectNextInput();
    // Shows the chosen log buffer from the cleared length on; replace: lay out again from
    // the start, else only what was appended.
    void updateText(bool replace);
    void onClear();
    void onShowOnlyErrorsChanged();

    // For tests and the gallery.
    TextBox* getInputBox() const { return mInputBox.get(); }
    ScrollBox* getScrollBox() const { return mScroll.get(); }
    LongText* getOutput() const { return mOutput.get(); }
    CheckBox* getErrorsCheckBox() const { return mErrorsBox.get(); }
    std::string& input() { return mInput; }
    const std::vector<std::string>& getHistory() const { return mHistory; }
    int32_t getHistoryPosition() const { return mHistoryPosition; }
    bool& showOnlyErrors() { return mShowOnlyErrors; }
    PythonInstance* getInterpreter() const { return mPython.get(); }
    // The banner goes out once per process; tests reset it.
    static void resetBannerForTests();

private:
    void refreshInput();

    SmartReference<LongText> mOutput;
    SmartReference<TextBox> mInputBox;
    SmartReference<ScrollBox> mScroll;
    SmartReference<Button> mClearButton;
    SmartReference<CheckBox> mErrorsBox;
    std::string mInput;
    std::vector<std::string> mHistory;  // newest first
    int32_t mHistoryPosition = -1;
    uint32_t mClearedLength = 0;
    uint32_t mShownLength = 0;  // buffer length the output shows (cleared part included)
    bool mShowOnlyErrors = false;
    std::unique_ptr<PythonInstance> mPython;
};

}  // namespace qorv
