#pragma once

// Alembic curves as grooms: a curves node's sample as the curve description a hair
// object draws (GroomTranslator), and the hair object made for it at import with its
// "Curve Geometry" sub-mesh and the shared "Groom" material. Control points stay in
// archive units; the object's transform carries the import scale. Main thread only.

#include "core/SmartReference.h"
#include "io/alembic/AbcNodeTable.h"
#include "render/HairGroom.h"

#include <cstdint>

namespace qorv {

class HairSceneObject;
class SceneObject;

class GroomTranslator {
public:
    // The sample of the curves node nearest to `time` as a curve description and its
    // width mode; false (nothing logged) when the node is no readable curves node.
    // What the translation mended is logged.
    static bool translate(const abc::Node& node, double time, CurveDesc& out, uint32_t& widthMode);
};

// The hair object of a curves node at time 0, adopted by `parent` (whose scene it is
// made in); null when the node gives no groom.
SmartReference<HairSceneObject> createAlembicHairObject(const abc::Node& node, SceneObject* parent);

}  // namespace qorv
