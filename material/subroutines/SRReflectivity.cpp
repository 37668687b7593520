/*
 * Offers four ways to set how strongly a surface reflects: a specular colour, metalness, metalness
 * with a separate specular level, and a refractive index. Each way pairs a data class, which
 * declares the editable fields and their defaults, with a subroutine that makes that data, names
 * its shader functions in build and packs the values in bindParams. The byte offsets written there
 * are a contract with the shader side, so a field can't move on one side alone. Packing holds
 * numbers to the range their field offers, and data of the wrong type leaves a reserved record
 * with no values written.
 */
#include "material/subroutines/SRReflectivity.h"

#include "image/texture/TextureResource.h"
#include "image/texture/TextureResourceSet.h"
#include "material/subroutines/ReflectionShared.h"
#include "render/Binder.h"

#include <algorithm>

namespace qorv {

namespace {

const char* const kReflectivityChannels[] = {"R", "G", "B", "A", nullptr};
const char* const kChannelsRGB[] = {"R", "G", "B", "A", "RGB", nullptr};

// Adds the entry at the end of the list and lets the subroutine fill in its functions. Since the
// new entry is the last one, a caller can still reach it through back() afterwards, as the
// advanced metalness build does.
void addReflectivityEntry(const MaterialSubroutine& s, ShaderResourceDesc& desc, const char* name,
              const std::vector<std::string>& functions)
{
    desc.subroutines.push_back({});
    desc.subroutines.back().name = name;
    s.createDefines(desc.subroutines.back(), functions);
}

// A colour component: NaN counts as 1, the rest is held to 0..1.
float colorComponent(float v) { return srpack::sane(v, 0.0f, 1.0f, 1.0f); }

SmartReference<TextureResource> white()
{
    return loadLookupTexture("data/texture/white.tga", materialTextureDesc(true), 0);
}

}  // namespace

// ---------------------------------------------------------------- data

SRReflectivitySpecularMapData::SRReflectivitySpecularMapData(MaterialSubroutine* owner)
    : MaterialSubroutineData(owner)
{
    // The Boolean given to materialTextureDesc differs between maps: this colour map and the white
    // texture pass true, while the metalness, specular level and index maps below pass false. Keep
    // that choice when copying a field.
    addField(new MatFieldTextures("Specular Map", map, "material_reflSpecular_specularMap", materialTextureDesc(true),
                                  5, false),
             false, false, true, false, true);
    addField(new MatFieldEnum("Channel;specular", channel, kChannelsRGB, "material_reflSpecular_channel"), true, false,
             true, false, true);
    addField(new MatFieldFloat("Intensity", intensity, "material_reflSpecular_intensity", 0.0f, 1.0f, 2.0f), false,
             false, true, true, true);
    addField(new MatFieldColor("Color", color, "material_reflSpecular_color", 3), true, true, true, false, true);
    addField(new MatFieldFloat("Fresnel", fresnel, "material_reflSpecular_fresnelIntensity", 0.0f, 1.0f, 1.0f), false,
             false, true, true, true);
    addField(new MatFieldColor("Color;fresnel", fresnelColor, "material_reflSpecular_fresnelColor", 3), true, true,
             true, false, true);
    addField(new MatFieldBool("Conserve Energy", conserveEnergy, "material_reflSpecular_conserveEnergy"), true, false,
             false, false, true);
    // Clears the scaling when a new map arrives. With the default intensity of 0.04 and a white
    // colour, bindParams would pack factors of 0.04 next to the map; after this they are 1. The
    // cast holds because the handler is registered on this very object.
    onNewTexture(*this, "Specular Map", [](MaterialSubroutineData& data) {
        auto& d = static_cast<SRReflectivitySpecularMapData&>(data);
        d.intensity = 1.0f;
        d.color[0] = d.color[1] = d.color[2] = 1.0f;
    });
    // The two strings repeat the names given to addField above, so renaming a field means changing
    // it here too.
    LinkChannelFieldToTextureField(fields, "Specular Map", "Channel;specular");
}

// This lookup has a side effect: asking for "Specular Mask" overwrites the intensity and the
// colour before it returns the map field. Don't call it merely to test whether a name is known. A
// null or unknown name changes nothing and returns null.
MatField* SRReflectivitySpecularMapData::getDeprecatedField(const char* name)
{
    // Old files kept a mask that scaled the colour; as the map itself it must not be
    // scaled down again.
    if (name && std::string(name) == "Specular Mask") {
        intensity = 1.0f;
        color[0] = color[1] = color[2] = 1.0f;
        return getField("Specular Map");
    }
    return nullptr;
}

SRReflectivityMetalnessMapData::SRReflectivityMetalnessMapData(MaterialSubroutine* owner)
    : MaterialSubroutineData(owner)
{
    addField(new MatFieldTextures("Metalness Map", map, "material_reflMetalness_metalnessMap",
                                  materialTextureDesc(false), 5, false),
             false, false, true, false, true);
    addField(new MatFieldEnum("Channel", channel, kReflectivityChannels, "material_reflMetalness_channel"), true, false, true,
             false, true);
    addField(new MatFieldFloat("Metalness", metalness, "material_reflMetalness_metalness", 0.0f, 1.0f, 1.0f), true,
             false, true, false, true);
    addField(new MatFieldBool("Invert", invert, "material_reflMetalness_invert"), true, false, false, false, true);
    // Metalness starts at 0, so a new map raises it to 1. The advanced data inherits this handler
    // along with the fields, and the cast to this base type holds for it as well.
    onNewTexture(*this, "Metalness Map",
                 [](MaterialSubroutineData& d) { static_cast<SRReflectivityMetalnessMapData&>(d).metalness = 1.0f; });
    LinkChannelFieldToTextureField(fields, "Metalness Map", "Channel");
}

// The base constructor has already added the metalness fields, so these come after them in the
// field list.
SRReflectivityMetalnessAdvancedData::SRReflectivityMetalnessAdvancedData(MaterialSubroutine* owner)
    : SRReflectivityMetalnessMapData(owner)
{
    addField(new MatFieldTextures("Specular Map", specularMap, "material_reflMetalAdv_specularMap",
                                  materialTextureDesc(false), 5, false),
             false, false, true, false, true);
    // The suffix keeps this name apart from the plain "Channel" field that the base class added
    // for the metalness map.
    addField(new MatFieldEnum("Channel;advMtlMask", specularChannel, kReflectivityChannels, "material_reflMetalAdv_channel"), true,
             false, true, false, true);
    // The upper limit of 0.16 and the default of 0.04 appear again in bindParams; change them
    // together.
    addField(new MatFieldFloat("Specular", specular, "material_reflMetalAdv_specular", 0.0f, 0.16f, 1.0f), true, false,
             true, false, true);
    addField(new MatFieldBool("Invert;advMtlSpec", invertSpecular, "material_reflMetalAdv_invertspec"), false, false,
             false, false, true);
    addField(new MatFieldBool("Specular Curve", specularCurve, "material_reflMetalAdv_specadjust"), true, false, false,
             false, true);
    addField(new MatFieldBool("Conserve Energy", conserveEnergy, "material_reflSpecular_conserveEnergy"), true, false,
             false, false, true);
    LinkChannelFieldToTextureField(fields, "Specular Map", "Channel;advMtlMask");
}

// Plain alias for an older field name. Unlike the specular map version it changes no values.
MatField* SRReflectivityMetalnessAdvancedData::getDeprecatedField(const char* name)
{
    if (name && std::string(name) == "Specular Level Map")
        return getField("Specular Map");
    return nullptr;
}

// The index fields exist for both lobes, the metalness fields for the primary lobe alone. The flag
// comes from isSecondary, which bindParams tests again to decide whether the metalness words are
// written.
SRReflectivityIORData::SRReflectivityIORData(MaterialSubroutine* owner, bool secondary) : MaterialSubroutineData(owner)
{
    addField(new MatFieldTextures("Refractive Index Map", indexMap, "material_reflIOR_IndexMap",
                                  materialTextureDesc(false), 5, false),
             false, false, true, false, true);
    addField(new MatFieldEnum("Channel;index", indexChannel, kReflectivityChannels, ""), true, false, true, false, true);
    addField(new MatFieldFloat("Refractive Index", index, "material_reflIOR_Index", 1.0f, 5.0f, 2.0f), true, false,
             true, false, true);
    // A new index map moves the index from its default of 1.5 to 1.0, the low end of the field's
    // range.
    onNewTexture(*this, "Refractive Index Map",
                 [](MaterialSubroutineData& d) { static_cast<SRReflectivityIORData&>(d).index = 1.0f; });
    LinkChannelFieldToTextureField(fields, "Refractive Index Map", "Channel;index");
    // Leaving here keeps the metalness members at their initial values: no map, metalness 0, no
    // inversion.
    if (secondary)
        return;
    addField(new MatFieldTextures("Metalness Map", metalnessMap, "material_reflMetalness_metalnessMap",
                                  materialTextureDesc(false), 5, false),
             false, false, true, false, true);
    addField(new MatFieldEnum("Channel;metalness", metalnessChannel, kReflectivityChannels, "material_reflMetalness_channel"),
             true, false, true, false, true);
    addField(new MatFieldFloat("Metalness", metalness, "material_reflMetalness_metalness", 0.0f, 1.0f, 1.0f), true,
             false, true, false, true);
    addField(new MatFieldBool("Invert;metalness", invertMetalness, "material_reflMetalness_invert"), true, false, false,
             false, true);
    onNewTexture(*this, "Metalness Map",
                 [](MaterialSubroutineData& d) { static_cast<SRReflectivityIORData&>(d).metalness = 1.0f; });
    LinkChannelFieldToTextureField(fields, "Metalness Map", "Channel;metalness");
}

MatField* SRReflectivityIORData::getDeprecatedField(const char* name)
{
    // Building a std::string from a null pointer is undefined, so null becomes an empty name,
    // which matches neither alias and ends in the null return.
    const std::string n = name ? name : "";
    if (n == "Index")
        return getField("Refractive Index");
    if (n == "Index Map")
        return getField("Refractive Index Map");
    return nullptr;
}

// ---------------------------------------------------------------- specular

Function<void(float&, float&)> SRReflectivitySpecularMap::selectedMetalThreshold;

// Inside the class the bare name means the member, so the helper function has to be called as
// qorv::white().
SRReflectivitySpecularMap::SRReflectivitySpecularMap(const Init& init) : MaterialSubroutine(init), white(qorv::white())
{
}

SmartReference<MaterialSubroutineData> SRReflectivitySpecularMap::createNewLayerData(bool)
{
    return SmartReference<MaterialSubroutineData>(new SRReflectivitySpecularMapData(this));
}

void SRReflectivitySpecularMap::build(MaterialPass pass, ShaderResourceDesc& desc)
{
    if (pass == srpass::kDeform)
        return;
    addReflectivityEntry(*this, desc, "reflectivity/specularMap",
             {"ReflectivitySpecularMap", "ReflectivitySpecularMapParams", "ReflectivitySpecularMapMerge"});
}

// Sets the metalness threshold, and does so just for the primary lobe in the paint and colour
// sample passes. Other passes return before the hook is called.
void SRReflectivitySpecularMap::bindUniforms(MaterialPass pass, const RenderState*, const MaterialSubroutineData*)
{
    if ((pass != srpass::kPaint && pass != srpass::kColorSample) || isSecondary())
        return;
    float center = 0.9f, range = 0.1f;
    // The hook is optional and gets both values by reference, so whatever it leaves untouched
    // keeps the default assigned above.
    if (selectedMetalThreshold)
        selectedMetalThreshold(center, range);
    sruniform::setFloats(pname("uMetalCenter"), &center, 1);
    sruniform::setFloats(pname("uMetalRange"), &range, 1);
}

// Record of 32 bytes: map word at 0, scaled colour at 4 to 15, flags at 16, scaled Fresnel colour
// at 20 to 31. Intensity and colour are multiplied here, so the shader gets their product and not
// the two inputs.
void SRReflectivitySpecularMap::bindParams(SceneRenderer*, Binder& binder, const RenderState*, uint32_t,
                                           const MaterialSubroutineData* data)
{
    const auto* d = dynamic_cast<const SRReflectivitySpecularMapData*>(data);
    uint8_t* p = srpack::reserve(binder, 32);
    if (!d)
        return;
    // Five choices are allowed here, one more than for the other maps, because the list ends with
    // "RGB" at index 4.
    const int channel = srpack::index(d->channel, 5);
    srpack::putWord(p, 0, srpack::textureWord(binder, d->map.get(), channel));
    const float intensity = srpack::sane(d->intensity, 0.0f, 1.0f, 0.04f);
    const float fresnel = srpack::sane(d->fresnel, 0.0f, 1.0f, 1.0f);
    // An intensity of 0.04 with the colour (1, 0.5, 0) is stored as 0.04, 0.02 and 0. The flag
    // word sits between the two colours, which is why the second one starts at 20.
    for (int i = 0; i < 3; ++i) {
        srpack::putFloat(p, 4 + 4 * i, intensity * colorComponent(d->color[i]));
        srpack::putFloat(p, 20 + 4 * i, fresnel * colorComponent(d->fresnelColor[i]));
    }
    // Bit 0 says the map is read as a full colour, bit 1 that energy is conserved. The defaults,
    // RGB and conserving, give 3.
    srpack::putWord(p, 16, uint32_t(channel == 4) | (uint32_t(d->conserveEnergy) << 1));
}

// ---------------------------------------------------------------- metalness

SRReflectivityMetalnessMap::SRReflectivityMetalnessMap(const Init& init) : MaterialSubroutine(init), white(qorv::white())
{
}

SmartReference<MaterialSubroutineData> SRReflectivityMetalnessMap::createNewLayerData(bool)
{
    return SmartReference<MaterialSubroutineData>(new SRReflectivityMetalnessMapData(this));
}

void SRReflectivityMetalnessMap::build(MaterialPass pass, ShaderResourceDesc& desc)
{
    if (pass == srpass::kDeform)
        return;
    addReflectivityEntry(*this, desc, "reflectivity/metalnessMap",
             {"ReflectivityMetalness", "ReflectivityMetalnessParams", "ReflectivityMetalnesMerge"});
}

// Fills the first 8 bytes of a record the caller has already reserved. Both metalness subroutines
// use it, so a change to this layout affects the plain 8-byte record and the advanced 16-byte one
// alike.
void SRReflectivityMetalnessMap::writeMetalness(uint8_t* p, Binder& binder, const SRReflectivityMetalnessMapData& d)
{
    srpack::putWord(p, 0, srpack::invertedScalar(d.metalness, d.invert, 0.0f));
    srpack::putWord(p, 4, srpack::textureWord(binder, d.map.get(), srpack::index(d.channel, 4)));
}

void SRReflectivityMetalnessMap::bindParams(SceneRenderer*, Binder& binder, const RenderState*, uint32_t,
                                            const MaterialSubroutineData* data)
{
    // Reserving before the cast keeps the record's size the same whatever data arrives. Advanced
    // data also passes this cast, being derived from the plain type.
    uint8_t* p = srpack::reserve(binder, 8);
    if (const auto* d = dynamic_cast<const SRReflectivityMetalnessMapData*>(data))
        writeMetalness(p, binder, *d);
}

SRReflectivityMetalnessAdvanced::SRReflectivityMetalnessAdvanced(const Init& init)
    : SRReflectivityMetalnessMap(init), white2(qorv::white())
{
}

SmartReference<MaterialSubroutineData> SRReflectivityMetalnessAdvanced::createNewLayerData(bool)
{
    return SmartReference<MaterialSubroutineData>(new SRReflectivityMetalnessAdvancedData(this));
}

void SRReflectivityMetalnessAdvanced::build(MaterialPass pass, ShaderResourceDesc& desc)
{
    if (pass == srpass::kDeform)
        return;
    addReflectivityEntry(*this, desc, "reflectivity/metalnessMap",
             {"ReflectivityMetalness", "ReflectivityMetalnessParams", "ReflectivityMetalnessMerge"});
    // The entry has the same name as the plain metalness one, and this define marks the advanced
    // form. It must follow the call above, which makes the entry the last in the list.
    desc.subroutines.back().defines.emplace_back("METALNESS_ADVANCED");
}

void SRReflectivityMetalnessAdvanced::bindParams(SceneRenderer*, Binder& binder, const RenderState*, uint32_t,
                                                 const MaterialSubroutineData* data)
{
    // One reservation covers the metalness bytes and the specular level that follows
    // (a second reservation at the same offset would clear what the first wrote).
    uint8_t* p = srpack::reserve(binder, 16);
    // Plain metalness data fails this cast, because the extra fields packed below don't exist in
    // it. The metalness words are then left unwritten too.
    const auto* advanced = dynamic_cast<const SRReflectivityMetalnessAdvancedData*>(data);
    if (!advanced)
        return;
    const auto& d = *advanced;
    writeMetalness(p, binder, d);
    // The level is held to the field's range before inversion is applied: 0.5 becomes 0.16, and
    // NaN becomes 0.04.
    srpack::putWord(p, 8, srpack::invertedScalar(srpack::sane(d.specular, 0.0f, 0.16f, 0.04f), d.invertSpecular, 0.04f));
    // Two switches share the word with the texture, so the texture word must leave bits 27 and 28
    // at zero. With conserve energy on and the curve off, 0x08000000 is added.
    srpack::putWord(p, 12,
                    srpack::textureWord(binder, d.specularMap.get(), srpack::index(d.specularChannel, 4)) |
                        (uint32_t(d.conserveEnergy) << 27) | (uint32_t(d.specularCurve) << 28));
}

// ---------------------------------------------------------------- refractive index

SRReflectivityIOR::SRReflectivityIOR(const Init& init) : MaterialSubroutine(init), white(qorv::white()) {}

SmartReference<MaterialSubroutineData> SRReflectivityIOR::createNewLayerData(bool)
{
    // Passing isSecondary keeps the fields on offer in step with the words bindParams writes.
    return SmartReference<MaterialSubroutineData>(new SRReflectivityIORData(this, isSecondary()));
}

void SRReflectivityIOR::build(MaterialPass pass, ShaderResourceDesc& desc)
{
    if (pass == srpass::kDeform)
        return;
    addReflectivityEntry(*this, desc, "reflectivity/refractiveIndex",
             {"ReflectivityRefractiveIndex", "ReflectivityRefractiveIndexParams", "ReflectivityRefractiveIndexMerge"});
}

void SRReflectivityIOR::bindParams(SceneRenderer*, Binder& binder, const RenderState*, uint32_t,
                                   const MaterialSubroutineData* data)
{
    uint8_t* p = srpack::reserve(binder, 16);
    const auto* ior = dynamic_cast<const SRReflectivityIORData*>(data);
    if (!ior)
        return;
    const auto& d = *ior;
    // NaN falls back to 1.5, the field's default; other values are held to 1 to 5.
    srpack::putFloat(p, 0, srpack::sane(d.index, 1.0f, 5.0f, 1.5f));
    srpack::putWord(p, 4, srpack::textureWord(binder, d.indexMap.get(), srpack::index(d.indexChannel, 4)));
    if (isSecondary())
        return;  // the clearcoat lobe has no metalness; bytes 8-15 stay clear
    // Here the map word comes before the scalar, the reverse of writeMetalness, so that helper
    // can't be used for these bytes.
    srpack::putWord(p, 8, srpack::textureWord(binder, d.metalnessMap.get(), srpack::index(d.metalnessChannel, 4)));
    srpack::putWord(p, 12, srpack::invertedScalar(d.metalness, d.invertMetalness, 0.0f));
}

}  // namespace qorv
