#pragma once

// The curve editor's own clipboard of key frames, in memory only: one track per curve
// that had selected keys, holding copies of those keys, the property's name and the path
// of group names that leads to it, so that a paste at the current frame finds the
// property of the same name in the same groups of whatever property set the editor shows
// then. Main thread only.

#include "anim/KeyFrame.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qorv {

class AnimatedPropertySet;
class GraphCurveData;
class Timeline;

using ClipboardKeyFrame = KeyFrame;

class ClipBoardTrackData {
public:
    // Fills the track from one curve and the property set it is linked to: its selected
    // keys in selection order, the property's name and its group's name followed by each
    // parent's up to the root (logged when the set holds no group for it). True when a
    // key was copied; false without a set.
    bool saveSelectedTrackData(const GraphCurveData& curve, const AnimatedPropertySet* linked);
    // Writes the keys, `offset` frames later, into the property of the same name and group
    // path in `target` with their values and styles (replacing keys on those frames; the
    // weights are not pasted). A property that is not there is logged and nothing pasted.
    // False only without a target.
    bool pasteSelectedTrackData(AnimatedPropertySet* target, int32_t offset) const;
    // The smallest frame among the keys; false without keys.
    bool lowestFrameIndex(uint32_t& frame) const;

    uint64_t objectId = 0;
    std::string materialName;
    std::vector<ClipboardKeyFrame> keys;
    std::string propertyName = "NONE";
    std::vector<std::string> groupPath;  // innermost first
};

class CurveEditorClipboard {
public:
    // A curve the editor shows, with the property set it is linked to (null when none).
    struct ShownCurve {
        const GraphCurveData* curve;
        const AnimatedPropertySet* properties;
    };

    // A track for every shown curve with selected keys; the old content goes only when a
    // track is found, so a copy without selected keys keeps it. Whether tracks are held.
    bool copySelectedTrackData(const std::vector<ShownCurve>& curves);
    // Pastes every track into `target` (the set of the editor's first curve) so that the
    // earliest copied key lands on the current frame and the keys keep their distances;
    // nothing when no key lies below the sequence's frame count. Names the undo step
    // "Paste Keyframe Data" through GraphCurveData's hook. True.
    bool pasteSelectedTrackData(AnimatedPropertySet* target, const Timeline& timeline) const;
    void clearData() { tracks.clear(); }

    std::vector<std::unique_ptr<ClipBoardTrackData>> tracks;
};

}  // namespace qorv
