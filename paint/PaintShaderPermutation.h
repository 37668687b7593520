#pragma once

// Which program lays a batch of dabs into a stroke buffer: the permutation bits a brush
// and the paint situation ask for, folded into one 64-bit key per batch (no string work
// on the way), the defines each key builds with, and the process-wide cache of built
// programs with the warm-up that builds a brush's likely programs before its first dab.
//
// Main thread only.

#include "core/SmartReference.h"
#include "paint/BrushProjectionSettings.h"
#include "rux/src/ShaderResource.h"
#include "texproject/Channels.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace qorv {

class Brush;

enum PaintShaderBits : uint32_t {
    PaintUseTexture = 0x1,
    PaintUseOverlay = 0x2,
    PaintSticker = 0x4,
    PaintUseCompensationMap = 0x8,
    PaintUseW = 0x10,
    PaintThinStroke = 0x20,
    PaintUseFalloff = 0x40,
    PaintOutputUVs = 0x80,
    PaintPixelMode = 0x100,
    PaintGenerateGeometry = 0x200,
    PaintUseStencil = 0x400,
    PaintPerSplotStencil = 0x800,
    PaintOutputDirection = 0x1000,
    // No define: they tell the transfer tools' programs apart.
    PaintTransferUpRotation = 0x20000,
    PaintTransferBorders = 0x40000,
    PaintSmudgeStrokeAlpha = 0x80000,
    PaintTube = 0x100000,
};

struct PaintShaderPermutation {
    uint32_t flags = 0;
    BrushProjectionSettings projection;  // only the projection and normal modes matter
    uint8_t splotCount = 1;              // dabs one draw carries, 1..13
    bool previewGeometry = false;        // the warm-up's preview square
};
static_assert(sizeof(PaintShaderPermutation) == 24);

// What the key adjustment reads of the engine and the project.
struct PaintShaderSituation {
    bool projectWithoutMeshes = false;
    bool previewStroke = false;
    bool fitToBrush = false;  // the material surface places its content by brush
    bool transferTool = false;
    bool transferUpRotation = false;
    bool transferHandlesBorders = false;
    bool smudgeStrokeAlpha = false;
    ChannelBitmask activeChannels{0xFFFFFFu};
};

// A permutation as the situation adjusts it, with its cache key.
struct PaintShaderKey {
    uint32_t flags = 0;
    uint8_t splotCount = 1;
    uint8_t normalMode = 0;
    uint64_t hash = 0;
};
PaintShaderKey adjustPaintShaderKey(const PaintShaderPermutation& permutation, const PaintShaderSituation& situation);
// FNV-1 steps from the normal mode over the flags' four bytes (lowest first) and the
// dab count.
uint64_t paintShaderKeyHash(uint8_t normalMode, uint32_t flags, uint8_t splotCount);
// The defines a key builds with, in their fixed order.
std::vector<ShaderResourceDesc::Define> paintShaderDefines(uint32_t flags, uint8_t normalMode, uint8_t splotCount);
const char* paintShaderVertexSource(uint32_t flags);
extern const char* const kPaintShaderFragmentSource;

// The permutation bits every batch of a brush shares (tip, compensation, screen
// projection, stencil, pixel mode, falloff).
uint32_t paintShaderBrushFlags(const Brush& brush);
// The 28 requests of the warm-up: thin or not, the brush's programs and the preview's,
// at the odd dab counts 1 to 13.
std::vector<PaintShaderPermutation> paintShaderWarmUp(const Brush& brush);

class PaintShaderCache {
public:
    using Builder = std::function<SmartReference<ShaderResource>(const char* vertex, const char* fragment,
                                                                 const ShaderResourceDesc& desc)>;
    // A running transfer tool may change the flags and the sources of a program it is
    // about to get; the program is still cached under the key from before.
    using TransferHook = std::function<void(uint32_t& flags, std::string& vertex, std::string& fragment,
                                            ShaderResourceDesc& desc)>;

    // The one the engine uses, building with ShaderResource::create. It goes with the
    // device (its programs and any transfer hook set on it) and the next call makes a
    // fresh one: keep no reference to it across a device restart.
    static PaintShaderCache& shared();

    explicit PaintShaderCache(Builder builder);

    // The program of the adjusted permutation, built on first request; the caller
    // finalizes it before binding. Whatever the builder returned stays cached.
    SmartReference<ShaderResource> getPaintShader(const PaintShaderPermutation& permutation,
                                                  const PaintShaderSituation& situation);
    // Requests every warm-up permutation of `brush` once.
    void preloadShaderPermutations(const Brush& brush, const PaintShaderSituation& situation);
    size_t getLoadedShaderPermutations() const { return mStrokeShaders.size(); }
    // Lets every program go (the device is going).
    void clear() { mStrokeShaders.clear(); }
    void setTransferHook(TransferHook hook) { mTransferHook = std::move(hook); }

private:
    Builder mBuilder;
    TransferHook mTransferHook;
    std::map<uint64_t, SmartReference<ShaderResource>> mStrokeShaders;
};

}  // namespace qorv
