#pragma once

// One bake of one output unit (the single texture set, one material's set or one UDIM
// tile): a copy of the settings, the mesh pairings, the passes to run with one result
// each, and the counters of the staged engine. The bake project makes one per output
// unit and hands it to the bake queue, which advances it with Baker::process.
//
// Main thread only. Passes are not owned: they live with the bake project.

#include "bake/engine/BakerDesc.h"
#include "bake/engine/BakerPSDLayers.h"
#include "bake/engine/BakerPostTask.h"
#include "core/SmartReference.h"
#include "core/Vector.h"
#include "image/texture/TextureResource.h"
#include "rux/src/Buffer.h"
#include "rux/src/Output.h"
#include "rux/src/States.h"
#include "rux/src/Texture.h"
#include "rux/src/TextureDesc.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qorv {

class BakerPass;
class BakerPassNormalHelper;
class ShaderResource;
struct BakerDestinationMesh;
struct BakerRasterSource;
struct SubMeshRenderable;
class Material;
class SubMeshSceneObject;

class BakerState : public SmartReferenceObject {
public:
    // One map in progress: its texture (registered under the map's output path), the
    // texture with the shared depth buffer, and the texture alone.
    struct Result {
        SmartReference<TextureResource> texture;
        rux::Output output;
        rux::Output mapOutput;
    };

    // Copies the settings and groups, clamps `samples` to 1..32 and routes the passes:
    // a pass whose output path is still a registered resource (its map is displayed
    // somewhere) is baked in the first batch, every other pass is deferred and baked
    // alone later; with no registered pass the first deferred one starts.
    BakerState(const BakerDesc& desc, std::vector<BakerGroup> groups, const std::vector<BakerPass*>& passes);
    ~BakerState() override;
    BakerState(const BakerState&) = delete;
    BakerState& operator=(const BakerState&) = delete;

    // The absolute output path of the map with this suffix in this state; empty (an
    // error logged) when the suffix or the tile name is "." or "..".
    std::string getPath(const std::string& suffix) const;
    // outputPath without its extension, then separator and name part (the suffix and
    // the tile name placed by tile mode and position), then the extension; absolute.
    // Every name part is made safe first: "/", "\", NUL and control characters become
    // "_". A part that is "." or ".." is refused: empty result, error logged.
    static std::string getPath(const std::string& outputPath, const std::string& suffix, const std::string& tileName,
                               uint8_t tileMode, uint8_t tileNameAfterMap, uint8_t tileSeparator);

    // Clip = uv * (x, y) + (z, w): the state's tile fills the target, v = 0 on its
    // first row, so written files are flipped vertically.
    vec4 getLayoutBase() const;
    // The layout base jittered by the sample table entry of sampleIndex % samples.
    vec4 getLayout() const;
    // Share of the bake's sample iterations done, 0..1 (0 when there is nothing to do).
    float getProgress() const;
    // Reduces the trace scene to the sources of group `groupIndex` (or, ignoring
    // groups, of every group not excluded from that); false when there are none or the
    // trace scene cannot be updated (the trace scene is then cleared).
    bool rebuildRTScene(bool ignoreGroups, uint32_t groupIndex);
    // Draws every destination sub-mesh of the groups that have both destinations and
    // sources, group by group, with the program and parameters already bound;
    // `beforeGroup`, when given, runs with each such group's index before its meshes.
    void drawDestinationMeshes(const std::function<void(uint32_t)>& beforeGroup = nullptr) const;
    // The index in `renderables` of the destination's own part (the same sub-mesh of the
    // same mesh object), or -1 when it is no source of the bake.
    int32_t ownRenderable(const SubMeshSceneObject& destination) const;
    // The material source part `index` of `renderables` is baked with: its entry of
    // `renderableMaterials` when set, else the part's own.
    Material* materialOf(size_t index) const;

    // Colour and alpha = source x blend constant + destination x (1 - constant): with
    // the constant 1 / (n + 1) at sample n a map stays the mean of its samples.
    // Made on first use.
    rux::BlendState& getAccumulateBlend();

    // The scratch made like `like` (size, format, sRGB) and a target over it, kept while
    // it matches; false (logged) when the device refuses it.
    bool ensureScratch(const rux::TextureDesc& like);

    // Submits the recorded work and waits for the submission four before it: at most
    // four flushes in flight (gpuFences).
    void flushGpu();

    // One full-size draw of the map: max(1, width * height >> 22) work units.
    static uint16_t computeCostPerMap(uint32_t width, uint32_t height);

    BakerDesc desc;
    std::vector<BakerGroup> groups;
    std::vector<BakerPass*> passes;
    std::vector<BakerPass*> deferredPasses;
    std::vector<Result> results;

    // Intersection record packing (bake/engine/BakerPacking.h).
    uint32_t renderableBits = 0;
    uint32_t triangleBits = 0;
    uint32_t barycentricBits = 0;
    float barycentricScale = 0.0f;

    int64_t budget = 0;
    uint16_t costPerMap = 1;
    int64_t pendingWork = 0;
    bool intersectionsReady = false;
    bool intersectionsReported = false;     // coverage and misses logged (once a bake)
    bool uncoveredUVs = false;              // the destinations' UVs drew no texel
    double unmetTexelShare = 0.0;           // of the drawn texels, those whose ray met no source
    uint32_t sampleStep = 1;
    uint32_t stage = 0;
    uint32_t sampleIndex = 0;
    uint32_t passIndex = 0;
    uint32_t progressDone = 0;

    BakerPostTaskQueue postTasks;
    BakerPostTaskQueue writeTasks;
    BakerPSDLayers psdLayers;
    rux::BlendState accumulateBlend;

    // GPU work resources the engine makes at its first stage (bake/engine/Baker.h).
    rux::RenderBuffer depth;                // map size, shared by every result's output
    rux::Texture scratch;                   // soften ping-pong, in the map's format
    rux::Output scratchOutput;
    rux::Texture dilationMap;               // nearest covered texel's centre, (0, 0): none
    rux::Texture dilationScratch;           // jump-flood ping-pong
    rux::Output dilationOutput;             // dilationMap as colour (the seeds)
    rux::Output dilationStorage;            // dilationMap for compute writes
    rux::Output dilationScratchStorage;     // dilationScratch for compute writes
    rux::RasterState rasterState;           // solid, no culling
    rux::RasterState rasterStateScissor;    // the same, within the scissor rectangle
    // Some source material has a ray-traced bevel: material maps may then be shaded in tiles.
    bool hasBevel = false;
    // Each distinct source material's "Bevel Width (mm)" in scene units, in the source
    // table's material order (bake/engine/BakerSourceGeometry.h), and as a raw buffer of
    // floats (at least four) for the passes.
    std::vector<float> bevelWidths;
    rux::Buffer bevelBuffer;
    // The source materials' shading normals (bake/engine/BakerPassNormalHelper.h): the
    // pass exists only when some source material has normal detail; then materialNormals
    // is a float target of the map's size, else a 1 x 1 stand-in that stays bound.
    // scratchGeneration counts renders into it, the pass's stamp tells a current one.
    std::unique_ptr<BakerPassNormalHelper> normalsPass;
    rux::Texture materialNormals;
    rux::Output materialNormalsOutput;
    int64_t scratchGeneration = 0;
    rux::DepthStencilState depthState;      // less, with depth writes
    // The traced intersections (bake/engine/BakerIntersections.cpp), made at the first
    // stage when a pass reads them.
    rux::Texture intersections;             // RG32_UINT: one packed record a texel, 0 not drawn
    rux::Output intersectionsOutput;
    SmartReference<ShaderResource> intersectShader;
    std::vector<const SubMeshRenderable*> renderables;  // the groups' sources, in record order
    // Parallel to renderables: in "Low to Low" the source material of a part that shows a
    // result material (the baked maps would otherwise be baked from themselves); null
    // keeps the part's own.
    std::vector<SmartReference<Material>> renderableMaterials;
    std::vector<uint32_t> groupFirstRenderable;         // index in renderables of each group's first
    rux::Buffer sourceGeometry;                          // bake/engine/BakerSourceGeometry.h
    rux::Buffer hemisphereRays;                          // BakerSamples::HemisphereRays, 16 bytes a ray
    // Per group, parallel to its destinations; null entries draw nothing.
    std::vector<std::vector<std::unique_ptr<BakerDestinationMesh>>> destinationMeshes;
    // Cages: per group the sub-meshes of its cage meshes laid out in UV space (null
    // entries draw nothing), drawn before each trace into cagePositions (the cage point
    // a texel, alpha 0 where no cage covers it). noCagePositions (1 x 1) stands bound
    // for groups without a cage.
    std::vector<std::vector<std::unique_ptr<BakerDestinationMesh>>> cageMeshes;
    rux::Texture cagePositions;
    rux::Output cagePositionsOutput;
    rux::Texture noCagePositions;
    // "UV Matching" and "Low to Low": per group the parts drawn at their own UVs for the
    // records (bake/engine/BakerRasterSource.h) instead of rays; null entries draw nothing.
    std::vector<std::vector<std::unique_ptr<BakerRasterSource>>> rasterSources;
    SmartReference<ShaderResource> cagePrepShader;
    uint64_t gpuFences[4] = {0, 0, 0, 0};   // a modal bake keeps at most four flushes in flight
    uint32_t gpuFenceIndex = 0;
    int64_t startTime = 0;
};

}  // namespace qorv
