/*
 * Turns hair curves into ribbon triangles on the device and keeps the mesh, bounds and ray tracing
 * state in step with them. A change runs through updateHairRenderData: the curves are evaluated
 * into strand buffers, the mesh is remade if its counts changed, the child submesh gets its index
 * range, and compute passes write the ribbons and then their bounds. The shared counter generation
 * marks the CPU copy as stale, and getMesh reads it back on demand. Changes also set dirtyMask,
 * which update() turns into pending work for updateRayTracing(). After read(), readFinalize() must
 * run, since read() restores only curves and settings.
 */
#include "scene/HairSceneObject.h"

#include "core/Log.h"
#include "geometry/Mesh.h"
#include "geometry/MeshBuffer.h"
#include "render/MeshAccelerationStructure.h"
#include "render/TraceBackend.h"
#include "core/SerializerRead.h"
#include "core/SerializerWrite.h"
#include "core/Stream.h"
#include "gui/AutoWindow.h"
#include "gui/Buttons.h"
#include "gui/GUIDraw.h"
#include "gui/Slider.h"
#include "gui/Text.h"
#include "gui/TextBox.h"
#include "core/StringFormat.h"
#include "render/HairStrandEval.h"
#include "rux/src/Output.h"
#include "rux/src/Render.h"
#include "rux/src/ShaderParam.h"
#include "rux/src/ShaderResource.h"
#include "scene/Event.h"
#include "scene/Scene.h"
#include "scene/SceneObjectAnimator.h"
#include "scene/StasisLocker.h"
#include "scene/SubMeshSceneObject.h"
#include "scene/TraceableObject.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace qorv {

namespace {

// Reads `count` elements from the raw block `label` when it is next. The count must fit
// the block's size before anything is allocated, so a small file cannot ask for a huge
// array; a block larger than the count needs is read in part and skipped. False when
// the count does not fit or the bytes cannot be read.
template <typename T>
bool readRawArray(Serializer& serializer, Serializer::FieldLabel label, uint32_t count, Array<T>& out)
{
    out.clear();
    // A label that is not next consumes nothing from the stream. That is fine only for a count of
    // zero, because writeRawArray leaves out the block of an empty array.
    if (!serializer.nextBlockIs(label))
        return count == 0;
    ReadRawBlock block(label, serializer);
    if (!block.found)
        return false;
    // The product is taken in 64 bits so that a large count cannot wrap to a small size and pass
    // the test against the block.
    const uint64_t wanted = (uint64_t)count * sizeof(T);
    bool ok = wanted <= block.size;
    if (ok && count) {
        out.resize(count);
        ok = serializer.stream->read(out.data, (int64_t)wanted) == (int64_t)wanted;
    }
    const uint64_t rest = ok ? block.size - wanted : 0;
    if (ok && rest)
        ok = serializer.stream->seek((int64_t)rest);
    if (!ok) {
        Log::error("HairSceneObject::read - block '%s' holds %llu bytes, %u elements of %zu bytes asked for",
                   label.toString().c_str(), (unsigned long long)block.size, count, sizeof(T));
        out.clear();
    }
    return ok;
}

// An empty array writes no block at all. The reader learns of this from the zero count stored in
// the "Curve" block, so counts and arrays must be written from the same data.
template <typename T>
void writeRawArray(Serializer& serializer, Serializer::FieldLabel label, const Array<T>& array)
{
    if (array.size())
        WriteRawBlock::writeWhole(label, serializer, array.data, array.size() * sizeof(T));
}

constexpr const char* kBoundsShaderPath = "data/shader/scene/hair/computeBounds.comp";
// The number of indices one group of the bounds shader covers. The group count is derived from it,
// so a value larger than the shader really handles would leave indices unvisited.
constexpr uint32_t kBoundsIndicesPerGroup = 128;
// Groups per dispatch run of the bounds pass; the device layer splits a run further
// where the device allows fewer groups in one dimension.
constexpr uint32_t kBoundsGroupsPerRun = 65536;

// Maps a float to an unsigned integer that sorts in the same order, so integer min and max can
// find float bounds. Positive values get the top bit set and negative ones have all bits inverted:
// 1.0 (0x3F800000) becomes 0xBF800000, -1.0 (0xBF800000) becomes 0x407FFFFF and -2.0 (0xC0000000)
// becomes 0x3FFFFFFF, which keeps -2 < -1 < 1.
uint32_t orderedBits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return (bits & 0x80000000u) ? ~bits : (bits | 0x80000000u);
}

float fromOrderedBits(uint32_t u)
{
    // Undoes orderedBits without a branch. With the top bit set the mask is 0x80000000 and only
    // the sign flips, so 0xBF800000 gives 1.0 again; with it clear, the subtraction wraps to
    // 0xFFFFFFFF and all bits flip, so 0x407FFFFF gives -1.0.
    const uint32_t bits = u ^ (((u >> 31) - 1u) | 0x80000000u);
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
}

// Dispatches `groups` groups of the bound program in runs the device accepts, each run
// told its first group through "uOffset".
void dispatchInRuns(uint32_t groups)
{
    using namespace rux::literals;
    // For 100000 groups this makes two runs: 65536 groups at offset 0, then 34464 at offset 65536.
    // Zero groups dispatch nothing.
    for (uint32_t done = 0; done < groups;) {
        const uint32_t run = std::min(groups - done, kBoundsGroupsPerRun);
        rux::Render::setParam1i("uOffset"_sp, (int32_t)done);
        rux::Render::dispatch(run, 1, 1);
        done += run;
    }
}

// The program behind one of the passes, from the resource registry (built once and
// shared); null (logged) when it cannot be built.
rux::Shader* hairReadyShader(SmartReference<ShaderResource>& resource, const char* path)
{
    // The reference belongs to the caller and is filled on first use, so it may come in null.
    // Later calls with the same reference skip the lookup.
    if (!resource)
        resource = ShaderResource::create(path, ShaderResourceDesc());
    // A program that failed stays failed (held, so it is not compiled again and again).
    if (!resource || !resource->finalize()) {
        Log::error("HairSceneObject - could not build \"%s\"", path);
        return nullptr;
    }
    return &resource->getShader();
}

constexpr const char* kGeometryShaderPath = "data/shader/scene/hair/hairStrandMeshGeometryFactory.comp";
// Strands handled by one group of the geometry shader; generateGeometry derives its group count
// from this and the two have to agree.
constexpr uint32_t kStrandsPerGroup = 64;
constexpr float kRandomOrientation = 0.35f;

// What a groom leaves in the stasis store for the object that replaces it across an
// undo step: everything the curves were turned into, and the key they were made from.
struct HairStasisPayload {
    // Shared with the groom that stored the payload, not copied, so handing it on costs no new
    // mesh.
    SmartReference<Mesh> mesh;
    MeshRenderable renderable;
    uint32_t tangentSpace = 0;
    uint32_t tangentCalculation = 0;
    // The getHash() value at the time of storing. readFinalize takes the payload only when the
    // curves and settings just read give the same value.
    uint64_t renderDataHash = 0;
    std::shared_ptr<HairRenderCache> renderCache;
    HairDesc evaluated;
};
using HairStasisRef = std::shared_ptr<HairStasisPayload>;

}  // namespace

// Counts curve evaluations over all grooms, which shows whether a change really caused the curves
// to be evaluated again or reused the earlier result.
uint64_t HairSceneObject::sEvaluations = 0;

// For callers that keep no program of their own: the reference lives only for this call and starts
// out null, so the program is fetched each time.
bool HairSceneObject::computeBoundsOnDevice(const rux::Buffer& positions, const rux::Buffer& indices,
                                            uint32_t indexCount, rux::Buffer& bounds)
{
    SmartReference<ShaderResource> resource;
    return computeBoundsOnDevice(positions, indices, indexCount, bounds, resource);
}

// Leaves the result in the device buffer as six order-preserving words, three minima and then
// three maxima, for decodeBounds to turn into a box. True means the pass was dispatched; the
// numbers are seen only by mapping the buffer afterwards. The buffer must hold at least 24 bytes.
bool HairSceneObject::computeBoundsOnDevice(const rux::Buffer& positions, const rux::Buffer& indices,
                                            uint32_t indexCount, rux::Buffer& bounds,
                                            SmartReference<ShaderResource>& resource)
{
    using namespace rux::literals;
    rux::Shader* shader = hairReadyShader(resource, kBoundsShaderPath);
    if (!shader)
        return false;
    uint32_t* words = (uint32_t*)bounds.map(rux::BUFFER_MAP_WRITE);
    if (!words)
        return false;
    // Starts from an inverted box: the minima at the largest word and the maxima at zero, so the
    // first vertex visited replaces both. Without this the pass would merge with the bounds of the
    // previous run.
    for (int i = 0; i < 3; ++i)
        words[i] = 0xFFFFFFFFu, words[i + 3] = 0u;
    bounds.unmap();
    rux::OutputDesc outputDesc;
    outputDesc.loadStoreAttachments[0].buffer = &bounds;
    rux::Output output;
    if (!output.create(outputDesc))
        return false;
    // The bound program and output are put back at the end, so the pass can run between other
    // rendering work without disturbing it.
    rux::Shader* savedShader = rux::Render::getShader();
    rux::Output* savedOutput = rux::Render::getOutput();
    rux::Render::pushProfileGroup("HairSceneObject - Compute bounds");
    rux::Render::setOutput(&output);
    rux::Render::setShader(shader);
    rux::Render::setParamBuf("bMeshVertices"_sp, &positions);
    rux::Render::setParamBuf("bMeshIndices"_sp, &indices);
    rux::Render::setParam1i("uNumIndices"_sp, (int32_t)indexCount);
    // Rounds up so that a partly filled last group still runs: 300 indices give (300 + 127) / 128
    // = 3 groups. The sum is taken in 64 bits because adding 127 to a count near the 32-bit limit
    // would wrap.
    const uint32_t groups = (uint32_t)(((uint64_t)indexCount + kBoundsIndicesPerGroup - 1) / kBoundsIndicesPerGroup);
    dispatchInRuns(groups);
    rux::Render::setShader(savedShader);
    rux::Render::setOutput(savedOutput);
    rux::Render::popProfileGroup();
    return true;
}

// The CPU counterpart of the bounds pass, with the same word layout, so decodeBounds reads either
// result. Only vertices reached through an index count. At least one index is needed: with none,
// the starting words remain and they do not decode to a box.
void HairSceneObject::encodeBounds(const float* positions, const uint32_t* indices, uint32_t indexCount,
                                   uint32_t words[6])
{
    for (int i = 0; i < 3; ++i)
        words[i] = 0xFFFFFFFFu, words[i + 3] = 0u;
    for (uint32_t i = 0; i < indexCount; ++i)
        for (uint32_t axis = 0; axis < 3; ++axis) {
            // Positions are tightly packed, three floats to a vertex, so index 5 on axis 2 reads
            // float 17.
            const uint32_t bits = orderedBits(positions[indices[i] * 3 + axis]);
            words[axis] = std::min(words[axis], bits);
            words[axis + 3] = std::max(words[axis + 3], bits);
        }
}

AxisBounds HairSceneObject::decodeBounds(const uint32_t words[6])
{
    float low[3], high[3];
    for (int axis = 0; axis < 3; ++axis) {
        low[axis] = fromOrderedBits(words[axis]);
        high[axis] = fromOrderedBits(words[axis + 3]);
        // An axis without extent is widened a little on both sides so the box keeps some
        // thickness. A groom lying flat at y = 2 gets about 1.9999 to 2.0001.
        if (low[axis] == high[axis]) {
            low[axis] -= 0.0001f;
            high[axis] += 0.0001f;
        }
    }
    return AxisBounds(vec3(low[0], low[1], low[2]), vec3(high[0], high[1], high[2]));
}

// The open state of the two GUI drawers is static, so it is shared by all grooms and survives a
// change of selection.
bool HairSceneObject::sGroomOpen = true;
bool HairSceneObject::sInfoOpen = true;

// Returns the first child of the submesh type, or null when there is none, which callers have to
// check. The pointer is borrowed from the child list.
SubMeshSceneObject* HairSceneObject::getSubMeshSceneObject() const
{
    for (const SmartReference<SceneObject>& child : children)
        if (child && child->getType() == SubMeshSceneObject::kType)
            return static_cast<SubMeshSceneObject*>(child.get());
    return nullptr;
}

std::vector<std::string> HairSceneObject::infoLines(const std::vector<HairSceneObject*>& grooms)
{
    static const char* const kTypes[] = {"Linear", "Quadratic", "Cubic"};
    static const char* const kBases[] = {"None", "Bezier", "B-Spline"};
    // Type and basis can come straight from a file, so a value past the end of the table gives
    // "Unknown" instead of reading outside it.
    auto nameOf = [](const char* const* names, uint32_t count, uint32_t value) {
        return value < count ? names[value] : "Unknown";
    };
    std::string type, basis, uvs;
    uint64_t triangles = 0, points = 0, knots = 0, strands = 0;
    for (size_t i = 0; i < grooms.size(); ++i) {
        const CurveDesc& c = grooms[i]->curves;
        const std::string t = nameOf(kTypes, 3, c.type), b = nameOf(kBases, 3, c.basis);
        const std::string u = c.rootUVs.size() ? "Imported" : "Auto";
        // The first groom sets the text and a differing one turns it into "mixed", which then
        // stays because no name equals it. Linear, Cubic, Cubic goes from "Linear" to "mixed" and
        // remains there.
        type = i == 0 || type == t ? t : "mixed";
        basis = i == 0 || basis == b ? b : "mixed";
        uvs = i == 0 || uvs == u ? u : "mixed";
        if (const SubMeshSceneObject* sub = grooms[i]->getSubMeshSceneObject())
            triangles += sub->getIndexRange().indexCount / 3;
        points += c.controlPoints.size();
        knots += c.knots.size();
        strands += c.curves.size();
    }
    char pretty[32];
    // The sum over many grooms is 64 bits wide but is formatted as 32 bits, so it stops at
    // 4294967295 instead of wrapping to a small number.
    StringFormat::printPrettyInt(pretty, sizeof pretty, (uint32_t)std::min<uint64_t>(triangles, UINT32_MAX));
    char line[128];
    std::vector<std::string> lines;
    lines.push_back("Curve Type: " + type);
    lines.push_back("Curve Basis: " + basis);
    lines.push_back("Root UVs: " + uvs);
    lines.push_back(std::string("Triangles: ") + pretty);
    std::snprintf(line, sizeof line, "Control Points: %llu", (unsigned long long)points);
    lines.push_back(line);
    std::snprintf(line, sizeof line, "Knots: %llu", (unsigned long long)knots);
    lines.push_back(line);
    std::snprintf(line, sizeof line, "Strands: %llu", (unsigned long long)strands);
    lines.push_back(line);
    return lines;
}

HairSceneObject::HairSceneObject(Scene* scene) : TransformSceneObject(scene)
{
    curves.type = CurveDesc::kLinear;
    curves.basis = CurveDesc::kBezier;
    syncRenderFlags();
    renderable.hairStrands = true;
    renderable.ownerId = id;
    // The shaders and the bounds buffer exist only with a device (headless tools and CPU
    // tests have none); the registry shares the programs between grooms.
    if (rux::Render::getInitialized()) {
        geometryShader = ShaderResource::create(kGeometryShaderPath, ShaderResourceDesc());
        boundsShader = ShaderResource::create(kBoundsShaderPath, ShaderResourceDesc());
        rux::BufferDesc desc;
        // Six 32-bit words: three minima followed by three maxima, in the layout decodeBounds
        // expects.
        desc.size = 24;
        // Written by the bounds pass, read by the traced hair prepass.
        desc.type = rux::BUFFER_LOAD_STORE_RAW | rux::BUFFER_SHADER;
        // The renderable points at a buffer that is a member of this object. A copy of the
        // renderable that may outlive the groom must therefore drop the pointer, as stasisGather
        // does.
        if (boundsBuffer.create(desc))
            renderable.hairBoundsBuffer = &boundsBuffer;
        else
            Log::error("HairSceneObject - could not make the bounds buffer");
    }
    AnimatedPropertySet& set = animator->properties;
    const int32_t group = set.registerPropertyGroup("Groom");
    set.registerAnimatedProperty("Strand Tessellation", strandTessellation, group, nullptr);
    set.registerAnimatedProperty("Strand Width", strandWidth, group, nullptr);
    set.registerAnimatedProperty("Strand Density", strandDensity, group, nullptr);
    set.registerAnimatedProperty("Hair Root Scale", hairRootScale, group, nullptr);
    set.registerAnimatedProperty("Hair Tip Scale", hairTipScale, group, nullptr);
}

// Hashes the content of the curves, chaining each part into the next, so equal curves give the
// same key whichever object holds them. Position in the chain matters; changing the order changes
// every key.
uint64_t HairSceneObject::curveHash(const CurveDesc& desc, uint32_t mode)
{
    uint64_t hash = Serializer::kHashBase;
    for (uint32_t value : {desc.type, desc.basis, mode})
        hash = Serializer::hash64(&value, 4, hash);
    // The flag is turned into an explicit 0 or 1 byte so that the hash does not depend on how a
    // bool is stored.
    const uint8_t gpu = desc.gpuEvaluable ? 1 : 0;
    hash = Serializer::hash64(&gpu, 1, hash);
    hash = Serializer::hash64(desc.controlPoints.data, desc.controlPoints.size() * sizeof(vec4), hash);
    hash = Serializer::hash64(desc.knots.data, desc.knots.size() * sizeof(float), hash);
    hash = Serializer::hash64(desc.rootUVs.data, desc.rootUVs.size() * sizeof(vec2), hash);
    hash = Serializer::hash64(desc.colors.data, desc.colors.size() * sizeof(vec3), hash);
    for (const CurveSegment& segment : desc.curves) {
        const uint64_t own = Serializer::hash64(&segment, sizeof segment);
        hash = Serializer::hash64(&own, 8, hash);
    }
    return hash;
}

// Covers the curves, width mode, tessellation and density, which decide the outcome of the
// evaluation. Strand width and the root and tip scales are left out because they enter only later,
// as parameters of the geometry pass.
uint64_t HairSceneObject::getHash() const
{
    const uint64_t curvesKey = curveHash(curves, widthMode);
    uint64_t hash = Serializer::hash64(&curvesKey, 8);
    hash = Serializer::hash64(&strandTessellation, 4, hash);
    return Serializer::hash64(&strandDensity, 4, hash);
}

// Confirms that each segment's points and knots lie inside the arrays, so later code can index by
// segment. An empty groom passes.
bool HairSceneObject::curvesInBounds(const CurveDesc& desc)
{
    const uint64_t points = desc.controlPoints.size();
    const uint64_t knots = desc.knots.size();
    // The sums are 64 bits wide: a first point of 4294967295 with a count of 2 gives 4294967297
    // and is rejected, where a 32-bit sum would wrap to 1 and pass.
    for (const CurveSegment& s : desc.curves)
        if ((uint64_t)s.firstControlPoint + s.controlPointCount > points || (uint64_t)s.firstKnot + s.knotCount > knots)
            return false;
    // Root UVs are one per strand and colours one per point when present at all.
    return (desc.rootUVs.size() == 0 || desc.rootUVs.size() == desc.curves.size()) &&
           (desc.colors.size() == 0 || desc.colors.size() == points);
}

// Falls back to plain linear strands when the evaluator does not accept the combination of curve
// data. It must run after the curves are replaced and before they are evaluated, as in
// setCurveDesc and read.
void HairSceneObject::checkCurves()
{
    if (HairStrandEval::isAbnormalCurve(curves)) {
        curves.type = CurveDesc::kLinear;
        curves.basis = CurveDesc::kNone;
    }
}

// Takes over the arrays of the description, which the caller should not use afterwards. Segment
// ranges are not tested here, unlike in read, so pass curves for which curvesInBounds holds.
void HairSceneObject::setCurveDesc(CurveDesc&& desc, uint32_t mode)
{
    curves = std::move(desc);
    widthMode = mode;
    checkCurves();
    updateHairRenderData(1.0f, true, true);
}

void HairSceneObject::onReload() { updateHairRenderData(1.0f, true, true); }

// Scales the curve points themselves and evaluates again, without reading back; getMesh does that
// when the CPU copy is next wanted. The motion history is dropped because the jump in size is not
// a movement.
void HairSceneObject::scaleUnits(float factor, bool importOnly)
{
    updateHairRenderData(factor, false, true);
    historyValid = false;
    TransformSceneObject::scaleUnits(factor, importOnly);
}

HairSceneObject::~HairSceneObject() = default;

// Brings everything derived from the curves up to date. The scale is applied to the stored points
// for good, readBack fetches the finished ribbons to the CPU at once, and reEvaluate may be false
// only when evaluated and renderCache already match the curves.
void HairSceneObject::updateHairRenderData(float scale, bool readBack, bool reEvaluate)
{
    // The fourth component is scaled along with the position, so strands keep their proportions.
    // This happens before the device check, so a unit change also takes effect without a device. A
    // factor of exactly 1 leaves the points, and so their hash, untouched.
    if (scale != 1.0f)
        for (vec4& point : curves.controlPoints)
            point = vec4(point.x * scale, point.y * scale, point.z * scale, point.w * scale);
    ++generation;
    if (scene)
        ++scene->changeCount;
    syncRenderFlags();
    // The evaluation and the ribbons live in device buffers: without a device there is
    // nothing to build, and the curves stay as they are for the next time.
    if (!rux::Render::getInitialized())
        return;

    // A fresh cache holds no strand data for the passes to read, so evaluation is forced even if
    // the caller asked to skip it.
    if (!renderCache) {
        renderCache = std::make_shared<HairRenderCache>();
        reEvaluate = true;
    }
    if (reEvaluate) {
        ++sEvaluations;
        evaluated = HairStrandEval::evaluateCurve(curves, strandTessellation, strandDensity, *renderCache);
    }

    // The mesh is sized for every curve, so a change of density alone keeps it and its
    // buffers; the strands kept fill its front.
    const uint64_t vertices = evaluated.fullRibbonVertexCount;
    // When no strand is kept the mesh gets no indices, whatever the full count says, and then no
    // device buffers are made below.
    const uint64_t indices = evaluated.strands.size() ? evaluated.fullRibbonIndexCountPadded : 0;
    // The counts are compared while still 64 bits wide, before they are narrowed. On overflow the
    // evaluation is replaced by an empty one, and the counts used from here on are taken from
    // that.
    if (vertices > UINT32_MAX || indices > UINT32_MAX) {
        Log::error("HairSceneObject - '%s' is too large for one mesh (%llu ribbon vertices); it is not drawn",
                   name.c_str(), (unsigned long long)vertices);
        evaluated = HairDesc();
    }
    const uint32_t vertexCount = (uint32_t)evaluated.fullRibbonVertexCount;
    const uint32_t indexCount = evaluated.strands.size() ? (uint32_t)evaluated.fullRibbonIndexCountPadded : 0;
    // The mesh is reused only if all its counts match and it is not dynamic. Otherwise both the
    // mesh and its device buffers are made again, since the buffers are sized from the mesh.
    if (!mesh || mesh->vertexCount != vertexCount || mesh->indexCount != indexCount ||
        mesh->wireframeIndexCount != indexCount || mesh->dynamic) {
        mesh = new Mesh(MeshDesc{indexCount, vertexCount, indexCount, false});
        // The slot numbers are shared with downloadMeshData, which fills slot 0 with positions,
        // slot 1 with colours and slots 2 to 4 with the remaining vertex attributes. Slots 5 and 6
        // are not read back there.
        mesh->allocAttrib(0, 3);
        mesh->allocAttrib(5, 2);
        mesh->allocAttrib(6, 2);
        mesh->allocAttrib(2, 3);
        mesh->allocAttrib(3, 3);
        mesh->allocAttrib(4, 3);
        mesh->allocAttrib(1, 4);
        renderable.freeBuffers();
        // An empty groom has no buffers to make; its passes do nothing.
        if (vertexCount && indexCount) {
            renderable.meshBuffer = MeshBuffer::createHair(mesh);
            if (!renderable.meshBuffer)
                Log::error("HairSceneObject - could not make the buffers of '%s' (%u vertices, %u indices)",
                           name.c_str(), vertexCount, indexCount);
        }
        dirtyMask |= DirtyRebuild;
    }
    // The order matters: the submesh range is set before generateGeometry announces the change,
    // and the read back comes last because it fetches what the passes have written.
    updateSubMesh();
    generateGeometry();
    if (readBack) {
        downloadMeshData();
        // Taken after generateGeometry, which raises generation again; an earlier copy of the
        // number would make the fresh data look stale and cause a second download.
        downloadedGeneration = generation;
    }
}

// Gives the child the index range of the strands actually kept, which may be shorter than the
// mesh, as that is sized for all curves. Without this, the unused tail of the index buffer would
// be drawn after the density is lowered.
void HairSceneObject::updateSubMesh()
{
    SubMeshSceneObject* sub = getSubMeshSceneObject();
    if (!sub)
        return;
    const uint32_t indexCount = (uint32_t)std::min<uint64_t>(evaluated.ribbonIndexCount, UINT32_MAX);
    const SubMeshIndexRange range{0, indexCount, 0, indexCount};
    sub->renderable.meshRenderable = &renderable;
    sub->setIndexRange(range);
    sub->savedRange = range;
    // Only a visible child with a material is handed to the scene for drawing.
    if (!sub->hidden && sub->renderable.material && scene)
        scene->addMeshRenderable(&sub->renderable);
}

// Runs the geometry pass and then the bounds pass on the existing buffers. Strand width and the
// root and tip scales enter here as shader parameters, so a change to them alone can be handled
// without evaluating the curves. Does nothing until there are buffers and a render cache.
void HairSceneObject::generateGeometry()
{
    using namespace rux::literals;
    MeshBuffer* buffers = renderable.meshBuffer.get();
    if (!buffers || !renderCache)
        return;
    const uint32_t strands = (uint32_t)evaluated.strands.size();
    // Limited to the size of the index buffer so that the bounds pass cannot be asked to read
    // beyond its end.
    const uint32_t indexCount = (uint32_t)std::min<uint64_t>(evaluated.ribbonIndexCount, buffers->mIndexCount);
    rux::Shader* shader = hairReadyShader(geometryShader, kGeometryShaderPath);
    rux::Render::pushProfileGroup(name.c_str());
    rux::Render::pushProfileGroup("HairSceneObject - Generate Geometry");
    if (shader && strands && renderCache->strandBuffer.valid(false) && renderCache->vertexBuffer.valid(false) &&
        renderCache->rootUVBuffer.valid(false)) {
        rux::OutputDesc outputDesc;
        // The position in this list is the attachment slot the shader writes to, so the order has
        // to stay in step with the shader: positions in slot 0, indices in slot 3, colours in slot
        // 5.
        rux::Buffer* outputs[6] = {&buffers->mPositionBuffer, &buffers->mAttribBuffer,
                                   &buffers->mTexcoordSecondaryBuffer, &buffers->mIndexBuffer,
                                   &buffers->mWireframeIndexBuffer, &buffers->mColorBuffer};
        for (int i = 0; i < 6; ++i)
            outputDesc.loadStoreAttachments[i].buffer = outputs[i];
        rux::Output output;
        if (output.create(outputDesc)) {
            rux::Shader* savedShader = rux::Render::getShader();
            rux::Output* savedOutput = rux::Render::getOutput();
            rux::Render::setOutput(&output);
            rux::Render::setShader(shader);
            rux::Render::setParamBuf("bStrandsBuffer"_sp, &renderCache->strandBuffer);
            rux::Render::setParamBuf("bPositionsBuffer"_sp, &renderCache->vertexBuffer);
            rux::Render::setParamBuf("bRootUVsBuffer"_sp, &renderCache->rootUVBuffer);
            rux::Render::setParam1f("uRandomOrientation"_sp, kRandomOrientation);
            rux::Render::setParam1f("uStrandWidth"_sp, strandWidth);
            rux::Render::setParam1f("uHairRootScale"_sp, hairRootScale);
            rux::Render::setParam1f("uHairTipScale"_sp, hairTipScale);
            rux::Render::setParam1i("uNumStrands"_sp, (int32_t)strands);
            // In runs, as the bounds pass, so very large grooms stay within what one
            // dispatch may ask for.
            const uint32_t groups = (strands + kStrandsPerGroup - 1) / kStrandsPerGroup;
            dispatchInRuns(groups);
            rux::Render::setShader(savedShader);
            rux::Render::setOutput(savedOutput);
        } else {
            Log::error("HairSceneObject - could not bind the strand mesh of '%s'", name.c_str());
        }
    }
    // Has to follow the geometry pass, because it reads the positions and indices that pass
    // writes.
    if (boundsBuffer.valid(false) && indexCount)
        computeBoundsOnDevice(buffers->mPositionBuffer, buffers->mIndexBuffer, indexCount, boundsBuffer, boundsShader);
    rux::Render::popProfileGroup();
    rux::Render::popProfileGroup();
    // New ribbons (an animated width or scale among them) leave the CPU copy stale:
    // picking and the software structure read it back before they use it.
    ++generation;
    const SubMeshSceneObject* sub = getSubMeshSceneObject();
    EventQueue::pushEvent(SmartReference<Event>(new EventMeshChange(sub ? sub->id : 0, false)),
                          (name + ": Hair geometry was generated").c_str());
    // The vertices have moved, so update() must schedule a rebuild of the ray tracing structure
    // even though the buffers are the same.
    dirtyMask |= DirtyRebuild;
}

// Copies the device ribbons into the CPU mesh and refreshes the local and placed bounds. It does
// not touch downloadedGeneration; callers set that themselves. If the bounds buffer cannot be
// mapped, the earlier bounds stay.
void HairSceneObject::downloadMeshData()
{
    MeshBuffer* buffers = renderable.meshBuffer.get();
    if (!mesh || !buffers)
        return;
    buffers->downloadVertexPositions(mesh->attrib(0));
    buffers->downloadVertexAttribs(mesh->attrib(2), mesh->attrib(3), mesh->attrib(4), nullptr);
    buffers->downloadVertexColors(mesh->attrib(1));
    buffers->downloadIndices(mesh->indices);
    buffers->downloadWireframeIndices(mesh->wireframeIndices);
    const uint32_t* words = boundsBuffer.valid(false) ? (const uint32_t*)boundsBuffer.map(rux::BUFFER_MAP_READ) : nullptr;
    if (!words)
        return;
    // The words point into the mapped buffer, so they have to be decoded before it is unmapped.
    renderable.localBounds = decodeBounds(words);
    boundsBuffer.unmap();
    placeBounds(renderable);
}

// With readBack set, the download happens only if generation has moved since the last one, so
// repeated calls are cheap. Without it the CPU data may be out of date. The result can be null
// before the first build.
const SmartReference<Mesh>& HairSceneObject::getMesh(bool readBack)
{
    if (readBack && downloadedGeneration != generation) {
        downloadMeshData();
        downloadedGeneration = generation;
    }
    return mesh;
}

void HairSceneObject::transformChanged()
{
    TransformSceneObject::transformChanged();
    followWorldTransform(*this, renderable, historyValid, movedThisFrame);
}

void HairSceneObject::hideChanged()
{
    // The previous transform dates from before the groom was hidden, so using it on the first
    // visible frame would show motion that never happened.
    if (!hidden)
        historyValid = false;
}

void HairSceneObject::update()
{
    // The dirty bits are cleared on every call, while the pending flags carry the request on to
    // updateRayTracing. A rebuild also sets the plain update flag, so that one flag tells whether
    // there is anything to do.
    if (dirtyMask & DirtyRebuild) {
        rtUpdatePending = true;
        rtRebuildPending = true;
    }
    if (dirtyMask & DirtyRefresh)
        rtUpdatePending = true;
    dirtyMask = 0;
    syncRenderFlags();
    closeMotionFrame(renderable, movedThisFrame, historyValid, lastMotionHint, lastMotionHistoryHint);
    if (!scene)
        return;
    // These are added to the totals, not assigned, because other objects contribute to the same
    // figures. Triangles count only the strands kept, while the memory figures cover the
    // full-sized mesh and buffers.
    SceneStatistics& statistics = scene->statistics;
    if (const SubMeshSceneObject* sub = getSubMeshSceneObject())
        statistics.hairTriangles += sub->getIndexRange().indexCount / 3;
    if (mesh)
        statistics.meshMemory += mesh->getMemoryUse();
    if (const MeshBuffer* buffers = renderable.meshBuffer.get())
        for (const rux::Buffer* b : {&buffers->mIndexBuffer, &buffers->mWireframeIndexBuffer,
                                     &buffers->mPositionBuffer, &buffers->mAttribBuffer,
                                     &buffers->mTexcoordSecondaryBuffer, &buffers->mColorBuffer})
            if (b->valid(false))
                statistics.meshVideoMemory += b->getDesc().size;
}

void HairSceneObject::updateRayTracing()
{
    runPendingRayTracingUpdate(*this);
}

bool HairSceneObject::updateAccelerationStructure(bool rebuild)
{
    return refreshAccelerationStructure(*this, rebuild, [this](const std::vector<const SubMeshRenderable*>& list) {
        // The scene's backing holds what its scene structure traces; objects outside a
        // scene keep theirs apart.
        static MeshAccelerationStructureBacking apart;
        MeshAccelerationStructureBacking& backing =
            scene && scene->rayTracingBacking ? *scene->rayTracingBacking : apart;
        // The hardware structure is built from the renderables in the list. The software one also
        // needs vertices on the CPU, so getMesh(true) first brings back any ribbons generated
        // since the last download.
        if (scene && scene->traceBackend && scene->traceBackend->isHardware())
            return MeshAccelerationStructure::createHardware(backing, list);
        return MeshAccelerationStructure::createSoftware(backing, getMesh(true).get(), list, false);
    });
}

void HairSceneObject::getSubmeshRenderables(std::vector<const SubMeshRenderable*>& out, bool includeHidden) const
{
    if (const SubMeshSceneObject* sub = getSubMeshSceneObject())
        if (includeHidden || !(sub->flags & FlagHidden))
            out.push_back(&sub->getRenderable());
}

// Identifies the state by ids and generation instead of content, which avoids hashing the curves.
// Any rebuild changes it, as does hiding a submesh when hidden ones are left out. Use getHash to
// compare content.
uint64_t HairSceneObject::computeHash(bool includeHidden) const
{
    uint64_t hash = Serializer::hash64(&id, 8);
    for (const SmartReference<SceneObject>& child : children)
        if (child && child->getType() == SubMeshSceneObject::kType && (includeHidden || !(child->flags & FlagHidden)))
            hash = Serializer::hash64(&child->id, 8, hash);
    return Serializer::hash64(&generation, 8, hash);
}

// A groom counts as hidden if it is hidden itself or has no visible submesh child, so one without
// any such child is hidden too.
bool HairSceneObject::getHiddenForTrace() const
{
    if (hidden)
        return true;
    for (const SmartReference<SceneObject>& child : children)
        if (child && child->getType() == SubMeshSceneObject::kType && !child->hidden)
            return false;
    return true;
}

void HairSceneObject::handleEvent(const Event* event)
{
    const auto* change = dynamic_cast<const EventSceneChange*>(event);
    // Other events leave the cast null and are ignored. A history revert is skipped here, so it
    // does not force a full evaluation that the stasis payload could spare.
    if (change && !change->historyRevert)
        updateHairRenderData(1.0f, true, true);
}

// Built from a fixed text and the object id, so a replacement with the same id finds the payload.
// The text keeps it apart from a key made from the id alone, and its terminating zero is left out.
// Whether the payload still fits is decided by getHash.
uint64_t HairSceneObject::stasisKey() const
{
    static const char kText[] = "HairSceneObject";
    const uint64_t hash = Serializer::hash64(kText, sizeof kText - 1);
    return Serializer::hash64(&id, 8, hash);
}

void HairSceneObject::stasisGather()
{
    HairStasisRef payload = std::make_shared<HairStasisPayload>();
    payload->mesh = mesh;
    payload->renderable = renderable;
    // This points at a member of the groom being replaced and would dangle once that groom is
    // destroyed; readFinalize puts in the new object's own buffer.
    payload->renderable.hairBoundsBuffer = nullptr;
    payload->tangentSpace = tangentSpace;
    payload->tangentCalculation = tangentCalculation;
    payload->renderDataHash = getHash();
    payload->renderCache = renderCache;
    payload->evaluated = evaluated;
    StasisLocker::store(payload, stasisKey());
}

// Completes an object after read(), either by adopting a matching payload or by building
// everything from the curves. A missing payload or a differing hash takes the second, slower path.
void HairSceneObject::readFinalize(Serializer::Hint)
{
    HairStasisRef payload;
    if (StasisLocker::retrieve(payload, stasisKey(), true) && payload && payload->renderDataHash == getHash()) {
        mesh = payload->mesh;
        // Kept aside because the next assignment overwrites the whole renderable, including the
        // bounds pointer and owner id that belong to this object.
        const MeshRenderable own = renderable;
        renderable = payload->renderable;
        renderable.hairBoundsBuffer = own.hairBoundsBuffer;
        renderable.ownerId = own.ownerId;
        // The flags just read win over the ones the payload carried.
        tangentSpace = payload->tangentSpace;
        tangentCalculation = payload->tangentCalculation;
        renderCache = payload->renderCache;
        evaluated = payload->evaluated;
        // Evaluation is skipped because its result came with the payload. The passes still have to
        // run, since this object's own bounds buffer has not been filled yet, and the child
        // submesh must be pointed at this renderable.
        updateHairRenderData(1.0f, false, false);
        downloadedGeneration = generation;
    } else {
        updateHairRenderData(1.0f, true, true);
    }
    // The transforms read win over the payload's (from before the step), and the bounds
    // read back or restored follow them.
    historyValid = false;
    transformChanged();
}

void HairSceneObject::placeGUI(AutoWindow* window)
{
    placeGUIMultiSelect(window, std::vector<SceneObject*>(1, this));
}

void HairSceneObject::placeGUIMultiSelect(AutoWindow* window, const std::vector<SceneObject*>& selection)
{
    TransformSceneObject::placeGUIMultiSelect(window, selection);
    AutoWindow* drawer = placeGUIDrawer(window, "Groom", &sGroomOpen, false, nullptr);
    if (!drawer)
        return;
    std::vector<SceneObject*> grooms;
    // Only objects of this exact type are kept, which is what makes the later static casts to
    // HairSceneObject valid.
    for (SceneObject* object : selection)
        if (object && object->getType() == kType)
            grooms.push_back(object);
    if (grooms.empty())
        grooms.push_back(this);

    auto* shadows = drawer->emplaceElement<CheckBox>("Cast Shadows");
    shadows->trackMulti<HairSceneObject, bool>(
        grooms, [](HairSceneObject* h) { return h->castShadows; }, [](HairSceneObject* h, bool v) { h->castShadows = v; });
    drawer->addReturn();

    using Field = float HairSceneObject::*;
    // One slider row. An exponent of zero means a linear slider; a larger one switches it to a
    // logarithmic scale, which gives fine control near the small end of the width range.
    struct Row {
        const char* label;
        Field field;
        float low, high, exponent;
    };
    const Row rows[] = {
        {"Strand Tessellation", &HairSceneObject::strandTessellation, 0.0f, 1.0f, 0.0f},
        {"Strand Width (mm)", &HairSceneObject::strandWidth, 0.001f, 10.0f, 3.32337f},
        {"Strand Density", &HairSceneObject::strandDensity, 0.0f, 1.0f, 0.0f},
        {"Hair Root Scale", &HairSceneObject::hairRootScale, 0.001f, 1.0f, 0.0f},
        {"Hair Tip Scale", &HairSceneObject::hairTipScale, 0.001f, 1.0f, 0.0f},
    };
    for (const Row& row : rows) {
        auto* slider = drawer->emplaceElement<Slider>(row.label);
        slider->setRange(row.low, row.high);
        if (row.exponent > 0.0f)
            slider->setLogScale(row.exponent);
        auto* box = drawer->emplaceElement<TextBox>();
        const Field field = row.field;
        // A typed density outside 0..1 would keep more strands than exist or fewer than none.
        const bool clamp = field == &HairSceneObject::strandDensity;
        // Tessellation means nothing to linear strands: they keep their render data.
        const bool curvedOnly = field == &HairSceneObject::strandTessellation;
        // The slider and the text box track the same field, so either can edit it. The callbacks
        // run long after this function has returned, so they capture the field, the switches and
        // the groom list by value.
        for (ValueTracker* control : {(ValueTracker*)slider, (ValueTracker*)box})
            control->trackMulti<HairSceneObject, float>(
                grooms, [field](HairSceneObject* h) { return h->*field; },
                [field, clamp, curvedOnly, grooms](HairSceneObject* h, float v) {
                    // Only density is clamped: a typed 1.7 is stored as 1.0, while the other
                    // fields may go beyond the range of their slider.
                    h->*field = clamp ? std::clamp(v, 0.0f, 1.0f) : v;
                    // For linear strands the value is stored and generation is raised, so
                    // computeHash still changes, but the curves are not evaluated again.
                    if (curvedOnly && h->curves.type == CurveDesc::kLinear)
                        ++h->generation;
                    else
                        h->updateHairRenderData(1.0f, false, true);
                    refreshTrianglesLine(grooms);
                });
        // Whether the row is enabled depends on the curves of this object, not on those of the
        // whole selection.
        if (field == &HairSceneObject::strandTessellation) {
            const bool curved = curves.type != CurveDesc::kLinear;
            slider->setEnabled(curved);
            box->setEnabled(curved);
        }
        drawer->addReturn();
    }

    AutoWindow* info = placeGUIDrawer(window, "Info", &sInfoOpen, false, nullptr);
    if (!info)
        return;
    std::vector<HairSceneObject*> typed;
    for (SceneObject* object : grooms)
        typed.push_back(static_cast<HairSceneObject*>(object));
    const std::vector<std::string> lines = infoLines(typed);
    for (size_t i = 0; i < lines.size(); ++i) {
        Text* text = info->emplaceElement<Text>(lines[i].c_str());
        if (i == 0 || i == 1 || i == 6)
            text->setColor(vec4(1.0f, 1.0f, 1.0f, 0.9f));
        if (i == 3)
            for (HairSceneObject* groom : typed)
                groom->trianglesLine = text;
        info->addReturn();
    }
}

void HairSceneObject::refreshTrianglesLine(const std::vector<SceneObject*>& grooms)
{
    std::vector<HairSceneObject*> typed;
    for (SceneObject* object : grooms)
        typed.push_back(static_cast<HairSceneObject*>(object));
    // The line is null if the Info drawer has not been built, and then there is nothing to
    // refresh. The text element is shared by the selection, so looking at the first groom is
    // enough.
    if (typed.empty() || !typed[0]->trianglesLine)
        return;
    typed[0]->trianglesLine->setText(infoLines(typed)[3].c_str());
}

// Writes the base data, the settings, the curve counts and then the raw arrays. The reader takes a
// raw array only if its block comes next, so this order must match the one in read.
void HairSceneObject::write(Serializer& serializer) const
{
    TransformSceneObject::write(serializer);
    {
        WriteBlock block("HairSO", serializer);
        block.write("tan", tangentSpace);
        block.write("tanInt", tangentCalculation);
        block.write("bcull", cullBackFaces);
        block.write("shad", castShadows);
        block.write("invis", invisibleToCamera);
        block.write("stTes", strandTessellation);
        block.write("stRad", strandWidth);
        block.write("stDen", strandDensity);
        block.write("hrs", hairRootScale);
        block.write("hts", hairTipScale);
        block.commit();
    }
    {
        WriteBlock block("Curve", serializer);
        block.write("ct", curves.type);
        block.write("cb", curves.basis);
        block.write("cw", widthMode);
        block.write("gpu", curves.gpuEvaluable);
        // The counts are stored ahead of the arrays so that the reader can tell an array that was
        // empty from one that is missing, and can check each block's size before allocating.
        block.write("points", (uint32_t)curves.controlPoints.size());
        block.write("segments", (uint32_t)curves.curves.size());
        block.write("knots", (uint32_t)curves.knots.size());
        block.write("rootUVs", (uint32_t)curves.rootUVs.size());
        block.write("vColors", (uint32_t)curves.colors.size());
        block.commit();
    }
    writeRawArray(serializer, "Points", curves.controlPoints);
    writeRawArray(serializer, "Segments", curves.curves);
    writeRawArray(serializer, "Knots", curves.knots);
    writeRawArray(serializer, "RootUVs", curves.rootUVs);
    writeRawArray(serializer, "VColors", curves.colors);
}

// Restores the settings and curves but builds no render data; that is left to readFinalize. The
// curves are collected in a local description and replace the old ones only after they have been
// checked.
void HairSceneObject::read(Serializer& serializer)
{
    TransformSceneObject::read(serializer);
    {
        ReadBlock block("HairSO", serializer);
        block.read("tan", &tangentSpace);
        block.read("tanInt", &tangentCalculation);
        block.read("bcull", &cullBackFaces);
        block.read("shad", &castShadows);
        block.read("invis", &invisibleToCamera);
        block.read("stTes", &strandTessellation);
        block.read("stRad", &strandWidth);
        block.read("stDen", &strandDensity);
        block.read("hrs", &hairRootScale);
        block.read("hts", &hairTipScale);
    }
    CurveDesc desc;
    uint32_t mode = WidthPerStrand;
    uint32_t points = 0, segments = 0, knots = 0, rootUVs = 0, colors = 0;
    desc.gpuEvaluable = false;
    {
        ReadBlock block("Curve", serializer);
        block.read("ct", &desc.type);
        block.read("cb", &desc.basis);
        block.read("cw", &mode);
        block.read("gpu", &desc.gpuEvaluable);
        block.read("points", &points);
        block.read("segments", &segments);
        block.read("knots", &knots);
        block.read("rootUVs", &rootUVs);
        block.read("vColors", &colors);
    }
    bool ok = readRawArray(serializer, "Points", points, desc.controlPoints);
    // The call stands before "&& ok" on purpose: each array is attempted even after an earlier one
    // has failed, so its block is still consumed. Swapping the operands would skip the remaining
    // blocks.
    ok = readRawArray(serializer, "Segments", segments, desc.curves) && ok;
    ok = readRawArray(serializer, "Knots", knots, desc.knots) && ok;
    ok = readRawArray(serializer, "RootUVs", rootUVs, desc.rootUVs) && ok;
    ok = readRawArray(serializer, "VColors", colors, desc.colors) && ok;
    // A groom stored without colours gets white for every point, so that there is one colour per
    // point from here on.
    if (ok && colors == 0)
        desc.colors.resize(desc.controlPoints.size());
    if (ok && colors == 0)
        for (vec3& c : desc.colors)
            c = vec3(1.0f, 1.0f, 1.0f);
    if (!ok || !curvesInBounds(desc)) {
        Log::error("HairSceneObject::read - '%s' has curves outside their arrays; the groom is empty", name.c_str());
        // Invalid data gives an empty groom rather than a partly filled one, so no segment can
        // refer to points or knots that are not there.
        desc = CurveDesc();
    }
    curves = std::move(desc);
    widthMode = mode;
    checkCurves();
    // Marks any earlier CPU copy as stale, since it belongs to the curves that were just replaced.
    ++generation;
}

}  // namespace qorv
