// The per-tile lookup of a vector layer: drawn on the device over the tile's meshes
// when the records, the hierarchy, the space or the meshes changed, so that the
// composite of each frame reads one record per texel (or a fill's coverage) instead of
// every record of the tile. While some shapes are edited, the other shapes' part is
// kept in a pipe cache and each edit redraws the edited shapes' records over it.
#include "spline/tools/EffectSpline.h"

#include "core/Hash.h"
#include "core/Log.h"
#include "geometry/MeshBuffer.h"
#include "rux/src/Output.h"
#include "rux/src/Render.h"
#include "rux/src/ShaderParam.h"
#include "scene/MeshSceneObject.h"
#include "scene/SubMeshSceneObject.h"
#include "spline/GeodesicSpline.h"
#include "spline/tools/ProjectedSpline.h"
#include "spline/SplineFillGrid.h"
#include "texproject/LayerProject.h"
#include "texproject/LinkedMeshes.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <set>

namespace qorv {

namespace {

// 16-bit lookups name records 1 to 65534 (0 is none).
constexpr size_t kSplineLookupMaxRecords = 65534;

// Normals need the inverse transpose to stay perpendicular under uneven scale: a scale of (2, 1,
// 1) gives (0.5, 1, 1). A matrix that cannot be inverted, such as one with a zero scale, falls
// back to identity.
matrix splineLookupInverseTranspose(const matrix& transform)
{
    matrix inverse = transform;
    if (!inverse.invertAffine())
        inverse = matrix();
    matrix out;
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            out.m[c * 4 + r] = inverse.m[r * 4 + c];
    return out;
}

// Whether a layer fills shapes that lie on the meshes: their insides are found on the
// meshes' triangles rather than by crossings in a flat space.
const GeodesicSpline* splineSurfaceFill(const SplineBase* spline, bool fill)
{
    // The result doubles as a switch: null means a stroke layer, a spline that is not geodesic, or
    // no spline at all, and the callers then take the flat path.
    return fill ? dynamic_cast<const GeodesicSpline*>(spline) : nullptr;
}

float splineLookupDot(const vec3& a, const vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Which side of a shape's outline records its inside lies on: +1 along their side
// vectors, -1 against them. Probed beside the longest record, a short step either way.
float splineInwardSide(const GeodesicSpline& surface, int32_t shape, const DiscretizedSpline::TileData& data)
{
    const auto range = data.ranges.find(shape);
    if (range == data.ranges.end())
        return 1.0f;
    const SplineSDFSegment* longest = nullptr;
    // Each index is checked against the segment list, so a range reaching past the records is cut
    // short rather than read out of bounds.
    for (int32_t k = range->second.first; k < range->second.first + range->second.count; ++k)
        if (k >= 0 && size_t(k) < data.segments.size() &&
            (!longest || data.segments[size_t(k)].length > longest->length))
            longest = &data.segments[size_t(k)];
    if (!longest)
        return 1.0f;
    const vec3 side((longest->startSide.x + longest->endSide.x) * 0.5f, (longest->startSide.y + longest->endSide.y) * 0.5f,
                    (longest->startSide.z + longest->endSide.z) * 0.5f);
    const float sideLength = std::sqrt(splineLookupDot(side, side));
    // Written as a negated test so that a NaN length is caught along with zero, before the
    // division below.
    if (!(sideLength > 0.0f))
        return 1.0f;
    const vec3 d(longest->end.x - longest->start.x, longest->end.y - longest->start.y, longest->end.z - longest->start.z);
    // Dividing by the side vector's length makes the probe move a quarter of the record's length
    // whatever that vector's size. With a record 0.4 long and a side vector 2 long, step is 0.05
    // and the point moves 0.1. The floor of 1e-5 keeps very short records from probing on the
    // outline itself.
    const float step = std::max(0.25f * std::sqrt(splineLookupDot(d, d)), 1e-5f) / sideLength;
    const vec4 middle((longest->start.x + longest->end.x) * 0.5f, (longest->start.y + longest->end.y) * 0.5f,
                      (longest->start.z + longest->end.z) * 0.5f, 1.0f);
    const vec4 along(middle.x + side.x * step, middle.y + side.y * step, middle.z + side.z * step, 1.0f);
    const vec4 against(middle.x - side.x * step, middle.y - side.y * step, middle.z - side.z * step, 1.0f);
    if (surface.pointInsideShape(along, -1, shape))
        return 1.0f;
    // The side along the vectors was tried first and wins if both probes are inside; if neither
    // is, +1 stands as the default.
    return surface.pointInsideShape(against, -1, shape) ? -1.0f : 1.0f;
}

} // namespace

// Packs the filled shapes for the shader: four header words per shape, then pairs of triangle and
// code. With 3 shapes the headers take words 0 to 11 and the first entries start at 12; if that
// shape has 5 entries, the next shape's start at 22. A shape's slot indexes meshIDs, which
// drawLookupPass() uses to match sub-meshes. For anything but a surface fill the result is empty.
EffectSpline::SurfaceFillData EffectSpline::surfaceFillData(const DiscretizedSpline::TileData& data) const
{
    SurfaceFillData out;
    const GeodesicSpline* surface = splineSurfaceFill(spline.get(), getRenderMode() == SplineRenderMode::Solid);
    if (!surface)
        return out;
    // At least one header is kept, zeroed, so that a spline without shapes still gives a buffer
    // with something in it.
    const int32_t count = std::max(surface->getShapeCount(), 1);
    out.words.assign(size_t(count) * 4, 0u);
    for (int32_t i = 0; i < surface->getShapeCount(); ++i) {
        uint32_t* header = &out.words[size_t(i) * 4];
        int32_t slot = -1;
        const uint64_t meshID = surface->getShape(i).meshID;
        const bool drawn = surface->shapeIsFilled(i) && surface->shapeIsVisible(i, true);
        // Shapes on the same mesh share one slot. A shape that is hidden, unfilled or without a
        // usable mesh ID keeps slot -1 and gets no entries, but its header stays, so that headers
        // can still be indexed by shape.
        if (drawn && meshID != 0 && meshID != ~uint64_t(0)) {
            const auto found = std::find(out.meshIDs.begin(), out.meshIDs.end(), meshID);
            slot = int32_t(found - out.meshIDs.begin());
            if (found == out.meshIDs.end())
                out.meshIDs.push_back(meshID);
        }
        const float inward = drawn ? splineInwardSide(*surface, i, data) : 1.0f;
        // The header is filled in after the entries: the words may move as they grow.
        const uint32_t first = uint32_t(out.words.size());
        uint32_t entries = 0;
        if (slot >= 0) {
            const std::set<uint32_t> border = surface->getBorderTriList(i, false);
            const std::set<uint32_t>& inside = surface->getInteriorTriList(i, false);
            auto b = border.begin();
            auto n = inside.begin();
            // Both sets are ordered: merged, a triangle on the outline counts as such.
            while (b != border.end() || n != inside.end()) {
                uint32_t triangle, code;
                // On a tie the border's copy is taken and the interior's is skipped, so no
                // triangle is listed twice. Border {3, 7} with interior {5, 7} gives 3 with code
                // 2, 5 with code 1 and 7 with code 2, still in ascending order.
                if (n == inside.end() || (b != border.end() && *b <= *n)) {
                    triangle = *b;
                    code = 2u;
                    if (n != inside.end() && *n == *b)
                        ++n;
                    ++b;
                } else {
                    triangle = *n++;
                    code = 1u;
                }
                out.words.push_back(triangle);
                out.words.push_back(code);
                ++entries;
            }
        }
        header = &out.words[size_t(i) * 4];
        header[0] = first;
        header[1] = entries;
        header[2] = uint32_t(slot);
        // The float's bits are copied unchanged into the fourth word, because the buffer holds
        // only 32-bit unsigned words.
        std::memcpy(&header[3], &inward, sizeof(float));
    }
    return out;
}

// Gathers what decides how a tile's lookup is drawn, together with a key over it. The same values
// pick the shader, the format and the grids later, so the drawing code should take them from here
// and not work them out again.
EffectSpline::LookupInputs EffectSpline::lookupInputs(const DiscretizedSpline::TileData& data) const
{
    LookupInputs in;
    const LayerProject* project = getProject();
    if (project) {
        // Undersampling divides the project's size: 4096 with a factor of 4 gives 1024. The clamps
        // keep a factor of 0 from dividing and a tiny project from ending at size 0.
        const uint32_t undersample = std::max(1u, project->options.usampP);
        in.width = std::max(1u, project->options.width / undersample);
        in.height = std::max(1u, project->options.height / undersample);
        in.generateGeometry = project->linkedMeshes.meshes.empty();
    }
    in.fill = getRenderMode() == SplineRenderMode::Solid;
    in.overlap = !in.fill && getPipeOverlap();
    // One byte per texel is used only for plain strokes whose tile has alphaForLookup set; fills,
    // overlapping strokes and other tiles take 16 bits.
    in.sixteenBit = in.fill || in.overlap || !data.alphaForLookup;
    in.bevel = in.fill && fillBevelInLookup();
    if (const auto* projected = dynamic_cast<const ProjectedSpline*>(spline.get())) {
        in.projected = true;
        in.view = projected->getViewMatrix(true);
    }
    // The key has to cover whatever changes the drawn texels. An input used by the pass but left
    // out here would keep the old lookup in use after it changed. The meshes are not part of it:
    // updateLookup() mixes them in per tile.
    Hash key(data.hash);
    key.mix(in.width).mix(in.height).mix(in.generateGeometry).mix(in.fill).mix(in.sixteenBit).mix(in.projected).mix(in.bevel);
    key.mix(in.overlap);
    key.mix(spline ? spline->discretized.width : 0.0f).mix(uint32_t(data.segments.size()));
    for (float v : in.view.m)
        key.mix(v);
    // How the shapes combine is compiled into the fill shader as text, so a change in the
    // hierarchy must redraw the tile even if no record moved.
    if (in.fill && spline) {
        const std::string code = spline->getHierarchyAsShaderCode();
        key.bytes(code.data(), code.size());
    }
    // A surface fill's insides follow each shape's traced outline on its mesh.
    if (const GeodesicSpline* surface = splineSurfaceFill(spline.get(), in.fill))
        for (int32_t i = 0; i < surface->getShapeCount(); ++i)
            key.mix(surface->getShapeMetaHash(i)).mix(surface->getShape(i).meshID);
    in.key = key.get();
    return in;
}

// Identifies the tile's meshes by address, transform and index range, so moving a mesh or
// relinking it redraws the lookup. Without a project the key is that of an empty hash, which is
// the same each time.
uint64_t EffectSpline::lookupMeshKey(const UDIMTile& tile) const
{
    Hash key;
    const LayerProject* project = getProject();
    if (!project)
        return key.get();
    const LinkedMeshes& meshes = project->linkedMeshes;
    for (const SubMeshSceneObject* sub : meshes.getTileMeshes(tile)) {
        key.mix(uint64_t(uintptr_t(sub)));
        const matrix t = meshes.getCachedTransform(sub);
        for (float v : t.m)
            key.mix(v);
        const SubMeshIndexRange range = sub ? sub->getIndexRange() : SubMeshIndexRange();
        key.mix(range.firstIndex).mix(range.indexCount);
    }
    return key.get();
}

float EffectSpline::lookupFootprintReach(const DiscretizedSpline::TileData& data, const LookupInputs& in, bool world) const
{
    // A few texels of the tile's span: the records' extent, at least the UV tile's, and on
    // the meshes the meshes' (texels that need more walk every record).
    const float texels = float(std::max(1u, std::min(in.width, in.height)));
    // The extent starts at 1, the width of a UV tile, and only grows; infinite or NaN bounds are
    // passed over. A 1024 by 2048 lookup over an extent of 1 uses the smaller side and reaches
    // 4/1024, about 0.0039.
    float extent = 1.0f;
    for (int k = 0; k < (world ? 3 : 2); ++k)
        if (std::isfinite(data.boundsMin[k]) && std::isfinite(data.boundsMax[k]))
            extent = std::max(extent, data.boundsMax[k] - data.boundsMin[k]);
    if (const LayerProject* project = world ? getProject() : nullptr)
        for (int k = 0; k < 3; ++k) {
            const float span = project->linkedMeshes.boundsMax[k] - project->linkedMeshes.boundsMin[k];
            if (std::isfinite(span))
                extent = std::max(extent, span);
        }
    return 4.0f * extent / texels;
}

SplineFillGrid EffectSpline::fillGrid(const DiscretizedSpline::TileData& data, const LookupInputs& in) const
{
    if (!spline || !in.fill)
        return SplineFillGrid();
    // The reach: the bevel's depth counts one stroke width in, and the coverage softens
    // over half a texel's footprint either side of the outline.
    const float halfWidth = spline->discretized.width * 0.5f;
    // The widest need wins. With a stroke width of 0.1 a bevel asks for 0.1 and a plain fill for
    // 0.05, unless the texel footprint is larger than that. A smaller reach would leave out of a
    // cell records that its texels still need.
    const float reach = std::max({in.bevel ? 2.0f * halfWidth : 0.0f, halfWidth, lookupFootprintReach(data, in, false)});
    return buildSplineFillGrid(data, std::max(spline->getShapeCount(), 1), reach);
}

// Builds the grid over the tile's whole record range, even while shapes are edited, because the
// cached pass and the edited pass share it. Only a geodesic spline that is not projected is
// measured in world space; the others use the flat extent. Fills get an empty grid, as they have
// grids of their own.
SplineRecordGrid EffectSpline::tubeGrid(const DiscretizedSpline::TileData& data, const LookupInputs& in) const
{
    if (!spline || in.fill)
        return SplineRecordGrid();
    const bool surface = !in.projected && spline->getSplineType() == SplineType::Geodesic;
    return buildSplineTubeGrid(data, 0, int32_t(data.segments.size()), spline->discretized.width * 0.5f,
                               lookupFootprintReach(data, in, surface), !surface);
}

// Returns whether the buffer can be used after the upload; callers give up on the lookup if it
// cannot. headerWords must be the header size of the grid type the shader will read from this
// buffer.
bool EffectSpline::uploadLookupGrid(rux::Buffer& buffer, const std::vector<uint32_t>& words, size_t headerWords,
                                    const char* name)
{
    // An empty grid's header of zeros sends every texel the walk over every record.
    const std::vector<uint32_t> none(headerWords, 0u);
    const std::vector<uint32_t>& sent = words.empty() ? none : words;
    uploadSplineRecords(buffer, sent.data(), sent.size() * sizeof(uint32_t), sizeof(uint32_t), name);
    return buffer.valid(false);
}

// Compiles shader variants on demand and keeps them by name. The name has to reflect each define
// that is set, or two variants would share one slot: a projected stroke drawn on meshes over the
// pipe cache is "PDC", while a flat fill of 3 shapes there starts with "PF3:" and ends with its
// hierarchy code.
SmartReference<ShaderResource> EffectSpline::lookupShader(const LookupInputs& in, bool readPipeCache) const
{
    ShaderResourceDesc desc;
    desc.defines.emplace_back(in.generateGeometry ? "GENERATE_GEOMETRY" : "EFFECT_POSITIONAL");
    if (in.projected)
        desc.defines.emplace_back("PROJECTED_SPLINE");
    if (readPipeCache)
        desc.defines.emplace_back("READ_PIPE_CACHE");
    const bool surfaceFill = splineSurfaceFill(spline.get(), in.fill) != nullptr;
    if (surfaceFill)
        desc.defines.emplace_back("SURFACE_FILL");
    if (in.bevel)
        desc.defines.emplace_back("SPLINE_FILL_BEVEL");
    if (in.overlap)
        desc.defines.emplace_back("SPLINE_OVERLAP");
    std::string name = std::string(in.generateGeometry ? "G" : "P") + (in.projected ? "D" : "") + (readPipeCache ? "C" : "") +
                       (surfaceFill ? "S" : "") + (in.bevel ? "B" : "") + (in.overlap ? "O" : "");
    if (in.fill && spline) {
        std::string code = spline->getHierarchyAsShaderCode();
        // The code is pasted into the shader as a macro meant for use as an expression, so
        // trailing semicolons and spaces are cut off.
        while (!code.empty() && (code.back() == ';' || code.back() == ' '))
            code.pop_back();
        const std::string count = std::to_string(std::max(spline->getShapeCount(), 1));
        desc.defines.emplace_back("SPLINE_FILL");
        desc.defines.emplace_back("SHAPE_COUNT", count.c_str());
        desc.defines.emplace_back("ALL_SHAPES_EQUATION", code.c_str());
        name += "F" + count + ":" + code;
    }
    SmartReference<ShaderResource>& slot = mLookupShaders[name];
    if (!slot)
        slot = ShaderResource::create("data/shader/paint/layer/splinesdf.vert",
                                      "data/shader/paint/layer/splines/segmentindex.frag", desc);
    // finalize() is asked on each call, not just after creation, so a variant that is not ready
    // yields null now and is asked again next time.
    if (slot && slot->finalize())
        return slot;
    return nullptr;
}

// Returns the tile's lookup, drawing it only if its key changed, or null when there is none to
// use. It needs the tile's records already uploaded. Null is an expected answer and the caller
// must be ready to draw without a lookup.
const TextureResource* EffectSpline::updateLookup(const UDIMTile& tile) const
{
    if (!spline)
        return nullptr;
    auto& tiles = spline->discretized.getTileData();
    const auto found = tiles.find(tile);
    if (found == tiles.end() || !found->second.segmentBuffer.valid(false))
        return nullptr;
    DiscretizedSpline::TileData& data = found->second;
    LookupInputs in = lookupInputs(data);
    in.key = Hash(in.key).mix(lookupMeshKey(tile)).get();
    // Only strokes store record numbers in the texels, so the limit does not apply to fills: a
    // stroke tile with 65535 records gets no lookup, one with 65534 does.
    if (!in.fill && data.segments.size() > kSplineLookupMaxRecords)
        return nullptr;
    if (in.fill && !data.rangeBuffer.valid(false))
        return nullptr;
    if (data.lookup && data.lookupKey == in.key)
        return data.lookup.get();
    // The old lookup is dropped before drawing, so a failed draw cannot leave an outdated one
    // behind. The key is set only after success, which means a failure is tried again on the next
    // call.
    data.lookup = nullptr;
    data.lookupKey = 0;
    if (!drawLookup(tile, data, in))
        return nullptr;
    data.lookupKey = in.key;
    return data.lookup.get();
}

bool EffectSpline::drawLookup(const UDIMTile& tile, DiscretizedSpline::TileData& data, const LookupInputs& in) const
{
    const int32_t total = int32_t(data.segments.size());
    // While some shapes are edited their records come last: the others' records go
    // into the pipe cache once, and each step redraws only the edited ones over it.
    const bool partial = !in.fill && data.split > 0 && data.split < total;
    rux::TextureDesc desc;
    desc.width = uint16_t(std::min<uint32_t>(in.width, 16384));
    desc.height = uint16_t(std::min<uint32_t>(in.height, 16384));
    desc.mipLevels = 1;
    // The order matters, since a bevelled fill also has sixteenBit set: the bevel needs four
    // channels, overlap two, and only then does the depth of a single channel decide.
    desc.format = in.bevel     ? rux::PIXEL_FORMAT_RGBA16
                  : in.overlap ? rux::PIXEL_FORMAT_RG16
                  : in.sixteenBit ? rux::PIXEL_FORMAT_R16
                                  : rux::PIXEL_FORMAT_R8;
    desc.renderTarget = true;
    // Both passes read one grid of every record (each takes its own range from it).
    if (!in.fill && !uploadLookupGrid(mLookupGridBuffers[tile], tubeGrid(data, in).words, SplineRecordGrid::kHeaderWords,
                                      "Tube Grid"))
        return false;
    if (!partial) {
        data.pipeCache = nullptr;
        data.pipeCacheKey = 0;
    } else {
        // The cache is keyed by partialHash and not by in.key, so it can outlive a step that
        // changes in.key but not the cached part. As with the lookup's key, whatever alters the
        // cached pass has to be mixed in.
        Hash cacheKey(data.partialHash);
        cacheKey.mix(lookupMeshKey(tile)).mix(in.width).mix(in.height).mix(in.generateGeometry).mix(in.sixteenBit);
        cacheKey.mix(in.projected).mix(data.split).mix(spline ? spline->discretized.width : 0.0f);
        for (float v : in.view.m)
            cacheKey.mix(v);
        if (!data.pipeCache || data.pipeCacheDirty || data.pipeCacheKey != cacheKey.get()) {
            SmartReference<TextureResource> cache = TextureResource::create(desc, nullptr, 0, 1001);
            if (!cache || !cache->getTexture().valid(false))
                return false;
            cache->getTexture().setDebugName("Pipe Cache");
            if (!drawLookupPass(tile, data, in, *cache, 0, data.split, nullptr))
                return false;
            // Texture, key and dirty flag change together and only after the pass succeeded; a
            // failed pass leaves the cache marked for redrawing.
            data.pipeCache = cache;
            data.pipeCacheKey = cacheKey.get();
            data.pipeCacheDirty = false;
        }
    }
    SmartReference<TextureResource> lookup = TextureResource::create(desc, nullptr, 0, 1001);
    if (!lookup || !lookup->getTexture().valid(false))
        return false;
    lookup->getTexture().setDebugName("Spline Lookup");
    const bool drawn = partial ? drawLookupPass(tile, data, in, *lookup, data.split, total - data.split, data.pipeCache.get())
                               : drawLookupPass(tile, data, in, *lookup, 0, total, nullptr);
    if (!drawn)
        return false;
    data.lookup = lookup;
    return true;
}

// Draws the records from first to first + count into the target, over the pipe cache if one is
// given. Whatever can fail comes before the render state is touched, so an early return leaves the
// device as it was.
bool EffectSpline::drawLookupPass(const UDIMTile& tile, DiscretizedSpline::TileData& data, const LookupInputs& in,
                                  TextureResource& target, int32_t first, int32_t count,
                                  const TextureResource* pipeCache) const
{
    const SmartReference<ShaderResource> shader = lookupShader(in, pipeCache != nullptr);
    if (!shader) {
        // The failure is logged once for this layer object, since the pass is tried again on later
        // updates and would otherwise repeat the message.
        if (!mReportedShaderFailure) {
            mReportedShaderFailure = true;
            Log::error("Vector layer: the stroke lookup program did not compile; strokes are drawn without it");
        }
        return false;
    }
    if (!mLookupStatesMade) {
        rux::RasterStateDesc raster;
        raster.cullMode = 0;
        raster.polyWinding = 1;
        // Blending has to stay off because a stroke texel holds a record's number: mixing records
        // 10 and 20 would name some third record that has nothing to do with either.
        rux::BlendStateDesc blend;
        blend.blendEnable = 0;
        rux::DepthStencilStateDesc depth;
        depth.depthTest = 0;
        depth.depthWrite = 0;
        mLookupStatesMade = mLookupRaster.create(raster) && mLookupBlend.create(blend) && mLookupDepth.create(depth);
        if (!mLookupStatesMade)
            return false;
    }
    rux::Output output;
    if (!output.create(&target.getTexture(), nullptr))
        return false;
    // A surface fill reads which triangles lie inside which shape; without meshes (the
    // tile's square stands in) every texel is judged by its side of the outline.
    const bool surfaceFill = splineSurfaceFill(spline.get(), in.fill) != nullptr;
    std::vector<uint64_t> fillMeshes;
    if (surfaceFill) {
        const SurfaceFillData fillData = surfaceFillData(data);
        rux::Buffer& buffer = mSurfaceFillBuffers[tile];
        uploadSplineRecords(buffer, fillData.words.data(), fillData.words.size() * sizeof(uint32_t), sizeof(uint32_t),
                            "Surface Fill Triangles");
        if (!buffer.valid(false))
            return false;
        fillMeshes = fillData.meshIDs;
        // Texels find the nearest outline record (its side, the bevel's depth) among their
        // cell's candidates, over where the meshes lie (without meshes, the tile's square
        // at world (u, v, 0)).
        vec3 areaLo(0.0f, 0.0f, 0.0f), areaHi(1.0f, 1.0f, 0.0f);
        // With meshes the grid spans the bounds of the linked meshes; when the tile's square is
        // drawn instead, the unit square at z = 0 is used, matching where its texels lie.
        if (const LayerProject* owner = in.generateGeometry ? nullptr : getProject()) {
            areaLo = owner->linkedMeshes.boundsMin;
            areaHi = owner->linkedMeshes.boundsMax;
        }
        if (!uploadLookupGrid(mLookupGridBuffers[tile], buildSplineNearestGrid(data, areaLo, areaHi).words,
                              SplineRecordGrid::kHeaderWords, "Fill Outline Grid"))
            return false;
    } else if (in.fill) {
        if (!uploadLookupGrid(mLookupGridBuffers[tile], fillGrid(data, in).words, SplineFillGrid::kHeaderWords, "Fill Grid"))
            return false;
    }

    const LayerProject* project = getProject();
    float lo[4], hi[4];
    for (int k = 0; k < 3; ++k) {
        // An axis without finite bounds is opened to the full float range, so the shader gets
        // ordinary numbers that exclude nothing on that axis.
        const bool finite = std::isfinite(data.boundsMin[k]) && std::isfinite(data.boundsMax[k]);
        lo[k] = finite ? data.boundsMin[k] : -std::numeric_limits<float>::max();
        hi[k] = finite ? data.boundsMax[k] : std::numeric_limits<float>::max();
    }
    lo[3] = hi[3] = 0.0f;
    const int32_t range[2] = {first, count};
    const UDIMTile uv = splineTextureTile(project, tile);
    const int32_t coords[2] = {uv.u, uv.v};
    const float whole[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    const float scaleBias[4] = {1.0f, 1.0f, 0.0f, 0.0f};

    // From here to the end there is no early return: the pushes below must be matched by the pops,
    // and the previous output has to be put back.
    rux::Output* previous = rux::Render::getOutput();
    rux::Render::setOutput(&output);
    rux::Render::pushRasterState(&mLookupRaster);
    rux::Render::pushBlendState(&mLookupBlend);
    rux::Render::pushDepthStencilState(&mLookupDepth);
    // Zero stands for no record, so texels that no triangle covers read as empty.
    rux::Render::clear(rux::CLEAR_COLOR0, 0.0f, 0.0f, 0.0f, 0.0f);
    rux::Render::setShader(&shader->getShader());
    rux::Render::setParamBuf(RUX_PARAM("uSegmentBuffer"), &data.segmentBuffer);
    if (in.fill)
        rux::Render::setParamBuf(RUX_PARAM("bSplineShapeRanges"), &data.rangeBuffer);
    if (pipeCache)
        rux::Render::setParamTex(RUX_PARAM("tSplinePipeCache"), &pipeCache->getTexture());
    rux::Render::setParam1i(RUX_PARAM("uSegmentOffset"), range[0]);
    rux::Render::setParam1i(RUX_PARAM("uSegmentCount"), range[1]);
    rux::Render::setParam1i(RUX_PARAM("uSplineSpace"), spline->getSplineType() == SplineType::Geodesic ? 2 : 0);
    rux::Render::setParam1f(RUX_PARAM("uSplineHalfWidth"), spline->discretized.width * 0.5f);
    rux::Render::setParam3f(RUX_PARAM("uSegmentBoundsMin"), lo);
    rux::Render::setParam3f(RUX_PARAM("uSegmentBoundsMax"), hi);
    rux::Render::setParam44f(RUX_PARAM("uSplineViewMatrix"), in.view.m);
    // The scale is the largest whole number a channel of the chosen format can hold, so it has to
    // agree with the format picked in drawLookup(). With 16 bits, record 300 corresponds to
    // 300/65535.
    rux::Render::setParam1f(RUX_PARAM("uSplineLookupScale"), in.sixteenBit ? 65535.0f : 255.0f);
    bindStrokeProfile();
    rux::Render::setParam2i(RUX_PARAM("uTileCoords"), coords);
    if (surfaceFill) {
        rux::Render::setParamBuf(RUX_PARAM("bSplineSurfaceFill"), &mSurfaceFillBuffers[tile]);
        // The value -1 stands while the tile's square is drawn without meshes; the mesh loop
        // replaces it before each of its draws.
        rux::Render::setParam1i(RUX_PARAM("uSplineFillMeshSlot"), -1);
    }
    // Flat fills have their own grid layout and binding. Strokes and surface fills both use the
    // SplineRecordGrid layout, so they share the other binding although the buffer comes from the
    // same per-tile map.
    if (in.fill && !surfaceFill)
        rux::Render::setParamBuf(RUX_PARAM("bSplineFillGrid"), &mLookupGridBuffers[tile]);
    else
        rux::Render::setParamBuf(RUX_PARAM("uSegmentLookup"), &mLookupGridBuffers[tile]);
    rux::Render::setParam4f(RUX_PARAM("uQuads"), whole, 1);
    rux::Render::setParam4f(RUX_PARAM("uViewportScaleBias"), scaleBias);
    rux::Render::setVertexLayout(nullptr);
    rux::Render::setPrimitiveType(rux::PRIMITIVE_TRIANGLES);
    if (in.generateGeometry) {
        // Without linked meshes, six vertices form two triangles covering the tile; no vertex
        // layout is bound, so the shader makes the corners itself.
        rux::Render::draw(6);
    } else if (project) {
        const LinkedMeshes& meshes = project->linkedMeshes;
        rux::Render::setParam1i(RUX_PARAM("uLayerMeshDraw"), 1);
        rux::Render::setParam1i(RUX_PARAM("uLayerMeshIndex16"), 0);
        for (const SubMeshSceneObject* sub : meshes.getTileMeshes(tile)) {
            const MeshSceneObject* parent = sub ? sub->getParentMesh() : nullptr;
            MeshBuffer* buffer = parent ? parent->getRenderable().meshBuffer.get() : nullptr;
            const SubMeshIndexRange indices = sub ? sub->getIndexRange() : SubMeshIndexRange();
            // A sub-mesh without a buffer, without indices or whose buffer cannot be bound is
            // skipped, and the rest of the tile is still drawn.
            if (!buffer || indices.indexCount == 0 || !buffer->bindPulled())
                continue;
            if (surfaceFill) {
                // Only the shapes on this sub-mesh's mesh object fill its triangles.
                const auto& parentID = GeodesicSpline::meshServices().parentMeshID;
                const uint64_t id = parentID ? parentID(sub) : 0;
                const auto found = std::find(fillMeshes.begin(), fillMeshes.end(), id);
                // A mesh that carries none of the filled shapes gets -2 and not -1, because -1
                // already means drawing without meshes and is also the slot in the headers of
                // shapes that have no mesh.
                const int32_t slot = id != 0 && found != fillMeshes.end() ? int32_t(found - fillMeshes.begin()) : -2;
                rux::Render::setParam1i(RUX_PARAM("uSplineFillMeshSlot"), slot);
            }
            const matrix transform = meshes.getCachedTransform(sub);
            rux::Render::setParam44f(RUX_PARAM("uMeshTransform"), transform.m);
            // Both matrices are set per sub-mesh: positions take the transform itself and normals
            // its inverse transpose, from the same cached transform that lookupMeshKey() hashes.
            rux::Render::setParam44f(RUX_PARAM("uMeshTransformIT"), splineLookupInverseTranspose(transform).m);
            rux::Render::setVertexLayout(nullptr);
            rux::Render::setPrimitiveType(rux::PRIMITIVE_TRIANGLES);
            rux::Render::draw(indices.indexCount, indices.firstIndex);
        }
    }
    // The states are popped in the reverse order of the pushes, and the caller's output returns
    // last, so a lookup can be drawn in the middle of other rendering.
    rux::Render::setShader(nullptr);
    rux::Render::popDepthStencilState();
    rux::Render::popBlendState();
    rux::Render::popRasterState();
    rux::Render::setOutput(previous);
    return true;
}

} // namespace qorv
