#pragma once

// The bake engine: turns a prepared bake state into finished map files a little at a
// time. The bake queue calls process with a work budget (1 a tick, 256 in a loop for a
// modal bake) until it returns true. Stages of the state:
//   0 init, 1 predilate, 2 passes (every pass per sample iteration), 3 reconstruct,
//   4 finish (alpha fill, soften, the pass's post task), 5 output (post tasks, file
//   writes, eviction, the next deferred pass), 6 complete (PSD, onComplete).
// Intersections are made for sample iterations with a pass that reads them: traced (a
// ray a texel from the low surface against the high) or, for "UV Matching" and "Low to
// Low", rasterised (each source part, or each low part itself, drawn at its own UVs
// gives the texels it covers its record). A group with cage meshes (the low meshes' UV layout
// around the high) casts each texel's ray from its cage point through the low surface
// instead of over the offset range.
//
// Main thread only; file writing runs on the job queue through the state's post-task
// queues.

#include "core/SmartReference.h"
#include "core/Vector.h"
#include "rux/src/States.h"
#include "rux/src/Texture.h"
#include "rux/src/TextureDesc.h"

#include <cstdint>
#include <string>

namespace qorv {

class BakerState;
class ShaderResource;
class TextureResource;
class TraceableScene;
struct BakerGroup;
struct UDIMTile;

class Baker {
public:
    static constexpr uint32_t kStageDone = 7;

    Baker();
    ~Baker();
    Baker(const Baker&) = delete;
    Baker& operator=(const Baker&) = delete;

    // Runs the stages as far as the budget allows; true once everything is finished
    // (onComplete has been called). The render target bound on entry is bound again on
    // return.
    bool process(BakerState& state, int64_t budget);
    // Ends every pass (their post tasks dropped unrun) and waits for the queued post
    // tasks and file writes, finishing them. Files are written whole or not at all.
    void cancel(BakerState& state);

    // The map texture registered under name: kept when its size and format match, else
    // made anew and registered (cleared to clearColor). Null (logged with map and size)
    // when it cannot be made.
    SmartReference<TextureResource> getTextureTarget(const std::string& name, bool sRGB, uint8_t format,
                                                     uint32_t width, uint32_t height, bool mipmapped,
                                                     const float clearColor[4], uint32_t tile, bool& created) const;

    // Renders into offsetMask (a render-target texture, R16 or wider) an estimate of the
    // offset mask for the group's destinations: per texel of their UV layout (of the UDIM
    // tile `tile`) the share of the group's offset range their rays may reach before
    // they would pass another part of the destinations' own surface (0.5 the range as
    // set, less where a part lies closer; texels no destination covers take the least
    // value within 4 texels, else 0.5). directionMask (may be null) shapes the rays as
    // in the bake; rays follow a mesh's bake vectors where it has them, as in the bake
    // (smoothCage makes or drops none). The trace scene is updated and left reduced to
    // the destinations' meshes. False (logged) without target, trace scene or ray-tracing data, or when
    // the group has no destination to draw.
    bool estimateCageMask(TextureResource* offsetMask, TextureResource* directionMask, const BakerGroup& group,
                          TraceableScene* traceScene, const float bounds[6], bool smoothCage,
                          const UDIMTile& tile) const;

private:
    void initState(BakerState& state) const;
    // The source record order, the record packing, the intersections texture, the trace
    // shader and the destination meshes; false (nothing made) when no pass reads hits.
    bool prepareIntersections(BakerState& state) const;
    // One packed record a texel into the state's intersections (0: no source met).
    void traceIntersections(BakerState& state) const;
    // The parts the rasterised forms draw, and their drawing.
    void prepareRasterSources(BakerState& state) const;
    void rasterIntersections(BakerState& state) const;
    // The masks that stand in for a destination without its own: offset 32767 (just
    // under 0.5, the range as set) and direction 65535 (the bake direction). Made on
    // first use; false when the device refuses them.
    bool ensureDefaultMasks() const;
    // The groups' cage meshes laid out for drawing and the textures their points go to.
    void prepareCages(BakerState& state) const;
    bool drawCage(BakerState& state, uint32_t group, const vec4& layout) const;
    // Logs, once a bake, UVs that cover no texel and the share of covered texels whose
    // ray met no source in the offset range (the bake goes on either way).
    void reportIntersections(BakerState& state) const;
    void processPasses(BakerState& state) const;
    void finishMaps(BakerState& state) const;
    bool output(BakerState& state) const;
    void flush(BakerState& state) const;
    bool predilate(BakerState& state) const;
    void dilate(BakerState& state, uint32_t resultIndex) const;
    void alpha(BakerState& state, uint32_t resultIndex) const;
    void filter(BakerState& state, uint32_t resultIndex, float sigma) const;

    SmartReference<ShaderResource> mFlatFillShader;
    SmartReference<ShaderResource> mFilterShader;
    SmartReference<ShaderResource> mDilatePrepShader;
    SmartReference<ShaderResource> mDilateJFAShader;
    SmartReference<ShaderResource> mDilateApplyShader;
    SmartReference<ShaderResource> mCopyShader;
    rux::BlendState mAlphaOpaqueBlend;
    rux::BlendState mAlphaKeepBlend;
    rux::BlendState mNoBlend;
    mutable rux::Texture mDefaultOffsetMask;
    mutable rux::Texture mDefaultDirectionMask;
};

}  // namespace qorv
