// The profiler's results: taking the accumulated tree, averaging and sorting it, the log
// report and the JSON form.

#include "app/Profiler.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>

#include "core/Log.h"

namespace qorv {

namespace {

// Names are copied with a terminator, but a group built elsewhere may fill all 64 bytes.
std::string groupName(const Profiler::Group& group)
{
    // The length is bounded because reading up to a terminator could run past the end of a full
    // name.
    return std::string(group.name, strnlen(group.name, Profiler::kNameLength));
}

// Accumulation folds a group's per-frame sum into its best only when the group turns up in a later
// frame, so the sum of its last frame is still waiting here. A sum of 0 means nothing was measured
// and must not become the best.
void foldLastFrameIntoBest(Profiler::Group& group)
{
    if (group.frameCpuTime > 0.0 && group.frameCpuTime < group.bestCpuTime)
        group.bestCpuTime = group.frameCpuTime;
    if (group.frameGpuTime > 0.0 && group.frameGpuTime < group.bestGpuTime)
        group.bestGpuTime = group.frameGpuTime;
}

}  // namespace

Profiler::Group Profiler::takeProfileData(bool average)
{
    // Nothing accumulated yet would otherwise divide 0 by 0.
    if (average && mRoot.samples > 0) {
        // The root is averaged here because normalizeAndSortProfileGroup changes only the groups
        // below the one it is given.
        mRoot.cpuTime /= mRoot.samples;
        mRoot.gpuTime /= mRoot.samples;
    }
    if (!mRoot.children.empty())
        normalizeAndSortProfileGroup(mRoot, average);
    Group result = std::move(mRoot);
    // Moving copies the plain numbers and leaves them in place, so without this the old sums,
    // sample count and frame index would carry on into the next tree.
    mRoot = Group();
    return result;
}

void Profiler::logProfileData()
{
    const Group root = takeProfileData(true);
    Log::warning("---- PROFILE REPORT (average times over %d frames) ----", int(std::min<uint32_t>(root.samples, INT_MAX)));
    logProfileGroup(root, 0);
}

// Call it once with average on the same tree: a second call would divide the times again.
void normalizeAndSortProfileGroup(Profiler::Group& group, bool average)
{
    for (Profiler::Group& child : group.children) {
        // Per frame in which the section occurred, not per frame recorded.
        if (average && child.samples > 0) {
            child.cpuTime /= child.samples;
            child.gpuTime /= child.samples;
        }
        // Best times are already per-frame values, so they are folded but never divided.
        foldLastFrameIntoBest(child);
    }
    // Sorting follows the division, so averages decide the order: 12 ms over 3 frames (4 ms) comes
    // after 5 ms in a single frame. Equal groups keep their order of appearance.
    std::stable_sort(group.children.begin(), group.children.end(),
                     [](const Profiler::Group& a, const Profiler::Group& b) {
                         return std::max(a.cpuTime, a.gpuTime) > std::max(b.cpuTime, b.gpuTime);
                     });
    for (Profiler::Group& child : group.children)
        if (!child.children.empty())
            normalizeAndSortProfileGroup(child, average);
}

void logProfileGroup(const Profiler::Group& group, int32_t depth)
{
    constexpr int32_t kColumn = 31;
    char column[kColumn + 1];
    // Clamping keeps the copy below inside the column: at depth 30 one character of the name fits,
    // from 31 on none does.
    const int32_t indent = std::clamp(depth, 0, kColumn);
    std::memset(column, ' ', kColumn);
    column[kColumn] = '\0';
    const std::string name = groupName(group);
    const size_t room = size_t(kColumn - indent);
    std::memcpy(column + indent, name.data(), std::min(name.size(), room));
    Log::warning("%sCPU=%.2fms\tGPU=%.2fms", column, group.cpuTime * 1000.0, group.gpuTime * 1000.0);
    for (const Profiler::Group& child : group.children)
        logProfileGroup(child, depth + 1);
}

JSONObject Profiler::Group::toJSON(JSONObject object) const
{
    // A caller can pass a slot inside a larger document to have it filled, as the loop over the
    // children does.
    if (!object.isValid())
        object.initStorage();
    object.set("name", groupName(*this));
    object.set("cpuTime", float(cpuTime * 1000.0));
    object.set("gpuTime", float(gpuTime * 1000.0));
    object.set("samples", int(std::min<uint32_t>(samples, INT_MAX)));
    object.set("lastFrameIndex", int(lastFrameIndex));
    if (!children.empty()) {
        JSONObject list = object.createArrayObject("children");
        for (const Group& child : children)
            child.toJSON(list.addArrayMember());
    }
    return object;
}

}  // namespace qorv
