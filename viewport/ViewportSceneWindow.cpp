// The 3D viewport's window side: its place in the live list, the progress bar, the
// renderer slot and the workspace state it carries.
#include "viewport/ViewportScene.h"

#include "render/RenderState.h"
#include "render/SceneRenderer.h"
#include "viewport/VPRenderProgress.h"

#include <algorithm>

namespace qorv {

ViewportScene::ViewportScene()
    : mOptions(std::make_unique<SceneRenderOptions>()), mState(std::make_unique<Workspace::ViewportNodeDesc>())
{
    setMinimumWidth(50.0f);
    setMinimumHeight(50.0f);
    mProgress = new VPRenderProgress();
    add(SmartReference<Control>(mProgress.get()));
    registry().push_back(this);
}

ViewportScene::~ViewportScene() { std::erase(registry(), this); }

void ViewportScene::setBounds(const GUIRect& rect)
{
    Viewport::setBounds(rect);
    mProgress->autoSize();
    const float w = mProgress->getBounds().getWidth(), h = mProgress->getBounds().getHeight();
    mProgress->setBounds(GUIRect::fromXYWH(rect.getWidth() - w - 24.0f, h - 11.0f, w, h));
}

void ViewportScene::setSceneRenderer(SceneRenderer* renderer) { mRenderer = renderer; }

void ViewportScene::serialize(Workspace::ViewportNodeDesc* desc) const
{
    if (desc)
        Workspace::copyViewportFields(*mState, *desc);
}

void ViewportScene::deserialize(const Workspace::ViewportNodeDesc* desc)
{
    if (desc)
        Workspace::copyViewportFields(*desc, *mState);
}

}  // namespace qorv
