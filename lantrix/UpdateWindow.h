#pragma once

// The window of the update check: it starts the check when made, is polled by the editor
// every tick, and shows the outcome only when there is one: a picture announcing a newer
// build (with its release notes) or a news item. Clicking the picture shows the
// downloaded package's folder, or opens the news link; the program keeps running.
//
// Main thread only. The editor makes it as "update" and drops it once finished().

#include "app/brevel/Update.h"
#include "gui/AutoWindow.h"

namespace qorv {

class ImageBox;

class UpdateWindow : public AutoWindow {
public:
    static constexpr int32_t BuildNumber = 5022;

    UpdateWindow();
    ~UpdateWindow() override;

    // One polling step of the check; shows the window when it ends with a picture, and
    // hides it after a click on the picture was handled.
    void checkForReceipt();
    // Fills the window with the outcome; true when the picture could be shown.
    bool post();
    // The check is over and there is nothing (more) to show.
    bool finished() const;
    void onHide() override;
    static void onClickImage(Control* control, void* window);

    // Registers the window as the editor's "update" window.
    static void install();

    // The picture's box (null before post); for tests.
    ImageBox* imageBox() const { return mImageBox; }

    brevel::UpdateRequest* updateRequest = nullptr;
    brevel::UpdateStatus updateStatus;
    bool dismissed = false;

private:
    ImageBox* mImageBox = nullptr;
    bool mHidePending = false;
};

}  // namespace qorv
