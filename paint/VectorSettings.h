#pragma once
// The style of vector strokes: width and render mode, warp and width modulation, tapers
// at both ends, end rounding and stretch, the contour profile with its amplitude and
// channels, and an optional alpha mask with its rotation. Tool palettes store one set
// per paint tool as the tagged blocks "VecSet" and "cntData"; brush presets carry the
// JSON form.
//
// A plain value; copies share the mask texture. Main thread.

#include "core/JSONObject.h"
#include "core/Matrix.h"
#include "core/SmartReference.h"
#include "image/texture/TextureResource.h"
#include "spline/BezierSpline.h"
#include "spline/DiscretizedSpline.h"

#include <cstdint>

namespace qorv {

class Serializer;

struct VectorSettings {
    enum RenderMode : int32_t { Tube = 0, Solid = 1, Brush = 2 };
    static constexpr uint32_t kAllContourChannels = 0xFFFFFFu;

    VectorSettings();

    float warp = 0.0f;
    float warpFrequency = 2.5f;
    float modulation = 0.0f;
    float modulationFrequency = 2.5f;
    float taperStartPosition = 0.0f;
    float taperEndPosition = 0.0f;
    float taperStartFalloff = 0.5f;
    float taperEndFalloff = 0.5f;
    float taperStartAmount = 1.0f;
    float taperEndAmount = 1.0f;
    bool taperMirror = true;
    float endRounding = 0.0f;
    float stretch = 1.0f;
    float width = 0.1f;
    int32_t renderMode = Tube;
    BezierSpline contour;  // the default profile until set
    float contourAmplitude = 1.0f;
    uint32_t contourChannels = kAllContourChannels;
    bool overlap = false;
    bool pointSplots = false;
    SmartReference<TextureResource> alphaMask;
    bool maskEnabled = true;
    float maskRotation = 0.0f;  // degrees
    bool alignMask = true;

    // "VecSet" then "cntData". Reading finds the next "VecSet" (none: nothing changes);
    // absent fields keep their values except the render mode, which becomes Tube.
    void write(Serializer& serializer) const;
    void read(Serializer& serializer);

    // Into `object` (initialised when it holds no node): "Style", "AlphaMask" when a
    // mask is set, "Contour".
    void toJSON(JSONObject& object) const;
    // False, nothing changed, for an invalid object. A "style" object (any letter case)
    // resets every field before its keys are read; keys of another type are skipped. The
    // mask always follows "AlphaMask" (none without it). A relative mask file is looked
    // up in `presetFolder` when one is given.
    bool fromJSON(const JSONObject& object, const char* presetFolder = nullptr);

    // Stroke coordinates to mask coordinates: the inverse of the mask's rotation about
    // the texture centre.
    matrix getMaskTransform() const;
    // The stroke profile along a stroke in this style (warp, modulation, tapers, end
    // rounding, stretch), its length scale 1.
    SplineDeformationParams deformation() const;
};

}  // namespace qorv
