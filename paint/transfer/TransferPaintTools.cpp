// The paint engine's two transfer tools, reached by type code through the engine's hook
// (the engine sits below this library and cannot name them).

#include "paint/LayerPainter.h"
#include "paint/transfer/CloneStampTool.h"
#include "paint/transfer/SmudgeTool.h"
#include "paint/transfer/TransferPaintTool.h"
#include "rux/src/RenderDevice.h"
#include "rux/src/ShaderResource.h"

#include <cstdlib>

namespace qorv {

namespace {

TransferPaintTool* transferPaintToolOfType(uint32_t type)
{
    switch (type) {
    case TransferPaintTool::kCloneStampType:
        return &CloneStampTool::instance();
    case TransferPaintTool::kSmudgeType:
        return &SmudgeTool::instance();
    default:
        return nullptr;
    }
}

void releaseDabPassObjects(TransferPaintTool& tool)
{
    tool.deallocateSourceBuffers();
    tool.deallocateDestBuffers();
    tool.mCompositeShaders.clear();
    tool.mMergeShaders.clear();
    if (SmudgeTool* smudge = dynamic_cast<SmudgeTool*>(&tool))
        smudge->mMergeShader.clear();
    tool.mCopyShaders.clear();
}

bool sCloneKeepsDeviceObjects = false;

// The clone stamp lives as long as the program; the smudge tool lives with the device
// (its objects go with it), but may be let go here first.
void releaseKeptDeviceObjects()
{
    if (sCloneKeepsDeviceObjects)
        releaseDabPassObjects(CloneStampTool::instance());
    if (SmudgeTool* smudge = SmudgeTool::peek())
        releaseDabPassObjects(*smudge);
}

}  // namespace

void TransferPaintTool::registerEngineTools()
{
    LayerPainter::TransferToolHook = &transferPaintToolOfType;
    LayerPainter::TransferRunHook = [](uint32_t type, bool start) {
        if (TransferPaintTool* tool = transferPaintToolOfType(type))
            tool->startRunning(start);
    };
    // Each keeps the scale it measures by; a smudge tool that does not live has nothing
    // to let go.
    LayerPainter::TransferScenePrepHook = [] {
        CloneStampTool& clone = CloneStampTool::instance();
        clone.prep3DSceneObject(clone.sceneScale());
        if (SmudgeTool* smudge = SmudgeTool::peek())
            smudge->prep3DSceneObject(smudge->mSceneScale);
    };
}

TransferPaintTool* TransferPaintTool::toolOfType(uint32_t type) { return transferPaintToolOfType(type); }

TransferPaintTool* TransferPaintTool::liveToolOfType(uint32_t type)
{
    return type == kSmudgeType ? SmudgeTool::peek() : toolOfType(type);
}

uint32_t TransferPaintTool::programTypeCode() const
{
    if (this == &CloneStampTool::instance())
        return kCloneStampType;
    if (this == SmudgeTool::peek())
        return kSmudgeType;
    return 0;
}

void TransferPaintTool::keepWithDevice(TransferPaintTool& tool)
{
    static const bool hooked = [] {
        RenderDevice::addReleaseHook(&releaseKeptDeviceObjects);
        return true;
    }();
    (void)hooked;
    if (&tool == &CloneStampTool::instance() && !sCloneKeepsDeviceObjects) {
        sCloneKeepsDeviceObjects = true;
        // At exit they go before the device layer's statics, which the clone stamp (made
        // before the first dab) would outlive.
        std::atexit(&releaseKeptDeviceObjects);
    }
}

}  // namespace qorv
