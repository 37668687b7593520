#pragma once

// The "Alpha" row a vector stroke's surface editor places among its custom rows (tube
// and solid strokes): the stroke style's alpha mask texture with its on/off toggle,
// "Align To Profile", and while the mask is aligned its rotation in steps of 90 degrees.
// Projections that follow the spline (along the spline, tile strip) always align the
// mask: there the check box is left out and the rotation shown.
//
// The row edits the settings in place, which must outlive the editor's rows. Main
// thread only.

#include "core/Function.h"

#include <cstdint>

namespace qorv {

class ChannelEditor;
class MaterialSurfaceEditor;
struct VectorSettings;

struct VectorMaskRowHooks {
    // After every edit of the row (the owner hands the settings to its tool).
    Function<void()> changed;
    // After "Align To Profile" changed: the rotation shows or hides, so the owner places
    // its panel again (the row cannot rebuild itself from its own check box).
    Function<void()> alignmentChanged;
};

// Whether a stroke of this projector mode keeps its mask aligned to the profile.
bool vectorMaskAligned(const VectorSettings& settings, uint32_t projectorMode);

// Places the row into the editor's custom rows; call it from the editor's
// customChannelPlacer.
ChannelEditor* placeVectorMaskRow(MaterialSurfaceEditor& editor, VectorSettings& settings, uint32_t projectorMode,
                                  VectorMaskRowHooks hooks);

}  // namespace qorv
