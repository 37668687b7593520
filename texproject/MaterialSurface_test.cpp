// The material surface as a value: channel defaults, fill methods, material changes and
// hashes; and its stored blocks: a byte-for-byte round trip, old-file upgrades, the
// custom-goal rule of old parameter blocks, and hostile counts and truncations.
#include "texproject/MaterialSurface.h"

#include "core/FileSystem.h"
#include "core/JSONObject.h"
#include "core/MemoryStream.h"
#include "core/SerializerRead.h"
#include "core/SerializerWrite.h"
#include "image/Histogram.h"
#include "image/ImageTestSupport.h"
#include "image/texture/ResourceLocator.h"
#include "material/MaterialTestSupport.h"
#include "texproject/LayerProject.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace qorv {
namespace {

std::vector<uint8_t> surfaceTestBytes(const MaterialSurface& surface, Serializer::Hint hint = Serializer::HintSceneFile)
{
    MemoryWriteStream out(4096, 4096);
    Serializer writer(&out, hint);
    EXPECT_TRUE(surface.write(writer));
    return std::vector<uint8_t>(out.data, out.data + out.length());
}

void surfaceTestRead(MaterialSurface& surface, const std::vector<uint8_t>& bytes, bool deferred,
                     Serializer::Hint hint = Serializer::HintSceneFile)
{
    MemoryReadStream in(bytes.data(), int64_t(bytes.size()));
    Serializer reader(&in, hint);
    surface.read(reader, deferred);
}

SmartReference<Material> surfaceTestMaterial(const char* name, MaterialTextureMode mode)
{
    SmartReference<Material> material(new Material());
    material->name = name;
    material->setTextureMode(mode);
    return material;
}

TEST(MaterialSurface, NewSurfaceDefaultsAndAdjustmentFlags)
{
    MaterialSurface surface;
    const uint32_t expectedFlags[kChannelCount] = {13, 25, 11, 11, 13, 13, 13, 13, 13, 13, 13, 11,
                                                   13, 11, 11, 13, 25, 11, 11, 13, 11, 11, 13, 13};
    for (int32_t c = 0; c < kChannelCount; ++c) {
        SCOPED_TRACE(c);
        const MaterialSurface::Channel& ch = surface.channel(c);
        EXPECT_EQ(ch.adjustFlags, expectedFlags[c]);
        EXPECT_EQ(ch.chMode, 0u);
        EXPECT_TRUE(ch.texable);
        EXPECT_EQ(surface.getMethod(c), MaterialSurface::Channel::Color);
        bool grey = c == 10 || c == 12;
        EXPECT_EQ(ch.params().custGoal, grey);
        EXPECT_FLOAT_EQ(ch.params().color.x, grey ? 0.5f : 0.0f);
        EXPECT_FLOAT_EQ(ch.params().color.z, grey ? 0.5f : 0.0f);
        EXPECT_EQ(ch.params().srcChan, 2);
        EXPECT_EQ(ch.params().srcCol, 257u);
    }
    EXPECT_EQ(surface.projector.mode, Projector::Positional);
}

TEST(MaterialSurface, MaterialSwitchesModesMethodsAndProjectorReset)
{
    MaterialSurface surface;
    surface.channel(5).paramSets[1].cont = 3.0f;
    surface.projector.translation = vec3(1.0f, 2.0f, 3.0f);

    // Two UV materials in a row leave the projector; the modes follow the material.
    surface.setMaterial(surfaceTestMaterial("A", MaterialTextureMode::UV), true);
    EXPECT_FLOAT_EQ(surface.projector.translation.x, 1.0f);
    for (int32_t c = 0; c < kChannelCount; ++c)
        EXPECT_EQ(surface.channel(c).chMode, 1u);
    EXPECT_FLOAT_EQ(surface.channel(5).paramSets[1].cont, 1.0f);
    EXPECT_EQ(surface.getMethod(5), MaterialSurface::Channel::MaterialValue);
    EXPECT_EQ(surface.getMethod(20), MaterialSurface::Channel::Color);  // Custom never takes the material
    surface.channel(5).texable = false;
    EXPECT_EQ(surface.getMethod(5), MaterialSurface::Channel::Color);
    surface.solidMat = true;
    EXPECT_EQ(surface.getMethod(5), MaterialSurface::Channel::SolidMaterial);
    EXPECT_EQ(surface.getMethod(20), MaterialSurface::Channel::SolidMaterial);  // no texture set at all
    surface.solidMat = false;

    surface.setMaterial(surfaceTestMaterial("B", MaterialTextureMode::UV), true);
    EXPECT_FLOAT_EQ(surface.projector.translation.x, 1.0f);
    surface.setMaterial(SmartReference<Material>(), true);
    for (int32_t c = 0; c < kChannelCount; ++c)
        EXPECT_EQ(surface.channel(c).chMode, 0u);

    // From none to a UDIM material resets the projector.
    surface.setMaterial(surfaceTestMaterial("C", MaterialTextureMode::UDIM), true);
    EXPECT_FLOAT_EQ(surface.projector.translation.x, 0.0f);
}

TEST(MaterialSurface, ColourGoalsAndHashes)
{
    MaterialSurface surface;
    surface.setColor(5, vec4(0.25f, 0.25f, 0.25f, 1.0f));
    EXPECT_TRUE(surface.channel(5).hasCustomGoalColor());
    EXPECT_FLOAT_EQ(surface.getColor(5).x, 0.25f);
    EXPECT_FLOAT_EQ(surface.getColor(5).w, 1.0f);
    EXPECT_FLOAT_EQ(surface.channel(1).params().histmn.x, 0.0f);
    surface.setColor(1, vec4(0.5f, 0.5f, 1.0f, 1.0f));
    EXPECT_FLOAT_EQ(surface.channel(1).params().histmn.z, 1.0f);

    // In material mode a colour equal to the source's mean is no custom goal.
    surface.setMaterial(surfaceTestMaterial("M", MaterialTextureMode::UV), false);
    surface.channel(6).params().histmn = vec4(0.3f, 0.3f, 0.3f, 1.0f);
    surface.channel(6).setColor(0.3f, 0.3f, 0.3f);
    EXPECT_FALSE(surface.channel(6).hasCustomGoalColor());
    surface.channel(6).setColor(0.3f, 0.3f, 0.31f);
    EXPECT_TRUE(surface.channel(6).hasCustomGoalColor());

    const uint64_t one = surface.getHash(5), all = surface.getHash(30);
    EXPECT_NE(one, all);
    surface.channel(7).toggleInvert();
    EXPECT_EQ(surface.getHash(5), one);
    EXPECT_NE(surface.getHash(30), all);
    surface.solidMat = true;
    EXPECT_NE(surface.getHash(5), one);
    // A copy hashes alike (its change counters are fresh, as the original's are).
    MaterialSurface copy(surface);
    EXPECT_EQ(copy.getHash(30), surface.getHash(30));
}

TEST(MaterialSurfaceStorage, RoundTripIsByteForByte)
{
    MaterialSurface surface(surfaceTestMaterial("Brass", MaterialTextureMode::UV));
    surface.solidMat = true;
    surface.projector.translation = vec3(1.0f, 2.0f, 3.0f);
    surface.channel(2).paramSets[0].color = vec4(0.2f, 0.4f, 0.6f, 0.0f);
    surface.channel(2).paramSets[0].custGoal = true;
    surface.channel(5).paramSets[1].invert = true;
    surface.channel(0).paramSets[1].srcChan = 5;
    surface.channel(0).paramSets[1].srcCol = 256;
    surface.channel(1).paramSets[0].lefty = true;
    surface.channel(3).descriptorText = "@Tex file \"tex/spec.png\" mip 1";
    surface.channel(3).UDIMTex = true;
    surface.channel(9).gsChan = 3;
    surface.channel(9).texable = false;

    const std::vector<uint8_t> first = surfaceTestBytes(surface);
    // Without the material at hand its name is kept and written back.
    MaterialSurface orphan;
    surfaceTestRead(orphan, first, false);
    EXPECT_EQ(surfaceTestBytes(orphan), first);
    EXPECT_EQ(orphan.unresolvedMaterialName, "Brass");

    // With it, every channel and parameter set comes back as it was.
    MaterialSurface back(surfaceTestMaterial("Brass", MaterialTextureMode::UV));
    surfaceTestRead(back, first, false);
    EXPECT_EQ(surfaceTestBytes(back), first);
    EXPECT_TRUE(back.unresolvedMaterialName.empty());
    EXPECT_TRUE(back.solidMat);
    EXPECT_FLOAT_EQ(back.projector.translation.y, 2.0f);
    EXPECT_EQ(back.channel(3).descriptorText, surface.channel(3).descriptorText);
    EXPECT_TRUE(back.channel(3).UDIMTex);
    EXPECT_EQ(back.channel(0).paramSets[1].srcCol, 256u);
    EXPECT_TRUE(back.channel(1).paramSets[0].lefty);
    EXPECT_FALSE(back.channel(9).texable);
    EXPECT_TRUE(back.unloaded);
    // Channel, parameter sets and projector hash alike after the trip.
    for (int32_t c = 0; c < kChannelCount; ++c)
        EXPECT_EQ(back.channel(c).getHash(), surface.channel(c).getHash()) << c;
}

TEST(MaterialSurfaceStorage, OldMipRequestsAreUpgradedInSceneFilesOnly)
{
    MaterialSurface surface;
    surface.channel(4).descriptorText = "@Tex file \"a.png\" mip 0 mip 0";
    const struct {
        Serializer::Hint hint;
        const char* expected;
    } cases[] = {
        {Serializer::HintSceneFile, "@Tex file \"a.png\" mip 1 mip 1"},
        {Serializer::HintUndoHistory, "@Tex file \"a.png\" mip 0 mip 0"},
    };
    for (const auto& c : cases) {
        MaterialSurface back;
        surfaceTestRead(back, surfaceTestBytes(surface, c.hint), true, c.hint);
        EXPECT_EQ(back.channel(4).descriptorText, c.expected) << int(c.hint);
    }
}

// A stream of one channel whose "ChParams" claims `count` sets, followed by one set.
std::vector<uint8_t> surfaceTestOneChannel(uint32_t count, const float* color, const float* mean)
{
    MemoryWriteStream out(1024, 1024);
    Serializer writer(&out, Serializer::HintSceneFile);
    {
        WriteBlock block("MatSrf", writer);
        block.write("hasMat", uint8_t(0));
        block.write("numC", uint8_t(1));
        block.commit();
    }
    {
        WriteBlock block("MatSrfCh", writer);
        block.write("chMode", uint32_t(0));
        block.commit();
    }
    {
        WriteBlock block("ChParams", writer);
        block.write("pCount", count);
        block.commit();
    }
    WriteBlock set("ChParam", writer);
    set.write("color", color, 3);
    set.write("histmn", mean, 4);
    set.write("cont", 2.0f);
    set.commit();
    return std::vector<uint8_t>(out.data, out.data + out.length());
}

TEST(MaterialSurfaceStorage, OldParameterBlocksDecideTheCustomGoalByDistance)
{
    const float mean[4] = {0.5f, 0.5f, 0.5f, 1.0f};
    const struct {
        float color[3];
        bool custom;
    } cases[] = {
        {{0.5f, 0.5f, 0.5005f}, false},
        {{0.6f, 0.5f, 0.5f}, true},
    };
    for (const auto& c : cases) {
        MaterialSurface back;
        surfaceTestRead(back, surfaceTestOneChannel(1, c.color, mean), false);
        const MaterialSurface::Channel::ChannelParams& p = back.channel(0).paramSets[0];
        EXPECT_EQ(p.custGoal, c.custom) << c.color[0];
        EXPECT_FLOAT_EQ(p.cont, 2.0f);
        if (c.custom) {
            EXPECT_FLOAT_EQ(p.color.x, 0.6f);
        }
        // The other channels keep what they had.
        EXPECT_EQ(back.channel(10).params().custGoal, true);
    }
}

// A surface block claiming `count` channels, each stored with gsChan and set-0
// contrast equal to its index, then a block of the owner's.
std::vector<uint8_t> surfaceTestChannels(uint8_t count)
{
    MemoryWriteStream out(8192, 8192);
    Serializer writer(&out, Serializer::HintSceneFile);
    {
        WriteBlock block("MatSrf", writer);
        block.write("hasMat", uint8_t(0));
        block.write("numC", count);
        block.commit();
    }
    for (uint32_t c = 0; c < count; ++c) {
        WriteBlock channel("MatSrfCh", writer);
        channel.write("gsChan", c);
        channel.commit();
        WriteBlock params("ChParams", writer);
        params.write("pCount", uint32_t(2));
        params.commit();
        for (int set = 0; set < 2; ++set) {
            WriteBlock p("ChParam", writer);
            p.write("cont", float(c));
            p.commit();
        }
    }
    WriteBlock after("After", writer);
    after.write("value", uint32_t(77));
    after.commit();
    return std::vector<uint8_t>(out.data, out.data + out.length());
}

TEST(MaterialSurfaceStorage, ChannelBlocksBeyondTheLastAreConsumedAndFewerLeaveTheRest)
{
    for (uint8_t count : {uint8_t(3), uint8_t(24), uint8_t(26)}) {
        SCOPED_TRACE(int(count));
        const std::vector<uint8_t> bytes = surfaceTestChannels(count);
        MemoryReadStream in(bytes.data(), int64_t(bytes.size()));
        Serializer reader(&in, Serializer::HintSceneFile);
        MaterialSurface surface;
        surface.read(reader, false);
        for (int32_t c = 0; c < kChannelCount; ++c) {
            const bool stored = c < count;
            EXPECT_EQ(surface.channel(c).gsChan, stored ? uint32_t(c) : 0u) << c;
            EXPECT_FLOAT_EQ(surface.channel(c).paramSets[0].cont, stored ? float(c) : 1.0f) << c;
        }
        // The owner's next block follows at once.
        EXPECT_TRUE(reader.nextBlockIs("After"));
        ReadBlock after("After", reader);
        uint32_t value = 0;
        EXPECT_TRUE(after.read("value", &value));
        EXPECT_EQ(value, 77u);
    }
}

TEST(MaterialSurfaceStorage, HostileCountsAndTruncationsReadSafely)
{
    // A set count of 4·10⁹ stops at the first missing set.
    const float color[3] = {0.1f, 0.2f, 0.3f}, mean[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    MaterialSurface huge;
    surfaceTestRead(huge, surfaceTestOneChannel(0xFFFFFFFFu, color, mean), false);
    EXPECT_FLOAT_EQ(huge.channel(0).paramSets[0].cont, 2.0f);

    // Every cut of a full stream reads without fault and never invents a texture.
    MaterialSurface surface(surfaceTestMaterial("Cut", MaterialTextureMode::UV));
    surface.channel(3).descriptorText = "@Tex file \"x.png\"";
    const std::vector<uint8_t> bytes = surfaceTestBytes(surface);
    for (size_t cut = 0; cut < bytes.size(); cut += 61) {
        std::vector<uint8_t> part(bytes.begin(), bytes.begin() + long(cut));
        MaterialSurface back;
        surfaceTestRead(back, part, false);
        EXPECT_EQ(back.getTextures(3), nullptr);
    }
}

// A descriptor whose file is gone: one warning naming the channel, no textures, and the
// text is written back as it was read; loading again neither retries nor warns again.
TEST(MaterialSurfaceStorage, AMissingTextureFileIsReportedOnceAndKept)
{
    MaterialSurface surface;
    surface.channel(3).descriptorText = "@Tex file \"/nonexistent/lantrix-surface/spec.png\" @EndTex";
    const std::vector<uint8_t> bytes = surfaceTestBytes(surface);
    MaterialSurface back;
    surfaceTestRead(back, bytes, false);
    ASSERT_TRUE(back.unloaded);
    const std::string warning = "the texture of channel Specular could not be loaded";
    {
        testing::LogCapture log(false);
        back.load();
        EXPECT_TRUE(log.contains(warning.c_str())) << log.text();
    }
    EXPECT_FALSE(back.unloaded);
    EXPECT_EQ(back.getTextures(3), nullptr);
    EXPECT_EQ(back.channel(3).descriptorText, surface.channel(3).descriptorText);
    EXPECT_EQ(surfaceTestBytes(back), bytes);
    testing::LogCapture again(false);
    back.load();
    EXPECT_FALSE(again.contains(warning.c_str())) << again.text();
}

// A scene file read for later loading repairs a descriptor whose file moved into the
// project folder; an undo state read leaves the text alone, and a file found nowhere
// keeps its reference.
TEST(MaterialSurfaceStorage, DeferredSceneReadsFindMovedTextureFiles)
{
    testing::StreamTestFolder folder;
    ASSERT_FALSE(folder.path().empty());
    std::ofstream(folder.file("spec.png")) << "x";
    FileSystem::ProjDirectoryScope project((folder.path() + "/").c_str());
    ResourceLocator::reset();
    ResourceLocator::pushEnable();
    MaterialSurface surface;
    const std::string moved = "@Tex file \"/nonexistent/lantrix-moved/spec.png\" srgb 0 @EndTex";
    surface.channel(3).descriptorText = moved;
    surface.channel(5).descriptorText = "@Tex file \"/nonexistent/lantrix-moved/gone.png\" @EndTex";
    const std::vector<uint8_t> bytes = surfaceTestBytes(surface);
    {
        MaterialSurface undo;
        surfaceTestRead(undo, bytes, true, Serializer::HintUndoHistory);
        EXPECT_EQ(undo.channel(3).descriptorText, moved);
    }
    testing::LogCapture log(false);
    MaterialSurface back;
    surfaceTestRead(back, bytes, true);
    EXPECT_TRUE(back.unloaded);
    EXPECT_TRUE(log.contains("Found filename /nonexistent/lantrix-moved/spec.png")) << log.text();
    EXPECT_TRUE(log.contains("Filename changed to")) << log.text();
    const std::string& repaired = back.channel(3).descriptorText;
    EXPECT_EQ(repaired.find("lantrix-moved"), std::string::npos) << repaired;
    EXPECT_NE(repaired.find("spec.png\" srgb 0 @EndTex"), std::string::npos) << repaired;
    EXPECT_EQ(back.channel(5).descriptorText, surface.channel(5).descriptorText) << "found nowhere: kept";
    ResourceLocator::popEnable();
    ResourceLocator::reset();
}

TEST(MaterialSurfaceJSON, ChannelsAndProjectionRoundTrip)
{
    MaterialSurface surface(surfaceTestMaterial("Brass", MaterialTextureMode::UV));
    surface.projector.translation = vec3(1.0f, 2.0f, 3.0f);
    surface.channel(0).paramSets[1].srcChan = 5;
    surface.channel(0).paramSets[1].srcCol = 256;
    surface.channel(4).chMode = 0;
    surface.channel(4).params().color = vec4(0.3f, 0.3f, 0.3f, 1.0f);
    surface.channel(4).params().custGoal = true;
    surface.channel(4).params().invert = true;

    JSONObject object;
    surface.toJSON(object, JSONObject());
    MaterialSurface back(surfaceTestMaterial("Brass", MaterialTextureMode::UV));
    ASSERT_TRUE(back.fromJSON(object));
    EXPECT_FLOAT_EQ(back.projector.translation.z, 3.0f);
    EXPECT_EQ(back.channel(0).chMode, 1u);
    EXPECT_EQ(back.channel(0).params().srcChan, 5);
    EXPECT_EQ(back.channel(0).params().srcCol, 256u);
    EXPECT_EQ(back.channel(4).chMode, 0u);
    EXPECT_TRUE(back.channel(4).params().custGoal);
    EXPECT_TRUE(back.channel(4).params().invert);
    EXPECT_FLOAT_EQ(back.getColor(4).x, 0.3f);

    // The manifest leaves out what it switches off; an orphan keeps the material's name.
    JSONObject manifest;
    manifest.initStorage();
    manifest.set("Material Properties", false);
    JSONObject projectionOnly;
    surface.toJSON(projectionOnly, manifest);
    EXPECT_TRUE(projectionOnly.hasObject("projection"));
    EXPECT_FALSE(projectionOnly.hasObject("channels"));
    MaterialSurface orphan;
    ASSERT_TRUE(orphan.fromJSON(object));
    EXPECT_EQ(orphan.unresolvedMaterialName, "Brass");
    EXPECT_FALSE(orphan.fromJSON(JSONObject()));
}

// The preset manifests switch everything on: with the surface's, toJSON writes both the
// projection and the channels.
TEST(MaterialSurfaceJSON, ThePresetManifestsKeepEverything)
{
    bool on = false;
    const JSONObject channel = MaterialSurface::Channel::presetManifest();
    for (const char* key : {"Adjustments", "Material And Textures"})
        EXPECT_TRUE(channel.get(key, on) && on) << key;
    const JSONObject manifest = MaterialSurface::presetManifest();
    for (const char* key : {"Material Projection", "Material Properties"})
        EXPECT_TRUE(manifest.get(key, on) && on) << key;
    MaterialSurface surface;
    JSONObject object;
    surface.toJSON(object, manifest);
    EXPECT_TRUE(object.hasObject("projection"));
    EXPECT_TRUE(object.hasObject("channels"));
}

TEST(MaterialSurfaceJSON, AChannelWithoutCustomFlagOrTextureTakesItsColour)
{
    JSONObject object;
    object.initStorage();
    JSONObject channels = object.createArrayObject("channels");
    JSONObject member = channels.addArrayMember();
    member.set("id", getChannelName(5));
    JSONObject data = member.createObject("data");
    data.setVec3("color", 0.25f, 0.5f, 0.75f);
    data.set("useMaterial", false);
    JSONObject unknown = channels.addArrayMember();
    unknown.set("id", "NoSuchChannel");

    MaterialSurface surface;
    surface.channel(6).params().invert = true;
    ASSERT_TRUE(surface.fromJSON(object));
    EXPECT_FALSE(surface.channel(5).params().custGoal);
    EXPECT_FLOAT_EQ(surface.getColor(5).y, 0.5f);
    // Channels not named return to a fresh surface's.
    EXPECT_FALSE(surface.channel(6).params().invert);
}


// The source means without a device or material: no source gives (1, 1, 1, 1) in both
// sets, Normal its flat mean; a second update changes nothing; resetting the material
// channels names just those and leaves the others' contrast.
TEST(MaterialSurface, SourceMeansAndAdjustmentResets)
{
    MaterialSurface surface;
    surface.updateHistograms(0xFFFFFFu, false);
    for (int32_t c : {0, 2, 5, 13}) {
        for (const auto& set : surface.channel(c).paramSets) {
            EXPECT_EQ(set.histmn.x, 1.0f) << c;
            EXPECT_EQ(set.histmn.w, 1.0f) << c;
        }
    }
    EXPECT_EQ(surface.channel(1).params().histmn.z, 1.0f);
    EXPECT_EQ(surface.channel(1).params().histmn.w, 0.0f);
    EXPECT_FALSE(surface.checkUpdateHistogram(2)) << "nothing changed since";
    surface.channel(2).params().histmn = vec4(0.1f, 0.2f, 0.3f, 1.0f);
    EXPECT_TRUE(surface.checkUpdateHistogram(2));

    for (int32_t c = 0; c < kChannelCount; ++c)
        surface.channel(c).params().cont = 0.5f;
    surface.channel(2).chMode = surface.channel(5).chMode = 1;
    surface.channel(2).params().cont = surface.channel(5).params().cont = 0.5f;
    surface.channel(2).params().custGoal = true;
    EXPECT_EQ(surface.resetAdjustments(true), 0x24u);
    EXPECT_EQ(surface.channel(2).params().cont, 1.0f);
    EXPECT_EQ(surface.channel(5).params().cont, 1.0f);
    EXPECT_FALSE(surface.channel(2).params().custGoal);
    EXPECT_EQ(surface.channel(3).params().cont, 0.5f) << "not in material mode: untouched";
    EXPECT_EQ(surface.resetAdjustments(false), 0xFFFFFFFFu);
    EXPECT_EQ(surface.channel(3).params().cont, 1.0f);
}

// A material swapped with the update flag: the goals of the set in use are reset, the
// material channels' means are only marked stale (nothing is measured at the change),
// and their next reader, the fill's measures included, takes the new material's mean.
// HistogramDB's cache stands in for the draws, so no device is needed.
TEST(MaterialSurface, ASwappedMaterialsMeansReachTheirNextReader)
{
    testing::TestDataClasses dataClasses;
    SmartReference<Material> first = surfaceTestMaterial("A", MaterialTextureMode::UV);
    SmartReference<Material> second = surfaceTestMaterial("B", MaterialTextureMode::UV);
    ASSERT_TRUE(second->fromString("@Sub SRAlbedo = SRAlbedoMap\n@End\n@Sub SRMerge = SRMerge\n@End\n"));
    ASSERT_NE(first->getHash(), second->getHash());
    const auto measured = [](const Material& material, uint32_t channel, const vec4& mean) {
        HistogramDB::storeMaterialChannelMean(HistogramDB::materialChannelKey(channel, true, material.getHash()), mean);
    };
    measured(*first, 2, vec4(0.8f, 0.4f, 0.2f, 1.0f));
    measured(*second, 2, vec4(0.0f, 0.0f, 0.0f, 1.0f));  // black: the fill has no mean to measure by
    measured(*first, 5, vec4(0.3f, 0.3f, 0.3f, 1.0f));
    measured(*second, 5, vec4(0.6f, 0.6f, 0.6f, 1.0f));

    MaterialSurface surface;
    surface.channel(3).setColor(0.1f, 0.2f, 0.3f);
    surface.setMaterial(first, true);
    SurfaceFillParams adjust;
    adjust.adjust = true;
    EXPECT_EQ(surface.adjustWord(2, adjust, false, UDIMTile{}) & MaterialSurface::kAdjustNoMean, 0u);
    EXPECT_FLOAT_EQ(surface.channel(5).getHistogramMean().x, 0.3f);
    surface.channel(5).setColor(0.9f, 0.9f, 0.9f);
    ASSERT_TRUE(surface.channel(5).hasCustomGoalColor());

    surface.setMaterial(second, false);
    EXPECT_TRUE(surface.channel(5).hasCustomGoalColor()) << "no update: the goal stays";
    surface.setMaterial(first, false);
    surface.setMaterial(second, true);
    EXPECT_FALSE(surface.channel(5).hasCustomGoalColor()) << "the update resets the goal of the set in use";
    EXPECT_EQ(surface.channel(5).materialMeanStamp, 0u) << "marked stale";
    EXPECT_FLOAT_EQ(surface.channel(5).paramSets[1].histmn.x, 0.3f) << "not measured at the change";

    // The fill's measures read the new material's means.
    EXPECT_NE(surface.adjustWord(2, adjust, false, UDIMTile{}) & MaterialSurface::kAdjustNoMean, 0u);
    surface.channel(5).setContrast(0.5f);
    const uint32_t word = surface.adjustWord(5, adjust, false, UDIMTile{});
    const SurfaceFillAdjustment levels = surface.fillAdjustment(5, word);
    if (word & MaterialSurface::kAdjustGrayProject)
        EXPECT_NEAR(levels.levels.y, 0.6f - 0.5f * 0.6f, 1e-6f);
    else
        EXPECT_NEAR(levels.levels.w, 0.6f * 0.5f / 0.6f, 1e-6f) << "source and goal both the new mean";
    EXPECT_FLOAT_EQ(surface.channel(5).getHistogramMean().x, 0.6f);
    EXPECT_FLOAT_EQ(surface.channel(3).paramSets[0].color.y, 0.2f) << "the custom set is not in use: kept";

    // Without a material the custom set is in use: its colours and means start again.
    surface.setMaterial(SmartReference<Material>(), true);
    const vec4 start = LayerProject::getDefaultChannelColor(3, true);
    EXPECT_FLOAT_EQ(surface.channel(3).params().color.y, start.y);
    EXPECT_EQ(surface.channel(3).params().histmn.x, 1.0f);

    // A surface made with a material keeps its grey Displacement and Bump goals.
    const MaterialSurface made(second);
    EXPECT_TRUE(made.channel(10).hasCustomGoalColor());
    EXPECT_FLOAT_EQ(made.channel(10).params().color.x, 0.5f);
    HistogramDB::clear();
}

// A material change does not load an unloaded surface: a channel whose textures are only
// evicted keeps its stored mean instead of reading as having no source.
TEST(MaterialSurface, AMaterialChangeLeavesAnUnloadedSurfaceUnloaded)
{
    MaterialSurface surface(surfaceTestMaterial("A", MaterialTextureMode::UV));
    surface.channel(3).descriptorText = "@Tex file \"/no/such/folder/evicted.png\" @EndTex";
    surface.channel(3).paramSets[0].histmn = vec4(0.2f, 0.3f, 0.4f, 1.0f);
    surface.unloaded = true;
    testing::LogCapture log(false);
    surface.setMaterial(SmartReference<Material>(), true);
    EXPECT_TRUE(surface.unloaded);
    EXPECT_FALSE(log.contains("could not be loaded")) << log.text();
    EXPECT_FLOAT_EQ(surface.channel(3).params().histmn.y, 0.3f);
    EXPECT_EQ(surface.channel(4).params().histmn.x, 1.0f) << "a channel without a source";
}

}  // namespace
}  // namespace qorv
