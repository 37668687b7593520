/*
 * Checks material fields and their container: the text they write and read, the layer rule,
 * hashes, change notices and the fine-tune mode. Fields are bound to local variables, so most
 * checks change a field and then look at the local, or the reverse. Text goes out through lineOf
 * and comes back through readInto. Some tests touch state shared by the whole program, namely the
 * editor's tool state, the FineTuneTools hooks and gSetPreviewChannel, and put it back or clear it
 * before they end.
 */
#include "material/MatFieldTransform.h"
#include "material/MaterialFieldContainer.h"
#include "material/MaterialTestSupport.h"
#include "render/ToolState.h"
#include "viewport/VPInputParams.h"
#include "viewport/VPProjectorTools.h"
#include "viewport/VPToolTestSupport.h"

#include "gui/AutoWindow.h"
#include "gui/GradientData.h"
#include "gui/Spinner.h"
#include "gui/TextBox.h"

#include <gtest/gtest.h>

using namespace qorv;

namespace {

// Gives the whole line with indent, name and line end, whereas readInto takes only the value part,
// so the output of one is not input for the other.
std::string lineOf(const MatField& field)
{
    StringParse out;
    field.write(out, Serializer::HintSceneFile);
    return out.str();
}

// Reads a value text into the field on a layer; returns whether the stream is still good.
bool readInto(MatField& field, const std::string& text, int layer = 0)
{
    StringParse in(text);
    field.readValue(in, layer);
    return !in.fail();
}


}  // namespace

TEST(MatField, LineFrameNameAndLabel)
{
    float v = 0.25f;
    // The label stops at the semicolon, but the written line keeps the full name. A field with an
    // empty name writes no line at all.
    MatFieldFloat named("Invert;roughness", v, "tip", 0, 1, 1);
    EXPECT_EQ(lineOf(named), "    Invert;roughness = 0.25\n");
    EXPECT_EQ(named.label(), "Invert");
    MatFieldFloat plain("Scale", v, "tip", 0, 1, 1);
    EXPECT_EQ(plain.label(), "Scale");
    MatFieldFloat unnamed("", v, "tip", 0, 1, 1);
    EXPECT_EQ(lineOf(unnamed), "");
}

TEST(MatField, ScalarKindsWriteReadAndLayerRule)
{
    // Text keeps six significant digits, so this value comes back as 0.123457 and not as it was
    // stored.
    float f = 0.123456789f;
    MatFieldFloat floatField("F", f, "t", 0, 1, 1);
    EXPECT_EQ(lineOf(floatField), "    F = 0.123457\n");
    ASSERT_TRUE(readInto(floatField, "0.123457"));
    EXPECT_FLOAT_EQ(f, 0.123457f);

    bool b = false;
    MatFieldBool boolField("B", b, "t");
    // A bool is read as a number: the word "true" and the number 2 both fail the stream, and the
    // failed word leaves b unchanged.
    EXPECT_FALSE(readInto(boolField, "true"));
    EXPECT_FALSE(b);
    EXPECT_TRUE(readInto(boolField, "1"));
    EXPECT_TRUE(b);
    EXPECT_EQ(lineOf(boolField), "    B = 1\n");
    EXPECT_FALSE(readInto(boolField, "2"));

    // The null entry ends the list, so the valid values are 0 to 3.
    static const char* const names[] = {"R", "G", "B", "A", nullptr};
    int e = 1;
    MatFieldEnum enumField("E", e, names, "t");
    // The cases run in order on the same variable, so `after` depends on the case before: "4"
    // expects the 3 that the first case stored, and "x" the 0 stored just before it.
    struct EnumCase {
        const char* text;
        bool good;
        int after;
    };
    // Values outside the choice list are refused: shaders shift by them.
    for (const EnumCase& c : {EnumCase{"3", true, 3}, EnumCase{"4", false, 3}, EnumCase{"-1", false, 3},
                              EnumCase{"99", false, 3}, EnumCase{"0", true, 0}, EnumCase{"x", false, 0}}) {
        EXPECT_EQ(readInto(enumField, c.text), c.good) << c.text;
        EXPECT_EQ(e, c.after) << c.text;
    }
    // Setting by code obeys the same range as reading text.
    EXPECT_FALSE(enumField.setValue(4));
    EXPECT_TRUE(enumField.setValue(2));
    EXPECT_EQ(e, 2);

    int i = 0;
    MatFieldInt intField("I", i, "t", 0, 10);
    // -7 lies outside the 0 and 10 given to the constructor and is still accepted from text,
    // unlike an enum value outside its list.
    EXPECT_TRUE(readInto(intField, "-7"));
    EXPECT_EQ(i, -7);
    // The hash is the value itself, widened with its sign to 64 bits: -7 gives 0xfffffffffffffff9.
    EXPECT_EQ(intField.getHash(), uint64_t(int64_t(-7)));
    EXPECT_EQ(lineOf(intField), "    I = -7\n");

    // Not layered: a line on layer 2 is consumed into a placeholder; layer 0 sets it.
    for (MatField* field : {static_cast<MatField*>(&floatField), static_cast<MatField*>(&intField)})
        field->layered = false;
    f = 0.5f;
    // Both fields read from one stream in turn, the first taking 0.75 and the second 9, yet
    // neither number reaches f or i.
    StringParse two("0.75 9");
    floatField.readValue(two, 2);
    intField.readValue(two, 2);
    EXPECT_FALSE(two.fail());
    EXPECT_EQ(f, 0.5f);
    EXPECT_EQ(i, -7);
    EXPECT_TRUE(readInto(floatField, "0.75", 0));
    EXPECT_EQ(f, 0.75f);
}

TEST(MatField, HashesAreFnv1OfTheValueBytes)
{
    // Expected values computed independently (Python, FNV-1 multiply-then-xor).
    float f = 0.5f;
    MatFieldFloat floatField("F", f, "t", 0, 1, 1);
    EXPECT_EQ(floatField.getHash(), 0x4d25767f9dce13caull);
    float rgb[3] = {1, 0.5f, 0.25f};
    MatFieldColor color("C", rgb, "t", 2);
    EXPECT_EQ(color.getHash(), 0x4b8df6dbe6fc491bull);
    // The three arrays hold different numbers, so hashing them in another order would not give the
    // expected value.
    float p[3] = {1, 2, 3}, r[3] = {10, 20, 30}, s[3] = {0.5f, 0.5f, 0.5f};
    MatFieldTransform transform("T", p, r, s, nullptr);
    EXPECT_EQ(transform.getHash(), 0x45508a461a89be34ull);
    bool b = true;
    // A true bool hashes to plain 1, not to a digest of its bytes.
    EXPECT_EQ(MatFieldBool("B", b, "t").getHash(), 1u);
}

TEST(MatField, ColourReadsThreeNumbersAndHonoursLayerRule)
{
    float rgb[3] = {0.1f, 0.2f, 0.3f};
    MatFieldColor color("Color", rgb, "t", 2);
    EXPECT_EQ(lineOf(color), "    Color = 0.1 0.2 0.3\n");
    color.layered = false;
    // The fourth number is a marker behind the colour: had the field taken two or four numbers,
    // the next read would not give 0.5.
    StringParse in("1 1 1 0.5");
    color.readValue(in, 2);
    float rest = 0;
    in >> rest;
    EXPECT_EQ(rest, 0.5f);  // the three numbers were consumed
    EXPECT_EQ(rgb[0], 0.1f);
    EXPECT_TRUE(readInto(color, "1 0 0.5", 0));
    EXPECT_EQ(rgb[2], 0.5f);
    // Two numbers are too few for a colour and fail the stream.
    EXPECT_FALSE(readInto(color, "1 0", 0));
}

TEST(MatField, DynamicEnumDefaultsAndCustomText)
{
    int store = 2;
    // This field keeps no variable of its own choice in the test; it goes through the getter and
    // setter, so `store` shows what the setter was given.
    MatFieldDynamicEnum field(
        "D", [&] { return store; }, [&](int v) { store = v; }, {"a", "b", "c"}, "t");
    EXPECT_EQ(lineOf(field), "    D = 2\n");
    EXPECT_TRUE(readInto(field, "1"));
    EXPECT_EQ(store, 1);
    // Outside the choice list: refused, the value stays.
    EXPECT_FALSE(readInto(field, "3"));
    EXPECT_FALSE(readInto(field, "-1"));
    EXPECT_EQ(store, 1);
    field.layered = false;
    // 0 is a valid choice, so it is the layer rule and not the range check that keeps it out of
    // `store`.
    StringParse in("0");
    field.readValue(in, 3);
    EXPECT_EQ(store, 1);  // setter ran with the unchanged value
    // Without a getter the value counts as 0, both in the hash and in the text.
    MatFieldDynamicEnum noGetter("N", nullptr, nullptr, {}, "t");
    EXPECT_EQ(noGetter.getHash(), 0u);
    EXPECT_EQ(lineOf(noGetter), "    N = 0\n");
}

TEST(MatField, GradientTextRoundTrip)
{
    GradientData color, alpha;
    MatFieldGradient field("Ramp", color, &alpha, "t");
    const std::string line = lineOf(field);
    // The default ramps have two stops each. The colour part comes first and the alpha part
    // follows in the same form.
    EXPECT_EQ(line, "    Ramp = 2 0 -1 0 0 0 0 -1 1 1 1 1 2 0 -1 1 1 1 0 -1 1 1 1 1\n");

    GradientData color2, alpha2;
    MatFieldGradient copy("Ramp", color2, &alpha2, "t");
    // The text starts with the stop count 3 and the selected index 1. Each stop then has five
    // numbers, the middle three being its colour and the last its position: the second stop, "0.25
    // 1 0 0 0.5", is red at 0.5. The alpha ramp begins at the next "2 0".
    ASSERT_TRUE(readInto(copy, "3 1 -1 0 0 0 0 0.25 1 0 0 0.5 -1 0 0 1 1 2 0 -1 1 1 1 0 -1 1 1 1 1"));
    ASSERT_EQ(color2.numColors(), 3u);
    EXPECT_EQ(color2.getColor(1)->color[0], 1.0f);
    EXPECT_EQ(color2.getColor(1)->position, 0.5f);
    EXPECT_EQ(color2.getSelectedUid(), color2.getColor(1)->uid);
    // Twenty characters reach just past the count, the selected index and the first numbers of the
    // first stop.
    EXPECT_EQ(lineOf(copy).substr(0, 20), "    Ramp = 3 1 -1 0 ");

    // A count the text cannot hold fails the stream without allocating for it.
    EXPECT_FALSE(readInto(copy, "2000000000 0 1 2 3"));
    // The refused text leaves the three stops of the earlier read in place.
    EXPECT_EQ(color2.numColors(), 3u);
    EXPECT_FALSE(readInto(copy, "-3 0"));
}

TEST(MatField, TextureWordsNilNoneAndHash)
{
    SmartReference<TextureResource> bound;
    MatFieldTexture field("Mask", bound, "t", rux::TextureDesc(), 0, false);
    EXPECT_EQ(lineOf(field), "    Mask = nil\n");
    // This is the FNV 64-bit offset basis, the hash of no bytes at all: an empty slot adds nothing
    // to it.
    EXPECT_EQ(field.getHash(), 0xcbf29ce484222325ull);

    EXPECT_TRUE(readInto(field, "nil"));
    field.readFinalize(0);
    EXPECT_TRUE(field.getToggle());  // "nil" leaves the slot as it was
    // Unlike "nil", the word "none" switches the field's toggle off.
    EXPECT_TRUE(readInto(field, "none"));
    field.readFinalize(0);
    EXPECT_FALSE(field.getToggle());
    EXPECT_FALSE(bound);

    // A descriptor naming no file loads nothing; the field keeps what it had.
    EXPECT_TRUE(readInto(field, "\"/nonexistent/material-test/none.png\" srgb"));
    // The descriptor reads well as text, so the stream stays good; the missing file shows only in
    // the texture being null.
    field.readFinalize(0);
    EXPECT_EQ(field.getTexture(), nullptr);

    // Non-layered: the text on layer 1 is ignored and the toggle stays.
    field.setToggle(true);
    field.layered = false;
    EXPECT_TRUE(readInto(field, "none", 1));
    EXPECT_TRUE(field.getToggle());
}

TEST(MatField, TextureSetBlockIsConsumedWholeAndNextLineReads)
{
    qorv::testing::TestDataClasses classes;
    SmartReference<TextureResourceSet> set;
    MatFieldTextures field("Map", set, "t", rux::TextureDesc(), 0, false);
    const std::string written = lineOf(field);
    EXPECT_EQ(written, "    Map = nil\n@TexSet\nnil\n@EndTexSet\n\n");

    // A further field line follows the block, to show that the read stops exactly behind the block
    // and neither leaves part of it nor takes too much.
    StringParse in("nil\n@TexSet\nnil\n@EndTexSet\n\n    Scale = 0.75\n");
    field.readValue(in, 0);
    field.readFinalize(0);
    EXPECT_FALSE(field.getTextures());
    std::string name;
    in.readLine(name, '=');
    // Blank lines behind the block give empty names, so reading goes on until a name turns up. The
    // test for the end keeps the loop from running for ever if none does.
    while (name.empty() && !parseAtEnd(in))
        in.readLine(name, '=');
    EXPECT_EQ(name, "Scale");
    float next = 0;
    in >> next;
    EXPECT_EQ(next, 0.75f);

    // Without a following "@TexSet" the line is a one-line descriptor.
    StringParse single("none\n    Scale = 1\n");
    // Looking for "@TexSet" after the first line must not use up the line that is there instead:
    // "Scale" is still read below.
    field.readValue(single, 0);
    field.readFinalize(0);
    EXPECT_FALSE(field.getToggle());
    EXPECT_EQ(field.getHash(), 0xcbf29ce484222325ull);
    in.readLine(name, '=');
    single.readLine(name, '=');
    EXPECT_EQ(name, "Scale");
}

TEST(MatFieldTransform, TextFormLayerRuleAndNotices)
{
    float p[3] = {0, 0, 0}, r[3] = {0, 0, 0}, s[3] = {1, 1, 1};
    MatFieldTransform field("Projection", p, r, s, nullptr);
    int changing = 0, changed = 0, finalized = 0, changes = 0;
    field.onTransformChanging = [&] { ++changing; };
    field.onTransformChanged = [&] { ++changed; };
    field.onFinalize = [&] { ++finalized; };
    field.onChange = [&] { ++changes; };

    // The nine numbers are position, rotation and scale in that order. The sixth has more digits
    // than the text form keeps and is written back as 30.1235.
    ASSERT_TRUE(readInto(field, "1.5 2 3 10 20 30.1234567 0.5 0.25 0.125"));
    EXPECT_EQ(lineOf(field), "    Projection = 1.5 2 3 10 20 30.1235 0.5 0.25 0.125\n");
    EXPECT_FALSE(readInto(field, "1 2 3 4"));
    EXPECT_EQ(p[0], 1.5f);  // a short line changes nothing

    // Both counters are still 0 before this call, since reading a value sends no notice. The 18
    // finalize calls are nine axes times a text box and a spinner.
    field.readFinalize(0);
    EXPECT_EQ(changing, 1);
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(finalized, 18);

    field.layered = false;
    ASSERT_TRUE(readInto(field, "9 9 9 9 9 9 9 9 9", 1));
    EXPECT_EQ(p[0], 1.5f);
    // The controls are finalized on a refused layer too, so the count goes from 18 to 36 while the
    // transform notices stay at 1.
    field.readFinalize(1);
    EXPECT_EQ(changing, 1);  // no transform notices for a layer the field does not hold
    EXPECT_EQ(finalized, 36);

    // Called the way the button would call it, with the field as the untyped pointer. This is the
    // first general change notice, as reading and finalizing do not send one.
    MatFieldTransform::transformResetButtonClicked(field.resetButton.get(), &field);
    EXPECT_EQ(p[0], 0.0f);
    EXPECT_EQ(r[2], 0.0f);
    EXPECT_EQ(s[1], 1.0f);
    EXPECT_EQ(changing, 2);
    EXPECT_EQ(changed, 2);
    EXPECT_EQ(changes, 1);

    // A spinner drag: changing per step, changed and one change at the end.
    Spinner* spinner = field.spinners[0][0].get();
    // Two steps and a release, started by hand: changing goes from 2 to 4, changed from 2 to 3 and
    // changes from 1 to 2.
    spinner->changeCallback(spinner);
    spinner->changeCallback(spinner);
    spinner->releaseCallback(spinner);
    EXPECT_EQ(changing, 4);
    EXPECT_EQ(changed, 3);
    EXPECT_EQ(changes, 2);

    float p2[3], r2[3], s2[3];
    MatFieldTransform other("Projection", p2, r2, s2, nullptr);
    // After the reset the source holds only zeros and ones, so the 7 marks a value that can have
    // come only from this copy.
    p[1] = 7;
    other.copyFrom(&field);
    EXPECT_EQ(p2[1], 7.0f);
    EXPECT_EQ(s2[0], 1.0f);
}

// A program that never installed the editor's tools: "Fine Tune" starts nothing and the
// buttons stay, rather than calling an empty hook.
TEST(MatFieldTransform, FineTuneWithoutTheEditorsToolsDoesNothing)
{
    // The hook is static and other tests need it, so it is saved and put back at the end. Only
    // EXPECT checks stand in between, since a failing ASSERT would leave the test before the hook
    // is restored.
    const auto make = FineTuneTools::make;
    FineTuneTools::make = nullptr;
    float p[3] = {0, 0, 0}, r[3] = {0, 0, 0}, s[3] = {1, 1, 1};
    {
        MatFieldTransform field("Projection", p, r, s, nullptr);
        field.startFineTune();
        EXPECT_FALSE(field.isFineTuning());
        EXPECT_FALSE(field.fineTuneButton->getHidden());
        EXPECT_TRUE(field.doneButton->getHidden());
    }
    FineTuneTools::make = make;
}

using qorv::testing::LoggingTool;

TEST(MatFieldTransform, FineTuneButtonsFollowTheToolState)
{
    std::string log;
    ToolState& state = ToolState::editor();
    // These tools write into `log`: "-move" when the tool is stopped and "+move" when it becomes
    // active again.
    SmartReference<VPTool> move(new LoggingTool("move", log)), other(new LoggingTool("other", log));
    state.setActiveTool(move);
    float p[3] = {0, 0, 0}, r[3] = {0, 0, 0}, s[3] = {1, 1, 1};
    MatFieldTransform field("Projection", p, r, s, nullptr);

    // Another temporary tool runs: the tool state refuses, the buttons stay.
    ASSERT_TRUE(state.suspendActiveTool(other));
    field.startFineTune();
    EXPECT_FALSE(field.isFineTuning());
    EXPECT_FALSE(field.fineTuneButton->getHidden());
    EXPECT_TRUE(field.doneButton->getHidden());
    // The other temporary tool has to go before fine tuning can be accepted, and the log is
    // cleared so that it holds only what fine tuning causes.
    state.restoreActiveTool();
    log.clear();

    field.startFineTune();
    ASSERT_TRUE(field.isFineTuning());
    EXPECT_EQ(state.getActiveTool(), field.fineTuneTool.get());
    EXPECT_EQ(state.getActiveTool()->getType(), VPToolProjectorMaterialTransform::kType);
    // Only the stop of `move` is logged, because the fine-tune tool is not a LoggingTool.
    EXPECT_EQ(log, "-move");
    EXPECT_TRUE(field.fineTuneButton->getHidden());
    EXPECT_FALSE(field.doneButton->getHidden());

    // The gizmo moves the field's own floats and the notices follow the drag.
    std::vector<std::string> notices;
    field.onTransformChanging = [&] { notices.push_back("changing"); };
    field.onTransformChanged = [&] { notices.push_back("changed"); };
    field.onChange = [&] { notices.push_back("change"); };
    auto* tool = static_cast<VPToolProjectorMaterialTransform*>(field.fineTuneTool.get());
    // The transform is set directly in place of real mouse movement. Applying it sends no notice:
    // the list checked below holds only what the two drag steps and the release send.
    tool->userTransform().components.translation = vec3(1, 2, 3);
    tool->userTransform().components.rotation = vec3(0, 45, 0);
    tool->userTransform().components.scale = vec3(2, 2, 2);
    tool->applyUserTransform(VPToolTransform::TypedGroup::Translate);
    tool->drag(View(), vec4(), vec4(), vec4(), vec4());
    tool->drag(View(), vec4(), vec4(), vec4(), vec4());
    tool->mouseUp(VPInputParams());
    EXPECT_NEAR(p[2], 3.0f, 1e-5f);
    EXPECT_NEAR(r[1], 45.0f, 1e-3f);
    EXPECT_NEAR(s[0], 2.0f, 1e-5f);
    EXPECT_EQ(notices, (std::vector<std::string>{"changing", "changing", "changed", "change"}));

    // "Done" gives the viewport back to the tool that was active before.
    MatFieldTransform::transformDoneButtonClicked(field.doneButton.get(), &field);
    EXPECT_FALSE(field.isFineTuning());
    EXPECT_FALSE(field.fineTuneButton->getHidden());
    EXPECT_TRUE(field.doneButton->getHidden());
    EXPECT_EQ(state.getActiveTool(), move.get());
    EXPECT_EQ(log, "-move+move");

    // Anything else that takes the tool back ends fine tuning the same way.
    field.startFineTune();
    ASSERT_TRUE(field.isFineTuning());
    // The tool state is restored without the field's "Done" handler, so the tool's deactivated
    // notice alone has to clear the reference and swap the buttons.
    state.restoreActiveTool();
    EXPECT_FALSE(field.isFineTuning());
    EXPECT_FALSE(field.fineTuneButton->getHidden());
    EXPECT_TRUE(field.doneButton->getHidden());
    EXPECT_EQ(state.getActiveTool(), move.get());
    // The editor's tool state outlives this test, while `move` writes to a local string, so the
    // tool must not stay active there.
    state.setActiveTool(nullptr);
}

// "Fine Tune" pressed while the field's own tool runs: whether the tool state refuses the
// new tool or switches to it (telling the running one that it stopped first), the field
// knows the tool that runs and "Done" gives the viewport back.
TEST(MatFieldTransform, FineTuneAgainKeepsTheRunningToolKnown)
{
    ToolState& state = ToolState::editor();
    // The second case replaces this hook, which the whole program shares, so the original is kept
    // for putting back.
    const auto suspendFor = FineTuneTools::suspendFor;
    struct Case {
        const char* what;
        bool switches;
    };
    for (const Case& c : {Case{"the tool state refuses a second tool", false},
                          Case{"the tool state switches to the new tool", true}}) {
        SCOPED_TRACE(c.what);
        std::string log;
        SmartReference<VPTool> move(new LoggingTool("move", log));
        state.setActiveTool(move);
        float p[3] = {0, 0, 0}, r[3] = {0, 0, 0}, s[3] = {1, 1, 1};
        MatFieldTransform field("Projection", p, r, s, nullptr);
        field.startFineTune();
        ASSERT_TRUE(field.isFineTuning());
        // Kept only to compare addresses, never to reach the tool. The second tool is made while
        // the field still holds the first, so the two cannot share an address.
        SmartReferenceObject* first = field.fineTuneTool.get();

        if (c.switches)
            FineTuneTools::suspendFor = [&state](SmartReferenceObject* tool) {
                // Restoring first stops the field's running tool, and its notice clears
                // fineTuneTool in the middle of the second startFineTune call. The new tool can
                // then be accepted.
                state.restoreActiveTool();
                return state.suspendActiveTool(SmartReference<VPTool>(static_cast<VPTool*>(tool)));
            };
        field.startFineTune();
        // Put back right after the call and before the next ASSERT, which could leave the test
        // early.
        FineTuneTools::suspendFor = suspendFor;
        ASSERT_TRUE(field.isFineTuning());
        EXPECT_EQ(state.getActiveTool(), field.fineTuneTool.get());
        // A refusal keeps the first tool and a switch brings a new one; in both cases it must be
        // the active tool.
        EXPECT_EQ(field.fineTuneTool.get() != first, c.switches);
        EXPECT_TRUE(field.fineTuneButton->getHidden());
        EXPECT_FALSE(field.doneButton->getHidden());

        MatFieldTransform::transformDoneButtonClicked(field.doneButton.get(), &field);
        EXPECT_FALSE(field.isFineTuning());
        EXPECT_EQ(state.getActiveTool(), move.get());
        state.setActiveTool(nullptr);
    }
}

TEST(MaterialFieldContainer, LookupsAndTypedAccess)
{
    float a = 1, b = 2;
    bool flag = true;
    MaterialFieldContainer c;
    // The last argument of add decides whether the field is layered. The two fields named "Same"
    // differ in it, which the window counts and the last check below rely on.
    c.add(new MatFieldFloat("Same", a, "t", 0, 1, 1), true, false, true, false, true);
    c.add(new MatFieldFloat("Same", b, "t", 0, 1, 1), true, false, true, false, false);
    c.add(new MatFieldBool("Flag", flag, "t"), true, false, true, false, true);
    // Adding null is ignored, so the count stays at 3.
    c.add(nullptr, true, false, true, false, true);
    EXPECT_EQ(c.getCount(), 3u);
    EXPECT_EQ(c.get(c.getCount()), nullptr);
    // The cast picks the lookup by name; a bare nullptr would not say which overload is meant.
    EXPECT_EQ(c.get(static_cast<const char*>(nullptr)), nullptr);

    float out = -1;
    EXPECT_TRUE(c.getValueFloat("Same", out));
    EXPECT_EQ(out, 1.0f);  // the first of two same-named fields
    EXPECT_TRUE(c.setValueFloat("Same", 0.5f));
    EXPECT_EQ(a, 0.5f);
    EXPECT_EQ(b, 2.0f);
    out = -1;
    // The name exists but belongs to a bool, so the call fails and leaves `out` untouched.
    EXPECT_FALSE(c.getValueFloat("Flag", out));
    EXPECT_EQ(out, -1.0f);
    EXPECT_FALSE(c.setValueEnum("Flag", 1));
    StringParse text;
    c.toString(text, Serializer::HintSceneFile);
    // Fields are written in the order they were added, both of the same name included.
    EXPECT_EQ(text.str(), "    Same = 0.5\n    Same = 2\n    Flag = 1\n");

    SmartReference<AutoWindow> window(new AutoWindow());
    // With false, fields that are not layered are left out, so this window gets fewer elements
    // than the one filled with true.
    c.placeFieldsGUI(window.get(), false);
    const size_t layeredOnly = window->getElementCount();
    SmartReference<AutoWindow> all(new AutoWindow());
    c.placeFieldsGUI(all.get(), true);
    EXPECT_LT(layeredOnly, all->getElementCount());

    // Removing the first field moves the second to index 0, where the name now finds it; it is the
    // one added as not layered.
    c.remove(0);
    EXPECT_EQ(c.get("Same"), c.get(size_t(0)));
    EXPECT_FALSE(c.get("Same")->layered);
}

TEST(MaterialFieldContainer, CopyByKindAndNameWithTextureSetFallback)
{
    float fa = 0.1f, fb = 0.9f;
    int asEnum = 0;
    float asFloat = 3;
    static const char* const names[] = {"a", "b", nullptr};
    // Only `source` holds a set; `target` and `second` start as null references.
    SmartReference<TextureResourceSet> source(TextureResourceSet::create()), target, second;
    MaterialFieldContainer from, to;
    from.add(new MatFieldFloat("Shared", fa, "t", 0, 1, 1), true, false, true, false, true);
    from.add(new MatFieldFloat("Kind", asFloat, "t", 0, 1, 1), true, false, true, false, true);
    from.add(new MatFieldTextures("Albedo Map", source, "t", rux::TextureDesc(), 0, false), true, false, true, false,
             true);
    to.add(new MatFieldFloat("Shared", fb, "t", 0, 1, 1), true, false, true, false, true);
    to.add(new MatFieldEnum("Kind", asEnum, names, "t"), true, false, true, false, true);
    to.add(new MatFieldTextures("Color Map", target, "t", rux::TextureDesc(), 0, false), true, false, true, false,
           true);
    to.add(new MatFieldTextures("Other Map", second, "t", rux::TextureDesc(), 0, false), true, false, true, false,
           true);
    // "Albedo Map" has no partner of that name in the target, so its set goes to the first
    // texture-set field there, "Color Map". One set fills one field, which leaves "Other Map"
    // empty.
    to.copy(from);
    EXPECT_EQ(fb, 0.1f);
    EXPECT_EQ(asEnum, 0);  // same name, other kind: nothing copied
    EXPECT_EQ(target.get(), source.get());  // the first set takes the unmatched set
    EXPECT_FALSE(second);

    SmartReference<TextureResource> tex;
    EXPECT_FALSE(to.getValueTexture("Color Map", tex));  // an empty set has no first texture
    SmartReference<TextureResourceSet> gotSet;
    EXPECT_TRUE(to.getValueTextures("Color Map", gotSet));
    // A disabled field counts as having no value, although its set is still there.
    static_cast<MatFieldTextures*>(to.get("Color Map"))->setEnabled(false);
    EXPECT_FALSE(to.getValueTextures("Color Map", gotSet));
}

TEST(MaterialFieldContainer, ChangeNoticesAndChannelLink)
{
    static const char* const names[] = {"R", "G", "B", "A", nullptr};
    int channel = 2;
    SmartReference<TextureResourceSet> set;
    MaterialFieldContainer c;
    int changes = 0, finals = 0;
    c.onChange = [&] { ++changes; };
    c.onFinalize = [&] { ++finals; };
    c.add(new MatFieldTextures("Map", set, "t", rux::TextureDesc(), 0, false), true, false, true, false, true);
    c.add(new MatFieldEnum("Channel", channel, names, "t"), true, false, true, false, true);
    std::vector<std::pair<MatFieldTextureBase*, int>> previews;
    // The hook is global and captures the local list, so it is cleared again before the list goes
    // away.
    gSetPreviewChannel = [&](MatFieldTextureBase* f, int v) { previews.emplace_back(f, v); };
    LinkChannelFieldToTextureField(c, "Map", "Channel");
    MatField* ch = c.get("Channel");
    ch->onChange(nullptr);
    ch->onFinalize(nullptr);
    gSetPreviewChannel = nullptr;
    // One preview update comes from the change and one from the finalize, both with the channel
    // value 2 and the texture field.
    ASSERT_EQ(previews.size(), 2u);
    EXPECT_EQ(previews[0].first, c.get("Map"));
    EXPECT_EQ(previews[0].second, 2);
    EXPECT_EQ(changes, 1);  // the link keeps the container's change notice
    EXPECT_EQ(finals, 0);   // finalize runs only the preview update

    // Without the channel field the link does nothing.
    LinkChannelFieldToTextureField(c, "Map", "Missing");
    c.get("Map")->onChange(nullptr);
    EXPECT_EQ(changes, 2);
}

TEST(MaterialFieldContainer, MoveKeepsCallbacksPointingAtTheNewContainer)
{
    float v = 0;
    MaterialFieldContainer a;
    int changes = 0;
    a.onChange = [&] { ++changes; };
    a.add(new MatFieldFloat("V", v, "t", 0, 1, 1), true, false, true, false, true);
    // The field's callbacks were set up while it sat in `a`. After the move they have to work
    // through `b`, which also takes over the onChange given to `a`.
    MaterialFieldContainer b(std::move(a));
    EXPECT_EQ(a.getCount(), 0u);
    b.get("V")->onChange(nullptr);
    EXPECT_EQ(changes, 1);
}

TEST(MatFieldTransform, DyingWhileFineTuningRestoresTheTool)
{
    std::string log;
    ToolState& state = ToolState::editor();
    SmartReference<VPTool> previous(new LoggingTool("previous", log));
    state.setActiveTool(previous);
    {
        // The arrays are declared before the field, so the field dies first and its tool is
        // stopped while the floats still exist.
        float p[3] = {0, 0, 0}, r[3] = {0, 0, 0}, s[3] = {1, 1, 1};
        MatFieldTransform field("Projection", p, r, s, nullptr);
        field.startFineTune();
        ASSERT_TRUE(field.isFineTuning());
        EXPECT_NE(state.getActiveTool(), previous.get());
    }
    EXPECT_EQ(state.getActiveTool(), previous.get());
    // The earlier tool must be properly taken back, not just active while a suspended tool is
    // still on record.
    EXPECT_FALSE(state.hasSuspendedTool());
    state.setActiveTool(nullptr);
}

TEST(MatField, DyingFieldTakesItsControlsOutOfTheWindow)
{
    // The controls are bound to values that die with the field's owner.
    SmartReference<AutoWindow> window(new AutoWindow());
    {
        float v = 0.5f;
        // This is the only reference the test holds to the field, so the field dies at the end of
        // the block, before `v` does.
        SmartReference<MatFieldFloat> field(new MatFieldFloat("F", v, "t", 0, 1, 1));
        field->placeGUI(window.get());
        EXPECT_TRUE(window->hasElement(SmartReference<Control>(field->slider.get())));
    }
    // The elements keep their places in the list but hold nothing; the child count below shows
    // that the window has no controls left either.
    for (size_t i = 0; i < window->getElementCount(); ++i)
        EXPECT_FALSE(window->getElement(i)) << i;  // only the row break is left
    EXPECT_EQ(window->getChildCount(), 0u);
}
