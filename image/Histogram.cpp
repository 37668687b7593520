/*
 * Counts the levels of a texture with a compute shader, reads the counts back, derives a mean and
 * an FNV-1 hash, and caches means in two maps. Texture means are found by name and checked against
 * sRGB choice and modification time; material channel means are found by a hash key, and on a miss
 * the installed renderer draws into a shared target that Histogram::build then counts. The maps,
 * target, shaders and build counter are statics without a lock, so calls must stay on one thread.
 */
#include "image/Histogram.h"

#include "core/Log.h"
#include "image/BufferDesc.h"
#include "image/Image.h"
#include "image/texture/TextureResource.h"
#include "rux/src/RenderDevice.h"
#include "rux/src/Buffer.h"
#include "rux/src/Output.h"
#include "rux/src/Render.h"
#include "rux/src/ShaderParam.h"
#include "rux/src/ShaderResource.h"
#include "rux/src/Texture.h"

#include <cstring>
#include <map>

namespace qorv {

namespace {

// The conditions a mean was computed under; if either differs at lookup, the mean is computed
// again.
struct HistoTextureEntry {
    uint8_t sRGB = 0;
    int64_t modificationTime = 0;
    vec4 mean;
};

std::map<std::string, HistoTextureEntry> sTextureData;
std::map<uint64_t, vec4> sHashData;
SmartReference<TextureResource> sTempBuffer;
HistogramDB::MaterialChannelRenderer sMaterialRenderer = nullptr;
constexpr uint32_t kMaterialTargetSide = 512;
SmartReference<ShaderResource> sShaders[2];  // without and with the mask
uint32_t sBuildCount = 0;

rux::Shader* countingShader(bool masked)
{
    // One slot per variant, created on first use. A failed creation leaves the slot null, so the
    // next call tries again.
    SmartReference<ShaderResource>& shader = sShaders[masked ? 1 : 0];
    if (!shader) {
        ShaderResourceDesc desc;
        if (masked)
            desc.defines = {{"PIXEL_MASK", ""}};
        shader = ShaderResource::create("data/shader/post/histogram.comp", desc);
        if (!shader)
            return nullptr;
    }
    return shader->finalize() ? &shader->getShader() : nullptr;
}

// FNV-1: multiply, then exclusive-or.
void fnv1(uint64_t& h, const void* bytes, size_t n)
{
    const uint8_t* p = (const uint8_t*)bytes;
    // h carries on from its current value, so successive calls hash the same as one call over the
    // joined bytes.
    for (size_t i = 0; i < n; ++i) {
        h *= 0x100000001b3ull;
        h ^= p[i];
    }
}

}  // namespace

Histogram& Histogram::operator=(const Histogram& other)
{
    if (this == &other)
        return *this;
    if (other.bins) {
        // An existing array is reused, which works because bins has kBinCount entries whenever it
        // is set.
        if (!bins)
            bins.reset(new uint32_t[kBinCount]);
        std::memcpy(bins.get(), other.bins.get(), sizeof(uint32_t) * kBinCount);
    } else {
        bins.reset();
    }
    mean = other.mean;
    pixelCount = other.pixelCount;
    hash = other.hash;
    return *this;
}

void Histogram::clear(float r, float g, float b, float a)
{
    pixelCount = 0;
    mean = vec4(r, g, b, a);
    bins.reset();
    hash = kHashBasis;
}

bool Histogram::build(const rux::Texture* texture, const rux::Texture* mask, float scale)
{
    using namespace rux::literals;
    // Clearing first gives the early returns their count of 0 and mean of 0, in place of an
    // earlier result.
    clear(0, 0, 0, 0);
    if (!texture || !texture->valid(false))
        return false;
    rux::Shader* shader = countingShader(mask != nullptr);
    if (!shader)
        return false;
    // Counted once the shader is ready, so a build that fails later is included, while a cached
    // mean adds nothing.
    ++sBuildCount;

    // The trailing parentheses zero the counts. A failure after this point returns with bins
    // allocated, so the return value, not bins, tells whether the build worked.
    bins.reset(new uint32_t[kBinCount]());
    rux::BufferDesc desc;
    desc.data = bins.get();
    desc.size = sizeof(uint32_t) * kBinCount;
    desc.shaderStride = 4;
    desc.type = rux::BUFFER_LOAD_STORE_RAW;
    rux::Buffer buffer;
    if (!buffer.create(desc))
        return false;
    rux::OutputDesc outputDesc;
    outputDesc.loadStoreAttachments[0].buffer = &buffer;
    rux::Output output;
    if (!output.create(outputDesc))
        return false;

    // The group counts below round up so that a partial block at the edge is covered: width 100
    // gives (100 + 15) / 16 = 7.
    const uint32_t width = texture->getDesc().width, height = texture->getDesc().height;
    // Shader and output are global render state. They are put back before the mapping can return
    // early, and because output and buffer are locals that must not stay bound after this call.
    rux::Shader* savedShader = rux::Render::getShader();
    rux::Output* savedOutput = rux::Render::getOutput();
    rux::Render::setOutput(&output);
    rux::Render::setShader(shader);
    rux::Render::setParamTex("tInput"_sp, texture);
    if (mask)
        rux::Render::setParamTex("tMask"_sp, mask);
    // 16-bit texture sizes: at most 4096 groups per dimension.
    rux::Render::dispatch((width + 15) / 16, (height + 15) / 16, 1);
    rux::Render::setShader(savedShader);
    rux::Render::setOutput(savedOutput);

    const void* counted = buffer.map(rux::BUFFER_MAP_READ);
    if (!counted)
        return false;
    std::memcpy(bins.get(), counted, sizeof(uint32_t) * kBinCount);
    buffer.unmap();

    // The whole texture's pixels, even with a mask. The largest 16-bit size, 65535 x 65535, still
    // fits in 32 bits.
    pixelCount = width * height;
    float sums[4] = {0, 0, 0, 0};
    // Bins lie channel after channel, 256 each. With two of four pixels at level 255 and two at 0,
    // the sum is 2 and the mean 0.5.
    for (int c = 0; c < 4; ++c)
        for (int j = 0; j < 256; ++j)
            sums[c] += (float)j / 255.0f * (float)bins[c * 256 + j];
    mean = vec4(sums[0] / pixelCount, sums[1] / pixelCount, sums[2] / pixelCount, sums[3] / pixelCount);
    hash = kHashBasis;
    const uint8_t count[4] = {(uint8_t)pixelCount, (uint8_t)(pixelCount >> 8), (uint8_t)(pixelCount >> 16),
                              (uint8_t)(pixelCount >> 24)};
    fnv1(hash, count, 4);
    fnv1(hash, bins.get(), sizeof(uint32_t) * kBinCount);  // memory order (little-endian)
    // The division above used all pixels, so dividing by the covered fraction gives the mean
    // inside the mask: white over a quarter of the texture gives 0.25 / 0.25 = 1. scale must
    // therefore not be 0 with a mask. It also enters the hash, so equal counts with different
    // coverage stay apart.
    if (mask) {
        mean = vec4(mean.x / scale, mean.y / scale, mean.z / scale, mean.w / scale);
        fnv1(hash, &scale, 4);
    }
    return true;
}

vec4 HistogramDB::getHistogramMean(TextureResource* texture)
{
    if (!texture)
        return vec4(0, 0, 0, 0);
    const std::string key = texture->getName();
    const uint8_t sRGB = texture->issRGB() ? 1 : 0;
    auto found = sTextureData.find(key);
    if (found != sTextureData.end() && found->second.sRGB == sRGB &&
        found->second.modificationTime == texture->getModificationTime())
        return found->second.mean;

    Histogram histogram;
    // The result is not checked: after a failed build the zero mean goes on to the cache like any
    // other.
    histogram.build(&texture->getTexture(), nullptr, 0.0f);
    vec4 mean = histogram.mean;
    const uint32_t channels = rux::TextureDesc::getPixelFormatChannelCount(texture->getDesc().format);
    // Spreads red as grey with full alpha: a one-channel mean of 0.3 becomes (0.3, 0.3, 0.3, 1).
    if (channels == 1 || channels == 2)
        mean = vec4(mean.x, mean.x, mean.x, 1.0f);
    populateHistogramMean(key, sRGB != 0, texture->getModificationTime(), mean);
    return mean;
}

void HistogramDB::populateHistogramMean(const std::string& path, bool sRGB, int64_t modificationTime,
                                        const vec4& mean)
{
    // One entry per path, so the sRGB and linear means of the same file replace each other.
    sTextureData[path] = HistoTextureEntry{(uint8_t)(sRGB ? 1 : 0), modificationTime, mean};
}

uint64_t HistogramDB::materialChannelKey(uint32_t channel, bool projectSwitch, uint64_t seed)
{
    constexpr uint64_t kPrime = 0x100000001b3ull;
    uint64_t key = seed;
    // Low byte first. Zero bytes still multiply, so channel 3 takes four steps like any other
    // value.
    for (int i = 0; i < 4; ++i)
        key = (key * kPrime) ^ uint8_t(channel >> (8 * i));
    return (key * kPrime) ^ (projectSwitch ? 1u : 0u);
}

bool HistogramDB::findMaterialChannelMean(uint64_t key, vec4& mean)
{
    // On a miss, mean is left as the caller set it.
    const auto found = sHashData.find(key);
    if (found == sHashData.end())
        return false;
    mean = found->second;
    return true;
}

void HistogramDB::storeMaterialChannelMean(uint64_t key, const vec4& mean)
{
    sHashData[key] = mean;
}

void HistogramDB::setMaterialChannelRenderer(MaterialChannelRenderer renderer)
{
    sMaterialRenderer = renderer;
}

vec4 HistogramDB::getHistogramMean(const Material* material, uint32_t channel, bool projectSwitch, uint64_t seed)
{
    const vec4 none(1.0f, 1.0f, 1.0f, 0.0f);
    // Tested before the cache, so even a stored mean is not returned while the renderer or device
    // is absent.
    if (!material || !sMaterialRenderer || !RenderDevice::isBooted())
        return none;
    // The material itself is not part of the key; two materials passed with the same seed would
    // share a mean.
    const uint64_t key = materialChannelKey(channel, projectSwitch, seed);
    vec4 mean;
    if (findMaterialChannelMean(key, mean))
        return mean;
    if (!sTempBuffer) {
        // Eight-bit BGRA, linear: the channel format of the means.
        rux::TextureDesc desc = ChannelFormat(4, 8, false).getTextureDesc(kMaterialTargetSide, kMaterialTargetSide,
                                                                          false, false);
        desc.renderTarget = true;
        sTempBuffer = TextureResource::create(desc, SmartReference<Image>(), 0, 1001);
        // Drops the static reference when the device releases its resources; the next miss then
        // creates the target again.
        RenderDevice::addReleaseHook([] { sTempBuffer = nullptr; });
    }
    mean = none;
    if (sTempBuffer && sMaterialRenderer(material, channel, projectSwitch, sTempBuffer.get())) {
        Histogram histogram;
        // If the count fails after a successful draw, mean keeps the white default and no warning
        // is logged.
        if (histogram.build(&sTempBuffer->getTexture(), nullptr, 0.0f))
            mean = histogram.mean;
    } else {
        Log::warning("Histogram: material channel %u could not be drawn; its mean stays white", channel);
    }
    storeMaterialChannelMean(key, mean);
    return mean;
}

TextureResource* HistogramDB::materialTarget() { return sTempBuffer.get(); }

void HistogramDB::clear()
{
    // The installed renderer and the build counter are kept. Target and shaders are created again
    // when next needed.
    sTextureData.clear();
    sHashData.clear();
    sTempBuffer = nullptr;
    sShaders[0] = nullptr;
    sShaders[1] = nullptr;
}

uint32_t HistogramDB::buildCount()
{
    return sBuildCount;
}

}  // namespace qorv
