#include "bake/engine/BakerFileWriteJob.h"
#include "bake/engine/BakerMaterialLayers.h"

#include "bake/engine/BakerPSDLayers.h"
#include "bake/engine/BakerPass.h"
#include "bake/engine/BakerState.h"
#include "core/FileSystem.h"
#include "core/Log.h"
#include "core/Resource.h"
#include "image/Image.h"
#include "image/codecs/ImageLoader.h"
#include "image/texture/TextureResource.h"
#include "rux/src/GpuTestSupport.h"
#include "rux/src/TextureDesc.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace qorv {
namespace {

class BakerFileWriteTestPass : public BakerPass {
public:
    BakerFileWriteTestPass(const char* name, const char* suffix, uint8_t keep) {
        configureMap(name, "Surface", "baker_test", suffix, "tst", nullptr, false);
        keepAlpha = keep;
    }
    void process(BakerState&) override {}
};

std::string bakerFileWriteTestFolder() {
    const std::string folder = std::string(std::getenv("HOME")) + "/bakewrite";
    std::filesystem::create_directories(folder);
    return folder;
}

// A 4 x 3 BGRA8 map whose rows differ: row r holds blue r * 40, alpha 0 in row 0.
SmartReference<Image> bakerFileWriteTestImage() {
    SmartReference<Image> image(new Image(ImageDesc(4, 3, ImageFormat::BGRA8)));
    uint8_t* p = image->getData();
    for (uint32_t y = 0; y < 3; ++y)
        for (uint32_t x = 0; x < 4; ++x, p += 4) {
            p[0] = (uint8_t)(y * 40 + x);
            p[1] = 100;
            p[2] = 200;
            p[3] = y == 0 ? 0 : 255;
        }
    return image;
}

// Pixel (x, y) of an image, rows counted from the bottom as images hold them.
const uint8_t* bakerFileWritePixel(const Image& image, uint32_t x, uint32_t y) {
    return image.getData() + (y * image.getWidth() + x) * 4;
}

SmartReference<BakerFileWriteJob> bakerFileWriteJobFor(const std::string& path, uint8_t keepAlpha) {
    SmartReference<BakerFileWriteJob> job(new BakerFileWriteJob(0));
    job->image = bakerFileWriteTestImage();
    job->path = path;
    job->layerName = "Map";
    job->keepAlpha = keepAlpha;
    job->alphaLayer = keepAlpha == 1;
    return job;
}

TEST(BakerFileWriteJob, WritesRowsUprightInTheFormatThePathAsks) {
    const std::string folder = bakerFileWriteTestFolder();
    struct Case {
        const char* file;
        uint8_t keepAlpha;
        uint8_t expectedAlphaOfRow0;
    };
    // TGA: a map without kept alpha goes to the 24-bit TGA writer (opaque); one that
    // keeps its coverage goes through the extension's writer with alpha.
    const Case cases[] = {{"a.png", 0, 0}, {"b.tga", 0, 255}, {"c.tga", 1, 0}, {"d.psd", 1, 0}};
    for (const Case& c : cases) {
        const std::string path = folder + "/" + c.file;
        SmartReference<BakerFileWriteJob> job = bakerFileWriteJobFor(path, c.keepAlpha);
        job->execute();
        ASSERT_TRUE(job->written) << c.file;
        EXPECT_FALSE(job->image) << "the image is released once written";
        SmartReference<Image> read = ImageLoader::readFile(path.c_str());
        ASSERT_TRUE(read) << c.file;
        ASSERT_EQ(read->getWidth(), 4u);
        ASSERT_EQ(read->getHeight(), 3u);
        // The read-back's first row is the texture's last (v = 1): the file's top row.
        const uint8_t* top = bakerFileWritePixel(*read, 1, 2);
        const uint8_t* bottom = bakerFileWritePixel(*read, 1, 0);
        EXPECT_EQ(top[0], 1) << c.file;
        EXPECT_EQ(bottom[0], 81) << c.file;
        EXPECT_EQ(top[3], c.expectedAlphaOfRow0) << c.file;
    }
    EXPECT_FALSE(std::filesystem::exists(folder + "/a_tmp.png"));
}

// 16-bit colour maps hold linear values on the device (no 16-bit sRGB form): the file
// gets them sRGB-encoded; alpha stays linear.
TEST(BakerFileWriteJob, SixteenBitColourMapsAreEncodedForTheFile) {
    SmartReference<BakerFileWriteJob> job(new BakerFileWriteJob(0));
    job->image = SmartReference<Image>(new Image(ImageDesc(2, 2, ImageFormat::RGBA16)));
    uint16_t* texels = reinterpret_cast<uint16_t*>(job->image->getData());
    for (int i = 0; i < 16; ++i)
        texels[i] = 32768;
    job->path = bakerFileWriteTestFolder() + "/albedo16.png";
    job->sRGB16 = 1;
    job->execute();
    ASSERT_TRUE(job->written);
    SmartReference<Image> read = ImageLoader::readFile((bakerFileWriteTestFolder() + "/albedo16.png").c_str());
    ASSERT_TRUE(read);
    ASSERT_EQ(read->getFormat(), ImageFormat::RGBA16);
    const uint16_t* back = reinterpret_cast<const uint16_t*>(read->getData());
    EXPECT_NEAR(back[0], 0.7353569 * 65535, 40);
    EXPECT_EQ(back[3], 32768);
}

TEST(BakerFileWriteJob, FailedWriteLeavesNoFileAndIsReported) {
    const std::string path = bakerFileWriteTestFolder() + "/missing/folder/a.png";
    SmartReference<BakerFileWriteJob> job = bakerFileWriteJobFor(path, 0);
    Log::clearLastError();
    job->execute();
    EXPECT_FALSE(job->written);
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(path).parent_path()));
    std::string error;
    Log::getLastError(error);
    EXPECT_FALSE(error.empty());

    // An existing file stays whole when the new one cannot be written: a TGA writer
    // refusing a float image (through the atomic stream) leaves the old bytes.
    const std::string kept = bakerFileWriteTestFolder() + "/kept.tga";
    {
        std::ofstream old(kept, std::ios::binary);
        old << "previous map";
    }
    SmartReference<BakerFileWriteJob> refused(new BakerFileWriteJob(0));
    refused->image = SmartReference<Image>(new Image(ImageDesc(2, 2, ImageFormat::RGBA_FLOAT32)));
    refused->path = kept;
    refused->execute();
    std::ifstream check(kept, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(check)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(refused->written);
    EXPECT_EQ(text, "previous map");
    size_t leftovers = 0;
    for (const auto& entry : std::filesystem::directory_iterator(bakerFileWriteTestFolder()))
        leftovers += entry.path().filename().string().find("kept") != std::string::npos ? 1 : 0;
    EXPECT_EQ(leftovers, 1u) << "a temporary file was left beside the map";
}

// A map split into material layers: each layer holds its material's texels and, within
// the padding, the uncovered texels whose nearest covered texel is its own; a material
// covering nothing keeps an empty layer; the composite holds every texel.
TEST(BakerMaterialLayersTask, LayersTakeTheirTexelsAndTheirShareOfThePadding) {
    struct Case {
        int32_t padding;
        const char* first;   // per texel: 1 in the first material's layer
        const char* second;
    };
    const Case cases[] = {{0, "01100000", "00000110"}, {1, "11110000", "00001111"}, {3, "11110000", "00001111"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.padding);
        BakerMaterialLayersTask task(0);
        task.padding = c.padding;
        task.materialNames = {"First", "Second", "Unused"};
        task.texelMaterials = {0, 1, 1, 0, 0, 2, 2, 0};
        task.composite = Image::create(ImageDesc(8, 1, ImageFormat::BGRA8), "map");
        ASSERT_TRUE(task.composite);
        for (uint32_t x = 0; x < 8; ++x)
            std::memset(task.composite->getData() + x * 4, 10 + (int)x, 4);
        task.execute();
        ASSERT_EQ(task.layers.size(), 3u);
        for (uint32_t x = 0; x < 8; ++x) {
            EXPECT_EQ(task.composite->getData()[x * 4 + 3], 10 + x) << "composite texel " << x;
            const char* expected[2] = {c.first, c.second};
            for (int l = 0; l < 2; ++l)
                EXPECT_EQ(task.layers[l]->getData()[x * 4 + 3], expected[l][x] == '1' ? 10 + x : 0u)
                    << task.materialNames[l] << " texel " << x;
            EXPECT_EQ(task.layers[2]->getData()[x * 4 + 3], 0u) << "unused texel " << x;
        }
    }
}

TEST(BakerPSDLayers, CollectsMapsIntoOneFileWithAMaterialGroup) {
    BakerPSDLayers collector;
    EXPECT_FALSE(collector.writeJob("/maps/rock.png", false)) << "no layer, no file";

    collector.addLayer(bakerFileWriteTestImage(), "Normals", false);
    collector.addLayer(bakerFileWriteTestImage(), "Ambient Occlusion", false);
    collector.addLayer(bakerFileWriteTestImage(), "Vertex Color", true);
    collector.addLayer({}, "ignored", false);
    collector.addMaterialLayer(bakerFileWriteTestImage(), "Steel", "Albedo", false);
    collector.addMaterialLayer(bakerFileWriteTestImage(), "Rust", "Roughness", false);
    collector.addMaterialLayer(bakerFileWriteTestImage(), "Rust", "Albedo", false);

    const std::string folder = bakerFileWriteTestFolder();
    SmartReference<BakerPSDLayers::WriteTask> task = collector.writeJob(folder + "/rock_1001.png", true);
    ASSERT_TRUE(task);
    EXPECT_FALSE(collector.writeJob(folder + "/rock_1001.png", true)) << "handed out once";
    EXPECT_EQ(task->path, folder + "/rock_1001.psd");
    EXPECT_TRUE(task->compositeAlpha);

    BakerPSDLayers::WriteTask arranged;
    arranged.layers = task->layers;
    arranged.materialLayers = task->materialLayers;
    arranged.arrangeLayers();
    std::string order;
    for (const auto& layer : arranged.layers)
        order += std::to_string(layer.code) + ":" + layer.name + " ";
    EXPECT_EQ(order,
              "0:Vertex Color 0:Ambient Occlusion 0:Normals 2:Material 2:Rust 0:Albedo 0:Roughness 3:Rust "
              "2:Steel 0:Albedo 3:Steel 3:Material ");

    task->execute();
    EXPECT_TRUE(task->written);
    SmartReference<Image> merged = ImageLoader::readFile(task->path.c_str());
    ASSERT_TRUE(merged);
    EXPECT_EQ(merged->getWidth(), 4u);
}

TEST(BakerFileWriteJob, InAPSDBakeMapsGoToTheCollectorUnlessTheyAddTheirOwn) {
    BakerDesc desc;
    desc.outputPath = bakerFileWriteTestFolder() + "/rock.png";
    desc.width = desc.height = 4;
    desc.writePSD = true;
    BakerState state(desc, {}, {});
    SmartReference<BakerFileWriteJob> job = bakerFileWriteJobFor(desc.outputPath, 0);
    job->writePSD = 1;
    job->execute();
    EXPECT_FALSE(job->written);
    ASSERT_TRUE(job->image);
    job->finish(state);
    SmartReference<BakerFileWriteJob> own = bakerFileWriteJobFor(desc.outputPath, 0);
    own->writePSD = 1;
    own->ownPSDLayers = 1;
    own->execute();
    own->finish(state);
    SmartReference<BakerPSDLayers::WriteTask> task = state.psdLayers.writeJob(state.getPath(""), false);
    ASSERT_TRUE(task);
    EXPECT_EQ(task->layers.size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(desc.outputPath)) << "no separate map file in a PSD bake";
}

class BakerFileWriteGpuTest : public rux::test::GpuTest {
protected:
    static void TearDownTestSuite() { Resource::clearCache(TextureResource::kType); }
};

// A map texture read back, written and read from its file is the map itself: the
// read-back's bottom-first rows and the flip for the file's orientation agree.
TEST_F(BakerFileWriteGpuTest, ReadBackWritesTheMapUpright) {
    BakerFileWriteTestPass pass("Normals", "normal", 0);
    BakerDesc desc;
    desc.outputPath = bakerFileWriteTestFolder() + "/gpu.png";
    desc.width = 4;
    desc.height = 3;
    BakerState state(desc, {}, {&pass});
    ASSERT_EQ(state.results.size(), 1u);

    rux::TextureDesc textureDesc;
    textureDesc.width = 4;
    textureDesc.height = 3;
    textureDesc.format = rux::PIXEL_FORMAT_BGRA8;
    textureDesc.renderTarget = true;
    SmartReference<Image> source = bakerFileWriteTestImage();
    SmartReference<TextureResource> texture =
        TextureResource::create(textureDesc, source, TextureFlags::MipOneLevel, 0);
    ASSERT_TRUE(texture);
    const std::string path = state.getPath(pass.map.suffix);
    Resource::store(texture.get(), path.c_str());
    state.results[0].texture = texture;

    SmartReference<BakerFileWriteJob> job(new BakerFileWriteJob(0));
    state.writeTasks.add(SmartReference<BakerPostTask>(job.get()), state);
    EXPECT_EQ(job->path, path);
    EXPECT_EQ(job->layerName, "Normals");
    state.writeTasks.stallUntilDone(state);
    ASSERT_TRUE(job->written);

    SmartReference<Image> read = ImageLoader::readFile(path.c_str());
    ASSERT_TRUE(read);
    // The texture was made from the image (bottom row first = texture row 0 = v 0):
    // the file shows v = 0 at its bottom again.
    for (uint32_t y = 0; y < 3; ++y)
        for (uint32_t x = 0; x < 4; ++x)
            EXPECT_EQ(0, std::memcmp(bakerFileWritePixel(*read, x, y), bakerFileWritePixel(*source, x, y), 4))
                << x << "," << y;
    Resource::remove(path.c_str());
}

// The map's texture holds the file's time only when the file holds the map: a write
// that fails over an older file leaves the time suspended (the previews keep the
// unsaved map shown) and says so; a write that succeeds records the new file's time.
TEST_F(BakerFileWriteGpuTest, FileTimeIsRecordedOnlyWhenTheWriteSucceeded) {
    rux::TextureDesc textureDesc;
    textureDesc.width = 4;
    textureDesc.height = 3;
    textureDesc.format = rux::PIXEL_FORMAT_BGRA8;
    BakerDesc desc;
    desc.outputPath = bakerFileWriteTestFolder() + "/timed.tga";
    desc.width = desc.height = 4;
    BakerState state(desc, {}, {});
    struct Case {
        bool refused;  // a float map the TGA writer refuses, as a failing disk would
    };
    for (const Case c : {Case{true}, Case{false}}) {
        SCOPED_TRACE(c.refused ? "refused" : "written");
        const std::string path = bakerFileWriteTestFolder() + (c.refused ? "/timed_old.tga" : "/timed_new.tga");
        {
            std::ofstream old(path, std::ios::binary);
            old << "an older bake";
        }
        SmartReference<TextureResource> texture =
            TextureResource::create(textureDesc, bakerFileWriteTestImage(), TextureFlags::MipOneLevel, 0);
        ASSERT_TRUE(texture);
        Resource::store(texture.get(), path.c_str());
        texture->updateModificationDate();
        texture->suspendModificationDate();  // as prepare does before the write

        SmartReference<BakerFileWriteJob> job = bakerFileWriteJobFor(path, 0);
        if (c.refused)
            job->image = SmartReference<Image>(new Image(ImageDesc(2, 2, ImageFormat::RGBA_FLOAT32)));
        job->execute();
        Log::clearLastError();
        job->finish(state);
        std::string error;
        Log::getLastError(error);
        ASSERT_EQ(job->written, !c.refused);
        const int64_t fileTime = TextureResource::fileModificationTime(path.c_str());
        if (c.refused) {
            EXPECT_NE(texture->getModificationTime(), fileTime) << "the older file would look like the map";
            EXPECT_NE(error.find("was not saved"), std::string::npos) << error;
        } else {
            EXPECT_EQ(texture->getModificationTime(), fileTime);
            EXPECT_TRUE(error.empty()) << error;
        }
        Resource::remove(path.c_str());
    }
}

}  // namespace
}  // namespace qorv
