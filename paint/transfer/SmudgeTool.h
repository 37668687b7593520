#pragma once
// Smudge on the CPU: the stroke's dabs are replayed in order over what the tile showed
// before the stroke, and each dab takes up what lay under the one before it (as that dab
// left it) and lays it down at its own place, so paint is dragged along the stroke the
// way a finger smears it. Dabs on a mesh take their footprints on the surface (a pair of
// stickers, CloneSurfaceMap), so a dab reaches across UV seams and islands; dabs
// without one (UV strokes) take them in the texture's layout.
//
// Main thread only.

#include "image/texture/TextureResourceSet.h"
#include "paint/StrokePoint.h"
#include "paint/transfer/CloneSurfaceMap.h"

#include <vector>

namespace qorv {

class SmudgeTool {
public:
    // As laySmudge, for one stroke on one tile handed over again and again as it grows:
    // the dabs laid by earlier calls are not replayed, their result is kept and the new
    // dabs go on from it (the stroke's dabs only ever grow, over the same tile as it was
    // before the stroke). A call with other sizes, another tile or fewer dabs starts
    // over from `rgba`.
    bool layStroke(const std::vector<StrokePoint>& dabs, const UDIMTile& tile, float strength,
                   std::vector<float>& rgba, int width, int height);

    // Lays the smudge of `dabs` (stroke dabs, UVs with the tile in the integer part) into
    // `rgba`, the width x height RGBA floats (straight alpha, rows as in the stroke
    // buffer) of `tile`. Only dabs whose centre lies in the tile smudge it, each from the
    // dab before it in the tile; a dab takes up the texels at its footprint shifted back
    // by the step from that dab, mixed in by the footprint, the dab's flow and
    // `strength`. Texels no dab reaches keep their exact value. False, changing nothing,
    // when the pixels are too few for the size or `strength` is not a number.
    static bool laySmudge(const std::vector<StrokePoint>& dabs, const UDIMTile& tile, float strength,
                          std::vector<float>& rgba, int width, int height);

private:
    void smudgeDab(const StrokePoint& dab, float strength, std::vector<float>& rgba);
    // The dab's footprint over the surface; false when either dab lies on no mesh.
    bool smudgeDabOnSurface(const StrokePoint& dab, float strength, std::vector<float>& rgba);

    UDIMTile mTile;
    int mWidth = 0;
    int mHeight = 0;
    size_t mLaid = 0;  // dabs of the stroke laid into mPixels
    bool mHasPrevious = false;
    StrokePoint mPrevious;
    std::vector<float> mPixels;
    std::vector<float> mTaken;  // what the previous dab's footprint held, per dab
    CloneSurfaceMap mDabMap;    // this dab's footprint onto the previous one's
    std::vector<CloneSurfaceMap::MappedTexel> mDabTexels;
};

}  // namespace qorv
