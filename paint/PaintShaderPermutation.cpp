/*
 * Turns a paint request into a shader program. The situation first adjusts a permutation into a
 * key, whose hash looks up the cache. On a miss the key picks the vertex source and the defines, a
 * transfer hook may alter the flags and paths, and the builder's result is stored under that hash.
 * The warm-up sends a brush's likely permutations down the same path. Because flags are adjusted
 * before hashing, requests that differ only in overridden bits share one program.
 */
#include "paint/PaintShaderPermutation.h"

#include "paint/Brush.h"
#include "rux/src/DeviceResident.h"

#include <memory>
#include <string>

namespace qorv {

namespace {

constexpr uint64_t kPaintShaderFnvPrime = 1099511628211ull;
// Anisotropic Dir.: strokes on it also write their direction.
constexpr int32_t kPaintShaderDirectionChannel = 16;
const char* const kPaintShaderNormalTests[4] = {"FACE", "VERTEX", "TANGENT_SPACE", "WORLD_SPACE"};

}  // namespace

const char* const kPaintShaderFragmentSource = "data/shader/paint/layerpaint3D.frag";

uint64_t paintShaderKeyHash(uint8_t normalMode, uint32_t flags, uint8_t splotCount)
{
    // The mode seeds the hash in place of the usual FNV offset basis, so mode 0, flags 0 and count
    // 1 give just 1.
    uint64_t h = normalMode;
    for (int byte = 0; byte < 4; ++byte)
        h = (h * kPaintShaderFnvPrime) ^ ((flags >> (8 * byte)) & 0xFFu);
    return (h * kPaintShaderFnvPrime) ^ splotCount;
}

PaintShaderKey adjustPaintShaderKey(const PaintShaderPermutation& p, const PaintShaderSituation& s)
{
    // The steps depend on their order: generated geometry sets the thin bit, and the texture test
    // after it takes the bit away again.
    uint32_t flags = p.flags;
    if (p.previewGeometry || s.projectWithoutMeshes)
        flags |= PaintThinStroke | PaintGenerateGeometry;
    // Textured tips are never thin.
    if (flags & PaintUseTexture)
        flags &= ~uint32_t(PaintThinStroke);
    if (!p.previewGeometry && p.projection.mode() == BrushProjectionMode::Sticker)
        flags |= PaintSticker;
    // Stickers, the compensation map and UV output lay one dab a draw.
    const uint8_t count =
        (flags & (PaintSticker | PaintUseCompensationMap | PaintOutputUVs)) ? uint8_t(1) : p.splotCount;
    // This comes after the dab count is settled, so a request for 9 dabs that gets PaintOutputUVs
    // here still has SPLOT_COUNT 9. A preview stroke holds back only the fit, not the transfer
    // tool.
    if (!p.previewGeometry && ((!s.previewStroke && s.fitToBrush) || s.transferTool))
        flags |= PaintOutputUVs;
    if (s.activeChannels.has(kPaintShaderDirectionChannel))
        flags |= PaintOutputDirection;
    // These switches count only while a transfer tool runs; otherwise values left set would split
    // the cache into keys with identical programs.
    if (s.transferTool) {
        if (s.transferUpRotation)
            flags |= PaintTransferUpRotation;
        if (s.transferHandlesBorders)
            flags |= PaintTransferBorders;
        if (s.smudgeStrokeAlpha)
            flags |= PaintSmudgeStrokeAlpha;
    }
    PaintShaderKey key;
    key.flags = flags;
    key.splotCount = count;
    key.normalMode = p.projection.normalMode;
    key.hash = paintShaderKeyHash(key.normalMode, flags, count);
    return key;
}

const char* paintShaderVertexSource(uint32_t flags)
{
    return flags & PaintSticker ? "data/shader/paint/stickerpaint.vert" : "data/shader/paint/layerpaint3d.vert";
}

std::vector<ShaderResourceDesc::Define> paintShaderDefines(uint32_t flags, uint8_t normalMode, uint8_t splotCount)
{
    std::vector<ShaderResourceDesc::Define> defines;
    defines.emplace_back("SPARSE_BUFFER_SIZE", "32");
    const bool overlay = (flags & PaintUseOverlay) != 0;
    // PaintSticker has no row because it acts through the vertex source.
    const struct {
        uint32_t bit;
        bool allowed;
        const char* name;
    } order[] = {
        {PaintUseTexture, true, "USE_TEXTURE"},
        {PaintUseCompensationMap, true, "USE_COMPENSATION_MAP"},
        {PaintUseOverlay, true, "USE_OVERLAY"},
        {PaintUseW, true, "USE_W"},
        {PaintThinStroke, true, "THIN_STROKE"},
        {PaintUseFalloff, true, "USE_FALLOFF"},
        // The overlay shows the brush, not what its stencil lets through.
        {PaintUseStencil, !overlay, "USE_STENCIL"},
        {PaintPerSplotStencil, !overlay, "PER_SPLOT_STENCIL"},
        {PaintOutputUVs, true, "OUTPUT_UVS"},
        {PaintOutputDirection, true, "OUTPUT_DIRECTION"},
        {PaintPixelMode, true, "PIXEL_MODE"},
        {PaintGenerateGeometry, true, "GENERATE_GEOMETRY"},
    };
    for (const auto& d : order)
        if ((flags & d.bit) && d.allowed)
            defines.emplace_back(d.name);
    // Modes from 4 up have no name in the table and leave TEST_NORMAL undefined.
    if (normalMode < 4)
        defines.emplace_back("TEST_NORMAL", kPaintShaderNormalTests[normalMode]);
    defines.emplace_back("SPLOT_COUNT", std::to_string(unsigned(splotCount)).c_str());
    return defines;
}

uint32_t paintShaderBrushFlags(const Brush& brush)
{
    uint32_t flags = PaintUseFalloff;
    if (brush.texture)
        flags |= PaintUseTexture;
    if (brush.projection.occlusion || brush.projection.distortionCompensation)
        flags |= PaintUseCompensationMap;
    if (brush.projection.mode() == BrushProjectionMode::Screen)
        flags |= PaintUseW;
    // An enabled stencil without a texture sets neither bit.
    if (brush.stencil.enabled && brush.stencil.texture) {
        flags |= PaintUseStencil;
        if (brush.symmetry.enabled)
            flags |= PaintPerSplotStencil;
    }
    if (brush.pixel)
        flags |= PaintPixelMode;
    return flags;
}

std::vector<PaintShaderPermutation> paintShaderWarmUp(const Brush& brush)
{
    const uint32_t base = paintShaderBrushFlags(brush);
    BrushProjectionSettings previewProjection;
    previewProjection.projectionMode = uint8_t(BrushProjectionMode::UV);
    previewProjection.normalMode = 1;
    std::vector<PaintShaderPermutation> requests;
    for (const bool thin : {false, true})
        for (const bool preview : {false, true})
            for (uint8_t count = 1; count <= 13; count += 2) {
                PaintShaderPermutation p;
                // The preview keeps just the brush's texture bit. Adjustment folds requests
                // together: a default brush ends with 21 programs, 14 of its own and 7 for the
                // preview, whose square is thin either way.
                p.flags = (preview ? base & PaintUseTexture : base) | (thin ? uint32_t(PaintThinStroke) : 0u);
                p.projection = preview ? previewProjection : brush.projection;
                p.splotCount = count;
                p.previewGeometry = preview;
                requests.push_back(p);
            }
    return requests;
}

PaintShaderCache& PaintShaderCache::shared()
{
    return *DeviceResident<PaintShaderCache>::get([] {
        return std::make_unique<PaintShaderCache>(
            [](const char* vertex, const char* fragment, const ShaderResourceDesc& desc) {
                SmartReference<ShaderResource> program = ShaderResource::create(vertex, fragment, desc);
                // A null program is passed on unnamed, and getPaintShader caches it like any
                // other, so that key is not tried again until clear().
                if (program)
                    program->setDebugName("LayerPaint3D");
                return program;
            });
    });
}

PaintShaderCache::PaintShaderCache(Builder builder) : mBuilder(std::move(builder)) {}

SmartReference<ShaderResource> PaintShaderCache::getPaintShader(const PaintShaderPermutation& permutation,
                                                                const PaintShaderSituation& situation)
{
    const PaintShaderKey key = adjustPaintShaderKey(permutation, situation);
    if (auto it = mStrokeShaders.find(key.hash); it != mStrokeShaders.end())
        return it->second;
    // The hook works on copies, so key.hash stays as it was. The vertex path is chosen before the
    // hook runs; a PaintSticker bit added there does not change it by itself.
    uint32_t flags = key.flags;
    std::string vertex = paintShaderVertexSource(flags);
    std::string fragment = kPaintShaderFragmentSource;
    ShaderResourceDesc desc;
    if (situation.transferTool && mTransferHook)
        mTransferHook(flags, vertex, fragment, desc);
    // The defines follow the hooked flags but the key's own dab count, and come after whatever the
    // hook put in desc.
    for (ShaderResourceDesc::Define& define : paintShaderDefines(flags, key.normalMode, key.splotCount))
        desc.defines.push_back(std::move(define));
    SmartReference<ShaderResource> program = mBuilder(vertex.c_str(), fragment.c_str(), desc);
    mStrokeShaders[key.hash] = program;
    return program;
}

void PaintShaderCache::preloadShaderPermutations(const Brush& brush, const PaintShaderSituation& situation)
{
    for (const PaintShaderPermutation& p : paintShaderWarmUp(brush))
        getPaintShader(p, situation);
}

}  // namespace qorv
