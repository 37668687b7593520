/*
 * Checks how the render object is stored, read back and turned into output settings, with a new
 * scene for each test. renderObjectBytes writes an object to memory under a serializer hint and
 * readRenderObject loads such bytes into another object, so one pair of helpers covers scene files
 * and undo snapshots. renderBlockOf instead builds a block by hand, with labels left out or counts
 * that do not fit. The later tests call the path, format, queue and size functions directly.
 * Several expectations assume a machine without a GPU denoiser.
 */
#include "scene/RenderSceneObject.h"

#include "core/FileSystem.h"
#include "core/MemoryStream.h"
#include "core/SerializerWrite.h"
#include "render/ToolState.h"
#include "scene/SceneTestSupport.h"
#include "scene/TransformSceneObject.h"
#include "scene/camera/CameraSceneObject.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

using namespace qorv;
using namespace qorv::testing;

namespace {

// The labels of "RenSO" in a scene file, in the order they are written.
const std::vector<std::string> kRenderBlockSceneLabels = {
    "bgcolor",  "shadRes",  "ssrefl",   "ssreflB",  "ssdif",    "ssdifB",   "ssdifD",   "renderer", "rtEnable",
    "hRtGI",    "hDBC",     "hSBC",     "hRBC",     "hDClamp",  "hIClamp",  "hRtR",     "hSQ",      "hRtRfr",
    "hShdBias", "hfDE",     "hfDDS",    "hfDS",     "hfSS",     "hAcm",     "rtSBias",  "rtClamp",  "rtClampI",
    "rtDiffI",  "rtReflI",  "rtCau",    "rtALS",    "rtNBnc",   "rtNBncT",  "rtVFogAn", "rtDnM",    "rtDnQ",
    "rtDnS",    "rtAcm",    "rtAcmM",   "csmOn",    "csmBias",  "shdBias",  "occMode",  "occCompA", "occCompD",
    "occCompS", "occStr",   "occSize",  "occColor", "occRTStr", "occRTURD", "occRTRD",  "occRTRO",  "fogSkyIl",
    "fogLhtIl", "dwire",    "dwireC",   "wireCull", "norSpace", "norFlip",  "depNorm",  "depDith",  "posNorm",
    "posDith",  "albEng",   "aoStr",    "aoRTURD",  "aoRTRD",   "aoRTRO",   "dispCont", "velSpace", "velScale",
    "velNorm",  "lpdA",     "lpdTs",    "lpDA",     "lpDS",     "lpDdA",    "lpDdS",    "lpDdTs",   "lpsTs",
    "lpIsTs",   "lpIdTs",   "imgPath",  "imgOW",    "imgFmt",   "imgW",     "imgH",     "imgHSamp", "imgSamp",
    "imgQual",  "imgA",     "imgDnM",   "imgDnQ",   "imgDnS",   "imgFDE",   "imgFDDS",  "imgFDS",   "imgFSS",
    "vidPath",  "vidOW",    "vidFmt",   "vidW",     "vidH",     "vidHSamp", "vidSamp",  "vidQual",  "vidA",
    "vidDnM",   "vidDnQ",   "vidDnS",   "vidFDE",   "vidFDDS",  "vidFDS",   "vidFSS",   "capCamC",  "capCamI",
    "capCamE",  "capPasC",  "capPasM",  "capPasE",  "logo",     "hideLogo", "logoX",    "logoY",    "logoSize",
    "logoDark", "logoColr"};
// Written only to undo snapshots, after "rtVFogAn".
const std::vector<std::string> kRenderBlockUndoLabels = {"rtV2sh", "rtV2tlod", "hrcr",  "hdtr",  "hdsr",   "hgitr",
                                                         "hgisr",  "hstr",     "hssr",  "hfts",  "hfab",   "hfmad",
                                                         "hfmas",  "hftd",     "hftma", "fogmul", "fogbnc"};

// Gives each test its own scene, whose render object and main camera most checks start from, and
// holds the helpers for writing, reading and listing blocks.
struct RenderObjectTest : ::testing::Test {
    void SetUp() override { scene = new Scene(); }
    void TearDown() override
    {
        scene = nullptr;
        // Comes after the scene is released, so events posted while the scene goes away are
        // removed as well and cannot reach the next test.
        EventQueue::clearEvents();
    }

    // The object written with a hint (as the object list or the extra track writes it).
    static std::string renderObjectBytes(const RenderSceneObject& object, Serializer::Hint hint, bool extra = false)
    {
        MemoryWriteStream out(1 << 12, 1 << 20);
        Serializer s(&out, hint);
        // The extra track goes through writeHistoryExtra, which names its block "RenSOSUB"; the
        // normal path writes "RenSO".
        if (extra)
            object.writeHistoryExtra(s);
        else
            object.write(s);
        // The length is passed explicitly because the bytes are binary and may contain zeros, at
        // which a plain C string would end.
        return std::string((const char*)out.data, (size_t)out.length());
    }
    // The hint need not be the one the bytes were written with: the end of the round-trip test
    // reads scene file bytes as main undo history to show that nothing is taken from them.
    void readRenderObject(RenderSceneObject& object, const std::string& bytes, Serializer::Hint hint,
                          bool extra = false)
    {
        MemoryReadStream in(bytes.data(), (int64_t)bytes.size());
        Serializer s(&in, hint);
        if (extra)
            object.readHistoryExtra(s);
        else
            object.read(s);
    }
    // A hand-made "RenSO" block after an empty object block, as older files hold it.
    static std::string renderBlockOf(const std::function<void(WriteBlock&)>& fill)
    {
        MemoryWriteStream out(1 << 12, 1 << 20);
        Serializer s(&out);
        WriteBlock object("SObject", s);
        object.write("name", std::string("Render"));
        // Committed before "RenSO" is opened, so the two blocks follow one another and are not
        // nested.
        object.commit();
        WriteBlock block("RenSO", s);
        fill(block);
        block.commit();
        return std::string((const char*)out.data, (size_t)out.length());
    }
    // Returns the labels of the first block with the given name. A missing block and a block
    // without fields both give an empty list, so a check for empty accepts either.
    static std::vector<std::string> fieldLabels(const std::string& bytes, const char* blockLabel)
    {
        for (const DumpedBlock& b : blocks(bytes))
            if (b.label == blockLabel) {
                std::vector<std::string> out;
                for (const auto& f : b.fields)
                    out.push_back(f.first);
                return out;
            }
        return {};
    }

    SmartReference<Scene> scene;
};

// Compares label order as well as content, so adding, dropping or moving a written field means
// updating the lists at the top of the file.
TEST_F(RenderObjectTest, ANewSceneWritesEveryLabelInOrderWithItsDefaults)
{
    RenderSceneObject* render = scene->render;
    ASSERT_NE(render, nullptr);
    EXPECT_EQ(render->name, "Render");
    EXPECT_TRUE(render->flags & SceneObject::FlagFixed);
    EXPECT_TRUE(render->flags & SceneObject::FlagNoCopy);

    const std::string file = writeScene(*scene);
    EXPECT_EQ(fieldLabels(file, "RenSO"), kRenderBlockSceneLabels);
    // Without a "RenSO" block this loop would check nothing, but the label comparison above would
    // already have failed.
    for (const DumpedBlock& b : blocks(file)) {
        if (b.label != "RenSO")
            continue;
        {
            // Defaults the constructor changes from the render options' own.
            EXPECT_EQ(std::stoul(b.field("rtAcmM")), 2u);
            EXPECT_FLOAT_EQ(std::stof(b.field("rtDnS")), 1.0f);
            EXPECT_EQ(std::stoul(b.field("rtDnM")), 1u) << "no GPU denoiser on this machine";
            EXPECT_EQ(std::stoul(b.field("rtDnQ")), 2u);
            EXPECT_EQ(std::stoul(b.field("imgFmt")), 1u);
            EXPECT_EQ(std::stoul(b.field("vidFmt")), 11u);
            EXPECT_EQ(std::stoul(b.field("imgDnQ")), 2u);
            EXPECT_EQ(std::stoul(b.field("vidDnQ")), 1u);
            EXPECT_FLOAT_EQ(std::stof(b.field("imgDnS")), 0.7f);
            EXPECT_EQ(std::stoul(b.field("capPasC")), 1u);
            EXPECT_EQ(std::stoul(b.field("capCamC")), 1u) << "the main camera after the reset";
            EXPECT_EQ(std::stoul(b.field("logo")), 1u);
            EXPECT_EQ(std::stoul(b.field("logoColr")), 1u);
            EXPECT_FLOAT_EQ(std::stof(b.field("logoSize")), 0.15f);
        }
    }
    // Asserted, not just expected, because the next line reads the first entry.
    ASSERT_EQ(render->passOptions.cameras.size(), 1u);
    EXPECT_EQ(render->passOptions.cameras[0].id, scene->camera->id);
    EXPECT_EQ(render->passOptions.passes.size(), 1u);

    // The undo snapshot's block holds the undo-only labels after "rtVFogAn"; the main
    // history holds none.
    std::vector<std::string> undoLabels = kRenderBlockSceneLabels;
    // Points just past "rtVFogAn", which must be in the list, as stepping beyond end() is
    // undefined. That label is entry 33 counting from 0, so the 17 undo labels take places 34 to
    // 50 and "rtDnM" moves to 51.
    const auto at = std::find(undoLabels.begin(), undoLabels.end(), "rtVFogAn") + 1;
    undoLabels.insert(at, kRenderBlockUndoLabels.begin(), kRenderBlockUndoLabels.end());
    // The extra track and the normal write give the same labels under this hint and differ in the
    // block name. The main undo history yields no labels, and a scene file gets no extra data.
    EXPECT_EQ(fieldLabels(renderObjectBytes(*render, Serializer::HintSecondaryHistoryA, true), "RenSOSUB"), undoLabels);
    EXPECT_EQ(fieldLabels(renderObjectBytes(*render, Serializer::HintSecondaryHistoryA), "RenSO"), undoLabels);
    EXPECT_TRUE(fieldLabels(renderObjectBytes(*render, Serializer::HintUndoHistory), "RenSO").empty());
    EXPECT_TRUE(renderObjectBytes(*render, Serializer::HintSceneFile, true).empty()) << "extra data only on track 2";
}

TEST_F(RenderObjectTest, SettingsRoundTripThroughFilesAndUndoSnapshots)
{
    // A second camera gives the pass list two different ids, so the order and the flag of each
    // entry can be told apart after reading.
    SmartReference<CameraSceneObject> second(new CameraSceneObject(scene.get()));
    scene->addObject(second);
    RenderSceneObject& r = *scene->render;
    SceneRenderOptions& o = r.renderOptions;
    o.renderer = 1;
    o.shadowQuality = 2;
    o.bgcolor[2] = 0.5f;
    o.hDClamp = 1000.0f;  // the top of the range means no clamp
    o.hIClamp = 999.0f;
    o.raytraceIndirectRadianceClamp = 5000.0f;
    o.hAcm = 64;
    o.rtSBias = 0.25f;
    o.occlusionMode = 2;
    o.occlusion.occRTRD = 3.0f;
    o.occlusionColor[1] = 0.75f;
    o.componentOptions.norFlip[1] = true;
    o.componentOptions.velSpace = 1;
    o.wireframeColor[3] = 1.0f;
    o.fogmul = 0.9f;  // undo snapshots only
    o.hgisr = false;  // undo snapshots only
    r.imageOutput.path = "/tmp/renders";
    r.imageOutput.format = RenderSceneObject::FormatEXR32;
    r.imageOutput.width = 640;
    r.videoOutput.quality = 40;
    r.videoOutput.denoise.rayTraceDenoiseStrength = 0.25f;
    r.videoOutput.filter.strengths[2] = 0.5f;
    r.passOptions.cameras = {{scene->camera->id, true}, {second->id, false}};
    r.passOptions.passes = {{0, true}, {8, false}, {13, true}};
    r.watermarkEnabled = false;
    r.watermarkPosition[1] = 1.0f;
    r.watermarkColored = false;

    for (Serializer::Hint hint : {Serializer::HintSceneFile, Serializer::HintSecondaryHistoryA}) {
        SCOPED_TRACE(hint);
        for (bool extra : {false, true}) {
            // Extra data exists only for the secondary history, so three combinations run: the
            // scene file, the snapshot, and the snapshot's extra track.
            if (extra && hint == Serializer::HintSceneFile)
                continue;
            // A new object for each combination, so a value left from an earlier read cannot pass
            // for one that was just restored.
            SmartReference<RenderSceneObject> copy(new RenderSceneObject(scene.get()));
            readRenderObject(*copy, renderObjectBytes(r, hint, extra), hint, extra);
            const SceneRenderOptions& c = copy->renderOptions;
            EXPECT_EQ(c.renderer, 1);
            EXPECT_EQ(c.shadowQuality, 2);
            EXPECT_EQ(c.bgcolor[2], 0.5f);
            // The 1000 written for hDClamp comes back as infinity, while 999 in hIClamp returns
            // unchanged. The indirect ray tracing clamp of 5000 also becomes infinity, and the
            // direct one, not set above, shows its default of 50.
            EXPECT_TRUE(std::isinf(c.hDClamp) && c.hDClamp > 0);
            EXPECT_EQ(c.hIClamp, 999.0f);
            EXPECT_TRUE(std::isinf(c.raytraceIndirectRadianceClamp));
            EXPECT_EQ(c.raytraceDirectRadianceClamp, 50.0f);
            EXPECT_EQ(c.hAcm, 64);
            EXPECT_EQ(c.rtSBias, 0.25f);
            EXPECT_EQ(c.occlusionMode, 2);
            EXPECT_EQ(c.occlusion.occRTRD, 3.0f);
            EXPECT_EQ(c.occlusionColor[1], 0.75f);
            EXPECT_TRUE(c.componentOptions.norFlip[1]);
            EXPECT_EQ(c.componentOptions.velSpace, 1);
            EXPECT_EQ(c.wireframeColor[3], 1.0f);
            // Under the scene file hint the copy keeps its own fogmul of 0.31 and hgisr of true.
            // Under the history hint it receives the 0.9 and false set above.
            const bool undo = hint != Serializer::HintSceneFile;
            EXPECT_EQ(c.fogmul, undo ? 0.9f : 0.31f) << "scene files leave the undo-only settings as they were";
            EXPECT_EQ(c.hgisr, !undo);
            EXPECT_EQ(copy->imageOutput.path, "/tmp/renders");
            EXPECT_EQ(copy->imageOutput.format, uint32_t(RenderSceneObject::FormatEXR32));
            EXPECT_EQ(copy->imageOutput.width, 640u);
            EXPECT_EQ(copy->videoOutput.quality, 40u);
            EXPECT_EQ(copy->videoOutput.denoise.rayTraceDenoiseStrength, 0.25f);
            EXPECT_EQ(copy->videoOutput.filter.strengths[2], 0.5f);
            ASSERT_EQ(copy->passOptions.cameras.size(), 2u);
            EXPECT_EQ(copy->passOptions.cameras[1].id, second->id);
            EXPECT_FALSE(copy->passOptions.cameras[1].enabled);
            ASSERT_EQ(copy->passOptions.passes.size(), 3u);
            EXPECT_EQ(copy->passOptions.passes[1].mode, 8u);
            EXPECT_FALSE(copy->passOptions.passes[1].enabled);
            EXPECT_EQ(copy->passOptions.passes[2].mode, 13u);
            EXPECT_FALSE(copy->watermarkEnabled);
            EXPECT_EQ(copy->watermarkPosition[1], 1.0f);
            EXPECT_FALSE(copy->watermarkColored);
            // Infinity is written back as infinity.
            const std::string rewritten = renderObjectBytes(*copy, Serializer::HintSceneFile);
            MemoryReadStream in(rewritten.data(), (int64_t)rewritten.size());
            Serializer rs(&in);
            ReadBlock block("RenSO", rs);
            float stored = 0.0f;
            // Reads the field straight from the block. Loading it through another
            // RenderSceneObject would turn a stored 1000 into infinity as well and hide what was
            // really written.
            EXPECT_TRUE(block.read("hDClamp", &stored));
            EXPECT_TRUE(std::isinf(stored) && stored > 0);
        }
    }
    // The main undo history carries none of it.
    SmartReference<RenderSceneObject> untouched(new RenderSceneObject(scene.get()));
    // The bytes hold renderer 1, but read as main undo history they leave the new object at 0.
    readRenderObject(*untouched, renderObjectBytes(r, Serializer::HintSceneFile), Serializer::HintUndoHistory);
    EXPECT_EQ(untouched->renderOptions.renderer, 0);
}

TEST_F(RenderObjectTest, OlderBlocksFallBackToTheirLegacyLabels)
{
    // Each case writes a few labels into an otherwise empty block and checks the object read from
    // it. What is tested is mostly how the labels left out get their values.
    struct Case {
        const char* what;
        std::function<void(WriteBlock&)> fill;
        std::function<void(const RenderSceneObject&)> check;
    };
    const Case cases[] = {
        {"rtEnable without renderer is ray tracing", [](WriteBlock& b) { b.write("rtEnable", true); },
         [](const RenderSceneObject& r) { EXPECT_EQ(r.renderOptions.renderer, 2); }},
        {"renderer 7 is clamped to ray tracing", [](WriteBlock& b) { b.write("renderer", uint32_t(7)); },
         [](const RenderSceneObject& r) { EXPECT_EQ(r.renderOptions.renderer, 2); }},
        {"no renderer nor rtEnable is raster", [](WriteBlock&) {},
         [](const RenderSceneObject& r) { EXPECT_EQ(r.renderOptions.renderer, 0); }},
        {"no shadRes nor bigshad is Low", [](WriteBlock&) {},
         [](const RenderSceneObject& r) { EXPECT_EQ(r.renderOptions.shadowQuality, 0); }},
        {"bigshad is High", [](WriteBlock& b) { b.write("bigshad", true); },
         [](const RenderSceneObject& r) { EXPECT_EQ(r.renderOptions.shadowQuality, 1); }},
        {"acmCount fills both sample counts", [](WriteBlock& b) { b.write("acmCount", int32_t(33)); },
         [](const RenderSceneObject& r) {
             // One old count of 33 supplies the sample counts of two renderers.
             EXPECT_EQ(r.renderOptions.hAcm, 33);
             EXPECT_EQ(r.renderOptions.raytraceAccumFrameCount, 33);
         }},
        {"shdBias fills both shadow offsets", [](WriteBlock& b) { b.write("shdBias", 0.125f); },
         [](const RenderSceneObject& r) {
             // With "rtSBias" absent, the single stored offset of 0.125 goes to both fields. The
             // next case stores both labels, and there rtSBias keeps its own 0.5.
             EXPECT_EQ(r.renderOptions.rtSBias, 0.125f);
             EXPECT_EQ(r.renderOptions.rasterShadowBias, 0.125f);
         }},
        {"rtSBias keeps its own offset",
         [](WriteBlock& b) {
             b.write("rtSBias", 0.5f);
             b.write("shdBias", 0.125f);
         },
         [](const RenderSceneObject& r) { EXPECT_EQ(r.renderOptions.rtSBias, 0.5f); }},
        {"occ is screen occlusion", [](WriteBlock& b) { b.write("occ", true); },
         [](const RenderSceneObject& r) { EXPECT_EQ(r.renderOptions.occlusionMode, 1); }},
        {"a GPU denoiser this machine lacks becomes the CPU one",
         [](WriteBlock& b) {
             b.write("rtDnM", int32_t(2));
             b.write("imgDnM", int32_t(2));
             b.write("vidDnM", int32_t(2));
         },
         [](const RenderSceneObject& r) {
             // Mode 2 is stored for the render options, the image output and the video output, and
             // each of the three must fall back to 1 by itself.
             EXPECT_EQ(r.renderOptions.denoise.rayTraceDenoiseMode, 1);
             EXPECT_EQ(r.imageOutput.denoise.rayTraceDenoiseMode, 1);
             EXPECT_EQ(r.videoOutput.denoise.rayTraceDenoiseMode, 1);
         }},
        {"absent lists read as empty", [](WriteBlock&) {},
         [](const RenderSceneObject& r) {
             // Reading alone may leave both lists empty; verifyPassOptions is what puts a default
             // camera and pass back, as the next test shows.
             EXPECT_TRUE(r.passOptions.cameras.empty());
             EXPECT_TRUE(r.passOptions.passes.empty());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SmartReference<RenderSceneObject> r(new RenderSceneObject(scene.get()));
        readRenderObject(*r, renderBlockOf(c.fill), Serializer::HintSceneFile);
        c.check(*r);
    }
}

TEST_F(RenderObjectTest, ListCountsBeyondTheEntriesHeld)
{
    // A group is a real object of the scene, so its id can be found. Only a check of its type can
    // remove it from the camera list.
    SmartReference<TransformSceneObject> group(new GroupSceneObject(scene.get()));
    scene->addObject(group);
    // Two cameras claimed, one id held: the second reads as id 0, which the next check
    // drops along with the id of an object that is not a camera.
    SmartReference<RenderSceneObject> r(new RenderSceneObject(scene.get()));
    readRenderObject(*r, renderBlockOf([&](WriteBlock& b) {
                         const uint64_t ids[] = {scene->camera->id, group->id};
                         // Three cameras are claimed, with two ids and one flag stored. What is
                         // missing reads as 0, so the entries get the main camera's id, the
                         // group's id and id 0, and the second one is disabled.
                         b.write("capCamC", uint32_t(3));
                         b.write("capCamI", ids, 2);
                         b.write("capCamE", uint32_t(1));
                         b.write("capPasC", uint32_t(0));
                     }),
                     Serializer::HintSceneFile);
    ASSERT_EQ(r->passOptions.cameras.size(), 3u);
    EXPECT_EQ(r->passOptions.cameras[1].id, group->id);
    EXPECT_FALSE(r->passOptions.cameras[1].enabled) << "a missing flag reads as 0";
    EXPECT_EQ(r->passOptions.cameras[2].id, 0u);
    // Reading keeps unusable ids as they are; this separate step removes the group and id 0, and
    // fills the empty pass list with mode 0, enabled.
    r->verifyPassOptions();
    ASSERT_EQ(r->passOptions.cameras.size(), 1u);
    EXPECT_EQ(r->passOptions.cameras[0].id, scene->camera->id);
    ASSERT_EQ(r->passOptions.passes.size(), 1u) << "an empty pass list becomes Full Quality";
    EXPECT_EQ(r->passOptions.passes[0].mode, 0u);
    EXPECT_TRUE(r->passOptions.passes[0].enabled);

    // A forged count allocates nothing beyond what the block holds.
    SmartReference<RenderSceneObject> forged(new RenderSceneObject(scene.get()));
    readRenderObject(*forged, renderBlockOf([&](WriteBlock& b) {
                         const uint32_t modes[] = {8, 13};
                         // The count of 4294967280 is far beyond the single id stored, and the
                         // list ends up with one entry. The small surplus in the block above was
                         // padded with zeros instead, so the two cases guard different behaviour.
                         b.write("capCamC", uint32_t(0xFFFFFFF0));
                         b.write("capCamI", scene->camera->id);
                         b.write("capPasC", uint32_t(0xFFFFFFF0));
                         b.write("capPasM", modes, 2);
                     }),
                     Serializer::HintSceneFile);
    EXPECT_EQ(forged->passOptions.cameras.size(), 1u);
    // Asserted so that reading the second pass below stays within the list.
    ASSERT_EQ(forged->passOptions.passes.size(), 2u);
    EXPECT_EQ(forged->passOptions.passes[1].mode, 13u);

    // Without any camera left the main camera comes back.
    forged->passOptions.cameras = {{group->id, true}};
    // The group is dropped first, which leaves no camera, and then the main camera is added.
    forged->verifyPassOptions();
    ASSERT_EQ(forged->passOptions.cameras.size(), 1u);
    EXPECT_EQ(forged->passOptions.cameras[0].id, scene->camera->id);
}

TEST_F(RenderObjectTest, UnitsScaleTheLengthsOnlyAndSelectionToolsRemain)
{
    RenderSceneObject& r = *scene->render;
    SceneRenderOptions& o = r.renderOptions;
    // Fields set to 1 show the factor directly: those that scale become 2. The two ray distances
    // keep their default of 100 and are expected at 200, while the raster shadow offset stays at
    // 1.
    o.rtSBias = 1.0f;
    o.hShdBias = 1.0f;
    o.rasterShadowBias = 1.0f;
    o.occlusion.occRTRO = 1.0f;
    o.componentOptions.aoRTRO = 1.0f;
    r.scaleUnits(2.0f, false);
    EXPECT_EQ(o.occlusion.occRTRD, 200.0f);
    EXPECT_EQ(o.occlusion.occRTRO, 2.0f);
    EXPECT_EQ(o.componentOptions.aoRTRD, 200.0f);
    EXPECT_EQ(o.componentOptions.aoRTRO, 2.0f);
    EXPECT_EQ(o.rtSBias, 2.0f);
    EXPECT_EQ(o.hShdBias, 2.0f);
    EXPECT_EQ(o.occlusion.occlusionSize, 0.04f) << "the screen occlusion size is relative";
    EXPECT_EQ(o.rasterShadowBias, 1.0f);
    EXPECT_EQ(o.rasterShadowCascadeBias, 0.8f);

    std::vector<SmartReference<VPTool>> tools;
    // Four characters and the terminating zero for each code.
    static const char kOfferedTools[4][5] = {"PNT3", "SLCT", "TRSL", "CAM0"};
    for (const auto& code : kOfferedTools)
        tools.emplace_back(new VPTool(fourCC(code), code));
    const std::vector<uint32_t>& selection = VPTool::getSortedSceneSelectionTools();
    // Whether "TRSL" counts as a selection tool is looked up, not assumed, so the test follows the
    // tool list. With it two of the four offered tools remain, without it just "SLCT".
    const bool translateIsSelection = std::find(selection.begin(), selection.end(), fourCC("TRSL")) != selection.end();
    r.supplyTools(tools);
    ASSERT_EQ(tools.size(), translateIsSelection ? 2u : 1u);
    // "PNT3" was offered ahead of it, so "SLCT" in first place also shows that the unwanted tool
    // is gone.
    EXPECT_EQ(tools[0]->getType(), fourCC("SLCT")) << "the select-only tool always stays";

    // The names are indexed by format number. The size check would miss two swapped entries; the
    // checks at 7 and 12 pin down positions.
    const std::vector<std::string>& names = RenderSceneObject::getOutputFormatNames();
    ASSERT_EQ(names.size(), size_t(RenderSceneObject::OutputFormatCount));
    EXPECT_EQ(names[7], "DDS (16-bit)");
    EXPECT_EQ(names[12], "Auto");
}

TEST_F(RenderObjectTest, OutputFilesAreNamedByCameraPassAndCounter)
{
    // HOME must be set, because a std::string cannot be built from null. The names expected below
    // also need this folder to hold no lqrender files when the test starts.
    const std::string folder = std::string(std::getenv("HOME")) + "/renders";
    ASSERT_TRUE(FileSystem::createFolder(folder.c_str()));
    RenderSceneObject& r = *scene->render;
    RenderSceneObject::OutputOptions output = r.imageOutput;
    output.path = folder;
    output.format = RenderSceneObject::FormatPNG;
    const std::string front = "Front";
    // cameras and passes are the list sizes to set up; mode and camera are the arguments of the
    // call. A name part appears only when its list has more than one entry.
    struct Case {
        const char* what;
        size_t cameras, passes;
        uint32_t mode;
        const char* camera;
        bool sequence;
        std::string expected;
    };
    const Case cases[] = {
        {"one camera, one pass", 1, 1, 0, "Front", false, "/lqrender.png"},
        {"two cameras", 2, 1, 0, "Front", false, "/lqrender_Front.png"},
        {"two passes", 1, 2, 0, "Front", false, "/lqrender_FullQuality.png"},
        {"both, Normals", 2, 2, 8, "Front", false, "/lqrender_Front_Normals.png"},
        {"spaces leave pass names", 1, 2, 22, "Front", false, "/lqrender_Lighting(Direct).png"},
        {"a slash in a camera name", 2, 1, 0, "Side/Left", false, "/lqrender_Side_Left.png"},
        {"viewport renders", 2, 2, 0xFFFFFFFF, nullptr, false, "/lqrender_Viewport.png"},
        {"sequences carry no frame number", 1, 1, 0, "Front", true, "/lqrender.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Repeats one camera and one pass, because the number of entries decides the name here.
        // The pass part comes from the mode argument: the list holds mode 0 twice while mode 22
        // gives "Lighting(Direct)".
        r.passOptions.cameras.assign(c.cameras, {scene->camera->id, true});
        r.passOptions.passes.assign(c.passes, {0, true});
        EXPECT_EQ(r.getOutputFilePath(output, c.mode, c.camera, false, c.sequence), folder + c.expected);
    }

    // Existing files are counted past, unless the output overwrites; the latest
    // existing one is the last counted.
    r.passOptions.cameras.assign(1, {scene->camera->id, true});
    r.passOptions.passes.assign(1, {0, true});
    // Creates an empty file, enough for a test of existence. A failed assertion leaves only this
    // lambda, not the whole test.
    auto touch = [](const std::string& path) {
        FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr) << path;
        std::fclose(f);
    };
    touch(folder + "/lqrender.png");
    // The first flag after the camera name chooses the question: false asks for the next free
    // name, true for the latest existing file. With only lqrender.png on disk the answers are
    // lqrender_001.png and lqrender.png. The passes drawer's open and preview buttons ask with
    // true.
    EXPECT_EQ(r.getOutputFilePath(output, 0, "Front", false, false), folder + "/lqrender_001.png");
    EXPECT_EQ(r.getOutputFilePath(output, 0, "Front", true, false), folder + "/lqrender.png");
    touch(folder + "/lqrender_001.png");
    // With two files present both answers move up by one, to 002 for the next free name and 001
    // for the latest.
    EXPECT_EQ(r.getOutputFilePath(output, 0, "Front", false, false), folder + "/lqrender_002.png");
    EXPECT_EQ(r.getOutputFilePath(output, 0, "Front", true, false), folder + "/lqrender_001.png");
    output.overwrite = true;
    // With overwrite set the counter is skipped, although lqrender.png and lqrender_001.png both
    // exist.
    EXPECT_EQ(r.getOutputFilePath(output, 0, "Front", false, false), folder + "/lqrender.png");
    output.overwrite = false;
    // A sequence tests its first frame's file.
    touch(folder + "/lqrender_00000.png");
    // The frame file just made takes the plain name for sequences, so the counter moves to 001.
    // The still image lqrender_001.png is on disk too, but it is no first frame and does not push
    // the sequence on to 002.
    EXPECT_EQ(r.getOutputFilePath(output, 0, "Front", false, true), folder + "/lqrender_001.png");

    // A file name keeps its own base name and extension whatever the format says.
    output.path = folder + "/shot.jpg";
    // The format is still PNG here, yet the .jpg of the path stays.
    EXPECT_EQ(r.getOutputFilePath(output, 0, "Front", false, false), folder + "/shot.jpg");
}

TEST_F(RenderObjectTest, FormatsFollowExtensionsAndExtensionsFollowFormats)
{
    struct Case {
        const char* path;
        bool allowVideo;
        uint32_t current, expected;
    };
    // An extension can stand for two formats. For .psd and .exr the current format is kept if it
    // already fits, as with FormatEXR32; otherwise FormatPSD or FormatEXR16 is chosen. Letter case
    // does not matter, and .avi changes the format only where video is allowed.
    const Case cases[] = {
        {"a/shot.jpeg", false, 1, RenderSceneObject::FormatJPEG},
        {"a/shot.JPG", false, 1, RenderSceneObject::FormatJPEG},
        {"a/shot.tif", false, 1, 1},
        {"a/shot.pbm", false, 3, 3},
        {"a/shot.psd", false, RenderSceneObject::FormatPSD16, RenderSceneObject::FormatPSD16},
        {"a/shot.psd", false, 1, RenderSceneObject::FormatPSD},
        {"a/shot.exr", false, RenderSceneObject::FormatEXR32, RenderSceneObject::FormatEXR32},
        {"a/shot.exr", false, 1, RenderSceneObject::FormatEXR16},
        {"a/shot.avi", true, 11, RenderSceneObject::FormatMP4Lossless},
        {"a/shot.avi", false, 1, 1},
        {"a/shot.mp4", true, 1, RenderSceneObject::FormatMPEG4},
        {"a.b/shot", false, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        RenderSceneObject::OutputOptions output;
        output.path = c.path;
        output.format = c.current;
        // An unrecognised or missing extension leaves the format alone. The dot in "a.b/shot"
        // belongs to the folder and must not be taken for the start of an extension.
        RenderSceneObject::setFormatFromFilePath(output, c.allowVideo);
        EXPECT_EQ(output.format, c.expected);
    }

    struct Extension {
        const char* path;
        uint32_t format;
        const char* expected;
    };
    // The opposite direction: .png becomes .jpg for FormatJPEG, but .tif, a path without an
    // extension and FormatAuto leave the path unchanged. A .psd already suits FormatPSD16.
    const Extension extensions[] = {
        {"out/shot.png", RenderSceneObject::FormatJPEG, "out/shot.jpg"},
        {"out/shot.psd", RenderSceneObject::FormatPSD16, "out/shot.psd"},
        {"out/shot.tif", RenderSceneObject::FormatPNG, "out/shot.tif"},
        {"out/shot", RenderSceneObject::FormatPNG, "out/shot"},
        {"out/shot.png", RenderSceneObject::FormatAuto, "out/shot.png"},
    };
    for (const Extension& e : extensions) {
        SCOPED_TRACE(e.path);
        RenderSceneObject::OutputOptions output;
        output.path = e.path;
        output.format = e.format;
        RenderSceneObject::setFileExtensionFromFormat(output, false);
        EXPECT_EQ(output.path, e.expected);
    }
}

TEST_F(RenderObjectTest, QueueItemsGetTheirRendererDenoiserAndSamples)
{
    RenderSceneObject& r = *scene->render;
    // Values are chosen to differ from the defaults and between the outputs, so each check below
    // can tell which source a setting came from.
    r.renderOptions.renderer = 2;
    r.renderOptions.drawWireframe = true;
    r.imageOutput.samples = 64;
    r.imageOutput.denoise.rayTraceDenoiseStrength = 0.5f;
    r.videoOutput.filter.strengths[0] = 0.25f;
    scene->camera->motionBlur = true;
    scene->camera->motionBlurSamples = 5;
    scene->camera->shutterTime = 0.02f;

    // The first argument picks the output, 0 for image and 1 for video, and the second the pass
    // mode. The ray tracer's frame count is taken from the 64 image samples.
    const SceneRenderOptions full = r.getSceneRenderOptionsForFinalRender(0, 0, scene->camera);
    EXPECT_EQ(full.renderer, 2);
    EXPECT_TRUE(full.motionBlur) << "the camera's motion blur";
    EXPECT_EQ(full.motionBlurSamples, 5u);
    EXPECT_EQ(full.motionBlurShutter, 0.02f);
    EXPECT_EQ(full.denoise.rayTraceDenoiseStrength, 0.5f);
    EXPECT_EQ(full.raytraceAccumFrameCount, 64);
    EXPECT_TRUE(full.drawWireframe);

    // For the albedo pass the same 64 samples land in the raster renderer's accumulation count,
    // because the renderer itself is switched. Denoising and the wireframe are turned off too.
    const SceneRenderOptions albedo = r.getSceneRenderOptionsForFinalRender(0, 13, scene->camera);
    EXPECT_EQ(albedo.renderer, 0) << "the ray tracer leaves unlit passes to the raster renderer";
    EXPECT_EQ(albedo.denoise.rayTraceDenoiseMode, 0);
    EXPECT_EQ(albedo.rasterSampleAccumulation, 64);
    EXPECT_EQ(albedo.componentViewMode, 13);
    EXPECT_FALSE(albedo.drawWireframe);

    // No camera is needed. The denoiser quality of 1 tells the video output from the image output,
    // whose default is 2.
    const SceneRenderOptions lighting = r.getSceneRenderOptionsForFinalRender(1, 22, nullptr);
    EXPECT_EQ(lighting.renderer, 2);
    EXPECT_EQ(lighting.denoise.rayTraceDenoiseQuality, 1) << "the video output's denoiser";
    EXPECT_EQ(lighting.hybridFilter.strengths[0], 0.25f);

    // Output 7 is neither image nor video. The strength of 0.7 matches neither the 0.5 set on the
    // image output nor the render options' default of 1, and the filter strength of 1 is not the
    // video output's 0.25.
    const SceneRenderOptions other = r.getSceneRenderOptionsForFinalRender(7, 0, nullptr);
    EXPECT_EQ(other.denoise.rayTraceDenoiseMode, 1);
    EXPECT_EQ(other.denoise.rayTraceDenoiseStrength, 0.7f);
    EXPECT_EQ(other.raytraceAccumFrameCount, r.renderOptions.raytraceAccumFrameCount) << "no output, no samples";
    EXPECT_EQ(other.hybridFilter.strengths[0], 1.0f);

    r.renderOptions.renderer = 1;
    r.videoOutput.hybridSamples = 32;
    // Renderer 1 takes its count from hybridSamples and stores it in hAcm, a third place beside
    // the raster and ray tracing counts.
    EXPECT_EQ(r.getSceneRenderOptionsForFinalRender(1, 0, nullptr).hAcm, 32);
}

TEST_F(RenderObjectTest, GPUDenoisingLimitsTheSizeAndSavePanelsListTheFormats)
{
    RenderSceneObject::OutputOptions output;
    output.width = 5000;
    output.height = 3000;
    output.denoise.rayTraceDenoiseMode = 1;
    EXPECT_TRUE(RenderSceneObject::verifyOutputOptions(output));
    EXPECT_EQ(output.width, 5000u) << "the CPU denoiser takes any size";
    output.denoise.rayTraceDenoiseMode = 2;
    // Cleared first, so the message found below must come from the call that follows.
    Log::clearLastError();
    EXPECT_FALSE(RenderSceneObject::verifyOutputOptions(output));
    // Only the side above the limit is cut: 5000 becomes 4096 and 3000 stays, so the proportions
    // change. The false result tells the caller that the size was altered.
    EXPECT_EQ(output.width, 4096u);
    EXPECT_EQ(output.height, 3000u);
    EXPECT_NE(lastError().find("too large for GPU denoising"), std::string::npos);

    // Turns the listed types into their extensions, in list order, so that the order is compared
    // as well.
    auto extensions = [](const FileType::TypeList& types) {
        std::vector<std::string> out;
        for (int i = 0; i < types.count; ++i)
            out.push_back(FileType::getRecord(types.types[i])->extension);
        return out;
    };
    FileType::TypeList types;
    // The current format's type moves to the front and the others keep their order: avi, mp4, jpg,
    // png, tga, psd, exr becomes exr followed by the remaining six. The same list object is
    // reused, so each call must replace the previous entries.
    RenderSceneObject::getVideoExportList(RenderSceneObject::FormatEXR32, types);
    EXPECT_EQ(extensions(types), (std::vector<std::string>{"exr", "avi", "mp4", "jpg", "png", "tga", "psd"}));
    RenderSceneObject::getVideoExportList(RenderSceneObject::FormatMPEG4, types);
    EXPECT_EQ(extensions(types), (std::vector<std::string>{"mp4", "avi", "jpg", "png", "tga", "psd", "exr"}));
    // The image list has no entry of its own for FormatPFM32 and puts exr first instead.
    // FormatPSD16 likewise shares the psd entry.
    RenderSceneObject::getImageExportList(RenderSceneObject::FormatPFM32, types);
    EXPECT_EQ(extensions(types), (std::vector<std::string>{"exr", "jpg", "png", "tga", "psd"}));
    RenderSceneObject::getImageExportList(RenderSceneObject::FormatPSD16, types);
    EXPECT_EQ(extensions(types), (std::vector<std::string>{"psd", "jpg", "png", "tga", "exr"}));
}

}  // namespace
