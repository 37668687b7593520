#include "viewport/ViewportScene.h"

#include "rux/src/shader/ShaderCompileJob.h"

namespace qorv {

FrameTimer ViewportScene::RenderTimer;

void ViewportScene::updateAll(uint64_t) {}
void ViewportScene::waitForShaderCompileJobs(uint64_t transaction)
{
    if (transaction)
        ShaderCompileJob::waitForTransaction(uint32_t(transaction), true);
}

std::vector<ViewportScene*>& ViewportScene::registry()
{
    static std::vector<ViewportScene*> viewports;
    return viewports;
}

const std::vector<ViewportScene*>& ViewportScene::getAllViewports() { return registry(); }

void ViewportScene::releaseResourcesForAllViewports(ViewportScene*) {}

}  // namespace qorv
