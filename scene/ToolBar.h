#pragma once

// The tool bar (registered as "toolbar"). Stand-in until the commands subsystem
// provides it: it keeps the selection it was last handed (object ids, so it keeps no
// object alive) and counts its rebuilds; it shows no tools yet. A rebuild follows each
// new selection, and each update that finds VPTool::RequestPaletteRebuild set, which
// it then clears.
//
// Main thread only.

#include "core/SmartReference.h"
#include "gui/Window.h"

#include <cstdint>
#include <vector>

namespace qorv {

class SceneObject;

class ToolBar : public Window {
public:
    ToolBar();
    ~ToolBar() override;

    // Rebuilds the tools from the selection (first selected first).
    void setTools(const std::vector<SmartReference<SceneObject>>& selection);
    // Rebuilds when a palette rebuild was requested, and clears the request.
    void update();
    void animateSelf() override { update(); }

    const std::vector<uint64_t>& getToolObjects() const { return mToolObjects; }
    int32_t getSetToolsCount() const { return mSetToolsCount; }
    int32_t getRebuildCount() const { return mRebuildCount; }

private:
    void rebuild() { ++mRebuildCount; }

    std::vector<uint64_t> mToolObjects;
    int32_t mSetToolsCount = 0;
    int32_t mRebuildCount = 0;
};

}  // namespace qorv
