// The stored form of a material surface: one "MatSrf" block, then per channel a
// "MatSrfCh" block, a "ChParams" block and its "ChParam" blocks.
#include "texproject/MaterialSurface.h"

#include "core/Log.h"
#include "core/SerializerRead.h"
#include "core/SerializerWrite.h"

#include <algorithm>
#include <cmath>

namespace qorv {

namespace {

// Sets stored per channel; a stored count beyond it is consumed and dropped.
constexpr uint32_t kSurfaceParamSets = 2;

void writeSurfaceParams(Serializer& serializer, const MaterialSurface::Channel::ChannelParams& p)
{
    WriteBlock block("ChParam", serializer);
    float color[3] = {0.0f, 0.0f, 0.0f};
    if (serializer.hint == Serializer::HintSceneFile || p.custGoal) {
        const vec4& source = p.custGoal ? p.color : p.histmn;
        color[0] = source.x;
        color[1] = source.y;
        color[2] = source.z;
    }
    block.write("color", color, 3);
    block.write("custGoal", p.custGoal);
    block.write("cont", p.cont);
    if (serializer.hint == Serializer::HintSceneFile)
        block.write("histmn", &p.histmn.x, 4);
    block.write("invert", p.invert);
    block.write("lefty", p.lefty);
    block.write("srcChan", p.srcChan);
    block.write("srcCol", p.srcCol);
    block.commit();
}

void readSurfaceParams(const ReadBlock& block, MaterialSurface::Channel::ChannelParams& p)
{
    bool hasCustGoal = block.read("custGoal", &p.custGoal);
    float color[3] = {0.0f, 0.0f, 0.0f};
    block.read("color", color, 3);
    float mean[4];
    bool hasMean = block.read("histmn", mean, 4);
    if (hasMean)
        p.histmn = vec4(mean[0], mean[1], mean[2], mean[3]);
    if (hasMean && !hasCustGoal) {
        float dx = p.histmn.x - color[0], dy = p.histmn.y - color[1], dz = p.histmn.z - color[2];
        p.custGoal = std::sqrt(dx * dx + dy * dy + dz * dz) > 0.001f;
    }
    if (p.custGoal)
        p.color = vec4(color[0], color[1], color[2], 0.0f);
    block.read("cont", &p.cont);
    block.read("invert", &p.invert);
    p.lefty = false;
    block.read("lefty", &p.lefty);
    block.read("srcChan", &p.srcChan);
    block.read("srcCol", &p.srcCol);
}

// Old files asked for no mipmaps with "mip 0"; they are made now.
void upgradeSurfaceMipRequests(std::string& text)
{
    const std::string from = "mip 0";
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + from.size()))
        text[at + from.size() - 1] = '1';
}

}  // namespace

void MaterialSurface::writeChannel(Serializer& serializer, const Channel& ch) const
{
    WriteBlock block("MatSrfCh", serializer);
    block.write("chMode", ch.chMode);
    block.write("texable", ch.texable);
    block.write("gsChan", ch.gsChan);
    if (ch.textures.get()) {
        if (ch.hasTextures())
            block.write("tex", ch.generateTextureDesc());
    } else if (!ch.descriptorText.empty()) {
        block.write("tex", ch.descriptorText);
    }
    block.write("UDIMTex", ch.UDIMTex);
    block.commit();

    WriteBlock params("ChParams", serializer);
    params.write("pCount", kSurfaceParamSets);
    params.commit();
    for (const Channel::ChannelParams& p : ch.paramSets)
        writeSurfaceParams(serializer, p);
}

bool MaterialSurface::write(Serializer& serializer) const
{
    WriteBlock block("MatSrf", serializer);
    const bool hasMaterial = mMaterial.get() || !unresolvedMaterialName.empty();
    block.write("hasMat", uint8_t(hasMaterial ? 1 : 0));
    block.write("AMBFixed", uint8_t(1));
    if (hasMaterial) {
        std::string name = mMaterial.get() ? mMaterial->name : unresolvedMaterialName;
        block.write("matName", name.empty() ? std::string("unknown") : name);
        block.write("solidMat", uint8_t(solidMat ? 1 : 0));
    }
    projector.write(block);
    block.write("numC", uint8_t(kChannelCount));
    if (!block.commit())
        return false;
    for (const Channel& ch : mChannels)
        writeChannel(serializer, ch);
    return true;
}

void MaterialSurface::readChannel(Serializer& serializer, Channel& ch, bool deferred)
{
    (void)deferred;  // textures stay descriptor texts either way until they are loaded
    {
        ReadBlock block("MatSrfCh", serializer);
        if (!block.found())
            return;
        block.read("chMode", &ch.chMode);
        block.read("texable", &ch.texable);
        block.read("gsChan", &ch.gsChan);
        std::string text;
        if (block.read("tex", &text)) {
            ch.UDIMTex = false;
            block.read("UDIMTex", &ch.UDIMTex);
            if (serializer.hint == Serializer::HintSceneFile)
                upgradeSurfaceMipRequests(text);
            ch.descriptorText = text;
            ch.textures = SmartReference<TextureResourceSet>();
        }
        uint32_t useMaterial = 0;
        uint8_t useMaterialByte = 0;
        bool oldFormat = block.read("usemat", &useMaterialByte);
        if (oldFormat) {
            useMaterial = useMaterialByte;
            ch.chMode = useMaterial;
            float color[3];
            if (block.read("color", color, 3))
                ch.setColor(color);
            block.read("cont", &ch.params().cont);
            return;
        }
    }
    ReadBlock params("ChParams", serializer);
    uint32_t count = 0;
    if (!params.read("pCount", &count) || count == 0)
        return;
    // Each stored set is its own block: a count larger than the stream stops at the
    // first missing block instead of searching the rest of the stream for each.
    for (uint32_t i = 0; i < count; ++i) {
        ReadBlock set("ChParam", serializer);
        if (!set.found())
            break;
        if (i < kSurfaceParamSets)
            readSurfaceParams(set, ch.paramSets[i]);
    }
}

void MaterialSurface::read(Serializer& serializer, bool deferred)
{
    ReadBlock block("MatSrf", serializer);
    if (block.found()) {
        uint8_t hasMaterial = 0;
        block.read("hasMat", &hasMaterial);
        uint8_t ambFixed = 0;
        block.read("AMBFixed", &ambFixed);
        if (hasMaterial == 1) {
            uint8_t solid = solidMat ? 1 : 0;
            if (block.read("solidMat", &solid))
                solidMat = solid != 0;
            std::string name;
            if (block.read("matName", &name) && (!mMaterial.get() || mMaterial->name != name)) {
                // Materials are looked up in the scene by the owner; until then the name is
                // kept so that the surface writes it back.
                unresolvedMaterialName = name;
            }
        }
        projector.read(block);
        uint8_t count = 0;
        block.read("numC", &count);
        for (uint32_t c = 0; c < count; ++c) {
            if (c < uint32_t(kChannelCount)) {
                readChannel(serializer, mChannels[c], deferred);
            } else {
                Channel scratch;
                readChannel(serializer, scratch, true);
            }
        }
    }
    bool anyDescriptor = std::any_of(mChannels.begin(), mChannels.end(),
                                     [](const Channel& ch) { return !ch.descriptorText.empty(); });
    unloaded = deferred || anyDescriptor;
    // A scene file read for later loading: moved texture files are found now, while the
    // folders the scene came from are known.
    if (deferred && serializer.hint == Serializer::HintSceneFile)
        verifyUnloadedFiles();
}

}  // namespace qorv
