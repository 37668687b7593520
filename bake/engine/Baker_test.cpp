#include "bake/engine/Baker.h"

#include "bake/engine/BakerPass.h"
#include "bake/engine/BakerPassUVIsland.h"
#include "bake/engine/BakerPassWireframe.h"
#include "bake/engine/BakerState.h"
#include "core/Log.h"
#include "core/Resource.h"
#include "geometry/Mesh.h"
#include "image/codecs/ImageLoader.h"
#include "image/texture/TextureResource.h"
#include "render/VPGuides.h"
#include "rux/src/Buffer.h"
#include "rux/src/GpuTestSupport.h"
#include "rux/src/Render.h"
#include "rux/src/ShaderParam.h"
#include "rux/src/ShaderResource.h"
#include "rux/src/VertexLayout.h"
#include "scene/MeshSceneObject.h"
#include "scene/Scene.h"
#include "scene/SubMeshSceneObject.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

namespace qorv {
namespace {

// A pass that fills its map with red = 0.1 x (sample index + 1), alpha 0.5, or (with
// step) draws 1 over u >= 0.5 on 0, through the UV shaders.
class BakerEngineTestPass : public BakerPass {
public:
    BakerEngineTestPass(const char* suffix, uint32_t minimum, bool step = false) : mMinimum(minimum), mStep(step) {
        configureMap(suffix, "Surface", "baker_test", suffix, "tst", nullptr, false);
    }
    uint32_t minSamples() const override { return mMinimum; }
    void loadResources(BakerState&) override {
        ++loads;
        if (mShader)
            return;
        mShader = mStep ? ShaderResource::create("data/shader/bake/UV.vert", "data/shader/bake/UVColor.frag",
                                                 ShaderResourceDesc())
                        : ShaderResource::create("data/shader/bake/fullscreen.vert",
                                                 "data/shader/bake/flatfill.frag", ShaderResourceDesc());
        if (mStep) {
            const float quad[12] = {0.5f, 0, 1, 0, 1, 1, 0.5f, 0, 1, 1, 0.5f, 1};
            rux::BufferDesc vd;
            vd.type = rux::BUFFER_VERTEX;
            vd.data = quad;
            vd.size = sizeof(quad);
            rux::VertexLayoutDesc ld;
            ld.add(0, rux::VERTEX_FORMAT_FLOAT2, 0);
            ld.computeStrides();
            mQuad.create(vd);
            mLayout.create(ld, &mQuad);
        }
    }
    void onBegin(BakerState&) override { ++begins; }
    void process(BakerState& state) override {
        order += map.suffix + std::to_string(state.sampleIndex) + " ";
        if (!mShader || !mShader->finalize())
            return;
        rux::Render::clear(rux::CLEAR_DEPTH | rux::CLEAR_STENCIL | (state.sampleIndex == 0 ? (uint64_t)rux::CLEAR_COLOR_ALL : 0u),
                           0, 0, 0, 0, 1.0f, 0);
        rux::Render::setShader(&mShader->getShader());
        rux::Render::setPrimitiveType(rux::PRIMITIVE_TRIANGLES);
        if (mStep) {
            const float white[3] = {1, 1, 1};
            const vec4 layout = state.getLayoutBase();
            rux::Render::setVertexLayout(&mLayout);
            rux::Render::setParam3f(RUX_PARAM("uColor"), white);
            rux::Render::setParam4f(RUX_PARAM("uScaleBias"), &layout.x);
            rux::Render::draw(6);
            rux::Render::setVertexLayout(nullptr);
        } else {
            const float colour[4] = {0.1f * (float)(state.sampleIndex + 1), 0.25f, 0.0f, 0.5f};
            rux::Render::setVertexLayout(nullptr);
            rux::Render::setParam4f(RUX_PARAM("uColor"), colour);
            rux::Render::draw(3);
        }
        state.budget -= state.costPerMap;
    }
    SmartReference<BakerPostTask> onFinish(BakerState&) override {
        ++finishes;
        return {};
    }

    int loads = 0, begins = 0, finishes = 0;
    std::string order;

private:
    uint32_t mMinimum;
    bool mStep;
    SmartReference<ShaderResource> mShader;
    rux::Buffer mQuad;
    rux::VertexLayout mLayout;
};

class BakerEngineTest : public rux::test::GpuTest {
protected:
    static void TearDownTestSuite() {
        Resource::clearCache(TextureResource::kType);
        Resource::clearCache(ShaderResource::kType);
    }
    void SetUp() override {
        rux::test::GpuTest::SetUp();
        mFolder = std::string(std::getenv("HOME")) + "/bake_" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::filesystem::create_directories(mFolder);
    }

    BakerDesc desc(const char* file, uint8_t format, uint32_t samples) const {
        BakerDesc d;
        d.outputPath = mFolder + "/" + file;
        d.width = d.height = 16;
        d.pixelFormat = format;
        d.samples = samples;
        return d;
    }

    // Runs the bake to completion with the budget, as the bake queue does (a short
    // sleep between calls); false when it has not ended within a generous bound.
    static bool runBake(Baker& baker, BakerState& state, int64_t budget, float* lastProgress = nullptr) {
        float progress = 0.0f;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < deadline) {
            if (baker.process(state, budget))
                return true;
            const float now = state.getProgress();
            EXPECT_GE(now + 1e-6f, progress) << "progress went back";
            EXPECT_LE(now, 1.0f);
            progress = now;
            if (lastProgress)
                *lastProgress = progress;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        ADD_FAILURE() << "the bake did not finish within 60 s";
        return false;
    }

    static std::string fileBytes(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    std::string mFolder;
};

// Two maps, one needing 16 iterations: each is baked alone (nothing displays them),
// written as the mean of its iterations, made opaque, and released after its write.
TEST_F(BakerEngineTest, BakesEachMapAsTheMeanOfItsIterationsAndWritesIt) {
    Baker baker;
    BakerEngineTestPass plain("plain", 1), many("many", 16);
    int completed = 0;
    BakerDesc d = desc("rock.exr", rux::PIXEL_FORMAT_RGBA_FLOAT32, 4);
    d.onComplete = [&completed] { ++completed; };
    BakerState state(d, {}, {&plain, &many});
    ASSERT_EQ(state.passes.size(), 1u);
    float progress = 0.0f;
    ASSERT_TRUE(runBake(baker, state, 256, &progress));
    EXPECT_EQ(completed, 1);
    EXPECT_TRUE(baker.process(state, 256)) << "a finished bake stays finished";
    EXPECT_EQ(completed, 1);
    EXPECT_EQ(plain.order, "plain0 plain1 plain2 plain3 ");
    EXPECT_EQ(many.order.substr(0, 12), "many0 many1 ");
    EXPECT_EQ(plain.loads, 1);
    EXPECT_EQ(many.loads, 1);
    EXPECT_EQ(plain.finishes, 1);
    EXPECT_EQ(many.finishes, 1);
    EXPECT_EQ(many.begins, 1);

    const struct {
        const char* file;
        float meanRed;
    } maps[] = {{"rock_plain.exr", 0.25f}, {"rock_many.exr", 0.85f}};
    for (const auto& m : maps) {
        const std::string path = mFolder + "/" + m.file;
        SmartReference<Image> image = ImageLoader::readFile(path.c_str());
        ASSERT_TRUE(image) << path;
        ASSERT_EQ(image->getFormat(), ImageFormat::RGBA_FLOAT32);
        const float* texel = reinterpret_cast<const float*>(image->getData()) + 4 * (5 * 16 + 7);
        EXPECT_NEAR(texel[0], m.meanRed, 1e-5f) << m.file;
        EXPECT_NEAR(texel[1], 0.25f, 1e-6f) << m.file;
        EXPECT_EQ(Resource::get(state.getPath(m.file == maps[0].file ? "plain" : "many").c_str()), nullptr)
            << "an undisplayed map is released after its write";
    }
    for (const auto& entry : std::filesystem::directory_iterator(mFolder))
        EXPECT_EQ(entry.path().extension(), ".exr") << "left behind: " << entry.path();
}

// A map that something displays stays registered, is baked first, and keeps its texture.
TEST_F(BakerEngineTest, DisplayedMapsAreBakedFirstAndKept) {
    Baker baker;
    BakerEngineTestPass a("a", 1), b("b", 1);
    BakerDesc d = desc("rock.png", rux::PIXEL_FORMAT_BGRA8, 1);
    d.writeFiles = false;
    bool created = false;
    const float black[4] = {0, 0, 0, 0};
    SmartReference<TextureResource> shown = baker.getTextureTarget(
        BakerState::getPath(d.outputPath, "b", "", 0, 0, 0), false, d.pixelFormat, 16, 16, false, black, 0, created);
    ASSERT_TRUE(shown);
    EXPECT_TRUE(created);
    BakerState state(d, {}, {&a, &b});
    ASSERT_EQ(state.passes.size(), 1u);
    EXPECT_EQ(state.passes[0], &b);
    ASSERT_TRUE(runBake(baker, state, 1));
    EXPECT_EQ(Resource::get(state.getPath("b").c_str()), shown.get());
    EXPECT_EQ(Resource::get(state.getPath("a").c_str()), nullptr);
    EXPECT_FALSE(std::filesystem::exists(state.getPath("a"))) << "writeFiles off";
    // The same name, size and format gives the same texture again.
    EXPECT_EQ(baker.getTextureTarget(state.getPath("b"), false, d.pixelFormat, 16, 16, false, black, 0, created),
              shown);
    EXPECT_FALSE(created);
    Resource::remove(shown.get());
}

// A map being baked never looks saved while a file lies at its path, whether the map is
// made anew over an older bake's file or drawn into again after its last write: a
// preview's release keeps it (it drops a texture whose recorded time is its file's, and
// the bake would be lost).
TEST_F(BakerEngineTest, AMapBeingBakedNeverLooksSavedToAPreviewsRelease) {
    Baker baker;
    const std::string name = mFolder + "/older_ao.png";
    std::ofstream(name) << "an older bake";
    ASSERT_GT(TextureResource::fileModificationTime(name.c_str()), 0);
    const float black[4] = {0, 0, 0, 0};
    for (const bool again : {false, true}) {
        bool created = false;
        SmartReference<TextureResource> target =
            baker.getTextureTarget(name, false, rux::PIXEL_FORMAT_BGRA8, 16, 16, false, black, 0, created);
        ASSERT_TRUE(target);
        EXPECT_EQ(created, !again);
        EXPECT_EQ(target->getModificationTime(), -1) << (again ? "drawn into again" : "made anew");
        // The preview's reference is the only one besides the registry's.
        std::vector<SmartReference<TextureResource>> shown{target};
        TextureResource* texture = target.get();
        target = nullptr;
        VPGuideTexturePreviewBase::releaseShownTextures(std::move(shown), nullptr);
        ASSERT_EQ(Resource::get(name.c_str()), texture) << (again ? "drawn into again" : "made anew");
        // As a successful write leaves it, before the next bake.
        texture->updateModificationDate();
    }
    Resource::remove(name.c_str());
}

// A texture of the map's name and size that cannot be drawn into (a file shown in a
// preview) is replaced by a render target, not baked into.
TEST_F(BakerEngineTest, ADisplayedTextureThatIsNoRenderTargetIsReplaced) {
    Baker baker;
    const std::string name = mFolder + "/shown_normal.png";
    rux::TextureDesc plain;
    plain.width = plain.height = 16;
    plain.format = rux::PIXEL_FORMAT_BGRA8;
    SmartReference<TextureResource> shown = TextureResource::create(plain, nullptr, TextureFlags::MipOneLevel, 0);
    ASSERT_TRUE(shown);
    Resource::store(shown.get(), name.c_str());
    bool created = false;
    const float black[4] = {0, 0, 0, 0};
    SmartReference<TextureResource> target =
        baker.getTextureTarget(name, false, rux::PIXEL_FORMAT_BGRA8, 16, 16, false, black, 0, created);
    ASSERT_TRUE(target);
    EXPECT_TRUE(created);
    EXPECT_NE(target.get(), shown.get());
    EXPECT_TRUE(target->getDesc().renderTarget);
    EXPECT_EQ(Resource::get(name.c_str()), target.get());
    Resource::remove(target.get());
}

// A map too large for one texture (16384² float32 texels, 4 GiB) is refused before any
// allocation, logged with its name and size; the bake still completes, without that file.
TEST_F(BakerEngineTest, MapTooLargeForATextureIsReportedAndSkipped) {
    Baker baker;
    bool created = true;
    const float black[4] = {0, 0, 0, 0};
    Log::clearLastError();
    EXPECT_FALSE(baker.getTextureTarget(mFolder + "/huge_ao.exr", false, rux::PIXEL_FORMAT_RGBA_FLOAT32, 16384, 16384,
                                        false, black, 0, created));
    EXPECT_FALSE(created);
    std::string error;
    Log::getLastError(error);
    EXPECT_NE(error.find("huge_ao.exr"), std::string::npos) << error;
    EXPECT_NE(error.find("16384 x 16384"), std::string::npos) << error;

    BakerEngineTestPass pass("ao", 1);
    int completed = 0;
    BakerDesc d = desc("huge.exr", rux::PIXEL_FORMAT_RGBA_FLOAT32, 1);
    d.width = d.height = 16384;
    d.onComplete = [&completed] { ++completed; };
    BakerState state(d, {}, {&pass});
    ASSERT_TRUE(runBake(baker, state, 256));
    EXPECT_EQ(completed, 1);
    EXPECT_EQ(pass.order, "") << "no map, nothing to draw into";
    EXPECT_FALSE(std::filesystem::exists(state.getPath("ao")));
}

// A colour map in 16 bits: the device has no 16-bit sRGB form, so the texture holds
// linear values, is marked, and the file gets them encoded.
TEST_F(BakerEngineTest, SixteenBitColourMapsAreEncodedInTheirFiles) {
    Baker baker;
    BakerEngineTestPass colour("colour", 1);
    colour.map.sRGB = 1;
    BakerState state(desc("colour.png", rux::PIXEL_FORMAT_RGBA16, 1), {}, {&colour});
    ASSERT_TRUE(runBake(baker, state, 256));
    SmartReference<Image> read = ImageLoader::readFile(state.getPath("colour").c_str());
    ASSERT_TRUE(read);
    ASSERT_EQ(read->getFormat(), ImageFormat::RGBA16);
    const uint16_t* texel = reinterpret_cast<const uint16_t*>(read->getData());
    // Red 0.1 and green 0.25 linear.
    EXPECT_NEAR(texel[0], 0.3491902 * 65535, 40);
    EXPECT_NEAR(texel[1], 0.5370987 * 65535, 40);
}

// One unit a call (an interactive bake) and 256 (modal) write the same bytes, twice.
TEST_F(BakerEngineTest, BudgetDoesNotChangeTheFiles) {
    std::string first;
    for (int run = 0; run < 4; ++run) {
        Baker baker;
        BakerEngineTestPass a("a", 1), b("b", 16);
        BakerDesc d = desc(run % 2 ? "modal.png" : "ticks.png", rux::PIXEL_FORMAT_BGRA8, 3);
        d.runAtOnce = run % 2 == 1;
        BakerState state(d, {}, {&a, &b});
        ASSERT_TRUE(runBake(baker, state, d.runAtOnce ? 256 : 1));
        const std::string bytes = fileBytes(state.getPath("a")) + fileBytes(state.getPath("b"));
        ASSERT_FALSE(bytes.empty());
        SmartReference<Image> mapA = ImageLoader::readFile(state.getPath("a").c_str());
        ASSERT_TRUE(mapA);
        EXPECT_EQ(mapA->getData()[3], 255) << "the alpha fill makes maps that keep no coverage opaque";
        if (run == 0)
            first = bytes;
        else
            EXPECT_EQ(bytes, first) << "run " << run;
    }
}

// Cancelled after any number of one-unit calls: every pass is ended, nothing is left
// half-written, and what was written opens.
TEST_F(BakerEngineTest, CancelAtAnyPointLeavesNoPartialFile) {
    for (int calls = 0; calls < 12; ++calls) {
        Baker baker;
        BakerEngineTestPass a("a", 1), b("b", 1);
        BakerDesc d = desc(("cancel" + std::to_string(calls) + ".png").c_str(), rux::PIXEL_FORMAT_BGRA8, 2);
        BakerState state(d, {}, {&a, &b});
        bool done = false;
        for (int i = 0; i < calls && !done; ++i)
            done = baker.process(state, 1);
        baker.cancel(state);
        EXPECT_TRUE(baker.process(state, 1)) << "a cancelled bake is over";
        EXPECT_GE(a.finishes + b.finishes, 1) << calls;
        for (const char* suffix : {"a", "b"}) {
            const std::string path = state.getPath(suffix);
            if (std::filesystem::exists(path)) {
                EXPECT_TRUE(ImageLoader::readFile(path.c_str())) << path << " is not whole";
            }
        }
    }
    for (const auto& entry : std::filesystem::directory_iterator(mFolder))
        EXPECT_EQ(entry.path().extension(), ".png") << "left behind: " << entry.path();
}

// Coverage kept (alpha a - 8/255 (1 - a)) for maps that keep their alpha, and the soften
// blurs a step edge by the Gaussian of its sigma along u only.
TEST_F(BakerEngineTest, AlphaFillAndSoften) {
    Baker baker;
    BakerEngineTestPass keep("keep", 1), step("step", 1, true);
    keep.keepAlpha = 1;
    step.overrideSoften = 1;
    step.softenStrength = 1.0f;
    BakerState state(desc("fill.exr", rux::PIXEL_FORMAT_RGBA_FLOAT32, 1), {}, {&keep, &step});
    ASSERT_TRUE(runBake(baker, state, 256));
    SmartReference<Image> kept = ImageLoader::readFile(state.getPath("keep").c_str());
    ASSERT_TRUE(kept);
    EXPECT_NEAR(reinterpret_cast<const float*>(kept->getData())[3], 0.5f - 8.0f / 255.0f * 0.5f, 1e-5f);

    SmartReference<Image> soft = ImageLoader::readFile(state.getPath("step").c_str());
    ASSERT_TRUE(soft);
    // The discrete, normalised kernel of sigma 1 (radius 3), clamped at the map's edges.
    double w[7], total = 0;
    for (int i = -3; i <= 3; ++i)
        total += w[i + 3] = std::exp(-0.5 * i * i);
    for (int y = 0; y < 16; y += 5)
        for (int x = 0; x < 16; ++x) {
            double expected = 0;
            for (int i = -3; i <= 3; ++i)
                expected += w[i + 3] / total * (std::clamp(x + i, 0, 15) >= 8 ? 1.0 : 0.0);
            const float* texel = reinterpret_cast<const float*>(soft->getData()) + 4 * (y * 16 + x);
            EXPECT_NEAR(texel[0], expected, 1e-4) << x << "," << y;
        }
}

// The UV island and wireframe maps of a low quad over u, v in [0, 0.5], through the
// engine to PNG files: the island sits at the files' bottom left (v = 0 at the bottom),
// the wireframe outlines it, and the island outline goes to an SVG beside the maps.
TEST_F(BakerEngineTest, BakesTheUVIslandAndWireframeMapsOfALowMesh) {
    SmartReference<Scene> scene(new Scene(nullptr, true));
    SmartReference<MeshSceneObject> low(new MeshSceneObject(scene.get()));
    low->name = "Quad_low";
    scene->addObject(low);
    const float positions[12] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
    const float uvs[8] = {0, 0, 0.5f, 0, 0.5f, 0.5f, 0, 0.5f};
    const uint32_t triangles[6] = {0, 1, 2, 0, 2, 3};
    const uint32_t edges[8] = {0, 1, 1, 2, 2, 3, 3, 0};
    SmartReference<Mesh> mesh(new Mesh(MeshDesc{6, 4, 8, false}));
    std::memcpy(mesh->allocIndices(6), triangles, sizeof(triangles));
    std::memcpy(mesh->allocWireframeIndices(8), edges, sizeof(edges));
    std::memcpy(mesh->allocAttrib(Mesh::AttribPosition, 3), positions, sizeof(positions));
    std::memcpy(mesh->allocAttrib(Mesh::AttribTexCoord, 2), uvs, sizeof(uvs));
    ASSERT_TRUE(low->setMesh(mesh, 0));
    SmartReference<SubMeshSceneObject> part(new SubMeshSceneObject(scene.get()));
    low->addChild(part.get(), false);
    part->setSubMesh(nullptr, 0, 6, 0, 8);
    BakerGroup group;
    group.destinations = {part.get()};

    Baker baker;
    BakerPassUVIsland islands;
    islands.writeSVG = true;
    BakerPassWireframe wireframe;
    BakerDesc d = desc("quad.png", rux::PIXEL_FORMAT_BGRA8, 1);
    d.width = d.height = 32;
    BakerState state(d, {group}, {&islands, &wireframe});
    ASSERT_TRUE(runBake(baker, state, 256));

    SmartReference<Image> island = ImageLoader::readFile(state.getPath("uvisland").c_str());
    SmartReference<Image> wire = ImageLoader::readFile(state.getPath("wireframe").c_str());
    ASSERT_TRUE(island && wire);
    auto pixel = [](const Image& image, uint32_t x, uint32_t y) { return image.getData() + (y * 32 + x) * 4; };
    // BGRA: island 0 is pure red.
    EXPECT_EQ(pixel(*island, 8, 8)[2], 255);
    EXPECT_EQ(pixel(*island, 8, 8)[0], 0);
    EXPECT_EQ(pixel(*island, 24, 24)[2], 0) << "nothing at the top right";
    EXPECT_EQ(pixel(*island, 24, 24)[3], 255) << "made opaque by the alpha fill";
    // Lines at u = 0.5 (x 16) and v = 0.5 (y 16) between 0 and 0.5; black elsewhere.
    EXPECT_GT(pixel(*wire, 8, 16)[1] + pixel(*wire, 8, 15)[1], 200);
    EXPECT_GT(pixel(*wire, 16, 8)[1] + pixel(*wire, 15, 8)[1], 200);
    EXPECT_EQ(pixel(*wire, 8, 8)[1], 0);
    EXPECT_EQ(pixel(*wire, 24, 24)[1], 0);
    EXPECT_TRUE(std::filesystem::exists(mFolder + "/quad_uvisland.svg"));
}

// Padding by jump flooding against a brute-force distance transform: a texel within the
// padding of its nearest covered texel takes that texel's value, farther ones the
// background with alpha 0; covered texels keep theirs.
TEST_F(BakerEngineTest, PaddingReachesExactlyThePaddingDistance) {
    SmartReference<Scene> scene(new Scene(nullptr, true));
    SmartReference<MeshSceneObject> low(new MeshSceneObject(scene.get()));
    scene->addObject(low);
    const float positions[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    const float uvs[6] = {0.2f, 0.2f, 0.6f, 0.3f, 0.3f, 0.7f};
    const uint32_t triangle[3] = {0, 1, 2};
    const uint32_t edges[6] = {0, 1, 1, 2, 2, 0};
    SmartReference<Mesh> mesh(new Mesh(MeshDesc{3, 3, 6, false}));
    std::memcpy(mesh->allocIndices(3), triangle, sizeof(triangle));
    std::memcpy(mesh->allocWireframeIndices(6), edges, sizeof(edges));
    std::memcpy(mesh->allocAttrib(Mesh::AttribPosition, 3), positions, sizeof(positions));
    std::memcpy(mesh->allocAttrib(Mesh::AttribTexCoord, 2), uvs, sizeof(uvs));
    ASSERT_TRUE(low->setMesh(mesh, 0));
    SmartReference<SubMeshSceneObject> part(new SubMeshSceneObject(scene.get()));
    low->addChild(part.get(), false);
    part->setSubMesh(nullptr, 0, 3, 0, 6);
    BakerGroup group;
    group.destinations = {part.get()};

    SmartReference<Image> maps[2];
    const int32_t paddings[2] = {0, 3};
    for (int run = 0; run < 2; ++run) {
        Baker baker;
        BakerPassUVIsland islands;
        BakerDesc d = desc(run ? "padded.png" : "plain.png", rux::PIXEL_FORMAT_BGRA8, 1);
        d.width = d.height = 32;
        d.padding = paddings[run];
        BakerState state(d, {group}, {&islands});
        ASSERT_TRUE(runBake(baker, state, 256));
        maps[run] = ImageLoader::readFile(state.getPath("uvisland").c_str());
        ASSERT_TRUE(maps[run]);
    }
    auto red = [](const Image& image, int x, int y) { return image.getData()[(y * 32 + x) * 4 + 2]; };
    auto alpha = [](const Image& image, int x, int y) { return image.getData()[(y * 32 + x) * 4 + 3]; };
    uint32_t covered = 0, padded = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            int nearest = 1 << 30;
            for (int sy = 0; sy < 32; ++sy)
                for (int sx = 0; sx < 32; ++sx)
                    if (red(*maps[0], sx, sy) == 255)
                        nearest = std::min(nearest, (sx - x) * (sx - x) + (sy - y) * (sy - y));
            covered += nearest == 0;
            padded += nearest > 0 && nearest <= 9;
            if (nearest <= 9) {
                ASSERT_EQ(red(*maps[1], x, y), 255) << x << "," << y << " at distance^2 " << nearest;
                ASSERT_EQ(alpha(*maps[1], x, y), 255) << x << "," << y;
            } else {
                ASSERT_EQ(alpha(*maps[1], x, y), 0) << x << "," << y << " at distance^2 " << nearest;
            }
        }
    EXPECT_GT(covered, 20u);
    EXPECT_GT(padded, 20u);
}

}  // namespace
}  // namespace qorv
