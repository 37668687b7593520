#include "paint/transfer/SmudgeTool.h"

#include "rux/src/DeviceResident.h"

namespace qorv {
namespace {

struct SmudgeStrokeMergeEntry {
    const void* target = nullptr;
    uint32_t channel = 0;
    SmudgeTool* stroke = nullptr;
};

SmudgeStrokeMergeEntry& smudgeStrokeMerge()
{
    static SmudgeStrokeMergeEntry entry;
    return entry;
}

}  // namespace

void SmudgeTool::setStrokeMerge(const void* target, uint32_t channel, SmudgeTool* stroke)
{
    smudgeStrokeMerge() = SmudgeStrokeMergeEntry{target, channel, stroke};
}

void SmudgeTool::clearStrokeMerge(const SmudgeTool* stroke)
{
    if (smudgeStrokeMerge().stroke == stroke)
        smudgeStrokeMerge() = SmudgeStrokeMergeEntry();
}

bool SmudgeTool::setupTile(const void* target, const UDIMTile& tile, uint32_t channel)
{
    const SmudgeStrokeMergeEntry& running = smudgeStrokeMerge();
    return running.stroke && target && running.target == target && running.channel == channel &&
           running.stroke->showsTile(tile);
}

const rux::Texture* SmudgeTool::mergeCompositeDuringStroke(const void* target, uint32_t channel, const UDIMTile& tile)
{
    return setupTile(target, tile, channel) ? smudgeStrokeMerge().stroke->shareMergeComposite(tile) : nullptr;
}

SmudgeTool& SmudgeTool::instance() { return DeviceResident<SmudgeTool>::instance(); }

SmudgeTool* SmudgeTool::peek() { return DeviceResident<SmudgeTool>::peek(); }

}  // namespace qorv
