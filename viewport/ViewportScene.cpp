#include "viewport/ViewportScene.h"

namespace qorv {

FrameTimer ViewportScene::RenderTimer;

void ViewportScene::updateAll(uint64_t) {}
void ViewportScene::waitForShaderCompileJobs(uint64_t) {}

const std::vector<ViewportScene*>& ViewportScene::getAllViewports()
{
    static const std::vector<ViewportScene*> sNone;
    return sNone;
}

void ViewportScene::releaseResourcesForAllViewports(ViewportScene*) {}

}  // namespace qorv
