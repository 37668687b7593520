#pragma once

// A label that runs an action when clicked, underlined while the pointer is over it.
// setURL opens web and mail addresses only.
//
// Main thread only.

#include "core/Function.h"
#include "gui/Text.h"

namespace qorv {

class TextLink : public Text {
public:
    explicit TextLink(const char* text);
    ~TextLink() override;

    // http, https and mailto addresses open with the system's handler; null, and any
    // other scheme (library items carry downloaded links), clear the action.
    void setURL(const char* url);
    // Whether setURL accepts url.
    static bool isLaunchableURL(const char* url);

    void drawSelf() const override;
    void mouseUp(MouseButton button, float x, float y, const Input& input) override;
    void setMouseOver(bool over) override;

    Function<void()> action;

private:
    bool mCursorPushed = false;
};

}  // namespace qorv
