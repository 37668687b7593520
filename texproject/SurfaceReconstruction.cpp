/*
 * Derives occlusion, curvature and height maps from tiled normal maps, then blends them with
 * optional base maps under a contrast. packSourceNormals turns the normals into device textures
 * and a lookup table once per Context, and generateIntermediateResult draws the maps from these,
 * or computes them through SurfaceReconstructionMaps when the device route returns false.
 * applyBlendAndContrast carries the results to the final targets, tile by tile, again with a CPU
 * route behind the device one. The Context holds what passes between the steps, so intermediates
 * must be generated first unless the caller supplies its own. Device intermediates are kept as
 * plain pointers to the caller's targets, which must outlive the blend.
 */
#include "texproject/SurfaceReconstruction.h"

#include "core/Log.h"
#include "image/Image.h"
#include "image/ImageEditor.h"
#include "image/texture/LayerPaintSupport.h"
#include "image/texture/TextureResource.h"
#include "rux/src/AccelerationStructure.h"
#include "rux/src/DeviceResident.h"
#include "rux/src/Output.h"
#include "rux/src/Render.h"
#include "rux/src/RenderDevice.h"
#include "rux/src/ShaderResource.h"
#include "rux/src/Texture.h"
#include "texproject/FullTargetPass.h"
#include "texproject/GBuffer.h"
#include "texproject/LayerPaddingLUT.h"
#include "texproject/LinkedMeshes.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace qorv::SurfaceReconstruction {

// 1 GiB, or 1024 MiB. heightOnDevice compares its estimate with this before it creates a texture.
// It is a plain variable, so a lower value pushes more height maps to the CPU.
uint64_t heightMosaicByteCap = 1ull << 30;

namespace {

// The texture's first level as floats, `components` per texel; empty when it cannot be
// read back or converted.
std::vector<float> readReconstructionTexels(rux::Texture& texture, uint32_t components)
{
    SmartReference<Image> image = LayerPaintSupport::downloadTexture(texture, false);
    if (!image)
        return {};
    // Whatever the stored format, this gives four floats per texel, so the copy below can use a
    // fixed stride. `components` must not exceed 4. With 3 components, texel 1 is read from p[4]
    // to p[6] and written to out[3] to out[5].
    SmartReference<Image> floats = ImageEditor::convertPixelFormat(image.get(), ImageFormat::RGBA_FLOAT32);
    if (!floats || !floats->getData())
        return {};
    const size_t count = size_t(floats->getWidth()) * floats->getHeight();
    const float* p = reinterpret_cast<const float*>(floats->getData());
    std::vector<float> out(count * components);
    for (size_t i = 0; i < count; ++i)
        for (uint32_t c = 0; c < components; ++c)
            out[i * components + c] = p[4 * i + c];
    return out;
}

// Writes a single-channel map into the texture's first level, in the texture's format.
bool writeReconstructionMap(rux::Texture& texture, const SurfaceMap& map)
{
    // The map is copied texel for texel with no resampling, so the sizes have to agree exactly. A
    // mismatch leaves the texture untouched.
    const rux::TextureDesc& desc = texture.getDesc();
    if (desc.width != map.width || desc.height != map.height) {
        Log::warn("SurfaceReconstruction: a %ux%u target does not fit the %ux%u map", desc.width, desc.height,
                  map.width, map.height);
        return false;
    }
    ImageDesc floatDesc(map.width, map.height, ImageFormat::R_FLOAT32);
    SmartReference<Image> image(Image::create(floatDesc, "SurfaceReconstruction"));
    if (!image || !image->getData())
        return false;
    // Copies as many floats as the map holds, so `values` must not have more than width x height
    // entries or the write runs past the image.
    std::memcpy(image->getData(), map.values.data(), map.values.size() * sizeof(float));
    SmartReference<Image> converted =
        desc.format == ImageFormat::R_FLOAT32 ? image : ImageEditor::convertPixelFormat(image.get(), desc.format);
    if (!converted || !converted->getData())
        return false;
    // The staging texture keeps the target's size and format so that one can be copied into the
    // other. It is reduced to one level, since the image holds just that, and sheds the flags that
    // a copy source has no use for.
    rux::TextureDesc upload = desc;
    upload.mipLevels = 1;
    upload.renderTarget = false;
    upload.loadStore = false;
    upload.global = false;
    rux::Texture staging;
    if (!staging.create(upload, converted->getData()))
        return false;
    return texture.copyFrom(staging);
}

// The blend-and-contrast programs: bit 0 AO, 1 HEIGHT, 2 CURVATURE (at most one), bit 3
// USE_INPUT. Made once each, released with the device.
struct BlendContrastPrograms;
ShaderResource* blendContrastProgram(uint32_t selection)
{
    // The mask keeps the slot index within the 16 slots. The slot is returned by reference, so
    // assigning to `program` below fills it for later calls.
    SmartReference<ShaderResource>& program = deviceResidentSlot<BlendContrastPrograms, 16>(selection & 15);
    if (!program) {
        // The selection bits become defines: 9 is 1 + 8 and yields AO with USE_INPUT, while 2
        // yields HEIGHT alone.
        ShaderResourceDesc desc;
        static const char* const kKinds[3] = {"AO", "HEIGHT", "CURVATURE"};
        for (uint32_t bit = 0; bit < 3; ++bit)
            if (selection & (1u << bit))
                desc.defines.emplace_back(kKinds[bit], "");
        if (selection & 8u)
            desc.defines.emplace_back("USE_INPUT", "");
        program = ShaderResource::create("data/shader/paint/quad.vert", "data/shader/paint/layer/syncblendcontrast.frag",
                                         desc);
    }
    // finalize() is asked on each request. A program that could not be created leaves its slot
    // empty, so the next request tries again.
    return program && program->finalize() ? program.get() : nullptr;
}

// The final map of one tile drawn on the device from its intermediate texture and, when
// of the same size, the base texture. False when the program or the output is missing.
bool blendAndContrastOnDevice(InputMapID id, float contrast, rux::Texture& final, const rux::Texture& intermediate,
                              const rux::Texture* base)
{
    const rux::TextureDesc& f = final.getDesc();
    const rux::TextureDesc& i = intermediate.getDesc();
    if (!final.valid(false) || !intermediate.valid(false) || i.width != f.width || i.height != f.height)
        return false;
    // An unusable base is dropped, not treated as a failure: the tile is then drawn by the program
    // without USE_INPUT. This has to come before the program is chosen below.
    if (base && (!base->valid(false) || base->getDesc().width != f.width || base->getDesc().height != f.height))
        base = nullptr;
    const uint32_t kind = id == INPUT_AO ? 1u : id == INPUT_HEIGHT ? 2u : id == INPUT_CURVATURE ? 4u : 0u;
    ShaderResource* program = blendContrastProgram(kind | (base ? 8u : 0u));
    if (!program)
        return false;
    return drawFullTargetPass(final, program->getShader(), "Blend And Contrast", [&] {
        rux::Render::clear(rux::CLEAR_COLOR0, 0.0f, 0.0f, 0.0f, 1.0f);
        rux::Render::setParamTex(RUX_PARAM("tSyncIntermediate"), &intermediate);
        if (base)
            rux::Render::setParamTex(RUX_PARAM("tSyncBase"), base);
        rux::Render::setParam1f(RUX_PARAM("uSyncContrast"), contrast);
    });
}

// Declared without a body because it is just a template argument, one that tells these ten slots
// apart from those of BlendContrastPrograms.
struct ReconstructionPrograms;
ShaderResource* reconstructionProgram(uint32_t which)
{
    // 0 normal pack, 1 curvature, 2 occlusion, 3 height slopes, 4 height pyramid step,
    // 5 height relaxation, 6 height normalisation, 7 height range (compute); 8 and 9 the
    // normal pack across seams, 9 with the skirts' tangent reorientation.
    static const char* const kFiles[8] = {"data/shader/paint/layer/syncnormalpack.frag",
                                          "data/shader/paint/layer/synccurvature.frag",
                                          "data/shader/paint/layer/syncocclusion.frag",
                                          "data/shader/paint/layer/syncheightslope.frag",
                                          "data/shader/paint/layer/syncheightdown.frag",
                                          "data/shader/paint/layer/syncheight.frag",
                                          "data/shader/paint/layer/syncheightnormalization.frag",
                                          "data/shader/paint/layer/syncheightrange.comp"};
    if (which >= 10)
        return nullptr;
    SmartReference<ShaderResource>& program = deviceResidentSlot<ReconstructionPrograms, 10>(which);
    if (!program) {
        ShaderResourceDesc desc;
        // Number 9 passes this test as well as the next one, so it gets both defines. Numbers 8
        // and 9 share file 0 with the plain normal pack and differ from it by these defines alone.
        if (which >= 8)
            desc.defines.emplace_back("SEAMLESS");
        if (which == 9)
            desc.defines.emplace_back("TANGENT_REORIENTATION");
        const char* file = kFiles[which >= 8 ? 0 : which];
        // Number 7 is a compute program and is created from its one file; the others pair their
        // fragment file with the full-target vertex shader.
        program = which == 7 ? ShaderResource::create(file, desc)
                             : ShaderResource::create("data/shader/paint/quad.vert", file, desc);
    }
    return program && program->finalize() ? program.get() : nullptr;
}

// A full-target draw of the program into the texture, the parameters set by `params`.
template <typename Params>
bool drawReconstructionPass(rux::Texture& target, ShaderResource& program, const char* group, Params&& params)
{
    return drawFullTargetPass(target, program.getShader(), group, std::forward<Params>(params));
}

// Curvature or occlusion of every target tile in one draw each, the neighbours read
// through the global table. False when the program is missing or a draw could not run.
bool deriveOnDevice(Context& context, const std::map<UDIMTile, rux::Texture*>& targets, InputMapID id)
{
    ShaderResource* program = reconstructionProgram(id == INPUT_AO ? 2 : 1);
    if (!program)
        return false;
    // The passes reach neighbouring tiles through the index table, not through a texture parameter
    // per tile, so the packed normals of every tile go into the bound set, whichever targets are
    // drawn.
    std::vector<rux::Texture*> textures;
    for (auto& [tile, texture] : context.packedNormals)
        textures.push_back(texture.get());
    const int32_t radius = int32_t(std::ceil(SurfaceReconstructionMaps::curvatureRadius(context.options.curvatureScale)));
    const uint32_t directions = SurfaceReconstructionMaps::occlusionDirectionCount(context.options.occlusionQuality);
    // Negative scales are held at zero: a scale of 0.5 gives 5, and -0.5 gives 0.
    const float lift = std::max(0.0f, context.options.occlusionScale * 10.0f);
    rux::GlobalBindingSetDesc setDesc;
    setDesc.textures = textures.data();
    setDesc.textureCount = uint32_t(textures.size());
    rux::GlobalBindingSet set;
    if (!textures.empty())
        set.create(setDesc);
    set.bind();
    bool drawn = true;
    // Kept outside the loop so that consecutive tiles with the same radius share one buffer. The
    // contents depend on the direction count, fixed for this call, and on the radius, so a changed
    // radius is what forces a rebuild.
    rux::Buffer steps;
    uint32_t stepsRadius = 0;
    for (const auto& [tile, target] : targets) {
        if (!target)
            continue;
        const auto own = context.packedNormals.find(tile);
        const rux::TextureDesc& t = target->getDesc();
        if (own == context.packedNormals.end() || own->second->getDesc().width != t.width ||
            own->second->getDesc().height != t.height) {
            Log::warn("SurfaceReconstruction: tile %s has no source normals of its target's size",
                      tile.toString().c_str());
            continue;
        }
        // At least 1, so the table has one step or more for each direction even on a very small
        // tile.
        const uint32_t aoRadius = std::max(1u, SurfaceReconstructionMaps::occlusionRadius(t.width, t.height));
        if (id == INPUT_AO && (!steps.valid(false) || stepsRadius != aoRadius)) {
            // Per direction its (cos, sin) and its rounded texel steps, as the CPU takes
            // them, so both walk the same texels.
            std::vector<uint32_t> words;
            // Each direction takes 2 + 2 x aoRadius words. With 8 directions and a radius of 16
            // that is 34 words each and 272 in all, and direction j starts at word 34 x j. Angles
            // start one step in and end on the full turn: 4 directions give 90, 180, 270 and 360
            // degrees.
            for (uint32_t j = 0; j < directions; ++j) {
                const float a = float(j + 1) * 6.2831855f / float(directions);
                const float d[2] = {std::cos(a), std::sin(a)};
                uint32_t bits[2];
                // The buffer holds raw 32-bit words, so the floats go in by bit pattern. A numeric
                // conversion to uint32_t would destroy the fractions and the signs.
                std::memcpy(bits, d, sizeof bits);
                words.push_back(bits[0]);
                words.push_back(bits[1]);
                for (uint32_t step = 1; step <= aoRadius; ++step) {
                    // Rounded offsets can be negative. The cast through int32_t keeps their two's
                    // complement bits, so -3 is stored as 0xFFFFFFFD.
                    words.push_back(uint32_t(int32_t(std::lround(d[0] * float(step)))));
                    words.push_back(uint32_t(int32_t(std::lround(d[1] * float(step)))));
                }
            }
            rux::BufferDesc bufferDesc;
            bufferDesc.data = words.data();
            bufferDesc.size = words.size() * sizeof(uint32_t);
            bufferDesc.shaderStride = 4;
            bufferDesc.type = rux::BUFFER_SHADER_RAW;
            steps.destroy();
            if (!steps.create(bufferDesc)) {
                drawn = false;
                break;
            }
            stepsRadius = aoRadius;
        }
        // Plain copies for the lambda: it may not capture the loop's bindings.
        const int32_t uv[2] = {int32_t(tile.u), int32_t(tile.v)};
        // A failed draw does not stop the loop, but it makes the whole call return false, and
        // generateIntermediateResult then derives the map on the CPU for the complete set of
        // targets.
        drawn &= drawReconstructionPass(*target, *program, id == INPUT_AO ? "AO" : "Curvature", [&] {
            const int32_t grid[2] = {context.packedGrid[0], context.packedGrid[1]};
            rux::Render::setParamBuf(RUX_PARAM("bSyncNormalTiles"), &context.packedNormalTiles);
            rux::Render::setParam2i(RUX_PARAM("uSyncTileGrid"), grid);
            rux::Render::setParam2i(RUX_PARAM("uSyncTile"), uv);
            if (id == INPUT_AO) {
                rux::Render::setParamBuf(RUX_PARAM("bSyncOcclusionSteps"), &steps);
                rux::Render::setParam1i(RUX_PARAM("uSyncDirections"), int32_t(directions));
                rux::Render::setParam1i(RUX_PARAM("uSyncRadius"), int32_t(aoRadius));
                rux::Render::setParam1f(RUX_PARAM("uSyncLift"), lift);
            } else {
                rux::Render::setParam1i(RUX_PARAM("uSyncRadiusTexels"), radius);
            }
        });
    }
    // The break above also arrives here, so the set is unbound and destroyed on failure as well.
    // Keep early returns out of the stretch between bind and this point.
    set.unbind();
    set.destroy();
    return drawn;
}

// A float render target of the size (R32F, or RG32F for slopes).
std::unique_ptr<rux::Texture> heightTexture(uint32_t width, uint32_t height, bool slopes)
{
    // The sizes are narrowed to 16 bits below, so they must be checked beforehand; heightOnDevice
    // compares its mosaics with the device's largest texture dimension first.
    rux::TextureDesc desc;
    desc.width = uint16_t(width);
    desc.height = uint16_t(height);
    desc.format = slopes ? rux::PIXEL_FORMAT_RG_FLOAT32 : rux::PIXEL_FORMAT_R_FLOAT32;
    desc.renderTarget = true;
    desc.sampler.minifyFilter = 0;
    desc.sampler.magnifyFilter = 0;
    auto texture = std::make_unique<rux::Texture>();
    return texture->create(desc) ? std::move(texture) : nullptr;
}

// Height as the CPU derivation makes it, on the device: per group of same-size tiles a
// mosaic of their slopes, a pyramid down to 4 texels, coarse-to-fine relaxation with
// ping-pong textures, then one range over every tile and each tile scaled by it. False
// (nothing written) when a program, a texture or the mosaic's size is beyond reach.
bool heightOnDevice(Context& context, const std::map<UDIMTile, rux::Texture*>& targets)
{
    // By index: 0 draws slopes, 1 a pyramid step, 2 relaxes, 3 normalises and 4 finds the range.
    // They are fetched together so that a missing one ends the device route before a texture is
    // made.
    ShaderResource* programs[5] = {reconstructionProgram(3), reconstructionProgram(4), reconstructionProgram(5),
                                   reconstructionProgram(6), reconstructionProgram(7)};
    for (ShaderResource* program : programs)
        if (!program)
            return false;
    struct HeightMosaic {
        // Columns and rows count from tile 0, not from the first tile present, so gaps take up
        // room: tiles at u = 0 and u = 3 alone make a mosaic four columns wide.
        uint32_t tileWidth = 0, tileHeight = 0, columns = 0, rows = 0;
        std::vector<std::unique_ptr<rux::Texture>> slopes;  // per level, finest first
        std::unique_ptr<rux::Texture> height;                // the finest level's result
    };
    std::vector<HeightMosaic> mosaics;
    for (const auto& [tile, texture] : context.packedNormals) {
        const uint32_t w = texture->getDesc().width, h = texture->getDesc().height;
        auto found = std::find_if(mosaics.begin(), mosaics.end(),
                                  [w, h](const HeightMosaic& m) { return m.tileWidth == w && m.tileHeight == h; });
        if (found == mosaics.end()) {
            mosaics.emplace_back();
            // The search result is the end iterator here, and emplace_back may have moved the
            // storage, so the iterator is taken afresh.
            found = mosaics.end() - 1;
            found->tileWidth = w;
            found->tileHeight = h;
        }
        found->columns = std::max(found->columns, uint32_t(tile.u) + 1);
        found->rows = std::max(found->rows, uint32_t(tile.v) + 1);
    }
    // One mosaic beyond the limit sends the height of every tile to the CPU, not just that
    // group's. With a limit of 16384, four columns of 4096 fit and five, at 20480, do not.
    const uint32_t limit = rux::Render::getContext().maxTextureDimension;
    for (const HeightMosaic& m : mosaics)
        if (m.columns * m.tileWidth > limit || m.rows * m.tileHeight > limit)
            return false;
    // Device memory at the worst moment: every mosaic keeps its finest slopes (8 bytes a
    // texel) and its height (4) for the range pass; the one being relaxed also holds its
    // whole slope pyramid and two ping-pong levels (4 each) of its finest size.
    uint64_t kept = 0, working = 0;
    // `kept` is summed because finished mosaics stay until the range pass; `working` is a maximum
    // because they are relaxed one after another. A single 4096 x 4096 tile keeps 192 MiB and
    // works in 128 MiB plus a pyramid of about 43 MiB, some 363 MiB in all. Four such tiles in a 2
    // x 2 mosaic need about 1451 MiB, more than the default cap.
    for (const HeightMosaic& m : mosaics) {
        uint64_t w = uint64_t(m.columns) * m.tileWidth, h = uint64_t(m.rows) * m.tileHeight;
        const uint64_t finest = w * h;
        kept += 12 * finest;
        uint64_t pyramid = 0;
        // The same halving as the pyramid loop further down, so the two must change together.
        // Halves round up, and the shorter side decides the end: 8192 x 1024 stops at 32 x 4.
        while (std::min(w, h) > 4) {
            w = (w + 1) / 2;
            h = (h + 1) / 2;
            pyramid += 8 * w * h;
        }
        working = std::max(working, pyramid + 8 * finest);
    }
    if (kept + working > heightMosaicByteCap) {
        Log::warn("SurfaceReconstruction: the height mosaic needs %.2f MiB of device memory, more than the %.2f MiB "
                  "allowed; height is derived on the CPU",
                  double(kept + working) / 1048576.0, double(heightMosaicByteCap) / 1048576.0);
        return false;
    }

    std::vector<rux::Texture*> textures;
    for (auto& [tile, texture] : context.packedNormals)
        textures.push_back(texture.get());
    rux::GlobalBindingSetDesc setDesc;
    setDesc.textures = textures.data();
    setDesc.textureCount = uint32_t(textures.size());
    rux::GlobalBindingSet set;
    if (!textures.empty())
        set.create(setDesc);
    set.bind();
    const uint32_t passes = SurfaceReconstructionMaps::heightPassCount(context.options.heightScale);
    uint32_t draws = 0;
    // The count runs on across levels and mosaics: the 65th counted draw flushes and starts again
    // from zero. The start and relaxation draws are counted, the slope and pyramid draws are not.
    const auto flushEvery = [&draws] {
        // Long pass chains are handed to the device in pieces, not as one recording.
        if (++draws >= 65) {
            rux::Render::flush();
            draws = 0;
        }
    };
    // Once this turns false the remaining stages are skipped. The targets are first drawn in the
    // last loop, so a failure before that leaves them as they were for the CPU route.
    bool ok = true;
    for (HeightMosaic& m : mosaics) {
        uint32_t w = m.columns * m.tileWidth, h = m.rows * m.tileHeight;
        m.slopes.push_back(heightTexture(w, h, true));
        if (!m.slopes.back()) {
            ok = false;
            break;
        }
        const int32_t grid[2] = {context.packedGrid[0], context.packedGrid[1]};
        const int32_t tileSize[2] = {int32_t(m.tileWidth), int32_t(m.tileHeight)};
        ok &= drawReconstructionPass(*m.slopes.back(), *programs[0], "Height Slopes", [&] {
            rux::Render::setParamBuf(RUX_PARAM("bSyncNormalTiles"), &context.packedNormalTiles);
            rux::Render::setParam2i(RUX_PARAM("uSyncTileGrid"), grid);
            rux::Render::setParam2i(RUX_PARAM("uSyncTileSize"), tileSize);
        });
        while (ok && std::min(w, h) > 4) {
            // Taken before w and h are halved: the step is told the size of the level it reads,
            // while the new texture gets the halved one.
            const int32_t fine[2] = {int32_t(w), int32_t(h)};
            w = (w + 1) / 2;
            h = (h + 1) / 2;
            std::unique_ptr<rux::Texture> coarse = heightTexture(w, h, true);
            // A pointer to the texture itself. The vector holds unique_ptrs, so the push_back
            // below may move those but not the texture.
            rux::Texture* finer = m.slopes.back().get();
            ok = coarse && drawReconstructionPass(*coarse, *programs[1], "Height Pyramid", [&] {
                rux::Render::setParamTex(RUX_PARAM("tSyncFine"), finer);
                rux::Render::setParam2i(RUX_PARAM("uSyncFineSize"), fine);
            });
            // A level that could not be created is pushed as null. That does no harm, since `ok`
            // is false by then and the check after the loop leaves before the level is used.
            m.slopes.push_back(std::move(coarse));
        }
        if (!ok)
            break;
        // The passes are shared evenly between the levels, with one as the least. 100 passes over
        // 11 levels give 9 each, 99 in total; 5 passes over 11 levels still give 1 each, so 11 are
        // run.
        const uint32_t perLevel = std::max<uint32_t>(1, passes / uint32_t(m.slopes.size()));
        std::unique_ptr<rux::Texture> below;  // the coarser level's result
        // The decrement sits in the condition, so an unsigned index can count down through 0: with
        // 11 levels l runs from 10, the coarsest, to 0, the finest.
        for (size_t l = m.slopes.size(); ok && l-- > 0;) {
            rux::Texture* slopes = m.slopes[l].get();
            const rux::TextureDesc& d = slopes->getDesc();
            const int32_t size[2] = {int32_t(d.width), int32_t(d.height)};
            std::unique_ptr<rux::Texture> ping = heightTexture(d.width, d.height, false);
            std::unique_ptr<rux::Texture> pong = heightTexture(d.width, d.height, false);
            if (!ping || !pong) {
                ok = false;
                break;
            }
            const rux::Texture* coarser = below.get();
            // A level starts from the result of the coarser one in mode 1. The coarsest has none,
            // so it starts in mode 2 with the slopes bound in the height slot as a stand-by.
            ok &= drawReconstructionPass(*ping, *programs[2], "Height Start", [&] {
                rux::Render::setParamTex(RUX_PARAM("tSyncSlopes"), slopes);
                rux::Render::setParamTex(RUX_PARAM("tSyncHeight"), coarser ? coarser : slopes);
                rux::Render::setParam2i(RUX_PARAM("uSyncLevelSize"), size);
                rux::Render::setParam1i(RUX_PARAM("uSyncMode"), coarser ? 1 : 2);
            });
            flushEvery();
            for (uint32_t pass = 0; ok && pass < perLevel; ++pass) {
                const rux::Texture* from = ping.get();
                ok &= drawReconstructionPass(*pong, *programs[2], "Height Pass", [&] {
                    rux::Render::setParamTex(RUX_PARAM("tSyncSlopes"), slopes);
                    rux::Render::setParamTex(RUX_PARAM("tSyncHeight"), from);
                    rux::Render::setParam2i(RUX_PARAM("uSyncLevelSize"), size);
                    rux::Render::setParam1i(RUX_PARAM("uSyncMode"), 0);
                });
                // After the swap `ping` holds the newest height, so the result is found there
                // after an odd or an even number of passes. `from` is taken again in each pass for
                // that reason.
                std::swap(ping, pong);
                flushEvery();
            }
            // This releases the coarser height, which `coarser` pointed to, so it must wait until
            // the start draw has used it. `pong` is released at the end of the iteration.
            below = std::move(ping);
        }
        // Only the finest slopes are read again (by the range pass).
        m.slopes.resize(1);
        // The loop ended on level 0, so `below` is now the full-size height. Shrinking `slopes`
        // beforehand frees the coarse levels before the next mosaic starts, as the memory estimate
        // assumes.
        m.height = std::move(below);
        ok = ok && m.height;
        if (!ok)
            break;
    }

    rux::Buffer range;
    if (ok) {
        // The identities of an unsigned minimum and maximum: any first value replaces both. One
        // buffer serves all mosaics, so tiles of different sizes are scaled by the same range and
        // their heights stay comparable.
        const uint32_t start[2] = {0xFFFFFFFFu, 0u};
        rux::BufferDesc desc;
        desc.data = start;
        desc.size = sizeof(start);
        desc.shaderStride = 4;
        desc.type = rux::BUFFER_SHADER_RAW | rux::BUFFER_LOAD_STORE_RAW;
        ok = range.create(desc);
    }
    for (HeightMosaic& m : mosaics) {
        if (!ok)
            break;
        rux::OutputDesc outputDesc;
        outputDesc.loadStoreAttachments[0].buffer = &range;
        rux::Output output;
        if (!output.create(outputDesc)) {
            ok = false;
            break;
        }
        const rux::TextureDesc& d = m.height->getDesc();
        const int32_t size[2] = {int32_t(d.width), int32_t(d.height)};
        // This pass sets the output and the shader itself, so it remembers the current ones and
        // puts them back after the dispatch, before its own output is destroyed.
        rux::Output* previous = rux::Render::getOutput();
        rux::Shader* previousShader = rux::Render::getShader();
        rux::Render::setOutput(&output);
        rux::Render::setShader(&programs[4]->getShader());
        rux::Render::setParamTex(RUX_PARAM("tSyncSlopes"), m.slopes.front().get());
        rux::Render::setParamTex(RUX_PARAM("tSyncHeight"), m.height.get());
        rux::Render::setParam2i(RUX_PARAM("uSyncLevelSize"), size);
        // One group per 8 x 8 texels, rounded up so that a partial block at the edge is still
        // covered: 4096 texels take 512 groups and 100 take 13.
        rux::Render::dispatch((d.width + 7u) / 8u, (d.height + 7u) / 8u, 1);
        rux::Render::setShader(previousShader);
        rux::Render::setOutput(previous);
        output.destroy();
    }
    // Starts after the range pass has seen every mosaic. Scaling a tile earlier would use a range
    // that lacks the heights still to come.
    for (const auto& [tile, target] : targets) {
        if (!ok)
            break;
        if (!target)
            continue;
        // The init-capture makes an ordinary variable of `target`, because a structured binding
        // cannot be captured directly in C++17.
        const auto m = std::find_if(mosaics.begin(), mosaics.end(), [target = target](const HeightMosaic& x) {
            return x.tileWidth == target->getDesc().width && x.tileHeight == target->getDesc().height;
        });
        // A matching mosaic is not enough: it may have been built for other tiles of that size,
        // with a gap where this tile would be, so the tile's own normals are required too.
        if (m == mosaics.end() || !context.packedNormals.count(tile)) {
            Log::warn("SurfaceReconstruction: tile %s has no source normals of its target's size",
                      tile.toString().c_str());
            continue;
        }
        // The tile's corner within its mosaic: tile u = 2, v = 1 of size 1024 starts at (2048,
        // 1024).
        const int32_t offset[2] = {int32_t(uint32_t(tile.u) * m->tileWidth), int32_t(uint32_t(tile.v) * m->tileHeight)};
        const rux::Texture* height = m->height.get();
        ok &= drawReconstructionPass(*target, *programs[3], "Height Normalization", [&] {
            rux::Render::setParamTex(RUX_PARAM("tSyncHeight"), height);
            rux::Render::setParamBuf(RUX_PARAM("uSyncRange"), &range);
            rux::Render::setParam2i(RUX_PARAM("uSyncOffset"), offset);
        });
    }
    set.unbind();
    set.destroy();
    return ok;
}

}  // namespace

bool packSourceNormals(Context& context)
{
    // The flag is set before any work is done, so a failed attempt is not repeated for the same
    // Context. Later calls answer by whether the table was created.
    if (context.devicePacked)
        return context.packedNormalTiles.valid(false);
    context.devicePacked = true;
    if (!RenderDevice::isBooted())
        return false;
    ShaderResource* program = reconstructionProgram(0);
    if (!program)
        return false;
    // With seam data, skirt texels pack the normal of the island texel they copy, so
    // every pass reading across an island's border reads the surface, not what the map
    // holds outside it.
    ShaderResource* seamless =
        context.meshes && context.meshes->seamlessAvailable() ? reconstructionProgram(context.tangentReorientation ? 9 : 8)
                                                              : nullptr;
    bool missingWarned = false;
    // tileGrid holds rows first, then columns, and packedGrid keeps that order. Negative entries
    // count as zero, and the grid grows to cover each source tile: a 1 x 1 grid with a tile at u =
    // 3, v = 2 becomes 3 rows by 4 columns.
    int32_t rows = std::max(context.tileGrid[0], 0), columns = std::max(context.tileGrid[1], 0);
    for (const auto& [tile, texture] : context.sourceNormals) {
        rows = std::max(rows, int32_t(tile.v) + 1);
        columns = std::max(columns, int32_t(tile.u) + 1);
    }
    // The product is taken in 64 bits so that a huge grid cannot overflow and slip under the
    // limit. The table built below has a fixed number of slots.
    if (int64_t(rows) * columns > int64_t(SurfaceReconstructionMaps::kTileSlots)) {
        Log::warn("SurfaceReconstruction: the tile grid (%d x %d) exceeds the %u tile slots, no maps derived", columns,
                  rows, SurfaceReconstructionMaps::kTileSlots);
        return false;
    }
    context.packedGrid[0] = rows;
    context.packedGrid[1] = columns;
    // Two words per slot, the texture index plus one and then the size. A slot left at zero
    // therefore means that no tile is there, even though 0 is a possible texture index.
    std::vector<uint32_t> table(2 * SurfaceReconstructionMaps::kTileSlots, 0u);
    for (const auto& [tile, source] : context.sourceNormals) {
        // A negative coordinate would give a slot outside the table, so such tiles are left out
        // together with those that have no usable texture.
        if (!source || !source->valid(false) || tile.u < 0 || tile.v < 0)
            continue;
        const rux::TextureDesc& s = source->getDesc();
        rux::TextureDesc desc;
        desc.width = s.width;
        desc.height = s.height;
        desc.format = rux::PIXEL_FORMAT_RGBA8;
        desc.renderTarget = true;
        desc.sampler.minifyFilter = 0;
        desc.sampler.magnifyFilter = 0;
        auto packed = std::make_unique<rux::Texture>();
        // The passes find a tile by its global index. A texture without one could not be reached
        // through the table, so the tile is left out.
        if (!packed->create(desc) || packed->getGlobalResourceIndex() < 0)
            continue;
        // A tile's own handedness wins over the Context's general one. readSourceNormals chooses
        // in the same way, so the device and CPU routes see the same normals.
        const auto own = context.leftHandedTiles.find(tile);
        const bool leftHanded = own != context.leftHandedTiles.end() ? own->second : context.leftHanded;
        const rux::Texture* normals = source;  // the lambda may not capture the loop's bindings
        // The tile's padding lookup at the normals' size. A tile without a G-buffer, or
        // whose normals match no level, packs them as they are (with one warning for a
        // missing G-buffer): its maps are still derived.
        GBuffer* gbuffer = seamless ? context.meshes->getGBuffer(tile) : nullptr;
        uint32_t level = 0;
        if (gbuffer) {
            level = gbuffer->getLevel(s.width, s.height);
            if (!gbuffer->hasValidLevel(s.width, s.height) || !gbuffer->seamlessAvailable(level))
                gbuffer = nullptr;
        } else if (seamless && !missingWarned) {
            missingWarned = true;
            Log::warn("SurfaceReconstruction cannot proceed with source normal packing, missing GBuffer");
        }
        const LayerPaddingLUT* lut = nullptr;
        if (gbuffer) {
            gbuffer->inflate();
            lut = gbuffer->getPaddingLUT(level);
        }
        const bool drawn = drawReconstructionPass(*packed, lut ? *seamless : *program, "Pack Normals", [&] {
            // Scales for x and y, then their offsets, taking stored 0..1 values to -1..1. A
            // left-handed map has its y flipped: a stored 0.75 becomes 0.5 when right-handed and
            // -2 x 0.75 + 1 = -0.5 when left-handed.
            const float decode[4] = {2.0f, leftHanded ? -2.0f : 2.0f, -1.0f, leftHanded ? 1.0f : -1.0f};
            rux::Render::setParamTex(RUX_PARAM("tSyncSource"), normals);
            rux::Render::setParam4f(RUX_PARAM("uSyncDecode"), decode);
            if (lut) {
                lut->bindSkirtPadding();
                rux::Render::setParam1i(RUX_PARAM("uSyncSkirtCount"), int32_t(lut->skirtPixelCount));
            }
        });
        if (drawn && lut)
            ++context.seamlessPackedTiles;
        if (!drawn)
            continue;
        // Row by row: with 4 columns, tile u = 3, v = 2 takes slot 11, that is words 22 and 23.
        const size_t slot = size_t(tile.u) + size_t(tile.v) * size_t(columns);
        table[2 * slot] = uint32_t(packed->getGlobalResourceIndex()) + 1u;
        // Width in the low 16 bits, height in the high ones: 2048 x 1024 is stored as 0x04000800.
        table[2 * slot + 1] = uint32_t(desc.width) | (uint32_t(desc.height) << 16);
        // The texture moves into the Context last, because `packed` is null afterwards and its
        // index has to be read first. The Context must own it, as the table refers to it by index
        // alone.
        context.packedNormals[tile] = std::move(packed);
    }
    rux::BufferDesc bufferDesc;
    bufferDesc.data = table.data();
    bufferDesc.size = table.size() * sizeof(uint32_t);
    bufferDesc.shaderStride = 4;
    bufferDesc.type = rux::BUFFER_SHADER_RAW;
    return context.packedNormalTiles.create(bufferDesc);
}

const std::vector<InputMapID>& getSupportedInputMaps() { return SurfaceReconstructionMaps::getSupportedInputMaps(); }

ChannelFormat getFormat(InputMapID id, bool highPrecision)
{
    ChannelFormat format;
    switch (uint32_t(id)) {
    case INPUT_AO:
    case INPUT_CURVATURE:
    case INPUT_BUMP:
        // High precision adds a second 16-bit channel for these three maps; normals and height
        // have one format whichever is asked for.
        format = ChannelFormat(highPrecision ? ImageFormat::RG16 : ImageFormat::R16, false, false);
        break;
    case INPUT_NORMAL:
        format = ChannelFormat(ImageFormat::RGBA16, false, false);
        break;
    case INPUT_HEIGHT:
        format = ChannelFormat(ImageFormat::R16, false, false);
        break;
    default:
        break;
    }
    // Set after the switch so that it also covers ids that match no case: these maps hold
    // measurements, not colours.
    format.srgb = false;
    return format;
}

void readSourceNormals(Context& context)
{
    // `packed` doubles as the mark that the normals have been read. Source normals changed later
    // are not picked up while it exists.
    if (context.packed)
        return;
    context.packed = std::make_unique<SurfaceReconstructionMaps>();
    context.packed->options = context.options;
    for (const auto& [tile, texture] : context.sourceNormals) {
        if (!texture || !texture->valid(false))
            continue;
        std::vector<float> rgb = readReconstructionTexels(*texture, 3);
        const auto own = context.leftHandedTiles.find(tile);
        const bool leftHanded = own != context.leftHandedTiles.end() ? own->second : context.leftHanded;
        // The empty test comes first, so addTile is not called for a texture that could not be
        // read back. The tile is left out with a warning and the others go on.
        if (rgb.empty() ||
            !context.packed->addTile(tile, texture->getDesc().width, texture->getDesc().height, rgb, leftHanded))
            Log::warn("SurfaceReconstruction: the normals of tile %s cannot be read", tile.toString().c_str());
    }
}

bool generateIntermediateResult(Context& context, const std::map<UDIMTile, rux::Texture*>& targets, InputMapID id)
{
    // Turns other ids away before `id` is used as an index into the Context's per-map results.
    if (id != INPUT_AO && id != INPUT_CURVATURE && id != INPUT_HEIGHT)
        return false;
    // Device results of an earlier run go first. applyBlendAndContrast prefers them to CPU maps,
    // so stale ones would hide what the CPU route makes below.
    context.deviceIntermediates[id].clear();
    if ((id == INPUT_CURVATURE || id == INPUT_AO || id == INPUT_HEIGHT) && packSourceNormals(context) &&
        (id == INPUT_HEIGHT ? heightOnDevice(context, targets) : deriveOnDevice(context, targets, id))) {
        // The opposite case: the device route succeeded, so CPU maps from an earlier run must not
        // be found in place of its results.
        context.intermediates[id].clear();
        for (const auto& [tile, target] : targets)
            if (target && context.packedNormals.count(tile))
                context.deviceIntermediates[id][tile] = target;
        return !context.deviceIntermediates[id].empty();
    }
    readSourceNormals(context);
    // readSourceNormals returns at once when the normals are already read, so options changed
    // since then would be missed without this copy.
    context.packed->options = context.options;
    std::map<UDIMTile, SurfaceMap>& maps = context.intermediates[id];
    // The full set of maps stays in the Context, including tiles without a target, so the blend
    // can use them without a read-back. True is returned as soon as one target has been written.
    maps = context.packed->generate(id);
    bool written = false;
    for (const auto& [tile, target] : targets) {
        const auto found = maps.find(tile);
        if (target && found != maps.end())
            written |= writeReconstructionMap(*target, found->second);
    }
    return written;
}

bool applyBlendAndContrast(Context& context, const std::map<UDIMTile, rux::Texture*>& intermediates,
                           const std::map<UDIMTile, rux::Texture*>& finals, InputMapID id)
{
    if (uint32_t(id) >= 30)
        return false;
    // Also done when the tiles go on to blend on the device, because the next line and the CPU
    // route both use `packed`.
    readSourceNormals(context);
    context.packed->options = context.options;
    bool written = false;
    for (const auto& [tile, target] : finals) {
        if (!target)
            continue;
        SurfaceMap intermediate;
        // The caller's intermediate texture, else the one a device pass wrote.
        rux::Texture* givenTexture = nullptr;
        // The source is picked in order: the caller's texture, a kept device texture, then a CPU
        // map. A null pointer in the caller's map counts as not given and lets the kept texture
        // step in.
        if (const auto given = intermediates.find(tile); given != intermediates.end())
            givenTexture = given->second;
        if (const auto kept = context.deviceIntermediates[id].find(tile);
            !givenTexture && kept != context.deviceIntermediates[id].end())
            givenTexture = kept->second;
        const TextureResourceSet* baseSet = context.baseInputs[id].get();
        TextureResource* baseTexture = baseSet ? baseSet->at(tile) : nullptr;
        // A given intermediate texture blends on the device, without a read-back.
        if (givenTexture && RenderDevice::isBooted()) {
            // Occlusion and height use their contrast as it stands, while the curvature contrast
            // is multiplied by four: 0.25 arrives in the shader as 1.0.
            const float contrast = id == INPUT_AO       ? context.options.occlusionContrast
                                   : id == INPUT_HEIGHT ? context.options.heightContrast
                                                        : 4.0f * context.options.curvatureContrast;
            // A tile that fails here is not lost. It drops through to the CPU route, which reads
            // the same intermediate texture back.
            if (blendAndContrastOnDevice(id, contrast, *target, *givenTexture,
                                         baseTexture ? &baseTexture->getTexture() : nullptr)) {
                written = true;
                continue;
            }
        }
        if (givenTexture) {
            intermediate.width = givenTexture->getDesc().width;
            intermediate.height = givenTexture->getDesc().height;
            intermediate.values = readReconstructionTexels(*givenTexture, 1);
        } else if (const auto kept = context.intermediates[id].find(tile); kept != context.intermediates[id].end()) {
            intermediate = kept->second;
        }
        // Both tests are needed: a tile with no source at all has size 0 x 0 and no values, which
        // passes the size comparison and is caught by the empty one.
        if (intermediate.values.size() != size_t(intermediate.width) * intermediate.height ||
            intermediate.values.empty())
            continue;
        SurfaceMap base;
        if (TextureResource* b = baseTexture) {
            base.width = b->getTexture().getDesc().width;
            base.height = b->getTexture().getDesc().height;
            base.values = readReconstructionTexels(b->getTexture(), 1);
        }
        // A base that is absent or could not be read has no values and is passed as null, so the
        // tile is still blended, without a base.
        const SurfaceMap out = context.packed->blendAndContrast(id, intermediate, base.values.empty() ? nullptr : &base);
        written |= writeReconstructionMap(*target, out);
    }
    return written;
}

}  // namespace qorv::SurfaceReconstruction
