// The projector as a value: transforms, the UV rotation's wrapping, the stored fields
// per mode, the JSON keys per mode and what its hash leaves out; and its "Projection"
// drawer on a panel without a window: rows per method, typed values, copy and paste.
#include "texproject/Projector.h"
#include "texproject/ProjectorDrawer.h"

#include "core/Hash.h"
#include "core/JSONObject.h"
#include "core/MemoryStream.h"
#include "core/SerializerRead.h"
#include "app/WindowSystem.h"
#include "core/SerializerWrite.h"
#include "gui/Buttons.h"
#include "gui/ContextMenu.h"
#include "gui/GUIDraw.h"
#include "gui/ListBox.h"
#include "gui/Menu.h"
#include "gui/Slider.h"
#include "gui/TextBox.h"
#include "gui/Tooltip.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

namespace qorv {
namespace {

// Gives the stored form as bytes, so tests can compare two projectors by what they write. The
// block is committed before the copy is made, and the copy outlives the stream.
std::vector<uint8_t> projectorTestBlock(const Projector& projector)
{
    MemoryWriteStream out(1024, 1024);
    Serializer writer(&out, Serializer::HintSceneFile);
    WriteBlock block("Proj", writer);
    projector.write(block);
    block.commit();
    return std::vector<uint8_t>(out.data, out.data + out.length());
}

// The fatal assertion leaves only this helper, so a missing block marks the test as failed while
// the caller carries on with an unchanged projector.
void projectorTestRead(Projector& projector, const std::vector<uint8_t>& bytes)
{
    MemoryReadStream in(bytes.data(), int64_t(bytes.size()));
    Serializer reader(&in, Serializer::HintSceneFile);
    ReadBlock block("Proj", reader);
    ASSERT_TRUE(block.found());
    projector.read(block);
}

// Looks into the block itself, because reading into a projector could not tell a missing field
// from one that holds the default value.
bool projectorTestHasField(const std::vector<uint8_t>& bytes, const char* label)
{
    MemoryReadStream in(bytes.data(), int64_t(bytes.size()));
    Serializer reader(&in, Serializer::HintSceneFile);
    ReadBlock block("Proj", reader);
    return block.findField(label) != nullptr;
}

// Multiplies by hand with the matrix stored column by column: elements 12 to 14 are the
// translation, and the point counts as having w = 1. The tests can then state where a point must
// land and need no matrix elements.
void expectProjectorPoint(const matrix& m, const vec3& p, const vec3& want, const char* what)
{
    const float x = m.m[0] * p.x + m.m[4] * p.y + m.m[8] * p.z + m.m[12];
    const float y = m.m[1] * p.x + m.m[5] * p.y + m.m[9] * p.z + m.m[13];
    const float z = m.m[2] * p.x + m.m[6] * p.y + m.m[10] * p.z + m.m[14];
    EXPECT_NEAR(x, want.x, 1e-5f) << what;
    EXPECT_NEAR(y, want.y, 1e-5f) << what;
    EXPECT_NEAR(z, want.z, 1e-5f) << what;
}

TEST(Projector, TransformScalesThenTurnsZXYThenMoves)
{
    Projector projector(Projector::TriPlanar);
    projector.translation = vec3(1, 2, 3);
    projector.rotation = vec3(0, 90, 0);
    projector.scale = vec3(2, 1, 1);
    // X scaled to 2, turned 90 degrees about Y onto -Z, then moved.
    expectProjectorPoint(projector.getTransform(), vec3(1, 0, 0), vec3(1, 2, 1), "x axis");
    // The quarter turn about Y takes +Z to +X, and the X scale of 2 does not touch this point: (1,
    // 0, 0) moved by (1, 2, 3) is (2, 2, 3).
    expectProjectorPoint(projector.getTransform(), vec3(0, 0, 1), vec3(2, 2, 3), "z axis");
    // Z before X before Y: (0, 1, 0) turned 90 about Z goes to -X, then about Y to +Z.
    projector.rotation = vec3(0, 90, 90);
    projector.scale = vec3(1, 1, 1);
    expectProjectorPoint(projector.getTransform(), vec3(0, 1, 0), vec3(1, 2, 4), "y axis after Z then Y");

    // setTransform takes the product apart again; -90 about Y is stored as 270.
    matrix m;
    // Each call applies before the ones above it, so a point is scaled, then turned, then moved,
    // the same order that getTransform uses.
    m.translate(1, 2, 3);
    m.rotate(-90.0f, 1);
    m.scale(vec3(2, 3, 4));
    Projector back;
    back.setTransform(m);
    EXPECT_NEAR(back.rotation.y, 270.0f, 1e-3f);
    EXPECT_NEAR(back.scale.z, 4.0f, 1e-5f);
    // The point (1, 1, 1) is scaled to (2, 3, 4), turned by -90 degrees to (-4, 3, 2) and moved to
    // (-3, 5, 5). Agreement here shows that 270 and -90 describe the same turn.
    expectProjectorPoint(back.getTransform(), vec3(1, 1, 1), vec3(1 - 4, 2 + 3, 3 + 2), "round trip");

    // Changing the scene's unit moves the box but leaves its size: Z goes from 3 to 0.03 while the
    // scale keeps its 1.
    projector.scaleSceneUnits(0.01f);
    EXPECT_NEAR(projector.translation.z, 0.03f, 1e-7f);
    EXPECT_EQ(projector.scale.x, 1.0f);
}

TEST(Projector, UVRotationWrapsWithoutLoopingOnHugeOrBrokenAngles)
{
    struct WrapCase {
        float given;
        float stored;
    };
    const float inf = std::numeric_limits<float>::infinity();
    // Positive full turns end at 360 and negative ones at 0. At 1e30 a float is so coarse that
    // subtracting 360 changes nothing, so wrapping by repeated subtraction would never finish.
    const WrapCase cases[] = {
        {-30.0f, 330.0f}, {725.0f, 5.0f},  {360.0f, 360.0f}, {720.0f, 360.0f}, {-360.0f, 0.0f},
        {0.0f, 0.0f},     {90.0f, 90.0f},  {1e30f, std::fmod(1e30f, 360.0f)},
        {inf, 0.0f},      {-inf, 0.0f},    {std::numeric_limits<float>::quiet_NaN(), 0.0f},
    };
    for (const WrapCase& c : cases) {
        Projector projector;
        projector.setUVRotation(c.given);
        EXPECT_EQ(projector.uvRotation, c.stored) << "given " << c.given;
        // Negative zero compares equal to zero, so the check above would let it pass; the sign is
        // tested separately, with -360 as the likely source.
        EXPECT_FALSE(std::signbit(projector.uvRotation)) << "given " << c.given;
    }

    Projector projector;
    projector.setUVTransform(2.0f, 3.0f, 0.25f, 0.5f, 725.0f);
    EXPECT_EQ(projector.uvRotation, 725.0f) << "stored as given";
    // The aspect is V over U, here 3 / 2. With U = 0 below, the floor takes part and 3 / 0.001
    // gives 3000.
    EXPECT_FLOAT_EQ(projector.uvAspect, 1.5f);
    projector.setUVTransform(0.0f, 3.0f, 0.0f, 0.0f, 0.0f);
    EXPECT_FLOAT_EQ(projector.uvAspect, 3000.0f) << "U floored at 0.001";
    // The rotation turns about the tile's centre: the centre stays after the scale.
    projector.setUVTransform(1.0f, 1.0f, 0.0f, 0.0f, 90.0f);
    expectProjectorPoint(projector.getUVTransform(), vec3(0.5f, 0.5f, 0), vec3(0.5f, 0.5f, 0), "centre");
    // Seen from the centre the point lies at (0.5, 0); a quarter turn makes that (0, 0.5), which
    // is (0.5, 1) on the tile.
    expectProjectorPoint(projector.getUVTransform(), vec3(1, 0.5f, 0), vec3(0.5f, 1, 0), "right edge");
}

TEST(Projector, StoredFieldsFollowTheMode)
{
    {
        // A fresh projector writes and reads back to identical members.
        Projector source(Projector::Planar);
        source.uvScale = vec2(2, 4);
        // Deliberately at odds with the tiling, whose V over U is 4 / 2. Getting 2 back shows that
        // the stored tiling decides, and the hashes still agree because the aspect is not part of
        // them.
        source.uvAspect = 7.0f;
        Projector copy(Projector::UV);
        projectorTestRead(copy, projectorTestBlock(source));
        EXPECT_EQ(copy.mode, Projector::Planar);
        EXPECT_FLOAT_EQ(copy.uvAspect, 2.0f) << "from the stored tiling";
        EXPECT_EQ(copy.getHash(Hash::Basis), source.getHash(Hash::Basis));
    }
    {
        // Mode 2 writes no decal fields; reading it into a decal projector keeps its
        // decal members.
        const std::vector<uint8_t> bytes = projectorTestBlock(Projector(Projector::TriPlanar));
        EXPECT_FALSE(projectorTestHasField(bytes, "declDpt"));
        // The block stores the tile-strip fields in this mode as well, whereas the JSON form has
        // its tile-strip keys only for TileStrip.
        EXPECT_TRUE(projectorTestHasField(bytes, "TSVars"));
        Projector decal(Projector::DecalPlanar);
        // Different from the default of 0.1, so a value that was kept can be told from one that
        // was reset.
        decal.decalDepth = 0.7f;
        projectorTestRead(decal, bytes);
        EXPECT_EQ(decal.mode, Projector::TriPlanar);
        EXPECT_EQ(decal.decalDepth, 0.7f);
    }
    {
        // This mode is 0x100, which does not fit into the one-byte field, so only the wider field
        // can bring it back.
        Projector sticker(Projector::DecalSticker);
        sticker.decalDepth = 0.25f;
        const std::vector<uint8_t> bytes = projectorTestBlock(sticker);
        EXPECT_TRUE(projectorTestHasField(bytes, "declNorm"));
        Projector back;
        projectorTestRead(back, bytes);
        EXPECT_EQ(back.mode, Projector::DecalSticker) << "surfModX wins over the low byte (0)";
        EXPECT_EQ(back.decalDepth, 0.25f);
    }
    {
        // Older files stored only the byte, or a zero word.
        MemoryWriteStream out(256, 256);
        Serializer writer(&out, Serializer::HintSceneFile);
        WriteBlock block("Proj", writer);
        block.write("surfMode", uint8_t(16));
        block.write("surfModX", uint32_t(0));
        block.commit();
        Projector old;
        projectorTestRead(old, std::vector<uint8_t>(out.data, out.data + out.length()));
        // A zero word counts as absent, so the byte's 16 decides. The projector started as UV, so
        // Planar can only have come from the block.
        EXPECT_EQ(old.mode, Projector::Planar);
    }
}

TEST(Projector, JSONKeysFollowTheMode)
{
    struct JSONCase {
        Projector::Mode mode;
        bool tileStripKeys;
        bool decalKeys;
    };
    const JSONCase cases[] = {
        {Projector::TileStrip, true, false},
        {Projector::DecalSticker, false, true},
        {Projector::TriPlanar, false, false},
    };
    for (const JSONCase& c : cases) {
        SCOPED_TRACE(int(c.mode));
        Projector source(c.mode);
        source.translation = vec3(1, 2, 3);
        // The strip and decal values are set in all three cases, including modes whose JSON leaves
        // them out; reading back must then give the defaults of 1 and -0.1 instead of 4 and -0.5.
        source.tileStrip.variations = 4;
        source.decalOffset = -0.5f;
        JSONObject json;
        source.toJSON(json);
        ASSERT_TRUE(json.isValid());
        EXPECT_EQ(json.hasObject("tilestripVariations"), c.tileStripKeys);
        EXPECT_EQ(json.hasObject("tileStripLoopEnds"), c.tileStripKeys);
        for (const char* key : {"decalDepth", "decalDepthFalloff", "decalOffset", "decalBackfaceAngle",
                                "decalNormalMapForCulling", "decalUseOcclusion", "decalBackfaceFalloff"})
            EXPECT_EQ(json.hasObject(key), c.decalKeys) << key;
        Projector back(Projector::UV);
        // Set against the source's value of true, so finding true afterwards proves that fromJSON
        // wrote the member.
        back.useSpriteSheet = false;
        back.fromJSON(json);
        EXPECT_EQ(back.mode, c.mode);
        EXPECT_EQ(back.translation, vec3(1, 2, 3));
        EXPECT_TRUE(back.useSpriteSheet);
        EXPECT_EQ(back.tileStrip.variations, c.tileStripKeys ? 4 : 1);
        EXPECT_EQ(back.decalOffset, c.decalKeys ? -0.5f : -0.1f);
    }
    Projector untouched(Projector::Planar);
    // A default-constructed JSON object is not valid, so reading it must leave the mode alone.
    untouched.fromJSON(JSONObject());
    EXPECT_EQ(untouched.mode, Projector::Planar);
}

// Every mode's block reads back to the same members and the same block; with
// $LANTRIX_TEST_IMAGES set each is kept as fx_proj_<mode>.blk and .json.
TEST(Projector, EveryModeReadsItsBlockAndJSONBack)
{
    const char* folder = std::getenv("LANTRIX_TEST_IMAGES");
    // Bits 0 to 9 give the values 1 to 512, which covers the ten modes of the enum.
    for (uint32_t bit = 0; bit < 10; ++bit) {
        const Projector::Mode mode = Projector::Mode(1u << bit);
        SCOPED_TRACE(int(mode));
        Projector source(mode);
        source.translation = vec3(1, 2, 3);
        source.rotation = vec3(10, 20, 30);
        source.uvScale = vec2(2, 3);
        // Decal settings are stored only in the decal modes (yet always hashed).
        if (source.isDecal())
            source.decalDepth = 0.2f;
        // A strip setting away from its default in each mode, since the block stores the strip
        // regardless of mode and the hash takes it in.
        source.tileStrip.features = 2;
        const std::vector<uint8_t> bytes = projectorTestBlock(source);
        Projector back(Projector::UV);
        projectorTestRead(back, bytes);
        EXPECT_EQ(back.getHash(Hash::Basis), source.getHash(Hash::Basis));
        // The hash ignores some members, so the block is written a second time and compared byte
        // by byte.
        EXPECT_EQ(projectorTestBlock(back), bytes);
        JSONObject json;
        source.toJSON(json);
        Projector fromJson(Projector::UV);
        fromJson.fromJSON(json);
        // Mode and rotation are compared one by one instead of by hash: the JSON leaves tile-strip
        // keys out in other modes, so the feature count set above need not survive the trip.
        EXPECT_EQ(fromJson.mode, mode);
        EXPECT_EQ(fromJson.rotation, source.rotation);
        if (folder) {
            const std::string base = std::string(folder) + "/fx_proj_" + std::to_string(uint32_t(mode));
            // The stream does not create directories, so the named folder must already exist or
            // the check on the stream fails.
            std::ofstream out(base + ".blk", std::ios::binary);
            out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
            EXPECT_TRUE(out.good());
            EXPECT_TRUE(json.writeFile((base + ".json").c_str()));
        }
    }
}

TEST(Projector, PanelRules)
{
    struct MethodCase {
        uint32_t mask;
        std::vector<std::string> labels;
    };
    // The mask 7 is UV, TriPlanar and Positional (1 + 2 + 4), and "3D" comes first although its
    // bit is the highest, so the order is the panel's and not that of the bits. "Planar" names the
    // mode 16 in one mask and the mode 128 in another.
    const MethodCase cases[] = {
        {7, {"3D", "UV", "Tri-Planar"}},
        {0x11, {"UV", "Planar"}},
        {0x380, {"Planar", "Sticker", "SPLINE"}},
        {0, {}},
    };
    for (const MethodCase& c : cases) {
        std::vector<std::string> labels;
        for (const Projector::MethodEntry& entry : Projector::methodsForMask(c.mask))
            labels.push_back(entry.label);
        EXPECT_EQ(labels, c.labels) << "mask " << c.mask;
    }

    // The two edits build on each other: U = 2 gives V = 2 * 1.5 = 3, then V = 6 gives U = 6 / 1.5
    // = 4, with the aspect unchanged throughout.
    Projector linked;
    linked.uvAspect = 1.5f;
    linked.setLinkedUTiling(2.0f);
    EXPECT_FLOAT_EQ(linked.uvScale.y, 3.0f);
    linked.setLinkedVTiling(6.0f);
    EXPECT_FLOAT_EQ(linked.uvScale.x, 4.0f);
    Projector unlinked;
    unlinked.linkScale = false;
    // Without the link V stays at 3 and the aspect is taken anew from the pair, 3 / 2 = 1.5.
    unlinked.uvScale = vec2(1.0f, 3.0f);
    unlinked.setLinkedUTiling(2.0f);
    EXPECT_FLOAT_EQ(unlinked.uvScale.y, 3.0f);
    EXPECT_FLOAT_EQ(unlinked.uvAspect, 1.5f);

    EXPECT_FLOAT_EQ(Projector::decalSizeToTiling(0.5f), 2.0f);
    // Zero and negative sizes both fall under the 0.0001 limit, so neither divides by zero nor
    // gives a negative tiling.
    EXPECT_EQ(Projector::decalSizeToTiling(0.0f), 10000.0f);
    EXPECT_EQ(Projector::decalSizeToTiling(-3.0f), 10000.0f);
    EXPECT_FLOAT_EQ(Projector::tilingToDecalSize(4.0f), 0.25f);

    Projector strip(Projector::TileStrip);
    // Each count has a lower limit of its own: frames rise to 1, features to 0.
    strip.tileStrip.variations = 0;
    strip.tileStrip.features = -2;
    strip.sanitizeTileStrip();
    EXPECT_EQ(strip.tileStrip.variations, 1);
    EXPECT_EQ(strip.tileStrip.features, 0);
}

TEST(Projector, HashLeavesOutLinkingAndTheRenderOnlySwitch)
{
    const Projector base(Projector::TriPlanar);
    const uint64_t h = base.getHash(Hash::Basis);
    Projector p = base;
    p.linkScale = false;
    p.uvAspect = 9.0f;
    p.skipUVTransform = true;
    EXPECT_EQ(p.getHash(Hash::Basis), h);
    // This member is not stored but it is hashed, since the hash covers what affects the placement
    // and not what a file holds.
    p.scaleFactor = 0.5f;
    EXPECT_NE(p.getHash(Hash::Basis), h);
    // Back to the base first, so the next difference comes from the strip's randomize value alone
    // and not from the scale factor.
    p = base;
    p.tileStrip.randomize = 0.5f;
    EXPECT_NE(p.getHash(Hash::Basis), h);
    EXPECT_NE(base.getHash(1), h) << "the seed starts the chain";
    // The expected value mixes the four defaults by hand, which ties the hash to this order of
    // members.
    EXPECT_EQ(Projector::TileStripSettings().getHash(),
              Hash().mix(int32_t(1)).mix(int32_t(0)).mix(false).mix(0.0f).value);
}

// The text boxes of a panel in row order, through nested drawers.
void collectProjectorPanelTextBoxes(const Window* window, std::vector<TextBox*>& out)
{
    // The cast of a null or non-panel window gives null, which ends the recursion at a drawer
    // without a panel.
    const auto* panel = dynamic_cast<const AutoWindow*>(window);
    if (!panel)
        return;
    // Boxes come out in element order, so index 0 is the first one of the first row. Drawers are
    // entered whether open or closed, so the boxes of the "Transform" drawer count although it
    // starts closed.
    for (size_t i = 0; i < panel->getElementCount(); ++i) {
        Control* c = panel->getElement(i).get();
        if (auto* text = dynamic_cast<TextBox*>(c))
            out.push_back(text);
        else if (auto* drawer = dynamic_cast<Drawer*>(c))
            collectProjectorPanelTextBoxes(drawer->getContainedWindow(), out);
    }
}

// Goes the way of a user's input: the text takes effect when the box loses focus, which runs the
// change handler, and the tests expect one owner call for one edit.
void typeIntoProjectorBox(TextBox* box, const char* text)
{
    box->setFocused(true); // selects all
    box->focusedInputText(text);
    box->setFocused(false); // commits
}

// A placed drawer with its own projector and an owner that only counts its calls. The callback
// captures the fixture and the drawer points at the projector member, so a fixture has to stay
// where it was built.
struct ProjectorPanelFixture {
    ProjectorPanelFixture(Projector::Mode mode, uint32_t mask, MaterialTextureMode textureMode = MaterialTextureMode::UV)
        : projector(mode)
    {
        ControlCallback owner;
        owner = [this]() { ++ownerCalls; };
        drawer = ProjectorDrawer::place(window.get(), projector, mask, textureMode, owner);
    }
    // Collected anew on each call, because a change of method replaces the boxes and leaves
    // earlier pointers dangling.
    std::vector<TextBox*> textBoxes() const
    {
        std::vector<TextBox*> out;
        collectProjectorPanelTextBoxes(drawer->getSettingsWindow(), out);
        return out;
    }
    std::vector<std::string> methods() const
    {
        std::vector<std::string> out;
        // Reads the captions from the list's menu, so the tests compare what the user is offered
        // and not the mask.
        for (unsigned i = 0; i < drawer->methodList->getItemCount(); ++i)
            out.push_back(drawer->methodList->getMenu()->getItem(int(i))->caption);
        return out;
    }
    bool listShown() const
    {
        auto* inner = static_cast<AutoWindow*>(drawer->getContainedWindow());
        // The drawer keeps the list alive even when it is in no panel, so a pointer that is not
        // null proves nothing; only membership in the inner window does.
        return inner->hasElement(SmartReference<Control>(drawer->methodList));
    }
    bool clampShown() const
    {
        auto* inner = static_cast<AutoWindow*>(drawer->getContainedWindow());
        // Looks at the direct elements only and decides at the first check box. Those of the
        // settings area sit one window deeper and are not met here.
        for (size_t i = 0; i < inner->getElementCount(); ++i)
            if (auto* box = dynamic_cast<CheckBox*>(inner->getElement(i).get()))
                return std::string(box->getText()) == "Clamp";
        return false;
    }

    SmartReference<AutoWindow> window{new AutoWindow()};
    Projector projector;
    ProjectorDrawer* drawer = nullptr;
    int ownerCalls = 0;
};

TEST(ProjectorDrawer, MethodListsRowsAndClampFollowTheMaskAndMode)
{
    EXPECT_EQ(ProjectorPanelFixture(Projector::UV, 7).methods(), (std::vector<std::string>{"3D", "UV", "Tri-Planar"}));
    EXPECT_EQ(ProjectorPanelFixture(Projector::UV, 0x11).methods(), (std::vector<std::string>{"UV", "Planar"}));

    ProjectorPanelFixture udim(Projector::UV, 7, MaterialTextureMode::UDIM);
    EXPECT_EQ(udim.drawer->getSettingsWindow()->getElementCount(), 0u) << "UDIM tiles are not tiled";
    ProjectorPanelFixture uv(Projector::UV, 7, MaterialTextureMode::UV);
    EXPECT_EQ(uv.textBoxes().size(), 5u) << "U, V, offset U and V, rotation";
    EXPECT_TRUE(uv.drawer->getOpen());
    EXPECT_STREQ(uv.drawer->getText(), "Projection");

    const struct {
        Projector::Mode mode;
        uint32_t mask;
        bool list, clamp;
    } shown[] = {
        {Projector::Planar, 0x11, true, true},
        {Projector::UV, 0x11, true, false},
        {Projector::DecalSpline, 0x200, false, false},
    };
    for (const auto& c : shown) {
        ProjectorPanelFixture f(c.mode, c.mask);
        EXPECT_EQ(f.listShown(), c.list) << c.mask;
        EXPECT_EQ(f.clampShown(), c.clamp) << c.mask;
    }
    ProjectorPanelFixture spline(Projector::FitToSpline, 0x20);
    EXPECT_TRUE(spline.drawer->getSettingsWindow()->getHidden());

    // Choosing a method rebuilds the settings area for it.
    int modeChanges = 0;
    // Attached after placing, so the count starts with the user's change and the first filling of
    // the area is not in it.
    uv.drawer->onModeChanged = [&modeChanges]() { ++modeChanges; };
    uv.drawer->updateUI(Projector::TriPlanar);
    EXPECT_EQ(uv.projector.mode, Projector::TriPlanar);
    EXPECT_EQ(modeChanges, 1);
    // Five tiling boxes plus edge fade and normal influence make 7; position, scale and rotation
    // with three axes each make 9.
    EXPECT_EQ(uv.textBoxes().size(), 7u + 9u) << "tiling rows with edge fade and influence, then the transform";
}

TEST(ProjectorDrawer, TypedTilingFollowsTheLinkAndDecalSizesAreReciprocal)
{
    ProjectorPanelFixture linked(Projector::UV, 7);
    // Set after the panel was built: the controls read and write the members themselves, so the
    // edit below works with these numbers.
    linked.projector.uvScale = vec2(1.0f, 1.5f);
    linked.projector.uvAspect = 1.5f;
    typeIntoProjectorBox(linked.textBoxes()[0], "2");
    EXPECT_FLOAT_EQ(linked.projector.uvScale.y, 3.0f) << "V follows U through the aspect";
    EXPECT_EQ(linked.ownerCalls, 1);

    ProjectorPanelFixture unlinked(Projector::UV, 7);
    unlinked.projector.linkScale = false;
    unlinked.projector.uvScale = vec2(1.0f, 1.0f);
    typeIntoProjectorBox(unlinked.textBoxes()[0], "2");
    EXPECT_FLOAT_EQ(unlinked.projector.uvScale.y, 1.0f);
    EXPECT_FLOAT_EQ(unlinked.projector.uvAspect, 0.5f) << "the aspect follows: V / 2";

    ProjectorPanelFixture decal(Projector::DecalPlanar, 0x380);
    // Unlinked, so each typed U size changes one tiling and the three cases do not depend on each
    // other through V.
    decal.projector.linkScale = false;
    const struct {
        const char* typed;
        // The reciprocals of 0.5 and 4 are 2 and 0.25; a size of 0 has none and takes the limit of
        // 10000.
        float tiling;
    } sizes[] = {{"0.5", 2.0f}, {"0", 10000.0f}, {"4", 0.25f}};
    for (const auto& c : sizes) {
        typeIntoProjectorBox(decal.textBoxes()[0], c.typed);
        EXPECT_FLOAT_EQ(decal.projector.uvScale.x, c.tiling) << c.typed;
    }
    ASSERT_NE(decal.drawer->depthSlider, nullptr);
    EXPECT_FLOAT_EQ(decal.drawer->depthSlider->getLogScale(), 3.321928f);
    ASSERT_NE(decal.drawer->falloffSlider, nullptr);
}

TEST(ProjectorDrawer, TransformAndTileStripEditsKeepTheStripValid)
{
    const struct {
        Projector::Mode mode;
        float Projector::*unused;
    } cases[] = {{Projector::Positional, nullptr}, {Projector::TileStrip, nullptr}};
    for (const auto& c : cases) {
        ProjectorPanelFixture f(c.mode, 0x7F);
        // Broken values are placed directly in the member, past the handlers, so that the next
        // edit has something to correct.
        f.projector.tileStrip.variations = 0;
        f.projector.tileStrip.features = -3;
        std::vector<TextBox*> boxes = f.textBoxes();
        ASSERT_FALSE(boxes.empty());
        // Box 1 of a tile strip is "Features", so 2 is stored there. Box 0 of the positional panel
        // is the X position, and that unrelated edit must still bring the strip from 0 and -3 to 1
        // and 0.
        typeIntoProjectorBox(boxes[c.mode == Projector::TileStrip ? 1 : 0], "2");
        EXPECT_EQ(f.projector.tileStrip.variations, 1) << c.mode;
        EXPECT_EQ(f.projector.tileStrip.features, c.mode == Projector::TileStrip ? 2 : 0) << c.mode;
        EXPECT_EQ(f.ownerCalls, 1);
    }
    ProjectorPanelFixture positional(Projector::Positional, 7);
    EXPECT_EQ(positional.textBoxes().size(), 9u) << "position, scale and rotation";
    ProjectorPanelFixture sticker(Projector::DecalSticker, 0x380);
    // Two size boxes; five for rotation, depth, falloff, offset and culling angle; six for
    // position and rotation.
    EXPECT_EQ(sticker.textBoxes().size(), 2u + 5u + 6u) << "decal sizes and sliders, no scale row";
}

TEST(ProjectorDrawer, CopyAndPasteGoThroughTheClipboardOnlyIntoOfferedModes)
{
    ProjectorPanelFixture source(Projector::DecalSticker, 0x380);
    source.projector.decalDepth = 2.5f;
    source.projector.translation = vec3(1, 2, 3);
    ASSERT_TRUE(source.drawer->copyToClipboard());
    EXPECT_TRUE(ProjectorDrawer::clipboardHoldsProjector());

    ProjectorPanelFixture plain(Projector::UV, 7);
    const std::vector<uint8_t> before = projectorTestBlock(plain.projector);
    // The result is true although nothing is taken over: a block was found and read, but this list
    // does not offer its mode.
    EXPECT_TRUE(plain.drawer->pasteFromClipboard());
    EXPECT_EQ(projectorTestBlock(plain.projector), before) << "a sticker is not among 3D, UV and Tri-Planar";
    EXPECT_EQ(plain.ownerCalls, 0);

    ProjectorPanelFixture decal(Projector::DecalPlanar, 0x380);
    decal.projector.scaleFactor = 0.75f;
    // The menu arrives as a plain pointer from new, and the reference takes charge of it for the
    // rest of the test.
    SmartReference<ContextMenu> menu(decal.drawer->createContextMenu(0, 0, Input()));
    ASSERT_EQ(menu->getItemCount(), 2u);
    EXPECT_EQ(menu->getItem(0)->caption, "Copy Projection Settings");
    EXPECT_TRUE(menu->getItem(1)->enabledFunc(1));
    // Runs the paste as a click on the item would. The sender may be null because the action does
    // not look at it.
    menu->getItem(1)->callback(nullptr);
    EXPECT_EQ(decal.projector.mode, Projector::DecalSticker);
    EXPECT_EQ(decal.projector.decalDepth, 2.5f);
    EXPECT_EQ(decal.projector.translation.z, 3.0f);
    EXPECT_EQ(decal.projector.scaleFactor, 0.75f) << "the owner's unstored size factor stays";
    uint64_t id = 0;
    // The list must follow as well, or the panel would name one method while showing the rows of
    // another.
    ASSERT_TRUE(decal.drawer->methodList->getSelectedItemID(id));
    EXPECT_EQ(id, uint64_t(Projector::DecalSticker));

    WindowSystem::clearClipboard();
    EXPECT_FALSE(ProjectorDrawer::clipboardHoldsProjector());
    // With no payload, pasting stops before a projector is read and reports false.
    EXPECT_FALSE(decal.drawer->pasteFromClipboard());
}

// Controls of a panel that edit something but show no tooltip text.
void collectProjectorControlsWithoutText(const Control* control, std::vector<std::string>& out)
{
    // Walks child controls of any kind and not just panel elements, so rows inside nested windows
    // and drawers are reached.
    for (unsigned i = 0; i < control->getChildCount(); ++i) {
        const Control* child = control->getChild(i).get();
        // A control counts as editing when it tracks a value or is a button; plain labels pass
        // without a tooltip but their children are still visited.
        const bool edits = dynamic_cast<const ValueTracker*>(child) || dynamic_cast<const Button*>(child);
        const SmartReference<TooltipString> tip = child->getTooltip();
        if (edits && (!tip || !*tip->getText()))
            out.push_back(std::string(typeid(*child).name()) + " '" + child->getText() + "'");
        collectProjectorControlsWithoutText(child, out);
    }
}

TEST(ProjectorDrawer, EveryControlHasTooltipText)
{
    // Stops the test here if the texts cannot be loaded, since otherwise the missing table would
    // show up as a failure for control after control.
    ASSERT_TRUE(Tooltip::load(0));
    // Doubling the value visits the nine modes from 1 to 256, the same ones the mask 0x1FF allows.
    // DecalSpline lies beyond the loop; its extra rows are placed without tooltip names.
    for (uint32_t mode = 1; mode <= uint32_t(Projector::DecalSticker); mode <<= 1) {
        ProjectorPanelFixture f(Projector::Mode(mode), 0x1FF);
        std::vector<std::string> missing;
        collectProjectorControlsWithoutText(f.drawer, missing);
        // These failures do not end the test, so one run lists the controls without text for all
        // visited modes.
        for (const std::string& m : missing)
            ADD_FAILURE() << "mode " << mode << ": " << m;
    }
    Tooltip::destroy();
}

} // namespace
} // namespace qorv
