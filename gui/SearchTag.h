#pragma once

// One chip of a search bar: a word on a small background with a close button.
//
// Main thread only.

#include "core/Function.h"
#include "gui/Buttons.h"
#include "gui/GUIDraw.h"

#include <string>

namespace qorv {

class SearchTag : public Control {
public:
    // Set by the first chip drawn in a frame, cleared by the bar after its children.
    static bool sFirstTagHandled;

    explicit SearchTag(const std::string& word);

    void setBounds(const GUIRect& rect) override;
    void drawSelf() const override;
    Button* getCloseButton() const { return closeButton.get(); }

    Function<void()> removeFunction;
    SmartReference<GUITexture> tagImage;

private:
    SmartReference<Button> closeButton;
};

}  // namespace qorv
