/*
 * Tests single textures on a real device: loading by path through shared jobs, mip levels and
 * sRGB, reloads, descriptor text and JSON, and grey pictures feeding colour, followed by the
 * helpers that download, draw and copy textures. The usual path is to write a picture to the
 * project folder, create a texture from it, then read the pixels back and compare them with values
 * worked out on the CPU. Registered resources, pending jobs, the resource locator and the drawing
 * state are shared by the whole process. Tests therefore count or clear what they leave there, and
 * unbind local shaders and outputs before those are destroyed.
 */
#include "image/texture/TextureResource.h"

#include "core/FileSystem.h"
#include "core/JSONObject.h"
#include "core/JobQueue.h"
#include "image/ImageEditor.h"
#include "image/ImageTestSupport.h"
#include "image/codecs/ImageLoader.h"
#include "image/texture/LayerPaintSupport.h"
#include "image/texture/ResourceLocator.h"
#include "image/texture/TextureTestSupport_test.h"
#include "rux/src/Mat.h"
#include "rux/src/Output.h"
#include "rux/src/Rect.h"
#include "rux/src/Render.h"
#include "rux/src/Shader.h"
#include "rux/src/ShaderParam.h"
#include "rux/src/Texture.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace qorv {
namespace {

using testing::countOf;
using testing::LogCapture;
using testing::makeImage;

// Moves a file's modification time forward by whole seconds, so a change is seen
// without waiting.
void touchForward(const std::string& path, int seconds)
{
    struct stat st;
    ASSERT_EQ(0, ::stat(path.c_str(), &st));
    // utimensat takes the access time first and the modification time second. The access time is
    // passed through as it was, so only the time that reloads compare is moved.
    struct timespec times[2] = {st.st_atim, st.st_mtim};
    times[1].tv_sec += seconds;
    ASSERT_EQ(0, ::utimensat(AT_FDCWD, path.c_str(), times, 0));
}

class TextureResourceTest : public testing::TextureProjectTest {
protected:
    // A 8 x 4 BGRA8 picture whose pixels differ, written as PNG.
    std::string writePNG(const char* name, uint8_t seed = 0)
    {
        SmartReference<Image> image = makeImage(8, 4, ImageFormat::BGRA8);
        // The picture has 8 * 4 * 4 = 128 bytes, and since 7 is odd no two of them are equal: byte
        // 0 is the seed, byte 37 is 259 - 256 = 3 more. Another seed shifts every byte, so two
        // files written with different seeds differ everywhere.
        for (uint64_t i = 0; i < image->getDataSize(); ++i)
            image->getData()[i] = (uint8_t)(i * 7 + seed);
        const std::string path = mProject + name;
        EXPECT_TRUE(ImageLoader::writeFile(image.get(), path.c_str()));
        return path;
    }

};

TEST_F(TextureResourceTest, JobsShareOnePathAndFinishIntoTheRegistry)
{
    const std::string path = writePNG("shared.png");
    LogCapture log(false);
    SmartReference<TextureLoadJob> a = TextureResource::jobFromFile(path.c_str(), rux::TextureDesc(), 0, true);
    SmartReference<TextureLoadJob> b = TextureResource::jobFromFile(path.c_str(), rux::TextureDesc(), 0, false);
    ASSERT_TRUE(a);
    // The second request finds the pending job for the path and returns it, even though its last
    // argument differs.
    EXPECT_EQ(a.get(), b.get());
    EXPECT_EQ(1u, TextureResource::pendingJobCount());
    EXPECT_EQ(nullptr, Resource::get(path.c_str())); // not registered while pending

    // The job reads the picture on the queue. The texture itself is made afterwards by
    // createFromJob on this thread, so the wait has to come first.
    ASSERT_TRUE(JobQueue::Main.submit(a));
    JobQueue::Main.wait(a.get());
    a->execute(); // a second run finds the image and reads nothing
    SmartReference<TextureResource> texture = TextureResource::createFromJob(a.get());
    ASSERT_TRUE(texture);
    // Finishing is what takes the job off the pending list and puts the texture into the registry;
    // running it did neither.
    EXPECT_EQ(0u, TextureResource::pendingJobCount());
    EXPECT_EQ(texture.get(), Resource::get(path.c_str()));
    EXPECT_EQ(texture.get(), TextureResource::createFromJob(a.get()).get()); // finishing twice is harmless
    // One opening in all, which shows that the two requests shared a job and that the second run
    // read nothing.
    EXPECT_EQ(1, countOf(log.text(), "opening image " + path));

    SmartReference<TextureLoadJob> c = TextureResource::jobFromFile(path.c_str(), rux::TextureDesc(), 0, true);
    ASSERT_TRUE(c);
    // For a path that is already loaded, the job comes back with its texture filled in and is not
    // counted as pending.
    EXPECT_EQ(texture.get(), c->resource.get());
    EXPECT_EQ(0u, TextureResource::pendingJobCount());
    EXPECT_EQ(texture.get(), TextureResource::create(path.c_str(), rux::TextureDesc(), 0, true).get());
    EXPECT_EQ(1, countOf(log.text(), "opening image " + path));

    // A path that cannot be read as a file gives no job at all, and must leave no entry behind in
    // the pending list.
    EXPECT_FALSE(TextureResource::jobFromFile((mProject + "absent.png").c_str(), rux::TextureDesc(), 0, true));
    EXPECT_FALSE(TextureResource::jobFromFile(mProject.c_str(), rux::TextureDesc(), 0, true)); // a folder
    EXPECT_EQ(0u, TextureResource::pendingJobCount());
}

// A resource with a type of its own, so that the tests can put something other than a texture
// under a picture's path.
struct OtherResource : Resource {
    uint32_t getType() const override { return 0x4F544852; }
};

TEST_F(TextureResourceTest, CreateByPathReturnsWhateverIsRegistered)
{
    const std::string path = writePNG("taken.png");
    SmartReference<OtherResource> other = new OtherResource();
    Resource::store(other.get(), path.c_str());
    // The registry is asked before the disk and the type is not looked at. That is why create
    // returns the base type here and callers compare getType before they cast.
    EXPECT_EQ(other.get(), TextureResource::create(path.c_str(), rux::TextureDesc(), 0, true).get());
    // A job does not take a resource of another kind for a texture.
    SmartReference<TextureLoadJob> job = TextureResource::jobFromFile(path.c_str(), rux::TextureDesc(), 0, true);
    ASSERT_TRUE(job);
    // The other resource is ignored, so the job starts without a texture and has to read the file
    // itself.
    EXPECT_FALSE(job->resource);
    job->execute();
    SmartReference<TextureResource> texture = TextureResource::createFromJob(job.get());
    ASSERT_TRUE(texture);
    // Registered resources outlive the test, so the path is freed here by hand.
    Resource::remove(path.c_str());

    LogCapture errors;
    // A failed load gives null, and the log names the path.
    EXPECT_FALSE(TextureResource::create((mProject + "nothing.png").c_str(), rux::TextureDesc(), 0, true));
    EXPECT_TRUE(errors.contains("nothing.png"));
}

TEST_F(TextureResourceTest, MipModes)
{
    const std::string png = writePNG("one-level.png");
    SmartReference<Resource> full = TextureResource::create(png.c_str(), rux::TextureDesc(), TextureFlags::MipFull, true);
    ASSERT_TRUE(full);
    const TextureResource* t = static_cast<TextureResource*>(full.get());
    // The PNG holds a single level, so the other three were made while loading.
    EXPECT_EQ(4, t->getDesc().mipLevels); // 8 x 4 -> 4 x 2 -> 2 x 1 -> 1 x 1
    EXPECT_TRUE(t->hasMips());

    SmartReference<Image> withMips = makeImage(8, 8, ImageFormat::BGRA8);
    // The chain of an 8 x 8 picture is 8, 4, 2, 1, which is four levels. It is saved as DDS
    // because a PNG cannot carry them.
    withMips->allocateMipmaps();
    const std::string dds = mProject + "mips.dds";
    ASSERT_TRUE(ImageLoader::writeFile(withMips.get(), dds.c_str()));
    SmartReference<Resource> one = TextureResource::create(dds.c_str(), rux::TextureDesc(), TextureFlags::MipOneLevel, true);
    ASSERT_TRUE(one);
    // The flag drops levels the file does hold: only the largest of the four is uploaded.
    EXPECT_EQ(1, static_cast<TextureResource*>(one.get())->getDesc().mipLevels);
    SmartReference<Resource> kept = TextureResource::create(dds.c_str(), rux::TextureDesc(), 0, true);
    EXPECT_EQ(one.get(), kept.get()); // registered: the same texture whatever the flags
    SmartReference<TextureResource> asIs = TextureResource::create(rux::TextureDesc(), withMips, 0, 0);
    ASSERT_TRUE(asIs);
    // Without a mip flag the texture takes the levels its image has, neither adding nor dropping
    // any.
    EXPECT_EQ(4, asIs->getDesc().mipLevels);
}

TEST_F(TextureResourceTest, SRGBSettlesAgainstTheDeviceFormats)
{
    const rux::Context& context = rux::Render::getContext();
    // Gray: lavapipe samples no R8 sRGB form, so the pixels are made linear on the CPU.
    SmartReference<Image> gray = makeImage(4, 1, ImageFormat::R8, {0, 64, 128, 255});
    const std::string path = mProject + "gray.png";
    ASSERT_TRUE(ImageLoader::writeFile(gray.get(), path.c_str()));
    rux::TextureDesc desc;
    desc.sRGB = true;
    SmartReference<Resource> r = TextureResource::create(path.c_str(), desc, 0, true);
    ASSERT_TRUE(r);
    TextureResource* t = static_cast<TextureResource*>(r.get());
    EXPECT_EQ(ImageFormat::R8, t->getDesc().format);
    // issRGB still tells that the picture was sRGB, although the device texture holds linear
    // values by now.
    EXPECT_TRUE(t->issRGB());
    ASSERT_FALSE(context.formats[ImageFormat::R8].srgb); // no R8 sRGB form on Vulkan devices
    {
        EXPECT_FALSE(t->getDesc().sRGB);
        // The description says what the device does when sampling, so sRGB is off there, and the
        // flag keeps the fact that the pixels were converted. Leaving both set would have the
        // values made linear twice.
        EXPECT_TRUE(t->getFlags() & TextureFlags::SRGB);
        SmartReference<Image> back = LayerPaintSupport::downloadTexture(t, false);
        ASSERT_TRUE(back);
        const uint8_t source[4] = {0, 64, 128, 255};
        for (int i = 0; i < 4; ++i) {
            const float c = source[i] / 255.0f;
            // The standard sRGB to linear curve, with its straight part near black. For 64 it
            // gives about 13 and for 128 about 55, so pixels uploaded without the conversion would
            // miss by far more than the tolerance of 1, which is there for rounding.
            const float linear = 255.0f * (c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f));
            EXPECT_NEAR(linear, back->getData()[i], 1.0) << i;
        }
    }

    // BGRA8 has an sRGB form: the texture stays sRGB and bit 4 is cleared.
    ASSERT_TRUE(context.formats[ImageFormat::BGRA8].srgb);
    SmartReference<TextureResource> colour =
        TextureResource::create(rux::TextureDesc(), makeImage(2, 2, ImageFormat::BGRA8), TextureFlags::SRGB, 0);
    ASSERT_TRUE(colour);
    EXPECT_TRUE(colour->getDesc().sRGB);
    EXPECT_FALSE(colour->getFlags() & TextureFlags::SRGB);
    // True for the gray texture and for this one, whichever way sRGB was settled, so code that
    // wants to know about the source asks this and not the description.
    EXPECT_TRUE(colour->issRGB());
}

TEST_F(TextureResourceTest, ReloadIfModifiedOncePerChangeAndNotWhileSuspended)
{
    const std::string path = writePNG("tracked.png");
    // These flags make the texture watch its file; the one created with flags 0 at the end of the
    // test does not.
    SmartReference<Resource> r = TextureResource::create(path.c_str(), rux::TextureDesc(), 5, true);
    ASSERT_TRUE(r);
    TextureResource* t = static_cast<TextureResource*>(r.get());
    // The time is taken over when the file is loaded, which is why the check right after it finds
    // no change.
    EXPECT_EQ(TextureResource::fileModificationTime(path.c_str()), t->getModificationTime());
    const uint64_t before = t->getHash();
    EXPECT_FALSE(t->reloadIfModified());

    LogCapture log(false);
    touchForward(path, 2);
    EXPECT_TRUE(t->reloadIfModified());
    // The reload stored the new time, so one change is reported once and not on each later check.
    EXPECT_FALSE(t->reloadIfModified());
    EXPECT_EQ(1, countOf(log.text(), "modifications detected to texture '" + path + "'"));
    // The touch changed only the time and not a byte of the picture. The hash still moves on a
    // reload, so anything that compares hashes notices it.
    EXPECT_NE(before, t->getHash());

    t->suspendModificationDate();
    touchForward(path, 2);
    // While suspended, a newer file is not reported.
    EXPECT_FALSE(t->reloadIfModified());
    // Takes the file's current time as seen and starts watching again. The touch made during the
    // suspension is thus never reported, and only the next one is.
    t->updateModificationDate();
    EXPECT_FALSE(t->reloadIfModified());
    touchForward(path, 2);
    EXPECT_TRUE(t->reloadIfModified());

    // Without tracking nothing is watched.
    const std::string other = writePNG("untracked.png");
    SmartReference<Resource> u = TextureResource::create(other.c_str(), rux::TextureDesc(), 0, true);
    touchForward(other, 2);
    EXPECT_FALSE(static_cast<TextureResource*>(u.get())->reloadIfModified());
}

TEST_F(TextureResourceTest, SamplerUpdatesAndReloadsByPath)
{
    // Different seeds, so that the two files hold different pixels.
    const std::string a = writePNG("a.png", 1);
    const std::string b = writePNG("b.png", 2);
    SmartReference<Resource> r = TextureResource::create(a.c_str(), rux::TextureDesc(), 0, true);
    TextureResource* t = static_cast<TextureResource*>(r.get());
    const uint64_t hash = t->getHash();
    rux::TextureDesc nearest = t->getDesc();
    // All three filters change together and nothing else does, so this is a change of the sampler
    // alone.
    nearest.sampler.minifyFilter = nearest.sampler.magnifyFilter = nearest.sampler.mipFilter = 0;
    EXPECT_TRUE(t->reloadOrUpdateSampler(nearest, t->getFlags()));
    // The sampler is part of the hash, so a new filter counts as a change even with the same
    // pixels.
    EXPECT_NE(hash, t->getHash());
    // Read from the device texture and not from the resource's own description, to show that the
    // change got that far.
    EXPECT_EQ(0, t->getTexture().getDesc().sampler.magnifyFilter);

    // Loading another path moves the registration with it: the old path is free, the new one leads
    // to this same object, and pointers held elsewhere stay good.
    EXPECT_TRUE(t->reload(b.c_str()));
    EXPECT_EQ(nullptr, Resource::get(a.c_str()));
    EXPECT_EQ(t, Resource::get(b.c_str()));
    // A path that cannot be loaded leaves the texture under its last good name.
    EXPECT_FALSE(t->reload((mProject + "gone.png").c_str()));
    EXPECT_STREQ(b.c_str(), t->getName());

    // A failed upload keeps the previous texture.
    rux::TextureDesc invalid = t->getDesc();
    rux::TextureData none;
    // No device texture can be zero wide, so creation fails after the call has been given a full
    // description and one level of data.
    invalid.width = 0;
    EXPECT_FALSE(t->loadFromData(invalid, Slice<const rux::TextureData>(&none, 1), 0, 0));
    // The old texture is replaced only once the new one exists, so both the device texture and the
    // description (8 wide, as in the file) are still there.
    EXPECT_TRUE(t->getTexture().valid(false));
    EXPECT_EQ(8, t->getDesc().width);
}

TEST_F(TextureResourceTest, UploadMatchesTheImageRows)
{
    // The first row holds bytes 1 to 8 and the second 9 to 16, so a swap of rows or of components
    // shows in the comparison.
    SmartReference<Image> image = makeImage(2, 2, ImageFormat::BGRA8, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
    SmartReference<TextureResource> t = TextureResource::create(rux::TextureDesc(), image, 0, 0);
    ASSERT_TRUE(t);
    SmartReference<Image> back = LayerPaintSupport::downloadTexture(t.get(), false);
    ASSERT_TRUE(back);
    EXPECT_EQ(testing::levelBytes(*image), testing::levelBytes(*back));
    // Flip for the upload: the texture is upside down, the caller's image is not.
    SmartReference<TextureResource> flipped = TextureResource::create(rux::TextureDesc(), image, TextureFlags::FlipVertical, 0);
    ASSERT_TRUE(flipped);
    // The first byte would be 9 if the caller's own pixels had been turned over.
    EXPECT_EQ(1, image->getData()[0]);
    // The second argument turns the rows over while downloading. That undoes the flip of the
    // upload, so the bytes equal the image again.
    SmartReference<Image> flippedBack = LayerPaintSupport::downloadTexture(flipped.get(), true);
    EXPECT_EQ(testing::levelBytes(*image), testing::levelBytes(*flippedBack));
    // A texture matches its own description, and a different width alone is enough to break the
    // match.
    EXPECT_TRUE(LayerPaintSupport::checkTDMatch(t.get(), t->getDesc()));
    rux::TextureDesc other = t->getDesc();
    other.width = 4;
    EXPECT_FALSE(LayerPaintSupport::checkTDMatch(t.get(), other));

    // The render-target form: no image, an empty device texture from the description.
    rux::TextureDesc target;
    target.width = 16;
    target.height = 8;
    target.renderTarget = true;
    // Without an image, size and format come from the description alone.
    SmartReference<TextureResource> rt = TextureResource::create(target, nullptr, 0, 0);
    ASSERT_TRUE(rt);
    EXPECT_TRUE(rt->getTexture().valid(false));
    EXPECT_EQ(16, rt->getDesc().width);
    // A texture without a file has an empty name and not a null one, so the name can be used as a
    // string without a check.
    EXPECT_STREQ("", rt->getName());
}

// BC7 and BC6H files (top-down blocks, as DDS stores them) loaded by path as ordinary 2D
// textures: the device's pixels have the picture's bottom row first, as every other
// texture's, so they are sampled upright. Red grows from the top row down, green by block
// column (each block's colours on a line, which both formats keep).
TEST_F(TextureResourceTest, TopDownBlockFilesUploadTheRightWayUp)
{
    // BC7 and BC6H stay in their block formats on the device (turned over as blocks)
    // unless their rows would straddle blocks (10 rows).
    struct Case {
        // Rows decide the outcome. 12 rows are three full blocks, so turning over the block order
        // and the rows inside each block is enough. With 10 rows the stored blocks cover rows 0-3,
        // 4-7 and 8-9, but the first block of the turned picture needs rows 9, 8, 7 and 6, which
        // come from two blocks, so the pixels have to be decoded.
        const char* file;
        bool hdr;
        uint32_t height;
        uint8_t deviceFormat;
    } cases[] = {
        {"bc7.dds", false, 12, ImageFormat::BC7},
        {"bc7-10.dds", false, 10, ImageFormat::BGRA8},
        {"bc6h.dds", true, 12, ImageFormat::BC6},
        {"bc6h-10.dds", true, 10, ImageFormat::RGBA_FLOAT16},
    };
    constexpr uint32_t w = 16;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const uint32_t h = c.height;
        SmartReference<Image> picture = makeImage(w, h, ImageFormat::BGRA8);
        SmartReference<Image> hdr = makeImage(w, h, ImageFormat::RGBA_FLOAT32);
        for (uint32_t y = 0; y < h; ++y)  // y counts from the bottom
            for (uint32_t x = 0; x < w; ++x) {
                // With 12 rows red goes from 20 in the top row (y = 11) to 240 in the bottom one,
                // which still fits a byte. Green is 30, 90, 150 or 210 by block column, constant
                // inside a block.
                const uint32_t red = 20 + 20 * (h - 1 - y), green = 30 + 60 * (x / 4);
                // This picture stores blue first, so red goes to byte 2. The float picture below
                // stores red first and holds the same colours divided by 255.
                uint8_t* p = picture->getData() + ((uint64_t)y * w + x) * 4;
                p[0] = 0;
                p[1] = (uint8_t)green;
                p[2] = (uint8_t)red;
                p[3] = 255;
                float* f = reinterpret_cast<float*>(hdr->getData()) + ((uint64_t)y * w + x) * 4;
                f[0] = (float)red / 255.0f;
                f[1] = (float)green / 255.0f;
                f[2] = 0.0f;
                f[3] = 1.0f;
            }
        SmartReference<Image> blocks = c.hdr ? ImageEditor::encodeBC6H(hdr, false) : ImageEditor::encodeBC7(picture, false);
        ASSERT_TRUE(blocks);
        // The blocks must really be stored from the top down, or the upload would have nothing to
        // turn over and the test would pass without testing it.
        ASSERT_TRUE(blocks->isTopDown());
        const std::string path = mProject + c.file;
        ASSERT_TRUE(ImageLoader::writeFile(blocks.get(), path.c_str()));
        SmartReference<Resource> r = TextureResource::create(path.c_str(), rux::TextureDesc(), 0, true);
        ASSERT_TRUE(r);
        TextureResource* texture = static_cast<TextureResource*>(r.get());
        EXPECT_EQ(texture->getDesc().format, c.deviceFormat);
        // Downloaded without a flip, so the rows stay in the order in which the device samples
        // them.
        SmartReference<Image> back = LayerPaintSupport::downloadTexture(texture, false);
        ASSERT_TRUE(back);
        // Whatever form the device holds, as plain floats in the device's row order.
        if (ImageFormat::isBlockCompressed(back->getFormat()))
            back = ImageEditor::decodeBlocks(back);
        ASSERT_TRUE(back);
        // Brings the 8-bit, half-float and decoded block forms to one layout, so a single
        // comparison serves all four cases.
        back = ImageEditor::convertPixelFormat(back, ImageFormat::RGBA_FLOAT32);
        ASSERT_TRUE(back);
        ASSERT_EQ(back->getWidth(), w);
        ASSERT_EQ(back->getHeight(), h);
        float worstRed = 0.0f, worstGreen = 0.0f;
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x) {
                const uint8_t* p = picture->getData() + ((uint64_t)y * w + x) * 4;
                const float* q = reinterpret_cast<const float*>(back->getData()) + ((uint64_t)y * w + x) * 4;
                // The same y indexes both pictures, and the original counts from the bottom. An
                // upside-down upload of 12 rows would compare 20 with 240 in the first row.
                worstRed = std::max(worstRed, std::fabs(q[0] * 255.0f - (float)p[2]));
                worstGreen = std::max(worstGreen, std::fabs(q[1] * 255.0f - (float)p[1]));
            }
        // The bound leaves room for loss in the block formats but stays below the 20 between
        // neighbouring rows, so a shift by a single row fails too.
        EXPECT_LT(worstRed, 12.0f);
        EXPECT_LT(worstGreen, 12.0f);
    }
}

// ---- Descriptors ----

TEST_F(TextureResourceTest, DescriptorTextRoundTrips)
{
    const std::string inside = writePNG("wood.1001.png");
    rux::TextureDesc desc;
    desc.sampler.maxAnisotropy = 4;
    desc.sampler.wrap[0] = desc.sampler.wrap[1] = desc.sampler.wrap[2] = 2;
    SmartReference<Resource> r = TextureResource::create(inside.c_str(), desc, 1, true);
    TextureResource* t = static_cast<TextureResource*>(r.get());
    // The name holds exactly one tile number, so the tile is read from it.
    EXPECT_EQ(1001u, t->getTile());
    // The path is written relative to the project, the three wrap axes as one value, and the tile
    // as udim. The visible flag is the argument and not something the texture stores.
    EXPECT_EQ("@Tex file \"wood.1001.png\" srgb 0 filter 1 mip 1 aniso 4 wrap 2 visible 0 udim 1001 @EndTex",
              t->toStringDesc(false));

    // Outside the project: both paths.
    const std::string outsideFolder = mFolder.path() + "/elsewhere/";
    FileSystem::createFolder(outsideFolder.c_str());
    const std::string outside = outsideFolder + "x.png";
    ASSERT_TRUE(ImageLoader::writeFile(makeImage(2, 2, ImageFormat::BGRA8).get(), outside.c_str()));
    SmartReference<Resource> o = TextureResource::create(outside.c_str(), rux::TextureDesc(), 0, true);
    const std::string text = static_cast<TextureResource*>(o.get())->toStringDesc(true);
    // The relative path still works when project and pictures move together. The full one is for
    // when it does not lead to a file.
    EXPECT_NE(std::string::npos, text.find("file \"../elsewhere/x.png\" fileFull \"" + outside + "\""));

    // No file: "nil" when visible, "none" when hidden; both read back as no texture.
    SmartReference<TextureResource> memory = TextureResource::create(rux::TextureDesc(), makeImage(1, 1, ImageFormat::BGRA8), 0, 0);
    EXPECT_EQ("nil", memory->toStringDesc(true));
    EXPECT_EQ("none", memory->toStringDesc(false));
    for (const char* empty : {"nil", "none", "", "  "})
        EXPECT_FALSE(TextureResource::jobFromDesc(empty, rux::TextureDesc(), 0, true)) << empty;

    // Read back: the same texture, visible flag reported.
    bool visible = true;
    // The visible flag starts as true, so finding it false afterwards shows that it was read from
    // the text. The texture is the registered one and not a second copy.
    SmartReference<TextureResource> again =
        TextureResource::createFromDesc(t->toStringDesc(false).c_str(), rux::TextureDesc(), 0, &visible, true);
    EXPECT_EQ(t, again.get());
    EXPECT_FALSE(visible);
}

TEST(TextureDescriptorOptions, KeysActOnTheDescriptionAndFlags)
{
    struct Case {
        const char* text;
        bool samplerKeys;
        bool sRGB;
        uint8_t filter, wrap, aniso;
        uint32_t flags;
        bool result;
    };
    // Each row gives the text, whether sampler keys are allowed, and the expected sRGB, filter,
    // wrap, anisotropy and flags. With sampler keys off, filter, wrap and aniso are skipped while
    // srgb and mip still act. In "mip 0 mip 1" the later key wins: 0x21 and not 0x22 or 0x23. What
    // was read before a bad value is kept, so srgb stays 1 there while filter is never reached.
    const Case cases[] = {
        {"nil", true, false, 1, 1, 1, 0x20, false},
        {"@Tex file \"a.png\" filter 0 @EndTex", true, false, 0, 1, 1, 0x20, true},
        {"@Tex filter 0 wrap 2 aniso 8 srgb 1 mip 1 @EndTex", false, true, 1, 1, 1, 0x21, true},
        {"@Tex filter 0 wrap 2 aniso 8 @EndTex", true, false, 0, 2, 8, 0x20, true},
        {"@Tex mip 0 mip 1 @EndTex", true, false, 1, 1, 1, 0x21, true},
        {"@Tex mip 0 @EndTex", true, false, 1, 1, 1, 0x22, true},
        {"@Tex srgb 1 mip yes filter 0 @EndTex", true, true, 1, 1, 1, 0x20, true},  // a bad value ends the reading
        {"some/path.png", true, false, 1, 1, 1, 0x20, true},
    };
    for (const Case& c : cases) {
        rux::TextureDesc desc;
        // A bit that no key in the table controls. It has to be in the result of each case, which
        // shows that keys change their own bits and do not reset the rest.
        uint32_t flags = 0x20;
        EXPECT_EQ(c.result, TextureResource::fromStringDesc(c.text, desc, flags, c.samplerKeys)) << c.text;
        EXPECT_EQ(c.sRGB, desc.sRGB) << c.text;
        EXPECT_EQ(c.filter, desc.sampler.minifyFilter) << c.text;
        EXPECT_EQ(c.filter, desc.sampler.mipFilter) << c.text;
        // A single wrap value has to reach the third axis as well, so that is the one checked.
        EXPECT_EQ(c.wrap, desc.sampler.wrap[2]) << c.text;
        EXPECT_EQ(c.aniso, desc.sampler.maxAnisotropy) << c.text;
        EXPECT_EQ(c.flags, flags) << c.text;
    }
}

TEST_F(TextureResourceTest, DescriptorPathRules)
{
    const std::string full = writePNG("full.png");
    // The relative path is missing, the full one exists.
    const std::string text = "@Tex file \"moved/full.png\" fileFull \"" + full + "\" visible 1 @EndTex";
    // The relative path leads nowhere, so the full path is used, and the texture takes its name
    // from the file that was loaded.
    SmartReference<TextureResource> t = TextureResource::createFromDesc(text.c_str(), rux::TextureDesc(), 0, nullptr, true);
    ASSERT_TRUE(t);
    EXPECT_STREQ(full.c_str(), t->getName());

    // A bare relative path is the whole descriptor; "path" takes a plain word.
    const std::string bare = writePNG("bare.png");
    // Text without the @Tex frame is taken as a path relative to the project.
    EXPECT_STREQ(bare.c_str(), TextureResource::createFromDesc("bare.png", rux::TextureDesc(), 0, nullptr, true)->getName());
    const std::string plain = writePNG("plain.png");
    EXPECT_TRUE(TextureResource::createFromDesc("@Tex path plain.png @EndTex", rux::TextureDesc(), 0, nullptr, true));

    // A "udim" value does not override the file name's tile.
    const std::string tiled = writePNG("t.1001.png");
    SmartReference<TextureResource> u =
        TextureResource::createFromDesc("@Tex file \"t.1001.png\" udim 1002 @EndTex", rux::TextureDesc(), 0, nullptr, true);
    ASSERT_TRUE(u);
    EXPECT_EQ(1001u, u->getTile());

    // Neither path exists: the missing-resource locator finds the file by name.
    const std::string movedFolder = mFolder.path() + "/moved/";
    FileSystem::createFolder(movedFolder.c_str());
    // Exists only in this folder, while both paths in the descriptor point elsewhere. Only a
    // search by file name can find it.
    ASSERT_TRUE(ImageLoader::writeFile(makeImage(2, 2, ImageFormat::BGRA8).get(), (movedFolder + "found.png").c_str()));
    ResourceLocator::pushEnable();
    ResourceLocator::registerAlternatePath(movedFolder.c_str());
    SmartReference<TextureResource> located = TextureResource::createFromDesc(
        "@Tex file \"old/found.png\" fileFull \"/nowhere/found.png\" @EndTex", rux::TextureDesc(), 0, nullptr, true);
    // Enabling is counted. The first pop undoes the push above, the second goes one below the
    // level the test started with, and the push after it brings that level back.
    ResourceLocator::popEnable();
    ResourceLocator::popEnable(); // forgets the alternate folder
    ResourceLocator::pushEnable();
    ResourceLocator::reset();
    ASSERT_TRUE(located);
    // The texture is registered under the place where it was found, not under either path in the
    // text.
    EXPECT_EQ(movedFolder + "found.png", located->getName());

    LogCapture errors;
    EXPECT_FALSE(TextureResource::jobFromDesc("@Tex file \"lost.png\" @EndTex", rux::TextureDesc(), 0, true));
    // The message gives the path as the text has it, which is what a user can search for in the
    // scene.
    EXPECT_TRUE(errors.contains("image file 'lost.png' not found"));
    EXPECT_FALSE(TextureResource::jobFromDesc("@Tex file \"bare.png\"", rux::TextureDesc(), 0, true)); // not closed
}

TEST_F(TextureResourceTest, DescriptorJSON)
{
    const std::string path = writePNG("json.png");
    SmartReference<Resource> r = TextureResource::create(path.c_str(), rux::TextureDesc(), 1, true);
    JSONObject object;
    // Both paths are written, so the object can be read after the project has moved as well as
    // from another project.
    static_cast<TextureResource*>(r.get())->toJSON(&object);
    std::string file, relfile;
    EXPECT_TRUE(object.get("file", file));
    EXPECT_TRUE(object.get("relfile", relfile));
    EXPECT_EQ(path, file);
    EXPECT_EQ("json.png", relfile);
    bool mipmaps = false;
    EXPECT_TRUE(object.get("mipmaps", mipmaps));
    EXPECT_TRUE(mipmaps);
    // Reading the object back gives the registered texture and not a second one.
    EXPECT_EQ(r.get(), TextureResource::createFromJSON(&object, 0).get());

    // Without "relfile" the absolute path alone loads; a missing key gives null.
    Resource::clearCache(TextureResource::kType);
    // The registry has been emptied of textures, so the path below has to be loaded from disk
    // again.
    JSONObject noRel;
    noRel.initStorage();
    for (const char* key : {"SRGB", "filter", "mipmaps"})
        noRel.set(key, false);
    noRel.set("anisoFiltering", 1);
    noRel.set("wrap", 1);
    // All the options are present but there is no path, which is no texture and not an error in
    // the options.
    EXPECT_FALSE(TextureResource::createFromJSON(&noRel, 0));
    // Adding the absolute path alone is enough to make the same object load.
    noRel.set("file", path);
    SmartReference<TextureResource> loaded = TextureResource::createFromJSON(&noRel, 0);
    ASSERT_TRUE(loaded);
    EXPECT_STREQ(path.c_str(), loaded->getName());
    EXPECT_FALSE(TextureResource::createFromJSON(nullptr, 0));
}

TEST_F(TextureResourceTest, QuotesInPathsAreRefused)
{
    // Such a file loads like others. The trouble is in saving it: the descriptor puts paths
    // between quotes, so a quote inside the path would end it early.
    const std::string path = mProject + "say\"cheese\".png";
    ASSERT_TRUE(ImageLoader::writeFile(makeImage(2, 2, ImageFormat::BGRA8).get(), path.c_str()));
    SmartReference<Resource> r = TextureResource::create(path.c_str(), rux::TextureDesc(), 0, true);
    ASSERT_TRUE(r);
    LogCapture errors;
    EXPECT_EQ("nil", static_cast<TextureResource*>(r.get())->toStringDesc(true));
    JSONObject object;
    static_cast<TextureResource*>(r.get())->toJSON(&object);
    // The JSON writer refuses the path before it stores anything, so no half-filled object is
    // left.
    EXPECT_FALSE(object.isValid());
    // One message from the text writer and one from the JSON writer.
    EXPECT_EQ(2, countOf(errors.text(), "texture file paths with quotes are not allowed"));
}

}  // namespace
}  // namespace qorv

namespace qorv {
namespace {

using namespace rux::literals;

// Two triangles over the target from the vertex index.
const char* kGreyTargetVertex = R"(
BEGIN_PARAMS
    INPUT_VERTEXID(id)
END_PARAMS
{
    uint c = id < 3u ? id : (id == 3u ? 2u : (id == 4u ? 1u : 3u));
    OUT_POSITION = vec4((c & 1u) != 0u ? 1.0 : -1.0, (c & 2u) != 0u ? 1.0 : -1.0, 0.0, 1.0);
}
)";

// What a colour reader sees: the texel under each pixel, all four components.
const char* kGreyFetchPixel = R"(
USE_TEXTURE2D_NOSAMPLER(tSource);
BEGIN_PARAMS
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    OUT_COLOR0 = tSource.Load(int3((int)IN_POSITION.x, (int)IN_POSITION.y, 0));
}
)";

// The texture as a 16 x 16 RGBA8 picture, read through a program.
std::vector<uint8_t> readThroughProgram(TextureResource& source)
{
    // Returns an empty vector when the target, the program or the output cannot be made, or when
    // the read fails. The texture is fetched texel by texel without a sampler, so source and
    // target must both be 16 x 16 for the pixels to line up.
    rux::TextureDesc desc;
    desc.width = desc.height = 16;
    desc.format = rux::PIXEL_FORMAT_RGBA8;
    desc.renderTarget = true;
    desc.global = false;
    rux::Texture target;
    rux::Shader shader;
    rux::Output output;
    if (!target.create(desc) || !shader.create(kGreyTargetVertex, kGreyFetchPixel) || !output.create(&target, nullptr))
        return {};
    rux::Render::setOutput(&output);
    // Asks for the size of the bound output, so it has to come after setOutput.
    rux::Render::setViewRect(rux::Render::getOutputRect());
    rux::Render::setShader(&shader);
    rux::Render::setParamTex("tSource"_sp, &source.getTexture());
    // No vertex data is needed, as the vertex program works out the corners from the vertex index.
    rux::Render::setVertexLayout(nullptr);
    rux::Render::setPrimitiveType(rux::PRIMITIVE_TRIANGLES);
    // Indices 0 to 5 become corners 0, 1, 2 and 2, 1, 3. Bit 0 of a corner chooses left or right
    // and bit 1 the lower or upper edge, so the two triangles cover the whole target.
    rux::Render::draw(6);
    std::vector<uint8_t> pixels(16 * 16 * 4);
    const bool read = rux::Render::copyOutputToMemory(pixels.data(), rux::Rect{0, 0, 16, 16}, 0);
    // The shader and the output are locals, so they are unbound before they go out of scope. The
    // drawing state would otherwise keep pointers to destroyed objects.
    rux::Render::setShader(nullptr);
    rux::Render::setOutput(nullptr);
    return read ? pixels : std::vector<uint8_t>();
}

// A grey picture feeds colour as grey when its loader says it does: a one-channel file
// reads (r, r, r, 1) (it read (r, 0, 0, 1): a grey PNG on Albedo showed red), a
// grey-and-alpha one (r, r, r, g); without the flag both stay as they are (one-channel
// data, two-channel data such as normals). A texture made already becomes grey in place,
// from its file or its own pixels; targets take no swizzle.
TEST_F(TextureResourceTest, GreyPicturesFeedColourAsGrey)
{
    std::vector<uint8_t> grey(16 * 16), greyAlpha(16 * 16 * 2);
    for (uint32_t i = 0; i < 256; ++i) {
        // Each of the 256 pixels has its own grey level. Its partner is 255 minus that, which is
        // never the same number, so a component taken from the wrong channel shows in each pixel.
        grey[i] = uint8_t(i);
        greyAlpha[i * 2] = uint8_t(i);
        greyAlpha[i * 2 + 1] = uint8_t(255 - i);
    }
    const std::string path = mProject + "grey16.png";
    ASSERT_TRUE(ImageLoader::writeFile(makeImage(16, 16, ImageFormat::R8, grey).get(), path.c_str()));
    SmartReference<Resource> file = TextureResource::create(path.c_str(), rux::TextureDesc(), 0, true);
    ASSERT_TRUE(file && file->getType() == TextureResource::kType);
    auto* fromFile = static_cast<TextureResource*>(file.get());
    // The later checks depend on the file staying one-channel; a loader that widened it to colour
    // would leave nothing to make grey.
    ASSERT_EQ(fromFile->getDesc().format, ImageFormat::R8);
    // Makes a texture from memory in either format, with the pixels that suit it, so the flag is
    // the only difference between the two RG8 textures.
    const auto make = [&](uint8_t format, uint32_t flags) {
        return TextureResource::create(rux::TextureDesc(),
                                       makeImage(16, 16, format, format == ImageFormat::R8 ? grey : greyAlpha), flags,
                                       1001);
    };
    SmartReference<TextureResource> paired = make(ImageFormat::RG8, TextureFlags::GreyAsColour);
    SmartReference<TextureResource> twoChannels = make(ImageFormat::RG8, 0);
    SmartReference<TextureResource> inMemory = make(ImageFormat::R8, 0);
    ASSERT_TRUE(paired && twoChannels && inMemory);

    const auto isGrey = [](const std::vector<uint8_t>& pixels, bool alphaFromGreen) {
        for (uint32_t p = 0; p < 256; ++p) {
            const uint8_t* g = &pixels[p * 4];
            // The three colour components must be equal. Alpha is 255, or the picture's second
            // channel, which was filled with 255 minus the grey.
            if (g[0] != g[1] || g[1] != g[2] || g[3] != (alphaFromGreen ? 255 - g[0] : 255))
                return false;
        }
        return !pixels.empty();
    };
    const std::vector<uint8_t> before = readThroughProgram(*fromFile);
    ASSERT_FALSE(before.empty());
    EXPECT_FALSE(isGrey(before, false)) << "one channel without the flag reads (r, 0, 0, 1)";
    EXPECT_TRUE(isGrey(readThroughProgram(*paired), true)) << "grey and alpha";
    const std::vector<uint8_t> kept = readThroughProgram(*twoChannels);
    // Without the flag green keeps its own data, and the components the format lacks read as 0 for
    // blue and 255 for alpha.
    for (uint32_t p = 0; p < 256 && !kept.empty(); ++p)
        EXPECT_TRUE(kept[p * 4 + 1] == 255 - kept[p * 4] && kept[p * 4 + 2] == 0 && kept[p * 4 + 3] == 255)
            << "two channels kept at pixel " << p;

    // The texture object stays the same, so whoever holds it sees grey from now on without having
    // to fetch it again.
    ASSERT_TRUE(fromFile->feedColourAsGrey()) << "from its file";
    EXPECT_TRUE(isGrey(readThroughProgram(*fromFile), false));
    // There is no file to load again here, so the pixels have to come from the texture itself.
    ASSERT_TRUE(inMemory->feedColourAsGrey()) << "from its own pixels";
    EXPECT_TRUE(isGrey(readThroughProgram(*inMemory), false));
    EXPECT_TRUE(inMemory->feedColourAsGrey()) << "already grey: nothing to do";

    // For a render target the flag is dropped and creation still succeeds. Asking for grey
    // afterwards is answered with false.
    rux::TextureDesc target;
    target.width = target.height = 16;
    target.format = rux::PIXEL_FORMAT_R8;
    target.renderTarget = true;
    SmartReference<TextureResource> rt = TextureResource::create(target, makeImage(16, 16, ImageFormat::R8, grey),
                                                                 TextureFlags::GreyAsColour, 1001);
    ASSERT_TRUE(rt) << "a one-channel target takes no swizzle (the device layer refuses one)";
    EXPECT_FALSE(rt->feedColourAsGrey());
}

// A pass inside an output keeper leaves the drawing state as it found it: the output
// always, and when full the matrix mode, program, vertex layout, view and scissor too.
TEST_F(TextureResourceTest, TheOutputKeeperPutsTheDrawingStateBack)
{
    rux::TextureDesc desc;
    desc.width = desc.height = 16;
    desc.format = rux::PIXEL_FORMAT_RGBA8;
    desc.renderTarget = true;
    desc.global = false;
    rux::Texture first, second;
    rux::Output outer, inner;
    rux::Shader shader;
    ASSERT_TRUE(first.create(desc) && second.create(desc));
    ASSERT_TRUE(outer.create(&first, nullptr) && inner.create(&second, nullptr));
    ASSERT_TRUE(shader.create(kGreyTargetVertex, kGreyFetchPixel));
    // The two rectangles differ from each other and from the full target, so putting back the
    // wrong one, or just the whole output, would be noticed.
    const rux::Rect view{1, 2, 5, 6}, scissor{2, 3, 4, 4};
    // Sets the five things a full keeper has to bring back, and is used before both halves of the
    // test so that they start alike.
    const auto bindOuter = [&] {
        rux::Render::setOutput(&outer);
        rux::Render::setViewRect(view);
        rux::Render::setScissorRect(scissor);
        rux::Render::setShader(&shader);
        rux::Mat::setMode(1);
    };
    // Changes each of those five, so that none of them can look restored just because the pass
    // left it alone.
    const auto runPass = [&] {
        rux::Render::setOutput(&inner);
        rux::Render::setViewRect(rux::Rect{0, 0, 16, 16});
        rux::Render::setScissorRect(rux::Rect{0, 0, 16, 16});
        rux::Render::setShader(nullptr);
        rux::Mat::setMode(2);
    };
    const auto same = [](const rux::Rect& a, const rux::Rect& b) {
        return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
    };
    bindOuter();
    {
        // The state is saved here and put back when the keeper goes out of scope, so the checks
        // have to stand after the closing brace.
        LayerPaintSupport::OutputKeeper keep(true);
        runPass();
    }
    EXPECT_EQ(rux::Render::getOutput(), &outer);
    EXPECT_TRUE(same(rux::Render::getViewRect(), view));
    EXPECT_TRUE(same(rux::Render::getScissorRect(), scissor));
    EXPECT_EQ(rux::Render::getShader(), &shader);
    EXPECT_EQ(rux::Mat::getMode(), 1);

    bindOuter();
    {
        LayerPaintSupport::OutputKeeper keep(false);
        runPass();
    }
    EXPECT_EQ(rux::Render::getOutput(), &outer) << "the output comes back in either form";
    // The value left by the pass is expected: a keeper that is not full gives back the output and
    // nothing else.
    EXPECT_EQ(rux::Render::getShader(), nullptr) << "the rest only in the full form";
    EXPECT_EQ(rux::Mat::getMode(), 2);
    // The matrix mode and the output outlast the test, and the output is a local, so both are
    // reset by hand.
    rux::Mat::setMode(0);
    rux::Render::setOutput(nullptr);
}


// Copies between textures: equal ones on the device, byte for byte; another format and
// size drawn and scaled (a 2 x 2 mean per target texel), a grey source grey in every
// component; one slice of an array; nothing for null.
TEST_F(TextureResourceTest, TexturesCopyIntoOthersConvertingFormatAndSize)
{
    std::vector<uint8_t> bgra(64 * 64 * 4), grey(64 * 64);
    // Blue grows by 4 for each column and green by 4 for each row, up to 252, so a texel's colour
    // tells where it came from.
    for (uint32_t i = 0; i < 64 * 64; ++i) {
        const uint32_t x = i % 64, y = i / 64;
        bgra[i * 4] = uint8_t(x * 4), bgra[i * 4 + 1] = uint8_t(y * 4), bgra[i * 4 + 2] = 100, bgra[i * 4 + 3] = 255;
        grey[i] = uint8_t(x * 4);
    }
    rux::TextureDesc plain;
    plain.sampler.minifyFilter = plain.sampler.magnifyFilter = plain.sampler.mipFilter = 1;
    // A single level, so the scaled copy below can only take its values from the full-size texels.
    SmartReference<TextureResource> source = TextureResource::create(plain, makeImage(64, 64, ImageFormat::BGRA8, bgra), TextureFlags::MipOneLevel, 1001);
    SmartReference<TextureResource> greySource = TextureResource::create(plain, makeImage(64, 64, ImageFormat::R8, grey), TextureFlags::MipOneLevel, 1001);
    ASSERT_TRUE(source && greySource);
    // Makes an empty square render target; the copies below draw into it when the formats or sizes
    // differ.
    const auto target = [](uint16_t side, uint8_t format) {
        rux::TextureDesc d;
        d.width = d.height = side;
        d.format = format;
        d.renderTarget = true;
        return TextureResource::create(d, nullptr, 0, 1001);
    };

    SmartReference<TextureResource> same = target(64, rux::PIXEL_FORMAT_BGRA8);
    // The target starts from the source's own description, so the two agree in format, size and
    // levels, as an exact copy on the device needs. Only the render target setting is added.
    rux::TextureDesc sameDesc = source->getDesc();
    sameDesc.renderTarget = true;
    same = TextureResource::create(sameDesc, nullptr, 0, 1001);
    ASSERT_TRUE(same);
    LayerPaintSupport::copyTextureToTexture(&source->getTexture(), &same->getTexture());
    SmartReference<Image> back = LayerPaintSupport::downloadTexture(same.get(), false);
    ASSERT_TRUE(back);
    EXPECT_EQ(0, std::memcmp(back->getData(), bgra.data(), bgra.size())) << "equal textures copy exactly";

    SmartReference<TextureResource> wide = target(32, rux::PIXEL_FORMAT_RGBA16);
    LayerPaintSupport::copyTextureToTexture(&source->getTexture(), &wide->getTexture());
    back = LayerPaintSupport::downloadTexture(wide.get(), false);
    ASSERT_TRUE(back);
    const uint16_t* w = reinterpret_cast<const uint16_t*>(back->getData());
    int worst = 0;
    for (uint32_t y = 0; y < 32; ++y)
        for (uint32_t x = 0; x < 32; ++x) {
            // The mean of source texels 2x and 2x + 1: (8x + 2) / 255, the same in y.
            const int blue = int(std::lround((8.0 * x + 2.0) / 255.0 * 65535.0));
            // Texels 2y and 2y + 1 hold 8y and 8y + 4, so their mean is 8y + 2. For y = 0 that is
            // 2, or 514 of 65535, and for y = 31 it is 250, or 64250.
            const int green = int(std::lround((8.0 * y + 2.0) / 255.0 * 65535.0));
            // BGRA8 bytes: x went into blue, y into green, 100 into red.
            const uint16_t* t = w + (y * 32 + x) * 4;
            // The target stores red first, so blue is now component 2, where the source bytes had
            // it at 0.
            worst = std::max({worst, std::abs(int(t[2]) - blue), std::abs(int(t[1]) - green),
                              std::abs(int(t[0]) - int(std::lround(100.0 / 255.0 * 65535.0)))});
            EXPECT_EQ(t[3], 65535);
        }
    // One 8-bit step is 257 here, and taking one source texel in place of the mean would be off by
    // 514, so a bound of 4 lets through only rounding.
    EXPECT_LE(worst, 4) << "scaled: each target texel the mean of its 2 x 2 source texels";

    SmartReference<TextureResource> colour = target(64, rux::PIXEL_FORMAT_RGBA8);
    // The size is equal but the format is not, so this copy is drawn. The source was made without
    // the grey flag, and still has to arrive as grey and not as red.
    LayerPaintSupport::copyTextureToTexture(&greySource->getTexture(), &colour->getTexture());
    back = LayerPaintSupport::downloadTexture(colour.get(), false);
    ASSERT_TRUE(back);
    // 67 is one row plus three columns, so the samples walk across rows and columns alike and do
    // not stay in one column.
    for (uint32_t i = 0; i < 64 * 64; i += 67) {
        const uint8_t* t = back->getData() + i * 4;
        EXPECT_TRUE(t[0] == grey[i] && t[1] == grey[i] && t[2] == grey[i] && t[3] == 255) << "grey at " << i;
    }

    rux::TextureDesc layers;
    layers.width = layers.height = 16;
    // For an array texture the depth is the number of slices.
    layers.depth = 2;
    layers.type = rux::TEXTURE_2D_ARRAY;
    layers.format = rux::PIXEL_FORMAT_RGBA8;
    layers.renderTarget = true;
    SmartReference<TextureResource> array = TextureResource::create(layers, nullptr, 0, 1001);
    ASSERT_TRUE(array);
    {
        rux::OutputDesc od;
        od.attachments[0].texture = &array->getTexture();
        // Only slice 1 is cleared to green, so a copy that took slice 0 would not be expected to
        // give this colour.
        od.attachments[0].slice = 1;
        rux::Output output;
        ASSERT_TRUE(output.create(od));
        // Declared after the output, so it is destroyed first and the earlier output is bound
        // again before this one goes away.
        LayerPaintSupport::OutputKeeper keep(true);
        rux::Render::setOutput(&output);
        rux::Render::clear(rux::CLEAR_COLOR0, 0.0f, 1.0f, 0.0f, 1.0f);
    }
    SmartReference<TextureResource> slice = target(16, rux::PIXEL_FORMAT_RGBA8);
    LayerPaintSupport::copyTextureSliceToTexture(&array->getTexture(), 1, &slice->getTexture());
    back = LayerPaintSupport::downloadTexture(slice.get(), false);
    ASSERT_TRUE(back);
    // Bytes are in RGBA order: the green of the clear must be there, and no red.
    EXPECT_EQ(back->getData()[1], 255) << "slice 1's green";
    EXPECT_EQ(back->getData()[0], 0);

    // With either side null the call returns without drawing, so callers need not check first.
    LayerPaintSupport::copyTextureToTexture(nullptr, &slice->getTexture());
    LayerPaintSupport::copyTextureToTexture(&source->getTexture(), nullptr);
    LayerPaintSupport::releasePrograms();
}

}  // namespace
}  // namespace qorv
