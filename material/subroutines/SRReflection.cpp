/*
 * Supplies the reflection slot's lobes: a shared base with a Fresnel lookup and a caustics factor,
 * a GGX lobe, an anisotropic GGX lobe and a Newton's rings film effect. Constructors load lookup
 * textures and build sample tables, build picks shader entries and defines by pass, bindUniforms
 * sets the values shared by a pass, and bindParams packs one layer's record. The two GGX classes
 * call the base build and bindUniforms and add their own parts; Newton's rings derives from
 * MaterialSubroutine directly. The anisotropic lobe also reads a raw buffer that is tied to the
 * device.
 */
#include "material/subroutines/SRReflection.h"

#include "core/FileStream.h"
#include "image/texture/TextureResource.h"
#include "image/texture/TextureResourceSet.h"
#include "material/subroutines/ReflectionShared.h"
#include "render/Binder.h"
#include "render/RenderState.h"
#include "rux/src/Buffer.h"
#include "rux/src/DeviceResident.h"

#include <cmath>
#include <cstring>

namespace qorv {

namespace {

// Pi / 180, to turn the direction field's degrees into radians.
constexpr float kReflectionDegrees = 0.017453292f;

uint16_t reverseBits16(uint16_t k)
{
    // Swaps bytes, then nibbles, then bit pairs, then single bits. An input of 1 goes 0x0100,
    // 0x1000, 0x4000, 0x8000. The masks keep the wider type within 16 bits at each step.
    uint32_t v = k;
    v = ((v & 0xff00u) >> 8) | ((v & 0x00ffu) << 8);
    v = ((v & 0xf0f0u) >> 4) | ((v & 0x0f0fu) << 4);
    v = ((v & 0xccccu) >> 2) | ((v & 0x3333u) << 2);
    v = ((v & 0xaaaau) >> 1) | ((v & 0x5555u) << 1);
    return uint16_t(v);
}

// Entry k: (r, cos 2 pi v, sin 2 pi v) with v the bit reversal of k over 65535.
template <class RadiusOf>
std::vector<float> randomTable(uint32_t count, RadiusOf radius)
{
    std::vector<float> table(size_t(count) * 3);
    for (uint32_t k = 0; k < count; ++k) {
        // Reversing the bits sends neighbouring entries to far-apart angles: k = 0 gives 0, and k
        // = 1 gives 32768 / 65535, about half a turn. The cast to 16 bits means angles would
        // repeat from k = 65536 on.
        const double v = double(reverseBits16(uint16_t(k))) / 65535.0;
        table[k * 3 + 0] = float(radius(k));
        table[k * 3 + 1] = float(std::cos(2.0 * M_PI * v));
        table[k * 3 + 2] = float(std::sin(2.0 * M_PI * v));
    }
    return table;
}

const char* const kReflectionChannels[] = {"R", "G", "B", "A", nullptr};

ShaderResourceDesc::Subroutine& addReflectionEntry(ShaderResourceDesc& desc, const char* name)
{
    // The returned reference points into desc.subroutines, so callers use it at once, before
    // another push_back could move the element.
    desc.subroutines.push_back({});
    desc.subroutines.back().name = name;
    return desc.subroutines.back();
}

}  // namespace

// ---------------------------------------------------------------- base

SRReflection::SRReflection(const Init& init) : MaterialSubroutine(init) { buildPreconvoledFresnelLUT(); }

void SRReflection::buildPreconvoledFresnelLUT()
{
    // Described by hand because this table is a volume: 16 texels on each side, a single mip level
    // and no sRGB conversion.
    rux::TextureDesc desc;
    desc.width = desc.height = desc.depth = 16;
    desc.type = rux::TEXTURE_3D;
    desc.mipLevels = 1;
    desc.format = 24;
    desc.sRGB = false;
    mFresnelLUT = loadLookupTexture("data/texture/bsdf/ggxfresnel.dds", desc, 0);
}

float SRReflection::causticsFactor(int32_t quality)
{
    // A higher quality gives a smaller factor, down to 0 at quality 2.
    static const float table[3] = {0.1f, 0.05f, 0.0f};
    return table[srpack::index(quality, 3)];
}

void SRReflection::build(MaterialPass pass, ShaderResourceDesc& desc)
{
    if (pass == srpass::kDeform)
        return;
    // Exactly one of the two names is defined, depending on whether this object fills the
    // secondary slot.
    desc.defines.emplace_back(isSecondary() ? "REFLECTION_SECONDARY" : "REFLECTION");
}

void SRReflection::bindUniforms(MaterialPass pass, const RenderState* state, const MaterialSubroutineData*)
{
    if (srpass::rayTracedHit(pass)) {
        // With no state or no options, quality 1 is assumed, which gives 0.05.
        const float caustics = causticsFactor(state && state->options ? state->options->raytraceCaustics : 1);
        sruniform::setFloats("uReflectionCaustics", &caustics, 1);
        sruniform::setTexture("tFresnelGGX", lookupTexture(mFresnelLUT.get()));
    } else if (srpass::hybridHit(pass)) {
        // The hybrid passes ignore the quality option and use the factor that quality 0 would
        // give.
        const float caustics = 0.1f;
        sruniform::setFloats("uReflectionCaustics", &caustics, 1);
        sruniform::setTexture("tFresnelGGX", lookupTexture(mFresnelLUT.get()));
    } else if (pass == srpass::kLight) {
        // The light pass gets the Fresnel table without a caustics factor. A pass that matches
        // none of the three branches gets nothing from the base.
        sruniform::setTexture("tFresnelGGX", lookupTexture(mFresnelLUT.get()));
    }
}

// ---------------------------------------------------------------- GGX

SRReflectionGGX::SRReflectionGGX(const Init& init) : SRReflection(init)
{
    // bindUniforms later reads kRandomCount triples straight from this vector, so the table must
    // be built with that same count.
    randomValues = buildRandomValueTable(kRandomCount);
    ltcMatrix = loadLookupTexture("data/texture/ltc/IsotropicGGXMatrix.dds", materialTextureDesc(false), 8);
    ltcMagnitudeFresnel =
        loadLookupTexture("data/texture/ltc/IsotropicGGXMagnitudeFresnel.dds", materialTextureDesc(false), 8);
}

std::vector<float> SRReflectionGGX::buildRandomValueTable(uint32_t count)
{
    // The square root spreads the points evenly over the area of a disc, where a linear radius
    // would crowd them at the centre. With a count of 4, k = 1 already lies at radius 0.5.
    return randomTable(count, [count](uint32_t k) { return std::sqrt(double(k) / double(count)); });
}

SmartReference<MaterialSubroutineData> SRReflectionGGX::createNewLayerData(bool)
{
    return SmartReference<MaterialSubroutineData>(new SRReflectionGGXData(this));
}

void SRReflectionGGX::build(MaterialPass pass, ShaderResourceDesc& desc)
{
    // The base adds the define that names the slot. The chain below adds an entry for the light,
    // ray traced and hybrid passes; another pass gets the define at most.
    SRReflection::build(pass, desc);
    if (pass == srpass::kLight)
        createDefines(addReflectionEntry(desc, "reflection/lightGGX"),
                      {"ReflectionGGXEnv", "ReflectionGGXLight", "ReflectionGGXFresnel"});
    else if (srpass::rayTracedHit(pass))
        createDefines(addReflectionEntry(desc, "reflection/sampleGGX"),
                      {"ReflectionGGXEvaluate", "ReflectionGGXSample", "ReflectionGGXFresnel"});
    else if (srpass::hybridHit(pass))
        createDefines(addReflectionEntry(desc, "reflection/hybridGGX"),
                      {"ReflectionGGXEvaluate", "ReflectionGGXSample", "ReflectionGGXFresnel"});
}

void SRReflectionGGX::bindUniforms(MaterialPass pass, const RenderState* state, const MaterialSubroutineData* data)
{
    SRReflection::bindUniforms(pass, state, data);
    // The sky, the area light tables and the samples are set for these two passes only; the base
    // call above has already served the hit passes.
    if (pass != srpass::kLight && pass != srpass::kComponentView)
        return;
    const SkyReflection sky = readSkyReflection(state ? state->skyResource : nullptr);
    sruniform::setTexture("tReflectionCubeMap", sky.cube);
    sruniform::setTexture("tGGXLTCMatrix", lookupTexture(ltcMatrix.get()));
    sruniform::setTexture("tGGXLTCMagnitudeFresnel", lookupTexture(ltcMagnitudeFresnel.get()));
    // 65504 is the largest finite half float, so a brightness within this range still fits a
    // 16-bit value.
    const float brightness = srpack::sane(sky.brightness, 0.0f, 65504.0f, 1.0f);
    sruniform::setFloats(pname("uReflectionBrightness"), &brightness, 1);
    // The low eight bits of the frame's random number become a whole number from 0 to 255; with no
    // state it is 0.
    const float dither = float((state ? state->frameRandom : 0u) & 0xffu);
    sruniform::setFloats(pname("uGGXDither"), &dither, 1);
    sruniform::setFloats(pname("uGGXRands"), randomValues.data(), 3, kRandomCount);
}

// ---------------------------------------------------------------- anisotropic

SRReflectionAnisotropicData::SRReflectionAnisotropicData(MaterialSubroutine* owner) : SRReflectionData(owner)
{
    addField(new MatFieldTextures("Direction Map", directionMap, "material_reflectionAniso_direction",
                                  materialTextureDesc(false), 5, false),
             true, false, true, false, true);
    addField(new MatFieldBool("Scale & Bias", scaleBias, "material_reflectionAniso_scaleBias"), false, false, false,
             false, true);
    addField(new MatFieldBool("Swap X/Y Direction", swapXY, "material_reflectionAniso_swapXYDir"), true, false, false,
             false, true);
    addField(new MatFieldFloat("Anisotropy", anisotropy, "material_reflectionAniso_anisotropy", 0.0f, 1.0f, 1.0f),
             true, false, true, false, true);
    addField(new MatFieldFloat("Anisotropy Direction", direction, "material_reflectionAniso_direction", 0.0f, 180.0f,
                               1.0f),
             true, false, true, false, true);
    // An angle of 0 packs as cosine 1 and sine 0, which is no rotation, so a new map starts with
    // its own directions and not with an angle set earlier.
    onNewTexture(*this, "Direction Map",
                 [](MaterialSubroutineData& d) { static_cast<SRReflectionAnisotropicData&>(d).direction = 0.0f; });
}

SRReflectionAnisotropic::SRReflectionAnisotropic(const Init& init) : SRReflection(init)
{
    defaultDirection = loadLookupTexture("data/texture/flattangent.dds", materialTextureDesc(false), 0);
    buildRandomValueTable();
    for (int i = 0; i < 3; ++i) {
        // The files are numbered from 1 while the array starts at 0; bindUniforms makes the same
        // shift for the texture names.
        const std::string path = "data/texture/ltc/AnisotropicLUT" + std::to_string(i + 1) + ".dds";
        lut[i] = loadLookupTexture(path.c_str(), materialTextureDesc(false), 8);
    }
    // The result is dropped on purpose: the call creates the buffer now instead of during the
    // first light pass.
    magnitudeFresnelBuffer();
}

namespace {

// Goes with the device; made again when a later device asks for it.
struct MagnitudeFresnelBuffer {
    rux::Buffer buffer;
};

}  // namespace

rux::Buffer& SRReflectionAnisotropic::magnitudeFresnelBuffer()
{
    rux::Buffer& buffer = DeviceResident<MagnitudeFresnelBuffer>::instance().buffer;
    // The buffer is filled only while there is no valid one, so later calls just return it. It is
    // shared by all objects of this class, as it belongs to the device and not to an instance.
    if (!buffer.valid(false)) {
        // Starts as zeros, so a file that is absent or shorter than 16384 bytes leaves zeros in
        // the rest, and the buffer is created either way.
        std::vector<uint32_t> words(4096, 0u);
        FileStream file;
        if (file.open("data/texture/ltc/AnisotropicMagnitudeFresnel.bin", FileStream::Read)) {
            file.read(words.data(), int64_t(words.size() * 4));
            file.close();
        }
        rux::BufferDesc desc;
        // Points at a local vector, so the description must not be used after this function
        // returns.
        desc.data = words.data();
        desc.size = words.size() * 4;
        desc.shaderStride = 4;
        desc.type = rux::BUFFER_SHADER_RAW;
        buffer.create(desc);
    }
    return buffer;
}

void SRReflectionAnisotropic::buildRandomValueTable()
{
    // A filled table is kept, which makes repeated calls cheap and leaves pointers from data()
    // valid.
    if (!randomValues.empty())
        return;
    // The radius grows linearly here, with no square root: k = 8 gives 0.25, where the GGX table
    // with a count of 32 would give 0.5. The divisor is a literal and does not follow
    // kRandomCount.
    randomValues = randomTable(kRandomCount, [](uint32_t k) { return double(k) / 32.0; });
}

void SRReflectionAnisotropic::ditherValue(uint32_t w, float out[2])
{
    out[0] = float(w & 0xffu);
    // One step of a linear congruential generator, so the second value is not simply a copy of the
    // first one's bits. Unsigned arithmetic wraps on overflow, which the step relies on.
    const uint32_t next = w * 214013u + 2531011u;
    // Puts the top 16 bits of next into the mantissa of a float with the exponent of 1.0, giving a
    // value from 1 up to but not including 2. For w = 0, next is 2531011, its top half is 38, and
    // f is 1 + 38 / 65536.
    const uint32_t bits = 0x3f800000u | ((next >> 9) & 0x007fff80u);
    float f;
    // Copying the bytes reads the bits as a float without breaking the aliasing rules.
    std::memcpy(&f, &bits, 4);
    // Leaves an offset from 0 up to, but not including, 1 / kRandomCount, which is less than one
    // step between evenly spaced samples.
    out[1] = (f - 1.0f) / float(kRandomCount);
}

SmartReference<MaterialSubroutineData> SRReflectionAnisotropic::createNewLayerData(bool)
{
    return SmartReference<MaterialSubroutineData>(new SRReflectionAnisotropicData(this));
}

bool SRReflectionAnisotropic::isLayerValidBlendMode(MaterialLayerBlendingMode mode) const
{
    // The modes are compared by number, so renumbering MaterialLayerBlendingMode would change
    // which ones this lobe accepts.
    return mode == 0 || mode == 1 || mode == 4;
}

void SRReflectionAnisotropic::build(MaterialPass pass, ShaderResourceDesc& desc)
{
    // This check is needed although the base has its own: the params entry at the end is added for
    // any pass that gets that far.
    if (pass == srpass::kDeform)
        return;
    SRReflection::build(pass, desc);
    if (pass == srpass::kLight) {
        createDefines(addReflectionEntry(desc, "reflection/lightAnisotropic"),
                      {"ReflectionAnisotropicEnv", "ReflectionAnisotropicLight", "ReflectionAnisotropicPrecompute",
                       "ReflectionAnisotropicPrecomputeMerge", "ReflectionAnisoGGXParams", "ReflectionGGXFresnel"});
    } else if (srpass::rayTracedHit(pass)) {
        createDefines(addReflectionEntry(desc, "reflection/sampleAnisotropic"),
                      {"ReflectionAnisoGGXEvaluate", "ReflectionAnisoGGXSample", "ReflectionGGXFresnel",
                       "ReflectionAnisoGGXPrecompute", "ReflectionAnisoGGXPrecomputeMerge", "ReflectionAnisoGGXParams",
                       "ReflectionAnisoGGXScaleRotateAndBias"});
        // Set by the primary reflection only, so a secondary anisotropic lobe does not switch this
        // define on.
        if (!isSecondary())
            desc.defines.emplace_back("RT_TRANSMISSION_ANISO");
    } else if (srpass::hybridHit(pass)) {
        // The same functions as the ray traced entry, plus ReflectionAnisoGGXLightApprox.
        createDefines(addReflectionEntry(desc, "reflection/hybridAnisotropic"),
                      {"ReflectionAnisoGGXEvaluate", "ReflectionAnisoGGXSample", "ReflectionGGXFresnel",
                       "ReflectionAnisoGGXPrecompute", "ReflectionAnisoGGXPrecomputeMerge", "ReflectionAnisoGGXParams",
                       "ReflectionAnisoGGXScaleRotateAndBias", "ReflectionAnisoGGXLightApprox"});
    } else if (pass == srpass::kExport) {
        createDefines(addReflectionEntry(desc, "reflection/exportAnisotropic"), {"ReflectionAnisotropicExport"});
    }
    // Added after the pass-specific entry, and also for passes that have none.
    createDefines(addReflectionEntry(desc, "reflection/paramsAnisotropic"), {"ReflectionAnisoGGXParams"});
}

void SRReflectionAnisotropic::bindUniforms(MaterialPass pass, const RenderState* state,
                                           const MaterialSubroutineData* data)
{
    SRReflection::bindUniforms(pass, state, data);
    // Stricter than the GGX lobe, which also goes on for the component view.
    if (pass != srpass::kLight)
        return;
    const SkyReflection sky = readSkyReflection(state ? state->skyResource : nullptr);
    sruniform::setTexture("tReflectionCubeMap", sky.cube);
    const float brightness = srpack::sane(sky.brightness, 0.0f, 65504.0f, 1.0f);
    sruniform::setFloats(pname("uReflectionBrightness"), &brightness, 1);
    sruniform::setFloats(pname("uAnisoRands"), randomValues.data(), 3, kRandomCount);
    float dither[2];
    ditherValue(state ? state->frameRandom : 0u, dither);
    sruniform::setFloats(pname("uAnisoDither"), dither, 2);
    for (int i = 0; i < 3; ++i)
        sruniform::setTexture("tAnisoLUT" + std::to_string(i + 1), lookupTexture(lut[i].get()));
    // Fetched again on each bind, not kept as a member, because a new device brings a new buffer.
    // An invalid buffer is bound as null.
    rux::Buffer& buffer = magnitudeFresnelBuffer();
    sruniform::setBuffer("bAnisoMagnitudeFresnel", buffer.valid(false) ? &buffer : nullptr);
}

void SRReflectionAnisotropic::bindParams(SceneRenderer*, Binder& binder, const RenderState*, uint32_t,
                                         const MaterialSubroutineData* data)
{
    const auto* d = dynamic_cast<const SRReflectionAnisotropicData*>(data);
    // Space is taken before the cast is checked, so the record's size does not depend on the data
    // passed in.
    uint8_t* p = srpack::reserve(binder, 16);
    if (!d)
        return;
    // The swap option travels in bit 27 of the texture word, which textureWord has to leave free.
    srpack::putWord(p, 0, srpack::textureWord(binder, d->directionMap.get(), -1) | (uint32_t(d->swapXY) << 27));
    // The pair is a scale and a bias. With the option on, a texel from 0 to 1 maps to -1 to 1, so
    // 0.5 becomes 0 and 0.25 becomes -0.5; with it off, texels keep their values.
    srpack::putWord(p, 4, d->scaleBias ? Binder::packedVec2(2.0f, -1.0f) : Binder::packedVec2(1.0f, 0.0f));
    const float angle = srpack::sane(d->direction, 0.0f, 180.0f, 0.0f) * kReflectionDegrees;
    // Sine and cosine are worked out once here, so the record carries a ready rotation: 90 degrees
    // packs about (0, 1).
    srpack::putWord(p, 8, Binder::packedVec2(std::cos(angle), std::sin(angle)));
    // The factor 0.95 keeps the root above zero. Anisotropy 0 gives 1, 0.5 gives about 0.72 and 1
    // gives about 0.22.
    srpack::putFloat(p, 12, std::sqrt(1.0f - 0.95f * srpack::sane(d->anisotropy, 0.0f, 1.0f, 0.5f)));
}

// ---------------------------------------------------------------- Newton's rings

SRReflectionNewtonsRingsData::SRReflectionNewtonsRingsData(MaterialSubroutine* owner) : MaterialSubroutineData(owner)
{
    addField(new MatFieldTextures("Thickness Map", thicknessMap, "material_reflNewtonsRings_thickness",
                                  materialTextureDesc(false), 5, false),
             false, false, true, false, true);
    addField(new MatFieldEnum("Channel", channel, kReflectionChannels, "material_reflNewtonsRings_channel"), true, false, true,
             false, true);
    addField(new MatFieldFloat("Strength", strength, "material_reflNewtonsRings_strength", 0.0f, 1.0f, 1.0f), true,
             false, true, false, true);
    addField(new MatFieldFloat("Film Thickness (nm)", filmThickness, "material_reflNewtonsRings_filmThickness", 1.0f,
                               39000.0f, 5.0f),
             true, false, true, false, true);
    addField(new MatFieldFloat("Minimum Thickness (nm)", minimumThickness, "material_reflNewtonsRings_minThickness",
                               1.0f, 39000.0f, 5.0f),
             true, false, true, false, true);
    // Loaded by the layer data and not by the subroutine, which is why bindUniforms has to fetch
    // it through layer 0.
    spectrum = loadLookupTexture("data/texture/spectruminterference.tga", materialTextureDesc(true), 0);
    LinkChannelFieldToTextureField(fields, "Thickness Map", "Channel");
}

SRReflectionNewtonsRings::SRReflectionNewtonsRings(const Init& init) : MaterialSubroutine(init)
{
    white = loadLookupTexture("data/texture/white.tga", materialTextureDesc(true), 0);
}

SmartReference<MaterialSubroutineData> SRReflectionNewtonsRings::createNewLayerData(bool)
{
    return SmartReference<MaterialSubroutineData>(new SRReflectionNewtonsRingsData(this));
}

void SRReflectionNewtonsRings::build(MaterialPass pass, ShaderResourceDesc& desc)
{
    if (pass == srpass::kDeform)
        return;
    // The light pass and the numbered passes each get one extra entry; pass 16 is left out of the
    // range. None of these entries goes through createDefines.
    if (pass == srpass::kLight)
        addReflectionEntry(desc, "reflection/lightNewtonsrings");
    else if ((pass >= 11 && pass <= 15) || pass == 17)
        addReflectionEntry(desc, "reflection/sampleNewtonsrings");
    addReflectionEntry(desc, "reflection/paramsNewtonsrings");
}

void SRReflectionNewtonsRings::bindUniforms(MaterialPass, const RenderState*, const MaterialSubroutineData*)
{
    // The texture is set once for the subroutine, so the base layer's copy serves all layers. If
    // layer 0 is absent or holds other data, null is bound.
    const auto* base = dynamic_cast<const SRReflectionNewtonsRingsData*>(getLayerData(0));
    sruniform::setTexture("tNewtonsRingsInterference", base ? lookupTexture(base->spectrum.get()) : nullptr);
}

void SRReflectionNewtonsRings::bindParams(SceneRenderer*, Binder& binder, const RenderState*, uint32_t,
                                          const MaterialSubroutineData* data)
{
    const auto* d = dynamic_cast<const SRReflectionNewtonsRingsData*>(data);
    uint8_t* p = srpack::reserve(binder, 16);
    if (!d)
        return;
    const float film = srpack::sane(d->filmThickness, 1.0f, 39000.0f, 390.0f);
    const float minimum = srpack::sane(d->minimumThickness, 1.0f, 39000.0f, 1.0f);
    srpack::putFloat(p, 0, srpack::sane(d->strength, 0.0f, 1.0f, 0.75f));
    // Thickness is stored as a span and a start, both in units of 390 nm. A film of 1170 with a
    // minimum of 390 gives a span of 2 and a start of 1.
    srpack::putFloat(p, 4, (film - minimum) / 390.0f);
    srpack::putFloat(p, 8, minimum / 390.0f);
    srpack::putWord(p, 12, srpack::textureWord(binder, d->thicknessMap.get(), srpack::index(d->channel, 4)));
}

}  // namespace qorv
