#pragma once

// Where the bake project's panel shows its controls, for window tests that drive it:
// with LANTRIX_BAKER_PANEL_REPORT naming a file, the panel carries an invisible control
// that rewrites that file whenever a shown control moves. A test then clicks a control
// by its name, so rebuilding a drawer does not move what it clicks.
//
// One line a control, in walk order: name, then x, y, width and height in the window's
// pixels from its top left (the part inside every clipping ancestor; 0 x 0 when none
// shows), 1 when it is enabled, then the top and height of the whole control (to tell
// which way a panel scrolls to show it). A control with a label (button, check box, list,
// slider, drawer, text) is named by it; one without (a text box, a spinner, an unlabelled
// check box) by the last label before it in its panel, ">" and its place after that
// label (the path box after the drawer title "Output" is "Output>1"). A name met again
// gets "#2", "#3", ...

#include "gui/Control.h"

#include <string>

namespace qorv {

class BakerPanelReport : public Control {
public:
    explicit BakerPanelReport(std::string path) : mPath(std::move(path)) { setPickable(false); }

    // The report's text for the controls below `panel`, as the file holds it.
    static std::string describe(const Control& panel);

    void getDesiredSize(float& width, float& height, bool& stretchX, bool& stretchY) const override
    {
        width = height = 0.0f;
        stretchX = stretchY = false;
    }
    void animateSelf() override;

private:
    std::string mPath;
    std::string mWritten;
};

}  // namespace qorv
