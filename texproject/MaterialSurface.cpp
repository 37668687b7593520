/*
 * Holds the per-channel colour sources of a surface and answers what a fill should lay on a
 * channel. Setting or clearing the material switches the channels between two parameter sets
 * through chMode. A goal colour is either the stored colour or the mean of the channel's source,
 * decided by custGoal and by whether there is a source at all. Replacing textures through the
 * surface refreshes the custom set's mean and raises a change counter, which getHash mixes with
 * the projector, material and channel state.
 */
#include "texproject/MaterialSurface.h"

#include "core/Serializer.h"
#include "image/Histogram.h"
#include "image/texture/TextureResource.h"
#include "material/MaterialSet.h"
#include "texproject/LayerProject.h"

#include <cstring>

namespace qorv {

namespace {

// The incoming hash seeds the next one, so the order of calls is part of the result: swapping two
// fields gives another hash.
uint64_t surfaceHashBytes(uint64_t hash, const void* bytes, uint64_t size)
{
    return Serializer::hash64(bytes, size, hash);
}

// Hashes the raw bytes of the value, so T must have no padding or pointers whose bytes vary
// between equal values.
template <class T>
uint64_t surfaceHashValue(uint64_t hash, const T& value)
{
    return surfaceHashBytes(hash, &value, sizeof(T));
}

uint64_t surfaceHashFlag(uint64_t hash, bool flag)
{
    uint8_t byte = flag ? 1 : 0;
    return surfaceHashBytes(hash, &byte, 1);
}

}  // namespace

// Goes field by field because the bools leave padding inside the struct, and hashing it whole
// would take in those undefined bytes.
uint64_t MaterialSurface::Channel::ChannelParams::getHash() const
{
    uint64_t hash = Serializer::kHashBase;
    hash = surfaceHashBytes(hash, &color, 16);
    hash = surfaceHashFlag(hash, custGoal);
    hash = surfaceHashValue(hash, cont);
    hash = surfaceHashFlag(hash, invert);
    hash = surfaceHashBytes(hash, &histmn, 16);
    hash = surfaceHashFlag(hash, lefty);
    hash = surfaceHashValue(hash, srcChan);
    hash = surfaceHashValue(hash, srcCol);
    return hash;
}

bool MaterialSurface::Channel::hasTextures() const
{
    return textures.get() && !textures->getEntries().empty();
}

void MaterialSurface::Channel::setColor(float r, float g, float b)
{
    ChannelParams& p = params();
    p.color.x = r;
    p.color.y = g;
    p.color.z = b;
    // A source means material mode or enabled textures. With a mean of (0.5, 0.5, 0.5), setting
    // exactly that colour leaves custGoal false, so the goal goes on following the mean; setting
    // (0.5, 0.5, 0.6) makes it custom. Without a source the goal is always custom.
    bool hasSource = chMode == 1 || (hasTextures() && texable);
    bool equalsMean = p.color.x == p.histmn.x && p.color.y == p.histmn.y && p.color.z == p.histmn.z;
    p.custGoal = !(hasSource && equalsMean);
}

vec4 MaterialSurface::Channel::getGoalColor() const
{
    // Must run before the parameters are read, since in material mode the mean may not have been
    // taken yet.
    resolveMaterialMean();
    const ChannelParams& p = params();
    bool hasSource = chMode == 1 || (hasTextures() && texable);
    return hasSource && !p.custGoal ? p.histmn : p.color;
}

void MaterialSurface::Channel::resetColor(int32_t channel)
{
    params().custGoal = false;
    // A material channel needs no new colour, as its goal falls back to the mean once custGoal is
    // false. A custom channel without textures has no mean to fall back to, so its colour itself
    // is reset.
    if (chMode == 0)
        params().color = LayerProject::getDefaultChannelColor(channel, true);
}

void MaterialSurface::Channel::setTexture(const SmartReference<TextureResource>& texture)
{
    setTextures(TextureResourceSet::create(texture));
}

void MaterialSurface::Channel::setTextures(const SmartReference<TextureResourceSet>& set)
{
    textures = set;
    // A grey picture on a colour channel reads grey in every component, not red.
    if (set && owner.surface && owner.index >= 0 && channelSupportsColor(owner.index))
        for (const SmartReference<TextureResource>& texture : set->getEntries())
            if (texture)
                texture->feedColourAsGrey();
    if (hasTextures()) {
        // Writes set 0 directly and not params(), because a texture's mean belongs to custom mode
        // even while the channel is in material mode.
        paramSets[0].histmn = HistogramDB::getHistogramMean(textures->getEntries().front().get());
        const char* key = textures->getKey();
        // A null or empty key both mean a plain set.
        UDIMTex = key && *key;
    } else {
        paramSets[0].histmn = vec4(0.0f, 0.0f, 0.0f, 0.0f);
        UDIMTex = false;
    }
}

std::string MaterialSurface::Channel::generateTextureDesc() const
{
    if (!hasTextures())
        return std::string();
    return textures->toStringDesc(0, textures->getEntries().front()->getTexture().getDesc(), 0, texable);
}

uint64_t MaterialSurface::Channel::getHash() const
{
    uint64_t hash = Serializer::kHashBase;
    if (textures.get())
        hash = surfaceHashValue(hash, textures->getHash());
    hash = surfaceHashValue(hash, adjustFlags);
    hash = surfaceHashValue(hash, gsChan);
    hash = surfaceHashValue(hash, chMode);
    hash = surfaceHashFlag(hash, texable);
    // Both sets count whichever mode is in use, so an edit to the idle set changes the hash too.
    hash = surfaceHashValue(hash, paramSets[0].getHash());
    hash = surfaceHashValue(hash, paramSets[1].getHash());
    return hash;
}

MaterialSurface::MaterialSurface(const SmartReference<Material>& material)
{
    // The flags come out as 25 (1 + 8 + 16) for channels 1 and 16, 11 (1 + 2 + 8) for the other
    // colour channels and 13 (1 + 4 + 8) for the rest.
    for (int32_t c = 0; c < kChannelCount; ++c) {
        Channel& ch = mChannels[size_t(c)];
        if (c == 1 || c == 16)
            ch.adjustFlags = Channel::AdjustBase | Channel::AdjustContrast | Channel::AdjustNormal;
        else if (channelSupportsColor(c))
            ch.adjustFlags = Channel::AdjustBase | Channel::AdjustColor | Channel::AdjustContrast;
        else
            ch.adjustFlags = Channel::AdjustBase | Channel::AdjustGray | Channel::AdjustContrast;
    }
    // Comes before the two setColor calls because it sets chMode, which picks the parameter set
    // they write to.
    setMaterial(material, true);
    mChannels[10].setColor(0.5f, 0.5f, 0.5f);
    mChannels[12].setColor(0.5f, 0.5f, 0.5f);
    for (int32_t c = 0; c < kChannelCount; ++c) {
        mChannels[size_t(c)].owner.surface = this;
        mChannels[size_t(c)].owner.index = c;
    }
}

// Delegates to the default constructor so that the channels get owner links to this object; the
// assignment leaves those links alone.
MaterialSurface::MaterialSurface(const MaterialSurface& other) : MaterialSurface()
{
    *this = other;
}

MaterialSurface& MaterialSurface::operator=(const MaterialSurface& other)
{
    if (this == &other)
        return *this;
    // OwnerLink's assignment does nothing, so the channels still point at this surface afterwards.
    // The change counters are not assigned and keep this surface's own values.
    mChannels = other.mChannels;
    projector = other.projector;
    solidMat = other.solidMat;
    mMaterial = other.mMaterial;
    unloaded = other.unloaded;
    unresolvedMaterialName = other.unresolvedMaterialName;
    return *this;
}

MaterialSurface::~MaterialSurface() = default;

void MaterialSurface::setMaterial(const SmartReference<Material>& material, bool update)
{
    // Runs before the same-material return below, so setting the current material again still puts
    // the channels back in material mode with contrast 1.
    for (Channel& ch : mChannels) {
        ch.chMode = material.get() ? 1 : 0;
        if (material.get())
            ch.paramSets[1].cont = 1.0f;
    }
    if (material.get() == mMaterial.get())
        return;
    // Going from no material to a UDIM one counts as a change, to any other mode it does not.
    // Removing a material never counts, so the projector then keeps its values.
    bool textureModeChanged = false;
    if (mMaterial.get() && material.get())
        textureModeChanged = mMaterial->getTextureMode() != material->getTextureMode();
    else if (!mMaterial.get() && material.get())
        textureModeChanged = material->getTextureMode() == MaterialTextureMode::UDIM;
    mMaterial = material;
    if (material.get())
        unresolvedMaterialName.clear();
    if (textureModeChanged)
        projector.resetValues();
    // The mask has the low 24 bits set, one for each channel. The last argument asks for no
    // drawing here.
    if (update)
        refreshHistograms(0xFFFFFFu, true, false);
}

// A name the set does not know is kept, so a later call can try again; after a success the call
// returns false.
bool MaterialSurface::resolveMaterial(const MaterialSet& materials)
{
    if (mMaterial.get() || unresolvedMaterialName.empty())
        return false;
    Material* material = materials.get(unresolvedMaterialName.c_str());
    if (!material)
        return false;
    // Only the reference comes back: the channels' sources and adjustments and the
    // projector stay as they were read.
    mMaterial = SmartReference<Material>(material);
    unresolvedMaterialName.clear();
    return true;
}

// Channel 20 never counts as taking the material, even with chMode 1, so its own textures stay
// usable. The index is not checked here; callers do that first.
bool MaterialSurface::inMaterialMode(int32_t channel) const
{
    return mChannels[size_t(channel)].chMode == 1 && channel != 20;
}

void MaterialSurface::setColor(int32_t channel, const vec4& color)
{
    if (channel < 0 || channel >= kChannelCount)
        return;
    mChannels[size_t(channel)].setColor(color.x, color.y, color.z);
    if (!mMaterial.get() && !getEnabledTextures(channel))
        mChannels[size_t(channel)].params().histmn = channel == 1 ? vec4(0.5f, 0.5f, 1.0f, 0.0f)
                                                                 : vec4(1.0f, 1.0f, 1.0f, 0.0f);
}

vec4 MaterialSurface::getColor(int32_t channel) const
{
    if (channel < 0 || channel >= kChannelCount)
        return vec4(0.0f, 0.0f, 0.0f, 1.0f);
    vec4 goal = mChannels[size_t(channel)].getGoalColor();
    goal.w = 1.0f;
    return goal;
}

// A goal of (0.25, 0.5, 1) on an inverted channel gives (0.75, 0.5, 0). An index out of range gets
// getColor's opaque black, not inverted.
vec4 MaterialSurface::getFilledColor(int32_t channel) const
{
    vec4 color = getColor(channel);
    if (channel >= 0 && channel < kChannelCount && mChannels[size_t(channel)].getInvert())
        color = vec4(1.0f - color.x, 1.0f - color.y, 1.0f - color.z, color.w);
    return color;
}

TextureResourceSet* MaterialSurface::getEnabledTextures(int32_t channel) const
{
    if (unloaded || channel < 0 || channel >= kChannelCount)
        return nullptr;
    const Channel& ch = mChannels[size_t(channel)];
    if (!ch.texable || (mMaterial.get() && inMaterialMode(channel)))
        return nullptr;
    return ch.hasTextures() ? ch.textures.get() : nullptr;
}

TextureResourceSet* MaterialSurface::getTextures(int32_t channel) const
{
    if (unloaded || channel < 0 || channel >= kChannelCount)
        return nullptr;
    const Channel& ch = mChannels[size_t(channel)];
    return ch.hasTextures() ? ch.textures.get() : nullptr;
}

void MaterialSurface::setTexture(int32_t channel, const SmartReference<TextureResource>& texture)
{
    if (channel < 0 || channel >= kChannelCount)
        return;
    // With a UDIM material the set is built by createAndScan from the one texture given, otherwise
    // it holds just what create makes of it.
    bool udim = mMaterial.get() && mMaterial->getTextureMode() == MaterialTextureMode::UDIM;
    Channel& ch = mChannels[size_t(channel)];
    ch.texable = true;
    ch.setTextures(udim ? TextureResourceSet::createAndScan(texture) : TextureResourceSet::create(texture));
    ++mChangeCounters[size_t(channel)];
}

void MaterialSurface::setTextures(int32_t channel, const SmartReference<TextureResourceSet>& set)
{
    // Handing back the set already in use leaves the counter alone, so the hash does not change.
    if (channel < 0 || channel >= kChannelCount || set.get() == getEnabledTextures(channel))
        return;
    Channel& ch = mChannels[size_t(channel)];
    ch.texable = true;
    ch.setTextures(set);
    ++mChangeCounters[size_t(channel)];
}

MaterialSurface::Channel::RenderMethod MaterialSurface::whatMethod(int32_t channel) const
{
    if (channel < 0 || channel >= kChannelCount)
        return Channel::Color;
    const Channel& ch = mChannels[size_t(channel)];
    if (mMaterial.get()) {
        bool materialMode = inMaterialMode(channel);
        // Tested first, so a solid material wins over the material's channel value. With solidMat
        // on, channel 20 is solid too unless it has a texture set of its own, in which case it
        // goes on to the texture test below.
        if (solidMat && (materialMode || !ch.textures.get()))
            return Channel::SolidMaterial;
        if (materialMode)
            return ch.texable ? Channel::MaterialValue : Channel::Color;
    }
    if (ch.hasTextures() && ch.texable)
        return Channel::Texture;
    return Channel::Color;
}

uint64_t MaterialSurface::getHash(uint32_t channel) const
{
    uint64_t hash = projector.getHash(Serializer::kHashBase);
    if (mMaterial.get()) {
        hash = surfaceHashValue(hash, mMaterial->getHash());
        // The flag is hashed as eight bytes with the last seven zero, and only with a material,
        // since whatMethod ignores it without one.
        uint8_t solid[8] = {uint8_t(solidMat ? 1 : 0), 0, 0, 0, 0, 0, 0, 0};
        hash = surfaceHashBytes(hash, solid, 8);
    }
    // Channel 5 hashes just itself, while 24 or more covers 0 to 23. A negative index converted to
    // unsigned lands in the second case.
    uint32_t first = channel < uint32_t(kChannelCount) ? channel : 0;
    uint32_t last = channel < uint32_t(kChannelCount) ? channel : uint32_t(kChannelCount) - 1;
    for (uint32_t c = first; c <= last; ++c) {
        hash = surfaceHashValue(hash, mChannels[c].getHash());
        // Makes a texture replacement show in the hash even when the channel's own hash comes out
        // the same.
        hash = surfaceHashValue(hash, mChangeCounters[c]);
    }
    return hash;
}

}  // namespace qorv
