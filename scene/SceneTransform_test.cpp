/*
 * Checks that a transform's components and its matrix stay in step, whichever of the two was set
 * last. Passing a transform where a matrix is expected runs its conversion operator, so the matrix
 * comparisons also exercise the lazy rebuild. The stream tests write a block to memory, commit it
 * and read it back through a second serializer, leaving out fields or planting NaN to reach the
 * fallback paths. Exact equality is asked for where values are merely stored, a tolerance where
 * they are computed.
 */
#include "scene/SceneTransform.h"

#include "core/JSONObject.h"
#include "core/MemoryStream.h"
#include "core/SerializerRead.h"
#include "core/SerializerWrite.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace qorv;

namespace {

void expectMatrixNear(const matrix& a, const matrix& b, float tolerance = 1e-5f)
{
    for (int k = 0; k < 16; ++k)
        EXPECT_NEAR(a[k], b[k], tolerance) << "element " << k;
}

// Writes the chosen fields of a transform into one block and reads them back into `into`.
void roundTrip(const SceneTransform& from, SceneTransform& into, bool withScale, const matrix* overrideXform = nullptr)
{
    MemoryWriteStream out(256, 256);
    Serializer ws(&out);
    WriteBlock block("T", ws);
    // The cast goes through the conversion operator, so the matrix written is rebuilt from the
    // current components first.
    const matrix& m = overrideXform ? *overrideXform : (const matrix&)from;
    block.write("xform", m);
    block.write("xformT", from.components.translation);
    block.write("xformR", from.components.rotation);
    if (withScale)
        block.write("xformS", from.components.scale);
    block.write("xformP", from.components.pivot);
    block.commit();
    MemoryReadStream in(out.data, out.length());
    Serializer rs(&in);
    ReadBlock rb("T", rs);
    into.read(rb);
}

}  // namespace

TEST(SceneTransform, DefaultsGiveTheIdentityAndAPivotAloneMovesTheObject)
{
    SceneTransform t;
    expectMatrixNear(t, matrix());

    t.components.pivot = vec3(1, 2, 3);
    matrix expected;
    expected.translate(-1, -2, -3);
    expectMatrixNear(t, expected);

    // With no rotation and unit scale the two offsets simply add: (1, 2, 3) − (1, 2, 3) = 0.
    t.components.translation = vec3(1, 2, 3);  // the pivot lands on the translation
    expectMatrixNear(t, matrix());
}

TEST(SceneTransform, MatrixOrderIsTranslationRotationYXZScaleMinusPivot)
{
    SceneTransform t;
    t.components = {vec3(5, 6, 7), vec3(10, 20, 30), vec3(2, 3, 4), vec3(0.5f, 0.25f, 1)};
    matrix expected;
    expected.translate(5, 6, 7);
    // The second argument is the axis index, so the angles (10, 20, 30) are applied as Y 20, X 10,
    // Z 30. Swapping any two of these calls gives a different matrix.
    expected.rotate(20, 1);
    expected.rotate(10, 0);
    expected.rotate(30, 2);
    expected.scale(vec3(2, 3, 4));
    expected.translate(-0.5f, -0.25f, -1);
    expectMatrixNear(t, expected);
}

TEST(SceneTransform, AssignedMatricesKeepAnglesContinuousAndMirrorsNegative)
{
    struct Case {
        const char* what;
        vec3 previousRotation;
        float yDegrees;
        vec3 scale;
        vec3 expectedRotation;
        vec3 expectedScale;
    };
    // 90 and 450 degrees describe the same orientation. Seen from 350, 450 is 100 away and 90 is
    // 260 away, so 450 is expected; seen from 0 it is 90.
    const Case cases[] = {
        {"450 not 90", vec3(0, 350, 0), 90, vec3(1, 1, 1), vec3(0, 450, 0), vec3(1, 1, 1)},
        {"plain 90", vec3(0, 0, 0), 90, vec3(1, 1, 1), vec3(0, 90, 0), vec3(1, 1, 1)},
        {"mirrored X", vec3(0, 0, 0), 0, vec3(-1, 1, 1), vec3(0, 0, 0), vec3(-1, 1, 1)},
        {"scaled", vec3(0, 0, 0), 30, vec3(2, 3, 4), vec3(0, 30, 0), vec3(2, 3, 4)},
    };
    for (const Case& c : cases) {
        SceneTransform t;
        // Must be set before the assignment, which picks the angles nearest to the ones it finds
        // here.
        t.components.rotation = c.previousRotation;
        matrix m;
        m.rotate(c.yDegrees, 1);
        m.scale(c.scale);
        t = m;
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(t.components.rotation[k], c.expectedRotation[k], 1e-3f) << c.what << " axis " << k;
            EXPECT_NEAR(t.components.scale[k], c.expectedScale[k], 1e-5f) << c.what << " axis " << k;
        }
        expectMatrixNear(t, m);
    }
}

TEST(SceneTransform, BlocksRoundTripAndRepairNonNumbers)
{
    SceneTransform from;
    from.components = {vec3(1, 2, 3), vec3(10, 20, 30), vec3(1, 2, 1), vec3(0, 1, 0)};

    SceneTransform all;
    roundTrip(from, all, true);
    EXPECT_TRUE(all == from);
    expectMatrixNear(all, from);

    // Without "xformS" the components come from "xform".
    matrix shifted = from;
    // Element 12 is the x offset. Rotation, scale and pivot are unchanged, so the whole 10 goes
    // into the translation: 1 + 10 = 11.
    shifted[12] += 10;
    SceneTransform partial;
    // Gives the derivation the original angles to stay close to; translation and pivot are left at
    // their defaults and have to come from the block.
    partial.components.rotation = from.components.rotation;
    partial.components.scale = from.components.scale;
    roundTrip(from, partial, false, &shifted);
    EXPECT_NEAR(partial.components.translation.x, 11.0f, 1e-4f);
    expectMatrixNear(partial, shifted, 1e-4f);

    // A NaN scale becomes 1, a NaN translation or angle 0; the pivot stays.
    SceneTransform bad;
    bad.components = {vec3(NAN, 1, 2), vec3(0, NAN, 5), vec3(NAN, 2, 3), vec3(1, 1, 1)};
    SceneTransform repaired;
    roundTrip(bad, repaired, true);
    EXPECT_EQ(repaired.components.translation.x, 0.0f);
    EXPECT_EQ(repaired.components.rotation.y, 0.0f);
    EXPECT_EQ(repaired.components.scale.x, 1.0f);
    EXPECT_EQ(repaired.components.scale.y, 2.0f);
    // The "xform" written for `bad` was built from NaN components and holds NaN itself, so this
    // passes only if the matrix follows the repaired components.
    const matrix& m = repaired;
    for (int k = 0; k < 16; ++k)
        EXPECT_FALSE(std::isnan(m[k]));
}

TEST(SceneTransform, ANonNumberMatrixWithoutComponentsKeepsTheComponents)
{
    SceneTransform from;
    from.components.translation = vec3(4, 5, 6);
    matrix nanMatrix;
    nanMatrix[0] = NAN;
    SceneTransform into;
    into.components.translation = vec3(1, 1, 1);
    // Only "xform" and "xformP" stand: the components would come from the matrix.
    MemoryWriteStream out(256, 256);
    Serializer ws(&out);
    WriteBlock block("T", ws);
    // With no "xformS" in the block the components would be derived from this matrix, and its NaN
    // would spread into them.
    block.write("xform", nanMatrix);
    block.commit();
    MemoryReadStream in(out.data, out.length());
    Serializer rs(&in);
    ReadBlock rb("T", rs);
    into.read(rb);
    EXPECT_EQ(into.components.translation, vec3(1, 1, 1));
    const matrix& m = into;
    EXPECT_FALSE(std::isnan(m[0]));
}

TEST(SceneTransform, JSONFormKeepsTheComponents)
{
    SceneTransform from;
    from.components = {vec3(1, 2, 3), vec3(4, 5, 6), vec3(7, 8, 9), vec3(0.5f, 0, 0)};
    JSONObject json = from.toJSON(JSONObject());
    ASSERT_TRUE(json.isValid());
    SceneTransform to;
    to.fromJSON(json);
    // The comparison is byte by byte, so the JSON form may not round any of the floats.
    EXPECT_TRUE(to == from);
    expectMatrixNear(to, from);

    SceneTransform untouched;
    untouched.fromJSON(JSONObject());  // not valid: nothing read
    EXPECT_TRUE(untouched == SceneTransform());
}
