// The clone stamp's island pairs: a stroke that reaches another mesh island than the
// ones it met before (a piece the surface does not join, so no sticker grown from the
// stroke's start reaches it) starts a pair of islands with a map of its own, from that
// dab and from where the copy had come to by the dab before.
#include "paint/transfer/CloneStampTool.h"

#include <cmath>
#include <limits>

namespace qorv {

void CloneStampTool::clearIslands()
{
    mIslands.finishStroke();
    mIslandMaps.clear();
    mIslandDabs = 0;
}

bool CloneStampTool::sourceFor(const vec2& uv, vec2& sourceUV) const
{
    if (!mSurfaceMap.empty() && mSurfaceMap.sourceAt(uv, sourceUV))
        return true;
    for (const CloneSurfaceMap& map : mIslandMaps)
        if (!map.empty() && map.sourceAt(uv, sourceUV))
            return true;
    return false;
}

void CloneStampTool::meetIslands(const std::vector<StrokePoint>& dabs)
{
    // Dabs handed over again (a restarted stroke has fewer) are met again from the first.
    if (dabs.size() < mIslandDabs)
        clearIslands();
    for (; mIslandDabs < dabs.size(); ++mIslandDabs) {
        const StrokePoint& dab = dabs[mIslandDabs];
        if (!dab.subMesh || dab.triangle < 0 || !std::isfinite(dab.uvPosition.x) || !std::isfinite(dab.uvPosition.y))
            continue;
        const vec2 uv(dab.uvPosition.x, dab.uvPosition.y);
        mIslands.clearSearch();
        const SurfaceContact& laid = laidSource();
        mIslands.searchCurrentMeshIslands(dab, laid);
        const MeshIslandsMgr::SearchMeshIslands& search = mIslands.search();
        MeshIslandsMgr::MeshIslandStickerStrokes* pair = mIslands.getCurrentMeshIslandStickerStrokes();
        if (!search.hasPair || search.destIslandChanged) {
            pair = &mIslands.getMeshIslandStickerStrokes(laid.subMesh, laid.triIndex, dab.subMesh,
                                                         dab.triangle);
            if (!pair->destination.based) {
                pair->destination.based = true;
                pair->source.based = true;
                // The stroke's first island is the first map's; a later one starts its
                // own map where the copy had come to on the pair before.
                if (search.hasPair && search.srcFound && !mSurfaceMap.empty()) {
                    SurfaceContact from, to;
                    to.subMesh = dab.subMesh;
                    to.triIndex = dab.triangle;
                    to.uv = dab.uvPosition;
                    to.hitPos = dab.position;
                    CloneSurfaceMap map;
                    if (sourceContactAt(vec2(search.srcMeshUV.x, search.srcMeshUV.y), from) &&
                        map.build(to, from, mSurfaceMap.size())) {
                        mIslandMaps.push_back(std::move(map));
                        pair->destination.surfaceMap = int32_t(mIslandMaps.size());
                    }
                }
            }
        }
        const int32_t map = pair ? pair->destination.surfaceMap : 0;
        vec2 source;
        if (map > 0 && size_t(map) <= mIslandMaps.size() ? mIslandMaps[size_t(map) - 1].sourceAt(uv, source)
                                                         : sourceFor(uv, source)) {
            if (pair)
                pair->source.place(-1, pair->source.position, vec4(source.x, source.y, 0.0f, 0.0f));
        }
    }
}

void CloneStampTool::fillFromIslands(const UDIMTile& tile, int width, int height, const std::vector<uint8_t>& covered,
                                     MappedTile& cache)
{
    std::vector<vec2>& sources = cache.sources;
    if (mIslandMaps.empty() || sources.size() != covered.size())
        return;
    cache.places.resize(sources.size(), vec2(std::numeric_limits<float>::quiet_NaN(), 0.0f));
    cache.maps.resize(sources.size(), -1);
    cache.islandTried.resize(mIslandMaps.size());
    std::vector<uint8_t> holes(covered.size(), 0);
    std::vector<vec2> found, places;
    for (size_t k = 0; k < mIslandMaps.size(); ++k) {
        std::vector<uint8_t>& tried = cache.islandTried[k];
        if (tried.size() != covered.size())
            tried.assign(covered.size(), 0);
        bool any = false;
        for (size_t i = 0; i < covered.size(); ++i) {
            holes[i] = covered[i] && !tried[i] && !(std::isfinite(sources[i].x) && std::isfinite(sources[i].y));
            any = any || holes[i];
        }
        if (!any)
            continue;
        mIslandMaps[k].mapTile(tile, width, height, found, &holes, &places);
        for (size_t i = 0; i < holes.size(); ++i)
            if (holes[i]) {
                tried[i] = 1;
                if (std::isfinite(found[i].x) && std::isfinite(found[i].y)) {
                    sources[i] = found[i];
                    cache.places[i] = places[i];
                    cache.maps[i] = int32_t(k) + 1;
                }
            }
    }
}

}  // namespace qorv
