/*
 * Builds a project's derived maps from per-tile normals and skips whatever is already up to date.
 * The main pass gathers one source normal per tile into a reconstruction context, converting bump
 * to normal where a tile has none, then walks the derived maps. A stale map is made in two stages:
 * an intermediate result that the project keeps, then blend and contrast drawn from it into the
 * final textures. Two hashes mirror these stages, the final one seeded with the intermediate one,
 * so a contrast change alone reruns just the second stage. Shaders and the flat normal live with
 * the caller and are reused between calls.
 */
#include "texproject/compositor/MissingInputMaps.h"

#include "core/Hash.h"
#include "core/Log.h"
#include "rux/src/Output.h"
#include "rux/src/Render.h"
#include "rux/src/ShaderParam.h"
#include "rux/src/Texture.h"
#include "texproject/LayerProject.h"
#include "texproject/LayerUtil.h"
#include "texproject/SurfaceReconstruction.h"
#include "texproject/compositor/LayerShaderParams.h"

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

namespace qorv {

namespace {

// The map with its sync-map override; null unless it is enabled and has textures.
InputMap* missingMapsSource(LayerProject& project, uint32_t id)
{
    InputMap* map = project.getInputMap(id, true);
    return map && map->enabled && map->textureSet ? map : nullptr;
}

// Mixes the plain map and its sync map for each tile, so a change in either one, or in which tiles
// exist, makes the derived maps stale.
uint64_t missingMapsInputHash(const LayerProject& project, uint32_t id)
{
    Hash h;
    for (const PaintingTile& tile : project.paintingTiles)
        h.mix(project.inputMaps[id].getTileHash(tile.tile)).mix(project.syncMaps[id].getTileHash(tile.tile));
    return h.value;
}

rux::TextureDesc missingMapsTileDesc(uint32_t id, const PaintingTile& tile)
{
    rux::TextureDesc desc =
        SurfaceReconstruction::getFormat(InputMapID(id), false).getTextureDesc(tile.width, tile.height, false, true);
    desc.renderTarget = true;
    return desc;
}

// Made on first use and then owned by `shaders`. A failed creation stores nothing, so the next
// call tries again.
const rux::Texture* missingMapsFlatNormal(BumpToNormalShaders& shaders)
{
    if (!shaders.flatNormal) {
        const uint8_t flat[4] = {128, 128, 255, 255};
        rux::TextureDesc desc;
        desc.width = desc.height = 1;
        desc.format = rux::PIXEL_FORMAT_RGBA8;
        auto texture = std::make_unique<rux::Texture>();
        if (!texture->create(desc, flat))
            return nullptr;
        shaders.flatNormal = std::move(texture);
    }
    return shaders.flatNormal.get();
}

// A null texture counts as a mismatch, which sends new tiles and failed creations down the same
// path as a resize. Format is not compared.
bool missingMapsSizeMatches(const TextureResource* texture, const PaintingTile& tile)
{
    if (!texture)
        return false;
    const rux::TextureDesc& desc = texture->getTexture().getDesc();
    return desc.width == tile.width && desc.height == tile.height;
}

} // namespace

// Fills in a draw over the flat normal. A null bump must be turned away here because its size is
// read below; a null target or flat normal is caught by the overload this calls.
bool renderBumpToNormal(BumpToNormalShaders& shaders, rux::Texture* target, const rux::Texture* bump, float weight)
{
    if (!bump)
        return false;
    BumpToNormalDraw draw;
    draw.target = target;
    draw.base = missingMapsFlatNormal(shaders);
    draw.bump = bump;
    const rux::TextureDesc& bumpDesc = bump->getDesc();
    // One bump texel in tile coordinates, e.g. 1/16 = 0.0625 for a bump 16 wide. The lower bound
    // of 1 avoids dividing by zero.
    draw.pixelSize[0] = 1.0f / float(std::max(uint32_t(bumpDesc.width), 1u));
    draw.pixelSize[1] = 1.0f / float(std::max(uint32_t(bumpDesc.height), 1u));
    draw.weight = weight;
    // Decoded as 2c - 1, the flat normal's 128 gives 1/255 rather than 0; 1.5/255 lies just above
    // that, so a flat bump stays flat.
    draw.flatTilt = 1.5f / 255.0f;
    return renderBumpToNormal(shaders, draw);
}

bool renderBumpToNormal(BumpToNormalShaders& shaders, const BumpToNormalDraw& draw)
{
    // The base is sampled while the target is written, so they may not be the same texture.
    if (!draw.target || !draw.bump || !draw.base || draw.base == draw.target)
        return false;
    const bool lowPrecision = ChannelFormat::isLowPrecision(draw.target->getDesc().format);
    // The defines are bits that select a shader variant. The parameters set below have to follow
    // the same two conditions, since the clip mask and dither seed are bound just for their
    // variants.
    rux::Shader* shader =
        shaders.pile.getShader((lowPrecision ? shaders.dither : 0u) | (draw.clip ? shaders.clipTest : 0u));
    if (!shader)
        return false;
    rux::OutputDesc desc;
    desc.attachments[0].texture = draw.target;
    rux::Output output;
    if (!output.create(desc))
        return false;
    rux::Render::setOutput(&output);
    rux::Render::setShader(shader);
    bindIdentityViewportParams();
    rux::Render::setParam2f(RUX_PARAM("uPixelSize"), draw.pixelSize);
    rux::Render::setParam1f(RUX_PARAM("uBumpWeight"), draw.weight);
    rux::Render::setParam1f(RUX_PARAM("uFlatTilt"), draw.flatTilt);
    rux::Render::setParamTex(RUX_PARAM("tNormalMap"), draw.base);
    rux::Render::setParamTex(RUX_PARAM("tBumpMap"), draw.bump);
    if (draw.clip)
        rux::Render::setParamTex(RUX_PARAM("tClipMask"), draw.clip);
    // The seed is constant, so drawing the same input again gives the same dither.
    if (lowPrecision) {
        const float seed[2] = {0.0f, 0.0f};
        rux::Render::setParam2f(RUX_PARAM("uLayerDitherSeed"), seed);
    }
    // No vertex data is bound: the vertex shader has to place the three vertices by itself.
    rux::Render::setVertexLayout(nullptr);
    rux::Render::draw(3);
    rux::Render::setShader(nullptr);
    // `output` is a local, so it must be unbound before it goes out of scope.
    rux::Render::setOutput(nullptr);
    return true;
}

// Contrast is left out on purpose of this hash's role: it affects the second stage alone. The mesh
// hash is read as stored, so updateLinkedMeshesHash() has to run first when meshes may have
// changed.
uint64_t computeIntermediateGeneratedInputMapHash(const LayerProject& project, uint32_t id)
{
    Hash h;
    for (const PaintingTile& tile : project.paintingTiles)
        h.mix(tile.tile.u).mix(tile.tile.v).mix(tile.width).mix(tile.height);
    h.mix(missingMapsInputHash(project, INPUT_NORMAL)).mix(missingMapsInputHash(project, INPUT_BUMP));
    h.mix(project.linkedMeshes.meshesHash).mix(project.options.thands).mix(project.options.b2nwt);
    const SyncPointOptions& options = project.syncPointOptions;
    if (id == INPUT_AO)
        h.mix(options.occlusionScale).mix(options.occlusionQuality);
    else if (id == INPUT_HEIGHT)
        h.mix(options.heightScale);
    else if (id == INPUT_CURVATURE)
        h.mix(options.curvatureScale);
    return h.mix(id).value;
}

uint64_t computeGeneratedInputMapHash(const LayerProject& project, uint32_t id)
{
    // Starting from the intermediate hash means anything that outdates the intermediate also
    // outdates the final map. Changing heightContrast, by contrast, alters this value for
    // INPUT_HEIGHT and leaves the intermediate hash equal.
    Hash h(computeIntermediateGeneratedInputMapHash(project, id));
    const SyncPointOptions& options = project.syncPointOptions;
    if (id == INPUT_AO)
        h.mix(options.occlusionContrast);
    else if (id == INPUT_HEIGHT)
        h.mix(options.heightContrast);
    else if (id == INPUT_CURVATURE)
        h.mix(options.curvatureContrast);
    return h.value;
}

bool renderMissingInputMaps(LayerProject& project, BumpToNormalShaders& shaders)
{
    const std::vector<InputMapID>& derived = SurfaceReconstruction::getSupportedInputMaps();
    InputMap* normal = missingMapsSource(project, INPUT_NORMAL);
    InputMap* bump = missingMapsSource(project, INPUT_BUMP);
    if (!normal && !bump) {
        for (InputMapID id : derived)
            if (project.inputMaps[id].isGenerated())
                project.inputMaps[id].clearMap();
        // Clearing maps does not count as making them, so the answer is false even when slots were
        // emptied.
        return false;
    }
    // Must come before the hashes are computed below, as they mix in the stored mesh hash.
    project.updateLinkedMeshesHash();
    const std::vector<PaintingTile> tiles = project.paintingTiles;

    SurfaceReconstruction::Context context;
    context.options = project.syncPointOptions;
    context.meshes = &project.linkedMeshes;
    // Kept until the maps are made: the context only points at them.
    std::vector<SmartReference<TextureResource>> bumpNormals;
    // Zero or negative falls back to 1, since the weight is divided by this.
    const float b2nwt = project.options.b2nwt > 0.0f ? project.options.b2nwt : 1.0f;
    for (const PaintingTile& tile : tiles) {
        // Rows (v) come first, columns (u) second: a tile at u = 1, v = 0 needs a grid of at least
        // 1 by 2.
        context.tileGrid[0] = std::max(context.tileGrid[0], int32_t(tile.tile.v) + 1);
        context.tileGrid[1] = std::max(context.tileGrid[1], int32_t(tile.tile.u) + 1);
        // The choice is made per tile: a valid normal wins, and other tiles fall through to the
        // bump map even when a Normal map is enabled.
        if (normal && normal->valid(tile.tile)) {
            context.sourceNormals[tile.tile] = &normal->getValidTexture(tile.tile)->getTexture();
            context.leftHandedTiles[tile.tile] = project.options.thands == 1;
            continue;
        }
        const TextureResource* bumpTexture = bump ? bump->getValidTexture(tile.tile) : nullptr;
        // A tile without a bump texture is converted from flat grey, so it still gets a normal.
        const rux::Texture* source = bumpTexture ? &bumpTexture->getTexture() : LayerUtil::getFlatGrayTexture();
        SmartReference<TextureResource> made =
            TextureResource::create(missingMapsTileDesc(INPUT_NORMAL, tile), nullptr, 0, tile.tile.toUDIMIndex());
        if (!made || !source)
            continue;
        // A 2048 tile with a 1024 bump and b2nwt 2 gives 2048 / 1024 / 2 = 1. A smaller weight
        // tilts the normal more, so raising b2nwt steepens the result.
        const float weight = float(tile.width) / float(std::max(uint32_t(source->getDesc().width), 1u)) / b2nwt;
        if (!renderBumpToNormal(shaders, &made->getTexture(), source, weight)) {
            Log::warning("Bump to normal failed on tile %u: its derived maps see no normal",
                         tile.tile.toUDIMIndex());
            continue;
        }
        context.sourceNormals[tile.tile] = &made->getTexture();
        // The conversion writes right-handed normals whatever the bump map's flag says.
        context.leftHandedTiles[tile.tile] = false;
        bumpNormals.push_back(made);
    }

    bool worked = false;
    for (InputMapID id : derived) {
        // A working copy: the new hashes and texture set reach the project through setInputMap()
        // at the end of the loop body.
        InputMap slot = project.inputMaps[id];
        if (!slot.isGenerated())
            continue;
        const uint64_t generated = computeGeneratedInputMapHash(project, id);
        bool sizesMatch = slot.textureSet != nullptr;
        // The && stops before `textureSet` is dereferenced when it is null.
        for (const PaintingTile& tile : tiles)
            sizesMatch = sizesMatch && missingMapsSizeMatches(slot.textureSet->at(tile.tile), tile);
        if (generated == slot.generatedHash && sizesMatch)
            continue;
        // With matching sizes the existing final textures are drawn into again, so pointers to
        // them stay valid.
        if (!sizesMatch) {
            TextureResourceSet::TextureList finals;
            for (const PaintingTile& tile : tiles)
                finals.push_back(
                    TextureResource::create(missingMapsTileDesc(id, tile), nullptr, 0, tile.tile.toUDIMIndex()));
            slot.textureSet = TextureResourceSet::create(finals);
        }
        const uint64_t intermediate = computeIntermediateGeneratedInputMapHash(project, id);
        const std::map<UDIMTile, SmartReference<TextureResource>>* kept =
            project.getIntermediateGeneratedInputMap(id);
        std::map<UDIMTile, SmartReference<TextureResource>> intermediates = kept ? *kept : decltype(intermediates)();
        // One missing or resized tile sets this for the whole map: the intermediate stage then
        // runs over every tile, not just that one.
        bool remake = intermediate != slot.intermediateHash || intermediates.empty();
        for (const PaintingTile& tile : tiles) {
            // operator[] adds a null entry for a tile not seen before, which the size check then
            // treats as a mismatch.
            SmartReference<TextureResource>& texture = intermediates[tile.tile];
            if (!missingMapsSizeMatches(texture.get(), tile)) {
                texture = TextureResource::create(missingMapsTileDesc(id, tile), nullptr, 0, tile.tile.toUDIMIndex());
                remake = true;
            }
        }
        std::map<UDIMTile, rux::Texture*> intermediateTargets, finalTargets;
        for (const PaintingTile& tile : tiles) {
            // Textures that could not be created are left out of the target lists, so no null
            // pointers are passed on.
            if (TextureResource* t = intermediates[tile.tile].get())
                intermediateTargets[tile.tile] = &t->getTexture();
            if (TextureResource* t = slot.textureSet->at(tile.tile))
                finalTargets[tile.tile] = &t->getTexture();
        }
        if (remake)
            SurfaceReconstruction::generateIntermediateResult(context, intermediateTargets, id);
        // `intermediateTargets` holds raw pointers into these textures and is used on the next
        // line, so the project has to keep the references it is handed here.
        project.setIntermediateGeneratedInputMap(id, std::move(intermediates));
        SurfaceReconstruction::applyBlendAndContrast(context, intermediateTargets, finalTargets, id);
        // Both hashes are stored along with the textures they describe; the next call compares
        // against them to decide what to skip.
        slot.generatedHash = generated;
        slot.intermediateHash = intermediate;
        project.setInputMap(id, slot);
        worked = true;
    }
    if (worked)
        rux::Render::finish();
    return worked;
}

} // namespace qorv
