#include "paint/transfer/SmudgeTileStroke.h"
#include "paint/transfer/SmudgeTool.h"

#include "paint/StrokeBuffer.h"
#include "paint/TransferToolSettings.h"
#include "paint/sticker/MeshIslands.h"
#include "paint/transfer/MeshIslandsMgr.h"
#include "paint/transfer/TransferPaintTool.h"
#include "paint/transfer/TransferTexels.h"
#include "scene/MeshSceneObject.h"
#include "scene/SubMeshSceneObject.h"

#include <algorithm>
#include <cmath>

namespace qorv {
namespace {

bool smudgeDabUsable(const StrokePoint& dab)
{
    return std::isfinite(dab.uvPosition.x) && std::isfinite(dab.uvPosition.y) && std::isfinite(dab.radius) &&
           dab.radius > 0.0f && std::isfinite(dab.flow) && std::isfinite(dab.hardness) &&
           std::isfinite(dab.tightness);
}

SurfaceContact smudgeDabContact(const StrokePoint& dab)
{
    SurfaceContact contact;
    contact.uv = dab.uvPosition;
    contact.subMesh = dab.subMesh;
    contact.triIndex = dab.triangle;
    contact.hitPos = dab.position;
    return contact;
}

}  // namespace

SmudgeTileStroke::SmudgeTileStroke()
    : mSmudgeOver(SmudgeToolSettings::shared().smudgeOver), mSmudgeDistance(0.5f)
{
    setSmudgeDistance(SmudgeToolSettings::shared().smudgeDistance);
}

void SmudgeTileStroke::setSmudgeDistance(float distance)
{
    if (std::isfinite(distance))
        mSmudgeDistance = std::clamp(distance, 0.0f, 1.0f);
}

bool SmudgeTileStroke::laySmudge(const std::vector<StrokePoint>& dabs, const UDIMTile& tile, float strength,
                           std::vector<float>& rgba, int width, int height)
{
    SmudgeTileStroke fresh;
    return fresh.layStroke(dabs, tile, strength, rgba, width, height);
}

bool SmudgeTileStroke::layStroke(const std::vector<StrokePoint>& dabs, const UDIMTile& tile, float strength,
                           std::vector<float>& rgba, int width, int height, const std::vector<float>* from)
{
    if (width < 1 || height < 1 || rgba.size() < size_t(width) * size_t(height) * 4 || !std::isfinite(strength))
        return false;
    const size_t texels = size_t(width) * size_t(height);
    const bool goesOn = width == mWidth && height == mHeight && tile == mTile && mLaid <= dabs.size() &&
                        mStack.size() == texels * 4;
    if (!goesOn) {
        mTile = tile;
        mWidth = width;
        mHeight = height;
        mLaid = 0;
        mHasPrevious = false;
        mShared = CloneSurfaceMap();
        mBefore.assign(rgba.begin(), rgba.begin() + std::ptrdiff_t(texels * 4));
        mStack = from && from->size() == texels * 4 ? *from : mBefore;
        mCoverage.assign(texels, 0.0f);
    }
    const float s = std::clamp(strength, 0.0f, 1.0f);
    const auto uvIslands = [this](const SubMeshSceneObject* sub) -> const std::vector<int32_t>& {
        auto found = mUVIslands.find(sub);
        if (found == mUVIslands.end()) {
            found = mUVIslands.emplace(sub, std::vector<int32_t>()).first;
            TransferPaintTool::initializeUVIslandsData(sub, found->second);
        }
        return found->second;
    };
    for (size_t i = mLaid; i < dabs.size(); ++i) {
        const StrokePoint& dab = dabs[i];
        if (!smudgeDabUsable(dab) || !dabReachesTile(dab))
            continue;
        // At distance 0 a dab takes up only its own place: nothing moves.
        if (mHasPrevious && mSmudgeDistance > 0.0f &&
            !SmudgeTool::restartsSmear(mSmudgeOver, mPrevious, dab, uvIslands))
            smudgeDab(dab, 1.0f, mStack);
        mPrevious = dab;
        mHasPrevious = true;
    }
    mLaid = dabs.size();
    // The tile before the stroke with the stack mixed in; texels the stroke never
    // covered keep their exact value.
    std::copy(mBefore.begin(), mBefore.end(), rgba.begin());
    for (size_t i = 0; i < texels; ++i) {
        const float k = mCoverage[i] * s;
        if (!(k > 0.0f))
            continue;
        const float* t = &mStack[i * 4];
        const float premultiplied[4] = {t[0] * t[3], t[1] * t[3], t[2] * t[3], t[3]};
        transfer_texels::mixPremultiplied(&rgba[i * 4], premultiplied, k, mOver);
    }
    return true;
}

bool SmudgeTileStroke::smudgeDabOnSurface(const StrokePoint& dab, float s, std::vector<float>& rgba)
{
    const SurfaceContact to = smudgeDabContact(dab), from = smudgeDabContact(mPrevious);
    if (!to.subMesh || !from.subMesh || to.triIndex < 0 || from.triIndex < 0)
        return false;
    // Radii are in v units: the world radius on the dab's triangle.
    const float perUV = CloneSurfaceMap::worldPerUV(to);
    if (!(perUV > 0.0f) || !std::isfinite(perUV))
        return false;
    // The map whose source sticker the dab takes its paint through.
    const CloneSurfaceMap* taken = &mShared;
    if (!mReuse || !mapDabInReusedSticker(to, from, dab.radius * perUV)) {
        mSolves += 2;
        if (!mDabMap.build(to, from, dab.radius * perUV))
            return false;
        mDabMap.mapTexels(mTile, mWidth, mHeight, mDabTexels);
        shortenPairStep(from);
        taken = &mDabMap;
    }
    const int width = mWidth, height = mHeight;
    const float flow = std::clamp(dab.flow, 0.0f, 1.0f) * s;
    // What the previous dab's footprint holds is read before this dab writes, so a dab
    // never takes up its own paint.
    mTaken.assign(mDabTexels.size() * 5, 0.0f);
    for (size_t i = 0; i < mDabTexels.size(); ++i) {
        const CloneSurfaceMap::MappedTexel& m = mDabTexels[i];
        float* t = &mTaken[i * 5];
        // The sticker's half-size lies 0.5 from its centre.
        const float dx = m.sticker.x - 0.5f, dy = m.sticker.y - 0.5f;
        t[4] = brushFootprint(2.0f * std::sqrt(dx * dx + dy * dy), dab.hardness, dab.tightness) * flow;
        const float u = m.sourceUV.x - float(mTile.u), v = m.sourceUV.y - float(mTile.v);
        if (!(t[4] > 0.0f)) {
            t[4] = 0.0f;
            continue;
        }
        // Paint is taken up from inside the tile, and beyond it from the tile there.
        if (!(u >= 0.0f && u <= 1.0f && v >= 0.0f && v <= 1.0f)) {
            if (!sampleBeyond(rgba, double(u) * width - 0.5, double(v) * height - 0.5, t))
                t[4] = 0.0f;
            continue;
        }
        const float sx = std::clamp(u * float(width) - 0.5f, 0.0f, float(width - 1));
        const float sy = std::clamp(v * float(height) - 0.5f, 0.0f, float(height - 1));
        if (!taken->sourceCrossesSeam()) {
            transfer_texels::samplePremultiplied(rgba, width, height, sx, sy, t);
            continue;
        }
        // Beside a UV seam the texels past the island's edge hold no paint of the surface
        // there: the surface at their centres is read across the seam.
        const vec2 origin(float(mTile.u), float(mTile.v));
        transfer_texels::samplePremultipliedAcross(
            rgba, width, height, sx, sy,
            [&](const vec2& centre, vec2& lies) {
                if (!taken->surfaceAcross(m.sourcePlace, centre + origin, lies))
                    return false;
                lies = lies - origin;
                return true;
            },
            t);
    }
    for (size_t i = 0; i < mDabTexels.size(); ++i) {
        const float* t = &mTaken[i * 5];
        if (t[4] > 0.0f) {
            const CloneSurfaceMap::MappedTexel& m = mDabTexels[i];
            const size_t at = size_t(m.y) * size_t(width) + size_t(m.x);
            transfer_texels::mixPremultiplied(&rgba[at * 4], t, t[4], mOver);
            addCoverage(at, t[4]);
        }
    }
    return true;
}

bool SmudgeTileStroke::mapDabInReusedSticker(const SurfaceContact& to, const SurfaceContact& from, float h)
{
    if (!(h > 0.0f) || !std::isfinite(h))
        return false;
    if (!mIslands)
        mIslands = new SurfaceTracer();
    const MeshSceneObject* parent = to.subMesh->getParentMesh();
    const MeshSceneObject* fromParent = from.subMesh->getParentMesh();
    // Dabs on two meshes lie on two islands (and the tracer keeps to one mesh).
    if (!parent || !fromParent || parent->getMesh().get() != fromParent->getMesh().get())
        return false;
    // A smudge is made per stroke and tile: the selected project's connectivity of the
    // mesh spares each stroke working its islands out again.
    MeshIslandsMgr::useProjectConnectivity(*mIslands, to.subMesh);
    int32_t id = -1;
    const uint64_t toIsland = meshIslandHash(*mIslands, to.subMesh, to.triIndex, id);
    const uint64_t fromIsland = meshIslandHash(*mIslands, from.subMesh, from.triIndex, id);
    if (toIsland == ~0ull || toIsland != fromIsland)
        return false;
    const vec2 toUV(to.uv.x, to.uv.y), fromUV(from.uv.x, from.uv.y);
    vec2 toPlace, fromPlace;
    const auto places = [&]() {
        return !mShared.empty() && mShared.stickerPlaceOf(toUV, toPlace) && mShared.stickerPlaceOf(fromUV, fromPlace);
    };
    const bool inSticker = places();
    // A wider dab than the sticker was made for would reach past its margin.
    const bool complete = inSticker && h <= mSharedHalf * 1.0001f;
    if (SmudgeTool::needsNewSticker(!mShared.empty(), toIsland == mSharedIsland, complete, inSticker,
                                    inSticker ? toPlace - vec2(0.5f, 0.5f) : vec2(0.0f, 0.0f), mSharedMargin,
                                    mSharedHalf)) {
        // The dabs' spacing as the stroke laid them (the brush's is not carried on its
        // dabs), at most a tenth of a dab, so a sparse stroke solves no huge sticker.
        const float step = CloneSurfaceMap::worldPerUV(to) *
                           std::sqrt((toUV.x - fromUV.x) * (toUV.x - fromUV.x) + (toUV.y - fromUV.y) * (toUV.y - fromUV.y));
        const float spacing = std::clamp(std::isfinite(step) ? step / (2.0f * h) : 0.1f, 0.01f, 0.1f);
        // The dab before must lie inside the new sticker too.
        const float margin = std::max(SmudgeTool::stickerMargin(h, spacing), std::isfinite(step) ? 1.5f * step : 0.0f);
        ++mSolves;
        if (!mShared.buildShared(to, margin + h)) {
            mShared = CloneSurfaceMap();
            return false;
        }
        mSharedHalf = h;
        mSharedMargin = margin;
        mSharedIsland = toIsland;
        if (!places())
            return false;
    }
    // The sticker square spans margin + h each way from its centre over 0.5.
    const float radius = 0.5f * h / (mSharedMargin + mSharedHalf);
    mShared.mapDisc(mTile, mWidth, mHeight, toPlace, radius, (toPlace - fromPlace) * mSmudgeDistance, mDabTexels);
    return true;
}

void SmudgeTileStroke::shortenPairStep(const SurfaceContact& from)
{
    // A pair maps each place of this dab's sticker to the same place of the previous
    // dab's, a whole step back. A shorter reach takes from (1 - distance) of the step
    // forward of that: the previous dab's centre seen in this dab's sticker tells the
    // step (both stickers run their u axis along the texture's u). A previous dab outside
    // this dab's sticker (dabs spaced wider than a dab) keeps the whole step.
    vec2 fromPlace;
    if (mSmudgeDistance >= 1.0f || !mDabMap.stickerPlaceOf(vec2(from.uv.x, from.uv.y), fromPlace))
        return;
    const vec2 forward = (vec2(0.5f, 0.5f) - fromPlace) * (1.0f - mSmudgeDistance);
    size_t kept = 0;
    for (const CloneSurfaceMap::MappedTexel& m : mDabTexels) {
        CloneSurfaceMap::MappedTexel shifted = m;
        shifted.sourcePlace = m.sticker + forward;
        if (mDabMap.sourceAtPlace(shifted.sourcePlace, shifted.sourceUV))
            mDabTexels[kept++] = shifted;
    }
    mDabTexels.resize(kept);
}

void SmudgeTileStroke::smudgeDab(const StrokePoint& dab, float s, std::vector<float>& rgba)
{
    if (smudgeDabOnSurface(dab, s, rgba))
        return;
    const int width = mWidth, height = mHeight;
    auto texel = [&](int x, int y) { return &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4]; };
    // In texels; x and y scale alike since radii are in v units.
    const double rTex = double(dab.radius) * height;
    const double cx = double(dab.uvPosition.x - float(mTile.u)) * width - 0.5;
    const double cy = double(dab.uvPosition.y - float(mTile.v)) * height - 0.5;
    const double stepX = double(dab.uvPosition.x - mPrevious.uvPosition.x) * width * mSmudgeDistance;
    const double stepY = double(dab.uvPosition.y - mPrevious.uvPosition.y) * height * mSmudgeDistance;
    const int x0 = int(std::max(std::ceil(cx - rTex), 0.0));
    const int x1 = int(std::min(std::floor(cx + rTex), double(width - 1)));
    const int y0 = int(std::max(std::ceil(cy - rTex), 0.0));
    const int y1 = int(std::min(std::floor(cy + rTex), double(height - 1)));
    if (x0 > x1 || y0 > y1)
        return;
    const float flow = std::clamp(dab.flow, 0.0f, 1.0f) * s;
    const size_t columns = size_t(x1 - x0 + 1);
    // What the previous dab's footprint holds is read before this dab writes, so a dab
    // never takes up its own paint.
    mTaken.assign(columns * size_t(y1 - y0 + 1) * 5, 0.0f);
    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) {
            float* t = &mTaken[(size_t(y - y0) * columns + size_t(x - x0)) * 5];
            const double dx = x - cx, dy = y - cy;
            t[4] = brushFootprint(float(std::sqrt(dx * dx + dy * dy) / rTex), dab.hardness, dab.tightness) * flow;
            const double sx = x - stepX, sy = y - stepY;
            if (!(t[4] > 0.0f)) {
                t[4] = 0.0f;
                continue;
            }
            // Paint is taken up from inside the tile, and beyond it from the tile there.
            if (sx < 0.0 || sy < 0.0 || sx > double(width - 1) || sy > double(height - 1)) {
                if (!sampleBeyond(rgba, sx, sy, t))
                    t[4] = 0.0f;
                continue;
            }
            transfer_texels::samplePremultiplied(rgba, width, height, float(sx), float(sy), t);
        }
    }
    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) {
            const float* t = &mTaken[(size_t(y - y0) * columns + size_t(x - x0)) * 5];
            if (t[4] > 0.0f) {
                transfer_texels::mixPremultiplied(texel(x, y), t, t[4], mOver);
                addCoverage(size_t(y) * size_t(width) + size_t(x), t[4]);
            }
        }
    }
}

bool SmudgeTileStroke::dabReachesTile(const StrokePoint& dab) const
{
    // A dab's footprint is cut off at the tile's edge: one centred beyond it still
    // smudges what it covers here. Radii are in v units; a u unit is the tile's width.
    const float u = dab.uvPosition.x - float(mTile.u), v = dab.uvPosition.y - float(mTile.v);
    const float ru = dab.radius * float(mHeight) / float(std::max(mWidth, 1)), rv = dab.radius;
    return u + ru > 0.0f && u - ru < 1.0f && v + rv > 0.0f && v - rv < 1.0f;
}

bool SmudgeTileStroke::sampleBeyond(const std::vector<float>& own, double x, double y, float out[4]) const
{
    return transfer_texels::samplePremultipliedBeyond(own, mWidth, mHeight, mTile, x, y, mNeighbours, mRepeats, out);
}

}  // namespace qorv
