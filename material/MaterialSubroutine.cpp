/*
 * Holds the tables that tie slots, class names and display names together, and builds, edits,
 * saves and loads the subroutines that fill a material's slots. The alloc functions find a
 * factory, create the subroutine and call setClass, which gives it one data record per layer of
 * the material. Values live in those records; the subroutine mostly looks up the record of a layer
 * and passes the call on. When a field changes, its record sends an event and tells its owner,
 * which works out the layer and notifies the material. Saving writes a layer as lines of text, and
 * both loading and duplicating a layer read them back through fromString.
 */
#include "material/MaterialSubroutine.h"
#include "material/subroutines/SubroutineClasses.h"

#include "core/Hash.h"
#include "core/Log.h"
#include "material/Material.h"
#include "material/MaterialEvents.h"

#include <cstring>
#include <map>

namespace qorv {

// ---------------------------------------------------------------- events

Function<void(const SmartReference<Event>&)> MaterialEvents::post;
// If set, it takes the place of post for events sent with a description, so such an event is
// delivered once and not through both.
Function<void(const SmartReference<Event>&, const char*)> MaterialEvents::postDescribed;
Function<void(Control*, Material*, MatFieldEnum*, bool, bool)> MaterialEvents::previewInViewport;

void MaterialEvents::change(Material* material, uint32_t slotMask, bool rebuilt, bool fieldsChanged, bool preview)
{
    // With no listener there is no point in making the event, so it stops before allocating one.
    if (!post)
        return;
    SmartReference<EventMaterialChange> event(new EventMaterialChange());
    // One bit per slot: a change in the albedo slot, 2, arrives as 4.
    event->changeBits = slotMask;
    event->structureChanged = rebuilt;
    event->valueChanged = fieldsChanged;
    event->previewOnly = preview;
    event->material = material;
    post(event);
}

void MaterialEvents::send(const SmartReference<Event>& event, const char* description)
{
    // A null description becomes an empty string, so listeners can read it without a check. When
    // only post is set the description is dropped.
    if (postDescribed)
        postDescribed(event, description ? description : "");
    else if (post)
        post(event);
}

// Uses post alone; this event has no description to pass on.
void MaterialEvents::finalize(MaterialSubroutineData* data)
{
    if (post)
        post(SmartReference<Event>(new EventMaterialFinalize(data)));
}

// ---------------------------------------------------------------- tables

const char* const MaterialSubroutine::SlotNames[16] = {
    "SRDisplacement",          "SRSurface",    "SRAlbedo",      "SRDiffusion",           "SRTransmission",
    "SRReflection",            "SRMicrosurface", "SRReflectivity", "SRClearcoatReflection", "SRClearcoatMicrosurface",
    "SRClearcoatReflectivity", "SREmission",   "SROcclusion",   "SRTransparency",        "SRTexture",
    "SRMerge"};

// Runs in parallel with SlotNames, and the index in both is the slot number. findSlot searches
// both tables, and SlotNames is what toString writes to files.
const char* const MaterialSubroutine::SlotDisplayNames[16] = {
    "Displacement",           "Surface",  "Albedo",    "Diffusion",    "Transmission",          "Reflection",
    "Microsurface",           "Reflectivity", "Clearcoat Reflection", "Clearcoat Microsurface",
    "Clearcoat Reflectivity", "Emission", "Occlusion", "Transparency", "Texture",               "Merge"};

// One row per slot, with unused places null; loops over a row stop at the first null, so a row
// must have no gaps. A class can be listed in two rows, as SRReflectionGGX is in 5 and 8, so a
// name alone does not give its slot.
const char* const MaterialSubroutine::ClassNames[16][8] = {
    {"SRDisplacementHeight", "SRDisplacementVector", "SRDisplacementParallaxMap"},
    {"SRSurfaceNormalMap", "SRSurfaceDetailNormalMap", "SRSurfaceBevel"},
    {"SRAlbedoMap", "SRAlbedoVertex", "SRAlbedoGradientMap"},
    {"SRDiffusionUnlit", "SRDiffusionLambertian", "SRDiffusionMicrofiber", "SRDiffusionShadowCatcher"},
    {"SRTransmissionRefraction", "SRTransmissionSubsurfaceDiffusion", "SRTransmissionSubsurfaceScatter",
     "SRTransmissionThinSurface"},
    {"SRReflectionGGX", "SRReflectionAnisotropic", "SRReflectionGlints", "SRReflectionHair"},
    {"SRMicrosurfaceGlossMap", "SRMicrosurfaceRoughnessMap", "SRMicrosurfaceAdvancedMap"},
    {"SRReflectivitySpecularMap", "SRReflectivityMetalnessMap", "SRReflectivityMetalnessAdvanced",
     "SRReflectivityIOR"},
    {"SRReflectionGGX", "SRReflectionAnisotropic", "SRReflectionNewtonsRings", "SRReflectionHair"},
    {"SRMicrosurfaceGlossMap", "SRMicrosurfaceRoughnessMap", "SRMicrosurfaceAdvancedMap"},
    {"SRReflectivitySpecularMap", "SRReflectivityIOR"},
    {"SREmissiveMap", "SREmissiveHeat", "SREmissiveFluorescent"},
    {"SROcclusionMap"},
    {"SRTransparencyAlphaTest", "SRTransparencyDither", "SRTransparencyShadowCatcher"},
    {"SRTextureUv", "SRTextureUdim", "SRTextureTriplanar"},
    {"SRMerge"},
};

// Must match ClassNames place by place, since lookups find an index in one table and use it in the
// other. Slot 8, place 2 is "Newton's Rings" here and SRReflectionNewtonsRings there.
const char* const MaterialSubroutine::ClassDisplayNames[16][8] = {
    {"Height", "Vector", "Parallax"},
    {"Normals", "Detail Normals", "Bevel"},
    {"Albedo", "Vertex Color", "Albedo Gradient"},
    {"Unlit", "Lambertian", "Microfiber", "_ShadowCatcher"},
    {"Refraction", "Subsurface Scattering", "Volumetric Scattering", "Thin Surface"},
    {"GGX", "Anisotropic", "Glint", "Hair"},
    {"Gloss", "Roughness", "Advanced Micro"},
    {"Specular", "Metalness", "Adv. Metalness", "Refractive Index"},
    {"GGX", "Anisotropic", "Newton's Rings", "Hair"},
    {"Gloss", "Roughness", "Advanced Micro"},
    {"Specular", "Refractive Index"},
    {"Emissive", "Heat", "Fluorescent"},
    {"Occlusion"},
    {"Cutout", "Dither", "_ShadowCatcher"},
    {"UV", "UDIM", "Triplanar"},
    {"Merge"},
};

namespace {

std::map<std::string, MaterialSubroutine::DataFactory>& dataClasses()
{
    // Created on first use, so a data class may be registered during static initialization, in
    // whatever order the program's files are set up.
    static std::map<std::string, MaterialSubroutine::DataFactory> classes;
    return classes;
}

// The slot in which a class acts as a clearcoat variant (16: none).
uint32_t secondarySlotOf(const std::string& name)
{
    // Only classes that serve both a base slot and its clearcoat slot need an entry to share a
    // slot's shader code. SRReflectionNewtonsRings, listed for slot 8 alone, is not here and gets
    // 16.
    static const char* const reflection[] = {"SRReflectionGGX", "SRReflectionAnisotropic", "SRReflectionGlints",
                                             "SRReflectionHair"};
    static const char* const micro[] = {"SRMicrosurfaceGlossMap", "SRMicrosurfaceRoughnessMap",
                                        "SRMicrosurfaceAdvancedMap"};
    static const char* const reflectivity[] = {"SRReflectivitySpecularMap", "SRReflectivityMetalnessMap",
                                               "SRReflectivityMetalnessAdvanced", "SRReflectivityIOR"};
    for (const char* n : reflection)
        if (name == n)
            return 8;
    for (const char* n : micro)
        if (name == n)
            return 9;
    for (const char* n : reflectivity)
        if (name == n)
            return 10;
    return 16;
}

}  // namespace

// ---------------------------------------------------------------- layer data

MaterialSubroutineData::MaterialSubroutineData(MaterialSubroutine* owner) : owner(owner)
{
    // The callbacks hold this pointer. They are stored in the record's own field list and so go
    // away with it, but a record that was copied or moved would still call the old one.
    fields.onChange = [this] { onFieldChange(); };
    fields.onPreviewChange = [this] { onFieldPreviewChange(); };
    fields.onFinalize = [this] { onFieldFinalize(); };
}

void MaterialSubroutineData::placeGUI(AutoWindow* window, bool all) { fields.placeFieldsGUI(window, all); }

void MaterialSubroutineData::handleEvent(const Event* event)
{
    for (const auto& field : fields.fields())
        field->handleEvent(event);
}

// Besides adding the field, connects a texture field's viewport preview to this record. The type
// check comes before the static_cast, which is valid only for the two texture types; a null field
// skips that step.
void MaterialSubroutineData::addField(const SmartReference<MatField>& field, bool newLine, bool hideLabel,
                                      bool animatable, bool stretchAfter, bool layered)
{
    fields.add(field, newLine, hideLabel, animatable, stretchAfter, layered);
    if (field && (field->getType() == MatField::kTexture || field->getType() == MatField::kTextures))
        static_cast<MatFieldTextureBase*>(field.get())
            ->setPreviewViewportCallback(ControlCallback(&MaterialSubroutineData::onPreviewViewport, this));
}

void MaterialSubroutineData::onPreviewViewport(Control* control, void* data)
{
    // The static callback gets back the record that addField passed along as its data.
    auto* self = static_cast<MaterialSubroutineData*>(data);
    if (!self || !MaterialEvents::previewInViewport)
        return;
    MatFieldEnum* channel = nullptr;
    // Finds the first field whose name starts with "Channel", so the preview can show the channel
    // the user chose. The search ends at that field even if it is not an enum; the cast then
    // leaves the channel null.
    for (const auto& field : self->fields.fields())
        if (field->name.compare(0, 7, "Channel") == 0) {
            channel = dynamic_cast<MatFieldEnum*>(field.get());
            break;
        }
    Material* material = self->owner ? self->owner->getParentResource() : nullptr;
    MaterialEvents::previewInViewport(control, material, channel, false, false);
}

// Only fields of type kTextures are told about the mode; the others keep their state.
void MaterialSubroutineData::textureModeChanged(MaterialTextureMode mode)
{
    for (const auto& field : fields.fields())
        if (field->getType() == MatField::kTextures)
            field->textureModeChanged(mode);
}

uint64_t MaterialSubroutineData::getHash() const
{
    Hash h;
    // The type is mixed in next to the value's hash, so two kinds of field with equal value hashes
    // still differ. The order of the fields counts as well.
    for (const auto& field : fields.fields())
        h.mix(field->getHash()).mix(uint32_t(field->getType()));
    return h;
}

void MaterialSubroutineData::onFieldChange()
{
    // A record without an owner has no slot or material to report, so its changes stay silent.
    if (!owner)
        return;
    // The event goes out before the material is told which layer changed, so listeners run first.
    MaterialEvents::change(owner->getParentResource(), 1u << owner->getSlot(), false, true);
    owner->dataChanged(this);
}

void MaterialSubroutineData::onFieldPreviewChange()
{
    if (!owner)
        return;
    // The last argument marks the change as preview only; everything else is as for a normal
    // change, including the call to the owner.
    MaterialEvents::change(owner->getParentResource(), 1u << owner->getSlot(), false, true, true);
    owner->dataChanged(this);
}

// Needs no owner, because the event carries the record itself.
void MaterialSubroutineData::onFieldFinalize() { MaterialEvents::finalize(this); }

// ---------------------------------------------------------------- registry

MaterialSubroutine::MaterialSubroutine(const Init& init) : mMaterial(init.material), mSlot(init.slot) {}

// Tells whether a name is listed in any row, not in which one. Null places are skipped here, so
// the whole table is searched.
bool MaterialSubroutine::isClassName(const char* name)
{
    if (!name)
        return false;
    for (const auto& row : ClassNames)
        for (const char* n : row)
            if (n && std::strcmp(n, name) == 0)
                return true;
    return false;
}

// Registering a name again replaces its factory. While a name is registered, allocByName builds
// the base class for it and createNewLayerData takes its records from this factory.
void MaterialSubroutine::registerDataClass(const char* className, const DataFactory& factory)
{
    dataClasses()[className] = factory;
}

void MaterialSubroutine::unregisterDataClass(const char* className) { dataClasses().erase(className); }

namespace {

std::map<std::string, MaterialSubroutine::ClassFactory>& classFactories()
{
    static std::map<std::string, MaterialSubroutine::ClassFactory> factories;
    static bool registered = false;
    // The flag is set before registering, so that a registerClass call made along the way, which
    // comes back into this function, gets the map instead of starting the registration over.
    if (!registered) {
        registered = true;
        registerSubroutineClasses();
    }
    return factories;
}

}  // namespace

// Returns the factory it replaces, so a caller can swap one in and later restore it by passing the
// result back. Null both as argument and as result means no factory, and passing it removes the
// entry.
MaterialSubroutine::ClassFactory MaterialSubroutine::registerClass(const char* className, ClassFactory factory)
{
    auto& factories = classFactories();
    const auto found = factories.find(className);
    // Read before the map is written, since the assignment below overwrites this very entry.
    const ClassFactory previous = found != factories.end() ? found->second : nullptr;
    if (factory)
        factories[className] = factory;
    else if (found != factories.end())
        factories.erase(found);
    return previous;
}

// Meant to be called once, right after creation, as allocByName does. It appends records without
// clearing the list, so a second call would leave more records than the material has layers.
void MaterialSubroutine::setClass(const char* className)
{
    // The name has to be set before the loop, because createNewLayerData looks up its factory by
    // it.
    mClassName = className;
    mSecondarySlot = secondarySlotOf(mClassName);
    const uint32_t layers = mMaterial ? mMaterial->getLayerCount() : 0;
    // A subroutine added to a material with three layers starts with three records, and only the
    // first is created as the first layer.
    for (uint32_t i = 0; i < layers; ++i)
        mLayers.push_back(createNewLayerData(i == 0));
    // The one class limited to a single layer. checkMultiLayerSupportByDisplayName applies the
    // same rule before a subroutine exists, so the two must be changed together.
    mMultiLayer = mClassName != "SRSurfaceDetailNormalMap";
}

// Returns null for a missing material, a slot above 15 or an unlisted name. A listed class without
// a factory is built as a plain MaterialSubroutine, so it still keeps its name, layers and fields.
SmartReference<MaterialSubroutine> MaterialSubroutine::allocByName(const Init& init, const char* className)
{
    if (!init.material || init.slot > 15 || !isClassName(className))
        return nullptr;
    // A class with plugged-in layer data (tests of the framework) is built as the base.
    const auto& factories = classFactories();
    const auto found = dataClasses().count(className) ? factories.end() : factories.find(className);
    SmartReference<MaterialSubroutine> sub =
        found != factories.end() ? found->second(init) : SmartReference<MaterialSubroutine>(new MaterialSubroutine(init));
    // A factory may refuse by returning null, and setClass must not be called on that.
    if (!sub)
        return nullptr;
    sub->setClass(className);
    return sub;
}

// Looks only in the row of the given slot, since display names repeat between rows: "GGX" is found
// in slots 5 and 8. An unknown name gives null.
SmartReference<MaterialSubroutine> MaterialSubroutine::allocByDisplayName(const Init& init, const char* displayName)
{
    if (!init.material || init.slot > 15 || !displayName)
        return nullptr;
    for (int i = 0; i < 8 && ClassDisplayNames[init.slot][i]; ++i)
        if (std::strcmp(ClassDisplayNames[init.slot][i], displayName) == 0)
            return allocByName(init, ClassNames[init.slot][i]);
    return nullptr;
}

// Tries the internal names first, then the display names, then older names, so "SRAlbedo",
// "Albedo" and "Diffuse" all give 2. When nothing matches, slot is left untouched.
bool MaterialSubroutine::findSlot(const char* text, uint32_t& slot)
{
    if (!text)
        return false;
    for (uint32_t i = 0; i < 16; ++i)
        if (std::strcmp(SlotNames[i], text) == 0) {
            slot = i;
            return true;
        }
    for (uint32_t i = 0; i < 16; ++i)
        if (std::strcmp(SlotDisplayNames[i], text) == 0) {
            slot = i;
            return true;
        }
    // Names kept for text written under older slot names. They come last, so a current name wins
    // over an old one with the same spelling.
    static const std::pair<const char*, uint32_t> retired[] = {{"Diffuse", 2},        {"Diffuse Light", 3},
                                                                {"Specular", 7},       {"Specular Light", 5},
                                                                {"SREmissive", 11},    {"SRReflection2", 8}};
    for (const auto& [name, s] : retired)
        if (std::strcmp(name, text) == 0) {
            slot = s;
            return true;
        }
    return false;
}

// Turns a retired class into what replaces it. The result is a list because one old class can
// become several in different slots. A name that is not retired comes back alone with its slot
// unchanged, and null is treated as an empty name.
std::vector<std::pair<MaterialSubroutine::Init, std::string>>
MaterialSubroutine::remapSlotAndNameForBackwardsCompatibility(const Init& init, const char* className)
{
    const std::string name = className ? className : "";
    // Keeps the material but uses the table's slot: SRDiffusionSkin ends up in slot 4 whatever
    // slot was asked for.
    auto pair = [&](uint32_t slot, const char* cls) { return std::make_pair(Init{init.material, slot}, std::string(cls)); };
    struct Retired {
        const char* from;
        uint32_t slot;
        const char* to;
        const char* warning;
    };
    static const Retired table[] = {
        {"SRDiffusionSkin", 4, "SRTransmissionSubsurfaceDiffusion", nullptr},
        {"SRDiffusionScatter", 4, "SRTransmissionSubsurfaceDiffusion", nullptr},
        {"SRTransparencyAdd", 4, "SRTransmissionRefraction", nullptr},
        {"SRAlbedoDota", 2, "SRAlbedoMap", "Dota Albedo shader no longer supported; converting to Albedo Map"},
        {"SRDiffusionDota", 3, "SRDiffusionLambertian",
         "Dota Diffusion shader no longer supported; converting to Lambertian"},
        {"SRReflectivityDota", 7, "SRReflectivitySpecularMap",
         "Dota Specular shader no longer supported; converting to Specular Map"},
        {"SRReflectionMirror", 5, "SRReflectionGGX", "Mirror shader no longer supported; converting to GGX"},
        {"SRReflectionBlinnPhong", 5, "SRReflectionGGX", "Blinn-Phong shader no longer supported; converting to GGX"},
        {"SROcclusionMapAdvanced", 12, "SROcclusionMap",
         "Advanced Occlusion no longer supported; converting to Occlusion"},
    };
    for (const Retired& r : table) {
        if (name == r.from) {
            // Entries without a warning are converted silently.
            if (r.warning)
                Log::warning("%s", r.warning);
            return {pair(r.slot, r.to)};
        }
    }
    // The old parallax class did the work of two slots, so it becomes a displacement and a normal
    // map subroutine, and the caller has to create both.
    if (name == "SRSurfaceParallaxMap")
        return {pair(0, "SRDisplacementParallaxMap"), pair(1, "SRSurfaceNormalMap")};
    return {std::make_pair(init, name)};
}

// In slot 1, "Normals" gives true and "Detail Normals" false. A name not found in the row is false
// too, so false does not prove that the class exists.
bool MaterialSubroutine::checkMultiLayerSupportByDisplayName(uint32_t slot, const char* displayName)
{
    if (slot > 15 || !displayName)
        return false;
    for (int i = 0; i < 8 && ClassDisplayNames[slot][i]; ++i)
        if (std::strcmp(ClassDisplayNames[slot][i], displayName) == 0)
            return std::strcmp(ClassNames[slot][i], "SRSurfaceDetailNormalMap") != 0;
    return false;
}

// ---------------------------------------------------------------- virtual defaults

void MaterialSubroutine::placeGUI(AutoWindow* window, uint32_t layer)
{
    // Only the first layer shows all its fields; higher layers pass false, and a layer without a
    // record places nothing.
    if (MaterialSubroutineData* data = getLayerData(layer))
        data->placeGUI(window, layer == 0);
}

// Falls back to a plain record when the class has no data factory, the factory is empty or it
// returns null. This version therefore returns a record in every case, and the loops over mLayers
// use their entries without a null check.
SmartReference<MaterialSubroutineData> MaterialSubroutine::createNewLayerData(bool firstLayer)
{
    auto found = dataClasses().find(mClassName);
    if (found != dataClasses().end() && found->second)
        if (SmartReference<MaterialSubroutineData> data = found->second(*this, firstLayer))
            return data;
    return SmartReference<MaterialSubroutineData>(new MaterialSubroutineData(this));
}

// Finds a field by a name it had in the past; fromString turns to the record's version of this
// when the current names do not match.
MatField* MaterialSubroutine::getDeprecatedField(const char* name, uint32_t layer)
{
    MaterialSubroutineData* data = getLayerData(layer);
    return data ? data->getDeprecatedField(name) : nullptr;
}

void MaterialSubroutine::handleEvent(const Event* event)
{
    for (const auto& data : mLayers)
        data->handleEvent(event);
}

// Height and vector displacement move vertices; the parallax class in the same slot does not.
bool MaterialSubroutine::hasDeformation() const
{
    return mClassName == "SRDisplacementHeight" || mClassName == "SRDisplacementVector";
}

// Each class other than UDIM and triplanar counts as plain UV, including those outside the texture
// slot.
MaterialTextureMode MaterialSubroutine::getTextureMode() const
{
    if (mClassName == "SRTextureUdim")
        return TextureModeUDIM;
    if (mClassName == "SRTextureTriplanar")
        return TextureModeTriplanar;
    return TextureModeUV;
}

// Takes the first row that lists the class. That is enough for classes in two rows, because both
// rows give them the same display name. An unknown class gives an empty string.
std::string MaterialSubroutine::getClassDisplayName() const
{
    for (int s = 0; s < 16; ++s)
        for (int i = 0; i < 8 && ClassNames[s][i]; ++i)
            if (mClassName == ClassNames[s][i])
                return ClassDisplayNames[s][i];
    return "";
}

// ---------------------------------------------------------------- layer list

void MaterialSubroutine::addLayer(uint32_t index)
{
    // An index past the end appends. With two layers, 7 becomes 2.
    index = std::min<uint32_t>(index, uint32_t(mLayers.size()));
    mLayers.insert(mLayers.begin() + index, createNewLayerData(false));
}

// Copies a layer by writing it as text and reading that into a new record, so the copy holds no
// more than a saved file would.
void MaterialSubroutine::duplicateLayer(uint32_t source, uint32_t destination)
{
    if (source >= mLayers.size())
        return;
    StringParse text;
    // The copy carries exactly what the text form carries.
    mLayers[source]->fieldsToString(text, Serializer::HintSceneFile);
    // fieldsToString leaves out the blend mode, which toString writes on its own line, so it is
    // carried over by hand. It is read now because the insert below can shift the source to
    // another index.
    const MaterialLayerBlendingMode blend = mLayers[source]->blendMode;
    // Ends the text the way a file would, so that fromString stops here.
    text << "@End\n";
    destination = std::min<uint32_t>(destination, uint32_t(mLayers.size()));
    mLayers.insert(mLayers.begin() + destination, createNewLayerData(false));
    fromString(text, destination);
    mLayers[destination]->blendMode = blend;
    // The new record has not yet heard which texture mode the material uses, so it is told now.
    // Without a material it gets plain UV.
    mLayers[destination]->textureModeChanged(mMaterial ? mMaterial->getTextureMode() : TextureModeUV);
}

void MaterialSubroutine::moveLayer(uint32_t from, uint32_t to)
{
    if (from >= mLayers.size())
        return;
    // This reference keeps the record alive while it is out of the list.
    SmartReference<MaterialSubroutineData> data = mLayers[from];
    mLayers.erase(mLayers.begin() + from);
    // The target counts places after the removal. Moving 0 to 2 in A, B, C first leaves B, C and
    // then gives B, C, A. A target past the end puts the layer last.
    to = std::min<uint32_t>(to, uint32_t(mLayers.size()));
    mLayers.insert(mLayers.begin() + to, data);
}

void MaterialSubroutine::removeLayer(uint32_t index)
{
    if (index < mLayers.size())
        mLayers.erase(mLayers.begin() + index);
}

void MaterialSubroutine::clearLayers()
{
    // Layer 0 stays. The check also protects an empty list, where resize(1) would add a null
    // entry.
    if (mLayers.size() > 1)
        mLayers.resize(1);
}

// ---------------------------------------------------------------- per layer

MaterialLayerBlendingMode MaterialSubroutine::getBlendMode(uint32_t layer) const
{
    const MaterialSubroutineData* d = getLayerData(layer);
    // A missing layer gives 0, which is not the 1 that encodeBlendOperators uses for an empty
    // slot.
    return d ? d->blendMode : 0;
}

// A missing layer or a mode outside the known range leaves everything as it was, with no report to
// the caller.
void MaterialSubroutine::setBlendMode(MaterialLayerBlendingMode mode, uint32_t layer)
{
    if (MaterialSubroutineData* d = getLayerData(layer); d && mode < kBlendModeCount)
        d->blendMode = mode;
}

void MaterialSubroutine::finalize(uint32_t layer)
{
    if (MaterialSubroutineData* d = getLayerData(layer))
        d->finalize();
}

// Every field finishes its reading first and the record follows, so the record's own step can rely
// on complete fields.
void MaterialSubroutine::finalizeFields(uint32_t layer)
{
    MaterialSubroutineData* d = getLayerData(layer);
    if (!d)
        return;
    for (const auto& field : d->fields.fields())
        field->readFinalize(int(layer));
    d->finalize();
}

void MaterialSubroutine::textureModeChanged(MaterialTextureMode mode, uint32_t layer)
{
    if (MaterialSubroutineData* d = getLayerData(layer))
        d->textureModeChanged(mode);
}

size_t MaterialSubroutine::getFieldCount(uint32_t layer) const
{
    const MaterialSubroutineData* d = getLayerData(layer);
    return d ? d->getFieldCount() : 0;
}

MatField* MaterialSubroutine::getField(size_t index, uint32_t layer) const
{
    const MaterialSubroutineData* d = getLayerData(layer);
    return d ? d->getField(index) : nullptr;
}

MatField* MaterialSubroutine::getField(const char* name, uint32_t layer) const
{
    const MaterialSubroutineData* d = getLayerData(layer);
    return d ? d->getField(name) : nullptr;
}

// Expands to a whole function body and uses the parameter named layer, so every function using it
// must have one. The result is false when the layer has no record or when the record's own call
// returns false.
#define QORV_FORWARD_GET(NAME, ...)                              \
    {                                                            \
        const MaterialSubroutineData* d = getLayerData(layer);   \
        return d && d->NAME(__VA_ARGS__);                        \
    }
#define QORV_FORWARD_SET(NAME, ...)                              \
    {                                                            \
        MaterialSubroutineData* d = getLayerData(layer);         \
        return d && d->NAME(__VA_ARGS__);                        \
    }

bool MaterialSubroutine::getValueFloat(const char* n, float& v, uint32_t layer) const QORV_FORWARD_GET(getValueFloat, n, v)
bool MaterialSubroutine::getValueBool(const char* n, bool& v, uint32_t layer) const QORV_FORWARD_GET(getValueBool, n, v)
bool MaterialSubroutine::getValueEnum(const char* n, int& v, uint32_t layer) const QORV_FORWARD_GET(getValueEnum, n, v)
bool MaterialSubroutine::getValueColor(const char* n, float* v, uint32_t layer) const QORV_FORWARD_GET(getValueColor, n, v)
bool MaterialSubroutine::getValueTexture(const char* n, SmartReference<TextureResource>& v, uint32_t layer) const
    QORV_FORWARD_GET(getValueTexture, n, v)
bool MaterialSubroutine::getValueTextures(const char* n, SmartReference<TextureResourceSet>& v, uint32_t layer) const
    QORV_FORWARD_GET(getValueTextures, n, v)
bool MaterialSubroutine::getValueTextureAt(const char* n, uint32_t tile, SmartReference<TextureResource>& v,
                                           uint32_t layer) const QORV_FORWARD_GET(getValueTextureAt, n, tile, v)
bool MaterialSubroutine::setValueFloat(const char* n, float v, uint32_t layer) QORV_FORWARD_SET(setValueFloat, n, v)
bool MaterialSubroutine::setValueBool(const char* n, bool v, uint32_t layer) QORV_FORWARD_SET(setValueBool, n, v)
bool MaterialSubroutine::setValueEnum(const char* n, int v, uint32_t layer) QORV_FORWARD_SET(setValueEnum, n, v)
bool MaterialSubroutine::setValueColor(const char* n, const float* v, uint32_t layer) QORV_FORWARD_SET(setValueColor, n, v)
bool MaterialSubroutine::setValueInt(const char* n, int v, uint32_t layer) QORV_FORWARD_SET(setValueInt, n, v)
bool MaterialSubroutine::setValueTexture(const char* n, const SmartReference<TextureResource>& t, uint32_t layer)
    QORV_FORWARD_SET(setValueTexture, n, t)

#undef QORV_FORWARD_GET
#undef QORV_FORWARD_SET

void MaterialSubroutine::copyFields(const MaterialSubroutine& other)
{
    // Pairs layers by index. Layers the other subroutine does not have keep their values, and its
    // extra ones are ignored.
    for (uint32_t i = 0; i < mLayers.size(); ++i)
        if (const MaterialSubroutineData* o = other.getLayerData(i))
            mLayers[i]->copyFields(*o);
}

// Finds the layer by comparing pointers, because records do not store their index, which shifts
// when layers are added or moved. A record that is no longer in the list is ignored.
void MaterialSubroutine::dataChanged(MaterialSubroutineData* data)
{
    for (uint32_t i = 0; i < mLayers.size(); ++i)
        if (mLayers[i].get() == data) {
            if (mMaterial)
                mMaterial->subroutineLayerDataChanged(i);
            return;
        }
}

bool MaterialSubroutine::getVolumetricHint() const
{
    // One layer that asks is enough for the whole subroutine.
    for (const auto& d : mLayers)
        if (d->getVolumetricHint())
            return true;
    return false;
}

uint32_t MaterialSubroutine::getTraversalFlags() const
{
    uint32_t flags = 0;
    // Flags of all layers are combined, so the result covers whatever some layer needs.
    for (const auto& d : mLayers)
        flags |= d->getTraversalFlags();
    return flags;
}

// Starts with the class name, so two classes with equal field values still hash differently; the
// layers follow in order.
uint64_t MaterialSubroutine::getHash() const
{
    Hash h;
    h.bytes(mClassName.data(), mClassName.size());
    for (const auto& d : mLayers)
        h.mix(d->getHash());
    return h;
}

// ---------------------------------------------------------------- text

void MaterialSubroutine::toString(StringParse& parse, Serializer::Hint hint, uint32_t layer) const
{
    const MaterialSubroutineData* d = getLayerData(layer);
    // The index check keeps a slot out of range from reading past the table; such a slot is
    // written under the name of slot 0.
    parse << SlotNames[mSlot < 16 ? mSlot : 0] << " = " << mClassName << "\n";
    // Without a record only the class line is written, and the text stays readable.
    if (!d)
        return;
    // Mode 4 is written as 4, mode 5 as 6 and mode 9 as 10; fromString turns them back.
    const uint32_t m = d->blendMode;
    // The file numbers skip 5: modes from 5 up are written one higher.
    parse << "    material_layer_blending_mode = " << (m <= 4 ? m : m + 1) << "\n";
    d->fieldsToString(parse, hint);
}

// Reads "name = value" lines into one layer until a marker, the end of the text or a failed read.
// The marker is consumed, so the caller continues with the line after it. For a missing layer the
// lines are still read past, which keeps the position right for whatever follows.
void MaterialSubroutine::fromString(StringParse& parse, uint32_t layer)
{
    MaterialSubroutineData* d = getLayerData(layer);
    std::string name;
    while (!parseAtEnd(parse)) {
        parse.readLine(name, '=');
        if (parse.fail())
            break;
        if (name == "@End" || name == "@MaterialLayer")
            return;
        if (name.empty())
            continue;
        if (name == "material_layer_blending_mode") {
            // Read into a wide signed type, so that a negative or very large number can be seen
            // and turned down before it is narrowed to a mode. On a number that cannot be read the
            // whole layer stops here.
            int64_t e = 0;
            if (!(parse >> e))
                return;
            // Outside the file's numbers 0..10 the mode stays: a wild value would spill
            // into the next slot of the packed blend word.
            if (d && e >= 0 && e <= 10)
                d->blendMode = MaterialLayerBlendingMode(e <= 4 ? e : e - 1);
            continue;
        }
        // Current names come first, old names second, so text from before a rename still loads. A
        // line that matches neither is skipped whole, otherwise its value would be read as the
        // next name.
        MatField* field = d ? d->getField(name.c_str()) : nullptr;
        if (!field && d)
            field = d->getDeprecatedField(name.c_str());
        if (field)
            field->readValue(parse, int(layer));
        else
            parse.skipLine();
    }
}

// ---------------------------------------------------------------- shader symbols

void MaterialSubroutine::createDefines(ShaderResourceDesc::Subroutine& entry,
                                       const std::vector<std::string>& names) const
{
    // A clearcoat slot can use the same class as its base slot in one shader, so the second copy
    // needs other symbol names. Here _p(name) becomes nameSecondary, and each listed name is
    // redefined the same way; the base copy keeps its names.
    const bool secondary = isSecondary();
    entry.defines.emplace_back("_p", secondary ? "name##Secondary" : "name", "name");
    if (!secondary)
        return;
    entry.defines.emplace_back("SUBROUTINE_SECONDARY");
    for (const std::string& n : names)
        entry.defines.emplace_back(n.c_str(), (n + "Secondary").c_str());
}

// Gives the name under which a shader symbol is found from the program's side. It must add the
// same suffix as createDefines, or the lookup would miss the renamed symbol. Null counts as an
// empty name.
std::string MaterialSubroutine::pname(const char* name) const
{
    std::string result = name ? name : "";
    if (isSecondary())
        result += "Secondary";
    return result;
}

}  // namespace qorv
