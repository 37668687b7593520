// The sticker smudge's scheduling: its share of a tick per symmetry copy, when a splot
// unwraps a new sticker, and the dab values its stroke alpha is drawn again with.
#include "paint/transfer/SmudgeTool.h"

#include "paint/StrokePaint.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace qorv {

float SmudgeTool::computeSplotFlow(const BrushPreset& brush, const StrokePoint& splot, float spacing)
{
    const auto fades = [](const BrushParameter& p) {
        return p.pressureMode == BrushLinkFade || p.jitterPressureMode == BrushLinkFade;
    };
    const float f = std::isfinite(splot.flow) ? splot.flow : 1.0f;
    const float s = std::isfinite(spacing) ? spacing : 0.0f;
    float flow;
    if (fades(brush.opacity) || fades(brush.flow)) {
        const float r = splot.radius;
        flow = computeAdaptiveFlow(f, r, std::max(0.01f, s) * r * 2.0f, s);
    } else if (f > 0.0f) {
        const float exponent = s > 0.01f ? s / (1.0f + s) : 0.00990099f;
        flow = 1.0f - std::pow(std::max(1.0f - f, 0.0f), exponent);
    } else {
        flow = f;
    }
    // The passes take a strength within 0..1.
    return std::isfinite(flow) ? std::clamp(flow, 0.0f, 1.0f) : 1.0f;
}

void SmudgeTool::addStrokeSplot(uint32_t copy, const GPUSplot& splot, const StrokePoint& point)
{
    if (mStrokes.size() <= copy)
        mStrokes.resize(size_t(copy) + 1);
    mStrokes[copy].mQueue.push_back(SmudgeStroke::SplotData{splot, point});
}

bool SmudgeTool::paintStroke(PaintStroke& stroke, const SubMeshes&, const Tiles& tiles, bool)
{
    // The engine hands this stroke's splots over: its hand-overs queue none of their own,
    // so each splot is queued once, the held first point included.
    mEngineHanded = true;
    std::vector<StrokePoint>& points = stroke.newPoints;
    if (!mFirstPoint.take(points) || points.empty())
        return true;
    std::vector<GPUSplot> splots;
    bool made = true;
    {
        const EngineSplotsScope receiving(*this);
        made = generateSplots(stroke, tiles, splots);
    }
    // Every point the generator was given is spent, whether or not it gave a splot (a dab
    // of no size gives none): left pending by a count of splots, the points after such a
    // one would be made and queued again with the next batch. Nothing is spent when no
    // splot could be made at all (no target project, tiles or channels).
    if (!splots.empty() || !made)
        points.clear();
    return made;
}

void SmudgeTool::addEngineSplot(const GPUSplot& splot, const StrokePoint& point, int32_t list)
{
    mEngineHanded = true;
    StrokePoint copy = point;
    copy.symmetryCopy = std::max(list, 0);
    addStrokeSplot(uint32_t(copy.symmetryCopy), splot, copy);
}

size_t SmudgeTool::queuedSplots() const
{
    size_t queued = 0;
    for (const SmudgeStroke& copy : mStrokes)
        queued += copy.mQueue.size();
    return queued;
}

bool SmudgeTool::requestFinishStroke()
{
    mFinishRequested = true;
    return queuedSplots() == 0;
}

bool SmudgeTool::update(const std::function<double()>& nowMs, const std::function<bool()>& paint)
{
    const int copies = int(std::max<size_t>(mStrokes.size(), 1));
    const bool dynamic = mAlphaStroke != nullptr;
    // The composite the last tick asked for has been made: its tiles start anew.
    if (mCompositeRequested) {
        mTouchedTiles.clear();
        mSplotsTaken = 0;
    }
    mCompositeRequested = false;
    bool ok = true;
    for (size_t t = 0; t < mStrokes.size(); ++t) {
        SmudgeStroke& copy = mStrokes[t];
        QueueShare share;
        share.queued = copy.mQueue.size();
        share.mSplotsTaken = int(mSplotsTaken);
        // Once the stroke is to finish a lone first splot goes too: no second one comes.
        share.paintedBefore = copy.mTaken > 0 || (mFinishRequested && share.queued == 1);
        const bool painted = paintQueueShare(share, copies, nowMs, [&](size_t count) {
            for (size_t k = 0; k < count && !copy.mQueue.empty(); ++k) {
                SmudgeStroke::SplotData& taken = copy.mQueue.front();
                mPainted.push_back(taken.point);
                if (dynamic)
                    copy.mDynamicSplots.push_back(std::move(taken));
                copy.mQueue.pop_front();
                ++copy.mTaken;
            }
            return paint ? paint() : true;
        });
        ok = painted && ok;
        mSplotsTaken = uint32_t(std::max(share.mSplotsTaken, 0));
        if (share.mCompositeRequested) {
            mCompositeRequested = true;
            mSplotsTaken = 0;
        }
    }
    return ok;
}

GPUSplot SmudgeTool::splotOf(const StrokePoint& dab, int width, int height) const
{
    GenerateSplotData data;
    data.initialize(mBrush, width, height, 1.0f, 1.0f);
    return generateGPUSplot(dab, data, dab.flow);
}

bool SmudgeTool::paintQueueShare(QueueShare& share, int copies, const std::function<double()>& nowMs,
                                 const std::function<bool(size_t count)>& paint)
{
    share.batches = 0;
    if (!share.paintedBefore && share.queued <= 1)
        return true;
    const double budget = 20.0 / double(copies < 1 ? 1 : copies);
    const double start = nowMs ? nowMs() : 0.0;
    bool ok = true;
    while (share.queued > 0 && (!nowMs || nowMs() - start < budget)) {
        const size_t take = share.paintedBefore ? 1 : 2;
        const size_t count = take < share.queued ? take : share.queued;
        share.queued -= count;
        share.mSplotsTaken += int(count);
        if (share.mSplotsTaken > 100 || share.queued == 0)
            share.mCompositeRequested = true;
        ok = (paint ? paint(count) : true) && ok;
        share.paintedBefore = true;
        ++share.batches;
        // Without a clock one batch is the share.
        if (!nowMs)
            break;
    }
    return ok;
}

bool SmudgeTool::needsNewSticker(bool paintedBefore, bool sameIsland, bool complete, bool startInSticker,
                                 const vec2& offset, float margin, float halfSize)
{
    if (!paintedBefore || !sameIsland || !complete || !startInSticker)
        return true;
    const float reach = margin + halfSize;
    if (!(reach > 0.0f) || !std::isfinite(reach))
        return true;
    const float distance = std::sqrt(offset.x * offset.x + offset.y * offset.y);
    return !(distance <= 0.5f * margin / reach);
}

bool SmudgeTool::FirstPointHandOver::take(std::vector<StrokePoint>& points)
{
    if (mFirstPointPending && !mFirstPointSaved) {
        if (points.empty())
            return false;
        mFirstPointPending = false;
        mSavedFirstPoint = points.front();
        mFirstPointSaved = true;
        return false;
    }
    if (!mFirstPointSaved)
        return true;
    const auto same = [this](const StrokePoint& p) {
        return p.position.x == mSavedFirstPoint.position.x && p.position.y == mSavedFirstPoint.position.y &&
               p.position.z == mSavedFirstPoint.position.z && p.position.w == mSavedFirstPoint.position.w;
    };
    const auto found = std::find_if(points.begin(), points.end(), same);
    if (found == points.end())
        return false;
    points.erase(points.begin(), found);
    points.front().transferMark = 1;
    points.front().transferSpacing = mSavedFirstPoint.transferSpacing;
    points.insert(points.begin(), mSavedFirstPoint);
    mFirstPointSaved = false;
    return true;
}

std::vector<float> SmudgeTool::strokeFades(const std::vector<StrokePoint>& dabs, size_t count)
{
    count = std::min(count, dabs.size());
    std::vector<float> walked(count, 0.0f);
    // Per symmetric copy: its last dab's index and the length walked to it.
    std::map<int32_t, std::pair<size_t, float>> copies;
    for (size_t i = 0; i < count; ++i) {
        auto found = copies.find(dabs[i].symmetryCopy);
        if (found == copies.end()) {
            copies.emplace(dabs[i].symmetryCopy, std::make_pair(i, 0.0f));
            continue;
        }
        const vec4 d = dabs[i].position - dabs[found->second.first].position;
        const float step = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        // A position that is no number walks nothing, and the walk goes on from the dab
        // before it, rather than poisoning the rest.
        if (std::isfinite(step)) {
            found->second.second += step;
            found->second.first = i;
        }
        walked[i] = found->second.second;
    }
    for (size_t i = 0; i < count; ++i) {
        const float length = copies.at(dabs[i].symmetryCopy).second;
        walked[i] /= length > 0.0f ? length : 0.001f;
    }
    return walked;
}

StrokePoint SmudgeTool::alphaDab(const PaintStroke& stroke, const StrokePoint& dab, float fade, float minimumDabSize,
                                 float aspect)
{
    StrokePoint again = dab;
    stroke.generateValues(again, false, minimumDabSize, aspect, StrokeDynamicState{1.0f, 1.0f, fade},
                          dab.splotRandoms);
    return again;
}

bool SmudgeTool::restartsSmear(int32_t mode, const StrokePoint& previous, const StrokePoint& dab,
                               const std::function<const std::vector<int32_t>&(const SubMeshSceneObject*)>& uvIslands)
{
    if (!previous.subMesh || !dab.subMesh)
        return false;
    if (mode == SmudgeOverContiguousMesh)
        return previous.subMesh != dab.subMesh;
    if (mode != SmudgeOverUVIsland || !uvIslands || previous.triangle < 0 || dab.triangle < 0)
        return false;
    const std::vector<int32_t>& from = uvIslands(previous.subMesh);
    const std::vector<int32_t>& to = uvIslands(dab.subMesh);
    const int32_t a = size_t(previous.triangle) < from.size() ? from[size_t(previous.triangle)] : -1;
    const int32_t b = size_t(dab.triangle) < to.size() ? to[size_t(dab.triangle)] : -1;
    return a != -1 && b != -1 && a != b;
}

}  // namespace qorv
