// The procedural daylight sky: the sun's position for a place and time, the two GPU
// passes that render the sky model into the resource's cubes, the importance map built
// on the device, and the sun light that matches the sky.

#include "render/SkyBoxResource.h"

#include "core/Log.h"
#include "image/Image.h"
#include "image/ImageEditor.h"
#include "image/ImagePixels.h"
#include "image/texture/TextureResource.h"
#include "render/Light.h"
#include "render/PassStates.h"
#include "render/SkyModelData.h"
#include "rux/src/Buffer.h"
#include "rux/src/Output.h"
#include "rux/src/Render.h"
#include "rux/src/RenderDevice.h"
#include "rux/src/ShaderParam.h"
#include "rux/src/ShaderResource.h"
#include "rux/src/Texture.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qorv {

using namespace rux::literals;

namespace {

constexpr double kProceduralSkyPi = 3.14159265358979323846;
// Registry key of the process-wide sun table texture.
constexpr const char* kSunLUTKey = "@sky sun table";
// Clamp that generateSky hands to computeSphereEncodings together with the read-back of the
// lighting cube.
constexpr float kDefaultClamp = 25.0f;

// Per cube face the rows uCubeX, uCubeY, uCubeZ: texture coordinate (u, v) looks along
// (2u - 1) X + (2v - 1) Y - Z.
constexpr float sCubeOrientations[6][4][4] = {
    {{0, 0, -1, 0}, {0, 1, 0, 0}, {-1, 0, 0, 0}, {0, 0, 0, 1}},
    {{0, 0, 1, 0}, {0, 1, 0, 0}, {1, 0, 0, 0}, {0, 0, 0, 1}},
    {{1, 0, 0, 0}, {0, 0, -1, 0}, {0, -1, 0, 0}, {0, 0, 0, 1}},
    {{1, 0, 0, 0}, {0, 0, 1, 0}, {0, 1, 0, 0}, {0, 0, 0, 1}},
    {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, -1, 0}, {0, 0, 0, 1}},
    {{-1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}},
};

// Counts the levels of a full chain by halving, rounding down, until 1 is left: 16 gives 16, 8, 4,
// 2, 1, so 5 levels, and 13 gives 13, 6, 3, 1, so 4. A size of 0 or 1 gives 1.
uint32_t mipCount(uint32_t size)
{
    uint32_t levels = 1;
    while (size > 1) {
        size >>= 1;
        ++levels;
    }
    return levels;
}

// R11G11B10 where the device renders into it and can build its mips, else half floats.
uint8_t skyFormat()
{
    const rux::FormatSupport& compact = rux::Render::getContext().formats[rux::PIXEL_FORMAT_R11G11B10_FLOAT];
    // All three abilities are needed because the lighting cube is first rendered and then has its
    // mips built by the device. The choice also fixes the format of the CPU image that the faces
    // are read back into.
    return compact.texture && compact.renderTarget && compact.mipGeneration ? rux::PIXEL_FORMAT_R11G11B10_FLOAT
                                                                            : rux::PIXEL_FORMAT_RGBA_FLOAT16;
}

// The size is narrowed to 16 bits, so callers must keep it below 65536; generateSky clamps to 2048
// first. A cube with one level does not ask for mip generation.
rux::TextureDesc cubeDesc(uint32_t size, uint8_t format, uint32_t levels)
{
    rux::TextureDesc desc;
    desc.type = rux::TEXTURE_CUBE;
    desc.width = desc.height = (uint16_t)size;
    desc.format = format;
    desc.mipLevels = (uint8_t)levels;
    desc.renderTarget = true;
    desc.allowMipGeneration = levels > 1;
    return desc;
}

// Tells whether a cube from an earlier sky can be drawn into again. A null resource, or one
// without a valid device texture, does not match, so the caller makes a new one.
bool matches(const TextureResource* texture, const rux::TextureDesc& want)
{
    if (!texture || !texture->getTexture().valid(false))
        return false;
    const rux::TextureDesc& d = texture->getDesc();
    return d.type == want.type && d.width == want.width && d.height == want.height && d.format == want.format &&
           d.mipLevels == want.mipLevels && d.renderTarget;
}

SmartReference<TextureResource> makeCube(uint32_t size, uint8_t format, uint32_t levels)
{
    // The flag follows the level count: a lighting cube of size 1 has a single level and is made
    // as a one-level texture.
    const uint32_t flags = levels > 1 ? TextureFlags::MipFull : TextureFlags::MipOneLevel;
    return TextureResource::create(cubeDesc(size, format, levels), nullptr, flags, 0);
}

// The sun table as a 10 x 256 float texture, kept in the registry so that it goes with
// the other textures when the device does.
TextureResource* sunLUTTexture()
{
    // An entry is reused only while it is a texture and its device texture is valid. Otherwise it
    // is dropped and the table is built again under the same key.
    if (Resource* existing = Resource::get(kSunLUTKey))
        if (existing->getType() == TextureResource::kType &&
            static_cast<TextureResource*>(existing)->getTexture().valid(false))
            return static_cast<TextureResource*>(existing);
    Resource::remove(kSunLUTKey);
    SmartReference<Image> image(Image::create(
        ImageDesc(skydata::kSunLUTColumns, skydata::kSunLUTRows, ImageFormat::RGBA_FLOAT32), "SkyBoxResource sun"));
    if (!image)
        return nullptr;
    // The copy relies on sunLUT being a plain array that fills the image exactly, four floats per
    // entry with the columns side by side, which is also how generateSun indexes it.
    std::memcpy(image->getData(), skydata::sunLUT, sizeof(skydata::sunLUT));
    rux::TextureDesc desc;
    desc.format = rux::PIXEL_FORMAT_RGBA_FLOAT32;
    desc.width = skydata::kSunLUTColumns;
    desc.height = skydata::kSunLUTRows;
    desc.sampler.minifyFilter = desc.sampler.magnifyFilter = desc.sampler.mipFilter = 0;
    desc.sampler.wrap[0] = desc.sampler.wrap[1] = desc.sampler.wrap[2] = 0;
    SmartReference<TextureResource> texture = TextureResource::create(desc, image, TextureFlags::MipOneLevel, 0);
    if (!texture)
        return nullptr;
    Resource::store(texture.get(), kSunLUTKey);
    // The caller gets a plain pointer and owns nothing: the registry entry keeps the texture once
    // the local reference ends.
    return texture.get();
}

// The light blank map of a sky without light, as a texture.
SmartReference<TextureResource> blankImportanceTexture()
{
    SmartReference<Image> map(Image::create(ImageDesc(2, 1, ImageFormat::R_FLOAT16), "SkyBoxResource importance"));
    if (!map)
        return nullptr;
    // 0x3C00 is 1.0 as a half float, so both texels weigh the same.
    const uint16_t one[2] = {0x3C00, 0x3C00};
    std::memcpy(map->getData(), one, sizeof(one));
    if (!ImageEditor::generateMipmaps(map.get(), false))
        return nullptr;
    rux::TextureDesc desc;
    desc.format = rux::PIXEL_FORMAT_R_FLOAT16;
    desc.width = 2;
    desc.height = 1;
    desc.mipLevels = (uint8_t)map->getMipCount();
    return TextureResource::create(desc, map, TextureFlags::MipFull, 0);
}

// Renders one full-screen triangle into level 0 of a 2D texture or a cube face.
class FaceOutput {
public:
    // Creates the output for one cube face, or for slice 0 of a 2D texture. A failure is only
    // recorded, so callers must check valid() before they use get(). The texture goes in by
    // pointer, so keep it alive as long as this object.
    FaceOutput(rux::Texture& texture, uint16_t slice)
    {
        rux::OutputDesc desc;
        desc.attachments[0].texture = &texture;
        desc.attachments[0].slice = slice;
        mValid = mOutput.create(desc);
    }
    bool valid() const { return mValid; }
    rux::Output& get() { return mOutput; }

private:
    rux::Output mOutput;
    bool mValid = false;
};

}  // namespace

// Unit vector towards the sun, with y up. Local time becomes solar time, then the hour angle h and
// the declination delta are turned into a direction for the latitude. At solar noon h is pi, which
// makes x 0 and y cos(phi - delta); at t = 6 h is pi / 2 and x is cos(delta), so the morning sun
// stands towards +x.
vec3 SkyBoxResource::ProceduralSkyParams::sunDirection() const
{
    const double j = (double)day;
    // Solar time in hours. The two sine terms correct for the day of the year, and longitude / 15
    // - timeZone moves the zone's clock to the place: 15 degrees east in zone 1 cancel out. The
    // result may leave 0 to 24, because it is used only inside sin and cos.
    const double t = (double)time + 0.17 * std::sin(4.0 * kProceduralSkyPi * (j - 80.0) / 373.0) -
                     0.129 * std::sin(2.0 * kProceduralSkyPi * (j - 8.0) / 355.0) + (double)longitude / 15.0 - (double)timeZone;
    // Declination in radians, at most 0.4093 or about 23.45 degrees. It is 0 on day 81 and close
    // to its peak on day 172.
    const double delta = 0.4093 * std::sin(2.0 * kProceduralSkyPi * (j - 81.0) / 368.0);
    const double phi = (double)latitude * kProceduralSkyPi / 180.0;
    const double h = t * kProceduralSkyPi / 12.0;
    return vec3((float)(std::sin(h) * std::cos(delta)),
                (float)(std::sin(phi) * std::sin(delta) - std::cos(phi) * std::cos(delta) * std::cos(h)),
                (float)(-(std::cos(phi) * std::sin(delta) + std::sin(phi) * std::cos(delta) * std::cos(h))));
}

// Works out the shader inputs for one pass. The two passes differ in the sun's disc size and
// brightness; turbidity, direction, height and twilight come out the same for both.
SkyBoxResource::GeneratorParams SkyBoxResource::computeGeneratorParams(const ProceduralSkyParams& params,
                                                                       bool backgroundPass)
{
    GeneratorParams g;
    // NaN turbidity counts as clear air rather than reaching the table offsets.
    const float h = params.turbidity >= 0.0f ? std::min(params.turbidity, 1.0f) : 0.0f;
    const float x = 9.0f * h;
    const float whole = std::floor(x);
    // Turbidity 0 to 1 spans ten table rows, and the blend runs between this row and the next. At
    // 0.43 x is 3.87, giving row 3 and blend 0.87. At 1 x is 9, which has no next row, so it is
    // expressed as row 8 with blend 1.
    g.turbidityRow = (uint32_t)std::min(whole, 8.0f);
    g.turbidityBlend = whole > 8.0f ? 1.0f : x - whole;
    // Texture coordinate through the texel centres of the ten-column sun table: turbidity 0 gives
    // 0.05, the middle of the first column, and 1 gives 0.95, the middle of the last.
    g.sunTurbidityCoord = (9.0f * h + 0.5f) / 10.0f;
    if (backgroundPass) {
        // Disc radius in radians: at sunScale 1 it is 0.265 degrees, the figure generateSun uses
        // for its fade at the horizon. The second value adds a fixed rim, and the third is one
        // over that rim's width.
        const float a = params.sunScale * 0.004625122f;
        const float edge = a + 0.0015339808f;
        g.sunSize[0] = a;
        g.sunSize[1] = edge;
        g.sunSize[2] = 1.0f / (edge - a);
        g.sunBright = params.sunBrightness * 5e-6f;
    } else {
        // The lighting pass keeps sunSize at the struct's defaults and takes the brightness
        // unscaled. Direct sunlight comes from the light that generateSun sets up.
        g.sunBright = params.sunBrightness;
    }
    g.sunDirection = params.sunDirection();
    // Rounding can push the float slightly past 1, and acos and asin return NaN outside -1 to 1.
    const double y = std::clamp((double)g.sunDirection.y, -1.0, 1.0);
    const double theta = std::acos(y);
    // Cube root of the elevation as a fraction of 90 degrees, and 0 at or below the horizon. An
    // elevation of 11.25 degrees is 1/8 of the way up and gives 0.5.
    g.sunHeight = theta < kProceduralSkyPi / 2.0 ? (float)std::pow((kProceduralSkyPi / 2.0 - theta) / (kProceduralSkyPi / 2.0), 1.0 / 3.0) : 0.0f;
    const double elevation = std::asin(y) * 180.0 / kProceduralSkyPi;
    // Below the horizon the light fades out over 18 degrees, with its own power for each of the
    // three factors. At 9 degrees down f is 0.5 and the factors are about 0.23, 0.19 and 0.41;
    // from 18 degrees down they are 0. With the sun up the struct's defaults stay.
    if (elevation < 0.0) {
        const double q = std::max(0.0, elevation / -18.0);
        const double f = q < 1.0 ? 1.0 - q : 0.0;
        g.twilightFade[0] = (float)std::pow(f, 2.1);
        g.twilightFade[1] = (float)std::pow(f, 2.4);
        g.twilightFade[2] = (float)std::pow(f, 1.3);
    }
    return g;
}

// The result is not null even when generateSky fails, so callers have to look at the textures to
// learn whether there is a sky.
SmartReference<SkyBoxResource> SkyBoxResource::createProcedural(const ProceduralSkyParams& params)
{
    SmartReference<SkyBoxResource> sky(new SkyBoxResource());
    sky->generateSky(params);
    return sky;
}

// Renders the background cube, then the lighting cube, and derives the mips, importance map, mean
// and sphere encodings from the second. The early returns log an error and leave mProceduralHash
// as it was.
void SkyBoxResource::generateSky(const ProceduralSkyParams& params, uint32_t backgroundSize, uint32_t lightingSize)
{
    if (!RenderDevice::isBooted()) {
        Log::error("cannot generate sky: no device");
        return;
    }
    // A size of 0 becomes 1, and the upper limit keeps sizes within the 16-bit fields of the
    // texture description.
    backgroundSize = std::clamp(backgroundSize, 1u, 2048u);
    lightingSize = std::clamp(lightingSize, 1u, 2048u);
    SmartReference<ShaderResource> shader =
        ShaderResource::create("data/shader/scene/fullscreenAuto.vert", "data/shader/scene/skyGen.frag", ShaderResourceDesc());
    TextureResource* sunTable = sunLUTTexture();
    if (!shader || !shader->finalize() || !sunTable) {
        Log::error("cannot generate sky: missing shader or sun table");
        return;
    }
    const uint8_t format = skyFormat();

    const rux::TextureDesc backgroundDesc = cubeDesc(backgroundSize, format, 1);
    // A background that shares the reflection's texture is replaced even when it matches, because
    // the second pass would draw the lighting sky over it. Otherwise a matching cube is kept, so
    // its pointer stays the same when a sky is regenerated at the same size.
    if (!matches(mBackgroundTexture.get(), backgroundDesc) || mBackgroundTexture.get() == mReflectionTexture.get())
        mBackgroundTexture = makeCube(backgroundSize, format, 1);
    // A CPU copy would still show the previous sky, so it is dropped; the reflection and
    // importance images are treated the same way below.
    backgroundImage = nullptr;
    const uint32_t levels = mipCount(lightingSize);
    const rux::TextureDesc reflectionDesc = cubeDesc(lightingSize, format, levels);
    if (!matches(mReflectionTexture.get(), reflectionDesc))
        mReflectionTexture = makeCube(lightingSize, format, levels);
    reflectionImage = nullptr;
    ImageDesc readDesc(lightingSize, lightingSize, format);
    readDesc.faceCount = 6;
    SmartReference<Image> lighting(Image::create(readDesc, "SkyBoxResource procedural"));
    if (!mBackgroundTexture || !mReflectionTexture || !lighting) {
        Log::error("cannot generate sky: cannot create its textures");
        return;
    }

    // The two turbidity rows of each channel and their mean radiance.
    const float* const tables[3] = {skydata::datasetXYZ1, skydata::datasetXYZ2, skydata::datasetXYZ3};
    const float* const means[3] = {skydata::datasetXYZRad1, skydata::datasetXYZRad2, skydata::datasetXYZRad3};
    static constexpr uint64_t kTableNames[3] = {"uRadianceX"_sp, "uRadianceY"_sp, "uRadianceZ"_sp};
    static constexpr uint64_t kMeanNames[3] = {"uRadianceMeanX"_sp, "uRadianceMeanY"_sp, "uRadianceMeanZ"_sp};
    const uint32_t albedo = params.albedo ? 1 : 0;

    // Both states are pushed by pointer, so they are declared outside the loop and outlive the
    // pushes of both passes.
    std::unique_ptr<rux::RasterState> raster = makeRasterState(0);
    rux::DepthStencilState noDepth;
    createNoDepthState(noDepth);
    rux::Output* previous = rux::Render::getOutput();
    bool readOk = true;
    for (int pass = 0; pass < 2; ++pass) {
        const bool background = pass == 0;
        TextureResource* target = background ? mBackgroundTexture.get() : mReflectionTexture.get();
        const uint32_t size = background ? backgroundSize : lightingSize;
        const GeneratorParams g = computeGeneratorParams(params, background);
        rux::Render::setShader(&shader->getShader());
        rux::Render::setVertexLayout(nullptr);
        rux::Render::pushRasterState(raster.get());
        rux::Render::pushDepthStencilState(&noDepth);
        for (int c = 0; c < 3; ++c) {
            // Each table has two albedo halves of 10 rows with 54 floats a row. 27 vectors are 108
            // floats, so one upload covers the chosen row and the next. Albedo 1 and row 3 start
            // at 540 + 162 = 702. From row 8, the highest, the upload ends with the last row of
            // that half; a start at row 9 would run beyond it. The means follow the same plan with
            // 6 floats a row.
            rux::Render::setParam4f(kTableNames[c], tables[c] + albedo * 540 + g.turbidityRow * 54, 27);
            rux::Render::setParam4f(kMeanNames[c], means[c] + albedo * 60 + g.turbidityRow * 6, 3);
        }
        rux::Render::setParam1f("uTurbidityInterp"_sp, g.turbidityBlend);
        rux::Render::setParamTex("tSunLUT"_sp, &sunTable->getTexture());
        rux::Render::setParam1f("uSunTurbidityCoord"_sp, g.sunTurbidityCoord);
        rux::Render::setParam3f("uSunSize"_sp, g.sunSize);
        rux::Render::setParam1f("uSunBright"_sp, g.sunBright);
        const float sun[3] = {g.sunDirection.x, g.sunDirection.y, g.sunDirection.z};
        rux::Render::setParam3f("uSunDirection"_sp, sun);
        rux::Render::setParam1f("uSunHeight"_sp, g.sunHeight);
        rux::Render::setParam3f("uTwilightFade"_sp, g.twilightFade);
        rux::Render::setParam3f("uGroundColorNear"_sp, params.groundColorNear);
        rux::Render::setParam3f("uGroundColorFar"_sp, params.groundColorFar);
        const float balance[2] = {params.whiteBalance, params.tint};
        rux::Render::setParam2f("uWhiteBalance"_sp, balance);
        rux::Render::setParam1f("uSaturation"_sp, params.saturation);
        for (uint16_t face = 0; face < 6; ++face) {
            FaceOutput output(target->getTexture(), face);
            // A face without an output is skipped and the others are still drawn; the error is
            // logged once, after both passes.
            if (!output.valid()) {
                readOk = false;
                continue;
            }
            rux::Render::setOutput(&output.get());
            rux::Render::setViewRect(rux::Render::getOutputRect());
            rux::Render::setParam3f("uCubeX"_sp, sCubeOrientations[face][0]);
            rux::Render::setParam3f("uCubeY"_sp, sCubeOrientations[face][1]);
            rux::Render::setParam3f("uCubeZ"_sp, sCubeOrientations[face][2]);
            rux::Render::draw(3);
            // Reads the face while it is still the bound output. The copy stands left of && so
            // that it also runs after an earlier face has failed.
            if (!background)
                readOk = rux::Render::copyOutputToMemory(lighting->getLevel(face, 0).data, rux::Rect{0, 0, size, size}, 0) &&
                         readOk;
            // output is destroyed at the end of this iteration, so it must not stay bound.
            rux::Render::setOutput(previous);
        }
        rux::Render::popDepthStencilState();
        rux::Render::popRasterState();
    }
    if (!readOk)
        Log::error("cannot read back the generated sky");

    // The mips have to wait until level 0 of all six faces has been drawn.
    mReflectionTexture->getTexture().generateMipmaps();
    // Read-backs start at the bottom row.
    ImageEditor::flipVertical(lighting.get());
    float mean = 0.0f;
    // A shift of -1 makes the map half as wide as the cube: a lighting size of 16 gives 8 x 4.
    mImportanceTexture = createImportanceMapGPU(mReflectionTexture.get(), -1, &mean);
    averageLuminance = mean;
    importanceImage = nullptr;
    // The encodings depend on which way each texel looks, so they come after the flip has put the
    // top row first.
    computeSphereEncodings(lighting.get(), kDefaultClamp);
    // Set last, so a run that returned early does not take on the hash of the new settings.
    mProceduralHash = params.getHash();
}

// Draws the cube into a half-float map about twice as wide as high and reads the mean from its
// smallest level. Null means a bad cube or a failed shader, texture or output. A sky whose mean is
// not above 0 gets the blank map, with *mean left at 0. The mean pointer may be null.
SmartReference<TextureResource> SkyBoxResource::createImportanceMapGPU(TextureResource* cube, int shift, float* mean)
{
    if (mean)
        *mean = 0.0f;
    if (!cube || !RenderDevice::isBooted() || cube->getDesc().type != rux::TEXTURE_CUBE ||
        !cube->getTexture().valid(false)) {
        Log::error("cannot create skybox importance map: invalid input image");
        return nullptr;
    }
    SmartReference<ShaderResource> shader = ShaderResource::create(
        "data/shader/scene/fullscreenAuto.vert", "data/shader/scene/skyImportance.frag", ShaderResourceDesc());
    if (!shader || !shader->finalize())
        return nullptr;
    uint32_t n = std::max<uint32_t>(cube->getDesc().width, cube->getDesc().height);
    // The limits keep the shift count below the 32 bits of n, and with 16-bit cube sizes n << 8
    // cannot overflow.
    n = shift >= 0 ? n << std::min(shift, 8) : n >> std::min(-shift, 31);
    n = std::min<uint32_t>(n, std::min<uint32_t>(16384u, rux::Render::getContext().maxTextureDimension));
    // The smallest map is 2 x 1, so H never becomes 0. A 16-texel cube with shift 0 gives 16 x 8.
    const uint32_t W = n < 3 ? 2 : n, H = W / 2;
    rux::TextureDesc desc;
    desc.format = rux::PIXEL_FORMAT_R_FLOAT16;
    desc.width = (uint16_t)W;
    desc.height = (uint16_t)H;
    // Counted from the wider side, so the chain reaches the 1 x 1 level that the mean is read
    // from.
    desc.mipLevels = (uint8_t)mipCount(W);
    desc.renderTarget = true;
    desc.allowMipGeneration = true;
    SmartReference<TextureResource> map = TextureResource::create(desc, nullptr, TextureFlags::MipFull, 0);
    if (!map)
        return nullptr;
    {
        FaceOutput output(map->getTexture(), 0);
        if (!output.valid())
            return nullptr;
        std::unique_ptr<rux::RasterState> raster = makeRasterState(0);
        rux::DepthStencilState noDepth;
        createNoDepthState(noDepth);
        rux::Output* previous = rux::Render::getOutput();
        rux::Render::setOutput(&output.get());
        rux::Render::setViewRect(rux::Render::getOutputRect());
        rux::Render::setShader(&shader->getShader());
        rux::Render::setVertexLayout(nullptr);
        rux::Render::setParamTex("tSky"_sp, &cube->getTexture());
        rux::Render::pushRasterState(raster.get());
        rux::Render::pushDepthStencilState(&noDepth);
        rux::Render::draw(3);
        rux::Render::popDepthStencilState();
        rux::Render::popRasterState();
        rux::Render::setOutput(previous);
    }
    map->getTexture().generateMipmaps();
    const uint32_t last = desc.mipLevels - 1u;
    float average = 0.0f;
    // The last level is filtered down from the whole map, so its single texel holds the mean. If
    // it cannot be mapped, average stays 0 and the blank map is returned.
    rux::MappedTexture mapped = map->getTexture().map(rux::BUFFER_MAP_READ, last, 0);
    if (mapped.data) {
        uint16_t h;
        std::memcpy(&h, mapped.data, 2);
        average = HalfFloat::toFloat(h);
        map->getTexture().unmap(last, 0);
    }
    // Written as a negation so that NaN also ends up here.
    if (!(average > 0.0f))
        return blankImportanceTexture();
    if (mean)
        *mean = average;
    return map;
}

// Sets up a directional light from the same parameters as the sky: orientation first, then colour
// from the sun table, the fade at the horizon, white balance and saturation. It uses no device and
// does not read the generated cubes. A null light is ignored.
void SkyBoxResource::generateSun(const ProceduralSkyParams& params, Light* light) const
{
    if (!light)
        return;
    light->type = Light::Directional;
    light->shape = Light::Sphere;
    light->sphereDiameter = params.sunScale * 0.12f;

    const vec3 d = params.sunDirection();
    auto normalised = [](vec3 v) {
        const float len = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
        return len > 0.0f ? vec3(v.x / len, v.y / len, v.z / len) : v;
    };
    // Builds a frame whose third row is the direction to the sun. r0 is horizontal and at right
    // angles to d; near the zenith that vector shrinks towards zero, so another perpendicular is
    // used. r1 is d x r0. For d = (0, 0, 1) this gives r0 = (1, 0, 0) and r1 = (0, 1, 0), the
    // identity.
    const vec3 r0 = d.y <= 0.999f ? normalised(vec3(d.z, 0.0f, -d.x)) : normalised(vec3(d.y, -d.x, 0.0f));
    const vec3 r1 = normalised(vec3(d.y * r0.z - d.z * r0.y, d.z * r0.x - d.x * r0.z, d.x * r0.y - d.y * r0.x));
    const float rows[16] = {r0.x, r0.y, r0.z, 0.0f, r1.x, r1.y, r1.z, 0.0f, d.x, d.y, d.z, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f};
    std::memcpy(light->transform.m, rows, sizeof(rows));

    const double e = std::asin(std::clamp((double)d.y, -1.0, 1.0)) * 180.0 / kProceduralSkyPi;
    const double z = std::max(0.0, 90.0 - e);
    // Cosine of the zenith angle, which equals d.y while the sun is up; below the horizon it is
    // held at practically 0, the first row of the table.
    const double c = z < 90.0 ? std::cos(z * kProceduralSkyPi / 180.0) : std::cos(kProceduralSkyPi / 2.0);

    const float h = params.turbidity >= 0.0f ? std::min(params.turbidity, 1.0f) : 0.0f;
    // Bilinear lookup position. The upper limits keep i + 1 within column 9 and j + 1 within row
    // 255. Turbidity 0.43 gives u = 3.8, so columns 3 and 4 with weights 0.2 and 0.8.
    const double u = std::clamp((double)h * 10.0 - 0.5, 0.0, 8.5);
    const double v = std::clamp(c * 256.0 - 0.5, 0.0, 254.5);
    const int i = (int)u, j = (int)v;
    const double fu = u - i, fv = v - j;
    auto entry = [](int row, int column, int channel) {
        return (double)skydata::sunLUT[(row * skydata::kSunLUTColumns + column) * 4 + channel];
    };
    double xyz[3];
    for (int ch = 0; ch < 3; ++ch)
        xyz[ch] = entry(j, i, ch) * (1 - fu) * (1 - fv) + entry(j, i + 1, ch) * fu * (1 - fv) +
                  entry(j + 1, i, ch) * (1 - fu) * fv + entry(j + 1, i + 1, ch) * fu * fv;

    // brightness is the resource's own member, not one of the parameters, so the light has to be
    // generated again when it changes.
    const double s = (double)params.sunBrightness * 0.03 * 6.794e-5 * (double)brightness;
    // XYZ to linear RGB with the sRGB primaries.
    double r = s * (3.24097 * xyz[0] - 1.537383 * xyz[1] - 0.498611 * xyz[2]);
    double g = s * (-0.969244 * xyz[0] + 1.875968 * xyz[1] + 0.041555 * xyz[2]);
    double b = s * (0.05563 * xyz[0] - 0.203977 * xyz[1] + 1.056972 * xyz[2]);

    // Angular radius of the disc in degrees. While the disc crosses the horizon, the colour falls
    // linearly from 1 at e = w to 0 at e = -w. With sunScale 12 w is 3.18, and an elevation of
    // 1.59 gives 4.77 / 6.36 = 0.75.
    const double w = (double)params.sunScale * 0.265;
    if (e < w) {
        // A sun of no size has no disc to sink: it is simply on or under the horizon.
        const double fade = w > 0.0 ? std::max(0.0, (e + w) / (2.0 * w)) : (e >= 0.0 ? 1.0 : 0.0);
        r *= fade;
        g *= fade;
        b *= fade;
    }

    const double wb = params.whiteBalance;
    // Chromaticity of the white to adapt to; a negative balance moves x twice as far per unit as a
    // positive one. With balance and tint at 0 it is x = 0.31271, y = 0.32902, the D65 white.
    const double x = 0.31271 - wb * (wb < 0.0 ? 0.1667 : 0.08335);
    const double y = params.tint * 0.08335 + 2.87 * x - 3.0 * x * x - 0.275095075;
    const double xw = x / y, zw = (1.0 - x - y) / y;
    double L = 0.390405 * r + 0.549941 * g + 0.00892632 * b;
    double M = 0.0708416 * r + 0.963172 * g + 0.00135775 * b;
    double S = 0.0231082 * r + 0.128021 * g + 0.936245 * b;
    // The numerators are the cone responses of the D65 white, so at neutral settings the three
    // gains are 1 and the colour passes through unchanged apart from rounding.
    L *= 0.949237 / (0.7328 * xw + 0.4296 - 0.1624 * zw);
    M *= 1.03542 / (-0.7036 * xw + 1.6975 + 0.0061 * zw);
    S *= 1.08728 / (0.003 * xw + 0.0136 + 0.9834 * zw);
    r = 2.85847 * L - 1.62879 * M - 0.024891 * S;
    g = -0.210182 * L + 1.1582 * M + 0.000324281 * S;
    b = -0.041812 * L - 0.118169 * M + 1.06867 * S;

    const double sigma = params.saturation;
    // The weights add up to 1, so mixing with the grey of equal luma keeps the luma. Saturation 0
    // gives grey, 1 leaves the colour alone, and above 1 a weak channel can go negative.
    const double luma = 0.299 * r + 0.587 * g + 0.114 * b;
    r = luma * (1.0 - sigma) + sigma * r;
    g = luma * (1.0 - sigma) + sigma * g;
    b = luma * (1.0 - sigma) + sigma * b;

    double m = std::max({r, g, b});
    // A sun that has set is black, and dividing by its maximum would give NaN. It ends with
    // brightness 1 and a black colour, so test the colour, not the brightness, to see whether the
    // light is out. Otherwise (2, 1, 0.5) becomes brightness 2 and colour (1, 0.5, 0.25).
    if (!(m > 0.0))
        m = 1.0;
    light->brightness = (float)m;
    light->color[0] = (float)(r / m);
    light->color[1] = (float)(g / m);
    light->color[2] = (float)(b / m);
}

}  // namespace qorv
