#pragma once

// The least of the viewport tools that material fields drive: a tool with three notices,
// the material projector target and tool, and the editor's tool state that suspends the
// active tool while another runs. Stand-ins, in a namespace of their own so they never
// meet the viewport's classes of the same names in one program.

#include "core/Function.h"
#include "core/Slice.h"
#include "core/SmartReference.h"

namespace qorv {

class Material;

namespace standin {

class VPTool : public SmartReferenceObject {
public:
    Function<void()> onDeactivate;
    Function<void()> onDrag;
    Function<void()> onDragEnd;
    void deactivate()
    {
        if (onDeactivate)
            onDeactivate();
    }
};

class ToolTargetMaterialProjector : public SmartReferenceObject {
public:
    ToolTargetMaterialProjector(Slice<float> position, Slice<float> rotation, Slice<float> scale, Material* material)
        : position(position), rotation(rotation), scale(scale), material(material)
    {
    }
    Slice<float> position, rotation, scale;
    Material* material;
};

class VPToolProjectorMaterialTransform : public VPTool {
public:
    explicit VPToolProjectorMaterialTransform(const SmartReference<ToolTargetMaterialProjector>& target)
        : target(target)
    {
    }
    SmartReference<ToolTargetMaterialProjector> target;
};

// The editor's active viewport tool. Main thread only.
class ToolState {
public:
    static ToolState& get()
    {
        static ToolState state;
        return state;
    }
    // Suspends the active tool and activates `tool`; false (nothing changes) when refused.
    bool suspendActiveTool(const SmartReference<VPTool>& tool)
    {
        if (refuse || !tool)
            return false;
        suspended = active;
        active = tool;
        return true;
    }
    // Deactivates the running tool and brings the suspended one back.
    void restoreActiveTool()
    {
        SmartReference<VPTool> running = active;
        active = suspended;
        suspended = nullptr;
        if (running)
            running->deactivate();
    }
    SmartReference<VPTool> active;
    SmartReference<VPTool> suspended;
    bool refuse = false;  // for callers that test the refusal
};

}  // namespace standin
}  // namespace qorv
