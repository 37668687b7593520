#pragma once

// The 3D viewport as far as the tick, the split tree and the progress bar see it: all
// of them updated with the frame counter, each rendered when it needs to be, their GPU
// resources released at quit; a viewport window with the progress bar near its lower
// right corner, a renderer slot and the render settings the bar reads, and the
// workspace state it is made from and written to. The frame update, cameras, input and
// picking come with the 3D viewport itself.
//
// Main thread only.

#include "app/FrameTimer.h"
#include "viewport/Viewport.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace qorv {

class SceneRenderer;
class VPRenderProgress;
struct SceneRenderOptions;

class ViewportScene : public Viewport {
public:
    ViewportScene();
    ~ViewportScene() override;

    static void updateAll(uint64_t frameID);
    static void waitForShaderCompileJobs(uint64_t transaction);
    // The live 3D viewports, oldest first.
    static const std::vector<ViewportScene*>& getAllViewports();
    // Releases the GPU resources of every viewport but keep (null: all).
    static void releaseResourcesForAllViewports(ViewportScene* keep);

    virtual bool shouldRenderScene() const { return false; }
    virtual void renderScene() {}

    void setBounds(const GUIRect& rect) override;
    void serialize(Workspace::ViewportNodeDesc* desc) const override;
    void deserialize(const Workspace::ViewportNodeDesc* desc) override;

    // The renderer drawing this viewport (null until one is made).
    SceneRenderer* getSceneRenderer() const { return mRenderer.get(); }
    void setSceneRenderer(SceneRenderer* renderer);
    // The render settings the viewport renders with.
    const SceneRenderOptions& getRenderOptions() const { return *mOptions; }
    SceneRenderOptions& getRenderOptions() { return *mOptions; }
    VPRenderProgress* getRenderProgress() const { return mProgress.get(); }

    // Times viewport rendering.
    static FrameTimer RenderTimer;

private:
    static std::vector<ViewportScene*>& registry();

    SmartReference<VPRenderProgress> mProgress;
    SmartReference<SceneRenderer> mRenderer;
    std::unique_ptr<SceneRenderOptions> mOptions;
    // What the workspace gave this viewport, written back unchanged.
    std::unique_ptr<Workspace::ViewportNodeDesc> mState;
};

}  // namespace qorv
