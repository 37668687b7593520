/*
 * Loads, builds, saves and draws a cube sky, and prepares what lighting needs from it: a
 * reflection cube, a map for importance sampling and sphere encodings. The images are the source
 * and the device textures follow from them: setImages replaces images and drops textures, and the
 * texture getters make missing ones on use once the device is booted. setImages has to run before
 * computeSphereEncodings, whose clamp uses the mean luminance found there. A top-down background
 * is uploaded with two faces exchanged, so its lookup matrices are mirrored in y to match.
 */
#include "render/SkyBoxResource.h"

#include "core/AtomicFile.h"
#include "core/AxisBounds.h"
#include "core/FileStream.h"
#include "core/Log.h"
#include "core/MemoryStream.h"
#include "core/SerializerRead.h"
#include "core/SerializerWrite.h"
#include "image/ImageEditor.h"
#include "image/ImagePixels.h"
#include "image/codecs/ImageLoader.h"
#include "image/texture/TextureResource.h"
#include "rux/src/Render.h"
#include "rux/src/RenderDevice.h"
#include "render/PassStates.h"
#include "render/post/PostRender.h"
#include "rux/src/Mat.h"
#include "rux/src/ShaderParam.h"
#include "rux/src/ShaderResource.h"
#include "render/SkyRenderSettings.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace qorv {

using namespace rux::literals;

namespace {

constexpr uint32_t kReflectionFaceSize = 256;
// The full chain of a 256-texel face: 256 halves eight times to reach 1, which makes nine levels.
constexpr uint32_t kReflectionLevels = 9;
// The largest finite half float: brighter texels of the importance map saturate there.
constexpr float kMaxHalf = 65504.0f;

// A raw block's payload, read into memory only after the serializer has checked its
// size against what the stream holds, then parsed by the bounded image readers.
SmartReference<Image> readImageBlock(Serializer& serializer, Serializer::FieldLabel label, bool qimg)
{
    ReadRawBlock raw(label, serializer);
    if (!raw.found || !serializer.stream)
        return nullptr;
    std::vector<uint8_t> bytes(raw.size);
    // A short read gives no image at all, so a partly filled buffer is not decoded.
    if (raw.size && serializer.stream->read(bytes.data(), (int64_t)raw.size) != (int64_t)raw.size)
        return nullptr;
    // The image reader sees just this block's bytes, so wrong sizes inside the image cannot carry
    // it into the block that follows.
    MemoryReadStream stream(bytes.data(), (int64_t)bytes.size());
    return qimg ? ImageLoader::readStreamQIMG(stream) : ImageLoader::readStreamDDS(stream);
}

bool writeImageBlock(Serializer& serializer, Serializer::FieldLabel label, Image* image, bool qimg)
{
    // The image is encoded in memory first, so a failed encoding adds nothing to the serializer.
    MemoryWriteStream buffer(0, 1 << 20);
    const bool encoded = qimg ? ImageLoader::writeStreamQIMG(image, buffer) : ImageLoader::writeStreamDDS(image, buffer);
    if (!encoded) {
        Log::error("cannot write sky image block %s", Serializer::FieldLabel(label).toString().c_str());
        return false;
    }
    return WriteRawBlock::writeWhole(label, serializer, buffer.data, (uint64_t)buffer.length());
}

// Integer formats are stored gamma-encoded; float formats are linear light.
bool isIntegerFormat(uint8_t format) { return format <= ImageFormat::RGBA16; }

// One face of a cube as a single-face image of its own (level 0).
SmartReference<Image> copyFace(const Image* cube, uint32_t face)
{
    SmartReference<Image> single(Image::create(ImageDesc(cube->getWidth(), cube->getHeight(), cube->getFormat()),
                                               "SkyBoxResource"));
    if (!single)
        return nullptr;
    const Image::MipLevel& level = cube->getLevel(face, 0);
    // The smaller of the two sizes bounds the copy, which thus stays within both buffers.
    std::memcpy(single->getData(), level.data, std::min(level.size, single->getDataSize()));
    return single;
}

// The reflection cube: every face resized to 256 x 256 half floats with the full chain.
SmartReference<Image> makeReflectionCube(Image* cube)
{
    ImageDesc desc(kReflectionFaceSize, kReflectionFaceSize, ImageFormat::RGBA_FLOAT16);
    desc.faceCount = 6;
    SmartReference<Image> reflection(Image::create(desc, "SkyBoxResource reflection"));
    if (!reflection)
        return nullptr;
    // This loop fills level 0 of each face; the smaller levels follow once all six faces are in
    // place.
    for (uint32_t f = 0; f < 6; ++f) {
        SmartReference<Image> face = copyFace(cube, f);
        if (!face)
            return nullptr;
        SmartReference<Image> resized =
            ImageEditor::resize(face.get(), kReflectionFaceSize, kReflectionFaceSize, false, ImageFormat::RGBA_FLOAT16);
        if (!resized)
            return nullptr;
        std::memcpy(reflection->getLevel(f, 0).data, resized->getData(), reflection->getLevel(f, 0).size);
    }
    if (reflection->getMipCount() != kReflectionLevels && !ImageEditor::generateMipmaps(reflection.get(), false))
        return nullptr;
    return reflection;
}

// The map used when a sky has no light to sample: two texels of 1.0 (0x3C00).
SmartReference<Image> blankImportanceMap()
{
    SmartReference<Image> map(Image::create(ImageDesc(2, 1, ImageFormat::R_FLOAT16), "SkyBoxResource importance"));
    if (!map)
        return nullptr;
    const uint16_t one[2] = {0x3C00, 0x3C00};
    std::memcpy(map->getData(), one, sizeof(one));
    ImageEditor::generateMipmaps(map.get(), false);
    return map;
}

SmartReference<TextureResource> textureFromImage(Image* image)
{
    // An absent image gives no texture, so callers can pass on what they have without a check.
    if (!image)
        return nullptr;
    rux::TextureDesc desc;
    desc.type = image->getFaceCount() == 6 ? rux::TEXTURE_CUBE : rux::TEXTURE_2D;
    desc.format = image->getFormat();
    desc.width = (uint16_t)image->getWidth();
    desc.height = (uint16_t)image->getHeight();
    desc.mipLevels = (uint8_t)image->getMipCount();
    const uint32_t flags = image->getMipCount() > 1 ? TextureFlags::MipFull : TextureFlags::MipOneLevel;
    return TextureResource::create(desc, SmartReference<Image>(image), flags, 0);
}

// A cube whose faces hold their rows top-down (a BC6H background, as DDS stores it) is
// the upright cube mirrored in y with its +Y and -Y faces exchanged. So it goes to the
// device with those two faces exchanged back and is looked up with y negated
// (mirrorY): every face then shows upright.
SmartReference<TextureResource> topDownCubeTexture(Image* cube)
{
    // Swaps the data pointers of faces 2 and 3 at each level and moves no texels. A second call
    // undoes the first.
    auto exchange = [cube] {
        for (uint32_t m = 0; m < cube->getMipCount(); ++m)
            std::swap(cube->getLevel(2, m).data, cube->getLevel(3, m).data);
    };
    // The exchange and the lookup do the turning over: the upload must take the blocks
    // as they are instead of turning them over itself.
    exchange();
    cube->setTopDown(false);
    SmartReference<TextureResource> texture = textureFromImage(cube);
    // The image goes back to its stored order and flag, which write() relies on. textureFromImage
    // must therefore be done with the pixels by the time it returns.
    cube->setTopDown(true);
    exchange();
    return texture;
}

// The lookup of a top-down cube from a matrix into the sky's frame.
matrix mirrorY(const matrix& toSky)
{
    // The default matrix is the identity, so setting entry 5 to -1 negates y alone. The product
    // applies toSky first: a direction that toSky takes to (0, 1, 0) is looked up at (0, -1, 0).
    matrix mirror;
    mirror.m[5] = -1.0f;
    return mirror.mul44(toSky);
}

float halfValue(const uint8_t* texel)
{
    // Copied byte by byte because the texel pointer carries no promise of two-byte alignment.
    uint16_t h;
    std::memcpy(&h, texel, 2);
    return HalfFloat::toFloat(h);
}

}  // namespace

// Each field is hashed with the running value as its start, so the order matters, and adding or
// moving a field changes the result for all skies. Hashing field by field also keeps the struct's
// padding bytes out.
uint64_t SkyBoxResource::ProceduralSkyParams::getHash() const
{
    uint64_t hash = Serializer::kHashBase;
    auto mix = [&hash](const void* bytes, uint64_t size) { hash = Serializer::hash64(bytes, size, hash); };
    const vec3 sun = sunDirection();
    const float sun4[4] = {sun.x, sun.y, sun.z, 0.0f};
    mix(&time, 4);
    mix(&day, 4);
    mix(&timeZone, 4);
    mix(&latitude, 4);
    mix(&longitude, 4);
    mix(&sunScale, 4);
    mix(sun4, 16);
    mix(groundColorNear, 16);
    mix(groundColorFar, 16);
    mix(&albedo, 1);
    mix(&turbidity, 4);
    mix(&sunBrightness, 4);
    mix(&sunScale, 4);
    mix(&saturation, 4);
    mix(&whiteBalance, 4);
    mix(&tint, 4);
    return hash;
}

namespace {

// Registered skies are held by plain pointers too, so they stay over a device restart;
// their device objects go with the device and are made again from the images on use.
void releaseRegisteredSkyTextures()
{
    SmartReference<SmartReferenceObject> walk;
    while (Resource* resource = Resource::iterate(walk))
        if (resource->getType() == SkyBoxResource::kType)
            static_cast<SkyBoxResource*>(resource)->releaseTextures();
}

}  // namespace

// The hook is a plain function that finds the skies through the resource registry. It holds no
// pointer to this object, so the destructor has nothing to take back.
SkyBoxResource::SkyBoxResource() { RenderDevice::addReleaseHook(&releaseRegisteredSkyTextures); }

SkyBoxResource::~SkyBoxResource() = default;

// Returns the sky registered under this path, or loads and registers one. A resource of another
// type under the path gives null instead of a wrong cast. The local reference ends on return, so
// the plain pointer handed out depends on the reference held by the registry.
SkyBoxResource* SkyBoxResource::create(const char* pathIn)
{
    if (!pathIn)
        return nullptr;
    if (Resource* existing = Resource::get(pathIn))
        return existing->getType() == kType ? static_cast<SkyBoxResource*>(existing) : nullptr;
    FileStream file;
    if (!file.open(pathIn, FileStream::Read)) {
        Log::error("cannot open sky %s", pathIn);
        return nullptr;
    }
    Log::info("opening sky %s...", pathIn);
    Serializer serializer(&file);
    // Not null even when the file has no sky block: the result is then a sky with default values,
    // and it is registered as such.
    SmartReference<SkyBoxResource> sky = create(serializer);
    sky->path = pathIn;
    Resource::store(sky.get(), pathIn);
    return sky.get();
}

// Calls with the same name share one white sky, so a later setColor on it shows for all of its
// holders.
SkyBoxResource* SkyBoxResource::createConstant(const char* name)
{
    const char* key = name ? name : "";
    if (Resource* existing = Resource::get(key))
        return existing->getType() == kType ? static_cast<SkyBoxResource*>(existing) : nullptr;
    SmartReference<SkyBoxResource> sky(new SkyBoxResource());
    sky->path = key;
    sky->setColor(1.0f, 1.0f, 1.0f);
    Resource::store(sky.get(), key);
    return sky.get();
}

// Reads the block of numbers and then the image blocks that its flags announce, in the order
// write() puts them. A field that is absent leaves the default in place, and an image of the wrong
// kind is dropped while the rest of the sky is kept.
SmartReference<SkyBoxResource> SkyBoxResource::create(Serializer& serializer)
{
    SmartReference<SkyBoxResource> sky(new SkyBoxResource());
    uint8_t hasReflection = 0, hasBackground2 = 0, hasBackground = 0, hasImportance = 0;
    // Blocks written before this field hold the background's BC6H rows bottom-up.
    uint8_t backgroundTopDown = 0;
    float storedLuminance = 0.0f;
    {
        ReadBlock block("LQSky", serializer);
        if (!block.found())
            return sky;
        block.read("bright", &sky->brightness);
        block.read("bgbright", &sky->backgroundBrightness);
        // The 36 floats are nine coefficients of four. They are written straight into the array,
        // so the stale flag has to be set by hand for the shader parameters to be worked out
        // again.
        if (block.read("sphere", &sky->radianceSphere.coefficients[0][0], 36))
            sky->radianceSphere.shaderParamsStale = true;
        sky->diffuseSphere = sky->radianceSphere;
        sky->diffuseSphere.diffuseConvolution();
        // The background encoding starts as a copy of the diffuse one, because write() leaves out
        // "bgsphere" when the two are equal. The field replaces the copy only when present.
        sky->backgroundSphere = sky->diffuseSphere;
        if (block.read("bgsphere", &sky->backgroundSphere.coefficients[0][0], 36))
            sky->backgroundSphere.shaderParamsStale = true;
        block.read("avgLum", &storedLuminance);
        block.read("hasrefl", &hasReflection);
        block.read("hasbg2", &hasBackground2);
        block.read("hasbg", &hasBackground);
        block.read("hasImp", &hasImportance);
        block.read("bgtopdn", &backgroundTopDown);
        uint8_t useImportance = 1;
        block.read("useImp", &useImportance);
        sky->useImportanceSampling = useImportance != 0;
    }
    // A file's numbers are not trusted to be finite: a NaN mean would poison sampling.
    sky->averageLuminance = std::isfinite(storedLuminance) ? storedLuminance : 0.0f;
    SmartReference<Image> reflection, background, importance;
    if (hasReflection)
        reflection = readImageBlock(serializer, "ReflImg", false);
    // A file announces at most one of the two background blocks when it comes from write(); if
    // both flags are set, "BackImg2" is the one that is read.
    if (hasBackground2)
        background = readImageBlock(serializer, "BackImg2", true);
    else if (hasBackground)
        background = readImageBlock(serializer, "BackImg", false);
    if (hasImportance)
        importance = readImageBlock(serializer, "ImpImg", false);
    // Only cubes light and surround the scene; anything else in those blocks is dropped.
    if (reflection && reflection->getFaceCount() != 6) {
        Log::error("sky reflection image is not a cube; ignored");
        reflection = nullptr;
    }
    if (background && background->getFaceCount() != 6) {
        Log::error("sky background image is not a cube; ignored");
        background = nullptr;
    }
    if (background && (background->getFormat() == ImageFormat::BC6 || background->getFormat() == ImageFormat::BC7))
        background->setTopDown(backgroundTopDown != 0);
    // computeImportanceMapQualityLevels reads this image as two-byte half floats, so another
    // format must not get through. setImages makes a new map from the reflection when there is
    // one.
    if (importance && (importance->getFaceCount() != 1 || importance->getFormat() != ImageFormat::R_FLOAT16)) {
        Log::error("sky importance image is not a single-channel half-float map; ignored");
        importance = nullptr;
    }
    // If setImages has to build the importance map itself, it also replaces the stored mean
    // luminance with the one it measures.
    if (reflection || background || importance)
        sky->setImages(reflection.get(), background.get(), importance.get());
    return sky;
}

// Turns a cube, a cross or a panorama into a linear float cube, and derives from that the
// compressed background, the reflection cube and the encodings. Returns null when a conversion
// fails. A clampFactor of 0 or less turns the clamp off.
SmartReference<SkyBoxResource> SkyBoxResource::createFromImage(const char* imagePath, float clampFactor)
{
    SmartReference<Image> image = ImageLoader::readFile(imagePath);
    if (!image)
        return nullptr;
    // Kept from before the conversions: the cube becomes a float image below, and its format then
    // no longer tells whether the file was gamma-encoded.
    const uint8_t formatRead = image->getFormat();
    if (!ImageReader(formatRead, false)) {
        Log::error("cannot use this texture format for sky box manipulation");
        return nullptr;
    }
    SmartReference<Image> cube;
    if (image->getFaceCount() == 6) {
        cube = image;
    } else {
        // 64-bit sizes keep the products below from overflowing.
        const uint64_t w = image->getWidth(), h = image->getHeight();
        // The proportions tell the layout: 768 x 1024 is an upright cross since 3 * 1024 = 4 *
        // 768, 1024 x 768 is a lying one, and any other shape, such as 2048 x 1024, is read as a
        // panorama.
        if (3 * h == 4 * w)
            cube = ImageEditor::convertCrossToCubeMap(image.get(), true, ImageFormat::RGBA_FLOAT32);
        else if (4 * h == 3 * w)
            cube = ImageEditor::convertCrossToCubeMap(image.get(), false, ImageFormat::RGBA_FLOAT32);
        else
            cube = ImageEditor::convertPanoramaToCubeMap(image.get(), ImageFormat::RGBA_FLOAT32, false);
        if (!cube)
            return nullptr;
    }
    if (cube->getFormat() != ImageFormat::RGBA_FLOAT32) {
        cube = ImageEditor::convertPixelFormat(cube.get(), ImageFormat::RGBA_FLOAT32);
        if (!cube)
            return nullptr;
    }
    // Decoding comes before the encoding and resizing below, so that both work on linear light.
    if (isIntegerFormat(formatRead) && !ImageEditor::sRGBToLinear(cube.get()))
        return nullptr;
    SmartReference<Image> background = ImageEditor::encodeBC6H(cube.get(), true);
    SmartReference<Image> reflection = makeReflectionCube(cube.get());
    if (!background || !reflection)
        return nullptr;
    SmartReference<SkyBoxResource> sky(new SkyBoxResource());
    sky->setImages(reflection.get(), background.get(), nullptr);
    // Needs the mean luminance that setImages has just measured, so the two calls cannot change
    // places.
    sky->computeSphereEncodings(reflection.get(), clampFactor);
    return sky;
}

bool SkyBoxResource::write(const char* target) const
{
    AtomicFileStream file(target);
    if (!file.valid())
        return false;
    Serializer serializer(&file);
    // A failed write is discarded and not committed, so a partly written sky does not become the
    // target file.
    if (!write(serializer, false)) {
        file.discard();
        return false;
    }
    return file.commit();
}

bool SkyBoxResource::write(Serializer& serializer, bool sceneFile) const
{
    // setImages lets the reflection image serve as the background when none is given. That image
    // is stored once, and loading shares it again.
    const bool separateBackground = backgroundImage && backgroundImage.get() != reflectionImage.get();
    // A BC6 background goes out as "BackImg2" unless this is a scene file; any other separate
    // background goes out as "BackImg". A BC6 background in a scene file thus has flags 0 and 1.
    const uint8_t hasBackground2 =
        !sceneFile && separateBackground && backgroundImage->getFormat() == ImageFormat::BC6 ? 1 : 0;
    const uint8_t hasBackground = !hasBackground2 && separateBackground ? 1 : 0;
    const uint8_t hasReflection = reflectionImage ? 1 : 0;
    const uint8_t hasImportance = importanceImage ? 1 : 0;
    bool ok = true;
    {
        WriteBlock block("LQSky", serializer);
        block.write("bright", brightness);
        block.write("bgbright", backgroundBrightness);
        block.write("sphere", &radianceSphere.coefficients[0][0], 36);
        // Compares all 144 bytes, 36 floats of four. An equal encoding is left out because
        // create() derives it again.
        if (std::memcmp(backgroundSphere.coefficients, diffuseSphere.coefficients, 144) != 0)
            block.write("bgsphere", &backgroundSphere.coefficients[0][0], 36);
        block.write("avgLum", averageLuminance);
        block.write("hasrefl", hasReflection);
        block.write("hasbg2", hasBackground2);
        block.write("hasbg", hasBackground);
        block.write("hasImp", hasImportance);
        block.write("bgtopdn", (uint8_t)(separateBackground && backgroundImage->isTopDown() ? 1 : 0));
        block.write("useImp", (uint8_t)(useImportanceSampling ? 1 : 0));
        ok = block.commit();
    }
    // The call stands before "&& ok" here and below, so the remaining blocks are still written
    // after a failure while the result stays false.
    if (hasReflection)
        ok = writeImageBlock(serializer, "ReflImg", reflectionImage.get(), false) && ok;
    if (hasBackground2)
        ok = writeImageBlock(serializer, "BackImg2", backgroundImage.get(), true) && ok;
    if (hasBackground)
        ok = writeImageBlock(serializer, "BackImg", backgroundImage.get(), false) && ok;
    if (hasImportance)
        ok = writeImageBlock(serializer, "ImpImg", importanceImage.get(), false) && ok;
    return ok;
}

// A null reflection keeps the present one, a null background lets the reflection serve as
// background, and a null importance map is computed from the reflection. Textures of replaced
// images are dropped before new ones are made, since makeTextures fills empty slots alone.
void SkyBoxResource::setImages(Image* reflection, Image* background, Image* importance)
{
    if (reflection) {
        reflectionImage = reflection;
        mReflectionTexture = nullptr;
    }
    SmartReference<Image> importanceMap(importance);
    if (!importanceMap && reflectionImage) {
        float mean = 0.0f;
        // A shift of 3 makes the map eight times as wide as a cube face: 256-texel faces give a
        // map of 2048 x 1024.
        importanceMap = createImportanceMapCPU(reflectionImage.get(), 3, &mean);
        averageLuminance = mean;
    }
    importanceImage = importanceMap;
    mImportanceTexture = nullptr;
    // Reads both importanceImage and averageLuminance, so it has to follow the lines that set
    // them.
    computeImportanceMapQualityLevels();
    backgroundImage = background ? SmartReference<Image>(background) : reflectionImage;
    mBackgroundTexture = nullptr;
    makeTextures();
}

void SkyBoxResource::computeSphereEncodings(Image* cube, float clampFactor)
{
    // Without a positive factor the limit is infinite and clamps nothing. A factor of 10 with a
    // mean of 0.5 clamps at 5.
    const float clamp = clampFactor > 0.0f ? clampFactor * averageLuminance : std::numeric_limits<float>::infinity();
    SphereEncoding::CubeMapParams params;
    params.target = &radianceSphere;
    params.clampedTarget = &backgroundSphere;
    params.clampValue = clamp;
    if (!SphereEncoding::loadCubeMap(cube, params))
        Log::error("cannot create sphere light encoding");
    // The convolution works on a copy, because radianceSphere must stay unconvolved: write()
    // stores it, and create() convolves it again on loading.
    diffuseSphere = radianceSphere;
    diffuseSphere.diffuseConvolution();
    backgroundSphere.diffuseConvolution();
}

void SkyBoxResource::releaseImages()
{
    // The textures stay: make any that are still missing while the images exist.
    makeTextures();
    // Once the images are gone the getters cannot remake a texture after releaseTextures(), and
    // write() stores the numbers alone.
    importanceImage = nullptr;
    reflectionImage = nullptr;
    backgroundImage = nullptr;
}

float SkyBoxResource::getEmissionPower(const AxisBounds& bounds) const
{
    // The area of the disc that the bounding sphere presents, times the mean luminance and the
    // brightness. With a squared radius of 4, a mean of 0.5 and brightness 1 this is about 6.28.
    return 3.14159265f * bounds.radiusSquared() * averageLuminance * brightness;
}

// Covers the mean luminance, the procedural hash if it is not zero, the textures that exist and,
// on request, the transform. Brightness settings are not part of it. The getters may create
// textures on the way, and without a booted device no texture can be added.
uint64_t SkyBoxResource::getHash(bool withTransform) const
{
    uint64_t hash = Serializer::kHashBase;
    if (withTransform)
        hash = Serializer::hash64(skyTransform.m, sizeof(skyTransform.m), hash);
    hash = Serializer::hash64(&averageLuminance, sizeof(averageLuminance), hash);
    if (mProceduralHash)
        hash = Serializer::hash64(&mProceduralHash, sizeof(mProceduralHash), hash);
    for (TextureResource* texture : {getBackgroundTexture(), getImportanceTexture(), getReflectionTexture()})
        if (texture) {
            const uint64_t textureHash = texture->getHash();
            hash = Serializer::hash64(&textureHash, sizeof(textureHash), hash);
        }
    return hash;
}

void SkyBoxResource::sampleCube(const Image* cube, float* rgba, float x, float y, float z)
{
    // The axis with the largest magnitude picks the face; a tie goes to x and then to y. Dividing
    // by that magnitude puts u and v in 0 to 2, halved at the end: (1, 0.5, 0) lands on face 0
    // with u = 1 and v = 0.5, sampled at 0.5 and 0.25.
    const float ax = std::fabs(x), ay = std::fabs(y), az = std::fabs(z);
    uint32_t face;
    float u, v;
    if (ax >= ay && ax >= az) {
        face = x >= 0.0f ? 0 : 1;
        u = x >= 0.0f ? 1.0f - z / ax : 1.0f + z / ax;
        v = 1.0f - y / ax;
    } else if (ay >= az) {
        face = y >= 0.0f ? 2 : 3;
        u = 1.0f + x / ay;
        v = y >= 0.0f ? 1.0f + z / ay : 1.0f - z / ay;
    } else {
        face = z >= 0.0f ? 4 : 5;
        u = z >= 0.0f ? 1.0f + x / az : 1.0f - x / az;
        v = 1.0f - y / az;
    }
    const ImageSampler sampler(const_cast<Image*>(cube), false, 0, face);
    // A zero direction has divided 0 by 0 above. The negated comparison rejects it and also NaN
    // input, so the result is black instead of a sample at an undefined place.
    if (!sampler.data || !sampler.reader || !(ax + ay + az > 0.0f)) {
        rgba[0] = rgba[1] = rgba[2] = rgba[3] = 0.0f;
        return;
    }
    sampler.sampleBilinear(rgba, u * 0.5f, v * 0.5f);
}

// Builds a latitude and longitude map, half as high as wide, of luminance weighted by the cosine
// of the latitude. The weight shrinks rows towards the poles as their share of the sphere shrinks.
// The mean returned is that of the weighted map, and it is 0 when the input is invalid or has no
// light.
SmartReference<Image> SkyBoxResource::createImportanceMapCPU(const Image* cube, int shift, float* mean)
{
    if (mean)
        *mean = 0.0f;
    if (!cube || cube->getFaceCount() != 6 || !ImageReader(cube->getFormat(), false)) {
        Log::error("cannot create skybox importance map: invalid input image");
        return nullptr;
    }
    uint32_t n = std::max(cube->getWidth(), cube->getHeight());
    // Kept within the half-float map's usable sizes whatever the face size.
    n = shift >= 0 ? n << std::min(shift, 8) : n >> std::min(-shift, 31);
    // Caps the width after the shift: 4096-texel faces shifted by 3 would give 32768 and are held
    // to 16384.
    n = std::min(n, 16384u);
    // The smallest map is 2 x 1, so the height cannot become 0.
    const uint32_t W = n < 3 ? 2 : n, H = W / 2;
    SmartReference<Image> map(Image::create(ImageDesc(W, H, ImageFormat::R_FLOAT16), "SkyBoxResource importance"));
    if (!map)
        return nullptr;
    uint16_t* out = reinterpret_cast<uint16_t*>(map->getData());
    const float pi = 3.14159265358979f;
    for (uint32_t t = 0; t < H; ++t) {
        // Row 0 is at -90 degrees and looks straight down, row H / 2 is the horizon, and column W
        // / 2 has phi = 0 and looks along +x.
        const float theta = ((float)t / (float)H - 0.5f) * pi;
        const float ct = std::cos(theta), st = std::sin(theta);
        for (uint32_t j = 0; j < W; ++j) {
            const float phi = ((float)j / (float)W - 0.5f) * 2.0f * pi;
            float c[4];
            sampleCube(cube, c, ct * std::cos(phi), st, ct * std::sin(phi));
            // A white 1 x 1 cube with shift 3 gives an 8 x 4 map whose rows hold about 0, 0.707, 1
            // and 0.707, so its mean is about 0.60.
            float value = (0.299f * c[0] + 0.587f * c[1] + 0.114f * c[2]) * ct;
            if (!(value >= 0.0f))
                value = 0.0f;  // negative or NaN texels carry no light to sample
            out[(size_t)t * W + j] = HalfFloat::fromFloat(std::min(value, kMaxHalf));
        }
    }
    if (!ImageEditor::generateMipmaps(map.get(), false))
        return nullptr;
    // The last level of the full chain is one texel holding the average of the whole map.
    const Image::MipLevel& last = map->getLevel(0, map->getMipCount() - 1);
    const float average = last.data ? halfValue(last.data) : 0.0f;
    // A map without light cannot steer sampling, so an even one takes its place. The mean stays 0,
    // and getImportanceInvIntegral then answers 1.
    if (average == 0.0f)
        return blankImportanceMap();
    if (mean)
        *mean = average;
    return map;
}

// Rates how well each coarser level keeps the spread of level 0. m[i] is the mean squared distance
// of level i from averageLuminance, and entry i - 1 holds 1 - |m[i] - m[0]| / m[0], clamped to 0
// to 1. With m[0] = 4 and m[1] = 3, entry 0 is 0.75.
void SkyBoxResource::computeImportanceMapQualityLevels()
{
    if (!importanceImage) {
        importanceQuality[0] = 0.0f;
        return;
    }
    const uint32_t levels = std::min(importanceImage->getMipCount(), 11u);
    double m[11] = {};
    for (uint32_t i = 0; i < levels; ++i) {
        const Image::MipLevel& level = importanceImage->getLevel(0, i);
        const uint64_t count = (uint64_t)level.width * level.height;
        // Skips levels whose data is absent or too short for two bytes a texel, so the loop below
        // stays inside the buffer.
        if (!level.data || count == 0 || level.size < count * 2)
            continue;
        double sum = 0.0;
        for (uint64_t k = 0; k < count; ++k) {
            const double d = (double)halfValue(level.data + 2 * k) - averageLuminance;
            sum += d * d;
        }
        m[i] = sum / (double)count;
    }
    // A perfectly flat map has m[0] = 0. The factor is then 0 instead of a division by zero, and
    // the levels all rate as 1.
    const double s = m[0] > 0.0 ? 1.0 / m[0] : 0.0;
    for (uint32_t i = 1; i < levels; ++i)
        importanceQuality[i - 1] = (float)std::clamp(1.0 - std::fabs(m[i] - m[0]) * s, 0.0, 1.0);
}

// Fills the empty texture slots that have an image. Before the device is booted it does nothing,
// and a later getter call tries again.
void SkyBoxResource::makeTextures() const
{
    if (!RenderDevice::isBooted())
        return;
    if (!mReflectionTexture && reflectionImage)
        mReflectionTexture = textureFromImage(reflectionImage.get());
    if (!mImportanceTexture && importanceImage)
        mImportanceTexture = textureFromImage(importanceImage.get());
    if (!mBackgroundTexture && backgroundImage) {
        // Has to match the way the texture is uploaded just below, because backgroundLookup() and
        // bind() choose the mirrored matrix from this flag.
        mBackgroundMirrored = backgroundImage.get() != reflectionImage.get() && backgroundImage->getFaceCount() == 6 &&
                              backgroundImage->isTopDown();
        // When both images are the same, the reflection texture is shared instead of uploaded
        // twice, which is why the reflection is handled first.
        mBackgroundTexture = backgroundImage.get() == reflectionImage.get() ? mReflectionTexture
                             : mBackgroundMirrored ? topDownCubeTexture(backgroundImage.get())
                                                   : textureFromImage(backgroundImage.get());
    }
}

// makeTextures sets the flag read here, so the background texture must have been asked for before
// this call.
matrix SkyBoxResource::backgroundLookup(const matrix& toSky) const
{
    return mBackgroundMirrored ? mirrorY(toSky) : toSky;
}

TextureResource* SkyBoxResource::getReflectionTexture() const
{
    makeTextures();
    return mReflectionTexture.get();
}

TextureResource* SkyBoxResource::getBackgroundTexture() const
{
    makeTextures();
    return mBackgroundTexture.get();
}

TextureResource* SkyBoxResource::getImportanceTexture() const
{
    makeTextures();
    return mImportanceTexture.get();
}

// Drops the device objects and keeps the images, from which the getters make the textures again. A
// background that shares the reflection's texture holds it too, so both references must go.
void SkyBoxResource::releaseTextures()
{
    mReflectionTexture = nullptr;
    mBackgroundTexture = nullptr;
    mImportanceTexture = nullptr;
    // The background programs and the dither's noise are device objects too; they are
    // made again on the next draw.
    for (SmartReference<ShaderResource>& shader : mBackgroundShaders)
        shader = nullptr;
    mDither = nullptr;
}

void SkyBoxResource::setColor(float r, float g, float b)
{
    mColor[0] = r;
    mColor[1] = g;
    mColor[2] = b;
    // A cube of one texel per face lets a plain colour take the same path as an image sky, with
    // its own importance map and encodings.
    ImageDesc desc(1, 1, ImageFormat::RGBA_FLOAT32);
    desc.faceCount = 6;
    SmartReference<Image> cube(Image::create(desc, "SkyBoxResource colour"));
    if (!cube)
        return;
    const float texel[4] = {r, g, b, 1.0f};
    for (uint32_t f = 0; f < 6; ++f)
        std::memcpy(cube->getLevel(f, 0).data, texel, sizeof(texel));
    setImages(cube.get(), nullptr, nullptr);
    computeSphereEncodings(cube.get(), kDefaultClampFactor);
}

float SkyBoxResource::getImportanceInvIntegral() const
{
    // A mean that is zero, negative, infinite or NaN gives 1 instead of an unusable factor; a mean
    // of 0.5 gives 2.
    return averageLuminance > 0.0f && std::isfinite(averageLuminance) ? 1.0f / averageLuminance : 1.0f;
}

// Entry k rates level k + 1, so the loop stops at the last level before the rating drops below the
// threshold. With ratings 0.95 and 0.8 and a threshold of 0.9, level 1 still passes and level 2
// does not, so the result is 1. If no rating is too low, the coarsest level is used.
uint32_t SkyBoxResource::chooseImportanceMapMinLevel(float threshold) const
{
    for (uint32_t k = 0; k < 10; ++k)
        if (threshold > importanceQuality[k])
            return k;
    const TextureResource* map = getImportanceTexture();
    const uint32_t levels = map ? map->getTexture().getDesc().mipLevels : (importanceImage ? importanceImage->getMipCount() : 1);
    return levels > 0 ? levels - 1 : 0;
}

void SkyBoxResource::bindImportanceMap(float threshold) const
{
    TextureResource* map = getImportanceTexture();
    if (!map)
        return;
    const uint32_t level = chooseImportanceMapMinLevel(threshold);
    const rux::TextureDesc& desc = map->getTexture().getDesc();
    // The lower bound of 1 matters for the height, which runs out first: 1024 >> 11 is 0, and its
    // reciprocal would be infinite.
    const float w = (float)std::max(1u, (uint32_t)desc.width >> level);
    const float h = (float)std::max(1u, (uint32_t)desc.height >> level);
    const float dimensions[4] = {w, h, 1.0f / w, 1.0f / h};
    // The second entry is the level before the last: a 2048 x 1024 map with its full 12 levels
    // gives level 10, which has 2 x 1 texels.
    const int32_t levels[2] = {(int32_t)level, (int32_t)desc.mipLevels - 2};
    rux::Render::setParamTex("tSkyImportanceMap"_sp, &map->getTexture());
    rux::Render::setParam4f("uSkyImportanceMapDimensions"_sp, dimensions);
    rux::Render::setParam2i("uSkyImportanceMapLevels"_sp, levels);
    rux::Render::setParam1f("uSkyImportanceInvIntegral"_sp, getImportanceInvIntegral());
}

// Lays 32 points on a spiral from the centre to radius blur, in 4.75 turns. The square root
// spreads them evenly over the disc's area. The 64 floats are bound as 16 vectors of two points
// each. The level of detail grows with the blur: 0 gives 0, and 1 gives log2(129), about 7.
void SkyBoxResource::blurKernel(float blur, float kernel[64], float& lod)
{
    for (int i = 0; i < 32; ++i) {
        const float t = (float)i / 31.0f;
        const float r = blur * std::sqrt(t), a = 9.5f * 3.14159265f * t;
        kernel[2 * i] = r * std::cos(a);
        kernel[2 * i + 1] = r * std::sin(a);
    }
    lod = std::log2(128.0f * blur + 1.0f);
}

// Draws the background over the whole view and returns true, or returns false without drawing when
// the mode is out of range or its program or texture is not available. The ambient mode works from
// the encoding and can do without a texture.
bool SkyBoxResource::drawBackground(const SkyRenderSettings& settings)
{
    const int32_t mode = settings.mode;
    if (mode < SkyRenderSettings::Sky || mode > SkyRenderSettings::AmbientSky)
        return false;
    // The mode indexes both this table and the cache mBackgroundShaders, so a new mode needs room
    // in both.
    static const char* const kFragments[4] = {nullptr, "data/shader/scene/sky.frag", "data/shader/scene/skyFiltered.frag",
                                              "data/shader/scene/skySH.frag"};
    if (!mBackgroundShaders[mode])
        mBackgroundShaders[mode] = ShaderResource::create("data/shader/scene/sky.vert", kFragments[mode], ShaderResourceDesc());
    ShaderResource* shader = mBackgroundShaders[mode].get();
    // The blur reads coarser levels through uSampleLod, so it uses the reflection cube, which has
    // the chain for them.
    TextureResource* texture = mode == SkyRenderSettings::BlurredSky ? getReflectionTexture() : getBackgroundTexture();
    if (!shader || !shader->finalize() || (mode != SkyRenderSettings::AmbientSky && !texture))
        return false;
    const float b = brightness * backgroundBrightness * settings.brightnessScale;
    rux::Render::setShader(&shader->getShader());
    rux::Render::setVertexLayout(nullptr);
    // The comparison is by texture and not by mode. When reflection and background share one
    // texture, the mirrored flag is false and both branches give the same matrix.
    const matrix lookup = texture == getBackgroundTexture() ? backgroundLookup(inverseSkyTransform) : inverseSkyTransform;
    rux::Render::setParam44f("uLightMatrix"_sp, lookup.m);
    rux::Render::setParam44f("uInverseProjection"_sp, rux::Mat::getInvProj());
    rux::Render::setParam44f("uInverseView"_sp, rux::Mat::getInvView());
    if (texture)
        rux::Render::setParamTex("tSkyTexture"_sp, &texture->getTexture());
    rux::Render::setParam1f("uSkyBrightness"_sp, b);
    if (mode == SkyRenderSettings::AmbientSky) {
        // Scaling is done on a copy, so backgroundSphere keeps its unscaled values for the next
        // draw.
        SphereEncoding scaled = backgroundSphere;
        rux::Render::setParam4f("uSkyCoefficients"_sp, &scaled.getShaderParams(b, b, b, 1.0f)[0][0], 9);
        rux::Render::setParam1i("uDither"_sp, settings.dither ? 1 : 0);
        if (!mDither)
            mDither = new Dither();
        // One part in 256 is about one step of an 8-bit channel, enough to break up bands in a
        // smooth gradient.
        const float amplitude[3] = {1.0f / 256.0f, 1.0f / 256.0f, 1.0f / 256.0f};
        mDither->bind(amplitude);
    } else if (mode == SkyRenderSettings::BlurredSky) {
        float kernel[64], lod = 0.0f;
        blurKernel(settings.blur, kernel, lod);
        rux::Render::setParam4f("uSampleKernel"_sp, kernel, 16);
        rux::Render::setParam1f("uSampleLod"_sp, lod);
    }
    rux::DepthStencilState noDepth;
    createNoDepthState(noDepth);
    // The state is passed by address, so noDepth has to live until the pop below.
    rux::Render::pushDepthStencilState(&noDepth);
    // No vertex layout is bound, so the vertex program makes the six corners of its two triangles
    // without vertex data.
    rux::Render::draw(6);
    rux::Render::popDepthStencilState();
    return true;
}

// Binds either the background or the reflection cube with its brightness and matrices. If the
// texture is missing, the earlier texture binding stays while the other parameters are still set.
void SkyBoxResource::bind(bool background, float scale) const
{
    TextureResource* cube = background ? getBackgroundTexture() : getReflectionTexture();
    if (cube)
        rux::Render::setParamTex("tSkyTexture"_sp, &cube->getTexture());
    rux::Render::setParam1f("uSkyBrightness"_sp, brightness * scale);
    // The pointer check matters when the reflection is bound: a mirrored background must not turn
    // over the lookup of the upright cube.
    const bool mirrored = cube && cube == mBackgroundTexture.get() && mBackgroundMirrored;
    const matrix toSky = mirrored ? mirrorY(inverseSkyTransform) : inverseSkyTransform;
    // The mirror is its own inverse.
    const matrix fromSky = mirrored ? skyTransform.mul44(mirrorY(matrix())) : skyTransform;
    rux::Render::setParam44f("uSkyMatrix"_sp, toSky.m);
    rux::Render::setParam44f("uSkyInverseMatrix"_sp, fromSky.m);
}

}  // namespace qorv
