/*
 * Keeps a sync-point layer's maps in step with the layers beneath it. setupSyncSurface declares
 * one pass per tile that writes the sync normal map, then a pass that runs reconstruct on those
 * normals. Two hashes per map record what its intermediate and final textures were made from, so
 * reconstruct repeats only the stages whose inputs changed. validateSyncResource has to run before
 * that, because reconstruct skips maps without textures. Finished maps and their hashes also pass
 * through StasisLocker, from stasisGather to readFinalize.
 */
#include "effects/SyncPoint.h"

#include "core/Hash.h"
#include "core/Log.h"
#include "core/SerializerRead.h"
#include "core/SerializerWrite.h"
#include "effects/EffectFactory.h"
#include "image/texture/TextureResource.h"
#include "scene/StasisLocker.h"
#include "texproject/Layer.h"
#include "texproject/LayerProject.h"
#include "texproject/LayerUtil.h"
#include "texproject/SurfaceReconstruction.h"
#include "texproject/compositor/GraphRenderPasses.h"
#include "texproject/compositor/LayerRenderConfig.h"
#include "rux/src/Output.h"
#include "rux/src/Render.h"
#include "rux/src/ShaderParam.h"

#include <algorithm>

namespace qorv {

struct SyncNormalPayload : RenderPassPayload {
    SyncNormalPayload(const LayerRenderConfig& c, GraphRender::Handle o, GraphRender::Handle n)
        : config(c), output(std::move(o)), normal(std::move(n))
    {
    }
    LayerRenderConfig config;
    GraphRender::Handle output;
    GraphRender::Handle normal;
};

// sources holds the outputs of the normal passes by tile. They are handles, and renderSyncPoint
// turns them into textures only when the pass runs.
struct SyncReconstructPayload : RenderPassPayload {
    bool force = false;
    std::map<UDIMTile, GraphRender::Handle> sources;
};

namespace {

// The channels whose layers the reconstruction reads: Normal and Bump.
constexpr int32_t kSyncRelevantChannels[2] = {1, 12};
constexpr uint32_t kSyncBlendPassThru = 14;

// Returns the neighbour one index lower, which getIntermediateHash treats as the layer beneath.
// The first child, a layer without a parent and a layer not listed in colorChildren all give null,
// which ends the walk at that level.
const Layer* syncPreviousSibling(const Layer* layer)
{
    if (!layer || !layer->parent)
        return nullptr;
    const auto& siblings = layer->parent->colorChildren;
    for (size_t i = 0; i < siblings.size(); ++i)
        if (siblings[i].get() == layer)
            return i > 0 ? siblings[i - 1].get() : nullptr;
    return nullptr;
}

size_t syncTextureCount(const TextureResourceSet* set)
{
    if (!set)
        return 0;
    // Entries can be null, so the list's size would overstate how many tiles have a texture.
    const auto& entries = set->getEntries();
    return size_t(std::count_if(entries.begin(), entries.end(), [](const auto& t) { return bool(t); }));
}

SmartReference<TextureResource> syncMakeTexture(uint32_t id, const PaintingTile& tile)
{
    rux::TextureDesc desc =
        SurfaceReconstruction::getFormat(InputMapID(id), false).getTextureDesc(tile.width, tile.height, false, true);
    return TextureResource::create(desc, nullptr, SyncPoint::kSyncTextureFlag, tile.tile.toUDIMIndex());
}

}  // namespace

// The hashes start at the basis value, so nothing counts as reconstructed yet. The uid is new for
// each instance, which gives each its own stasis token.
SyncPoint::SyncPoint(Layer* owner) : layer(owner), uid(Layer::generateUID())
{
    hashes.fill(Hash::Basis);
    intermediateHashes.fill(Hash::Basis);
    for (uint32_t id : {INPUT_AO, INPUT_CURVATURE, INPUT_NORMAL, INPUT_HEIGHT})
        enabled[id] = true;
}

uint32_t SyncPoint::getType() const { return effectTypeCode("SYPT"); }

LayerProject* SyncPoint::getProject() const { return layer ? layer->getProject() : nullptr; }

void SyncPoint::write(Serializer& serializer) const
{
    WriteBlock block("SncPnt", serializer);
    // The count goes in front of the flags so that read can take a block written with a different
    // number of maps. Only settings are written here; the textures travel through stasisGather.
    block.write("NumInpts", kMaps);
    block.write("enabled", enabled.data(), kMaps);
    block.write("isolate", isolate);
    block.commit();
}

void SyncPoint::read(Serializer& serializer)
{
    if (!serializer.nextBlockIs("SncPnt"))
        return;
    ReadBlock block("SncPnt", serializer);
    if (!block.found())
        return;
    uint32_t count = 0;
    block.read("NumInpts", &count);
    // The count comes from the stream and sizes a read into a fixed array, so it is checked first.
    // Fewer flags than kMaps leave the remaining maps at their present setting; surplus flags are
    // read and dropped.
    if (count > 0 && count <= kMaxStoredInputs) {
        std::array<bool, kMaxStoredInputs> stored{};
        if (block.read("enabled", stored.data(), count))
            std::copy_n(stored.begin(), std::min(count, kMaps), enabled.begin());
    }
    block.read("isolate", &isolate);
}

// Copies the settings but no textures or hashes, so the copy starts without maps and has to be
// reconstructed itself. It keeps the same owner layer and gets its own uid.
SmartReference<LayerEffect> SyncPoint::clone() const
{
    SmartReference<SyncPoint> copy(new SyncPoint(layer));
    copy->enabled = enabled;
    copy->isolate = isolate;
    return SmartReference<LayerEffect>(copy.get());
}

// Channel and tile are ignored: a change to one map's recorded hash changes the result for every
// channel and tile.
uint64_t SyncPoint::getHash(uint32_t channel, const UDIMTile& tile) const
{
    (void)channel, (void)tile;
    return getHash();
}

// The 9 is the length of the text without its terminator. Mixing it in separates this token from a
// plain hash of the uid.
uint64_t SyncPoint::getStasisToken() const { return Hash(uid).bytes("SYNCPOINT", 9).value; }

// The intermediate textures are not stored, only their hashes; readFinalize takes back just the
// final maps and final hashes.
void SyncPoint::stasisGather() const
{
    SyncPointCachePayload payload;
    payload.syncMaps = syncMaps;
    payload.hashes = hashes;
    payload.intermediateHashes = intermediateHashes;
    StasisLocker::store(payload, getStasisToken());
}

void SyncPoint::readFinalize()
{
    SyncPointCachePayload payload;
    if (StasisLocker::retrieve(payload, getStasisToken(), true)) {
        // The intermediate results stay behind: they are recomputed at the next sync.
        syncMaps = payload.syncMaps;
        hashes = payload.hashes;
    }
    // Restored hashes are compared with what the project would give now; a composite is requested
    // only if they differ. When nothing was retrieved, the hashes are still those of the
    // constructor.
    if (LayerProject* project = getProject(); project && !isUpToDate())
        project->requestComposite(LayerProject::CompositeRequest{0xA0, "Sync Point Out Of Date"},
                                  "Sync Point Out Of Date");
}

// Covers the baked map on the project's painting tiles only. An id out of range gives the hash of
// nothing instead of reading past inputMaps.
uint64_t SyncPoint::getInputHash(const LayerProject& project, uint32_t id)
{
    Hash h;
    if (id >= kMaps)
        return h.value;
    for (const PaintingTile& tile : project.paintingTiles)
        h.mix(project.inputMaps[id].getTileHash(tile.tile));
    return h.value;
}

// Hashes what the intermediate result depends on: tile layout, baked bump and normal, meshes, the
// isolate flag, the layers beneath and the map's scale or quality options. Contrast is left out on
// purpose of the split with getHash(id), so changing it does not force the intermediate stage to
// run again.
uint64_t SyncPoint::getIntermediateHash(uint32_t id) const
{
    Hash h;
    const LayerProject* project = getProject();
    if (project) {
        for (const PaintingTile& tile : project->paintingTiles)
            h.mix(uint32_t(tile.tile.u)).mix(uint32_t(tile.tile.v)).mix(tile.width).mix(tile.height);
        h.mix(getInputHash(*project, INPUT_BUMP)).mix(getInputHash(*project, INPUT_NORMAL));
        h.mix(project->linkedMeshes.meshesHash);
    } else {
        h.mix(Hash::Basis).mix(Hash::Basis).mix(Hash::Basis);
    }
    h.mix(isolate);

    // The layers beneath, up through groups that let Normal or Bump pass through.
    const Layer* current = syncPreviousSibling(layer);
    const Layer* parent = layer ? layer->parent : nullptr;
    for (;;) {
        // Example: a pass-through group holds A below this layer, and B lies below the group. The
        // inner loop hashes A, the outer step climbs to the group, and the inner loop then hashes
        // B.
        for (; current; current = syncPreviousSibling(current)) {
            const SyncPoint* lower = current->isSyncPoint() ? dynamic_cast<const SyncPoint*>(current->syncPoint.get())
                                                            : nullptr;
            // A lower sync point that is not isolated already hashes everything its own walk
            // reaches, so its hash replaces the rest of this walk. An isolated one is hashed like
            // an ordinary layer and the walk goes on past it.
            if (lower && !lower->isolate) {
                h.mix(lower->getIntermediateHash(id));
                // Clearing both pointers also ends the outer loop, whose exit test sees the null
                // parent; the break alone would leave only the inner loop.
                current = nullptr;
                parent = nullptr;
                break;
            }
            if (!project)
                continue;
            for (const PaintingTile& tile : project->paintingTiles)
                for (int32_t channel : kSyncRelevantChannels) {
                    Layer::HashOptions options;
                    options.channel = uint32_t(channel);
                    options.tile = tile.tile;
                    h.mix(current->getHash(options));
                }
        }
        // Either channel passing through is enough to climb; the walk stops when both are blended
        // otherwise. An isolated sync point never leaves its own group.
        if (isolate || !parent || !parent->isGroup() ||
            (parent->blend[1] != kSyncBlendPassThru && parent->blend[12] != kSyncBlendPassThru))
            break;
        // The group's sibling has to be looked up before parent moves on to the next level.
        current = syncPreviousSibling(parent);
        parent = parent->parent;
    }

    // Each map mixes in only its own options, so changing heightScale leaves the occlusion and
    // curvature hashes alone.
    const SyncPointOptions options = project ? project->syncPointOptions : SyncPointOptions();
    if (id == INPUT_AO)
        h.mix(options.occlusionScale).mix(options.occlusionQuality);
    else if (id == INPUT_HEIGHT)
        h.mix(options.heightScale);
    else if (id == INPUT_CURVATURE)
        h.mix(options.curvatureScale);
    return h.value;
}

// Extends the intermediate hash with the baked map and the contrast that the blend stage uses.
// Example: a new occlusionContrast changes this value for INPUT_AO but not getIntermediateHash, so
// reconstruct keeps the intermediate textures and only blends again. Ids other than these three
// depend on the intermediate hash alone.
uint64_t SyncPoint::getHash(uint32_t id) const
{
    Hash h(getIntermediateHash(id));
    const LayerProject* project = getProject();
    const SyncPointOptions options = project ? project->syncPointOptions : SyncPointOptions();
    const uint64_t input = project && id < kMaps ? getInputHash(*project, id) : Hash::Basis;
    if (id == INPUT_CURVATURE)
        h.mix(input).mix(options.curvatureContrast);
    else if (id == INPUT_AO)
        h.mix(input).mix(options.occlusionContrast);
    else if (id == INPUT_HEIGHT)
        h.mix(input).mix(options.heightContrast);
    return h.value;
}

// Built from the recorded hashes, not from the current inputs: it describes the maps as last
// reconstructed and changes when reconstruct records a new hash or readFinalize restores one.
uint64_t SyncPoint::getHash() const
{
    Hash h;
    for (InputMapID id : SurfaceReconstruction::getSupportedInputMaps())
        h.mix(hashes[id]);
    return h.value;
}

// Hashes the values the maps should have now and compares them with the recorded ones. The loop
// must visit the same maps in the same order as getHash(), or equal contents would compare as
// different.
bool SyncPoint::isUpToDate() const
{
    Hash h;
    for (InputMapID id : SurfaceReconstruction::getSupportedInputMaps())
        h.mix(getHash(uint32_t(id)));
    return h.value == getHash();
}

void SyncPoint::validateSyncResource(const PaintingTile& tile, uint32_t id)
{
    const LayerProject* project = getProject();
    if (!project || id >= kMaps)
        return;
    // A missing set or a changed number of tiles rebuilds both sets for all tiles: going from
    // three tiles to four replaces the three existing textures too.
    if (!syncMaps[id] || !intermediateMaps[id] || syncTextureCount(syncMaps[id].get()) != project->paintingTiles.size()) {
        TextureResourceSet::TextureList finals, intermediates;
        for (const PaintingTile& each : project->paintingTiles) {
            finals.push_back(syncMakeTexture(id, each));
            intermediates.push_back(syncMakeTexture(id, each));
        }
        syncMaps[id] = TextureResourceSet::create(finals);
        intermediateMaps[id] = TextureResourceSet::create(intermediates);
    }
    const TextureResource* current = syncMaps[id]->at(tile.tile);
    uint32_t width = 0, height = 0;
    if (current) {
        const rux::TextureDesc& desc = current->getTexture().getDesc();
        // A texture with this flag is compared at half its size: 4096 wide counts as 2048. A tile
        // without a texture keeps 0 by 0, so it fails the test below and gets one.
        const bool half = (current->getFlags() & 256u) != 0;
        width = half ? desc.width / 2 : desc.width;
        height = half ? desc.height / 2 : desc.height;
    }
    if (width != tile.width || height != tile.height) {
        // Final and intermediate textures are replaced together, which keeps the pair the same
        // size.
        syncMaps[id]->setEntry(syncMakeTexture(id, tile), tile.tile.toUDIMIndex());
        intermediateMaps[id]->setEntry(syncMakeTexture(id, tile), tile.tile.toUDIMIndex());
    }
}

// Brings the maps that have textures up to date from the sync normals, tile by tile in sources.
// Returns false only without a project; true does not mean that anything had to be redone.
bool SyncPoint::reconstruct(const std::map<UDIMTile, rux::Texture*>& sources, bool force)
{
    LayerProject* project = getProject();
    if (!project)
        return false;
    SurfaceReconstruction::Context context;
    context.options = project->syncPointOptions;
    context.meshes = &project->linkedMeshes;
    for (const PaintingTile& tile : project->paintingTiles) {
        // The first extent counts rows (v), the second columns (u), each as highest index plus
        // one: tiles (u 0, v 0) and (u 1, v 0) raise the grid to at least {1, 2}.
        context.tileGrid[0] = std::max(context.tileGrid[0], int32_t(tile.tile.v) + 1);
        context.tileGrid[1] = std::max(context.tileGrid[1], int32_t(tile.tile.u) + 1);
    }
    context.sourceNormals = sources;
    for (InputMapID id : SurfaceReconstruction::getSupportedInputMaps())
        context.baseInputs[id] = project->inputMaps[id].textureSet;
    for (InputMapID id : SurfaceReconstruction::getSupportedInputMaps()) {
        if (!syncMaps[id] || !intermediateMaps[id])
            continue;
        const uint64_t h = getHash(uint32_t(id));
        // The final hash contains the intermediate one, so a match means neither stage has work.
        // force repeats both stages whatever the hashes say.
        if (h == hashes[id] && !force)
            continue;
        std::map<UDIMTile, rux::Texture*> intermediates, finals;
        // Both lists are filled even when only the blend runs, because that stage takes the kept
        // intermediate textures as its input.
        for (const PaintingTile& tile : project->paintingTiles) {
            if (TextureResource* t = intermediateMaps[id]->at(tile.tile))
                intermediates[tile.tile] = &t->getTexture();
            if (TextureResource* t = syncMaps[id]->at(tile.tile))
                finals[tile.tile] = &t->getTexture();
        }
        const uint64_t ih = getIntermediateHash(uint32_t(id));
        if (ih != intermediateHashes[id] || force) {
            SurfaceReconstruction::generateIntermediateResult(context, intermediates, id);
            intermediateHashes[id] = ih;
        }
        SurfaceReconstruction::applyBlendAndContrast(context, intermediates, finals, id);
        // Recorded after the work, so isUpToDate and getHash() describe textures that have been
        // through both stages.
        hashes[id] = h;
    }
    return true;
}

// Maps that are disabled or not yet made are passed over, and nothing is bound for them here.
void SyncPoint::bindSyncMaps(LayerProject& project) const
{
    for (uint32_t id = 0; id < kMaps; ++id)
        if (enabled[id] && syncMaps[id])
            project.bindSyncMap(id, syncMaps[id]);
}

// Gives an empty handle for a map or tile that the latest setupSyncSurface did not attach, so
// callers must test the result.
GraphRender::Handle SyncPoint::getSyncAttachment(uint32_t id, const UDIMTile& tile) const
{
    const auto map = syncAttachments.find(id);
    if (map == syncAttachments.end())
        return GraphRender::Handle();
    const auto found = map->second.find(tile);
    return found != map->second.end() ? found->second : GraphRender::Handle();
}

void SyncPoint::setupSyncSurface(GraphRender& context, const TileInputs& normals, bool force)
{
    // Cleared ahead of the early returns, so handles from an earlier graph are never handed out
    // for this one.
    syncAttachments.clear();
    if (normals.empty() || !getProject() || !context.mRenderGraph)
        return;
    SmartReference<SyncReconstructPayload> reconstruct(new SyncReconstructPayload());
    reconstruct->force = force;
    for (const auto& [udim, input] : normals) {
        const PaintingTile& tile = input.first;
        if (!input.second)
            continue;
        // The normal map is made whether or not it is enabled, because the reconstruction reads it
        // as its source.
        validateSyncResource(tile, INPUT_NORMAL);
        TextureResource* target = syncMaps[INPUT_NORMAL] ? syncMaps[INPUT_NORMAL]->at(udim) : nullptr;
        if (!target)
            continue;
        GraphRender::Handle output = context.requestExternalAttachment(&target->getTexture());
        output->setOutput(true);
        LayerRenderConfig config(INPUT_NORMAL, ChannelFormat(target->getTexture().getDesc()), tile, uid);
        SmartReference<RenderPass> pass = context.mRenderGraph->declareRenderPass();
        pass->addInput(input.second);
        pass->addOutput(output);
        pass->setExecuteCallback(
            SmartReference<RenderMethod>(new RenderMethodFunction<SyncPoint, GraphRender, SyncNormalPayload>(
                this, &SyncPoint::renderNormal)),
            SmartReference<SyncNormalPayload>(new SyncNormalPayload(config, output, input.second)));
        // The same handle is the normal pass's output, the reconstruction's input and the
        // attachment getSyncAttachment returns.
        reconstruct->sources[udim] = output;
        syncAttachments[INPUT_NORMAL][udim] = output;
    }
    if (reconstruct->sources.empty())
        return;
    SmartReference<RenderPass> pass = context.mRenderGraph->declareRenderPass();
    // Listing the normals as inputs ties this pass to the passes that write them, so they are
    // drawn before being read.
    for (const auto& [udim, source] : reconstruct->sources)
        pass->addInput(source);
    for (InputMapID id : SurfaceReconstruction::getSupportedInputMaps()) {
        if (!enabled[id])
            continue;
        for (const auto& [udim, input] : normals) {
            // The set is used without a null test on the next line because this call has just made
            // sure it exists; the project was checked at the top.
            validateSyncResource(input.first, id);
            if (TextureResource* map = syncMaps[id]->at(udim)) {
                GraphRender::Handle output = context.requestExternalAttachment(&map->getTexture());
                output->setOutput(true);
                pass->addOutput(output);
                syncAttachments[uint32_t(id)][udim] = output;
            }
        }
    }
    pass->setExecuteCallback(
        SmartReference<RenderMethod>(new RenderMethodFunction<SyncPoint, GraphRender, SyncReconstructPayload>(
            this, &SyncPoint::renderSyncPoint)),
        reconstruct);
}

// Draws one tile of the sync normal map from the layers' normal and the baked normal. If a
// resource is missing it returns before any render state is set, leaving the target as it was.
void SyncPoint::renderNormal(const GraphRender* context, const SyncNormalPayload* payload) const
{
    const LayerProject* project = getProject();
    if (!context || !payload || !project || !payload->normal || !payload->normal->getTexture())
        return;
    const SmartReference<ShaderResource> shader = mNormalShaders.get(payload->config, true);
    if (!shader || !shader->finalize())
        return;
    const UDIMTile& tile = payload->config.tile.tile;
    const InputMap& baked = project->inputMaps[INPUT_NORMAL];
    const TextureResource* bakedTexture = baked.valid(tile) ? baked.getLoadedMap(tile) : nullptr;
    const rux::Texture* bakedNormal = bakedTexture ? &bakedTexture->getTexture() : LayerUtil::getFlatNormalTexture();
    float normalScale[4], normalBias[4], bakedScale[4], bakedBias[4], encodeScale[4], encodeBias[4];
    getScaleBiasDecode(normalScale, normalBias, false);
    getScaleBiasDecode(bakedScale, bakedBias, false);
    if (!bakedNormal || !bakedNormal->valid(false)) {
        // No flat normal texture to read: the decode itself yields the flat normal.
        bakedNormal = payload->normal->getTexture();
        // With scale 0 and bias (0, 0, 1) any texel decodes to the flat normal, so the layer
        // normal can be bound merely to fill the texture slot.
        const float flatScale[4] = {0.0f, 0.0f, 0.0f, 0.0f}, flatBias[4] = {0.0f, 0.0f, 1.0f, 0.0f};
        std::copy_n(flatScale, 4, bakedScale);
        std::copy_n(flatBias, 4, bakedBias);
    }
    getScaleBiasEncode(encodeScale, encodeBias, false, false, false, false);
    rux::Texture* target = payload->output ? const_cast<rux::Texture*>(payload->output->getTexture()) : nullptr;
    if (!target)
        return;
    // The sync map is the project's texture, not a graph allocation: drawn directly.
    rux::Output output;
    if (!output.create(target, nullptr))
        return;
    rux::Render::setOutput(&output);
    context->setCompositeShader(&shader->getShader(), payload->config);
    rux::Render::setParamTex(RUX_PARAM("tNormalInput"), payload->normal->getTexture());
    rux::Render::setParamTex(RUX_PARAM("tBakedNormal"), bakedNormal);
    rux::Render::setParam4f(RUX_PARAM("uNormalScale"), normalScale, 1);
    rux::Render::setParam4f(RUX_PARAM("uNormalBias"), normalBias, 1);
    rux::Render::setParam4f(RUX_PARAM("uBakedScale"), bakedScale, 1);
    rux::Render::setParam4f(RUX_PARAM("uBakedBias"), bakedBias, 1);
    rux::Render::setParam4f(RUX_PARAM("uEncodeScale"), encodeScale, 1);
    rux::Render::setParam4f(RUX_PARAM("uEncodeBias"), encodeBias, 1);
    context->compositeQuad(payload->config);
    rux::Render::setShader(nullptr);
    // The output is a local object, so it must be unbound before this function returns and
    // destroys it.
    rux::Render::setOutput(nullptr);
}

void SyncPoint::renderSyncPoint(const GraphRender* context, const SyncReconstructPayload* payload) const
{
    if (!context || !payload)
        return;
    std::map<UDIMTile, rux::Texture*> sources;
    // Tiles whose attachment has no texture are left out, so the reconstruction sees only normals
    // that can be read.
    for (const auto& [udim, source] : payload->sources)
        if (source && source->getTexture())
            sources[udim] = const_cast<rux::Texture*>(source->getTexture());
    // The callback is const, while reconstruct records new hashes, hence the cast.
    const_cast<SyncPoint*>(this)->reconstruct(sources, payload->force);
}

// Gives factors that take stored values from 0..1 to -1..1: 0.5 * 2 - 1 = 0. The fourth component
// becomes 0. With flip, both factors of y change sign, so a stored 0.75 decodes to -0.5 instead of
// 0.5.
void getScaleBiasDecode(float scale[4], float bias[4], bool flip)
{
    const float s[4] = {2.0f, 2.0f, 2.0f, 0.0f}, b[4] = {-1.0f, -1.0f, -1.0f, 0.0f};
    std::copy_n(s, 4, scale);
    std::copy_n(b, 4, bias);
    if (flip) {
        scale[1] = -scale[1];
        bias[1] = -bias[1];
    }
}

// With all flags off this is the inverse of the decode: -1, 0 and 1 become 0, 0.5 and 1, and the
// fourth component becomes 0. Flags a and c both act on y, so setting both cancels out.
void getScaleBiasEncode(float scale[4], float bias[4], bool a, bool b, bool c, bool d)
{
    for (int i = 0; i < 4; ++i)
        scale[i] = bias[i] = i < 3 ? 0.5f : 0.0f;
    const float s = c ? -1.0f : 1.0f;
    const float x = b ? -1.0f : 1.0f, y = a ? -s : s, z = d ? -1.0f : 1.0f;
    scale[0] *= x, bias[0] *= x;
    scale[1] *= y, bias[1] *= y;
    scale[2] *= z, bias[2] *= z;
}

}  // namespace qorv
