/*
 * Runs the update check behind a modal window. The constructor sends the request and the editor's
 * polling hook drives the rest: it receives the response, has the picture and its layout built,
 * and asks the editor to show the window only if the picture loaded. The window counts as finished
 * once the request is gone and the outcome is dismissed, be it for lack of news, by hiding or
 * after a click.
 */
#include "lantrix/UpdateWindow.h"

#include "app/Preferences.h"
#include "core/Log.h"
#include "gui/ImageBox.h"
#include "gui/TextLink.h"
#include "gui/Theme.h"
#include "image/codecs/ImageLoader.h"
#include "image/texture/TextureResource.h"
#include "scene/Editor.h"
#include "scene/EditorWindows.h"

#include <thread>

namespace qorv {

namespace {

constexpr float kUpdatePadX = 6.0f;
constexpr float kUpdatePadY = 6.0f;
constexpr float kUpdateGapX = 4.0f;
constexpr float kUpdateGapY = 4.0f;

SmartReference<Window> createEditorUpdateWindow() { return SmartReference<Window>(new UpdateWindow()); }

bool pollEditorUpdateWindow(Window* window)
{
    auto* update = dynamic_cast<UpdateWindow*>(window);
    // A null pointer or a window of another type is reported as finished, so there is nothing
    // further to poll.
    if (!update)
        return true;
    // Polling comes before the question, so a check that ends without news is reported as finished
    // in the same step.
    update->checkForReceipt();
    return update->finished();
}

}  // namespace

UpdateWindow::UpdateWindow() : AutoWindow(nullptr)
{
    setModal();
    setPadding(kUpdatePadX, kUpdatePadY, kUpdateGapX, kUpdateGapY);
    updateRequest = brevel::Update::sendRequest(BuildNumber, Preferences::Global.updateCheckAllowBeta);
    Log::info("update check: looking for updates...");
}

UpdateWindow::~UpdateWindow()
{
    // Dropped while the check runs (the program ends): its requests finish on a thread
    // of their own, which frees them; no transfer is cut off half-written.
    if (brevel::UpdateRequest* running = updateRequest) {
        updateRequest = nullptr;
        // Starting a thread can throw, and an exception leaving a destructor would terminate the
        // program.
        try {
            // The thread captures the request pointer alone and never this, because the window is
            // gone by the time it runs.
            std::thread([running] {
                brevel::UpdateStatus ignored;
                // The response has to be received to the end even though its status is ignored,
                // since receiving it is what frees the request.
                while (!brevel::Update::receiveResponse(running, ignored))
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }).detach();
        } catch (const std::system_error&) {
        }
    }
}

void UpdateWindow::install()
{
    EditorWindows::setUpdateWindowHooks(&createEditorUpdateWindow, &pollEditorUpdateWindow);
}

void UpdateWindow::checkForReceipt()
{
    if (mHidePending) {
        mHidePending = false;
        if (Editor::Main)
            Editor::Main->hideWindow("update");
        // Called directly as well, so that dismissed is set even without an editor. Running it
        // twice does no harm.
        onHide();
    }
    if (!updateRequest || !brevel::Update::receiveResponse(updateRequest, updateStatus))
        return;
    updateRequest = nullptr;  // freed by the check
    if (post()) {
        if (Editor::Main)
            Editor::Main->showModalWindow("update");
    } else {
        Log::info("update check: no news/patch available");
        dismissed = true;
    }
}

bool UpdateWindow::post()
{
    // Without a picture there is nothing to show, and the controls are left as they were.
    if (updateStatus.imagePath.empty())
        return false;
    clearElements();
    mImageBox = nullptr;
    if (!updateStatus.patchPath.empty()) {
        setText("Software Update Available");
        Log::info("update check: patch available for version %i", updateStatus.version);
    } else {
        setText("Quorvane Lantrix News");
        Log::info("update check: news available");
    }

    SmartReference<ImageBox> box(new ImageBox(false));
    box->onClick = ControlCallback(&UpdateWindow::onClickImage, this);
    box->setDragSamples(false);
    float boxWidth = 0.0f;
    float boxHeight = 0.0f;
    bool shown = false;
    if (SmartReference<Image> image = ImageLoader::readFile(updateStatus.imagePath.c_str())) {
        if (SmartReference<TextureResource> texture = TextureResource::create(rux::TextureDesc(), image, 0, 0)) {
            box->setTexture(texture);
            // Integer halves: an 801 pixel wide picture gives a box of 400. If loading fails the
            // box stays 0 x 0 and post returns false.
            boxWidth = float(image->getWidth() / 2);
            boxHeight = float(image->getHeight() / 2);
            shown = true;
        }
    }
    box->imageSize[0] = boxWidth;
    box->imageSize[1] = boxHeight;
    box->setBounds(GUIRect::fromXYWH(0, 0, boxWidth, boxHeight));
    mImageBox = box.get();
    addElement(SmartReference<Control>(box.get()));
    addReturn();

    bool link = false;
    if (!updateStatus.notesLink.empty() && !updateStatus.patchPath.empty()) {
        addStretchSpace();
        SmartReference<TextLink> notes(new TextLink("Release Notes"));
        const brevel::UpdateStatus status = updateStatus;
        // The link's action holds its own copy of the status and so does not depend on this
        // window's fields.
        notes->action = [status] { brevel::Update::openNotesLink(status); };
        notes->setColor(vec4(0.3f, 0.3f, 0.3f, 1.0f));
        addElement(SmartReference<Control>(notes.get()));
        link = true;
    }

    // For an 800 x 400 picture the box is 400 x 200, which makes the window 412 x 212. The notes
    // link adds one control height and a gap of 4.
    const float width = 2.0f * kUpdatePadX + boxWidth;
    float height = 2.0f * kUpdatePadY + boxHeight;
    if (link)
        height += Theme::controlHeight + kUpdateGapY;
    setMinimumWidth(width);
    setMinimumHeight(height);
    setDefaultWidth(width);
    setDefaultHeight(height);
    setBounds(GUIRect::fromXYWH(0, 0, width, height));
    arrangeElements();
    return shown;
}

// While the picture is on screen the request is already null but dismissed is still false, which
// keeps the window alive.
bool UpdateWindow::finished() const { return !updateRequest && dismissed; }

void UpdateWindow::onHide()
{
    dismissed = true;
    clearElements();
    // The box is a plain pointer to a control just removed, so it must not outlive the clearing.
    mImageBox = nullptr;
}

void UpdateWindow::onClickImage(Control*, void* user)
{
    auto* window = static_cast<UpdateWindow*>(user);
    if (!window)
        return;
    // A package is shown in its folder, never started; either way the window closes as
    // for news and the program keeps running.
    const bool opened = !window->updateStatus.patchPath.empty() ? brevel::Update::runPatch(window->updateStatus)
                                                                 : brevel::Update::openLink(window->updateStatus);
    // The picture being clicked goes with the window's controls: hidden on the next
    // polling step, after this handler has returned.
    if (opened)
        window->mHidePending = true;
}

}  // namespace qorv
