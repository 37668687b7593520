#pragma once

// The baker's cage guide as the scene's guide list holds it, last in drawing order.
// Stand-in until the bake engine draws the cage: it draws nothing and never asks for the
// accurate depth pass.

#include "render/VPGuides.h"

namespace qorv {

class VPGuideBaker : public VPGuide {
public:
    static constexpr uint32_t kType = guideTypeCode("BAKE");
    uint32_t getType() const override { return kType; }
};

}  // namespace qorv
