/*
 * Copies selected keys into tracks that refer to their property by names alone, then writes them
 * into whatever property set is given at paste time. Copying builds one track per curve through
 * saveSelectedTrackData. Pasting first asks each track for its lowest frame, derives a single
 * offset from the smallest, and hands that offset to every track, which keeps the spacing between
 * tracks as well as within them.
 */
#include "anim/CurveEditorClipboard.h"

#include "anim/AnimatedProperty.h"
#include "anim/AnimatedPropertySet.h"
#include "anim/GraphCurveData.h"
#include "anim/PropertyGroup.h"
#include "anim/Timeline.h"
#include "core/Log.h"

#include <algorithm>

namespace qorv {

// Appends to keys and groupPath without emptying them, so it needs a fresh track, as
// copySelectedTrackData gives it.
bool ClipBoardTrackData::saveSelectedTrackData(const GraphCurveData& curve, const AnimatedPropertySet* linked)
{
    objectId = curve.objectId;
    materialName = curve.materialName;
    propertyName = "NONE";
    if (!linked || !curve.property)
        return false;
    propertyName = curve.property->name;
    for (uint32_t i = 0; i < curve.numSelectedKnots(); ++i) {
        uint32_t k = 0;
        if (curve.selectedKnotKeyFrameIndex(i, k))
            keys.push_back(curve.property->sequence.keys()[k]);
    }
    if (const PropertyGroup* group = linked->findPropertyGroup(curve.property)) {
        for (; group; group = group->parent)
            groupPath.push_back(group->name);
    } else {
        // The keys stay copied, but with an empty groupPath a later paste finds no property.
        Log::warn("INTERNAL ERROR ClipBoardTrackData::saveSelectedTrackData - can't get property group");
    }
    return !keys.empty();
}

bool ClipBoardTrackData::pasteSelectedTrackData(AnimatedPropertySet* target, int32_t offset) const
{
    if (!target)
        return false;
    // From the root down, outermost name first.
    PropertyGroup* group = nullptr;
    // Each group found becomes the parent for the next lookup: {"Transform", "Root"} finds Root
    // first, then Transform under it. A miss leaves group null, which also rules out the property.
    for (auto name = groupPath.rbegin(); name != groupPath.rend(); ++name) {
        group = target->findFirstPropertyGroup(name->c_str(), false, group);
        if (!group)
            break;
    }
    AnimatedProperty* property = group ? target->findAnimatedProperty(propertyName.c_str(), group, false) : nullptr;
    if (!property) {
        Log::warn("WARNING: ClipBoardTrackData::pasteSelectedTrackData no matching animated property\n");
        return true;
    }
    for (const ClipboardKeyFrame& key : keys) {
        // Summed in 64 bits because a negative offset would wrap in uint32_t: frame 5 with offset
        // -10 gives -5 and is skipped.
        const int64_t frame = int64_t(key.frame) + offset;
        if (frame < 0 || frame > int64_t(UINT32_MAX))
            continue;  // before the first frame: nowhere to paste it
        property->sequence.setValueAtFrameIndex(key.value, uint32_t(frame), key.lerptype);
    }
    return true;
}

bool ClipBoardTrackData::lowestFrameIndex(uint32_t& frame) const
{
    if (keys.empty())
        return false;
    // Keys are in selection order, so the first one need not be the earliest.
    frame = std::min_element(keys.begin(), keys.end(), [](const KeyFrame& a, const KeyFrame& b) {
                return a.frame < b.frame;
            })->frame;
    return true;
}

bool CurveEditorClipboard::copySelectedTrackData(const std::vector<ShownCurve>& curves)
{
    bool cleared = false;
    for (const ShownCurve& shown : curves) {
        if (!shown.curve)
            continue;
        auto track = std::make_unique<ClipBoardTrackData>();
        if (!track->saveSelectedTrackData(*shown.curve, shown.properties))
            continue;
        // Clears once, at the first track found; clearing again would drop the tracks just added.
        if (!cleared) {
            clearData();
            cleared = true;
        }
        tracks.push_back(std::move(track));
    }
    return !tracks.empty();
}

bool CurveEditorClipboard::pasteSelectedTrackData(AnimatedPropertySet* target, const Timeline& timeline) const
{
    if (!tracks.empty()) {
        // Doubles as the "nothing to paste" mark: keys at or past totalFrames never lower it, and
        // the test below then fails.
        uint32_t lowest = timeline.totalFrames;
        for (const std::unique_ptr<ClipBoardTrackData>& track : tracks) {
            uint32_t frame = 0;
            if (track->lowestFrameIndex(frame))
                lowest = std::min(lowest, frame);
        }
        if (lowest < timeline.totalFrames) {
            // With keys at 20, 25 and 30 and current frame 0, the offset is -20 and they land on
            // 0, 5 and 10.
            const int32_t offset = int32_t(int64_t(timeline.currentFrame) - int64_t(lowest));
            for (const std::unique_ptr<ClipBoardTrackData>& track : tracks)
                track->pasteSelectedTrackData(target, offset);
        }
    }
    if (GraphCurveData::SetUndoHintHook)
        GraphCurveData::SetUndoHintHook("Paste Keyframe Data");
    return true;
}

}  // namespace qorv
