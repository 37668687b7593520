// The set's operations over the keys of all its properties and its export copies.
#include "anim/AnimatedPropertySet.h"

#include "anim/Timeline.h"
#include "core/Log.h"

namespace qorv {

namespace {

// Turns the frame into seconds at the timeline's own rate, scales that time, then asks for the
// nearest frame. At fps 10 with factor 1/3, frame 2 goes from 0.2 s to 0.067 s and lands on frame
// 1; frame 3 goes to 0.1 s and lands there too.
uint32_t stretchedKeyFrame(const Timeline& timeline, uint32_t frame, float factor)
{
    return timeline.getClosestFrameIndexAtTime(float(frame) / timeline.fps * factor, false);
}

}  // namespace

// True when at least one property's evaluation returned true. The |= still calls the rest after
// the first true; a short-circuiting || would leave later properties at their old values.
bool AnimatedPropertySet::evaluateAllPropertiesAtFrame(float position)
{
    bool keyed = false;
    for (AnimatedProperty* property : mProperties)
        keyed |= property->evaluateAndApplyCurrentValuesAtFrame(position);
    return keyed;
}

// Resets the baseline for auto-keying: a later recordKeyFrameValueIfChanged without force then
// sees only changes made after this call.
void AnimatedPropertySet::saveAutoKeyState()
{
    for (AnimatedProperty* property : mProperties)
        property->lastValue = property->getCurrentValue();
}

// Every property gets its chance to record, whatever the earlier ones returned, so one call can
// key several changed values at the same frame.
bool AnimatedPropertySet::autoKeyFrameAllModifiedProperties(uint32_t frame, bool force)
{
    bool keyed = false;
    for (AnimatedProperty* property : mProperties)
        keyed |= property->recordKeyFrameValueIfChanged(frame, force);
    return keyed;
}

bool AnimatedPropertySet::updateExistingKeyFramesFromCurrentSceneState(uint32_t frame)
{
    bool changed = false;
    for (AnimatedProperty* property : mProperties)
        changed |= property->updateExistingKeyFramesFromCurrentSceneState(frame);
    return changed;
}

// The result is true even when there were no keys to clear.
bool AnimatedPropertySet::deleteAllKeyFrames()
{
    for (AnimatedProperty* property : mProperties)
        property->sequence.clearKeyFrames();
    return true;
}

// Rescales key times in one of two ways. With deleteOverlaps, keys landing on one frame merge and
// the later one wins; without it the key count stays the same and colliding keys are pushed to
// following frames.
void AnimatedPropertySet::stretchKeyframeTimes(const Timeline& timeline, float factor, bool deleteOverlaps)
{
    for (AnimatedProperty* property : mProperties) {
        KeyFrameSequence& sequence = property->sequence;
        if (deleteOverlaps) {
            // This has to be a copy, because the sequence is emptied before the keys are put back
            // one by one.
            const std::vector<KeyFrame> old = sequence.keys();
            sequence.clearKeyFrames();
            for (const KeyFrame& key : old)
                sequence.setValueAtFrameIndex(key.value, stretchedKeyFrame(timeline, key.frame, factor), key.lerptype);
            continue;
        }
        // The frame given to the key before. Targets 0, 1, 1, 2 become 0, 1, 2, 3: the third key
        // is pushed to 2, and that in turn pushes the fourth to 3.
        uint32_t previous = 0;
        for (uint32_t i = 0; i < sequence.numKeyFrames(); ++i) {
            KeyFrame key = sequence.getKeyFrame(i);
            uint32_t frame = stretchedKeyFrame(timeline, key.frame, factor);
            // Keeps clusters apart; the last frame saturates rather than wrapping to 0.
            if (i > 0 && previous >= frame)
                frame = previous == UINT32_MAX ? previous : previous + 1;
            key.frame = frame;
            sequence.overwriteKeyFrame(i, key);
            previous = frame;
        }
    }
}

// Counts neighbouring keys whose stretched frames are equal, without changing anything. Targets 0,
// 1, 1, 2 give 1, and three keys on one frame would give 2. It must run before the stretch, since
// it works from the present frames. The count pointer may be null.
bool AnimatedPropertySet::stretchedKeyframeTimesWillOverlap(const Timeline& timeline, float factor,
                                                             int32_t* count) const
{
    int32_t overlaps = 0;
    for (const AnimatedProperty* property : mProperties) {
        const std::vector<KeyFrame>& keys = property->sequence.keys();
        for (size_t i = 1; i < keys.size(); ++i)
            if (stretchedKeyFrame(timeline, keys[i - 1].frame, factor) == stretchedKeyFrame(timeline, keys[i].frame, factor))
                ++overlaps;
    }
    if (count)
        *count = overlaps;
    return overlaps > 0;
}

// Cuts the animation to startFrame..endFrame, both included, and moves it to begin at frame 0.
// With linear keys at 0, 15 and 30, trimming 10..20 adds keys at 10 and 20, drops 0 and 30, and
// leaves 0, 5 and 10. Evaluating writes to the bound values, so they end up as they are at
// endFrame.
void AnimatedPropertySet::trimAnimationTimes(uint32_t startFrame, uint32_t endFrame)
{
    for (AnimatedProperty* property : mProperties) {
        KeyFrameSequence& sequence = property->sequence;
        if (sequence.numKeyFrames() == 0)
            continue;
        // The boundary values are sampled and keyed before any deletion, because the keys outside
        // the range still shape the curve at its two ends.
        property->evaluateAndApplyCurrentValuesAtFrame(float(startFrame));
        property->recordKeyFrameValueIfChanged(startFrame, true);
        property->evaluateAndApplyCurrentValuesAtFrame(float(endFrame));
        property->recordKeyFrameValueIfChanged(endFrame, true);
        // Runs from the back so that a deletion shifts only keys already looked at.
        for (uint32_t i = sequence.numKeyFrames(); i-- > 0;)
            if (sequence.getKeyFrame(i).frame > endFrame)
                sequence.deleteKeyFrames(i, 1);
        for (uint32_t i = sequence.numKeyFrames(); i-- > 0;)
            if (sequence.getKeyFrame(i).frame < startFrame)
                sequence.deleteKeyFrames(i, 1);
        for (uint32_t i = 0; i < sequence.numKeyFrames(); ++i) {
            KeyFrame key = sequence.getKeyFrame(i);
            // Cannot wrap below zero, as keys before startFrame are gone by now.
            key.frame -= startFrame;
            sequence.overwriteKeyFrame(i, key);
        }
    }
}

// Pairs properties by index and demands equal names. The count is checked before anything is
// copied, but a name mismatch or failed append is found on the way, so properties before it have
// already received their keys. Existing destination keys are not cleared first.
bool AnimatedPropertySet::copyKeyFramesFromDuplicate(AnimatedPropertySet* destination,
                                                     const AnimatedPropertySet* source)
{
    if (!destination || !source)
        return false;
    const uint32_t count = source->numAnimatedProperties();
    if (count != destination->numAnimatedProperties()) {
        Log::warn("AnimatedPropertySet::copyKeyFramesFromDuplicate expected %i properties, dst has %i\n", int(count),
                  int(destination->numAnimatedProperties()));
        return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        const AnimatedProperty* from = source->mProperties[i];
        AnimatedProperty* to = destination->mProperties[i];
        if (from->name != to->name) {
            Log::warn("AnimatedPropertySet::copyKeyFramesFromDuplicate name mismatch for prop %i of %i\n", int(i),
                      int(count));
            Log::warn("Expected \"%s\", got \"%s\"\n", from->name.c_str(), to->name.c_str());
            return false;
        }
        for (const KeyFrame& key : from->sequence.keys())
            if (!to->sequence.appendKeyFrame(key)) {
                Log::warn("INTERNAL ERROR: AnimatedPropertySet::copyKeyFramesFromDuplicate append keyframes failed\n");
                return false;
            }
    }
    return true;
}

// Copies settings and lastValue only; the keys and the bound value of the destination stay its
// own.
void AnimatedPropertySet::cloneProperty(AnimatedProperty* destination, const AnimatedProperty* source)
{
    destination->name = source->name;
    destination->displayName = source->displayName;
    destination->lastValue = source->lastValue;
    destination->changeThreshold = source->changeThreshold;
    destination->locked = source->locked;
    destination->uiSelected = source->uiSelected;
    destination->hidden = source->hidden;
    destination->minValue = source->minValue;
    destination->maxValue = source->maxValue;
    destination->valueStep = source->valueStep;
    destination->defaultStyle = source->defaultStyle;
}

// Finds the counterpart by name and display name. Such pairs can repeat, as two colours both have
// an "X" shown as "R", so the nth one here is matched to the nth one there. The index must be
// within mProperties.
AnimatedProperty* AnimatedPropertySet::matchIn(const AnimatedPropertySet& other, uint32_t index,
                                               uint32_t* matchIndex) const
{
    const AnimatedProperty* property = mProperties[index];
    auto same = [property](const AnimatedProperty* p) {
        return p->name == property->name && p->displayName == property->displayName;
    };
    uint32_t occurrence = 0;
    for (uint32_t i = 0; i < index; ++i)
        occurrence += same(mProperties[i]) ? 1 : 0;
    for (uint32_t i = 0; i < other.mProperties.size(); ++i)
        if (same(other.mProperties[i]) && occurrence-- == 0) {
            if (matchIndex)
                *matchIndex = i;
            return other.mProperties[i];
        }
    return nullptr;
}

// Creates a property only where no counterpart exists, so a repeated call reuses the earlier ones.
// New ones are floats whatever the source type, and share the destination's scratch value, which
// keeps evaluation of the copy away from the owner's data.
bool AnimatedPropertySet::cloneExportProperties(AnimatedPropertySet& destination, bool)
{
    for (uint32_t i = 0; i < mProperties.size(); ++i) {
        AnimatedProperty* match = matchIn(destination, i, nullptr);
        if (!match) {
            match = new AnimatedPropertyScalar<float>(&destination.mExportScratch);
            destination.mProperties.push_back(match);
        }
        cloneProperty(match, mProperties[i]);
    }
    return true;
}

// Keyed properties have the range copied; unkeyed ones get a single key at frame 0 holding the
// current value. An unkeyed "Visible" is skipped under dynamicVisibility. A missing counterpart
// ends the copy, with earlier properties already written.
bool AnimatedPropertySet::copyExportPropertiesOverRange(AnimatedPropertySet& destination, uint32_t startFrame,
                                                        uint32_t frameCount, bool dynamicVisibility) const
{
    for (uint32_t i = 0; i < mProperties.size(); ++i) {
        const AnimatedProperty* property = mProperties[i];
        AnimatedProperty* match = matchIn(destination, i, nullptr);
        if (!match) {
            Log::warn("AnimatedPropertySet::copyAllPropertiesOverRange expected dstProp matching %s, none found - "
                      "verify matching set\n",
                      property->name.c_str());
            return false;
        }
        if (property->sequence.numKeyFrames() > 0) {
            property->sequence.copyKeyFramesRange(match->sequence, startFrame, frameCount);
        } else if (!(dynamicVisibility && property->name == "Visible")) {
            // Removes keys from an earlier export, so that only the constant remains.
            match->sequence.clearKeyFrames();
            match->sequence.setValueAtFrameIndex(property->getCurrentValue(), 0, KeyFrameInterpolationStyle::Spline);
        }
    }
    return true;
}

// The result follows the order of the other set. Each entry starts as the plain name and is
// replaced by the group path when a property here matches; the groups are looked up in this set
// because export copies are added to no group.
bool AnimatedPropertySet::getExportPropertyGroupPaths(const AnimatedPropertySet& other,
                                                      std::vector<std::string>& out) const
{
    out.clear();
    for (const AnimatedProperty* property : other.mProperties)
        out.push_back(property->name);
    for (uint32_t i = 0; i < mProperties.size(); ++i) {
        uint32_t k = 0;
        if (matchIn(other, i, &k))
            getGroupPath(mProperties[i], out[k]);
    }
    return true;
}

}  // namespace qorv
