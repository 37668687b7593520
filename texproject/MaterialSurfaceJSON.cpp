// The JSON form of a material surface, as brush presets store it.
#include "texproject/MaterialSurface.h"

#include "core/JSONObject.h"
#include "core/Log.h"
#include "texproject/LayerProject.h"

#include <cmath>

namespace qorv {

JSONObject MaterialSurface::Channel::presetManifest()
{
    JSONObject manifest;
    manifest.initStorage();
    manifest.set("Adjustments", true);
    manifest.set("Material And Textures", true);
    return manifest;
}

// The keys must match the ones toJSON() looks up in its manifest. The channel mask is ignored, so
// the switches are the same for any selection.
JSONObject MaterialSurface::presetManifest(ChannelBitmask)
{
    JSONObject manifest;
    manifest.initStorage();
    manifest.set("Material Projection", true);
    manifest.set("Material Properties", true);
    return manifest;
}

void MaterialSurface::Channel::toJSON(JSONObject& object) const
{
    const ChannelParams& p = params();
    // The goal colour is stored, not p.color. When hasCustomColor is false, fromJSON() takes this
    // same colour back as the source mean.
    const vec4 goal = getGoalColor();
    object.setVec3("color", goal.x, goal.y, goal.z);
    object.set("hasCustomColor", p.custGoal);
    object.set("contrast", p.cont);
    object.set("invert", p.invert);
    object.set("leftHandedNormals", p.lefty);
    object.set("useMaterial", chMode == 1);
    object.set("textureEnabled", texable);
    // The source is stored by channel name, so the reader does not depend on channel numbering.
    // Both fields have a meaning in material mode alone and are left out otherwise.
    if (chMode == 1) {
        object.set("sourceChannel", getChannelName(p.srcChan));
        object.set("sourceColor", int(p.srcCol));
    }
    // The channel's map travels with the preset as a file reference, which the preset
    // writer copies beside the document.
    if (const TextureResource* texture = textures.get() ? textures->firstValidOrDefault(nullptr) : nullptr) {
        JSONObject file = object.createObject("texture");
        texture->toJSON(&file);
    }
}

// Reads into a default set, so a missing key falls back to its default and not to the channel's
// previous value. False means the object itself was invalid; a map that fails to load is logged
// and still gives true.
bool MaterialSurface::Channel::fromJSON(const JSONObject& object)
{
    if (!object.isValid())
        return false;
    ChannelParams p;
    float color[3] = {1.0f, 1.0f, 1.0f};
    // Whether the key was present is kept apart from its value, because the colour means different
    // things. With the key true or absent it is the goal colour; with the key false it is the
    // measured mean, handled further down.
    const bool hasCustom = object.get("hasCustomColor", p.custGoal);
    object.getVec3("color", color);
    object.get("contrast", p.cont);
    object.get("invert", p.invert);
    if (!hasCustom || p.custGoal)
        p.color = vec4(color[0], color[1], color[2], 1.0f);
    std::string sourceChannel;
    if (object.get("sourceChannel", sourceChannel)) {
        const int32_t source = getChannelFromName(sourceChannel.c_str());
        // An unknown name leaves the default source channel in place.
        if (source >= 0 && source < kChannelCount)
            p.srcChan = source;
    }
    int sourceColor = 0;
    // Negative numbers are refused because the cast to unsigned would turn them into huge values.
    if (object.get("sourceColor", sourceColor) && sourceColor >= 0)
        p.srcCol = uint32_t(sourceColor);
    object.get("leftHandedNormals", p.lefty);
    bool useMaterial = false;
    object.get("useMaterial", useMaterial);
    // The mode has to be settled before the set is stored, since it picks which of the two sets is
    // replaced. The other mode's set keeps what it had.
    chMode = useMaterial ? 1 : 0;
    object.get("textureEnabled", texable);
    if (hasCustom && !p.custGoal) {
        p.histmn = vec4(color[0], color[1], color[2], 1.0f);
        p.color = p.histmn;
    }
    paramSets[chMode] = p;
    // After the parameters: the map's mean is what a channel without a custom goal aims at.
    const JSONObject file = object.getObject("texture");
    if (file.isValid() && !file.isArray()) {
        SmartReference<TextureResource> texture = TextureResource::createFromJSON(&file, 0);
        if (texture.get()) {
            setTexture(texture);
        } else {
            std::string name;
            file.get("file", name);
            Log::warning("The map %s of a material surface could not be loaded", name.c_str());
        }
    }
    return true;
}

void MaterialSurface::toJSON(JSONObject& object, const JSONObject& manifest) const
{
    if (!object.isValid())
        object.initStorage();
    // Both sections are on unless the manifest says otherwise, so an invalid manifest, or one
    // without these keys, writes everything.
    bool projection = true, properties = true;
    if (manifest.isValid()) {
        manifest.get("Material Projection", projection);
        manifest.get("Material Properties", properties);
    }
    if (projection) {
        JSONObject projection_ = object.createObject("projection");
        projector.toJSON(projection_);
    }
    if (!properties)
        return;
    // A name that has not been matched to a material yet is written back out, so reading and
    // saving a document keeps its reference.
    object.set("material", mMaterial.get() ? mMaterial->name : unresolvedMaterialName);
    JSONObject channels = object.createArrayObject("channels");
    for (int32_t c = 0; c < kChannelCount; ++c) {
        JSONObject member = channels.addArrayMember();
        member.set("id", getChannelName(c));
        JSONObject data = member.createObject("data");
        mChannels[size_t(c)].toJSON(data);
    }
}

bool MaterialSurface::fromJSON(const JSONObject& object)
{
    if (!object.isValid())
        return false;
    std::string material;
    // The material is not looked up here. An empty name removes the current one, a different name
    // is remembered as unresolved while the present material stays, and a matching name changes
    // nothing. Without the key the material is left alone.
    if (object.get("material", material)) {
        if (material.empty()) {
            setMaterial(SmartReference<Material>(), true);
            unresolvedMaterialName.clear();
        } else if (!mMaterial.get() || mMaterial->name != material) {
            unresolvedMaterialName = material;
        }
    }
    if (object.hasObject("projection"))
        projector.fromJSON(object.getObject("projection"));
    const JSONObject channels = object.getObject("channels");
    // Channels are reset when the document lists at least one. A missing or empty list leaves the
    // current channels untouched; otherwise each channel goes back to a fresh state with its
    // default colour, so those the document does not name do not keep old settings.
    if (channels.isValid() && channels.getChildCount() > 0) {
        const MaterialSurface fresh;
        for (int32_t c = 0; c < kChannelCount; ++c) {
            mChannels[size_t(c)] = fresh.mChannels[size_t(c)];
            const vec4 start = LayerProject::getDefaultChannelColor(c, true);
            mChannels[size_t(c)].setColor(start.x, start.y, start.z);
        }
        for (int i = 0; i < channels.getChildCount(); ++i) {
            const JSONObject member = channels[unsigned(i)];
            std::string id;
            // Members without an id, or with a name that is not a channel, are skipped and the
            // rest are still read. If an id occurs twice, the later member is read over the
            // earlier one.
            if (!member.isValid() || !member.get("id", id))
                continue;
            const int32_t c = getChannelFromName(id.c_str());
            if (c < 0 || c >= kChannelCount)
                continue;
            // The result is ignored: a member without valid data leaves its channel at the
            // defaults set above.
            mChannels[size_t(c)].fromJSON(member.getObject("data"));
        }
    }
    return true;
}

}  // namespace qorv
