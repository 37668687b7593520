#include "paint/transfer/SmudgeTool.h"

#include "paint/LayerPainter.h"

#include "rux/src/DeviceResident.h"

namespace qorv {

void SmudgeTool::setStrokeMerge(const EffectRasterized* target, uint32_t channel)
{
    mStrokeTarget = target;
    mShownChannel = channel;
}

void SmudgeTool::clearStrokeMerge()
{
    mStrokeTarget = nullptr;
    mShownChannel = kChannelCount;
}

bool SmudgeTool::setupTile(const EffectRasterized* target, const UDIMTile& tile, uint32_t channel) const
{
    return target && mStrokeTarget == target && mShownChannel == channel && showsTile(tile);
}

const rux::Texture* SmudgeTool::mergeCompositeDuringStroke(const EffectRasterized* target, uint32_t channel,
                                                           const UDIMTile& tile)
{
    return setupTile(target, tile, channel) ? shareMergeComposite(tile) : nullptr;
}

void SmudgeTool::forceFinishStroke(EffectRasterized* target)
{
    if (target && target != mStrokeTarget)
        return;
    finishStrokeInternal(true);
}

namespace {

// The tool whose paintStroke asks the engine for splots now.
SmudgeTool* gReceiving = nullptr;

// The engine's dab lists come dab by dab with their list (the symmetric copy): each goes
// to that copy's queue of the tool that asked for them (else the running one), with the
// stroke point it was made from.
void handSplotToSmudge(const GPUSplot& splot, const StrokePoint& point, int32_t list)
{
    if (SmudgeTool* tool = gReceiving ? gReceiving : SmudgeTool::peek())
        tool->addEngineSplot(splot, point, list);
}

}  // namespace

SmudgeTool::EngineSplotsScope::EngineSplotsScope(SmudgeTool& tool) : mPrevious(gReceiving)
{
    gReceiving = &tool;
    LayerPainter::SmudgeSplotHook = handSplotToSmudge;
}

SmudgeTool::EngineSplotsScope::~EngineSplotsScope() { gReceiving = mPrevious; }

SmudgeTool& SmudgeTool::instance()
{
    LayerPainter::SmudgeSplotHook = handSplotToSmudge;
    return DeviceResident<SmudgeTool>::instance();
}

SmudgeTool* SmudgeTool::peek() { return DeviceResident<SmudgeTool>::peek(); }

}  // namespace qorv
