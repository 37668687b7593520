// On the device (lavapipe): the key-image compositor's GPU side. Key images are
// block-compressed (BC4 and BC5 at once, BC7 in the background and swapped in), and
// a project whose live compositor is 'QUAN' composites exactly as the graph
// compositor while no key set is complete.
#include "texproject/compositor/quantum/QuantumCompositor.h"
#include "texproject/compositor/quantum/QuantumCompression.h"
#include "texproject/compositor/quantum/QuantumErrorHistogram.h"

#include "app/Progress.h"
#include "geometry/ProjectVRAMDetails.h"
#include "image/Image.h"
#include "image/ImageEditor.h"
#include "image/ImageTestSupport.h"
#include "image/codecs/ImageLoader.h"
#include "image/texture/LayerPaintSupport.h"
#include "image/texture/SparseImageGpu.h"
#include "image/texture/TextureResource.h"
#include "image/texture/TextureResourceSet.h"
#include "rux/src/Buffer.h"
#include "rux/src/GpuTestSupport.h"
#include "texproject/compositor/CompositorFillTestSupport.h"
#include "scene/StasisLocker.h"
#include "texproject/Layer.h"
#include "texproject/LayerEffect.h"
#include "texproject/LayerProject.h"
#include "texproject/compositor/GraphRenderPasses.h"
#include "texproject/compositor/LayerBlendStage.h"

#include "texproject/compositor/GraphCompositor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <utility>

namespace qorv {
namespace {

constexpr int32_t kQuantumAlbedo = 2;
constexpr uint32_t kQuantumTileSide = 128;

SmartReference<TextureResource> quantumGpuTexture(uint32_t width, uint32_t height, uint8_t format, bool withData)
{
    rux::TextureDesc desc;
    desc.width = uint16_t(width);
    desc.height = uint16_t(height);
    desc.format = format;
    desc.renderTarget = true;
    SmartReference<Image> image;
    if (withData) {
        image = SmartReference<Image>(Image::create(ImageDesc(width, height, format)));
        const uint64_t bytes = image->getRowSize() * height;
        for (uint64_t i = 0; i < bytes; ++i)
            image->getData()[i] = uint8_t((i * 37) ^ (i >> 7));
    }
    return TextureResource::create(desc, image, 0, 1001);
}

// Largest and rms difference of two 8-bit images, in steps.
struct QuantumDiff {
    int largest = 0;
    double rms = 0.0;
};
QuantumDiff quantumDiff(const Image& a, const Image& b)
{
    QuantumDiff d;
    const uint64_t bytes = a.getRowSize() * a.getHeight();
    double sum = 0.0;
    for (uint64_t i = 0; i < bytes; ++i) {
        const int e = std::abs(int(a.getData()[i]) - int(b.getData()[i]));
        d.largest = std::max(d.largest, e);
        sum += double(e) * e;
    }
    d.rms = std::sqrt(sum / double(bytes));
    return d;
}

// The test fill a layer of the fixture holds.
CompositorTestFillEffect* quantumFillOf(Layer* layer)
{
    return layer ? dynamic_cast<CompositorTestFillEffect*>(layer->effect.get()) : nullptr;
}

struct QuantumCompareCase;
SmartReference<TextureResource> quantumPaintTexture(uint32_t seed);

class QuantumCompositorGpu : public rux::test::GpuTest {
protected:
    void TearDown() override
    {
        // A case that installs a progress listener and stops at a failed assertion
        // would leave it pointing into its finished body: the next progress window
        // would write through it.
        Progress::setListener(nullptr);
        LayerProject::selected = nullptr;
        project.reset();
        QuantumCompositor::shutdownCompressionQueues();
        releaseSparseImageGpuPrograms();
        rux::test::GpuTest::TearDown();
    }

    void makeProject()
    {
        Compositor::setFactory(&QuantumCompositor::create);
        project = std::make_unique<LayerProject>();
        Compositor::setFactory(nullptr);
        project->channels = ChannelBitmask(1u << kQuantumAlbedo);
        project->getRootLayer()->channels = project->channels;
        PaintingTileDesc desc;
        desc.width = desc.height = kQuantumTileSide;
        project->paintingTiles.assign(1, PaintingTile(desc, false, project.get()));
        rux::TextureDesc textureDesc = ChannelFormat(4, 8, false).getTextureDesc(kQuantumTileSide, kQuantumTileSide,
                                                                                 false, true);
        textureDesc.loadStore = false;
        SmartReference<TextureResource> texture = TextureResource::create(textureDesc, nullptr, 0, 1001);
        ASSERT_TRUE(texture);
        project->setChannelSet(kQuantumAlbedo, TextureResourceSet::create(texture));
    }

    Layer* addLayer(const vec4& color, uint32_t blend, float opacity)
    {
        Layer* root = project->getRootLayer();
        SmartReference<Layer> layer(new Layer);
        auto* effect = new CompositorTestFillEffect(color, 0x51464C4C);
        effect->setOwner(layer.get());
        layer->effect = SmartReference<LayerEffect>(effect);
        for (int32_t c = 0; c < kChannelCount; ++c) {
            layer->blend[c] = blend;
            layer->opacity[c] = opacity;
        }
        layer->uid = Layer::generateUID();
        layer->parent = root;
        root->colorChildren.push_back(layer);
        return layer.get();
    }

    // Moves the last `count` layers under the root into a new group (the blend and
    // opacity in every channel) that takes their place; returns the group.
    Layer* groupLast(size_t count, uint32_t blend, float opacity)
    {
        Layer* root = project->getRootLayer();
        SmartReference<Layer> group(new Layer);
        group->uid = Layer::generateUID();
        group->parent = root;
        for (int32_t c = 0; c < kChannelCount; ++c) {
            group->blend[c] = blend;
            group->opacity[c] = opacity;
        }
        const size_t first = root->colorChildren.size() - count;
        for (size_t i = first; i < root->colorChildren.size(); ++i) {
            root->colorChildren[i]->parent = group.get();
            group->colorChildren.push_back(root->colorChildren[i]);
        }
        root->colorChildren.resize(first);
        root->colorChildren.push_back(group);
        return group.get();
    }

    // A Multiply stroke of grey 0.75 (a test fill) on the owner's mask stack, the stroke
    // a mask brush paints into.
    static Layer* addMaskStroke(Layer* owner)
    {
        SmartReference<Layer> stroke(new Layer);
        auto* fill = new CompositorTestFillEffect(vec4(0.75f, 0.75f, 0.75f, 1.0f));
        fill->setOwner(stroke.get());
        stroke->effect = SmartReference<LayerEffect>(fill);
        stroke->channels = ChannelBitmask(0xFFFFFFu);
        stroke->blend[0] = kBlendMultiply;
        stroke->opacity[0] = 1.0f;
        stroke->uid = Layer::generateUID();
        stroke->parent = owner;
        owner->maskChildren.push_back(stroke);
        return stroke.get();
    }

    // The usual stack under the root: a uniform base, the edited layer at opacity 0.5
    // holding varied paint (selected), and a uniform layer above blending `above` at 0.7.
    Layer* addEditedStack(uint32_t above)
    {
        addLayer(vec4(0.2f, 0.4f, 0.6f, 1.0f), kBlendStandard, 1.0f);
        Layer* edited = addLayer(vec4(0.9f, 0.3f, 0.1f, 1.0f), kBlendStandard, 0.5f);
        quantumFillOf(edited)->texture = quantumPaintTexture(11);
        addLayer(vec4(0.5f, 0.7f, 0.25f, 0.8f), above, 0.7f);
        project->select(edited);
        return edited;
    }

    // Composites all of Albedo through the compositor, at the level's size.
    void compositeAt(Compositor* compositor, uint32_t level, const Compositor::Config& config = Compositor::Config())
    {
        project->contentChanged(ChannelBitmask(1u << kQuantumAlbedo));
        compositor->gather(ChannelBitmask(1u << kQuantumAlbedo), true, level);
        compositor->render(nullptr, config);
    }
    // The project's Albedo texture read back.
    SmartReference<Image> shownAlbedo()
    {
        return LayerPaintSupport::downloadTexture(project->getChannelSet(kQuantumAlbedo)->at(UDIMTile{}), true);
    }
    // Composites Albedo through the compositor and reads the project's texture back.
    SmartReference<Image> compositeWith(Compositor* compositor, const Compositor::Config& config = Compositor::Config())
    {
        compositeAt(compositor, 0, config);
        return shownAlbedo();
    }
    // The compositor's Albedo key set of the project's tile.
    static QuantumCompositor::KeySet& albedoKeys(QuantumCompositor* compositor)
    {
        return compositor->getTileData(UDIMTile{})->keySets[kQuantumAlbedo];
    }

    // An empty stack with nothing selected.
    void clearStack()
    {
        project->clearSelection();
        project->getRootLayer()->colorChildren.clear();
    }

    // Albedo through the key compositor, then through the graph compositor: whether the
    // keys drew it and how far the two finals lie apart (a final that cannot be read back
    // fails and counts as 255 steps).
    struct AgainstGraph {
        bool fromKeys = false;
        QuantumDiff diff;
    };
    AgainstGraph compareWithGraph(QuantumCompositor* quantum, const Compositor::Config& config = Compositor::Config())
    {
        AgainstGraph run;
        SmartReference<Image> quan = compositeWith(quantum, config);
        run.fromKeys = quantum->lastKeyChannels.has(kQuantumAlbedo);
        SmartReference<Image> grph = compositeWith(project->getFinalCompositor(), config);
        EXPECT_TRUE(quan && grph) << "a final could not be read back";
        if (quan && grph)
            run.diff = quantumDiff(*quan, *grph);
        else
            run.diff.largest = 255;
        return run;
    }

    // The project with the key-image compositor live and the graph compositor final;
    // null (with a failure) when it cannot be made.
    QuantumCompositor* makeLiveQuantum()
    {
        makeProject();
        if (::testing::Test::HasFatalFailure())
            return nullptr;
        setCompositors(Compositor::kQuantum, Compositor::kGraph);
        EXPECT_EQ(project->getFinalCompositor()->getType(), Compositor::kGraph);
        LayerProject::selected = project.get();
        return dynamic_cast<QuantumCompositor*>(project->getLiveCompositor());
    }
    // The wide and deep compositing switches (6, 7, 13) over the saved options.
    static void setCompositingSwitches(const LayerProject::PerfOptions& saved, bool wide6, bool deep7, bool wide13)
    {
        LayerProject::perf = saved;
        LayerProject::perf[6] = wide6 ? 1 : 0;
        LayerProject::perf[7] = deep7 ? 1 : 0;
        LayerProject::perf[13] = wide13 ? 1 : 0;
    }
    // A new project as makeLiveQuantum makes it, Albedo's final format set; the old
    // project goes first.
    QuantumCompositor* remakeLiveQuantum(uint32_t albedoFinalFormat)
    {
        LayerProject::selected = nullptr;
        project.reset();
        QuantumCompositor* quantum = makeLiveQuantum();
        if (quantum)
            project->options.finalFormats[kQuantumAlbedo] = albedoFinalFormat;
        return quantum;
    }
    // The project's live and final compositors of those types ("Fast" makes both
    // key-image ones).
    void setCompositors(uint32_t live, uint32_t final)
    {
        Compositor::setFactory(&QuantumCompositor::create);
        project->setLiveCompositor(live);
        project->setFinalCompositor(final);
        Compositor::setFactory(nullptr);
    }

    // One case through both compositors, before and after painting on the edited
    // layer; with $LANTRIX_TEST_IMAGES the figures are printed and the finals written.
    void compareCase(QuantumCompositor* quantum, const QuantumCompareCase& c, const SmartReference<TextureResource>& paint,
                     const SmartReference<TextureResource>& repaint);

    std::unique_ptr<LayerProject> project;
};

TEST_F(QuantumCompositorGpu, KeyImagesAreCompressedByFormatAndSize)
{
    QuantumCompositor::KeySet keySet;
    keySet.keys[0].image = quantumGpuTexture(64, 64, rux::PIXEL_FORMAT_R8, true);
    keySet.keys[1].image = quantumGpuTexture(64, 64, rux::PIXEL_FORMAT_RG8, true);
    keySet.keys[2].image = quantumGpuTexture(1022, 1024, rux::PIXEL_FORMAT_BGRA8, false);
    keySet.curves[0] = quantumGpuTexture(1024, 1024, rux::PIXEL_FORMAT_BGRA8, false);
    keySet.curves[1] = quantumGpuTexture(64, 64, rux::PIXEL_FORMAT_RGBA16, false);
    for (const auto* texture : {&keySet.keys[0].image, &keySet.keys[1].image, &keySet.keys[2].image,
                                &keySet.curves[0], &keySet.curves[1]})
        ASSERT_TRUE(*texture);
    const TextureResource* unsized = keySet.keys[2].image.get();
    const TextureResource* wide = keySet.curves[1].get();

    keySet.compressTextures(nullptr);
    EXPECT_EQ(keySet.keys[0].image->getDesc().format, rux::PIXEL_FORMAT_BC4) << "R8 at once";
    EXPECT_EQ(keySet.keys[1].image->getDesc().format, rux::PIXEL_FORMAT_BC5) << "RG8 in the same call";
    EXPECT_EQ(keySet.keys[2].image.get(), unsized) << "1022 x 1024 is no whole number of blocks";
    EXPECT_EQ(keySet.curves[1].get(), wide) << "other formats stay";
    ASSERT_EQ(keySet.compressJobs.size(), 1u) << "only the 1024 x 1024 BGRA8 image is queued";
    EXPECT_TRUE(keySet.compressJobs[0]->getMeta().curveData);
    EXPECT_EQ(keySet.compressJobs[0]->getMeta().index, 0u);
    keySet.cancelJobs();
    EXPECT_TRUE(keySet.compressJobs.empty());
}

// The noise textures the fitting pushes through the stack: made by the first compositor
// on the device, kept by every later one, each holding its noise image byte for byte.
TEST_F(QuantumCompositorGpu, TestTexturesAreMadeOncePerProcess)
{
    makeProject();
    ASSERT_FALSE(HasFatalFailure());
    SmartReference<QuantumCompositor> first(new QuantumCompositor(project.get()));
    const TextureResource* made = QuantumCompositor::mTestTex.get();
    ASSERT_NE(made, nullptr);
    SmartReference<QuantumCompositor> second(new QuantumCompositor(project.get()));
    EXPECT_EQ(QuantumCompositor::mTestTex.get(), made) << "a second compositor reuses them";
    EXPECT_EQ(QuantumCompositor::getTestTexture(false).get(), made);
    EXPECT_EQ(QuantumCompositor::getTestTexture(true).get(), QuantumCompositor::mTestTexAlpha.get());
    struct Case {
        const char* name;
        const SmartReference<TextureResource>& texture;
        uint32_t image;
        uint8_t format;
        bool srgb;
    };
    const Case cases[] = {
        {"colour", QuantumCompositor::mTestTex, 0, rux::PIXEL_FORMAT_BGRA8, false},
        {"colour, sRGB", QuantumCompositor::mTestTexSRGB, 0, rux::PIXEL_FORMAT_BGRA8, true},
        {"mono", QuantumCompositor::mTestTexMono, 2, rux::PIXEL_FORMAT_RG8, false},
        {"colour with alpha", QuantumCompositor::mTestTexAlpha, 1, rux::PIXEL_FORMAT_BGRA8, false},
        {"mono with alpha", QuantumCompositor::mTestTexMonoAlpha, 3, rux::PIXEL_FORMAT_RG8, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.texture);
        EXPECT_EQ(c.texture->getDesc().format, c.format);
        EXPECT_EQ(c.texture->getDesc().sRGB, c.srgb);
        EXPECT_EQ(c.texture->getDesc().width, 256);
        EXPECT_EQ(c.texture->getTile(), 1001u);
        SmartReference<Image> stored = LayerPaintSupport::downloadTexture(c.texture.get(), false);
        SmartReference<Image> expected = QuantumCompositor::makeTestImage(c.image);
        ASSERT_TRUE(stored && expected);
        ASSERT_EQ(stored->getRowSize() * stored->getHeight(), expected->getRowSize() * expected->getHeight());
        EXPECT_EQ(std::memcmp(stored->getData(), expected->getData(), expected->getRowSize() * expected->getHeight()),
                  0);
    }
}

TEST_F(QuantumCompositorGpu, SwappedInBC7KeyEqualsTheEncoder)
{
    QuantumCompositor::KeySet keySet;
    keySet.keys[0].image = quantumGpuTexture(64, 64, rux::PIXEL_FORMAT_BGRA8, true);
    ASSERT_TRUE(keySet.keys[0].image);
    SmartReference<Image> original = LayerPaintSupport::downloadTexture(keySet.keys[0].image.get(), true);
    ASSERT_TRUE(original);
    keySet.compressTextures(nullptr);
    ASSERT_EQ(keySet.compressJobs.size(), 1u);
    SmartReference<TextureCompressJob> job = keySet.compressJobs[0];
    TextureCompressJob::jobQueue().wait(job.get());
    keySet.checkCompressionFinished(nullptr);
    EXPECT_TRUE(keySet.compressJobs.empty());
    ASSERT_TRUE(keySet.keys[0].image);
    EXPECT_EQ(keySet.keys[0].image->getDesc().format, rux::PIXEL_FORMAT_BC7);
    EXPECT_EQ(keySet.keys[0].image->getDesc().width, 64);
    SmartReference<Image> expected = ImageEditor::encodeBC7(original.get(), false);
    ASSERT_TRUE(expected && job->getResult());
    EXPECT_EQ(std::memcmp(job->getResult()->getData(), expected->getData(), 16 * 16 * 16), 0);
}

// With $LANTRIX_TEST_IMAGES: the two finals as stored values in float EXR files and
// what the case was, "qc_<case>_quan.exr", "qc_<case>_grph.exr", "qc_<case>.json".
void quantumWriteCase(const char* name, const Image& quan, const Image& grph, const char* above, float opacity,
                      bool fromKeys, const QuantumDiff& d)
{
    const char* folder = std::getenv("LANTRIX_TEST_IMAGES");
    if (!folder)
        return;
    const std::string base = std::string(folder) + "/qc_" + name;
    for (const auto& [image, suffix] : {std::pair<const Image*, const char*>{&quan, "_quan.exr"},
                                        std::pair<const Image*, const char*>{&grph, "_grph.exr"}}) {
        SmartReference<Image> stored(
            Image::create(ImageDesc(image->getWidth(), image->getHeight(), rux::PIXEL_FORMAT_RGBA_FLOAT32)));
        auto* out = reinterpret_cast<float*>(stored->getData());
        for (uint64_t i = 0; i < uint64_t(image->getWidth()) * image->getHeight() * 4; ++i)
            out[i] = float(image->getData()[i]);
        ImageLoader::writeFile(stored.get(), (base + suffix).c_str());
    }
    if (FILE* json = std::fopen((base + ".json").c_str(), "w")) {
        std::fprintf(json,
                     "{\"above\": [\"%s\"], \"final\": \"RGBA8 (stored as BGRA8)\", \"opacity\": %.2f, "
                     "\"path\": \"%s\", \"max\": %d, \"rms\": %.4f}\n",
                     above, double(opacity), fromKeys ? "B" : "graph", d.largest, d.rms);
        std::fclose(json);
    }
}

// Varied paint with varied coverage: what the edited layer holds.
SmartReference<TextureResource> quantumPaintTexture(uint32_t seed)
{
    SmartReference<Image> image(Image::create(ImageDesc(kQuantumTileSide, kQuantumTileSide, rux::PIXEL_FORMAT_RGBA8)));
    uint32_t x = seed;
    for (uint32_t i = 0; i < kQuantumTileSide * kQuantumTileSide * 4; ++i) {
        x = x * 1664525u + 1013904223u;
        image->getData()[i] = uint8_t(x >> 24);
    }
    rux::TextureDesc desc;
    desc.width = desc.height = uint16_t(kQuantumTileSide);
    desc.format = rux::PIXEL_FORMAT_RGBA8;
    return TextureResource::create(desc, image, 0, 1001);
}

// The stacks of the comparison: a base, the edited layer with varied paint at the
// case's opacity, and one layer above blending with the case's mode (uniform, or
// textured so that its bends move from texel to texel).
struct QuantumCompareCase {
    const char* name;
    uint32_t above;
    const char* aboveName;
    float opacity;
    bool fromKeys;
    int largest;
    double rms;
    bool texturedAbove = false;
};

void QuantumCompositorGpu::compareCase(QuantumCompositor* quantum, const QuantumCompareCase& c,
                                       const SmartReference<TextureResource>& paint,
                                       const SmartReference<TextureResource>& repaint)
{
    const bool report = std::getenv("LANTRIX_TEST_IMAGES") != nullptr;
    SCOPED_TRACE(c.name);
    clearStack();
    addLayer(vec4(0.2f, 0.4f, 0.6f, 1.0f), kBlendStandard, 1.0f);
    Layer* edited = addLayer(vec4(0.9f, 0.3f, 0.1f, 1.0f), kBlendStandard, c.opacity);
    auto* content = quantumFillOf(edited);
    content->texture = paint;
    Layer* top = addLayer(vec4(0.5f, 0.7f, 0.25f, 0.8f), c.above, 0.7f);
    if (c.texturedAbove)
        quantumFillOf(top)->texture = repaint;
    project->select(edited);

    SmartReference<Image> quan = compositeWith(quantum);
    EXPECT_EQ(quantum->lastKeyChannels.has(kQuantumAlbedo), c.fromKeys);
    const QuantumCompositor::KeySet& keySet = albedoKeys(quantum);
    if (c.fromKeys) {
        EXPECT_EQ(keySet.curveMode, c.largest > 2 ? QuantumCompositor::Piecewise : QuantumCompositor::Linear);
    }
    EXPECT_TRUE(quantum->getTileData(UDIMTile{})->workingKeySets.empty()) << "no working set left";
    if (report)
        std::printf("qc %s: curve mode %s, sample values %d %d %d %d %d %d, fitted badness %.3f (first %.3f)\n",
                    c.name, QuantumCompositor::nameForCurveMode(keySet.curveMode), keySet.sampleValues[0],
                    keySet.sampleValues[1], keySet.sampleValues[2], keySet.sampleValues[3], keySet.sampleValues[4],
                    keySet.sampleValues[5], double(keySet.bestBadness), double(keySet.initialBadness));
    SmartReference<Image> grph = compositeWith(project->getFinalCompositor());
    ASSERT_TRUE(quan && grph);
    QuantumDiff d = quantumDiff(*quan, *grph);
    EXPECT_LE(d.largest, c.largest);
    EXPECT_LE(d.rms, c.rms);
    if (report)
        std::printf("qc %s: max %d rms %.3f keys %d\n", c.name, d.largest, d.rms, int(c.fromKeys));
    quantumWriteCase(c.name, *quan, *grph, c.aboveName, c.opacity, c.fromKeys, d);

    // Painting on the edited layer keeps the keys: the next render comes from them.
    content->texture = repaint;
    content->textureVersion += 1;
    quan = compositeWith(quantum);
    EXPECT_EQ(quantum->lastKeyChannels.has(kQuantumAlbedo), c.fromKeys);
    grph = compositeWith(project->getFinalCompositor());
    d = quantumDiff(*quan, *grph);
    EXPECT_LE(d.largest, c.largest) << "after painting";
    EXPECT_LE(d.rms, c.rms) << "after painting";
    if (report)
        std::printf("qc %s after painting: max %d rms %.3f\n", c.name, d.largest, d.rms);
}

// The same stacks through 'QUAN' and 'GRPH' on 8-bit finals. Stacks blending in
// proportion above the edited layer come from Linear key sets, within 2 steps of the
// graph compositor; Overlay and Color Dodge above bend the response, so they come
// from Piecewise key sets whose sample values the curve fitting placed: rms within 1
// step, none more than 4 apart. With $LANTRIX_TEST_IMAGES the figures are printed.
TEST_F(QuantumCompositorGpu, AgainstTheGraphCompositor)
{
    auto* quantum = makeLiveQuantum();
    ASSERT_NE(quantum, nullptr);
    const SmartReference<TextureResource> paint = quantumPaintTexture(11);
    const SmartReference<TextureResource> repaint = quantumPaintTexture(12);
    ASSERT_TRUE(paint && repaint);

    const QuantumCompareCase cases[] = {
        {"standard", kBlendStandard, "Standard", 1.0f, true, 2, 2.0},
        {"multiply", kBlendMultiply, "Multiply", 1.0f, true, 2, 2.0},
        {"screen", kBlendScreen, "Screen", 1.0f, true, 2, 2.0},
        {"standard_opacity_half", kBlendStandard, "Standard", 0.5f, true, 2, 2.0},
        {"overlay", kBlendOverlay, "Overlay", 1.0f, true, 4, 1.0},
        {"colordodge", kBlendColorDodge, "Color Dodge", 1.0f, true, 4, 1.0},
        {"overlay_opacity_half", kBlendOverlay, "Overlay", 0.5f, true, 4, 1.0},
    };
    for (const QuantumCompareCase& c : cases)
        compareCase(quantum, c, paint, repaint);
    const bool report = std::getenv("LANTRIX_TEST_IMAGES") != nullptr;

    // The bottom layer edited: nothing below it, it composites over transparent black,
    // and its coverage mixes into the blends above: the graph compositor draws.
    {
        clearStack();
        Layer* bottom = addLayer(vec4(0.9f, 0.3f, 0.1f, 1.0f), kBlendStandard, 0.8f);
        quantumFillOf(bottom)->texture = paint;
        addLayer(vec4(0.5f, 0.7f, 0.25f, 0.8f), kBlendScreen, 0.7f);
        project->select(bottom);
        const AgainstGraph run = compareWithGraph(quantum);
        EXPECT_FALSE(run.fromKeys) << "bottom layer";
        EXPECT_LE(run.diff.largest, 2) << "bottom layer";
        if (report)
            std::printf("qc bottom_layer_screen: max %d rms %.3f keys 0\n", run.diff.largest, run.diff.rms);
    }

    // A hidden edited layer adds nothing: the keys give the stack without it.
    {
        clearStack();
        addLayer(vec4(0.2f, 0.4f, 0.6f, 1.0f), kBlendStandard, 1.0f);
        Layer* hidden = addLayer(vec4(0.9f, 0.3f, 0.1f, 1.0f), kBlendStandard, 1.0f);
        addLayer(vec4(0.5f, 0.7f, 0.25f, 0.8f), kBlendMultiply, 0.7f);
        project->select(hidden);
        compositeWith(quantum);
        hidden->visible = false;
        const AgainstGraph run = compareWithGraph(quantum);
        EXPECT_TRUE(run.fromKeys);
        EXPECT_LE(run.diff.largest, 2) << "hidden edited layer";

        // After an undo step the next compositor takes the key sets over: the same
        // keys, no new ones made.
        hidden->visible = true;
        compositeWith(quantum);
        const TextureResource* key = albedoKeys(quantum).keys[1].image.get();
        ASSERT_NE(key, nullptr);
        StasisLocker::enable();
        quantum->stasisGather();
        setCompositors(Compositor::kGraph, Compositor::kGraph);
        setCompositors(Compositor::kQuantum, Compositor::kGraph);
        quantum = dynamic_cast<QuantumCompositor*>(project->getLiveCompositor());
        ASSERT_NE(quantum, nullptr);
        compositeWith(quantum);
        StasisLocker::disable();
        EXPECT_TRUE(quantum->lastKeyChannels.has(kQuantumAlbedo));
        EXPECT_EQ(albedoKeys(quantum).keys[1].image.get(), key);

        // Dropped caches: the keys are made again on the next render.
        quantum->clearCaches();
        compositeWith(quantum);
        EXPECT_TRUE(quantum->lastKeyChannels.has(kQuantumAlbedo)) << "after clearCaches";
    }

    // New keys for every change above the edited layer: the old keys' textures do not
    // pile up.
    {
        clearStack();
        addLayer(vec4(0.2f, 0.4f, 0.6f, 1.0f), kBlendStandard, 1.0f);
        Layer* painted = addLayer(vec4(0.9f, 0.3f, 0.1f, 1.0f), kBlendStandard, 1.0f);
        Layer* top = addLayer(vec4(0.5f, 0.7f, 0.25f, 0.8f), kBlendStandard, 0.5f);
        project->select(painted);
        compositeWith(quantum);
        top->opacity[kQuantumAlbedo] = 0.55f;
        compositeWith(quantum);
        const int64_t buffers = BufferPool::Buffer::sBufferCount;
        for (int i = 0; i < 4; ++i) {
            top->opacity[kQuantumAlbedo] = 0.6f + 0.05f * float(i);
            compositeWith(quantum);
            EXPECT_TRUE(quantum->lastKeyChannels.has(kQuantumAlbedo));
        }
        EXPECT_LE(BufferPool::Buffer::sBufferCount, buffers) << "pooled key textures pile up";
    }

    // Fallbacks: another project selected, the edited layer inside a group.
    clearStack();
    addLayer(vec4(0.2f, 0.4f, 0.6f, 1.0f), kBlendStandard, 1.0f);
    Layer* edited = addLayer(vec4(0.9f, 0.3f, 0.1f, 1.0f), kBlendStandard, 1.0f);
    project->select(edited);
    LayerProject::selected = nullptr;
    compositeWith(quantum);
    EXPECT_FALSE(quantum->lastKeyChannels.word()) << "not the selected project";
    // No layer worked on: the graph compositor draws what changed (no stale textures).
    LayerProject::selected = project.get();
    project->clearSelection();
    quantumFillOf(edited)->color = vec4(0.1f, 0.8f, 0.3f, 1.0f);
    {
        const AgainstGraph run = compareWithGraph(quantum);
        EXPECT_FALSE(run.fromKeys) << "no quantum layer";
        EXPECT_EQ(run.diff.largest, 0) << "no quantum layer";
    }
    project->select(edited);
    LayerProject::selected = project.get();
    compositeWith(quantum);
    EXPECT_TRUE(quantum->lastKeyChannels.has(kQuantumAlbedo));
    groupLast(1, kBlendStandard, 1.0f);
    const AgainstGraph run = compareWithGraph(quantum);
    EXPECT_TRUE(run.fromKeys) << "inside a group";
    EXPECT_LE(run.diff.largest, 2);
}

// A stack that bends the response too little to matter: a faint Overlay above is not
// proportional, yet the straight blend between the end levels measures below 1.5
// against it, so Linear keys (no search, no curve data) stand for it within the
// Overlay bounds; a somewhat stronger one gets the curves its search found better, a
// strong one needs them.
TEST_F(QuantumCompositorGpu, ANearlyStraightStackGetsLinearKeysByItsMeasuredBadness)
{
    auto* quantum = makeLiveQuantum();
    ASSERT_NE(quantum, nullptr);
    const bool report = std::getenv("LANTRIX_TEST_IMAGES") != nullptr;
    // The Overlay's opacity, the keys' curve mode and the range the straight blend's
    // badness must lie in: below 1.5 it is kept at once; from 1.5 to 2.0 the search runs
    // and keeps its curves where it beats the straight blend.
    const struct {
        float aboveOpacity;
        QuantumCompositor::CurveMode mode;
        float linearFrom, linearBelow;
    } cases[] = {{0.02f, QuantumCompositor::Linear, 0.0f, 1.5f},
                 {0.035f, QuantumCompositor::Piecewise, 1.5f, 2.0f},
                 {0.7f, QuantumCompositor::Piecewise, 2.0f, 1e9f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.aboveOpacity);
        clearStack();
        Layer* edited = addEditedStack(kBlendOverlay);
        project->getRootLayer()->colorChildren.back()->opacity[kQuantumAlbedo] = c.aboveOpacity;
        const AgainstGraph run = compareWithGraph(quantum);
        const QuantumCompositor::KeySet& keySet = albedoKeys(quantum);
        if (report)
            std::printf("qc overlay above at %.3f: %s, linear badness %.3f, best %.3f, max %d rms %.3f\n",
                        double(c.aboveOpacity), QuantumCompositor::nameForCurveMode(keySet.curveMode),
                        double(keySet.linearBadness), double(keySet.bestBadness), run.diff.largest, run.diff.rms);
        EXPECT_TRUE(run.fromKeys);
        EXPECT_EQ(keySet.curveMode, c.mode);
        EXPECT_LE(run.diff.largest, 4);
        EXPECT_LE(run.diff.rms, 1.0);
        // Measured, not exact: none of these stacks is proportional.
        EXPECT_GT(keySet.linearBadness, c.linearFrom);
        EXPECT_LT(keySet.linearBadness, c.linearBelow);
        if (c.mode == QuantumCompositor::Linear) {
            EXPECT_FALSE(keySet.curves[0]) << "Linear keys keep no curve data";
            // Painting keeps the keys.
            quantumFillOf(edited)->texture = quantumPaintTexture(12);
            quantumFillOf(edited)->textureVersion += 1;
            const AgainstGraph painted = compareWithGraph(quantum);
            EXPECT_TRUE(painted.fromKeys) << "after painting";
            EXPECT_LE(painted.diff.largest, 4) << "after painting";
            EXPECT_LE(painted.diff.rms, 1.0) << "after painting";
        } else {
            EXPECT_LT(keySet.bestBadness, keySet.linearBadness) << "curves kept that do no better";
        }
    }
}

// A 16-bit key split for storage and merged for a pass comes back exactly (alpha 1, as
// keys are); two 8-bit halves merge to BGRA8; halves of another format are refused.
// The edited layer's opacity dragged up and down as the layer window does (a partial
// request after each step): every live render shows the stack the graph compositor
// composites at that opacity.
TEST_F(QuantumCompositorGpu, AnOpacityDragIsFollowedByEveryLiveRender)
{
    auto* quantum = makeLiveQuantum();
    ASSERT_NE(quantum, nullptr);
    addLayer(vec4(1.0f, 1.0f, 1.0f, 1.0f), kBlendStandard, 1.0f);
    Layer* top = addLayer(vec4(1.0f, 0.0f, 0.0f, 1.0f), kBlendStandard, 1.0f);
    project->select(top);
    // At full size and at the live half size (a preview resolution of 1:2).
    for (uint8_t shift : {uint8_t(0), uint8_t(1)})
    for (float opacity : {1.0f, 0.3f, 0.5f, 1.0f, 0.0f, 0.7f}) {
        SCOPED_TRACE(::testing::Message() << "opacity " << opacity << ", size shift " << int(shift));
        for (int32_t c = 0; c < kChannelCount; ++c)
            top->opacity[c] = opacity;
        project->layerChanged(top, "opacity");
        quantum->gather(ChannelBitmask(1u << kQuantumAlbedo), false, shift);
        Compositor::Config live;
        live.flags = 0x80;
        quantum->render(nullptr, live);
        SmartReference<Image> quan = shownAlbedo();
        SmartReference<Image> grph = compositeWith(project->getFinalCompositor());
        ASSERT_TRUE(quan && grph);
        EXPECT_LE(quantumDiff(*quan, *grph).largest, 2);
    }
}

// While a stroke reads the stack (the painting side says so through its hook) the live
// view comes from the graph compositor; once it ends, from the keys kept meanwhile.
bool gQuantumTestStrokeReads = false;

TEST_F(QuantumCompositorGpu, AStrokeReadingTheStackIsShownByTheGraphCompositor)
{
    auto* quantum = makeLiveQuantum();
    ASSERT_NE(quantum, nullptr);
    addLayer(vec4(0.2f, 0.6f, 1.0f, 1.0f), kBlendStandard, 1.0f);
    Layer* top = addLayer(vec4(1.0f, 0.0f, 0.0f, 1.0f), kBlendStandard, 1.0f);
    addLayer(vec4(0.5f, 0.7f, 0.25f, 1.0f), kBlendMultiply, 0.6f);
    project->select(top);
    EXPECT_FALSE(QuantumCompositor::strokeReadsStack()) << "nothing registered answers no";
    QuantumCompositor::setStrokeReadsStack(+[] { return gQuantumTestStrokeReads; });
    struct Step {
        bool strokeReads;
        float opacity;
        bool fromKeys;
    };
    const Step steps[] = {{false, 1.0f, true}, {true, 0.4f, false}, {true, 0.8f, false}, {false, 0.6f, true}};
    for (const Step& step : steps) {
        SCOPED_TRACE(::testing::Message() << "stroke reads " << step.strokeReads << ", opacity " << step.opacity);
        gQuantumTestStrokeReads = step.strokeReads;
        for (int32_t c = 0; c < kChannelCount; ++c)
            top->opacity[c] = step.opacity;
        project->layerChanged(top, "opacity");
        SmartReference<Image> quan = compositeWith(quantum);
        EXPECT_EQ(quantum->lastKeyChannels.has(kQuantumAlbedo), step.fromKeys);
        gQuantumTestStrokeReads = false;
        SmartReference<Image> grph = compositeWith(project->getFinalCompositor());
        ASSERT_TRUE(quan && grph);
        EXPECT_LE(quantumDiff(*quan, *grph).largest, step.fromKeys ? 2 : 0);
    }
    QuantumCompositor::setStrokeReadsStack(nullptr);
}

// A reduced live composite (a preview resolution of 1:2 or 1:4) comes from the keys:
// the edited layer's painted input at the reduced size, the keys at full size. It
// shows what the graph compositor's reduced composite shows (both point-sample the
// reduced input up), painted or in mask mode, Linear or Piecewise; and a painted
// stroke later is followed without new keys.
TEST_F(QuantumCompositorGpu, AReducedLiveCompositeComesFromTheKeys)
{
    struct Case {
        const char* name;
        uint32_t above;
        bool maskMode;
        int largest;
    };
    const Case cases[] = {
        {"Multiply above", kBlendMultiply, false, 2},
        {"Overlay above", kBlendOverlay, false, 4},
        {"mask painted", kBlendStandard, true, 2},
    };
    auto* quantum = makeLiveQuantum();
    ASSERT_NE(quantum, nullptr);
    SmartReference<Compositor> reference = GraphCompositor::create(project.get(), Compositor::kGraph);
    const SmartReference<TextureResource> paint = quantumPaintTexture(21);
    const SmartReference<TextureResource> repaint = quantumPaintTexture(22);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clearStack();
        addLayer(vec4(0.2f, 0.4f, 0.6f, 1.0f), kBlendStandard, 1.0f);
        Layer* edited = addLayer(vec4(0.9f, 0.3f, 0.1f, 1.0f), kBlendStandard, 0.8f);
        auto* content = quantumFillOf(edited);
        Layer* painted = edited;
        if (c.maskMode) {
            // A mask stack over a varied base; its Multiply stroke holds the paint.
            auto* maskBase = new CompositorTestFillEffect(vec4(0.5f, 0.5f, 0.5f, 1.0f));
            maskBase->setOwner(edited);
            maskBase->texture = quantumPaintTexture(11);
            edited->maskEffect = SmartReference<LayerEffect>(maskBase);
            painted = addMaskStroke(edited);
            content = quantumFillOf(painted);
            content->texture = paint;
        } else {
            content->texture = paint;
        }
        addLayer(vec4(0.5f, 0.7f, 0.25f, 1.0f), c.above, 0.7f);
        project->select(painted);
        for (uint32_t shift : {1u, 2u}) {
            SCOPED_TRACE(::testing::Message() << "size shift " << shift);
            for (uint32_t stroke = 0; stroke < 2; ++stroke) {
                content->texture = stroke ? repaint : paint;
                content->textureVersion += 1;
                project->layerChanged(painted, "painted");
                quantum->gather(ChannelBitmask(1u << kQuantumAlbedo), false, shift);
                Compositor::Config live;
                live.flags = 0x80;
                quantum->render(nullptr, live);
                EXPECT_TRUE(quantum->lastKeyChannels.has(kQuantumAlbedo)) << "stroke " << stroke;
                EXPECT_EQ(quantum->maskMode, c.maskMode);
                SmartReference<Image> quan = shownAlbedo();
                compositeAt(reference.get(), shift, live);
                SmartReference<Image> grph = shownAlbedo();
                ASSERT_TRUE(quan && grph);
                EXPECT_LE(quantumDiff(*quan, *grph).largest, c.largest) << "stroke " << stroke;
            }
        }
    }
}

// "Fast" makes both of a project's compositors key-image ones: keys one of them made for
// a stack serve the other (the same images, no second generation), and a stack found
// to need the graph is not tried again by the other either.
TEST_F(QuantumCompositorGpu, TheLiveAndFinalCompositorsShareTheirKeys)
{
    makeProject();
    ASSERT_FALSE(HasFatalFailure());
    setCompositors(Compositor::kQuantum, Compositor::kQuantum);
    LayerProject::selected = project.get();
    auto* live = dynamic_cast<QuantumCompositor*>(project->getLiveCompositor());
    auto* final = dynamic_cast<QuantumCompositor*>(project->getFinalCompositor());
    ASSERT_TRUE(live && final && live != final);
    Layer* base = addLayer(vec4(0.2f, 0.4f, 0.6f, 1.0f), kBlendStandard, 1.0f);
    Layer* edited = addLayer(vec4(0.9f, 0.3f, 0.1f, 1.0f), kBlendStandard, 0.6f);
    quantumFillOf(edited)->texture = quantumPaintTexture(11);
    addLayer(vec4(0.5f, 0.7f, 0.25f, 1.0f), kBlendMultiply, 0.7f);
    project->select(edited);

    compositeAt(final, 0);
    ASSERT_TRUE(final->lastKeyChannels.has(kQuantumAlbedo));
    // Key generation shows its progress window; taking keys over shows none.
    uint32_t progressSteps = 0;
    Progress::setListener([&](uint32_t, float) { ++progressSteps; });
    compositeAt(live, 1);
    EXPECT_TRUE(live->lastKeyChannels.has(kQuantumAlbedo));
    EXPECT_EQ(albedoKeys(live).keys[0].image.get(), albedoKeys(final).keys[0].image.get()) << "the final's keys";
    EXPECT_EQ(albedoKeys(live).lowerCache.get(), albedoKeys(final).lowerCache.get());
    EXPECT_EQ(progressSteps, 0u) << "no second generation";

    // A stack the keys cannot stand for (a translucent base: the edited layer's
    // composite is not opaque), found by the live compositor, goes to the graph in the
    // final one without being tried again.
    quantumFillOf(base)->color.w = 0.5f;
    compositeAt(live, 1);
    EXPECT_FALSE(live->lastKeyChannels.has(kQuantumAlbedo));
    EXPECT_TRUE(albedoKeys(live).needsCurves);
    progressSteps = 0;
    compositeAt(final, 0);
    EXPECT_FALSE(final->lastKeyChannels.has(kQuantumAlbedo));
    EXPECT_EQ(progressSteps, 0u) << "not fitted again";
    Progress::setListener(nullptr);
}

// As the program runs it: "Fast" makes both compositors key-image ones, the switch
// composites in full, then each step of the drag files a partial request that the
// project's pile composites live (at half size: a preview resolution of 1:2; at 1:1
// through the final compositor), and a final composite at full size follows, all from
// the keys. Every step shows the stack a graph compositor composites at that opacity.
TEST_F(QuantumCompositorGpu, AnOpacityDragThroughTheRequestPileIsFollowed)
{
    makeProject();
    ASSERT_FALSE(HasFatalFailure());
    LayerProject::selected = project.get();
    addLayer(vec4(1.0f, 1.0f, 1.0f, 1.0f), kBlendStandard, 1.0f);
    // A transparent layer between, as a fresh paint layer is.
    addLayer(vec4(0.0f, 0.0f, 0.0f, 0.0f), kBlendStandard, 1.0f);
    Layer* top = addLayer(vec4(1.0f, 0.0f, 0.0f, 1.0f), kBlendStandard, 0.3f);
    project->select(top);
    project->options.usampL = 2;
    project->options.width = project->options.height = kQuantumTileSide;
    setCompositors(Compositor::kQuantum, Compositor::kQuantum);
    SmartReference<Compositor> reference = GraphCompositor::create(project.get(), Compositor::kGraph);
    project->recomposite(true, "switched");
    LayerProject::processRecompositePile(false);
    // The first composite builds the channel buffers and files a full one for the next
    // tick, as the program's next frame composites it.
    for (int tick = 0; tick < 4 && LayerProject::findRequest(project.get()); ++tick)
        LayerProject::processRecompositePile(false);
    ASSERT_EQ(LayerProject::findRequest(project.get()), nullptr);
    auto expectShown = [&](const char* when) {
        SmartReference<Image> quan = shownAlbedo();
        SmartReference<Image> grph = compositeWith(reference.get());
        ASSERT_TRUE(quan && grph);
        EXPECT_LE(quantumDiff(*quan, *grph).largest, 2)
            << when << ": shown " << int(quan->getData()[0]) << " " << int(quan->getData()[1]) << " "
            << int(quan->getData()[2]) << ", expected " << int(grph->getData()[0]) << " " << int(grph->getData()[1])
            << " " << int(grph->getData()[2]);
    };
    expectShown("after the switch");
    auto* live = dynamic_cast<QuantumCompositor*>(project->getLiveCompositor());
    auto* final = dynamic_cast<QuantumCompositor*>(project->getFinalCompositor());
    ASSERT_TRUE(live && final);
    // At 1:2 the drag composites live at half size; at 1:1 every composite is a final one.
    for (uint32_t undersample : {2u, 1u}) {
        project->options.usampL = undersample;
        for (float opacity : {1.0f, 0.5f, 0.8f, 1.0f, 0.6f}) {
            SCOPED_TRACE(::testing::Message() << "opacity " << opacity << ", preview 1:" << undersample);
            for (int32_t c = 0; c < kChannelCount; ++c)
                top->opacity[c] = opacity;
            project->layerChanged(top, "layer opacity changed");
            LayerProject::processRecompositePile(false);
            expectShown("during the drag");
            // Served from the keys, not by the graph.
            EXPECT_TRUE((undersample > 1 ? live : final)->lastKeyChannels.has(kQuantumAlbedo))
                << "drag composite from the keys";

            // The final composite once the drag has settled: at full size, from the keys.
            project->recomposite(true, "settled");
            LayerProject::processRecompositePile(false);
            expectShown("settled");
            EXPECT_TRUE(final->lastKeyChannels.has(kQuantumAlbedo)) << "settled composite from the keys";
        }
    }
}

TEST_F(QuantumCompositorGpu, SplitKeysMergeBackExactly)
{
    auto* quantum = makeLiveQuantum();
    ASSERT_NE(quantum, nullptr);
    rux::TextureDesc desc;
    desc.width = 37;
    desc.height = 19;
    desc.format = rux::PIXEL_FORMAT_RGBA16;
    desc.renderTarget = true;
    SmartReference<Image> image(Image::create(ImageDesc(desc.width, desc.height, desc.format)));
    auto* texels = reinterpret_cast<uint16_t*>(image->getData());
    for (uint32_t i = 0; i < uint32_t(desc.width) * desc.height * 4; ++i)
        texels[i] = i % 4 == 3 ? 65535 : uint16_t(i * 7919u + (i >> 3) * 31u);
    SmartReference<TextureResource> key = TextureResource::create(desc, image, 0, 1001);
    ASSERT_TRUE(key);
    SmartReference<TextureResource> blue;
    // Blocks for 8-bit finals need whole 4 x 4 blocks: 37 x 19 stays as it is.
    const TextureResource* unsplit = key.get();
    EXPECT_FALSE(quantum->splitKey(key, blue, false));
    EXPECT_EQ(key.get(), unsplit);
    EXPECT_FALSE(blue);
    ASSERT_TRUE(quantum->splitKey(key, blue));
    ASSERT_TRUE(key && blue);
    EXPECT_EQ(key->getDesc().format, rux::PIXEL_FORMAT_RG16);
    EXPECT_EQ(blue->getDesc().format, rux::PIXEL_FORMAT_R16);
    SmartReference<TextureResource> merged = quantum->deTrelk(key.get(), blue.get());
    ASSERT_TRUE(merged);
    EXPECT_EQ(merged->getDesc().format, rux::PIXEL_FORMAT_RGBA16);
    SmartReference<Image> back = LayerPaintSupport::downloadTexture(merged.get(), false);
    SmartReference<Image> original = LayerPaintSupport::downloadTexture(
        TextureResource::create(desc, image, 0, 1001).get(), false);
    ASSERT_TRUE(back && original);
    ASSERT_EQ(back->getRowSize() * back->getHeight(), original->getRowSize() * original->getHeight());
    EXPECT_EQ(std::memcmp(back->getData(), original->getData(), original->getRowSize() * original->getHeight()), 0);

    // A one-component channel's (value, alpha) key kept as R16 comes back exactly.
    {
        rux::TextureDesc greyDesc = desc;
        greyDesc.format = rux::PIXEL_FORMAT_RG16;
        SmartReference<Image> greyImage(Image::create(ImageDesc(greyDesc.width, greyDesc.height, greyDesc.format)));
        auto* grey = reinterpret_cast<uint16_t*>(greyImage->getData());
        for (uint32_t i = 0; i < uint32_t(greyDesc.width) * greyDesc.height * 2; ++i)
            grey[i] = i % 2 ? 65535 : uint16_t(i * 7919u + 13u);
        SmartReference<TextureResource> greyKey = TextureResource::create(greyDesc, greyImage, 0, 1001);
        ASSERT_TRUE(greyKey);
        SmartReference<Image> before = LayerPaintSupport::downloadTexture(greyKey.get(), false);
        ASSERT_TRUE(quantum->collapseKey(greyKey, true));
        EXPECT_EQ(greyKey->getDesc().format, rux::PIXEL_FORMAT_R16);
        SmartReference<TextureResource> expanded = quantum->expandKey(greyKey.get(), rux::PIXEL_FORMAT_RG16);
        ASSERT_TRUE(expanded);
        SmartReference<Image> after = LayerPaintSupport::downloadTexture(expanded.get(), false);
        ASSERT_TRUE(before && after);
        ASSERT_EQ(after->getRowSize() * after->getHeight(), before->getRowSize() * before->getHeight());
        EXPECT_EQ(std::memcmp(after->getData(), before->getData(), before->getRowSize() * before->getHeight()), 0);
        EXPECT_FALSE(quantum->collapseKey(greyKey, false)) << "37 x 19 is no whole number of blocks";
    }

    // Formats a split key never has: refused, and an 8-bit key is not split.
    SmartReference<TextureResource> rg8 = quantumGpuTexture(8, 8, rux::PIXEL_FORMAT_RG8, true);
    SmartReference<TextureResource> r8 = quantumGpuTexture(8, 8, rux::PIXEL_FORMAT_R8, true);
    SmartReference<TextureResource> eight = quantumGpuTexture(8, 8, rux::PIXEL_FORMAT_BGRA8, true);
    SmartReference<TextureResource> none;
    EXPECT_FALSE(quantum->splitKey(eight, none));
    EXPECT_EQ(eight->getDesc().format, rux::PIXEL_FORMAT_BGRA8);
    SmartReference<TextureResource> bgra = quantum->deTrelk(rg8.get(), r8.get());
    ASSERT_TRUE(bgra);
    EXPECT_EQ(bgra->getDesc().format, rux::PIXEL_FORMAT_BGRA8);
    testing::LogCapture errors;
    EXPECT_FALSE(quantum->deTrelk(eight.get(), r8.get()));
    EXPECT_TRUE(errors.contains("Invalid pixel format for QC texture split."));
    EXPECT_FALSE(quantum->deTrelk(nullptr, r8.get()));
}

// On a 16-bit linear final the end keys are kept split, and the live render from them
// equals the one from whole keys texel for texel, within 2 8-bit steps of the graph.
TEST_F(QuantumCompositorGpu, SixteenBitFinalsKeepTheirEndKeysSplit)
{
    auto* quantum = makeLiveQuantum();
    ASSERT_NE(quantum, nullptr);
    project->options.finalFormats[kQuantumAlbedo] = 3;  // RGB 16-bit (Linear)
    const ChannelFormat final = project->getFinalChannelFormat(kQuantumAlbedo);
    ASSERT_TRUE(final.bits == 16 && !final.srgb);
    rux::TextureDesc textureDesc = ChannelFormat(4, 16, false).getTextureDesc(kQuantumTileSide, kQuantumTileSide,
                                                                              false, true);
    textureDesc.loadStore = false;
    project->setChannelSet(kQuantumAlbedo,
                           TextureResourceSet::create(TextureResource::create(textureDesc, nullptr, 0, 1001)));
    addLayer(vec4(0.2f, 0.4f, 0.6f, 1.0f), kBlendStandard, 1.0f);
    Layer* edited = addLayer(vec4(0.9f, 0.3f, 0.1f, 1.0f), kBlendStandard, 0.5f);
    quantumFillOf(edited)->texture = quantumPaintTexture(11);
    addLayer(vec4(0.5f, 0.7f, 0.25f, 0.8f), kBlendMultiply, 0.7f);
    project->select(edited);

    SmartReference<Image> split = compositeWith(quantum);
    ASSERT_TRUE(quantum->lastKeyChannels.has(kQuantumAlbedo));
    QuantumCompositor::KeySet& keySet = albedoKeys(quantum);
    ASSERT_TRUE(keySet.keyBlue[0] && keySet.keyBlue[1]);
    EXPECT_EQ(keySet.keys[0].image->getDesc().format, rux::PIXEL_FORMAT_RG16);
    EXPECT_EQ(keySet.keyBlue[1]->getDesc().format, rux::PIXEL_FORMAT_R16);
    // Painting again draws from the split keys without making them anew.
    SmartReference<TextureResource> keptKey = keySet.keys[0].image;
    quantumFillOf(edited)->textureVersion += 1;
    split = compositeWith(quantum);
    EXPECT_EQ(keySet.keys[0].image.get(), keptKey.get());
    keptKey = nullptr;

    keySet.splitBlue = false;
    quantum->clearCaches();
    SmartReference<Image> whole = compositeWith(quantum);
    ASSERT_TRUE(quantum->lastKeyChannels.has(kQuantumAlbedo));
    EXPECT_FALSE(keySet.keyBlue[0]);
    ASSERT_TRUE(split && whole);
    const uint64_t bytes = split->getRowSize() * split->getHeight();
    ASSERT_EQ(bytes, whole->getRowSize() * whole->getHeight());
    EXPECT_EQ(std::memcmp(split->getData(), whole->getData(), bytes), 0);

    SmartReference<Image> grph = compositeWith(project->getFinalCompositor());
    ASSERT_TRUE(grph);
    const auto* a = reinterpret_cast<const uint16_t*>(split->getData());
    const auto* b = reinterpret_cast<const uint16_t*>(grph->getData());
    int largest = 0;
    for (uint64_t i = 0; i < bytes / 2; ++i)
        largest = std::max(largest, std::abs(int(a[i]) - int(b[i])));
    EXPECT_LE(largest, 2 * 257);
}

// On 8-bit finals the keys are kept in blocks. Linear ones are split at once into BC5 +
// BC4 on the device, from 16-bit or 8-bit compositing keys; keys kept whole in an 8-bit
// compositing format are compressed to BC7 in the background and swapped in by a later
// render; sRGB finals keep whole 16-bit keys. Every render, before and after the swap,
// stays within 2 steps of the graph compositor. An sRGB compositing format is left to
// the graph compositor.
TEST_F(QuantumCompositorGpu, EightBitFinalsKeepTheirKeysInBlocks)
{
    struct BlockCase {
        const char* name;
        uint32_t finalFormat;
        bool wideCompositing;  // switch 13 (6 and 7 off)
        bool split;
        uint8_t keyFormat;  // once the keys are made (and swapped); 0: no keys
        uint32_t jobs;      // BC7 jobs queued after generation
        uint32_t above = kBlendMultiply;
        int largest = 2;
    };
    const BlockCase cases[] = {
        {"linear, 16-bit compositing", LayerProject::kColor8Linear, true, true, rux::PIXEL_FORMAT_BC5, 0},
        {"linear, 8-bit compositing", LayerProject::kColor8Linear, false, true, rux::PIXEL_FORMAT_BC5, 0},
        {"linear, 8-bit compositing, whole", LayerProject::kColor8Linear, false, false, rux::PIXEL_FORMAT_BC7, 2},
        // Piecewise: BC5 + BC4 ends; the curve data stays whole.
        {"linear, 8-bit compositing, Overlay above", LayerProject::kColor8Linear, false, true,
         rux::PIXEL_FORMAT_BC5, 0, kBlendOverlay, 4},
        {"sRGB, 16-bit compositing", LayerProject::kColor8Perceptual, true, true, rux::PIXEL_FORMAT_RGBA16, 0},
        {"sRGB, 8-bit compositing", LayerProject::kColor8Perceptual, false, true, 0, 0},
    };
    const LayerProject::PerfOptions saved = LayerProject::perf;
    for (const BlockCase& c : cases) {
        SCOPED_TRACE(c.name);
        setCompositingSwitches(saved, false, false, c.wideCompositing);
        auto* quantum = remakeLiveQuantum(c.finalFormat);
        ASSERT_NE(quantum, nullptr);
        addLayer(vec4(0.2f, 0.4f, 0.6f, 1.0f), kBlendStandard, 1.0f);
        Layer* edited = addLayer(vec4(0.9f, 0.3f, 0.1f, 1.0f), kBlendStandard, 0.5f);
        auto* content = quantumFillOf(edited);
        content->texture = quantumPaintTexture(11);
        addLayer(vec4(0.5f, 0.7f, 0.25f, 0.8f), c.above, 0.7f);
        project->select(edited);
        albedoKeys(quantum).splitBlue = c.split;

        const auto compare = [&](const char* when) {
            const AgainstGraph run = compareWithGraph(quantum);
            EXPECT_EQ(run.fromKeys, c.keyFormat != 0) << when;
            const QuantumDiff& d = run.diff;
            EXPECT_LE(d.largest, c.largest) << when;
            if (std::getenv("LANTRIX_TEST_IMAGES"))
                std::printf("qc blocks, %s, %s: max %d rms %.3f\n", c.name, when, d.largest, d.rms);
        };
        compare("keys made");
        if (!c.keyFormat)
            continue;
        QuantumCompositor::KeySet& keySet = albedoKeys(quantum);
        ASSERT_TRUE(keySet.keys[0].image && keySet.keys[1].image);
        EXPECT_EQ(keySet.compressJobs.size(), c.jobs) << "never the lower cache";
        for (const SmartReference<TextureCompressJob>& job : keySet.compressJobs)
            TextureCompressJob::jobQueue().wait(job.get());
        const TextureResource* kept = keySet.keys[0].image.get();
        content->textureVersion += 1;
        compare("after painting");
        if (c.keyFormat != rux::PIXEL_FORMAT_BC7) {
            EXPECT_EQ(keySet.keys[0].image.get(), kept) << "painting draws from the same keys";
        }
        content->textureVersion += 1;
        const TextureResource* swapped = keySet.keys[0].image.get();
        compare("painting again");
        EXPECT_EQ(keySet.keys[0].image.get(), swapped) << "painting draws from the same keys";
        EXPECT_TRUE(keySet.compressJobs.empty());
        for (uint32_t i = 0; i < 2; ++i) {
            EXPECT_EQ(keySet.keys[i].image->getDesc().format, c.keyFormat) << "key " << i;
            if (c.keyFormat == rux::PIXEL_FORMAT_BC5) {
                ASSERT_TRUE(keySet.keyBlue[i]);
                EXPECT_EQ(keySet.keyBlue[i]->getDesc().format, rux::PIXEL_FORMAT_BC4);
            } else {
                EXPECT_FALSE(keySet.keyBlue[i]);
            }
        }
        EXPECT_FALSE(ImageFormat::isBlockCompressed(keySet.lowerCache->getDesc().format));
        if (c.above == kBlendOverlay) {
            EXPECT_EQ(keySet.curveMode, QuantumCompositor::Piecewise);
            for (uint32_t i = 0; i < 3; ++i)
                EXPECT_EQ(keySet.curves[i]->getDesc().format, rux::PIXEL_FORMAT_BGRA8) << "curve " << i;
        }
    }
    LayerProject::perf = saved;
}

// One-component finals keep one component per key: R16 for 16-bit finals, BC4 blocks
// for 8-bit ones; the live render expands them into the (value, alpha) compositing form
// and stays within 2 8-bit steps of the graph compositor. Before, no key set was made
// for them at all (their keys could not be read for the checks), and the keys took the
// override's second component as the alpha.
TEST_F(QuantumCompositorGpu, GreyFinalsKeepOneComponentKeys)
{
    struct GreyCase {
        const char* name;
        uint32_t finalFormat;
        uint8_t keyFormat;
        uint32_t above;
        uint32_t curveMode;
        int largest;
        // Inside a group over the base: first in it (its composite translucent, weighed
        // by its alpha as in colour channels) or over an opaque layer of the group, the
        // keys stand for the stack.
        enum { kRoot, kFirstInGroup, kOverOpaqueInGroup } place = kRoot;
    };
    const GreyCase cases[] = {
        {"16-bit", LayerProject::kGray16Linear, rux::PIXEL_FORMAT_R16, kBlendMultiply, QuantumCompositor::Linear, 2},
        {"8-bit", LayerProject::kGray8Linear, rux::PIXEL_FORMAT_BC4, kBlendMultiply, QuantumCompositor::Linear, 2},
        {"8-bit, Overlay above", LayerProject::kGray8Linear, rux::PIXEL_FORMAT_BC4, kBlendOverlay,
         QuantumCompositor::Piecewise, 4},
        {"16-bit, first in a group", LayerProject::kGray16Linear, rux::PIXEL_FORMAT_R16, kBlendMultiply,
         QuantumCompositor::Linear, 2, GreyCase::kFirstInGroup},
        {"8-bit, first in a group", LayerProject::kGray8Linear, rux::PIXEL_FORMAT_BC4, kBlendMultiply,
         QuantumCompositor::Linear, 2, GreyCase::kFirstInGroup},
        {"8-bit, over an opaque layer in a group", LayerProject::kGray8Linear, rux::PIXEL_FORMAT_BC4,
         kBlendMultiply, QuantumCompositor::Linear, 2, GreyCase::kOverOpaqueInGroup},
    };
    for (const GreyCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto* quantum = remakeLiveQuantum(c.finalFormat);
        ASSERT_NE(quantum, nullptr);
        const ChannelFormat final = project->getFinalChannelFormat(kQuantumAlbedo);
        // The channel texture in the final format: one component, the alpha left out.
        rux::TextureDesc textureDesc = final.getTextureDesc(kQuantumTileSide, kQuantumTileSide, false, true);
        textureDesc.loadStore = false;
        project->setChannelSet(kQuantumAlbedo,
                               TextureResourceSet::create(TextureResource::create(textureDesc, nullptr, 0, 1001)));
        // The test fill writes (x, y) into a two-component channel: y is the alpha.
        addLayer(vec4(0.2f, 1.0f, 0.6f, 1.0f), kBlendStandard, 1.0f);
        if (c.place == GreyCase::kOverOpaqueInGroup)
            addLayer(vec4(0.6f, 1.0f, 0.2f, 1.0f), kBlendStandard, 1.0f);
        Layer* edited = addLayer(vec4(0.9f, 0.3f, 0.1f, 1.0f), kBlendStandard, 0.5f);
        if (c.place != GreyCase::kRoot)
            groupLast(c.place == GreyCase::kOverOpaqueInGroup ? 2 : 1, kBlendStandard, 1.0f);
        auto* content = quantumFillOf(edited);
        content->texture = quantumPaintTexture(11);
        // An Overlay of grey 0.5 leaves what lies below as it is: a darker one bends it.
        addLayer(vec4(c.above == kBlendOverlay ? 0.15f : 0.5f, 0.7f, 0.25f, 0.8f), c.above, 0.7f);
        project->select(edited);

        const auto compare = [&](const char* when) {
            SmartReference<Image> quan = compositeWith(quantum);
            EXPECT_TRUE(quantum->lastKeyChannels.has(kQuantumAlbedo)) << when;
            SmartReference<Image> grph = compositeWith(project->getFinalCompositor());
            ASSERT_TRUE(quan && grph);
            ASSERT_EQ(quan->getRowSize() * quan->getHeight(), grph->getRowSize() * grph->getHeight());
            const uint64_t bytes = quan->getRowSize() * quan->getHeight();
            int largest = 0;
            if (final.bits == 16) {
                const auto* a = reinterpret_cast<const uint16_t*>(quan->getData());
                const auto* b = reinterpret_cast<const uint16_t*>(grph->getData());
                for (uint64_t i = 0; i < bytes / 2; ++i)
                    largest = std::max(largest, std::abs(int(a[i]) - int(b[i])));
                largest = (largest + 256) / 257;
            } else {
                largest = quantumDiff(*quan, *grph).largest;
            }
            EXPECT_LE(largest, c.largest) << when;
            if (std::getenv("LANTRIX_TEST_IMAGES"))
                std::printf("qc grey, %s, %s: max %d\n", c.name, when, largest);
        };
        compare("keys made");
        QuantumCompositor::KeySet& keySet = albedoKeys(quantum);
        EXPECT_EQ(keySet.curveMode, c.curveMode);
        for (uint32_t i = 0; i < 2; ++i) {
            ASSERT_TRUE(keySet.keys[i].image);
            EXPECT_EQ(keySet.keys[i].image->getDesc().format, c.keyFormat) << "key " << i;
        }
        const TextureResource* kept = keySet.keys[0].image.get();
        content->textureVersion += 1;
        compare("after painting");
        EXPECT_EQ(keySet.keys[0].image.get(), kept) << "painting draws from the same keys";
    }
}

// The project's memory report counts its channel textures under "Output Buffers" and
// the key sets and scratch texture of the live compositor under "Compositor Data"; the
// peak keeps the largest total.
TEST_F(QuantumCompositorGpu, TheMemoryReportCountsChannelTexturesAndKeySets)
{
    auto* quantum = makeLiveQuantum();
    ASSERT_NE(quantum, nullptr);
    project->options.finalFormats[kQuantumAlbedo] = LayerProject::kColor16Linear;
    addLayer(vec4(0.2f, 0.4f, 0.6f, 1.0f), kBlendStandard, 1.0f);
    Layer* edited = addLayer(vec4(0.9f, 0.3f, 0.1f, 1.0f), kBlendStandard, 0.5f);
    addLayer(vec4(0.5f, 0.7f, 0.25f, 0.8f), kBlendMultiply, 0.7f);
    project->select(edited);
    const ProjectVRAMDetails before = project->getMemoryDetails();
    const uint64_t channelBytes =
        project->getChannelSet(kQuantumAlbedo)->at(UDIMTile{})->getDesc().getMemorySize();
    EXPECT_EQ(before.categoryBytes[4], channelBytes);
    EXPECT_EQ(before.categoryBytes[10], 0u) << "no keys yet";

    compositeWith(quantum);
    ASSERT_TRUE(quantum->lastKeyChannels.has(kQuantumAlbedo));
    const QuantumCompositor::QuantumTileData* data = quantum->getTileData(UDIMTile{});
    const QuantumCompositor::KeySet& keySet = data->keySets[kQuantumAlbedo];
    ASSERT_TRUE(keySet.keyBlue[0] && keySet.keyBlue[1] && keySet.lowerCache && data->interpolatorCache);
    uint64_t keyBytes = keySet.lowerCache->getDesc().getMemorySize() + data->interpolatorCache->getDesc().getMemorySize();
    for (uint32_t i = 0; i < 2; ++i)
        keyBytes += keySet.keys[i].image->getDesc().getMemorySize() + keySet.keyBlue[i]->getDesc().getMemorySize();
    const ProjectVRAMDetails after = project->getMemoryDetails();
    EXPECT_EQ(after.categoryBytes[10], keyBytes) << "two split keys, the lower cache once, the scratch texture";
    EXPECT_EQ(after.categoryBytes[4], channelBytes);
    EXPECT_EQ(after.maxBytes, after.totalBytes);

    quantum->clearCaches();
    const ProjectVRAMDetails cleared = project->getMemoryDetails();
    EXPECT_LT(cleared.totalBytes, after.totalBytes);
    EXPECT_EQ(cleared.maxBytes, after.totalBytes) << "the peak stays";
}

// While the edited layer's mask is painted, keys made with the whole mask overridden
// blend by the mask stack: Linear keys (at 0 and 1) where the stack follows the mask in
// proportion (Multiply above), Piecewise ones along six mask levels where it bends
// (Overlay above), within the bounds of the layer's own keys. Painting the mask again
// draws from the same keys; a change of the layer's content makes them anew.
TEST_F(QuantumCompositorGpu, MaskModeKeysFollowTheMaskStack)
{
    auto* quantum = makeLiveQuantum();
    ASSERT_NE(quantum, nullptr);
    struct MaskCase {
        const char* name;
        uint32_t above;
        uint32_t curveMode;
        int largest;
        double rms;
        bool inGroup = false;  // the masked layer inside a group over the base
    };
    const MaskCase cases[] = {
        {"Multiply above", kBlendMultiply, QuantumCompositor::Linear, 2, 2.0},
        {"Overlay above", kBlendOverlay, QuantumCompositor::Piecewise, 4, 1.0},
        // First in its group the layer fades in from transparent black by its mask: the
        // stack bends with the mask, and six fitted levels stand for it.
        {"Multiply above, in a group", kBlendMultiply, QuantumCompositor::Piecewise, 4, 1.0, true},
    };
    for (const MaskCase& c : cases) {
        SCOPED_TRACE(c.name);
        clearStack();
        addLayer(vec4(0.2f, 0.4f, 0.6f, 1.0f), kBlendStandard, 1.0f);
        Layer* edited = addLayer(vec4(0.9f, 0.3f, 0.1f, 1.0f), kBlendStandard, 0.8f);
        if (c.inGroup)
            groupLast(1, kBlendStandard, 0.9f);
        addLayer(vec4(0.5f, 0.7f, 0.25f, 0.8f), c.above, 0.7f);
        auto* maskBase = new CompositorTestFillEffect(vec4(0.5f, 0.5f, 0.5f, 1.0f));
        maskBase->setOwner(edited);
        maskBase->texture = quantumPaintTexture(11);
        edited->maskEffect = SmartReference<LayerEffect>(maskBase);
        Layer* stroke = addMaskStroke(edited);
        CompositorTestFillEffect* strokeFill = quantumFillOf(stroke);
        project->select(stroke);

        const auto compare = [&](const char* when) {
            const AgainstGraph run = compareWithGraph(quantum);
            EXPECT_TRUE(run.fromKeys) << when;
            const QuantumDiff& d = run.diff;
            EXPECT_LE(d.largest, c.largest) << when;
            EXPECT_LE(d.rms, c.rms) << when;
            if (std::getenv("LANTRIX_TEST_IMAGES"))
                std::printf("qc mask, %s, %s: max %d rms %.3f\n", c.name, when, d.largest, d.rms);
        };
        compare("first");
        EXPECT_TRUE(quantum->maskMode);
        QuantumCompositor::KeySet& keySet = albedoKeys(quantum);
        EXPECT_EQ(keySet.curveMode, c.curveMode);

        // Painting the mask: the same keys, the new mask.
        const TextureResource* kept = keySet.keys[0].image.get();
        strokeFill->texture = quantumPaintTexture(12);
        strokeFill->textureVersion += 1;
        compare("after painting the mask");
        EXPECT_EQ(keySet.keys[0].image.get(), kept) << "painting the mask keeps the keys";

        // The layer's own content is in the mask keys: changing it makes them anew.
        quantumFillOf(edited)->color = vec4(0.1f, 0.8f, 0.3f, 1.0f);
        compare("after a content change");
    }
}

// Making keys shows a progress window for the tile's generation, closed when the render
// ends; a render from keys already made shows none.
TEST_F(QuantumCompositorGpu, KeyGenerationShowsProgressUntilTheRenderEnds)
{
    auto* quantum = makeLiveQuantum();
    ASSERT_NE(quantum, nullptr);
    addLayer(vec4(0.2f, 0.4f, 0.6f, 1.0f), kBlendStandard, 1.0f);
    Layer* edited = addLayer(vec4(0.9f, 0.3f, 0.1f, 1.0f), kBlendStandard, 1.0f);
    project->select(edited);
    struct Step {
        std::string title, label;
        float value;
    };
    std::vector<Step> steps;
    Progress::setListener([&](uint32_t row, float value) {
        const Progress::Panel* panel = Progress::getPanel();
        ASSERT_TRUE(panel);
        steps.push_back({panel->title, panel->rows[row].label, value});
    });
    compositeWith(quantum);
    EXPECT_TRUE(quantum->lastKeyChannels.has(kQuantumAlbedo));
    EXPECT_FALSE(Progress::isOpen());
    ASSERT_FALSE(steps.empty());
    for (const Step& step : steps) {
        EXPECT_EQ(step.title, "Processing Layer");
        EXPECT_GE(step.value, 0.0f);
        EXPECT_LE(step.value, 1.0f);
    }
    EXPECT_EQ(steps.back().label, "Processing layer - Generating Data...");
    EXPECT_FLOAT_EQ(steps.back().value, 1.0f) << "one tile, one channel: done when its keys are";

    steps.clear();
    quantumFillOf(edited)->color = vec4(0.1f, 0.8f, 0.3f, 1.0f);
    compositeWith(quantum);
    EXPECT_TRUE(quantum->lastKeyChannels.has(kQuantumAlbedo));
    EXPECT_TRUE(steps.empty()) << "the keys were there";

    // A stack that needs curves: the fitting says "Preparing" in the first half of the
    // bar, the full-size images "Generating Data..." in the second.
    clearStack();
    addEditedStack(kBlendOverlay);
    compositeWith(quantum);
    EXPECT_TRUE(quantum->lastKeyChannels.has(kQuantumAlbedo));
    EXPECT_EQ(albedoKeys(quantum).curveMode, QuantumCompositor::Piecewise);
    const auto preparing = std::find_if(steps.begin(), steps.end(), [](const Step& step) {
        return step.label == "Processing layer - Preparing";
    });
    ASSERT_NE(preparing, steps.end()) << "the fitting shows no progress";
    EXPECT_LE(preparing->value, 0.5f);
    const auto generating = std::find_if(preparing, steps.end(), [](const Step& step) {
        return step.label == "Processing layer - Generating Data...";
    });
    ASSERT_NE(generating, steps.end());
    EXPECT_FLOAT_EQ(generating->value, 0.5f);
    for (size_t i = 1; i < steps.size(); ++i)
        EXPECT_GE(steps[i].value, steps[i - 1].value) << "the bar goes back at step " << i;
    EXPECT_FLOAT_EQ(steps.back().value, 1.0f);
    Progress::setListener(nullptr);
}

// A layer above whose content varies from texel to texel: Overlay bends every texel's
// response at the same input, which the fitting finds; Color Dodge bends each texel at
// its own input, which six sample values cannot follow, so the graph compositor draws
// (exactly) instead of keys visibly off.
TEST_F(QuantumCompositorGpu, TexturedBlendsAboveFitOrFallBack)
{
    auto* quantum = makeLiveQuantum();
    ASSERT_NE(quantum, nullptr);
    const SmartReference<TextureResource> paint = quantumPaintTexture(11);
    const SmartReference<TextureResource> repaint = quantumPaintTexture(12);
    ASSERT_TRUE(paint && repaint);
    const QuantumCompareCase cases[] = {
        {"overlay_textured", kBlendOverlay, "Overlay", 1.0f, true, 4, 1.0, true},
        {"colordodge_textured", kBlendColorDodge, "Color Dodge", 1.0f, false, 0, 0.0, true},
    };
    for (const QuantumCompareCase& c : cases)
        compareCase(quantum, c, paint, repaint);
}

// The edited layer inside groups: the stack below it is what its group holds below it,
// translucent where the group starts with it, and its group blends into the stack.
// Blends straight in colour and coverage (Standard, Multiply) come from keys, over a
// translucent group with the transparent key, within 2 steps of the graph compositor,
// before and after painting; a pass-through group, whose children composite onto the
// stack itself, and a group whose blend bends (Color Dodge) go to the graph compositor.
TEST_F(QuantumCompositorGpu, LayersInsideGroupsComeFromKeys)
{
    auto* quantum = makeLiveQuantum();
    ASSERT_NE(quantum, nullptr);
    const SmartReference<TextureResource> paint = quantumPaintTexture(11);
    const SmartReference<TextureResource> repaint = quantumPaintTexture(12);
    ASSERT_TRUE(paint && repaint);
    const struct {
        const char* name;
        uint32_t groupBlend;
        float groupOpacity;
        float belowAlpha;        // a layer under the edited one in the group: its alpha (0: none)
        float editedOpacity;
        bool nested;             // the group inside another group
        uint32_t above;          // the blend of the layer over the group
        bool fromKeys;
        bool transparentKey;
        bool belowHidden = false;  // the layer under the edited one hidden: nothing below
    } cases[] = {
        {"over a hidden layer", kBlendStandard, 1.0f, 1.0f, 1.0f, false, kBlendMultiply, true, true, true},
        {"first in a group", kBlendStandard, 1.0f, 0.0f, 1.0f, false, kBlendMultiply, true, true},
        {"over a translucent layer", kBlendStandard, 1.0f, 0.6f, 1.0f, false, kBlendScreen, true, true},
        {"over an opaque layer", kBlendStandard, 0.7f, 1.0f, 1.0f, false, kBlendScreen, true, false},
        {"group at 0.6, layer at 0.5", kBlendStandard, 0.6f, 0.0f, 0.5f, false, kBlendStandard, true, true},
        {"nested groups", kBlendStandard, 0.8f, 0.6f, 1.0f, true, kBlendMultiply, true, true},
        {"pass-through group", Layer::kBlendPassThru, 1.0f, 0.0f, 1.0f, false, kBlendMultiply, false, false},
        {"multiply group", kBlendMultiply, 1.0f, 0.0f, 1.0f, false, kBlendStandard, true, true},
        {"color dodge group", kBlendColorDodge, 1.0f, 0.0f, 1.0f, false, kBlendStandard, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        project->clearSelection();
        Layer* root = project->getRootLayer();
        root->colorChildren.clear();
        addLayer(vec4(0.2f, 0.4f, 0.6f, 1.0f), kBlendStandard, 1.0f);
        if (c.belowAlpha > 0.0f)
            addLayer(vec4(0.7f, 0.2f, 0.5f, c.belowAlpha), kBlendStandard, c.belowAlpha < 1.0f ? 0.8f : 1.0f)->visible =
                !c.belowHidden;
        Layer* edited = addLayer(vec4(0.9f, 0.3f, 0.1f, 1.0f), kBlendStandard, c.editedOpacity);
        groupLast(c.belowAlpha > 0.0f ? 2 : 1, c.groupBlend, c.groupOpacity);
        if (c.nested)
            groupLast(1, kBlendStandard, 0.9f);
        auto* content = quantumFillOf(edited);
        content->texture = paint;
        addLayer(vec4(0.5f, 0.7f, 0.25f, 0.8f), c.above, 0.7f);
        project->select(edited);

        for (const char* step : {"first render", "after painting"}) {
            SCOPED_TRACE(step);
            const AgainstGraph run = compareWithGraph(quantum);
            const QuantumCompositor::KeySet& keySet = albedoKeys(quantum);
            EXPECT_EQ(run.fromKeys, c.fromKeys);
            EXPECT_EQ(bool(keySet.transparentKey), c.transparentKey);
            if (c.fromKeys)
                EXPECT_EQ(keySet.curveMode, QuantumCompositor::Linear);
            const QuantumDiff& d = run.diff;
            EXPECT_LE(d.largest, 2);
            if (std::getenv("LANTRIX_TEST_IMAGES"))
                std::printf("qc group %s, %s: max %d rms %.3f keys %d\n", c.name, step, d.largest, d.rms,
                            int(run.fromKeys));
            content->texture = repaint;
            content->textureVersion += 1;
        }
    }
}

// A part-covering layer first in a group, where the blend above the group bends: the
// final follows the group's composite over what lies below it, which equals that of an
// opaque input there, so Piecewise keys over the group's backing stand for the stack
// (within the bounds of the bending blends: max 4 steps, rms 1). Where the group itself
// bends (Color Dodge) or is translucent over a translucent stack the graph compositor
// draws; a layer over an opaque one in the group needs no backing.
TEST_F(QuantumCompositorGpu, PiecewiseKeysStandOverATranslucentGroup)
{
    auto* quantum = makeLiveQuantum();
    ASSERT_NE(quantum, nullptr);
    const SmartReference<TextureResource> paint = quantumPaintTexture(11);
    const SmartReference<TextureResource> repaint = quantumPaintTexture(12);
    ASSERT_TRUE(paint && repaint);
    // Where the group lies: under the root, inside another group over an opaque layer
    // there, or first in another group.
    enum Place { kAtRoot, kInGroupOverOpaque, kFirstInGroup };
    const struct {
        const char* name;
        uint32_t above;
        uint32_t groupBlend;
        float groupOpacity;
        float baseAlpha;  // the layer under the group
        uint32_t finalFormat;
        bool fromKeys;
        bool backed;
        Place place = kAtRoot;
    } cases[] = {
        {"Overlay above", kBlendOverlay, kBlendStandard, 1.0f, 1.0f, LayerProject::kColor8Linear, true, true},
        {"Color Dodge above, group at 0.6", kBlendColorDodge, kBlendStandard, 0.6f, 1.0f,
         LayerProject::kColor8Linear, true, true},
        {"grey, Overlay above", kBlendOverlay, kBlendStandard, 1.0f, 1.0f, LayerProject::kGray8Linear, true, true},
        {"Color Dodge group", kBlendOverlay, kBlendColorDodge, 1.0f, 1.0f, LayerProject::kColor8Linear, false, false},
        {"over a translucent base", kBlendOverlay, kBlendStandard, 1.0f, 0.5f, LayerProject::kColor8Linear, false,
         false},
        {"nested, over an opaque layer", kBlendOverlay, kBlendStandard, 1.0f, 1.0f, LayerProject::kColor8Linear, true,
         true, kInGroupOverOpaque},
        {"nested, first in the outer group", kBlendOverlay, kBlendStandard, 1.0f, 1.0f, LayerProject::kColor8Linear,
         false, false, kFirstInGroup},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        clearStack();
        project->options.finalFormats[kQuantumAlbedo] = c.finalFormat;
        const ChannelFormat final = project->getFinalChannelFormat(kQuantumAlbedo);
        rux::TextureDesc textureDesc = final.getTextureDesc(kQuantumTileSide, kQuantumTileSide, false, true);
        textureDesc.loadStore = false;
        project->setChannelSet(kQuantumAlbedo,
                               TextureResourceSet::create(TextureResource::create(textureDesc, nullptr, 0, 1001)));
        const bool grey = final.components < 3;
        // A grey fill's colour is (value, alpha).
        addLayer(grey ? vec4(0.2f, c.baseAlpha, 0.0f, 0.0f) : vec4(0.2f, 0.4f, 0.6f, c.baseAlpha), kBlendStandard,
                 1.0f);
        if (c.place == kInGroupOverOpaque)
            addLayer(vec4(0.6f, 0.3f, 0.7f, 1.0f), kBlendStandard, 1.0f);
        Layer* edited = addLayer(vec4(0.9f, 0.3f, 0.1f, 1.0f), kBlendStandard, 1.0f);
        groupLast(1, c.groupBlend, c.groupOpacity);
        if (c.place != kAtRoot)
            groupLast(c.place == kInGroupOverOpaque ? 2 : 1, kBlendStandard, 1.0f);
        auto* content = quantumFillOf(edited);
        content->texture = paint;
        addLayer(grey ? vec4(0.8f, 0.8f, 0.0f, 0.0f) : vec4(0.8f, 0.7f, 0.25f, 0.8f), c.above, 0.7f);
        project->select(edited);
        for (const char* step : {"first render", "after painting"}) {
            SCOPED_TRACE(step);
            const AgainstGraph run = compareWithGraph(quantum);
            const QuantumCompositor::KeySet& keySet = albedoKeys(quantum);
            EXPECT_EQ(run.fromKeys, c.fromKeys);
            EXPECT_EQ(bool(keySet.groupBacking), c.backed);
            if (c.backed)
                EXPECT_EQ(keySet.curveMode, QuantumCompositor::Piecewise);
            if (c.fromKeys) {
                EXPECT_LE(run.diff.largest, 4);
                EXPECT_LE(run.diff.rms, 1.0);
            } else {
                EXPECT_EQ(run.diff.largest, 0) << "the graph compositor's own";
            }
            if (std::getenv("LANTRIX_TEST_IMAGES"))
                std::printf("qc backed %s, %s: max %d rms %.3f keys %d\n", c.name, step, run.diff.largest,
                            run.diff.rms, int(run.fromKeys));
            content->texture = repaint;
            content->textureVersion += 1;
        }
        content->texture = paint;
    }
}

// An adjustment directly under the root and a group (what editing an adjustment inside
// it resolves to) are edited like a paint layer: the keys hold the stack with their
// composite replaced, the live pass composites them alone over the stack below. A
// change of the adjustment, or inside the group, keeps the keys (the same images) and
// the finals stay within 2 steps of the graph compositor.
TEST_F(QuantumCompositorGpu, AdjustmentsAndGroupsAreEditedFromKeys)
{
    auto* quantum = makeLiveQuantum();
    ASSERT_NE(quantum, nullptr);
    const SmartReference<TextureResource> paint = quantumPaintTexture(11);
    const SmartReference<TextureResource> repaint = quantumPaintTexture(12);
    ASSERT_TRUE(paint && repaint);
    for (const bool group : {false, true}) {
        SCOPED_TRACE(group ? "group" : "adjustment");
        project->clearSelection();
        Layer* root = project->getRootLayer();
        root->colorChildren.clear();
        addLayer(vec4(0.2f, 0.4f, 0.6f, 1.0f), kBlendStandard, 1.0f);
        Layer* edited = nullptr;
        CompositorTestFillEffect* changed = nullptr;
        if (group) {
            addLayer(vec4(0.9f, 0.3f, 0.1f, 1.0f), kBlendStandard, 0.9f);
            Layer* child = addLayer(vec4(0.1f, 0.6f, 0.8f, 0.7f), kBlendStandard, 0.9f);
            changed = quantumFillOf(child);
            edited = groupLast(2, kBlendStandard, 0.8f);
        } else {
            edited = addLayer(vec4(0.9f, 0.3f, 0.1f, 1.0f), kBlendStandard, 0.7f);
            changed = quantumFillOf(edited);
            changed->adjustment = true;
        }
        changed->texture = paint;
        addLayer(vec4(0.5f, 0.7f, 0.25f, 0.8f), kBlendMultiply, 0.7f);
        project->select(edited);
        ASSERT_EQ(quantum->getQuantumLayer(), edited);

        const TextureResource* key = nullptr;
        for (const char* step : {"first render", "after a change"}) {
            SCOPED_TRACE(step);
            const AgainstGraph run = compareWithGraph(quantum);
            EXPECT_TRUE(run.fromKeys);
            const TextureResource* now = albedoKeys(quantum).keys[1].image.get();
            EXPECT_NE(now, nullptr);
            if (key)
                EXPECT_EQ(now, key) << "keys made again";
            key = now;
            EXPECT_LE(run.diff.largest, 2);
            changed->texture = repaint;
            changed->textureVersion += 1;
        }
    }
}

// The edited layer's blend mode changed between two live composites (the layer window's
// blend list while the layer is selected): what the keys show follows, as the graph
// compositor composites it.
TEST_F(QuantumCompositorGpu, ABlendModeChangeOfTheEditedLayerIsFollowed)
{
    auto* quantum = makeLiveQuantum();
    ASSERT_NE(quantum, nullptr);
    const SmartReference<TextureResource> paint = quantumPaintTexture(21);
    ASSERT_TRUE(paint);
    addLayer(vec4(0.2f, 0.4f, 0.6f, 1.0f), kBlendStandard, 1.0f);
    Layer* edited = addLayer(vec4(0.9f, 0.3f, 0.1f, 1.0f), kBlendStandard, 0.7f);
    quantumFillOf(edited)->texture = paint;
    addLayer(vec4(0.5f, 0.7f, 0.25f, 0.8f), kBlendMultiply, 0.7f);
    project->select(edited);
    for (const uint32_t blend : {kBlendStandard, kBlendMultiply, kBlendScreen, kBlendStandard}) {
        SCOPED_TRACE(::testing::Message() << "blend " << blend);
        for (int32_t c = 0; c < kChannelCount; ++c)
            edited->blend[c] = blend;
        project->layerChanged(edited, "blend mode changed");
        const AgainstGraph run = compareWithGraph(quantum);
        EXPECT_TRUE(run.fromKeys) << "the layer's blend is applied to its own composite, below the keys";
        EXPECT_LE(run.diff.largest, 2) << "rms " << run.diff.rms;
    }
}

// A fill adjustment that says it reads its neighbours, as a blur does.
class QuantumNeighbourFill : public CompositorTestFillEffect {
public:
    QuantumNeighbourFill() : CompositorTestFillEffect(vec4(0.3f, 0.6f, 0.2f, 1.0f), 0x51424C52) { adjustment = true; }
    bool needsNeighbours() const override { return true; }
};

// An adjustment that reads its neighbours changes with the texels around the one
// under it: keys of uniform inputs cannot stand for it above the edited layer, so the
// graph compositor draws. Below the edited layer, hidden, or inside a group of its own
// (which composites only its children) it reads nothing the edited layer gives.
TEST_F(QuantumCompositorGpu, NeighbourReadingAdjustmentsAboveFallBack)
{
    auto* quantum = makeLiveQuantum();
    ASSERT_NE(quantum, nullptr);
    const SmartReference<TextureResource> paint = quantumPaintTexture(11);
    ASSERT_TRUE(paint);
    enum Place { kAbove, kBelow, kHiddenAbove, kInPassThruGroupAbove, kInGroupAbove };
    const struct {
        const char* name;
        Place place;
        bool fromKeys;
    } cases[] = {
        {"above", kAbove, false},
        {"below", kBelow, true},
        {"hidden above", kHiddenAbove, true},
        {"in a pass-through group above", kInPassThruGroupAbove, false},
        {"in a group above", kInGroupAbove, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        project->clearSelection();
        Layer* root = project->getRootLayer();
        root->colorChildren.clear();
        addLayer(vec4(0.2f, 0.4f, 0.6f, 1.0f), kBlendStandard, 1.0f);
        SmartReference<Layer> reader(new Layer);
        reader->effect = SmartReference<LayerEffect>(new QuantumNeighbourFill);
        reader->effect->setOwner(reader.get());
        reader->uid = Layer::generateUID();
        for (int32_t ch = 0; ch < kChannelCount; ++ch) {
            reader->blend[ch] = kBlendStandard;
            reader->opacity[ch] = 1.0f;
        }
        reader->visible = c.place != kHiddenAbove;
        if (c.place == kBelow) {
            reader->parent = root;
            root->colorChildren.push_back(reader);
        }
        Layer* edited = addLayer(vec4(0.9f, 0.3f, 0.1f, 1.0f), kBlendStandard, 1.0f);
        quantumFillOf(edited)->texture = paint;
        if (c.place == kAbove || c.place == kHiddenAbove) {
            reader->parent = root;
            root->colorChildren.push_back(reader);
        } else if (c.place == kInPassThruGroupAbove || c.place == kInGroupAbove) {
            reader->parent = root;
            root->colorChildren.push_back(reader);
            groupLast(1, c.place == kInPassThruGroupAbove ? Layer::kBlendPassThru : kBlendStandard, 1.0f);
        }
        project->select(edited);
        const AgainstGraph run = compareWithGraph(quantum);
        EXPECT_EQ(run.fromKeys, c.fromKeys);
        EXPECT_LE(run.diff.largest, 2);
    }
}

// A sync point that counts the frames that record its passes (where its maps are made).
class QuantumSyncPointFill : public CompositorTestFillEffect {
public:
    QuantumSyncPointFill() : CompositorTestFillEffect(vec4(0.0f, 0.0f, 0.0f, 0.0f), kEffectTypeSyncPoint) {}
    void setupTilesAndChannels(GraphRender& context, std::vector<GraphEffectWork>& work) const override
    {
        ++setUps;
        CompositorTestFillEffect::setupTilesAndChannels(context, work);
    }
    mutable int setUps = 0;
};

// A composite that brings the sync points up to date makes their maps from the stack
// as it is: with a visible sync point the graph compositor draws it (the point records
// its passes again after a paint change), while other composites, and one whose sync
// point is hidden, come from the keys.
TEST_F(QuantumCompositorGpu, ACompositeUpdatingSyncPointsIsTheGraphCompositors)
{
    auto* quantum = makeLiveQuantum();
    ASSERT_NE(quantum, nullptr);
    const SmartReference<TextureResource> paint = quantumPaintTexture(11);
    ASSERT_TRUE(paint);
    addLayer(vec4(0.2f, 0.4f, 0.6f, 1.0f), kBlendStandard, 1.0f);
    Layer* edited = addLayer(vec4(0.9f, 0.3f, 0.1f, 1.0f), kBlendStandard, 1.0f);
    quantumFillOf(edited)->texture = paint;
    // The sync point composites nothing of its own.
    Layer* sync = addLayer(vec4(0.0f, 0.0f, 0.0f, 0.0f), kBlendStandard, 1.0f);
    auto* point = new QuantumSyncPointFill;
    sync->effect = SmartReference<LayerEffect>(point);
    sync->effect->setOwner(sync);
    ASSERT_TRUE(sync->isSyncPoint());
    project->select(edited);
    compositeWith(quantum);
    ASSERT_TRUE(quantum->lastKeyChannels.has(kQuantumAlbedo)) << "keys made";
    const struct {
        const char* name;
        bool visible;
        uint32_t flags;
        bool fromKeys;
    } cases[] = {
        {"a plain composite", true, 0, true},
        {"updating the sync points", true, 0x20, false},
        {"the sync point hidden", false, 0x20, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sync->visible = c.visible;
        // A paint change: the keys stay valid.
        quantumFillOf(edited)->textureVersion += 1;
        Compositor::Config config;
        config.flags = c.flags;
        const int setUps = point->setUps;
        SmartReference<Image> quan = compositeWith(quantum, config);
        EXPECT_EQ(quantum->lastKeyChannels.has(kQuantumAlbedo), c.fromKeys);
        EXPECT_EQ(point->setUps > setUps, !c.fromKeys) << "the sync point's passes recorded";
        SmartReference<Image> grph = compositeWith(project->getFinalCompositor(), config);
        ASSERT_TRUE(quan && grph);
        EXPECT_LE(quantumDiff(*quan, *grph).largest, 2);
    }
}

// The error histogram of two renders binned by the input level, against numpy on the
// same bytes: every bin's sum of squared 8-bit errors and count agree exactly. Cases:
// four components binned by their own level, four binned by a one-channel level
// (uMonoLevel), and one-channel renders (the one-component shader).
TEST_F(QuantumCompositorGpu, ErrorHistogramMatchesNumpy)
{
    if (!testing::havePillow())
        GTEST_SKIP() << "numpy is not installed for /usr/bin/python3";
    struct Case {
        const char* name;
        uint8_t renderFormat;
        uint8_t levelFormat;
    };
    const Case cases[] = {
        {"rgba", rux::PIXEL_FORMAT_RGBA8, rux::PIXEL_FORMAT_RGBA8},
        {"rgba-mono-level", rux::PIXEL_FORMAT_RGBA8, rux::PIXEL_FORMAT_R8},
        {"r8", rux::PIXEL_FORMAT_R8, rux::PIXEL_FORMAT_R8},
    };
    constexpr uint32_t side = kQuantumTileSide;
    testing::StreamTestFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t renderComponents = c.renderFormat == rux::PIXEL_FORMAT_R8 ? 1 : 4;
        const uint32_t levelComponents = c.levelFormat == rux::PIXEL_FORMAT_R8 ? 1 : 4;
        // The test render is the reference off by a few steps, now and then by many,
        // and clamped at both ends (so 0 and 255 are hit).
        std::string reference(side * side * renderComponents, '\0'), test(reference);
        std::string level(side * side * levelComponents, '\0');
        for (size_t i = 0; i < reference.size(); ++i) {
            const uint32_t h = uint32_t(i * 2654435761u) ^ uint32_t(i >> 5);
            reference[i] = char(uint8_t(h >> 8));
            int delta = int((h >> 20) % 7) - 3;
            if ((h & 63) == 0)
                delta *= 40;
            test[i] = char(uint8_t(std::clamp(int(uint8_t(reference[i])) + delta, 0, 255)));
        }
        for (size_t i = 0; i < level.size(); ++i)
            level[i] = char(uint8_t((i * 7 + (i >> 9)) & 255));
        auto upload = [&](const std::string& bytes, uint8_t format) {
            rux::TextureDesc desc;
            desc.width = desc.height = uint16_t(side);
            desc.format = format;
            desc.renderTarget = true;
            SmartReference<Image> image(Image::create(ImageDesc(side, side, format)));
            std::memcpy(image->getData(), bytes.data(), bytes.size());
            return TextureResource::create(desc, image, 0, 1001);
        };
        SmartReference<TextureResource> referenceTexture = upload(reference, c.renderFormat);
        SmartReference<TextureResource> testTexture = upload(test, c.renderFormat);
        SmartReference<TextureResource> levelTexture = upload(level, c.levelFormat);
        ASSERT_TRUE(referenceTexture && testTexture && levelTexture);

        rux::Buffer buffer;
        uint32_t words[512];
        ASSERT_TRUE(QuantumTesting::readErrorHistogram(&referenceTexture->getTexture(), &testTexture->getTexture(),
                                                       &levelTexture->getTexture(), buffer, words));

        const std::string referencePath = folder.file("reference.raw"), testPath = folder.file("test.raw"),
                          levelPath = folder.file("level.raw");
        testing::StreamTestFolder::put(referencePath, reference);
        testing::StreamTestFolder::put(testPath, test);
        testing::StreamTestFolder::put(levelPath, level);
        int status = -1;
        const std::string out = testing::runPython(
            "import numpy as np\n"
            "n = " + std::to_string(renderComponents) + "\n"
            "r = np.fromfile('" + referencePath + "', np.uint8).astype(np.int64).reshape(-1, n)\n"
            "t = np.fromfile('" + testPath + "', np.uint8).astype(np.int64).reshape(-1, n)\n"
            "l = np.fromfile('" + levelPath + "', np.uint8).astype(np.int64).reshape(-1, " +
            std::to_string(levelComponents) + ")\n"
            "if l.shape[1] != n: l = np.repeat(l[:, :1], n, axis=1)\n"
            "e = (r - t) ** 2\n"
            "s = np.bincount(l.ravel(), weights=e.ravel(), minlength=256).astype(np.int64)\n"
            "c = np.bincount(l.ravel(), minlength=256)\n"
            "print(' '.join('%d %d' % (a, b) for a, b in zip(s, c)))\n",
            &status);
        ASSERT_EQ(status, 0) << out;
        std::istringstream numpyWords(out);
        uint64_t expected = 0, counted = 0, mismatches = 0;
        for (uint32_t w = 0; w < 512; ++w) {
            ASSERT_TRUE(numpyWords >> expected) << "word " << w;
            if (words[w] != expected && mismatches++ < 8)
                ADD_FAILURE() << (w % 2 ? "count" : "sum") << " of bin " << w / 2 << ": " << words[w] << " != "
                              << expected;
            if (w % 2)
                counted += words[w];
        }
        EXPECT_EQ(mismatches, 0u);
        EXPECT_EQ(counted, uint64_t(side) * side * renderComponents);

        const QCErrorData measured = QuantumTesting::buildErrorHistogram(
            &referenceTexture->getTexture(), &testTexture->getTexture(), &levelTexture->getTexture(), buffer);
        EXPECT_EQ(measured.rms, QCErrorData::fromHistogram(words).rms);
        EXPECT_GT(measured.rms, 0.0f);
    }
    // A missing render is no measure, not a perfect one.
    rux::Buffer buffer;
    SmartReference<TextureResource> some = quantumGpuTexture(side, side, rux::PIXEL_FORMAT_RGBA8, true);
    const QCErrorData none =
        QuantumTesting::buildErrorHistogram(&some->getTexture(), nullptr, &some->getTexture(), buffer);
    EXPECT_FALSE(none.measured());
}

// Normal and Bump both drawn from keys: the bump still tilts the normals once, as the
// graph compositor's composite of the same stack does (without the merge the two differ
// by the tilt).
TEST_F(QuantumCompositorGpu, TheBumpTiltsNormalsDrawnFromKeys)
{
    auto* quantum = makeLiveQuantum();
    ASSERT_NE(quantum, nullptr);
    constexpr int32_t kNormal = 1, kBump = 12;
    const ChannelBitmask both((1u << kNormal) | (1u << kBump));
    project->channels = both;
    project->getRootLayer()->channels = both;
    for (int32_t channel : {kNormal, kBump}) {
        rux::TextureDesc desc = (channel == kBump ? ChannelFormat(1, 16, false) : ChannelFormat(4, 8, false))
                                    .getTextureDesc(kQuantumTileSide, kQuantumTileSide, false, true);
        desc.loadStore = false;
        project->setChannelSet(channel, TextureResourceSet::create(TextureResource::create(desc, nullptr, 0, 1001)));
    }
    // Green 1 below: the Bump channel (value and alpha) takes its alpha from it, and keys
    // stand only for a stack that is opaque below the edited layer.
    addLayer(vec4(0.5f, 1.0f, 1.0f, 1.0f), kBlendStandard, 1.0f);
    Layer* edited = addLayer(vec4(1.0f, 1.0f, 1.0f, 1.0f), kBlendStandard, 0.5f);
    // A horizontal ramp in red (the bump's one component), flat in green and blue.
    SmartReference<Image> image(Image::create(ImageDesc(kQuantumTileSide, kQuantumTileSide, rux::PIXEL_FORMAT_BGRA8)));
    for (uint32_t y = 0; y < kQuantumTileSide; ++y)
        for (uint32_t x = 0; x < kQuantumTileSide; ++x) {
            uint8_t* p = image->getData() + y * image->getRowSize() + x * 4;
            p[0] = 255, p[1] = 128, p[2] = uint8_t(x * 2), p[3] = 255;
        }
    rux::TextureDesc rampDesc;
    rampDesc.width = rampDesc.height = uint16_t(kQuantumTileSide);
    rampDesc.format = rux::PIXEL_FORMAT_BGRA8;
    rampDesc.renderTarget = true;
    quantumFillOf(edited)->texture =
        TextureResource::create(rampDesc, image, 0, 1001);
    project->select(edited);

    auto normalsWith = [&](Compositor* compositor) {
        project->contentChanged(both);
        compositor->gather(both, true, 0);
        compositor->render(nullptr, Compositor::Config());
        return LayerPaintSupport::downloadTexture(project->getChannelSet(kNormal)->at(UDIMTile{}), true);
    };
    SmartReference<Image> quan = normalsWith(quantum);
    ASSERT_TRUE(quantum->lastKeyChannels.has(kNormal) && quantum->lastKeyChannels.has(kBump))
        << "both channels from keys";
    SmartReference<Image> grph = normalsWith(project->getFinalCompositor());
    project->options.useb2n = false;
    SmartReference<Image> flat = normalsWith(project->getFinalCompositor());
    ASSERT_TRUE(quan && grph && flat);
    EXPECT_LE(quantumDiff(*quan, *grph).largest, 3);
    EXPECT_GT(quantumDiff(*flat, *grph).largest, 8) << "the merge tilts the normals";
}

// Keys depend on the channel's formats, not only on the layers: a switch of the final
// format (8-bit linear to 16-bit linear or to 16-bit perceptual, the compositing format
// staying 16-bit RGBA) makes new keys, stored as the new final asks (exact 16-bit halves),
// and the live render follows the graph compositor's composite at the new format. Keys
// kept from the 8-bit final were block-compressed, or made in the other colour space.
TEST_F(QuantumCompositorGpu, AFinalFormatChangeMakesNewKeys)
{
    const LayerProject::PerfOptions saved = LayerProject::perf;
    setCompositingSwitches(saved, false, true, false);  // 16-bit compositing for 8-bit linear finals
    for (const uint32_t to : {uint32_t(LayerProject::kColor16Linear), uint32_t(LayerProject::kColor16Perceptual)}) {
        SCOPED_TRACE(to);
        auto* quantum = remakeLiveQuantum(LayerProject::kColor8Linear);
        ASSERT_NE(quantum, nullptr);
        addLayer(vec4(0.2f, 0.4f, 0.6f, 1.0f), kBlendStandard, 1.0f);
        Layer* edited = addLayer(vec4(0.9f, 0.3f, 0.1f, 1.0f), kBlendStandard, 0.5f);
        quantumFillOf(edited)->texture = quantumPaintTexture(11);
        // Textured above: the keys vary from texel to texel, and blocks lose detail.
        quantumFillOf(addLayer(vec4(0.5f, 0.7f, 0.25f, 0.8f), kBlendMultiply, 0.7f))->texture = quantumPaintTexture(12);
        project->select(edited);
        compositeWith(quantum);
        ASSERT_TRUE(quantum->lastKeyChannels.has(kQuantumAlbedo));
        ASSERT_EQ(albedoKeys(quantum).keys[0].image->getDesc().format, rux::PIXEL_FORMAT_BC5);

        const ChannelFormat compo = project->getCompoChannelFormat(kQuantumAlbedo);
        project->options.finalFormats[kQuantumAlbedo] = to;
        ASSERT_EQ(project->getCompoChannelFormat(kQuantumAlbedo).getPixelFormat(), compo.getPixelFormat());
        rux::TextureDesc desc =
            ChannelFormat(4, 16, false).getTextureDesc(kQuantumTileSide, kQuantumTileSide, false, true);
        desc.loadStore = false;
        project->setChannelSet(kQuantumAlbedo, TextureResourceSet::create(TextureResource::create(desc, nullptr, 0, 1001)));
        SmartReference<Image> quan = compositeWith(quantum);
        EXPECT_TRUE(quantum->lastKeyChannels.has(kQuantumAlbedo));
        EXPECT_EQ(albedoKeys(quantum).keys[0].image->getDesc().format, rux::PIXEL_FORMAT_RG16);
        SmartReference<Image> grph = compositeWith(project->getFinalCompositor());
        ASSERT_TRUE(quan && grph);
        const auto* a = reinterpret_cast<const uint16_t*>(quan->getData());
        const auto* b = reinterpret_cast<const uint16_t*>(grph->getData());
        int largest = 0;
        for (uint64_t i = 0; i < quan->getRowSize() * quan->getHeight() / 2; ++i)
            largest = std::max(largest, std::abs(int(a[i]) - int(b[i])));
        EXPECT_LE(largest, 2 * 257) << "in 16-bit steps";
    }
    LayerProject::perf = saved;
}

// Piecewise keys follow each component of the final along its own curve, fitted at grey
// inputs. Blends above that mix the components (a Normal blend renormalises, a Direction
// blend renormalises red and green together) make a coloured composite land elsewhere
// than its components' greys predict: such stacks go to the graph compositor. Before,
// the Normal channel under a Normal blend was drawn from Piecewise keys, up to 49 steps
// off. Stacks that keep components apart still come from keys.
TEST_F(QuantumCompositorGpu, BlendsMixingComponentsAboveAreNotFittedPerComponent)
{
    auto* quantum = makeLiveQuantum();
    ASSERT_NE(quantum, nullptr);
    constexpr int32_t kNormal = 1;
    struct MixCase {
        const char* name;
        int32_t channel;
        uint32_t above;
        bool fromKeys;
        int largest;
    };
    const MixCase cases[] = {
        {"Normal under Standard", kNormal, kBlendStandard, true, 2},
        {"Normal under Normal", kNormal, kBlendNormal, false, 0},
        {"Normal under Normal Detail", kNormal, kBlendNormalDetail, false, 0},
        {"Albedo under Direction", kQuantumAlbedo, kBlendDirection, false, 0},
        {"Albedo under Overlay", kQuantumAlbedo, kBlendOverlay, true, 4},
    };
    for (const MixCase& c : cases) {
        SCOPED_TRACE(c.name);
        const ChannelBitmask channel(1u << c.channel);
        project->channels = channel;
        project->getRootLayer()->channels = channel;
        rux::TextureDesc desc =
            ChannelFormat(4, 8, false).getTextureDesc(kQuantumTileSide, kQuantumTileSide, false, true);
        desc.loadStore = false;
        project->setChannelSet(c.channel, TextureResourceSet::create(TextureResource::create(desc, nullptr, 0, 1001)));
        clearStack();
        addLayer(vec4(0.5f, 0.5f, 1.0f, 1.0f), kBlendStandard, 1.0f);
        Layer* edited = addLayer(vec4(0.5f, 0.5f, 1.0f, 1.0f), kBlendStandard, 0.8f);
        quantumFillOf(edited)->texture = quantumPaintTexture(11);
        addLayer(vec4(0.7f, 0.4f, 0.9f, 1.0f), c.above, 0.7f);
        project->select(edited);
        const auto shownWith = [&](Compositor* compositor) {
            project->contentChanged(channel);
            compositor->gather(channel, true, 0);
            compositor->render(nullptr, Compositor::Config());
            return LayerPaintSupport::downloadTexture(project->getChannelSet(c.channel)->at(UDIMTile{}), true);
        };
        SmartReference<Image> quan = shownWith(quantum);
        EXPECT_EQ(quantum->lastKeyChannels.has(c.channel), c.fromKeys);
        SmartReference<Image> grph = shownWith(project->getFinalCompositor());
        ASSERT_TRUE(quan && grph);
        const QuantumDiff d = quantumDiff(*quan, *grph);
        EXPECT_LE(d.largest, c.largest);
        if (std::getenv("LANTRIX_TEST_IMAGES"))
            std::printf("qc mixing, %s: keys %d max %d rms %.3f\n", c.name, int(quantum->lastKeyChannels.has(c.channel)),
                        d.largest, d.rms);
    }
}

// Painting a carve group's own mask moves its children's bands; it does not fade the
// group. The keys are then the group's composite replaced (not its mask), and the live
// pass composites the group with the painted mask: within 2 steps of the graph
// compositor, before and after a stroke, under Overlay and Multiply. Mask keys (the
// mask replaced by uniform values) were 7 to 8 steps off under Overlay.
TEST_F(QuantumCompositorGpu, PaintingACarveGroupsMaskComesFromTheGroupsKeys)
{
    auto* quantum = makeLiveQuantum();
    ASSERT_NE(quantum, nullptr);
    for (const uint32_t aboveBlend : {kBlendOverlay, kBlendMultiply}) {
        SCOPED_TRACE(aboveBlend);
        clearStack();
        addLayer(vec4(0.2f, 0.4f, 0.6f, 1.0f), kBlendStandard, 1.0f);
        addLayer(vec4(0.9f, 0.3f, 0.1f, 1.0f), kBlendStandard, 1.0f);
        Layer* top = addLayer(vec4(0.1f, 0.8f, 0.3f, 1.0f), kBlendStandard, 1.0f);
        quantumFillOf(top)->texture = quantumPaintTexture(12);
        Layer* group = groupLast(2, kBlendStandard, 1.0f);
        auto* carve = new CarveTestMask(0.6f);
        carve->setOwner(group);
        carve->texture = quantumPaintTexture(11);
        carve->bands[top] = {0.3f, 0.8f};
        group->maskEffect = SmartReference<LayerEffect>(carve);
        ASSERT_TRUE(group->isCarveGroup());
        addLayer(vec4(0.5f, 0.7f, 0.25f, 0.8f), aboveBlend, 0.7f);
        // A stroke on the group's mask, selected as the painter selects it.
        Layer* stroke = addMaskStroke(group);
        CompositorTestFillEffect* strokeFill = quantumFillOf(stroke);
        project->select(stroke);
        for (const char* when : {"first", "after a stroke"}) {
            const AgainstGraph run = compareWithGraph(quantum);
            EXPECT_TRUE(run.fromKeys) << when;
            EXPECT_FALSE(quantum->maskMode) << when;
            EXPECT_LE(run.diff.largest, 2) << when;
            if (std::getenv("LANTRIX_TEST_IMAGES"))
                std::printf("qc carve mask, blend %u, %s: max %d rms %.3f\n", aboveBlend, when, run.diff.largest,
                            run.diff.rms);
            strokeFill->texture = quantumPaintTexture(13);
            strokeFill->textureVersion += 1;
        }
    }
}

// Taking the channel out of the edited layer's channel set leaves it to the graph
// compositor; its keys, which nothing reads any more, are released at that render (the
// tile's key memory drops to nothing). Put back, the channel comes from new keys.
TEST_F(QuantumCompositorGpu, KeysOfAChannelTheLayerNoLongerServesAreReleased)
{
    auto* quantum = makeLiveQuantum();
    ASSERT_NE(quantum, nullptr);
    Layer* edited = addEditedStack(kBlendMultiply);
    compositeWith(quantum);
    ASSERT_TRUE(quantum->lastKeyChannels.has(kQuantumAlbedo));
    ASSERT_GT(albedoKeys(quantum).getVRAMUsage(), 0.0f);

    const ChannelBitmask all = edited->channels;
    edited->channels = ChannelBitmask(all.word() & ~(1u << kQuantumAlbedo));
    AgainstGraph run = compareWithGraph(quantum);
    EXPECT_FALSE(run.fromKeys);
    EXPECT_EQ(run.diff.largest, 0);
    EXPECT_FALSE(albedoKeys(quantum).keys[0].image);
    EXPECT_EQ(albedoKeys(quantum).getVRAMUsage(), 0.0f);

    edited->channels = all;
    run = compareWithGraph(quantum);
    EXPECT_TRUE(run.fromKeys);
    EXPECT_LE(run.diff.largest, 2);
}

// A tile taken out of the project keeps no key sets: its tile data goes at the next
// render while the other tile's keys stay and serve it.
TEST_F(QuantumCompositorGpu, ATileTheProjectNoLongerPaintsKeepsNoKeys)
{
    auto* quantum = makeLiveQuantum();
    ASSERT_NE(quantum, nullptr);
    PaintingTileDesc second;
    second.width = second.height = kQuantumTileSide;
    second.tile = UDIMTile{1, 0};
    project->paintingTiles.emplace_back(second, true, project.get());
    rux::TextureDesc desc = ChannelFormat(4, 8, false).getTextureDesc(kQuantumTileSide, kQuantumTileSide, false, true);
    desc.loadStore = false;
    SmartReference<TextureResourceSet> set = TextureResourceSet::create();
    set->setEntry(TextureResource::create(desc, nullptr, 0, 1001), 1001);
    set->setEntry(TextureResource::create(desc, nullptr, 0, 1002), 1002);
    project->setChannelSet(kQuantumAlbedo, set);
    Layer* edited = addEditedStack(kBlendMultiply);
    compositeWith(quantum);
    ASSERT_TRUE(quantum->lastKeyChannels.has(kQuantumAlbedo));
    const QuantumCompositor* constQuantum = quantum;
    ASSERT_TRUE(constQuantum->getTileData(UDIMTile{1, 0}));
    const TextureResource* kept = albedoKeys(quantum).keys[1].image.get();

    project->paintingTiles.pop_back();
    quantumFillOf(edited)->textureVersion += 1;
    compositeWith(quantum);
    EXPECT_TRUE(quantum->lastKeyChannels.has(kQuantumAlbedo));
    EXPECT_FALSE(constQuantum->getTileData(UDIMTile{1, 0}));
    EXPECT_EQ(albedoKeys(quantum).keys[1].image.get(), kept) << "the painted tile keeps its keys";
}

// Piecewise key sets keep the stack at their two end sample values as keys and the four
// levels between as curve data: per colour component one 8-bit image of the tile's size
// holding that component's four levels (one image for a one-component channel, the
// other two slots the 1 x 1 white texture). The curve data is never block-compressed.
// The live render from it stays within the Piecewise bounds of the graph compositor,
// before and after painting. Before, the four levels were whole images in the
// compositing format (four 16-bit RGBA images at 16-bit compositing).
TEST_F(QuantumCompositorGpu, PiecewiseKeysKeepTheirMiddleLevelsAsCurveData)
{
    struct CurveCase {
        const char* name;
        uint32_t finalFormat;
        bool deepCompositing;  // switch 7: 16-bit compositing of 8-bit linear finals
        uint32_t curveImages;
        bool allowRGBA = true;
        // One-component channels after Albedo, whose stacks need curves too: two leave
        // Albedo (3 components) max(6 + 4, 12) - 6 - 4 = 2 of the tile's curve budget,
        // too little for its four-channel curves; the greys (1 each) take theirs.
        uint32_t greyChannels = 0;
    };
    const CurveCase cases[] = {
        {"colour, 16-bit compositing", LayerProject::kColor8Linear, true, 3},
        {"colour, 8-bit compositing", LayerProject::kColor8Linear, false, 3},
        {"grey, 8-bit", LayerProject::kGray8Linear, false, 1},
        {"colour, four-channel curves not allowed", LayerProject::kColor8Linear, false, 3, false},
        {"colour, the tile's curve budget spent", LayerProject::kColor8Linear, false, 3, true, 2},
    };
    const LayerProject::PerfOptions saved = LayerProject::perf;
    for (const CurveCase& c : cases) {
        SCOPED_TRACE(c.name);
        QuantumCompositor::mAllowRGBA = c.allowRGBA;
        setCompositingSwitches(saved, false, c.deepCompositing, false);
        auto* quantum = remakeLiveQuantum(c.finalFormat);
        ASSERT_NE(quantum, nullptr);
        const ChannelFormat final = project->getFinalChannelFormat(kQuantumAlbedo);
        rux::TextureDesc desc = ChannelFormat(final.components < 3 ? 1 : 4, 8, false)
                                    .getTextureDesc(kQuantumTileSide, kQuantumTileSide, false, true);
        desc.loadStore = false;
        project->setChannelSet(kQuantumAlbedo, TextureResourceSet::create(TextureResource::create(desc, nullptr, 0, 1001)));
        ChannelBitmask channels(1u << kQuantumAlbedo);
        for (uint32_t g = 0; g < c.greyChannels; ++g) {
            const int32_t channel = kQuantumAlbedo + 1 + int32_t(g);
            project->options.finalFormats[channel] = LayerProject::kGray8Linear;
            rux::TextureDesc greyDesc =
                ChannelFormat(1, 8, false).getTextureDesc(kQuantumTileSide, kQuantumTileSide, false, true);
            greyDesc.loadStore = false;
            project->setChannelSet(channel,
                                   TextureResourceSet::create(TextureResource::create(greyDesc, nullptr, 0, 1001)));
            channels = ChannelBitmask(channels.word() | (1u << channel));
        }
        project->channels = channels;
        project->getRootLayer()->channels = channels;
        addLayer(vec4(0.2f, 1.0f, 0.6f, 1.0f), kBlendStandard, 1.0f);
        Layer* edited = addLayer(vec4(0.9f, 0.3f, 0.1f, 1.0f), kBlendStandard, 0.5f);
        auto* content = quantumFillOf(edited);
        content->texture = quantumPaintTexture(11);
        // An Overlay of grey 0.5 would leave grey stacks straight: a darker one bends them.
        const bool greyStacks = final.components < 3 || c.greyChannels > 0;
        addLayer(vec4(greyStacks ? 0.15f : 0.5f, 0.7f, 0.25f, 0.8f), kBlendOverlay, 0.7f);
        project->select(edited);

        for (const char* when : {"keys made", "after painting"}) {
            const AgainstGraph run = compareWithGraph(quantum);
            EXPECT_TRUE(run.fromKeys) << when;
            EXPECT_LE(run.diff.largest, 4) << when;
            EXPECT_LE(run.diff.rms, 1.0) << when;
            if (std::getenv("LANTRIX_TEST_IMAGES"))
                std::printf("qc curve data, %s, %s: max %d rms %.3f\n", c.name, when, run.diff.largest, run.diff.rms);
            const QuantumCompositor::KeySet& keySet = albedoKeys(quantum);
            ASSERT_EQ(keySet.curveMode, QuantumCompositor::Piecewise);
            if (std::getenv("LANTRIX_TEST_IMAGES"))
                std::printf("qc curve data, %s, %s: one-channel badness %.3f, four-channel %.3f, best %.3f\n",
                            c.name, when, keySet.piecewiseBadness, keySet.rgbaBadness, keySet.bestBadness);
            // Albedo alone has the budget; four-channel curves stay where one-channel
            // ones are not clearly better.
            EXPECT_EQ(keySet.fourChannelCurves,
                      c.allowRGBA && c.greyChannels == 0 && keySet.piecewiseBadness > 0.7f * keySet.rgbaBadness);
            for (uint32_t g = 0; g < c.greyChannels; ++g) {
                const QuantumCompositor::KeySet& grey =
                    quantum->getTileData(UDIMTile{})->keySets[kQuantumAlbedo + 1 + int32_t(g)];
                ASSERT_EQ(grey.curveMode, QuantumCompositor::Piecewise) << "grey " << g;
                const bool four = grey.piecewiseBadness > 0.7f * grey.rgbaBadness;
                EXPECT_EQ(grey.fourChannelCurves, four) << "grey " << g;
                ASSERT_TRUE(grey.curves[0]) << "grey " << g;
                EXPECT_EQ(grey.curves[0]->getDesc().format, four ? rux::PIXEL_FORMAT_BGRA8 : rux::PIXEL_FORMAT_R16)
                    << "grey " << g;
            }
            EXPECT_TRUE(keySet.complete(quantum));
            for (uint32_t i = 0; i < 3; ++i) {
                ASSERT_TRUE(keySet.curves[i]) << "curve " << i;
                const rux::TextureDesc& curve = keySet.curves[i]->getDesc();
                const bool used = i < c.curveImages;
                const uint32_t side = used ? kQuantumTileSide : 1;
                EXPECT_EQ(curve.format, used && !keySet.fourChannelCurves ? rux::PIXEL_FORMAT_R16
                                                                          : rux::PIXEL_FORMAT_BGRA8)
                    << "curve " << i;
                EXPECT_EQ(curve.width, side) << "curve " << i;
                EXPECT_EQ(curve.height, side) << "curve " << i;
            }
            for (const SmartReference<TextureCompressJob>& job : keySet.compressJobs)
                EXPECT_FALSE(job->getMeta().curveData) << "curve data is not block-compressed";
            content->texture = quantumPaintTexture(12);
            content->textureVersion += 1;
        }
    }
    QuantumCompositor::mAllowRGBA = true;
    LayerProject::perf = saved;
}

} // namespace
} // namespace qorv
