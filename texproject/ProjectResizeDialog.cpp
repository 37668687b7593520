#include "texproject/ProjectResizeDialog.h"

#include "app/WindowSystem.h"
#include "gui/Buttons.h"
#include "gui/SizeEditor.h"
#include "rux/src/Render.h"
#include "scene/Editor.h"
#include "texproject/LayerProject.h"

#include <algorithm>

namespace qorv {

namespace {

constexpr int32_t kResizeBusyCursor = 9;

} // namespace

ProjectResizeDialog::ProjectResizeDialog(LayerProject* project)
    : SizeDialog("Resize Texture Project", "Enter New Project Size", kWindowId, project ? project->options.width : 0,
                 project ? project->options.height : 0),
      mProject(project)
{
    mSizeEditor->setLockAspect(true);
    // The size editor limits its arrows and the locked partner, not a typed value: a
    // typed size above the maximum is brought back (the partner follows the lock).
    mSizeEditor->onChange = [this] {
        if (mWidth > PaintingTileDesc::kMaxSize)
            mSizeEditor->setWidth(float(mWidth), false);
        if (mHeight > PaintingTileDesc::kMaxSize)
            mSizeEditor->setHeight(float(mHeight), false);
    };
    mResizeButton->setUndoTag("Adjust Project Resolution");
}

ProjectResizeDialog::~ProjectResizeDialog() = default;

void ProjectResizeDialog::goResize()
{
    if (mClosed)
        return;
    // A typed 0 is left in place by the size editor (its lock has no partner for it); a
    // side of no texels is no size to hand on.
    mWidth = std::max(mWidth, 1u);
    mHeight = std::max(mHeight, 1u);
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

} // namespace qorv
