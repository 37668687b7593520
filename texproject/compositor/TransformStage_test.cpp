// The transform stage's parameters: the projector matrix maps the projection box onto
// -1..1 (decals keep their frame), models apply first, normals follow the view's
// rotation only, the tangent switches follow the method, and the UV placement is the
// projector's unless it has none or is switched off.
#include "texproject/compositor/TransformStage.h"

#include "app/Preferences.h"
#include "texproject/Projector.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qorv {
namespace {

void expectNear(const vec4& got, const vec4& want, const char* what)
{
    EXPECT_NEAR(got.x, want.x, 1e-5f) << what;
    EXPECT_NEAR(got.y, want.y, 1e-5f) << what;
    EXPECT_NEAR(got.z, want.z, 1e-5f) << what;
}

bool allFinite(const matrix& m)
{
    for (float v : m.m)
        if (!std::isfinite(v))
            return false;
    return true;
}

TEST(TransformStage, AUVProjectorBindsIdentitiesAndItsPlacement)
{
    TransformStage stage;
    stage.setModelMatrix([] {
        matrix m;
        m.translate(5.0f, 0.0f, 0.0f);
        return m;
    }());
    Projector uv(Projector::UV);
    uv.setUVTransform(2.0f, 3.0f, 0.25f, 0.5f, 90.0f);
    TransformStageParams p = stage.params(uv);
    EXPECT_TRUE(p.matrices);
    for (const matrix* m : {&p.model, &p.modelInverseTransposed, &p.projection, &p.projectionNormal})
        EXPECT_EQ(*m, matrix()) << "UV mode binds identities, whatever the model";
    EXPECT_EQ(p.tangentSwitches[0] + p.tangentSwitches[1] + p.tangentSwitches[2], 0.0f);
    EXPECT_EQ(p.uvScaleBias.x, 2.0f);
    EXPECT_EQ(p.uvScaleBias.y, 3.0f);
    EXPECT_EQ(p.uvScaleBias.z, 0.25f);
    EXPECT_EQ(p.uvScaleBias.w, 0.5f);
    EXPECT_NEAR(p.uvRotation[0], 0.0f, 1e-6f);
    EXPECT_NEAR(p.uvRotation[1], 1.0f, 1e-6f);
    EXPECT_EQ(p.uvOrientationInverse, uv.getUVOrientationInv());

    // Switched off (a tiny fill), and in a mode without placement (Fit To Brush): the
    // neutral placement.
    uv.skipUVTransform = true;
    Projector brush(Projector::FitToBrush);
    brush.setUVTransform(2.0f, 3.0f, 0.25f, 0.5f, 90.0f);
    for (const Projector* projector : {&uv, &brush}) {
        p = stage.params(*projector);
        EXPECT_EQ(p.uvScaleBias.x, 1.0f);
        EXPECT_EQ(p.uvScaleBias.y, 1.0f);
        EXPECT_EQ(p.uvScaleBias.z, 0.0f);
        EXPECT_EQ(p.uvScaleBias.w, 0.0f);
        EXPECT_EQ(p.uvRotation[0], 1.0f);
        EXPECT_EQ(p.uvRotation[1], 0.0f);
        EXPECT_EQ(p.uvOrientationInverse, matrix());
    }
    EXPECT_FALSE(p.matrices) << "Fit To Brush binds no matrices";
}

TEST(TransformStage, TheBoxMapsOntoTheUnitRangeAndTheModelAppliesFirst)
{
    TransformStage stage;
    stage.setViewMatrix(matrix(), vec3(1.0f, 2.0f, 3.0f), vec3(2.0f, 4.0f, 6.0f));
    EXPECT_EQ(stage.boxMinimum.x, 0.0f);
    EXPECT_EQ(stage.boxMinimum.z, 0.0f);
    EXPECT_EQ(stage.boxMaximum.y, 4.0f);
    EXPECT_EQ(stage.boxMaximum.z, 6.0f);
    TransformStageParams p = stage.params(Projector(Projector::Planar));
    ASSERT_TRUE(p.matrices);
    expectNear(p.projection.mulPoint(vec4(0, 0, 0, 1)), vec4(-1, -1, -1, 1), "the box's low corner");
    expectNear(p.projection.mulPoint(vec4(2, 4, 6, 1)), vec4(1, 1, 1, 1), "the high corner");
    expectNear(p.projection.mulPoint(vec4(1, 2, 3, 1)), vec4(0, 0, 0, 1), "the centre");

    // A mesh moved by (10, 0, 0): its point (-9, 2, 3) lies at the box's centre.
    matrix model;
    model.translate(10.0f, 0.0f, 0.0f);
    stage.setModelMatrix(model);
    p = stage.params(Projector(Projector::TriPlanar));
    expectNear(p.projection.mulPoint(vec4(-9, 2, 3, 1)), vec4(0, 0, 0, 1), "model first, then the projector");
    EXPECT_EQ(p.model, model);

    // A decal's frame is its own size: no rescale, only the inverse.
    matrix decalFrame;
    decalFrame.translate(0.0f, 0.0f, 4.0f);
    decalFrame.scale(vec3(2.0f, 2.0f, 2.0f));
    stage.setModelMatrix(matrix());
    stage.setViewMatrix(decalFrame, vec3(100.0f, 100.0f, 100.0f), vec3(50.0f, 50.0f, 50.0f));
    p = stage.params(Projector(Projector::DecalSticker));
    expectNear(p.projection.mulPoint(vec4(2, 0, 4, 1)), vec4(1, 0, 0, 1), "the decal's frame, the box ignored");
}

TEST(TransformStage, NormalsFollowTheViewsRotationAndAFlatBoxStaysFinite)
{
    // The view turned 90 degrees about Z and scaled by 3: a normal along the view's X
    // axis is the projector's X, unscaled.
    matrix view;
    view.rotate(90.0f, 2);
    view.scale(vec3(3.0f, 3.0f, 3.0f));
    TransformStage stage;
    stage.setViewMatrix(view, vec3(0, 0, 0), vec3(2, 2, 2));
    TransformStageParams p = stage.params(Projector(Projector::Positional));
    expectNear(p.projectionNormal.mulVector(vec4(0, 1, 0, 0)), vec4(1, 0, 0, 0), "the view's X axis");
    // Model normals: the inverse transpose of a model scaled (2, 1, 1) halves X.
    matrix model;
    model.scale(vec3(2.0f, 1.0f, 1.0f));
    stage.setModelMatrix(model);
    p = stage.params(Projector(Projector::Positional));
    expectNear(p.modelInverseTransposed.mulVector(vec4(1, 0, 0, 0)), vec4(0.5f, 0, 0, 0), "inverse transpose");

    // A box of no extent (the stage's default) cannot be inverted: the identity, not
    // the flattened frame or NaNs, reaches the shader.
    TransformStage flat;
    p = flat.params(Projector(Projector::Planar));
    EXPECT_TRUE(allFinite(p.projection));
    EXPECT_EQ(p.projection, matrix());
}

TEST(TransformStage, TangentSwitchesFollowTheMethodInPositionalModesOnly)
{
    const int32_t kept = Preferences::Global.defaultTangentMethod;
    Preferences::Global.defaultTangentMethod = 3;
    EXPECT_EQ(TransformStage().tangentMethod, 3) << "the preferences' default when made";
    Preferences::Global.defaultTangentMethod = kept;

    // (normalise the frame, orthogonalise it, make the bitangent).
    const struct {
        int32_t method;
        bool flag;
        float want[3];
    } cases[] = {
        {0, false, {1, 1, 0}}, {1, false, {0, 0, 1}}, {1, true, {0, 0, 0}},
        {2, false, {1, 1, 0}}, {3, false, {1, 0, 0}}, {-1, false, {0, 0, 1}},
    };
    for (const auto& c : cases) {
        TransformStage stage;
        stage.tangentMethod = c.method;
        stage.tangentFlag = c.flag;
        const TransformStageParams p = stage.params(Projector(Projector::TriPlanar));
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(p.tangentSwitches[k], c.want[k]) << "method " << c.method << " flag " << c.flag << " switch " << k;
        const TransformStageParams uv = stage.params(Projector(Projector::UV));
        EXPECT_EQ(uv.tangentSwitches[0] + uv.tangentSwitches[1] + uv.tangentSwitches[2], 0.0f) << c.method;
    }
}

}  // namespace
}  // namespace qorv
