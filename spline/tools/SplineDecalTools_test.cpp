// The decal tool's target on a decal-space spline's plane and the plane gizmo.
#include "spline/tools/SplineDecalTools.h"

#include "scene/History.h"
#include "spline/tools/EffectSpline.h"
#include "spline/tools/ProjectedSpline.h"
#include "viewport/VPInputParams.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qorv {
namespace {

// Depth and offset are kept relative to the plane's scale factor (2 here): what the
// setters keep, and what they refuse.
TEST(ToolTargetDecalSpline, DepthFalloffAndOffsetFollowTheScaleFactor)
{
    SmartReference<ProjectedSpline> held(new ProjectedSpline());
    ProjectedSpline& spline = *held;
    spline.plane.scaleFactor = 2.0f;
    ToolTargetDecalSpline target(&spline);
    struct Case {
        const char* name;
        float depth, falloff, offset;
        float storedDepth, storedFalloff, storedOffset;
    };
    const Case cases[] = {
        {"as given", 3.0f, 1.5f, -1.0f, 1.5f, 0.5f, -0.5f},
        {"a negative depth keeps 0, a positive offset 0", -1.0f, 1.0f, 0.5f, 0.0f, 0.5f, 0.0f},
        {"a falloff at the depth or beyond: none", 4.0f, 4.0f, -2.0f, 2.0f, 0.0f, -1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        spline.plane.decalDepthFalloff = 0.5f;
        target.setDepth(c.depth);
        target.setDepthFalloff(c.falloff);
        target.setOffset(c.offset);
        EXPECT_FLOAT_EQ(spline.plane.decalDepth, c.storedDepth);
        EXPECT_FLOAT_EQ(spline.plane.decalDepthFalloff, c.storedFalloff) << "unchanged while the depth is 0";
        EXPECT_FLOAT_EQ(spline.plane.decalOffset, c.storedOffset);
        EXPECT_FLOAT_EQ(target.getDepth(), c.storedDepth * 2.0f);
        EXPECT_FLOAT_EQ(target.getOffset(), c.storedOffset * 2.0f);
    }
    target.setDepth(4.0f);
    target.setDepthFalloff(1.0f);
    EXPECT_FLOAT_EQ(target.getDepthFalloff(), 1.0f) << "the depth at which the fade begins";
    ToolTargetDecalSpline none(nullptr);
    EXPECT_TRUE(std::isnan(none.getDepth()));
    none.setDepth(1.0f);
}

// A placement from the gizmo: the plane takes position and turn, its size goes into the
// UV scale, the 3D scale stays 1, and the undo step is named after the gizmo's text.
TEST(ToolTargetDecalSpline, APlacementPutsTheSizeIntoTheUVScale)
{
    SmartReference<ProjectedSpline> held(new ProjectedSpline());
    ProjectedSpline& spline = *held;
    spline.plane.scaleFactor = 1.0f;
    spline.plane.setUVScale(vec2(1.0f, 2.0f));
    ToolTargetDecalSpline target(&spline);
    matrix m;
    m[0] = 2.0f;
    m[5] = 4.0f;
    m[12] = 3.0f;
    m[13] = -1.0f;
    m[14] = 0.5f;
    History::getAndClearHint();
    target.setTransform(m, "Move");
    EXPECT_FLOAT_EQ(spline.plane.scale.x, 1.0f);
    EXPECT_FLOAT_EQ(spline.plane.scale.y, 1.0f);
    EXPECT_FLOAT_EQ(spline.plane.scale.z, 1.0f);
    EXPECT_FLOAT_EQ(spline.plane.uvScale.x, 0.5f);
    EXPECT_FLOAT_EQ(spline.plane.uvScale.y, 0.5f);
    EXPECT_FLOAT_EQ(spline.plane.translation.x, 3.0f);
    EXPECT_FLOAT_EQ(spline.plane.translation.y, -1.0f);
    EXPECT_EQ(History::getAndClearHint(), "Move Transform");
    const vec2 extent = target.getTransformScale();
    EXPECT_FLOAT_EQ(extent.x, 2.0f);
    EXPECT_FLOAT_EQ(extent.y, 2.0f);
    target.multiplyUVScale(vec2(2.0f, std::nanf("")));
    EXPECT_FLOAT_EQ(spline.plane.uvScale.x, 0.5f) << "a broken factor changes nothing";
}

// The plane gizmo: its name and code, the left button only, no scale along the normal,
// the default pointer; the vector layer places it and the decal tool for decal-space
// splines only.
TEST(VPToolSplinePlane, TheGizmoMovesTurnsAndSizesThePlaneOnly)
{
    SmartReference<ProjectedSpline> spline(new ProjectedSpline());
    VPToolSplinePlane tool(new ToolTargetDecalSpline(spline.get()));
    EXPECT_EQ(tool.getType(), 0x5053504Cu);
    EXPECT_STREQ(tool.getName(), "Plane Transform");
    EXPECT_EQ(tool.getModeFlags(), 0x37u);
    for (uint32_t h = VPToolTransform::TranslateX; h < VPToolTransform::HandleCount; ++h)
        EXPECT_EQ(tool.handleAvailable(VPToolTransform::SubHandle(h)), h != VPToolTransform::ScaleZ) << "handle " << h;
    VPInputParams right;
    right.button = 3;
    EXPECT_FALSE(tool.mouseDown(right));
    EXPECT_EQ(tool.getGrabbedHandle(), VPToolTransform::None);
    VPInputParams middle;
    middle.button = 2;
    EXPECT_FALSE(tool.mouseDown(middle));
    EXPECT_EQ(tool.getMouseCursor(nullptr, 10.0f, 10.0f), 0);

    for (const bool decal : {false, true}) {
        SCOPED_TRACE(decal ? "decal space" : "3D");
        EffectSpline layer;
        if (decal)
            layer.spline = SmartReference<SplineBase>(new ProjectedSpline());
        std::vector<SmartReference<VPTool>> tools;
        layer.placeTools(tools);
        int decals = 0, planes = 0;
        for (const SmartReference<VPTool>& t : tools) {
            decals += dynamic_cast<VPToolSplineDecal*>(t.get()) != nullptr;
            planes += dynamic_cast<VPToolSplinePlane*>(t.get()) != nullptr;
        }
        EXPECT_EQ(decals, decal ? 1 : 0);
        EXPECT_EQ(planes, decal ? 1 : 0);
        // The layer replaces its spline while the tools still stand in the tool bar:
        // their targets keep the old spline.
        layer.spline = SmartReference<SplineBase>(new SplineBase());
        for (const SmartReference<VPTool>& t : tools) {
            if (auto* plane = dynamic_cast<VPToolSplinePlane*>(t.get())) {
                EXPECT_FALSE(std::isnan(static_cast<ToolTargetDecalSpline*>(plane->getTarget())->getDepth()));
            }
        }
    }
}

}  // namespace
}  // namespace qorv
