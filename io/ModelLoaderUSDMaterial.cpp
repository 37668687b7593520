// Materials of USD meshes: the program's own definition when the material carries one,
// else a translation of its preview surface onto the shading subroutines. The textures
// of one material load in parallel: every input submits its job before the first wait.

#include "io/ModelLoaderUSD.h"

#include "app/Preferences.h"
#include "core/Job.h"
#include "core/JobQueue.h"
#include "core/StringFormat.h"
#include "image/texture/TextureResource.h"
#include "io/usd/UsdShade.h"
#include "io/usd/UsdStage.h"
#include "material/MatField.h"
#include "material/Material.h"
#include "material/MaterialEvents.h"
#include "material/MaterialSet.h"
#include "material/MaterialSubroutine.h"
#include "material/MaterialTypes.h"
#include "scene/Event.h"
#include "scene/Scene.h"

#include <algorithm>
#include <cmath>

namespace qorv {

// Called with true just before a texture job is submitted and with false just before one is waited
// for, so the order of the two can be observed. It may be empty, and both callers test for that.
Function<void(bool submitted)> usdTextureJobHook;

// Waits for the job on the first call and returns the stored texture on later ones. Without a job
// the result is null. Calling this while inputs are still being read would stall the submission of
// the remaining jobs.
SmartReference<TextureResource> USDMaterialInput::getTex()
{
    if (!job)
        return nullptr;
    // A separate flag marks completion, so that a job that produced no texture isn't waited for
    // and converted again.
    if (!mFinished) {
        if (usdTextureJobHook)
            usdTextureJobHook(false);
        JobQueue::Main.wait(job.get());
        mTexture = TextureResource::createFromJob(job.get());
        mFinished = true;
    }
    return mTexture;
}

// Rewrites relative texture paths inside a material text. The directory must end in a separator:
// with "/p/", a path "./a.png" becomes "/p/a.png" and "../a.png" becomes "/p/../a.png". Paths that
// don't start with a dot stay as they are.
std::string anchorUSDMaterialTexturePaths(std::string text, const std::string& directory)
{
    static const std::string kTexFile = "@Tex file";
    size_t at = 0;
    while ((at = text.find(kTexFile, at)) != std::string::npos) {
        // Skips exactly one character between the marker and the opening quote, such as an equals
        // sign. Any other spacing fails the test below and leaves that entry untouched.
        const size_t quote = at + kTexFile.size() + 1;
        if (quote >= text.size() || text[quote] != '"') {
            at += kTexFile.size();
            continue;
        }
        const size_t path = quote + 1;
        // The bound covers the character after the dot as well, which the next test reads.
        if (path + 1 < text.size() && text[path] == '.') {
            if (text[path + 1] == '/')
                text.replace(path, 2, directory);
            else
                text.insert(path, directory);
        }
        // The search resumes at the opening quote, past the marker just handled, so the loop moves
        // on even when the path was changed or left alone.
        at = quote;
    }
    return text;
}

namespace {

// These are the values compared with the duplicateMaterialImport preference, so their numbers must
// stay in step with it.
enum { kDuplicateRetain = 0, kDuplicateReplace = 1, kDuplicateUnique = 2 };

// "r" 0, "g" 1, "b" 2, "a" 3, "rgb" 4, anything else 0: the "Channel" value and the
// component of scale and bias an input is read at.
int materialChannelIndex(const std::string& channel)
{
    if (channel == "r")
        return 0;
    if (channel == "g")
        return 1;
    if (channel == "b")
        return 2;
    if (channel == "a")
        return 3;
    if (channel == "rgb")
        return 4;
    return 0;
}

// A component of a four-component scale or bias by channel; "rgb" reads the first.
float materialComponent(const vec4& v, int channel)
{
    // Index 4 stands for "rgb" and lies outside the vector, hence the range test before indexing.
    return channel >= 0 && channel < 4 ? v[channel] : v[0];
}

// The texture reader behind a connected input: the source itself when it has a "file"
// input, else through one node-graph output. No other network shapes are followed.
usd::Prim materialTextureReader(const std::vector<usd::ShadeSource>& sources)
{
    if (sources.empty())
        return usd::Prim();
    // A direct reader is accepted even if further sources follow it, while the node-graph route
    // below insists on a single source at both levels.
    if (sources.front().prim.hasAttribute("inputs:file"))
        return sources.front().prim;
    if (sources.size() != 1 || !sources.front().prim.isA("NodeGraph"))
        return usd::Prim();
    const std::vector<usd::ShadeSource> inner =
        usd::connectedSources(sources.front().prim, "outputs:" + sources.front().output);
    if (inner.size() == 1 && inner.front().prim.hasAttribute("inputs:file"))
        return inner.front().prim;
    return usd::Prim();
}

// Starts from the compositor's default description and changes just the anisotropy and the colour
// space. The flag should be true for colour images and false for data such as normals or
// roughness, whose numbers must reach the shader unconverted.
rux::TextureDesc materialMapDesc(bool srgb)
{
    rux::TextureDesc desc = defaultCompositorTextureDesc();
    desc.sampler.maxAnisotropy = 1;
    desc.sRGB = srgb;
    return desc;
}

// The output keeps its earlier value unless the attribute holds a float4, so callers set the
// default beforehand.
void readMaterialFloat4(const usd::Prim& reader, const char* name, vec4& out)
{
    float v[4];
    if (const usd::Value* value = reader.attribute(name); value && value->getFloats("float4", v, 4))
        out = vec4(v[0], v[1], v[2], v[3]);
}

// Collects one shader input and starts its texture job without waiting. An absent input returns
// with present false and no job; a connected one takes scale and bias from its source; an
// unconnected one stores its constant in scale. Callers can therefore use scale in both cases and
// test job to tell whether there is a texture.
USDMaterialInput readSurfaceInput(const usd::Prim& shader, const char* name, bool colour)
{
    USDMaterialInput input;
    const std::string attribute = std::string("inputs:") + name;
    if (!shader || !shader.hasAttribute(attribute)) {
        input.channel.clear();
        return input;
    }
    input.present = true;
    const std::vector<usd::ShadeSource> sources = usd::connectedSources(shader, attribute);
    if (const usd::Prim reader = materialTextureReader(sources)) {
        // The caller's choice is the default; only "sRGB" and "raw" override it. A token such as
        // "auto" leaves it unchanged.
        bool srgb = colour;
        std::string space;
        if (const usd::Value* v = reader.attribute("inputs:sourceColorSpace"); v && v->getToken(space)) {
            if (space == "sRGB")
                srgb = true;
            else if (space == "raw")
                srgb = false;
        }
        std::string path = reader.resolvedAsset("inputs:file");
        // If the asset can't be resolved, the path as authored is tried, so the loader still gets
        // a name to work with.
        if (path.empty())
            if (const usd::Value* v = reader.attribute("inputs:file"))
                v->getAsset(path);
        if (!path.empty()) {
            if (path.rfind("http://", 0) == 0)
                ++g_totalRemoteImages;
            input.job = TextureResource::jobFromFile(path.c_str(), materialMapDesc(srgb), 0, false);
            // A texture already made comes back as a finished job: nothing to run.
            if (input.job && !input.job->resource) {
                if (usdTextureJobHook)
                    usdTextureJobHook(true);
                JobQueue::Main.submit(input.job);
            }
        }
    }
    if (!sources.empty()) {
        readMaterialFloat4(sources.front().prim, "inputs:scale", input.scale);
        readMaterialFloat4(sources.front().prim, "inputs:bias", input.bias);
    } else if (const usd::Value* v = shader.attribute(attribute)) {
        float f;
        double d[3];
        // A scalar is copied to all four components, so reading it by channel gives the same
        // number whichever channel is chosen: 0.4 becomes (0.4, 0.4, 0.4, 0.4). The colour forms
        // below get a fourth component of 1. Other types leave the default scale.
        if (v->getFloat(f)) {
            input.scale = vec4(f, f, f, f);
        } else if (!v->array && v->type == "float3" && v->reals.size() == 3) {
            input.scale = vec4(float(v->reals[0]), float(v->reals[1]), float(v->reals[2]), 1.0f);
        } else if (!v->array && v->type == "double3" && v->getRealTuple("3", 3, d)) {
            input.scale = vec4(float(d[0]), float(d[1]), float(d[2]), 1.0f);
        }
    }
    // The name of the connected output, such as "r" or "rgb", doubles as the channel. It is empty
    // for a constant, which materialChannelIndex maps to 0 and the opacity code below treats as
    // alpha.
    input.channel = sources.empty() ? std::string() : StringFormat::getLowerCase(sources.front().output.c_str());
    return input;
}

// Installs the named subroutine in a slot and returns whatever the slot then holds. That can be
// null, so callers check it before setting fields.
MaterialSubroutine* plugMaterialSubroutine(Material* material, uint32_t slot, const char* name)
{
    material->setSubroutine(name, slot, nullptr, true);
    return material->getSubroutine(slot);
}

// The texture is fetched, and so waited for, just when there is a subroutine to receive it.
// Otherwise the job is left to the final loop of translatePreviewSurface.
void setMaterialMap(MaterialSubroutine* s, const char* field, USDMaterialInput& input)
{
    if (s)
        s->setValueTexture(field, input.getTex(), 0);
}

// The vector is unpacked because setValueColor takes an array of four floats.
void setMaterialColour(MaterialSubroutine* s, const char* field, const vec4& v)
{
    const float c[4] = {v.x, v.y, v.z, v.w};
    if (s)
        s->setValueColor(field, c, 0);
}

// Rows 6 and 8: a roughness subroutine from an input.
void assignMaterialRoughness(Material* material, uint32_t slot, USDMaterialInput& input)
{
    MaterialSubroutine* s = plugMaterialSubroutine(material, slot, "Roughness");
    if (!s)
        return;
    const int ch = materialChannelIndex(input.channel);
    setMaterialMap(s, "Roughness Map", input);
    s->setValueEnum("Channel", ch, 0);
    // A negative scale is expressed as inversion, and its size goes into the value below. Scale
    // -0.8 with bias 0.1 sets the invert flag and a roughness of 0.9.
    s->setValueBool("Invert;roughness", materialComponent(input.scale, ch) < 0.0f, 0);
    s->setValueFloat("Roughness", std::fabs(materialComponent(input.scale, ch)) + materialComponent(input.bias, ch), 0);
}

// Works in three phases: read the inputs and start their jobs, fill the material slots, then wait
// for jobs left over. Mixing the first two would load textures one after another. An invalid prim
// is accepted: the inputs then count as absent, and the material still gets its albedo, normals
// and roughness subroutines.
void translatePreviewSurface(Material* material, const usd::Prim& materialPrim)
{
    // Clears the slot first because it is filled below only for a known workflow; otherwise it
    // stays empty.
    material->setSubroutine(nullptr, SlotReflectivity, nullptr, true);
    const usd::Prim shader = materialPrim ? usd::computeSurfaceSource(materialPrim) : usd::Prim();
    // The last argument is the colour space assumed when the reader names none: sRGB for diffuse
    // here and specular further down, linear for the others.
    USDMaterialInput diffuse = readSurfaceInput(shader, "diffuseColor", true);
    USDMaterialInput normal = readSurfaceInput(shader, "normal", false);
    USDMaterialInput displacement = readSurfaceInput(shader, "displacement", false);
    USDMaterialInput roughness = readSurfaceInput(shader, "roughness", false);
    USDMaterialInput clearcoat = readSurfaceInput(shader, "clearcoat", false);
    USDMaterialInput clearcoatRoughness = readSurfaceInput(shader, "clearcoatRoughness", false);
    USDMaterialInput ior = readSurfaceInput(shader, "ior", false);
    USDMaterialInput opacity = readSurfaceInput(shader, "opacity", false);
    USDMaterialInput threshold = readSurfaceInput(shader, "opacityThreshold", false);
    USDMaterialInput emissive = readSurfaceInput(shader, "emissiveColor", false);
    USDMaterialInput occlusion = readSurfaceInput(shader, "occlusion", false);
    // The value -1 stands for a missing or unreadable workflow. Neither the metallic nor the
    // specular input is then read, and reflectivity stays cleared.
    int32_t specularWorkflow = -1;
    if (shader && shader.hasAttribute("inputs:useSpecularWorkflow"))
        if (const usd::Value* v = shader.attribute("inputs:useSpecularWorkflow"); !v || !v->getInt(specularWorkflow))
            specularWorkflow = -1;
    USDMaterialInput metallic, specular;
    // Only the input of the chosen workflow is read, so a texture connected to the other one isn't
    // loaded.
    if (specularWorkflow == 0)
        metallic = readSurfaceInput(shader, "metallic", false);
    else if (specularWorkflow == 1)
        specular = readSurfaceInput(shader, "specularColor", true);

    // Every job is in flight now; each getTex() below waits for its own.
    if (MaterialSubroutine* s = plugMaterialSubroutine(material, SlotAlbedo, "Albedo")) {
        setMaterialMap(s, "Albedo Map", diffuse);
        setMaterialColour(s, "Color", diffuse.scale);
    }
    if (MaterialSubroutine* s = plugMaterialSubroutine(material, SlotSurface, "Normals")) {
        setMaterialMap(s, "Normal Map", normal);
        // Only the sign of the scale is used here, not its size: (2, -2, 2) flips Y alone.
        s->setValueBool("Flip X", normal.scale.x < 0.0f, 0);
        s->setValueBool("Flip Y", normal.scale.y < 0.0f, 0);
        s->setValueBool("Flip Z", normal.scale.z < 0.0f, 0);
    }
    // A constant displacement is skipped, since without a map it would describe no relief.
    if (displacement.present && displacement.job)
        if (MaterialSubroutine* s = plugMaterialSubroutine(material, SlotDisplacement, "Height")) {
            const int ch = materialChannelIndex(displacement.channel);
            setMaterialMap(s, "Displacement Map", displacement);
            s->setValueEnum("Channel", ch, 0);
            s->setValueBool("Invert", materialComponent(displacement.scale, ch) < 0.0f, 0);
            s->setValueFloat("Scale", std::fabs(materialComponent(displacement.scale, ch)) +
                                          materialComponent(displacement.bias, ch), 0);
        }
    if (specularWorkflow == 1) {
        if (MaterialSubroutine* s = plugMaterialSubroutine(material, SlotReflectivity, "Specular")) {
            setMaterialMap(s, "Specular Map", specular);
            // The connected output picks the channel, and "rgb" selects index 4. The scale goes in
            // whole as a colour, so its components can tint the map separately.
            s->setValueEnum("Channel", materialChannelIndex(specular.channel), 0);
            setMaterialColour(s, "Intensity", specular.scale);
        }
    } else if (specularWorkflow == 0) {
        if (MaterialSubroutine* s = plugMaterialSubroutine(material, SlotReflectivity, "Metalness")) {
            const int ch = materialChannelIndex(metallic.channel);
            setMaterialMap(s, "Metalness Map", metallic);
            s->setValueEnum("Channel", ch, 0);
            s->setValueFloat("Metalness", std::fabs(materialComponent(metallic.scale, ch) + materialComponent(metallic.bias, ch)), 0);
            s->setValueBool("Invert;metalness", materialComponent(metallic.scale, ch) < 0.0f, 0);
        }
    }
    assignMaterialRoughness(material, SlotMicrosurface, roughness);
    // A constant of 0 means no coat. With a texture the coat is kept whatever the scale, as the
    // map decides the strength.
    if (clearcoat.present && (clearcoat.job || clearcoat.scale.x > 0.0f)) {
        // A present index of refraction takes the place of the clearcoat weight: the coat's own
        // map and scale then serve just to decide whether there is a coat. Without it the weight
        // becomes the intensity of a specular subroutine.
        if (ior.present) {
            if (MaterialSubroutine* s = plugMaterialSubroutine(material, SlotClearcoatReflectivity, "Refractive Index")) {
                if (ior.job) {
                    setMaterialMap(s, "Refractive Index Map", ior);
                    s->setValueEnum("Channel", materialChannelIndex(ior.channel), 0);
                }
                float index = 1.5f;
                // Resets the default after a failed read, so the result doesn't depend on what the
                // getter left in the variable.
                if (const usd::Value* v = shader.attribute("inputs:ior"); !v || !v->getFloat(index))
                    index = 1.5f;
                s->setValueFloat("Refractive Index", index, 0);
            }
        } else if (MaterialSubroutine* s = plugMaterialSubroutine(material, SlotClearcoatReflectivity, "Specular")) {
            setMaterialMap(s, "Specular Map", clearcoat);
            s->setValueEnum("Channel", materialChannelIndex(clearcoat.channel), 0);
            s->setValueFloat("Intensity", clearcoat.scale.x, 0);
        }
    }
    // Asks the material rather than a local flag, so the coat's roughness follows what the slot
    // really holds, including the case where plugging gave nothing.
    if (material->getSubroutine(SlotClearcoatReflectivity))
        assignMaterialRoughness(material, SlotClearcoatMicrosurface, clearcoatRoughness);
    // The coat's reflection model is added once either of its other two slots is filled.
    if (material->getSubroutine(SlotClearcoatReflectivity) || material->getSubroutine(SlotClearcoatMicrosurface))
        plugMaterialSubroutine(material, SlotClearcoatReflection, "GGX");
    // A constant opacity has no output name and reads the fourth component, which equals the
    // others for a scalar. A connected input uses its own channel.
    const int alphaChannel = opacity.channel.empty() ? 3 : materialChannelIndex(opacity.channel);
    const float alpha = materialComponent(opacity.scale, alphaChannel);
    // Fully opaque constants add no transparency subroutine; a texture does even at scale 1, since
    // its pixels may be transparent.
    if (opacity.present && (opacity.job || alpha < 1.0f)) {
        // A positive threshold asks for hard edges, so the surface is cut out; zero or no
        // threshold gives dithering. Opacity 0.5 with threshold 0 uses "Dither" with an alpha of
        // 0.5.
        const bool cutout = threshold.present && threshold.scale.x > 0.0f;
        if (MaterialSubroutine* s = plugMaterialSubroutine(material, SlotTransparency, cutout ? "Cutout" : "Dither")) {
            s->setValueFloat("Threshold", threshold.present ? threshold.scale.x : 1.0f, 0);
            setMaterialMap(s, "Alpha Map", opacity);
            s->setValueEnum("Channel", alphaChannel, 0);
            s->setValueFloat("Alpha", alpha, 0);
        }
    }
    const vec4& e = emissive.scale;
    if (emissive.present && (emissive.job || e.x > 0.0f || e.y > 0.0f || e.z > 0.0f))
        if (MaterialSubroutine* s = plugMaterialSubroutine(material, SlotEmission, "Emissive")) {
            // Splits the emission into an intensity and a colour of at most 1. (4, 2, 0, 1) gives
            // intensity 4 and glow (1, 0.5, 0, 0.25). The zero in the list keeps the intensity
            // from going negative, and the test below avoids dividing by it. The fourth component
            // takes part, so a dim constant (0.5, 0.2, 0.1) with its 1 keeps intensity 1 and an
            // unchanged glow.
            const float m = std::max({0.0f, e.x, e.y, e.z, e.w});
            const vec4 glow = m > 0.0f ? vec4(e.x / m, e.y / m, e.z / m, e.w / m) : e;
            setMaterialMap(s, "Emissive Map", emissive);
            s->setValueFloat("Intensity", m, 0);
            setMaterialColour(s, "Glow", glow);
        }
    // Occlusion needs a texture; a constant is ignored.
    if (occlusion.present && occlusion.job)
        if (MaterialSubroutine* s = plugMaterialSubroutine(material, SlotOcclusion, "Occlusion")) {
            const int ch = materialChannelIndex(occlusion.channel);
            setMaterialMap(s, "Occlusion Map", occlusion);
            s->setValueEnum("Channel", ch, 0);
            s->setValueFloat("Occlusion", materialComponent(occlusion.scale, ch), 0);
        }
    // Inputs whose texture no row took still hold a finished-or-running job: wait, so
    // none outlives the import unwaited.
    for (USDMaterialInput* input : {&diffuse, &normal, &displacement, &roughness, &clearcoat, &clearcoatRoughness, &ior,
                                    &opacity, &threshold, &emissive, &occlusion, &metallic, &specular})
        input->getTex();
}

// A free name for the material set, made from `name`.
std::string freeMaterialName(MaterialSet& set, const std::string& name)
{
    // The buffer bounds the length of the generated name. The callback reports a candidate as free
    // when the set has no material of that name.
    char out[256];
    StringFormat::makeDuplicateName(
        name.c_str(), out, sizeof out, [&set](const char* candidate) { return set.get(candidate) == nullptr; }, true);
    return out;
}

// Needed where an existing material is rewritten in place: its address stays the same, so
// listeners wouldn't otherwise learn that its content and subroutines changed. The event is queued
// with a reference to the material.
void announceMaterialChange(Material* material)
{
    SmartReference<EventMaterialChange> event(new EventMaterialChange());
    event->material = material;
    event->structureChanged = 1;
    EventQueue::pushEvent(event, "USD material replaced");
}

// The definition the program wrote into "qorvMaterial"; null when the attribute holds
// neither a file path nor a text.
SmartReference<Material> importQorvMaterial(const usd::Prim& materialPrim, const std::string& name, Material* existing,
                                            int preference, const USDImportSettings& settings)
{
    MaterialSet& set = settings.params->scene->materials;
    const usd::Value* value = materialPrim.attribute("qorvMaterial");
    std::string path, text;
    SmartReference<Material> result;
    // The type of the value decides the route: an asset names a material file, a string is the
    // definition itself. The asset is tried first.
    if (value && value->getAsset(path)) {
        if (existing && preference == kDuplicateReplace) {
            // The file is loaded as a separate material and its text copied into the existing one,
            // so objects that already use the existing material see the new look. If loading
            // fails, the existing material is returned unchanged and no event is sent.
            if (SmartReference<Material> loaded = set.createFromLQMat(name.c_str(), path.c_str(), false)) {
                existing->fromString(loaded->toString().c_str());
                announceMaterialChange(existing);
            }
            result = existing;
        } else {
            // A free name is needed just when the name is taken and the preference asks for unique
            // copies; otherwise the material keeps the USD name.
            const std::string target = existing && preference == kDuplicateUnique ? freeMaterialName(set, name) : name;
            result = set.createFromLQMat(target.c_str(), path.c_str(), true);
        }
    } else if (value && value->getString(text)) {
        // Must come before the text is used by either branch below, as the relative paths are
        // meant from the USD file's folder.
        text = anchorUSDMaterialTexturePaths(std::move(text), settings.directory);
        if (existing && preference == kDuplicateReplace) {
            existing->fromString(text.c_str());
            announceMaterialChange(existing);
            result = existing;
        } else {
            const std::string target = existing && preference == kDuplicateUnique ? freeMaterialName(set, name) : name;
            result = set.create(target.c_str(), text.c_str(), true, false);
        }
    } else {
        return nullptr;
    }
    // If the definition couldn't be turned into a material, an empty one is created under the
    // original name, so meshes still have something to bind.
    if (!result)
        result = set.create(name.c_str(), nullptr, true, false);
    // Records the USD name and, separately, the name the result ended up with; the two differ for
    // a unique copy. importUSDPreviewSurfaceMaterial looks both up when another mesh binds the
    // same material.
    usdMatNames.push_back(name);
    if (result)
        usdMatResultNames[name] = result->name;
    return result;
}

}  // namespace

// Finds or makes the material for one mesh. It first tries to reuse an existing one, then the
// program's own definition, and finally the translated preview surface. The result is null without
// a scene or if creation fails.
SmartReference<Material> importUSDPreviewSurfaceMaterial(const usd::Prim& prim, const USDImportSettings& settings)
{
    Scene* scene = settings.params->scene;
    if (!scene)
        return nullptr;
    MaterialSet& set = scene->materials;
    const usd::Prim materialPrim = prim ? usd::computeBoundMaterial(prim) : usd::Prim();
    std::string name = materialPrim ? materialPrim.name() : std::string();
    // Meshes without a bound material share the name "Default", and so do materials whose name
    // would read as a folder reference.
    if (name.empty() || name == "." || name == "..")
        name = "Default";
    Material* existing = set.get(name.c_str());
    const int preference = Preferences::Global.duplicateMaterialImport;
    // Tells whether importQorvMaterial has already handled this name. Without it, a second mesh
    // with the same material would rewrite it again under the replace preference, or get another
    // copy under the unique one.
    const bool listed = std::find(usdMatNames.begin(), usdMatNames.end(), name) != usdMatNames.end();
    if (existing && listed)
        // The material this import made for the name: under "Create Unique" that is a
        // copy under a free name, not the scene's older material of the name.
        if (auto it = usdMatResultNames.find(name); it != usdMatResultNames.end())
            if (Material* made = set.get(it->second.c_str()))
                return SmartReference<Material>(made);
    // A listed name whose recorded result is no longer in the set also ends here, falling back to
    // the material that holds the name now.
    if (existing && (preference == kDuplicateRetain || listed))
        return SmartReference<Material>(existing);
    // A null result means the attribute held nothing usable, and the preview surface is translated
    // instead.
    if (materialPrim && materialPrim.hasAttribute("qorvMaterial"))
        if (SmartReference<Material> material = importQorvMaterial(materialPrim, name, existing, preference, settings))
            return material;
    SmartReference<Material> material = set.create(name.c_str(), nullptr, true, false);
    if (!material)
        return nullptr;
    // The new material is filled before it is returned, and its texture jobs have been waited for
    // by then.
    translatePreviewSurface(material.get(), materialPrim);
    return material;
}

}  // namespace qorv
