/*
 * Routes the start and end requests of the symmetry widget either to the 2D spline tool or to the
 * hooks that were in place before. Installing saves those hooks in file-level statics, and the
 * replacements fall back on them. A start is taken by the settings address and the layer's spline
 * type, while an end is judged by the active tool, so changing the registered address in between
 * does not misdirect it.
 */
#include "spline/tools/SplineSymmetryToolHook.h"

// The widget header leaves the GUI texture type incomplete.
#include "gui/GUIDraw.h"
#include "paint/SymmetryWidget.h"
#include "render/ToolState.h"
#include "spline/tools/EffectSpline.h"
#include "spline/tools/VPToolSplineSymmetry2D.h"
#include "texproject/LayerUtil.h"

namespace qorv {

namespace {

using StartHook = bool (*)(int32_t, Function<BrushSymmetrySettings*()>, Function<void()>, Function<void()>,
                           Function<void()>);
using EndHook = void (*)();

// Null when no hook was set before; a start passed on then returns false and an end does nothing.
StartHook sPreviousStart = nullptr;
EndHook sPreviousEnd = nullptr;
const BrushSymmetrySettings* sVectorWidgetSettings = nullptr;

bool startSplineSymmetryTool(int32_t mode, Function<BrushSymmetrySettings*()> settings, Function<void()> changed,
                             Function<void()> ended, Function<void()> aligned)
{
    // "Align" (mode 2) aligns to a surface: the brush tool's job on any layer.
    const BrushSymmetrySettings* edited = settings ? settings() : nullptr;
    const auto* effect = dynamic_cast<const EffectSpline*>(LayerUtil::getEditorEffect());
    const bool decal = effect && effect->spline && effect->spline->getSplineType() == SplineType::Projected;
    // The null test has to come before the comparison, or null settings would match while no
    // widget is registered.
    if (mode == 2 || !decal || !edited || edited != sVectorWidgetSettings)
        return sPreviousStart ? sPreviousStart(mode, settings, changed, ended, aligned) : false;
    SmartReference<VPToolSplineSymmetry2D> tool(new VPToolSplineSymmetry2D());
    tool->settingsGetter = settings;
    // The callbacks are captured by value because the tool outlives this call.
    tool->changed = [changed](Control*) {
        if (changed)
            changed();
    };
    tool->finished = [ended](Control*) {
        if (ended)
            ended();
    };
    return ToolState::editor().suspendActiveTool(SmartReference<VPTool>(tool.get()));
}

void endSplineSymmetryTool()
{
    if (dynamic_cast<VPToolSplineSymmetry2D*>(ToolState::editor().getActiveTool())) {
        ToolState::editor().restoreActiveTool();
        return;
    }
    if (sPreviousEnd)
        sPreviousEnd();
}

} // namespace

void installSplineSymmetryToolHook()
{
    // Without this test a second call would save the hook as its own predecessor, and passing a
    // request on would recurse without end.
    if (SymmetryWidget::StartSymmetryToolHook != &startSplineSymmetryTool) {
        sPreviousStart = SymmetryWidget::StartSymmetryToolHook;
        SymmetryWidget::StartSymmetryToolHook = &startSplineSymmetryTool;
    }
    if (SymmetryWidget::EndSymmetryToolHook != &endSplineSymmetryTool) {
        sPreviousEnd = SymmetryWidget::EndSymmetryToolHook;
        SymmetryWidget::EndSymmetryToolHook = &endSplineSymmetryTool;
    }
}

void setSplineSymmetryWidgetSettings(const BrushSymmetrySettings* settings) { sVectorWidgetSettings = settings; }

} // namespace qorv
