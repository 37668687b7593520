/*
 * Builds a zenity command line from a title, a text and button labels, runs it as a child process
 * and turns the printed label back into a button index. The label is the only link between the two
 * halves, so both need the same button array and count.
 */
#include "platform/linux/DesktopBox.h"

#include "core/ChildProcess.h"

namespace qorv::platform {

std::vector<std::string> desktopBoxArguments(const char* title, const char* text, const char* const* buttons,
                                             int32_t count)
{
    std::vector<std::string> argv = {"zenity",    "--question", "--switch", "--no-wrap", "--no-markup", "--icon-name",
                                     "dialog-information", "--title", title ? title : "", "--text", text ? text : ""};
    // Flag and label are separate elements, so a label with spaces stays one argument. A null
    // label is passed as an empty one.
    for (int32_t i = 0; i < count; ++i) {
        argv.emplace_back("--extra-button");
        argv.emplace_back(buttons[i] ? buttons[i] : "");
    }
    return argv;
}

int32_t desktopBoxAnswer(const std::string& printed, const char* const* buttons, int32_t count, int32_t escapeIndex)
{
    std::string label = printed;
    if (!label.empty() && label.back() == '\n')
        label.pop_back();
    // Whole labels are compared in order, so the first of two equal ones wins.
    for (int32_t i = 0; i < count; ++i)
        if (buttons[i] && label == buttons[i])
            return i;
    return escapeIndex;
}

int32_t showDesktopBox(const char* title, const char* text, const char* const* buttons, int32_t count,
                       int32_t escapeIndex)
{
    std::string printed;
    int status = -1;
    if (!ChildProcess::run(desktopBoxArguments(title, text, buttons, count), printed, status))
        return -1;
    // An extra button ends the box with status 1 after printing its label; Escape or
    // closing the window with 1 and nothing printed. Anything else: the box never showed.
    if (status != 0 && status != 1)
        return -1;
    return desktopBoxAnswer(printed, buttons, count, escapeIndex);
}

}  // namespace qorv::platform
