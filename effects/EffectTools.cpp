// The viewport tools an effect offers while its layer is edited: the gizmos over its
// projector where it has a placement to move, and the paint selection tools.
#include "effects/Effect.h"
#include "effects/Effect3D.h"
#include "effects/EffectBlur.h"
#include "effects/EffectFill.h"
#include "render/ToolState.h"
#include "viewport/VPProjectorTools.h"

namespace qorv {

// The base effect has no placement, so null leaves it with the selection tools alone.
void Effect::placeTools(std::vector<SmartReference<VPTool>>& tools)
{
    placeProjectorAndSelectionTools(tools, nullptr);
}

// Gizmos come before the selection tools, and a null projector leaves them out. The targets keep
// the projector's address, so the effect must outlive the tools placed here.
void Effect::placeProjectorAndSelectionTools(std::vector<SmartReference<VPTool>>& tools, Projector* projector)
{
    if (projector) {
        tools.emplace_back(new VPToolProjectorTranslationOnly(new ToolTargetLayerProjectProjector(projector)));
        tools.emplace_back(new VPToolProjectorRotationOnly(new ToolTargetLayerProjectProjector(projector)));
        tools.emplace_back(new VPToolProjectorScaleOnly(new ToolTargetLayerProjectProjector(projector)));
        tools.emplace_back(new VPToolProjectorTransform(new ToolTargetLayerProjectProjector(projector)));
    }
    // A code for which nothing can be allocated is skipped, so the list never receives a null tool
    // from here.
    for (uint32_t code : VPTool::getSortedPaintSelectionTools())
        if (VPTool* tool = VPTool::allocByType(code))
            tools.emplace_back(tool);
}

void Effect3D::placeTools(std::vector<SmartReference<VPTool>>& tools)
{
    placeProjectorAndSelectionTools(tools, &projector);
}

// The calls are qualified to avoid virtual dispatch. If an override of placeTools delegates here,
// an unqualified call would re-enter that override without end.
void Effect3D::placeToolsUnlessUV(std::vector<SmartReference<VPTool>>& tools)
{
    if (projector.mode == Projector::UV)
        Effect::placeTools(tools);
    else
        Effect3D::placeTools(tools);
}

// Goes past Effect3D on purpose, so a blur offers no gizmos whatever its projector mode is.
void EffectBlur::placeTools(std::vector<SmartReference<VPTool>>& tools) { Effect::placeTools(tools); }

// The placement that counts for a fill is its surface's projector. Modes other than Planar and
// TriPlanar get the selection tools only.
void EffectFill::placeTools(std::vector<SmartReference<VPTool>>& tools)
{
    Projector& projector = mSurface.projector;
    const bool boxed = projector.mode == Projector::Planar || projector.mode == Projector::TriPlanar;
    placeProjectorAndSelectionTools(tools, boxed ? &projector : nullptr);
}

} // namespace qorv
