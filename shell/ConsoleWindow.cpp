/*
 * Shows the log as scrolling text and runs typed lines in a Python interpreter owned by the
 * window. An entered line goes to the log first and then to Python, and animateSelf notices when
 * the log has grown and pulls in the text. Clearing leaves the log alone and only moves the offset
 * from which it is shown.
 */
#include "shell/ConsoleWindow.h"

#include "core/Log.h"
#include "gui/Buttons.h"
#include "gui/GUI.h"
#include "gui/GUIDraw.h"
#include "gui/LongText.h"
#include "gui/ScrollBox.h"
#include "gui/TextBox.h"
#include "python/PythonInstance.h"

namespace qorv {

namespace {
// Shared by all console windows, so the banner is logged once per process however often a window
// is shown.
bool sBannerShown = false;
}

void ConsoleWindow::resetBannerForTests() { sBannerShown = false; }

ConsoleWindow::ConsoleWindow() : AutoWindow("Console")
{
    setMinimumWidth(200);
    setMinimumHeight(106);
    setDefaultWidth(540);
    setDefaultHeight(380);

    mClearButton = new Button("Clear");
    mClearButton->setTooltip("console_clear", false);
    mClearButton->callback = [this]() { onClear(); };
    mErrorsBox = new CheckBox("Show Only Errors");
    mErrorsBox->trackValue(mShowOnlyErrors);
    mErrorsBox->setTooltip("console_onlyerrors", false);
    mErrorsBox->callback = [this]() { onShowOnlyErrorsChanged(); };
    addElement(SmartReference<Control>(mClearButton.get()));
    addElement(SmartReference<Control>(mErrorsBox.get()));
    addStretchSpace();
    addReturn();

    mOutput = new LongText("");
    mOutput->getFont().load(kMonospaceFont);
    mScroll = new ScrollBox();
    mScroll->setContainedControl(SmartReference<Control>(mOutput.get()));
    mScroll->setBounds(GUIRect::fromXYWH(0, 0, 582, 350));
    // Horizontally only: the window sets the output's height itself (setBounds).
    mScroll->setStretchable(true, false);
    mScroll->scrollEnd();
    addElement(SmartReference<Control>(mScroll.get()));
    addReturn();

    mInputBox = new TextBox();
    mInputBox->getFont().load(kMonospaceFont);
    mInputBox->trackValue(mInput);
    mInputBox->setStretchable(true, false);
    mInputBox->enterCallback = [this]() { onEnterText(); };
    mInputBox->upCallback = [this]() { selectPrevInput(); };
    mInputBox->downCallback = [this]() { selectNextInput(); };
    addElement(SmartReference<Control>(mInputBox.get()));

    mPython = std::make_unique<PythonInstance>(nullptr, nullptr);
    mPython->start();
    if (mPython->isRunning())
        mPython->runString("import qorv\n");

    setBounds(GUIRect(304, 40, 1004, 440));
    setHidden(true);
}

ConsoleWindow::~ConsoleWindow()
{
    mPython.reset();
    mHistory.clear();
}

void ConsoleWindow::setBounds(const GUIRect& rect)
{
    // The scroll box does not exist until the constructor makes it, and bounds may be set before
    // then.
    if (mScroll) {
        GUIRect r = mScroll->getBounds();
        r.setHeight(std::max(0.0f, rect.getHeight() - kChromeHeight));
        mScroll->setBounds(r);
    }
    AutoWindow::setBounds(rect);
}

void ConsoleWindow::drawSelf() const
{
    AutoWindow::drawSelf();
    // The output sits on a dark panel.
    GUIRect r = mScroll->getBounds();
    // The scroll box's bounds are relative to the window, so they are moved by its origin before
    // drawing.
    r.shift(getBounds().getX0(), getBounds().getY0());
    r.setColor(0.1f, 0.1f, 0.1f, 1.0f);
    GUIDraw::begin(nullptr);
    GUIDraw::rect(r);
    GUIDraw::end();
}

void ConsoleWindow::onShow()
{
    AutoWindow::onShow();
    if (!sBannerShown) {
        sBannerShown = true;
        Log::info("%s", "");
        Log::info("%s", "Quorvane Lantrix 5.02");
        Log::info("%s", PythonInstance::PythonVersion ? PythonInstance::PythonVersion : "Python");
        Log::info("%s", "");
    }
    GUI::setFocus(SmartReference<Control>(mInputBox.get()), nullptr);
    mScroll->scrollEnd();
}

void ConsoleWindow::animateSelf()
{
    AutoWindow::animateSelf();
    if (!getHidden() && Log::getBufferLength(mShowOnlyErrors) > mShownLength)
        updateText(false);
}

void ConsoleWindow::onEnterText()
{
    const std::string line = mInput;
    Log::info("> %s", line.c_str());
    mPython->runString(line.c_str());
    // The newest line sits at the front, so index 0 is the last one entered. A position of -1
    // means that no old line is being recalled.
    mHistory.insert(mHistory.begin(), line);
    mInput.clear();
    mHistoryPosition = -1;
    refreshInput();
    GUI::setFocus(SmartReference<Control>(mInputBox.get()), nullptr);
}

// The box tracks mInput, but a change made in code has to be pushed into its text.
void ConsoleWindow::refreshInput() { mInputBox->valueToText(); }

// Stops at the oldest line: after entering "a" and then "b", three presses give "b", "a" and "a".
void ConsoleWindow::selectPrevInput()
{
    if (mHistoryPosition + 1 < int32_t(mHistory.size())) {
        ++mHistoryPosition;
        mInput = mHistory[size_t(mHistoryPosition)];
    }
    refreshInput();
}

void ConsoleWindow::selectNextInput()
{
    if (mHistoryPosition < 0)
        return;
    // Stepping past the newest line brings the position back to -1 and empties the input.
    --mHistoryPosition;
    if (mHistoryPosition >= 0)
        mInput = mHistory[size_t(mHistoryPosition)];
    else
        mInput.clear();
    refreshInput();
}

void ConsoleWindow::updateText(bool replace)
{
    std::string buffer;
    Log::getBuffer(buffer, mShowOnlyErrors);
    // This is the full length, including the cleared part, because animateSelf compares it with
    // the full length of the log.
    mShownLength = uint32_t(buffer.size());
    // With 500 characters cleared and 620 in the log, the last 120 are shown. The test also keeps
    // substr from throwing on an offset beyond the end.
    std::string rest = mClearedLength < buffer.size() ? buffer.substr(mClearedLength) : std::string();
    if (replace)
        mOutput->setText(rest.c_str());
    else
        mOutput->extendText(rest);
    mScroll->checkResize();
    mScroll->scrollEnd();
}

void ConsoleWindow::onClear()
{
    mClearedLength = Log::getBufferLength(mShowOnlyErrors);
    updateText(true);
}

void ConsoleWindow::onShowOnlyErrorsChanged()
{
    // The filtered and the full log differ in length, so an offset taken in one means nothing in
    // the other. Starting from zero also brings cleared text back.
    mClearedLength = 0;
    updateText(true);
}

}  // namespace qorv
