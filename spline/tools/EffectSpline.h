#pragma once
// The vector layer ("SPLN", "Vector"): a layer whose pixels come from editable splines.
// It owns one spline of a vector space ("Decal", drawn on a projection plane, or "3D",
// on the mesh surface), keeps the stroke style in its tool palette's first entry, is
// the selection delegate of the spline tools, and keeps its run-time caches across undo
// through a stasis payload. Stored as "EfBase", "EfSpline", "cntData", the spline's
// blocks, the material surface and the tool palette.
//
// Main thread only.

#include "effects/EffectRasterized.h"
#include "paint/StrokeBuffer.h"
#include "rux/src/States.h"
#include "spline/ContourData.h"
#include "spline/SplineBase.h"
#include "core/Function.h"
#include "spline/tools/SplineDelegate.h"
#include "spline/SplineFillGrid.h"
#include "spline/tools/SplineLayerSymmetry.h"
#include "texproject/compositor/LayerRenderConfig.h"
#include "texproject/compositor/LayerShaderLibrary.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace qorv {

class AutoWindow;
class GeodesicSpline;
class ProjectedSpline;
class DragPayload;
class SplineShapeTable;
class TextureResourceSet;

struct VectorPanelDrawers {
    bool shapes = true, style = true, profile = true, symmetry = true, decal = true, grid = true;
};

class EffectSpline : public EffectRasterized, public SplineDelegate {
public:
    static constexpr uint32_t kTypeCode = 0x53504C4Eu;  // 'SPLN'
    static constexpr uint64_t kStateHashUnset = 0x100000001b3ull;
    static constexpr float kRenderScalar = 0.75f;

    struct ToolAnchor {
        vec4 position{0.0f, 0.0f, 0.0f, 0.0f};
        vec4 normal{0.0f, 0.0f, 0.0f, 0.0f};
    };

    // The Brush-mode textures of the shapes drawn below (index 0) and above (1) the
    // edited shape, per channel and tile.
    struct ShapeTextureCache {
        std::array<std::map<UDIMTile, SmartReference<TextureResource>>, kEffectChannels> maps;
        uint64_t selectedShapeUID = 0;
        uint64_t selectedShapeHash = 0;
        uint64_t contentHash = 0;
        uint64_t settingsHash = 0;
        void reset() { *this = ShapeTextureCache(); }
    };

    // What an undo step hands to the effect that the snapshot's read makes.
    struct StasisPayload {
        bool bezierWindowOpen = false;
        std::set<UIDSplineIndex> selectedPoints;
        std::set<uint64_t> selectedShapeUIDs;
        float shapeTableScroll = -1.0f;
        std::map<uint64_t, bool> collapsed;
        SmartReference<SplineBase> spline;
        ContourData contourCache;
        std::array<uint64_t, kEffectChannels> paintHashes{};
        SmartReference<TextureResourceSet> strokeMask;
        uint64_t stateHash = kStateHashUnset;
        std::array<SurfaceMap, kEffectChannels> surfaces;
        std::array<ShapeTextureCache, 2> shapeTextureCaches;
    };

    // A "3D" spline, the default profile, projector "Fit To Spline", default colours.
    EffectSpline();
    ~EffectSpline() override;

    // ---- Effect ----
    uint32_t getType() const override { return kTypeCode; }
    std::string getLayerBaseName() const override { return "Vector"; }
    bool dependsOnMesh() const override { return true; }
    // A layer without shapes writes nothing: it adds nothing to any channel.
    bool hasShapes() const { return spline && spline->getShapeCount() > 0; }
    void hierarchyFinalize() override;
    // 0 when the project paints no tile at the UDIM or no shape touches it; otherwise the
    // base hash chained with the surface, the spline, the style and the draw options.
    uint64_t getHash(uint32_t channel, const UDIMTile& tile) const override;
    void collectTextureRefs(std::vector<SmartReference<TextureResource>>& textures) const override;
    // The strokes' device data (usage 14), the stroke mask (5) and the Brush shape caches.
    void collectVRAMDetails(ProjectVRAMDetails* details) const override;
    // The material the strokes deposit, so that a scene saved with the layer keeps it.
    void collectMaterialRefs(std::vector<SmartReference<Material>>& materials, bool flag) const override;
    // The spline tools, the tile strip tool only for tile-strip projection.
    void placeTools(std::vector<SmartReference<VPTool>>& tools) override;

    void write(Serializer& serializer) const override;
    void read(Serializer& serializer) override;
    void readFinalize() override;
    void stasisGather() const override;

    // ---- EffectRasterized ----
    void dirtyChannel(uint32_t channel, const UDIMTile& tile) override;
    void dirtyChannel(uint32_t) override {}
    void updateLocalData() const override {}
    // Also empties the spline: selections, every shape, the stroke mask and the strokes
    // built from them.
    void clearContents() override;
    // Drops what is made again on the next draw: the stroke mask without shapes, the
    // painted surfaces the layer does not keep as channel buffers (or those of channels
    // it does not paint), the shape caches; then sparsifies what is left.
    void unloadSurfaces() override;
    bool reloadChannelFromCPU(uint32_t) override { return true; }
    // Brush: "UV", "Tri-Planar", "Fit To Brush", "Planar"; otherwise "UV", "Tri-Planar",
    // "Planar", "Fit To Spline", "Tile Strip".
    uint32_t validMaterialProjectionModes() const override;
    // Reads the preset's tool settings, then its render mode; the preset's width is
    // relative (10 is the spline's largest allowed width).
    void fromJSON(const JSONObject& preset) override;
    // A brush preset: its settings, the tool's channels for the layer's, and Brush mode
    // unless the preset names a mode of its own. False, only the channels taken, when
    // the file is not a preset.
    bool loadBrushFromFile(const char* path);

    // ---- SplineDelegate ----
    SplineBase* getSpline() override { return spline.get(); }
    const SplineBase* getSpline() const override { return spline.get(); }

    // The layer's symmetry, as the spline keeps it (off without a spline).
    BrushSymmetrySettings getSymmetrySettings() const;
    // Gives the spline new symmetry settings: its instances follow them.
    void setSymmetrySettings(const BrushSymmetrySettings& settings);

    // The stroke profile's textures, made again only when the profile curve changed (or
    // when they were made while no device ran).
    const ContourData& getContourTexture() const;
    // Whether the stroke profile shapes what a Tube or a fill lays into the channel: the
    // height channels (Displacement and Bump) among the profile's channels, with an amount.
    bool contourShapesChannel(uint32_t channel) const;
    // Whether the stroke profile tilts the normals a Tube or a fill lays: the Normal
    // channel among the profile's channels, with an amount.
    bool contourTiltsChannel(uint32_t channel) const;
    // Whether the profile's height changes across the stroke (the shipped default is
    // flat): only then does it tilt normals or need a fill's distance to its outline.
    bool contourVaries() const;
    // Whether a fill's lookup holds each texel's depth in from the outline and its inward
    // direction beside the coverage: a Solid layer whose varying profile shapes a height
    // channel or tilts the normals.
    bool fillBevelInLookup() const;

    // Rebuilds the spline's paths when their inputs changed (the layer's style, its
    // tiles, the edited shapes).
    void preprocess() const;
    DiscretizedSpline::BuildParams buildParams() const;

    // The composite pass's configuration for one channel of one tile. A Replace blend
    // fades in instead, so a stroke's soft edge keeps what lies below it; a UV tube lays
    // its material along the stroke.
    LayerRenderConfig renderConfig(uint32_t channel, const ChannelFormat& format, const PaintingTile& tile,
                                   const LayerBlendStage& stage) const;
    // The path one channel of one tile takes: nothing drawn (not a channel of the
    // layer, no shapes, or no stroke reaches a Tube or Solid tile), the painted channel
    // buffers (Brush fitted to the brush), a brush-painted stroke mask (Brush otherwise),
    // or the distance-to-segments composite (Tube and Solid). Reads the last build.
    enum class TilePath { None, ChannelBuffers, StrokeMask, Vector };
    TilePath tilePath(uint32_t channel, const UDIMTile& tile) const;
    // Rebuilds the strokes when their inputs changed, then sets up the tile's path.
    GraphRender::Handle setupTile(GraphRender& context, const GraphRender::Handle& input, const PaintingTile& tile,
                                  uint32_t channel, const LayerBlendStage& stage) const override;
    // Brush layers fitted to the brush composite their painted channel buffers; Tube and
    // Solid layers draw from the tile's segment records.
    void render(const GraphRender* context, const EffectRasterizedPayload* payload) const override;
    void renderAsVector(const GraphRender* context, const EffectRasterizedPayload* payload) const;
    // The vector composite shader's defines, in the order its variants are keyed by.
    std::vector<std::string> compositeDefines() const;
    // The composite's variant: the configuration's, the defines above and, for Solid,
    // the shape count and the hierarchy's boolean expression.
    LayerShaderLibrary::Permutation vectorPermutation(const LayerRenderConfig& config) const;
    // The compiled program of that variant, or null (logged once) when it does not compile.
    SmartReference<ShaderResource> vectorShader(const LayerRenderConfig& config) const;

    // What a tile's lookup is drawn from: its size (the project's texture size over the
    // viewport's undersampling), whether the project has meshes to draw it over, the
    // kind of value it holds (a fill's coverage or a record index, 8 or 16 bits) and
    // the plane of a projected spline; the key folds them with the tile's records.
    struct LookupInputs {
        uint32_t width = 1, height = 1;
        bool generateGeometry = true;
        bool fill = false;
        bool sixteenBit = false;
        bool projected = false;
        // The fill's bevel beside its coverage (four 16-bit components).
        bool bevel = false;
        // Overlapping tubes: beside the record that covers a texel most, the one of a later
        // stretch that covers it most, laid over it (two 16-bit components).
        bool overlap = false;
        matrix view;
        uint64_t key = 0;
    };
    LookupInputs lookupInputs(const DiscretizedSpline::TileData& data) const;
    // The tile's meshes and their placements, which the lookup is drawn over.
    uint64_t lookupMeshKey(const UDIMTile& tile) const;
    // The tile's lookup, drawn again only when its key changed; null when the tile has no
    // records, more than a 16-bit lookup can name, or no usable program.
    const TextureResource* updateLookup(const UDIMTile& tile) const;
    // What the lookup of a filled surface spline reads besides the records: per shape
    // (first entry, entry count, mesh slot, inward side as +1 or -1) in four words, then
    // per shape its (triangle, 1 inside or 2 on the outline) pairs by triangle; the mesh
    // objects the slots name. A shape without a mesh object has slot -1 and no entries.
    struct SurfaceFillData {
        std::vector<uint32_t> words;
        std::vector<uint64_t> meshIDs;
    };
    SurfaceFillData surfaceFillData(const DiscretizedSpline::TileData& data) const;
    // The alpha mask the stroke is cut by, or null when masking is off or none is set.
    const TextureResource* maskTexture() const;
    // The stroke length one repeat of an aligned mask (or of a material laid along the
    // stroke) spans.
    float maskRepeatLength() const;

    // What a stroke lays into a channel: a flat colour (the channel's, or a solid
    // material's goal, inverted as the fill inverts it), or a swatch of the channel's texture or material value drawn
    // over the tile's UV square, laid along a Tube (Fit To Spline) or at the texel's UV.
    // A swatch is drawn again only when the channel's surface changed.
    // A texture under the Tri-Planar or Planar projection over meshes is laid by
    // position instead: `swatch` is then the texture itself, read where the projector's
    // box puts each texel's surface point (a material is laid at the texel's UV under
    // those projections, as a fill lays it).
    struct StrokeMaterial {
        vec4 color{1.0f, 1.0f, 1.0f, 1.0f};
        const TextureResource* swatch = nullptr;
        bool alongStroke = false;
        bool positional = false;
        bool planar = false;
        // Laid cell by cell of the sheet along a Tube's tile strip.
        bool tileStrip = false;
        // A texture or material the projection cannot lay: drawn in the flat colour.
        bool unsupported = false;
    };
    StrokeMaterial strokeMaterial(uint32_t channel, const UDIMTile& tile) const;
    // The projector's placement of a texture laid by position, for the composites.
    void bindPositionalMaterial(const LayerRenderConfig& config) const;

    // ---- Brush strokes (not fitted to the brush) ----
    // What the stroke masks are painted from: the shapes' paths, the brush, the style
    // and the project's tiles.
    uint64_t strokeMaskHash() const;
    // Paints every renderable shape as strokes of the layer's brush into one coverage
    // mask per tile when strokeMaskHash moved; whether any tile has a mask.
    bool paintStrokeMasks() const;
    // The tile's painted mask, or null where no stroke reached it.
    const TextureResource* strokeMaskTexture(const UDIMTile& tile) const;
    // Fitted to the brush: lays the painted masks in the channel's colour into the
    // layer's surfaces of the channel (made again when the masks or the channel's paint
    // hash moved); whether any tile has strokes.
    bool paintChannelBuffers(uint32_t channel) const;
    // What one shape's brush strokes laid, per tile as runs of covered texels along rows
    // (coverage in 16 bits, the masks' own precision; a stroke covers little of its box),
    // and the key of what they were painted from.
    struct ShapeStrokes {
        struct Run {
            int32_t x = 0, y = 0;
            uint32_t first = 0, count = 0;
        };
        struct Area {
            std::vector<Run> runs;
            std::vector<uint16_t> values;
        };
        uint64_t key = 0;
        std::map<UDIMTile, Area> tiles;
        // Painted with a surface laid by the brush: per tile the premultiplied RGBA its
        // dabs laid (alpha the coverage), rows as in the mask; not kept between paints.
        std::map<UDIMTile, std::vector<float>> placed;
    };
    // The shape's key among the masks' inputs: its samples (or points, for point
    // splots), its mesh and placement, folded with `common` (the brush, the splots, the
    // masks' size).
    uint64_t shapeStrokesKey(int32_t shape, uint64_t common) const;
    // Paints one shape's strokes with the layer's brush on a painter of its own; with
    // `placed` each dab lays its square of that content (ShapeStrokes::placed).
    ShapeStrokes paintShapeStrokes(int32_t shape, int width, int height,
                                   std::shared_ptr<const StrokeBuffer::PlacedContent> placed = nullptr) const;
    // The content a surface laid by the brush gives the dabs of `channel`: the channel's
    // texture or material drawn into a square; null for a flat colour or when it cannot
    // be drawn or read.
    std::shared_ptr<const StrokeBuffer::PlacedContent> brushPlacedContent(uint32_t channel) const;
    // What a looped stroke's dab spacing is multiplied by so that it closes on a whole
    // number of dabs: its length in dab steps of `step` (in units of v; x distances scaled
    // by `aspect`, the mask's width over its height) over that number rounded, plus 0.02.
    // 1 when the loop is shorter than half a step or cannot be measured.
    static float loopSpacingFactor(const std::vector<vec4>& inputs, float aspect, float step);
    // How many shapes have been painted since the layer was made (the others came from
    // their kept strokes).
    uint64_t shapeStrokesPainted() const { return mShapeStrokesPainted; }
    // Lays the layer's material through the tile's mask.
    void renderAsStrokeMask(const GraphRender* context, const EffectRasterizedPayload* payload) const;
    // A decal spline's strokes are painted on its plane into one mask for every tile,
    // over the square (minimum x, y, maximum x, y in plane coordinates) centred on the
    // plane's drawing area that holds it; the unit square for other splines.
    vec4 strokePlaneRect() const;

    // ---- Style ----
    // A change of space replaces the spline (its shapes are lost); the same space keeps it.
    void setSplineType(SplineType type);
    // Keeps the shapes; picks a projection the mode allows and drops the raster caches.
    void setRenderMode(SplineRenderMode mode, bool fromPreset);
    SplineRenderMode getRenderMode() const { return spline ? spline->renderMode : SplineRenderMode::Tube; }
    // The decal plane's backface and occlusion settings into the brush of entry 0.
    void syncPlaneSettings();
    // A plane spline's scale follows the size of the meshes it is cast onto, so the
    // same stroke width reads alike on a small prop and a large set.
    void updateScaleFactor() const;
    // When a spline tool is picked: the spline's own refresh, and a plane spline's depth
    // map for this layer's project (either kept when nothing it covers changed).
    void updateToolData();
    // A new plane spline's plane: lying on top of the project's meshes and facing up,
    // centred over them (at the world's origin without meshes). The UV tiling stays 1:
    // the plane's size is the scale factor over it, and a tiling of 10 left a drawing area
    // a fifteenth of the model's width, the symmetry line hidden under its origin ring.
    void placeNewPlane();
    bool usesChannelBuffers() const;
    // Whether the strokes fitted to the brush are laid into the channel buffers: not on a
    // decal plane, whose one mask is read through the plane (in the channel's colour).
    bool laysChannelBuffers() const;
    // Only a brush-drawn spline keeps its pixels in the channel buffers; the others are
    // drawn from their shapes by the compositor.
    SmartReference<TextureResourceSet> getDisplayBufferSet(uint32_t channel) const override;
    bool useStrokeMaskMode() const;
    bool useAlignedMask() const;
    bool getPipeOverlap() const;
    bool use16BitFillSDF() const { return true; }
    uint32_t projectorMode() const;

    PaintToolSettings& style() { return mToolPalette.getSettings(0); }
    const PaintToolSettings& style() const { return mToolPalette.getSettings(0); }

    // ---- Panel ----
    // Which of the panel's drawers are open; one set for every vector layer, so a layer
    // reopened (or its panel rebuilt) shows them as they were left.
    static inline VectorPanelDrawers panelDrawers;
    // Asked before a change of space destroys the layer's shapes: true to go on. The
    // shell's OK/Cancel box unless replaced.
    static inline Function<bool(const char* question)> confirmShapeLoss;
    // Rebuilds the panel of the layer being edited (the layer window registers it).
    static inline Function<void(EffectSpline*)> rebuildPanel;
    static constexpr int32_t kGridDivisionsMax = 512;
    static constexpr int32_t kGridSubdivisionsMax = 64;
    static constexpr float kShapeListWidth = 200.0f, kShapeListHeight = 130.0f;

    // The settings panel: style, the shape list, the stroke profile (the brush editor in
    // Brush mode) and, in "Decal" space, the plane's grid; the stroke preview goes into
    // `previewArea` when given.
    void placeGUI(AutoWindow* window, uint32_t channels, AutoWindow* previewArea = nullptr);
    void placeStyleUI(AutoWindow* window);
    void placeProfileUI(AutoWindow* window);
    // Brush mode's stroke settings: the program's brush editor, which edits the brush of
    // the edited layer's first palette entry (the layer's), without spacing and scatter
    // when the layer lays one dab a point. Nothing without an editor window.
    void placeBrushUI(AutoWindow* window);
    void placePlaneUI(AutoWindow* window);
    // The Symmetry drawer: the symmetry widget on the spline's settings.
    void placeSymmetryUI(AutoWindow* window);
    // The material surface the strokes lay down, with the stroke mask's "Alpha" row in
    // Tube and Solid modes; its preview box, showing the layer's strokes drawn by the
    // project's previewer, goes into `previewArea`.
    void placeSurfaceUI(AutoWindow* window, uint32_t channels, AutoWindow* previewArea = nullptr);
    // What the symmetry widget reads; refreshed from the spline whenever it asks.
    BrushSymmetrySettings symmetryView;
    // "Vector Space" chose a space: a layer with shapes asks first, since its shapes are lost.
    // False when nothing changed.
    bool chooseSpace(SplineType type);
    // A brush file or library brush dropped on the layer becomes its brush. `drop` false
    // only asks whether it would be taken.
    bool dragDropped(const SmartReference<DragPayload>& payload, bool drop);
    // The panel's grid values into the plane spline, clamped to what the grid can draw.
    void changePlaneSettings();
    // The panel went away (the layer is no longer edited, or its panel is being rebuilt).
    void UIDestroyed();
    void requestUIRebuild(const char* why);
    // What the panel edits of a plane spline's grid; read from the spline at each build.
    struct PlanePanel {
        int32_t gridDivisions = 4;
        int32_t gridSubdivisions = 4;
    };
    PlanePanel planePanel;
    SplineShapeTable* shapeTable = nullptr;
    // The channels the panel's surface editor edits; into the layer's mask after each edit.
    ChannelBitmask panelChannels{0xFFFFFFu};
    int32_t panelSpace = 1;
    int32_t panelMode = 0;
    float panelWidth = 1.0f;
    // What the profile panel edits of the deformation; read from the style at each build
    // and written back after each edit.
    SplineDeformationParams panelDeformation;
    // The profile's preset file, kept across panel builds.
    std::string profilePresetPath;
    // The profile panel's edits into the style and the spline, as one undo step.
    void profilePanelChanged();

    // ---- Hashes (FNV-1, numbers least significant byte first) ----
    uint64_t getPaintHash(uint32_t channel) const;
    uint64_t getSplinePreviewHash() const;
    // The deformation's lengthScale is the aspect of what the stroke carries.
    static uint64_t vectorSettingsHash(const VectorSettings& vector, float lengthScale = 1.0f);

    // How much wider than tall a texture laid along the stroke looks: the alpha mask's,
    // else (projected along the spline) the first channel texture's; 1 without one.
    static float getAttachedTextureAspect(const EffectSpline& effect);
    // The aspect of a w x h texture placed by `m`, over that of the same placement
    // without its shear and scale; -1 without a texture or for a degenerate placement.
    static float getTexAspect(const TextureResource* texture, const matrix& m);
    static float getTexAspect(float width, float height, const matrix& m);

    std::array<ToolAnchor, 2> toolAnchors{};
    SmartReference<TextureResourceSet> strokeMask;
    std::array<uint64_t, kEffectChannels> paintHashes{};
    mutable ContourData contourCache;
    float renderScalar = kRenderScalar;
    LayerShaderLibrary shaderLibrary{"data/shader/paint/layer/splinesdf.vert",
                                     "data/shader/paint/layer/splinesdfOverlay.frag"};
    // The composite of Brush strokes through their painted masks.
    LayerShaderLibrary strokeMaskLibrary{"data/shader/paint/layer/splinesdf.vert",
                                         "data/shader/paint/layer/splines/strokemask.frag"};
    SmartReference<SplineBase> spline;
    bool bezierWindowOpen = false;
    float shapeTableScroll = -1.0f;
    float widthDisplayScale = 1.0f;
    std::array<ShapeTextureCache, 2> shapeTextureCaches;
    mutable uint64_t stateHash = kStateHashUnset;
    // The project's mesh objects and their meshes' tokens when last drawn; 0 before.
    mutable uint64_t projectMeshesKey = 0;
    // A surface spline's shapes are tied to the project's meshes again once those changed.
    void checkProjectMeshes(GeodesicSpline& surface) const;

private:
    void writeInternal(Serializer& serializer) const;
    bool justSetRenderMode = false;
    mutable bool mReportedShaderFailure = false;
    mutable bool mReportedFlatColour = false;
    // The stroke profile's values as the stroke shaders read them (four vec4).
    void bindStrokeProfile() const;
    // The profile's texture and amount, and the alpha mask with its placement.
    void bindProfileAndMask(uint32_t channel) const;
    // The plane's view and reach (depth, backface angle, occlusion) for the composites;
    // an identity view and no reach limits without a projected spline.
    void bindPlaneReach(const ProjectedSpline* projected) const;
    SmartReference<ShaderResource> lookupShader(const LookupInputs& in, bool readPipeCache) const;
    bool drawLookup(const UDIMTile& tile, DiscretizedSpline::TileData& data, const LookupInputs& in) const;
    // One pass of the lookup: the records first .. first + count - 1 into target, each
    // against the pipe cache's record when one is given.
    bool drawLookupPass(const UDIMTile& tile, DiscretizedSpline::TileData& data, const LookupInputs& in,
                        TextureResource& target, int32_t first, int32_t count, const TextureResource* pipeCache) const;
    // Lookup programs by their defines (one per hierarchy for fills).
    mutable std::map<std::string, SmartReference<ShaderResource>> mLookupShaders;
    // Per tile, the surface fill's triangle lists on the device, and the mesh objects
    // their slots name.
    mutable std::map<UDIMTile, rux::Buffer> mSurfaceFillBuffers;
    // Per tile, the records binned by cell on the device: a flat fill's (SplineFillGrid),
    // a surface fill's or a tube's (SplineRecordGrid).
    mutable std::map<UDIMTile, rux::Buffer> mLookupGridBuffers;
    // How far past a record a texel's footprint may reach in the stroke's space (`world`:
    // the space of surface strokes), with room for a stretched mapping.
    float lookupFootprintReach(const DiscretizedSpline::TileData& data, const LookupInputs& in, bool world) const;
    // The grid of a flat fill's records for its lookup (empty when it is not a fill).
    SplineFillGrid fillGrid(const DiscretizedSpline::TileData& data, const LookupInputs& in) const;
    // The grid of a tube's records for its lookup.
    SplineRecordGrid tubeGrid(const DiscretizedSpline::TileData& data, const LookupInputs& in) const;
    // Puts a grid's words (or an empty grid's header of `headerWords` zeros) on the device.
    static bool uploadLookupGrid(rux::Buffer& buffer, const std::vector<uint32_t>& words, size_t headerWords,
                                 const char* name);
    struct MaterialSwatch {
        uint64_t key = 0;
        SmartReference<TextureResource> texture;
    };
    mutable std::map<std::pair<uint32_t, UDIMTile>, MaterialSwatch> mMaterialSwatches;
    mutable std::map<UDIMTile, SmartReference<TextureResource>> mStrokeMasks;
    mutable uint64_t mStrokeMaskKey = 0;
    mutable std::map<UDIMTile, SmartReference<Image>> mStrokeMaskImages;
    mutable std::array<uint64_t, kEffectChannels> mChannelBufferKeys{};
    mutable uint64_t mContourVariesHash = 0;
    mutable bool mContourVaries = true;
    // Per shape uid its kept brush strokes; shapes gone are dropped at the next paint.
    mutable std::map<uint64_t, ShapeStrokes> mShapeStrokes;
    mutable uint64_t mShapeStrokesPainted = 0;
    const TextureResource* drawMaterialSwatch(uint32_t channel, const UDIMTile& tile, uint32_t size) const;
    mutable rux::RasterState mLookupRaster;
    mutable rux::BlendState mLookupBlend;
    mutable rux::DepthStencilState mLookupDepth;
    mutable bool mLookupStatesMade = false;
};

// The texture-coordinate tile a project's painting tile paints: the tile itself in UDIM
// mode; the unit square for the one tile and for each material's texture set, whose key
// only orders the sets. (0, 0) when the project has no such painting tile.
UDIMTile splineTextureTile(const LayerProject* project, const UDIMTile& tile);

// Adds a painting tile to the spline's build; a material's texture set also lists the mesh
// objects its material paints, so shapes on other mesh objects stay out of its texture.
void addSplinePaintTile(DiscretizedSpline::BuildParams& params, const LayerProject& project, const PaintingTile& tile);

// Makes the factory's "SPLN" entry an EffectSpline, registers the spline tool types and
// shows the surface splines the scene's mesh objects (start-up and test programs).
void registerVectorLayerEffect();

}  // namespace qorv
