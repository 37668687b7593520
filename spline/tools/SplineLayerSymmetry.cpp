/*
 * Converts symmetry settings in both directions, holding them to the same copy limit each way.
 * Going to the spline, it works out the copies' transforms, axis and hash, and stores the plain
 * fields beside them. Coming back, it reads just those stored fields, so a setting that has to
 * survive the round trip needs a place in both functions.
 */
#include "spline/tools/SplineLayerSymmetry.h"

#include <algorithm>

namespace qorv {

SplineSymmetry splineSymmetryFrom(const BrushSymmetrySettings& input)
{
    // The limits are applied to a copy, so the caller's settings stay as they were.
    BrushSymmetrySettings settings = input;
    settings.checkBounds(kSplineMaxSymmetryCount);
    SplineSymmetry out;
    out.enabled = settings.enabled;
    out.type = settings.type == BrushSymmetrySettings::Radial ? SplineSymmetry::Radial : SplineSymmetry::Mirror;
    out.origin = settings.getAxisOrigin();
    out.axis = settings.getAxisVec();
    const int32_t count = std::min(settings.getCount(), kSplineMaxSymmetryCount);
    // Number 0 is the shape itself and gets no transform: a count of 6 stores 5 copies, a count of
    // 1 none.
    for (int32_t i = 1; i < count; ++i)
        out.copies.push_back(settings.getPreTransform(i));
    out.hash = settings.getHash();
    out.radialCount = settings.radialCount;
    out.objectID = settings.objectId;
    for (int slot = 0; slot < 2; ++slot) {
        SplineSymmetry::StoredFrame& frame = out.frames[slot];
        const SceneTransform& t = settings.attachment[slot];
        frame.xform = t.getMatrix();
        frame.translation = t.components.translation;
        frame.rotation = t.components.rotation;
        frame.scale = t.components.scale;
        frame.pivot = t.components.pivot;
        // Tells brushSymmetryFrom to rebuild the matrix from the four parts instead of taking
        // xform.
        frame.hasComponents = true;
        frame.axisPreset = settings.axisPreset[slot];
    }
    return out;
}

BrushSymmetrySettings brushSymmetryFrom(const SplineSymmetry& symmetry)
{
    BrushSymmetrySettings settings;
    settings.enabled = symmetry.enabled;
    settings.type = symmetry.type == SplineSymmetry::Radial ? BrushSymmetrySettings::Radial : BrushSymmetrySettings::Mirror;
    settings.radialCount = symmetry.radialCount;
    settings.objectId = symmetry.objectID;
    for (int slot = 0; slot < 2; ++slot) {
        const SplineSymmetry::StoredFrame& frame = symmetry.frames[slot];
        SceneTransform& t = settings.attachment[slot];
        if (frame.hasComponents) {
            t.components.translation = frame.translation;
            t.components.rotation = frame.rotation;
            t.components.scale = frame.scale;
            t.components.pivot = frame.pivot;
            // Has to follow the four assignments, since the matrix is made from them.
            t.generateMatrix();
        } else {
            t = frame.xform;
        }
        settings.axisPreset[slot] = frame.axisPreset;
    }
    settings.checkBounds(kSplineMaxSymmetryCount);
    return settings;
}

}  // namespace qorv
