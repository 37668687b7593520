/*
 * Works out which entry of a model's animation list plays and at which second of which take, and
 * stores, loads and extends that list. The list holds the takes, then one base pose, then the
 * custom clips, which are frame ranges of take 0: with 3 takes, 0 to 2 are takes, 3 is the base
 * pose and 4 the first clip. Methods that take a list index pass it through resolve and then
 * branch on that layout. queryAnimationState joins them, choosing a take and then a time, either
 * from a keyed progress control or from the looping clock.
 */
#include "anim/AnimationSet.h"

#include "anim/AnimatedPropertySet.h"
#include "core/Log.h"
#include "core/SerializerRead.h"
#include "core/SerializerWrite.h"

#include <cmath>

namespace qorv {

namespace {

// Speeds and times that are not numbers play nothing rather than poisoning every pose.
double animationSetFinite(double value) { return std::isfinite(value) ? value : 0.0; }

// The remainder of t over a positive length, as the truncating fmod does for t >= 0.
double animationSetWrap(double t, double length) { return t - std::trunc(t / length) * length; }

// How far into an entry of that length a play time of t lands: wrapped around it, except
// that the end of a play-through shows the entry's last frame rather than its first, so
// a take's last frame is reachable (the timeline's last frame lands exactly there).
double animationSetPlayed(double t, double length)
{
    // With a length of 5, t = 7 gives 2, while t = 5 and t = 10 give 5 rather than 0. Only t = 0
    // itself shows the start. The length must be above 0, which callers check, because the wrap
    // divides by it.
    const double r = animationSetWrap(t, length);
    return r == 0 && t > 0 ? length : r;
}

}  // namespace

// A new set offers one clip over frames 0 to 5; its length stays 0 until refreshAnimationLengths
// runs.
AnimationSet::AnimationSet() { customClips.push_back({"Custom #1", 0, 5, 0.0f}); }

void AnimationSet::write(Serializer& serializer) const
{
    // Decides both the flag in the header block and whether the imported set follows the clips.
    // The two must agree, because read goes by the flag alone.
    const bool takes = hasAnimationData();
    {
        WriteBlock block("AnimSet", serializer);
        block.write("anmndx", selectedAnimation);
        block.write("anmspeed", speed);
        block.write("wraploop", uint8_t(loop));
        // Without takes nothing of the imported set is stored or read back.
        block.write("anmscale", takes ? importedAnimation.scale : 1.0f);
        block.write("cstanims", uint32_t(customClips.size()));
        block.write("bkdanims", uint8_t(takes));
        block.commit();
    }
    for (const CustomAnimationEntry& clip : customClips) {
        WriteBlock block("CustAnim", serializer);
        // The clip's length is not stored: it is derived from frames, fps and speed, and comes
        // back as 0 until it is refreshed.
        block.write("name", clip.name);
        block.write("startF", clip.firstFrame);
        block.write("endF", clip.lastFrame);
        block.commit();
    }
    if (takes)
        importedAnimation.write(serializer);
}

// Returns false with the set unchanged when the next block is not an AnimSet. Otherwise the result
// is true for a set stored without takes, and that of the imported set's own read for one with
// them.
bool AnimationSet::read(Serializer& serializer, ImportedAnimationsStasisPayload* kept)
{
    // Peeked: a model stored without its animation gives no block of what follows.
    if (!serializer.nextBlockIs("AnimSet"))
        return false;
    uint32_t clips = 0;
    bool hasClips = false;
    uint8_t takes = 0;
    {
        ReadBlock block("AnimSet", serializer);
        selectedAnimation = 0;
        block.read("anmndx", &selectedAnimation);
        speed = 1.0f;
        if (block.read("anmspeed", &speed) && !std::isfinite(speed))
            speed = 1.0f;
        // A missing field leaves loop as it was, unlike the selection and the speed, which fall
        // back to 0 and 1.
        uint8_t wrap = 0;
        if (block.read("wraploop", &wrap))
            loop = wrap != 0;
        // Remembered apart from the count: a block without the field keeps the clips already in
        // the set, whereas a stored count of 0 empties them.
        hasClips = block.read("cstanims", &clips);
        block.read("bkdanims", &takes);
    }
    if (hasClips) {
        customClips.clear();
        // Stops at the first missing clip: a count alone allocates nothing.
        for (uint32_t k = 0; k < clips && serializer.nextBlockIs("CustAnim"); ++k) {
            CustomAnimationEntry clip{"DefaultName", 0, 0, 0.0f};
            ReadBlock block("CustAnim", serializer);
            block.read("name", &clip.name);
            block.read("startF", &clip.firstFrame);
            block.read("endF", &clip.lastFrame);
            customClips.push_back(std::move(clip));
        }
    }
    // Clears takes left from an earlier load, which would otherwise outlive a block that says
    // there are none.
    if (!takes) {
        importedAnimation.clear();
        return true;
    }
    return importedAnimation.read(serializer, kept);
}

bool AnimationSet::hasAnimation(int index) const
{
    const int n = int(takeCount());
    if (n == 0)
        return false;
    index = resolve(index);
    if (index < n)
        return true;
    if (index == n)
        return false;
    return !customClips.empty();
}

// Clips play on take 0, so with 2 takes index 3 gives 0. The base pose gives 2, one past the last
// take and not -1, so queryAnimationState still answers true for it, with a time of 0. -1 is left
// for a set without takes, or a clip index when there are no clips.
int AnimationSet::getImportedAnimationIndex(int index) const
{
    const int n = int(takeCount());
    if (n == 0)
        return -1;
    index = resolve(index);
    if (index <= n)
        return index;
    return customClips.empty() ? -1 : 0;
}

void AnimationSet::getSelectedAnimationFrames(int index, uint32_t& first, uint32_t& last) const
{
    first = last = 0;
    const int n = int(takeCount());
    if (n == 0)
        return;
    index = resolve(index);
    if (index <= n) {
        const ImportedAnimation* take = importedAnimation.getAnimation(uint32_t(index));
        // The test for a count above 0 matters because last is unsigned: 0 - 1 would wrap to a
        // huge frame number.
        if (take && !take->objects.empty() && take->objects[0].frameCount > 0)
            last = take->objects[0].frameCount - 1;
        return;
    }
    // Takes and the base pose are counted off: with 2 takes, index 4 is clip 4 - 2 - 1 = 1.
    const size_t k = size_t(index - n - 1);
    if (k < customClips.size()) {
        first = customClips[k].firstFrame;
        last = customClips[k].lastFrame;
    }
}

bool AnimationSet::findPartIndex(const char* name, uint32_t& part) const
{
    // Without lookup by name the answer is true and part is left untouched, so the index the
    // caller put there stands.
    if (!lookupPartsByName)
        return true;
    const ImportedAnimation* take = importedAnimation.getAnimation(0);
    if (!take || !name)
        return false;
    // Take 0 serves as the reference for part names; among equal names the first one wins.
    for (size_t i = 0; i < take->objects.size(); ++i)
        if (take->objects[i].realName == name) {
            part = uint32_t(i);
            return true;
        }
    return false;
}

// Converts a clip's frames to seconds with the fps of take 0: frames 30 to 60 at 30 fps span 1 to
// 2. On false a and b keep their values. The fps test is written as a negation so that NaN fails
// it too.
bool AnimationSet::clipSpan(int k, double& a, double& b) const
{
    const ImportedAnimation* take = importedAnimation.getAnimation(0);
    if (!take || k < 0 || size_t(k) >= customClips.size() || !(take->fps > 0))
        return false;
    a = customClips[size_t(k)].firstFrame / double(take->fps);
    b = customClips[size_t(k)].lastFrame / double(take->fps);
    return true;
}

bool AnimationSet::queryAnimationState(const AnimatedPropertySet* controls, float fps, float time, int& takeIndex,
                                       float& takeTime, int index) const
{
    index = resolve(index);
    takeIndex = getImportedAnimationIndex(index);
    takeTime = 0.0f;
    if (takeIndex < 0)
        return false;
    const AnimatedProperty* progress = controls ? controls->findAnimatedProperty("AnimationProgress", nullptr, true)
                                                : nullptr;
    // A keyed progress overrides the clock, so neither the speed nor the CurrentAnimation keys
    // matter here. Only the fraction counts: 1.25 and 0.25 both show the point a quarter of the
    // way through.
    if (progress && progress->sequence.numKeyFrames() > 0) {
        const double value = animationSetFinite(progress->getCurrentValue());
        takeTime = getAnimationTimeAtPercent(index, float(value - std::trunc(value)));
        return true;
    }
    double t = std::isfinite(time) && time > 0 ? double(time) : 0.0;
    const AnimatedProperty* current = controls ? controls->findAnimatedProperty("CurrentAnimation", nullptr, true)
                                               : nullptr;
    if (current && fps > 0 && std::isfinite(fps)) {
        // Each switch of the entry restarts its clock at the switching key.
        const auto& keys = current->sequence.keys();
        // Walks back from the last key to the latest one before the current time, which relies on
        // keys being sorted by frame. At 30 fps and t = 3 the time is frame 90; with keys at 0 and
        // 60 the entry has played for 3 - 2 = 1 second.
        for (size_t i = keys.size(); i-- > 0;)
            if (double(keys[i].frame) < t * fps) {
                t -= keys[i].frame / double(fps);
                break;
            }
    }
    takeTime = getLoopedAnimationTime(index, float(t));
    return true;
}

float AnimationSet::getLoopedAnimationTime(int index, float time) const
{
    const int n = int(takeCount());
    if (n == 0)
        return 0.0f;
    index = resolve(index);
    // The size of the speed stretches the clock, and its sign is applied later as direction. In a
    // take of 5 seconds, speed -2 at time 1 gives t = 2 and a result of 5 - 2 = 3.
    const double t = std::fabs(animationSetFinite(speed)) * animationSetFinite(time);
    if (index < n) {
        const ImportedAnimation* take = importedAnimation.getAnimation(uint32_t(index));
        const double length = take ? take->length : 0.0;
        // A take without length has one pose: its start.
        if (!(length > 0))
            return 0.0f;
        return float(speed < 0 ? length - animationSetPlayed(t, length) : animationSetPlayed(t, length));
    }
    if (index == n || customClips.empty() || !importedAnimation.getAnimation(0))
        return 0.0f;
    double a = 0, b = 0;
    if (!clipSpan(index - n - 1, a, b)) {
        Log::warn("AnimationSet::getLoopedAnimationTime - Bad custom animation index %i", index);
        return 0.0f;
    }
    const double l = b - a;
    // Rejects an empty or reversed clip before its length is used as a divisor.
    if (!(l > 0))
        return 0.0f;
    const double m = animationSetPlayed(t, l);
    // For a clip from 1 to 3 seconds, t = 2.5 wraps to 0.5, which gives 1.5 forwards and 1 + 2 -
    // 0.5 = 2.5 backwards.
    const double result = speed < 0 ? a + l - m : a + m;
    const double takeEnd = importedAnimation.getAnimation(0)->length;
    // A clip may name frames beyond the end of take 0. Such a time falls back to 0 and is not
    // clamped to the end.
    if (result > takeEnd) {
        Log::warn("AnimationSet::getLoopedAnimationTime - looped custom anim time exceeds anim0 %f %f", result,
                  takeEnd);
        return 0.0f;
    }
    return float(result);
}

float AnimationSet::getAnimationTimeAtPercent(int index, float fraction) const
{
    const int n = int(takeCount());
    if (n == 0)
        return 0.0f;
    index = resolve(index);
    const double f = animationSetFinite(fraction);
    if (index < n) {
        const ImportedAnimation* take = importedAnimation.getAnimation(uint32_t(index));
        return take ? float(f * take->length) : 0.0f;
    }
    if (index == n || customClips.empty() || !importedAnimation.getAnimation(0))
        return 0.0f;
    double a = 0, b = 0;
    if (!clipSpan(index - n - 1, a, b)) {
        Log::warn("AnimationSet::getAnimationTimeAtPercent - Bad custom animation index?");
        return 0.0f;
    }
    const double l = b - a;
    if (!(l > 0)) {
        Log::warn("AnimationSet::getAnimationTimeAtPercent - got negative length for custom anim");
        return 0.0f;
    }
    const double r = l * f + a;
    if (r > importedAnimation.getAnimation(0)->length) {
        Log::warn("AnimationSet::getAnimationTimeAtPercent - custom anim time exceeds anim0 at percent %f", f);
        return 0.0f;
    }
    return float(r);
}

// Gives seconds at the take's own rate, without the speed. The length field of a clip differs: it
// counts the speed and the fps handed to refreshAnimationLengths.
float AnimationSet::getAnimationLength(int index) const
{
    const int n = int(takeCount());
    if (n == 0)
        return 0.0f;
    index = resolve(index);
    if (index < n) {
        const ImportedAnimation* take = importedAnimation.getAnimation(uint32_t(index));
        return take ? float(take->length) : 0.0f;
    }
    if (index == n || customClips.empty() || !importedAnimation.getAnimation(0))
        return 0.0f;
    double a = 0, b = 0;
    if (!clipSpan(index - n - 1, a, b)) {
        Log::warn("AnimationSet::getAnimationLength - Bad custom animation index?");
        return 0.0f;
    }
    return float(b - a);
}

void AnimationSet::refreshAnimationLengths(float fps)
{
    // Playing backwards lasts as long as forwards, hence the absolute value below: 60 frames at 30
    // fps and speed -2 last 60 / 60 = 1 second. A speed of 0 or a product that is not finite gives
    // length 0.
    const double v = animationSetFinite(double(fps) * double(speed));
    for (CustomAnimationEntry& clip : customClips)
        clip.length = v != 0 && clip.firstFrame < clip.lastFrame
                          ? float((clip.lastFrame - clip.firstFrame) / std::fabs(v))
                          : 0.0f;
}

// The order has to follow the index layout, because a name's position here is the index the other
// methods expect.
std::vector<std::string> AnimationSet::listNames() const
{
    std::vector<std::string> names;
    for (uint32_t i = 0; i < takeCount(); ++i)
        names.push_back(importedAnimation.getAnimation(i)->name);
    names.emplace_back("Base Pose(None)");
    for (const CustomAnimationEntry& clip : customClips)
        names.push_back(clip.name);
    return names;
}

void AnimationSet::addCustomAnimation()
{
    // The number comes from the current count, so a name can occur twice after a deletion; clips
    // are addressed by position, not by name.
    customClips.push_back({"Custom #" + std::to_string(customClips.size() + 1), 0, 0, 0.0f});
}

// Here k counts clips alone, not list entries: with 2 takes, list index 3 is k = 0. Later clips
// move down by one.
bool AnimationSet::deleteCustomAnimation(uint32_t k)
{
    if (k >= customClips.size())
        return false;
    customClips.erase(customClips.begin() + k);
    return true;
}

void AnimationSet::setUILimits(AnimatedPropertySet* controls) const
{
    const uint32_t takes = takeCount();
    AnimatedProperty* current = controls ? controls->findAnimatedProperty("CurrentAnimation", nullptr, true) : nullptr;
    if (!current || takes == 0)
        return;
    current->minValue = 0.0f;
    // This is the last valid index, not the number of entries, since the base pose adds one: 2
    // takes and 1 clip fill indices 0 to 3.
    current->maxValue = float(takes + customClips.size());
}

// Rebuilds the file's takes in the part order of take 0, matching by name and kind, so that a part
// index means the same part in every take. The file's takes are moved out and its list ends up
// empty. The result counts the takes added, even those in which no part matched; 0 means that
// nothing was changed.
uint32_t AnimationSet::appendMatchedTakes(ImportedAnimationSet& file, const std::string& path)
{
    const ImportedAnimation* first = importedAnimation.getAnimation(0);
    if (!first || file.animations.empty())
        return 0;
    // Copied: appending takes may move take 0.
    struct MatchedPart {
        std::string name, kind;
        uint32_t nodeIndex;
        int32_t deformer;
    };
    std::vector<MatchedPart> model;
    for (const ImportedObjectAnimation& r : first->objects)
        model.push_back({r.realName, r.kind, r.nodeIndex, r.deformer});
    const auto findPart = [&model](const std::string& name, const std::string& kind) -> int64_t {
        for (size_t j = 0; j < model.size(); ++j)
            if (model[j].name == name && model[j].kind == kind)
                return int64_t(j);
        return -1;
    };
    // A lone take is named after its file: "moves/run.fast.fbx" becomes "run.fast".
    if (file.animations.size() == 1) {
        std::string base = path;
        const size_t slash = base.find_last_of('/');
        // With no separator at all, npos + 1 wraps to 0 and the whole path is kept as the name.
        base = slash != std::string::npos ? base.substr(slash + 1) : base.substr(base.find_last_of('\\') + 1);
        const size_t dot = base.find_last_of('.');
        file.animations[0].name = dot != std::string::npos ? base.substr(0, dot) : base;
    }
    uint32_t added = 0;
    for (ImportedAnimation& take : file.animations) {
        std::vector<ImportedObjectAnimation> found = std::move(take.objects);
        std::vector<bool> placed(found.size(), false);
        // Names kept apart: a parent may be moved into its slot before its child.
        std::vector<std::pair<std::string, std::string>> foundNames;
        for (const ImportedObjectAnimation& r : found)
            foundNames.emplace_back(r.realName, r.kind);
        take.objects.clear();
        take.objects.resize(model.size());
        std::vector<bool> filled(model.size(), false);
        uint32_t mapped = 0, parentLinks = 0;
        for (size_t j = 0; j < model.size(); ++j) {
            for (size_t k = 0; k < found.size(); ++k) {
                // A record is used once, so two parts with the same name and kind receive the
                // file's first and second such record in order.
                if (placed[k] || foundNames[k].first != model[j].name || foundNames[k].second != model[j].kind)
                    continue;
                ImportedObjectAnimation record = std::move(found[k]);
                // The parent index counts in the file's order and has to be translated by name: a
                // parent at 5 in the file that is part 2 of the model becomes 2. A parent the
                // model lacks becomes 0.
                const uint32_t oldParent = record.parentIndex;
                int64_t parent = -1;
                if (oldParent < found.size())
                    parent = findPart(foundNames[oldParent].first, foundNames[oldParent].second);
                record.parentIndex = parent >= 0 ? uint32_t(parent) : 0;
                parentLinks += parent >= 0 ? 1 : 0;
                record.nodeIndex = model[j].nodeIndex;
                if (record.targetIndex >= model.size())
                    record.targetIndex = record.nodeIndex;
                // The model's deformers serve every take; the file's are not taken over.
                record.deformer = model[j].deformer;
                take.objects[j] = std::move(record);
                placed[k] = filled[j] = true;
                ++mapped;
                break;
            }
        }
        Log::info("Mapped %i out of %i objects - %i parent links)", int(mapped), int(model.size()), int(parentLinks));
        // Parts the file does not animate still need a record, or the part indices of this take
        // would no longer line up with those of take 0. The placeholder has no frames and points
        // at its own slot.
        for (size_t j = 0; j < model.size(); ++j)
            if (!filled[j]) {
                ImportedObjectAnimation& none = take.objects[j];
                none.realName = "None";
                none.kind = "Node";
                none.nodeIndex = none.targetIndex = uint32_t(j);
                none.length = none.end = 0;
                none.fps = 0;
                none.frameCount = 0;
                none.parentIndex = 0;
            }
        importedAnimation.animations.push_back(std::move(take));
        ++added;
    }
    file.animations.clear();
    // Selects the last take just added; the early return for an empty file ensures there is one.
    selectedAnimation = takeCount() - 1;
    // Runs once for the whole set, after the loop has settled the parent indices and filled the
    // empty slots.
    importedAnimation.cacheAllWorldTransforms();
    return added;
}

}  // namespace qorv
