#pragma once
// The images of the spline tools' marks in the viewport (points, handles, corner,
// centroid, box corner, rotation, mold and subdivide widgets), made by the GUI art
// script under data/gui/viewport. Each tool loads them on its first draw, while the
// device runs, and holds them (so they go with the tools, before the device); a mark
// whose image is missing is drawn as a plain figure instead.
//
// Main thread only.

#include "core/SmartReference.h"

#include <array>
#include <cstdint>

namespace qorv {

class TextureResource;

struct SplineOverlayImages {
    // In the tools' order: the shared point and handle images, then the tool's own.
    static constexpr std::array<const char*, 21> kNames = {
        "splinevertex",          "splinevertex_hover",       "splinevertex_selected",
        "splinehandle",          "splinehandle_hover",       "splinehandle_selected",
        "splinecornerradius",    "splinecornerradius_hover", "splinecornerradius_selected",
        "splinemoldtarget",      "splinemoldtarget_clicked", "splinesubdividetarget",
        "splinerotate",          "splinerotate_hover",       "splinerotate_selected",
        "splinecentroid",        "splinecentroid_hover",     "splinecentroid_selected",
        "splineBBCorner",        "splineBBCorner_hover",     "splineBBCorner_selected"};
    static constexpr int32_t kVertex = 0, kHandle = 3, kCornerRadius = 6, kMoldTarget = 9, kSubdivideTarget = 11,
                             kRotate = 12, kCentroid = 15, kBoxCorner = 18;

    // "data/gui/viewport/<name>.tga".
    static const char* path(int32_t index);
    // The image, read now (or the one registered under its path); null when it cannot
    // be read.
    static SmartReference<TextureResource> load(int32_t index);
};

}  // namespace qorv
