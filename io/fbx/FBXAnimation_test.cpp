/*
 * Checks curve evaluation, animation lookup and the joint solver against small ASCII FBX scenes
 * built as strings. The curve tests parse one curve object and compare its value at a time in
 * seconds with a result worked out by hand. The stack test parses a whole document and follows the
 * links from stack to layer to curve node to curve, including the fallbacks where a link or value
 * is missing. The solver test has no expected numbers: it feeds the properties of a parsed joint
 * to the solver and takes the scene evaluator's transform as the reference.
 */
#include "io/fbx/FBXAnimation.h"

#include "io/fbx/FBXTestUtil.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

namespace qorv {
namespace {

using fbxtest::parseScene;

// Key and span times are written to the scene text as integer ticks, while evaluate() and the
// spans work in seconds, so texts use multiples of this and expectations do not.
const int64_t kSecond = kFBXTicksPerSecond;

// Seventeen significant digits bring a float back bit for bit, which packed weights need. Two
// weights of 3333 give the bits 0x0D050D05, a number near 4e-31 that std::to_string would write as
// 0.000000.
std::string floatText(float f) {
    char buffer[64];
    snprintf(buffer, sizeof buffer, "%.17g", double(f));
    return buffer;
}

// A curve (id 5) with keys at 0, 1 and 2 s of values 0, 10, 10 and one attribute group
// for all three keys.
std::string curve(uint32_t flags, float rightSlope, float nextLeftSlope, float packedWeights = 0.0f) {
    // The reference count of 3 spreads the single flag and data group over all three keys, so both
    // segments interpolate in the same way. The four data floats are the right slope, the next
    // key's left slope, the packed weights and an unused zero. Tests find the curve by its id 5.
    return "AnimationCurve: 5, \"AnimCurve::\", \"\" {\n"
           " KeyTime: *3 {\n  a: 0," + std::to_string(kSecond) + "," + std::to_string(2 * kSecond) + "\n }\n"
           " KeyValueFloat: *3 {\n  a: 0,10,10\n }\n"
           " KeyAttrFlags: *1 {\n  a: " + std::to_string(flags) + "\n }\n"
           " KeyAttrDataFloat: *4 {\n  a: " + floatText(rightSlope) + "," + floatText(nextLeftSlope) + "," +
           floatText(packedWeights) + ",0\n }\n"
           " KeyAttrRefCount: *1 {\n  a: 3\n }\n}\n";
}

// Puts two 16-bit weights into the bits of one float, the right one in the low half. Each must
// stay below 65536, or the right weight would spill into the other. memcpy moves the bits without
// converting the number.
float packWeights(uint32_t right, uint32_t nextLeft) {
    uint32_t bits = right | (nextLeft << 16);
    float f;
    memcpy(&f, &bits, sizeof f);
    return f;
}

TEST(FBXAnimCurve, Interpolations) {
    const uint32_t cubic = FBXAnimCurve::kCubic, weighted = FBXAnimCurve::kWeightedRight | FBXAnimCurve::kWeightedNextLeft;
    struct Case { const char* what; std::string curve; double at, value, tolerance; };
    // A tolerance of 0 demands the exact key value, as no arithmetic should touch a held or
    // clamped key. For the TCB rows the three float arguments are tension, continuity and bias.
    // With slopes 10 and 5, the middle of the first segment is 5 + (10 - 5) / 8 = 5.625.
    const Case cases[] = {
        {"linear", curve(FBXAnimCurve::kLinear, 0, 0), 0.25, 2.5, 1e-9},
        {"constant holds the key", curve(FBXAnimCurve::kConstant, 0, 0), 0.75, 0.0, 0},
        {"constant next takes the next key", curve(FBXAnimCurve::kConstant | FBXAnimCurve::kConstantNext, 0, 0), 0.25, 10.0, 0},
        // Flat tangents: the Bezier 0, 0, 10, 10 at s = 0.25: 3 x 0.75 x 0.0625 x 10 + 0.015625 x 10.
        {"cubic, flat tangents", curve(cubic, 0, 0), 0.25, 1.5625, 1e-9},
        {"cubic, flat tangents, middle", curve(cubic, 0, 0), 0.5, 5.0, 1e-9},
        // Slopes equal to the chord (10 per second) make the cubic a straight line.
        {"cubic, chord slopes", curve(cubic, 10, 10), 0.25, 2.5, 1e-6},
        // Weights of one third (3333 / 9999) are the unweighted curve.
        {"weighted thirds", curve(cubic | weighted, 0, 0, packWeights(3333, 3333)), 0.25, 1.5625, 1e-3},
        // Weights of zero pull the control points onto the keys: the straight line again.
        {"weighted zero", curve(cubic | weighted, 0, 0, packWeights(0, 0)), 0.25, 2.5, 1e-6},
        // TCB keys hold tension, continuity and bias in place of slopes. All zero is the
        // Catmull-Rom spline: slopes 10 and 5 into the first segment.
        {"TCB zero", curve(cubic | FBXAnimCurve::kTangentTCB, 0, 0, 0), 0.5, 5.625, 1e-5},
        {"TCB full tension is flat", curve(cubic | FBXAnimCurve::kTangentTCB, 1, 0, 0), 0.5, 5.0, 1e-5},
        // Bias 1 takes every slope from the segment before: the chord, a straight line.
        {"TCB bias 1", curve(cubic | FBXAnimCurve::kTangentTCB, 0, 0, 1), 0.25, 2.5, 1e-5},
        {"before the first key", curve(FBXAnimCurve::kLinear, 0, 0), -1.0, 0.0, 0},
        {"after the last key", curve(FBXAnimCurve::kLinear, 0, 0), 9.0, 10.0, 0},
        {"second segment", curve(FBXAnimCurve::kLinear, 0, 0), 1.5, 10.0, 0},
    };
    // Each case parses its own scene, and the name in `what` tells which one failed. The key count
    // is asserted first, since a value from a curve with missing keys would say nothing about
    // interpolation.
    for (const Case& c : cases) {
        auto p = parseScene(c.curve, "");
        ASSERT_TRUE(p) << c.what;
        FBXAnimCurve k(*p->document->object(5));
        ASSERT_EQ(k.keys().size(), 3u) << c.what;
        EXPECT_NEAR(k.evaluate(c.at), c.value, c.tolerance) << c.what;
    }
}

TEST(FBXAnimCurve, DamagedAttributeTablesStayInBounds) {
    // More keys than attribute entries, a negative run, values shorter than times.
    auto p = parseScene("AnimationCurve: 5, \"AnimCurve::\", \"\" {\n KeyTime: *3 {\n  a: 0,1,2\n }\n"
                        " KeyValueFloat: *2 {\n  a: 1,3\n }\n KeyAttrFlags: *2 {\n  a: 8,2\n }\n"
                        " KeyAttrDataFloat: *5 {\n  a: 0,0,0,0,7\n }\n KeyAttrRefCount: *2 {\n  a: -4,99\n }\n}\n",
                        "");
    ASSERT_TRUE(p);
    FBXAnimCurve k(*p->document->object(5));
    // Three times but two values leave two keys: a key needs both.
    ASSERT_EQ(k.keys().size(), 2u);
    EXPECT_EQ(k.keys()[0].flags, uint32_t(FBXAnimCurve::kLinear));
    // The keys lie one tick apart with values 1 and 3. evaluate() takes seconds, so half a tick is
    // 0.5 / kSecond, and linear interpolation gives 2.
    EXPECT_NEAR(k.evaluate(0.5 / double(kSecond)), 2.0, 1e-9);
}

TEST(FBXAnimation, StacksSpansAndChannels) {
    // The three stacks differ in where their span comes from: stack 30 has its own LocalStart and
    // LocalStop, stack 31 only a take of the same name, and stack 32 neither, which leaves the
    // global time span.
    std::string objects =
        "AnimationStack: 30, \"AnimStack::Local\", \"\" {\n Properties70: {\n"
        "  P: \"LocalStart\", \"KTime\", \"Time\", \"\",0\n  P: \"LocalStop\", \"KTime\", \"Time\", \"\"," + std::to_string(2 * kSecond) + "\n }\n}\n"
        "AnimationStack: 31, \"AnimStack::Taken\", \"\" {\n}\n"
        "AnimationStack: 32, \"AnimStack::Global\", \"\" {\n}\n"
        "AnimationLayer: 40, \"AnimLayer::Base\", \"\" {\n}\n"
        "Model: 1, \"Model::M\", \"Null\" {\n Properties70: {\n  P: \"Lcl Translation\", \"Lcl Translation\", \"\", \"A\",7,8,9\n }\n}\n"
        "AnimationCurveNode: 20, \"AnimCurveNode::T\", \"\" {\n Properties70: {\n  P: \"d|Y\", \"Number\", \"\", \"A\",-3\n }\n}\n" +
        curve(FBXAnimCurve::kLinear, 0, 0);
    // Each link names the child first, then the parent. Layer 40 hangs on stack 30 alone, so stack
    // 31 has no layer. Curve node 20 is linked twice, to its layer and to the model's translation,
    // and the curve drives only its X channel.
    std::string links = "C: \"OO\",1,0\nC: \"OO\",40,30\nC: \"OO\",20,40\nC: \"OP\",20,1,\"Lcl Translation\"\nC: \"OP\",5,20,\"d|X\"\n";
    std::string text = "; FBX 7.4.0 project file\nGlobalSettings: {\n Properties70: {\n"
                       "  P: \"TimeSpanStart\", \"KTime\", \"Time\", \"\"," + std::to_string(kSecond) + "\n"
                       "  P: \"TimeSpanStop\", \"KTime\", \"Time\", \"\"," + std::to_string(4 * kSecond) + "\n }\n}\n"
                       "Objects: {\n" + objects + "}\nConnections: {\n" + links + "}\n"
                       "Takes: {\n Take: \"Taken\" {\n  LocalTime: 0," + std::to_string(kSecond / 2) + "\n }\n}\n";
    auto p = fbxtest::parseBytes(std::vector<uint8_t>(text.begin(), text.end()));
    ASSERT_TRUE(p);
    FBXAnimation animation(*p->document);
    ASSERT_EQ(animation.stackCount(), 3u);
    EXPECT_EQ(animation.stackName(0), "Local");
    EXPECT_EQ(animation.stackName(7), "");
    struct Span { double start, stop; uint32_t frames24; };
    // Both ends of a span count as frames: 2 s at 24 frames per second is 48 steps and 49 frames,
    // half a second is 13, and 1 s to 4 s is 73.
    const Span spans[] = {{0, 2, 49}, {0, 0.5, 13}, {1, 4, 73}};
    for (uint32_t i = 0; i < 3; ++i) {
        FBXTimeSpan s = animation.timeSpan(i);
        EXPECT_DOUBLE_EQ(s.start, spans[i].start) << i;
        EXPECT_DOUBLE_EQ(s.stop, spans[i].stop) << i;
        EXPECT_EQ(s.frameCount(24.0), spans[i].frames24) << i;
    }
    // A stack index out of range still gives a span of one frame, so a loop over frames runs once.
    EXPECT_EQ(animation.timeSpan(9).frameCount(24.0), 1u);

    const FBXObject* layer = animation.firstLayer(0);
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(animation.firstLayer(1), nullptr);
    const FBXObject& model = *p->model("M");
    EXPECT_TRUE(animation.hasKeyframes(model, layer));
    double t[3];
    // Each axis falls back on its own. X comes from the linear curve, 0 to 10 over one second and
    // so 5 at 0.5 s, Y from the curve node and Z from the model.
    animation.evaluate(model, "Lcl Translation", layer, 0.5, t);
    EXPECT_DOUBLE_EQ(t[0], 5.0);   // the curve
    EXPECT_DOUBLE_EQ(t[1], -3.0);  // the curve node's static value
    EXPECT_DOUBLE_EQ(t[2], 9.0);   // the model's own value
    // A layer the curve node is not in leaves the static values.
    const FBXObject* otherLayer = p->document->object(30);
    animation.evaluate(model, "Lcl Translation", otherLayer, 0.5, t);
    EXPECT_DOUBLE_EQ(t[0], 7.0);
    EXPECT_FALSE(animation.hasKeyframes(model, otherLayer));
    // The model has no scaling property and no curve for one, so the result is the default scale
    // of 1.
    animation.evaluate(model, "Lcl Scaling", layer, 0.5, t);
    EXPECT_DOUBLE_EQ(t[0], 1.0);
}

TEST(FBXJointSolver, AgreesWithTheEvaluatorForPostRotatedJoints) {
    // A post-rotated child with pivots and offsets under a rotated, non-uniformly scaled and
    // moved parent: the solver must give what the evaluator gives, for every inherit type
    // (the post-rotation enters inverted in both).
    auto vec = [](const char* name, double x, double y, double z) {
        // std::to_string writes six decimals, which is exact for the values used here. New values
        // need to fit in that, or the scene would differ from what the call says.
        return std::string(" P: \"") + name + "\", \"Vector3D\", \"Vector\", \"\"," + std::to_string(x) + "," +
               std::to_string(y) + "," + std::to_string(z) + "\n";
    };
    for (int inherit = 0; inherit < 3; ++inherit) {
        std::string parent = vec("Lcl Translation", 3, -1, 2) + vec("Lcl Rotation", 10, 20, 30) + vec("Lcl Scaling", 2, 1, 0.5);
        std::string child = vec("Lcl Translation", 1, 2, 3) + vec("Lcl Rotation", -15, 40, 5) + vec("PreRotation", 0, 0, 90) +
                            vec("PostRotation", 30, 0, 0) + vec("RotationPivot", 0.5, 0, 0) + vec("ScalingPivot", 0, 0.25, 0) +
                            vec("RotationOffset", 0, 1, 0) + vec("ScalingOffset", 0, 0, 1) + vec("Lcl Scaling", 1, 3, 2) +
                            " P: \"RotationActive\", \"bool\", \"\", \"\",1\n P: \"InheritType\", \"enum\", \"\", \"\"," +
                            std::to_string(inherit) + "\n";
        auto p = parseScene("Model: 1, \"Model::P\", \"Null\" {\n Properties70: {\n" + parent + " }\n}\n"
                            "Model: 2, \"Model::C\", \"Null\" {\n Properties70: {\n" + child + " }\n}\n",
                            "C: \"OO\",1,0\nC: \"OO\",2,1\n");
        ASSERT_TRUE(p);
        const FBXObject& c = *p->model("C");
        const FBXObject& pm = *p->model("P");
        // A fresh structure for each inherit type keeps values of the previous round out of the
        // solver's input.
        FBXJointData j;
        FBXProperties::getVector(c, "Lcl Translation", j.translation);
        FBXProperties::getVector(c, "Lcl Rotation", j.rotation);
        FBXProperties::getVector(c, "Lcl Scaling", j.scaling);
        FBXProperties::getVector(c, "PreRotation", j.preRotation);
        FBXProperties::getVector(c, "PostRotation", j.postRotation);
        FBXProperties::getVector(c, "RotationPivot", j.rotationPivot);
        FBXProperties::getVector(c, "ScalingPivot", j.scalingPivot);
        FBXProperties::getVector(c, "RotationOffset", j.rotationOffset);
        FBXProperties::getVector(c, "ScalingOffset", j.scalingOffset);
        FBXProperties::getVector(pm, "Lcl Scaling", j.parentScaling);
        // The parent's global transform comes from the evaluator too, so a mismatch points at how
        // the child is composed and not at the parent. The parent's local scaling goes in
        // separately, beside the matrix.
        j.parentGlobal = FBXTransform::global(pm);
        j.inheritType = inherit;
        AffineD solved = FBXJointSolver::solveJointGlobalTransform(j);
        EXPECT_TRUE(FBXMatrices::nearlyEqual(solved, FBXTransform::global(c), 1e-9)) << "inherit type " << inherit;
    }
}

}  // namespace
}  // namespace qorv
