// On the device: every program of the paint engine's passes declares each parameter its
// binder sets. A parameter set by a name the program does not declare is dropped without
// a word, so a name changed on one side only leaves the pass drawing with a stale or zero
// value; here it fails by name.
#include "image/texture/SparseQuadsProgram.h"
#include "paint/PaintShaderPermutation.h"
#include "rux/src/GpuTestSupport.h"
#include "rux/src/ShaderResource.h"

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

namespace qorv {
namespace {

using PaintProgramParamsGpu = rux::test::GpuTest;

using Names = std::vector<const char*>;

// Joins two name lists into a new one; `a` is taken by value, so the shared constants stay
// unchanged. The joined constants below are built at start-up in the order they are written, so
// each must stand after the lists it adds up. A name found in both lists is kept twice, which only
// costs a second lookup.
Names operator+(Names a, const Names& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// What the stroke painter binds for every dab program (applyCommonPaintUniforms, the
// batch's arrays), then per sub-mesh and per cell.
const Names kDabBatch = {"uFlip", "uCanvasSpace", "uSplotCount", "uSparseRef", "uTileSize", "uResolutionDivisor",
    "uModelBrushMatrix", "uModelBrushTipMatrix", "uSplotFlow", "uSplotOpacity", "uTileOffset", "uSplotWarp", "uSplotSeed", "uNoiseSeed"};
// Screen mode divides by w between the dab's matrix and the tip's, so the tip's stays apart.
const Names kDabScreenBatch = {"uFlip", "uCanvasSpace", "uSplotCount", "uSparseRef", "uTileSize",
    "uResolutionDivisor", "uModelBrushMatrix", "uBrushTipMatrix", "uSplotFlow", "uSplotOpacity", "uTileOffset", "uSplotWarp", "uSplotSeed",
    "uNoiseSeed"};
// With the direction channel among the active ones (every row here: the situation's default).
const Names kDabDirection = {"uSplotDirections", "uTileAspect"};
// For the dab rows without PaintUseTexture; rows with that flag list kDabTip instead, never both.
const Names kDabRoundTip = {"uSplotHardness", "uSplotTightness"};
// The sticker and preview square rows leave this list out. The plain sticker row names the two
// matrices by itself, without the index offset and the mesh buffers.
const Names kDabMesh = {"uModelMatrix", "uNormalMatrix", "uIndexOffset", "bMeshVertices", "bMeshIndices"};
// Goes with PaintUseFalloff: a row that sets the flag adds this list, and a row without it must
// not.
const Names kDabFalloff = {"uMaxAngleCos", "uFalloffAmount", "uSplotReferenceNormals"};
const Names kDabTip = {"uBrushTip", "uBrushTipFrameCount", "uBrushTipContrast", "uSplotFrame", "uFirstSplotFrame"};
const Names kDabCompensation = {"uCompensationMap", "uCompensationSize", "uScopeReach", "uOcclusion",
    "uOcclusionTolerance", "uDistortionCompensation"};
// Chosen by the situation's fitToBrush and not by a permutation flag, so only the row passing true
// to dabProgram lists it.
const Names kDabPlaced = {"tPlacedContent", "uPlaceContent", "uPlacedContentGrey", "uMaterialFrameCount",
    "uPlacedContentScale"};
// StencilWidget::bindStencil with BrushStencilSettings::applyUniforms.
const Names kStencil = {"uStencilTexture", "uStencilMatrix", "uStencilPadding", "uStencilRepeat", "uStencilFade",
    "uStencilBrightness", "uStencilContrast", "uStencilInvert", "uStencilSingleChannel", "uStencilEnabled",
    "uStencilViewProjection", "uPaintingCanvas"};
// Shared by the programs from makeSparseQuadsProgram and by the tube rows that define
// SPARSE_QUADS.
const Names kSparseQuads = {"uSparseness", "uSparseMode", "uSparseRef", "uSparseTileSize"};
// What every program laying a tube declares (the tube's own and a surface's fill).
const Names kTubeLaid = {"uSegmentBuffer", "uSegmentOffset", "uSegmentCount", "uSplineSpace", "uSplineHalfWidth",
    "uSegmentBoundsMin", "uSegmentBoundsMax", "uSplineViewMatrix", "uSplineDeformation", "uTileCoords", "tTargetCopy",
    "uOutputSize", "uTubeColor", "uTubeErase", "uLayerDitherSeed", "uTubeDitherStep", "uTubeDitherSRGB",
    "uTubeSelectionMode", "uSelectionMask", "uTubeContentMode", "uTubeContentAspect", "uSegmentLookup",
    "uSegmentLookupPacked", "uTubeTwoChannels", "uTubeKeepUncovered"};
// The tube's fill, over the meshes (per sub-mesh and cell) or over the tile's surface.
const Names kTubeFill = kTubeLaid + Names{"uSplineTexture"};
// What the profile, the alpha mask and a tile strip add to it.
const Names kTubeStyle = {"uTileStripBuffer", "uTubeTileSequenceWords", "uTileStripFeatures", "uTileStripVariations", "uContourAmplitude",
    "uContourTexture", "uAlphaLookup", "uMaskTransform", "uTubeMaskRepeat"};
// Belongs to tubes drawn over mesh geometry. Rows that define SPARSE_QUADS take kSparseQuads and
// tGBufferPosition in its place.
const Names kTubeMesh = {"uFlip", "uTubeModelMatrix", "uTubeNormalMatrix", "uIndexOffset", "uTileScaleBias",
    "bMeshVertices", "bMeshIndices"};
const Names kTube = kTubeFill + kTubeMesh;
// The surface's fill program laying the tube (MaterialSurface::fillBind, then the tube's
// parameters): the surface's source and adjustments in place of the content texture.
const char* const kSurfaceFillVertex = "data/shader/paint/layer/materialsurfacefill.vert";
// The surface fill rows share this pair of files and differ in their defines alone, so a missing
// name there points to a define's branch.
const char* const kSurfaceFillFragment = "data/shader/paint/layer/materialsurfacefill.frag";
const Names kTubeSurfaceFill = kTubeLaid + Names{"tSurfaceSource", "uSurfaceSourceGray", "uSurfaceLevels",
    "uSurfaceContrast", "uSurfaceSwizzle"};
// A surface read by position, or by UV where its fill layer lays it so, is adjusted as
// that layer adjusts it.
const Names kTubeLayerAdjust = {"uTubeSurfaceMean", "uTubeSurfaceGoal", "uTubeSurfaceContrast", "uTubeSurfaceInvert",
    "uTubeSurfaceHasGoal", "uTubeSurfaceFlipGreen", "uTubeSurfaceNormal", "uTubeSurfaceGrey"};
// For the rows that define EFFECT_POSITIONAL and EFFECT_TRIPLANAR. The row read by UV defines
// SURFACE_LAYER_ADJUST and takes kTubeLayerAdjust without these three.
const Names kTubePositional =
    kTubeLayerAdjust + Names{"uLayerProjectionMatrix", "uSurfaceClampPlanar", "uTriPlanarFade"};
// Common to both overlay rows; uOverlayRepeat stays out because only the row without UDIMS expects
// it.
const Names kOverlay = {"uModelMatrix", "uViewProjectionMatrix", "uOverlayTileOffset", "uOverlayParamC",
    "sNearestSampler", "sLinearSampler", "uPixelBrush",
    "uOverlayUITile", "uCanvasScaleBias", "tStrokeBuffer", "uTileSize", "uOverlayParamB", "bMeshVertices",
    "bMeshIndices"};

// Gets a dab program from the shared paint shader cache by permutation, where program() below
// names its shader files directly. Fields not set here keep their defaults, so a row's name lists
// must fit those defaults as well as the arguments it passes.
SmartReference<ShaderResource> dabProgram(uint32_t flags, uint8_t count, uint8_t projection = 1,
                                          bool fitToBrush = false)
{
    PaintShaderPermutation permutation;
    permutation.flags = flags;
    permutation.projection.projectionMode = projection;
    permutation.splotCount = count;
    PaintShaderSituation situation;
    situation.fitToBrush = fitToBrush;
    return PaintShaderCache::shared().getPaintShader(permutation, situation);
}

// Creates a program straight from a vertex and a fragment file. A define may be a bare name, as
// {"UDIMS"}, or a name with a value, as {"SYMMETRY_COUNT", "16"}. The result is not finalized yet;
// the test does that.
SmartReference<ShaderResource> program(const char* vertex, const char* fragment,
                                       std::initializer_list<ShaderResourceDesc::Define> defines = {})
{
    ShaderResourceDesc desc;
    desc.defines.assign(defines.begin(), defines.end());
    return ShaderResource::create(vertex, fragment, desc);
}

// Builds each row's program and looks up each name of the row in it. The check runs one way: a
// parameter the program declares but the row omits goes unnoticed, so a parameter added to a
// binder is covered only once it is added to the lists here too.
TEST_F(PaintProgramParamsGpu, EveryPassDeclaresTheParametersItsBinderSets)
{
    struct Case {
        const char* pass;
        // A function and not a finished program, so filling the table creates nothing and each
        // program is made in the loop, where a failure can be reported under its row's name.
        std::function<SmartReference<ShaderResource>()> make;
        Names names;
    };
    // A row's flags or defines and its name lists must change together: adding PaintUseFalloff to
    // a dab row, for example, calls for kDabFalloff as well.
    const Case cases[] = {
        {"dabs on meshes", [] { return dabProgram(PaintUseFalloff, 3); },
         kDabBatch + kDabDirection + kDabRoundTip + kDabMesh + kDabFalloff},
        {"tip image, stencil per dab",
         [] { return dabProgram(PaintUseTexture | PaintUseFalloff | PaintUseStencil | PaintPerSplotStencil, 13); },
         kDabBatch + kDabDirection + kDabMesh + kDabFalloff + kDabTip + kStencil},
        {"screen-sized dabs", [] { return dabProgram(PaintUseW | PaintUseFalloff, 3, 4); },
         kDabScreenBatch + kDabDirection + kDabRoundTip + kDabMesh + kDabFalloff},
        {"compensation map", [] { return dabProgram(PaintUseCompensationMap | PaintUseFalloff, 1); },
         kDabBatch + kDabDirection + kDabRoundTip + kDabMesh + kDabFalloff + kDabCompensation},
        {"fit to brush", [] { return dabProgram(PaintUseTexture | PaintUseFalloff, 1, 1, true); },
         kDabBatch + kDabDirection + kDabMesh + kDabFalloff + kDabTip + kDabPlaced},
        {"sticker", [] { return dabProgram(PaintUseStencil, 1, 3); },
         kDabBatch + kDabDirection + kDabRoundTip + kStencil +
             Names{"uStickerWorldToDab", "uTipAspect", "uModelMatrix", "uNormalMatrix"}},
        {"sticker with a tip image", [] { return dabProgram(PaintUseTexture, 1, 3); },
         kDabBatch + kDabDirection + kDabTip + Names{"uStickerWorldToDab", "uTipAspect"}},
        {"preview square", [] { return dabProgram(PaintThinStroke | PaintGenerateGeometry, 5); },
         kDabBatch + kDabDirection + kDabRoundTip + Names{"uFirstSplotRadius"}},
        {"precomposite", [] { return makeSparseQuadsProgram("data/shader/paint/precomposite.frag", "test"); },
         kSparseQuads + Names{"uStrokeBuffer", "uSelectionMask", "uInvTexelSize"}},
        {"stroke buffer zeroer",
         [] { return makeSparseQuadsProgram("data/shader/paint/zerostrokebuffer.frag", "test"); }, kSparseQuads},
        {"dab commit", [] { return makeSparseQuadsProgram("data/shader/paint/invertedquad.frag", "test"); },
         kSparseQuads + Names{"tCopySource"}},
        {"compensation scope",
         [] { return program("data/shader/paint/paintscope.vert", "data/shader/paint/paintscope.frag"); },
         {"bMeshVertices", "bMeshIndices", "uModelMatrix", "uModelBrushMatrix", "uScopeTipMatrix",
          "uScopeNormalMatrix", "uScopeReach", "uScopeDepth", "uFlip"}},
        {"surface crawl", [] { return program("data/shader/paint/quad.vert", "data/shader/paint/SSSCrawl.frag"); },
         {"uScopeColor", "uScopePosition", "uOcclusionOnly", "uScopeSize", "uCrawlParam"}},
        {"brush overlay",
         [] { return program("data/shader/paint/ui/brushoverlay.vert", "data/shader/paint/ui/brushoverlay.frag"); },
         kOverlay + Names{"uOverlayRepeat"}},
        {"brush overlay over tiles",
         [] {
             return program("data/shader/paint/ui/brushoverlay.vert", "data/shader/paint/ui/brushoverlay.frag",
                            {{"UDIMS"}});
         },
         kOverlay},
        {"tube", [] { return program("data/shader/paint/tubemesh.vert", "data/shader/paint/tubefill.frag"); },
         kTube},
        {"tube, stencil per copy",
         [] {
             // On top of the plain tube, these defines bring in the whole stencil list and the two
             // symmetry names.
             return program("data/shader/paint/tubemesh.vert", "data/shader/paint/tubefill.frag",
                            {{"USE_STENCIL"}, {"SYMMETRY_COUNT", "16"}, {"PER_SPLOT_STENCIL"}});
         },
         kTube + kStencil + Names{"uSymmetrySegmentCounts", "uSymmetryCopies"}},
        {"tube, overlap composite",
         [] {
             // The composite expects both the cache and its size; the tube overlap cache row
             // further down lists the size alone.
             return program("data/shader/paint/tubemesh.vert", "data/shader/paint/tubefill.frag",
                            {{"SPLINE_OVERLAP_COMPOSITE"}});
         },
         kTube + Names{"uOverlapCache", "uOverlapCacheSize"}},
        {"tube with a profile, an alpha mask and a tile strip, overlapping",
         [] {
             // kTubeStyle mixes names of the contour, the alpha lookup and the tile strip, so it
             // is used only in rows that define all three.
             return program("data/shader/paint/tubemesh.vert", "data/shader/paint/tubefill.frag",
                            {{"SPLINE_CONTOUR"}, {"USE_ALPHA_FOR_LOOKUP"}, {"SPLINE_TILE_STRIP"},
                             {"SPLINE_OVERLAP_COMPOSITE"}});
         },
         kTube + kTubeStyle + Names{"uOverlapCache", "uOverlapCacheSize"}},
        {"tube with an alpha mask over the tile",
         [] {
             // Also defines USE_ALPHA_FOR_LOOKUP, yet with USE_PROJECTED_MASK the mask is expected
             // as uAlphaLookupMask and not uAlphaLookup. That is why the names are spelled out
             // here instead of adding kTubeStyle.
             return program("data/shader/paint/tubemesh.vert", "data/shader/paint/tubefill.frag",
                            {{"USE_ALPHA_FOR_LOOKUP"}, {"USE_PROJECTED_MASK"}});
         },
         kTube + Names{"uAlphaLookupMask", "uMaskTransform", "uProjectedMaskOff"}},
        {"tube over the tile's surface",
         [] {
             // The vertex shader changes along with the define: sparsequads.vert replaces
             // tubemesh.vert, so the row starts from kTubeFill, which has no mesh names, and not
             // from kTube.
             return program("data/shader/paint/sparsequads.vert", "data/shader/paint/tubefill.frag",
                            {{"SPARSE_QUADS"}});
         },
         kTubeFill + kSparseQuads + Names{"tGBufferPosition"}},
        {"tube overlap cache",
         [] { return program("data/shader/paint/tubemesh.vert", "data/shader/paint/tubeoverlapcache.frag"); },
         {"uFlip", "uSegmentBuffer", "uSegmentOffset", "uSegmentCount", "uSplineSpace", "uSplineHalfWidth", "uSegmentBoundsMin",
          "uSegmentBoundsMax", "uSplineDeformation", "uTileCoords", "uSegmentLookup", "uSegmentLookupPacked",
          "uOverlapCacheSize",
          "uOutputSize", "uTubeModelMatrix", "uTubeNormalMatrix", "uIndexOffset", "uTileScaleBias", "bMeshVertices",
          "bMeshIndices"}},
        {"a surface's fill laying the tube",
         [] {
             // LAYER_BLEND and LAYER_OUTPUT have the same values in all the surface fill rows, so
             // the other defines alone account for the differences between their lists.
             return program(kSurfaceFillVertex, kSurfaceFillFragment,
                            {{"LAYER_BLEND", "4"}, {"LAYER_OUTPUT", "2"}, {"SPLINE_TUBE"}, {"SPLINE_CONTOUR"},
                             {"USE_ALPHA_FOR_LOOKUP"}, {"SPLINE_TILE_STRIP"}});
         },
         kTubeSurfaceFill + kTubeMesh + kTubeStyle},
        {"a surface's fill laying the tube, read by position",
         [] {
             return program(kSurfaceFillVertex, kSurfaceFillFragment,
                            {{"LAYER_BLEND", "4"}, {"LAYER_OUTPUT", "2"}, {"EFFECT_POSITIONAL"}, {"EFFECT_TRIPLANAR"},
                             {"SPLINE_TUBE"}});
         },
         kTubeSurfaceFill + kTubeMesh + kTubePositional},
        {"a surface's fill laying the tube, read by UV as its fill layer lays it",
         [] {
             // No positional define here, so the projection matrix, planar clamp and triplanar
             // fade are not expected, only the layer's adjustments.
             return program(kSurfaceFillVertex, kSurfaceFillFragment,
                            {{"LAYER_BLEND", "4"}, {"LAYER_OUTPUT", "2"}, {"SURFACE_LAYER_ADJUST"}, {"SPLINE_TUBE"}});
         },
         kTubeSurfaceFill + kTubeMesh + kTubeLayerAdjust},
        {"a surface's fill laying the tube, read by position, weighed by the Normal map",
         [] {
             // The positional row with EFFECT_TANGENTS and USE_INPUT_NORMAL added. Three of the
             // four extra names end in the input's own name, INPUT_NORMAL, so renaming that input
             // would change all three.
             return program(kSurfaceFillVertex, kSurfaceFillFragment,
                            {{"LAYER_BLEND", "4"}, {"LAYER_OUTPUT", "2"}, {"EFFECT_POSITIONAL"}, {"EFFECT_TRIPLANAR"},
                             {"EFFECT_TANGENTS"}, {"SPLINE_TUBE"}, {"USE_INPUT_NORMAL"}});
         },
         kTubeSurfaceFill + kTubeMesh + kTubePositional +
             Names{"uTriPlanarNormalFactor", "tInputMapINPUT_NORMAL", "uInputScaleINPUT_NORMAL", "uInputBiasINPUT_NORMAL"}},
        {"a surface's fill laying the tube over the tile's surface",
         [] {
             // Keeps the surface fill's own vertex file, unlike the tubefill row over the tile's
             // surface; SPARSE_QUADS alone switches the expected names from the mesh's to the
             // quads'.
             return program(kSurfaceFillVertex, kSurfaceFillFragment,
                            {{"LAYER_BLEND", "4"}, {"LAYER_OUTPUT", "2"}, {"SPLINE_TUBE"}, {"SPARSE_QUADS"}});
         },
         kTubeSurfaceFill + kSparseQuads + Names{"tGBufferPosition"}},
    };
    for (const Case& c : cases) {
        SmartReference<ShaderResource> made = c.make();
        // Fatal, because the lookups below need a finalized program. It ends the whole test, so
        // rows after a program that fails to build are not checked in that run.
        ASSERT_TRUE(made && made->finalize()) << c.pass;
        // -1 means the name is not declared, while index 0 is a valid find, hence the comparison
        // with -1 and not a test for zero. Being non-fatal, it reports all missing names in one
        // run: if the first row's program lost uTileSize, the message would read "dabs on meshes
        // lacks uTileSize" and the loop would go on.
        for (const char* name : c.names)
            EXPECT_NE(made->getShader().getParameter(name), -1) << c.pass << " lacks " << name;
    }
}

}  // namespace
}  // namespace qorv
