#include "texproject/ProjectResizeDialog.h"

#include "app/WindowSystem.h"
#include "gui/Buttons.h"
#include "gui/SizeEditor.h"
#include "gui/Text.h"
#include "rux/src/Render.h"
#include "scene/Editor.h"
#include "texproject/LayerProject.h"

namespace qorv {

namespace {

constexpr int32_t kResizeBusyCursor = 9;

} // namespace

ProjectResizeDialog::ProjectResizeDialog(LayerProject* project) : AutoWindow("Resize Texture Project"), mProject(project)
{
    setMinimumWidth(150.0f);
    setMinimumHeight(80.0f);
    setDefaultWidth(150.0f);
    setDefaultHeight(80.0f);
    setModal();
    if (project) {
        mWidth = project->options.width;
        mHeight = project->options.height;
    }

    addElement(SmartReference<Control>(new Text("Enter New Project Size")));
    addReturn(1);
    SmartReference<SizeEditor> size(new SizeEditor(1024, 768));
    size->setMaximums(int(PaintingTileDesc::kMaxSize), int(PaintingTileDesc::kMaxSize));
    size->trackValues(mWidth, mHeight);
    size->setLockAspect(true);
    size->powerOfTwo = true;
    // The size editor limits its arrows and the locked partner, not a typed value: a
    // typed size above the maximum is brought back (the partner follows the lock).
    size->onChange = [this] {
        if (mWidth > PaintingTileDesc::kMaxSize)
            mSizeEditor->setWidth(float(mWidth), false);
        if (mHeight > PaintingTileDesc::kMaxSize)
            mSizeEditor->setHeight(float(mHeight), false);
    };
    mSizeEditor = size.get();
    addElement(size);
    addReturn(1);

    SmartReference<Button> cancel(new Button("Cancel"));
    cancel->callback = [this] { onHide(); };
    SmartReference<Button> resize(new Button("Resize"));
    resize->setUndoTag("Adjust Project Resolution");
    resize->callback = [this] { goResize(); };
    addElement(cancel);
    addStretchSpace();
    addElement(resize);
    arrangeElements();
}

ProjectResizeDialog::~ProjectResizeDialog() = default;

void ProjectResizeDialog::goResize()
{
    if (mClosed)
        return;
    WindowSystem::pushMouseCursor(kResizeBusyCursor);
    if (resizeAction.function || resizeAction.action || resizeAction.controlAction)
        resizeAction(this);
    LayerProject::processRecompositePile(false);
    if (Editor::Main)
        Editor::Main->forceHistory(false, false, false, false);
    rux::Render::flush();
    WindowSystem::popMouseCursor();
    onHide();
}

void ProjectResizeDialog::onHide()
{
    if (mClosed)
        return;
    mClosed = true;
    // Destroyed after this frame: the dialog may be inside its own button's callback.
    if (Editor::Main)
        Editor::Main->queueWindowDestroy(kWindowId);
}

bool ProjectResizeDialog::focusedInputKey(const Input& input)
{
    if (input.keys[Input::Escape].pressed) {
        onHide();
        return true;
    }
    if (input.keys[Input::Return].pressed) {
        goResize();
        return true;
    }
    return false;
}

} // namespace qorv
