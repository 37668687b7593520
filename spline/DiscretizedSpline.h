#pragma once
// The common intermediate form of every spline kind before drawing: runs of samples
// (DSpline::Point), which addPaths turns into cleaned polylines with offset directions
// and resolved corner joins (DSpline::Path), and those into the segment records and
// tile strips the GPU reads. This file holds the records, the process-wide draw
// switches, the stroke profile, the border hulls of mesh-bound fills and the triangle
// check of mesh-bound samples; path building is DiscretizedPaths.cpp, the segment
// records DiscretizedSegments.cpp.
//
// The spline core sits below the texture project, so the project's pieces a build
// needs (the mesh's connectivity, the transform into the mesh's space, the tile-strip
// settings) come in BuildParams as plain values the caller fills.
//
// Main thread only.

#include "core/Function.h"
#include "core/Matrix.h"
#include "core/SmartReference.h"
#include "core/Vector.h"
#include "geometry/Hull.h"
#include "image/Image.h"
#include "image/texture/TextureResourceSet.h"
#include "rux/src/Buffer.h"

#include <array>
#include <cstdint>
#include <limits>
#include <map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace qorv {

class Blob;
class LayerProject;
class Mesh;
class MeshConnectivityData;
class ProjectVRAMDetails;
class QuickDraw;
class SplineBase;

namespace DSpline {

// One sample of a discretized curve, copied as a whole.
struct Point {
    // UV space for plain splines, object or world space for mesh-bound ones; w is
    // interpolated like x, y and z.
    vec4 position;
    // Unit offset direction (tangent x normal): the stroke's edges lie at position
    // plus and minus half the width along it.
    vec4 side;
    vec4 normal{0.0f, 0.0f, 1.0f, 0.0f};
    vec4 extra;
    float weight = 1.0f;
    float curveT = -1.0f;
    float courseCoord = 0.0f;
    float distance = 0.0f;
    // 0 plain, 5 corner to be mitred, 6 sharp corner, 1..4 mitre start and end,
    // 9..13 written by the miterer, 14 temporary.
    int32_t joinType = 0;
    uint8_t auxiliary = 0;
    vec4 joinDataA;
    vec4 joinDataB;
    // 0 dropped, 1 interior, 2 vertex, 3 hard vertex.
    int32_t kind = 2;
    int32_t sourceIndex = -1;
    int32_t triangle = -1;
    uint8_t extension = 0;
};

// One discretized shape section: the chosen vertices (a closed path repeats its first
// vertex at the end) with what the segment records and fills need of the shape.
struct Path {
    // One tile of a tile strip: where it starts and ends along the shape's records.
    struct TextureTile {
        int32_t firstSegment = 0;
        int32_t lastSegment = 0;
        float startT = 0.0f;
        float endT = 0.0f;
        uint32_t tileCode = 0; // bits 0-7 column, 8-15 variation row
    };

    std::vector<Point> points;
    // Border segments of a mesh-bound path by the triangle they touch.
    std::map<uint32_t, std::vector<HullInputSegment>> hullInput;
    int32_t shapeIndex = 0;
    bool filled = false;
    bool rightHanded = true;
    int32_t instance = 0;
    bool uFlipped = false;
    bool looped = false;
    bool closed = false;
    bool thin = false;
    std::vector<TextureTile> textureTiles;
    float width = -1.0f;
    float thicknessRatio = 0.0f;
    vec3 boundsMin{std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity(),
                   std::numeric_limits<float>::infinity()};
    vec3 boundsMax{-std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                   -std::numeric_limits<float>::infinity()};
    float length = 0.0f;
    uint64_t hash = 0;
    int32_t firstSegment = -1;

    // The next (previous) border point, stepping cyclically over all but the repeated
    // closing point; -1 out of range, below 3 points or when none is met.
    int32_t nextBorderPoint(int32_t index) const;
    int32_t prevBorderPoint(int32_t index) const;
    void resetBounds();
    void growBounds(const vec4& position);
};

} // namespace DSpline

// The stroke profile along a path: warp, random width, tapers, end rounding, stretch.
struct SplineDeformationParams {
    static constexpr size_t kShaderValueCount = 14;

    float warp = 0.0f;
    float warpFreq = 2.5f;
    float modulation = 0.0f;
    float modulationFreq = 2.5f;
    float taperStartPos = 0.0f;
    float taperEndPos = 0.0f;
    float taperStartFalloff = 0.5f;
    float taperEndFalloff = 0.5f;
    float taperStartAmount = 1.0f;
    float taperEndAmount = 1.0f;
    bool taperMirror = true;
    float endRounding = 0.0f;
    float stretch = 1.0f;
    float lengthScale = 1.0f;

    // The link between the tapers is a panel setting and does not change a stroke.
    uint64_t getHash() const;
    // The values the stroke shaders read, in their constant order (see the .cpp).
    void applyToShader(std::array<float, kShaderValueCount>& values) const;
};

// One GPU segment record (148 bytes, the element of the segment buffer).
struct SplineSDFSegment {
    vec3 start;
    vec3 end;
    vec3 startSide;
    vec3 endSide;
    vec3 clipDirection;
    vec3 clipPoint;
    vec3 tangentIn{1.0f, 0.0f, 0.0f};
    vec3 tangentOut{1.0f, 0.0f, 0.0f};
    float endDistance = -1.0f;
    float startWeight = 1.0f;
    float endWeight = 1.0f;
    float length = -1.0f;
    int32_t shapeIndex = -1;
    float startLock[2] = {999.0f, 999.0f};
    float endLock[2] = {999.0f, 999.0f};
    float totalLength = -1.0f;
    // Bits 0-3 type, 4 right-handed, 5 looped, 8 U flipped, 9 on the axis, 10 (11) the
    // start (end) was pushed past an unmitred corner, so the record covers only the side
    // of its clip line where its other end lies.
    uint32_t flags = 0;
    float startCourse = 0.0f;
    float endCourse = 0.0f;

    static constexpr uint32_t kStartMoved = 1u << 10;
    static constexpr uint32_t kEndMoved = 1u << 11;

    uint32_t type() const { return flags & 0xFu; }
};
static_assert(sizeof(SplineSDFSegment) == 148, "the segment shaders read 148-byte records");

class DiscretizedSpline {
public:
    // Process-wide switches of path building and drawing; their hash enters every cache
    // key that depends on them.
    struct DrawOptions {
        uint8_t switch1 = 1;
        uint8_t switch2 = 1;
        uint8_t switch3 = 1;
        uint8_t switch4 = 1; // corner overlap correction; the miterer's outer-edge alignment
        uint8_t switch5 = 0; // winding correction of small fills
        uint8_t switch6 = 0; // degenerate fills removed, a second repair pass
        uint8_t switch7 = 1;
        uint32_t filter = 0xFFFFFFFFu;
        uint8_t switch8 = 1;
        uint8_t switch9 = 1; // the miterer builds mitres at all
        uint8_t switch10 = 1;
        uint8_t switch11 = 1;
        uint32_t option = 1;
        uint8_t switch12 = 1;
        float valueA = 0.0f;
        float valueB = 1.0f;

        uint64_t hash() const;
    };
    static DrawOptions drawOptions;
    static inline uint8_t useFillCache = 1;
    static inline float roundingTestRadius = 75.0f;

    // Sprite-sheet settings of a layer that draws tile strips along its strokes.
    struct TileStripSettings {
        int32_t variations = 1;
        int32_t features = 0;
        bool loopEnds = false;
        float randomize = 0.0f;
        // FNV-1 over variations, features, loopEnds and randomize.
        uint64_t getHash() const;
    };

    // What one addPaths call builds for. The project-side inputs are handed in as
    // values: the mesh's connectivity (border segments need it) and the transform from
    // the samples' space into the mesh's object space (identity when the samples are
    // already there).
    struct BuildParams {
        const SplineBase* spline = nullptr;
        bool skipTileCulling = false;
        float subdivisionTolerance = 0.005f;
        float curveDistMult = 0.005f;
        float width = 0.025f;
        // The texture project painted (opaque here; the spline kinds that project onto
        // its meshes use it).
        LayerProject* project = nullptr;
        uint32_t channelMask = 0x00FFFFFFu;
        matrix maskTransform;
        bool maskMode = true;
        bool overlapTubes = false;
        uint32_t tileWidth = 2048;
        uint32_t tileHeight = 2048;
        bool lookupUsesAlpha = true;
        bool looped = false;
        bool loopedWhole = false;
        std::unordered_set<int32_t> activeShapes;
        SplineDeformationParams deformation;
        TileStripSettings tileStrip;
        bool tileStripMode = false;
        bool brushMode = false;
        bool useLookup = true;
        float uvDensity = 1.0f;
        // The painted tiles, each with the hash of the project's tile settings.
        struct PaintTile {
            UDIMTile tile;
            uint64_t hash = 0;
        };
        // Each painted tile paints the texture coordinates of its own tile (UDIM). Else
        // each paints the unit square: one material's texture set each, keyed apart.
        bool udimTiles = true;
        std::vector<PaintTile> tiles;
        // One texture set a material: each set's key with the mesh objects its material
        // paints. Only their shapes, and shapes on no mesh object, paint that set; a
        // tile not listed takes every shape.
        std::map<UDIMTile, std::vector<uint64_t>> tileMeshObjects;
        // Whether the shape may paint the tile by its mesh object (see tileMeshObjects).
        bool tilePaintsShape(const SplineBase* spline, int32_t shape, const UDIMTile& tile) const;
        Mesh* mesh = nullptr;
        MeshConnectivityData* connectivity = nullptr;
        // The samples a fill's border hulls are cut from when the run handed to addPaths
        // is thinned (its steps may skip triangles): one per triangle crossing of the same
        // outline. Null: the run itself.
        const DSpline::Point* hullSamples = nullptr;
        uint32_t hullSampleCount = 0;
        bool hasObjectTransform = false;
        matrix worldToObject;
    };

    // One attempt of the corner search in prepareRawData.
    struct MiterSearchResult {
        float score = -1.0f;
        int32_t incoming = -1;
        int32_t outgoing = -1;
        bool failed = false;
        float error = 0.0f;
    };

    // The border hulls of one mesh-bound filled shape, per triangle, packed for upload
    // as (x, y, z, 1 where the hull point lies on no border else 0).
    struct HullRefData {
        int32_t first = 0;
        int32_t count = 0;
    };
    struct TriHullList : SmartReferenceObject {
        std::vector<vec4> records;
        // The records on the device ("Border Hull Data"), while a device runs.
        rux::Buffer buffer;
        uint64_t hash = ~uint64_t(0);
        bool valid = false;
        std::map<uint32_t, std::vector<HullRefData>> triangles;
    };

    // A shape's run of records inside a tile's segment records.
    struct SegmentRange {
        int32_t first = 0;
        int32_t count = 0;
    };
    // One painted tile: its segment records in draw order (the contents of its segment
    // buffer) and the keys that decide when its lookup is drawn again.
    struct TileData {
        // Records of the shapes outside the active set, which come first.
        int32_t split = 0;
        bool pipeCacheDirty = true;
        uint64_t partialHash = 0;
        uint64_t hash = 0;
        bool built = false;
        std::vector<SplineSDFSegment> segments;
        // The records on the device ("Segment Data"), while a device runs.
        rux::Buffer segmentBuffer;
        std::map<int32_t, SegmentRange> ranges;
        // Per shape index of the spline its (first, count) among the records, zero for
        // shapes with none: how the fill pass finds each shape's outline ("Shape Ranges").
        rux::Buffer rangeBuffer;
        vec3 boundsMin;
        vec3 boundsMax;
        // Fewer than 255 records index into an 8-bit lookup, more need 16 bits.
        bool alphaForLookup = true;
        // Per texel the record that covers it most (or a fill's coverage), drawn on the
        // device by the layer that paints the tile; lookupKey is what it was drawn from.
        SmartReference<TextureResource> lookup;
        uint64_t lookupKey = 0;
        // While some shapes are edited ("partial"), the lookup of the other shapes'
        // records, drawn once ("Pipe Cache"); the edited shapes' pass reads it, so a drag
        // redraws only what it moves. pipeCacheKey is what it was drawn from.
        SmartReference<TextureResource> pipeCache;
        uint64_t pipeCacheKey = 0;
        // The records changed since the lookup was drawn.
        bool lookupStale = true;
    };

    // Texels of one course-correction run: every path resamples its centre line into
    // one row of the strip.
    static constexpr uint32_t kCourseRowTexels = 4096;
    // Past this many rows (a GiB of strip) the strip stops growing and later paths go
    // without course correction.
    static constexpr int32_t kMaxCourseRows = 16384;

    // The first spline made while the renderer runs makes the shared debug drawer.
    DiscretizedSpline();
    DiscretizedSpline(const DiscretizedSpline&) = delete;
    DiscretizedSpline& operator=(const DiscretizedSpline&) = delete;
    DiscretizedSpline(DiscretizedSpline&&) = default;
    DiscretizedSpline& operator=(DiscretizedSpline&& other) noexcept;

    // Builds one path from a run of samples and appends it. The run is rewritten in
    // place and needs spare room after `count` for the corners' extension samples;
    // runs of fewer than two samples add nothing.
    void addPaths(DSpline::Point* points, uint32_t count, bool filled, bool rightHanded, int32_t shapeIndex,
                  int32_t instance, BuildParams params);
    void clearPaths();
    void clear();
    // Drops what only speeds up the next draw (each tile's cache of the shapes not edited),
    // keeping the lookups; for a layer that lets its surfaces go.
    void clearIntermediates();
    // The drawer of debug figures every spline shares; null until the drawing library has
    // installed its maker and a spline was made with the renderer running. It goes (through
    // the library's dropper) before the device does.
    static QuickDraw* getQD() { return debugDrawer; }
    static inline Function<QuickDraw*()> makeDebugDrawer;
    static inline Function<void(QuickDraw*)> dropDebugDrawer;
    // The first path of the shape, or null.
    const DSpline::Path* getPathForShape(int32_t shapeIndex) const;
    const std::vector<DSpline::Path>& getPaths() const { return paths; }
    std::vector<DSpline::Path>& getPaths() { return paths; }

    // The cached border hulls of a mesh-bound filled shape (rebuilt when its paths or
    // the draw switches change); null for shape -1.
    TriHullList* getHullListForShape(int32_t shapeIndex, const Mesh* mesh, const matrix& toObject);

    // ---- GPU records ----
    // The records of every shape of the spline, the tile sequences, and per painted
    // tile the records in draw order, rebuilt only for tiles whose key changed; the
    // lookup textures are drawn from them per tile.
    void buildSegmentLookup(const BuildParams& params, const SplineBase* spline);
    void buildSegmentTextureForTile(const BuildParams& params, const SplineBase* spline, const UDIMTile& tile,
                                    bool partial);
    const std::map<UDIMTile, TileData>& getTileData() const { return tileData; }
    std::map<UDIMTile, TileData>& getTileData() { return tileData; }
    // Keeps exactly the project's tiles: existing data carried over, new tiles empty.
    void checkTileData(const std::vector<UDIMTile>& tiles);
    void buildFinalSegmentsForShape(int32_t shapeIndex, const SplineBase* spline);
    const std::vector<SplineSDFSegment>* getFinalSegments(int32_t shapeIndex) const;
    // Chosen points summed over the shape's paths.
    uint32_t getSegmentCountForShape(int32_t shapeIndex) const;
    // Tile codes of every shape's first path; the words of the tile sequence buffer
    // (per shape an offset and a count, then the codes) are kept for upload.
    void generateTileSequences(const BuildParams& params);
    SmartReference<Blob> generateTileSequenceForShape(DSpline::Path& path, const BuildParams& params);
    const std::vector<uint32_t>& getTileSequenceWords() const { return tileSequenceWords; }
    // "Tile Sequence Data" on the device, while a device runs.
    const rux::Buffer& getTileSequenceBuffer() const { return tileSequenceBuffer; }

    // ---- pipe overlap cache ----
    // Where a tube crosses itself a texel is reached by records of two stretches: the
    // cache tells the tube's one composite pass, per cell of a kPipeOverlapCells square
    // grid over a tile's texels, which records can reach the cell, so the pass lays the
    // front stretch over the one beneath in a single walk. Three words a cell: the
    // lowest and the highest index of a record reaching the cell and how many texel and
    // record pairs met there; an empty cell holds (kPipeOverlapNone, 0, 0). Record
    // indices at or past kPipeOverlapNone leave the lowest word at kPipeOverlapNone, still
    // a bound below them.
    static constexpr uint32_t kPipeOverlapCells = 512;
    static constexpr uint32_t kPipeOverlapNone = 0xFFFFu;
    static constexpr uint64_t kPipeOverlapBytes = uint64_t(kPipeOverlapCells) * kPipeOverlapCells * 12u;
    // The tile's cache (one per tile and flag, for the spline's life; "Pipe overlap
    // cache"), made empty when missing and emptied with `clear`. Null without a device or
    // when the device refuses it.
    rux::Buffer* getPipeOverlapCache(const UDIMTile& tile, bool flag, bool clear);

    // Device memory under usage 14: each tile's lookup, record and range buffers, the
    // tile sequences, the border hulls and the pipe overlap caches.
    void collectVRAMDetails(ProjectVRAMDetails* details) const;

    // ---- course correction ----
    const Image* getCourseCorrectionImage() const { return courseImage.get(); }
    int32_t getCourseTexelsUsed() const { return courseTexelsUsed; }
    // Set whenever the strip changed since the GPU copy was made.
    bool courseTextureStale() const { return courseStale; }
    void markCourseTextureUploaded() { courseStale = false; }

    float width = 0.0f;

private:
    void buildHullSegments(const DSpline::Point* points, uint32_t count, const BuildParams& params,
                           DSpline::Path& path);
    void prepareRawData(DSpline::Point* points, uint32_t count, const BuildParams& params, bool filled,
                        bool rightHanded, float pathWidth, const matrix& objectTransform);
    MiterSearchResult searchMitre(const DSpline::Point* points, uint32_t count, uint32_t corner, bool wraps,
                                  float radius, float halfWidth) const;
    void choosePoints(DSpline::Point* points, uint32_t count, const BuildParams& params, DSpline::Path& path);
    void writeCourseCorrectionData(DSpline::Point* points, uint32_t count);
    void cleanUpSegments(DSpline::Path& path);
    void repairDegenerates(DSpline::Path& path);

    std::vector<DSpline::Path> paths;
    std::map<int32_t, std::vector<SplineSDFSegment>> finalSegments;
    std::map<UDIMTile, TileData> tileData;
    std::vector<uint32_t> tileSequenceWords;
    rux::Buffer tileSequenceBuffer;
    SmartReference<Image> courseImage;
    int32_t courseTexelsUsed = 0; // a multiple of kCourseRowTexels
    bool courseStale = false;
    bool courseLimitLogged = false;
    std::map<int32_t, SmartReference<TriHullList>> hullLists;
    std::map<std::pair<uint32_t, bool>, rux::Buffer> pipeOverlapCaches;
    static inline QuickDraw* debugDrawer = nullptr;
};

// The proportions (width over height) a texture of that size shows placed through `m`
// (its rotation taken out), as strokes lay it along their length; -1 for a degenerate
// placement or size.
float splineTextureAspect(float width, float height, const matrix& m);

// Makes `cache` a pipe overlap cache (DiscretizedSpline::getPipeOverlapCache) when it is
// none, and empties it when it was just made or `clear` is set. False, the buffer
// released, without a device or when it is refused.
bool makePipeOverlapCache(rux::Buffer& cache, bool clear);

// A read-only structured buffer of the bytes with that element size and debug name;
// nothing (the buffer released) without bytes or without a device.
void uploadSplineRecords(rux::Buffer& buffer, const void* data, uint64_t size, uint16_t stride, const char* name);

// The corner positions (w 1) of a mesh triangle; false when it cannot be read.
bool getSplineMeshTriangle(const Mesh* mesh, int32_t triangle, vec4 corners[3]);

// Confirms a mesh-bound sample's triangle, or moves it to the triangle a short ray along
// its normal hits. True when the triangle is right or cannot be checked (no mesh, no
// triangle, no hit), false when it was corrected. toObject takes the sample to the
// mesh's space.
bool verifyAndFixTriIndex(DSpline::Point& point, Mesh* mesh, const matrix& toObject);

} // namespace qorv
