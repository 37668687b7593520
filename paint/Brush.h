#pragma once

// The brush every paint tool, stroke, palette entry, decal and spline holds: the tip
// preset plus how a dab is laid onto the surface (projection), how the stroke repeats
// (symmetry), the lazy-mouse laziness and the screen stencil. Stored as block "BRSH"
// followed by "moresym" and ten "BRPM" blocks, and as the brush object of preset JSON.
//
// A plain value type: copy it into a stroke to freeze the brush for that stroke; copies
// share the tip and stencil textures. Main thread.

#include "core/JSONObject.h"
#include "paint/BrushPreset.h"
#include "paint/BrushProjectionSettings.h"
#include "paint/BrushStencilSettings.h"
#include "paint/BrushSymmetrySettings.h"
#include "paint/InputSmoothingParams.h"

#include <cstdint>
#include <string>

namespace qorv {

class Serializer;

class Brush : public BrushPreset {
public:
    BrushProjectionSettings projection;
    BrushSymmetrySettings symmetry;
    InputSmoothingParams smoothing;  // only laziness is stored
    BrushStencilSettings stencil;

    // Projection, preset, symmetry (at most 16 copies), stencil; after every edit and read.
    void checkBounds();
    // The identity of a brush for caches and previews; laziness is not part of it.
    uint64_t getHash() const;
    // The same fed on from `seed` (a composite of which the brush is one member).
    uint64_t getHash(uint64_t seed) const;
    // Neither UV nor Sticker alignment, with occlusion or distortion compensation.
    bool requiresPrepass() const;
    // Sticker alignment, or single mesh in any alignment but UV.
    bool paintSingleSubMesh() const;
    // Applies one edit (before -> after) on top of this brush: the ten parameters, a
    // changed tip texture, a changed adaptive flow, the projection.
    void applyDelta(const Brush& before, const Brush& after);

    // {"Brush Tip": true, "Brush Projection": true}.
    static JSONObject presetManifest();
    // The brush object of preset JSON for the parts the manifest selects ("Brush Tip",
    // "Brush Projection", "Brush Symmetry", "Brush Stencil"; absent means true). Neither
    // tip nor projection: an object without storage.
    JSONObject toJSON(const JSONObject& manifest) const;
    // Nothing for an invalid object; absent keys keep their fields (the warp parameter
    // is reset first, the tip texture cleared when "texture" is missing). Bounds after.
    void fromJSON(const JSONObject& object);

    // "BRSH", "moresym", ten "BRPM". Reading takes each block only when it is the next
    // one in the stream, so a missing block never takes a later brush's; absent fields
    // keep their values except where the block resets them. Bounds after.
    void write(Serializer& serializer) const;
    void read(Serializer& serializer);
    // One brush through a file (hint 0); readFile is false when the file does not open.
    void saveFile(const char* path) const;
    bool readFile(const char* path);

    // The frame count in a tip file name ending in "_<n>x" (or "_<n>X"); -1 without one.
    static int pullFrameCountFromFilename(const char* path);
    // A tip descriptor as loaded from a file: the first "mip 0" becomes "mip 1" and the
    // value after the first "wrap " becomes 0 (tips are mipmapped and never wrapped).
    static std::string correctTipDescriptor(std::string descriptor);
};

}  // namespace qorv
