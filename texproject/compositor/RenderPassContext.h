#pragma once
// What every pass of a built render graph is executed with: the frame's context. The
// compositor's context (GraphRender) derives from it; passes cast to what they need.

namespace qorv {

class RenderGraph;

class RenderPassContext {
public:
    explicit RenderPassContext(RenderGraph* projectGraph) : mProjectGraph(projectGraph) {}
    virtual ~RenderPassContext() = default;
    RenderPassContext(const RenderPassContext&) = delete;
    RenderPassContext& operator=(const RenderPassContext&) = delete;

    RenderGraph* getProjectGraph() const { return mProjectGraph; }

protected:
    RenderGraph* mProjectGraph; // not owned
};

} // namespace qorv
