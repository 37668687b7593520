// The paint engine's two transfer tools, reached by type code through the engine's hook
// (the engine sits below this library and cannot name them).

#include "paint/LayerPainter.h"
#include "paint/transfer/CloneStampTool.h"
#include "paint/transfer/SmudgeTool.h"
#include "paint/transfer/TransferPaintTool.h"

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

}  // namespace

void TransferPaintTool::registerEngineTools() { LayerPainter::TransferToolHook = &transferPaintToolOfType; }

}  // namespace qorv
